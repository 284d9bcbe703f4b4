/*
 * Implements the configuration dialog's database tools: testing a connection, running a script
 * file, writing the program's own creation script and copying the embedded database. Testing and
 * running both go through abrirBDScript, which closes the data module's bdScript and reopens it on
 * the dialog's server without choosing a database, first asking for a login when pedirUsuario is
 * set. mostrandoErrores wraps the tools so that an ErrorVelmoran becomes an error box and a false
 * result. The checks made before it (the question, a missing file, the program's own database)
 * show warnings instead. prepararScriptPropio is not wrapped and raises ErrorFichero to its
 * caller.
 */
#include "config/HerramientasBD.h"

#include "core/Configuracion.h"
#include "core/Conversiones.h"
#include "db/SesionServidor.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/InterfazPrincipal.h"
#include "core/Rutas.h"
#include "db/ConexionBD.h"
#include "db/Tmd.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// A driver that gives no text still leaves the user a message to read.
QString textoError(const QSqlError& e)
{
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("Error de base de datos") : t;
}

// bdScript opened on the server named by the dialog, no database chosen.
QSqlDatabase abrirBDScript(const DatosConexionScript& datos, MotorBD& motor)
{
    // md is the data module; without it there is no bdScript to open.
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No existe el módulo de datos"));
    // Whatever bdScript held before is closed before a new connection is built from the dialog's
    // values.
    md->bdScript().close();
    const int puerto = convertirEntero(datos.puerto);
    const ProtocoloBD protocolo = protocoloBD(datos.protocolo);

    QString usuario = datos.usuario;
    QString contrasena = datos.contrasena;
    if (datos.pedirUsuario) {
        // The login dialog leaves what was typed in the record; cancelled, nothing is tried.
        if (!pedirInicioSesionBD(datos.nombreBD))
            throw ErrorBaseDatos(textoInicioSesionCancelado);
        usuario = configuracion.bdUsuario;
        contrasena = configuracion.bdContrasena;
    }

    QSqlDatabase bd = md->nuevaBDScript(protocolo.controlador, protocolo.motor);
    bd.setHostName(datos.servidor);
    bd.setPort(puerto);
    bd.setUserName(usuario);
    bd.setPassword(contrasena);
    CursorOcupado cursor;
    if (!bd.open())
        throw ErrorBaseDatos(textoError(bd.lastError()));
    // Only MySQL connections get the server session set-up; other engines are used as opened.
    if (protocolo.motor == MotorBD::MySQL)
        prepararSesionServidor(bd);
    // motor is written only once the connection is open; on any throw it keeps the caller's value.
    motor = protocolo.motor;
    return bd;
}

// A script that names no database works on the one the dialog shows, if it exists;
// one that creates it first can still name it itself.
void elegirBDPorDefecto(QSqlDatabase& bd, const QString& nombreBD)
{
    // With no name in the dialog the connection keeps no default database.
    if (nombreBD.isEmpty())
        return;
    QSqlQuery q(bd);
    // The name is bound as a parameter for the lookup; a count of 0 returns quietly so that a
    // script which creates the database can run.
    q.prepare(QStringLiteral("select count(*) from information_schema.schemata where schema_name = ?"));
    q.addBindValue(nombreBD);
    if (!q.exec() || !q.next())
        throw ErrorBaseDatos(textoError(q.lastError()));
    if (q.value(0).toInt() == 0)
        return;
    QString identificador = nombreBD;
    // Backticks are doubled so the name stays one quoted identifier in the use statement: a`b
    // becomes `a``b`.
    identificador.replace(QLatin1Char('`'), QStringLiteral("``"));
    if (!q.exec(QStringLiteral("use `%1`").arg(identificador)))
        throw ErrorBaseDatos(textoError(q.lastError()));
}

QString leerFichero(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw ErrorFichero(QStringLiteral("No se puede leer el fichero %1: %2").arg(ruta, f.errorString()));
    return QString::fromUtf8(f.readAll());
}

// Runs a tool; what it raises is shown, never lost.
template <typename Paso> bool mostrandoErrores(Paso&& paso)
{
    // Only ErrorVelmoran is caught here; any other exception passes on to the caller.
    try {
        return paso();
    } catch (const ErrorVelmoran& e) {
        dialogos().error(e.mensaje());
        return false;
    }
}

} // namespace

