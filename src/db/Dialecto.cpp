/*
 * Builds SQLite expressions that stand in for MySQL's case-insensitive comparisons and its
 * day/month/year date parsing, and does the Qt-side upper-casing of values to bind.
 * parametroMayusculas chooses between mayusculas and the raw text by engine. plegarSQLite wraps an
 * expression in nested replace calls over letrasPlegadas, and igualSQLite applies it to both sides
 * of an equality.
 */
#include "db/Dialecto.h"

namespace {

// The SQLite parser allows about 28 nested calls; these are the letters of Spanish
// and its neighbours. Letters of other alphabets compare with their case there.
constexpr char16_t letrasPlegadas[][2] = {
    {u'á', u'Á'}, {u'é', u'É'}, {u'í', u'Í'}, {u'ó', u'Ó'}, {u'ú', u'Ú'}, {u'ü', u'Ü'},
    {u'ñ', u'Ñ'}, {u'à', u'À'}, {u'è', u'È'}, {u'ì', u'Ì'}, {u'ò', u'Ò'}, {u'ù', u'Ù'},
    {u'â', u'Â'}, {u'ê', u'Ê'}, {u'î', u'Î'}, {u'ô', u'Ô'}, {u'û', u'Û'}, {u'ä', u'Ä'},
    {u'ë', u'Ë'}, {u'ï', u'Ï'}, {u'ö', u'Ö'}, {u'ç', u'Ç'}, {u'ã', u'Ã'}, {u'õ', u'Õ'},
};

} // namespace

namespace Dialecto {

QString mayusculas(const QString& texto)
{
    QString r = texto;
    QChar* d = r.data();
    // ASCII letters shift by the fixed distance from a to A. In 'añb' the a and b go through that
    // branch, while the ñ goes through QChar::toUpper below, giving 'AÑB'.
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = d[i];
        if (c.unicode() < 0x80) {
            if (c >= u'a' && c <= u'z')
                d[i] = QChar(c.unicode() - (u'a' - u'A'));
        } else if (c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
            const char32_t u = QChar::toUpper(QChar::surrogateToUcs4(c, d[i + 1]));
            if (QChar::requiresSurrogates(u)) { // letters outside the 16-bit range keep to it
                d[i] = QChar(QChar::highSurrogate(u));
                d[i + 1] = QChar(QChar::lowSurrogate(u));
            }
            // Skips the low half so that the pair is handled once.
            ++i;
        } else {
            d[i] = c.toUpper();
        }
    }
    return r;
}

QString parametroMayusculas(const QString& texto, MotorBD motor)
{
    return motor == MotorBD::SQLite ? texto : mayusculas(texto);
}

QString plegarSQLite(const QString& expresion)
{
    QString r = expresion;
    // Each pass wraps the previous result, so the last pair of the table ends outermost. For 'x'
    // the first pass gives replace(x, 'á', 'Á'), and the 24 pairs give 24 nested calls.
    for (const auto& par : letrasPlegadas)
        r = QStringLiteral("replace(") + r + QStringLiteral(", '") + QChar(par[0]) + QStringLiteral("', '") + QChar(par[1])
            + QStringLiteral("')");
    return r;
}

QString igualSQLite(const QString& columna, const QString& parametro)
{
    return plegarSQLite(columna) + QStringLiteral(" = ") + plegarSQLite(parametro) + QStringLiteral(" COLLATE NOCASE");
}

QString fechaDiaMesAnoSQLite(const QString& p)
{
    // Trace for p = '5/3/2024': barra is 2, resto is '3/2024' and barraResto is 2. The printf then
    // gets 2024, 3 and 5 and yields '2024-03-05 00:00:00'. A text the GLOB rejects falls through
    // the CASE, which has no ELSE, to NULL.
    const QString barra = QStringLiteral("instr(") + p + QStringLiteral(", '/')");
    const QString resto = QStringLiteral("substr(") + p + QStringLiteral(", ") + barra + QStringLiteral(" + 1)");
    const QString barraResto = QStringLiteral("instr(") + resto + QStringLiteral(", '/')");
    return QStringLiteral("CASE WHEN ") + p + QStringLiteral(" GLOB '[0-9]*/[0-9]*/[0-9][0-9][0-9][0-9]' THEN ")
        + QStringLiteral("printf('%04d-%02d-%02d 00:00:00', ")
        + QStringLiteral("substr(") + resto + QStringLiteral(", ") + barraResto + QStringLiteral(" + 1), ")
        + QStringLiteral("substr(") + resto + QStringLiteral(", 1, ") + barraResto + QStringLiteral(" - 1), ")
        + QStringLiteral("substr(") + p + QStringLiteral(", 1, ") + barra + QStringLiteral(" - 1)) END");
}

} // namespace Dialecto
