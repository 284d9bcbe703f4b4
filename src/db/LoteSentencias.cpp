/*
 * Runs the queued steps. Unless a MySQL connection is present, each step runs alone. On MySQL,
 * each step's text, with its values written in, is joined with ";\n" to the commit and sent as one
 * request; the results are then walked with nextResult, and each step's hecho reads its own
 * result. The first failure found decides what follows.
 */
#include "db/LoteSentencias.h"

#include "core/Errores.h"
#include "db/TextoConValores.h"
#include "db/Tmd.h"

#include <QSqlError>

#include <utility>

void LoteSentencias::ejecutarSolo(Paso& paso)
{
    // A step whose procede says false is skipped with no callbacks.
    if (paso.procede && !paso.procede())
        return;
    try {
        QSqlQuery& q = md->consultarPreparada(paso.sentencia, paso.parametros);
        if (paso.hecho)
            paso.hecho(q);
        // Releases the result so that the prepared query can be reused.
        q.finish();
    } catch (const std::exception& e) {
        if (!paso.fallo)
            throw;
        paso.fallo(e);
    }
}

bool LoteSentencias::ejecutar(const QString& confirmacion)
{
    // Emptied first, so that a raise does not leave these steps queued to run again.
    QList<Paso> pasos = std::exchange(pasos_, {});
    if (!md || md->motor() != MotorBD::MySQL || pasos.isEmpty()) {
        for (Paso& p : pasos)
            ejecutarSolo(p);
        return false;
    }
    QStringList textos;
    for (const Paso& p : std::as_const(pasos))
        textos << TextoConValores::sustituir(p.sentencia.texto(MotorBD::MySQL), p.parametros);
    if (!confirmacion.isEmpty())
        textos << confirmacion;

    // The first statement that failed (the server ran none after it), or none.
    qsizetype fallida = -1;
    QString error;
    {
        bool bien = false;
        QSqlQuery q = md->enviar(textos.join(QStringLiteral(";\n")), &bien);
        if (!bien) {
            fallida = 0;
            error = q.lastError().text();
        }
        // Example: two steps and a commit make three texts. i=0 reads step 0; nextResult, then i=1
        // reads step 1; nextResult, then i=2 is the commit, with no hecho; ++i reaches 3 and the
        // loop breaks.
        for (qsizetype i = 0; fallida < 0;) {
            if (i < pasos.size() && pasos[i].hecho)
                pasos[i].hecho(q);
            if (++i == textos.size())
                break;
            if (!q.nextResult()) {
                fallida = i;
                error = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("Falta la respuesta de una sentencia");
            }
        }
    }
    // Returns true only when a commit was sent with the steps.
    if (fallida < 0)
        return !confirmacion.isEmpty();
    const ErrorBaseDatos e(error.trimmed().isEmpty() ? QStringLiteral("Error de base de datos") : error.trimmed());
    // An index equal to pasos.size() is the commit's text.
    if (fallida >= pasos.size())
        throw ErrorConfirmacion(e.mensaje());
    // With no fallo, the error is raised and the steps after it never run.
    if (!pasos[fallida].fallo)
        throw e;
    pasos[fallida].fallo(e);
    for (qsizetype k = fallida + 1; k < pasos.size(); ++k)
        ejecutarSolo(pasos[k]);
    return false;
}
