// The learned score: learning and unlearning, the verdict's bands, trusted senders, deletion.
#include "AyudaSpam.h"
#include "check/RegistrosCorreo.h"

#include "spam/EvaluacionSpam.h"
#include "spam/Puntuacion.h"

#include <cmath>

namespace {

using namespace Qt::StringLiterals;

// Ten spam-flavoured words; ensenar indexes them with i % 10, (i + 3) % 10 and (i + 7) % 10, so
// the list needs at least ten entries. Those three offsets always pick three distinct words.
const QStringList palabrasSpam{u"viagra"_s, u"casino"_s, u"ganador"_s, u"premio"_s, u"oferta"_s, u"gratis"_s, u"dinero"_s,
    u"millones"_s, u"urgente"_s, u"lotería"_s};
// The good-mail counterpart, also indexed modulo 10 by ensenar, so it too needs at least ten
// entries.
const QStringList palabrasCorrectas{u"reunión"_s, u"informe"_s, u"proyecto"_s, u"martes"_s, u"factura"_s, u"revisión"_s,
    u"equipo"_s, u"agenda"_s, u"presupuesto"_s, u"entrega"_s};

// Fixture for the learned-score tests, parameterized by database engine: it builds messages and
// reads back the stored token counts and scores.
class Puntuacion_ : public PruebaSpam {
protected:
    // The tests below rely on DETALLE rather than ID to key a learnt message, so the header built
    // here is what makes two messages the same or different.
    TDatosEmail mensaje(const QString& id, const QString& desde, const QString& asunto, const QString& texto)
    {
        TDatosEmail m;
        m.ID = id;
        m.DESDE = desde;
        m.ASUNTO = asunto;
        m.CONTENIDO1 = texto;
        // The Message-Id line carries the original id. Changing ID afterwards leaves this header
        // untouched, and ElIdentificadorEnOtrasLetras depends on that.
        m.DETALLE = u"From: "_s + desde + u"\r\nSubject: "_s + asunto + u"\r\nMessage-Id: "_s + id + u"\r\n"_s;
        return m;
    }
    // n messages of each kind, each with a few of its kind's words.
    void ensenar(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Each i yields three words of one kind. For i = 2 the spam list gives "ganador gratis
            // lotería". The same text is used for both subject and body.
            const auto texto = [&](const QStringList& w) { return QStringList{w[i % 10], w[(i + 3) % 10], w[(i + 7) % 10]}.join(u' '); };
            // Ids <s%1@x> and <c%1@x> are distinct for every i, so each call learns a new message
            // and must report a change. n rounds leave n spam and n good messages learnt.
            ASSERT_TRUE(aprenderPuntuacion(mensaje(u"<s%1@x>"_s.arg(i), u"promo%1@oferta.biz"_s.arg(i), texto(palabrasSpam),
                                               texto(palabrasSpam)), true));
            ASSERT_TRUE(aprenderPuntuacion(mensaje(u"<c%1@x>"_s.arg(i), u"colega%1@empresa.es"_s.arg(i), texto(palabrasCorrectas),
                                               texto(palabrasCorrectas)), false));
        }
    }
    // The column name is pasted into the SQL, so callers pass only "SPAM" or "CORRECTO". The token
    // is looked up by its claveToken key, not its text.
    qint64 cuenta(const QString& token, const char* columna) const
    {
        return valor(u"select %1 from puntuaciontokens where CLAVE = ?"_s.arg(QLatin1String(columna)), {claveToken(token)}).toLongLong();
    }
    // The tests read an invalid result as "no score shown for this message".
    QVariant puntuacionGuardada(const QString& id) const
    {
        return valor(u"select PUNTUACION from puntuacionrecibidos where ID = ?"_s, {id});
    }
};
// The TEST_P cases below run once for each parameter this macro supplies.
VELMORAN_EN_AMBOS_MOTORES(Puntuacion_);

