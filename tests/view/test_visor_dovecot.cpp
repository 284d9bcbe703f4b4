// Viewing a recorded message against a real Dovecot POP3 server: parts, attachments on disk, a mailbox that changed.
#include "view/VisorCorreo.h"

#include "MensajesVisor.h"
#include "check/MensajesPrueba.h"
#include "check/SesionCorreo.h"
#include "core/Rutas.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "support/ServidorDovecot.h"
#include "support/VentanaPrueba.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// buzon stores this password in the account row, while fila leaves the message row's password
// empty.
const QString contrasena = QStringLiteral("clave-Visor-456");
// The dialog text recorded when the viewer cannot find the message on the server.
const QString sinInformacion = QStringLiteral("informacion: El email seleccionado no tiene información.");

QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    // A missing file yields marker bytes rather than empty data, so it never matches expected
    // attachment contents by accident.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no existe>");
}

// Files under a folder, as paths relative to it.
QStringList ficheros(const QString& carpeta)
{
    QStringList r;
    // Hidden and system entries and subfolders are included, so no file written under the folder
    // escapes the checks.
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(carpeta).relativeFilePath(it.next());
    // Sorted so the result compares against fixed lists whatever order the directory yields.
    r.sort();
    return r;
}

// Fixture built on PruebaBD, whose database (datos), settings (configuracion) and temporary folder
// (carpeta) back each test, with mailboxes from the shared Dovecot instance. ventana records
// status texts, panels and the timer flag, and guion records dialog messages.
class VisorDovecot : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        // The viewer connects over TLS and must trust the test server's certificate.
        configuracion.certificadosConfianza = dovecot().ficheroCertificados();
        // Both attachment options start on; lasDosOpcionesDeVisualizacion switches them per case.
        configuracion.visualizarMostrarAdjuntos = true;
        configuracion.visualizarDescargarAdjuntos = true;
        // Every log level is enabled so the log table holds each connection and error line the
        // tests compare.
        configuracion.logInfoNoImportante = true;
        configuracion.logErroresImportante = true;
        configuracion.logErroresNoImportante = true;
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }
    // Ordered by ID, so whole sequences of log lines can be compared.
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }

    // A mailbox with these messages, and its account in `cuentas` (the rows keep no password).
    QString buzon(const QList<QByteArray>& mensajes)
    {
        // The tests address the messages by number in the order given, starting at 1.
        const QString usuario = dovecot().crearBuzon(contrasena, mensajes);
        // The viewer can fall back to this account's password when the row has none, as
        // contrasenaDeLaFilaODeLaCuenta checks.
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), contrasena}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        return usuario;
    }
    // The row a check would have written for message `numero`: its identifier comes from the check itself.
    QVariantMap fila(const QString& usuario, qint64 numero)
    {
        // A separate session reads the message as a check does, so the ID is the one the viewer
        // will search for.
        SesionCorreo comprobacion;
        comprobacion.IdPOP31.anadirCertificadosCA(dovecot().certificados());
        comprobacion.conectarServidor(dovecot().servidor(), usuario, contrasena);
        const TDatosEmail d = comprobacion.leerMensaje(numero, usuario);
        // The session is closed before the viewer opens its own on the same mailbox.
        comprobacion.IdPOP31.desconectar();
        // An empty CONTRASENA makes the viewer use the account's password, and ELIMINADO "N"
        // leaves the message viewable.
        return {{QStringLiteral("ID"), d.ID}, {QStringLiteral("NUMERO"), numero},
            {QStringLiteral("SERVIDOR"), dovecot().servidor()}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), QString()}, {QStringLiteral("ELIMINADO"), QStringLiteral("N")}};
    }
    // Removes messages from the mailbox, as another mail program would.
    void eliminarDelBuzon(const QString& usuario, QList<qint64> numeros)
    {
        SesionCorreo otra;
        otra.IdPOP31.anadirCertificadosCA(dovecot().certificados());
        otra.conectarServidor(dovecot().servidor(), usuario, contrasena);
        for (qint64 n : numeros)
            ASSERT_TRUE(otra.IdPOP31.eliminar(n));
        // Unlike desconectar in fila, this ends the session properly, and POP3 applies deletions
        // only then; the remaining messages are renumbered from 1.
        otra.IdPOP31.terminarSesion();
    }
    std::optional<ContenidoVisor> ver(const QVariantMap& f) { return visualizarEmail(ventana, f); }
    QString carpetaMensaje(qint64 numero) const
    {
        // A message's attachments go into a subfolder named after its number, under the configured
        // location.
        return configuracion.ubicacionAdjuntos + QLatin1Char('/') + QString::number(numero);
    }

    VentanaPrueba ventana;
    DialogosGuion guion;
};

