/*
 * Tests the judgement of a message and what it writes along the way. This covers the trust checks
 * on sender, subject and IP, the criteria by type and operator, the order in which types are
 * tried, rule-application records and last-use dates, learning criteria from a spam message, and
 * failing look-ups. Each test builds a TDatosEmail through mensaje(), runs evaluarMensaje,
 * juzgarMensaje, comprobarSpam or aprenderDeSpam, then reads the tables back through the
 * PruebaSpam helpers and the log through sucesos(). The failure tests break a table, drop a column
 * or, on SQLite, install an authorizer. They then check the verdict, the log entry and whether
 * ErrorBaseDatos reaches the caller. One suite runs only on MariaDB and changes the server's
 * global sql_mode to show the statements still judge alike.
 */
#include "AyudaSpam.h"

#include "core/Errores.h"
#include "spam/CriteriosSpam.h"
#include "spam/EvaluacionSpam.h"
#include "support/ServidorMariaDB.h"

#include <QSqlDriver>

#include <sqlite3.h>

// Lets GoogleTest print a VeredictoSpam as spam or not spam with its quoted label when an equality
// check on verdicts fails.
void PrintTo(const VeredictoSpam& v, std::ostream* os)
{
    *os << (v.spam ? "spam " : "not spam ") << '"' << v.etiqueta.toStdString() << '"';
}

