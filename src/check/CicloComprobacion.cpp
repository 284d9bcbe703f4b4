#include "check/CicloComprobacion.h"

#include "check/ArriendoCuenta.h"
#include "check/AvisosNuevos.h"
#include "check/CopiaPrevia.h"
#include "check/IdentidadMensaje.h"
#include "check/InterfazComprobacion.h"
#include "check/LecturasFallidas.h"
#include "check/SesionCorreo.h"
#include "core/Configuracion.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "db/LecturaPreparada.h"
#include "db/LoteSentencias.h"
#include "db/Tmd.h"
#include "db/Transaccion.h"
#include "spam/EvaluacionSpam.h"
#include "spam/Puntuacion.h"

#include <QSqlError>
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

namespace {

// Whether the learned score will judge in this check: on, and past its minimum of each kind.
bool puntuacionDecide()
{
    if (!configuracion.puntuacionActiva)
        return false;
    try {
        const TotalesPuntuacion t = totalesPuntuacion();
        return t.spam >= configuracion.puntuacionMinimoSpam && t.correctos >= configuracion.puntuacionMinimoCorrectos;
    } catch (const ErrorBaseDatos&) {
        // The score reports its own failures when it is asked.
        return false;
    }
}

} // namespace

QList<TCuentaCorreo> leerCuentasActivas()
{
    QList<TCuentaCorreo> cuentas;
    try {
        QSqlQuery q = md->consultar(md->tcCuentas.sql);
        while (q.next())
            cuentas << TCuentaCorreo{q.value(QStringLiteral("EMAIL")).toString(), q.value(QStringLiteral("POP3")).toString(),
                q.value(QStringLiteral("USUARIO")).toString(), q.value(QStringLiteral("CONTRASENA")).toString()};
        if (q.lastError().isValid())
            throw ErrorBaseDatos(q.lastError().text());
    } catch (const ErrorVelmoran& e) {
        throw ErrorBaseDatos(QStringLiteral("No se pueden leer las cuentas (tabla cuentas): ") + e.mensaje());
    }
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
    motivoFallo_.clear();
    nuevos_.clear();
    marcaAvisos_ = QDateTime::currentMSecsSinceEpoch();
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
        // The database's name when the window shows it; the driver's own words say what failed.
        const QString texto = ventana_.textoPanel(1).isEmpty()
            ? QStringLiteral("No se puede usar la base de datos: %1").arg(e.mensaje())
            : QStringLiteral("No se puede usar la base de datos %1: %2").arg(ventana_.textoPanel(1), e.mensaje());
        ventana_.establecerTextoPanel(0, texto);
        ventana_.establecerInfoEMail(texto);
        motivoFallo_ = texto;
        sucesoErrorNoImportante([&] { return QStringLiteral("Error al leer email: ") + textoError(e); });
        if (pedidaPorUsuario)
            dialogos().error(texto);
    } catch (const std::exception& e) {
        // The remaining accounts were not read: never an ending like any other.
        ventana_.habilitarAccion(accionCancelar, false);
        ventana_.mostrarProgreso(false);
        motivoFallo_ = QStringLiteral("La comprobación se ha detenido: ") + mensajeError(e);
        ventana_.establecerTextoPanel(0, motivoFallo_);
        ventana_.establecerInfoEMail(motivoFallo_);
        sucesoErrorNoImportante([&] { return QStringLiteral("Error al leer email: ") + textoError(e); });
    }
    // However it ended, what it recorded as new is announced once.
    if (!nuevos_.isEmpty())
        ventana_.avisarMensajesNuevos(std::exchange(nuevos_, {}));
    return true;
}

