// Archive operations on both databases: moves that lose or double nothing, emptying, unused criteria.
#include "view/Archivo.h"

#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "support/ServidorMariaDB.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace {

using namespace Qt::StringLiterals;
using Archivo::Tabla;

// Questions answered by script; a step of the test may run just before an answer.
class DialogosConPasos : public DialogosGuion {
public:
    // Holds one step per question, popped in order. A null entry just lets that question pass, and
    // once the queue is empty the answers come from the script alone.
    std::deque<std::function<void()>> antesDeResponder;
    bool pregunta(const QString& t) override
    {
        if (!antesDeResponder.empty()) {
            if (antesDeResponder.front())
                antesDeResponder.front()();
            antesDeResponder.pop_front();
        }
        return DialogosGuion::pregunta(t);
    }
};

// For each archivable table, this holds the current and archive table names, the key used to order
// rows, and the exact texts of both confirmations and both result messages, with %1 for the count.
struct DatosTabla {
    Tabla tabla;
    QString nombre;
    QString archivo;
    QString clave;
    QString confirmarPaso;
    QString resultadoPaso;
    QString confirmarEliminacion;
    QString resultadoEliminacion;
};

// The indices 0, 1 and 2 of this array are used by name in
// NoEnLaConfirmacionNoCambiaNadaNiMuestraNadaMas.
const DatosTabla tablas[] = {
    {Tabla::Sucesos, u"log"_s, u"historicolog"_s, u"ID"_s,
        u"¿Está seguro que desea pasar todos los sucesos actuales al histórico?\n\n"
        u" · Atención: serán pasados al histórico y eliminados de los sucesos actuales."_s,
        u"Se han pasado al histórico %1 sucesos."_s,
        u"¿Está seguro que desea eliminar todos los sucesos actuales?\n\n · Atención: no serán pasados al histórico."_s,
        u"Se han eliminado %1 sucesos."_s},
    {Tabla::Emails, u"historico"_s, u"historicoalm"_s, u"IDAUTO"_s,
        u"¿Está seguro que desea pasar todos los emails actuales al histórico?\n\n"
        u" · Atención: serán pasados al histórico y eliminados de los emails actuales."_s,
        u"Se han pasado al histórico %1 emails."_s,
        u"¿Está seguro que desea eliminar todos los emails actuales?\n\n · Atención: no serán pasados al histórico."_s,
        u"Se han eliminado %1 emails."_s},
    {Tabla::AplicacionReglas, u"aplicacionregla"_s, u"aplicacionreglaalm"_s, u"ID"_s,
        u"¿Está seguro que desea pasar Aplicación Reglas actuales al histórico?\n\n"
        u" · Atención: serán pasados al histórico y eliminados de los actuales."_s,
        u"Se han pasado al histórico %1 aplicación reglas."_s,
        u"¿Está seguro que desea eliminar todas las reglas aplicadas actuales?\n\n · Atención: no serán pasadas al histórico."_s,
        u"Se han eliminado %1 reglas aplicadas."_s},
};

const QString confirmarCriterios = u"¿Está seguro que desea pasar los criterios de spam no utilizados al histórico?\n\n"
                                   u" · Atención: serán pasados al histórico y eliminados de los actuales."_s;
const QString promptFecha = u"Introduzca la fecha de última utilización del criterio (se eliminarán los criterios "
                            u"inferiores a esta fecha de última utilización):"_s;

// This is the second question, asked after the copy and before the deletion, and it states how
// many criteria were copied.
QString copiadosCriterios(int n)
{
    return u"pregunta: Se han pasado al histórico %1 criterios de spam. A continuación se procederá a su eliminación "
           u"¿desea continuar?"_s.arg(n);
}

// Runs once per database engine, given by GetParam. datos and carpeta come from PruebaBD.
class Archivo_ : public PruebaBD {
protected:
    // Every row of a table, each as its values joined by "|", in key order.
    QStringList filas(const QString& tabla, const QString& clave) const
    {
        // Every column of every row is compared, with rows ordered by key, so a changed value or a
        // lost key shows up, not only a different count.
        QSqlQuery q = datos->consultar(u"select * from %1 order by %2"_s.arg(tabla, clave));
        QStringList r;
        while (q.next()) {
            QStringList v;
            for (int i = 0; i < q.record().count(); ++i)
                v << q.value(i).toString();
            r << v.join(u'|');
        }
        return r;
    }
    QStringList filas(const DatosTabla& t) const { return filas(t.nombre, t.clave); }
    QStringList archivadas(const DatosTabla& t) const { return filas(t.archivo, t.clave); }

