// Several workstations on one MariaDB and one Dovecot: the program's own `velmoran
// --comprobar` in N folders of its own, all started at once on the same accounts. Each
// account is read by one workstation at a time, so N workstations share the accounts
// instead of waiting for each other. Prints figures; never fails on a time.
//
//   bench_equipos [--cuentas 4] [--mensajes 500] [--repeticiones 3]
#include "core/Configuracion.h"
#include "db/Tmd.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorMariaDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QByteArray mensaje(int cuenta, int i)
{
    const QString desde = i % 7 == 0 ? QStringLiteral("spam@oferta.com") : QStringLiteral("r%1@x.es").arg(i % 50);
    return QStringLiteral("Received: from mx%3 (mx%3 [192.0.2.%3]) by local\r\nMessage-Id: <%1.%2@banco>\r\n"
                          "Date: Mon, 21 Jun 2010 12:00:00 +0000\r\nFrom: %4\r\nSubject: Mensaje %2 de la cuenta %1\r\n\r\n"
                          "cuerpo %2\r\n")
        .arg(cuenta)
        .arg(i)
        .arg(i % 200 + 1)
        .arg(desde)
        .toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int cuentas = 4;
    int mensajes = 500;
    int repeticiones = 3;
    const QStringList args = app.arguments();
    // Reads flags as pairs from the first argument on. Each pair is a name and its value, so a
    // name that is not known still uses up the next argument, and a last name with no value is
    // ignored. A value that is not a number becomes 0 through toInt.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cuentas"))
            cuentas = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--mensajes"))
            mensajes = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--repeticiones"))
            repeticiones = args[i + 1].toInt();
    }

    // Both servers come from instancia(), so every workstation below talks to the same MariaDB and
    // the same Dovecot.
    ServidorDovecot& dovecot = ServidorDovecot::instancia();
    ServidorMariaDB& mariadb = ServidorMariaDB::instancia();
    const QString clave = QStringLiteral("clave-equipos-1");
    const QString nombre = QStringLiteral("velmoran_equipos");
    mariadb.crearBD(nombre);
    Tmd datos;
    md = &datos;
    datos.abrirServidor(QStringLiteral("QMYSQL"), MotorBD::MySQL, QStringLiteral("127.0.0.1"), mariadb.puerto(), nombre,
        mariadb.usuario(), mariadb.contrasena());
    // Loads the schema from the Qt resource and runs it on the freshly created database before any
    // table is written.
    QFile script(QStringLiteral(":/sql/mysql.sql"));
    script.open(QIODevice::ReadOnly);
    ejecutarScript(datos.bd(), QString::fromUtf8(script.readAll()));
    // The one spam criterion is an exact match on the sender, which the messages built by mensaje
    // hit one time in seven.
    datos.tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("DESDE")}, {QStringLiteral("DATO"), QStringLiteral("spam@oferta.com")},
        {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")}, {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    for (int c = 1; c <= cuentas; ++c) {
        QList<QByteArray> lista;
        for (int i = 1; i <= mensajes; ++i)
            lista << mensaje(c, i);
        // Each account gets a mailbox of its own holding all mensajes messages. Every account uses
        // the same password, and the user name comes back from crearBuzon.
        const QString usuario = dovecot.crearBuzon(clave, lista);
        datos.tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")}, {QStringLiteral("POP3"), dovecot.servidor()},
            {QStringLiteral("USUARIO"), usuario}, {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    }

    // One folder a workstation, each with its own settings: the history kept for every verdict.
    QTemporaryDir raiz;
    // Makes workstation folder n with a copy of the program and a velmoran.INI beside it. The INI
    // turns spam checking on, keeps history for all three verdicts, names Dovecot's certificate
    // file and points at the shared MariaDB. Each arg call fills the lowest placeholder left: the
    // first gives %1, the second %2, and the last gives %3 to %5, with the password passed through
    // cifrarContrasena.
    const auto preparar = [&](int n) {
        const QString carpeta = raiz.filePath(QStringLiteral("equipo%1").arg(n));
        QDir().mkpath(carpeta);
        const QString ejecutable = carpeta + QStringLiteral("/velmoran");
        QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), ejecutable);
        QFile ini(carpeta + QStringLiteral("/velmoran.INI"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Spam]\nComprobar Spam=1\n[Histórico de emails]\nGuardar - No Spam=1\nGuardar - Spam=1\n"
                                 "Guardar - Confianza=1\n[Opciones generales]\nCertificados de confianza=%1\n"
                                 "[Base de datos]\nTipo BD MySQL=1\nTipo BD MySQL - Servidor=127.0.0.1\n"
                                 "Tipo BD MySQL - Puerto=%2\nTipo BD MySQL - Nombre BD=%3\nTipo BD MySQL - Usuario=%4\n"
                                 "Tipo BD MySQL - Contraseña=%5\n")
                      .arg(dovecot.ficheroCertificados())
                      .arg(mariadb.puerto())
                      .arg(nombre, mariadb.usuario(), cifrarContrasena(mariadb.contrasena(), claveCifrado))
                      .toUtf8());
        return ejecutable;
    };
    std::vector<QString> ejecutables;
    // Four folders are made, as many as the largest round below uses. ronda(n) takes the first n
    // of them, so n must stay at 4 or under.
    for (int n = 0; n < 4; ++n)
        ejecutables.push_back(preparar(n));

    // N workstations started at once; the round ends when the last one does.
    const auto ronda = [&](int n, int* leidos) {
        std::vector<std::unique_ptr<QProcess>> procesos;
        QElapsedTimer reloj;
        reloj.start();
        // All n processes are started before any is waited on, so they run side by side. The clock
        // starts before the first launch.
        for (int i = 0; i < n; ++i) {
            auto p = std::make_unique<QProcess>();
            // Each process runs its own folder's copy of the program, and so reads that folder's
            // INI.
            p->start(ejecutables[static_cast<size_t>(i)], {QStringLiteral("--comprobar")});
            procesos.push_back(std::move(p));
        }
        *leidos = 0;
        // Waiting in launch order still ends only when the slowest process has finished, so the
        // elapsed time is the round's wall time. A nonzero exit is reported on stderr, but that
        // process's count is still added. The count is the text after the last colon of the last
        // non-empty output line: a last line ending in "Total: 1500" adds 1500, and empty output
        // adds 0.
        for (auto& p : procesos) {
            p->waitForFinished(-1);
            if (p->exitCode() != 0)
                std::fprintf(stderr, "a workstation ended with %d: %s\n", p->exitCode(), p->readAllStandardError().constData());
            // "Nº de E-Mail Total: N", the last line.
            const QStringList lineas = QString::fromLocal8Bit(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            *leidos += lineas.isEmpty() ? 0 : lineas.last().section(QLatin1Char(':'), -1).trimmed().toInt();
        }
        // Returns seconds: 2 500 000 000 ns gives 2.5.
        return static_cast<double>(reloj.nsecsElapsed()) / 1e9;
    };

    int leidos = 0;
    ronda(1, &leidos); // the first reading fills the history; not counted
    std::printf("%d accounts of %d messages on one MariaDB and one Dovecot, %d runs each (median)\n", cuentas, mensajes, repeticiones);
    std::printf("%-14s %10s %16s %18s\n", "workstations", "wall (s)", "messages read", "messages/s (all)");
    // Runs repeticiones rounds each for 1, 2 and 4 workstations.
    for (const int n : {1, 2, 4}) {
        std::vector<double> tiempos;
        int total = 0;
        for (int r = 0; r < repeticiones; ++r) {
            tiempos.push_back(ronda(n, &leidos));
            // total keeps the count of the last round only, not a sum over the rounds.
            total = leidos;
        }
        std::sort(tiempos.begin(), tiempos.end());
        // Takes the middle of the sorted times. With 3 runs that is index 1; with an even count it
        // is the upper of the two middle ones (4 runs give index 2).
        const double mediana = tiempos[tiempos.size() / 2];
        // Shows the throughput of all workstations together: 2000 messages in a median of 4.00 s
        // prints 500.
        std::printf("%-14d %10.2f %16d %18.0f\n", n, mediana, total, total / mediana);
        std::fflush(stdout);
    }
    datos.cerrar();
    md = nullptr;
    return 0;
}
