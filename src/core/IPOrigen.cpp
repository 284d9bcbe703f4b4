#include "core/IPOrigen.h"

#include <QList>

#include <utility>

QStringList cabecerasEnteras(const QStringList& lineas)
{
    QStringList enteras;
    for (const QString& linea : lineas) {
        const bool continuacion = !enteras.isEmpty() && !linea.isEmpty()
            && (linea.front() == QLatin1Char(' ') || linea.front() == QLatin1Char('\t'));
        if (continuacion)
            enteras.last() += linea;
        else
            enteras << linea;
    }
    return enteras;
}

void recorrerGruposIP(const QStringList& lineas, const std::function<bool(QStringView)>& grupo)
{
    // Unclosed groups nest without end in a hostile line, each reaching to its end: the
    // closers are found by one forward walk, so the work stays linear in the header.
    for (const QString& linea : cabecerasEnteras(lineas)) {
        if (!linea.contains(QStringLiteral("received:"), Qt::CaseInsensitive))
            continue;
        const qsizetype largo = linea.size();
        qsizetype cierreParentesis = -1;
        qsizetype cierreCorchete = -1;
        for (qsizetype p = 0; p + 1 < largo; ++p) {
            const QChar abre = linea[p];
            if ((abre != QLatin1Char('(') && abre != QLatin1Char('['))
                || !(linea[p + 1] >= QLatin1Char('0') && linea[p + 1] <= QLatin1Char('9')))
                continue;
            const bool parentesis = abre == QLatin1Char('(');
            qsizetype& cierre = parentesis ? cierreParentesis : cierreCorchete;
            if (cierre != largo && cierre <= p) {
                cierre = linea.indexOf(parentesis ? QLatin1Char(')') : QLatin1Char(']'), p + 1);
                if (cierre < 0)
                    cierre = largo;
            }
            if (!grupo(QStringView(linea).mid(p + 1, cierre - p - 1)))
                return;
        }
    }
}

namespace {

// Qt 6.4's isGlobal() also counts these as global.
const QList<std::pair<QHostAddress, int>>& redesReservadas()
{
    static const QList<std::pair<QHostAddress, int>> redes = [] {
        const char* const textos[] = {"10.0.0.0/8", "100.64.0.0/10", "172.16.0.0/12", "192.0.0.0/24", "192.0.2.0/24",
            "192.88.99.0/24", "192.168.0.0/16", "198.18.0.0/15", "198.51.100.0/24", "203.0.113.0/24", "100::/64",
            "2001::/23", "2001:db8::/32", "3fff::/20", "5f00::/16"};
        QList<std::pair<QHostAddress, int>> r;
        for (const char* t : textos)
            r << QHostAddress::parseSubnet(QLatin1String(t));
        return r;
    }();
    return redes;
}

bool caracterDeDireccion(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char(':') || c == QLatin1Char('.');
}

// The start of a group that can be an address: hex digits, dots and colons, no longer
// than any written address, so a huge group costs no more than a short one.
QStringView comienzoDeDireccion(QStringView grupo)
{
    constexpr qsizetype maximo = 46;
    qsizetype fin = 0;
    while (fin < grupo.size() && fin < maximo && caracterDeDireccion(grupo[fin]))
        ++fin;
    return grupo.first(fin);
}

} // namespace

bool direccionPublica(const QHostAddress& direccion)
{
    QHostAddress d = direccion;
    bool mapeada = false;
    if (d.protocol() == QAbstractSocket::IPv6Protocol) {
        const quint32 v4 = d.toIPv4Address(&mapeada);
        if (mapeada)
            d = QHostAddress(v4);
    }
    if (d.isNull() || !d.isGlobal() || d.isSiteLocal() || d.isUniqueLocalUnicast())
        return false;
    // Outside 2000::/3 nothing is handed out for use on the Internet.
    if (d.protocol() == QAbstractSocket::IPv6Protocol && (d.toIPv6Address()[0] & 0xE0) != 0x20)
        return false;
    for (const auto& red : redesReservadas())
        if (d.isInSubnet(red))
            return false;
    return true;
}

QHostAddress direccionDelGrupo(QStringView grupo)
{
    QString texto = comienzoDeDireccion(grupo).toString();
    // "192.0.2.7:25": an IPv4 address with its port.
    const qsizetype dosPuntos = texto.indexOf(QLatin1Char(':'));
    if (dosPuntos > 0 && texto.count(QLatin1Char('.')) == 3 && texto.lastIndexOf(QLatin1Char('.')) < dosPuntos)
        texto.truncate(dosPuntos);
    QHostAddress d;
    if (!d.setAddress(texto))
        return {};
    // Qt also reads "10.1" and "010.0.0.1" (octal); a mail server writes the four parts in decimal.
    if (d.protocol() == QAbstractSocket::IPv4Protocol && d.toString() != texto)
        return {};
    return d;
}

bool ipConDireccionPublica(const QString& ip, const QStringList& lineas)
{
    bool publica = false;
    recorrerGruposIP(lineas, [&](QStringView grupo) {
        const QHostAddress d = direccionDelGrupo(grupo);
        if (d.isNull() || !direccionPublica(d))
            return true;
        // The value holds the address as the header wrote it.
        publica = ip.contains(comienzoDeDireccion(grupo), Qt::CaseInsensitive);
        return !publica;
    });
    return publica;
}

QStringList lineasDeDetalle(const QString& detalle)
{
    QStringList lineas = detalle.split(QLatin1Char('\n'));
    for (QString& l : lineas)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    while (!lineas.isEmpty() && lineas.last().isEmpty())
        lineas.removeLast();
    return lineas;
}