    // One row with a text of its own; returns its key.
    qint64 fila(Tmd& bd, Tabla tabla, int n)
    {
        // The minute n%60 gives each row its own time as well as its own text.
        const QDateTime fecha(QDate(2024, 3, 1), QTime(10, n % 60, 0));
        // AplicacionReglas breaks out of the switch to the insert below it. Every branch returns
        // the key of the new row.
        switch (tabla) {
        case Tabla::Sucesos:
            return bd.tLog.insertar({{u"FECHA"_s, fecha}, {u"TEXTO"_s, u"suceso %1"_s.arg(n)}, {u"TIPO"_s, u"Error"_s}});
        case Tabla::Emails:
            return bd.tHistorico.insertar({{u"ID"_s, u"<%1@ejemplo.es>"_s.arg(n)}, {u"FECHA"_s, fecha},
                {u"ASUNTO"_s, u"asunto %1"_s.arg(n)}, {u"SPAM"_s, u"N"_s}, {u"TAMANO"_s, 1024.5}});
        case Tabla::AplicacionReglas:
            break;
        }
        return bd.tAplicacionRegla.insertar({{u"IDREGLA"_s, n}, {u"FECHAULTIMA"_s, fecha}, {u"DATO"_s, u"dato %1"_s.arg(n)},
            {u"OPERADOR"_s, u"EXACTA"_s}, {u"TIPO"_s, u"ASUNTO"_s}, {u"IDEMAIL"_s, u"<%1@ejemplo.es>"_s.arg(n)}});
    }
    // Numbering restarts at 1 on each call, so a second call repeats the texts of earlier rows.
    void llenar(Tabla tabla, int filas)
    {
        for (int i = 1; i <= filas; ++i)
            fila(*datos, tabla, i);
    }

    // Another connection to the same database, as another workstation has.
    std::unique_ptr<Tmd> otraConexion() const
    {
        // For SQLite the second connection opens the same file, and for MySQL it opens the same
        // database by name. Rows it writes are seen by the main connection only through the
        // database.
        auto otra = std::make_unique<Tmd>();
        if (GetParam() == MotorBD::SQLite) {
            otra->abrirSQLite(carpeta->ruta(u"velmoran.db"_s));
        } else {
            ServidorMariaDB& s = ServidorMariaDB::instancia();
            otra->abrirServidor(u"QMYSQL"_s, MotorBD::MySQL, u"127.0.0.1"_s, s.puerto(), datos->bd().databaseName(),
                s.usuario(), s.contrasena());
        }
        return otra;
    }

    // Any deletion from the table fails.
    void prohibirBorrado(const QString& tabla) const
    {
        // Each engine needs its own trigger syntax: RAISE(ABORT) for SQLite and SIGNAL SQLSTATE
        // '45000' for MySQL. Both carry the text "Borrado prohibido", which the tests look for in
        // the error boxes.
        const QString sql = GetParam() == MotorBD::SQLite
            ? u"CREATE TRIGGER no_borrar_%1 BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'Borrado prohibido'); END"_s
            : u"CREATE TRIGGER no_borrar_%1 BEFORE DELETE ON %1 FOR EACH ROW "
              u"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Borrado prohibido'"_s;
        QSqlQuery q(datos->bd());
        ASSERT_TRUE(q.exec(sql.arg(tabla))) << q.lastError().text().toStdString();
    }

