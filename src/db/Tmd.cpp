/*
 * Keeps one database connection per instance, either an embedded SQLite file or a server reached
 * through a Qt driver, plus a second named connection for set-up scripts. Each statement comes as
 * a Sentencia and is turned into text for the current engine. On MySQL the values are written into
 * that text; on other engines they are bound to a prepared query. Kept query objects, the
 * per-connection task record and a pending transaction start are tied to the open connection, and
 * cerrar clears them all. For SQLite the code also registers Unicode case functions and turns on
 * WAL. It can detect when another program has replaced the -wal or -shm file and can copy the live
 * database through SQLite's backup API.
 */
#include "db/Tmd.h"

#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/Rutas.h"
#include "core/InterfazPrincipal.h"
#include "db/ConexionBD.h"
#include "db/Esquema.h"
#include "db/GuionSQL.h"
#include "db/SesionServidor.h"
#include "db/TextoConValores.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// The destructor clears this pointer when it names the instance being destroyed.
Tmd* md = nullptr;

namespace {

// Makes connection names unique per instance: the first Tmd uses "bd1" and "bdScript1", the second
// "bd2" and "bdScript2".
int contadorConexiones = 0;

// UPPER and LOWER by the Unicode rule, as MySQL does them ("á" -> "Á").
void cambiarCaja(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool mayusculas)
{
    // A NULL argument, or any call without exactly one argument, yields NULL.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* texto = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    const QString s = QString::fromUtf8(texto, bytes);
    // QString's case mapping covers non-ASCII letters; SQLITE_TRANSIENT makes SQLite copy r before
    // it is freed on return.
    const QByteArray r = (mayusculas ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, r.constData(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

void mayusculasUnicode(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    cambiarCaja(ctx, argc, argv, true);
}

void minusculasUnicode(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    cambiarCaja(ctx, argc, argv, false);
}

sqlite3* manejadorSQLite(const QSqlDatabase& bd)
{
    // The driver's handle is a sqlite3* only on the SQLite driver; the type-name check keeps other
    // handles from being cast, and gives nullptr for them.
    const QVariant v = bd.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

QString textoError(const QSqlError& e)
{
    const QString t = e.text().trimmed();
    // Drivers can report an empty error text; callers still get a message to show.
    return t.isEmpty() ? QStringLiteral("Error de base de datos") : t;
}

// A new server connection under that name; every network wait is bounded.
QSqlDatabase nuevaConexionServidor(const QString& controlador, MotorBD motor, const QString& nombre)
{
    if (!QSqlDatabase::isDriverAvailable(controlador))
        throw ErrorControladorBD(
            QStringLiteral("El controlador de base de datos %1 no está disponible en este equipo").arg(controlador));
    // Any earlier connection under the same name is dropped before the new one is added.
    QSqlDatabase::removeDatabase(nombre);
    QSqlDatabase bd = QSqlDatabase::addDatabase(controlador, nombre);
    // The connect, read and write timeouts of 30 seconds are set only for MySQL.
    if (motor == MotorBD::MySQL)
        bd.setConnectOptions(QStringLiteral(
            "MYSQL_OPT_CONNECT_TIMEOUT=30;MYSQL_OPT_READ_TIMEOUT=30;MYSQL_OPT_WRITE_TIMEOUT=30"));
    return bd;
}

void enlazar(QSqlQuery& q, const Tmd& md, const QVariantList& parametros)
{
    // Values bind in list order, each first converted by valorParaBD.
    for (const QVariant& p : parametros)
        q.addBindValue(md.valorParaBD(p));
}

void enlazar(QSqlQuery& q, const Tmd& md, const QVariantMap& parametros)
{
    for (auto it = parametros.cbegin(); it != parametros.cend(); ++it) {
        // Map keys may come with or without ':'; bindValue gets the name with it.
        const QString nombre = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(nombre, md.valorParaBD(it.value()));
    }
}

} // namespace

qint64 TablaDatos::insertar(const QVariantMap& valores)
{
    // Read-only data sets refuse before anything reaches the database.
    if (soloLectura_)
        throw ErrorBaseDatos(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura: %1").arg(nombre_));
    return md_.insertar(tabla_, valores);
}

Tmd::Tmd(QObject* parent)
    : QObject(parent)
{
    const int n = ++contadorConexiones;
    nombreConexion_ = QStringLiteral("bd%1").arg(n);
    nombreConexionScript_ = QStringLiteral("bdScript%1").arg(n);
}

Tmd::~Tmd()
{
    // Closes both connections before their names are removed.
    cerrar();
    QSqlDatabase::removeDatabase(nombreConexion_);
    QSqlDatabase::removeDatabase(nombreConexionScript_);
    if (md == this)
        md = nullptr;
}

void Tmd::DataModuleCreate()
{
    try {
        conectarBD();
    } catch (const ErrorBaseDatos& e) {
        // At start-up the user must learn which database failed, not only the driver's words.
        const QString donde = configuracion.tipoBDMySQL
            ? configuracion.bdProtocolo + QLatin1Char('@') + configuracion.bdServidor + QLatin1Char('/') + configuracion.bdNombre
            : Rutas::ficheroBDLocal();
        throw ErrorBaseDatos(QStringLiteral("No se puede abrir la base de datos %1: %2").arg(donde, e.mensaje()));
    }
}

QSqlDatabase Tmd::bd() const
{
    // Passing false returns the named connection without trying to open it.
    return QSqlDatabase::database(nombreConexion_, false);
}

QSqlDatabase Tmd::bdScript() const
{
    return QSqlDatabase::database(nombreConexionScript_, false);
}

bool Tmd::conectado() const
{
    // Once comprobarFicherosSQLite has flagged lost files, this stays false until cerrar, so
    // preparar and nuevaConsulta refuse.
    return !ficherosPerdidos_ && QSqlDatabase::contains(nombreConexion_) && bd().isOpen();
}

std::optional<bool> Tmd::hechoEnConexion(const QString& tarea) const
{
    const auto it = hechos_.constFind(tarea);
    // Gives nullopt for a task never recorded on this connection.
    return it == hechos_.cend() ? std::nullopt : std::optional<bool>(*it);
}

void Tmd::anotarHechoEnConexion(const QString& tarea, bool resultado)
{
    hechos_.insert(tarea, resultado);
}

void Tmd::cerrar()
{
    // Kept queries belong to the connection being closed, so they are dropped before it closes;
    // the task record and any pending transaction start go with them.
    preparadas_.clear();
    hechos_.clear();
    inicioPendiente_ = false;
    if (QSqlDatabase::contains(nombreConexion_))
        bd().close();
    ficherosPerdidos_ = false;
    if (QSqlDatabase::contains(nombreConexionScript_))
        bdScript().close();
    motor_ = MotorBD::Ninguno;
}

void Tmd::abrirSQLite(const QString& fichero)
{
    cerrar();
    // A missing file is first created empty with NewOnly and restricted to its owner before SQLite
    // opens it; if the permissions cannot be set, the empty file is removed.
    if (!QFile::exists(fichero)) {
        // The file will hold account passwords: only its owner may read it.
        QFile nuevo(fichero);
        if (!nuevo.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw ErrorBaseDatos(QStringLiteral("No se puede crear la base de datos %1: %2").arg(fichero, nuevo.errorString()));
        if (!nuevo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            nuevo.remove();
            throw ErrorBaseDatos(QStringLiteral("No se puede proteger la base de datos %1: %2").arg(fichero, nuevo.errorString()));
        }
    }
    QSqlDatabase::removeDatabase(nombreConexion_);
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombreConexion_);
    bd.setDatabaseName(fichero);
    // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
    bd.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!bd.open())
        throw ErrorBaseDatos(textoError(bd.lastError()));
    motor_ = MotorBD::SQLite;
    prepararSQLite();

    QFile script(QStringLiteral(":/sql/sqlite.sql"));
    if (!script.open(QIODevice::ReadOnly))
        throw ErrorBaseDatos(QStringLiteral("Falta el script de creación de tablas"));
    ejecutarScript(bd, QString::fromUtf8(script.readAll()));
}

void Tmd::prepararConexionSQLite(const QSqlDatabase& bd)
{
    sqlite3* h = manejadorSQLite(bd);
    if (!h)
        throw ErrorBaseDatos(QStringLiteral("Controlador SQLite sin acceso a la conexión"));
    // Without them texts would compare differently than on a server: no connection then.
    using Funcion = void (*)(sqlite3_context*, int, sqlite3_value**);
    // Registering upper and lower with one argument replaces SQLite's ASCII-only built-ins on this
    // connection; the deterministic flag tells SQLite equal input gives equal output.
    for (const auto& [nombre, funcion] : {std::pair<const char*, Funcion>{"upper", mayusculasUnicode}, {"lower", minusculasUnicode}})
        if (sqlite3_create_function_v2(h, nombre, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, funcion, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            throw ErrorBaseDatos(QStringLiteral("SQLite no admite la función %1: %2")
                                     .arg(QLatin1String(nombre), QString::fromUtf8(sqlite3_errmsg(h))));
}

void Tmd::prepararSQLite()
{
    QSqlDatabase base = bd();
    prepararConexionSQLite(base);
    QSqlQuery q(base);
    // Each statement still commits by itself; WAL makes those commits cheap.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"})
        if (!q.exec(QString::fromLatin1(pragma)))
            throw ErrorBaseDatos(textoError(q.lastError()));
}

QString Tmd::comprobarFicherosSQLite()
{
    // Gives an empty text for a server, or when nothing is open.
    if (motor_ != MotorBD::SQLite || !conectado())
        return {};
    // The kernel names each descriptor's file, "(deleted)" once it is gone.
    const QString base = QFileInfo(bd().databaseName()).canonicalFilePath();
    if (base.isEmpty())
        return {};
    QString perdido;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            // Skips "." and ".."; after the first lost file is found, the remaining entries are
            // read but not checked.
            if (e->d_name[0] == '.' || !perdido.isEmpty())
                continue;
            const QByteArray enlace = QByteArray("/proc/self/fd/") + e->d_name;
            char leido[4096];
            const ssize_t n = ::readlink(enlace.constData(), leido, sizeof leido);
            // readlink does not add a terminator, and a result filling the whole buffer may be cut
            // short, so such entries are skipped.
            if (n <= 0 || n == ssize_t(sizeof leido))
                continue;
            const QString destino = QFile::decodeName(QByteArray(leido, n));
            for (const QString& sufijo : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                const QString ruta = base + sufijo;
                if (destino != ruta && destino != ruta + QStringLiteral(" (deleted)"))
                    continue;
                // Compares the open descriptor's device and inode with the file now at that path:
                // a file deleted, or deleted and made again under the same name, fails the
                // comparison.
                struct stat usado {};
                struct stat enDisco {};
                if (::stat(enlace.constData(), &usado) != 0)
                    continue; // closed meanwhile
                if (::stat(QFile::encodeName(ruta).constData(), &enDisco) != 0 || usado.st_dev != enDisco.st_dev
                    || usado.st_ino != enDisco.st_ino)
                    perdido = ruta;
            }
        }
        ::closedir(d);
    }
    if (perdido.isEmpty())
        return {};
    ficherosPerdidos_ = true;
    // What this connection holds must not be written over a file others have changed since.
    // Whatever statement still reaches this connection only reads.
    if (sqlite3* h = manejadorSQLite(bd())) {
        // No checkpoint on close, and query_only makes every write on this connection fail.
        sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_exec(h, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    }
    return QStringLiteral("La base de datos %1 ya no usa su fichero %2: otro programa lo ha borrado o sustituido. "
                          "No se escribe más en ella; cierre el programa y vuelva a abrirlo.")
        .arg(QDir::toNativeSeparators(bd().databaseName()), QDir::toNativeSeparators(perdido));
}

void Tmd::copiarSQLite(const QString& destino) const
{
    if (motor_ != MotorBD::SQLite || !conectado())
        throw ErrorBaseDatos(QStringLiteral("No hay una base de datos local abierta"));
    sqlite3* origen = manejadorSQLite(bd());
    if (!origen)
        throw ErrorBaseDatos(QStringLiteral("Controlador SQLite sin acceso a la conexión"));
    // Names only, never opened: the database and its companions are SQLite's alone.
    const QString base = QFileInfo(bd().databaseName()).absoluteFilePath();
    const QString elegido = QFileInfo(destino).absoluteFilePath();
    for (const QString& sufijo : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (elegido == base + sufijo
            || (!QFileInfo(elegido).canonicalFilePath().isEmpty()
                && QFileInfo(elegido).canonicalFilePath() == QFileInfo(base + sufijo).canonicalFilePath()))
            throw ErrorFichero(QStringLiteral("La copia no puede sustituir a la base de datos en uso ni a sus ficheros: %1")
                                   .arg(QDir::toNativeSeparators(destino)));

    // Made beside the destination and renamed when whole.
    QTemporaryFile parcial(elegido + QStringLiteral(".XXXXXX"));
    if (!parcial.open())
        throw ErrorFichero(QStringLiteral("No se puede escribir el fichero %1: %2").arg(destino, parcial.errorString()));
    // Closed so SQLite opens it by name; it keeps its auto-remove, so any throw below deletes it.
    parcial.close();
    sqlite3* copia = nullptr;
    const QByteArray rutaParcial = QFile::encodeName(parcial.fileName());
    // Opened without SQLITE_OPEN_CREATE, because the temporary file already exists.
    int rc = sqlite3_open_v2(rutaParcial.constData(), &copia, SQLITE_OPEN_READWRITE, nullptr);
    QString fallo;
    if (rc == SQLITE_OK) {
        if (sqlite3_backup* b = sqlite3_backup_init(copia, "main", origen, "main")) {
            // A writer elsewhere may hold the file for a moment: waited for, within bounds.
            for (int intentos = 0;; ++intentos) {
                // -1 copies every page in one step, so the copy is a single consistent snapshot.
                rc = sqlite3_backup_step(b, -1);
                // At most 200 retries with 25 ms pauses, about five seconds of waiting besides the
                // steps themselves.
                if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || intentos == 200)
                    break;
                QThread::msleep(25);
            }
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE)
                fallo = QString::fromUtf8(sqlite3_errstr(rc));
        } else {
            fallo = QString::fromUtf8(sqlite3_errmsg(copia));
        }
    } else {
        fallo = QString::fromUtf8(sqlite3_errstr(rc));
    }
    // When a step has already failed, its message is kept and the copy is closed without a second
    // check.
    if (fallo.isEmpty() && sqlite3_close(copia) != SQLITE_OK)
        fallo = QString::fromUtf8(sqlite3_errmsg(copia));
    else if (!fallo.isEmpty())
        sqlite3_close_v2(copia);
    if (!fallo.isEmpty())
        throw ErrorBaseDatos(QStringLiteral("No se puede copiar la base de datos en %1: %2").arg(destino, fallo));
    // Owner-only like the file it copies (a temporary file's own mode); put in place whole.
    if (::rename(rutaParcial.constData(), QFile::encodeName(elegido).constData()) != 0)
        throw ErrorFichero(QStringLiteral("No se puede escribir el fichero %1: %2")
                               .arg(destino, QString::fromLocal8Bit(std::strerror(errno))));
    // Auto-removal is turned off only after the rename succeeds; earlier failures leave no file
    // behind.
    parcial.setAutoRemove(false);
}

void Tmd::abrirServidor(const QString& controlador, MotorBD motor, const QString& servidor, int puerto,
    const QString& nombreBD, const QString& usuario, const QString& contrasena)
{
    cerrar();
    QSqlDatabase bd = nuevaConexionServidor(controlador, motor, nombreConexion_);
    bd.setHostName(servidor);
    bd.setPort(puerto);
    bd.setDatabaseName(nombreBD);
    bd.setUserName(usuario);
    bd.setPassword(contrasena);
    CursorOcupado cursor;
    if (!bd.open()) {
        const QString error = textoError(bd.lastError());
        // A failed open drops the connection name; motor_ stays Ninguno from cerrar, so conectado
        // stays false.
        QSqlDatabase::removeDatabase(nombreConexion_);
        throw ErrorBaseDatos(error);
    }
    if (motor == MotorBD::MySQL) {
        try {
            // Only MySQL sessions get their mode adjusted; a failure closes the connection and
            // rethrows.
            prepararSesionServidor(bd);
        } catch (const ErrorBaseDatos&) {
            bd.close();
            QSqlDatabase::removeDatabase(nombreConexion_);
            throw;
        }
    }
    motor_ = motor;
    // The set-up tools run their scripts on a connection of their own.
    QSqlDatabase::removeDatabase(nombreConexionScript_);
    // The clone copies the settings but is not opened; the script connection stays closed until a
    // tool opens it.
    QSqlDatabase::cloneDatabase(bd, nombreConexionScript_);
}

QSqlDatabase Tmd::nuevaBDScript(const QString& controlador, MotorBD motor)
{
    if (QSqlDatabase::contains(nombreConexionScript_))
        bdScript().close();
    return nuevaConexionServidor(controlador, motor, nombreConexionScript_);
}

QVariant Tmd::valorParaBD(const QVariant& v) const
{
    // Only SQLite converts: a QDateTime becomes "yyyy-MM-dd HH:mm:ss" without milliseconds, and
    // these texts sort in time order.
    if (motor_ == MotorBD::SQLite && !v.isNull()) {
        // One text form for dates, so SQL comparisons and sorting work on the file.
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return v;
}

QSqlQuery Tmd::preparar(const Sentencia& sentencia) const
{
    if (!conectado())
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    QSqlQuery q(bd());
    // Forward-only results let the driver avoid keeping rows it has already returned.
    q.setForwardOnly(true);
    // sentencia.texto(motor_) picks the statement's text for this engine.
    if (!q.prepare(sentencia.texto(motor_)))
        throw ErrorBaseDatos(textoError(q.lastError()));
    return q;
}

QSqlQuery Tmd::lanzar(QSqlQuery q) const
{
    CursorOcupado cursor;
    if (!q.exec())
        throw ErrorBaseDatos(textoError(q.lastError()));
    return q;
}

QSqlQuery Tmd::consultar(const QString& sqlComun, const QVariantList& parametros) const
{
    return consultar(Sentencia::comun(sqlComun), parametros);
}

QSqlQuery Tmd::consultar(const QString& sqlComun, const QVariantMap& parametros) const
{
    return consultar(Sentencia::comun(sqlComun), parametros);
}

QSqlQuery& Tmd::consultarPreparada(const QString& sqlComun, const QVariantMap& parametros) const
{
    return consultarPreparada(Sentencia::comun(sqlComun), parametros);
}

int Tmd::ejecutar(const QString& sqlComun, const QVariantList& parametros)
{
    return ejecutar(Sentencia::comun(sqlComun), parametros);
}

int Tmd::ejecutar(const QString& sqlComun, const QVariantMap& parametros)
{
    return ejecutar(Sentencia::comun(sqlComun), parametros);
}

QSqlQuery Tmd::consultar(const Sentencia& sentencia, const QVariantList& parametros) const
{
    // On MySQL the statement is sent once as text, with no prepare step.
    if (valoresEnTexto()) {
        QSqlQuery q = nuevaConsulta();
        lanzarTexto(q, TextoConValores::sustituir(sentencia.texto(motor_), parametros));
        return q;
    }
    QSqlQuery q = preparar(sentencia);
    enlazar(q, *this, parametros);
    return lanzar(std::move(q));
}

QSqlQuery Tmd::consultar(const Sentencia& sentencia, const QVariantMap& parametros) const
{
    if (valoresEnTexto()) {
        QSqlQuery q = nuevaConsulta();
        lanzarTexto(q, TextoConValores::sustituir(sentencia.texto(motor_), parametros));
        return q;
    }
    QSqlQuery q = preparar(sentencia);
    enlazar(q, *this, parametros);
    return lanzar(std::move(q));
}

QSqlQuery Tmd::nuevaConsulta() const
{
    if (!conectado())
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    QSqlQuery q(bd());
    q.setForwardOnly(true);
    return q;
}

bool Tmd::iniciarTransaccionDiferida()
{
    // Only MySQL defers the start; SQLite and other engines return false, and the caller begins
    // the transaction itself.
    if (!valoresEnTexto() || !conectado())
        return false;
    inicioPendiente_ = true;
    return true;
}

bool Tmd::ejecutarTexto(QSqlQuery& q, const QString& sql) const
{
    CursorOcupado cursor;
    if (!inicioPendiente_)
        return q.exec(sql);
    // The flag is cleared before sending, so a failed request does not prepend START TRANSACTION
    // again.
    inicioPendiente_ = false;
    // Both statements go in one request: the first result belongs to START TRANSACTION, and
    // nextResult moves to sql's, whose success is returned.
    if (!q.exec(QStringLiteral("START TRANSACTION;\n") + sql))
        throw ErrorBaseDatos(QStringLiteral("No se puede iniciar la transacción: ") + textoError(q.lastError()));
    return q.nextResult();
}

QSqlQuery Tmd::enviar(const QString& sqlServidor, bool* bien) const
{
    QSqlQuery q = nuevaConsulta();
    *bien = ejecutarTexto(q, sqlServidor);
    return q;
}

void Tmd::lanzarTexto(QSqlQuery& q, const QString& sql) const
{
    if (!ejecutarTexto(q, sql))
        throw ErrorBaseDatos(textoError(q.lastError()));
}

QSqlQuery& Tmd::preparada(const Sentencia& sentencia) const
{
    const QString& sqlMySQL = sentencia.mysql();
    // The key is the statement's MySQL text; operator[] adds an empty entry, which a failed
    // preparation removes again.
    std::shared_ptr<QSqlQuery>& guardada = preparadas_[sqlMySQL];
    if (!guardada) {
        try {
            // On a server the values go in the text: the query object is all that is kept.
            guardada = std::make_shared<QSqlQuery>(valoresEnTexto() ? nuevaConsulta() : preparar(sentencia));
        } catch (...) {
            preparadas_.remove(sqlMySQL);
            throw;
        }
    }
    // finish releases the previous read before the query is reused.
    guardada->finish();
    return *guardada;
}

QSqlQuery& Tmd::lanzarPreparada(const Sentencia& sentencia, QSqlQuery& q) const
{
    CursorOcupado cursor;
    if (!q.exec()) {
        const QString error = textoError(q.lastError());
        // Prepared again next time: the failure may have been the connection's.
        preparadas_.remove(sentencia.mysql());
        throw ErrorBaseDatos(error);
    }
    return q;
}

QSqlQuery& Tmd::lanzarPreparadaTexto(const Sentencia& sentencia, QSqlQuery& q, const QString& sql) const
{
    try {
        lanzarTexto(q, sql);
    } catch (const ErrorBaseDatos&) {
        preparadas_.remove(sentencia.mysql());
        throw;
    }
    return q;
}

QSqlQuery& Tmd::consultarPreparada(const Sentencia& sentencia, const QVariantMap& parametros) const
{
    QSqlQuery& q = preparada(sentencia);
    if (valoresEnTexto())
        return lanzarPreparadaTexto(sentencia, q, TextoConValores::sustituir(sentencia.texto(motor_), parametros));
    enlazar(q, *this, parametros);
    return lanzarPreparada(sentencia, q);
}

QSqlQuery& Tmd::consultarPreparada(const Sentencia& sentencia, const QVariantList& parametros) const
{
    QSqlQuery& q = preparada(sentencia);
    if (valoresEnTexto())
        return lanzarPreparadaTexto(sentencia, q, TextoConValores::sustituir(sentencia.texto(motor_), parametros));
    // On other engines, values bind by index; on SQLite they are converted by valorParaBD first.
    for (qsizetype i = 0; i < parametros.size(); ++i)
        q.bindValue(static_cast<int>(i), valorParaBD(parametros[i]));
    return lanzarPreparada(sentencia, q);
}

int Tmd::ejecutar(const Sentencia& sentencia, const QVariantList& parametros)
{
    return consultar(sentencia, parametros).numRowsAffected();
}

int Tmd::ejecutar(const Sentencia& sentencia, const QVariantMap& parametros)
{
    return consultar(sentencia, parametros).numRowsAffected();
}

int Tmd::ejecutarPreparada(const Sentencia& sentencia, const QVariantList& parametros)
{
    QSqlQuery& q = consultarPreparada(sentencia, parametros);
    const int filas = q.numRowsAffected();
    // A write has nothing to read, so the query is finished at once.
    q.finish();
    return filas;
}

int Tmd::ejecutarPreparada(const Sentencia& sentencia, const QVariantMap& parametros)
{
    QSqlQuery& q = consultarPreparada(sentencia, parametros);
    const int filas = q.numRowsAffected();
    q.finish();
    return filas;
}

QVariantMap Tmd::recortarFila(const QString& tabla, const QVariantMap& valores)
{
    // An unknown table returns the row unchanged.
    const Tabla* t = Esquema::tabla(tabla);
    if (!t)
        return valores;
    QVariantMap r = valores;
    for (auto it = r.begin(); it != r.end(); ++it) {
        const Columna* c = t->columna(it.key());
        // Only non-null values in Texto and Marca columns are cut.
        if (c && !it.value().isNull() && (c->tipo == TipoColumna::Texto || c->tipo == TipoColumna::Marca))
            it.value() = Esquema::recortar(*c, it.value().toString());
    }
    return r;
}

qint64 Tmd::insertar(const QString& tabla, const QVariantMap& valores)
{
    const QVariantMap fila = recortarFila(tabla, valores);
    QStringList columnas;
    QStringList marcas;
    QVariantList parametros;
    // QVariantMap iterates in key order, so columns and marks line up: {"a":1,"b":"x"} gives
    // "insert into t (a,b) values (?,?)".
    for (auto it = fila.cbegin(); it != fila.cend(); ++it) {
        columnas << it.key();
        marcas << QStringLiteral("?");
        parametros << it.value();
    }
    // An empty row inserts a row of defaults.
    const QString sql = columnas.isEmpty()
        ? QStringLiteral("insert into %1 default values").arg(tabla)
        : QStringLiteral("insert into %1 (%2) values (%3)").arg(tabla, columnas.join(QLatin1Char(',')), marcas.join(QLatin1Char(',')));
    // Kept prepared: the check inserts into the same tables for every message.
    QSqlQuery& q = consultarPreparada(Sentencia::comun(sql), parametros);
    // A table without a generated key gives an invalid id, which toLongLong turns into 0.
    const qint64 clave = q.lastInsertId().toLongLong();
    q.finish();
    return clave;
}

void ejecutarScript(QSqlDatabase bd, const QString& script)
{
    QSqlQuery q(bd);
    // One query object runs each piece in order; the first failure stops the script, and the
    // pieces already run remain applied.
    for (const QString& sql : dividirScript(script))
        if (!q.exec(sql))
            throw ErrorBaseDatos(textoError(q.lastError()));
}
