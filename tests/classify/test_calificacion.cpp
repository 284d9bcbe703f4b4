// What the classification dialog does with a message's values, on both databases, without its window.
#include "classify/CalificacionEmail.h"

#include "spam/AyudaSpam.h"
#include "support/DialogosGuion.h"

#include <gtest/gtest.h>

namespace {

// Builds one received-mail row with every key the dialog reads: sender, display name, subject, IP,
// attachment and full header. Only ADJUNTO varies, through adjunto, so the attachment cases can
// change that one field. The IP in the Received line of DETALLE is the same as the IP field, so
// the header backs it up.
QVariantMap recibido(const QString& adjunto = {})
{
    return {{QStringLiteral("DESDE"), QStringLiteral("oferta@spam.test")},
        {QStringLiteral("DESDENOMBRE"), QStringLiteral("Ofertas Increíbles")},
        {QStringLiteral("ASUNTO"), QStringLiteral("Gane dinero")}, {QStringLiteral("IP"), QStringLiteral("81.45.12.9")},
        {QStringLiteral("ADJUNTO"), adjunto}, {QStringLiteral("DETALLE"), QStringLiteral("Received: from x (x [81.45.12.9]) by mx\r\nSubject: Gane dinero\r\n")}};
}

// Every criterion in insertion order. filasUnidas compares each row as
// "TIPO|DATO|OPERADOR|ACTIVO", as the expected lists below show.
const QString criteriosOrdenados = QStringLiteral("select TIPO, DATO, OPERADOR, ACTIVO from criteriosspam order by ID");

} // namespace

class Calificacion : public PruebaSpam {
protected:
    void TearDown() override
    {
        PruebaSpam::TearDown();
    }
    // A fresh one for each test. What the code would show ends up in registro as "kind: text"
    // lines, which the tests compare exactly.
    DialogosGuion guion;
};
// A TEST_P only runs once the fixture is instantiated; this macro supplies the parameter values
// the fixture is run with.
VELMORAN_EN_AMBOS_MOTORES(Calificacion);

TEST_P(Calificacion, AutomaticaDeUnMensajeCorriente)
{
    // Automatic mode applies the prefilled choices without a window. ADJUNTO is empty and DETALLE
    // starts ignored, so only four criteria result, all active ("S").
    abrirCalificacionEmail(recibido(), ModoCalificacion::Automatico);
    // The address and the IP start with "C" ticked: contained, not exact.
    EXPECT_EQ(filasUnidas(criteriosOrdenados),
        (QStringList{QStringLiteral("DESDE|oferta@spam.test|NO EXACTA|S"), QStringLiteral("DESDE NOMBRE|Ofertas Increíbles|EXACTA|S"),
            QStringLiteral("ASUNTO|Gane dinero|EXACTA|S"), QStringLiteral("IP|81.45.12.9|NO EXACTA|S")}));
    // An ordinary sender that is not in the trusted list produces no message at all.
    EXPECT_TRUE(guion.registro.isEmpty());
}

// An IP of local relays only starts at "Ignorar", so "Es Spam" does not make it a criterion.
TEST_P(Calificacion, IPSinDireccionPublicaEmpiezaIgnorada)
{
    // ip is the IP field as stored, which may run several addresses together with no separator.
    // spam says whether the IP row should start at Spam rather than Ignorar.
    struct Caso {
        const char* ip;
        const char* detalle;
        bool spam;
    };
    // Read across the rows, only the last two start at Spam. In both, the IP field holds an
    // address that is neither loopback nor 10.x and that also appears in a Received line. A public
    // address only in the header, or only in the field with an empty header, stays ignored.
    const Caso casos[] = {
        {"127.0.0.1127.0.0.1", "Received: from localhost (localhost [127.0.0.1])\r\n\tby mx\r\nReceived: from mx ([127.0.0.1])\r\n", false},
        {"10.0.0.1", "Received: from gw (gw [10.0.0.1]) by mx\r\n", false},
        {"127.0.0.1", "Received: from r\r\n\t(r [81.45.12.9]) by mx\r\nReceived: from mx ([127.0.0.1])\r\n", false},
        {"81.45.12.9", "", false},
        {"81.45.12.9127.0.0.1", "Received: from r\r\n\t(r [81.45.12.9]) by mx\r\nReceived: from mx ([127.0.0.1])\r\n", true},
        {"2603:10a6:20b:1::12", "Received: from a.prod.example (2603:10a6:20b:1::12) by b\r\n", true},
    };
    QStringList esperadas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ip);
        QVariantMap fila = recibido();
        fila[QStringLiteral("IP")] = QString::fromLatin1(c.ip);
        fila[QStringLiteral("DETALLE")] = QString::fromLatin1(c.detalle);
        // A new object for each case, so no row keeps the choice from the case before.
        CalificacionEmail v;
        v.prellenar(fila);
        EXPECT_EQ(v.filas[CalificacionEmail::IP].eleccion, c.spam ? EleccionCalificacion::Spam : EleccionCalificacion::Ignorar);
        // Criteria are never deleted between cases, so they build up. esperadas therefore lists
        // only the Spam cases, in the order they ran.
        abrirCalificacionEmail(fila, ModoCalificacion::Automatico);
        if (c.spam)
            esperadas << QString::fromLatin1(c.ip);
    }
    // DATO stores the whole IP field, run-together addresses included, for example
    // "81.45.12.9127.0.0.1" as a single criterion.
    EXPECT_EQ(columna(QStringLiteral("select DATO from criteriosspam where TIPO = 'IP' order by ID")), esperadas);
}