TEST_P(VisorDovecot, tresTextosYDosAdjuntosVistosDosVeces)
{
    const QString usuario = buzon({MensajesPrueba::textoSimple(10), MensajesVisor::tresTextosDosAdjuntos()});
    const QVariantMap f = fila(usuario, 2);
    // Cleared after fila's own session has run, so only the viewer's log lines remain.
    datos->ejecutar(QStringLiteral("delete from log"));
    const QString carpeta = carpetaMensaje(2);

    // The second pass runs over a folder already holding the files, and over one of them changed.
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        ventana.estados.clear();
        const auto c = ver(f);
        ASSERT_TRUE(c) << guion.registro.join('\n').toStdString() << registro().join('\n').toStdString();
        EXPECT_EQ(c->remitente, QStringLiteral("Ana López <ana@ejemplo.es>"));
        EXPECT_EQ(c->asunto, QStringLiteral("Informe trimestral"));
        EXPECT_EQ(c->partesTexto, 3);
        ASSERT_EQ(c->textos.size(), 3);
        EXPECT_EQ(c->textos[0], QStringLiteral("Hola equipo,\nadjunto el informe."));
        EXPECT_EQ(c->textos[1], QStringLiteral("Hola equipo,\n\nadjunto el informe & los datos."));
        EXPECT_EQ(c->textos[2], QStringLiteral("Nota del año")) << "decoded as the check decodes it";
        EXPECT_EQ(c->adjuntos, (QStringList{carpeta + QStringLiteral("/informe.pdf"), carpeta + QStringLiteral("/datos.bin")}));
        EXPECT_EQ(leer(carpeta + QStringLiteral("/informe.pdf")), MensajesVisor::pdf());
        EXPECT_EQ(leer(carpeta + QStringLiteral("/datos.bin")), MensajesVisor::binario());
        // The user bits are masked out, so only ReadOwner and WriteOwner may remain: no group,
        // other or execute bits.
        for (const QString& r : c->adjuntos)
            EXPECT_EQ(QFileInfo(r).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                << "owner read and write only, never executable: " << r.toStdString();
        // The message folder must not be readable by group or others.
        EXPECT_EQ(QFileInfo(carpeta).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        EXPECT_EQ(ventana.estados,
            (QStringList{QStringLiteral("Conectando a ") + dovecot().servidor(), QStringLiteral("Descargando datos del E-Mail"),
                QStringLiteral("E-Mail Visualizado"), QStringLiteral("E-Mail Visualizado"),
                QStringLiteral("E-Mail Visualizado")}));
        EXPECT_TRUE(guion.registro.isEmpty()) << guion.registro.join('\n').toStdString();
        // The second viewing finds the files there and writes them again.
        QFile::setPermissions(carpeta + QStringLiteral("/datos.bin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile cambiado(carpeta + QStringLiteral("/datos.bin"));
        ASSERT_TRUE(cambiado.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cambiado.write("otra cosa");
    }
    // The flag stays false after both viewings.
    EXPECT_FALSE(ventana.temporizadorActivo) << "the viewer window keeps checks stopped until it closes";
    // Two lines per viewing and no error line, although files already existed on the second pass.
    EXPECT_EQ(registro(),
        (QStringList{QStringLiteral("Conectando a ") + dovecot().servidor(),
            QStringLiteral("Descargando datos del E-Mail para visualizar: %1 : %2").arg(dovecot().servidor(), usuario)}
            + QStringList{QStringLiteral("Conectando a ") + dovecot().servidor(),
                QStringLiteral("Descargando datos del E-Mail para visualizar: %1 : %2").arg(dovecot().servidor(), usuario)}))
        << "no error on the second viewing";
    // Only message 2's two attachments exist under the location, with no leftover copies from the
    // rewrite.
    EXPECT_EQ(ficheros(configuracion.ubicacionAdjuntos), (QStringList{QStringLiteral("2/datos.bin"), QStringLiteral("2/informe.pdf")}));
}

TEST_P(VisorDovecot, adjuntosSinTextoSieteTextosYTextoSimple)
{
    const QString usuario = buzon({MensajesVisor::soloAdjuntos(), MensajesPrueba::sieteTextos(), MensajesPrueba::textoSimple(10)});

    auto c = ver(fila(usuario, 1));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->textos.isEmpty());
    EXPECT_EQ(c->adjuntos.size(), 2);
    // The first panel shows the download status even though this message has no text part.
    EXPECT_EQ(ventana.paneles[0], QStringLiteral("Descargando datos del E-Mail"));

    c = ver(fila(usuario, 2));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->partesTexto, 7);
    QStringList seis;
    for (int i = 1; i <= 6; ++i)
        seis << QStringLiteral("parte %1").arg(i);
    EXPECT_EQ(c->textos, seis) << "the seventh is counted, not shown";
    EXPECT_TRUE(c->adjuntos.isEmpty()) << "an image without a name is no attachment";

    c = ver(fila(usuario, 3));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->textos.size(), 1);
    EXPECT_EQ(c->textos[0], QStringLiteral("Mañana\n.\n..dos\nxxxxxxxxxx\n"));
    EXPECT_TRUE(c->adjuntos.isEmpty());
    EXPECT_EQ(c->remitente, QStringLiteral("Ana <ana@ejemplo.es>"));
    EXPECT_TRUE(guion.registro.isEmpty());
}

TEST_P(VisorDovecot, nombresDeFueraNuncaDecidenDondeCaeElFichero)
{
    const QString usuario = buzon({MensajesVisor::mismoNombre(), MensajesVisor::conNombresPeligrosos()});

    auto c = ver(fila(usuario, 1));
    ASSERT_TRUE(c);
    // Two attachments with the same name get the same path, and both appear in the list.
    EXPECT_EQ(c->adjuntos, QStringList(2, carpetaMensaje(1) + QStringLiteral("/a.txt"))) << "both listed";
    EXPECT_EQ(leer(carpetaMensaje(1) + QStringLiteral("/a.txt")), QByteArray("segunda\n")) << "the last one saved stays";

    c = ver(fila(usuario, 2));
    ASSERT_TRUE(c);
    const QList<MensajesVisor::NombreAdjunto> casos = MensajesVisor::nombresPeligrosos();
    ASSERT_EQ(c->adjuntos.size(), casos.size());
    for (int i = 0; i < casos.size(); ++i) {
        // Part 0 is the text; attachment i is part i + 1, "adjunto" + its position from 1.
        const QString nombre = casos[i].esperado.contains(QStringLiteral("%1")) ? casos[i].esperado.arg(i + 2) : casos[i].esperado;
        EXPECT_EQ(c->adjuntos[i], carpetaMensaje(2) + QLatin1Char('/') + nombre) << casos[i].disposicion.left(80).toStdString();
        // Contents are numbered from 1, so a swapped or overwritten file shows up as a mismatch.
        EXPECT_EQ(leer(carpetaMensaje(2) + QLatin1Char('/') + nombre), "contenido " + QByteArray::number(i + 1));
    }
    // Nothing landed anywhere but in the message folders.
    for (const QString& f : ficheros(Rutas::carpeta()))
        EXPECT_TRUE(f.startsWith(QStringLiteral("Adjuntos/1/")) || f.startsWith(QStringLiteral("Adjuntos/2/"))
            || f.startsWith(QStringLiteral("velmoran")))
            << f.toStdString();
    EXPECT_TRUE(guion.registro.isEmpty()) << guion.registro.join('\n').toStdString();
}

TEST_P(VisorDovecot, lasDosOpcionesDeVisualizacion)
{
    const QString usuario = buzon({MensajesVisor::soloAdjuntos()});
    const QVariantMap f = fila(usuario, 1);
    struct Caso {
        bool mostrar;
        bool descargar;
        QStringList listados;
        bool enDisco;
    };
    const QString carpeta = carpetaMensaje(1);
    // Attachments are listed only when shown. Without downloading they appear as bare names and
    // nothing is written; with both options they appear as full paths and are saved.
    const Caso casos[] = {
        {false, false, {}, false},
        {false, true, {}, false},
        {true, false, {QStringLiteral("uno.pdf"), QStringLiteral("dos.bin")}, false},
        {true, true, {carpeta + QStringLiteral("/uno.pdf"), carpeta + QStringLiteral("/dos.bin")}, true},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(testing::Message() << "mostrar " << k.mostrar << " descargar " << k.descargar);
        configuracion.visualizarMostrarAdjuntos = k.mostrar;
        configuracion.visualizarDescargarAdjuntos = k.descargar;
        const auto c = ver(f);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->adjuntos, k.listados);
        // Only the last case creates the location, so the earlier cases can check that it is still
        // absent.
        EXPECT_EQ(QFileInfo::exists(configuracion.ubicacionAdjuntos), k.enDisco) << "nothing is written to disk";
    }
    EXPECT_TRUE(guion.registro.isEmpty());
}