    qint64 criterio(const QString& dato)
    {
        return datos->tCriteriosSpam.insertar({{u"TIPO"_s, u"ASUNTO"_s}, {u"DATO"_s, dato}, {u"OPERADOR"_s, u"EXACTA"_s},
            {u"ACTIVO"_s, u"S"_s}, {u"FECHAALTA"_s, QDateTime(QDate(2023, 1, 2), QTime(9, 30))}});
    }
    // Writes straight into aplicacionreglaalm with IDs 1, 2, 3 and so on. FECHAULTIMA is the value
    // the cutoff date of the criteria move compares against.
    void aplicacionArchivada(qint64 idRegla, const QDateTime& fecha)
    {
        datos->insertar(u"aplicacionreglaalm"_s, {{u"ID"_s, ++ultimaAplicacion}, {u"IDREGLA"_s, idRegla},
            {u"FECHAULTIMA"_s, fecha}, {u"DATO"_s, u"dato"_s}});
    }
    QStringList criterios() const { return filas(u"criteriosspam"_s, u"ID"_s); }
    QStringList criteriosArchivados() const { return filas(u"criteriosspamalm"_s, u"ID"_s); }
    // Builds a date in 2024, at noon unless another hour is given.
    static QDateTime el(int dia, int mes, int hora = 12) { return QDateTime(QDate(2024, mes, dia), QTime(hora, 0)); }

    DialogosConPasos guion;
    qint64 ultimaAplicacion = 0;
};
VELMORAN_EN_AMBOS_MOTORES(Archivo_);

// Even an empty table asks first and then reports a count of 0, and the archive stays empty.
TEST_P(Archivo_, PasarAlHistoricoUnaTablaVaciaCuentaCero)
{
    for (const DatosTabla& t : tablas) {
        SCOPED_TRACE(t.nombre.toStdString());
        guion.registro.clear();
        guion.respuestas = {true};
        Archivo::pasarTablaAlHistorico(t.tabla);
        EXPECT_EQ(guion.registro, (QStringList{u"pregunta: "_s + t.confirmarPaso, u"informacion: "_s + t.resultadoPaso.arg(0)}));
        EXPECT_TRUE(archivadas(t).isEmpty());
    }
}

TEST_P(Archivo_, PasarAlHistoricoVaciaLaTablaYArchivaLasMismasFilasConSusClaves)
{
    for (const DatosTabla& t : tablas) {
        SCOPED_TRACE(t.nombre.toStdString());
        // An archive that already holds rows keeps them.
        llenar(t.tabla, 2);
        guion.respuestas = {true};
        Archivo::pasarTablaAlHistorico(t.tabla);
        const QStringList primeras = archivadas(t);
        ASSERT_EQ(primeras.size(), 2);

        llenar(t.tabla, 5);
        const QStringList antes = filas(t);
        guion.registro.clear();
        guion.respuestas = {true};
        Archivo::pasarTablaAlHistorico(t.tabla);
        EXPECT_EQ(guion.registro, (QStringList{u"pregunta: "_s + t.confirmarPaso, u"informacion: "_s + t.resultadoPaso.arg(5)}));
        EXPECT_TRUE(filas(t).isEmpty());
        // Moved rows keep their keys, so the archive sorted by key is the earlier rows followed by
        // the new ones, with identical values.
        EXPECT_EQ(archivadas(t), primeras + antes);
    }
}

TEST_P(Archivo_, UnaFilaEscritaEntreLaCuentaYElPasoNoSePierdeNiSeDuplica)
{
    const auto otra = otraConexion();
    for (const DatosTabla& t : tablas) {
        SCOPED_TRACE(t.nombre.toStdString());
        llenar(t.tabla, 3);
        const QStringList antes = filas(t);
        // ultima is read before the other connection writes row 4. Moving up to that key takes 3
        // rows and leaves the new one in place.
        const QVariant ultima = Archivo::ultimaClave(t.tabla);
        // A check on another workstation writes its row now.
        const qint64 nueva = fila(*otra, t.tabla, 4);
        const QStringList conNueva = filas(t);
        ASSERT_EQ(conNueva.size(), 4);

        EXPECT_EQ(Archivo::pasarAlHistorico(t.tabla, ultima), 3);
        EXPECT_EQ(archivadas(t), antes);
        EXPECT_EQ(filas(t), QStringList{conNueva.last()});
        EXPECT_EQ(Archivo::ultimaClave(t.tabla).toLongLong(), nueva);

        // The next move takes it, once.
        EXPECT_EQ(Archivo::pasarAlHistorico(t.tabla, Archivo::ultimaClave(t.tabla)), 1);
        EXPECT_EQ(archivadas(t), conNueva);
        EXPECT_TRUE(filas(t).isEmpty());
    }
}

