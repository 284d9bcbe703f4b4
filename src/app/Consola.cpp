/*
 * Runs the program without a window. It reads the command line, then either teaches the score from
 * a mailbox on disk or runs one check of all active accounts, and maps each outcome to an exit
 * status. Both paths read the settings first, then open the database through BaseSinVentana, which
 * points the global md at its own data module while it lives. The check writes its progress and
 * results through ConsolaComprobacion, which takes the place of the main window's interface.
 * SIGINT and SIGTERM only set senalRecibida; the learning walk, the check and the database waits
 * are given functions that read it, and a set flag becomes exit status 128 plus the signal number.
 */
#include "app/Consola.h"

#include "check/BloqueoComprobacion.h"
#include "check/CicloComprobacion.h"
#include "check/LecturaBuzon.h"
#include "check/SesionCorreo.h"
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/Programa.h"
#include "core/Rutas.h"
#include "db/InterrupcionBD.h"
#include "db/Tmd.h"
#include "db/Transaccion.h"
#include "spam/Puntuacion.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

#include <csignal>
#include <cstdio>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace {

// Two names share status 1 because an unread account and an unread file are reported alike.
// salidaInterrumpida is added to the signal number: SIGINT (2) gives 130 and SIGTERM (15) gives
// 143.
enum Salida {
    salidaBien = 0,
    salidaCuentaNoLeida = 1,
    salidaFicheroNoLeido = 1,
    salidaBaseDatos = 2,
    salidaUso = 64,
    salidaSinBuzon = 66,
    salidaSinBloqueo = 73,
    salidaEnCurso = 75,
    salidaInterrumpida = 128,
};

// The only state the handler touches: the last signal number, or 0 while none has arrived.
volatile std::sig_atomic_t senalRecibida = 0;

extern "C" void alRecibirSenal(int senal)
{
    senalRecibida = senal;
}

