#include "check/CicloComprobacion.h"

#include "check/InterfazComprobacion.h"
#include "check/CopiaPrevia.h"
#include "check/SesionCorreo.h"
#include "core/Configuracion.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "db/LecturaPreparada.h"
#include "db/Tmd.h"
#include "db/Transaccion.h"
#include "spam/EvaluacionSpam.h"
#include "spam/Puntuacion.h"

#include <QSqlQuery>

namespace {

const QString accionVisualizar = QStringLiteral("actVisualizarEMail");
const QString accionCancelar = QStringLiteral("actCancelarComprobacion");

// Clears the running flag however the check ends.
class MarcaEnCurso {
public:
    explicit MarcaEnCurso(bool& marca) : marca_(marca) { marca_ = true; }
    ~MarcaEnCurso() { marca_ = false; }
    MarcaEnCurso(const MarcaEnCurso&) = delete;
    MarcaEnCurso& operator=(const MarcaEnCurso&) = delete;

private:
    bool& marca_;
};

// While the check waits on a server, the window's messages run and "Cancelar" ends the wait.
class AtencionDuranteEspera {
public:
    AtencionDuranteEspera(ClientePOP3& cliente, InterfazComprobacion& ventana)
        : cliente_(cliente)
    {
        cliente_.establecerAtencion([&ventana] {
            ventana.procesarMensajesEnEspera();
            return !(ventana.cancelarDuranteEspera() && ventana.comprobacionCanceladaSolicitada());
        });
    }
    ~AtencionDuranteEspera() { cliente_.establecerAtencion({}); }
    AtencionDuranteEspera(const AtencionDuranteEspera&) = delete;
    AtencionDuranteEspera& operator=(const AtencionDuranteEspera&) = delete;

private:
    ClientePOP3& cliente_;
};

} // namespace

QList<TCuentaCorreo> leerCuentasActivas()
{
    QList<TCuentaCorreo> cuentas;
    QSqlQuery q = md->consultar(md->tcCuentas.sql);
    while (q.next())
        cuentas << TCuentaCorreo{q.value(QStringLiteral("EMAIL")).toString(), q.value(QStringLiteral("POP3")).toString(),
            q.value(QStringLiteral("USUARIO")).toString(), q.value(QStringLiteral("CONTRASENA")).toString()};
    return cuentas;
}

bool servidorDeConfianza(const QString& pop3)
{
    return leerPreparada(QStringLiteral("select ID from servidorespop where NOMBRE = :pNombre and CONFIANZA = 'S'"),
        QVariantMap{{QStringLiteral("pNombre"), pop3}}, [](QSqlQuery& q) { return q.next(); });
}

CicloComprobacion::CicloComprobacion(InterfazComprobacion& ventana, SesionCorreo& sesion)
    : ventana_(ventana)
    , sesion_(sesion)
{
}

bool CicloComprobacion::actComprobarEMailExecute(bool pedidaPorUsuario)
{
    if (enCurso_)
        return false;
    MarcaEnCurso marca(enCurso_);

    ventana_.habilitarAccion(accionVisualizar, false);
    ventana_.establecerInfoEMail(QString());
    // A "Cancelar" that came after the last message of the previous check would
    // otherwise stop this one before its first message.
    ventana_.establecerComprobacionCancelada(false);
    ventana_.habilitarAccion(accionCancelar, true);
    // An open message viewer stops the timer and holds the message it shows, so a check
    // the user starts under it has no window to close here.
    eliminadosTotal_ = 0;
    leidos_ = 0;
    falloBaseDatos_ = false;
    ventana_.limpiarRemitentes();

    AtencionDuranteEspera atencion(sesion_.IdPOP31, ventana_);
    try {
        if (comprobar() == Fin::Normal)
            terminar();
    } catch (const ErrorCancelado&) {
        // "Cancelar" during a wait on a server: that session was dropped on the spot.
        cancelar();
    } catch (const ErrorBaseDatos& e) {
        falloBaseDatos_ = true;
        ventana_.habilitarAccion(accionCancelar, false);
        ventana_.mostrarProgreso(false);
        const QString texto = QStringLiteral("No se puede usar la base de datos %1: %2")
                                  .arg(ventana_.textoPanel(1).isEmpty() ? QStringLiteral("(sin conexión)") : ventana_.textoPanel(1),
                                      e.mensaje());
        ventana_.establecerTextoPanel(0, texto);
        ventana_.establecerInfoEMail(texto);
        try {
            sucesoErrorNoImportante([&] { return QStringLiteral("Error al leer email: ") + textoError(e); });
        } catch (const std::exception&) {
            // The log lives in the same database: the box and the status bar are what is left.
        }
        if (pedidaPorUsuario)
            dialogos().error(texto);
    } catch (const std::exception& e) {
        ventana_.habilitarAccion(accionCancelar, false);
        sucesoErrorNoImportante([&] { return QStringLiteral("Error al leer email: ") + textoError(e); });
    }
    return true;
}

