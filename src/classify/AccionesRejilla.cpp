/*
 * Carries out the grid's spam actions on rows of recibidos, given as maps by column name, asking
 * the user through dialogos() and writing to the database. Classifying hands each selected row to
 * an opener the caller supplies and adds up the results. "No es Spam" teaches the learned score
 * each row, then walks the active criteria that would catch it again, offering to deactivate them
 * or to trust the sender. Deleting opens its own mail session, finds the message, saves a copy,
 * deletes it and confirms with QUIT before the row is marked. Trusting removes the contradicting
 * criteria the configuration names, then inserts or updates the trusted address; the
 * textoResultado overloads turn each result into one status line.
 */
#include "classify/AccionesRejilla.h"

#include "check/CopiaPrevia.h"
#include "check/MensajeEnServidor.h"
#include "check/RegistrosCorreo.h"
#include "check/SesionCorreo.h"
#include "classify/SentenciasClasificar.h"
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/Dialogos.h"
#include "db/LoteSentencias.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "spam/CriteriosSpam.h"
#include "spam/EvaluacionSpam.h"
#include "spam/Puntuacion.h"

#include <QSqlQuery>

namespace {

// Reads a column as text; a column the row lacks gives an empty string, so callers treat missing
// and empty alike.
QString valor(const QVariantMap& fila, const char* campo)
{
    return fila.value(QLatin1String(campo)).toString();
}

} // namespace

// Rows go to abrir in selection order and their results are added with
// ResultadoCalificacion::operator+=. An exception from abrir is not caught here, so rows already
// handled keep their changes and no total is returned.
std::optional<ResultadoCalificacion> clasificarSeleccion(const QList<QVariantMap>& seleccion, ModoCalificacion modo,
    const std::function<ResultadoCalificacion(const QVariantMap&, ModoCalificacion)>& abrir)
{
    if (seleccion.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email seleccionados para calificar como Spam."));
        return std::nullopt;
    }
    ResultadoCalificacion total;
    for (const QVariantMap& fila : seleccion)
        total += abrir(fila, modo);
    return total;
}

// Joins the parts that apply with commas. The learnt count is shown when something was learnt or
// when nothing else happened, so an empty run still says "0 E-Mail aprendidos como correctos". For
// example, aprendidos 2, sinCambio 1 and one trusted sender give "2 E-Mail aprendidos como
// correctos, 1 ya lo estaba, [sender] agregado a las direcciones de confianza".
QString textoResultado(const ResultadoNoEsSpam& r)
{
    QStringList partes;
    if (r.aprendidos > 0 || (r.sinCambio == 0 && r.fallidos == 0))
        partes << (r.aprendidos == 1 ? QStringLiteral("1 E-Mail aprendido como correcto")
                                     : QStringLiteral("%1 E-Mail aprendidos como correctos").arg(r.aprendidos));
    if (r.sinCambio > 0)
        partes << (r.sinCambio == 1 ? QStringLiteral("1 ya lo estaba") : QStringLiteral("%1 ya lo estaban").arg(r.sinCambio));
    // motivo is appended once, after the failure count, so with several failures only the one text
    // it holds is shown.
    if (r.fallidos > 0)
        partes << (r.fallidos == 1 ? QStringLiteral("1 no se ha podido aprender: ")
                                   : QStringLiteral("%1 no se han podido aprender: ").arg(r.fallidos))
                + r.motivo;
    if (r.criteriosDesactivados > 0)
        partes << (r.criteriosDesactivados == 1 ? QStringLiteral("1 criterio de spam desactivado")
                                                : QStringLiteral("%1 criterios de spam desactivados").arg(r.criteriosDesactivados));
    for (const QString& email : r.remitentesConfianza)
        partes << QStringLiteral("[%1] agregado a las direcciones de confianza").arg(email);
    for (const QString& criterio : r.criteriosActivos)
        partes << QStringLiteral("el criterio %1 sigue activo y lo volverá a marcar como Spam").arg(criterio);
    return partes.join(QStringLiteral(", "));
}

