/*
 * Tests the procedures that maintain the spam criteria and the trust lists on each engine. These
 * cover adding a criterion or a trusted subject, removing criteria and trusted addresses, counting
 * trusted entries and updating a trusted address's IP. The fixture reads criteriosspam back as
 * TIPO|DATO|OPERADOR|ACTIVO in ID order, and each test compares those rows and the log entries
 * from sucesos() with what the procedure should leave. The last two tests break a table or drop a
 * column to show which procedures log a database error and carry on, and which let ErrorBaseDatos
 * reach the caller.
 */
#include "AyudaSpam.h"

#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "spam/CriteriosSpam.h"

namespace {

using namespace Qt::StringLiterals;

class CriteriosSpam_ : public PruebaSpam {
protected:
    // Rows in insertion order, joined by filasUnidas, so a test compares the whole table against
    // one list.
    QStringList criterios() const
    {
        return filasUnidas(u"select TIPO, DATO, OPERADOR, ACTIVO from criteriosspam order by ID"_s);
    }
};
VELMORAN_EN_AMBOS_MOTORES(CriteriosSpam_);

TEST_P(CriteriosSpam_, AgregarGuardaOperadorActivoYFechaDeAlta)
{
    // One second earlier, so a FECHAALTA stored without fractions of a second still does not
    // compare as earlier.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    // From the expected rows, the third flag picks EXACTA when true and NO EXACTA when false, and
    // the fifth gives ACTIVO S or N; with the fourth true the call removes instead, as
    // EliminarConAgregarIgnoraMayusculas shows.
    agregarCriterioSpam(u"oferta"_s, u"ASUNTO"_s, true, false, true);
    agregarCriterioSpam(u"10.0.0.1"_s, u"IP"_s, false, false, false);
    EXPECT_EQ(criterios(), (QStringList{u"ASUNTO|oferta|EXACTA|S"_s, u"IP|10.0.0.1|NO EXACTA|N"_s}));
    EXPECT_GE(valor(u"select min(FECHAALTA) from criteriosspam"_s).toDateTime(), antes);
    // Neither new criterion has caught anything yet, so FECHAULTIMOUSO stays null for both.
    EXPECT_EQ(valor(u"select count(*) from criteriosspam where FECHAULTIMOUSO is null"_s).toInt(), 2);
    EXPECT_TRUE(sucesos().isEmpty());
}

TEST_P(CriteriosSpam_, AgregarNoDuplicaElValorYTipo)
{
    agregarCriterioSpam(u"Oferta Única"_s, u"ASUNTO"_s, true, false, true);
    // Same value in another letter case, with another operator and flag: nothing changes.
    agregarCriterioSpam(u"OFERTA ÚNICA"_s, u"ASUNTO"_s, false, false, false);
    // The type also matches without regard to case: lower-case asunto adds nothing.
    agregarCriterioSpam(u"oferta única"_s, u"asunto"_s, false, false, false);
    // The same value of another kind is another criterion.
    agregarCriterioSpam(u"Oferta Única"_s, u"DESDE NOMBRE"_s, true, false, true);
    EXPECT_EQ(criterios(), (QStringList{u"ASUNTO|Oferta Única|EXACTA|S"_s, u"DESDE NOMBRE|Oferta Única|EXACTA|S"_s}));
}

TEST_P(CriteriosSpam_, ValorVacio)
{
    // Empty values are inserted directly through criterio, since agregarCriterioSpam neither adds
    // nor removes one.
    criterio(u"ASUNTO"_s, u""_s);
    criterio(u"DESDE"_s, u""_s);
    criterio(u"ASUNTO"_s, u"algo"_s);
    agregarCriterioSpam(u""_s, u"ASUNTO"_s, true, false, true);
    agregarCriterioSpam(u""_s, u"ASUNTO"_s, true, true, true);
    // Neither the add nor the removal with an empty value touched the table: it keeps its three
    // rows.
    EXPECT_EQ(filas(u"criteriosspam"_s), 3);
    EXPECT_TRUE(sucesos().isEmpty()) << "an empty value is not even a removal";

    // eliminarCriteriosSpam does act on an empty value: it removes the ASUNTO row with an empty
    // DATO, leaves the DESDE one, and logs the count with TYPE[value].
    eliminarCriteriosSpam(u""_s, u"ASUNTO"_s);
    EXPECT_EQ(criterios(), (QStringList{u"DESDE||EXACTA|S"_s, u"ASUNTO|algo|EXACTA|S"_s}));
    EXPECT_EQ(sucesos(), (QStringList{u"Información: Eliminadas 1 reglas Spam: ASUNTO[]"_s}));
}

TEST_P(CriteriosSpam_, EliminarConAgregarIgnoraMayusculas)
{
    criterio(u"ASUNTO"_s, u"Gran Oferta"_s, u"EXACTA"_s);
    criterio(u"ASUNTO"_s, u"GRAN OFERTA"_s, u"NO EXACTA"_s);
    criterio(u"ASUNTO"_s, u"Árbol"_s);
    criterio(u"DESDE"_s, u"gran oferta"_s);
    // Removal keeps the type and compares the value without regard to case or operator: gran
    // oferta takes both ASUNTO rows and logs 2, ÁRBOL takes Árbol and logs 1, and nada finds no
    // row but still logs 0.
    agregarCriterioSpam(u"gran oferta"_s, u"ASUNTO"_s, true, true, true);
    agregarCriterioSpam(u"ÁRBOL"_s, u"ASUNTO"_s, false, true, false);
    agregarCriterioSpam(u"nada"_s, u"ASUNTO"_s, true, true, true);
    EXPECT_EQ(criterios(), (QStringList{u"DESDE|gran oferta|EXACTA|S"_s}));
    EXPECT_EQ(sucesos(), (QStringList{u"Información: Criterios Spam eliminados: 2"_s, u"Información: Criterios Spam eliminados: 1"_s,
                             u"Información: Criterios Spam eliminados: 0"_s}));

    // With logInfoNoImportante off, the removal still takes the DESDE row but adds no log entry,
    // so three entries remain.
    configuracion.logInfoNoImportante = false;
    agregarCriterioSpam(u"gran oferta"_s, u"DESDE"_s, true, true, true);
    EXPECT_EQ(filas(u"criteriosspam"_s), 0);
    EXPECT_EQ(sucesos().size(), 3);
}

TEST_P(CriteriosSpam_, EliminarCriteriosDeUnTipoYValor)
{
    criterio(u"DESDE"_s, u"Ana@Ejemplo.es"_s);
    criterio(u"DESDE"_s, u"ana@ejemplo.es"_s, u"NO EXACTA"_s);
    criterio(u"ASUNTO"_s, u"ana@ejemplo.es"_s);
    // Both DESDE rows go whatever their case or operator, and the ASUNTO row with the same value
    // stays; the call that finds nothing logs nothing, unlike a removal through
    // agregarCriterioSpam.
    eliminarCriteriosSpam(u"ANA@EJEMPLO.ES"_s, u"DESDE"_s);
    eliminarCriteriosSpam(u"otra@ejemplo.es"_s, u"DESDE"_s);
    EXPECT_EQ(criterios(), (QStringList{u"ASUNTO|ana@ejemplo.es|EXACTA|S"_s}));
    EXPECT_EQ(sucesos(), (QStringList{u"Información: Eliminadas 2 reglas Spam: DESDE[ANA@EJEMPLO.ES]"_s}));
}

TEST_P(CriteriosSpam_, EliminarConfianza)
{
    confianza(u"Ana@Ejemplo.es"_s);
    confianza(u"otra@ejemplo.es"_s);
    // The address matches without regard to case; only a removal that found a row is logged, with
    // the address as it was passed.
    eliminarConfianza(u"ana@ejemplo.es"_s);
    eliminarConfianza(u"nadie@ejemplo.es"_s);
    EXPECT_EQ(columna(u"select EMAIL from confianza"_s), (QStringList{u"otra@ejemplo.es"_s}));
    EXPECT_EQ(sucesos(), (QStringList{u"Información: Eliminado email de confianza: ana@ejemplo.es"_s}));
}

TEST_P(CriteriosSpam_, ContarConfianza)
{
    confianza(u"ana@ejemplo.es"_s, u"José Pérez"_s, u"10.0.0.1"_s);
    confianza(u"jose@ejemplo.es"_s, u"José Pérez"_s, u"10.0.0.2"_s);
    // luis is stored with an empty name and no IP, which the empty-value cases below tell apart.
    confianza(u"luis@ejemplo.es"_s, u""_s, {});
    struct Caso {
        const char* dato;
        const char* campo;
        bool esperado;
    };
    const Caso casos[] = {
        {"José Pérez", "NOMBRE", true},
        {"JOSÉ PÉREZ", "NOMBRE", true},
        {"josé pérez", "NOMBRE", true},
        {"José", "NOMBRE", false},
        {"", "NOMBRE", true}, // luis has an empty name
        {"ANA@EJEMPLO.ES", "EMAIL", true},
        {"ana@ejemplo", "EMAIL", false},
        {"", "EMAIL", false},
        {"10.0.0.2", "IP", true},
        {"10.0.0.3", "IP", false},
        {"", "IP", false}, // a null IP is not an empty one
    };
    for (const Caso& c : casos)
        EXPECT_EQ(contarConfianza(QString::fromUtf8(c.dato), QString::fromUtf8(c.campo)), c.esperado) << c.campo << " " << c.dato;
    // ASUNTO is not a field contarConfianza looks up; the call throws ErrorVelmoran.
    EXPECT_THROW(contarConfianza(u"x"_s, u"ASUNTO"_s), ErrorVelmoran);
}

TEST_P(CriteriosSpam_, ActualizarIPSoloCuandoCambia)
{
    // Every row starts with the same old FECHACAMBIOIP, so a row whose date moved is exactly a row
    // whose IP was rewritten.
    const QDateTime antigua(QDate(2020, 3, 4), QTime(10, 11, 12));
    const auto alta = [&](const QString& email, const QVariant& ip) {
        return datos->tConfianza.insertar({{u"EMAIL"_s, email}, {u"IP"_s, ip}, {u"FECHACAMBIOIP"_s, antigua}});
    };
    alta(u"cambia@ejemplo.es"_s, u"10.0.0.1"_s);
    alta(u"igual@ejemplo.es"_s, u"10.0.0.9"_s);
    alta(u"sinip@ejemplo.es"_s, {});
    // otra shares cambia's old IP, so a change that reached rows by IP rather than by email would
    // show here.
    alta(u"otra@ejemplo.es"_s, u"10.0.0.1"_s);
    const QDateTime ahora(QDate(2026, 1, 5), QTime(23, 59, 1));
    // The email matches without regard to case; the date stored is the day of ahora at midnight,
    // 2026-01-05 00:00:00, without its time.
    actualizarIPConfianza(u"CAMBIA@ejemplo.es"_s, u"10.0.0.9"_s, ahora);
    actualizarIPConfianza(u"igual@ejemplo.es"_s, u"10.0.0.9"_s, ahora);
    // A row whose IP already equals the new one, a row with no IP and an unknown address all keep
    // their data, and none of them logs anything.
    actualizarIPConfianza(u"sinip@ejemplo.es"_s, u"10.0.0.9"_s, ahora);
    actualizarIPConfianza(u"nadie@ejemplo.es"_s, u"10.0.0.9"_s, ahora);

    QSqlQuery q = datos->consultar(u"select EMAIL, IP, FECHACAMBIOIP from confianza order by ID"_s);
    QStringList filas;
    while (q.next())
        filas << q.value(0).toString() + u'|' + q.value(1).toString() + u'|'
                + q.value(2).toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    EXPECT_EQ(filas, (QStringList{u"cambia@ejemplo.es|10.0.0.9|2026-01-05 00:00:00"_s, u"igual@ejemplo.es|10.0.0.9|2020-03-04 10:11:12"_s,
                         u"sinip@ejemplo.es||2020-03-04 10:11:12"_s, u"otra@ejemplo.es|10.0.0.1|2020-03-04 10:11:12"_s}));
    EXPECT_TRUE(sucesos().isEmpty());
}

TEST_P(CriteriosSpam_, AgregarAsuntoConfianzaUnaVez)
{
    const QDateTime ahora(QDate(2026, 2, 28), QTime(8, 30));
    agregarAsuntoConfianza(u"Reunión del lunes"_s, u"ana@ejemplo.es"_s, u"S"_s, ahora);
    agregarAsuntoConfianza(u"REUNIÓN DEL LUNES"_s, u"luis@ejemplo.es"_s, u"N"_s, ahora);
    // From the expected rows: the repeat in capitals adds nothing even from another sender with
    // another flag, the empty subject is not stored, and FECHA keeps only the day.
    agregarAsuntoConfianza(u""_s, u"luis@ejemplo.es"_s, u"S"_s, ahora);
    agregarAsuntoConfianza(u"Otra cosa"_s, u"luis@ejemplo.es"_s, u"N"_s, ahora);
    QSqlQuery q = datos->consultar(u"select ASUNTO, EMAIL, FECHA, ACTIVO from asuntoconfianza order by ID"_s);
    QStringList filas;
    while (q.next())
        filas << QStringList{q.value(0).toString(), q.value(1).toString(),
                     q.value(2).toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), q.value(3).toString()}
                     .join(u'|');
    EXPECT_EQ(filas, (QStringList{u"Reunión del lunes|ana@ejemplo.es|2026-02-28 00:00:00|S"_s,
                         u"Otra cosa|luis@ejemplo.es|2026-02-28 00:00:00|N"_s}));
}