namespace {

using namespace Qt::StringLiterals;

// Expected verdicts for a trusted message and for a message no check caught.
const VeredictoSpam confiado{false, u"Confianza"_s};
const VeredictoSpam normal{false, u""_s};

class EvaluacionSpam_ : public PruebaSpam {
protected:
    TDatosEmail mensaje(const QString& desde = u"desconocido@ejemplo.es"_s, const QString& asunto = u"Sin relación alguna"_s)
    {
        TDatosEmail m;
        m.ID = u"<%1@prueba>"_s.arg(++numero_);
        m.DESDE = desde;
        m.DESDENOMBRE = u"Alguien"_s;
        m.ASUNTO = asunto;
        m.IP = u"192.0.2.1"_s;
        m.DETALLE = u"Received: from x\r\nSubject: "_s + asunto + u"\r\n"_s;
        return m;
    }
    // "IDREGLA|IDEMAIL|TIPO|OPERADOR|DATO" of every rule application.
    QStringList aplicaciones() const
    {
        return filasUnidas(u"select IDREGLA, IDEMAIL, TIPO, OPERADOR, DATO from aplicacionregla order by ID"_s);
    }
    // IDs of the criteria that have caught at least one message.
    QStringList usados() const { return columna(u"select ID from criteriosspam where FECHAULTIMOUSO is not null order by ID"_s); }

private:
    int numero_ = 0;
};
VELMORAN_EN_AMBOS_MOTORES(EvaluacionSpam_);

TEST_P(EvaluacionSpam_, FiltroApagado)
{
    confianza(u"ana@ejemplo.es"_s, u"Ana"_s, u"10.0.0.1"_s);
    configuracion.comprobarSpamActivo = false;
    TDatosEmail m = mensaje(u"ana@ejemplo.es"_s, u"Asunto nuevo"_s);
    // With the filter off nothing is judged, even with the second argument true, and neither the
    // subject nor the new IP is learnt.
    EXPECT_EQ(evaluarMensaje(m), (VeredictoSpam{false, u"No comprobado"_s}));
    EXPECT_EQ(evaluarMensaje(m, true), (VeredictoSpam{false, u"No comprobado"_s}));
    EXPECT_EQ(filas(u"asuntoconfianza"_s), 0);
    EXPECT_EQ(columna(u"select IP from confianza"_s), (QStringList{u"10.0.0.1"_s}));
}

TEST_P(EvaluacionSpam_, RemitenteDeConfianzaAnadeElAsuntoYLaIP)
{
    confianza(u"Ana@Ejemplo.es"_s, u"Ana"_s, u"10.0.0.1"_s);
    criterio(u"DESDE"_s, u"ana@ejemplo.es"_s); // trust is tested first
    TDatosEmail m = mensaje(u"ana@ejemplo.es"_s, u"Reunión del martes"_s);
    // A trusted sender's message overwrites the stored IP with its own and stores its subject,
    // active and dated today at midnight; the DESDE criterion is never reached, so no application
    // is recorded.
    EXPECT_EQ(evaluarMensaje(m), confiado);
    EXPECT_EQ(columna(u"select IP from confianza"_s), (QStringList{u"192.0.2.1"_s}));
    QSqlQuery q = datos->consultar(u"select ASUNTO, EMAIL, ACTIVO, FECHA from asuntoconfianza"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"Reunión del martes"_s);
    EXPECT_EQ(q.value(1).toString(), u"ana@ejemplo.es"_s);
    EXPECT_EQ(q.value(2).toString(), u"S"_s);
    EXPECT_EQ(q.value(3).toDateTime(), hoyALasCero());
    EXPECT_TRUE(aplicaciones().isEmpty());

    // A later message with that subject, in other letters, is trusted whoever sends it.
    EXPECT_EQ(evaluarMensaje(mensaje(u"otro@ejemplo.es"_s, u"REUNIÓN DEL MARTES"_s)), confiado);
    EXPECT_EQ(filas(u"asuntoconfianza"_s), 1);
}

TEST_P(EvaluacionSpam_, AsuntoDeConfianzaConRemitenteDesconocido)
{
    confianza(u"ana@ejemplo.es"_s, u"Ana"_s, u"10.0.0.1"_s);
    asuntoConfianza(u"Pedido nº 7"_s, u"ana@ejemplo.es"_s);
    TDatosEmail m = mensaje(u"luis@ejemplo.es"_s, u"pedido Nº 7"_s);
    // The trusted subject trusts luis, who is not on the list: ana's stored IP is untouched and no
    // new subject row is added.
    EXPECT_EQ(evaluarMensaje(m), confiado);
    EXPECT_EQ(columna(u"select IP from confianza"_s), (QStringList{u"10.0.0.1"_s}));
    EXPECT_EQ(columna(u"select EMAIL from asuntoconfianza"_s), (QStringList{u"ana@ejemplo.es"_s}));
}

TEST_P(EvaluacionSpam_, IPDeUnaCuentaDeConfianza)
{
    confianza(u"ana@ejemplo.es"_s, u"Ana"_s, u"192.0.2.1"_s);
    criterio(u"IP"_s, u"192.0.2.1"_s);
    const qint64 desde = criterio(u"DESDE"_s, u"desconocido@ejemplo.es"_s);
    TDatosEmail m = mensaje();
    // The IP criterion matches, but that IP belongs to a trusted account, so it is passed over
    // with a note, and the DESDE criterion catches the message instead.
    EXPECT_EQ(evaluarMensaje(m), (VeredictoSpam{true, u"E-Mail origen"_s}));
    EXPECT_EQ(sucesos(), (QStringList{u"Información: La IP 192.0.2.1 no se ha añadido como Spam por pertenecer a una cuenta de "
                                      "confianza: ana@ejemplo.es"_s}));
    EXPECT_EQ(aplicaciones(), (QStringList{u"%1|%2|DESDE|EXACTA|desconocido@ejemplo.es"_s.arg(desde).arg(m.ID)}));
}

// Which criterion catches which message: letter case, accents, whole value or part.
TEST_P(EvaluacionSpam_, CriteriosPorTipoYOperador)
{
    struct Caso {
        const char* tipo;
        const char* dato;
        const char* operador;
        const char* campo; // message field set to valor
        const char* valor;
        const char* etiqueta; // empty: not caught
    };
    // From these cases: EXACTA needs the whole value, so oferta misses oferta grande, while NO
    // EXACTA finds it inside Una OFERTA grande; case and accented capitals never matter; an empty
    // NO EXACTA value catches nothing.
    const Caso casos[] = {
        {"ASUNTO", "oferta", "EXACTA", "ASUNTO", "OFERTA", "Asunto"},
        {"ASUNTO", "oferta", "EXACTA", "ASUNTO", "oferta grande", ""},
        {"ASUNTO", "oferta", "NO EXACTA", "ASUNTO", "OFERTA", "Asunto"},
        {"ASUNTO", "oferta", "NO EXACTA", "ASUNTO", "Una OFERTA grande", "Asunto"},
        {"ASUNTO", "árbol ñandú", "EXACTA", "ASUNTO", "ÁRBOL ÑANDÚ", "Asunto"},
        {"ASUNTO", "ÚLTIMA OCASIÓN", "EXACTA", "ASUNTO", "última ocasión", "Asunto"},
        {"ASUNTO", "ÑANDÚ", "NO EXACTA", "ASUNTO", "el gran ñandú azul", "Asunto"},
        {"ASUNTO", "Привет", "EXACTA", "ASUNTO", "Привет", "Asunto"},
        {"ASUNTO", "привет", "NO EXACTA", "ASUNTO", "ПРИВЕТ мир", "Asunto"},
        {"ASUNTO", "straße", "EXACTA", "ASUNTO", "Straße", "Asunto"},
        {"ASUNTO", "", "NO EXACTA", "ASUNTO", "cualquier cosa", ""},
        {"IP", "203.0.113.5", "EXACTA", "IP", "203.0.113.5", "IP"},
        {"IP", "203.0.113.", "NO EXACTA", "IP", "203.0.113.77", "IP"},
        {"DESDE", "Spam@Ejemplo.com", "EXACTA", "DESDE", "spam@ejemplo.COM", "E-Mail origen"},
        {"DESDE", "@ejemplo.com", "NO EXACTA", "DESDE", "quien@EJEMPLO.com", "E-Mail origen"},
        {"ADJUNTO", "factura.exe", "NO EXACTA", "ADJUNTO", "leeme.txt | FACTURA.EXE", "Adjunto"},
        {"ADJUNTO", "leeme.txt | factura.exe", "EXACTA", "ADJUNTO", "LEEME.TXT | FACTURA.EXE", "Adjunto"},
        {"DESDE NOMBRE", "Señor Ganador", "EXACTA", "DESDENOMBRE", "SEÑOR GANADOR", "Desde (nombre)"},
        {"DETALLE", "X-Mailer: MassMail", "NO EXACTA", "DETALLE", "Received: a\r\nx-mailer: massmail 2\r\n", "Detalle"},
        {"DETALLE", "X-Mailer", "EXACTA", "DETALLE", "Received: a\r\nX-Mailer: b\r\n", ""},
        // A criterion of one kind does not catch another field.
        {"DESDE", "oferta", "NO EXACTA", "ASUNTO", "oferta del día", ""},
    };
    configuracion.spamMinCaracteresAsunto = 0; // short subjects are tested too
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipo) + " " + c.operador + " [" + c.dato + "] in " + c.campo + " [" + c.valor + "]");
        // Each case keeps only its own criterion and no applications, so any catch and record can
        // only come from it.
        datos->ejecutar(u"delete from criteriosspam"_s);
        datos->ejecutar(u"delete from aplicacionregla"_s);
        const qint64 id = criterio(QString::fromUtf8(c.tipo), QString::fromUtf8(c.dato), QString::fromUtf8(c.operador));
        // Every field starts with a value no case's criterion matches; then only the named field
        // receives valor.
        TDatosEmail m = mensaje(u"nadie@otro.org"_s, u"nada que ver"_s);
        m.IP = u"198.51.100.1"_s;
        m.DESDENOMBRE = u"Nadie"_s;
        m.DETALLE = u"Received: nada\r\n"_s;
        const QString campo = QString::fromUtf8(c.campo);
        const QString v = QString::fromUtf8(c.valor);
        (campo == u"ASUNTO"_s ? m.ASUNTO : campo == u"IP"_s ? m.IP : campo == u"DESDE"_s ? m.DESDE
                : campo == u"ADJUNTO"_s ? m.ADJUNTO : campo == u"DESDENOMBRE"_s ? m.DESDENOMBRE : m.DETALLE) = v;
        const QString etiqueta = QString::fromUtf8(c.etiqueta);
        // An empty etiqueta means not spam, and then neither an application nor a last use may be
        // written; otherwise exactly one of each.
        EXPECT_EQ(evaluarMensaje(m), (VeredictoSpam{!etiqueta.isEmpty(), etiqueta}));
        EXPECT_EQ(aplicaciones().size(), etiqueta.isEmpty() ? 0 : 1);
        EXPECT_EQ(usados(), etiqueta.isEmpty() ? QStringList{} : QStringList{QString::number(id)});
    }
}

