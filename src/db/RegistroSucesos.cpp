#include "db/RegistroSucesos.h"

#include "core/Errores.h"
#include "core/InterfazPrincipal.h"
#include "db/Tmd.h"
#include "db/Transaccion.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <new>

namespace {

// A row the log cannot take: the terminal and the window's status say it instead.
void avisarSinRegistro(const QString& tipo, const QString& texto, const QString& motivo)
{
    const QString linea = QStringLiteral("No se ha podido escribir en el registro de sucesos (%1): %2 [%3: %4]")
                              .arg(motivo, texto, tipo)
                              .arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    std::fprintf(stderr, "%s\n", linea.toLocal8Bit().constData());
    std::fflush(stderr);
    // Only the window's own thread may touch it.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        if (InterfazPrincipal* i = interfazPrincipal()) {
            i->establecerTextoPanel(0, QStringLiteral("No se ha podido escribir en el registro de sucesos: ") + texto);
            i->repintarBarraEstado();
        }
}

} // namespace

void insertarSuceso(const QString& tipo, const QString& texto, const QDateTime& fecha) noexcept
{
    try {
        if (!md || !md->conectado()) {
            avisarSinRegistro(tipo, texto, QStringLiteral("no hay conexión con la base de datos"));
            return;
        }
        md->tLog.insertar({{QStringLiteral("FECHA"), fecha}, {QStringLiteral("TIPO"), tipo}, {QStringLiteral("TEXTO"), texto}});
        Transaccion::anotarSuceso(tipo, texto, fecha);
    } catch (const std::exception& e) {
        try {
            avisarSinRegistro(tipo, texto, mensajeError(e));
        } catch (const std::exception&) {
            // Nothing is left to say it with: a line as short as can be.
            std::fputs("No se ha podido escribir en el registro de sucesos\n", stderr);
        }
    }
}