void escribir(std::FILE* f, const QString& texto)
{
    // Each line is converted to the locale's encoding and flushed at once, so stdout and stderr
    // lines keep their order when both go to one terminal.
    std::fputs(texto.toLocal8Bit().constData(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

// The help ends with the paths of the files in use, taken from Rutas::descripcion.
QString textoAyuda()
{
    return QStringLiteral(
    "Uso: velmoran [opción]\n"
    "\n"
    "Sin opciones se abre la ventana del programa.\n"
    "\n"
    "  --comprobar   Comprueba una vez todas las cuentas activas, como \"Leer Todos\",\n"
    "                sin ventana ni pantalla: los mismos ajustes y la misma base de datos\n"
    "                que el programa de escritorio.\n"
    "  --detalle     Con --comprobar, una línea por mensaje (número, remitente, asunto, veredicto).\n"
    "  --aprender-spam CARPETA\n"
    "                Enseña a la puntuación que los mensajes de CARPETA (un Maildir, una carpeta\n"
    "                de mensajes o un fichero mbox) son Spam. Solo se leen ficheros normales (o\n"
    "                enlaces a uno) y mensajes de hasta 64 MB. La línea final cuenta los mensajes\n"
    "                leídos, aprendidos y ya aprendidos así, los omitidos (demasiado grandes,\n"
    "                ficheros que no se pueden leer, ficheros que no son mensajes) y, si se\n"
    "                interrumpe, lo que queda sin leer. Si algún fichero no se puede leer, los\n"
    "                primeros (hasta 5) se nombran en la salida de errores y el estado de salida es 1.\n"
    "  --aprender-correcto CARPETA\n"
    "                Lo mismo para correo que no es Spam.\n"
    "  --help        Muestra esta ayuda.\n"
    "  --version     Muestra la versión.\n"
    "\n"
    "Estado de salida:\n"
    "  0    todas las cuentas activas se han comprobado\n"
    "  1    alguna cuenta no se ha podido leer entera (conexión, usuario o contraseña, sesión\n"
    "       perdida, STAT o DELE rechazados, borrado sin confirmar, copia en la Papelera imposible,\n"
    "       un mensaje que no se ha podido juzgar por un fallo de la base de datos);\n"
    "       una línea por cuenta en la salida de errores dice por qué; con --aprender-spam o\n"
    "       --aprender-correcto, algún fichero de la carpeta no se ha podido leer\n"
    "  2    no se puede abrir la base de datos, leer una tabla que la comprobación necesita\n"
    "       (como cuentas) o leer el fichero de configuración\n"
    "  64   opción desconocida\n"
    "  66   la carpeta o el fichero de mensajes (o su cur o new) no se puede leer o listar, o\n"
    "       no es una carpeta ni un fichero normal; la salida de errores dice por qué\n"
    "  69   (sin opciones) no hay pantalla para abrir la ventana: use --comprobar\n"
    "  73   no se puede crear el bloqueo de la comprobación; la salida de errores dice por qué\n"
    "  75   ya hay una comprobación en curso sobre la misma base de datos\n"
    "  130  interrumpida con Ctrl+C (SIGINT); 143 terminada con SIGTERM\n"
    "\n"
    "Ficheros (junto al ejecutable cuando su carpeta admite escritura; si no, en las\n"
    "carpetas del usuario, $XDG_CONFIG_HOME/velmoran y $XDG_DATA_HOME/velmoran):\n")
        + Rutas::descripcion();
}

// What the main window shows, written to the terminal.
class ConsolaComprobacion final : public InterfazComprobacion {
public:
    // Progress is redrawn in place only when stdout is a terminal. In a pipe the panel text is
    // kept but not printed.
    explicit ConsolaComprobacion(bool detalle) : detalle_(detalle), terminal_(isatty(STDOUT_FILENO) != 0)
    {
        // The console registers itself as the interface the check talks to and clears that on
        // destruction, so it must outlive the CicloComprobacion run.
        establecerInterfazPrincipal(this);
    }
    ~ConsolaComprobacion() override { establecerInterfazPrincipal(nullptr); }

    // Set by cuentaTerminada when any account was not read to the end; comprobarUnaVez turns it
    // into exit status 1.
    bool algunaNoLeida = false;

    void establecerTextoPanel(int panel, const QString& texto) override
    {
        // Panel 0 has its own slot, and every other panel number shares the second slot.
        paneles_[panel == 0 ? 0 : 1] = texto;
        // The progress of the account being checked, on one line that keeps being rewritten.
        if (panel == 0 && terminal_) {
            // "\r" returns to the start of the line and ESC [ K clears the rest, so each update
            // overwrites the last one. The text is cut at 150 characters.
            std::fprintf(stdout, "\r\033[K%s", texto.left(150).toLocal8Bit().constData());
            std::fflush(stdout);
            lineaAbierta_ = true;
        }
    }
    QString textoPanel(int panel) const override { return paneles_[panel == 0 ? 0 : 1]; }
    void establecerInfoEMail(const QString&) override {}
    void mostrarProgreso(bool) override {}
    void establecerRangoProgreso(int, int) override {}
    void establecerPosicionProgreso(int) override {}
    void procesarMensajes() override { QCoreApplication::processEvents(); }
    void repintarVentana() override {}
    // True after a signal, or after the check has asked to cancel itself.
    bool comprobacionCanceladaSolicitada() const override { return senalRecibida != 0 || cancelada_; }
    // A signal ends a wait on a server at once: the session is dropped, so nothing whose
    // deletion is not confirmed is recorded as deleted.
    bool cancelarDuranteEspera() const override { return true; }
    void establecerComprobacionCancelada(bool c) override { cancelada_ = c; }
    void habilitarAccion(const QString&, bool) override {}
    void limpiarRemitentes() override { remitentes_.clear(); }
    void agregarRemitente(const QString& r) override { remitentes_ << r; }
    QStringList remitentes() const override { return remitentes_; }
    int etiqueta() const override { return 0; }
    void establecerEtiqueta(int) override {}
    void recargarRecibidos() override {}
    // Only with --detalle. The verdict reads "Spam (rule)" when SPAM is "S", "Correcto" when no
    // rule applied, and otherwise the rule alone. A score such as 92.04 adds ", puntuación 92.0
    // %".
    void agregarRecibido(const QVariantMap& fila) override
    {
        if (!detalle_)
            return;
        QString veredicto = fila.value(QStringLiteral("SPAM")).toString() == QStringLiteral("S")
            ? QStringLiteral("Spam (") + fila.value(QStringLiteral("TIPOREGLA")).toString() + QLatin1Char(')')
            : fila.value(QStringLiteral("TIPOREGLA")).toString().isEmpty() ? QStringLiteral("Correcto")
                                                                            : fila.value(QStringLiteral("TIPOREGLA")).toString();
        // Why the score judged it as it did.
        const QVariant puntuacion = fila.value(QStringLiteral("PUNTUACION"));
        if (puntuacion.isValid() && !puntuacion.isNull())
            veredicto += QStringLiteral(", puntuación %1 %").arg(puntuacion.toDouble(), 0, 'f', 1);
        linea(QStringLiteral("  %1  %2  |  %3  |  %4")
                  .arg(fila.value(QStringLiteral("NUMERO")).toString(), fila.value(QStringLiteral("DESDE")).toString(),
                      fila.value(QStringLiteral("ASUNTO")).toString(), veredicto));
    }
    void detenerTemporizador() override {}
    void iniciarTemporizador() override {}
    void restaurarVentana() override {}
    // Neither sound nor notice window without a desktop.
    void mostrarAviso(int) override {}
    void reproducirSonidoAviso() override {}

    // There are three outcomes. An account handled by another computer gets only its reason; an
    // account not read to the end sets algunaNoLeida and is reported on stderr; a complete account
    // prints its counts.
    void cuentaTerminada(const ResultadoCuenta& r) override
    {
        if (r.otroEquipo) {
            linea(QStringLiteral("Nº de E-Mail de %1 en %2: %3").arg(r.usuario, r.servidor, r.motivo));
            return;
        }
        if (!r.leida) {
            algunaNoLeida = true;
            // What was done before the failure still counts; why it stopped goes where errors go.
            if (r.mensajes > 0 || r.eliminados > 0)
                linea(QStringLiteral("Nº de E-Mail de %1 en %2: %3  |  Calificados como Spam: %4 - eliminados: %5")
                          .arg(r.usuario, r.servidor)
                          .arg(r.mensajes)
                          .arg(r.spam)
                          .arg(r.eliminados));
            // The progress line is cleared before writing to stderr, so the error does not land
            // after the progress text.
            cerrarLinea();
            escribir(stderr, QStringLiteral("Cuenta %2 en %1 no leída entera: %3").arg(r.servidor, r.usuario, r.motivo));
            return;
        }
        linea(QStringLiteral("Nº de E-Mail de %1 en %2: %3  |  Calificados como Spam: %4 - eliminados: %5")
                  .arg(r.usuario, r.servidor)
                  .arg(r.mensajes)
                  .arg(r.spam)
                  .arg(r.eliminados));
    }

    // Every finished line first clears the progress line; otherwise the text would follow it on
    // the same row.
    void linea(const QString& texto)
    {
        cerrarLinea();
        escribir(stdout, texto);
    }

    void cerrarLinea()
    {
        if (lineaAbierta_) {
            std::fputs("\r\033[K", stdout);
            std::fflush(stdout);
            lineaAbierta_ = false;
        }
    }

private:
    bool detalle_;
    bool terminal_;
    bool lineaAbierta_ = false;
    bool cancelada_ = false;
    QString paneles_[2];
    QStringList remitentes_;
};

// Reads the settings file. A database that asks for its login at start cannot be used
// without a window. 0 to go on, or the exit status.
int leerAjustesSinVentana(const QString& para)
{
    // The folders are made before the settings are read from them. Either failure gives exit
    // status 2.
    try {
        Rutas::crearCarpetas();
        cargarConfiguracion();
    } catch (const std::exception& e) {
        escribir(stderr, QStringLiteral("No se puede leer el fichero de configuración: ") + mensajeError(e));
        return salidaBaseDatos;
    }
    // A MySQL setup that asks for the login at start would need a dialog, which a console run
    // cannot show.
    if (configuracion.tipoBDMySQL && configuracion.bdPedirUsuario) {
        escribir(stderr, QStringLiteral("La base de datos pide usuario y contraseña al iniciar (\"Pedir usuario al iniciar\"): "
                                        "sin ventana no se pueden pedir. Guárdelos en la configuración para %1 desde aquí.")
                             .arg(para));
        return salidaBaseDatos;
    }
    return 0;
}

const QString textoSinConexion = QStringLiteral("No hay conexión con la base de datos");

// The program's database for a run without a window: the data module while this lives.
class BaseSinVentana {
public:
    // md is a global read by the check and the score. It points at this data module only while
    // this object lives, and copying is deleted so only one destructor clears it.
    BaseSinVentana() { md = &datos_; }
    ~BaseSinVentana() { md = nullptr; }
    BaseSinVentana(const BaseSinVentana&) = delete;
    BaseSinVentana& operator=(const BaseSinVentana&) = delete;

    // 0 when the database is open, or the exit status after saying why.
    int abrir()
    {
        try {
            datos_.DataModuleCreate();
        } catch (const std::exception& e) {
            escribir(stderr, mensajeError(e));
            return salidaBaseDatos;
        }
        // DataModuleCreate can return without throwing yet leave no connection; that case also
        // ends the run with status 2.
        if (!datos_.conectado()) {
            escribir(stderr, textoSinConexion);
            return salidaBaseDatos;
        }
        return 0;
    }

private:
    Tmd datos_;
};

// With `reanudar` off, a signal also ends a system call that waits (a read from a file
// system that does not answer), so the walk sees it; the database's clients are not
// written for interrupted calls, so they run with calls restarted.
void recibirSenales(bool reanudar)
{
    // An empty sa_mask blocks no other signal while the handler runs. SA_RESTART makes an
    // interrupted system call resume instead of failing with EINTR.
    struct sigaction accion {};
    accion.sa_handler = alRecibirSenal;
    sigemptyset(&accion.sa_mask);
    accion.sa_flags = reanudar ? SA_RESTART : 0;
    sigaction(SIGINT, &accion, nullptr);
    sigaction(SIGTERM, &accion, nullptr);
}

class ModoSenales {
public:
    // The destructor switches to the opposite mode, so it assumes that mode was in force before.
    // aprenderDeBuzon keeps this true by starting in restart mode and nesting the per-message
    // database mode inside the walk's mode.
    explicit ModoSenales(bool reanudar) : reanudar_(reanudar) { recibirSenales(reanudar); }
    ~ModoSenales() { recibirSenales(!reanudar_); }
    ModoSenales(const ModoSenales&) = delete;
    ModoSenales& operator=(const ModoSenales&) = delete;

private:
    bool reanudar_;
};

// A database held by another process is not a lost connection: say which it is.
QString motivoBaseDatos(const QString& texto)
{
    // Known lock messages are matched without regard to case; any other text is returned
    // unchanged.
    for (const char* bloqueo : {"database is locked", "database table is locked", "Lock wait timeout exceeded"})
        if (texto.contains(QLatin1String(bloqueo), Qt::CaseInsensitive))
            return QStringLiteral("la base de datos está bloqueada por otro proceso (%1)").arg(texto);
    return texto;
}

// Why the score's tables could not be had: asegurarTablasPuntuacion keeps its reason in
// the event log, which may be switched off. A lock is the usual one, and can be asked.
QString motivoSinTablas()
{
    // On SQLite, a write lock is requested and released at once. If BEGIN IMMEDIATE fails, its
    // error names the lock; other engines go straight to the general reason.
    if (md->motor() == MotorBD::SQLite) {
        QSqlQuery q(md->bd());
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return motivoBaseDatos(q.lastError().text());
        q.exec(QStringLiteral("ROLLBACK"));
    }
    return configuracion.logErroresImportante ? QStringLiteral("el motivo queda en el registro de sucesos")
                                              : QStringLiteral("motivo desconocido");
}

// Teaches the learned score every message of a mailbox on disk.
int aprenderDeBuzon(const QString& ruta, bool spam)
{
    // The order is settings, then the database, then the score's tables. Each failure returns its
    // own status before the mailbox is touched.
    if (const int salida = leerAjustesSinVentana(QStringLiteral("aprender")))
        return salida;
    BaseSinVentana base;
    if (const int salida = base.abrir())
        return salida;
    try {
        if (!asegurarTablasPuntuacion()) {
            escribir(stderr, QStringLiteral("No se pueden preparar las tablas de la puntuación: ") + motivoSinTablas());
            return salidaBaseDatos;
        }
    } catch (const std::exception& e) {
        // The failure could not even be logged.
        escribir(stderr, QStringLiteral("No se pueden preparar las tablas de la puntuación: ") + motivoBaseDatos(mensajeError(e)));
        return salidaBaseDatos;
    }
    // Counted when committed: a batch that is rolled back learnt nothing.
    qsizetype aprendidos = 0;
    qsizetype yaAprendidos = 0;
    ResumenBuzon resumen;
    TotalesPuntuacion t;
    try {
        // A commit per hundred messages instead of one per message.
        constexpr qsizetype porTransaccion = 100;
        std::optional<Transaccion> transaccion;
        qsizetype enLote = 0;
        qsizetype aprendidosEnLote = 0;
        // Commits the open batch and only then moves its counts into the totals. For a batch of
        // 100 where 93 were new, aprendidos grows by 93 and yaAprendidos by 7. A throw before the
        // commit leaves those messages out of both counts.
        const auto confirmar = [&] {
            transaccion->confirmar();
            transaccion.reset();
            aprendidos += aprendidosEnLote;
            yaAprendidos += enLote - aprendidosEnLote;
            enLote = aprendidosEnLote = 0;
        };
        OpcionesBuzon opciones;
        // The walk stops between messages once a signal arrives.
        opciones.detener = [] { return senalRecibida != 0; };
        {
            // The walk runs with calls not restarted, so a signal also breaks a blocked read.
            const ModoSenales lecturaInterrumpible(false);
            resumen = recorrerBuzon(
                ruta,
                [&](const QByteArray& bytes) {
                    // Each message's database work runs with restarted calls. The mode goes back
                    // to interruptible when the callback returns.
                    const ModoSenales baseDeDatos(true);
                    // The transaction opens with the first message of each batch, so a walk that
                    // finds no messages opens none.
                    if (!transaccion)
                        transaccion.emplace();
                    // A true result means the message was newly learned as this kind; false counts
                    // it as already learned.
                    if (aprenderPuntuacionOLanzar(datosDeMensaje(bytes), spam))
                        ++aprendidosEnLote;
                    if (++enLote == porTransaccion)
                        confirmar();
                },
                opciones);
        }
        // A last, shorter batch is committed after the walk ends, including after an interruption.
        if (transaccion)
            confirmar();
        t = totalesPuntuacion();
    } catch (const ErrorFichero& e) {
        // A mailbox that cannot be read or listed as a whole gives status 66. A single unreadable
        // file is only counted in resumen.
        escribir(stderr, e.mensaje());
        return salidaSinBuzon;
    } catch (const ErrorBaseDatos& e) {
        escribir(stderr, QStringLiteral("Error al aprender la puntuación: ") + motivoBaseDatos(e.mensaje()));
        return salidaBaseDatos;
    } catch (const std::exception& e) {
        escribir(stderr, QStringLiteral("Error al aprender la puntuación: ") + mensajeError(e));
        return salidaBaseDatos;
    }
    // The reasons that were kept are printed first, then one line for how many more were counted
    // without a kept reason.
    for (const QString& motivo : std::as_const(resumen.motivosIlegibles))
        escribir(stderr, QStringLiteral("No se puede leer %1").arg(motivo));
    if (resumen.ilegibles > resumen.motivosIlegibles.size())
        escribir(stderr, QStringLiteral("(y %1 más que no se pueden leer)")
                             .arg(resumen.ilegibles - resumen.motivosIlegibles.size()));
    // The start of the line is what scripts read: it keeps its form.
    QString linea = QStringLiteral("%1 mensajes leídos, %2 aprendidos como %3 (ya aprendidos así: %4). "
                                   "Aprendidos en total: %5 Spam, %6 correctos.")
                        .arg(resumen.leidos)
                        .arg(aprendidos)
                        .arg(spam ? QStringLiteral("Spam") : QStringLiteral("correctos"))
                        .arg(yaAprendidos)
                        .arg(t.spam)
                        .arg(t.correctos);
    linea += QStringLiteral(" Omitidos: %1 de más de %2 MB, %3 que no se pueden leer, %4 que no son mensajes.")
                 .arg(resumen.grandes)
                 .arg(limiteMensajeBuzon / (1024 * 1024))
                 .arg(resumen.ilegibles)
                 .arg(resumen.noMensajes);
    // An mbox is one file, so what remains is given in bytes; a folder gives a count of files.
    if (resumen.interrumpido)
        linea += resumen.esMbox ? QStringLiteral(" Sin leer por la interrupción: %1 bytes del fichero.").arg(resumen.bytesSinLeer)
                                : QStringLiteral(" Sin leer por la interrupción: %1 ficheros.").arg(resumen.ficherosSinLeer);
    escribir(stdout, linea);
    // A signal comes first, then unreadable files, then success.
    if (senalRecibida != 0)
        return salidaInterrumpida + senalRecibida;
    if (resumen.ilegibles > 0)
        return salidaFicheroNoLeido;
    return salidaBien;
}

int comprobarUnaVez(bool detalle)
{
    if (const int salida = leerAjustesSinVentana(QStringLiteral("comprobar")))
        return salida;
    // The lock is taken before the database opens, so a second check on the same database stops
    // with status 75 without opening it.
    BloqueoComprobacion bloqueo;
    if (!bloqueo.error().isEmpty()) {
        escribir(stderr, bloqueo.error());
        return salidaSinBloqueo;
    }
    if (!bloqueo.adquirido()) {
        escribir(stderr, textoComprobacionEnCurso);
        return salidaEnCurso;
    }
    // A warning from the lock is printed, and the check still runs.
    if (!bloqueo.aviso().isEmpty())
        escribir(stderr, bloqueo.aviso());

    BaseSinVentana base;
    if (const int salida = base.abrir())
        return salida;
    try {
        // A failure to record the warning is only reported; the check goes on.
        bloqueo.registrarAviso();
    } catch (const std::exception& e) {
        escribir(stderr, mensajeError(e));
    }

    // The console registers itself before the cycle uses it, and destruction runs in reverse
    // order.
    ConsolaComprobacion consola(detalle);
    SesionCorreo sesion;
    CicloComprobacion ciclo(consola, sesion);
    {
        // A signal ends a wait on the database (a lock held by another client) at once too.
        const InterrupcionBD interrupcion(md->bd(), md->motor(), [] { return senalRecibida != 0; });
        ciclo.actComprobarEMailExecute(false);
    }
    // The last progress text is written as a permanent line, since the in-place line would
    // otherwise be overwritten or cleared.
    consola.linea(consola.textoPanel(0));

    // Precedence: a signal, then a database failure (2), then a stop before the last account (1),
    // then an account not read entirely (1), otherwise 0.
    if (senalRecibida != 0)
        return salidaInterrumpida + senalRecibida;
    if (ciclo.falloBaseDatos()) {
        escribir(stderr, ciclo.motivoFallo());
        return salidaBaseDatos;
    }
    // Stopped before its end: the accounts after it were not read.
    if (!ciclo.motivoFallo().isEmpty()) {
        escribir(stderr, ciclo.motivoFallo());
        return salidaCuentaNoLeida;
    }
    if (consola.algunaNoLeida) {
        escribir(stderr, QStringLiteral("Alguna cuenta no se ha podido leer"));
        return salidaCuentaNoLeida;
    }
    return salidaBien;
}

} // namespace

bool pideConsola(int argc, char** /*argv*/)
{
    // Any argument, even an unknown one, selects the console path, where the arguments are
    // checked.
    return argc > 1;
}

int ejecutarConsola(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(nombrePrograma);
    const QStringList argumentos = QCoreApplication::arguments().mid(1);

    // --help and --version count only as the sole argument; with anything else they fall through
    // to the usage error.
    if (argumentos == QStringList{QStringLiteral("--help")}) {
        escribir(stdout, textoAyuda());
        return salidaBien;
    }
    if (argumentos == QStringList{QStringLiteral("--version")}) {
        escribir(stdout, nombrePrograma + QLatin1Char(' ') + versionPrograma);
        return salidaBien;
    }
    // The learn options take exactly one folder. Signals are installed here with restarted calls,
    // the mode ModoSenales expects on entry.
    if (argumentos.size() == 2
        && (argumentos[0] == QStringLiteral("--aprender-spam") || argumentos[0] == QStringLiteral("--aprender-correcto"))) {
        recibirSenales(true);
        return aprenderDeBuzon(argumentos[1], argumentos[0] == QStringLiteral("--aprender-spam"));
    }
    const bool comprobar = argumentos.contains(QStringLiteral("--comprobar"));
    const bool detalle = argumentos.contains(QStringLiteral("--detalle"));
    const qsizetype conocidos = (comprobar ? 1 : 0) + (detalle ? 1 : 0);
    QStringList distintos = argumentos;
    // Rejects a run without --comprobar, any unknown argument and any repeat. "--comprobar
    // --comprobar" has one known option against two arguments and no unknown one, so it is
    // reported as repeated.
    if (!comprobar || conocidos != argumentos.size() || distintos.removeDuplicates() != 0) {
        // Said first, so the user sees what was wrong before the whole help.
        QString motivo;
        for (const QString& a : argumentos)
            if (a != QStringLiteral("--comprobar") && a != QStringLiteral("--detalle")) {
                motivo = QStringLiteral("opción desconocida: ") + a;
                break;
            }
        if (motivo.isEmpty())
            motivo = comprobar ? QStringLiteral("opción repetida") : QStringLiteral("--detalle solo va con --comprobar");
        escribir(stderr, QStringLiteral("velmoran: %1\n\n").arg(motivo));
        escribir(stderr, textoAyuda());
        return salidaUso;
    }

    // The handlers only set the flag that the console and the database interruption read.
    std::signal(SIGINT, alRecibirSenal);
    std::signal(SIGTERM, alRecibirSenal);
    return comprobarUnaVez(detalle);
}