TEST_P(EvaluacionSpam_, CriteriosRetenidosVenLoQueCambiaElPrograma)
{
    // A check keeps the non-exact criteria; the program's own changes meanwhile count at once.
    CriteriosRetenidos retenidos;
    // Every call shares retenidos, so the non-exact criteria are read once and kept between
    // checks.
    const auto spam = [&](const QString& asunto) { return evaluarMensaje(mensaje(u"a@b.es"_s, asunto), false, &retenidos).spam; };
    criterio(u"ASUNTO"_s, u"oferta"_s, u"NO EXACTA"_s);
    EXPECT_TRUE(spam(u"Una oferta única"_s));
    EXPECT_FALSE(spam(u"Un regalo para usted"_s));
    // Added through the program, so the kept criteria see it at once.
    agregarCriterioSpam(u"regalo"_s, u"ASUNTO"_s, false, false, true);
    EXPECT_TRUE(spam(u"Un regalo para usted"_s));
    eliminarCriteriosSpam(u"oferta"_s, u"ASUNTO"_s);
    EXPECT_FALSE(spam(u"Una oferta única"_s));
    // A change made behind the program's back is not seen by the check that keeps them.
    criterio(u"ASUNTO"_s, u"rebaja"_s, u"NO EXACTA"_s);
    EXPECT_FALSE(spam(u"Gran rebaja"_s));
    // Without the kept set the check reads the table afresh, and the criterion added directly
    // catches.
    EXPECT_TRUE(evaluarMensaje(mensaje(u"a@b.es"_s, u"Gran rebaja"_s)).spam);
}

TEST_P(EvaluacionSpam_, ElJuicioLlevaElCriterioQueLoHizo)
{
    criterio(u"DESDE"_s, u"malo@spam.biz"_s, u"EXACTA"_s);
    // juzgarMensaje returns the verdict together with the criterion that caught, in captura.
    const JuicioSpam spam = juzgarMensaje(mensaje(u"malo@spam.biz"_s, u"Hola"_s));
    EXPECT_TRUE(spam.veredicto.spam);
    EXPECT_EQ(spam.captura.tipo, u"DESDE"_s);
    EXPECT_EQ(spam.captura.dato, u"malo@spam.biz"_s);
    // Each judgement starts with nothing caught.
    EXPECT_TRUE(juzgarMensaje(mensaje(u"bueno@ejemplo.es"_s, u"Hola"_s)).captura.idEmail.isEmpty());
}

TEST_P(EvaluacionSpam_, SoloSeRegistraLaCapturaExacta)
{
    // Stored in other letters: the record copies the criterion as it is stored.
    const qint64 noExacta = criterio(u"asunto"_s, u"premio"_s, u"no exacta"_s);
    const qint64 exacta = criterio(u"ASUNTO"_s, u"Premio Seguro"_s, u"EXACTA"_s);
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    TDatosEmail m = mensaje(u"x@y.z"_s, u"PREMIO SEGURO"_s);
    // Both criteria match PREMIO SEGURO, yet only the exact one is recorded and marked as used:
    // the exact criteria are tried first.
    EXPECT_EQ(evaluarMensaje(m), (VeredictoSpam{true, u"Asunto"_s}));
    EXPECT_EQ(aplicaciones(), (QStringList{u"%1|%2|ASUNTO|EXACTA|Premio Seguro"_s.arg(exacta).arg(m.ID)}));
    EXPECT_EQ(usados(), (QStringList{QString::number(exacta)}));
    EXPECT_GE(valor(u"select FECHAULTIMOUSO from criteriosspam where ID = ?"_s, {exacta}).toDateTime(), antes);
    EXPECT_GE(valor(u"select FECHAULTIMA from aplicacionregla"_s).toDateTime(), antes);

    TDatosEmail otro = mensaje(u"x@y.z"_s, u"Un premio para usted"_s);
    EXPECT_EQ(evaluarMensaje(otro), (VeredictoSpam{true, u"Asunto"_s}));
    // The record copies TIPO and OPERADOR as stored, in lower case.
    EXPECT_EQ(aplicaciones().last(), u"%1|%2|asunto|no exacta|premio"_s.arg(noExacta).arg(otro.ID));
    EXPECT_EQ(usados(), (QStringList{QString::number(noExacta), QString::number(exacta)}));
}

