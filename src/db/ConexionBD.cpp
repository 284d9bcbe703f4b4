#include "db/ConexionBD.h"

#include "core/Configuracion.h"
#include "core/Conversiones.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/InterfazPrincipal.h"
#include "core/Rutas.h"
#include "db/FormInicioSesion.h"
#include "db/Tmd.h"

#include <QLineEdit>

namespace {

void mostrarEnPanel(const QString& texto)
{
    if (InterfazPrincipal* i = interfazPrincipal())
        i->establecerTextoPanel(1, texto);
}

struct Protocolo {
    QString controlador;
    MotorBD motor;
};

Protocolo protocoloDe(const QString& nombre)
{
    const QString p = nombre.trimmed().toLower();
    if (p == u"mysql-4.1" || p == u"mysql-4.0" || p == u"mysql-3.23" || p == u"mysql-3.20")
        return {QStringLiteral("QMYSQL"), MotorBD::MySQL};
    if (p == u"oracle-9i" || p == u"oracle")
        return {QStringLiteral("QOCI"), MotorBD::Oracle};
    throw ErrorBaseDatos(QStringLiteral("Protocolo de base de datos desconocido: %1").arg(nombre));
}

} // namespace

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
        // No server configured: the embedded database beside the executable.
        const QString fichero = Rutas::ficheroBDLocal();
        md->abrirSQLite(fichero);
        mostrarEnPanel(descripcionBD(QStringLiteral("sqlite"), fichero, c.bdUsuario));
        return;
    }

    if (c.bdUsuario.isEmpty() || c.bdServidor.isEmpty() || c.bdProtocolo.isEmpty()) {
        dialogos().aviso(QStringLiteral("Debe configurar el tipo de base de datos al que se conectará."));
        mostrarEnPanel(descripcionBD(c.bdProtocolo, c.bdServidor, c.bdUsuario));
        return;
    }

    md->cerrar();

    if (c.bdPedirUsuario) {
        TformIncioSesion dialogo;
        dialogo.txtBD->setText(c.bdNombre);
        dialogo.txtTipoBD->setText(QStringLiteral("MySQL"));
        dialogos().ejecutar(dialogo);
    }

    const Protocolo protocolo = protocoloDe(configuracion.bdProtocolo);
    const int puerto = convertirEntero(configuracion.bdPuerto);
    md->abrirServidor(protocolo.controlador, protocolo.motor, configuracion.bdServidor, puerto, configuracion.bdNombre,
        configuracion.bdUsuario, configuracion.bdContrasena);
    mostrarEnPanel(descripcionBD(configuracion.bdProtocolo, configuracion.bdServidor, configuracion.bdUsuario));
}
