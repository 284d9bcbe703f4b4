/*
 * Tries a POP3 account with its values as typed and turns the outcome into a ResultadoPruebaCuenta
 * and a message. probarCuenta drives a SesionCorreo of its own through the connection, STAT and
 * QUIT. It fills the result from the client's state whether or not each step worked.
 * textoPruebaCuenta writes those fields as lines of text, and probarCuentaYMostrar chooses an
 * information box or a warning box from them. EstadoConservado saves the first status panel's text
 * when it is built and puts it back when it is destroyed, so the panel returns to what it said
 * however the try ends.
 */
#include "config/PruebaCuenta.h"

#include "check/SesionCorreo.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/InterfazPrincipal.h"

#include <QSslCertificate>

namespace {

// Joins the issuer's CN and O, with empty and repeated values dropped: CN A and O B give "A, B",
// and equal values give just "A". issuerDisplayName is used only when neither is present.
QString emisor(const QSslCertificate& c)
{
    QStringList partes;
    for (const auto atributo : {QSslCertificate::CommonName, QSslCertificate::Organization})
        partes << c.issuerInfo(atributo);
    partes.removeAll(QString());
    partes.removeDuplicates();
    return partes.isEmpty() ? c.issuerDisplayName() : partes.join(QStringLiteral(", "));
}

} // namespace

namespace {

// A try's steps show in the status bar while it runs; its result goes in its own box, so
// afterwards the status bar says again what it said before.
class EstadoConservado {
public:
    // principal_ is declared before texto_, so its default initializer runs first and is already
    // set when texto_ reads the panel.
    EstadoConservado() : texto_(principal_ ? principal_->textoPanel(0) : QString()) {}
    ~EstadoConservado()
    {
        if (principal_)
            principal_->establecerTextoPanel(0, texto_);
    }
    // Copying is deleted so that the saved text is put back only once.
    EstadoConservado(const EstadoConservado&) = delete;
    EstadoConservado& operator=(const EstadoConservado&) = delete;

private:
    InterfazPrincipal* principal_ = interfazPrincipal();
    QString texto_;
};

} // namespace

ResultadoPruebaCuenta probarCuenta(
    const QString& servidor, const QString& usuario, const QString& contrasena, const std::function<bool()>& atencion)
{
    ResultadoPruebaCuenta r;
    CursorOcupado cursor;
    EstadoConservado estado;
    // A session of its own: the check's session, and what it may have deleted, stay as they are.
    SesionCorreo sesion;
    // atencion is set before the connection attempt, so it can cancel the connect as well as STAT.
    sesion.IdPOP31.establecerAtencion(atencion);
    try {
        sesion.conectarServidor(servidor.trimmed(), usuario, contrasena);
    } catch (const ErrorCancelado&) {
        r.cancelada = true;
        r.motivo = QStringLiteral("prueba cancelada por el usuario");
        return r;
    } catch (const std::exception& e) {
        r.motivo = mensajeError(e);
    }
    // The server's reason comes first: a failure to log it says less.
    if (!sesion.motivoFallo.isEmpty())
        r.motivo = sesion.motivoFallo;
    const ClientePOP3& pop = sesion.IdPOP31;
    // These fields are read even after a failed connection, so a refused log-in still reports the
    // greeting and TLS.
    r.responde = pop.saludoRecibido();
    r.tls = !pop.certificadoServidor().isNull();
    r.entradaRechazada = pop.entradaRechazada();
    if (r.tls)
        r.emisorCertificado = emisor(pop.certificadoServidor());
    // Not connected: entradaAceptada stays false and mensajes stays -1.
    if (!pop.conectado())
        return r;
    r.entradaAceptada = true;
    try {
        r.mensajes = sesion.IdPOP31.contarMensajes();
        sesion.IdPOP31.terminarSesion();
    } catch (const ErrorCancelado&) {
        r.cancelada = true;
        r.motivo = QStringLiteral("prueba cancelada por el usuario");
        sesion.IdPOP31.abandonar();
    } catch (const std::exception& e) {
        // When QUIT fails after STAT has answered, mensajes keeps the count that was read.
        r.motivo = motivoParaUsuario(e);
        sesion.IdPOP31.abandonar();
    }
    return r;
}

QString textoPruebaCuenta(const QString& servidor, const ResultadoPruebaCuenta& r)
{
    QStringList lineas;
    // For example "Servidor X: no responde.", which is followed only by the reason when there is
    // one.
    lineas << QStringLiteral("Servidor %1: %2.").arg(servidor.trimmed(), r.responde ? QStringLiteral("responde") : QStringLiteral("no responde"));
    if (r.responde) {
        lineas << (r.tls ? QStringLiteral("Conexión cifrada (TLS) con certificado verificado, emitido por %1.").arg(r.emisorCertificado)
                         : QStringLiteral("Conexión sin cifrar (sin TLS)."));
        if (r.entradaAceptada)
            lineas << QStringLiteral("Usuario y contraseña aceptados.");
        else if (r.entradaRechazada)
            lineas << QStringLiteral("El servidor rechaza el usuario o la contraseña.");
    }
    // -1 means the count is unknown, so this line is left out.
    if (r.mensajes >= 0)
        lineas << QStringLiteral("Mensajes en el servidor: %1.").arg(r.mensajes);
    if (!r.motivo.isEmpty())
        lineas << QStringLiteral("Motivo: %1.").arg(r.motivo);
    return lineas.join(QLatin1Char('\n'));
}

ResultadoPruebaCuenta probarCuentaYMostrar(
    const QString& servidor, const QString& usuario, const QString& contrasena, const std::function<bool()>& atencion)
{
    const ResultadoPruebaCuenta r = probarCuenta(servidor, usuario, contrasena, atencion);
    if (r.cancelada)
        return r;
    const QString texto = textoPruebaCuenta(servidor, r);
    // The information box needs both an accepted log-in and no reason, so a count followed by a
    // failed QUIT gives a warning.
    if (r.entradaAceptada && r.motivo.isEmpty())
        dialogos().informacion(texto);
    else
        dialogos().aviso(texto);
    return r;
}
