/*
 * Checks how the main window arms its check timer from the settings file when it is created. Also
 * checks its title and its panel text in a fresh folder.
 */
#include "core/Configuracion.h"
#include "core/FicheroIni.h"
#include "support/EntornoPrueba.h"
#include "support/ventanas/HijoVentana.h"
#include "ui/principal/TformMenuPrincipal.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace {

// One settings file text, with the timer state and interval it should produce.
struct CasoTemporizador {
    const char* ini;
    bool activo;
    int intervalo;
};

class Temporizador : public ::testing::TestWithParam<CasoTemporizador> {};

TEST_P(Temporizador, SeArmaSoloAlInicioYConIntervalo)
{
    CarpetaPrueba carpeta;
    carpeta.escribirIni(GetParam().ini);
    TformMenuPrincipal ventana;
    ventana.FormCreate();
    auto* temporizador = hijo<QTimer>(ventana, "Temporizador");
    EXPECT_EQ(temporizador->isActive(), GetParam().activo);
    // A stopped timer's interval means nothing until it is armed again.
    if (GetParam().activo) {
        EXPECT_EQ(temporizador->interval(), GetParam().intervalo);
    }
    // Right after creation no check is running, so cancelling is disabled and no cancel is
    // pending.
    EXPECT_FALSE(hijo<QAction>(ventana, "actCancelarComprobacion")->isEnabled());
    EXPECT_FALSE(ventana.comprobacionCanceladaSolicitada());
}

// Only a check at start with a positive interval arms the timer: 15 minutes gives 15 × 60000 =
// 900000 ms. An empty file, a zero interval or a disabled start leave it stopped. The 20000 in
// those cases is never compared.
INSTANTIATE_TEST_SUITE_P(Casos, Temporizador,
    ::testing::Values(CasoTemporizador{"", false, 20000},
        CasoTemporizador{"[Programación]\nComprobar al inicio=1\nIntervalo=15\n", true, 15 * 60000},
        CasoTemporizador{"[Programación]\nComprobar al inicio=1\nIntervalo=0\n", false, 20000},
        CasoTemporizador{"[Programación]\nComprobar al inicio=0\nIntervalo=5\n", false, 20000}));

TEST(VentanaPrincipalSola, TituloYTextosDePanel)
{
    CarpetaPrueba carpeta;
    TformMenuPrincipal ventana;
    EXPECT_EQ(ventana.windowTitle(), QStringLiteral("Velmoran"));
    // Panel text is stored and read back exactly as given, '@' signs included.
    ventana.establecerTextoPanel(1, QStringLiteral("sqlite@/x.db@"));
    EXPECT_EQ(ventana.textoPanel(1), QStringLiteral("sqlite@/x.db@"));
}

} // namespace
