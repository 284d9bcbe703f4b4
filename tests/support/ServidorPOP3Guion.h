#pragma once
// @short A scripted POP3 server for faults a real one will not show on demand.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QThread>

#include <memory>

class QTcpServer;

// Replays one script per connection, in order, on its own thread (the client under
// test blocks the main one). Script lines:
//   "S: text"   the server sends text + CR LF (any bytes, 8-bit included)
//   "C: text"   the client must send this line; a mismatch is recorded and ends the script
//   "CERRAR"    the server closes the connection
//   "SILENCIO"  the server reads on and answers nothing more
//   "PAUSA ms"  the server waits that long before the next lines
//   "GOTEO ms text"      sends text one byte every ms milliseconds, over and over, without end
//   "LENTO ms n text"    sends text + CR LF n times, one every ms milliseconds, then goes on
//   "SINFIN text"        sends text over and over as fast as the client takes it, without end
//                        ("SINFIN+ text" ends each copy with CR LF)
// At the end of a script the connection is closed.
class ServidorPOP3Guion {
public:
    explicit ServidorPOP3Guion(QList<QByteArrayList> guiones);
    // The same speaking TLS from the start, with this certificate and key (PEM files).
    ServidorPOP3Guion(QList<QByteArrayList> guiones, const QString& certificado, const QString& clave);
    ~ServidorPOP3Guion();

    quint16 puerto() const { return puerto_; }
    // "127.0.0.1:port", or "pop3s://127.0.0.1:port" with TLS.
    QString servidor() const;
    // Every line the clients sent, in order.
    QByteArrayList recibido() const;
    // Whether a connection has come to its "SILENCIO": the client's wait from then on is
    // the server's silence, not a slow machine.
    bool callado() const;
    // Mismatches between the script and what the client sent; empty when all went by the script.
    QString errores() const;

    struct Estado;

private:
    QThread hilo_;
    std::shared_ptr<Estado> estado_;
    quint16 puerto_ = 0;
    bool tls_ = false;
};
