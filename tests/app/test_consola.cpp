// The real executable with --comprobar and no display, against Dovecot and both databases.
#include "check/BloqueoComprobacion.h"
#include "check/CicloComprobacion.h"
#include "check/SesionCorreo.h"
#include "core/Configuracion.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"
#include "support/ProgramaSinPantalla.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorMariaDB.h"
#include "support/ServidorPOP3Guion.h"
#include "support/VentanaPrueba.h"
#include "spam/Puntuacion.h"

#include <QDir>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <vector>

namespace {

const QString clave = QStringLiteral("clave-Consola-1");

QByteArray mensaje(const QString& desde, const QString& asunto, const QString& id)
{
    return QStringLiteral("Received: from mx (mx [192.0.2.7]) by local\r\nMessage-Id: <%3>\r\n"
                          "Date: Mon, 21 Jun 2010 12:00:00 +0000\r\nFrom: %1\r\nSubject: %2\r\n\r\ncuerpo\r\n")
        .arg(desde, asunto, id)
        .toUtf8();
}

const QList<QByteArray> buzon{mensaje(QStringLiteral("ana@a.es"), QStringLiteral("hola"), QStringLiteral("1@a")),
    mensaje(QStringLiteral("spam@oferta.com"), QStringLiteral("gane dinero"), QStringLiteral("2@a")),
    mensaje(QStringLiteral("luis@b.es"), QStringLiteral("reunión"), QStringLiteral("3@a"))};

using Resultado = ResultadoPrograma;

// The program copied into a folder of its own, so its settings and database sit beside it.
class Consola : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        ejecutable = carpeta->ruta(QStringLiteral("velmoran"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), ejecutable));
        Rutas::establecerEjecutable(ejecutable);
        // The test server's throw-away authority, trusted through the settings.
        QFile ca(carpeta->ruta(QStringLiteral("ca.pem")));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        for (const QSslCertificate& c : dovecot().certificados())
            ca.write(c.toPem());
        ca.close();
        QByteArray ini = "[Spam]\nComprobar Spam=1\nEliminar Spam=1\n[Guardar log]\nErrores no importante=1\n"
                         "[Opciones generales]\nCertificados de confianza="
            + carpeta->ruta(QStringLiteral("ca.pem")).toUtf8() + "\n";
        if (GetParam() == MotorBD::SQLite) {
            // The program's own embedded database is the file beside the executable.
            datos->abrirSQLite(Rutas::ficheroBDLocal());
        } else {
            ServidorMariaDB& s = ServidorMariaDB::instancia();
            ini += QStringLiteral("[Base de datos]\nTipo BD MySQL=1\nTipo BD MySQL - Servidor=127.0.0.1\n"
                                  "Tipo BD MySQL - Puerto=%1\nTipo BD MySQL - Nombre BD=%2\nTipo BD MySQL - Usuario=%3\n"
                                  "Tipo BD MySQL - Contraseña=%4\n")
                       .arg(s.puerto())
                       .arg(datos->bd().databaseName(), s.usuario(), cifrarContrasena(s.contrasena(), claveCifrado))
                       .toUtf8();
        }
        carpeta->escribirIni(ini);
        cargarConfiguracion();
        datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("DESDE")},
            {QStringLiteral("DATO"), QStringLiteral("spam@oferta.com")}, {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")},
            {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }

    QString cuenta(const QString& servidor = {}, const QString& contrasena = clave)
    {
        const QString usuario = dovecot().crearBuzon(clave, buzon);
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), servidor.isEmpty() ? dovecot().servidor() : servidor}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), contrasena}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        return usuario;
    }

    QProcess* lanzar(const QStringList& argumentos) { return lanzarSinPantalla(ejecutable, argumentos); }
    Resultado ejecutar(const QStringList& argumentos)
    {
        std::unique_ptr<QProcess> p(lanzar(argumentos));
        return terminarPrograma(*p);
    }
    QStringList filas() const
    {
        QStringList r;
        QSqlQuery q = datos->consultar(QStringLiteral("select DESDE, ASUNTO, SPAM, TIPOREGLA, ELIMINADO from recibidos order by IDAUTO"));
        while (q.next())
            r << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString()}
                     .join(QLatin1Char('|'));
        return r;
    }

    QString ejecutable;
};
VELMORAN_EN_AMBOS_MOTORES(Consola);