// Each pass deletes the type that caught, so the labels come out in the order the types are tried:
// IP, sender, subject, attachment, sender name, detail; the seventh pass finds nothing.
TEST_P(EvaluacionSpam_, OrdenDeLasPruebas)
{
    criterio(u"DETALLE"_s, u"Received"_s, u"NO EXACTA"_s);
    criterio(u"DESDE NOMBRE"_s, u"Alguien"_s);
    criterio(u"ASUNTO"_s, u"Sin relación alguna"_s);
    criterio(u"DESDE"_s, u"desconocido@ejemplo.es"_s);
    criterio(u"IP"_s, u"192.0.2.1"_s);
    TDatosEmail m = mensaje();
    m.ADJUNTO = u"a.exe"_s;
    criterio(u"ADJUNTO"_s, u"a.exe"_s);
    const char* esperadas[] = {"IP", "E-Mail origen", "Asunto", "Adjunto", "Desde (nombre)", "Detalle", ""};
    const char* tipos[] = {"IP", "DESDE", "ASUNTO", "ADJUNTO", "DESDE NOMBRE", "DETALLE"};
    for (int i = 0; i < 7; ++i) {
        const QString e = QString::fromUtf8(esperadas[i]);
        EXPECT_EQ(evaluarMensaje(m), (VeredictoSpam{!e.isEmpty(), e}));
        if (i < 6)
            datos->ejecutar(u"delete from criteriosspam where TIPO = ?"_s, {QString::fromUtf8(tipos[i])});
    }
    // Six catches by six different criteria of the same message give six application rows.
    EXPECT_EQ(filas(u"aplicacionregla"_s), 6);
}

// With deletion off a caught message is judged again at every check: its record stays one row.
TEST_P(EvaluacionSpam_, UnaCapturaRepetidaSoloMueveLaFecha)
{
    const qint64 premio = criterio(u"ASUNTO"_s, u"Premio Seguro"_s);
    const qint64 remitente = criterio(u"DESDE"_s, u"x@y.z"_s);
    TDatosEmail m = mensaje(u"otro@y.z"_s, u"Premio Seguro"_s);
    EXPECT_TRUE(evaluarMensaje(m).spam);
    EXPECT_TRUE(evaluarMensaje(m).spam);
    // Judging the same message twice leaves one application row for the criterion.
    EXPECT_EQ(aplicaciones(), (QStringList{u"%1|%2|ASUNTO|EXACTA|Premio Seguro"_s.arg(premio).arg(m.ID)}));

    // Calls registrarAplicacionRegla directly with fixed dates in 2030, so the update rule is seen
    // apart from the judgement.
    const auto registrar = [&](qint64 regla, const QString& id, int mes) {
        registrarAplicacionRegla(regla, id, u"EXACTA"_s, u"ASUNTO"_s, u"d"_s, QDateTime(QDate(2030, mes, 1), QTime(12, 0)));
    };
    const auto fechas = [&] {
        QStringList r;
        QSqlQuery q = datos->consultar(u"select IDREGLA, FECHAULTIMA from aplicacionregla where IDEMAIL = '<m@x>' order by ID"_s);
        while (q.next())
            r << q.value(0).toString() + u'|' + q.value(1).toDateTime().toString(u"yyyy-MM"_s);
        return r;
    };
    registrar(premio, u"<m@x>"_s, 3);
    registrar(remitente, u"<m@x>"_s, 4);
    registrar(premio, u"<M@X>"_s, 5); // the identifier compares as everywhere else
    registrar(premio, u"<m@x>"_s, 2); // a workstation whose clock is behind moves nothing back
    // The premio row holds May, the later call dated February did not move it back, and the
    // sender's row keeps April: one row per rule and message.
    EXPECT_EQ(fechas(), (QStringList{u"%1|2030-05"_s.arg(premio), u"%1|2030-04"_s.arg(remitente)}));
    // The last catch is the latest one, not the newest row.
    EXPECT_EQ(capturaRegistrada(u"<m@x>"_s).idRegla, premio);
    EXPECT_TRUE(sucesos().isEmpty()) << sucesos().join(u'\n').toStdString();
}

TEST_P(EvaluacionSpam_, LongitudMinimaDelAsunto)
{
    criterio(u"ASUNTO"_s, u"seis_6"_s);
    criterio(u"ASUNTO"_s, u"siete_7"_s);
    criterio(u"ASUNTO"_s, u"ñññ"_s);
    criterio(u"ASUNTO"_s, u""_s);
    struct Caso {
        int minimo;
        const char* asunto;
        bool spam;
    };
    // A subject is tested only when it has more characters than the minimum, and a minimum of 0
    // tests every subject. At 6, seis_6 (6) is skipped and siete_7 (7) caught; ÑÑÑ (3 characters,
    // 6 UTF-8 bytes) passes 2 but ñññ fails 3, so characters count, not bytes.
    const Caso casos[] = {{6, "seis_6", false}, {6, "siete_7", true}, {6, "", false}, {0, "seis_6", true}, {0, "", true},
        {2, "ÑÑÑ", true}, {3, "ñññ", false}};
    for (const Caso& c : casos) {
        configuracion.spamMinCaracteresAsunto = c.minimo;
        TDatosEmail m = mensaje(u"x@y.z"_s, QString::fromUtf8(c.asunto));
        EXPECT_EQ(evaluarMensaje(m), c.spam ? (VeredictoSpam{true, u"Asunto"_s}) : normal) << c.minimo << " [" << c.asunto << "]";
    }
}