// Values longer than their column are stored cut; they must still find their row.
TEST_P(CriteriosSpam_, ValoresMasLargosQueLaColumna)
{
    // 30 names of 21 characters joined by " | " give 30×21 + 29×3 = 717 characters, well over the
    // 250 the column keeps.
    const QString adjuntos = QStringList(30, u"factura_pendiente.zip"_s).join(u" | "_s);
    ASSERT_GT(adjuntos.size(), 250);
    agregarCriterioSpam(adjuntos, u"ADJUNTO"_s, true, false, true);
    // The repeat is recognised against the stored 250-character cut, so no second row appears.
    agregarCriterioSpam(adjuntos, u"ADJUNTO"_s, true, false, true);
    EXPECT_EQ(columna(u"select DATO from criteriosspam"_s), (QStringList{adjuntos.left(250)}));
    // Removing the upper-cased long value still reaches the cut row.
    agregarCriterioSpam(adjuntos.toUpper(), u"ADJUNTO"_s, true, true, true);
    EXPECT_EQ(filas(u"criteriosspam"_s), 0);

    // 300 ñ are cut to 250 on storage; the second add finds the cut subject, and nothing in the
    // log is an error.
    const QString asunto = QString(300, u'ñ');
    agregarAsuntoConfianza(asunto, u"ana@ejemplo.es"_s, u"S"_s, QDateTime::currentDateTime());
    agregarAsuntoConfianza(asunto, u"ana@ejemplo.es"_s, u"S"_s, QDateTime::currentDateTime());
    EXPECT_EQ(columna(u"select ASUNTO from asuntoconfianza"_s), (QStringList{asunto.left(250)}));
    EXPECT_TRUE(sucesos().filter(u"Error"_s).isEmpty()) << sucesos().join(u'\n').toStdString();
}

