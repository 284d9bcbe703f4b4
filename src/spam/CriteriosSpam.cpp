/*
 * Keeps the spam criteria and the trusted-address and trusted-subject lists in the database
 * through the shared handle md, shaping each bound value with comoEnColumna for its table and
 * column. Each function that changes the criteria table moves a file-local version counter, which
 * versionCriterios exposes so that kept copies of the criteria are read again. Changes to the
 * trust lists leave the counter alone. Some failures are logged and swallowed, giving 0 or
 * nothing. In eliminarCriteriosSpam, desactivarCriterioSpam, eliminarConfianza, contarConfianza
 * and the subject look-up in agregarAsuntoConfianza, errors reach the caller.
 */
#include "spam/CriteriosSpam.h"

#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "db/Esquema.h"
#include "db/Tmd.h"
#include "db/LecturaPreparada.h"
#include "spam/SentenciasSpam.h"

namespace {

// Upper case of a to z only; other letters stay as they are.
QString mayusculasASCII(const QString& texto)
{
    // Example: "abc-ñ1" becomes "ABC-ñ1"; each code unit from a to z moves down by the distance
    // from 'a' to 'A', and every other unit stays as it is.
    QString r = texto;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return r;
}

// The date text that STR_TO_DATE(..., "%d/%c/%Y") reads.
QString textoDiaMesAno(const QDateTime& fecha)
{
    // Day and month have no leading zeros and the year has four digits, so day 5 of month 3 starts
    // "5/3/".
    return fecha.date().toString(QStringLiteral("d/M/yyyy"));
}

const QString criteriosspam = QStringLiteral("criteriosspam");
const QString confianza = QStringLiteral("confianza");
const QString asuntoconfianza = QStringLiteral("asuntoconfianza");

// Only ever incremented; a reader compares it with the value it saw last to know whether the
// criteria changed since.
quint64 version = 0;

void criteriosCambiados()
{
    ++version;
}

} // namespace

quint64 versionCriterios()
{
    return version;
}

int agregarCriterioSpam(const QString& dato, const QString& tipo, bool exacta, bool eliminar, bool activo)
{
    // An empty value adds or removes nothing and reports 0 before any database work.
    if (dato.isEmpty())
        return 0;
    const QString valor = comoEnColumna(criteriosspam, QStringLiteral("DATO"), dato);
    const QString clase = comoEnColumna(criteriosspam, QStringLiteral("TIPO"), tipo);
    if (eliminar) {
        try {
            // The delete binds the value upper-cased in a to z only. Its count is logged and
            // returned, and the version moves even when the count is 0.
            const int n = md->ejecutar(SentenciaSpam::eliminarCriterio,
                QVariantMap{{QStringLiteral("pTipo"), clase}, {QStringLiteral("pDato"), mayusculasASCII(valor)}});
            criteriosCambiados();
            sucesoInfoNoImportante([&] { return QStringLiteral("Criterios Spam eliminados: %1").arg(n); });
            return n;
        } catch (const std::exception& e) {
            // A failed removal is logged as not important, and the function goes on to return 0.
            sucesoErrorNoImportante([&] { return QStringLiteral("Error al eliminar criterio Spam: ") + textoError(e); });
        }
        return 0;
    }
    try {
        QSqlQuery q = md->consultar(SentenciaSpam::existeCriterio,
            QVariantMap{{QStringLiteral("pDato"), valor}, {QStringLiteral("pTipo"), clase}});
        const bool existe = q.next();
        // Releases the look-up's result set before the insert runs through the same handle.
        q.finish();
        if (existe)
            return 0;
        const int anadidos = md->ejecutarPreparada(SentenciaSpam::insertarCriterio,
            QVariantMap{{QStringLiteral("pTipo"), clase}, {QStringLiteral("pDato"), valor},
                {QStringLiteral("pOperador"), exacta ? OperadorCriterio::exacta : OperadorCriterio::noExacta},
                {QStringLiteral("pActivo"), activo ? QStringLiteral("S") : QStringLiteral("N")},
                {QStringLiteral("pFecha"), QDateTime::currentDateTime()}});
        // A count of 0 leaves the version, and so any kept criteria, as they are.
        if (anadidos > 0)
            criteriosCambiados();
        return anadidos;
    } catch (const std::exception& e) {
        // Unlike a failed removal, a failed insertion is logged as important; it still returns 0,
        // as a duplicate does.
        sucesoErrorImportante([&] { return QStringLiteral("Error al insertar criterio de Spam: ") + textoError(e); });
    }
    return 0;
}