TEST_P(EvaluacionSpam_, MensajeEnBlanco)
{
    TDatosEmail blanco = mensaje(u""_s, u""_s);
    blanco.DESDENOMBRE.clear();
    // A message with empty sender, subject and sender name is spam only while
    // spamSiAsuntoRemitenteBlanco is on, and a sender name alone makes it not blank.
    EXPECT_EQ(evaluarMensaje(blanco), normal);
    configuracion.spamSiAsuntoRemitenteBlanco = true;
    EXPECT_EQ(evaluarMensaje(blanco), (VeredictoSpam{true, u"Sin datos"_s}));
    TDatosEmail conNombre = blanco;
    conNombre.DESDENOMBRE = u"x"_s;
    EXPECT_EQ(evaluarMensaje(conNombre), normal);
    criterio(u"DETALLE"_s, u"received"_s, u"NO EXACTA"_s);
    // With a criterion that matches, the blank message gets that criterion's label rather than Sin
    // datos.
    EXPECT_EQ(evaluarMensaje(blanco), (VeredictoSpam{true, u"Detalle"_s}));

    // A header the server never handed over is no blank message: it is not judged at all.
    const int aplicadas = filas(u"aplicacionregla"_s);
    TDatosEmail sinLeer = blanco;
    sinLeer.sinLeer = true;
    EXPECT_EQ(evaluarMensaje(sinLeer), (VeredictoSpam{false, u"No comprobado"_s}));
    EXPECT_EQ(evaluarMensaje(sinLeer, true), (VeredictoSpam{false, u"No comprobado"_s}));
    EXPECT_EQ(filas(u"aplicacionregla"_s), aplicadas);
}

TEST_P(EvaluacionSpam_, EntradasInactivasNoCuentan)
{
    // The flag compares without regard to case on every backend, as MySQL compares it.
    for (const QString& inactivo : {u"N"_s, u"n"_s}) {
        SCOPED_TRACE(inactivo.toStdString());
        // Each pass empties the tables, the log among them, so the lower-case flag starts clean.
        for (const QString& tabla : {u"confianza"_s, u"asuntoconfianza"_s, u"criteriosspam"_s, u"aplicacionregla"_s, u"log"_s})
            datos->ejecutar(u"delete from "_s + tabla);
        confianza(u"ana@ejemplo.es"_s, u"Ana"_s, u"10.9.9.9"_s, inactivo);
        confianza(u"ip@ejemplo.es"_s, u"Ip"_s, u"192.0.2.1"_s, inactivo);
        asuntoConfianza(u"Asunto de confianza"_s, u"ana@ejemplo.es"_s, inactivo);
        EXPECT_EQ(evaluarMensaje(mensaje(u"ana@ejemplo.es"_s, u"otro asunto"_s)), normal);
        EXPECT_EQ(evaluarMensaje(mensaje(u"luis@ejemplo.es"_s, u"Asunto de confianza"_s)), normal);
        // The inactive trusted address learnt no subject: the table keeps only the row added
        // above.
        EXPECT_EQ(filas(u"asuntoconfianza"_s), 1);

        criterio(u"ASUNTO"_s, u"Asunto de confianza"_s, u"EXACTA"_s, inactivo);
        criterio(u"ASUNTO"_s, u"confianza"_s, u"NO EXACTA"_s, inactivo);
        EXPECT_EQ(evaluarMensaje(mensaje(u"luis@ejemplo.es"_s, u"Asunto de confianza"_s)), normal);

        // An inactive trusted address does not shield its IP either.
        criterio(u"IP"_s, u"192.0.2.1"_s);
        // The IP is not shielded by the inactive account that holds it, so the IP criterion
        // catches without any note.
        EXPECT_EQ(evaluarMensaje(mensaje()), (VeredictoSpam{true, u"IP"_s}));
        EXPECT_TRUE(sucesos().isEmpty());
        EXPECT_EQ(filas(u"aplicacionregla"_s), 1);
    }
}

TEST_P(EvaluacionSpam_, ServidorDeConfianza)
{
    criterio(u"DESDE"_s, u"desconocido@ejemplo.es"_s);
    TDatosEmail m = mensaje();
    // With the second argument true the message is trusted in spite of the DESDE criterion, and no
    // application is recorded; the same message with false is caught.
    EXPECT_EQ(evaluarMensaje(m, true), confiado);
    EXPECT_EQ(filas(u"asuntoconfianza"_s), 0) << "the lists are updated for trusted senders only";
    EXPECT_EQ(filas(u"aplicacionregla"_s), 0);
    EXPECT_EQ(evaluarMensaje(m, false), (VeredictoSpam{true, u"E-Mail origen"_s}));

    confianza(u"ana@ejemplo.es"_s, u"Ana"_s, u"10.0.0.1"_s);
    EXPECT_EQ(evaluarMensaje(mensaje(u"ana@ejemplo.es"_s, u"Hola"_s), true), confiado);
    // A trusted server still learns the subject and IP when the sender is on the trust list.
    EXPECT_EQ(columna(u"select ASUNTO from asuntoconfianza"_s), (QStringList{u"Hola"_s}));
    EXPECT_EQ(columna(u"select IP from confianza"_s), (QStringList{u"192.0.2.1"_s}));
}

