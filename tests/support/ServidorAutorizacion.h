#pragma once
// @short A small OAuth 2.0 authorization server on 127.0.0.1 for the tests: codes with PKCE, tokens with expiry, refresh, revocation and introspection.

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QUrl>

#include <future>
#include <memory>

// Runs on its own thread (the code under test blocks the main one). Endpoints:
//   GET  /autorizar     response_type=code, client_id, redirect_uri, state, code_challenge
//                       (S256): redirects at once to redirect_uri with code and state, as a
//                       user who signed in as usuarioQueEntra would
//   POST /token         grant_type=authorization_code (code, redirect_uri, code_verifier) or
//                       refresh_token: {access_token, refresh_token, expires_in}; a bad grant
//                       answers 400 {"error":"invalid_grant"}
//   POST /revocar       token=<refresh token>: it and its access tokens stop working
//   POST /introspeccion token=<access token>: {"active":true,"username":...} while valid
class ServidorAutorizacion {
public:
    // puerto 0 takes a free one. With a certificate and its (EC) key it speaks https.
    explicit ServidorAutorizacion(quint16 puerto = 0, const QString& certificado = {}, const QString& clave = {});
    ~ServidorAutorizacion();

    quint16 puerto() const { return puerto_; }
    QString url(const QString& ruta) const;

    // Who signs in at /autorizar.
    void establecerUsuario(const QString& usuario);
    // Lifetime in seconds of the access tokens issued from now on (0: already run out).
    void establecerDuracion(int segundos);
    // Every access token issued so far stops being valid, as when its time is up.
    void caducarAccesos();
    // Every token of the user stops working.
    void revocar(const QString& usuario);
    // Refreshes granted so far.
    int renovaciones() const;
    // The last access token issued.
    QString ultimoAcceso() const;

    // How /token answers from now on: as a provider does, with these raw bytes (a whole
    // HTTP answer), never, or with a body that never ends.
    enum class Token { Normal, Forzada, Silencio, Infinita };
    void establecerToken(Token modo, const QByteArray& respuesta = {});
    // The bodies of the requests /token received, in order.
    QByteArrayList peticionesToken() const;

    struct Estado;

private:
    QThread hilo_;
    std::shared_ptr<Estado> estado_;
    quint16 puerto_ = 0;
    bool https_ = false;
};

// Plays the browser: GETs url and follows the redirects (plain http only), on a thread of
// its own so the loopback listener under test can answer meanwhile. Gives the last
// answer's status line and body, or the failure.
std::future<QByteArray> navegar(const QUrl& url);
