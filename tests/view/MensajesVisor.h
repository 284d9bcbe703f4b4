#pragma once
// Fixture messages for the viewer: text parts of several kinds and attachments with given bytes and names.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace MensajesVisor {

// Every byte value once: what a decoder must give back exactly.
inline QByteArray binario()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += static_cast<char>(i);
    return b;
}

inline QByteArray pdf()
{
    return QByteArrayLiteral("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
}

inline QByteArray base64(const QByteArray& datos)
{
    const QByteArray b = datos.toBase64();
    QByteArray r;
    for (qsizetype i = 0; i < b.size(); i += 76)
        r += b.mid(i, 76) + "\r\n";
    return r;
}

// An attachment part; the disposition line is given whole so names can be written any way.
inline QByteArray adjunto(const QByteArray& disposicion, const QByteArray& datos)
{
    return "Content-Type: application/octet-stream\r\n" + disposicion + "\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + base64(datos);
}

inline QByteArray conNombre(const QByteArray& nombre, const QByteArray& datos)
{
    return adjunto("Content-Disposition: attachment; filename=\"" + nombre + "\"", datos);
}

// A multipart/mixed message with these parts (each given with its own headers).
inline QByteArray mensaje(const QByteArray& id, const QByteArray& asunto, const QList<QByteArray>& partes)
{
    QByteArray m = "Message-Id: <" + id + ">\r\n"
                   "Date: Tue, 15 Dec 2026 09:00:00 +0100\r\n"
                   "From: =?UTF-8?Q?Ana_L=C3=B3pez?= <ana@ejemplo.es>\r\n"
                   "To: equipo@ejemplo.es\r\n"
                   "Subject: " + asunto + "\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"LIMITE\"\r\n\r\n";
    for (const QByteArray& p : partes)
        m += "--LIMITE\r\n" + p + "\r\n";
    return m + "--LIMITE--\r\n";
}

inline QByteArray textoPlano(const QByteArray& cuerpo, const QByteArray& juego = "UTF-8")
{
    return "Content-Type: text/plain; charset=" + juego + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + cuerpo;
}

inline QByteArray html()
{
    return QByteArrayLiteral(
        "Content-Type: text/html; charset=UTF-8\r\n\r\n"
        "<html><head><title>T</title><style>p { color: red }</style><script>alert('x')</script></head>"
        "<body><p>Hola <b>equipo</b>,</p><p>adjunto&nbsp;el informe &amp; los datos."
        "<img src=\"http://remoto.invalid/pixel.png\"></p></body></html>");
}

// Three text parts (plain, HTML inside an alternative, plain in a charset nobody knows)
// and two attachments.
inline QByteArray tresTextosDosAdjuntos()
{
    const QByteArray alternativa = "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n"
                                   "--ALT\r\n" + textoPlano("Hola equipo,\r\nadjunto el informe.")
        + "\r\n--ALT\r\n" + html() + "\r\n--ALT--";
    return mensaje("tres.dos@ejemplo.es", "Informe trimestral",
        {alternativa, textoPlano("Nota del a\xf1o", "x-desconocido"), conNombre("informe.pdf", pdf()),
            conNombre("datos.bin", binario())});
}

inline QByteArray soloAdjuntos()
{
    return mensaje("solo.adjuntos@ejemplo.es", "Solo adjuntos",
        {conNombre("uno.pdf", pdf()), conNombre("dos.bin", binario())});
}

inline QByteArray mismoNombre()
{
    return mensaje("mismo.nombre@ejemplo.es", "Mismo nombre",
        {textoPlano("Dos versiones."), conNombre("a.txt", "primera\n"), conNombre("a.txt", "segunda\n")});
}

// Names that try to leave the folder or cannot be file names, each with the name it must get.
struct NombreAdjunto {
    QByteArray disposicion;
    QString esperado; // %1 is the part's position from 1
};

inline QList<NombreAdjunto> nombresPeligrosos()
{
    return {
        {"Content-Disposition: attachment; filename=\"../../fuera.txt\"", QStringLiteral("fuera.txt")},
        {"Content-Disposition: attachment; filename=\"/etc/passwd\"", QStringLiteral("passwd")},
        {"Content-Disposition: attachment; filename*=UTF-8''C%3A%5CWindows%5Cmalo.bat", QStringLiteral("malo.bat")},
        {"Content-Disposition: attachment; filename*=UTF-8''..%5C..%5Cvuelta.txt", QStringLiteral("vuelta.txt")},
        {"Content-Disposition: attachment", QStringLiteral("adjunto%1")},
        {"Content-Disposition: attachment; filename=\"\"", QStringLiteral("adjunto%1")},
        {"Content-Disposition: attachment; filename=\"..\"", QStringLiteral("adjunto%1")},
        {"Content-Disposition: attachment; filename=\"carpeta/\"", QStringLiteral("adjunto%1")},
        {"Content-Disposition: attachment; filename*=UTF-8''mal%07nombre.txt", QStringLiteral("adjunto%1.txt")},
        {"Content-Disposition: attachment; filename*=UTF-8''factura%E2%80%AEfdp.exe", QStringLiteral("adjunto%1.exe")},
        {"Content-Disposition: attachment; filename=\"" + QByteArray(300, 'n') + ".pdf\"", QStringLiteral("adjunto%1.pdf")},
    };
}

inline QByteArray conNombresPeligrosos()
{
    QList<QByteArray> partes{textoPlano("Nombres raros.")};
    int i = 0;
    for (const NombreAdjunto& n : nombresPeligrosos())
        partes << adjunto(n.disposicion, "contenido " + QByteArray::number(++i));
    return mensaje("nombres@ejemplo.es", "Nombres", partes);
}

} // namespace MensajesVisor