// Guarded steps log "prefix + class : message" under their setting and let the caller go on.
TEST_P(CriteriosSpam_, FallosRegistradosYSuperados)
{
    // ajuste points to the TConfiguracion flag that governs the case's logging, and prefijo is the
    // text expected after "Error: ".
    struct Caso {
        const char* nombre;
        std::function<void(PruebaSpam&)> romper;
        std::function<void()> llamar;
        bool TConfiguracion::*ajuste;
        QString prefijo;
    };
    const std::vector<Caso> casos = {
        {"removal", [](PruebaSpam& p) { p.romperTabla(u"criteriosspam"_s); },
            [] { agregarCriterioSpam(u"x"_s, u"ASUNTO"_s, true, true, true); }, &TConfiguracion::logErroresNoImportante,
            u"Error al eliminar criterio Spam: "_s},
        {"duplicate test", [](PruebaSpam& p) { p.romperTabla(u"criteriosspam"_s); },
            [] { agregarCriterioSpam(u"x"_s, u"ASUNTO"_s, true, false, true); }, &TConfiguracion::logErroresImportante,
            u"Error al insertar criterio de Spam: "_s},
        {"posting", [](PruebaSpam& p) { p.quitarColumna(u"criteriosspam"_s, u"FECHAALTA"_s); },
            [] { agregarCriterioSpam(u"x"_s, u"ASUNTO"_s, true, false, true); }, &TConfiguracion::logErroresImportante,
            u"Error al insertar criterio de Spam: "_s},
        {"new IP", [](PruebaSpam& p) { p.romperTabla(u"confianza"_s); },
            [] { actualizarIPConfianza(u"ana@ejemplo.es"_s, u"10.0.0.1"_s, QDateTime::currentDateTime()); },
            &TConfiguracion::logErroresImportante, u"Error al actualizar la IP del email ana@ejemplo.es de confianza: "_s},
        {"trusted subject insertion", [](PruebaSpam& p) { p.quitarColumna(u"asuntoconfianza"_s, u"FECHA"_s); },
            [] { agregarAsuntoConfianza(u"Hola"_s, u"ana@ejemplo.es"_s, u"S"_s, QDateTime::currentDateTime()); },
            &TConfiguracion::logErroresImportante, u"Error al insertar asunto confianza ana@ejemplo.es : "_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // TearDown and SetUp rebuild the database, so the previous case's broken table or missing
        // column does not carry over.
        TearDown();
        SetUp();
        c.romper(*this);
        ASSERT_NO_THROW(c.llamar());
        const QStringList s = sucesos();
        ASSERT_EQ(s.size(), 1) << s.join(u'\n').toStdString();
        // Entry shape: "Error: " + prefix + exception class + " : " + message; the size check
        // below shows a message actually follows.
        EXPECT_TRUE(s[0].startsWith(u"Error: "_s + c.prefijo + u"ErrorBaseDatos : "_s)) << s[0].toStdString();
        EXPECT_GT(s[0].size(), (u"Error: "_s + c.prefijo + u"ErrorBaseDatos : "_s).size()) << "the message follows";

        // The flag is switched off through the member pointer: the call still returns normally and
        // adds no second entry.
        configuracion.*(c.ajuste) = false;
        ASSERT_NO_THROW(c.llamar());
        EXPECT_EQ(sucesos().size(), 1) << "nothing logged with its setting off";
    }
}

// With the whole table broken these calls let ErrorBaseDatos through and log nothing.
// agregarAsuntoConfianza logs and carries on when only FECHA is missing, as the previous test
// shows, but throws here.
TEST_P(CriteriosSpam_, FallosQueLleganAlLlamador)
{
    romperTabla(u"criteriosspam"_s);
    EXPECT_THROW(eliminarCriteriosSpam(u"x"_s, u"ASUNTO"_s), ErrorBaseDatos);
    romperTabla(u"confianza"_s);
    EXPECT_THROW(eliminarConfianza(u"x"_s), ErrorBaseDatos);
    EXPECT_THROW(contarConfianza(u"x"_s, u"EMAIL"_s), ErrorBaseDatos);
    romperTabla(u"asuntoconfianza"_s);
    EXPECT_THROW(agregarAsuntoConfianza(u"x"_s, u"a@b"_s, u"S"_s, QDateTime::currentDateTime()), ErrorBaseDatos);
    EXPECT_TRUE(sucesos().isEmpty());
}

} // namespace