TEST_P(Puntuacion_, AprenderUnaVezYCambiarDeOpinion)
{
    const TDatosEmail m = mensaje(u"<uno@x>"_s, u"a@oferta.biz"_s, u"Gane dinero"_s, u"casino gratis"_s);
    // One step of the script: the verdict taught, whether learning should report a change, and the
    // totals and "casino" counts expected afterwards.
    struct Paso {
        bool spam;
        bool cambia;
        TotalesPuntuacion totales;
        qint64 casinoSpam, casinoCorrecto;
    };
    // Trace: spam gives a change and {1,0}. Spam again changes nothing. Good moves the message to
    // {0,1} and casino's SPAM count back to 0. Good again changes nothing. Spam restores {1,0}.
    const Paso pasos[] = {
        {true, true, {1, 0}, 1, 0},
        {true, false, {1, 0}, 1, 0},  // learnt twice counts once
        {false, true, {0, 1}, 0, 1},  // a change of mind unlearns the old side
        {false, false, {0, 1}, 0, 1},
        {true, true, {1, 0}, 1, 0},
    };
    for (const Paso& p : pasos) {
        EXPECT_EQ(aprenderPuntuacion(m, p.spam), p.cambia);
        const TotalesPuntuacion t = totalesPuntuacion();
        EXPECT_EQ(t.spam, p.totales.spam);
        EXPECT_EQ(t.correctos, p.totales.correctos);
        EXPECT_EQ(cuenta(u"casino"_s, "SPAM"), p.casinoSpam);
        EXPECT_EQ(cuenta(u"casino"_s, "CORRECTO"), p.casinoCorrecto);
        // The sender-domain token comes from the same message as "casino", so it moves with
        // casino's spam count.
        EXPECT_EQ(cuenta(u"desde-dominio:oferta.biz"_s, "SPAM"), p.casinoSpam);
    }
    // Five learnings of one message leave a single learnt row; changes of mind rewrite it rather
    // than adding rows.
    EXPECT_EQ(filas(u"puntuacionaprendidos"_s), 1);
    // A message is keyed by its header; with neither header nor identifier there is nothing.
    TDatosEmail vacio = mensaje({}, u"a@b.es"_s, u"x"_s, u"y"_s);
    // With an empty ID and no header there is no key, so learning reports no change.
    vacio.DETALLE.clear();
    EXPECT_FALSE(aprenderPuntuacion(vacio, true));
}

// A Message-Id is the sender's to choose: a stranger's message that reuses a good one's
// is another message, and learning it as spam leaves the good one learnt.
TEST_P(Puntuacion_, UnMessageIdReutilizadoNoDesaprendeElMensaje)
{
    const TDatosEmail bueno = mensaje(u"<reunion@empresa.es>"_s, u"jefe@empresa.es"_s, u"Reunión"_s, u"informe presupuesto"_s);
    const TDatosEmail extrano = mensaje(u"<reunion@empresa.es>"_s, u"a@oferta.biz"_s, u"Gane dinero"_s, u"casino gratis"_s);
    EXPECT_TRUE(aprenderPuntuacion(bueno, false));
    // The stranger shares only the Message-Id. Its header differs, so it is learnt as a second
    // message and both totals read 1.
    EXPECT_TRUE(aprenderPuntuacion(extrano, true));
    const TotalesPuntuacion t = totalesPuntuacion();
    EXPECT_EQ(t.spam, 1);
    EXPECT_EQ(t.correctos, 1);
    EXPECT_EQ(cuenta(u"informe"_s, "CORRECTO"), 1);
    // The good message itself, taught again as spam, does move.
    EXPECT_TRUE(aprenderPuntuacion(bueno, true));
    // Teaching the same message the other way takes its good counts back.
    EXPECT_EQ(cuenta(u"informe"_s, "CORRECTO"), 0);
}

// One message whatever its identifier's letter case: its header is what keys it.
TEST_P(Puntuacion_, ElIdentificadorEnOtrasLetras)
{
    TDatosEmail m = mensaje(u"<Uno@X>"_s, u"a@oferta.biz"_s, u"Gane dinero"_s, u"casino gratis"_s);
    EXPECT_TRUE(aprenderPuntuacion(m, true));
    m.ID = u"<uno@x>"_s;
    // Only ID's case changed; the header still holds <Uno@X>, so this is the message already
    // learnt as spam and nothing changes.
    EXPECT_FALSE(aprenderPuntuacion(m, true));
    EXPECT_TRUE(aprenderPuntuacion(m, false));
    const TotalesPuntuacion t = totalesPuntuacion();
    EXPECT_EQ(t.spam, 0);
    EXPECT_EQ(t.correctos, 1);
    EXPECT_EQ(cuenta(u"casino"_s, "SPAM"), 0);
    // The single learnt row now records the message as good ("N").
    EXPECT_EQ(filasUnidas(u"select SPAM from puntuacionaprendidos"_s), (QStringList{u"N"_s}));
}

