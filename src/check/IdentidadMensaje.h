#pragma once
// @short Who each row of recibidos is on its server (UIDL, header digest) and which workstation
// wrote it, in a table of our own beside it.

#include <QSqlQuery>
#include <QString>

#include <optional>

class LoteSentencias;

struct TDatosEmail;

// A row of recibidos, as its server knew it when the row was judged.
struct IdentidadMensaje {
    QString id;     // the row's identifier (ID), so a row a peer rewrote is never taken for ours
    QString uidl;   // empty when the server offers no UIDL
    QString huella; // huellaDeCabecera of the judged header
};

// The table `identidadrecibidos` exists (created when missing). Raises ErrorBaseDatos.
void asegurarTablaIdentidad();
// A check's start: this workstation's rows of recibidos go, and those no workstation of
// ours claims (written by a program that keeps no identity); other workstations' stay.
// Returns the rows of recibidos removed. Raises ErrorBaseDatos.
int vaciarRecibidosDelEquipo();
// Writes the identity of the row idauto, as this workstation's. Raises ErrorBaseDatos.
void guardarIdentidad(qint64 idauto, const TDatosEmail& datos);
// The same as the step that follows the message's row of recibidos in its batch (the row
// it names is the one just inserted); left out when idauto, set by that step, stays 0.
// A failure is logged: the row stands, found another way later.
void anadirIdentidad(LoteSentencias& lote, const TDatosEmail& datos, const qint64& idauto);
// The rows of recibidos this workstation's last check wrote (and those no workstation of
// ours claims), with their learned score, as the main grid shows them.
QSqlQuery consultarRecibidosDelEquipo();
// The identity of the row idauto with identifier id; nothing when none was kept (a row
// written by a peer, or before identities were kept) or when it belongs to another row.
std::optional<IdentidadMensaje> leerIdentidad(qint64 idauto, const QString& id);
