// Reads one hostile message as a check with content and attachments on reads it, and
// prints what it made of it (sender|subject|attachments|parts left out) and, on a line
// of its own, the most memory the process held, over what it held
// before the message was made, in MB:
//   memoria_mensaje partes|campos
// partes: 59.5 MB in 480,000 small parts, text and attachments by turns.
// campos: an 8 MB header of a million short fields, the sender and subject last.
#include "check/LecturaBuzon.h"
#include "check/MensajeCorreo.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// A field of /proc/self/status, in kB.
qint64 estado(const QByteArray& campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& linea : f.readAll().split('\n'))
        if (linea.startsWith(campo + ':'))
            return linea.mid(campo.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray muchasPartes()
{
    QByteArray m = "From: a@ejemplo.es\r\nSubject: partes\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    const QByteArray texto = "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                             "hola, esto es un texto corto de una parte entre muchas otras iguales\r\n";
    const QByteArray adjunto = "--b\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nQUJDREVGR0g=\r\n";
    m.reserve(62 * 1000 * 1000);
    for (int i = 0; i < 480000; ++i)
        m += i % 2 ? adjunto : texto;
    return m + "--b--\r\n";
}

QByteArray muchosCampos()
{
    QByteArray m;
    m.reserve(9 * 1000 * 1000);
    for (int i = 0; i < 1000000; ++i)
        m += "X-A: b\r\n";
    return m + "From: a@ejemplo.es\r\nSubject: campos\r\n\r\ncuerpo\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication aplicacion(argc, argv);
    if (argc != 2)
        return 64;
    const qint64 antes = estado("VmRSS");
    const QByteArray bytes = QByteArray(argv[1]) == "partes" ? muchasPartes() : muchosCampos();
    const TDatosEmail d = datosDeMensaje(bytes);
    std::printf("%s|%s|%lld|%d\n%lld\n", qPrintable(d.DESDE), qPrintable(d.ASUNTO),
        static_cast<long long>(d.ADJUNTO.count(QStringLiteral("a.bin"))),
        d.ADJUNTO.endsWith(MensajeCorreo::marcaDemasiadasPartes) ? 1 : 0, static_cast<long long>((estado("VmHWM") - antes) / 1024));
    return 0;
}