TEST_P(Calificacion, RemitenteDeConfianza)
{
    // Both values of spamQuitarEmailConfianza are tried. Each pass first empties the criteria, the
    // trusted list and registro, so one pass cannot see what the other left.
    for (const bool quitar : {true, false}) {
        SCOPED_TRACE(quitar);
        datos->ejecutar(QStringLiteral("delete from criteriosspam"));
        datos->ejecutar(QStringLiteral("delete from confianza"));
        guion.registro.clear();
        // The trusted address differs from the sender only in letter case and has a different
        // name. The reminder below still appears, so the match goes by address and ignores case.
        confianza(QStringLiteral("OFERTA@spam.test"), QStringLiteral("Otro nombre"));
        configuracion.spamQuitarEmailConfianza = quitar;
        abrirCalificacionEmail(recibido(), ModoCalificacion::Automatico);
        EXPECT_EQ(guion.registro,
            QStringList{QStringLiteral("informacion: Recuerde que esta cuenta de email pertenece al grupo de confianza.")});
        // The trusted entry is removed only when the setting is on. In both passes the sender is
        // still added as a DESDE criterion with the contains operator.
        EXPECT_EQ(valor(QStringLiteral("select count(*) from confianza")).toInt(), quitar ? 0 : 1);
        EXPECT_EQ(columna(QStringLiteral("select OPERADOR from criteriosspam where TIPO = 'DESDE'")),
            QStringList{QStringLiteral("NO EXACTA")});
        if (quitar) {
            // The removal is logged with the address in lower case, as the message has it, not as
            // the trusted entry spelled it.
            EXPECT_TRUE(sucesos().contains(QStringLiteral("Información: Eliminado email de confianza: oferta@spam.test")));
        }
    }
    // The reminder comes in the interactive mode too, before the dialog.
    guion.registro.clear();
    confianza(QStringLiteral("oferta@spam.test"));
    bool dialogo = false;
    // The callback takes the place of the window and returns a default result. When it runs,
    // registro already holds exactly one line, so the reminder comes before the dialog opens.
    abrirCalificacionEmail(recibido(), ModoCalificacion::Interactivo, [&](CalificacionEmail&) {
        EXPECT_EQ(guion.registro.size(), 1);
        dialogo = true;
        return ResultadoCalificacion{};
    });
    EXPECT_TRUE(dialogo);
}

TEST_P(Calificacion, ValoresDeLaFila)
{
    // "No comprobado", "No" and an empty value mean there is no attachment to judge, so the row
    // starts ignored. A file name, even after "No comprobado | ", starts at Spam.
    const struct {
        const char* adjunto;
        EleccionCalificacion eleccion;
    } casos[] = {
        {"No comprobado", EleccionCalificacion::Ignorar},
        {"No", EleccionCalificacion::Ignorar},
        {"", EleccionCalificacion::Ignorar},
        {"factura.pdf.exe", EleccionCalificacion::Spam},
        {"No comprobado | a.zip", EleccionCalificacion::Spam},
    };
    for (const auto& c : casos) {
        CalificacionEmail v;
        v.prellenar(recibido(QString::fromUtf8(c.adjunto)));
        // The attachment text is shown exactly as received, whatever the starting choice.
        EXPECT_EQ(v.filas[CalificacionEmail::Adjunto].texto, QString::fromUtf8(c.adjunto));
        EXPECT_EQ(v.filas[CalificacionEmail::Adjunto].eleccion, c.eleccion) << c.adjunto;
        // The Detalle row starts ignored and empty. The full header goes to detalleEx instead, so
        // only text the user puts in the box can become a criterion.
        EXPECT_EQ(v.filas[CalificacionEmail::Detalle].eleccion, EleccionCalificacion::Ignorar);
        EXPECT_TRUE(v.filas[CalificacionEmail::Detalle].texto.isEmpty());
        EXPECT_EQ(v.detalleEx, QStringLiteral("Received: from x (x [81.45.12.9]) by mx\r\nSubject: Gane dinero\r\n"));
    }
    // Empty values are ignored; a null DETALLE shows nothing.
    CalificacionEmail v;
    // A map with only DESDE and a null DETALLE: missing keys behave as empty values, and a null
    // QVariant gives an empty detalleEx.
    v.prellenar({{QStringLiteral("DESDE"), QStringLiteral("a@b.c")}, {QStringLiteral("DETALLE"), QVariant()}});
    EXPECT_EQ(v.filas[CalificacionEmail::Desde].eleccion, EleccionCalificacion::Spam);
    for (const auto f : {CalificacionEmail::DesdeNombre, CalificacionEmail::Asunto, CalificacionEmail::IP})
        EXPECT_EQ(v.filas[f].eleccion, EleccionCalificacion::Ignorar) << f;
    EXPECT_TRUE(v.detalleEx.isEmpty());

    // An "Adjunto" ignored because it was not looked at adds nothing.
    abrirCalificacionEmail(recibido(QStringLiteral("No comprobado")), ModoCalificacion::Automatico);
    // In automatic mode, an attachment row that starts ignored adds no ADJUNTO criterion.
    EXPECT_TRUE(columna(QStringLiteral("select DATO from criteriosspam where TIPO = 'ADJUNTO'")).isEmpty());
}