int eliminarCriteriosSpam(const QString& dato, const QString& tipo)
{
    const int n = md->ejecutar(SentenciaSpam::eliminarCriteriosDato,
        QVariantMap{{QStringLiteral("pDato"), comoEnColumna(criteriosspam, QStringLiteral("DATO"), dato)},
            {QStringLiteral("pTipo"), comoEnColumna(criteriosspam, QStringLiteral("TIPO"), tipo)}});
    // The version moves even when no row matched; a database error throws before this line and
    // leaves it unchanged.
    criteriosCambiados();
    if (n > 0)
        sucesoInfoNoImportante([&] { return QStringLiteral("Eliminadas %1 reglas Spam: ").arg(n) + tipo + u'[' + dato + u']'; });
    return n;
}

bool desactivarCriterioSpam(qint64 id)
{
    const int n = md->ejecutar(QStringLiteral("UPDATE criteriosspam SET ACTIVO = :pActivo WHERE ID = :pID"),
        QVariantMap{{QStringLiteral("pActivo"), QStringLiteral("N")}, {QStringLiteral("pID"), id}});
    criteriosCambiados();
    if (n > 0)
        sucesoInfoNoImportante([&] { return QStringLiteral("Criterio Spam desactivado: %1").arg(id); });
    return n > 0;
}

int eliminarConfianza(const QString& email)
{
    const int n = md->ejecutar(SentenciaSpam::eliminarConfianza,
        QVariantMap{{QStringLiteral("pDato"), comoEnColumna(confianza, QStringLiteral("EMAIL"), email)}});
    // Trust-list changes do not move the criteria version.
    if (n > 0)
        sucesoInfoNoImportante([&] { return QStringLiteral("Eliminado email de confianza: ") + email; });
    return n;
}

bool contarConfianza(const QString& dato, const QString& campo)
{
    const Sentencia* sql = nullptr;
    // Each allowed field maps to its own statement. Any other name, lower-case "email" included,
    // throws before the database is touched.
    if (campo == QStringLiteral("EMAIL"))
        sql = &SentenciaSpam::contarConfianzaEmail;
    else if (campo == QStringLiteral("NOMBRE"))
        sql = &SentenciaSpam::contarConfianzaNombre;
    else if (campo == QStringLiteral("IP"))
        sql = &SentenciaSpam::contarConfianzaIP;
    else
        throw ErrorVelmoran(QStringLiteral("Campo de confianza desconocido: ") + campo);
    // A missing row counts as 0, so the result is then false.
    const qint64 n = leerPreparada(*sql, QVariantMap{{QStringLiteral("pDato"), comoEnColumna(confianza, campo, dato)}},
        [](QSqlQuery& q) { return q.next() ? q.value(QStringLiteral("NumeroRegistros")).toLongLong() : 0; });
    return n > 0;
}

void actualizarIPConfianza(const QString& email, const QString& ip, const QDateTime& fecha)
{
    try {
        // Made for every trusted message: kept prepared.
        md->ejecutarPreparada(SentenciaSpam::actualizarIPConfianza,
            QVariantMap{{QStringLiteral("pEmail"), comoEnColumna(confianza, QStringLiteral("EMAIL"), email)},
                {QStringLiteral("pIP"), comoEnColumna(confianza, QStringLiteral("IP"), ip)},
                {QStringLiteral("pFecha"), textoDiaMesAno(fecha)}});
    } catch (const std::exception& e) {
        // Failures are logged as important and never rethrown, so the caller does not see them.
        sucesoErrorImportante([&] {
            return QStringLiteral("Error al actualizar la IP del email ") + email + QStringLiteral(" de confianza: ") + textoError(e);
        });
    }
}

void agregarAsuntoConfianza(const QString& asunto, const QString& email, const QString& activo, const QDateTime& fecha)
{
    if (asunto.isEmpty())
        return;
    const QString valor = comoEnColumna(asuntoconfianza, QStringLiteral("ASUNTO"), asunto);
    // This existence look-up is outside the try, so its failure reaches the caller; only a failed
    // insert is logged.
    const bool existe = leerPreparada(
        SentenciaSpam::existeAsuntoConfianza, QVariantMap{{QStringLiteral("pAsunto"), valor}}, [](QSqlQuery& q) { return q.next(); });
    if (existe)
        return;
    try {
        // The date is bound as d/M/yyyy text rather than as a QDateTime.
        md->ejecutar(SentenciaSpam::insertarAsuntoConfianza,
            QVariantMap{{QStringLiteral("pAsunto"), valor},
                {QStringLiteral("pEmail"), comoEnColumna(asuntoconfianza, QStringLiteral("EMAIL"), email)},
                {QStringLiteral("pFecha"), textoDiaMesAno(fecha)},
                {QStringLiteral("pActivo"), comoEnColumna(asuntoconfianza, QStringLiteral("ACTIVO"), activo)}});
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al insertar asunto confianza ") + email + QStringLiteral(" : ") + textoError(e); });
    }
}
