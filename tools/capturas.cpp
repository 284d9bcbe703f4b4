// Pictures of the main window, its grouping panel, the About window and every page of the
// configuration dialog, for a look by eye.
// Usage: velmoran_capturas OUT_DIR   (run under a display, e.g. xvfb-run)
#include "db/Tmd.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/principal/TformAcercaDe.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "core/Rutas.h"
#include "ui/configuracion/TformConfiguracion.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTabWidget>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Inserts nine received messages, numbered 1 to 9, over three accounts, three of them spam. Each
// date is 3700 seconds (just over an hour) before the previous one, counting back from one fixed
// moment, so message 9 is 33300 seconds before it.
void llenar(Tmd& t)
{
    struct M {
        const char* para;
        const char* usuario;
        const char* desde;
        const char* nombre;
        const char* asunto;
        bool spam;
        bool eliminado;
        const char* regla;
        int tamano;
    };
    const M mensajes[] = {
        {"ana@correo.example", "ana", "boletin@libreria.example", "Librería Central", "Novedades de diciembre", false, false, "", 48213},
        {"ana@correo.example", "ana", "premios@sorteo.example", "Gran Sorteo", "¡Ha ganado un crucero!", true, true, "Asunto", 15320},
        {"ana@correo.example", "ana", "marta@familia.example", "Marta", "Fotos de la cena", false, false, "Confianza", 2345678},
        {"bea@oficina.example", "bea", "jefe@oficina.example", "Luis Pardo", "Reunión del lunes", false, false, "Confianza", 8120},
        {"bea@oficina.example", "bea", "noreply@banco.example", "Banco", "Extracto mensual", false, false, "", 60211},
        {"bea@oficina.example", "bea", "ofertas@pildoras.example", "Farmacia 24h", "Precios increíbles", true, true, "E-Mail origen", 9877},
        {"carlos@casa.example", "carlos", "club@tenis.example", "Club de Tenis", "Horario de pistas", false, false, "", 12004},
        {"carlos@casa.example", "carlos", "info@loteria.example", "Lotería", "Reclame su premio hoy", true, false, "IP", 4410},
        {"carlos@casa.example", "carlos", "pedidos@tienda.example", "Tienda", "Su pedido ha salido", false, false, "", 20150},
    };
    const QDateTime base(QDate(2026, 12, 14), QTime(8, 5));
    int n = 0;
    for (const M& m : mensajes) {
        ++n;
        // Fields go in by column name. SPAM and ELIMINADO are stored as "S" or "N" from the two
        // flags.
        t.tEmailRecibidos.insertar({
            {QStringLiteral("NUMERO"), n},
            {QStringLiteral("PARA"), QString::fromUtf8(m.para)},
            {QStringLiteral("EMAILPARA"), QString::fromUtf8(m.para)},
            {QStringLiteral("USUARIO"), QString::fromUtf8(m.usuario)},
            {QStringLiteral("DESDE"), QString::fromUtf8(m.desde)},
            {QStringLiteral("DESDENOMBRE"), QString::fromUtf8(m.nombre)},
            {QStringLiteral("ASUNTO"), QString::fromUtf8(m.asunto)},
            {QStringLiteral("SPAM"), m.spam ? QStringLiteral("S") : QStringLiteral("N")},
            {QStringLiteral("ELIMINADO"), m.eliminado ? QStringLiteral("S") : QStringLiteral("N")},
            {QStringLiteral("TIPOREGLA"), QString::fromUtf8(m.regla)},
            {QStringLiteral("TAMANO"), m.tamano},
            {QStringLiteral("FECHA"), base.addSecs(-3700 * n)},
            {QStringLiteral("DETALLE"), QStringLiteral("Received: from mx.example (192.0.2.%1)").arg(n)},
        });
    }
}

// Shows the widget and waits until it is exposed, then 300 ms more so it finishes painting. It
// then saves what it renders; the image format follows the file name's extension.
void guardar(QWidget& w, const QString& fichero)
{
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    QTest::qWait(300);
    w.grab().save(fichero);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Dates and numbers in the pictures use Spanish formatting.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // The output directory is the first argument, or the current directory when none is given.
    const QString salida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // The database file lives in a temporary directory that is removed when main returns.
    QTemporaryDir dir;
    Tmd datos;
    datos.abrirSQLite(dir.filePath(QStringLiteral("velmoran.db")));
    llenar(datos);
    md = &datos;

    TformMenuPrincipal ventana;
    ventana.establecerTextoPanel(1, QStringLiteral("SQLite"));
    ventana.establecerTextoPanel(0, QStringLiteral("Comprobación terminada"));
    ventana.establecerInfoEMail(QStringLiteral("9 mensajes en 3 cuentas, 3 spam"));
    ventana.recargarRecibidos();
    auto* vista = ventana.tablaEmailRecibidos->vista();
    // Selects the second row at column 3, so the picture shows a selected row.
    vista->setCurrentIndex(vista->model()->index(1, 3));
    guardar(ventana, salida + QStringLiteral("/ventana-principal.png"));

    ventana.actOcultarAgrupacion->trigger();
    // The grid is grouped by USUARIO before the second picture is taken.
    ventana.tablaEmailRecibidos->agruparPor({QStringLiteral("USUARIO")});
    guardar(ventana, salida + QStringLiteral("/agrupacion.png"));

    TformAcercaDe acerca(&ventana);
    guardar(acerca, salida + QStringLiteral("/acerca-de.png"));

    // The configuration dialog reads a settings file of its own, beside a pretend executable.
    Rutas::establecerEjecutable(dir.filePath(QStringLiteral("velmoran")));
    // Because the executable path points into the temporary directory, the dialog looks for its
    // settings file there.
    TformConfiguracion configuracion(&ventana);
    // These options are checked before the pictures, so the pages show them selected.
    configuracion.opBDMySQL->setChecked(true);
    configuracion.opServidorAutenticacion->setChecked(true);
    // One picture per tab, numbered from 1.
    for (int i = 0; i < configuracion.tab->count(); ++i) {
        configuracion.tab->setCurrentIndex(i);
        guardar(configuracion, salida + QStringLiteral("/configuracion-%1.png").arg(i + 1));
    }
    // One extra picture of the spam tab with its general sub-page showing.
    configuracion.tab->setCurrentWidget(configuracion.tabSpam);
    configuracion.PageControl1->setCurrentWidget(configuracion.tabSpamGenerales);
    guardar(configuracion, salida + QStringLiteral("/configuracion-3-generales.png"));
    md = nullptr;
    // No event loop is started; the waits in guardar process the events, and main returns once the
    // files are written.
    return 0;
}