TEST_P(VisorDovecot, carpetaDeAdjuntosQueFaltaAvisaUnaVez)
{
    const QString usuario = buzon({MensajesVisor::soloAdjuntos(), MensajesVisor::mismoNombre()});
    const QString aviso = QStringLiteral(
        "aviso: No ha especificado la ubicación de los archivos adjuntos o bien el directorio no ha podido crearse [%1]. "
        "Debe hacerlo en \"Configuración\" - \"Opciones generales\". Hasta que no lo haga los ficheros adjuntos no se "
        "descargarán.");
    // An empty setting and a nested path that does not exist are each tried.
    for (const QString& ubicacion : {QString(), carpeta->ruta(QStringLiteral("no/existe"))}) {
        SCOPED_TRACE(ubicacion.toStdString());
        configuracion.ubicacionAdjuntos = ubicacion;
        guion.registro.clear();
        const auto c = ver(fila(usuario, 1));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->adjuntos.size(), 2) << "listed, not saved";
        // The missing location appears in the warning, and one warning per viewing covers both
        // attachments.
        EXPECT_EQ(guion.registro, QStringList{aviso.arg(ubicacion)}) << "once for the viewing";
        // The viewer creates no part of the missing path.
        EXPECT_FALSE(QFileInfo::exists(carpeta->ruta(QStringLiteral("no"))));
        // An empty location must not resolve against the working directory, where message 1's
        // folder would land.
        EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/1"))) << "an empty setting is no folder";
    }

    // A message folder that is a link elsewhere is not used.
    configuracion.ubicacionAdjuntos = carpeta->ruta(QStringLiteral("Adjuntos"));
    ASSERT_TRUE(QDir().mkpath(configuracion.ubicacionAdjuntos));
    ASSERT_TRUE(QDir().mkpath(carpeta->ruta(QStringLiteral("otro"))));
    // The link takes the name of message 2's folder under an existing location and points to
    // "otro".
    ASSERT_TRUE(QFile::link(carpeta->ruta(QStringLiteral("otro")), carpetaMensaje(2)));
    guion.registro.clear();
    const auto c = ver(fila(usuario, 2));
    ASSERT_TRUE(c);
    // Nothing was written through the link.
    EXPECT_TRUE(ficheros(carpeta->ruta(QStringLiteral("otro"))).isEmpty());
    EXPECT_TRUE(guion.registro.isEmpty());
    // The failure goes only to the log, with no dialog, once per attachment.
    EXPECT_EQ(registro().filter(QStringLiteral("Error al descargar fichero adjunto: no se ha podido crear el directorio ")
                  + carpetaMensaje(2))
                  .size(),
        2)
        << "once for each of its two attachments";
}

