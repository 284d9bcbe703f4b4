// The table viewer over a message archive of a million rows, on SQLite and MariaDB, as a
// user drives it: the first rows, a filter typed, a sort by sender then Ctrl+End, the
// scroll bar dragged to the end; the longest stall of the window's event loop through
// all of it, and peak memory. Every measured run is a child process of its own, so its
// peak memory is its own; an untimed first run per database makes the viewer's indexes,
// as a user's first opening does. Prints figures; never fails on a time.
//
//   bench_visor [--repeticiones N] [--motores sqlite,mariadb] [--filas 1000000] [--indices-nuevos]
//
// --indices-nuevos drops the viewer's indexes of the archive first, so that the first
// opening makes them, as on a database older than the viewer.
//
// The SQLite archive is kept in /tmp/velmoran_bench_visor between runs (about 1 GB).
#include "db/ConjuntosDatos.h"
#include "db/Tmd.h"
#include "support/ServidorMariaDB.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/tablas/TformVisualizar.h"
#include "view/DefinicionesVisualizar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

// The current environment, passed unchanged to each child process.
extern char** environ;

namespace {

// Reads one field of the process's own status file in kilobytes: for "VmRSS:   52344 kB" and campo
// "VmRSS:" it returns 52344; it returns 0 if the file cannot be opened or has no such field.
qint64 memoria(const char* campo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(campo))
            return l.mid(static_cast<qsizetype>(qstrlen(campo))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Runs one statement and throws with the driver's error and the first 200 characters of the SQL,
// so a failing fixture stops the run.
void ejecutar(QSqlDatabase bd, const QString& sql)
{
    QSqlQuery q(bd);
    if (!q.exec(sql))
        throw std::runtime_error(("fixture: " + q.lastError().text() + " in " + sql.left(200)).toStdString());
}

// A million archived messages built by the database itself from a table of ten digits:
// one in fifty is an offer (what the filter looks for), every row carries a header and a text part.
void llenar(Tmd& datos, int filas, bool mysql)
{
    // Runs on either engine; mysql selects the concatenation and date syntax below.
    QSqlDatabase bd = datos.bd();
    // Six copies of this table are cross joined below to give 10^6 combinations, one per row
    // number.
    ejecutar(bd, QStringLiteral("create table digitos (i int)"));
    ejecutar(bd, QStringLiteral("insert into digitos values (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"));
    const QString detalle = QStringLiteral(
        "Received: from mx.example.org (mx.example.org [192.0.2.10]) by pop.correo.example with ESMTPS id 4f2a9c; "
        "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=sel; h=from:to:subject:date; "
        "bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=; b=dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZSBidXQgaXQgaXMgbG9uZw==; "
        "Message-ID: <a1b2c3d4e5@mx.example.org>; MIME-Version: 1.0; Content-Type: multipart/alternative; ");
    const QString texto = QStringLiteral(
        "Estimado cliente: le enviamos el resumen de su actividad del mes. Si tiene cualquier duda puede "
        "responder a este mensaje o llamar a nuestro servicio de atención, de lunes a viernes de 9 a 18 horas. ");
    // The six digits make n run from 1 to 1,000,000; a=3, b=2, everything else 0 gives n = 24.
    const QString n = QStringLiteral("(a.i + 10*b.i + 100*c.i + 1000*d.i + 10000*e.i + 100000*f.i + 1)");
    // MariaDB joins text with concat(a, b) and SQLite with (a || b); unir builds either form from
    // the same parts.
    const QString cat = mysql ? QStringLiteral("concat(%1)") : QStringLiteral("(%1)");
    const auto unir = [&](const QStringList& partes) {
        return cat.arg(partes.join(mysql ? QStringLiteral(", ") : QStringLiteral(" || ")));
    };
    // Each row is 7 minutes after the previous one, counted from 2020-01-01, so n = 2 is 00:14
    // that day.
    const QString fecha = mysql ? QStringLiteral("timestampadd(MINUTE, 7 * n, '2020-01-01')")
                                : QStringLiteral("datetime('2020-01-01', '+' || (7 * n) || ' minutes')");
    const QString sql = QStringLiteral(
        "insert into historicoalm (IDAUTO, ID, FECHA, ASUNTO, DESDE, PARA, USUARIO, SPAM, ELIMINADO, TIPOREGLA, "
        "DESDENOMBRE, DETALLE, CONTENIDO1, TAMANO, NUMERO, SERVIDOR, FECHAARCHIVO, EMAILPARA) "
        "select n, %1, %2, case when n % 50 = 0 then %3 else %4 end, %5, 'ana@correo.example', 'ana', "
        "case when n % 50 = 0 then 'S' else 'N' end, 'N', case when n % 50 = 0 then 'Asunto' else '' end, %6, %7, %8, "
        "1000 + n % 90000, n % 500, 'pop.correo.example', %2, 'ana@correo.example' "
        "from (select %9 n from digitos a, digitos b, digitos c, digitos d, digitos e, digitos f) x where n > ? and n <= ?")
        .arg(unir({QStringLiteral("'<'"), QStringLiteral("n"), QStringLiteral("'@mx.example.org>'")}), fecha,
            unir({QStringLiteral("'Oferta irrepetible '"), QStringLiteral("n")}),
            unir({QStringLiteral("'Informe semanal '"), QStringLiteral("n")}),
            // In brackets: SQLite's "||" binds tighter than "%".
            unir({QStringLiteral("'remitente'"), QStringLiteral("(n % 5000)"), QStringLiteral("'@example.org'")}),
            unir({QStringLiteral("'Remitente '"), QStringLiteral("(n % 5000)")}),
            unir({QLatin1Char('\'') + detalle + QLatin1Char('\''), QStringLiteral("n")}),
            unir({QLatin1Char('\'') + texto + QLatin1Char('\''), QStringLiteral("n")}), n);
    // In slices, so that no statement outlasts the connection's read timeout.
    constexpr int tramo = 50000;
    // With 1,000,000 rows that is 20 statements of 50,000 rows, each committed in its own
    // transaction.
    for (int desde = 0; desde < filas; desde += tramo) {
        QSqlQuery q(bd);
        if (!q.prepare(sql))
            throw std::runtime_error(("fixture: " + q.lastError().text()).toStdString());
        // The bounds fill the two ? of "n > ? and n <= ?"; the last slice stops at filas.
        q.addBindValue(desde);
        q.addBindValue(std::min(filas, desde + tramo));
        if (!bd.transaction() || !q.exec() || !bd.commit())
            throw std::runtime_error(("fixture: " + q.lastError().text()).toStdString());
    }
    ejecutar(bd, QStringLiteral("drop table digitos"));
}

// ---------------------------------------------------------------- child side

// The longest time the window's event loop went without running: a timer every 10 ms
// notes the largest gap between two of its turns.
class Pulso : public QObject {
public:
    // Measures only while the event loop turns; a handler that blocks the loop for 400 ms shows up
    // as one gap of about 400 ms.
    Pulso()
    {
        temporizador_.setInterval(10);
        // restart returns the time since the previous tick and starts the next gap.
        QObject::connect(&temporizador_, &QTimer::timeout, this, [this] {
            mayor_ = std::max(mayor_, reloj_.restart());
        });
    }
    void empezar()
    {
        mayor_ = 0;
        reloj_.start();
        temporizador_.start();
    }
    // The gap still open counts too.
    qint64 mayor() const { return std::max(mayor_, reloj_.elapsed()); }

private:
    QTimer temporizador_;
    QElapsedTimer reloj_;
    qint64 mayor_ = 0;
};

// Lets the event loop run (as a user waits) until the condition holds.
void esperarA(const std::function<bool()>& cond)
{
    // A local loop, so the timers and the grid's own events keep running while the benchmark
    // waits.
    QEventLoop bucle;
    QTimer sondeo;
    QObject::connect(&sondeo, &QTimer::timeout, &bucle, [&] {
        if (cond())
            bucle.quit();
    });
    // The condition is polled every millisecond, so a measured time is late by about one
    // millisecond at most.
    sondeo.start(1);
    // Ten minutes at most; after that the last check throws instead of hanging the child.
    QTimer::singleShot(600000, &bucle, &QEventLoop::quit);
    // Checked first so an already true condition never enters the loop.
    if (!cond())
        bucle.exec();
    if (!cond())
        throw std::runtime_error("timed out waiting for the grid");
}

// Runs in the child: opens the engine named in a, drives one viewer through the steps and writes
// key=value lines to the --salida file; a nonzero return makes the parent throw.
int hijo(int argc, char** argv, const QMap<QString, QString>& a)
{
    // Set before QApplication exists, so the window is drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Tmd datos;
    // The viewer's data sets reach the database through this global.
    md = &datos;
    if (a.value(QStringLiteral("motor")) == QLatin1String("sqlite"))
        datos.abrirSQLite(a.value(QStringLiteral("fichero")));
    else
        datos.abrirServidor(QStringLiteral("QMYSQL"), MotorBD::MySQL, QStringLiteral("127.0.0.1"),
            a.value(QStringLiteral("puerto")).toInt(), a.value(QStringLiteral("bd")), a.value(QStringLiteral("usuario")),
            a.value(QStringLiteral("contrasena")));
    // Resident memory before the viewer opens, printed by the parent as the baseline.
    const qint64 base = memoria("VmRSS:");
    auto& tabla = conjuntosDatos().tHistoricoEmail;
    // Forces an immediate paint, so a time taken after it includes drawing the visible rows.
    const auto pintar = [](DataGrid* g) { g->vista()->viewport()->repaint(); };

    Pulso pulso;
    // Started before the viewer is built, so the longest stall covers its construction and every
    // step after it.
    pulso.empezar();
    QElapsedTimer reloj;
    reloj.start();
    TformVisualizar visor;
    visor.mostrarVista(*vistaTabla(QStringLiteral("actVisualizarHistoricoEmail")));
    visor.show();
    DataGrid* g = visor.rejilla(QStringLiteral("tablaHistoricoEmail"));
    // First rows: until row 0 is read, then painted.
    esperarA([&] { return tabla.filaLeida(0); });
    pintar(g);
    const double primeras = reloj.nsecsElapsed() / 1e9;
    // The count runs on after the first rows; this time is from the same start, so it includes
    // them.
    esperarA([&] { return !g->buscando(); });
    const double cuenta = reloj.nsecsElapsed() / 1e9;
    const QString total = g->sumario(QStringLiteral("IDAUTO"));
    // The untimed first run only opens the viewer, waits on the data set and reports its time,
    // skipping every measured step.
    if (a.value(QStringLiteral("preparar")) == QLatin1String("1")) {
        // The first opening on a database makes the viewer's indexes: waited for, untimed.
        tabla.esperar(3600000);
        QFile salida(a.value(QStringLiteral("salida")));
        if (!salida.open(QIODevice::WriteOnly))
            return 1;
        salida.write(QStringLiteral("preparacion=%1\n").arg(reloj.nsecsElapsed() / 1e9).toUtf8());
        return 0;
    }

    // A filter typed in the subject's box: from the last key to its first rows painted
    // (the pause in typing included), then to its count.
    QLineEdit* caja = g->cabecera()->editor(g->modelo()->columnaDe(QStringLiteral("ASUNTO")));
    QTest::keyClicks(caja, QStringLiteral("oferta"));
    // The clock starts after the last key, so the time includes the viewer's pause before it
    // applies the filter.
    reloj.restart();
    esperarA([&] { return !tabla.filtroCampo(tabla.indiceCampo(QStringLiteral("ASUNTO"))).isEmpty() && tabla.filaLeida(0); });
    pintar(g);
    const double filtro = reloj.nsecsElapsed() / 1e9;
    esperarA([&] { return !g->buscando(); });
    const double filtroCuenta = reloj.nsecsElapsed() / 1e9;
    const QString filtradas = g->sumario(QStringLiteral("IDAUTO"));
    // The filter is cleared and its count awaited so the next steps see the whole table again.
    g->establecerFiltro(QStringLiteral("ASUNTO"), QString());
    esperarA([&] { return !g->buscando(); });

    // The scroll bar dragged to the end of the table as it is.
    reloj.restart();
    // Jumping the bar to its maximum stands for a drag that ends at the last row.
    g->vista()->verticalScrollBar()->setValue(g->vista()->verticalScrollBar()->maximum());
    pintar(g);
    // Done once the last row of the table, by its current row count, has been read.
    esperarA([&] { return tabla.filaLeida(tabla.numFilas() - 1); });
    pintar(g);
    const double final = reloj.nsecsElapsed() / 1e9;
    g->vista()->scrollToTop();

    // Sorted by sender (a click on "Desde"), then Ctrl+End from the first row: to the
    // last row painted. (Without a current row the view's first key goes to the first row.)
    g->vista()->setCurrentIndex(g->vista()->model()->index(0, 0));
    reloj.restart();
    // The sort and the key are sent together and timed as one step, ending when the last row is
    // read and painted.
    g->vista()->sortByColumn(g->modelo()->columnaDe(QStringLiteral("DESDE")), Qt::AscendingOrder);
    QTest::keyClick(g->vista(), Qt::Key_End, Qt::ControlModifier);
    pintar(g);
    esperarA([&] { return tabla.filaLeida(tabla.numFilas() - 1); });
    pintar(g);
    const double orden = reloj.nsecsElapsed() / 1e9;
    // The sender of the row Ctrl+End landed on, printed by the parent to check the sort.
    const QString ultimo = g->filaActual().value(QStringLiteral("DESDE")).toString();
    // Taken last, so it is the longest stall of the whole run.
    const qint64 parada = pulso.mayor();

    QFile salida(a.value(QStringLiteral("salida")));
    if (!salida.open(QIODevice::WriteOnly))
        return 1;
    // total and filtradas are the footer sums read from the grid, kept as text.
    salida.write(QStringLiteral("primeras=%1\ncuenta=%2\nfiltro=%3\nfiltrocuenta=%4\norden=%5\nfinal=%6\nparada=%7\n"
                                "total=%8\nfiltradas=%9\n")
                     .arg(primeras)
                     .arg(cuenta)
                     .arg(filtro)
                     .arg(filtroCuenta)
                     .arg(orden)
                     .arg(final)
                     .arg(parada)
                     .arg(total, filtradas)
                     .toUtf8());
    // VmHWM is the peak resident memory of this process, which is why every run is a child of its
    // own.
    salida.write(QStringLiteral("pico=%1\nbase=%2\nenmemoria=%3\nultimo=%4\n")
                     .arg(memoria("VmHWM:"))
                     .arg(base)
                     .arg(tabla.filasEnMemoria())
                     .arg(ultimo)
                     .toUtf8());
    visor.close();
    md = nullptr;
    return 0;
}

// ---------------------------------------------------------------- parent side

QMap<QString, QString> ejecutarHijo(const QStringList& argumentos)
{
    // One file per parent process id; each child writes it and the parent reads and removes it.
    const QString salida = QDir::temp().filePath(QStringLiteral("bench_visor_%1.txt").arg(QCoreApplication::applicationPid()));
    // The child's command line: "--hijo" first, then the flag and value pairs main reads two at a
    // time.
    QList<QByteArray> bytes{QByteArrayLiteral("bench_visor"), QByteArrayLiteral("--hijo")};
    for (const QString& s : argumentos)
        bytes << s.toLocal8Bit();
    bytes << QByteArrayLiteral("--salida") << salida.toLocal8Bit();
    std::vector<char*> argv;
    // The pointers point into bytes, which must stay alive until posix_spawn returns.
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // Removed first, so a result left by an earlier child is never read as this one's.
    QFile::remove(salida);
    pid_t pid = 0;
    // Starts the same executable again through /proc/self/exe, on Linux.
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the measured child");
    int estado = 0;
    waitpid(pid, &estado, 0);
    // A crash, a signal or a nonzero return, including any exception from hijo, stops the whole
    // benchmark.
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error("the measured child failed");
    QFile f(salida);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the measured child wrote no result");
    QMap<QString, QString> r;
    // Lines without "=" or with an empty key are skipped; "cuenta=1.25" becomes key "cuenta" and
    // value "1.25".
    for (const QByteArray& l : f.readAll().split('\n')) {
        const qsizetype igual = l.indexOf('=');
        if (igual > 0)
            r.insert(QString::fromUtf8(l.left(igual)), QString::fromUtf8(l.mid(igual + 1)));
    }
    QFile::remove(salida);
    return r;
}

// The value at index size / 2 after sorting: the middle one for an odd count, the upper middle one
// for an even count, so {4, 1, 3, 2} gives 3; an empty list gives 0.
double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The child is recognised only by "--hijo" as the first argument.
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0) {
        QMap<QString, QString> a;
        // Each flag loses its two leading dashes: "--motor sqlite" becomes key motor with value
        // sqlite.
        for (int i = 2; i + 1 < argc; i += 2)
            a.insert(QString::fromLocal8Bit(argv[i]).mid(2), QString::fromLocal8Bit(argv[i + 1]));
        return hijo(argc, argv, a);
    }
    QCoreApplication app(argc, argv);
    int repeticiones = 3;
    int filas = 1000000;
    QStringList motores{QStringLiteral("sqlite"), QStringLiteral("mariadb")};
    const QStringList args = app.arguments();
    // Only flags followed by a value are read; a flag in last place is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--repeticiones"))
            repeticiones = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--filas"))
            filas = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--motores"))
            motores = args[i + 1].split(QLatin1Char(','));
    }
    // A flag without a value, looked up anywhere on the line.
    const bool indicesNuevos = args.contains(QStringLiteral("--indices-nuevos"));
    // The MariaDB statement has no "if exists", so there each of the four indexes must exist when
    // it runs.
    const auto quitarIndices = [](Tmd& datos, bool mysql) {
        for (const char* c : {"idauto", "fecha", "desde", "asunto"})
            datos.ejecutar(mysql ? QStringLiteral("drop index ix_historicoalm_%1 on historicoalm").arg(QLatin1String(c))
                                 : QStringLiteral("drop index if exists ix_historicoalm_%1").arg(QLatin1String(c)));
    };

    // One Markdown table row per engine goes to standard output; progress and checks go to
    // standard error.
    std::printf("| backend | rows | first rows s | count s | filter first rows s | filter count s | sort + end s "
                "| scroll to end s | longest stall ms | peak RSS MB | rows held |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const QString& motor : motores) {
        QStringList argumentos{QStringLiteral("--motor"), motor};
        QElapsedTimer preparacion;
        preparacion.start();
        // The SQLite archive is built only when the file lacks exactly filas rows; otherwise it is
        // reused from an earlier run.
        if (motor == QLatin1String("sqlite")) {
            QDir().mkpath(QStringLiteral("/tmp/velmoran_bench_visor"));
            // "v2": the senders of the first archives were numbers on SQLite.
            const QString fichero = QStringLiteral("/tmp/velmoran_bench_visor/historicoalm_v2_%1.db").arg(filas);
            bool listo = false;
            {
                // Scoped so that this connection closes before the child opens the same file.
                Tmd datos;
                datos.abrirSQLite(fichero);
                QSqlQuery q = datos.consultar(QStringLiteral("select count(*) from historicoalm"));
                // A missing count counts as not ready, so the table is emptied and filled again.
                listo = q.next() && q.value(0).toInt() == filas;
                // Releases the count's result before the delete and the inserts on the same
                // connection.
                q.finish();
                if (!listo) {
                    datos.ejecutar(QStringLiteral("delete from historicoalm"));
                    llenar(datos, filas, false);
                }
                if (indicesNuevos)
                    quitarIndices(datos, false);
            }
            argumentos << QStringLiteral("--fichero") << fichero;
        } else {
            // The MariaDB archive is created and filled on every run, with the same creation
            // script as the application.
            ServidorMariaDB& s = ServidorMariaDB::instancia();
            const QString nombre = QStringLiteral("velmoran_visor");
            s.crearBD(nombre);
            Tmd datos;
            datos.abrirServidor(QStringLiteral("QMYSQL"), MotorBD::MySQL, QStringLiteral("127.0.0.1"), s.puerto(), nombre,
                s.usuario(), s.contrasena());
            QFile script(QStringLiteral(":/sql/mysql.sql"));
            if (!script.open(QIODevice::ReadOnly))
                throw std::runtime_error("creation script missing");
            ejecutarScript(datos.bd(), QString::fromUtf8(script.readAll()));
            llenar(datos, filas, true);
            if (indicesNuevos)
                quitarIndices(datos, true);
            argumentos << QStringLiteral("--puerto") << QString::number(s.puerto()) << QStringLiteral("--bd") << nombre
                       << QStringLiteral("--usuario") << s.usuario() << QStringLiteral("--contrasena") << s.contrasena();
        }
        std::fprintf(stderr, "%s: archive ready in %.1f s\n", qPrintable(motor), preparacion.nsecsElapsed() / 1e9);
        // The untimed first opening; its time goes to standard error and is not in the table.
        const QMap<QString, QString> preparado = ejecutarHijo(argumentos + QStringList{QStringLiteral("--preparar"), QStringLiteral("1")});
        std::fprintf(stderr, "%s: first opening with its indexes made in %.1f s\n", qPrintable(motor),
            preparado.value(QStringLiteral("preparacion")).toDouble());
        const QStringList campos{QStringLiteral("primeras"), QStringLiteral("cuenta"), QStringLiteral("filtro"),
            QStringLiteral("filtrocuenta"), QStringLiteral("orden"), QStringLiteral("final"), QStringLiteral("parada"),
            QStringLiteral("pico")};
        QMap<QString, QList<double>> medidas;
        QMap<QString, QString> ultimo;
        // Each run is a new child, so none of them starts with data cached by a previous one.
        for (int i = 0; i < repeticiones; ++i) {
            ultimo = ejecutarHijo(argumentos);
            for (const QString& c : campos)
                medidas[c] << ultimo.value(c).toDouble();
            std::fprintf(stderr, "%s run %d:", qPrintable(motor), i + 1);
            for (const QString& c : campos)
                std::fprintf(stderr, " %s=%s", qPrintable(c), qPrintable(ultimo.value(c)));
            std::fprintf(stderr, "\n");
        }
        // Times are medians of the runs; the peak in kilobytes is divided by 1024 to give
        // megabytes, and rows held come from the last run only.
        std::printf("| %s | %d | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %.0f | %.1f | %s |\n",
            motor == QLatin1String("sqlite") ? "SQLite" : "MariaDB", filas, mediana(medidas[QStringLiteral("primeras")]),
            mediana(medidas[QStringLiteral("cuenta")]), mediana(medidas[QStringLiteral("filtro")]),
            mediana(medidas[QStringLiteral("filtrocuenta")]), mediana(medidas[QStringLiteral("orden")]),
            mediana(medidas[QStringLiteral("final")]), mediana(medidas[QStringLiteral("parada")]),
            mediana(medidas[QStringLiteral("pico")]) / 1024.0, qPrintable(ultimo.value(QStringLiteral("enmemoria"))));
        std::fprintf(stderr, "%s: footer %s rows, filtered %s, last sender %s, baseline RSS %.1f MB\n", qPrintable(motor),
            qPrintable(ultimo.value(QStringLiteral("total"))), qPrintable(ultimo.value(QStringLiteral("filtradas"))),
            qPrintable(ultimo.value(QStringLiteral("ultimo"))), ultimo.value(QStringLiteral("base")).toDouble() / 1024.0);
        // Flushed after each engine so its row appears before the next engine is prepared.
        std::fflush(stdout);
    }
    return 0;
}
