#include "check/LecturaBuzon.h"

#include "check/MensajeCorreo.h"
#include "check/SesionCorreo.h"
#include "core/Errores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace {

void leerFichero(const QString& ruta, const std::function<void(const QByteArray&)>& cada, qsizetype& n)
{
    QFile f(ruta);
    if (f.size() > limiteMensajeBuzon || !f.open(QIODevice::ReadOnly))
        return;
    cada(f.readAll());
    ++n;
}

// mbox: a line "From " after a blank line (or first) starts a message; ">From " lines
// written to escape one get one ">" fewer back.
qsizetype recorrerMbox(QFile& f, const std::function<void(const QByteArray&)>& cada)
{
    qsizetype n = 0;
    QByteArray actual;
    bool dentro = false;
    bool anteriorVacia = true;
    const auto terminar = [&] {
        if (dentro && actual.size() <= limiteMensajeBuzon) {
            cada(actual);
            ++n;
        }
        actual.clear();
    };
    while (!f.atEnd()) {
        QByteArray linea = f.readLine();
        if (anteriorVacia && linea.startsWith("From ")) {
            terminar();
            dentro = true;
            anteriorVacia = false;
            continue;
        }
        anteriorVacia = linea == "\n" || linea == "\r\n";
        qsizetype mayores = 0;
        while (mayores < linea.size() && linea[mayores] == '>')
            ++mayores;
        if (mayores > 0 && linea.mid(mayores).startsWith("From "))
            linea.remove(0, 1);
        if (actual.size() <= limiteMensajeBuzon)
            actual += linea;
    }
    terminar();
    return n;
}

} // namespace

qsizetype recorrerBuzon(const QString& ruta, const std::function<void(const QByteArray&)>& cada)
{
    const QFileInfo info(ruta);
    qsizetype n = 0;
    if (info.isDir()) {
        const QDir dir(ruta);
        QStringList carpetas;
        for (const char* sub : {"cur", "new"})
            if (dir.exists(QLatin1String(sub)))
                carpetas << dir.filePath(QLatin1String(sub));
        if (carpetas.isEmpty())
            carpetas << ruta;
        for (const QString& c : carpetas)
            for (const QFileInfo& fichero : QDir(c).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
                leerFichero(fichero.filePath(), cada, n);
        return n;
    }
    QFile f(ruta);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        throw ErrorFichero(QStringLiteral("No se puede leer %1").arg(ruta));
    return recorrerMbox(f, cada);
}

TDatosEmail datosDeMensaje(const QByteArray& bytes)
{
    MensajeCorreo m;
    m.cargar(bytes);
    TDatosEmail d;
    tomarCabeceraDe(m, d);
    d.TAMANO = static_cast<double>(bytes.size());
    tomarPartesDe(m, d, true, true);
    d.IP = obtenerIPOrigen(m.lineasCabecera());
    tomarDetalleDe(m, d);
    return d;
}