TEST_P(Consola, ComprobarHaceLoMismoQueLaVentana)
{
    const QString usuario = cuenta();
    const Resultado r = ejecutar({QStringLiteral("--comprobar"), QStringLiteral("--detalle")});
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Nº de E-Mail de %1 en %2: 3  |  Calificados como Spam: 1 - eliminados: 1")
                                      .arg(usuario, dovecot().servidor())))
        << r.salida.toStdString();
    EXPECT_TRUE(r.salida.contains(QStringLiteral("gane dinero")));
    EXPECT_TRUE(r.salida.trimmed().endsWith(QStringLiteral("Nº de E-Mail Total: 3")));
    EXPECT_EQ(dovecot().mensajesEnBuzon(usuario), 2) << "the spam was deleted and the session ended with QUIT";
    const QStringList deLaConsola = filas();
    ASSERT_EQ(deLaConsola.size(), 3);

    // The same mailbox checked by the cycle the window runs gives the same rows.
    datos->ejecutar(QStringLiteral("delete from cuentas"));
    cuenta();
    VentanaPrueba ventana;
    SesionCorreo sesion;
    sesion.IdPOP31.anadirCertificadosCA(dovecot().certificados());
    CicloComprobacion ciclo(ventana, sesion);
    ciclo.actComprobarEMailExecute();
    sesion.IdPOP31.desconectar();
    EXPECT_EQ(filas(), deLaConsola);
}

TEST_P(Consola, EstadosDeSalida)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "the statuses do not depend on the database";
    cuenta();
    cuenta(QStringLiteral("127.0.0.1:1"));
    Resultado r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(r.errores.contains(QStringLiteral(" en 127.0.0.1:1 no leída entera: "))) << r.errores.toStdString();

    r = ejecutar({QStringLiteral("--comprobarr")});
    EXPECT_EQ(r.estado, 64);
    EXPECT_TRUE(r.errores.startsWith(QStringLiteral("velmoran: opción desconocida: --comprobarr"))) << r.errores.toStdString();
    r = ejecutar({QStringLiteral("--help")});
    EXPECT_EQ(r.estado, 0);
    EXPECT_TRUE(r.salida.contains(QStringLiteral("--comprobar")));

    {
        // Another check of the same database on this machine is running.
        BloqueoComprobacion otra;
        ASSERT_TRUE(otra.adquirido());
        r = ejecutar({QStringLiteral("--comprobar")});
        EXPECT_EQ(r.estado, 75);
        EXPECT_TRUE(r.errores.contains(textoComprobacionEnCurso));
    }

    // A database file that is not one.
    datos->cerrar();
    QFile bd(Rutas::ficheroBDLocal());
    ASSERT_TRUE(bd.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bd.write(QByteArray(8192, '\x5a'));
    bd.close();
    r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(Rutas::ficheroBDLocal())) << r.errores.toStdString();

    // A login asked at start cannot be asked without a window.
    carpeta->escribirIni("[Base de datos]\nTipo BD MySQL=1\nTipo BD MySQL - Servidor=127.0.0.1\n"
                         "Tipo BD MySQL - Usuario=u\nTipo BD MySQL - Pedir usuario al inicio=1\n");
    r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(QStringLiteral("Pedir usuario al iniciar")));
}

