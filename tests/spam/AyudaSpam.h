/*
 * Fixture shared by the spam tests, built on PruebaBD so that each test runs on both backends.
 * SetUp turns on logging of non-important information and errors, so tests can read through
 * `sucesos()` every entry the spam code writes. The helpers insert criteria, trusted senders and
 * trusted subjects, using defaults of an EXACTA operator and an active "S" flag, and return the
 * key that `insertar` gives. Other helpers read query results back as strings, count rows, and
 * break a table or drop one of its columns to make statements fail.
 */
#pragma once
// Fixture of the spam tests: a database on each backend with helpers to fill the lists and read the log.

#include "core/Configuracion.h"
#include "support/EntornoPrueba.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

class PruebaSpam : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        // Runs after the base SetUp, so these settings hold for the whole test.
        configuracion.logInfoNoImportante = true;
        configuracion.logErroresNoImportante = true;
    }

public:

    qint64 criterio(const QString& tipo, const QString& dato, const QString& operador = QStringLiteral("EXACTA"),
        const QString& activo = QStringLiteral("S"))
    {
        return datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), tipo}, {QStringLiteral("DATO"), dato},
            {QStringLiteral("OPERADOR"), operador}, {QStringLiteral("ACTIVO"), activo}});
    }
    // A default, null QVariant leaves the IP column empty.
    qint64 confianza(const QString& email, const QString& nombre = {}, const QVariant& ip = {},
        const QString& activo = QStringLiteral("S"))
    {
        return datos->tConfianza.insertar({{QStringLiteral("EMAIL"), email}, {QStringLiteral("NOMBRE"), nombre},
            {QStringLiteral("IP"), ip}, {QStringLiteral("ACTIVO"), activo}});
    }
    qint64 asuntoConfianza(const QString& asunto, const QString& email = {}, const QString& activo = QStringLiteral("S"))
    {
        return datos->tAsuntoConfianza.insertar(
            {{QStringLiteral("ASUNTO"), asunto}, {QStringLiteral("EMAIL"), email}, {QStringLiteral("ACTIVO"), activo}});
    }
    // "Tipo: texto" of every log entry, oldest first.
    QStringList sucesos() const
    {
        QSqlQuery q = datos->consultar(QStringLiteral("select TIPO, TEXTO from log order by ID"));
        QStringList r;
        // Each entry becomes, for example, "Error: text".
        while (q.next())
            r << q.value(0).toString() + QStringLiteral(": ") + q.value(1).toString();
        return r;
    }
    // The values of each row joined by "|".
    QStringList filasUnidas(const QString& sql) const
    {
        QSqlQuery q = datos->consultar(sql);
        QStringList r;
        while (q.next()) {
            QStringList v;
            for (int i = 0; i < q.record().count(); ++i)
                v << q.value(i).toString();
            // For example, a row with 10, "S" and "111 222" becomes "10|S|111 222".
            r << v.join(u'|');
        }
        return r;
    }
    int filas(const QString& tabla) const
    {
        // The name is pasted into the SQL, so only a table name may be passed.
        return valor(QStringLiteral("select count(*) from ") + tabla).toInt();
    }
    // Makes every statement on that table fail from now on.
    void romperTabla(const QString& tabla) const
    {
        // The data stays under <tabla>_rota; statements that name the original table then fail,
        // for example "log" becomes "log_rota".
        datos->ejecutar(QStringLiteral("ALTER TABLE %1 RENAME TO %1_rota").arg(tabla));
    }
    void quitarColumna(const QString& tabla, const QString& columna) const
    {
        datos->ejecutar(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(tabla, columna));
    }
    // Today's date at midnight, local time.
    static QDateTime hoyALasCero() { return QDateTime(QDate::currentDate(), QTime(0, 0)); }
};
