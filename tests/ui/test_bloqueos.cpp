// The window keeps its hold on the embedded database while each of its file choosers lists
// the data folder and the timer's `velmoran --comprobar` runs beside it.
#include "check/Papelera.h"
#include "config/HerramientasBD.h"
#include "core/Errores.h"
#include "core/Rutas.h"
#include "db/Tmd.h"
#include "support/EntornoPrueba.h"
#include "support/ProgramaSinPantalla.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/ventanas/HijoVentana.h"
#include "ui/configuracion/TformConfiguracion.h"
#include "ui/papelera/TformPapelera.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The locks this process holds on these files, as the kernel lists them.
int bloqueosDe(const QStringList& rutas)
{
    // Each existing path becomes the device major:minor:inode key that /proc/locks uses, with the
    // device numbers in hex; device 8,1 gives "08:01:" before the inode. Missing paths are
    // skipped.
    QStringList claves;
    for (const QString& r : rutas) {
        struct stat s {};
        if (::stat(QFile::encodeName(r).constData(), &s) == 0)
            claves << QString::asprintf("%02x:%02x:%lu", major(s.st_dev), minor(s.st_dev), static_cast<unsigned long>(s.st_ino));
    }
    QFile locks(QStringLiteral("/proc/locks"));
    // -1 when /proc/locks cannot be read, a value no real count can equal.
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    const QString pid = QString::number(::getpid());
    for (const QByteArray& linea : locks.readAll().split('\n')) {
        const QStringList campos = QString::fromLatin1(linea).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The fifth field is the pid and the sixth is the device and inode key. Lines holding "->"
        // describe a waiting request rather than a held lock, so they are not counted.
        if (campos.size() >= 6 && !campos.contains(QStringLiteral("->")) && campos[4] == pid && claves.contains(campos[5]))
            ++n;
    }
    return n;
}

// Rows as the standard sqlite3 tool reads them from the file, in a process of its own.
QStringList leerConSqlite3(const QString& bd, const QString& sql)
{
    QProcess p;
    // The path and the statement go in as separate arguments, so no shell quoting is involved.
    p.start(QStringLiteral("sqlite3"), {bd, sql});
    // It waits a minute at most. A timeout or a non-zero exit records a failure, but whatever was
    // printed is still returned.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        ADD_FAILURE() << "sqlite3 (the package sqlite3) did not run: " << p.readAllStandardError().toStdString();
    // One line per row, with empty lines dropped.
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class BloqueosVentana : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program started beside the window is a copy kept inside the test folder.
        ejecutable = carpeta.ruta(QStringLiteral("velmoran"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), ejecutable));
        md = &datos;
        // DataModuleCreate opens the local database, so bd names the file that the window holds.
        datos.DataModuleCreate();
        bd = Rutas::ficheroBDLocal();
    }
    void TearDown() override { md = nullptr; }

    void criterio(const QString& dato)
    {
        // An active exact-sender rule gives one row to write and read back.
        datos.tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("DESDE")}, {QStringLiteral("DATO"), dato},
            {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")}, {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    }
    // Counts locks on the database and on its shared-memory file together.
    int bloqueos() const { return bloqueosDe({bd, bd + QStringLiteral("-shm")}); }

    // Lists a folder as the user would see it, each entry with its type.
    void listar(QFileDialog& selector, const QString& carpetaListada, const QString& fichero)
    {
        // The listing is done only once the file system model has loaded the entry and given it a
        // type, waiting up to 20 seconds.
        selector.setDirectory(carpetaListada);
        auto* modelo = selector.findChild<QFileSystemModel*>();
        ASSERT_NE(modelo, nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QModelIndex i = modelo->index(fichero);
                return i.isValid() && !modelo->type(i).isEmpty();
            },
            20000))
            << fichero.toStdString();
    }

    // The chooser opens where it opens, then the user walks into the data folder; meanwhile the
    // timer's check runs. Whatever it listed, the window still holds the database.
    int recorrer(QDialog& d, const std::function<int(QFileDialog&)>& alFinal = {})
    {
        // Every dialog sent here must be a QFileDialog; for anything else the reference cast
        // throws std::bad_cast.
        auto& selector = dynamic_cast<QFileDialog&>(d);
        SCOPED_TRACE(selector.objectName().toStdString());
        // The chooser must not open in the data folder, so walking into it is a real change of
        // folder.
        EXPECT_FALSE(Rutas::esCarpetaBDLocal(selector.directory().absolutePath()))
            << "starts in " << selector.directory().absolutePath().toStdString();
        selector.show();
        // The check process starts before either listing, so both listings overlap with it.
        std::unique_ptr<QProcess> comprobacion(lanzarSinPantalla(ejecutable, {QStringLiteral("--comprobar")}));
        listar(selector, selector.directory().absolutePath(), selector.directory().absolutePath());
        listar(selector, QFileInfo(bd).absolutePath(), bd);
        // The lock count from the start must hold while the other process runs and after it ends.
        EXPECT_EQ(bloqueos(), retenidos);
        const ResultadoPrograma r = terminarPrograma(*comprobacion);
        EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
        EXPECT_EQ(bloqueos(), retenidos);
        // Without alFinal the chooser is rejected. The copy test selects a file and accepts
        // instead.
        const int resultado = alFinal ? alFinal(selector) : int(QDialog::Rejected);
        selector.hide();
        return resultado;
    }

    CarpetaPrueba carpeta;
    DialogosGuionVentanas guion;
    Tmd datos;
    QString ejecutable;
    QString bd;
    // Each test records the lock count here once the database is open; every later check compares
    // against it.
    int retenidos = 0;
};