TEST_P(Calificacion, NoSpamQuitaLosCriteriosConSuCuenta)
{
    // Three criteria: the same subject in another case, a longer subject, and the same text under
    // DESDE. Only the first is removed, so NoSpam matches exactly, ignores case and stays within
    // its own TIPO.
    criterio(QStringLiteral("ASUNTO"), QStringLiteral("GANE DINERO"));
    criterio(QStringLiteral("ASUNTO"), QStringLiteral("gane dinero ya"));
    criterio(QStringLiteral("DESDE"), QStringLiteral("Gane dinero"));
    CalificacionEmail v;
    // Every other row is set to Ignorar, so only the Asunto row, filled in as tipo, texto,
    // eleccion and contiene, takes part.
    v.ignorarTodos();
    v.filas[CalificacionEmail::Asunto] = {QStringLiteral("ASUNTO"), QStringLiteral("Gane dinero"), EleccionCalificacion::NoSpam, true};
    const ResultadoCalificacion r = v.calificar();
    EXPECT_EQ(r.criteriosQuitados, 1);
    EXPECT_EQ(textoResultado(r), QStringLiteral("1 E-Mail clasificado: 1 criterio de spam quitado"));
    EXPECT_EQ(columna(QStringLiteral("select DATO from criteriosspam order by ID")),
        (QStringList{QStringLiteral("gane dinero ya"), QStringLiteral("Gane dinero")}));
    // A second run that matches nothing still logs a removal line, with the count 0.
    v.filas[CalificacionEmail::Asunto].texto = QStringLiteral("Sin criterio");
    v.calificar();
    EXPECT_EQ(sucesos(), (QStringList{QStringLiteral("Información: Criterios Spam eliminados: 1"),
                             QStringLiteral("Información: Criterios Spam eliminados: 0")}));
    // Marking a value as not spam never puts it on the trusted list.
    EXPECT_EQ(valor(QStringLiteral("select count(*) from confianza")).toInt(), 0);
}

TEST_P(Calificacion, UnCriterioExistenteSeQuedaComoEstaba)
{
    // An existing subject criterion, EXACTA and inactive ("N"), with the same text the row will
    // mark as Spam with contains.
    criterio(QStringLiteral("ASUNTO"), QStringLiteral("Gane dinero"), QStringLiteral("EXACTA"), QStringLiteral("N"));
    CalificacionEmail v;
    v.prellenar(recibido());
    v.ignorarTodos();
    v.filas[CalificacionEmail::Asunto].eleccion = EleccionCalificacion::Spam;
    v.filas[CalificacionEmail::Asunto].contiene = true;
    const ResultadoCalificacion r = v.calificar();
    // The existing row is neither duplicated nor updated: its operator and its inactive flag stay
    // as they were.
    EXPECT_EQ(filasUnidas(criteriosOrdenados), QStringList{QStringLiteral("ASUNTO|Gane dinero|EXACTA|N")});
    // Nothing new, and the line says so rather than staying silent.
    EXPECT_EQ(r.criteriosAnadidos, 0);
    EXPECT_TRUE(textoResultado(r).startsWith(QStringLiteral("1 E-Mail clasificado: ningún criterio de spam nuevo (ya existían)")))
        << textoResultado(r).toStdString();
}

