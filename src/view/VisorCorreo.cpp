#include "view/VisorCorreo.h"

#include "check/InterfazComprobacion.h"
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

// The password of the account the row was read from (the active one first when several match).
QString contrasenaCuenta(const QString& servidor, const QString& usuario)
{
    if (!md)
        return {};
    QSqlQuery q = md->consultar(
        QStringLiteral("select CONTRASENA from cuentas where POP3 = :pServidor and USUARIO = :pUsuario "
                       "order by case when ACTIVA = 'S' then 0 else 1 end"),
        QVariantMap{{QStringLiteral("pServidor"), servidor}, {QStringLiteral("pUsuario"), usuario}});
    return q.next() ? q.value(0).toString() : QString();
}

// The identifier as `recibidos` keeps it: cut to its column.
QString comoSeGuarda(const QString& identificador)
{
    return Tmd::recortarFila(QStringLiteral("recibidos"), {{QStringLiteral("ID"), identificador}})
        .value(QStringLiteral("ID"))
        .toString();
}

bool esElDeLaFila(const MensajeCorreo& mensaje, qint64 numero, const QString& id)
{
    return mensaje.numeroPartes() > 0 && comoSeGuarda(identificadorDe(mensaje, numero)) == id;
}

// The row's message into IdMessage1: at its number when it is still there, else wherever
// the mailbox holds it now. False (and IdMessage1 empty) when the mailbox no longer has it.
bool recuperarDeLaFila(SesionCorreo& sesion, qint64 numero, const QString& id)
{
    MensajeCorreo& m = sesion.IdMessage1;
    if (sesion.IdPOP31.recuperar(numero, m) && esElDeLaFila(m, numero, id))
        return true;
    m.limpiar();
    const int total = sesion.IdPOP31.contarMensajes();
    MensajeCorreo cabecera;
    for (qint64 n = 1; n <= total; ++n) {
        if (n == numero || !sesion.IdPOP31.recuperarCabecera(n, cabecera))
            continue;
        if (comoSeGuarda(identificadorDe(cabecera, numero)) != id)
            continue;
        if (sesion.IdPOP31.recuperar(n, m) && esElDeLaFila(m, numero, id))
            return true;
        m.limpiar();
    }
    return false;
}

// ventana null: a message kept on disk, whose attachments are listed by name only.
ContenidoVisor recorrerPartes(const MensajeCorreo& m, InterfazComprobacion* ventana, qint64 numero)
{
    ContenidoVisor c;
    AlmacenAdjuntos almacen(configuracion.ubicacionAdjuntos, numero);
    const bool descargar = ventana && configuracion.visualizarDescargarAdjuntos;
    for (int i = 0; i < m.numeroPartes(); ++i) {
        switch (m.tipoParte(i)) {
        case MensajeCorreo::TipoParte::Adjunto: {
            if (!configuracion.visualizarMostrarAdjuntos)
                break;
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
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

ContenidoVisor contenidoDeMensaje(const MensajeCorreo& mensaje)
{
    return recorrerPartes(mensaje, nullptr, 0);
}

void reanudarTemporizador(InterfazComprobacion& ventana)
{
    if (configuracion.intervaloMinutos != 0 && configuracion.comprobarAlInicio)
        ventana.iniciarTemporizador();
}

std::optional<ContenidoVisor> visualizarEmail(SesionCorreo& sesion, InterfazComprobacion& ventana, const QVariantMap& fila)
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
    const QString servidor = campo(fila, "SERVIDOR");
    const QString usuario = campo(fila, "USUARIO");
    QString contrasena = campo(fila, "CONTRASENA");
    if (contrasena.isEmpty())
        contrasena = contrasenaCuenta(servidor, usuario);
    sesion.conectarServidor(servidor, usuario, contrasena);

    estado(ventana, QStringLiteral("Descargando datos del E-Mail"));
    sucesoInfoNoImportante([&] {
        return QStringLiteral("Descargando datos del E-Mail para visualizar: ") + servidor + QStringLiteral(" : ") + usuario;
    });

    sesion.IdMessage1.limpiar();
    const qint64 numero = fila.value(QStringLiteral("NUMERO")).toLongLong();
    try {
        if (!recuperarDeLaFila(sesion, numero, campo(fila, "ID"))) {
            ventana.cursorNormal();
            dialogos().informacion(sinInformacion);
            return std::nullopt;
        }
        ContenidoVisor contenido = recorrerPartes(sesion.IdMessage1, &ventana, numero);
        conVentana = true;
        return contenido;
    } catch (const std::exception& e) {
        ventana.cursorNormal();
        estado(ventana, QStringLiteral("Error al intentar visualizar E-Mail"));
        sucesoErrorNoImportante([&] { return QStringLiteral("Error al visualizar email: ") + textoError(e); });
        return std::nullopt;
    }
}