TEST_P(EvaluacionSpam_, AprenderDeSpam)
{
    // jefe's name equals the spam's sender name apart from case, which keeps it from being learnt
    // while spamNoSpamSiDesdeNombreConfianza is on.
    confianza(u"jefe@ejemplo.es"_s, u"José Pérez"_s);
    TDatosEmail m = mensaje(u"spam@ejemplo.com"_s, u"Gane dinero"_s);
    m.IP = u"81.45.12.9"_s;
    m.DETALLE = u"Received: from a (a [81.45.12.9]) by b\r\nReceived: from c\r\n (c [212.4.96.7]) by d\r\n"_s;
    m.DESDENOMBRE = u"JOSÉ PÉREZ"_s;
    m.ADJUNTO = u"a.exe | b.scr"_s;
    configuracion.anadirIPSiSpam = configuracion.anadirDesdeSiSpam = configuracion.anadirDesdeNombreSiSpam = true;
    configuracion.anadirAsuntoSiSpam = configuracion.anadirAdjuntoSiSpam = true;
    configuracion.spamMinCaracteresAsunto = 50; // does not apply to learning
    aprenderDeSpam(m);
    // Learning twice stores each criterion once, but the note about the trusted name is logged on
    // each call.
    aprenderDeSpam(m);
    const auto aprendidos = [&] {
        return filasUnidas(u"select TIPO, DATO, OPERADOR, ACTIVO from criteriosspam order by ID"_s);
    };
    // Learnt criteria are EXACTA and active, each holding its field's value whole.
    EXPECT_EQ(aprendidos(), (QStringList{u"IP|81.45.12.9|EXACTA|S"_s, u"DESDE|spam@ejemplo.com|EXACTA|S"_s,
                                u"ASUNTO|Gane dinero|EXACTA|S"_s, u"ADJUNTO|a.exe | b.scr|EXACTA|S"_s}));
    const QString nota = u"Información: El nombre del origen de email JOSÉ PÉREZ no se ha añadido a Spam por pertenecer a un email de Confianza"_s;
    EXPECT_EQ(sucesos(), (QStringList{nota, nota}));

    configuracion.spamNoSpamSiDesdeNombreConfianza = false;
    configuracion.activarReglaAutomatica = false;
    m.IP = u"81.45.12.9212.4.96.7"_s; // the address on the continuation line counts too
    // With the name shield off the sender name is learnt too, and with activarReglaAutomatica off
    // the new criteria are stored inactive; the values stored before are not added again.
    aprenderDeSpam(m);
    EXPECT_EQ(aprendidos().mid(4), (QStringList{u"IP|81.45.12.9212.4.96.7|EXACTA|N"_s, u"DESDE NOMBRE|JOSÉ PÉREZ|EXACTA|N"_s}));
}

// Local relays' addresses are in nearly every message: an IP with no public address is never learnt.
TEST_P(EvaluacionSpam_, AprenderIPSoloConDireccionPublica)
{
    struct Caso {
        const char* ip;
        const char* detalle;
        bool aprendida;
    };
    const Caso casos[] = {
        {"127.0.0.1127.0.0.1", "Received: from localhost (localhost [127.0.0.1])\r\n\tby mx\r\nReceived: from mx ([127.0.0.1])\r\n", false},
        {"192.168.1.2010.0.0.1", "Received: from pc (pc [192.168.1.20]) by gw\r\nReceived: from gw (gw [10.0.0.1]) by mx\r\n", false},
        // Read before folded lines counted: the outside address is in the header, not in the value.
        {"127.0.0.1", "Received: from mail.remoto.example\r\n\t(mail.remoto.example [81.45.12.9])\r\n\tby mx\r\n"
                      "Received: from localhost ([127.0.0.1]) by mx\r\n", false},
        {"81.45.12.9", "", false}, // no header to tell it by
        {"81.45.12.9127.0.0.1", "Received: from r (r [81.45.12.9]) by mx\r\nReceived: from mx ([127.0.0.1]) by x\r\n", true},
        {"2603:10a6:20b:1::12", "Received: from a.prod.example (2603:10a6:20b:1::12) by b\r\n", true},
    };
    // Each case's outcome goes either to the expected criteria or to the expected notes, in case
    // order.
    configuracion.anadirIPSiSpam = true;
    QStringList esperados;
    QStringList notas;
    for (const Caso& c : casos) {
        TDatosEmail m = mensaje();
        m.IP = QString::fromLatin1(c.ip);
        m.DETALLE = QString::fromLatin1(c.detalle);
        aprenderDeSpam(m);
        (c.aprendida ? esperados : notas) << (c.aprendida ? u"IP|"_s + m.IP : u"Información: La IP "_s + m.IP
                + u" no se ha añadido a Spam por no contener ninguna dirección pública"_s);
    }
    // A public address in the header alone, or in the value with no header, is not enough: the
    // value and DETALLE are read together.
    EXPECT_EQ(filasUnidas(u"select TIPO, DATO from criteriosspam order by ID"_s), esperados);
    EXPECT_EQ(sucesos(), notas);
}

TEST_P(EvaluacionSpam_, AprenderSinAjustesNiValores)
{
    TDatosEmail m = mensaje(u"spam@ejemplo.com"_s, u"Gane dinero"_s);
    aprenderDeSpam(m);
    // With every learning setting off nothing is stored; with them on, an empty message gives no
    // value to learn and logs nothing.
    EXPECT_EQ(filas(u"criteriosspam"_s), 0);
    configuracion.anadirIPSiSpam = configuracion.anadirDesdeSiSpam = configuracion.anadirDesdeNombreSiSpam = true;
    configuracion.anadirAsuntoSiSpam = configuracion.anadirAdjuntoSiSpam = true;
    aprenderDeSpam(TDatosEmail{});
    EXPECT_EQ(filas(u"criteriosspam"_s), 0);
    EXPECT_TRUE(sucesos().isEmpty());
}

// A value longer than its column: what is learned from it catches it again.
TEST_P(EvaluacionSpam_, LoAprendidoDeUnValorLargoLoVuelveACoger)
{
    configuracion.anadirAdjuntoSiSpam = true;
    TDatosEmail m = mensaje();
    // The attachment list is 717 characters, longer than the column; the learnt criterion is cut,
    // yet the same list in lower case is caught as an Adjunto.
    m.ADJUNTO = QStringList(30, u"Factura_Pendiente.zip"_s).join(u" | "_s);
    aprenderDeSpam(m);
    m.ADJUNTO = m.ADJUNTO.toLower();
    EXPECT_EQ(evaluarMensaje(m), (VeredictoSpam{true, u"Adjunto"_s}));

    TDatosEmail largo = mensaje(u"ana@ejemplo.es"_s, QString(300, u'é'));
    confianza(u"ana@ejemplo.es"_s);
    // A 300-character subject from a trusted sender is stored cut; the same subject in capitals
    // from an unknown sender is still trusted.
    EXPECT_EQ(evaluarMensaje(largo), confiado);
    EXPECT_EQ(evaluarMensaje(mensaje(u"luis@ejemplo.es"_s, QString(300, u'É'))), confiado);
}

