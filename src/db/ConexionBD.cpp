/*
 * Opens the database chosen by the global configuracion record through the data module md: the
 * embedded SQLite file when no MySQL type is set, else a server whose driver comes from
 * protocoloBD, possibly after the login dialog. cancelarInicioSesion sets a file-scope flag that
 * pedirInicioSesionBD clears before showing the dialog and reads after it. aceptarInicioSesion
 * stores the credentials in configuracion. Status panel 1 gets the "protocol@host@user" text of
 * the chosen database, also when the settings are incomplete and the connection is refused.
 */
#include "db/ConexionBD.h"

#include "core/Ajustes.h"
#include "core/Configuracion.h"
#include "core/Conversiones.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/InterfazPrincipal.h"
#include "core/Rutas.h"
#include "db/Tmd.h"

#include <utility>

namespace {

void mostrarEnPanel(const QString& texto)
{
    if (InterfazPrincipal* i = interfazPrincipal())
        i->establecerTextoPanel(1, texto);
}

// Set by the login dialog's Cancelar while it is shown.
bool inicioSesionCancelado = false;

} // namespace

ProtocoloBD protocoloBD(const QString& nombre)
{
    const QString p = nombre.trimmed().toLower();
    // Names are compared after trimming and lowering, so " MySQL-4.1 " selects QMYSQL; every
    // listed MySQL version maps to the same driver.
    if (p == u"mysql-4.1" || p == u"mysql-4.0" || p == u"mysql-3.23" || p == u"mysql-3.20")
        return {QStringLiteral("QMYSQL"), MotorBD::MySQL};
    if (p == u"oracle-9i" || p == u"oracle")
        return {QStringLiteral("QOCI"), MotorBD::Oracle};
    throw ErrorBaseDatos(QStringLiteral("Protocolo de base de datos desconocido: %1").arg(nombre));
}

QString descripcionBD(const QString& protocolo, const QString& servidor, const QString& usuario)
{
    return protocolo + QLatin1Char('@') + servidor + QLatin1Char('@') + usuario;
}

void conectarBD()
{
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No existe el módulo de datos"));
    const TConfiguracion& c = configuracion;

    if (!c.tipoBDMySQL) {
        // No server configured: the embedded database (Rutas::ficheroBDLocal).
        const QString fichero = Rutas::ficheroBDLocal();
        md->abrirSQLite(fichero);
        mostrarEnPanel(descripcionBD(QStringLiteral("sqlite"), fichero, c.bdUsuario));
        return;
    }

    // A user asked at every start needs none stored: the login dialog brings it. Without
    // them there is no database: the caller reports it, once, as the failure it is.
    if ((c.bdUsuario.isEmpty() && !c.bdPedirUsuario) || c.bdServidor.isEmpty() || c.bdProtocolo.isEmpty()) {
        mostrarEnPanel(descripcionBD(c.bdProtocolo, c.bdServidor, c.bdUsuario));
        throw ErrorBaseDatos(textoConfigurarBD);
    }

    // The open connection is closed before the login dialog, so a cancelled login leaves md closed
    // rather than on the previous database.
    md->cerrar();

    if (c.bdPedirUsuario && !pedirInicioSesionBD(c.bdNombre))
        throw ErrorBaseDatos(textoInicioSesionCancelado);

    // The user and password are taken from configuracion after the dialog, since
    // aceptarInicioSesion may just have changed them; c names the same record.
    const ProtocoloBD protocolo = protocoloBD(configuracion.bdProtocolo);
    const int puerto = convertirEntero(configuracion.bdPuerto);
    md->abrirServidor(protocolo.controlador, protocolo.motor, configuracion.bdServidor, puerto, configuracion.bdNombre,
        configuracion.bdUsuario, configuracion.bdContrasena);
    mostrarEnPanel(descripcionBD(configuracion.bdProtocolo, configuracion.bdServidor, configuracion.bdUsuario));
}

InicioSesionRecordado leerInicioSesionRecordado()
{
    const DocumentoIni ini = DocumentoIni::abrirAjustes();
    InicioSesionRecordado r;
    r.recordar = FicheroIni::booleano(ini.valor(Clave::recordarUsuario), false);
    // With recordar unset, user and password stay empty even if the file still holds values for
    // them.
    if (r.recordar) {
        r.usuario = ini.valor(Clave::usuarioRecordado).value_or(QString());
        r.contrasena = descifrarContrasena(ini.valor(Clave::contrasenaRecordada).value_or(QString()), claveCifrado);
    }
    return r;
}

void aceptarInicioSesion(const QString& usuario, const QString& contrasena, bool recordar)
{
    configuracion.bdUsuario = usuario;
    configuracion.bdContrasena = contrasena;
    // A settings file that cannot be written costs the memory of the login, not the login.
    try {
        DocumentoIni ini = DocumentoIni::abrirAjustes();
        ini.poner(Clave::recordarUsuario, FicheroIni::textoBooleano(recordar));
        // With recordar false the stored user and password stay in the file;
        // leerInicioSesionRecordado ignores them because the flag reads false.
        if (recordar) {
            ini.poner(Clave::usuarioRecordado, usuario);
            ini.poner(Clave::contrasenaRecordada, cifrarContrasena(contrasena, claveCifrado));
        }
        ini.guardar();
    } catch (const ErrorFicheroIni& e) {
        dialogos().aviso(QStringLiteral("No se ha podido guardar el usuario en el fichero de configuración: ") + e.mensaje());
    }
}

void cancelarInicioSesion()
{
    inicioSesionCancelado = true;
}

bool pedirInicioSesionBD(const QString& nombreBD)
{
    inicioSesionCancelado = false;
    dialogos().pedirInicioSesionBD(nombreBD, QStringLiteral("MySQL"));
    // std::exchange reads and clears the flag at once, so a cancel never carries into the next
    // call; a cancelled dialog leaves true, returned as false.
    return !std::exchange(inicioSesionCancelado, false);
}
