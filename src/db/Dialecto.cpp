#include "db/Dialecto.h"

#include "spam/SentenciasSpam.h"

#include <QHash>

namespace {

// The SQLite parser allows about 28 nested calls; these are the letters of Spanish
// and its neighbours. Letters of other alphabets compare with their case there.
constexpr char16_t letrasPlegadas[][2] = {
    {u'á', u'Á'}, {u'é', u'É'}, {u'í', u'Í'}, {u'ó', u'Ó'}, {u'ú', u'Ú'}, {u'ü', u'Ü'},
    {u'ñ', u'Ñ'}, {u'à', u'À'}, {u'è', u'È'}, {u'ì', u'Ì'}, {u'ò', u'Ò'}, {u'ù', u'Ù'},
    {u'â', u'Â'}, {u'ê', u'Ê'}, {u'î', u'Î'}, {u'ô', u'Ô'}, {u'û', u'Û'}, {u'ä', u'Ä'},
    {u'ë', u'Ë'}, {u'ï', u'Ï'}, {u'ö', u'Ö'}, {u'ç', u'Ç'}, {u'ã', u'Ã'}, {u'õ', u'Õ'},
};

// MySQL's case-insensitive "column = value" on SQLite, through the folded index.
QString igual(const QString& columna, const QString& parametro)
{
    return Dialecto::plegarSQLite(columna) + QStringLiteral(" = ") + Dialecto::plegarSQLite(parametro)
        + QStringLiteral(" COLLATE NOCASE");
}

// STR_TO_DATE(p, "%d/%c/%Y") on SQLite: the date at 00:00 in the program's text form; NULL when p is no such date.
QString fechaDiaMesAno(const QString& p)
{
    const QString barra = QStringLiteral("instr(") + p + QStringLiteral(", '/')");
    const QString resto = QStringLiteral("substr(") + p + QStringLiteral(", ") + barra + QStringLiteral(" + 1)");
    const QString barraResto = QStringLiteral("instr(") + resto + QStringLiteral(", '/')");
    return QStringLiteral("CASE WHEN ") + p + QStringLiteral(" GLOB '[0-9]*/[0-9]*/[0-9][0-9][0-9][0-9]' THEN ")
        + QStringLiteral("printf('%04d-%02d-%02d 00:00:00', ")
        + QStringLiteral("substr(") + resto + QStringLiteral(", ") + barraResto + QStringLiteral(" + 1), ")
        + QStringLiteral("substr(") + resto + QStringLiteral(", 1, ") + barraResto + QStringLiteral(" - 1), ")
        + QStringLiteral("substr(") + p + QStringLiteral(", 1, ") + barra + QStringLiteral(" - 1)) END");
}

const QString activo = QStringLiteral("COALESCE(ACTIVO, 'S') <> 'N'");

// MySQL text -> SQLite text. Keep each entry next to its twin so a change to one shows the other.
QHash<QString, QString> construirTablaSQLite()
{
    namespace S = SentenciaSpam;
    const QString dato = igual(QStringLiteral("DATO"), QStringLiteral(":pDato"));
    // Without statistics the planner would rather walk a whole kind on the plain (TIPO, DATO) index.
    const QString criterios = QStringLiteral("criteriosspam INDEXED BY ix_criteriosspam_tipo_plegado");
    return {
        // Spam filter: criteria and trust lists.
        {S::eliminarCriterio, QStringLiteral("DELETE FROM ") + criterios + QStringLiteral(" WHERE TIPO = :pTipo AND ") + dato},
        {S::existeCriterio, QStringLiteral("SELECT ID FROM ") + criterios + QStringLiteral(" WHERE ") + dato + QStringLiteral("\nAND TIPO = :pTipo")},
        {S::eliminarCriteriosDato, QStringLiteral("DELETE FROM ") + criterios + QStringLiteral(" WHERE TIPO = :pTipo AND ") + dato},
        {S::eliminarConfianza, QStringLiteral("DELETE FROM confianza WHERE ") + igual(QStringLiteral("EMAIL"), QStringLiteral(":pDato"))},
        {S::contarConfianzaEmail,
            QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE ") + igual(QStringLiteral("EMAIL"), QStringLiteral(":pDato"))},
        {S::contarConfianzaNombre,
            QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE ") + igual(QStringLiteral("NOMBRE"), QStringLiteral(":pDato"))},
        {S::contarConfianzaIP,
            QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE ") + igual(QStringLiteral("IP"), QStringLiteral(":pDato"))},
        {S::actualizarIPConfianza,
            QStringLiteral("UPDATE confianza\nSET IP = :pIP, FECHACAMBIOIP = ") + fechaDiaMesAno(QStringLiteral(":pFecha"))
                + QStringLiteral("\nWHERE ") + igual(QStringLiteral("EMAIL"), QStringLiteral(":pEmail")) + QStringLiteral(" AND ")
                + Dialecto::plegarSQLite(QStringLiteral("IP")) + QStringLiteral(" <> ") + Dialecto::plegarSQLite(QStringLiteral(":pIP"))
                + QStringLiteral(" COLLATE NOCASE")},
        {S::existeAsuntoConfianza,
            QStringLiteral("SELECT asunto FROM asuntoconfianza WHERE ") + igual(QStringLiteral("ASUNTO"), QStringLiteral(":pAsunto"))},
        {S::insertarAsuntoConfianza,
            QStringLiteral("INSERT INTO asuntoconfianza (ASUNTO, EMAIL, FECHA, ACTIVO) VALUES (\n:pAsunto, :pEmail, ")
                + fechaDiaMesAno(QStringLiteral(":pFecha")) + QStringLiteral(", :pActivo)")},
        // Spam filter: evaluation.
        {S::confianzaEmail,
            QStringLiteral("SELECT ID FROM confianza WHERE ") + igual(QStringLiteral("EMAIL"), QStringLiteral(":pEmail"))
                + QStringLiteral(" AND ") + activo},
        {S::confianzaAsunto,
            QStringLiteral("SELECT ID FROM asuntoconfianza WHERE ") + igual(QStringLiteral("ASUNTO"), QStringLiteral(":pAsunto"))
                + QStringLiteral(" AND ") + activo},
        {S::confianzaIP,
            QStringLiteral("SELECT IP, EMAIL FROM confianza WHERE ") + igual(QStringLiteral("IP"), QStringLiteral(":pIP"))
                + QStringLiteral(" AND ") + activo},
        {S::criteriosExactos,
            QStringLiteral("SELECT ID, OPERADOR, DATO, TIPO FROM ") + criterios + QStringLiteral("\nWHERE ") + dato
                + QStringLiteral(" AND TIPO = :pTipo AND OPERADOR = 'EXACTA' AND ") + activo},
        {S::criteriosNoExactos,
            QStringLiteral("SELECT ID, DATO FROM criteriosspam\nWHERE TIPO = :pTipo AND OPERADOR = :pOperador AND ")
                + activo},
    };
}

const QHash<QString, QString>& tablaSQLite()
{
    static const QHash<QString, QString> tabla = construirTablaSQLite();
    return tabla;
}

} // namespace

namespace Dialecto {

QString traducir(const QString& sqlMySQL, MotorBD motor)
{
    if (motor == MotorBD::SQLite) {
        const auto it = tablaSQLite().constFind(sqlMySQL);
        if (it != tablaSQLite().constEnd())
            return it.value();
    }
    return sqlMySQL;
}

QString mayusculas(const QString& texto)
{
    QString r = texto;
    QChar* d = r.data();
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
    for (const auto& par : letrasPlegadas)
        r = QStringLiteral("replace(") + r + QStringLiteral(", '") + QChar(par[0]) + QStringLiteral("', '") + QChar(par[1])
            + QStringLiteral("')");
    return r;
}

} // namespace Dialecto
