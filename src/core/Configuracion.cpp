#include "core/Configuracion.h"

#include "core/Ajustes.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

TConfiguracion configuracion;

void cargarConfiguracion()
{
    // One read of the file for the whole record.
    TConfiguracion c;
    leerRegistro(DocumentoIni::abrirAjustes(), c);
    configuracion = c;
}

double leerPorcentaje(const QString& texto, double defecto)
{
    bool ok = false;
    const double v = QString(texto).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok && v >= 0 && v <= 100 ? v : defecto;
}

int intervaloTemporizador(int minutos)
{
    const qint64 milisegundos = static_cast<qint64>(minutos) * 60000;
    return static_cast<int>(std::clamp<qint64>(milisegundos, 0, std::numeric_limits<int>::max()));
}

namespace {

// A small generator of our own (xorshift32), seeded afresh on every call so the
// output depends only on the text and the key.
class Generador {
public:
    explicit Generador(int clave) : estado_(static_cast<quint32>(clave) * 2654435761u ^ 0x9E3779B9u)
    {
        if (estado_ == 0)
            estado_ = 0x6A09E667u;
    }
    quint8 siguiente()
    {
        estado_ ^= estado_ << 13;
        estado_ ^= estado_ >> 17;
        estado_ ^= estado_ << 5;
        return static_cast<quint8>(estado_ >> 24);
    }

private:
    quint32 estado_;
};

QByteArray mezclar(QByteArray bytes, int clave)
{
    Generador g(clave);
    for (char& b : bytes)
        b = static_cast<char>(static_cast<quint8>(b) ^ g.siguiente());
    return bytes;
}

bool esHexadecimal(const QString& s)
{
    if (s.size() % 2 != 0)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

} // namespace

QString cifrarContrasena(const QString& texto, int clave)
{
    return QString::fromLatin1(mezclar(texto.toUtf8(), clave).toHex().toUpper());
}

QString descifrarContrasena(const QString& cifrado, int clave)
{
    if (!esHexadecimal(cifrado))
        return cifrado;
    // Clear text typed by hand can look hexadecimal ("123456"); what it unscrambles to is
    // then no text at all, and the value is meant as it stands.
    const QByteArray bytes = mezclar(QByteArray::fromHex(cifrado.toLatin1()), clave);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(bytes);
    if (utf8.hasError() || texto.toUtf8() != bytes || bytes.contains('\0'))
        return cifrado;
    return texto;
}
