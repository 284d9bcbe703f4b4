#include "check/BloquePapelera.h"

#include <algorithm>

namespace BloquePapelera {

namespace {

struct CampoCabecera {
    const char* nombre;
    QString OrigenCopia::*campo;
};
const CampoCabecera campos[] = {
    {"Cuenta", &OrigenCopia::cuenta},
    {"Servidor", &OrigenCopia::servidor},
    {"Usuario", &OrigenCopia::usuario},
    {"Id", &OrigenCopia::id},
    {"Regla", &OrigenCopia::regla},
    {"Criterio-Tipo", &OrigenCopia::tipoCriterio},
    {"Criterio-Operador", &OrigenCopia::operadorCriterio},
    {"Criterio-Dato", &OrigenCopia::datoCriterio},
    {"Uidl", &OrigenCopia::uidl},
    {"Huella", &OrigenCopia::huella},
};
// Always the last line of our block: what follows it is the message, whatever it says.
const QByteArray campoFecha = QByteArrayLiteral("Eliminado");

// A header value that cannot break out of its line: control characters become blanks;
// anything but short plain ASCII travels as encoded words, so the value comes back whole.
QByteArray valorCabecera(const QString& valor)
{
    QString limpio = valor;
    for (QChar& c : limpio)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    bool llano = limpio.size() <= 70 && !limpio.contains(QStringLiteral("=?"));
    for (const QChar c : limpio)
        llano = llano && c.unicode() < 0x80;
    if (llano)
        return limpio.toLatin1();
    // Words of at most 30 characters, never splitting a surrogate pair, one a line.
    QByteArray r;
    qsizetype i = 0;
    while (i < limpio.size()) {
        qsizetype n = std::min<qsizetype>(30, limpio.size() - i);
        if (i + n < limpio.size() && limpio.at(i + n - 1).isHighSurrogate())
            --n;
        if (!r.isEmpty())
            r += "\r\n ";
        r += "=?UTF-8?B?" + limpio.mid(i, n).toUtf8().toBase64() + "?=";
        i += n;
    }
    return r;
}

// The reverse of valorCabecera: its encoded words, or the plain value.
QString decodificarValor(const QByteArray& valor)
{
    const QByteArray inicio = QByteArrayLiteral("=?UTF-8?B?");
    if (!valor.startsWith(inicio))
        return QString::fromUtf8(valor);
    QByteArray utf8;
    for (const QByteArray& palabra : valor.simplified().split(' ')) {
        if (!palabra.startsWith(inicio) || !palabra.endsWith("?="))
            return QString::fromUtf8(valor);
        utf8 += QByteArray::fromBase64(palabra.mid(inicio.size(), palabra.size() - inicio.size() - 2));
    }
    return QString::fromUtf8(utf8);
}

QDateTime leerFecha(const QByteArray& valor)
{
    return QDateTime::fromString(QString::fromLatin1(valor.trimmed()), Qt::ISODateWithMs);
}

} // namespace

QString fechaTexto(const QDateTime& fecha)
{
    // To the millisecond: the list puts copies made within one second in their order.
    return fecha.toOffsetFromUtc(fecha.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray bloqueCabecera(const OrigenCopia& o, const QDateTime& fecha, const QList<QDateTime>& intentos)
{
    QByteArray b;
    for (const CampoCabecera& c : campos) {
        const QString& valor = o.*(c.campo);
        if (!valor.isEmpty())
            b += prefijo + c.nombre + ": " + valorCabecera(valor) + "\r\n";
    }
    for (const QDateTime& f : intentos)
        b += prefijo + campoIntento + ": " + fechaTexto(f).toLatin1() + "\r\n";
    b += prefijo + campoFecha + ": " + fechaTexto(fecha).toLatin1() + "\r\n";
    const QByteArray cabeza = prefijo + campoLargo + ": ";
    const qsizetype largo = cabeza.size() + cifrasLargo + 2 + b.size();
    return cabeza + QByteArray::number(largo).rightJustified(cifrasLargo, '0') + "\r\n" + b;
}

namespace {

// The fields of a block from `pos` on, its lines beginning before `hasta` (ending there too
// when `exacto`): closed by the deletion date.
Bloque leerCampos(const QByteArray& bytes, qsizetype pos, qsizetype hasta, bool exacto)
{
    Bloque b;
    QByteArray nombre;
    QByteArray valor;
    const auto cerrar = [&] {
        for (const CampoCabecera& c : campos)
            if (nombre == c.nombre)
                b.origen.*(c.campo) = decodificarValor(valor.trimmed());
        nombre.clear();
        valor.clear();
    };
    while (pos < hasta) {
        const qsizetype fin = bytes.indexOf('\n', pos);
        if (fin < 0) {
            Bloque sinCerrar;
            sinCerrar.incompleto = true;
            return sinCerrar;
        }
        if (exacto && fin >= hasta)
            break;
        QByteArrayView linea(bytes.constData() + pos, fin - pos);
        if (linea.endsWith('\r'))
            linea.chop(1);
        if (linea.startsWith(prefijo)) {
            cerrar();
            const qsizetype dosPuntos = linea.indexOf(':');
            if (dosPuntos < 0)
                break;
            nombre = linea.sliced(prefijo.size(), dosPuntos - prefijo.size()).toByteArray();
            valor = linea.sliced(dosPuntos + 1).toByteArray();
            if (nombre == campoFecha) {
                b.fecha = leerFecha(valor);
                b.propio = true;
                b.largo = fin + 1;
                return b;
            }
            if (nombre == campoIntento) {
                b.intentos << leerFecha(valor);
                nombre.clear();
            }
        } else if (!nombre.isEmpty() && (linea.startsWith(' ') || linea.startsWith('\t'))) {
            valor += linea.toByteArray();
        } else {
            break;
        }
        pos = fin + 1;
    }
    // Lines that look like ours but never reach the closing line belong to the message.
    return {};
}

} // namespace

Bloque leerBloque(const QByteArray& bytes)
{
    const QByteArray cabeza = prefijo + campoLargo + ": ";
    if (!bytes.startsWith(cabeza))
        return leerCampos(bytes, 0, limiteBloque, false);
    // A block that says its length ends exactly there, or it is not ours.
    const qsizetype inicio = cabeza.size() + cifrasLargo + 2;
    if (bytes.size() < inicio) {
        Bloque sinCerrar;
        sinCerrar.incompleto = true;
        return sinCerrar;
    }
    bool ok = false;
    const qsizetype largo = bytes.mid(cabeza.size(), cifrasLargo).toLongLong(&ok);
    if (!ok || largo <= inicio || largo > limiteBloqueDeclarado || bytes.mid(inicio - 2, 2) != "\r\n")
        return {};
    if (bytes.size() < largo) {
        Bloque sinCerrar;
        sinCerrar.incompleto = true;
        sinCerrar.largoDeclarado = largo;
        return sinCerrar;
    }
    Bloque b = leerCampos(bytes, inicio, largo, true);
    if (!b.propio || b.largo != largo)
        return {};
    b.largoDeclarado = largo;
    return b;
}

} // namespace BloquePapelera