CicloComprobacion::Fin CicloComprobacion::comprobar()
{
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    const int borrados = md->ejecutar(QStringLiteral("DELETE FROM recibidos"));
    ventana_.recargarRecibidos();
    sucesoInfoNoImportante([&] { return QStringLiteral("Email recibidos antiguos eliminados: %1").arg(borrados); });
    limpiarPapelera();
    // Made outside any message's transaction: a server commits on a CREATE TABLE.
    asegurarTablasPuntuacion();
    const CriteriosRetenidos criterios;

    QList<TCuentaCorreo> cuentas;
    try {
        cuentas = leerCuentasActivas();
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return textoError(e); });
    }

    // With no active account there is no progress to show: the check just ends.
    if (!cuentas.isEmpty()) {
        ventana_.establecerRangoProgreso(1, static_cast<int>(cuentas.size()));
        ventana_.mostrarProgreso(true);
        ventana_.repintarVentana();
    }
    spam_ = 0;

    int numeroCuenta = 0;
    for (const TCuentaCorreo& cuenta : cuentas) {
        ventana_.establecerPosicionProgreso(++numeroCuenta);
        sesion_.conectarServidor(cuenta.POP3, cuenta.USUARIO, cuenta.CONTRASENA);
        ventana_.procesarMensajes();
        ventana_.repintarVentana();
        eliminadosCuenta_ = 0;
        ResultadoCuenta resultado;
        resultado.usuario = cuenta.USUARIO;
        resultado.servidor = cuenta.POP3;
        if (!sesion_.IdPOP31.conectado()) {
            resultado.leida = false;
            resultado.motivo = sesion_.motivoFallo;
            ventana_.cuentaTerminada(resultado);
            continue;
        }
        const int leidosAntes = leidos_;
        const int spamAntes = spam_;
        motivoCuenta_.clear();
        if (comprobarCuenta(cuenta) == Fin::Cancelada)
            return Fin::Cancelada;
        resultado.leida = motivoCuenta_.isEmpty();
        resultado.motivo = motivoCuenta_;
        resultado.mensajes = leidos_ - leidosAntes;
        resultado.spam = spam_ - spamAntes;
        resultado.eliminados = eliminadosCuenta_;
        ventana_.cuentaTerminada(resultado);
    }
    return Fin::Normal;
}

