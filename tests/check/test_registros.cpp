/*
 * Tests how received messages and the history table are written, checking each row against the
 * message and verdict that produced it. Tests run with a MotorBD parameter, and the fixture
 * branches on SQLite and MySQL wherever their SQL differs. The Registros fixture gives every test
 * one fixed message, one account, a helper to read back a table's row and a trigger that makes
 * inserts fail. guardarEmailRecibido and guardarEnHistorico are checked for columns, the
 * one-row-per-identifier rule, identifier truncation, and errors that are logged rather than
 * thrown. ListaDelEquipo checks the per-workstation list of received messages and the merging of
 * history duplicates when the key is created.
 */
#include "check/RegistrosCorreo.h"
#include "check/IdentidadMensaje.h"
#include "core/Errores.h"
#include "support/EntornoPrueba.h"

#include <QSqlQuery>

namespace {

// Fixture shared by every test here. It supplies a known message, a fixed account, a reader for a
// table's first row and a way to make inserts fail.
class Registros : public PruebaBD {
protected:
    // Every field the assertions check gets a known value. Only the identifier and the number
    // vary, so tests can write duplicates or later readings of one message.
    TDatosEmail mensaje(const QString& id, qint64 numero = 1) const
    {
        TDatosEmail d;
        d.ID = id;
        d.NUMERO = numero;
        d.FECHA = QDateTime(QDate(2010, 6, 21), QTime(10, 30));
        d.DESDE = QStringLiteral("ana@ejemplo.es");
        d.DESDENOMBRE = QStringLiteral("Ána");
        d.ASUNTO = QStringLiteral("Reunión");
        d.TAMANO = 2048;
        d.IP = QStringLiteral("192.0.2.7");
        d.DETALLE = QStringLiteral("Subject: Reunión\r\n");
        d.CONTENIDO1 = QStringLiteral("hola");
        return d;
    }
    // Account used by every write. Its server name fills both the POP3 and SERVIDOR columns, and
    // its password must never reach a row (CONTRASENA comes back empty).
    const TCuentaCorreo cuenta{QStringLiteral("yo@ejemplo.es"), QStringLiteral("pop.ejemplo.es"), QStringLiteral("yo"),
        QStringLiteral("secreta")};