// One failure case: tipo is the check passed to comprobarSpam, and llegaAlLlamador says whether
// ErrorBaseDatos escapes.
struct Fallo {
    const char* nombre;
    std::function<void(PruebaSpam&)> romper;
    const char* tipo;
    const char* prefijo; // "": nothing logged
    bool llegaAlLlamador;
    bool resultado; // when it does not
};

class FallosEvaluacion_ : public EvaluacionSpam_ {};
VELMORAN_EN_AMBOS_MOTORES(FallosEvaluacion_);

// Every case lets ErrorBaseDatos reach the caller. A failed look-up is logged under
// logErroresImportante with its check's prefix; a failure writing the application record or the
// last use logs nothing.
TEST_P(FallosEvaluacion_, CadaConsultaSegunSuTabla)
{
    const Fallo casos[] = {
        {"trusted address", [](PruebaSpam& p) { p.romperTabla(u"confianza"_s); }, "CONFIANZA",
            "Error al comprobar Spam (Confianza): ", true, false},
        {"trusted subject", [](PruebaSpam& p) { p.romperTabla(u"asuntoconfianza"_s); }, "CONFIANZAASUNTO",
            "Error al comprobar Spam (Confianza - Asunto): ", true, false},
        {"trusted IP", [](PruebaSpam& p) { p.romperTabla(u"confianza"_s); }, "IP", "Error al comprobar Spam (Spam - IP): ", true,
            false},
        {"exact criteria", [](PruebaSpam& p) { p.romperTabla(u"criteriosspam"_s); }, "ASUNTO", "Error al comprobar Spam: ", true,
            false},
        {"rule application", [](PruebaSpam& p) {
             p.criterio(u"ASUNTO"_s, u"x"_s);
             p.romperTabla(u"aplicacionregla"_s);
         }, "ASUNTO", "", true, false},
        {"rule application after a non-exact catch", [](PruebaSpam& p) {
             p.criterio(u"ASUNTO"_s, u"x"_s, u"NO EXACTA"_s);
             p.romperTabla(u"aplicacionregla"_s);
         }, "ASUNTO", "", true, false},
        {"last use", [](PruebaSpam& p) {
             p.criterio(u"ASUNTO"_s, u"x"_s, u"NO EXACTA"_s);
             p.quitarColumna(u"criteriosspam"_s, u"FECHAULTIMOUSO"_s);
         }, "ASUNTO", "", true, false},
    };
    for (const Fallo& c : casos) {
        // Each case runs with the setting on and off; TearDown and SetUp give each run a sound
        // database.
        for (bool registrar : {true, false}) {
            SCOPED_TRACE(std::string(c.nombre) + (registrar ? " logged" : " not logged"));
            TearDown();
            SetUp();
            configuracion.logErroresImportante = registrar;
            c.romper(*this);
            const QString tipo = QString::fromUtf8(c.tipo);
            if (c.llegaAlLlamador)
                EXPECT_THROW(comprobarSpam(tipo, u"x"_s, u"<id>"_s), ErrorBaseDatos);
            else
                EXPECT_EQ(comprobarSpam(tipo, u"x"_s, u"<id>"_s), c.resultado);
            const QString prefijo = QString::fromUtf8(c.prefijo);
            const QStringList s = sucesos();
            if (prefijo.isEmpty() || !registrar) {
                EXPECT_TRUE(s.isEmpty()) << s.join(u'\n').toStdString();
            } else {
                ASSERT_EQ(s.size(), 1);
                EXPECT_TRUE(s[0].startsWith(u"Error: "_s + prefijo + u"ErrorBaseDatos : "_s)) << s[0].toStdString();
            }
        }
    }
}

// One policy for any look-up a judgement needs: whichever fails, the message is not judged
// (never spam, never deleted), the failure is logged and the caller is told why.
TEST_P(FallosEvaluacion_, UnaConsultaQueFallaDejaElMensajeSinJuzgar)
{
    const struct {
        const char* tabla;
        const char* prefijo;
    } casos[] = {
        {"confianza", "Error al comprobar Spam (Confianza): "},
        {"asuntoconfianza", "Error al comprobar Spam (Confianza - Asunto): "},
        {"criteriosspam", "Error al comprobar Spam: "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tabla);
        TearDown();
        SetUp();
        // This criterion would catch mensaje()'s default sender, so the expected not-spam verdict
        // shows the judgement stopped at the failed look-up.
        criterio(u"DESDE"_s, u"desconocido@ejemplo.es"_s);
        romperTabla(QString::fromLatin1(c.tabla));
        const JuicioSpam j = juzgarMensaje(mensaje());
        EXPECT_EQ(j.veredicto, (VeredictoSpam{false, u"No comprobado"_s, -1, false}));
        // falloConsulta carries the same prefixed text that is logged, for the caller to report.
        EXPECT_TRUE(j.falloConsulta.startsWith(QString::fromUtf8(c.prefijo))) << j.falloConsulta.toStdString();
        const QStringList s = sucesos();
        ASSERT_EQ(s.size(), 1) << s.join(u'\n').toStdString();
        EXPECT_TRUE(s[0].startsWith(u"Error: "_s + QString::fromUtf8(c.prefijo)));
        EXPECT_EQ(filas(u"aplicacionregla"_s), 0);
    }
    // Learning is no judgement: its failure still reaches the check.
    configuracion.anadirDesdeNombreSiSpam = true;
    romperTabla(u"confianza"_s);
    // Learning the sender name reads the trust list, as AprenderDeSpam shows, so with confianza
    // broken the error escapes.
    EXPECT_THROW(aprenderDeSpam(mensaje()), ErrorBaseDatos);
}