CicloComprobacion::Fin CicloComprobacion::comprobarCuenta(const TCuentaCorreo& cuenta)
{
    ventana_.establecerTextoPanel(0, QStringLiteral("Conectado a ") + cuenta.POP3 + QStringLiteral(", obteniendo nº de Email de ") + cuenta.USUARIO);
    ventana_.repintarBarraEstado();
    sucesoInfoNoImportante([&] { return QStringLiteral("Conectado a ") + cuenta.POP3 + QStringLiteral(", obteniendo nº de Email"); });

    const int total = sesion_.IdPOP31.contarMensajes();
    const QString textoTotal = QStringLiteral("Nº de E-Mail de ") + cuenta.USUARIO + QStringLiteral(" en ") + cuenta.POP3 + QStringLiteral(": %1").arg(total);
    ventana_.establecerTextoPanel(0, textoTotal);
    ventana_.repintarBarraEstado();
    sucesoInfoNoImportante([&] { return textoTotal; });
    if (total <= 0)
        return Fin::Normal;

    // Mail of a server trusted as a whole is never judged, deleted or learnt from.
    const bool confiar = configuracion.comprobarSpamActivo && servidorDeConfianza(cuenta.POP3);

    for (int numero = 1; numero <= total; ++numero) {
        ventana_.procesarMensajes();
        if (ventana_.comprobacionCanceladaSolicitada()) {
            cancelar();
            return Fin::Cancelada;
        }
        if (!sesion_.IdPOP31.conectado()) {
            // The server dropped the session: the remaining numbers would only give empty
            // rows. This account ends here; the next one is checked.
            ventana_.establecerTextoPanel(0, QStringLiteral("Error en la conexión a ") + cuenta.POP3);
            ventana_.repintarBarraEstado();
            sucesoErrorNoImportante([&] {
                return QStringLiteral("Error al leer email: ErrorConexion : Se ha perdido la conexión con ") + cuenta.POP3;
            });
            motivoCuenta_ = QStringLiteral("se ha perdido la conexión");
            return Fin::Normal;
        }
        ventana_.repintarVentana();
        ventana_.establecerTextoPanel(0, QStringLiteral("Obteniendo datos de %1[%2]   %3 de %4  Spam (%5) Eliminados (%6)")
                                             .arg(cuenta.POP3, cuenta.USUARIO)
                                             .arg(numero)
                                             .arg(total)
                                             .arg(spam_)
                                             .arg(eliminadosCuenta_));
        ventana_.repintarBarraEstado();
        sucesoInfoNoImportante([&] { return QStringLiteral("Obteniendo datos del E-Mail %1").arg(numero); });
        const TDatosEmail datos = sesion_.leerMensaje(numero, cuenta.EMAIL, numero < total ? numero + 1 : 0);

        // A message's rows (rule applications, list, history, learnt criteria, log) are
        // written together: whole or not at all, with one commit instead of one a statement.
        Transaccion transaccion;
        const VeredictoSpam juicio = evaluarMensaje(datos, confiar);
        TVeredicto veredicto{juicio.spam, juicio.etiqueta, false};
        if (veredicto.spam) {
            ++spam_;
            // A lost session gets no DELE: the message stays on the server and the
            // account ends before its next message.
            // Nothing is deleted that the Papelera could not keep a copy of first.
            if (configuracion.eliminarSpam && juicio.eliminable && sesion_.IdPOP31.conectado()
                && guardarAntesDeEliminar(sesion_, numero, static_cast<qint64>(datos.TAMANO), origenCopia(cuenta, datos, veredicto))
                && eliminarEnServidor(numero)) {
                ++eliminadosCuenta_;
                ++eliminadosTotal_;
                veredicto.eliminado = true;
            }
        }

        QVariantMap fila;
        guardarEmailRecibido(datos, veredicto, cuenta, &fila);
        const bool alHistorico = (configuracion.historicoGuardarNoSpam && !veredicto.spam)
            || (configuracion.historicoGuardarSpam && veredicto.spam)
            || (configuracion.historicoGuardarConfianza && veredicto.tipoRegla == QStringLiteral("Confianza"));
        if (alHistorico)
            guardarEnHistorico(datos, veredicto, cuenta);

        if (veredicto.spam)
            aprenderDeSpam(datos);
        transaccion.confirmar();

        if (!fila.isEmpty())
            ventana_.agregarRecibido(fila);
        ventana_.agregarRemitente(datos.remitente);
        ventana_.repintarVentana();

        ++leidos_;
        if (spam_ > 0)
            ventana_.establecerInfoEMail(QStringLiteral("Nº EMail: %1  |  Calificados como Spam: %2 - eliminados: %3")
                                             .arg(leidos_)
                                             .arg(spam_)
                                             .arg(eliminadosTotal_));
        else
            ventana_.establecerInfoEMail(QStringLiteral("Nº EMail: %1  |  Calificados como Spam: 0").arg(numero));
    }

    if (configuracion.sonido)
        ventana_.reproducirSonidoAviso();
    if (configuracion.visualizarAviso)
        ventana_.mostrarAviso(total);
    return Fin::Normal;
}

bool CicloComprobacion::eliminarEnServidor(qint64 numero)
{
    try {
        return sesion_.IdPOP31.eliminar(numero);
    } catch (const ErrorConexion&) {
        // A refusal on a live session ends the check; a connection lost on the way
        // only ends this account.
        if (sesion_.IdPOP31.conectado())
            throw;
        return false;
    }
}

void CicloComprobacion::cancelar()
{
    ventana_.establecerInfoEMail(QStringLiteral("Nº EMail: %1  (COMPROBACIÓN CANCELADA POR EL USUARIO)").arg(leidos_));
    sucesoInfoImportante([] { return QStringLiteral("Comprobación cancelada por el usuario"); });
    ventana_.establecerComprobacionCancelada(false);
    ventana_.habilitarAccion(accionCancelar, false);
}

void CicloComprobacion::terminar()
{
    ventana_.recargarRecibidos();
    if (leidos_ > 0)
        ventana_.habilitarAccion(accionVisualizar, true);
    ventana_.establecerTextoPanel(0, QStringLiteral("Nº de E-Mail Total: %1").arg(leidos_));
    ventana_.repintarBarraEstado();
    ventana_.mostrarProgreso(false);
    ventana_.habilitarAccion(accionCancelar, false);
}