CicloComprobacion::Fin CicloComprobacion::comprobar()
{
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    asegurarTablaIdentidad();
    asegurarTablaAvisados();
    asegurarTablaLecturasFallidas();
    asegurarClaveHistorico();
    int borrados = 0;
    {
        // Only this workstation's list: others sharing the database keep theirs.
        Transaccion transaccion;
        borrados = vaciarRecibidosDelEquipo();
        transaccion.confirmar();
    }
    ventana_.recargarRecibidos();
    sucesoInfoNoImportante([&] { return QStringLiteral("Email recibidos antiguos eliminados: %1").arg(borrados); });
    limpiarPapelera();
    // Made outside any message's transaction: a server commits on a CREATE TABLE.
    asegurarTablasPuntuacion();
    // The learned score judges what it learnt from: the start of the body too, which a check
    // that keeps no content would not otherwise read.
    sesion_.establecerLineasPuntuacion(puntuacionDecide() ? SesionCorreo::lineasPuntuacionPorDefecto : 0);
    // Each check judges by the criteria as they are when it begins.
    criterios_.emplace();

    // Accounts that cannot be read are a database that cannot be used, not a check of none.
    const QList<TCuentaCorreo> cuentas = leerCuentasActivas();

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
        eliminadosCuenta_ = 0;
        ResultadoCuenta resultado;
        resultado.usuario = cuenta.USUARIO;
        resultado.servidor = cuenta.POP3;
        // Another workstation sharing the database is reading it: two readers would judge,
        // copy and delete the same messages twice.
        const ArriendoCuenta arriendo(cuenta.POP3, cuenta.USUARIO);
        if (!arriendo.obtenido()) {
            resultado.otroEquipo = true;
            resultado.motivo = textoComprobadaPorOtroEquipo;
            ventana_.establecerTextoPanel(0, QStringLiteral("%1 en %2: %3").arg(cuenta.USUARIO, cuenta.POP3, textoComprobadaPorOtroEquipo));
            ventana_.repintarBarraEstado();
            sucesoInfoNoImportante([&] {
                return QStringLiteral("Cuenta %1 en %2 %3").arg(cuenta.USUARIO, cuenta.POP3, textoComprobadaPorOtroEquipo);
            });
            ventana_.cuentaTerminada(resultado);
            continue;
        }
        sesion_.conectarServidor(cuenta.POP3, cuenta.USUARIO, cuenta.CONTRASENA);
        ventana_.procesarMensajes();
        ventana_.repintarVentana();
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
        if (resultado.leida && ventana_.anunciaNuevos())
            olvidarAvisados(cuenta);
        ventana_.cuentaTerminada(resultado);
    }
    return Fin::Normal;
}

