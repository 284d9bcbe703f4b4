#pragma once
// @short The data module: the connections, the named data sets and every statement the program issues.

#include "db/Sentencia.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class Tmd;

// A table data set of the data module: one table, written with its column lengths.
class TablaDatos {
public:
    TablaDatos(Tmd& md, QString nombre, QString tabla, bool soloLectura = false)
        : md_(md), nombre_(std::move(nombre)), tabla_(std::move(tabla)), soloLectura_(soloLectura) {}
    const QString& nombre() const { return nombre_; }
    const QString& tabla() const { return tabla_; }
    bool soloLectura() const { return soloLectura_; }
    // Appends and posts one row; texts longer than their column are cut. Returns
    // the generated key (0 when the table has none).
    qint64 insertar(const QVariantMap& valores);

private:
    Tmd& md_;
    QString nombre_;
    QString tabla_;
    bool soloLectura_;
};

// A query data set of the data module: a name and its statement.
struct ConsultaDatos {
    QString nombre;
    QString sql;
};

class Tmd : public QObject {
    Q_OBJECT
public:
    explicit Tmd(QObject* parent = nullptr);
    ~Tmd() override;

    // The creation handler: connects with conectarBD.
    void DataModuleCreate();

    QSqlDatabase bd() const;
    QSqlDatabase bdScript() const;
    MotorBD motor() const { return motor_; }
    bool conectado() const;
    // Work done once per connection (a table made, a key checked) and how it went; forgotten
    // when this connection closes, so a new one does it again.
    std::optional<bool> hechoEnConexion(const QString& tarea) const;
    void anotarHechoEnConexion(const QString& tarea, bool resultado);

    // Opens the embedded database file, creating it (owner-only access) and its tables when missing.
    void abrirSQLite(const QString& fichero);
    // Opens a server database through a Qt driver ("QMYSQL", "QOCI").
    void abrirServidor(const QString& controlador, MotorBD motor, const QString& servidor, int puerto,
        const QString& nombreBD, const QString& usuario, const QString& contrasena);
    // The set-up tools' connection, new and closed, for a Qt driver ("QMYSQL", "QOCI"):
    // the caller sets its host, port, user and password. Raises ErrorControladorBD.
    QSqlDatabase nuevaBDScript(const QString& controlador, MotorBD motor);
    // Closes the connection; nothing stays open.
    void cerrar();

    // The embedded database's -wal and -shm files that this connection uses must be the ones
    // on disk: another program that believed itself alone may have removed them, and what is
    // written then is lost. When they are not, the connection stops writing (it no longer
    // counts as connected, and will not checkpoint what it holds over the file when it closes)
    // and the text says so; empty when all is well or the database is a server.
    QString comprobarFicherosSQLite();
    // A consistent copy of the open embedded database in the file destino, made by SQLite
    // from this connection while others keep working (never by reading the file beside it).
    // The copy is readable by its owner only; a copy that fails leaves nothing behind.
    // Raises ErrorBaseDatos, or ErrorFichero for a destination that cannot be written.
    void copiarSQLite(const QString& destino) const;

    // Runs a SELECT with bound values, in the text for this connection's backend;
    // raises ErrorBaseDatos. A plain text is one that every backend runs as written.
    QSqlQuery consultar(const Sentencia& sentencia, const QVariantList& parametros = {}) const;
    QSqlQuery consultar(const Sentencia& sentencia, const QVariantMap& parametros) const;
    QSqlQuery consultar(const QString& sqlComun, const QVariantList& parametros = {}) const;
    QSqlQuery consultar(const QString& sqlComun, const QVariantMap& parametros) const;
    // Like consultar, but the statement stays prepared on this connection for the next
    // call (on a server, where values travel in the text, its query object is kept): for
    // the look-ups made several times for every message. The query returned lives until
    // the same statement runs again or the connection closes; call finish() once it has
    // been read, so that the connection does not hold on to a read.
    QSqlQuery& consultarPreparada(const Sentencia& sentencia, const QVariantMap& parametros) const;
    QSqlQuery& consultarPreparada(const QString& sqlComun, const QVariantMap& parametros) const;
    // With values for "?" marks in order: for statements of many values, bound without names.
    QSqlQuery& consultarPreparada(const Sentencia& sentencia, const QVariantList& parametros) const;
    // Runs any other statement; returns the rows it affected.
    int ejecutar(const Sentencia& sentencia, const QVariantList& parametros = {});
    int ejecutar(const Sentencia& sentencia, const QVariantMap& parametros);
    int ejecutar(const QString& sqlComun, const QVariantList& parametros = {});
    int ejecutar(const QString& sqlComun, const QVariantMap& parametros);
    // On a server, a transaction begun here starts with the next statement, in the same
    // request: one round trip less for each. False on an embedded database (begin it there).
    bool iniciarTransaccionDiferida();
    // The transaction asked for has not started yet: no statement ran since.
    bool inicioPendiente() const { return inicioPendiente_; }
    void descartarInicioPendiente() { inicioPendiente_ = false; }
    // Sends statements written with their values (separated by ';') to a server in one
    // request; bien says whether the first one ran, nextResult() moves to the next.
    QSqlQuery enviar(const QString& sqlServidor, bool* bien) const;
    // A write made for every message, kept prepared like consultarPreparada; returns the rows it affected.
    int ejecutarPreparada(const Sentencia& sentencia, const QVariantMap& parametros);
    int ejecutarPreparada(const Sentencia& sentencia, const QVariantList& parametros);
    // Inserts one row into a table, cutting texts to their column lengths; returns the generated key.
    qint64 insertar(const QString& tabla, const QVariantMap& valores);
    // Cuts every text of a row to its column length (a no-op for unknown columns).
    static QVariantMap recortarFila(const QString& tabla, const QVariantMap& valores);
    // A value ready to bind on this connection's backend.
    QVariant valorParaBD(const QVariant& v) const;
    // The helpers the statements use on an embedded database (the Unicode UPPER and
    // LOWER), on any connection to it; raises ErrorBaseDatos.
    static void prepararConexionSQLite(const QSqlDatabase& bd);