TEST_P(Puntuacion_, ElVeredictoPorBandas)
{
    // Twenty of each kind meets the minimums of 20 set just below.
    ensenar(20);
    configuracion.puntuacionMinimoSpam = 20;
    configuracion.puntuacionMinimoCorrectos = 20;
    // Thresholds are in percent, while VeredictoSpam::puntuacion is a fraction. With these values,
    // 0.2 up to 0.9 is the unsure band, and the stored score is the fraction times 100.
    configuracion.puntuacionUmbralDudoso = 20;
    configuracion.puntuacionUmbralSpam = 90;

    // The whole text is learnt spam vocabulary and the sender domain is learnt spam, so this
    // message is expected to reach at least 0.99.
    const TDatosEmail spam = mensaje(u"<n1@x>"_s, u"nuevo@oferta.biz"_s, u"premio gratis"_s, u"casino dinero millones urgente"_s);
    const TDatosEmail correcto = mensaje(u"<n2@x>"_s, u"jefe@empresa.es"_s, u"reunión martes"_s, u"informe proyecto agenda"_s);
    // Spam and good words in equal parts, from an unseen domain.
    const TDatosEmail mezcla = mensaje(u"<n3@x>"_s, u"otro@desconocido.org"_s, u"premio del proyecto"_s, u"casino informe"_s);

    const VeredictoSpam vs = evaluarMensaje(spam);
    EXPECT_TRUE(vs.spam);
    EXPECT_EQ(vs.etiqueta, u"Puntuación"_s);
    EXPECT_GE(vs.puntuacion, 0.99);
    EXPECT_FALSE(vs.eliminable) << "the score alone deletes nothing by default";
    EXPECT_NEAR(puntuacionGuardada(u"<n1@x>"_s).toDouble(), vs.puntuacion * 100, 0.1);

    const VeredictoSpam vc = evaluarMensaje(correcto);
    EXPECT_FALSE(vc.spam);
    EXPECT_EQ(vc.etiqueta, QString());
    EXPECT_LT(vc.puntuacion, 0.2);
    // Below the unsure band nothing is stored, so the row shows no score.
    EXPECT_FALSE(puntuacionGuardada(u"<n2@x>"_s).isValid()) << "ordinary mail shows no score";

    // The unsure band: not spam, labelled as unsure, and the row shows the score.
    const VeredictoSpam vm = evaluarMensaje(mezcla);
    // These asserts stop the test if the message misses the band, so the label check below really
    // tests the unsure case.
    ASSERT_GE(vm.puntuacion, 0.2);
    ASSERT_LT(vm.puntuacion, 0.9);
    EXPECT_FALSE(vm.spam);
    EXPECT_EQ(vm.etiqueta, u"Dudoso"_s);
    EXPECT_NEAR(puntuacionGuardada(u"<n3@x>"_s).toDouble(), vm.puntuacion * 100, 0.1);

    // The grid's rows carry the score.
    datos->tEmailRecibidos.insertar({{u"ID"_s, u"<n3@x>"_s}, {u"ASUNTO"_s, u"premio del proyecto"_s}});
    // The received-mail query exposes PUNTUACION for the inserted row, matching the score stored
    // by evaluarMensaje.
    QSqlQuery q = datos->consultar(sentenciaRecibidos());
    ASSERT_TRUE(q.next());
    EXPECT_NEAR(q.value(u"PUNTUACION"_s).toDouble(), vm.puntuacion * 100, 0.1);
}