bool probarConexionBD(const DatosConexionScript& datos)
{
    return mostrandoErrores([&] {
        MotorBD motor = MotorBD::Ninguno;
        // The connection that is returned is not needed, because a successful open is the test
        // itself.
        abrirBDScript(datos, motor);
        dialogos().informacion(QStringLiteral("La conexión se ha realizado con éxito."));
        md->bdScript().close();
        return true;
    });
}

bool ejecutarScriptBD(const DatosConexionScript& datos, const QString& fichero)
{
    // The question comes before any check of the file, so a No returns false without looking at
    // it.
    if (!dialogos().pregunta(QStringLiteral("ATENCIÓN: va a ejecutar un fichero de Script, éste puede incluir "
                                            "eliminaciones de tablas ya existentes y SUS DATOS (en caso de que "
                                            "existan).\n\n¿Está seguro que desea continuar?")))
        return false;
    if (fichero.isEmpty() || !QFile::exists(fichero)) {
        dialogos().aviso(QStringLiteral("El fichero de script SQL seleccionado no existe."));
        return false;
    }
    // Reading it would drop SQLite's locks on it.
    if (Rutas::esFicheroBDLocal(fichero)) {
        dialogos().aviso(QStringLiteral("El fichero %1 es la base de datos del programa, no un script.").arg(fichero));
        return false;
    }
    return mostrandoErrores([&] {
        MotorBD motor = MotorBD::Ninguno;
        QSqlDatabase bd = abrirBDScript(datos, motor);
        // The whole script is read and split by dividirScript before any statement runs, so a file
        // that cannot be read runs nothing.
        const QStringList sentencias = dividirScript(leerFichero(fichero));
        CursorOcupado cursor;
        // Only on MySQL, since elegirBDPorDefecto queries information_schema and issues use.
        if (motor == MotorBD::MySQL)
            elegirBDPorDefecto(bd, datos.nombreBD);
        QSqlQuery q(bd);
        // The connection commits each statement by itself.
        for (const QString& sentencia : sentencias)
            if (!q.exec(sentencia))
                throw ErrorBaseDatos(textoError(q.lastError()));
        q.finish();
        dialogos().informacion(QStringLiteral("El script se ha ejecutado correctamente."));
        return true;
    });
}

QString prepararScriptPropio()
{
    // A folder of its own: the chooser that proposes it never opens beside the database.
    const QString carpeta = Rutas::carpeta() + carpetaScriptPropio;
    // A folder that already exists is reused; any other mkdir failure is raised with the system's
    // message.
    if (::mkdir(QFile::encodeName(carpeta).constData(), 0700) != 0 && errno != EEXIST)
        throw ErrorFichero(QStringLiteral("No se puede crear la carpeta %1: %2")
                               .arg(carpeta, QString::fromLocal8Bit(std::strerror(errno))));
    const QString ruta = carpeta + QLatin1Char('/') + nombreScriptPropio;
    // An existing copy is returned as it is and never overwritten, so changes the user made to it
    // are kept.
    if (QFile::exists(ruta))
        return ruta;
    QFile propio(QStringLiteral(":/sql/mysql.sql"));
    if (!propio.open(QIODevice::ReadOnly))
        throw ErrorFichero(QStringLiteral("Falta el script de creación de tablas"));
    const QByteArray contenido = propio.readAll();
    QFile f(ruta);
    // NewOnly makes the open fail if the file appeared since the check, instead of writing over
    // it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw ErrorFichero(QStringLiteral("No se puede escribir el fichero %1: %2").arg(ruta, f.errorString()));
    // A short write counts as a failure just as a failed flush does.
    if (f.write(contenido) != contenido.size() || !f.flush()) {
        const QString error = f.errorString();
        // A cut copy would be proposed next time as if it were whole.
        f.remove();
        throw ErrorFichero(QStringLiteral("No se puede escribir el fichero %1: %2").arg(ruta, error));
    }
    return ruta;
}

bool copiarBDLocal(const QString& destino)
{
    return mostrandoErrores([&] {
        if (!md)
            throw ErrorBaseDatos(QStringLiteral("No existe el módulo de datos"));
        CursorOcupado cursor;
        // The busy cursor stays for the whole copy and is released whether it succeeds or throws.
        md->copiarSQLite(destino);
        dialogos().informacion(
            QStringLiteral("Se ha hecho la copia de la base de datos en %1.").arg(QDir::toNativeSeparators(destino)));
        return true;
    });
}
