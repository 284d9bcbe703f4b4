/*
 * Removes from the session's sql_mode the modes that change how a statement's text is read, and
 * keeps the others. It sets the session only when something was removed. Any failure raises
 * ErrorBaseDatos with the server's text, or a fixed message when that text is empty.
 */
#include "db/SesionServidor.h"

#include "core/Errores.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

QString textoErrorSesion(const QSqlError& e)
{
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("No se puede preparar la sesión de la base de datos") : t;
}

} // namespace

void prepararSesionServidor(const QSqlDatabase& bd)
{
    // Modes that change how a statement's text is read; the others (strictness, dates)
    // stay as the server's administrator chose them.
    static const QStringList ajenos{QStringLiteral("ANSI"), QStringLiteral("ANSI_QUOTES"), QStringLiteral("ORACLE"),
        QStringLiteral("MSSQL"), QStringLiteral("DB2"), QStringLiteral("POSTGRESQL"), QStringLiteral("MAXDB"),
        QStringLiteral("PIPES_AS_CONCAT"), QStringLiteral("IGNORE_SPACE"), QStringLiteral("NO_BACKSLASH_ESCAPES"),
        QStringLiteral("ONLY_FULL_GROUP_BY"), QStringLiteral("EMPTY_STRING_IS_NULL"),
        QStringLiteral("SIMULTANEOUS_ASSIGNMENT"), QStringLiteral("REAL_AS_FLOAT")};
    QSqlQuery q(bd);
    if (!q.exec(QStringLiteral("select @@SESSION.sql_mode")) || !q.next())
        throw ErrorBaseDatos(textoErrorSesion(q.lastError()));
    // Example: "STRICT_TRANS_TABLES,ANSI_QUOTES" leaves "STRICT_TRANS_TABLES"; the counts differ,
    // 1 against 2, so the mode is set.
    const QStringList modos = q.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList propios;
    // Entries that do not match this pattern are dropped too, so only plain names reach the quoted
    // SET text.
    static const QRegularExpression nombre(QStringLiteral("^[A-Z0-9_]+$"));
    for (const QString& m : modos)
        if (!ajenos.contains(m.trimmed().toUpper()) && nombre.match(m.trimmed().toUpper()).hasMatch())
            propios << m.trimmed().toUpper();
    // Equal counts mean nothing was removed, so no SET is sent.
    if (propios.size() == modos.size())
        return;
    // Releases the select's result before the same query object runs again.
    q.finish();
    if (!q.exec(QStringLiteral("SET SESSION sql_mode = '%1'").arg(propios.join(QLatin1Char(',')))))
        throw ErrorBaseDatos(textoErrorSesion(q.lastError()));
}