TEST_P(VisorDovecot, buzonCambiadoDesdeLaComprobacion)
{
    const QString usuario = buzon({MensajesPrueba::textoSimple(10), MensajesVisor::mismoNombre(),
        MensajesPrueba::sinIdentificador(), MensajesVisor::soloAdjuntos()});
    const QVariantMap mismo = fila(usuario, 2);
    const QVariantMap sinId = fila(usuario, 3);
    const QVariantMap solo = fila(usuario, 4);
    // The message without Message-Id gets an identifier composed from its number, 3 at check time.
    ASSERT_TRUE(sinId.value(QStringLiteral("ID")).toString().startsWith(QStringLiteral("3")));

    // Deleting message 1 shifts every later message down one number, away from the rows' stored
    // numbers.
    eliminarDelBuzon(usuario, {1});
    // Now 1 holds "mismo", 2 the one without Message-Id, 3 "solo"; 4 is beyond the mailbox.
    auto c = ver(mismo);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->asunto, QStringLiteral("Mismo nombre")) << "never the message that moved into its number";
    EXPECT_EQ(leer(carpetaMensaje(2) + QStringLiteral("/a.txt")), QByteArray("segunda\n"));
    c = ver(sinId);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->asunto, QStringLiteral("S")) << "found by the identifier composed with its old number";
    c = ver(solo);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->asunto, QStringLiteral("Solo adjuntos"));
    EXPECT_TRUE(guion.registro.isEmpty());

    // With the new numbering this removes "mismo" and the message without an identifier, leaving
    // only "solo".
    eliminarDelBuzon(usuario, {1, 2});
    for (const QVariantMap& desaparecido : {mismo, sinId}) {
        // Checks at start with the timer stopped: a viewing that ends without a window must start
        // it again.
        configuracion.comprobarAlInicio = true;
        ventana.temporizadorActivo = false;
        guion.registro.clear();
        EXPECT_FALSE(ver(desaparecido));
        EXPECT_EQ(guion.registro, QStringList{sinInformacion});
        EXPECT_TRUE(ventana.temporizadorActivo) << "no window: checks go on";
    }
}

