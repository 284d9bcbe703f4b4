#include "app/Arranque.h"
#include "app/Consola.h"
#include "app/Pantalla.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Any argument means the command line, which needs no display.
    if (pideConsola(argc, argv))
        return ejecutarConsola(argc, argv);
    // The toolkit would abort with a message about its plugins; the user gets the way on.
    if (!hayPantalla()) {
        std::fprintf(stderr, "%s\n", textoSinPantalla().c_str());
        return salidaSinPantalla;
    }
    return ejecutarVelmoran(argc, argv);
}
