/*
 * Measures the least work a POP3 client must do to walk a mailbox. One connection logs in, then
 * sends TOP, LIST and RETR for each message, either one command at a time or pipelined ahead, and
 * counts the bytes of the multi-line answers without keeping them. Conexion wraps a TLS-capable
 * socket and a read buffer with a cursor. respuesta and saltarMultilinea both consume from that
 * buffer, so they must be called in the order the answers arrive. Every failure is raised as
 * std::runtime_error.
 */
#include "comprobacion/Suelo.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <stdexcept>

namespace Suelo {

namespace {

// Milliseconds that each blocking wait may take before the step fails.
constexpr int espera = 30000;

class Conexion {
public:
    // The given certificates are added to the default trusted set, so a test server with its own
    // authority can be verified.
    explicit Conexion(const QList<QSslCertificate>& certificados)
    {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificates(certificados);
        socket_.setSslConfiguration(c);
    }

    void conectar(const QString& host, quint16 puerto)
    {
        // This is the name checked against the server certificate during the later STLS upgrade;
        // the connection itself starts in plain text.
        socket_.setPeerVerifyName(host);
        socket_.connectToHost(host, puerto);
        if (!socket_.waitForConnected(espera))
            throw std::runtime_error("floor: cannot connect");
    }

    void cifrar()
    {
        socket_.startClientEncryption();
        if (!socket_.waitForEncrypted(espera))
            throw std::runtime_error(("floor: TLS failed: " + socket_.errorString()).toStdString());
    }

    QByteArray orden(const QByteArray& linea)
    {
        enviar(linea + "\r\n");
        return respuesta();
    }

    void enviar(const QByteArray& bytes)
    {
        socket_.write(bytes);
        // The loop waits until both the plain bytes and their encrypted form have left the socket,
        // so a following read does not wait on commands still unsent.
        while (socket_.bytesToWrite() > 0 || socket_.encryptedBytesToWrite() > 0)
            if (!socket_.waitForBytesWritten(espera))
                throw std::runtime_error("floor: write failed");
    }

    // Skips a multi-line answer by looking for its end mark only.
    qint64 saltarMultilinea()
    {
        qint64 saltados = 0;
        // The status line's own line end: the mark may follow it at once.
        qsizetype desde = posicion_ - 1;
        for (;;) {
            // The mark is a line holding only '.'. When it is found at fin, it ends at fin + 4,
            // and everything from the cursor up to there counts as skipped.
            const qsizetype fin = bufer_.indexOf("\n.\r\n", desde);
            if (fin >= 0) {
                saltados += fin + 4 - posicion_;
                posicion_ = fin + 4;
                return saltados;
            }
            // Keep only what could be the start of the mark.
            const qsizetype guardar = std::min<qsizetype>(3, bufer_.size() - posicion_);
            // For example, 1000 unread bytes with no mark count 997 as skipped and keep the last
            // 3, so a mark split across two reads is still found.
            saltados += bufer_.size() - guardar - posicion_;
            bufer_ = bufer_.right(guardar);
            posicion_ = 0;
            desde = 0;
            leerMas();
        }
    }

    // Returns the next line without its '\n'; a '\r' before it stays, which startsWith ignores. A
    // partial line is moved to the start of the buffer before more is read.
    QByteArray respuesta()
    {
        for (;;) {
            const qsizetype fin = bufer_.indexOf('\n', posicion_);
            if (fin >= 0) {
                QByteArray l = bufer_.mid(posicion_, fin - posicion_);
                posicion_ = fin + 1;
                return l;
            }
            bufer_.remove(0, posicion_);
            posicion_ = 0;
            leerMas();
        }
    }

private:
    void leerMas()
    {
        // The socket is waited on only when it has nothing pending; readAll then takes whatever
        // has arrived.
        if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(espera))
            throw std::runtime_error("floor: read failed");
        bufer_ += socket_.readAll();
    }

    QSslSocket socket_;
    QByteArray bufer_;
    qsizetype posicion_ = 0;
};

void exigir(const QByteArray& respuesta, const char* que)
{
    // Any answer not starting with +OK, including -ERR, ends the walk.
    if (!respuesta.startsWith("+OK"))
        throw std::runtime_error(std::string("floor: ") + que + " refused: " + respuesta.toStdString());
}

} // namespace

Recorrido recorrerBuzon(const QString& servidor, const QString& usuario, const QString& contrasena,
    const QList<QSslCertificate>& certificados, int enVuelo)
{
    // servidor has the form host:port. Splitting at the last colon gives everything before it to
    // the host.
    const qsizetype dosPuntos = servidor.lastIndexOf(QLatin1Char(':'));
    Conexion c(certificados);
    c.conectar(servidor.left(dosPuntos), static_cast<quint16>(servidor.mid(dosPuntos + 1).toUInt()));
    exigir(c.respuesta(), "greeting");
    Recorrido r;
    exigir(c.orden("CAPA"), "CAPA");
    // The CAPA list is skipped unread. STLS then upgrades the same connection before the
    // credentials are sent.
    c.saltarMultilinea();
    exigir(c.orden("STLS"), "STLS");
    c.cifrar();
    exigir(c.orden("USER " + usuario.toUtf8()), "USER");
    exigir(c.orden("PASS " + contrasena.toUtf8()), "PASS");
    const QByteArray estado = c.orden("STAT");
    exigir(estado, "STAT");
    // STAT answers "+OK count size", so "+OK 12 34567" gives 12 messages. A missing field gives 0,
    // and then no message is read.
    r.mensajes = estado.split(' ').value(1).toInt();
    int enviados = 0;
    for (int n = 1; n <= r.mensajes; ++n) {
        const QByteArray numero = QByteArray::number(n);
        if (enVuelo > 0) {
            QByteArray ordenes;
            // enviados counts the messages whose commands are already sent, and it is raised to n
            // + enVuelo. With enVuelo 2, the first pass sends messages 1 to 3 and each later pass
            // one more, up to the last message.
            for (; enviados < std::min(r.mensajes, n + enVuelo); ++enviados) {
                const QByteArray m = QByteArray::number(enviados + 1);
                ordenes += "TOP " + m + " 0\r\nLIST " + m + "\r\nRETR " + m + "\r\n";
            }
            if (!ordenes.isEmpty())
                c.enviar(ordenes);
            // Answers return in command order, so each pass reads exactly the three answers for
            // message n.
            exigir(c.respuesta(), "TOP");
            r.bytes += c.saltarMultilinea();
            exigir(c.respuesta(), "LIST");
            exigir(c.respuesta(), "RETR");
            r.bytes += c.saltarMultilinea();
            continue;
        }
        exigir(c.orden("TOP " + numero + " 0"), "TOP");
        r.bytes += c.saltarMultilinea();
        exigir(c.orden("LIST " + numero), "LIST");
        exigir(c.orden("RETR " + numero), "RETR");
        r.bytes += c.saltarMultilinea();
    }
    // The answer to QUIT is read but not checked.
    c.orden("QUIT");
    return r;
}

}
