// Stores a secret in the keyring and reads it back, in a process of its own so the
// tests choose its session bus (or none).
//   llavero clave secreto
// Prints what was read back, or the error's class and message. Exit 0: read back the
// same. 1: the keyring failed. 64: bad use.
#include "core/Llavero.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 64;
    const QString clave = QString::fromLocal8Bit(argv[1]);
    const QString secreto = QString::fromLocal8Bit(argv[2]);
    try {
        llavero::guardar(clave, secreto);
        const std::optional<QString> leido = llavero::leer(clave);
        std::printf("%s\n", qPrintable(leido.value_or(QStringLiteral("(nada)"))));
        return leido == secreto ? 0 : 1;
    } catch (const ErrorVelmoran& e) {
        std::printf("%s: %s\n", qPrintable(e.nombreClase()), qPrintable(e.mensaje()));
        return 1;
    }
}