TEST_P(Consola, SinPantallaDiceComoComprobarYNoAborta)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "no database is opened";
    // No display at all, and a local display that is not there.
    for (const QString& display : {QString(), QStringLiteral(":97")}) {
        SCOPED_TRACE(display.toStdString());
        QProcess p;
        QProcessEnvironment entorno = entornoSinPantalla();
        if (!display.isEmpty())
            entorno.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(entorno);
        p.start(ejecutable, {});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 69);
        const QString errores = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(errores.startsWith(QStringLiteral("No hay pantalla"))) << errores.toStdString();
        EXPECT_TRUE(errores.contains(QStringLiteral("velmoran --comprobar")));
        // It names the display it could not reach.
        EXPECT_TRUE(errores.contains(display.isEmpty() ? QStringLiteral("(DISPLAY o WAYLAND_DISPLAY)")
                                                       : QStringLiteral("DISPLAY=:97 no corresponde")))
            << errores.toStdString();
    }
    EXPECT_TRUE(ejecutar({QStringLiteral("--help")}).salida.contains(QStringLiteral("69")));
}

TEST_P(Consola, SigtermDuranteUnaEsperaNoEsperaAlServidor)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "one database shows it";
    // The second message's header never comes: the wait would last the whole network limit.
    ServidorPOP3Guion s({QByteArrayList{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave",
        "S: +OK dentro", "C: STAT", "S: +OK 3 300", "C: TOP 1 0", "S: +OK", "S: From: a@x.es", "S: Subject: uno",
        "S: Message-Id: <1@x>", "S: ", "S: .", "C: LIST 1", "S: +OK 1 100", "C: TOP 2 0", "SILENCIO"}});
    datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@x.es")}, {QStringLiteral("POP3"), s.servidor()},
        {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave")},
        {QStringLiteral("ACTIVA"), QStringLiteral("S")}});

    std::unique_ptr<QProcess> p(lanzar({QStringLiteral("--comprobar"), QStringLiteral("--detalle")}));
    QByteArray salida;
    while (!salida.contains("uno") && p->state() != QProcess::NotRunning && p->waitForReadyRead(20000))
        salida += p->readAllStandardOutput();
    ASSERT_TRUE(salida.contains("uno")) << salida.toStdString();
    QElapsedTimer espera;
    espera.start();
    while (!s.recibido().contains("TOP 2 0") && espera.elapsed() < 60000)
        QThread::msleep(10);
    ASSERT_TRUE(s.recibido().contains("TOP 2 0")) << "the check never asked for the header that does not come";
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    // Far less than the 30 s the silent server would hold a wait that ignored the signal.
    ASSERT_TRUE(p->waitForFinished(15000));
    EXPECT_EQ(p->exitCode(), 143);
    EXPECT_EQ(columna(QStringLiteral("select ASUNTO from recibidos order by IDAUTO")), QStringList{QStringLiteral("uno")})
        << "the message being waited for is not recorded";
    EXPECT_FALSE(s.recibido().contains("QUIT")) << "the session is dropped";
}

} // namespace