TEST_P(VisorDovecot, caminosSinVentanaYElTemporizador)
{
    const QString usuario = buzon({MensajesPrueba::textoSimple(10)});
    QVariantMap eliminada = fila(usuario, 1);
    eliminada[QStringLiteral("ELIMINADO")] = QStringLiteral("S");
    QVariantMap caida = fila(usuario, 1);
    // A loopback address and port where the connection fails, as the ErrorConexion log line below
    // confirms.
    caida[QStringLiteral("SERVIDOR")] = QStringLiteral("127.0.0.1:1");
    caida[QStringLiteral("CONTRASENA")] = QStringLiteral("otra-Clave-1");

    struct Caso {
        bool comprobarAlInicio;
        int intervalo;
        bool activo;
    };
    // In these cases the timer restarts only when checks at start are on and the interval is not
    // zero.
    for (const Caso k : {Caso{true, 15, true}, Caso{true, 0, false}, Caso{false, 15, false}}) {
        SCOPED_TRACE(testing::Message() << k.comprobarAlInicio << " " << k.intervalo);
        configuracion.comprobarAlInicio = k.comprobarAlInicio;
        configuracion.intervaloMinutos = k.intervalo;

        ventana.temporizadorActivo = true;
        guion.registro.clear();
        // An empty row is refused before anything else, and the timer is left as it was.
        EXPECT_FALSE(ver({}));
        EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email para visualizar.")});
        EXPECT_TRUE(ventana.temporizadorActivo) << "the timer is not touched";

        ventana.temporizadorActivo = false;
        ventana.estados.clear();
        guion.registro.clear();
        EXPECT_FALSE(ver(eliminada));
        EXPECT_EQ(guion.registro, QStringList{QStringLiteral("informacion: Este E-Mail ha sido eliminado y no puede visualizase.")});
        EXPECT_TRUE(ventana.estados.isEmpty()) << "nothing is fetched";
        EXPECT_EQ(ventana.temporizadorActivo, k.activo);

        ventana.temporizadorActivo = false;
        guion.registro.clear();
        EXPECT_FALSE(ver(caida));
        EXPECT_TRUE(guion.registro.isEmpty()) << "no box";
        EXPECT_EQ(ventana.estados.last(), QStringLiteral("Error al intentar visualizar E-Mail"));
        EXPECT_TRUE(registro().last().startsWith(QStringLiteral("Error al visualizar email: ErrorConexion : ")))
            << registro().last().toStdString();
        EXPECT_FALSE(registro().join(' ').contains(QStringLiteral("otra-Clave-1")));
        EXPECT_EQ(ventana.temporizadorActivo, k.activo);
    }
}

TEST_P(VisorDovecot, contrasenaDeLaFilaODeLaCuenta)
{
    const QString usuario = buzon({MensajesPrueba::textoSimple(10)});
    QVariantMap f = fila(usuario, 1);
    ASSERT_TRUE(ver(f)) << "the account's password";
    // Without the account the row's empty password has no fallback, and the viewing fails.
    datos->ejecutar(QStringLiteral("delete from cuentas"));
    ASSERT_FALSE(ver(f)) << "no account, no password";
    // A password on the row itself is enough without any account.
    f[QStringLiteral("CONTRASENA")] = contrasena;
    EXPECT_TRUE(ver(f)) << "the row's own password";
}

// Every TEST_P above runs once for each parameter this macro instantiates.
VELMORAN_EN_AMBOS_MOTORES(VisorDovecot);

} // namespace
