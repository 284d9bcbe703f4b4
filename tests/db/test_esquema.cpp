/*
 * Checks, once for each database backend, that the created tables match the schema description and
 * that writes behave the same on both: overlong texts are cut, archive copies keep their keys, the
 * applied-rules count query, comparisons ignoring letter case, dates that round-trip, and log
 * entries that follow the settings. Each test works on the fixture's database `datos` and reads
 * results through `valor` and `columna`. The last test points the global `md` at other data
 * modules and sets it back to the fixture's database at its end.
 */
#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "db/Esquema.h"
#include "support/EntornoPrueba.h"
#include "support/InterfazPrueba.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

class Esquema_ : public PruebaBD {};
// Instantiates the parameterized fixture for each backend; inside a test, GetParam() gives the
// MotorBD in use.
VELMORAN_EN_AMBOS_MOTORES(Esquema_);

// Maps a schema column kind to the QMetaType the driver must report for it. Any kind other than
// Entero64, Real and FechaHora must come back as QString. Entero64 may come back signed or
// unsigned.
bool tipoCompatible(TipoColumna t, QMetaType m, MotorBD motor)
{
    if (motor == MotorBD::SQLite)
        return true; // SQLite reports declared types loosely; the kinds are checked on MariaDB.
    switch (t) {
    case TipoColumna::Entero64:
        return m.id() == QMetaType::LongLong || m.id() == QMetaType::ULongLong;
    case TipoColumna::Real:
        return m.id() == QMetaType::Double;
    case TipoColumna::FechaHora:
        return m.id() == QMetaType::QDateTime;
    default:
        return m.id() == QMetaType::QString;
    }
}

TEST_P(Esquema_, LasTablasCreadasSonLasDescritas)
{
    // The schema must describe exactly thirteen tables, so adding or removing one means changing
    // this count.
    ASSERT_EQ(Esquema::tablas().size(), 13);
    for (const Tabla& t : Esquema::tablas()) {
        // record() reads the columns of the table as it exists in the live database, so the check
        // is against what creation actually produced.
        const QSqlRecord r = datos->bd().record(t.nombre);
        // Columns are compared by position, so the order in each Tabla description must match the
        // order of the created table.
        ASSERT_EQ(r.count(), t.columnas.size()) << t.nombre.toStdString();
        for (int i = 0; i < r.count(); ++i) {
            const Columna& c = t.columnas[i];
            // The reported name is uppercased before the comparison, so the description's names
            // must be uppercase.
            EXPECT_EQ(r.fieldName(i).toUpper(), c.nombre) << t.nombre.toStdString();
            EXPECT_TRUE(tipoCompatible(c.tipo, r.field(i).metaType(), GetParam()))
                << t.nombre.toStdString() << "." << c.nombre.toStdString() << " is " << r.field(i).metaType().name();
            // Declared lengths are only checked for text columns on MySQL.
            if (GetParam() == MotorBD::MySQL && c.tipo == TipoColumna::Texto)
            {
                // A column described with 250 characters may report 250 or 1000, depending on
                // whether the driver counts characters or utf8mb4 bytes at four per character.
                const int l = r.field(i).length(); // characters or utf8mb4 bytes, by driver
                EXPECT_TRUE(l == c.longitud || l == c.longitud * 4) << t.nombre.toStdString() << "." << c.nombre.toStdString() << " " << l;
            }
        }
    }
}

TEST_P(Esquema_, LosTextosLargosSeCortanAlEscribir)
{
    // Three hundred copies of a non-ASCII letter, so the cut must count characters, not bytes:
    // ASUNTO keeps the first 250.
    const QString asunto(300, QChar(u'ñ'));
    datos->tEmailRecibidos.insertar({{QStringLiteral("ID"), QStringLiteral("<a@b>")}, {QStringLiteral("ASUNTO"), asunto}});
    EXPECT_EQ(valor(QStringLiteral("select ASUNTO from recibidos")).toString(), asunto.left(250));

    // The log text is cut to 255 characters.
    insertarSuceso(tipoSucesoError, QString(300, QLatin1Char('x')), QDateTime::currentDateTime());
    EXPECT_EQ(valor(QStringLiteral("select TEXTO from log")).toString().size(), 255);

    // A server name longer than 50 characters does not fit whole in servidorespop.
    const QString servidor = QStringLiteral("pop.") + QString(60, QLatin1Char('s')) + QStringLiteral(".example");
    datos->tCuentas.insertar({{QStringLiteral("POP3"), servidor}});
    datos->tServidores.insertar({{QStringLiteral("NOMBRE"), servidor}});
    // cuentas.POP3 stores the whole name, while servidorespop.NOMBRE keeps only its first 50
    // characters.
    EXPECT_EQ(valor(QStringLiteral("select POP3 from cuentas")).toString(), servidor);
    EXPECT_EQ(valor(QStringLiteral("select NOMBRE from servidorespop")).toString(), servidor.left(50));
}

