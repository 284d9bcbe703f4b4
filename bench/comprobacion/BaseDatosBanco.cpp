/*
 * Fills an open database with a fixed set of data for benchmarks: one account, three POP3 servers,
 * exact and non-exact spam criteria, trusted addresses and subjects, archived messages, rule
 * applications and log lines. Every table is written through insertarFilas, which binds the values
 * of a row generator into multi-row inserts inside one transaction per table. The criterion data
 * come from datoExacto and datoNoExacto, and several values come from Correos, so a message
 * generator built on the same functions can make mail that these rows catch or trust. Dates are
 * fixed offsets from one moment, so every load gives the same rows.
 */
#include "comprobacion/BaseDatosBanco.h"

#include "comprobacion/Correos.h"
#include "db/Tmd.h"
#include "spam/CriteriosSpam.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace BaseDatosBanco {

namespace {

// Indexed by i % 6, the same index datoExacto and datoNoExacto switch on, so each criterion's
// datum matches its TIPO.
const QString tipos[] = {TipoCriterio::ip, TipoCriterio::desde, TipoCriterio::asunto, TipoCriterio::adjunto,
    TipoCriterio::desdeNombre, TipoCriterio::detalle};

// Turns a failed prepare or exec into an exception carrying the driver's message.
void fallo(const QSqlQuery& q)
{
    throw std::runtime_error(("fixture: " + q.lastError().text()).toStdString());
}

// Multi-row inserts of up to 20 rows, all in one transaction.
void insertarFilas(Tmd& d, const QString& tabla, const QStringList& columnas, int n, const std::function<QVariantList(int)>& fila)
{
    // SQLite looks bound names up one by one: keep statements short.
    constexpr int lote = 20;
    // One transaction per call, so a table is committed whole or the exception leaves the commit
    // undone.
    QSqlDatabase bd = d.bd();
    if (!bd.transaction())
        throw std::runtime_error("fixture: no transaction");
    // One group of placeholders per row: with 5 columns it is "(?,?,?,?,?)", repeated once per row
    // in a statement.
    const QString marcas = QLatin1Char('(') + QStringList(columnas.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    for (int inicio = 0; inicio < n; inicio += lote) {
        // For n = 45 the statements hold 20, 20 and 5 rows; n = 0 runs none and commits an empty
        // transaction.
        const int filas = std::min(lote, n - inicio);
        QSqlQuery q(bd);
        if (!q.prepare(QStringLiteral("insert into %1 (%2) values %3")
                           .arg(tabla, columnas.join(QLatin1Char(',')), QStringList(filas, marcas).join(QLatin1Char(',')))))
            fallo(q);
        // The generator must return one value per column, in the order of columnas, or the bound
        // count will not match the placeholders.
        for (int i = inicio; i < inicio + filas; ++i)
            for (const QVariant& v : fila(i))
                q.addBindValue(d.valorParaBD(v));
        if (!q.exec())
            fallo(q);
    }
    if (!bd.commit())
        throw std::runtime_error("fixture: commit failed");
}

QString datoExacto(int i)
{
    // j numbers the criteria within each kind: i = 14 gives kind 2 and j = 2, so the subject
    // Correos::asuntoSpam(2).
    const int j = i / 6;
    switch (i % 6) {
    case 0: return Correos::ipSpam(j);
    case 1: return Correos::remitenteSpam(j);
    case 2: return Correos::asuntoSpam(j);
    case 3: return QStringLiteral("factura_%1.pdf.exe").arg(j);
    case 4: return QStringLiteral("Promociones Exclusivas %1").arg(j);
    default: return QStringLiteral("X-Campaign: %1").arg(j);
    }
}

QString datoNoExacto(int i)
{
    // Same layout as datoExacto: i % 6 picks the kind and i / 6 the number within it.
    const int j = i / 6;
    switch (i % 6) {
    case 0: return QStringLiteral("198.18.%1.").arg(j);
    case 1: return QStringLiteral("@boletin%1.").arg(j);
    case 2: return Correos::palabraNoExacta(j);
    case 3: return QStringLiteral(".scr%1").arg(j);
    case 4: return QStringLiteral("ganador del sorteo %1").arg(j);
    default: return QStringLiteral("X-Mailer: MassMailer %1").arg(j);
    }
}

QString detalleHistorico(int i)
{
    // The IP, the sender name and the Message-Id agree with the columns the historico rows are
    // given for the same i.
    return QStringLiteral(
        "Received: from salida.antigua.example (salida.antigua.example [192.0.2.%1])\r\n"
        "Message-Id: <hist%2.1700000000@antigua.example>\r\n"
        "Date: Mon, 2 Nov 2026 10:00:00 +0100\r\n"
        "From: Remitente %1 <remitente%2@antigua.example>\r\n"
        "To: buzon@local\r\n"
        "Subject: Mensaje antiguo %2 sobre el pedido de material\r\n"
        "X-Mailer: Cliente de correo 3.0\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n")
        .arg(i % 250)
        .arg(i);
}

} // namespace

void cargar(Tmd& d, const QString& servidorPOP3, const QString& usuario, const QString& contrasena)
{
    // A fixed moment, so every load gives the same dates.
    const QDateTime alta(QDate(2026, 1, 10), QTime(9, 30));

    insertarFilas(d, QStringLiteral("cuentas"),
        {QStringLiteral("EMAIL"), QStringLiteral("IDENTIFICATIVO"), QStringLiteral("POP3"), QStringLiteral("USUARIO"),
            QStringLiteral("CONTRASENA"), QStringLiteral("PREDETERMINADA"), QStringLiteral("ACTIVA"), QStringLiteral("FECHAALTA")},
        1, [&](int) {
            return QVariantList{usuario + QStringLiteral("@local"), QStringLiteral("Banco"), servidorPOP3, usuario, contrasena,
                QStringLiteral("S"), QStringLiteral("S"), alta};
        });
    insertarFilas(d, QStringLiteral("servidorespop"),
        {QStringLiteral("NOMBRE"), QStringLiteral("IP"), QStringLiteral("CONFIANZA"), QStringLiteral("FECHAALTA")}, 3, [&](int i) {
            // The first server is the one the account uses; the other two are extra rows.
            return QVariantList{i == 0 ? servidorPOP3 : QStringLiteral("pop%1.ejemplo.es").arg(i), QString(), QStringLiteral("N"), alta};
        });

    const QStringList columnasCriterio{QStringLiteral("TIPO"), QStringLiteral("DATO"), QStringLiteral("OPERADOR"),
        QStringLiteral("FECHAALTA"), QStringLiteral("ACTIVO")};
    // criteriosExactos and criteriosNoExactos rows are written in that order, exact ones first.
    insertarFilas(d, QStringLiteral("criteriosspam"), columnasCriterio, criteriosExactos, [&](int i) {
        return QVariantList{tipos[i % 6], datoExacto(i), OperadorCriterio::exacta, alta, QStringLiteral("S")};
    });
    insertarFilas(d, QStringLiteral("criteriosspam"), columnasCriterio, criteriosNoExactos, [&](int i) {
        return QVariantList{tipos[i % 6], datoNoExacto(i), OperadorCriterio::noExacta, alta, QStringLiteral("S")};
    });

    insertarFilas(d, QStringLiteral("confianza"),
        {QStringLiteral("EMAIL"), QStringLiteral("NOMBRE"), QStringLiteral("FECHAALTA"), QStringLiteral("ACTIVO"), QStringLiteral("IP")},
        direccionesConfianza, [&](int j) {
            // The same index j gives the trusted address here and in asuntoconfianza, so each
            // trusted subject belongs to a trusted sender.
            return QVariantList{Correos::remitenteConfianza(j), QStringLiteral("Amigo Núñez %1").arg(j), alta,
                QStringLiteral("S"), QStringLiteral("10.0.%1.1").arg(j % 250)};
        });
    insertarFilas(d, QStringLiteral("asuntoconfianza"),
        {QStringLiteral("ASUNTO"), QStringLiteral("EMAIL"), QStringLiteral("FECHA"), QStringLiteral("ACTIVO")}, asuntosConfianza,
        [&](int j) {
            return QVariantList{Correos::asuntoConfianza(j), Correos::remitenteConfianza(j), alta, QStringLiteral("S")};
        });

    insertarFilas(d, QStringLiteral("historico"),
        {QStringLiteral("ID"), QStringLiteral("FECHA"), QStringLiteral("ASUNTO"), QStringLiteral("ADJUNTO"), QStringLiteral("IP"),
            QStringLiteral("POP3"), QStringLiteral("USUARIO"), QStringLiteral("SPAM"), QStringLiteral("ELIMINADO"),
            QStringLiteral("DETALLE"), QStringLiteral("TIPOREGLA"), QStringLiteral("FECHALECTURA"), QStringLiteral("DESDE"),
            QStringLiteral("FECHAARCHIVO"), QStringLiteral("SERVIDOR"), QStringLiteral("NUMERO"), QStringLiteral("DESDENOMBRE"),
            QStringLiteral("EMAILPARA"), QStringLiteral("TAMANO"), QStringLiteral("CONTRASENA")},
        filasHistorico, [&](int i) {
            // One message per minute; row 3 is dated three minutes after alta.
            const QDateTime cuando = alta.addSecs(i * 60LL);
            // Every fourth message is spam, marked with rule type Asunto.
            const bool spam = i % 4 == 0;
            return QVariantList{QStringLiteral("<hist%1.1700000000@antigua.example>").arg(i), cuando,
                QStringLiteral("Mensaje antiguo %1 sobre el pedido de material").arg(i), QString(),
                QStringLiteral("192.0.2.%1").arg(i % 250), servidorPOP3, usuario, spam ? QStringLiteral("S") : QStringLiteral("N"),
                QStringLiteral("N"), detalleHistorico(i), spam ? QStringLiteral("Asunto") : QString(), cuando,
                QStringLiteral("remitente%1@antigua.example").arg(i), cuando, servidorPOP3, 1 + i % 2000,
                QStringLiteral("Remitente %1").arg(i % 250), usuario + QStringLiteral("@local"), 2048.0 + i % 100000, QString()};
        });

    insertarFilas(d, QStringLiteral("aplicacionregla"),
        {QStringLiteral("IDREGLA"), QStringLiteral("FECHAULTIMA"), QStringLiteral("DATO"), QStringLiteral("OPERADOR"),
            QStringLiteral("TIPO"), QStringLiteral("IDEMAIL")},
        10000, [&](int i) {
            // k = (i * 7) % criteriosExactos gives the rule number k + 1 and the datum and type of
            // exact criterion k; for i = 3, k = 21 gives "factura_3.pdf.exe" of kind adjunto and
            // the message hist12, one of the spam rows since 12 % 4 == 0.
            return QVariantList{1 + (i * 7) % criteriosExactos, alta.addSecs(i * 300LL), datoExacto((i * 7) % criteriosExactos),
                OperadorCriterio::exacta, tipos[((i * 7) % criteriosExactos) % 6],
                QStringLiteral("<hist%1.1700000000@antigua.example>").arg(i * 4)};
        });
    // One line every ten minutes, 5000 in all.
    insertarFilas(d, QStringLiteral("log"), {QStringLiteral("FECHA"), QStringLiteral("TEXTO"), QStringLiteral("TIPO")}, 5000, [&](int i) {
        return QVariantList{alta.addSecs(i * 600LL), QStringLiteral("Nº de E-Mail Total: %1").arg(i % 300), QStringLiteral("Información")};
    });
}

} // namespace BaseDatosBanco