// The non-exact fetch cannot be broken apart from the exact one through the schema;
// on SQLite an authorizer refuses the second read of the criteria.
int negarSegundaLectura(void* contador, int accion, const char*, const char*, const char*, const char*)
{
    // Counts the SELECT statements SQLite asks about on this connection. From the second one on it
    // denies every column read, so the first read of the criteria compiles and the next fails.
    int& selects = *static_cast<int*>(contador);
    if (accion == SQLITE_SELECT)
        ++selects;
    return accion == SQLITE_READ && selects >= 2 ? SQLITE_DENY : SQLITE_OK;
}

class FalloNoExactas : public PruebaSpam {};
// Only on SQLite, since the authorizer is an SQLite library call.
INSTANTIATE_TEST_SUITE_P(Motores, FalloNoExactas, ::testing::Values(MotorBD::SQLite),
    [](const ::testing::TestParamInfo<MotorBD>&) { return std::string("SQLite"); });

TEST_P(FalloNoExactas, RegistradoYSinCaptura)
{
    criterio(u"ASUNTO"_s, u"x"_s, u"NO EXACTA"_s);
    const QVariant h = datos->bd().driver()->handle();
    // The Qt SQLite driver's handle is a QVariant holding the sqlite3 pointer, read out here to
    // install the authorizer.
    sqlite3* bd = *static_cast<sqlite3* const*>(h.constData());
    int selects = 0;
    sqlite3_set_authorizer(bd, negarSegundaLectura, &selects);
    // The exact criteria are read; the non-exact read is denied, so the check throws, logs once
    // under the general prefix and records no application.
    EXPECT_THROW(comprobarSpam(u"ASUNTO"_s, u"x"_s, u"<id>"_s), ErrorBaseDatos);
    // Removed before the tables are read back, since the helpers' own selects would be denied as
    // well.
    sqlite3_set_authorizer(bd, nullptr, nullptr);
    // Two selects show the denial struck the second read and no further statement was compiled.
    EXPECT_EQ(selects, 2);
    const QStringList s = sucesos();
    ASSERT_EQ(s.size(), 1);
    EXPECT_TRUE(s[0].startsWith(u"Error: Error al comprobar Spam: ErrorBaseDatos : "_s)) << s[0].toStdString();
    EXPECT_EQ(filas(u"aplicacionregla"_s), 0);
}

// A server given another sql_mode (in its settings, for every client) reads the program's
// statements as its defaults would: the same verdicts and rows as on SQLite.
class ModosDelServidor : public EvaluacionSpam_ {};
INSTANTIATE_TEST_SUITE_P(Motores, ModosDelServidor, ::testing::Values(MotorBD::MySQL),
    [](const ::testing::TestParamInfo<MotorBD>&) { return std::string("MariaDB"); });

TEST_P(ModosDelServidor, CriteriosYConfianzaJuzganComoEnSQLite)
{
    ServidorMariaDB& servidor = ServidorMariaDB::instancia();
    // Restores the global sql_mode read before the loop when the test leaves, even through a
    // failed ASSERT.
    struct Restaurar {
        ServidorMariaDB& s;
        QString modo;
        ~Restaurar() { s.administrar(u"SET GLOBAL sql_mode = '%1'"_s.arg(modo)); }
    } restaurar{servidor, valor(u"select @@GLOBAL.sql_mode"_s).toString()};
    for (const char* modo : {"ANSI_QUOTES", "ANSI", "ORACLE"}) {
        SCOPED_TRACE(modo);
        // SET GLOBAL reaches only connections opened afterwards, so each mode opens a new Tmd and
        // points md at it.
        servidor.administrar(u"SET GLOBAL sql_mode = '%1'"_s.arg(QLatin1String(modo)));
        datos = std::make_unique<Tmd>();
        md = datos.get();
        abrirMariaDBPrueba(*datos);
        confianza(u"ana@ejemplo.es"_s, u"Ana"_s, u"10.0.0.1"_s);
        // An inactive trusted address and an inactive DESDE criterion for the same sender: baja's
        // message must be neither trusted nor caught.
        confianza(u"baja@ejemplo.es"_s, u"Baja"_s, {}, u"N"_s);
        criterio(u"ASUNTO"_s, u"gane dinero"_s);
        criterio(u"ASUNTO"_s, u"oferta"_s, u"NO EXACTA"_s);
        criterio(u"DESDE"_s, u"baja@ejemplo.es"_s, u"EXACTA"_s, u"N"_s);

        EXPECT_EQ(evaluarMensaje(mensaje(u"ana@ejemplo.es"_s, u"Reunión del martes"_s)), confiado);
        // The trusted sender's subject was learnt with its date.
        EXPECT_EQ(filasUnidas(u"select ASUNTO, EMAIL, FECHA is not null from asuntoconfianza"_s),
            (QStringList{u"Reunión del martes|ana@ejemplo.es|1"_s}));
        EXPECT_EQ(evaluarMensaje(mensaje(u"luis@ejemplo.es"_s, u"REUNIÓN DEL MARTES"_s)), confiado);
        EXPECT_EQ(evaluarMensaje(mensaje(u"luis@ejemplo.es"_s, u"Gane dinero"_s)), (VeredictoSpam{true, u"Asunto"_s}));
        EXPECT_EQ(evaluarMensaje(mensaje(u"luis@ejemplo.es"_s, u"Una oferta"_s)), (VeredictoSpam{true, u"Asunto"_s}));
        EXPECT_EQ(evaluarMensaje(mensaje(u"baja@ejemplo.es"_s, u"Sin relación alguna"_s)), normal);
        // Two catches, by the exact and the non-exact subject criterion, give two application
        // rows.
        EXPECT_EQ(filas(u"aplicacionregla"_s), 2);
        EXPECT_TRUE(sucesos().filter(u"Error"_s).isEmpty()) << sucesos().join(u'\n').toStdString();
    }
}

} // namespace