    // Table data sets.
    TablaDatos tEmailRecibidos{*this, QStringLiteral("tEmailRecibidos"), QStringLiteral("recibidos")};
    TablaDatos tHistorico{*this, QStringLiteral("tHistorico"), QStringLiteral("historico")};
    TablaDatos tHistoricoEmail{*this, QStringLiteral("tHistoricoEmail"), QStringLiteral("historicoalm"), true};
    TablaDatos tConfianza{*this, QStringLiteral("tConfianza"), QStringLiteral("confianza")};
    TablaDatos tAsuntoConfianza{*this, QStringLiteral("tAsuntoConfianza"), QStringLiteral("asuntoconfianza")};
    TablaDatos tCriteriosSpam{*this, QStringLiteral("tCriteriosSpam"), QStringLiteral("criteriosspam")};
    TablaDatos tReglas{*this, QStringLiteral("tReglas"), QStringLiteral("criteriosspam")};
    TablaDatos tLog{*this, QStringLiteral("tLog"), QStringLiteral("log")};
    TablaDatos tHistoricoLog{*this, QStringLiteral("tHistoricoLog"), QStringLiteral("historicolog")};
    TablaDatos tCuentas{*this, QStringLiteral("tCuentas"), QStringLiteral("cuentas")};
    TablaDatos tServidores{*this, QStringLiteral("tServidores"), QStringLiteral("servidorespop")};
    TablaDatos tAplicacionRegla{*this, QStringLiteral("tAplicacionRegla"), QStringLiteral("aplicacionregla")};
    TablaDatos tAplicacionReglaHistorico{
        *this, QStringLiteral("tAplicacionReglaHistorico"), QStringLiteral("aplicacionreglaalm"), true};

    // Query data sets.
    const ConsultaDatos tcRecibidos{QStringLiteral("tcRecibidos"), QStringLiteral("select * from recibidos")};
    const ConsultaDatos tcCuentas{QStringLiteral("tcCuentas"), QStringLiteral("select * from cuentas where activa = 'S'")};
    const ConsultaDatos tcServidores{QStringLiteral("tcServidores"), QStringLiteral("select * from servidorespop")};
    const ConsultaDatos tcNumReglasApl{QStringLiteral("tcNumReglasApl"),
        QStringLiteral("select c.id, c.dato, count(c.id) Numero\n"
                       "from aplicacionreglaalm a, criteriosspam c\n"
                       "where a.idregla=c.id\n"
                       "group by c.dato\n"
                       "having Numero > 1\n"
                       "order by numero desc")};

private:
    // The statement kept prepared for this connection, finished and ready to bind.
    QSqlQuery& preparada(const Sentencia& sentencia) const;
    QSqlQuery& lanzarPreparada(const Sentencia& sentencia, QSqlQuery& q) const;
    // A server gets each statement with its values written in (TextoConValores): one round
    // trip instead of the prepared protocol's two to four.
    bool valoresEnTexto() const { return motor_ == MotorBD::MySQL; }
    QSqlQuery nuevaConsulta() const;
    void lanzarTexto(QSqlQuery& q, const QString& sql) const;
    // Runs sql, preceded by the pending start of a transaction; true when sql ran, with q on its result.
    bool ejecutarTexto(QSqlQuery& q, const QString& sql) const;
    QSqlQuery& lanzarPreparadaTexto(const Sentencia& sentencia, QSqlQuery& q, const QString& sql) const;
    QSqlQuery preparar(const Sentencia& sentencia) const;
    QSqlQuery lanzar(QSqlQuery q) const;
    void prepararSQLite();

    mutable QHash<QString, std::shared_ptr<QSqlQuery>> preparadas_;
    QHash<QString, bool> hechos_;
    QString nombreConexion_;
    QString nombreConexionScript_;
    MotorBD motor_ = MotorBD::Ninguno;
    mutable bool inicioPendiente_ = false;
    bool ficherosPerdidos_ = false;
};

// The one data module of the program (nullptr until created).
extern Tmd* md;

// Runs a script of statements, cut as dividirScript cuts them.
void ejecutarScript(QSqlDatabase bd, const QString& script);
