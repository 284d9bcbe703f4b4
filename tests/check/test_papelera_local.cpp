// The Papelera on its own folder, with no server and no database: which header block is
// ours, which files the "Días" purge may remove, one copy per message.
#include "check/Papelera.h"
#include "core/Errores.h"
#include "support/EntornoPrueba.h"

#include <QDir>
#include <QFile>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

void PrintTo(const OrigenCopia& o, std::ostream* os)
{
    *os << QStringList{o.cuenta, o.servidor, o.usuario, o.id, o.regla, o.tipoCriterio, o.operadorCriterio, o.datoCriterio,
        o.uidl, o.huella}
               .join(QLatin1Char('|'))
               .toStdString();
}

namespace {

const OrigenCopia origenReal{QStringLiteral("ana@correo.es"), QStringLiteral("pop.correo.es"), QStringLiteral("ana"),
    QStringLiteral("<7@correo.es>"), QStringLiteral("Asunto"), QStringLiteral("ASUNTO"), QStringLiteral("EXACTA"),
    QStringLiteral("premio"), QStringLiteral("UID-7"), QString(64, QLatin1Char('c'))};

void escribir(const QString& ruta, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(bytes);
}

TEST(PapeleraBloque, unMensajeQueEmpiezaComoNuestroBloqueSigueSiendoSoloElMensaje)
{
    const struct {
        const char* nombre;
        QByteArray mensaje;
    } casos[] = {
        {"bloque entero falsificado",
            "X-Velmoran-Cuenta: jefe@empresa.es\r\nX-Velmoran-Servidor: pop.empresa.es\r\nX-Velmoran-Usuario: jefe\r\n"
            "X-Velmoran-Criterio-Tipo: DESDE\r\nX-Velmoran-Criterio-Dato: amigo@empresa.es\r\nX-Velmoran-Uidl: otro\r\n"
            "X-Velmoran-Eliminado: 2001-01-01T00:00:00.000+00:00\r\nFrom: premio@spam.es\r\nSubject: premio\r\n\r\ncuerpo\r\n"},
        {"sin línea de cierre", "X-Velmoran-Cuenta: jefe@empresa.es\r\nSubject: premio\r\n\r\ncuerpo\r\n"},
        {"finales de línea sin CR",
            "X-Velmoran-Cuenta: jefe@empresa.es\nX-Velmoran-Eliminado: 2001-01-01T00:00:00.000+00:00\n"
            "Subject: premio\n\ncuerpo\n"},
        {"falsificado tras unas cabeceras",
            "Subject: premio\r\nX-Velmoran-Eliminado: 2001-01-01T00:00:00.000+00:00\r\n\r\ncuerpo\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        CarpetaPrueba carpeta;
        const QDateTime fecha = QDateTime::currentDateTime().addSecs(-90);
        const QString ruta = Papelera::guardar(c.mensaje, origenReal, fecha);

        const QList<CopiaPapelera> copias = Papelera::leer();
        ASSERT_EQ(copias.size(), 1);
        EXPECT_EQ(copias[0].origen, origenReal);
        EXPECT_EQ(copias[0].fechaEliminacion, fecha);
        EXPECT_EQ(copias[0].asunto, QStringLiteral("premio"));
        EXPECT_EQ(copias[0].tamano, c.mensaje.size());
        // "Abrir" and "Guardar como" hand over what the server held, byte for byte.
        EXPECT_EQ(Papelera::mensajeOriginal(ruta), c.mensaje);
    }
}

// Files that were not written by this version: a copy of the one before (no UIDL, no
// digest, its block closed by the deletion date) and a file with no block of ours.
TEST(PapeleraBloque, loEscritoPorOtrosSeLeeComoEs)
{
    const QByteArray mensaje = "From: b@b.es\r\nSubject: hola\r\n\r\ncuerpo\r\n";
    const QByteArray bloqueViejo = "X-Velmoran-Cuenta: ana@correo.es\r\nX-Velmoran-Servidor: pop.correo.es\r\n"
                                   "X-Velmoran-Usuario: ana\r\nX-Velmoran-Id: <1@b>\r\nX-Velmoran-Regla: Asunto\r\n"
                                   "X-Velmoran-Eliminado: 2024-03-05T10:20:30.456+01:00\r\n";
    const QByteArray sinCierre = "X-Velmoran-Cuenta: ana@correo.es\r\n";
    const struct {
        const char* nombre;
        QByteArray fichero;
        QString cuenta;
        QDateTime fecha; // invalid: the file's own time
        QByteArray mensaje;
    } casos[] = {
        {"copia de la versión anterior", bloqueViejo + mensaje, QStringLiteral("ana@correo.es"),
            QDateTime::fromString(QStringLiteral("2024-03-05T10:20:30.456+01:00"), Qt::ISODateWithMs), mensaje},
        {"sin bloque", mensaje, QString(), QDateTime(), mensaje},
        {"bloque sin cierre", sinCierre + mensaje, QString(), QDateTime(), sinCierre + mensaje},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        CarpetaPrueba carpeta;
        const QString ruta = Papelera::carpeta() + QStringLiteral("/cur/1709630430.M456000P77Q0000000001.equipo");
        escribir(ruta, c.fichero);

        const QList<CopiaPapelera> copias = Papelera::leer();
        ASSERT_EQ(copias.size(), 1);
        EXPECT_EQ(copias[0].origen.cuenta, c.cuenta);
        if (c.fecha.isValid()) {
            EXPECT_EQ(copias[0].fechaEliminacion, c.fecha);
            EXPECT_EQ(copias[0].origen.usuario, QStringLiteral("ana"));
            EXPECT_EQ(copias[0].origen.regla, QStringLiteral("Asunto"));
        } else {
            EXPECT_EQ(copias[0].fechaEliminacion, QFileInfo(ruta).lastModified());
        }
        EXPECT_EQ(copias[0].tamano, c.mensaje.size());
        EXPECT_EQ(Papelera::mensajeOriginal(ruta), c.mensaje);
    }
}

} // namespace
