/*
 * Carries out the Papelera window's actions on one stored copy: open it for the viewer, save it as
 * a file, delete it for good, and remove the spam criterion that caught it. Each action reports
 * its own failure through dialogos() and answers with an optional or a bool, so the window acts
 * only on success. File errors come in as ErrorFichero and are turned into a message here.
 */
#include "view/OperacionesPapelera.h"

#include "check/MensajeCorreo.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "spam/CriteriosSpam.h"

#include <QSaveFile>

std::optional<ContenidoVisor> abrirCopia(const CopiaPapelera& copia)
{
    try {
        MensajeCorreo m;
        m.cargar(Papelera::mensajeOriginal(copia.ruta));
        return contenidoDeMensaje(m);
    } catch (const ErrorFichero& e) {
        dialogos().error(QStringLiteral("No se puede abrir la copia: ") + e.mensaje());
        return std::nullopt;
    }
}

bool guardarCopiaComo(const CopiaPapelera& copia, const QString& ruta)
{
    try {
        const QByteArray bytes = Papelera::mensajeOriginal(copia.ruta);
        QSaveFile f(ruta);
        // Any of the three steps failing raises ErrorFichero, so the one catch below reports it.
        // QSaveFile writes to a temporary file and replaces the file at ruta only on commit, so a
        // failed write leaves an existing file as it was.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw ErrorFichero(QStringLiteral("No se puede escribir %1: %2").arg(ruta, f.errorString()));
        return true;
    } catch (const ErrorFichero& e) {
        dialogos().error(QStringLiteral("No se ha podido guardar el email: ") + e.mensaje());
        return false;
    }
}

bool eliminarCopia(const CopiaPapelera& copia)
{
    if (!dialogos().pregunta(QStringLiteral("¿Está seguro que desea eliminar definitivamente la copia del E-Mail \"%1\"?")
                                 .arg(copia.asunto)))
        return false;
    try {
        Papelera::eliminar(copia.ruta);
    } catch (const ErrorFichero& e) {
        dialogos().error(QStringLiteral("No se ha podido eliminar la copia: ") + e.mensaje());
        return false;
    }
    // Logged only once Papelera::eliminar has returned without throwing.
    sucesoInfoNoImportante([&] { return QStringLiteral("Copia eliminada de la Papelera: ") + copia.ruta; });
    return true;
}

bool quitarCriterioCopia(const CopiaPapelera& copia)
{
    const OrigenCopia& o = copia.origen;
    // An empty tipoCriterio means the message was caught by something other than a criterion, so
    // there is nothing to remove.
    if (o.tipoCriterio.isEmpty()) {
        dialogos().informacion(QStringLiteral("Este E-Mail no fue calificado como Spam por un criterio."));
        return false;
    }
    if (!dialogos().pregunta(QStringLiteral("¿Desea eliminar el criterio de Spam %1?").arg(textoCriterio(o))))
        return false;
    // Removes by value and kind only; the operator appears in the question but is not passed.
    eliminarCriteriosSpam(o.datoCriterio, o.tipoCriterio);
    return true;
}

QString textoCriterio(const OrigenCopia& o)
{
    // With no criterion kind, the text falls back to the rule recorded for the copy.
    if (o.tipoCriterio.isEmpty())
        return o.regla;
    return QStringLiteral("%1 (%2): %3").arg(o.tipoCriterio, o.operadorCriterio, o.datoCriterio);
}