TEST_P(Esquema_, LasCopiasDeArchivoConservanSusClaves)
{
    datos->tEmailRecibidos.insertar({{QStringLiteral("ID"), QStringLiteral("x")}});
    datos->tHistorico.insertar({{QStringLiteral("ID"), QStringLiteral("<uno@a>")}, {QStringLiteral("ASUNTO"), QStringLiteral("s")}});
    const qint64 idauto = datos->tHistorico.insertar({{QStringLiteral("ID"), QStringLiteral("<dos@a>")}});
    const qint64 idLog = datos->tLog.insertar({{QStringLiteral("TEXTO"), QStringLiteral("t")}});
    const qint64 idRegla = datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("IP")}});
    // The copies use `select *`, so each archive table must have the same columns, in the same
    // order, as its source table.
    datos->ejecutar(QStringLiteral("insert into historicoalm select * from historico"));
    datos->ejecutar(QStringLiteral("insert into historicolog select * from log"));
    datos->ejecutar(QStringLiteral("insert into criteriosspamalm select * from criteriosspam"));
    // The auto key the source table gave the second row survives the copy unchanged.
    EXPECT_EQ(valor(QStringLiteral("select IDAUTO from historicoalm where ID = ?"), {QStringLiteral("<dos@a>")}).toLongLong(), idauto);
    EXPECT_EQ(valor(QStringLiteral("select ID from historicolog")).toLongLong(), idLog);
    EXPECT_EQ(valor(QStringLiteral("select ID from criteriosspamalm")).toLongLong(), idRegla);
}

TEST_P(Esquema_, RecuentoDeReglasAplicadas)
{
    const auto regla = [&](const char* dato) {
        return datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("ASUNTO")},
            {QStringLiteral("DATO"), QString::fromUtf8(dato)}, {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")}});
    };
    const qint64 una = regla("una vez");
    const qint64 tres = regla("tres veces");
    // The rules are inserted in the order one, three, two, so that insertion order differs from
    // the expected order.
    const qint64 dos = regla("dos veces");
    const auto aplicar = [&](qint64 id, int n) {
        for (int i = 0; i < n; ++i)
            datos->ejecutar(QStringLiteral("insert into aplicacionreglaalm (ID, IDREGLA) values (?, ?)"), {id * 100 + i, id});
    };
    aplicar(una, 1);
    aplicar(tres, 3);
    aplicar(dos, 2);
    QSqlQuery q = datos->consultar(datos->tcNumReglasApl.sql);
    QStringList filas;
    while (q.next())
        filas << QStringLiteral("%1:%2:%3").arg(q.value(QStringLiteral("id")).toLongLong()).arg(q.value(QStringLiteral("dato")).toString()).arg(q.value(QStringLiteral("Numero")).toLongLong());
    // Only rules applied more than once are expected, highest count first, so "una vez" does not
    // appear.
    EXPECT_EQ(filas, (QStringList{QStringLiteral("%1:tres veces:3").arg(tres), QStringLiteral("%1:dos veces:2").arg(dos)}));
}

TEST_P(Esquema_, ComparacionesComoMySQL)
{
    // Equality must ignore letter case, and UPPER must also convert accented letters, on both
    // backends.
    datos->tConfianza.insertar({{QStringLiteral("EMAIL"), QStringLiteral("Ana@Ejemplo.ES")}, {QStringLiteral("NOMBRE"), QStringLiteral("ánGel")}});
    EXPECT_EQ(valor(QStringLiteral("select count(*) from confianza where EMAIL = ?"), {QStringLiteral("ana@ejemplo.es")}).toInt(), 1);
    EXPECT_EQ(valor(QStringLiteral("select UPPER(NOMBRE) from confianza")).toString(), QStringLiteral("ÁNGEL"));
}

