// The table viewer's data sets: the rule count, filters switched off, large tables read by pages.
#include "db/ConjuntosDatos.h"
#include "view/DefinicionesVisualizar.h"

#include "core/Errores.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using namespace Qt::StringLiterals;

// The fixture runs on each database engine. Its helpers insert rows through the data layer and
// read a row source back as text, for comparison with expected lists.
class Visualizar : public PruebaBD {
protected:
    // Turns each row of a source into its values for the named fields, joined by '|', in row
    // order. For example, two rows read with fields dato and Numero give "tres veces|3" and "dos
    // veces|2".
    QStringList filas(const OrigenFilas& o, const QStringList& campos) const
    {
        QStringList r;
        for (int f = 0; f < o.numFilas(); ++f) {
            QStringList v;
            for (const QString& c : campos)
                v << o.valor(f, o.indiceCampo(c)).toString();
            r << v.join(u'|');
        }
        return r;
    }
    // Inserts an exact-match subject criterion, active unless told otherwise. The id that insertar
    // returns is used by the tests as that rule's id.
    qint64 criterio(const QString& dato, const QString& activo = u"S"_s)
    {
        return datos->insertar(u"criteriosspam"_s,
            {{u"TIPO"_s, u"ASUNTO"_s}, {u"DATO"_s, dato}, {u"OPERADOR"_s, u"EXACTA"_s}, {u"ACTIVO"_s, activo}});
    }
    // Records a rule as applied the given number of times. The ids idRegla * 100 + i keep
    // different rules' rows apart while each gets fewer than 100; rule 3 applied twice gets ids
    // 300 and 301.
    void aplicar(qint64 idRegla, int veces)
    {
        for (int i = 0; i < veces; ++i)
            datos->insertar(u"aplicacionreglaalm"_s, {{u"ID"_s, idRegla * 100 + i}, {u"IDREGLA"_s, idRegla}});
    }
    // Fills a history table with n rows keyed 1..n. Every fifth row (5, 10, ...) is spam with an
    // accented "Oferta ÚNICA" subject, so 45 rows give 9 offers and 36 "Hola" rows. Each row
    // carries a password value so the view checks have one to miss, and the dates fall on day 1 +
    // i % 28 of one month.
    void historico(int n, const QString& tabla = u"historicoalm"_s)
    {
        for (int i = 1; i <= n; ++i)
            datos->insertar(tabla, {{u"IDAUTO"_s, i}, {u"ID"_s, u"id%1"_s.arg(i)},
                                       {u"ASUNTO"_s, i % 5 == 0 ? u"Oferta ÚNICA %1"_s.arg(i) : u"Hola %1"_s.arg(i)},
                                       {u"CONTRASENA"_s, u"secreta"_s}, {u"SPAM"_s, i % 5 == 0 ? u"S"_s : u"N"_s},
                                       {u"FECHA"_s, QDateTime(QDate(2024, 1, 1 + i % 28), QTime(10, 0))}});
    }
    // A large table is read beside the window: a row asked for arrives later.
    static QVariant leer(ConsultaPaginada& t, int fila, int campo)
    {
        // Asking for an unread row starts its page being read but gives no data yet. The helper
        // therefore waits for the read and asks again; a row already held is returned at once.
        if (!t.filaLeida(fila)) {
            t.valor(fila, campo);
            EXPECT_TRUE(t.esperar());
        }
        return t.valor(fila, campo);
    }
    // An ASSERT inside a void helper ends only the helper, not the test that called it.
    static void esperar(ConsultaPaginada& t) { ASSERT_TRUE(t.esperar()); }
    DialogosGuion guion;
};
// GetParam() gives the engine under test, compared below with MotorBD::SQLite and MotorBD::MySQL.
VELMORAN_EN_AMBOS_MOTORES(Visualizar);