// The three parts are used as given, with only the value quoted: tipo ASUNTO, dato oferta and
// operador EXACTA give ASUNTO "oferta" EXACTA.
QString nombreCriterio(const QString& tipo, const QString& dato, const QString& operador)
{
    return QStringLiteral("%1 \"%2\" %3").arg(tipo, dato, operador);
}

namespace {

// Declared ahead because corregirCapturas calls it before its definition, which comes after
// confiarEmail.
ResultadoConfianza agregarAConfianza(const QVariantMap& r);

// The user's correction against every active criterion that would mark the row's message
// spam again: each is named and may be deactivated; else the sender may be trusted; else
// the line says which criterion stands.
void corregirCapturas(const QVariantMap& fila, ResultadoNoEsSpam& resultado, QList<qint64>& preguntados)
{
    // The message data are read once from the row. Each round judges the same data again, so a
    // criterion deactivated in one round no longer counts in the next.
    const TDatosEmail datos = datosDeRecibido(fila);
    const QString desde = valor(fila, "DESDE");
    // More than a handful of criteria on one message is not a correction but a list to clean.
    for (int vuelta = 0; vuelta < 10; ++vuelta) {
        // Judged as the next check would, its catch not recorded.
        LoteSentencias sinEscribir;
        const CapturaSpam captura = juzgarMensaje(datos, false, nullptr, &sinEscribir).captura;
        // idRegla 0 means no criterion caught the message. A criterion already put to the user,
        // for this row or an earlier one, ends the search without asking again or listing it.
        if (captura.idRegla == 0 || preguntados.contains(captura.idRegla))
            return;
        preguntados << captura.idRegla;
        const QString criterio = nombreCriterio(captura.tipo, captura.dato, captura.operador);
        if (dialogos().pregunta(QStringLiteral("El E-Mail de [%1] lo marca como Spam el criterio %2, que lo volverá a marcar "
                                               "en la próxima comprobación.\n\n¿Desea desactivar este criterio?")
                                    .arg(desde, criterio))) {
            // After a successful deactivation the loop judges again, since another active
            // criterion may catch the same message. If the deactivation fails, the criterion is
            // listed as still active and the search stops.
            if (desactivarCriterioSpam(captura.idRegla)) {
                ++resultado.criteriosDesactivados;
                continue;
            }
            resultado.criteriosActivos << criterio;
            return;
        }
        // Trust is offered only when the row has a sender address, and it ends the search whatever
        // the outcome.
        if (!desde.isEmpty()
            && dialogos().pregunta(QStringLiteral("¿Desea agregar la cuenta [%1] a las direcciones de confianza? Sus E-Mail no "
                                                  "se marcarán como Spam aunque el criterio %2 siga activo.")
                                       .arg(desde, criterio))) {
            // A failure is logged by it; the criterion then still stands, and the line says so.
            if (agregarAConfianza(fila).estado == ResultadoConfianza::Fallo)
                resultado.criteriosActivos << criterio;
            else
                resultado.remitentesConfianza << desde;
            return;
        }
        // Both offers were declined, so the criterion stays and is reported.
        resultado.criteriosActivos << criterio;
        return;
    }
}

} // namespace

// For each row, learning and the criterion correction are tried separately, so a failure in one
// still lets the other run. A row can therefore add two to fallidos, and motivo keeps the message
// of the last failure.
std::optional<ResultadoNoEsSpam> noEsSpamSeleccion(const QList<QVariantMap>& seleccion)
{
    if (seleccion.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email seleccionados para calificar como no Spam."));
        return std::nullopt;
    }
    ResultadoNoEsSpam r;
    // Kept across rows so that a criterion that caught several selected messages is asked about
    // only once.
    QList<qint64> preguntados;
    for (const QVariantMap& fila : seleccion) {
        try {
            // A true return counts as newly learnt and false as already learnt; errors arrive as
            // exceptions so that they can be counted.
            if (aprenderPuntuacionOLanzar(datosDeRecibido(fila), false))
                ++r.aprendidos;
            else
                ++r.sinCambio;
        } catch (const std::exception& e) {
            sucesoErrorImportante([&] { return QStringLiteral("Error al aprender la puntuación: ") + textoError(e); });
            ++r.fallidos;
            r.motivo = mensajeError(e);
        }
        try {
            corregirCapturas(fila, r, preguntados);
        } catch (const std::exception& e) {
            sucesoErrorImportante([&] { return QStringLiteral("Error al corregir el criterio de spam: ") + textoError(e); });
            ++r.fallidos;
            r.motivo = mensajeError(e);
        }
    }
    return r;
}

