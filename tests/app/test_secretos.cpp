// Secrets in a check without a window: a keyring that cannot be read, a token service
// that echoes a secret or stays silent, and SIGTERM while either is waited for.
#include "check/ClientePOP3.h"
#include "check/CuentaOAuth.h"
#include "core/Configuracion.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"
#include "support/LlaveroPrivado.h"
#include "support/ProgramaSinPantalla.h"
#include "support/ServidorAutorizacion.h"
#include "support/ServidorDovecot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <memory>

namespace {

// The single message each test mailbox is created with.
const QByteArray mensaje = "Message-Id: <1@a>\r\nFrom: ana@a.es\r\nSubject: hola\r\n\r\ncuerpo\r\n";
// Holds '/', '+' and '=', which percent-encoding changes, so the echo test's three spellings of
// this value differ from each other.
const QString renovacion = QStringLiteral("1//0gRe+fr/eSh=");

class SecretosSinVentana : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        LlaveroPrivado::instancia();
        ejecutable = carpeta->ruta(QStringLiteral("velmoran"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), ejecutable));
        // Rutas is pointed at the copy before Rutas::ficheroBDLocal is asked for below.
        Rutas::establecerEjecutable(ejecutable);
        QFile ca(carpeta->ruta(QStringLiteral("ca.pem")));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        // The trust file holds every Dovecot certificate in PEM, and the INI points Certificados
        // de confianza at it.
        for (const QSslCertificate& c : dovecot().certificados())
            ca.write(c.toPem());
        ca.close();
        // Both logging flags are on, so the log table receives the lines the tests search for,
        // such as "Conectando a".
        carpeta->escribirIni("[Opciones generales]\nCertificados de confianza=" + ca.fileName().toUtf8()
            + "\n[Guardar log]\nErrores no importante=1\nInformación no importante=1\n");
        // The test opens the same local database file as the program. The accounts it inserts are
        // the ones the program checks, and registro reads what the program logged.
        datos->abrirSQLite(Rutas::ficheroBDLocal());
        cargarConfiguracion();
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }

    // An account with no password in cuentas.
    QString cuentaSinContrasena()
    {
        // The mailbox has a password in Dovecot, but the account row stores an empty one.
        const QString usuario = dovecot().crearBuzon(QStringLiteral("clave-en-llavero"), {mensaje});
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), QString()}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        return usuario;
    }
    // ... whose password this workstation keeps in its keyring.
    QString cuentaEnLlavero()
    {
        const QString usuario = cuentaSinContrasena();
        // Appends a section to the existing INI, keyed by user@identificarServidor(server) with
        // value 1, and keeps the earlier settings.
        carpeta->escribirIni(carpeta->leerIni() + "[Contraseñas en el llavero]\n"
            + (usuario + QLatin1Char('@') + ClientePOP3::identificarServidor(dovecot().servidor())).toUtf8() + "=1\n");
        return usuario;
    }
    // ... that signs in with OAuth 2.0, its access token run out.
    QString cuentaOAuth(const ServidorAutorizacion& autorizacion)
    {
        const QString usuario = cuentaSinContrasena();
        CuentaOAuth c{dovecot().servidor(), usuario, autorizacion.url(QStringLiteral("/autorizar")),
            autorizacion.url(QStringLiteral("/token")), QStringLiteral("velmoran-pruebas"), QStringLiteral("correo"), {}};
        // The access token expired an hour ago, so the check must first send renovacion to /token.
        guardarTokensOAuth(c, {QStringLiteral("acceso-viejo"), renovacion, QDateTime::currentDateTimeUtc().addSecs(-3600), {}});
        return usuario;
    }

    // --comprobar with no display, on this program's keyring or on another one.
    std::unique_ptr<QProcess> lanzar(const LlaveroPrivado* otro = nullptr)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment entorno = entornoSinPantalla();
        // With otro, the child's session bus is that keyring's. Without it, the bus is whatever
        // entornoSinPantalla gives.
        if (otro)
            entorno.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), otro->direccionBus());
        p->setProcessEnvironment(entorno);
        p->start(ejecutable, {QStringLiteral("--comprobar")});
        return p;
    }
    // Returns the program's log lines in ID order.
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }

    QString ejecutable;
};
// Only SQLite: the program's local database file is enough here.
INSTANTIATE_TEST_SUITE_P(Motores, SecretosSinVentana, ::testing::Values(MotorBD::SQLite));

TEST_P(SecretosSinVentana, unLlaveroBloqueadoNoEnviaNadaYLoDice)
{
    // A session whose keyring was never unlocked, and no display for its prompt.
    std::unique_ptr<LlaveroPrivado> otro = LlaveroPrivado::aparte();
    otro->bloquear();
    const QString usuario = cuentaEnLlavero();
    std::unique_ptr<QProcess> p = lanzar(otro.get());
    const ResultadoPrograma r = terminarPrograma(*p);
    // Exit status 1 is expected, with errors naming the account and a locked keyring.
    EXPECT_EQ(r.estado, 1) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains(QStringLiteral("Cuenta %1 en %2 no leída entera: ").arg(usuario, dovecot().servidor())))
        << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains(QStringLiteral("el llavero del escritorio está bloqueado"))) << r.errores.toStdString();
    // Dovecot's log never names the user, so no login was attempted.
    EXPECT_FALSE(dovecot().registro().contains(usuario)) << "nothing was sent to the server";
}

