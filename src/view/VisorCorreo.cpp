/*
 * Fetches the message behind a grid row again from its POP3 account, checks that it is the same
 * message, and walks its parts into the ContenidoVisor a viewer window shows. Copies on disk go
 * through the same walk without a window. visualizarEmail stops the automatic check timer first. A
 * guard object then restores the cursor and restarts the timer on every way out except the one
 * that returns content, where the viewer window restarts it on closing.
 */
#include "view/VisorCorreo.h"

#include "check/GMime.h"
#include "check/InterfazComprobacion.h"
#include "check/MensajeEnServidor.h"
#include "check/SesionCorreo.h"
#include "core/Configuracion.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "view/AlmacenAdjuntos.h"
#include "view/TextoHTML.h"

#include <QSqlQuery>

namespace {

const QString sinInformacion = QStringLiteral("El email seleccionado no tiene información.");

QString campo(const QVariantMap& fila, const char* nombre)
{
    return fila.value(QLatin1String(nombre)).toString();
}

void estado(InterfazComprobacion& ventana, const QString& texto)
{
    ventana.establecerTextoPanel(0, texto);
    ventana.repintarBarraEstado();
}

// ventana null: a message kept on disk, whose attachments are listed by name only.
ContenidoVisor recorrerPartes(const MensajeCorreo& m, InterfazComprobacion* ventana, qint64 numero)
{
    ContenidoVisor c;
    // Attachments are saved only when there is a window and the setting is on. Their list entry is
    // then the store path for message numero; otherwise it is the bare name.
    AlmacenAdjuntos almacen(configuracion.ubicacionAdjuntos, numero);
    const bool descargar = ventana && configuracion.visualizarDescargarAdjuntos;
    for (int i = 0; i < m.numeroPartes(); ++i) {
        switch (m.tipoParte(i)) {
        case MensajeCorreo::TipoParte::Adjunto: {
            if (!configuracion.visualizarMostrarAdjuntos) {
                ++c.adjuntosOcultos;
                break;
            }
            const QString nombre = nombreAdjuntoSeguro(m.nombreFicheroParte(i), i);
            c.adjuntos << (descargar ? almacen.ruta(nombre) : nombre);
            if (descargar)
                almacen.guardar(m, i, nombre);
            break;
        }
        case MensajeCorreo::TipoParte::Texto:
            ++c.partesTexto;
            if (ventana)
                estado(*ventana, QStringLiteral("E-Mail Visualizado"));
            // Only the first pestanas (6) text parts are read. Later ones are only counted, so 8
            // text parts give 6 texts and partesTexto 8.
            if (c.partesTexto <= ContenidoVisor::pestanas)
                c.textos << textoVisible(m, i);
            break;
        case MensajeCorreo::TipoParte::Otra:
            break;
        }
    }
    c.remitente = m.remitenteTexto();
    c.asunto = m.asunto();
    return c;
}

} // namespace