TEST_F(BloqueosVentana, NingunSelectorSueltaLaBaseNiSePierdeLoEscrito)
{
    TformMenuPrincipal ventana;
    criterio(QStringLiteral("antes@a.es"));
    // A message is saved to the trash so the trash dialog has a row to select.
    Papelera::guardar("From: spam@b.es\r\nSubject: oferta\r\n\r\ncompre\r\n",
        {QStringLiteral("cuenta@x.es"), QStringLiteral("pop.x.es"), QStringLiteral("u"), QStringLiteral("<1@x>"), {}, {}, {}, {}, {}, {}});
    retenidos = bloqueos();
    ASSERT_GT(retenidos, 0) << "SQLite holds its locks while the window is open";

    const QString copia = carpeta.ruta(QStringLiteral("copia.db"));
    // Handlers are used in the order the dialogs open: the configuration form, its certificate,
    // copy and script choosers, the trash, then its save chooser.
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TformConfiguracion&>(d);
        f.bCertificadosConfianza->click();
        f.bCopiaBDLocal->click();
        f.opBDMySQL->click();
        f.bSeleccionarScriptMySQL->click();
        f.bCancelar->click();
        return f.result();
    });
    guion.manejadores.push_back([&](QDialog& d) { return recorrer(d); });
    // The database tools' copy, made while the check runs.
    guion.manejadores.push_back([&](QDialog& d) {
        return recorrer(d, [&](QFileDialog& s) {
            s.selectFile(copia);
            return int(QDialog::Accepted);
        });
    });
    guion.manejadores.push_back([&](QDialog& d) { return recorrer(d); });
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TformPapelera&>(d);
        QTreeView* v = f.tablaPapelera->vista();
        // Selects the first trash row, the message saved above, before asking to save it.
        v->setCurrentIndex(v->model()->index(0, 0));
        f.bGuardarComo->click();
        return int(QDialog::Rejected);
    });
    guion.manejadores.push_back([&](QDialog& d) { return recorrer(d); });
    hijo<QAction>(ventana, "actConfiguracion")->trigger();
    hijo<QAction>(ventana, "actPapelera")->trigger();
    // The log shows every dialog opening, with the copy's message between its chooser and the next
    // one.
    EXPECT_EQ(guion.registro,
        (QStringList{"dialogo: formConfiguracion", "dialogo: dlCertificados", "dialogo: dlCopiaBD",
            QStringLiteral("informacion: Se ha hecho la copia de la base de datos en %1.").arg(copia), "dialogo: dlAbrir",
            "dialogo: formPapelera", "dialogo: dlGuardar"}));
    // Every queued handler was used.
    EXPECT_TRUE(guion.manejadores.empty());

    // A write after all the choosers still works, and the lock count stays the same.
    criterio(QStringLiteral("despues@a.es"));
    EXPECT_EQ(bloqueos(), retenidos);
    const QStringList ambos{QStringLiteral("antes@a.es"), QStringLiteral("despues@a.es")};
    const QString sql = QStringLiteral("select DATO from criteriosspam order by DATO");
    // Another process sees both while the window is open, and after it ends.
    EXPECT_EQ(leerConSqlite3(bd, sql), ambos);
    datos.cerrar();
    EXPECT_EQ(leerConSqlite3(bd, sql), ambos);

    // The copy is whole and holds what was there when it was made.
    EXPECT_EQ(leerConSqlite3(copia, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
    // The copy holds only the first rule because it was made before the second one was written.
    EXPECT_EQ(leerConSqlite3(copia, sql), QStringList{QStringLiteral("antes@a.es")});
    struct stat s {};
    ASSERT_EQ(::stat(QFile::encodeName(copia).constData(), &s), 0);
    // Owner read and write only.
    EXPECT_EQ(s.st_mode & 0777, 0600u) << "it holds the accounts' passwords";
}

// The set-up tools' copy, made while another process writes: a whole database as it stood
// at one moment, and the window still holds the original.
TEST_F(BloqueosVentana, LaCopiaDeUnaBaseVivaEsEnteraYNoSueltaLaBase)
{
    criterio(QStringLiteral("antes@a.es"));
    retenidos = bloqueos();
    ASSERT_GT(retenidos, 0);
    // The table is created by a separate sqlite3 process, not through the window's connection.
    leerConSqlite3(bd, QStringLiteral("create table carga (x integer)"));
    // .timeout makes the writer wait up to ten seconds for locks instead of failing. 3000 separate
    // inserts keep it writing for a while.
    QByteArray instrucciones = ".timeout 10000\n";
    for (int i = 1; i <= 3000; ++i)
        instrucciones += "insert into carga values (" + QByteArray::number(i) + ");\n";
    QProcess escritor;
    escritor.start(QStringLiteral("sqlite3"), {bd});
    ASSERT_TRUE(escritor.waitForStarted());
    escritor.write(instrucciones);
    escritor.closeWriteChannel();
    // The copy starts only once more than 100 rows are visible, so it overlaps the writing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return leerConSqlite3(bd, QStringLiteral("select count(*) from carga")).value(0).toInt() > 100; }, 60000));

    const QString copia = carpeta.ruta(QStringLiteral("copia.db"));
    // Called directly, with no dialog, while the writer is still inserting.
    EXPECT_TRUE(copiarBDLocal(copia));
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("informacion: Se ha hecho la copia de la base de datos en %1.").arg(copia)});
    EXPECT_EQ(bloqueos(), retenidos);
    // The remaining inserts get up to two minutes.
    ASSERT_TRUE(escritor.waitForFinished(120000));
    EXPECT_EQ(escritor.exitCode(), 0) << escritor.readAllStandardError().toStdString();

    EXPECT_EQ(leerConSqlite3(copia, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
    // The rows are inserted as 1, 2, 3 and so on. A copy taken at one moment therefore has count
    // equal to max, for example "1200 1200"; a gap would make them differ.
    const QStringList carga = leerConSqlite3(copia, QStringLiteral("select count(*) || ' ' || max(x) from carga"));
    ASSERT_EQ(carga.size(), 1);
    const QStringList n = carga[0].split(QLatin1Char(' '));
    EXPECT_EQ(n.value(0), n.value(1)) << "every row up to the last one copied, none after";
    EXPECT_GT(n.value(0).toInt(), 100);
    EXPECT_EQ(leerConSqlite3(copia, QStringLiteral("select DATO from criteriosspam")), QStringList{QStringLiteral("antes@a.es")});

    // Never over the database itself or its companions.
    for (const QString& sobre : {bd, bd + QStringLiteral("-wal")}) {
        guion.registro.clear();
        EXPECT_FALSE(copiarBDLocal(sobre));
        ASSERT_EQ(guion.registro.size(), 1);
        EXPECT_TRUE(guion.registro[0].startsWith(QStringLiteral("error: La copia no puede sustituir"))) << guion.registro[0].toStdString();
    }
    EXPECT_EQ(bloqueos(), retenidos);
}

// A program that believed itself alone removed the files the window writes through: the
// next check stops writing and says so, instead of writing into files nobody will read.
TEST_F(BloqueosVentana, SinSusFicherosLaComprobacionParaYLoDice)
{
    TformMenuPrincipal ventana;
    criterio(QStringLiteral("antes@a.es"));
    // Both companion files are removed under the open connection; the main file is kept.
    for (const char* sufijo : {"-wal", "-shm"})
        ASSERT_TRUE(QFile::remove(bd + QLatin1String(sufijo)));
    // The next check, started from the window's action, meets the missing files.
    hijo<QAction>(ventana, "actComprobarEMail")->trigger();
    ASSERT_EQ(guion.registro.size(), 1);
    EXPECT_TRUE(guion.registro[0].startsWith(QStringLiteral("error: La base de datos ") + bd)) << guion.registro[0].toStdString();
    EXPECT_TRUE(guion.registro[0].contains(QStringLiteral("No se escribe más en ella")));
    // The module ends up disconnected, and any later write throws ErrorBaseDatos.
    EXPECT_FALSE(datos.conectado());
    EXPECT_THROW(criterio(QStringLiteral("despues@a.es")), ErrorBaseDatos);
}

} // namespace
