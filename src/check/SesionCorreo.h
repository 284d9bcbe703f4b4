#pragma once
// @short The mail session of the main window: the POP3 client, the message object and the reading of one message.

#include "check/ClientePOP3.h"
#include "check/CuentaOAuth.h"
#include "check/MensajeCorreo.h"
#include "core/Configuracion.h"
#include "core/TDatosEmail.h"

#include <QString>
#include <QStringList>

#include <functional>

// One per main window; shared in turn by the check, the message viewer and the grid's
// delete action. Works without a window: status texts go through interfazPrincipal().
class SesionCorreo {
public:
    SesionCorreo() = default;
    // Ends the open session with QUIT, so that what was deleted in it is really gone.
    ~SesionCorreo();
    SesionCorreo(const SesionCorreo&) = delete;
    SesionCorreo& operator=(const SesionCorreo&) = delete;

    ClientePOP3 IdPOP31;
    MensajeCorreo IdMessage1;

    // Ends the open session (making its deletions final) and logs in to servidor: with
    // an access token when the account signs in with OAuth 2.0 (refreshed first when it
    // has run out), else with the password (from this workstation's keyring when
    // contrasena is empty and the account keeps it there).
    // Reports a failure itself and returns normally; IdPOP31.conectado() tells, and
    // motivoFallo says why in words for the user. Only a cancel by the client's
    // attention callback (ErrorCancelado) goes through.
    void conectarServidor(const QString& servidor, const QString& usuario, const QString& contrasena);
    QString motivoFallo;

    // Reads message numero of the open session into a record. emailCuenta only
    // names the account in error texts. Reports its failures; always returns a record.
    // siguiente, when not 0, is the message the caller reads next: a pipelining server
    // is asked for it now, so it is ready when its turn comes.
    // A message whose size (LIST) is above what a message may bring is read by its header
    // alone, and so is one for which soloCabecera, asked with its header's digest, says so
    // (its whole reading failed too often); either way notaLectura says why.
    TDatosEmail leerMensaje(qint64 numero, const QString& emailCuenta, qint64 siguiente = 0,
        const std::function<bool(const QString& huella)>& soloCabecera = {});

    // Body lines asked with each header (TOP n lineas) for the learned score when the check
    // keeps no content; 0 asks the header alone.
    void establecerLineasPuntuacion(int lineas) { lineasPuntuacion_ = lineas; }
    static constexpr int lineasPuntuacionPorDefecto = 500;

    // Servers that upgraded with STLS once, kept in a section of the settings file of
    // their own (key "host:port", value 1): a later session without the offer is refused.
    static inline const QString& seccionServidoresTLS = Seccion::servidoresTLS;
    // Seconds one answer, and one message's answers together, may take at most: a server
    // that drips just fast enough cannot hold a check longer (section "Opciones generales").
    static inline const QString claveTiempoMensaje = QStringLiteral("Tiempo máximo por mensaje");
    static constexpr int segundosMensajePorDefecto = ClientePOP3::tiempoTotalPorDefecto / 1000;
    static bool ofrecioSTLS(const QString& servidor);

    // The server and user the last conectarServidor was given.
    QString servidorSesion() const { return servidorSesion_; }
    QString usuarioSesion() const { return usuarioSesion_; }
    // Message numero whole, as the open session handed it to leerMensaje (checked against
    // its header from TOP); null when that message is not in hand.
    const QByteArray* mensajeEnMano(qint64 numero) const;

private:
    void recordarSTLS(const QString& servidor);
    // The account's OAuth 2.0 set-up, when it has one and the database can say.
    static std::optional<CuentaOAuth> cuentaOAuth(const QString& servidor, const QString& usuario);
    QString certificadosAnadidos_;
    int lineasPuntuacion_ = 0;
    QString servidorSesion_;
    QString usuarioSesion_;
    // Sessions opened so far, and the session and number of the message whose bytes
    // IdMessage1 holds.
    quint64 sesiones_ = 0;
    quint64 sesionEnMano_ = 0;
    qint64 numeroEnMano_ = 0;
};

// Why a session failed, in words for the user ("el servidor no responde").
QString motivoParaUsuario(const std::exception& e);

// The sending servers' addresses in the Received headers, each read whole (folded lines
// joined): every "(" or "[" group that begins with a digit, up to its closer (or the end
// of the header), joined with nothing between.
// At most limiteIPOrigen characters: more than any column that receives the value keeps.
inline constexpr qsizetype limiteIPOrigen = 250;
QString obtenerIPOrigen(const QStringList& cabeceras);

// A read message into a record, in the parts a check reads it in: the sender, subject
// and date; the attachment names and text parts (as asked); the header lines, the
// read-receipt address and the identifier (the IP must be in the record before).
void tomarCabeceraDe(const MensajeCorreo& mensaje, TDatosEmail& datos);
void tomarPartesDe(const MensajeCorreo& mensaje, TDatosEmail& datos, bool adjuntos, bool contenido);
void tomarDetalleDe(const MensajeCorreo& mensaje, TDatosEmail& datos);
// The message's text parts as a check keeps them (the first six), for the learned score.
QStringList textosDe(const MensajeCorreo& mensaje);

// A message's identifier as a check forms it for the number it was counted under:
// its Message-Id, or the composed one.
QString identificadorDe(const MensajeCorreo& mensaje, qint64 numero);

// The identifier of a message without Message-Id: number, date (dd/MM/yyyy), sender, subject, IP.
QString identificadorCompuesto(const TDatosEmail& datos);
