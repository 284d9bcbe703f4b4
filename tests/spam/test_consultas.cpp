/*
 * Checks how the spam filter's SQL behaves on each database engine. It verifies that every look-up
 * statement is planned through an index, and that on MariaDB comparing a column directly returns
 * the same rows as comparing UPPER of it. It also checks that a statement with no SQLite text
 * refuses that engine, that an SQLite file the program wrote passes a plain connection's integrity
 * check and reads what that connection writes, and that the upper-casing helper works letter by
 * letter. The parameterised tests take the engine from GetParam() and choose each statement's text
 * and EXPLAIN form by it.
 */
#include "AyudaSpam.h"

#include "core/Errores.h"
#include "db/Dialecto.h"
#include "spam/CriteriosSpam.h"
#include "spam/EvaluacionSpam.h"
#include "spam/SentenciasSpam.h"

#include <QRegularExpression>
#include <QSqlError>

namespace {

using namespace Qt::StringLiterals;

// Empty fixture over PruebaSpam; each TEST_P below reads the engine it runs on from GetParam().
class ConsultasSpam_ : public PruebaSpam {};
VELMORAN_EN_AMBOS_MOTORES(ConsultasSpam_);

// Every look-up of the filter and of the list procedures goes through an index rather
// than the table.
TEST_P(ConsultasSpam_, CadaBusquedaUsaUnIndice)
{
    namespace S = SentenciaSpam;
    criterio(u"ASUNTO"_s, u"x"_s); // MariaDB does not plan a key look-up into an empty table
    asuntoConfianza(u"x"_s);       // nor into a unique key that holds no such value
    // Covers the filter's look-ups and the list procedures' deletes, counts and updates; each
    // Sentencia supplies the text for the engine under test.
    const Sentencia sentencias[] = {S::eliminarCriterio, S::existeCriterio, S::eliminarCriteriosDato, S::eliminarConfianza,
        S::contarConfianzaEmail, S::contarConfianzaNombre, S::contarConfianzaIP, S::actualizarIPConfianza,
        S::existeAsuntoConfianza, S::confianzaEmail, S::confianzaAsunto, S::confianzaIP, S::criteriosExactos,
        S::criteriosNoExactos, S::actualizarUltimoUso};
    for (const Sentencia& sentencia : sentencias) {
        // Placeholders are read from the MySQL text, so both engines bind the same names; the
        // trace labels any failure with that text.
        const QString& sql = sentencia.mysql();
        SCOPED_TRACE(sql.toStdString());
        const QString texto = sentencia.texto(GetParam());
        QSqlQuery q(datos->bd());
        // SQLite explains through EXPLAIN QUERY PLAN, MariaDB through plain EXPLAIN; a failed
        // prepare means the engine's own text does not parse.
        ASSERT_TRUE(q.prepare(u"EXPLAIN "_s + (GetParam() == MotorBD::SQLite ? u"QUERY PLAN "_s : QString()) + texto))
            << q.lastError().text().toStdString();
        // Every :p marker is bound: :pID gets the integer 1 so the key compares as a number, every
        // other marker gets "x", which matches the criterion and trusted subject inserted above.
        static const QRegularExpression marca(u":p\\w+"_s);
        for (const auto& m : marca.globalMatch(sql))
            q.bindValue(m.captured(), m.captured() == u":pID"_s ? QVariant(1) : QVariant(u"x"_s));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QStringList plan;
        bool indexada = true;
        while (q.next()) {
            if (GetParam() == MotorBD::SQLite) {
                // Column 3 of SQLite's plan holds the step's description; a step counts as indexed
                // only when it names an INDEX or the INTEGER PRIMARY KEY, so a plain SCAN fails
                // the test.
                const QString paso = q.value(3).toString();
                plan << paso;
                indexada = indexada && (paso.contains(u" INDEX "_s) || paso.contains(u"INTEGER PRIMARY KEY"_s));
            } else {
                // MariaDB gives one row per table read with the chosen key in the key column; an
                // empty key means the whole table is read.
                const QString clave = q.value(u"key"_s).toString();
                plan << q.value(u"type"_s).toString() + u' ' + clave;
                indexada = indexada && !clave.isEmpty();
            }
        }
        // An empty plan would leave indexada true without checking anything, so it is rejected on
        // its own.
        EXPECT_FALSE(plan.isEmpty());
        EXPECT_TRUE(indexada) << plan.join(u"; "_s).toStdString();
    }
}

// On MariaDB the exact look-ups compare the column itself, which its index serves: under
// the tables' case-insensitive collation that answers what comparing UPPER(column) did,
// for every kind of text a criterion or a trust list holds.
TEST_P(ConsultasSpam_, ComparacionSinUpperMismasRespuestas)
{
    if (GetParam() == MotorBD::SQLite)
        GTEST_SKIP() << "the SQLite texts compare folded values of their own";
    // Pairs texts that differ only by case, accents, trailing spaces, ligatures, special casing or
    // four-byte characters, plus a null, a 250-character value and LIKE wildcards, so any
    // disagreement between the collation and UPPER would show.
    const QStringList guardados{u"Oferta increíble"_s, u"oferta INCREIBLE"_s, u"CAFÉ"_s, u"cafe"_s, u"abc "_s, u"abc"_s,
        u"straße"_s, u"STRASSE"_s, u"ǆemal"_s, u"İstanbul"_s, u"ıi"_s, u"😀 promo"_s, u"😁 promo"_s, QString(),
        QString(250, u'x'), u"Ñandú"_s, u"nandu"_s, u"a\tb"_s, u"x%y"_s, u"x_y"_s, u"192.0.2.7"_s, u"[10.0.0.1]"_s,
        u"ﬁn"_s, u"FIN"_s, u"Ǆ"_s, u"µ"_s, u"Μ"_s};
    // Each stored value is probed as it is, upper-cased, lower-cased, with two trailing spaces and
    // with one leading space: 27 values give 27 + 27×4 = 135 probes, plus two that match nothing.
    QStringList sondas = guardados;
    for (const QString& g : guardados)
        sondas << g.toUpper() << g.toLower() << g + u"  "_s << u' ' + g;
    sondas << u"xyz"_s << u"x"_s;
    // Runs one select with the probe bound to :p and returns the IDs as text in ID order, so two
    // lists are equal only when the same rows come back.
    const auto ids = [&](const QString& sql, const QString& valor) {
        QSqlQuery q(datos->bd());
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        q.bindValue(u":p"_s, valor);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QStringList r;
        while (q.next())
            r << q.value(0).toString();
        return r;
    };
    const struct {
        const char* tabla;
        const char* columna;
    } listas[] = {{"criteriosspam", "DATO"}, {"asuntoconfianza", "ASUNTO"}, {"confianza", "IP"}};
    for (const auto& l : listas) {
        const QString tabla = QString::fromLatin1(l.tabla);
        const QString columna = QString::fromLatin1(l.columna);
        // Each table starts empty so only the values inserted here are compared.
        datos->ejecutar(u"delete from "_s + tabla);
        // Its unique key would refuse the values that compare equal, which are the point here.
        if (tabla == u"asuntoconfianza"_s)
            datos->ejecutar(u"ALTER TABLE asuntoconfianza DROP INDEX uq_asuntoconfianza"_s);
        for (const QString& g : guardados)
        {
            QSqlQuery q(datos->bd());
            ASSERT_TRUE(q.prepare(u"insert into %1 (%2) values (:v)"_s.arg(tabla, columna)));
            // Stored values and probes both pass through comoEnColumna for the same table and
            // column, so they are shaped alike.
            q.bindValue(u":v"_s, comoEnColumna(tabla, columna, g));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        for (const QString& sonda : sondas) {
            SCOPED_TRACE((tabla + u": '"_s + sonda + u"'"_s).toStdString());
            // The probe is prepared as the program prepares a parameter; on MySQL that upper-cases
            // it, as the last test of this file shows, so both selects receive the same
            // upper-cased value.
            const QString p = Dialecto::parametroMayusculas(comoEnColumna(tabla, columna, sonda), GetParam());
            const QStringList conUpper = ids(u"select ID from %1 where UPPER(%2) = :p order by ID"_s.arg(tabla, columna), p);
            const QStringList sinUpper = ids(u"select ID from %1 where %2 = :p order by ID"_s.arg(tabla, columna), p);
            // Equal ID lists mean the plain comparison, which the index can serve, answers exactly
            // what UPPER(column) answered.
            EXPECT_EQ(conUpper, sinUpper);
        }
    }
}

// A statement written only for MySQL is never sent to SQLite as it stands.
TEST(Sentencias, SinGemeloSQLiteFallaEnSQLite)
{
    // The SQLite text is empty: the MySQL text comes back as given, and asking for the SQLite one
    // throws ErrorBaseDatos rather than returning the MySQL text.
    const Sentencia soloMySQL(u"SELECT \"S\" FROM criteriosspam"_s, QString());
    EXPECT_EQ(soloMySQL.texto(MotorBD::MySQL), u"SELECT \"S\" FROM criteriosspam"_s);
    EXPECT_THROW(soloMySQL.texto(MotorBD::SQLite), ErrorBaseDatos);
    // Sentencia::comun holds one text that both engines receive.
    const Sentencia comun = Sentencia::comun(u"select 1"_s);
    EXPECT_EQ(comun.texto(MotorBD::SQLite), u"select 1"_s);
}

// The file stays an ordinary SQLite database: a connection without the program's
// functions finds its indexes sound after the program wrote accented texts.
TEST(BaseSQLite, IndicesSanosParaOtrasHerramientas)
{
    // The first block writes the file through the program; the second opens it through a separate
    // QSQLITE connection with its own name, so it does not clash with the program's connection.
    CarpetaPrueba carpeta;
    const QString fichero = carpeta.ruta(u"velmoran.db"_s);
    {
        Tmd datos;
        // md points at this Tmd only while it exists and is cleared before the block ends.
        md = &datos;
        datos.abrirSQLite(fichero);
        agregarCriterioSpam(u"Ñandú ÁRBOL ü"_s, u"ASUNTO"_s, true, false, true);
        datos.tConfianza.insertar({{u"EMAIL"_s, u"José@Ejemplo.es"_s}, {u"NOMBRE"_s, u"Íñigo"_s}, {u"IP"_s, u"ä"_s}});
        agregarAsuntoConfianza(u"Reunión ÉPICA"_s, u"a@b"_s, u"S"_s, QDateTime::currentDateTime());
        md = nullptr;
    }
    {
        QSqlDatabase bd = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"herramienta"_s);
        bd.setDatabaseName(fichero);
        ASSERT_TRUE(bd.open());
        QSqlQuery q(bd);
        ASSERT_TRUE(q.exec(u"PRAGMA integrity_check"_s));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), u"ok"_s);
        // And what another tool writes is found by the program.
        ASSERT_TRUE(q.exec(u"insert into criteriosspam (TIPO, DATO, OPERADOR, ACTIVO) values ('DESDE', 'Ñu@Ejemplo.es', 'EXACTA', 'S')"_s));
    }
    // The named connection is removed only after its QSqlDatabase and query have gone out of
    // scope, which Qt needs to release it.
    QSqlDatabase::removeDatabase(u"herramienta"_s);
    Tmd datos;
    md = &datos;
    datos.abrirSQLite(fichero);
    // The program finds, in other letter case, both the row the other connection inserted and the
    // criterion it stored itself.
    EXPECT_TRUE(comprobarSpam(u"DESDE"_s, u"ñu@ejemplo.es"_s, u"<id>"_s));
    EXPECT_TRUE(comprobarSpam(u"ASUNTO"_s, u"ñandú árbol Ü"_s, u"<id>"_s));
    EXPECT_FALSE(comprobarSpam(u"CONFIANZAASUNTO"_s, u"reunión épica"_s, u"<id>"_s));
    md = nullptr;
}

// mayusculas upper-cases each character alone: ß stays ß instead of becoming SS, and a letter
// outside the basic plane such as 𐐨 maps to its capital 𐐀. parametroMayusculas upper-cases only
// for MySQL and passes the text unchanged on SQLite.
TEST(Mayusculas, LetraALetraComoLaBaseDeDatos)
{
    EXPECT_EQ(Dialecto::mayusculas(u"árbol ñandú ü ç straße"_s), u"ÁRBOL ÑANDÚ Ü Ç STRAßE"_s);
    EXPECT_EQ(Dialecto::mayusculas(u"привет 𐐨"_s), u"ПРИВЕТ 𐐀"_s);
    EXPECT_EQ(Dialecto::parametroMayusculas(u"árbol"_s, MotorBD::MySQL), u"ÁRBOL"_s);
    EXPECT_EQ(Dialecto::parametroMayusculas(u"árbol"_s, MotorBD::SQLite), u"árbol"_s);
}

} // namespace
