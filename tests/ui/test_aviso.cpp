/*
 * Tests the unread-mail notice window and its sound. A single notice is reused across calls, stops
 * its owner's timer while open, and turns the timer back on at close as the settings say. The
 * notice sound plays without blocking the caller and removes itself afterwards.
 */
#include "ui/aviso/TformAviso.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"
#include "support/VentanaPrueba.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSoundEffect>
#include <QTest>

namespace {

// Each test gets its own folder, a VentanaPrueba whose fields record what the notice does to it,
// and a plain parent widget.
class Aviso : public ::testing::Test {
protected:
    CarpetaPrueba carpeta;
    VentanaPrueba ventana;
    QWidget padre;
};

TEST_F(Aviso, UnaVentanaQueSeRefrescaPorCuenta)
{
    ventana.temporizadorActivo = true;
    ventana.mTemp = {QStringLiteral("Ana <ana@a.es>"), QStringLiteral("b@b.es"), QStringLiteral("c@c.es")};
    // The count in the label comes from the argument, and the address lines come from the window's
    // mTemp: 3, and three lines here.
    mostrarAviso(ventana, &padre, 3);
    TformAviso* aviso = TformAviso::abierto();
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->windowTitle(), QStringLiteral("Aviso de E-Mail"));
    EXPECT_EQ(aviso->lAviso->text(), QStringLiteral("Tiene 3 E-Mail sin leer."));
    EXPECT_EQ(aviso->mEmail->toPlainText().split(QLatin1Char('\n')).size(), 3);
    EXPECT_TRUE(aviso->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(aviso->windowFlags() & Qt::WindowStaysOnTopHint);
    // While the notice is open, the window's tag is 10, its timer is off and it has been restored
    // once.
    EXPECT_EQ(ventana.tagVentana, 10);
    EXPECT_FALSE(ventana.temporizadorActivo);
    EXPECT_EQ(ventana.restauraciones, 1);

    // Two more addresses make five lines while the label shows the 2 passed in, so the lines and
    // the count are set separately.
    ventana.mTemp << QStringLiteral("d@d.es") << QStringLiteral("e@e.es");
    mostrarAviso(ventana, &padre, 2);
    EXPECT_EQ(TformAviso::abierto(), aviso) << "the open notice is used again";
    EXPECT_EQ(aviso->lAviso->text(), QStringLiteral("Tiene 2 E-Mail sin leer."));
    EXPECT_EQ(aviso->mEmail->toPlainText().split(QLatin1Char('\n')).size(), 5);
}

TEST_F(Aviso, AlCerrarVuelveElTemporizadorSegunLosAjustes)
{
    struct Caso {
        bool comprobarAlInicio;
        int intervalo;
        bool activo;
        Qt::Key tecla; // how the user closes it
    };
    // Escape and Return both close the notice. Only a check at start with a non-zero interval
    // turns the timer back on.
    for (const Caso c : {Caso{true, 15, true, Qt::Key_Escape}, Caso{true, 0, false, Qt::Key_Return},
             Caso{false, 15, false, Qt::Key_Escape}}) {
        configuracion.comprobarAlInicio = c.comprobarAlInicio;
        configuracion.intervaloMinutos = c.intervalo;
        // Resetting the timer each round means its final state comes only from this close.
        ventana.temporizadorActivo = false;
        mostrarAviso(ventana, &padre, 1);
        QPointer<TformAviso> aviso = TformAviso::abierto();
        QTest::keyClick(aviso.data(), c.tecla);
        // WA_DeleteOnClose only posts a deferred delete. Dispatching it here is what lets the
        // QPointer become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(aviso.isNull()) << "closed notices are destroyed";
        EXPECT_EQ(ventana.tagVentana, 0);
        EXPECT_EQ(ventana.temporizadorActivo, c.activo) << c.comprobarAlInicio << " " << c.intervalo;
    }
}

TEST_F(Aviso, ElSonidoNoDetieneLaVentana)
{
    // Counts the QSoundEffect objects parented to the application, which is how many sounds are in
    // flight.
    const auto sonidos = [] { return QCoreApplication::instance()->findChildren<QSoundEffect*>().size(); };
    // Precondition: the test folder starts without the sound file, so the first call finds nothing
    // to play.
    ASSERT_FALSE(QFile::exists(Rutas::carpeta() + QStringLiteral("aviso.wav")));
    reproducirSonidoAviso();
    EXPECT_EQ(sonidos(), 0) << "no file, nothing to play";

    // A short silent sound: it plays while the caller goes on, one at a time, and goes.
    QFile wav(Rutas::carpeta() + QStringLiteral("aviso.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    // 800 sixteen-bit mono samples at 8000 per second make a tenth of a second of silence in 1600
    // data bytes.
    const quint32 muestras = 800;
    QByteArray cabecera("RIFF");
    const auto n32 = [&](quint32 v) { cabecera.append(reinterpret_cast<const char*>(&v), 4); };
    const auto n16 = [&](quint16 v) { cabecera.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts everything after this field: 36 header bytes plus the 1600 data bytes.
    n32(36 + muestras * 2);
    cabecera += "WAVEfmt ";
    n32(16);
    n16(1);
    n16(1);
    n32(8000);
    n32(16000);
    n16(2);
    n16(16);
    cabecera += "data";
    n32(muestras * 2);
    wav.write(cabecera + QByteArray(static_cast<int>(muestras * 2), '\0'));
    wav.close();
    reproducirSonidoAviso();
    EXPECT_EQ(sonidos(), 1);
    // A second call while the first sound is playing adds no second effect.
    reproducirSonidoAviso();
    EXPECT_EQ(sonidos(), 1);
    // The played effect goes away through a deferred delete. Posting those deletes on each poll
    // lets the count reach zero within ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sonidos() == 0;
    }, 10000));
}

} // namespace