    // Returns the query on the first row and records a failure if the table is empty. Tests that
    // need exactly one row check count(*) separately.
    QSqlQuery fila(const QString& tabla)
    {
        QSqlQuery q = datos->consultar(QStringLiteral("select * from %1").arg(tabla));
        EXPECT_TRUE(q.next());
        return q;
    }
    // Makes every insert into a table fail, as a full disk or a lost grant would.
    void romperInserciones(const QString& tabla)
    {
        // The trigger syntax differs by engine: SQLite raises inside a BEGIN...END body, while
        // MySQL signals SQLSTATE 45000 for each row. Both carry 'sin espacio', which the logging
        // test looks for.
        if (GetParam() == MotorBD::SQLite)
            datos->ejecutar(QStringLiteral("create trigger roto_%1 before insert on %1 begin select raise(abort, 'sin espacio'); end").arg(tabla));
        else
            datos->ejecutar(QStringLiteral("create trigger roto_%1 before insert on %1 for each row signal sqlstate '45000' set message_text = 'sin espacio'").arg(tabla));
    }
};
VELMORAN_EN_AMBOS_MOTORES(Registros);

// Both writers map the same message and verdict onto the same columns. The history row alone also
// gets an archive time.
TEST_P(Registros, FilaDeRecibidosYDelHistorico)
{
    TDatosEmail d = mensaje(QStringLiteral("<1@a>"));
    // A 60-character IP, so the check below shows the column keeps the first 50 characters instead
    // of rejecting the insert.
    d.IP = QString(60, QLatin1Char('1'));
    guardarEmailRecibido(d, {true, QStringLiteral("Asunto"), false}, cuenta);
    guardarEnHistorico(d, {true, QStringLiteral("Asunto"), false}, cuenta);
    for (const QString& tabla : {QStringLiteral("recibidos"), QStringLiteral("historico")}) {
        SCOPED_TRACE(tabla.toStdString());
        QSqlQuery q = fila(tabla);
        EXPECT_EQ(q.value(QStringLiteral("ID")).toString(), QStringLiteral("<1@a>"));
        EXPECT_EQ(q.value(QStringLiteral("POP3")).toString(), QStringLiteral("pop.ejemplo.es"));
        EXPECT_EQ(q.value(QStringLiteral("SERVIDOR")).toString(), QStringLiteral("pop.ejemplo.es"));
        EXPECT_EQ(q.value(QStringLiteral("EMAILPARA")).toString(), QStringLiteral("yo@ejemplo.es"));
        EXPECT_EQ(q.value(QStringLiteral("CONTRASENA")).toString(), QString());
        // Verdict {true, "Asunto", false} gives SPAM 'S', TIPOREGLA "Asunto", ELIMINADO 'N' and no
        // deletion date.
        EXPECT_EQ(q.value(QStringLiteral("SPAM")).toString(), QStringLiteral("S"));
        EXPECT_EQ(q.value(QStringLiteral("ELIMINADO")).toString(), QStringLiteral("N"));
        EXPECT_TRUE(q.value(QStringLiteral("FECHAELIMINACION")).isNull());
        EXPECT_EQ(q.value(QStringLiteral("IP")).toString(), QString(50, QLatin1Char('1')));
        EXPECT_EQ(q.value(QStringLiteral("TIPOREGLA")).toString(), QStringLiteral("Asunto"));
        EXPECT_EQ(q.value(QStringLiteral("FECHA")).toDateTime(), d.FECHA);
        EXPECT_EQ(q.value(QStringLiteral("DESDENOMBRE")).toString(), QStringLiteral("Ána"));
        EXPECT_DOUBLE_EQ(q.value(QStringLiteral("TAMANO")).toDouble(), 2048);
        // The reading time is stamped by the writer, not taken from the message.
        EXPECT_TRUE(q.value(QStringLiteral("FECHALECTURA")).toDateTime().isValid());
    }
    EXPECT_TRUE(fila(QStringLiteral("historico")).value(QStringLiteral("FECHAARCHIVO")).toDateTime().isValid());
}

// A true third verdict field marks the row deleted and stamps FECHAELIMINACION. That stamp is
// compared with the reading time at minute precision.
TEST_P(Registros, EliminadoLlevaMarcaYFecha)
{
    const TDatosEmail d = mensaje(QStringLiteral("<2@a>"));
    guardarEmailRecibido(d, {true, QStringLiteral("IP"), true}, cuenta);
    guardarEnHistorico(d, {true, QStringLiteral("IP"), true}, cuenta);
    for (const QString& tabla : {QStringLiteral("recibidos"), QStringLiteral("historico")}) {
        QSqlQuery q = fila(tabla);
        EXPECT_EQ(q.value(QStringLiteral("ELIMINADO")).toString(), QStringLiteral("S"));
        const QDateTime eliminacion = q.value(QStringLiteral("FECHAELIMINACION")).toDateTime();
        const QDateTime lectura = q.value(QStringLiteral("FECHALECTURA")).toDateTime();
        EXPECT_EQ(eliminacion.toString(QStringLiteral("yyyyMMddHHmm")), lectura.toString(QStringLiteral("yyyyMMddHHmm")));
    }
}

// A second write with an equal identifier keeps IDAUTO and replaces ID, NUMERO, SPAM and
// TIPOREGLA, but leaves an earlier deletion in place.
TEST_P(Registros, SegundaComprobacionSobrescribeLaFilaDelHistorico)
{
    guardarEnHistorico(mensaje(QStringLiteral("<3@a>"), 4), {true, QStringLiteral("IP"), true}, cuenta);
    // Saved to prove the second write updates the row rather than adding a new one.
    const qint64 idauto = valor(QStringLiteral("select IDAUTO from historico")).toLongLong();
    // Same identifier in another letter case: the database finds it equal, so the row is written.
    guardarEnHistorico(mensaje(QStringLiteral("<3@A>"), 9), {false, QString(), false}, cuenta);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from historico")).toInt(), 1);
    QSqlQuery q = fila(QStringLiteral("historico"));
    EXPECT_EQ(q.value(QStringLiteral("IDAUTO")).toLongLong(), idauto);
    EXPECT_EQ(q.value(QStringLiteral("ID")).toString(), QStringLiteral("<3@A>"));
    EXPECT_EQ(q.value(QStringLiteral("NUMERO")).toLongLong(), 9);
    EXPECT_EQ(q.value(QStringLiteral("SPAM")).toString(), QStringLiteral("N"));
    EXPECT_EQ(q.value(QStringLiteral("TIPOREGLA")).toString(), QString());
    // A deletion once recorded is never undone by a later reading of the message.
    EXPECT_EQ(q.value(QStringLiteral("ELIMINADO")).toString(), QStringLiteral("S"));
    EXPECT_FALSE(q.value(QStringLiteral("FECHAELIMINACION")).isNull());
    // A different identifier with an empty verdict {} gets its own row, bringing the count to 2.
    guardarEnHistorico(mensaje(QStringLiteral("<otro@a>")), {}, cuenta);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from historico")).toInt(), 2);
}

TEST_P(Registros, UnaFilaDelHistoricoPorMensajeSeaCualSeaElLargoDelID)
{
    // The column keeps 250 characters; a longer identifier is found again by what it keeps.
    for (const int largo : {249, 250, 251, 400}) {
        SCOPED_TRACE(largo);
        datos->ejecutar(QStringLiteral("delete from historico"));
        // Identifier of exactly largo characters. For example, 251 gives '<', 249 'x' and '>', and
        // the column keeps the first 250, losing the '>'.
        const QString id = QStringLiteral("<") + QString(largo - 2, QLatin1Char('x')) + QStringLiteral(">");
        // Three readings of one message. The count stays 1 and NUMERO ends at 3, so each later
        // write found the stored, truncated ID.
        guardarEnHistorico(mensaje(id, 1), {true, QStringLiteral("IP"), false}, cuenta);
        guardarEnHistorico(mensaje(id, 2), {false, QString(), false}, cuenta);
        guardarEnHistorico(mensaje(id, 3), {false, QString(), false}, cuenta);
        EXPECT_EQ(valor(QStringLiteral("select count(*) from historico")).toInt(), 1);
        EXPECT_EQ(valor(QStringLiteral("select NUMERO from historico")).toInt(), 3);
        EXPECT_EQ(valor(QStringLiteral("select ID from historico")).toString(), id.left(250));
    }
}

// With the key in place (as a check has it) the row is written in one statement: the same rules hold.
TEST_P(Registros, ConLaClaveElHistoricoSeEscribeDeUnaVez)
{
    // Creating the unique key on ID puts guardarEnHistorico on its one-statement path. The checks
    // that follow repeat the earlier rules on that path.
    asegurarClaveHistorico();
    guardarEnHistorico(mensaje(QStringLiteral("<3@a>"), 4), {true, QStringLiteral("IP"), true}, cuenta);
    const qint64 idauto = valor(QStringLiteral("select IDAUTO from historico")).toLongLong();
    // Here the return value is checked too: true when the row was written.
    EXPECT_TRUE(guardarEnHistorico(mensaje(QStringLiteral("<3@A>"), 9), {false, QString(), false}, cuenta));
    QSqlQuery q = fila(QStringLiteral("historico"));
    EXPECT_EQ(q.value(QStringLiteral("IDAUTO")).toLongLong(), idauto);
    EXPECT_EQ(q.value(QStringLiteral("NUMERO")).toLongLong(), 9);
    EXPECT_EQ(q.value(QStringLiteral("SPAM")).toString(), QStringLiteral("N"));
    EXPECT_EQ(q.value(QStringLiteral("ELIMINADO")).toString(), QStringLiteral("S"));
    EXPECT_FALSE(q.value(QStringLiteral("FECHAELIMINACION")).isNull());
    // 400 characters in all, beyond the 250 kept. The two writes after it must leave one row
    // beside the first, so the count is 2 and that row has NUMERO 2.
    const QString largo = QStringLiteral("<") + QString(398, QLatin1Char('x')) + QStringLiteral(">");
    guardarEnHistorico(mensaje(largo, 1), {}, cuenta);
    guardarEnHistorico(mensaje(largo, 2), {}, cuenta);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from historico")).toInt(), 2);
    EXPECT_EQ(valor(QStringLiteral("select NUMERO from historico where IDAUTO <> ?"), {idauto}).toInt(), 2);

    // When the insert fails, guardarEnHistorico returns false instead of throwing, and logs a line
    // naming the message.
    romperInserciones(QStringLiteral("historico"));
    EXPECT_FALSE(guardarEnHistorico(mensaje(QStringLiteral("<4@a>")), {}, cuenta));
    EXPECT_TRUE(columna(QStringLiteral("select TEXTO from log")).value(0).startsWith(
        QStringLiteral("Error al intentar insertar el email <4@a> en el Histórico: ")));
}

// A failing insert into either table is logged as an Error and swallowed, so the check can carry
// on with the next message.
TEST_P(Registros, FallosDeEscrituraSeRegistranYLaComprobacionSigue)
{
    romperInserciones(QStringLiteral("recibidos"));
    romperInserciones(QStringLiteral("historico"));
    const TDatosEmail d = mensaje(QStringLiteral("<4@a>"));
    guardarEmailRecibido(d, {}, cuenta);
    guardarEnHistorico(d, {}, cuenta);
    const QStringList log = columna(QStringLiteral("select TEXTO from log order by ID"));
    ASSERT_EQ(log.size(), 2);
    // The recibidos line carries the exception class name ErrorBaseDatos, followed by the
    // database's own text ('sin espacio').
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Error al añadir email recibido: ErrorBaseDatos : "))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("sin espacio")));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error al intentar insertar el email <4@a> en el Histórico: ErrorBaseDatos : ")))
        << log[1].toStdString();
    EXPECT_EQ(columna(QStringLiteral("select TIPO from log")), (QStringList{QStringLiteral("Error"), QStringLiteral("Error")}));

    // With logErroresImportante off, the same failure adds no third line to the log.
    configuracion.logErroresImportante = false;
    guardarEmailRecibido(d, {}, cuenta);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from log")).toInt(), 2);
}

