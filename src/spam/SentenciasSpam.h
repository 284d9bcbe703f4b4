#pragma once
// @short The statements of the spam filter and its criteria and trust lists, in their MySQL form.

#include <QString>

// Entries marked "N" in ACTIVO take no part in a verdict, so the look-ups of the
// evaluation skip them; a missing flag counts as active.
namespace SentenciaSpam {

// Criteria and trust-list maintenance.
inline const QString eliminarCriterio =
    QStringLiteral("DELETE FROM criteriosspam WHERE TIPO = :pTipo AND UPPER(DATO) = :pDato");
inline const QString existeCriterio =
    QStringLiteral("SELECT ID FROM criteriosspam WHERE DATO = :pDato\nAND TIPO = :pTipo");
inline const QString eliminarCriteriosDato =
    QStringLiteral("DELETE FROM criteriosspam WHERE TIPO = :pTipo AND DATO = :pDato");
inline const QString eliminarConfianza = QStringLiteral("DELETE FROM confianza WHERE EMAIL = :pDato");
inline const QString contarConfianzaEmail =
    QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE EMAIL = :pDato");
inline const QString contarConfianzaNombre =
    QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE NOMBRE = :pDato");
inline const QString contarConfianzaIP =
    QStringLiteral("SELECT count(*) NumeroRegistros FROM confianza WHERE IP = :pDato");
inline const QString actualizarIPConfianza = QStringLiteral(
    "UPDATE confianza\n"
    "SET IP = :pIP, FECHACAMBIOIP = STR_TO_DATE(:pFecha, \"%d/%c/%Y\")\n"
    "WHERE EMAIL = :pEmail AND IP <> :pIP");
inline const QString existeAsuntoConfianza =
    QStringLiteral("SELECT asunto FROM asuntoconfianza WHERE asunto=:pAsunto");
inline const QString insertarAsuntoConfianza = QStringLiteral(
    "INSERT INTO asuntoconfianza (ASUNTO, EMAIL, FECHA, ACTIVO) VALUES (\n"
    ":pAsunto, :pEmail, STR_TO_DATE(:pFecha, \"%d/%c/%Y\"), :pActivo)");

// Evaluation.
inline const QString confianzaEmail =
    QStringLiteral("SELECT ID FROM confianza WHERE EMAIL = :pEmail AND COALESCE(ACTIVO, \"S\") <> \"N\"");
inline const QString confianzaAsunto = QStringLiteral(
    "SELECT ID FROM asuntoconfianza WHERE UPPER(ASUNTO) = :pAsunto AND COALESCE(ACTIVO, \"S\") <> \"N\"");
inline const QString confianzaIP =
    QStringLiteral("SELECT IP, EMAIL FROM confianza WHERE UPPER(IP) = :pIP AND COALESCE(ACTIVO, \"S\") <> \"N\"");
inline const QString criteriosExactos = QStringLiteral(
    "SELECT ID, OPERADOR, DATO, TIPO FROM criteriosspam\n"
    "WHERE UPPER(DATO) = :pDato AND TIPO = :pTipo AND OPERADOR = \"EXACTA\" AND COALESCE(ACTIVO, \"S\") <> \"N\"");
// Every non-exact criterion of a kind is read for each test: only what the search needs.
inline const QString criteriosNoExactos = QStringLiteral(
    "SELECT ID, DATO FROM criteriosspam\n"
    "WHERE TIPO = :pTipo AND OPERADOR = :pOperador AND COALESCE(ACTIVO, \"S\") <> \"N\"");
// The criterion that caught, as it is stored, for the rule application record.
inline const QString criterioPorID = QStringLiteral("SELECT ID, OPERADOR, DATO, TIPO FROM criteriosspam WHERE ID = :pID");
inline const QString actualizarUltimoUso =
    QStringLiteral("UPDATE criteriosspam set fechaultimouso = :pFecha where id = :pID");

} // namespace SentenciaSpam