TEST_P(Archivo_, UnBorradoQueFallaDejaAmbasTablasComoEstaban)
{
    for (const DatosTabla& t : tablas) {
        SCOPED_TRACE(t.nombre.toStdString());
        llenar(t.tabla, 3);
        const QStringList antes = filas(t);
        prohibirBorrado(t.nombre);

        guion.registro.clear();
        // There are two Yes answers, one for the move and one for the deletion.
        guion.respuestas = {true, true};
        Archivo::pasarTablaAlHistorico(t.tabla);
        Archivo::eliminarTablaActual(t.tabla);
        ASSERT_EQ(guion.registro.size(), 4);
        EXPECT_EQ(guion.registro[0], u"pregunta: "_s + t.confirmarPaso);
        EXPECT_TRUE(guion.registro[1].startsWith(u"error: "_s)) << guion.registro[1].toStdString();
        EXPECT_TRUE(guion.registro[1].contains(u"Borrado prohibido"_s)) << guion.registro[1].toStdString();
        EXPECT_EQ(guion.registro[2], u"pregunta: "_s + t.confirmarEliminacion);
        EXPECT_TRUE(guion.registro[3].contains(u"Borrado prohibido"_s)) << guion.registro[3].toStdString();
        EXPECT_EQ(filas(t), antes);
        // An empty archive shows that the copy was undone together with the failed deletion.
        EXPECT_TRUE(archivadas(t).isEmpty());
    }
}

TEST_P(Archivo_, EliminarActualesNoTocaElArchivo)
{
    for (const DatosTabla& t : tablas) {
        SCOPED_TRACE(t.nombre.toStdString());
        // Archives 2 rows first, so that the test can show deleting the current rows leaves those
        // archived rows as they were.
        llenar(t.tabla, 2);
        guion.respuestas = {true};
        Archivo::pasarTablaAlHistorico(t.tabla);
        const QStringList archivo = archivadas(t);

        llenar(t.tabla, 3);
        guion.registro.clear();
        guion.respuestas = {true};
        Archivo::eliminarTablaActual(t.tabla);
        EXPECT_EQ(guion.registro,
            (QStringList{u"pregunta: "_s + t.confirmarEliminacion, u"informacion: "_s + t.resultadoEliminacion.arg(3)}));
        EXPECT_TRUE(filas(t).isEmpty());
        EXPECT_EQ(archivadas(t), archivo);

        guion.registro.clear();
        guion.respuestas = {true};
        Archivo::eliminarTablaActual(t.tabla);
        // Deleting again from an empty table still asks and reports 0.
        EXPECT_EQ(guion.registro.last(), u"informacion: "_s + t.resultadoEliminacion.arg(0));
    }
}

TEST_P(Archivo_, NoEnLaConfirmacionNoCambiaNadaNiMuestraNadaMas)
{
    for (const DatosTabla& t : tablas)
        llenar(t.tabla, 2);
    const qint64 c = criterio(u"oferta"_s);
    aplicacionArchivada(c, el(1, 1));
    // Takes a snapshot of every current table, every archive and both criteria tables.
    const auto estado = [this] {
        QStringList r;
        for (const DatosTabla& t : tablas)
            r << filas(t) << archivadas(t);
        return r << criterios() << criteriosArchivados();
    };
    const QStringList antes = estado();

    const std::pair<std::function<void()>, QString> acciones[] = {
        {[] { Archivo::pasarTablaAlHistorico(Tabla::Sucesos); }, tablas[0].confirmarPaso},
        {[] { Archivo::eliminarTablaActual(Tabla::Sucesos); }, tablas[0].confirmarEliminacion},
        {[] { Archivo::pasarTablaAlHistorico(Tabla::Emails); }, tablas[1].confirmarPaso},
        {[] { Archivo::eliminarTablaActual(Tabla::Emails); }, tablas[1].confirmarEliminacion},
        {[] { Archivo::pasarTablaAlHistorico(Tabla::AplicacionReglas); }, tablas[2].confirmarPaso},
        {[] { Archivo::eliminarTablaActual(Tabla::AplicacionReglas); }, tablas[2].confirmarEliminacion},
        {[] { Archivo::pasarCriteriosSpamAlHistorico(); }, confirmarCriterios},
    };
    for (const auto& [accion, pregunta] : acciones) {
        guion.registro.clear();
        // A No at the first question must show nothing more and change nothing, for each of the
        // seven actions.
        guion.respuestas = {false};
        accion();
        EXPECT_EQ(guion.registro, QStringList{u"pregunta: "_s + pregunta});
    }
    EXPECT_EQ(estado(), antes);
}

