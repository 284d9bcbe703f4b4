// Several workstations, each its own folder and settings, checking one MariaDB and one
// Dovecot at once: every message once in the history, every spam deleted once with one
// copy, each workstation's own list, every exit status true.
#include "check/ArriendoCuenta.h"
#include "check/Papelera.h"
#include "core/Configuracion.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorMariaDB.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString clave = QStringLiteral("clave-Equipos-1");
constexpr int porCuenta = 30;

// Builds message i of account cuenta with Message-Id <cuenta.i@equipos>, so no two messages across
// accounts and arrivals share an ID. Spam is every i divisible by five, so 30 messages give 6
// spam. The tConfianza sender appears only where i ends in 3, which is 3, 13 and 23 in 1..30.
QByteArray mensaje(int cuenta, int i)
{
    // One in five is spam (its sender is a criterion), one in ten comes from a trusted sender.
    const QString desde = i % 5 == 0 ? QStringLiteral("spam@oferta.com")
        : i % 10 == 3                ? QStringLiteral("jefe@empresa.es")
                                     : QStringLiteral("r%1@x.es").arg(i);
    return QStringLiteral("Message-Id: <%1.%2@equipos>\r\nFrom: %3\r\nSubject: Mensaje %1.%2\r\n\r\ncuerpo %2\r\n")
        .arg(cuenta)
        .arg(i)
        .arg(desde)
        .toUtf8();
}

// One workstation: the program in a folder of its own, with its settings and Papelera.
struct Equipo {
    // Each workstation gets a fresh temporary folder, removed with the Equipo, so its program
    // copy, settings file and Papelera belong to it alone.
    std::unique_ptr<QTemporaryDir> carpeta = std::make_unique<QTemporaryDir>();
    QString ejecutable;
    // Set anew by each lanzar call, so one Equipo runs at most one check at a time.
    std::unique_ptr<QProcess> proceso;

    QString papelera() const { return carpeta->path() + QStringLiteral("/Papelera"); }
    // Counts the files in the Papelera's new and cur subfolders, where a deleted spam's copy
    // lands. comprobarResultado sums this over all workstations and expects exactly one copy per
    // deletion.
    int copias() const
    {
        return static_cast<int>(QDir(papelera() + QStringLiteral("/new")).entryList(QDir::Files).size()
            + QDir(papelera() + QStringLiteral("/cur")).entryList(QDir::Files).size());
    }
};