TEST_P(Visualizar, RecuentoDeReglasSoloLasAplicadasMasDeUnaVezLaMasUsadaPrimero)
{
    const qint64 una = criterio(u"una vez"_s);
    const qint64 tres = criterio(u"tres veces"_s);
    const qint64 dos = criterio(u"dos veces"_s);
    criterio(u"nunca"_s);
    aplicar(una, 1);
    aplicar(tres, 3);
    aplicar(dos, 2);
    // The count set keeps only rules applied more than once and sorts them by count, highest
    // first. Here four criteria are applied 1, 3, 2 and 0 times, so "una vez" and "nunca" drop out
    // and the rows are "tres veces" (3) then "dos veces" (2). The id column of the first row
    // carries the rule's id.
    ConjuntoDatos& t = conjuntosDatos().tcNumReglasApl;
    t.abrir();
    EXPECT_EQ(filas(t, {u"dato"_s, u"Numero"_s}), (QStringList{u"tres veces|3"_s, u"dos veces|2"_s}));
    EXPECT_EQ(t.valor(0, t.indiceCampo(u"id"_s)).toLongLong(), tres);
}

TEST_P(Visualizar, CriteriosConFiltroPuestoSeListanTodos)
{
    criterio(u"a"_s, u"S"_s);
    criterio(u"b"_s, u"N"_s);
    ConjuntoDatos& t = conjuntosDatos().tReglas;
    // The filter limits the rules table to active rows. Opening the criteria view must still list
    // both rows, switch the filter off and leave its text.
    t.establecerFiltro(u"ACTIVO = 'S'"_s);
    t.abrir();
    ASSERT_EQ(t.numFilas(), 1) << "the filter works while it is on";
    t.cerrar();
    OrigenFilas& o = abrirConjuntoVista(*vistaTabla(u"actVisualizarCriteriosSpam"_s));
    EXPECT_EQ(filas(o, {u"DATO"_s}), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_FALSE(t.filtrado()) << "the filter stays off after the viewer";
    EXPECT_EQ(t.filtro(), u"ACTIVO = 'S'"_s) << "its text stays";
}

TEST_P(Visualizar, CerrarTablasNoCierraLasDosConsultas)
{
    ConjuntosDatos& c = conjuntosDatos();
    c.tCuentas.abrir();
    c.tcServidores.abrir();
    c.tcNumReglasApl.abrir();
    c.tHistoricoEmail.abrir();
    // Closes the plain table and the history source but leaves both queries open, as the four
    // checks show.
    cerrarTablasVisualizar();
    EXPECT_FALSE(c.tCuentas.activo());
    EXPECT_FALSE(c.tHistoricoEmail.activo());
    EXPECT_TRUE(c.tcServidores.activo());
    EXPECT_TRUE(c.tcNumReglasApl.activo());
}

TEST_P(Visualizar, NingunaVistaLeeUnaContrasena)
{
    for (const VistaTabla& v : vistasTablas()) {
        SCOPED_TRACE(v.accion.toStdString());
        // The column names are compared in upper case, so a password column is caught whatever its
        // letter case.
        for (const ColumnaVisor& c : v.columnas)
            EXPECT_NE(c.campo.toUpper(), u"CONTRASENA"_s);
    }
    ConjuntosDatos& c = conjuntosDatos();
    // An index of -1 means the field is not among the source's fields at all.
    EXPECT_EQ(c.tHistoricoEmail.indiceCampo(u"CONTRASENA"_s), -1) << "the large tables never read it";
    EXPECT_EQ(c.tHistorico.indiceCampo(u"CONTRASENA"_s), -1);
}

TEST_P(Visualizar, TablaGrandeSeLeePorPaginasYLaBaseFiltraYOrdena)
{
    historico(45);
    // Ten rows a page and at most two pages held, as the five-and-two source further down shows.
    // IDAUTO, the key, gives the order when nothing is sorted.
    ConsultaPaginada t(u"tHistoricoEmail"_s, u"historicoalm"_s, u"IDAUTO"_s, true, 10, 2);
    t.abrir();
    esperar(t);
    EXPECT_EQ(t.numFilas(), 45);
    // Opening counts all 45 rows but fetches only the first page.
    EXPECT_EQ(t.filasEnMemoria(), 10) << "opening reads the first page only";
    const int idauto = t.indiceCampo(u"IDAUTO"_s);
    const int asunto = t.indiceCampo(u"ASUNTO"_s);
    EXPECT_EQ(leer(t, 0, idauto).toLongLong(), 1);
    // Rows 0, 44 and 25 lie in three different pages (0-9, 40-44, 20-29). By the third read one
    // page must have been dropped to stay within 20 rows.
    EXPECT_EQ(leer(t, 44, idauto).toLongLong(), 45);
    EXPECT_EQ(leer(t, 25, idauto).toLongLong(), 26);
    EXPECT_LE(t.filasEnMemoria(), 20) << "no more than two pages are held";

    // Filters without regard to case, accented letters included, over the whole table.
    t.establecerFiltroCampo(asunto, u"OFERTA"_s);
    esperar(t);
    // Rows 5, 10, ..., 45 carry "Oferta ÚNICA", 9 of the 45, and the upper-case search text still
    // finds them.
    EXPECT_EQ(t.numFilas(), 9);
    t.establecerFiltroCampo(asunto, u"oferta única"_s);
    esperar(t);
    EXPECT_EQ(t.numFilas(), 9);
    // Row 8 is the last of the nine offers, fetched from the database after the filter.
    EXPECT_TRUE(leer(t, 8, asunto).toString().startsWith(u"Oferta ÚNICA"_s));
    // The date filter is added to the subject filter, which is still set. Every row's date text
    // matches, so the count stays at the 9 offers.
    t.establecerFiltroCampo(t.indiceCampo(u"FECHA"_s), u"/01/2024"_s);
    esperar(t);
    EXPECT_EQ(t.numFilas(), 9) << "a date is matched by the text the grid shows";
    // The date filter is cleared so only the subject filter applies to the percent check.
    t.establecerFiltroCampo(t.indiceCampo(u"FECHA"_s), QString());
    // "%" and "_" are letters in a filter.
    t.establecerFiltroCampo(asunto, u"%"_s);
    esperar(t);
    // No subject holds a literal '%', so nothing matches. Taken as a pattern character it would
    // have matched all 45.
    EXPECT_EQ(t.numFilas(), 0);
    t.establecerFiltroCampo(asunto, QString());
    esperar(t);
    EXPECT_EQ(t.numFilas(), 45);

    // A descending sort on the key puts 45 at row 0 and 1 at row 44.
    t.ordenarPor(idauto, Qt::DescendingOrder);
    EXPECT_EQ(t.numFilas(), 45) << "sorting keeps the count";
    EXPECT_EQ(leer(t, 0, idauto).toLongLong(), 45);
    EXPECT_EQ(leer(t, 44, idauto).toLongLong(), 1);
    // A field of -1 drops the sort, and the key order returns.
    t.ordenarPor(-1, Qt::AscendingOrder);
    EXPECT_EQ(leer(t, 0, idauto).toLongLong(), 1);

    // The historicoalm source refuses both writes and deletes with ErrorBaseDatos.
    EXPECT_THROW(t.escribir(0, asunto, u"x"_s), ErrorBaseDatos) << "the archive is read-only";
    EXPECT_THROW(t.eliminarFila(0), ErrorBaseDatos);
}

TEST_P(Visualizar, HistoricoActualSeEditaYSeBorraPorSuClave)
{
    historico(3, u"historico"_s);
    ConsultaPaginada& t = conjuntosDatos().tHistorico;
    t.abrir();
    esperar(t);
    const int asunto = t.indiceCampo(u"ASUNTO"_s);
    // 300 letters written to row 1 (key 2) are stored as 250, both in the database and in the row
    // held. A value read again therefore agrees with the one shown.
    t.escribir(1, asunto, QString(300, u'a'));
    EXPECT_EQ(valor(u"select ASUNTO from historico where IDAUTO = 2"_s).toString(), QString(250, u'a'));
    EXPECT_EQ(t.valor(1, asunto).toString(), QString(250, u'a'));
    EXPECT_EQ(leer(t, 1, asunto).toString(), QString(250, u'a')) << "read again from the database";
    // Deleting row 0 removes key 1. The count drops at once, and after the pending read the first
    // row is key 2.
    t.eliminarFila(0);
    EXPECT_EQ(t.numFilas(), 2);
    EXPECT_EQ(columna(u"select IDAUTO from historico order by IDAUTO"_s), (QStringList{u"2"_s, u"3"_s}));
    esperar(t);
    EXPECT_EQ(t.numFilas(), 2);
    EXPECT_EQ(leer(t, 0, t.indiceCampo(u"IDAUTO"_s)).toLongLong(), 2);
}

// Pages read from wherever is nearest (the start, the end, a row read before) give the
// rows in the database's own order: empty values, ties and letter case included.
TEST_P(Visualizar, PaginasLeidasEnCualquierOrdenDanElOrdenDeLaBase)
{
    // Keys out of order, dates and subjects with ties and empty values, sizes repeated.
    std::vector<int> claves(37);
    std::iota(claves.begin(), claves.end(), 1);
    // The fixed seed makes insertion order differ from key order while staying the same on every
    // run.
    std::shuffle(claves.begin(), claves.end(), std::mt19937(7));
    // A subject is picked by i % 6. The null entry leaves ASUNTO unset (NULL), while "b"/"B" and
    // "a"/"Ab" test letter case.
    const QStringList asuntos{u"b"_s, u"B"_s, u"a"_s, QString(), u"Ab"_s, u"c"_s};
    for (int i : claves) {
        // TAMANO takes only 0, 100, 200 or 300, so it has many ties. Every fifth key gets no
        // FECHA.
        QVariantMap fila{{u"IDAUTO"_s, i}, {u"ID"_s, u"id%1"_s.arg(i)}, {u"TAMANO"_s, i % 4 * 100}};
        if (i % 5 != 0)
            fila.insert(u"FECHA"_s, QDateTime(QDate(2024, 1, 1 + i % 3), QTime(10, 0)));
        if (!asuntos[i % 6].isNull())
            fila.insert(u"ASUNTO"_s, asuntos[i % 6]);
        datos->insertar(u"historicoalm"_s, fila);
    }
    std::vector<int> saltos(37);
    std::iota(saltos.begin(), saltos.end(), 0);
    std::shuffle(saltos.begin(), saltos.end(), std::mt19937(11));
    std::vector<int> atras(37);
    // iota over reverse iterators fills the vector with 36 down to 0, giving a backwards read. The
    // other two vectors give a shuffled and a forward read of rows 0..36.
    std::iota(atras.rbegin(), atras.rend(), 0);
    std::vector<int> adelante(37);
    std::iota(adelante.begin(), adelante.end(), 0);
    // The struct holds references to the three vectors, which outlive the loops.
    const struct {
        const char* nombre;
        const std::vector<int>& filas;
    } lecturas[] = {{"adelante", adelante}, {"atras", atras}, {"saltos", saltos}};

    for (const char* campo : {"", "IDAUTO", "FECHA", "ASUNTO", "TAMANO"}) {
        for (Qt::SortOrder sentido : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const QString c = QString::fromLatin1(campo);
            // An empty field name means no sort, so it is checked ascending only.
            if (c.isEmpty() && sentido == Qt::DescendingOrder)
                continue;
            const QString dir = sentido == Qt::AscendingOrder ? u"asc"_s : u"desc"_s;
            // The expected order comes from the same database, with the key as tie-breaker in the
            // same direction. NULLs, ties and letter case are thus placed as the engine places
            // them.
            const QStringList esperado = columna(c.isEmpty()
                    ? u"select IDAUTO from historicoalm order by IDAUTO"_s
                    : u"select IDAUTO from historicoalm order by %1 %2, IDAUTO %2"_s.arg(c, dir));
            for (const auto& lectura : lecturas) {
                SCOPED_TRACE(u"%1 %2 %3"_s.arg(c, dir, QString::fromLatin1(lectura.nombre)).toStdString());
                // Five rows a page and two pages held: most rows are read again from a place remembered.
                ConsultaPaginada t(u"tHistoricoEmail"_s, u"historicoalm"_s, u"IDAUTO"_s, true, 5, 2);
                // The sort is set before abrir so the first page already arrives in that order.
                t.ordenarPor(c.isEmpty() ? -1 : t.indiceCampo(c), sentido);
                t.abrir();
                esperar(t);
                ASSERT_EQ(t.numFilas(), 37);
                QStringList leido(37);
                // Each value lands in its own row's slot, so the list compares in row order
                // however the rows were read.
                for (int f : lectura.filas)
                    leido[f] = leer(t, f, t.indiceCampo(u"IDAUTO"_s)).toString();
                EXPECT_EQ(leido, esperado);
            }
        }
    }

    // With a filter too, counted and read from the end.
    ConsultaPaginada t(u"tHistoricoEmail"_s, u"historicoalm"_s, u"IDAUTO"_s, true, 5, 2);
    t.abrir();
    // The filter and sort are given after opening and waited for once. The expected list uses LIKE
    // '%b%' and breaks FECHA ties by key, descending.
    t.establecerFiltroCampo(t.indiceCampo(u"ASUNTO"_s), u"b"_s);
    t.ordenarPor(t.indiceCampo(u"FECHA"_s), Qt::DescendingOrder);
    esperar(t);
    const QStringList esperado =
        columna(u"select IDAUTO from historicoalm where ASUNTO like '%b%' order by FECHA desc, IDAUTO desc"_s);
    ASSERT_EQ(t.numFilas(), esperado.size());
    QStringList leido(esperado.size());
    // Reading from the last row first makes the first request land far from the page fetched on
    // opening.
    for (qsizetype f = esperado.size() - 1; f >= 0; --f)
        leido[f] = leer(t, static_cast<int>(f), t.indiceCampo(u"IDAUTO"_s)).toString();
    EXPECT_EQ(leido, esperado);
}

// A filter or an order given while the one before is still being read: what was asked
// for the old one never arrives.
TEST_P(Visualizar, LoPedidoParaUnFiltroAnteriorNoLlega)
{
    historico(45);
    ConsultaPaginada t(u"tHistoricoEmail"_s, u"historicoalm"_s, u"IDAUTO"_s, true, 10, 2);
    t.abrir();
    esperar(t);
    const int asunto = t.indiceCampo(u"ASUNTO"_s);
    const int idauto = t.indiceCampo(u"IDAUTO"_s);
    QList<int> totales;
    QList<qlonglong> primeras;
    // Every count change is recorded, so a count from the first filter would show up here.
    QObject::connect(&t, &OrigenFilas::numFilasCambiado, &t, [&] { totales << t.numFilas(); });
    // Records the key at row 0 each time a read starting at row 0 arrives with that row present.
    QObject::connect(&t, &OrigenFilas::filasLeidas, &t, [&](int primera) {
        if (primera == 0 && t.filaLeida(0))
            primeras << t.valor(0, idauto).toLongLong();
    });
    // Two filters are given back to back without a wait, so the "hola" filter (36 rows) is
    // replaced before its result comes.
    t.establecerFiltroCampo(asunto, u"hola"_s);  // 36 rows
    t.establecerFiltroCampo(asunto, u"oferta"_s); // 9 rows
    esperar(t);
    EXPECT_EQ(t.numFilas(), 9);
    EXPECT_FALSE(totales.contains(36)) << "the count of the first filter never arrives";
    // Under the offer filter row 0 is key 5, the first multiple of 5. A row from the "hola" filter
    // would have been key 1.
    EXPECT_EQ(primeras, QList<qlonglong>{5}) << "nor its rows";

    totales.clear();
    primeras.clear();
    t.ordenarPor(idauto, Qt::DescendingOrder);
    // Asking for row 0 right after each sort leaves a read pending when the next sort replaces it.
    t.valor(0, idauto);
    t.ordenarPor(t.indiceCampo(u"FECHA"_s), Qt::AscendingOrder);
    t.valor(0, idauto);
    esperar(t);
    // Dates fall on day 1 + i % 28, so among offers 5..45 key 30 gets day 3, the smallest. The
    // descending key order would have put 45 first.
    EXPECT_EQ(primeras, QList<qlonglong>{30}) << "only the rows in the last order arrive (30 is the earliest offer)";
    EXPECT_TRUE(totales.isEmpty()) << "sorting keeps the count";
}

// The columns users sort the message history and the log by get an index on first use,
// on any database, made when missing and kept when there.
TEST_P(Visualizar, IndicesDeOrdenSeCreanAlAbrirLaPrimeraVez)
{
    const auto primeras = [&](const QString& tabla) {
        QStringList r = GetParam() == MotorBD::SQLite
            ? columna(u"select upper(ii.name) from pragma_index_list(?) il, pragma_index_info(il.name) ii where ii.seqno = 0"_s, {tabla})
            : columna(u"select upper(column_name) from information_schema.statistics where table_schema = database() "
                       "and table_name = ? and seq_in_index = 1"_s, {tabla});
        r.removeDuplicates();
        r.sort();
        return r;
    };
    if (GetParam() == MotorBD::MySQL) {
        // A database made by an older script.
        for (const char* indice : {"historico_fecha", "historico_desde", "historico_asunto", "historicoalm_idauto",
                 "historicoalm_fecha", "historicoalm_desde", "historicoalm_asunto", "historicolog_fecha",
                 "aplicacionreglaalm_id"}) {
            const QString nombre = QString::fromLatin1(indice);
            // The part of each name before the first '_' is its table. For example,
            // historicoalm_fecha drops ix_historicoalm_fecha on historicoalm.
            datos->ejecutar(u"drop index ix_%1 on %2"_s.arg(nombre, nombre.section(u'_', 0, 0)));
        }
        // Confirms the drop left historico without a FECHA index before anything is opened.
        ASSERT_FALSE(primeras(u"historico"_s).contains(u"FECHA"_s));
    }
    ConjuntosDatos& c = conjuntosDatos();
    // Opening each paginated source and waiting for its first read is what must create the
    // indexes.
    for (ConsultaPaginada* t : {&c.tHistorico, &c.tHistoricoEmail, &c.tLog, &c.tHistoricoLog, &c.tAplicacionReglaHistorico}) {
        t->abrir();
        esperar(*t);
    }
    for (const QString& tabla : {u"historico"_s, u"historicoalm"_s}) {
        const QStringList p = primeras(tabla);
        for (const QString& col : {u"FECHA"_s, u"DESDE"_s, u"ASUNTO"_s})
            EXPECT_TRUE(p.contains(col)) << tabla.toStdString() << " " << col.toStdString() << ": " << p.join(u',').toStdString();
    }
    EXPECT_TRUE(primeras(u"log"_s).contains(u"FECHA"_s));
    EXPECT_TRUE(primeras(u"historicolog"_s).contains(u"FECHA"_s));
    // The archives' keys are no primary keys: unsorted, their rows come in the key's order.
    EXPECT_TRUE(primeras(u"historicoalm"_s).contains(u"IDAUTO"_s));
    EXPECT_TRUE(primeras(u"historicolog"_s).contains(u"ID"_s));
    EXPECT_TRUE(primeras(u"aplicacionreglaalm"_s).contains(u"ID"_s));
    // Closing and reopening historico must leave its index columns exactly as they were.
    const QStringList antes = primeras(u"historico"_s);
    cerrarTablasVisualizar();
    c.tHistorico.abrir();
    esperar(c.tHistorico);
    EXPECT_EQ(primeras(u"historico"_s), antes) << "opened again, nothing more is made";
}

} // namespace