// Deletion by score needs the user's choice and evidence that cannot round up: many
// strong tokens, a spam side overwhelming the good one. Spam all the same otherwise.
TEST_P(Puntuacion_, EliminarPorPuntuacionPideMuchasPruebas)
{
    QStringList muchas;
    // Sixty tokens that only ever appear in spam.
    for (int i = 0; i < 60; ++i)
        muchas << u"jackpot%1"_s.arg(i);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(aprenderPuntuacion(mensaje(u"<s%1@x>"_s.arg(i), u"promo%1@oferta.biz"_s.arg(i), u"saludos"_s, muchas.join(u' ')), true));
        ASSERT_TRUE(aprenderPuntuacion(
            mensaje(u"<c%1@x>"_s.arg(i), u"colega%1@empresa.es"_s.arg(i), u"saludos"_s, palabrasCorrectas.join(u' ')), false));
    }
    // Thirty of each were learnt, exactly meeting these minimums.
    configuracion.puntuacionMinimoSpam = 30;
    configuracion.puntuacionMinimoCorrectos = 30;
    configuracion.puntuacionUmbralSpam = 90;

    const TDatosEmail saturado = mensaje(u"<n1@x>"_s, u"nuevo@otro.org"_s, u"saludos"_s, muchas.join(u' '));
    // pocas has four strong tokens; mezcla has thirty strong tokens plus three good words. Both
    // are still expected to be spam.
    const TDatosEmail pocas = mensaje(u"<n2@x>"_s, u"nuevo@otro.org"_s, u"saludos"_s, muchas.mid(0, 4).join(u' '));
    const TDatosEmail mezcla = mensaje(u"<n3@x>"_s, u"nuevo@otro.org"_s, u"saludos"_s,
        (muchas.mid(0, 30) + palabrasCorrectas.mid(0, 3)).join(u' '));
    struct Caso {
        const TDatosEmail* m;
        bool elegido;
        bool eliminable;
    };
    // Only saturado with the user's choice set is expected to be deletable. Without the choice,
    // with few tokens, or with some good evidence, the verdict is spam but not deletable.
    for (const Caso& c : {Caso{&saturado, false, false}, Caso{&saturado, true, true}, Caso{&pocas, true, false},
             Caso{&mezcla, true, false}}) {
        configuracion.puntuacionEliminar = c.elegido;
        const VeredictoSpam v = evaluarMensaje(*c.m);
        // Computed only so a failure message can show the token count and both evidences.
        const std::optional<ResultadoPuntuacion> r = calcularPuntuacion(*c.m);
        ASSERT_TRUE(r);
        EXPECT_TRUE(v.spam) << c.m->ID.toStdString();
        EXPECT_EQ(v.etiqueta, u"Puntuación"_s);
        EXPECT_EQ(v.eliminable, c.eliminable) << c.m->ID.toStdString() << " elegido " << c.elegido << ": " << r->significativos
                                              << " tokens, evidence " << r->evidenciaSpam << " / " << r->evidenciaCorrecto;
    }
    // The probability reaches exactly 1.0, so deletion has to be decided from the evidence
    // instead.
    EXPECT_EQ(calcularPuntuacion(saturado)->probabilidad, 1.0) << "the probability saturates; the evidence does not";
}

TEST_P(Puntuacion_, NoDecideHastaElMinimoNiApagada)
{
    // Five messages of each kind are learnt.
    ensenar(5);
    const TDatosEmail spam = mensaje(u"<n1@x>"_s, u"nuevo@oferta.biz"_s, u"premio gratis"_s, u"casino dinero millones"_s);
    struct Caso {
        bool activa;
        int minimo;
        bool decide;
    };
    // A minimum of 200 or 6 is above the five learnt, so there is no decision. A minimum of 5
    // decides. Turning the score off stops it at any minimum.
    for (const Caso c : {Caso{true, 200, false}, Caso{true, 6, false}, Caso{true, 5, true}, Caso{false, 5, false}}) {
        configuracion.puntuacionActiva = c.activa;
        configuracion.puntuacionMinimoSpam = c.minimo;
        configuracion.puntuacionMinimoCorrectos = c.minimo;
        configuracion.puntuacionUmbralSpam = 90;
        const VeredictoSpam v = evaluarMensaje(spam);
        EXPECT_EQ(v.spam, c.decide) << c.activa << " " << c.minimo;
        // When the score does not decide, puntuacion stays negative.
        EXPECT_EQ(v.puntuacion >= 0, c.decide);
    }
}

TEST_P(Puntuacion_, ElRemitenteDeConfianzaNuncaSePuntuaYEnsenaCorreo)
{
    ensenar(20);
    // Minimums of 1 ensure the score would decide, so the verdict below comes from trust, not from
    // lack of data.
    configuracion.puntuacionMinimoSpam = 1;
    configuracion.puntuacionMinimoCorrectos = 1;
    confianza(u"amigo@oferta.biz"_s);
    const TDatosEmail m = mensaje(u"<n9@x>"_s, u"amigo@oferta.biz"_s, u"premio gratis"_s, u"casino dinero millones"_s);
    const VeredictoSpam v = evaluarMensaje(m);
    EXPECT_EQ(v, (VeredictoSpam{false, u"Confianza"_s}));
    EXPECT_FALSE(puntuacionGuardada(u"<n9@x>"_s).isValid());
    // Twenty good messages came from ensenar, plus this one.
    EXPECT_EQ(totalesPuntuacion().correctos, 21) << "a trusted sender's message is learnt as good mail";
    // Evaluating the same message again finds it already learnt and leaves the total at 21.
    evaluarMensaje(m);
    EXPECT_EQ(totalesPuntuacion().correctos, 21);

    // A criterion decides before the score too.
    criterio(u"DESDE"_s, u"otro@oferta.biz"_s);
    // Good-looking content from a sender named in a criterion is still judged spam, labelled by
    // that criterion.
    const VeredictoSpam c = evaluarMensaje(mensaje(u"<n10@x>"_s, u"otro@oferta.biz"_s, u"reunión"_s, u"informe"_s));
    EXPECT_EQ(c, (VeredictoSpam{true, u"E-Mail origen"_s}));
}

