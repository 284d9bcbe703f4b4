#pragma once
// @short A scripted POP3 server for faults a real one will not show on demand.

#include "check/ClientePOP3.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QThread>

#include <memory>

class QTcpServer;

// Replays one script per connection, in order, on its own thread (the client under
// test blocks the main one). A client in this process reaches it through fabrica(), with
// no port; one in another process, or deep inside the program, through a port on
// 127.0.0.1. Script lines:
//   "S: text"   the server sends text + CR LF (any bytes, 8-bit included)
//   "C: text"   the client must send this line; a mismatch is recorded and ends the script
//   "CERRAR"    the server closes the connection
//   "SILENCIO"  the server reads on and answers nothing more
//   "TLS"       the server starts TLS (after its +OK to STLS); a script with this step
//               starts without TLS. Needs a certificate and the socket factory
//   "PAUSA ms"  the server waits that long before the next lines
//   "GOTEO ms text"      sends text one byte every ms milliseconds, over and over, without end
//   "LENTO ms n text"    sends text + CR LF n times, one every ms milliseconds, then goes on
//   "RELLENO n"          sends n bytes of filler lines as fast as the client takes them, then goes on
//   "SINFIN text"        sends text over and over as fast as the client takes it, without end
//                        ("SINFIN+ text" ends each copy with CR LF)
// At the end of a script the connection is closed.
class ServidorPOP3Guion {
public:
    // Puerto: listens on 127.0.0.1. Fabrica: no port; connections come from fabrica().
    enum class Acceso { Puerto, Fabrica };

    explicit ServidorPOP3Guion(QList<QByteArrayList> guiones, Acceso acceso = Acceso::Puerto);
    // The same speaking TLS from the start, with this certificate and key (PEM files).
    ServidorPOP3Guion(QList<QByteArrayList> guiones, const QString& certificado, const QString& clave,
        Acceso acceso = Acceso::Puerto);
    ~ServidorPOP3Guion();

    // The port listened on; with Acceso::Fabrica, one never listened on, unique to this server.
    quint16 puerto() const { return puerto_; }
    // "127.0.0.1:port", or "pop3s://127.0.0.1:port" with TLS from the start.
    QString servidor() const;
    // For ClientePOP3::establecerFabricaSocket: each socket it makes is a new connection,
    // the client's end of a socket pair whose other end walks the next script. Works
    // with either kind of access; a call after the server is gone makes no socket.
    ClientePOP3::FabricaSocket fabrica() const;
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