TEST_P(Calificacion, NombreEIPDeConfianzaNoSeAnaden)
{
    // The trusted entry shares the message's display name and IP but not its address. With Desde
    // ignored, only the subject gets through while the two "no spam if trusted" settings keep
    // their default of on.
    confianza(QStringLiteral("amigo@x.es"), QStringLiteral("Ofertas Increíbles"), QStringLiteral("81.45.12.9"));
    CalificacionEmail v;
    v.prellenar(recibido());
    v.filas[CalificacionEmail::Desde].eleccion = EleccionCalificacion::Ignorar;
    v.calificar();
    EXPECT_EQ(columna(QStringLiteral("select TIPO from criteriosspam order by ID")), QStringList{QStringLiteral("ASUNTO")});
    // The score learns the message too (keyed by its header); only the criteria's notices matter here.
    EXPECT_EQ(sucesos().filter(QStringLiteral("no se ha añadido")),
        (QStringList{QStringLiteral("Información: El nombre del origen de email Ofertas Increíbles no se ha añadido a Spam por "
                                    "pertenecer a un email de Confianza"),
            QStringLiteral("Información: La IP 81.45.12.9 no se ha añadido a Spam por pertenecer a un email de Confianza")}));

    // With both settings off they are added like any other value.
    datos->ejecutar(QStringLiteral("delete from criteriosspam"));
    configuracion.spamNoSpamSiDesdeNombreConfianza = false;
    configuracion.spamNoSpamSiIPConfianza = false;
    // The same object is classified again with unchanged rows; now the name and IP are added too,
    // in row order.
    v.calificar();
    EXPECT_EQ(columna(QStringLiteral("select TIPO from criteriosspam order by ID")),
        (QStringList{QStringLiteral("DESDE NOMBRE"), QStringLiteral("ASUNTO"), QStringLiteral("IP")}));
}

TEST_P(Calificacion, SpamAntesQueNoSpamYDetalleDesdeSuCaja)
{
    // An existing IP criterion; IP marked NoSpam removes it. Desde marked NoSpam has nothing to
    // remove, and nothing else is added apart from the Detalle row.
    criterio(QStringLiteral("IP"), QStringLiteral("81.45.12.9"));
    CalificacionEmail v;
    v.prellenar(recibido());
    v.filas[CalificacionEmail::Desde].eleccion = EleccionCalificacion::NoSpam;
    v.filas[CalificacionEmail::IP].eleccion = EleccionCalificacion::NoSpam;
    v.filas[CalificacionEmail::DesdeNombre].eleccion = EleccionCalificacion::Ignorar;
    v.filas[CalificacionEmail::Asunto].eleccion = EleccionCalificacion::Ignorar;
    // The Detalle row uses the text typed in its box, not detalleEx, and is stored with the
    // contains operator.
    v.filas[CalificacionEmail::Detalle] = {QStringLiteral("DETALLE"), QStringLiteral("X-Mailer: masivo"), EleccionCalificacion::Spam, true};
    v.calificar();
    EXPECT_EQ(filasUnidas(criteriosOrdenados), QStringList{QStringLiteral("DETALLE|X-Mailer: masivo|NO EXACTA|S")});
}

TEST_P(Calificacion, BotonesDeTodos)
{
    CalificacionEmail v;
    // After invertirContiene, each row must hold the opposite of its default. So by default only
    // Desde and IP start as contains, as the automatic test also shows.
    EXPECT_EQ(v.filas[CalificacionEmail::Desde].contiene, true);
    v.invertirContiene();
    const bool esperado[] = {false, true, true, false, true, true};
    for (int i = 0; i < CalificacionEmail::numeroFilas; ++i)
        EXPECT_EQ(v.filas[static_cast<size_t>(i)].contiene, esperado[i]) << i;
    // noSpamTodos and spamTodos set every row, whatever choice it held before.
    v.noSpamTodos();
    for (const FilaCalificacion& f : v.filas)
        EXPECT_EQ(f.eleccion, EleccionCalificacion::NoSpam);
    v.spamTodos();
    for (const FilaCalificacion& f : v.filas)
        EXPECT_EQ(f.eleccion, EleccionCalificacion::Spam);
}

TEST_P(Calificacion, VaciaNoCambiaNada)
{
    // An empty-text criterion and an empty trusted entry exist already. They must survive
    // classifying an untouched object, first with its defaults and then with every row set to
    // NoSpam.
    criterio(QStringLiteral("ASUNTO"), QStringLiteral(""));
    confianza(QStringLiteral(""));
    CalificacionEmail v;
    v.calificar();
    v.noSpamTodos();
    v.calificar();
    EXPECT_EQ(valor(QStringLiteral("select count(*) from criteriosspam")).toInt(), 1);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from confianza")).toInt(), 1);
    // Rows with empty text do nothing at all: no database change and no log line.
    EXPECT_TRUE(sucesos().isEmpty());
}
