#pragma once
// @short Which messages the desktop has been told about, so that no message is announced twice,
// across checks and restarts; and the words of the announcement.

#include <QList>
#include <QString>

#include <exception>
#include <functional>

class LoteSentencias;
struct TDatosEmail;

// A message to announce: new on its server and not spam.
struct MensajeNuevo {
    QString remitente;
    QString asunto;
};

// The table `avisados` exists (created when missing). Raises ErrorBaseDatos.
void asegurarTablaAvisados();

// The message's identity on its server: its UIDL, else its header digest, else its identifier.
QString identidadAviso(const TDatosEmail& datos);

// Notes that the account's message was seen by the check that began at `marca`; true the
// first time it is seen (it has never been announced). Raises ErrorBaseDatos.
bool anotarAvisado(const QString& servidor, const QString& usuario, const QString& identidad, qint64 marca);
// The same as steps of the message's batch: nuevo gets the answer when they run; a failure
// goes to fallo (nuevo stays false).
void anadirAvisado(LoteSentencias& lote, const QString& servidor, const QString& usuario, const QString& identidad, qint64 marca,
    bool& nuevo, std::function<void(const std::exception&)> fallo);

// Forgets the account's messages that the check begun at `marca` did not see: they have left
// the server. Raises ErrorBaseDatos.
void olvidarAvisadosAusentes(const QString& servidor, const QString& usuario, qint64 marca);

// The announcement: a title with the count ("3 E-Mail nuevos") and up to five senders with
// their subjects, one a line, then how many more.
QString tituloAvisoNuevos(int cuantos);
QString textoAvisoNuevos(const QList<MensajeNuevo>& nuevos);