QString textoVisible(const MensajeCorreo& m, int parte)
{
    QString t = m.textoParte(parte);
    if (m.tipoContenidoParte(parte) == QStringLiteral("text/html"))
        return textoDeHTML(t);
    // Plain text has CRLF turned into LF; HTML goes to textoDeHTML, which folds its line ends
    // itself.
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

ContenidoVisor contenidoDeMensaje(const MensajeCorreo& mensaje)
{
    // With no window nothing is saved and no status is shown; numero 0 only names a store that is
    // never written to.
    return recorrerPartes(mensaje, nullptr, 0);
}

void reanudarTemporizador(InterfazComprobacion& ventana)
{
    // Restarts only when an interval is set and checking at start is enabled.
    if (configuracion.intervaloMinutos != 0 && configuracion.comprobarAlInicio)
        ventana.iniciarTemporizador();
}

std::optional<ContenidoVisor> visualizarEmail(
    InterfazComprobacion& ventana, const QVariantMap& fila, const std::function<bool()>& atencion)
{
    if (fila.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email para visualizar."));
        return std::nullopt;
    }
    ventana.detenerTemporizador();
    // Only a viewer window that opens keeps the timer stopped; its closing starts it again.
    bool conVentana = false;
    struct AlTerminar {
        InterfazComprobacion& ventana;
        const bool& conVentana;
        // Runs on every return, the early ones included. It reads conVentana by reference, so the
        // value at the moment of return decides.
        ~AlTerminar()
        {
            ventana.cursorNormal();
            if (!conVentana)
                reanudarTemporizador(ventana);
        }
    } alTerminar{ventana, conVentana};

    if (campo(fila, "ELIMINADO") == QStringLiteral("S")) {
        // A row the check deleted on the server: nothing to fetch.
        dialogos().informacion(QStringLiteral("Este E-Mail ha sido eliminado y no puede visualizase."));
        return std::nullopt;
    }

    ventana.ocuparCursor();
    const MensajeDeFila mensaje = mensajeDeFila(fila);
    // A session of its own, ended as soon as the message is in hand.
    SesionCorreo sesion;
    // Set before connecting, so a slow connect can be cancelled too; a cancel there ends quietly.
    sesion.IdPOP31.establecerAtencion(atencion);
    try {
        sesion.conectarServidor(mensaje.servidor, mensaje.usuario, mensaje.contrasena);
    } catch (const ErrorCancelado&) {
        return std::nullopt;
    }

    estado(ventana, QStringLiteral("Descargando datos del E-Mail"));
    sucesoInfoNoImportante([&] {
        return QStringLiteral("Descargando datos del E-Mail para visualizar: ") + mensaje.servidor + QStringLiteral(" : ")
            + mensaje.usuario;
    });

    try {
        // A connect that did not throw can still leave the client unconnected. The session's
        // recorded reason is preferred in the error.
        if (!sesion.IdPOP31.conectado())
            throw ErrorConexion(sesion.motivoFallo.isEmpty() ? QStringLiteral("No se puede conectar con ") + mensaje.servidor
                                                             : sesion.motivoFallo);
        MensajeCorreo& m = sesion.IdMessage1;
        const MensajeHallado hallado = buscarMensaje(sesion, mensaje);
        // The header fingerprint of what the server returns must match the one found for the row;
        // otherwise the message is treated as not found.
        if (!sesion.IdPOP31.recuperar(hallado.numero, m) || QString::fromLatin1(m.huellaCabecera()) != hallado.huella)
            throw ErrorMensajeNoHallado(QStringLiteral("El servidor no entrega el mensaje."));
        sesion.IdPOP31.desconectar();
        ContenidoVisor contenido = recorrerPartes(m, &ventana, mensaje.numero);
        // Set just before returning, so the guard leaves the timer stopped for the viewer window.
        conVentana = true;
        return contenido;
    } catch (const ErrorCancelado&) {
        // Stopped by the user while the server took its time.
        sesion.IdPOP31.abandonar();
        estado(ventana, QString());
        return std::nullopt;
    } catch (const ErrorMensajeNoHallado& e) {
        sesion.IdPOP31.desconectar();
        ventana.cursorNormal();
        sucesoInfoNoImportante([&] { return QStringLiteral("Error al visualizar email: ") + e.mensaje(); });
        dialogos().informacion(sinInformacion);
        return std::nullopt;
    } catch (const std::exception& e) {
        sesion.IdPOP31.desconectar();
        ventana.cursorNormal();
        estado(ventana, QStringLiteral("Error al intentar visualizar E-Mail"));
        sucesoErrorNoImportante([&] { return QStringLiteral("Error al visualizar email: ") + textoError(e); });
        return std::nullopt;
    }
}

QString cabecerasLegibles(const QString& cabeceras)
{
    // Without "=?" there are no encoded words, so GMime is never started.
    if (!cabeceras.contains(QStringLiteral("=?")))
        return cabeceras;
    iniciarGMime();
    QStringList lineas = cabeceras.split(QLatin1Char('\n'));
    for (QString& linea : lineas) {
        if (!linea.contains(QStringLiteral("=?")))
            continue;
        const QByteArray bytes = linea.toUtf8();
        char* texto = g_mime_utils_header_decode_text(nullptr, bytes.constData());
        // A null result leaves the line as it was; a returned string is released with g_free.
        if (texto) {
            linea = QString::fromUtf8(texto);
            g_free(texto);
        }
    }
    return lineas.join(QLatin1Char('\n'));
}