class VariosEquipos : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        // Every engine other than MySQL is skipped, because the workstations can only share a
        // database through a server.
        if (GetParam() != MotorBD::MySQL)
            GTEST_SKIP() << "workstations share a database server";
        // This is the only spam criterion: an exact match on the sender that mensaje gives to
        // every multiple of five.
        datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("DESDE")},
            {QStringLiteral("DATO"), QStringLiteral("spam@oferta.com")}, {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")},
            {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
        datos->tConfianza.insertar({{QStringLiteral("EMAIL"), QStringLiteral("jefe@empresa.es")},
            {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
        // Makes three accounts, each a new Dovecot mailbox holding porCuenta messages. usuarios
        // keeps them in creation order, and both llegan and the second test index by that order.
        for (int c = 1; c <= 3; ++c) {
            QList<QByteArray> mensajes;
            for (int i = 1; i <= porCuenta; ++i)
                mensajes << mensaje(c, i);
            const QString usuario = dovecot().crearBuzon(clave, mensajes);
            usuarios << usuario;
            datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
                {QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("USUARIO"), usuario},
                {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        }
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }

    void preparar(Equipo& e, bool eliminar)
    {
        // The program is copied into the workstation's folder, and its velmoran.INI is written
        // beside the copy.
        e.ejecutable = e.carpeta->path() + QStringLiteral("/velmoran");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), e.ejecutable));
        ServidorMariaDB& s = ServidorMariaDB::instancia();
        // Every workstation gets the same database server, port, name and user, so all of them
        // share one MariaDB. Only Eliminar Spam differs, following eliminar. The password is
        // written through cifrarContrasena with claveCifrado.
        QFile ini(e.carpeta->path() + QStringLiteral("/velmoran.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Spam teaches its subject and sender, so workstations learn the same criteria at once.
        ini.write(QStringLiteral("[Spam]\nComprobar Spam=1\nEliminar Spam=%1\nAñadir Asunto si Spam=1\n"
                                 "Añadir Desde si Spam=1\n[Histórico de emails]\nGuardar - No Spam=1\n"
                                 "Guardar - Spam=1\nGuardar - Confianza=1\n[Opciones generales]\nCertificados de confianza=%2\n"
                                 "[Base de datos]\nTipo BD MySQL=1\nTipo BD MySQL - Servidor=127.0.0.1\n"
                                 "Tipo BD MySQL - Puerto=%3\nTipo BD MySQL - Nombre BD=%4\nTipo BD MySQL - Usuario=%5\n"
                                 "Tipo BD MySQL - Contraseña=%6\n")
                      .arg(eliminar ? 1 : 0)
                      .arg(dovecot().ficheroCertificados())
                      .arg(s.puerto())
                      .arg(datos->bd().databaseName(), s.usuario(), cifrarContrasena(s.contrasena(), claveCifrado))
                      .toUtf8());
    }
    // Starts --comprobar without waiting for it, so several workstations can run at once. DISPLAY
    // and WAYLAND_DISPLAY are removed so the check runs with no window.
    void lanzar(Equipo& e)
    {
        e.proceso = std::make_unique<QProcess>();
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.remove(QStringLiteral("DISPLAY"));
        entorno.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.proceso->setProcessEnvironment(entorno);
        e.proceso->start(e.ejecutable, {QStringLiteral("--comprobar")});
        ASSERT_TRUE(e.proceso->waitForStarted());
    }
    void esperar(Equipo& e)
    {
        // Waits up to 300000 ms, which is five minutes. A nonzero exit code prints the program's
        // standard error.
        ASSERT_TRUE(e.proceso->waitForFinished(300000));
        EXPECT_EQ(e.proceso->exitCode(), 0) << e.proceso->readAllStandardError().toStdString();
    }
    // A few messages arriving while the workstations check.
    void llegan(int ronda)
    {
        for (int c = 0; c < usuarios.size(); ++c) {
            // Files are written straight into each mailbox's maildir new folder, so Dovecot lists
            // them at the next login.
            const QString carpeta = dovecot().carpetaBuzon(usuarios[c]) + QStringLiteral("/new/");
            for (int i = 0; i < 2; ++i) {
                // For i = 0, n ends in 0 and is a multiple of five, so that message is spam. For i
                // = 1, n ends in 1, which makes it neither spam nor a tConfianza sender. Round 1
                // gives 1010 and 1011. Each call adds 6 messages, 3 of them spam, which is why
                // comprobarResultado counts spam as llegados / 2.
                const int n = 1000 + ronda * 10 + i; // the first one is spam
                QFile f(carpeta + QStringLiteral("llegada%1.%2").arg(c).arg(n));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(mensaje(c + 1, n));
                ++llegados;
            }
        }
    }
    // Total messages still on the server across every test mailbox.
    int enBuzones() const
    {
        int n = 0;
        for (const QString& u : usuarios)
            n += dovecot().mensajesEnBuzon(u);
        return n;
    }

    // What must hold after every round, whoever read what.
    void comprobarResultado(const QList<Equipo*>& equipos, bool eliminar)
    {
        // llegados accumulates over the whole test. After the first pass (llegan(0)), total = 90 +
        // 6 = 96 and spam = 18 + 3 = 21. After the second pass (llegan(1)), total = 102 and spam =
        // 24, so 78 must be left in the mailboxes.
        const int total = 3 * porCuenta + llegados;
        const int spam = 3 * (porCuenta / 5) + llegados / 2;
        EXPECT_EQ(valor(QStringLiteral("select count(*) from historico")).toInt(), total) << "every message once";
        EXPECT_EQ(valor(QStringLiteral("select count(distinct ID) from historico")).toInt(), total);
        // No history row may have an ID that contains a slash.
        EXPECT_EQ(valor(QStringLiteral("select count(*) from historico where ID like '%/%'")).toInt(), 0) << "no made-up rows";
        if (eliminar) {
            EXPECT_EQ(enBuzones(), total - spam) << "every spam deleted, nothing else";
            EXPECT_EQ(valor(QStringLiteral("select count(*) from historico where ELIMINADO = 'S'")).toInt(), spam);
            int copias = 0;
            for (const Equipo* e : equipos)
                copias += e->copias();
            EXPECT_EQ(copias, spam) << "one copy a deletion";
        } else {
            EXPECT_EQ(enBuzones(), total);
        }
        // Each workstation's list holds each message it read once; no row belongs to nobody.
        EXPECT_EQ(valor(QStringLiteral("select count(*) from recibidos r left join identidadrecibidos i on i.IDAUTO = r.IDAUTO "
                                       "where i.EQUIPO is null")).toInt(), 0);
        // Duplicate (EQUIPO, ID) pairs are counted through the join; there must be none.
        EXPECT_EQ(valor(QStringLiteral("select count(*) from (select i.EQUIPO, r.ID from recibidos r join identidadrecibidos i "
                                       "on i.IDAUTO = r.IDAUTO group by i.EQUIPO, r.ID having count(*) > 1) d")).toInt(), 0);
        // What workstations learn together is there once.
        EXPECT_EQ(valor(QStringLiteral("select count(*) from (select TIPO, DATO, OPERADOR from criteriosspam "
                                       "group by TIPO, DATO, OPERADOR having count(*) > 1) d")).toInt(), 0);
        // At least one ASUNTO criterion must have been learnt, since Añadir Asunto si Spam is on.
        EXPECT_GT(valor(QStringLiteral("select count(*) from criteriosspam where TIPO = 'ASUNTO'")).toInt(), 0);
        // Each (IDEMAIL, IDREGLA) pair in aplicacionregla, and each subject in asuntoconfianza,
        // must appear once.
        EXPECT_EQ(valor(QStringLiteral("select count(*) from (select IDEMAIL, IDREGLA from aplicacionregla "
                                       "group by IDEMAIL, IDREGLA having count(*) > 1) d")).toInt(), 0);
        EXPECT_EQ(valor(QStringLiteral("select count(*) from (select ASUNTO from asuntoconfianza group by ASUNTO "
                                       "having count(*) > 1) d")).toInt(), 0);
    }

    QStringList usuarios;
    // This count is never reset between the two passes of the first test, which is what the totals
    // in comprobarResultado rely on.
    int llegados = 0;
};
// Instantiates the suite for both engines; SetUp skips the one that is not MySQL.
VELMORAN_EN_AMBOS_MOTORES(VariosEquipos);

TEST_P(VariosEquipos, DosYCuatroALaVezYEscalonados)
{
    // Both passes share the fixture's mailboxes and database. The pass with deletion therefore
    // starts with everything the pass without deletion left, and must delete the spam of both.
    for (const bool eliminar : {false, true}) {
        SCOPED_TRACE(eliminar ? "con borrado" : "sin borrado");
        std::vector<Equipo> equipos(4);
        QList<Equipo*> todos;
        for (Equipo& e : equipos) {
            preparar(e, eliminar);
            todos << &e;
        }
        // Two at once, then four at once with mail arriving, then two a moment apart.
        for (int ronda = 0; ronda < 3; ++ronda) {
            // Round 0 runs two workstations, round 1 runs four, and round 2 runs two.
            const int n = ronda == 1 ? 4 : 2;
            for (int i = 0; i < n; ++i) {
                lanzar(equipos[static_cast<size_t>(i)]);
                // In round 2 each launch is followed by 300 ms, staggering the two checks.
                if (ronda == 2)
                    QThread::msleep(300);
            }
            // Mail arrives after all four have started and before any is awaited. Passing eliminar
            // as the round number gives the two passes different Message-Ids and file names.
            if (ronda == 1)
                llegan(eliminar ? 1 : 0);
            for (int i = 0; i < n; ++i)
                esperar(equipos[static_cast<size_t>(i)]);
        }
        // A last check by one, with nobody else, reads what arrived late.
        lanzar(equipos[0]);
        esperar(equipos[0]);
        comprobarResultado(todos, eliminar);
    }
}

TEST_P(VariosEquipos, UnaCuentaQueTieneOtroEquipoSeDejaYLoDice)
{
    Equipo e;
    // Deletion is on, so the account that is not locked loses its 6 spam and keeps 30 - 6 = 24.
    preparar(e, true);
    // Another workstation holds the first account on its own connection.
    QSqlDatabase otra = QSqlDatabase::cloneDatabase(datos->bd(), QStringLiteral("otroEquipo"));
    ASSERT_TRUE(otra.open());
    {
        QSqlQuery q(otra);
        // GET_LOCK with timeout 0 returns 1 only if the lock was taken at once. Its name comes
        // from ArriendoCuenta::nombre for the server and the first account.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(ArriendoCuenta::nombre(dovecot().servidor(), usuarios[0]))));
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.value(0).toInt(), 1);
    }
    lanzar(e);
    ASSERT_TRUE(e.proceso->waitForFinished(300000));
    const QString salida = QString::fromLocal8Bit(e.proceso->readAllStandardOutput());
    EXPECT_EQ(e.proceso->exitCode(), 0) << e.proceso->readAllStandardError().toStdString();
    // Standard output must say the first account was checked by another workstation.
    EXPECT_TRUE(salida.contains(usuarios[0] + QStringLiteral(" en ") + dovecot().servidor() + QStringLiteral(": comprobada por otro equipo")))
        << salida.toStdString();
    EXPECT_EQ(dovecot().mensajesEnBuzon(usuarios[0]), porCuenta) << "left alone";
    EXPECT_EQ(dovecot().mensajesEnBuzon(usuarios[1]), porCuenta - porCuenta / 5);
    // Close the connection, drop the handle, then call removeDatabase, which expects no
    // QSqlDatabase still using the connection.
    otra.close();
    otra = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("otroEquipo"));
}

} // namespace
