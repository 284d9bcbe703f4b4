/*
 * Defines the SentenciaSpam statements. Most are pairs of texts: the first in MySQL syntax
 * (STR_TO_DATE, INSERT IGNORE, USE INDEX, ON DUPLICATE KEY) and the second in SQLite syntax, built
 * from Dialecto helpers. The three fragments in the anonymous namespace are spliced into the
 * SQLite texts: the active test, the criteria table with a forced index, and the DATO comparison
 * against :pDato. Statements made with Sentencia::comun carry a single text.
 */
#include "spam/SentenciasSpam.h"

namespace {

using Dialecto::igualSQLite;
using Dialecto::fechaDiaMesAnoSQLite;

// COALESCE gives up the column's collation: without NOCASE here a lower-case "n"
// would count as active, where MySQL's comparison ignores case.
const QString activoSQLite = QStringLiteral("COALESCE(ACTIVO, 'S') <> 'N' COLLATE NOCASE");
// Without statistics the planner would rather walk a whole kind on the plain (TIPO, DATO) index.
const QString criteriosSQLite = QStringLiteral("criteriosspam INDEXED BY ix_criteriosspam_tipo_plegado");
// Shared by the exact look-up, the existence test and both deletions, so every search by value on
// the criteria table compares DATO in the same way on SQLite.
const QString datoSQLite = igualSQLite(QStringLiteral("DATO"), QStringLiteral(":pDato"));

} // namespace