TEST(Puntuacion, CombinacionYTokens)
{
    const TotalesPuntuacion t{100, 100};
    // With no tokens there is no evidence either way: exactly 0.5.
    EXPECT_DOUBLE_EQ(combinarPuntuacion({}, t).probabilidad, 0.5);
    // Pairs read {spam count, good count}, so these three tokens lean heavily toward spam.
    EXPECT_GT(combinarPuntuacion({{50, 0}, {40, 1}, {30, 0}}, t).probabilidad, 0.99);
    EXPECT_LT(combinarPuntuacion({{0, 50}, {1, 40}, {0, 30}}, t).probabilidad, 0.01);
    // One token firmly on each side should cancel to somewhere mid-range.
    const double mitad = combinarPuntuacion({{50, 0}, {0, 50}}, t).probabilidad;
    EXPECT_GT(mitad, 0.2);
    EXPECT_LT(mitad, 0.8);

    // 150 tokens each never seen in good mail: the probability is exactly 1, the evidence
    // still grows with the tokens and tells 30 from 150.
    const ResultadoPuntuacion cientoCincuenta = combinarPuntuacion(std::vector<CuentaToken>(150, {100, 0}), t);
    const ResultadoPuntuacion treinta = combinarPuntuacion(std::vector<CuentaToken>(30, {100, 0}), t);
    EXPECT_EQ(cientoCincuenta.probabilidad, 1.0);
    EXPECT_EQ(cientoCincuenta.significativos, 150);
    EXPECT_TRUE(std::isfinite(cientoCincuenta.evidenciaSpam));
    // Five times the tokens must give more than three times the evidence while staying finite.
    EXPECT_GT(cientoCincuenta.evidenciaSpam, 3 * treinta.evidenciaSpam);
    EXPECT_NEAR(cientoCincuenta.evidenciaCorrecto, 0, 0.01);

    TDatosEmail m;
    m.DESDE = u"Ana@Correo.Ejemplo.es"_s;
    m.ASUNTO = u"¡Oferta ÚNICA!"_s;
    m.ADJUNTO = u"factura.PDF | foto"_s;
    m.CONTENIDO1 = u"<p>Visite <a href=\"http://www.tienda.example.com/x\">aquí</a> ya&nbsp;mismo</p>"_s;
    m.DETALLE = u"Content-Type: text/html;\r\n charset=\"UTF-8\"\r\nX-Mailer: Correo 5.0\r\n"_s;
    const QStringList tk = tokensMensaje(m);
    // Tokens are lower-cased and prefixed by their source. The sender yields its full domain and
    // its parent domain, and a missing attachment type or Message-Id is recorded as "(ninguno)".
    for (const QString& esperado : {u"asunto:oferta"_s, u"asunto:única"_s, u"desde:ana@correo.ejemplo.es"_s,
             u"desde-dominio:correo.ejemplo.es"_s, u"desde-dominio:ejemplo.es"_s, u"adjunto:factura.pdf"_s, u"adjunto-tipo:pdf"_s,
             u"adjunto-tipo:(ninguno)"_s, u"url:www.tienda.example.com"_s, u"url:example.com"_s, u"visite"_s, u"mismo"_s,
             u"content-type:text/html"_s, u"charset:utf-8"_s, u"mailer:correo"_s, u"message-id:(ninguno)"_s, u"texto:html"_s})
        EXPECT_TRUE(tk.contains(esperado)) << esperado.toStdString();
    // HTML entities such as &nbsp; produce no token.
    EXPECT_FALSE(tk.contains(u"nbsp"_s));
    // The token list holds no duplicates.
    EXPECT_EQ(tk.size(), QSet<QString>(tk.begin(), tk.end()).size());

    // A huge message gives at most the limit.
    TDatosEmail grande;
    // Five thousand distinct words, far above the limit, so the result is capped at exactly
    // limiteTokens.
    for (int i = 0; i < 5000; ++i)
        grande.CONTENIDO1 += u"palabra%1 "_s.arg(i);
    EXPECT_EQ(tokensMensaje(grande).size(), limiteTokens);
}

} // namespace