TEST_P(Archivo_, CriteriosConUnaFechaAnteriorATodasLasAplicaciones)
{
    const qint64 c = criterio(u"oferta"_s);
    aplicacionArchivada(c, el(10, 5));
    const QStringList antes = criterios();
    guion.respuestas = {true, true};
    // The scripted answer to the date prompt, in day/month/year form.
    guion.textos = {u"09/05/2024"_s};
    Archivo::pasarCriteriosSpamAlHistorico();
    // The only application is on 10/05, which is not before 09/05. So 0 are copied, but the second
    // question and the result are still shown, each with 0.
    EXPECT_EQ(guion.registro, (QStringList{u"pregunta: "_s + confirmarCriterios, u"texto: "_s + promptFecha,
                                  copiadosCriterios(0), u"informacion: Se han pasado al histórico 0 criterios de spam."_s}));
    EXPECT_EQ(criterios(), antes);
    EXPECT_TRUE(criteriosArchivados().isEmpty());
}

TEST_P(Archivo_, CadaCriterioSinUsoSeCopiaUnaVezYSeCuentaUnaVez)
{
    const qint64 tresAntiguas = criterio(u"tres antiguas"_s);
    const qint64 antiguaYReciente = criterio(u"antigua y reciente"_s);
    const qint64 reciente = criterio(u"reciente"_s);
    criterio(u"sin aplicaciones"_s);
    // With a cutoff of 01/06 the criteria copied are those with any archived application before
    // it. tresAntiguas is copied once despite three rows, and antiguaYReciente is copied by its
    // 31/05 row despite the one on 02/06. reciente, applied at 00:00 on 01/06, stays, and so does
    // the criterion with no applications.
    for (int dia : {1, 2, 3})
        aplicacionArchivada(tresAntiguas, el(dia, 5));
    aplicacionArchivada(antiguaYReciente, el(31, 5, 23));
    aplicacionArchivada(antiguaYReciente, el(2, 6));
    // Applied at the very start of the day given: not before it.
    aplicacionArchivada(reciente, el(1, 6, 0));
    const QStringList antes = criterios();

    guion.respuestas = {true, true};
    guion.textos = {u"01/06/2024"_s};
    Archivo::pasarCriteriosSpamAlHistorico();
    // mid(2) skips the first question and the date prompt.
    EXPECT_EQ(guion.registro.mid(2),
        (QStringList{copiadosCriterios(2), u"informacion: Se han pasado al histórico 2 criterios de spam."_s}));
    EXPECT_EQ(criteriosArchivados(), antes.mid(0, 2));
    EXPECT_EQ(criterios(), antes.mid(2));
}

TEST_P(Archivo_, NoEnLaSegundaPreguntaGuardaLasCopiasYLosCriterios)
{
    const qint64 c = criterio(u"oferta"_s);
    aplicacionArchivada(c, el(1, 5));
    aplicacionArchivada(c, el(2, 5));
    const QStringList antes = criterios();
    // Yes and then No: the copy made before the second question is kept in the archive, and the
    // criterion also stays in the current table.
    guion.respuestas = {true, false};
    // Day and month without leading zeros are accepted, unlike a two-digit year in
    // UnaFechaQueNoEsFechaNoCopiaNada.
    guion.textos = {u"1/6/2024"_s};
    Archivo::pasarCriteriosSpamAlHistorico();
    EXPECT_EQ(guion.registro.mid(2), QStringList{copiadosCriterios(1)});
    EXPECT_EQ(criterios(), antes);
    EXPECT_EQ(criteriosArchivados(), antes);
}

