#include "app/Arranque.h"
#include "app/Consola.h"

int main(int argc, char** argv)
{
    // Any argument means the command line, which needs no display.
    if (pideConsola(argc, argv))
        return ejecutarConsola(argc, argv);
    return ejecutarVelmoran(argc, argv);
}