TEST_P(SecretosSinVentana, elTokenDevueltoPorElServicioSeOcultaEnErroresYRegistro)
{
    ServidorAutorizacion autorizacion;
    const QString usuario = cuentaOAuth(autorizacion);
    // The token service repeats the refresh token as it was sent, and upper-cased.
    const QByteArray eco = QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_request")},
        {QStringLiteral("error_description"), QStringLiteral("refresh_token=%1 %2 %3 desconocido")
                                                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(renovacion)),
                                                     QString::fromLatin1(QUrl::toPercentEncoding(renovacion)).toLower(), renovacion.toUpper())}})
                               .toJson(QJsonDocument::Compact);
    // The forced reply is a raw HTTP 400 whose Content-Length is eco.size(), after which the
    // connection closes.
    autorizacion.establecerToken(ServidorAutorizacion::Token::Forzada,
        "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(eco.size())
            + "\r\nConnection: close\r\n\r\n" + eco);
    std::unique_ptr<QProcess> p = lanzar();
    const ResultadoPrograma r = terminarPrograma(*p);
    EXPECT_EQ(r.estado, 1) << r.errores.toStdString();
    // Exactly one token request is expected: the program does not ask again after the 400.
    ASSERT_EQ(autorizacion.peticionesToken().size(), 1);
    EXPECT_TRUE(r.errores.contains(QStringLiteral("El servicio de tokens 127.0.0.1 no responde como se espera (400): "
                                                  "invalid_request: refresh_token=*** *** *** desconocido")))
        << r.errores.toStdString();
    const QString registrado = registro().join(QLatin1Char('\n'));
    EXPECT_TRUE(registrado.contains(usuario) && registrado.contains(QStringLiteral("***"))) << registrado.toStdString();
    for (const QString& texto : {r.errores, registrado})
        EXPECT_FALSE(texto.contains(QStringLiteral("0gRe"), Qt::CaseInsensitive)) << texto.toStdString();
}

TEST_P(SecretosSinVentana, sigtermDuranteUnaEsperaAlServicioDeTokensOAlLlavero)
{
    // Sends SIGTERM and allows 2000 ms. A process still running is killed so it cannot outlive the
    // test. 143 is 128 plus SIGTERM's 15.
    const auto terminaEnDosSegundos = [](QProcess& p) {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        // The bound the user was promised: far less than the 30 s either wait would take.
        EXPECT_TRUE(p.waitForFinished(2000));
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        EXPECT_EQ(p.exitCode(), 143) << p.readAllStandardError().toStdString();
    };
    // Polls every 20 ms for up to 60000 ms, then calls listo() once more, so a condition that
    // becomes true at the deadline still counts.
    const auto esperarA = [](const std::function<bool()>& listo) {
        QElapsedTimer reloj;
        reloj.start();
        while (!listo() && reloj.elapsed() < 60000)
            QThread::msleep(20);
        return listo();
    };
    {
        SCOPED_TRACE("a token service that never answers");
        ServidorAutorizacion autorizacion;
        cuentaOAuth(autorizacion);
        // The token service never answers. Waiting until its request arrives makes SIGTERM land
        // while the program is waiting for that answer.
        autorizacion.establecerToken(ServidorAutorizacion::Token::Silencio);
        std::unique_ptr<QProcess> p = lanzar();
        ASSERT_TRUE(esperarA([&] { return !autorizacion.peticionesToken().isEmpty(); }));
        terminaEnDosSegundos(*p);
    }
    // Clearing the accounts and the log leaves the second block only its own account, and keeps
    // the first block's "Conectando a" from matching.
    datos->ejecutar(QStringLiteral("delete from cuentas"));
    datos->ejecutar(QStringLiteral("delete from log"));
    {
        SCOPED_TRACE("a frozen keyring");
        std::unique_ptr<LlaveroPrivado> otro = LlaveroPrivado::aparte();
        const QString usuario = cuentaEnLlavero();
        // The keyring is frozen only after the account has been written to it.
        otro->congelar(true);
        std::unique_ptr<QProcess> p = lanzar(otro.get());
        // The check is at the account: the keyring is asked next.
        ASSERT_TRUE(esperarA([&] { return registro().join(QLatin1Char('\n')).contains(QStringLiteral("Conectando a")); }));
        // A further 300 ms lets the program move past the log line and into the keyring call
        // before SIGTERM.
        QThread::msleep(300);
        terminaEnDosSegundos(*p);
    }
}

} // namespace