// Dropping the table makes the write fail before any insert. That ErrorBaseDatos is not caught and
// reaches the caller.
TEST_P(Registros, FalloDeLaBusquedaLlegaAlLlamador)
{
    datos->ejecutar(QStringLiteral("drop table historico"));
    EXPECT_THROW(guardarEnHistorico(mensaje(QStringLiteral("<5@a>")), {}, cuenta), ErrorBaseDatos);
}

} // namespace

namespace {

// Same fixture under its own name, for the per-workstation list of received messages.
class ListaDelEquipo : public Registros {};
VELMORAN_EN_AMBOS_MOTORES(ListaDelEquipo);

TEST_P(ListaDelEquipo, CadaEquipoVaciaYVeSoloLoSuyo)
{
    // Creates identidadrecibidos, which ties a recibidos IDAUTO to the EQUIPO that claims it.
    asegurarTablaIdentidad();
    const TVeredicto correcto{false, QString(), false};
    // Ours, another workstation's, and one that no workstation claims (an older program's).
    const qint64 nuestra = guardarEmailRecibido(mensaje(QStringLiteral("<nuestra@x>")), correcto, cuenta);
    // guardarEmailRecibido returns the new IDAUTO, and guardarIdentidad claims that row for this
    // workstation.
    guardarIdentidad(nuestra, mensaje(QStringLiteral("<nuestra@x>")));
    const qint64 ajena = guardarEmailRecibido(mensaje(QStringLiteral("<ajena@x>")), correcto, cuenta);
    // The other workstation's claim is inserted by hand, with an EQUIPO value that differs from
    // ours.
    datos->ejecutar(QStringLiteral("insert into identidadrecibidos (IDAUTO, ID, EQUIPO) values (?, '<ajena@x>', "
                                   "'00000000-0000-4000-8000-000000000000')"),
        QVariantList{ajena});
    // No identity row at all, so this message is listed alongside ours.
    guardarEmailRecibido(mensaje(QStringLiteral("<huerfana@x>")), correcto, cuenta);

    QStringList vistas;
    // The listing shows our row and the unclaimed one but not the other workstation's. It is
    // sorted so the check does not depend on the query's row order.
    for (QSqlQuery q = consultarRecibidosDelEquipo(); q.next();)
        vistas << q.value(QStringLiteral("ID")).toString();
    vistas.sort();
    EXPECT_EQ(vistas, (QStringList{QStringLiteral("<huerfana@x>"), QStringLiteral("<nuestra@x>")}));

    // Returns the number of rows removed, 2. The other workstation's recibidos row and its
    // identity row both survive.
    EXPECT_EQ(vaciarRecibidosDelEquipo(), 2);
    EXPECT_EQ(columna(QStringLiteral("select ID from recibidos")), QStringList{QStringLiteral("<ajena@x>")});
    EXPECT_EQ(columna(QStringLiteral("select ID from identidadrecibidos")), QStringList{QStringLiteral("<ajena@x>")});
}

TEST_P(ListaDelEquipo, LosDuplicadosDelHistoricoSeFundenYQuedaLaClave)
{
    // Two workstations wrote one message twice before the key existed; one of them deleted it.
    if (GetParam() == MotorBD::MySQL)
        datos->ejecutar(QStringLiteral("alter table historico drop key ux_historico_id, add key ix_historico_id (ID)"));
    else
        datos->ejecutar(QStringLiteral("drop index if exists ux_historico_id"));
    // insertarHistorico writes a plain row. The two identifiers differ only in letter case, and
    // only the second copy is marked deleted.
    insertarHistorico(mensaje(QStringLiteral("<doble@x>")), {true, QStringLiteral("IP"), false}, cuenta);
    insertarHistorico(mensaje(QStringLiteral("<DOBLE@x>")), {true, QStringLiteral("IP"), true}, cuenta);
    insertarHistorico(mensaje(QStringLiteral("<sola@x>")), {}, cuenta);
    ASSERT_EQ(valor(QStringLiteral("select count(*) from historico")).toInt(), 3);

    // Creating the key merges the case-only duplicates into one row, keeping the deletion mark 'S'
    // that one copy had. The unrelated row is untouched.
    asegurarClaveHistorico();
    EXPECT_EQ(valor(QStringLiteral("select count(*) from historico")).toInt(), 2);
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from historico where ID = '<doble@x>'")), QStringList{QStringLiteral("S")});
    // From now on a second insert of the message becomes its update.
    EXPECT_TRUE(insertarHistorico(mensaje(QStringLiteral("<sola@x>"), 7), {}, cuenta));
    EXPECT_EQ(valor(QStringLiteral("select count(*) from historico")).toInt(), 2);
    // NUMERO 7 shows the insert updated the existing <sola@x> row.
    EXPECT_EQ(valor(QStringLiteral("select NUMERO from historico where ID = '<sola@x>'")).toInt(), 7);
}

} // namespace