TEST_P(Archivo_, ElBorradoQuitaSoloLosCriteriosCopiados)
{
    const qint64 copiado = criterio(u"copiado"_s);
    const qint64 despues = criterio(u"viejo desde ahora"_s);
    aplicacionArchivada(copiado, el(1, 5));
    const QStringList antes = criterios();
    // While the user reads the second box, another workstation archives an old application of another criterion.
    const auto otra = otraConexion();
    // The first question passes untouched. The step runs before the second answer, after the copy,
    // and gives "viejo desde ahora" an application dated before the cutoff.
    guion.antesDeResponder = {nullptr, [&] {
        otra->insertar(u"aplicacionreglaalm"_s, {{u"ID"_s, 99}, {u"IDREGLA"_s, despues}, {u"FECHAULTIMA"_s, el(2, 5)}});
    }};
    guion.respuestas = {true, true};
    guion.textos = {u"01/06/2024"_s};
    Archivo::pasarCriteriosSpamAlHistorico();
    // Only the criterion that was copied is deleted. The one that became old in between stays
    // current, because it has no copy.
    EXPECT_EQ(guion.registro.last(), u"informacion: Se han pasado al histórico 1 criterios de spam."_s);
    EXPECT_EQ(criteriosArchivados(), antes.mid(0, 1));
    EXPECT_EQ(criterios(), antes.mid(1));
}

TEST_P(Archivo_, MuchosCriteriosSinUso)
{
    // More than one block of IDs per statement.
    QSqlDatabase bd = datos->bd();
    // The inserts are committed before the action runs.
    ASSERT_TRUE(bd.transaction());
    for (int i = 0; i < 2 * Archivo::criteriosPorSentencia + 7; ++i)
        aplicacionArchivada(criterio(u"criterio %1"_s.arg(i)), el(1, 1));
    const qint64 usado = criterio(u"usado"_s);
    aplicacionArchivada(usado, el(1, 7));
    ASSERT_TRUE(bd.commit());
    const QStringList antes = criterios();

    guion.respuestas = {true, true};
    guion.textos = {u"01/06/2024"_s};
    Archivo::pasarCriteriosSpamAlHistorico();
    // 207 is the loop's count written out, which matches 2*criteriosPorSentencia+7 when that
    // constant is 100. "usado", applied in July, stays.
    EXPECT_EQ(guion.registro.last(), u"informacion: Se han pasado al histórico 207 criterios de spam."_s);
    EXPECT_EQ(criteriosArchivados(), antes.mid(0, 207));
    EXPECT_EQ(criterios(), antes.mid(207));
}

TEST_P(Archivo_, UnaFechaQueNoEsFechaNoCopiaNada)
{
    const qint64 c = criterio(u"oferta"_s);
    aplicacionArchivada(c, el(1, 1));
    const QStringList antes = criterios();
    // The rejected texts are a 31 February, a 29 February in 2023, day 0, month 13, a word, an
    // empty text, a two-digit year, the ISO form and a date followed by a time.
    for (const QString& texto : {u"31/02/2024"_s, u"29/02/2023"_s, u"00/01/2024"_s, u"15/13/2024"_s, u"ayer"_s, u""_s,
             u"15/05/24"_s, u"2024-05-15"_s, u"15/05/2024 10:00"_s}) {
        SCOPED_TRACE(texto.toStdString());
        guion.registro.clear();
        guion.respuestas = {true, true};
        guion.textos = {texto};
        Archivo::pasarCriteriosSpamAlHistorico();
        // After the error nothing more is asked or shown.
        EXPECT_EQ(guion.registro, (QStringList{u"pregunta: "_s + confirmarCriterios, u"texto: "_s + promptFecha,
                                      u"error: '%1' no es una fecha válida"_s.arg(texto)}));
        EXPECT_EQ(criterios(), antes);
        EXPECT_TRUE(criteriosArchivados().isEmpty());
    }
}

TEST_P(Archivo_, CancelarEnLaFechaSigueConLaDeHoy)
{
    const QDateTime hoy(QDate::currentDate(), QTime(0, 0));
    const qint64 ayer = criterio(u"ayer"_s);
    const qint64 hoyMismo = criterio(u"hoy"_s);
    aplicacionArchivada(ayer, hoy.addSecs(-1));
    aplicacionArchivada(hoyMismo, hoy);
    const QStringList antes = criterios();

    guion.respuestas = {true, true};
    // Cancelling the date prompt takes today at 00:00 as the cutoff. The application one second
    // before midnight is copied, and the one at midnight itself is not.
    guion.textos = {std::nullopt};
    Archivo::pasarCriteriosSpamAlHistorico();
    EXPECT_EQ(guion.registro.mid(2),
        (QStringList{copiadosCriterios(1), u"informacion: Se han pasado al histórico 1 criterios de spam."_s}));
    EXPECT_EQ(criteriosArchivados(), antes.mid(0, 1));
    EXPECT_EQ(criterios(), antes.mid(1));
}

} // namespace