namespace {

// Every check and confirmation comes before the server is touched. From the opening of the session
// on, any failure goes through fallo, which drops the session without QUIT, logs, ends the wait,
// shows the reason and returns false. The row is marked deleted only after QUIT has been answered.
bool eliminarEnSesion(SesionCorreo& sesion, const MensajeDeFila& mensaje, const QVariantMap& r, const std::function<void()>& finEspera)
{
    // finEspera is optional; this wrapper lets every path end the wait without testing it again.
    const auto terminarEspera = [&] {
        if (finEspera)
            finEspera();
    };
    if (r.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email para eliminar."));
        return false;
    }
    // A row already marked "S" in ELIMINADO is not sent to the server again.
    if (valor(r, "ELIMINADO") == QStringLiteral("S")) {
        dialogos().informacion(QStringLiteral("El mensaje seleccionado ya ha sido eliminado."));
        return false;
    }
    if (!dialogos().pregunta(QStringLiteral("¿Está seguro que desea eliminar el E-Mail actual?")))
        return false;

    const auto fallo = [&](const QString& motivo) {
        // Whatever was asked of the server, it ends without QUIT: nothing is deleted.
        sesion.IdPOP31.abandonar();
        sucesoErrorImportante([&] {
            return QStringLiteral("No se ha eliminado el email %1[%2]: ").arg(mensaje.id, mensaje.usuario) + motivo;
        });
        terminarEspera();
        dialogos().error(QStringLiteral("El mensaje no se ha podido eliminar.\n") + motivo);
        return false;
    };
    // abrirSesionDeFila reports failure as a non-empty reason and success as an empty one.
    if (const QString motivo = abrirSesionDeFila(sesion, mensaje); !motivo.isEmpty())
        return fallo(motivo);

    MensajeHallado hallado;
    try {
        // Only these two error kinds become a reported failure here. Other exceptions,
        // ErrorCancelado among them, go on to the caller.
        hallado = buscarMensaje(sesion, mensaje);
    } catch (const ErrorMensajeNoHallado& e) {
        return fallo(e.mensaje());
    } catch (const ErrorConexion& e) {
        return fallo(QStringLiteral("Error en la conexión con el servidor: ") + e.mensaje());
    }

    // The copy's origin takes the uidl and huella of the message as found on the server now, not
    // as stored in the row.
    OrigenCopia origen = origenCopia(r);
    origen.uidl = hallado.uidl;
    origen.huella = hallado.huella;
    QString motivo;
    // The copy in the Papelera must succeed before the delete is asked for; if it fails, nothing
    // is deleted.
    if (!guardarAntesDeEliminar(sesion, hallado.numero, hallado.tamano, origen, &motivo))
        return fallo(QStringLiteral("No se ha podido guardar su copia en la Papelera: ") + motivo);
    try {
        sesion.IdPOP31.eliminar(hallado.numero);
        // Only the answer to QUIT makes it so.
        sesion.IdPOP31.terminarSesion();
    } catch (const ErrorConexion& e) {
        return fallo(QStringLiteral("El servidor no ha confirmado el borrado: ") + e.mensaje());
    }

    terminarEspera();
    QDateTime ahora = QDateTime::currentDateTime();
    // Milliseconds are dropped so the stored date holds whole seconds: 10:15:30.482 becomes
    // 10:15:30.
    ahora.setTime(QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
    // A count of zero means no row was marked. The server deletion stands, so true is still
    // returned and the grid is read again.
    if (marcarEliminado(r.value(QStringLiteral("IDAUTO")).toLongLong(), mensaje.id, ahora) == 0) {
        dialogos().informacion(QStringLiteral("El mensaje ha sido eliminado del servidor, pero su fila ya no está en la lista "
                                              "(otra comprobación la ha renovado): la lista se vuelve a leer."));
        return true;
    }
    dialogos().informacion(QStringLiteral("El mensaje ha sido eliminado correctamente."));
    return true;
}

} // namespace

// The session lives here so that, when the user cancels through atencion, the catch below can
// still drop it. atencion is installed before any server call is made.
bool eliminarEMail(const QVariantMap& r, const std::function<bool()>& atencion, const std::function<void()>& finEspera)
{
    const MensajeDeFila mensaje = mensajeDeFila(r);
    SesionCorreo sesion;
    sesion.IdPOP31.establecerAtencion(atencion);
    try {
        return eliminarEnSesion(sesion, mensaje, r, finEspera);
    } catch (const ErrorCancelado&) {
        // A cancellation ends the wait as a failure does, but it is logged as information and
        // shows no box.
        if (finEspera)
            finEspera();
        // The user stopped it while the server took its time: the session is gone without QUIT.
        sesion.IdPOP31.abandonar();
        sucesoInfoNoImportante([&] { return QStringLiteral("Eliminación cancelada por el usuario: ") + mensaje.id; });
        return false;
    }
}


// Nada returns at once with an empty text, so its counts are never shown; the other states append
// the removed criteria and the learning. For example, Agregada with 2 criteria removed and
// aprendido set gives the added line followed by "; 2 criterios de spam quitados; la puntuación lo
// ha aprendido como correcto".
QString textoResultado(const ResultadoConfianza& r)
{
    QString texto;
    switch (r.estado) {
    case ResultadoConfianza::Nada:
        return {};
    case ResultadoConfianza::Agregada:
        texto = QStringLiteral("La cuenta: [%1] se ha agregado a las direcciones de confianza").arg(r.email);
        break;
    case ResultadoConfianza::Actualizada:
        texto = QStringLiteral("La cuenta: [%1] ya era de confianza; se han actualizado su nombre e IP").arg(r.email);
        break;
    case ResultadoConfianza::OtrasMayusculas:
        texto = QStringLiteral("La cuenta: [%1] ya es de confianza escrita con otras mayúsculas; no se ha cambiado").arg(r.email);
        break;
    case ResultadoConfianza::Fallo:
        texto = QStringLiteral("No se ha podido añadir el email de confianza: ") + r.email;
        break;
    }
    if (r.criteriosQuitados > 0)
        texto += r.criteriosQuitados == 1 ? QStringLiteral("; 1 criterio de spam quitado")
                                          : QStringLiteral("; %1 criterios de spam quitados").arg(r.criteriosQuitados);
    if (r.aprendido)
        texto += QStringLiteral("; la puntuación lo ha aprendido como correcto");
    return texto;
}

// Both early returns give a default result: Nada, no email and no counts.
ResultadoConfianza confiarEmail(const QVariantMap& r)
{
    ResultadoConfianza resultado;
    if (r.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay email seleccionado para agregar a Confianza."));
        return resultado;
    }
    // Only this path asks this question; corregirCapturas asks its own and calls agregarAConfianza
    // directly.
    const QString desde = valor(r, "DESDE");
    if (!dialogos().pregunta(QStringLiteral("Desea agregar la cuenta: [") + desde
            + QStringLiteral("] a las direcciones de confianza (los emails que llegen a esta cuenta no serán comprobados)?")))
        return resultado;
    return agregarAConfianza(r);
}

namespace {

// The steps run in a fixed order: criteria removal, the look-up of an existing entry, the write,
// and, only after a successful write, the learning. Removal comes first and is not undone, so even
// OtrasMayusculas and Fallo results carry the criteria already removed.
ResultadoConfianza agregarAConfianza(const QVariantMap& r)
{
    ResultadoConfianza resultado;
    const QString desde = valor(r, "DESDE");
    const QString asunto = valor(r, "ASUNTO");
    const QString ip = valor(r, "IP");
    const QString nombre = valor(r, "DESDENOMBRE");
    resultado.email = desde;

    // Each of the four settings independently calls eliminarCriteriosSpam with the row's value for
    // its kind, and the counts returned are added together.
    if (configuracion.confianzaQuitarEmail)
        resultado.criteriosQuitados += eliminarCriteriosSpam(desde, TipoCriterio::desde);
    if (configuracion.confianzaQuitarAsunto)
        resultado.criteriosQuitados += eliminarCriteriosSpam(asunto, TipoCriterio::asunto);
    if (configuracion.confianzaQuitarIP)
        resultado.criteriosQuitados += eliminarCriteriosSpam(ip, TipoCriterio::ip);
    if (configuracion.confianzaQuitarNombre)
        resultado.criteriosQuitados += eliminarCriteriosSpam(nombre, TipoCriterio::desdeNombre);

    // The count is taken as a boolean: any count above zero turns the write into an update.
    const bool yaDeConfianza = contarConfianza(desde, QStringLiteral("EMAIL"));
    QVariant id;
    if (yaDeConfianza) {
        // Only the address written exactly so, capitals included, is updated.
        const QString buscado = comoEnColumna(QStringLiteral("confianza"), QStringLiteral("EMAIL"), desde);
        QSqlQuery q = md->consultar(SentenciaClasificar::buscarConfianzaEmail, QVariantMap{{QStringLiteral("pEmail"), buscado}});
        // The query can return entries that differ only in capitals. The first by ID whose EMAIL
        // equals buscado character for character is chosen.
        while (q.next())
            if (q.value(1).toString() == buscado) {
                id = q.value(0);
                break;
            }
        // finish releases the result set before the write below uses the database.
        q.finish();
        // With no exact match, the address is trusted only under other capitals, so nothing is
        // written and nothing is learnt.
        if (!id.isValid()) {
            resultado.estado = ResultadoConfianza::OtrasMayusculas;
            return resultado;
        }
    }

    try {
        // Only the update uses the values passed through Tmd::recortarFila; the insert takes
        // nombre and ip as read from the row.
        const QVariantMap valores = Tmd::recortarFila(QStringLiteral("confianza"),
            {{QStringLiteral("NOMBRE"), nombre}, {QStringLiteral("IP"), ip}});
        if (yaDeConfianza)
            md->ejecutar(SentenciaClasificar::actualizarConfianza,
                QVariantMap{{QStringLiteral("pNombre"), valores.value(QStringLiteral("NOMBRE"))},
                    {QStringLiteral("pIP"), valores.value(QStringLiteral("IP"))}, {QStringLiteral("pID"), id}});
        else
            md->tConfianza.insertar({{QStringLiteral("EMAIL"), desde}, {QStringLiteral("NOMBRE"), nombre},
                {QStringLiteral("IP"), ip}, {QStringLiteral("ACTIVO"), QStringLiteral("S")},
                {QStringLiteral("FECHAALTA"), QDateTime::currentDateTime()}});
    } catch (const std::exception&) {
        // Any std::exception from the write is logged and reported as Fallo, and learning is
        // skipped.
        sucesoErrorImportante([&] { return QStringLiteral("No se ha podido añadir el email de confianza: ") + desde; });
        resultado.estado = ResultadoConfianza::Fallo;
        return resultado;
    }
    // The same log line is written for an update as for a new entry.
    sucesoInfoNoImportante([&] {
        return QStringLiteral("La cuenta: [") + desde + QStringLiteral("] se ha agregado correctamente a las direcciones de confianza");
    });
    resultado.estado = yaDeConfianza ? ResultadoConfianza::Actualizada : ResultadoConfianza::Agregada;
    // The message is learnt as good mail only once the address is stored; a false result leaves
    // aprendido unset.
    resultado.aprendido = aprenderPuntuacion(datosDeRecibido(r), false);
    return resultado;
}

} // namespace
