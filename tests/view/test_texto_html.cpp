// HTML parts shown as text: markup gone, words and line breaks kept, nothing fetched.
#include "view/TextoHTML.h"

#include "support/EntornoPrueba.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs an HTML input with its exact expected text. The cases cover entities, paragraph
// and line breaks, and content dropped from head, style, script and comments. They also cover
// whitespace collapsed outside pre, lists and tables, and broken or unterminated markup kept as
// literal text.
TEST(TextoHTML, MarcadoFueraTextoLegible)
{
    const struct {
        const char* html;
        const char* texto;
    } casos[] = {
        {"<p>Hola <b>Ana</b>,</p><p>adi&oacute;s.</p>", "Hola Ana,\n\nadiós."},
        {"uno<br>dos<BR/>tres", "uno\ndos\ntres"},
        {"<html><head><title>T</title><style>p{color:red}</style></head><body>cuerpo</body></html>", "cuerpo"},
        {"antes<script type=\"text/javascript\">document.write('<p>no</p>')</script>después", "antesdespués"},
        {"a<!-- comentario <b>oculto</b> -->b", "ab"},
        {"<img src=\"http://remoto.invalid/x.png\" alt=\"foto\">texto<link rel=stylesheet href=\"http://r.invalid/s.css\">",
            "texto"},
        {"  muchos \n\t espacios   juntos  ", "muchos espacios juntos"},
        {"<pre>  sangr\u00eda\n    se   queda</pre>", "  sangr\u00eda\n    se   queda"},
        {"<ul><li>uno</li><li>dos</li></ul>", "- uno\n- dos"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", "a\tb\nc\td"},
        {"&lt;b&gt; &amp; &quot;x&quot; &#241; &#xF1; &euro;&nbsp;5", "<b> & \"x\" ñ ñ € 5"},
        {"sin punto y coma &amp fin &desconocida; &#99999999;", "sin punto y coma & fin &desconocida; &#99999999;"},
        {"3 < 5 y 7 > 2", "3 < 5 y 7 > 2"},
        {"<div>abierto <b", "abierto <b"},
        {"<p>uno</p>\n\n\n<p></p><p></p><div>dos</div>", "uno\n\ndos"},
    };
    // The failing input is streamed with the mismatch so the case can be found among the fifteen.
    for (const auto& c : casos)
        EXPECT_EQ(textoDeHTML(QString::fromUtf8(c.html)), QString::fromUtf8(c.texto)) << c.html;
}

TEST(TextoHTML, EntradaHostilTerminaEnUnaPasada)
{
    // Tags that never close and scripts that never end: each is searched for once.
    const QString abiertas = QStringLiteral("<a ").repeated(200000);
    // Equal sizes mean the 200000 unclosed tags come back as literal text, minus only the trailing
    // space.
    EXPECT_EQ(textoDeHTML(abiertas).size(), abiertas.trimmed().size());
    // An unterminated script hides everything after it, however many "<" follow.
    EXPECT_TRUE(textoDeHTML(QStringLiteral("<script>") + QStringLiteral("x<").repeated(200000)).isEmpty());
    // Each "&amp" without a semicolon still decodes, giving one "&" per repetition.
    EXPECT_EQ(textoDeHTML(QStringLiteral("&amp").repeated(100000)), QStringLiteral("&").repeated(100000));
}

} // namespace