TEST_P(Consola, AprendeDeUnMaildirYDeUnMbox)
{
    // Three messages as a Maildir (cur and new) and as an mbox with an escaped "From " line.
    const QString maildir = carpeta->ruta(QStringLiteral("Maildir"));
    for (const char* sub : {"cur", "new", "tmp"})
        ASSERT_TRUE(QDir().mkpath(maildir + QLatin1Char('/') + QLatin1String(sub)));
    const auto escribir = [](const QString& ruta, const QByteArray& bytes) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    escribir(maildir + QStringLiteral("/cur/1:2,S"), buzon[0]);
    escribir(maildir + QStringLiteral("/new/2"), buzon[1]);
    escribir(maildir + QStringLiteral("/cur/3:2,"), buzon[2]);
    const QString mbox = carpeta->ruta(QStringLiteral("correo.mbox"));
    QByteArray contenido;
    for (const char* id : {"m1@b", "m2@b"}) {
        contenido += "From remitente@b.es Mon Jun 21 12:00:00 2010\n";
        contenido += mensaje(QStringLiteral("x@b.es"), QStringLiteral("asunto"), QString::fromLatin1(id)).replace("\r\n", "\n");
        contenido += ">From here on\n\n";
    }
    escribir(mbox, contenido);

    struct Caso {
        QStringList argumentos;
        int estado;
        QString salida;
        qint64 spam, correctos;
    };
    const Caso casos[] = {
        {{QStringLiteral("--aprender-spam"), maildir}, 0, QStringLiteral("3 mensajes leídos, 3 aprendidos como Spam"), 3, 0},
        {{QStringLiteral("--aprender-spam"), maildir}, 0, QStringLiteral("3 mensajes leídos, 0 aprendidos como Spam"), 3, 0},
        {{QStringLiteral("--aprender-correcto"), mbox}, 0, QStringLiteral("2 mensajes leídos, 2 aprendidos como correctos"), 3, 2},
        // A change of mind: the Maildir's messages move to the other side.
        {{QStringLiteral("--aprender-correcto"), maildir}, 0, QStringLiteral("3 mensajes leídos, 3 aprendidos como correctos"), 0, 5},
        {{QStringLiteral("--aprender-spam"), carpeta->ruta(QStringLiteral("no-existe"))}, 66, {}, 0, 5},
    };
    for (const Caso& c : casos) {
        const Resultado r = ejecutar(c.argumentos);
        EXPECT_EQ(r.estado, c.estado) << r.errores.toStdString();
        EXPECT_TRUE(r.salida.contains(c.salida)) << r.salida.toStdString();
        const TotalesPuntuacion t = totalesPuntuacion();
        EXPECT_EQ(t.spam, c.spam) << c.argumentos.join(u' ').toStdString();
        EXPECT_EQ(t.correctos, c.correctos) << c.argumentos.join(u' ').toStdString();
    }
    // Each message of both mailboxes learnt once, keyed by its header.
    EXPECT_EQ(valor(QStringLiteral("select count(*) from puntuacionaprendidos where ID like 'h:%'")).toInt(), 5);
}

// Workstations learning one folder at once, each its own process and connection: each
// message is learnt by one of them and counted once.
TEST_P(Consola, VariosPuestosAprendenCadaMensajeUnaVez)
{
    if (GetParam() == MotorBD::SQLite)
        GTEST_SKIP() << "workstations share a server database";
    const QString maildir = carpeta->ruta(QStringLiteral("Maildir"));
    for (const char* sub : {"cur", "new", "tmp"})
        ASSERT_TRUE(QDir().mkpath(maildir + QLatin1Char('/') + QLatin1String(sub)));
    constexpr int mensajes = 40;
    for (int i = 0; i < mensajes; ++i) {
        QFile f(maildir + QStringLiteral("/cur/%1:2,S").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mensaje(QStringLiteral("promo%1@oferta.com").arg(i), QStringLiteral("gane dinero"), QStringLiteral("%1@varios").arg(i)));
    }
    std::vector<std::unique_ptr<QProcess>> puestos;
    for (int i = 0; i < 4; ++i)
        puestos.emplace_back(lanzar({QStringLiteral("--aprender-spam"), maildir}));
    static const QRegularExpression aprendidos(QStringLiteral("(\\d+) aprendidos como Spam"));
    int total = 0;
    for (const auto& p : puestos) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QString salida = QString::fromLocal8Bit(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << QString::fromLocal8Bit(p->readAllStandardError()).toStdString();
        total += aprendidos.match(salida).captured(1).toInt();
    }
    EXPECT_EQ(total, mensajes);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from puntuacionaprendidos")).toInt(), mensajes);
    const TotalesPuntuacion t = totalesPuntuacion();
    EXPECT_EQ(t.spam, mensajes);
    EXPECT_EQ(t.correctos, 0);
    EXPECT_EQ(valor(QStringLiteral("select SPAM from puntuaciontokens where CLAVE = ?"), {claveToken(QStringLiteral("asunto:dinero"))})
                  .toInt(),
        mensajes);
}