CicloComprobacion::Fin CicloComprobacion::comprobarCuenta(const TCuentaCorreo& cuenta)
{
    ventana_.establecerTextoPanel(0, QStringLiteral("Conectado a ") + cuenta.POP3 + QStringLiteral(", obteniendo nº de Email de ") + cuenta.USUARIO);
    ventana_.repintarBarraEstado();
    sucesoInfoNoImportante([&] { return QStringLiteral("Conectado a ") + cuenta.POP3 + QStringLiteral(", obteniendo nº de Email"); });

    ClientePOP3& pop = sesion_.IdPOP31;
    pendientes_.clear();
    // Whatever ends the account by an exception (the database, "Cancelar" in a wait) drops
    // the session without QUIT: nothing is deleted whose deletion is not recorded.
    try {
        int total = 0;
        QHash<qint64, QByteArray> uidls;
        try {
            total = pop.contarMensajes();
            if (total > 0 && pop.ofreceUIDL())
                uidls = pop.listarUIDL(total);
        } catch (const ErrorCancelado&) {
            throw;
        } catch (const ErrorVelmoran& e) {
            pop.abandonar();
            cuentaFallida(cuenta, mensajeError(e), textoError(e));
            return Fin::Normal;
        }
        const QString textoTotal = QStringLiteral("Nº de E-Mail de ") + cuenta.USUARIO + QStringLiteral(" en ") + cuenta.POP3 + QStringLiteral(": %1").arg(total);
        ventana_.establecerTextoPanel(0, textoTotal);
        ventana_.repintarBarraEstado();
        sucesoInfoNoImportante([&] { return textoTotal; });

        // Mail of a server trusted as a whole is never judged, deleted or learnt from.
        const bool confiar = total > 0 && configuracion.comprobarSpamActivo && servidorDeConfianza(cuenta.POP3);
        // A message whose reading ends the session at every check is read less each time,
        // so that it never holds the account back.
        LecturasFallidas fallidas = total > 0 ? LecturasFallidas(cuenta.POP3, cuenta.USUARIO) : LecturasFallidas();

        bool entera = true;
        int negativasSeguidas = 0;
        const qsizetype nuevosAntes = nuevos_.size();
        for (int numero = 1; numero <= total; ++numero) {
            ventana_.procesarMensajes();
            if (ventana_.comprobacionCanceladaSolicitada()) {
                // Between two messages the session is in step: what was deleted so far is made final.
                terminarSesionCuenta(cuenta);
                cancelar();
                return Fin::Cancelada;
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
            const QString uidl = QString::fromLatin1(uidls.value(numero));
            const int intentos = uidl.isEmpty() ? 0 : fallidas.intentos(identidadLectura(uidl, {}));
            TDatosEmail datos = intentos >= 2 * intentosLecturaMaximos
                ? mensajeIlegible(numero, cuenta, intentos)
                : sesion_.leerMensaje(numero, cuenta.EMAIL, numero < total ? numero + 1 : 0, [&](const QString& huella) {
                      return fallidas.intentos(identidadLectura(uidl, huella)) >= intentosLecturaMaximos;
                  });
            if (!pop.conectado()) {
                // The session ended while the message was read: what came may be part of it or
                // another message's, so it is not recorded; the next check reads it again, and
                // less of it once this has happened a few times.
                fallidas.anotar(identidadLectura(uidl, datos.huella));
                sesionPerdida(cuenta);
                entera = false;
                break;
            }
            if (datos.expurgado) {
                sucesoInfoNoImportante([&] { return QStringLiteral("El E-Mail %1 ya lo ha eliminado otra sesión").arg(numero); });
                continue;
            }
            datos.uidl = uidl;
            if (!tratarMensaje(cuenta, datos, confiar)) {
                entera = false;
                break;
            }
            if (datos.notaLectura.isEmpty())
                fallidas.olvidar(identidadLectura(uidl, datos.huella));
            negativasSeguidas = datos.sinLeer ? negativasSeguidas + 1 : 0;
            if (negativasSeguidas >= negativasSeguidasMaximas) {
                const QString negativa = QString::fromUtf8(pop.ultimaNegativa()).left(200);
                motivoCuenta_ = QStringLiteral("el servidor no entrega %1 mensajes seguidos%2: se deja la cuenta en el %3 de %4")
                                    .arg(negativasSeguidas)
                                    .arg(negativa.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(negativa))
                                    .arg(numero)
                                    .arg(total);
                sucesoErrorNoImportante([&] { return QStringLiteral("Error al leer email: ") + motivoCuenta_; });
                entera = false;
                break;
            }
        }
        terminarSesionCuenta(cuenta);
        // A window that tells of new mail counts what arrived (new, not spam) in this check and
        // says nothing for an account with nothing new; one that does not counts the mailbox.
        const bool porNuevos = ventana_.anunciaNuevos();
        const int contados = porNuevos ? static_cast<int>(nuevos_.size()) : total;
        if (entera && total > 0 && (!porNuevos || nuevos_.size() > nuevosAntes)) {
            if (configuracion.sonido)
                ventana_.reproducirSonidoAviso();
            if (configuracion.visualizarAviso)
                ventana_.mostrarAviso(contados);
        }
    } catch (...) {
        pop.abandonar();
        pendientes_.clear();
        throw;
    }
    return Fin::Normal;
}

TDatosEmail CicloComprobacion::mensajeIlegible(qint64 numero, const TCuentaCorreo& cuenta, int intentos)
{
    TDatosEmail d;
    d.NUMERO = numero;
    d.sinLeer = true;
    d.TAMANO = static_cast<double>(sesion_.IdPOP31.tamanoMensaje(numero));
    d.notaLectura = QStringLiteral("(no leído: su lectura ha fallado en %1 comprobaciones)").arg(intentos);
    d.ID = identificadorCompuesto(d);
    sucesoErrorImportante([&] {
        return QStringLiteral("El email %1[%2] se registra sin leerlo ").arg(numero).arg(cuenta.EMAIL) + d.notaLectura;
    });
    return d;
}

bool CicloComprobacion::tratarMensaje(const TCuentaCorreo& cuenta, const TDatosEmail& leido, bool confiar)
{
    ClientePOP3& pop = sesion_.IdPOP31;
    // A message's rows (rule applications, list, history, learnt criteria, log) are
    // written together: whole or not at all, with one commit instead of one a statement.
    // They are committed before the message is deleted: no deletion without its row.
    Transaccion transaccion;
    LoteSentencias lote;
    const JuicioSpam hallado = juzgarMensaje(leido, confiar, &*criterios_, &lote);
    const VeredictoSpam& juicio = hallado.veredicto;
    const TVeredicto veredicto{juicio.spam, juicio.etiqueta, false};
    if (veredicto.spam)
        ++spam_;
    if (!hallado.falloConsulta.isEmpty()) {
        // Kept and recorded as not judged; the account was not read as it should be.
        const QString motivo = QStringLiteral("no se ha podido juzgar el email %1: %2").arg(leido.NUMERO).arg(hallado.falloConsulta);
        ventana_.establecerTextoPanel(0, QStringLiteral("Email %1 de %2 en %3 sin juzgar").arg(leido.NUMERO).arg(cuenta.USUARIO, cuenta.POP3));
        ventana_.repintarBarraEstado();
        if (motivoCuenta_.isEmpty())
            motivoCuenta_ = motivo;
    }
    // A message not read whole carries its note in its row, where its text would be.
    TDatosEmail datos = leido;
    if (!datos.notaLectura.isEmpty() && datos.CONTENIDO1.isEmpty())
        datos.CONTENIDO1 = datos.notaLectura;

    // Learnt first: the message's own rows then go with the commit, in one request on a server.
    if (veredicto.spam)
        aprenderDeSpam(datos);
    QVariantMap fila;
    qint64 idauto = 0;
    anadirEmailRecibido(lote, datos, veredicto, cuenta, idauto, &fila);
    anadirIdentidad(lote, datos, idauto);
    const bool alHistorico = (configuracion.historicoGuardarNoSpam && !veredicto.spam)
        || (configuracion.historicoGuardarSpam && veredicto.spam)
        || (configuracion.historicoGuardarConfianza && veredicto.tipoRegla == EtiquetaSpam::confianza);
    bool enHistorico = true;
    if (alHistorico)
        anadirEnHistorico(lote, datos, veredicto, cuenta, enHistorico);
    bool nuevo = false;
    if (!veredicto.spam && ventana_.anunciaNuevos())
        anadirAvisado(lote, cuenta.POP3, cuenta.USUARIO, identidadAviso(datos), marcaAvisos_, nuevo, [](const std::exception& e) {
            // Not announced rather than announced at every check.
            sucesoErrorImportante([&] { return QStringLiteral("Error al anotar el aviso de un email nuevo: ") + textoError(e); });
        });
    transaccion.confirmar(lote);
    if (nuevo)
        nuevos_ << MensajeNuevo{datos.remitente, datos.ASUNTO};

    // The score the grid keeps for the row shows in the new row too.
    if (!fila.isEmpty() && (juicio.etiqueta == EtiquetaSpam::puntuacion || juicio.etiqueta == EtiquetaSpam::dudoso))
        fila.insert(QStringLiteral("PUNTUACION"), porcentajePuntuacion(juicio.puntuacion));
    if (!fila.isEmpty())
        ventana_.agregarRecibido(fila);
    if (nuevo || !ventana_.anunciaNuevos())
        ventana_.agregarRemitente(datos.remitente);
    ventana_.repintarVentana();

    ++leidos_;
    if (spam_ > 0)
        ventana_.establecerInfoEMail(textoInfo());
    else
        ventana_.establecerInfoEMail(QStringLiteral("Nº EMail: %1  |  Calificados como Spam: 0").arg(datos.NUMERO));

    // What was not read whole cannot be copied whole: it is never deleted.
    if (!veredicto.spam || !configuracion.eliminarSpam || !juicio.eliminable || !datos.notaLectura.isEmpty())
        return true;
    if (idauto <= 0 || !enHistorico) {
        // Its rows could not be written: it stays on the server until they can.
        motivoCuenta_ = QStringLiteral("no se ha podido guardar un mensaje en la base de datos");
        return true;
    }
    QString motivoCopia;
    if (!guardarAntesDeEliminar(sesion_, datos.NUMERO, static_cast<qint64>(datos.TAMANO), origenCopia(cuenta, datos, veredicto, hallado.captura),
            &motivoCopia)) {
        if (!pop.conectado()) {
            sesionPerdida(cuenta);
            return false;
        }
        motivoCuenta_ = QStringLiteral("no se ha podido guardar la copia de un mensaje en la Papelera: ") + motivoCopia;
        return true;
    }
    try {
        pop.eliminar(datos.NUMERO);
    } catch (const ErrorCancelado&) {
        throw;
    } catch (const ErrorVelmoran& e) {
        if (!pop.conectado()) {
            sesionPerdida(cuenta);
            return false;
        }
        // A server that refuses a deletion is not asked for more: what it accepted so far is
        // made final with QUIT and the account ends here.
        sucesoErrorNoImportante([&] { return QStringLiteral("Error al leer email: ") + textoError(e); });
        motivoCuenta_ = mensajeError(e);
        return false;
    }
    pendientes_ << BorradoPendiente{idauto, datos.ID};
    return true;
}

void CicloComprobacion::olvidarAvisados(const TCuentaCorreo& cuenta)
{
    try {
        olvidarAvisadosAusentes(cuenta.POP3, cuenta.USUARIO, marcaAvisos_);
    } catch (const ErrorBaseDatos& e) {
        // Only the list of what was announced keeps a few rows too many.
        sucesoErrorImportante([&] { return QStringLiteral("Error al olvidar los avisos de emails que ya no están: ") + textoError(e); });
    }
}

void CicloComprobacion::terminarSesionCuenta(const TCuentaCorreo& cuenta)
{
    ClientePOP3& pop = sesion_.IdPOP31;
    const QList<BorradoPendiente> pendientes = std::exchange(pendientes_, {});
    if (pop.conectado()) {
        try {
            pop.terminarSesion();
            confirmarBorrados(pendientes);
            return;
        } catch (const ErrorVelmoran& e) {
            if (motivoCuenta_.isEmpty())
                motivoCuenta_ = mensajeError(e);
        }
    }
    pop.abandonar();
    if (!pendientes.isEmpty())
        sucesoErrorImportante([&] {
            return QStringLiteral("El borrado de %1 email de %2[%3] no se ha confirmado en el servidor: %4")
                .arg(pendientes.size())
                .arg(cuenta.POP3, cuenta.USUARIO, motivoCuenta_);
        });
}

void CicloComprobacion::confirmarBorrados(const QList<BorradoPendiente>& pendientes)
{
    if (pendientes.isEmpty())
        return;
    // The server has removed them: they count, even if writing so fails below.
    eliminadosCuenta_ += static_cast<int>(pendientes.size());
    eliminadosTotal_ += static_cast<int>(pendientes.size());
    ventana_.establecerInfoEMail(textoInfo());
    QDateTime ahora = QDateTime::currentDateTime();
    ahora.setTime(QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
    try {
        Transaccion transaccion;
        for (const BorradoPendiente& p : pendientes)
            marcarEliminado(p.idauto, p.id, ahora);
        transaccion.confirmar();
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al marcar como eliminados los email borrados: ") + textoError(e); });
    }
    ventana_.recargarRecibidos();
}

void CicloComprobacion::sesionPerdida(const TCuentaCorreo& cuenta)
{
    QString fallo = sesion_.IdPOP31.ultimoFallo();
    if (fallo.isEmpty())
        fallo = QStringLiteral("Se ha perdido la conexión con ") + cuenta.POP3;
    cuentaFallida(cuenta, fallo, QStringLiteral("ErrorConexion : ") + fallo);
}

void CicloComprobacion::cuentaFallida(const TCuentaCorreo& cuenta, const QString& motivo, const QString& textoLog)
{
    ventana_.establecerTextoPanel(0, QStringLiteral("Error en la conexión a ") + cuenta.POP3);
    ventana_.repintarBarraEstado();
    sucesoErrorNoImportante([&] { return QStringLiteral("Error al leer email: ") + textoLog; });
    motivoCuenta_ = motivo;
}

QString CicloComprobacion::textoInfo() const
{
    return QStringLiteral("Nº EMail: %1  |  Calificados como Spam: %2 - eliminados: %3").arg(leidos_).arg(spam_).arg(eliminadosTotal_);
}

void CicloComprobacion::cancelar()
{
    ventana_.establecerInfoEMail(QStringLiteral("Nº EMail: %1  (COMPROBACIÓN CANCELADA POR EL USUARIO)").arg(leidos_));
    sucesoInfoImportante([] { return QStringLiteral("Comprobación cancelada por el usuario"); });
    ventana_.establecerComprobacionCancelada(false);
    ventana_.habilitarAccion(accionCancelar, false);
    // What was read stays listed and can be viewed; no bar is left for a check that is over.
    ventana_.mostrarProgreso(false);
    if (leidos_ > 0)
        ventana_.habilitarAccion(accionVisualizar, true);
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