namespace SentenciaSpam {

// On MySQL the exact look-ups compare the column itself, not UPPER(column): under the
// tables' case-insensitive collation the answers are the same, and only the bare column
// can be served by its index. Left to itself, MariaDB would rather walk every exact
// criterion of a kind on the operator index than seek the value.

// Criteria and trust-list maintenance.
const Sentencia eliminarCriterio{
    QStringLiteral("DELETE FROM criteriosspam WHERE TIPO = :pTipo AND DATO = :pDato"),
    QStringLiteral("DELETE FROM ") + criteriosSQLite + QStringLiteral(" WHERE TIPO = :pTipo AND ") + datoSQLite};
// Finds a criterion of that kind and value whatever its operator or ACTIVO flag, unlike
// criteriosExactos, which sees only active 'EXACTA' rows.
const Sentencia existeCriterio{
    QStringLiteral("SELECT ID FROM criteriosspam WHERE DATO = :pDato\nAND TIPO = :pTipo"),
    QStringLiteral("SELECT ID FROM ") + criteriosSQLite + QStringLiteral(" WHERE ") + datoSQLite + QStringLiteral("\nAND TIPO = :pTipo")};
// Its text is the same as eliminarCriterio's: it removes every row of the kind holding that value,
// whatever its operator.
const Sentencia eliminarCriteriosDato{
    QStringLiteral("DELETE FROM criteriosspam WHERE TIPO = :pTipo AND DATO = :pDato"),
    QStringLiteral("DELETE FROM ") + criteriosSQLite + QStringLiteral(" WHERE TIPO = :pTipo AND ") + datoSQLite};
// Removes every trust row of the address, active or not.
const Sentencia eliminarConfianza{QStringLiteral("DELETE FROM confianza WHERE EMAIL = :pDato"),
    QStringLiteral("DELETE FROM confianza WHERE ") + igualSQLite(QStringLiteral("EMAIL"), QStringLiteral(":pDato"))};
// The count comes back in the column NumeroRegistros and includes inactive rows, unlike
// confianzaEmail; the name and IP counts below work the same way.
const Sentencia contarConfianzaEmail{QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE EMAIL = :pDato"),
    QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE ")
        + igualSQLite(QStringLiteral("EMAIL"), QStringLiteral(":pDato"))};
const Sentencia contarConfianzaNombre{QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE NOMBRE = :pDato"),
    QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE ")
        + igualSQLite(QStringLiteral("NOMBRE"), QStringLiteral(":pDato"))};
const Sentencia contarConfianzaIP{QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE IP = :pDato"),
    QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE ")
        + igualSQLite(QStringLiteral("IP"), QStringLiteral(":pDato"))};
// :pFecha is day/month/year text, parsed by STR_TO_DATE with '%d/%c/%Y' on MySQL and by
// fechaDiaMesAnoSQLite on SQLite. Rows whose IP already equals :pIP are left alone, so the
// affected count is 0 when the address is already known by that IP. On SQLite both sides of the
// inequality are folded and compared with NOCASE.
const Sentencia actualizarIPConfianza{
    QStringLiteral("UPDATE confianza\n"
                   "SET IP = :pIP, FECHACAMBIOIP = STR_TO_DATE(:pFecha, '%d/%c/%Y')\n"
                   "WHERE EMAIL = :pEmail AND IP <> :pIP"),
    QStringLiteral("UPDATE confianza\nSET IP = :pIP, FECHACAMBIOIP = ") + fechaDiaMesAnoSQLite(QStringLiteral(":pFecha"))
        + QStringLiteral("\nWHERE ") + igualSQLite(QStringLiteral("EMAIL"), QStringLiteral(":pEmail")) + QStringLiteral(" AND ")
        + Dialecto::plegarSQLite(QStringLiteral("IP")) + QStringLiteral(" <> ") + Dialecto::plegarSQLite(QStringLiteral(":pIP"))
        + QStringLiteral(" COLLATE NOCASE")};
// Has no ACTIVO test, so it also finds a subject whose trust entry is switched off.
const Sentencia existeAsuntoConfianza{QStringLiteral("SELECT asunto FROM asuntoconfianza WHERE asunto=:pAsunto"),
    QStringLiteral("SELECT asunto FROM asuntoconfianza WHERE ") + igualSQLite(QStringLiteral("ASUNTO"), QStringLiteral(":pAsunto"))};
// FECHAALTA is bound as given, while asuntoconfianza's FECHA below is parsed from day/month/year
// text.
const Sentencia insertarCriterio{
    QStringLiteral("INSERT IGNORE INTO criteriosspam (TIPO, DATO, OPERADOR, ACTIVO, FECHAALTA)\n"
                   "VALUES (:pTipo, :pDato, :pOperador, :pActivo, :pFecha)"),
    QStringLiteral("INSERT OR IGNORE INTO criteriosspam (TIPO, DATO, OPERADOR, ACTIVO, FECHAALTA)\n"
                   "VALUES (:pTipo, :pDato, :pOperador, :pActivo, :pFecha)")};
const Sentencia insertarAsuntoConfianza{
    QStringLiteral("INSERT IGNORE INTO asuntoconfianza (ASUNTO, EMAIL, FECHA, ACTIVO) VALUES (\n"
                   ":pAsunto, :pEmail, STR_TO_DATE(:pFecha, '%d/%c/%Y'), :pActivo)"),
    QStringLiteral("INSERT OR IGNORE INTO asuntoconfianza (ASUNTO, EMAIL, FECHA, ACTIVO) VALUES (\n:pAsunto, :pEmail, ")
        + fechaDiaMesAnoSQLite(QStringLiteral(":pFecha")) + QStringLiteral(", :pActivo)")};

// Evaluation.
const Sentencia confianzaEmail{
    QStringLiteral("SELECT ID FROM confianza WHERE EMAIL = :pEmail AND COALESCE(ACTIVO, 'S') <> 'N'"),
    QStringLiteral("SELECT ID FROM confianza WHERE ") + igualSQLite(QStringLiteral("EMAIL"), QStringLiteral(":pEmail"))
        + QStringLiteral(" AND ") + activoSQLite};
const Sentencia confianzaAsunto{
    QStringLiteral("SELECT ID FROM asuntoconfianza WHERE ASUNTO = :pAsunto AND COALESCE(ACTIVO, 'S') <> 'N'"),
    QStringLiteral("SELECT ID FROM asuntoconfianza WHERE ") + igualSQLite(QStringLiteral("ASUNTO"), QStringLiteral(":pAsunto"))
        + QStringLiteral(" AND ") + activoSQLite};
// Also returns the EMAIL of each active trust row that holds the IP.
const Sentencia confianzaIP{
    QStringLiteral("SELECT IP, EMAIL FROM confianza WHERE IP = :pIP AND COALESCE(ACTIVO, 'S') <> 'N'"),
    QStringLiteral("SELECT IP, EMAIL FROM confianza WHERE ") + igualSQLite(QStringLiteral("IP"), QStringLiteral(":pIP"))
        + QStringLiteral(" AND ") + activoSQLite};
// On MySQL the index is forced with USE INDEX; on SQLite criteriosSQLite forces the folded index.
// Both compare the bare value against :pDato.
const Sentencia criteriosExactos{
    QStringLiteral("SELECT ID, OPERADOR, DATO, TIPO FROM criteriosspam USE INDEX (ix_criteriosspam_tipo_dato)\n"
                   "WHERE DATO = :pDato AND TIPO = :pTipo AND OPERADOR = 'EXACTA' AND COALESCE(ACTIVO, 'S') <> 'N'"),
    QStringLiteral("SELECT ID, OPERADOR, DATO, TIPO FROM ") + criteriosSQLite + QStringLiteral("\nWHERE ") + datoSQLite
        + QStringLiteral(" AND TIPO = :pTipo AND OPERADOR = 'EXACTA' AND ") + activoSQLite};
// Takes one operator per call, so each non-exact operator is read separately; the value is matched
// against the message outside SQL. This text names the plain table on SQLite, without the forced
// index.
const Sentencia criteriosNoExactos{
    QStringLiteral("SELECT ID, DATO, OPERADOR, TIPO FROM criteriosspam\n"
                   "WHERE TIPO = :pTipo AND OPERADOR = :pOperador AND COALESCE(ACTIVO, 'S') <> 'N'"),
    QStringLiteral("SELECT ID, DATO, OPERADOR, TIPO FROM criteriosspam\nWHERE TIPO = :pTipo AND OPERADOR = :pOperador AND ") + activoSQLite};
// Sets the date whether or not the criterion is still active.
const Sentencia actualizarUltimoUso =
    Sentencia::comun(QStringLiteral("UPDATE criteriosspam set fechaultimouso = :pFecha where id = :pID"));
// A second catch of the same message by the same criterion updates the row instead of adding one;
// SQLite's conflict target is (IDEMAIL, IDREGLA). COALESCE is there because GREATEST on MySQL
// gives NULL when either side is NULL: a stored NULL takes the new date. Example: stored 10:00,
// new 09:00 keeps 10:00; new 11:00 gives 11:00.
const Sentencia registrarAplicacion{
    QStringLiteral("INSERT INTO aplicacionregla (IDREGLA, FECHAULTIMA, DATO, OPERADOR, TIPO, IDEMAIL)\n"
                   "VALUES (:pIdRegla, :pFecha, :pDato, :pOperador, :pTipo, :pIdEmail)\n"
                   "ON DUPLICATE KEY UPDATE FECHAULTIMA = GREATEST(COALESCE(FECHAULTIMA, VALUES(FECHAULTIMA)), VALUES(FECHAULTIMA))"),
    QStringLiteral("INSERT INTO aplicacionregla (IDREGLA, FECHAULTIMA, DATO, OPERADOR, TIPO, IDEMAIL)\n"
                   "VALUES (:pIdRegla, :pFecha, :pDato, :pOperador, :pTipo, :pIdEmail)\n"
                   "ON CONFLICT (IDEMAIL, IDREGLA) DO UPDATE SET FECHAULTIMA = "
                   "max(COALESCE(FECHAULTIMA, excluded.FECHAULTIMA), excluded.FECHAULTIMA)")};

} // namespace SentenciaSpam
