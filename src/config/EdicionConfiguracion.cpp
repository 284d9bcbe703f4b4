/*
 * Backs the configuration window: it loads the settings file into ValoresConfiguracion, builds the
 * warning for deleting spam, and validates and saves the edited values. aceptarConfiguracion
 * checks, in this order, the password pair, every integer setting, the score thresholds and the
 * minimums, all before touching the file. It then writes every setting in one save, reloads the
 * running configuration and closes the window. A change in any of the eight database connection
 * fields only adds a restart notice.
 */
#include "config/EdicionConfiguracion.h"

#include "core/Configuracion.h"
#include "core/Conversiones.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"

#include <tuple>

ValoresConfiguracion leerValoresConfiguracion()
{
    ValoresConfiguracion v;
    leerDialogo(DocumentoIni::abrirAjustes(), v);
    // The confirmation field starts equal to the password, so the match check passes unless the
    // user edits one of them.
    v.bdContrasena2 = v.bdContrasena;
    return v;
}

QString avisoEliminarSpam(bool guardarCopia, const QString& dias)
{
    if (!guardarCopia)
        return QStringLiteral("Atención: si activa esta opción los emails calificados como SPAM serán eliminados "
                              "definitivamente, no podrá recuperarlos. Sólo podrá obtener el texto del email si activa la "
                              "opción \"Obtener contenido del email\"");
    bool ok = false;
    // Worked cases: "0" or "-3" give "sin límite de tiempo", " 1 " is trimmed and gives "durante 1
    // día", "7" gives "durante 7 días", and text that is not a number gives "durante los días
    // indicados".
    const int n = dias.trimmed().toInt(&ok);
    const QString plazo = ok && n <= 0 ? QStringLiteral("sin límite de tiempo")
        : ok && n == 1               ? QStringLiteral("durante 1 día")
        : ok                         ? QStringLiteral("durante %1 días").arg(n)
                                     : QStringLiteral("durante los días indicados");
    return QStringLiteral("Atención: si activa esta opción los emails calificados como SPAM serán eliminados del "
                          "servidor. Antes se guarda una copia de cada uno en la carpeta \"Papelera\", que se "
                          "conserva %1; desde allí podrá recuperarlos.")
        .arg(plazo);
}

bool cambiaConexion(const ValoresConfiguracion& a, const ValoresConfiguracion& b)
{
    // std::tie compares the eight fields together; any difference, including the password or the
    // ask-for-user flag, counts as a change.
    const auto conexion = [](const ValoresConfiguracion& v) {
        return std::tie(v.tipoBDMySQL, v.bdServidor, v.bdNombre, v.bdUsuario, v.bdContrasena, v.bdPedirUsuario,
            v.bdProtocolo, v.bdPuerto);
    };
    return conexion(a) != conexion(b);
}

bool aceptarConfiguracion(const ValoresConfiguracion& v, VentanaConfiguracion& ventana)
{
    if (v.bdContrasena != v.bdContrasena2) {
        ventana.senalarCampo(CampoConfiguracion::Contrasena);
        dialogos().informacion(QStringLiteral("Las contraseñas deben coincidir."));
        return false;
    }

    // Every number is checked first, so a bad one leaves the file as it was.
    for (const Ajuste& a : ajustes()) {
        if (a.tipo != TipoAjuste::Entero || !a.campo)
            continue;
        // For integer settings, the dialog field is a QString member of ValoresConfiguracion
        // reached through the member pointer held in a.dialogo. With vacioEsCero, an empty text is
        // checked as 0.
        const QString& texto = v.*std::get<QString ValoresConfiguracion::*>(a.dialogo);
        try {
            convertirEntero(a.vacioEsCero && texto.isEmpty() ? QStringLiteral("0") : texto);
        } catch (const ErrorConversion& error) {
            ventana.senalarCampo(*a.campo);
            dialogos().error(error.mensaje());
            return false;
        }
    }

    // An unsure band above the spam threshold makes no sense.
    const double dudoso = leerPorcentaje(v.puntuacionUmbralDudoso, -1);
    const double umbralSpam = leerPorcentaje(v.puntuacionUmbralSpam, -1);
    if (dudoso < 0 || umbralSpam < 0 || dudoso > umbralSpam) {
        ventana.senalarCampo(CampoConfiguracion::UmbralSpam);
        dialogos().error(errorUmbralesPuntuacion);
        return false;
    }
    const int minimoSpam = convertirEntero(v.puntuacionMinimoSpam);
    if (minimoSpam < 0 || convertirEntero(v.puntuacionMinimoCorrectos) < 0) {
        ventana.senalarCampo(minimoSpam < 0 ? CampoConfiguracion::MinimoSpam : CampoConfiguracion::MinimoCorrectos);
        dialogos().error(errorMinimosPuntuacion);
        return false;
    }

    // One write of the whole file: a failure leaves it as it was.
    bool conexionCambiada = false;
    try {
        DocumentoIni documento = DocumentoIni::abrirAjustes();
        // The previous values are read from the same document before any change, so the connection
        // comparison sees what the file held.
        ValoresConfiguracion antes;
        leerDialogo(documento, antes);
        conexionCambiada = cambiaConexion(antes, v);
        for (const Ajuste& a : ajustes()) {
            if (const auto texto = textoParaFichero(a, v))
                documento.poner(a.seccion, a.clave, *texto);
        }
        documento.guardar();
    } catch (const ErrorVelmoran& error) {
        dialogos().error(error.mensaje());
        return false;
    }
    // The running configuration is reloaded and the window closed only after a successful save.
    cargarConfiguracion();
    ventana.cerrar();
    // The connection is made at start-up only; nothing else needs a restart.
    if (conexionCambiada)
        dialogos().informacion(avisoReinicio);
    return true;
}