TEST_P(Esquema_, FechasIdaYVuelta)
{
    // A time with non-zero seconds, so any loss of seconds on the round trip shows up.
    const QDateTime f(QDate(2026, 12, 15), QTime(2, 6, 40));
    datos->tLog.insertar({{QStringLiteral("FECHA"), f}, {QStringLiteral("TEXTO"), QStringLiteral("t")}});
    EXPECT_EQ(valor(QStringLiteral("select FECHA from log")).toDateTime(), f);
    // A bound QDateTime parameter one second later must compare as greater than the stored value.
    EXPECT_EQ(valor(QStringLiteral("select count(*) from log where FECHA < ?"), {f.addSecs(1)}).toInt(), 1);
}

TEST_P(Esquema_, SucesosSegunSusAjustes)
{
    // All four log switches are off; each text is a lambda that counts its calls, to prove it is
    // never built.
    configuracion.logErroresImportante = configuracion.logErroresNoImportante = false;
    configuracion.logInfoImportante = configuracion.logInfoNoImportante = false;
    int construidos = 0;
    const auto texto = [&] { ++construidos; return QStringLiteral("t"); };
    sucesoErrorImportante(texto);
    sucesoErrorNoImportante(texto);
    sucesoInfoImportante(texto);
    sucesoInfoNoImportante(texto);
    EXPECT_EQ(construidos, 0) << "texts are built only when wanted";
    EXPECT_EQ(valor(QStringLiteral("select count(*) from log")).toInt(), 0);

    // Back to the default-constructed settings; with these, two of the three calls below write a
    // row, typed Error and then Información.
    configuracion = TConfiguracion{};
    sucesoErrorImportante([] { return QStringLiteral("Error al conectar a pop[u] ErrorConexion : x"); });
    sucesoInfoNoImportante([] { return QStringLiteral("Conectando a pop"); });
    sucesoInfoImportante([] { return QStringLiteral("Comprobación cancelada por el usuario"); });
    EXPECT_EQ(columna(QStringLiteral("select TIPO from log order by ID")),
        (QStringList{QStringLiteral("Error"), QStringLiteral("Información")}));
}

TEST_P(Esquema_, SucesoConFechaDelLlamador)
{
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-3600);
    insertarSuceso(tipoSucesoInformacion, QStringLiteral("t"), antes);
    // The caller's date is stored, not the current time; the comparison is in whole seconds.
    EXPECT_EQ(valor(QStringLiteral("select FECHA from log")).toDateTime().toSecsSinceEpoch(), antes.toSecsSinceEpoch());
}

// The log is written from inside handlers of other failures: a row it cannot write never
// raises, and goes to stderr and the window's status instead.
TEST_P(Esquema_, UnSucesoQueNoSePuedeEscribirVaAStderrYAlEstado)
{
    // A default-constructed data module with no open connection.
    Tmd sinConexion;
    const struct {
        const char* nombre;
        Tmd* datos;
        QString sql; // run first on the connected database
    } casos[] = {
        {"sin módulo de datos", nullptr, {}},
        {"sin conexión", &sinConexion, {}},
        {"sin tabla log", datos.get(), QStringLiteral("DROP TABLE log")},
    };
    // The cases run in order, and only the last one drops the log table on the connected database.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (!c.sql.isEmpty())
            datos->ejecutar(c.sql);
        // insertarSuceso writes through the global `md`, so each case swaps in its own data
        // module, or null.
        md = c.datos;
        InterfazPrueba ventana;
        ::testing::internal::CaptureStderr();
        EXPECT_NO_THROW(insertarSuceso(tipoSucesoError, QStringLiteral("Error al conectar a pop"), QDateTime::currentDateTime()));
        const std::string errores = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errores.find("Error al conectar a pop"), std::string::npos) << errores;
        // endsWith, because the panel text may carry a prefix before the message.
        EXPECT_TRUE(ventana.textoPanel(0).endsWith(QStringLiteral("Error al conectar a pop"))) << ventana.textoPanel(0).toStdString();
    }
    // Sets `md` back to the fixture's database for the tear-down and later tests.
    md = datos.get();
}

} // namespace
