/*
 * Holds the classification dialog's model and applies it. CalificacionEmail keeps six rows, one
 * per criterion kind, filled by prellenar from a row of recibidos and then changed by the bulk
 * setters or the window. calificar writes criteria and the trust list from those rows and may
 * teach the learned score spam, while noEsSpam only teaches good mail. abrirCalificacionEmail
 * chains the trust reminder, a fresh model, prellenar, and either the caller's dialog or an
 * automatic calificar. ResultadoCalificacion adds up what each message changed, and textoResultado
 * turns the sum into one status line.
 */
#include "classify/CalificacionEmail.h"
#include "check/RegistrosCorreo.h"

#include "core/Configuracion.h"
#include "core/Dialogos.h"
#include "core/IPOrigen.h"
#include "db/RegistroSucesos.h"
#include "spam/CriteriosSpam.h"
#include "spam/Puntuacion.h"

#include <algorithm>


namespace {

// A missing column reads as an empty string.
QString texto(const QVariantMap& fila, const char* campo)
{
    return fila.value(QLatin1String(campo)).toString();
}

// "1 criterio añadido" / "3 criterios añadidos".
QString cantidad(int n, const QString& uno, const QString& varios)
{
    return QStringLiteral("%1 ").arg(n) + (n == 1 ? uno : varios);
}

} // namespace

// Adds field by field, so summing per-message results gives the totals for one command.
ResultadoCalificacion& ResultadoCalificacion::operator+=(const ResultadoCalificacion& o)
{
    mensajes += o.mensajes;
    criteriosAnadidos += o.criteriosAnadidos;
    criteriosQuitados += o.criteriosQuitados;
    confianzaQuitada += o.confianzaQuitada;
    aprendidosSpam += o.aprendidosSpam;
    aprendidosCorrectos += o.aprendidosCorrectos;
    return *this;
}

// Each count appears only when above zero, in a fixed order, and the "ningún criterio" note
// appears only when messages were classified and nothing was added or removed. For example, 3
// messages, 12 criteria added and 3 learnt as spam give "3 E-Mail clasificados: 12 criterios de
// spam añadidos, la puntuación ha aprendido 3 como Spam". With no messages and no changes, the
// line is "Ningún E-Mail clasificado".
QString textoResultado(const ResultadoCalificacion& r)
{
    QStringList cambios;
    if (r.criteriosAnadidos > 0)
        cambios << cantidad(r.criteriosAnadidos, QStringLiteral("criterio de spam añadido"), QStringLiteral("criterios de spam añadidos"));
    else if (r.mensajes > 0 && r.criteriosQuitados == 0)
        // Said, so that a classification that changed nothing does not look like one that failed.
        cambios << QStringLiteral("ningún criterio de spam nuevo (ya existían)");
    if (r.criteriosQuitados > 0)
        cambios << cantidad(r.criteriosQuitados, QStringLiteral("criterio de spam quitado"), QStringLiteral("criterios de spam quitados"));
    if (r.confianzaQuitada > 0)
        cambios << cantidad(r.confianzaQuitada, QStringLiteral("dirección quitada de confianza"),
            QStringLiteral("direcciones quitadas de confianza"));
    if (r.aprendidosSpam > 0)
        cambios << QStringLiteral("la puntuación ha aprendido ") + cantidad(r.aprendidosSpam, QStringLiteral("como Spam"), QStringLiteral("como Spam"));
    if (r.aprendidosCorrectos > 0)
        cambios << QStringLiteral("la puntuación ha aprendido ")
                + cantidad(r.aprendidosCorrectos, QStringLiteral("como correcto"), QStringLiteral("como correctos"));
    if (r.mensajes == 0)
        return cambios.isEmpty() ? QStringLiteral("Ningún E-Mail clasificado") : cambios.join(QStringLiteral(", "));
    return cantidad(r.mensajes, QStringLiteral("E-Mail clasificado"), QStringLiteral("E-Mail clasificados")) + QStringLiteral(": ")
        + cambios.join(QStringLiteral(", "));
}

CalificacionEmail::CalificacionEmail()
{
    // Each brace gives tipo, texto, eleccion and contiene in FilaCalificacion's field order.
    // Indexing by Fila ties the enum's order to the array size numeroFilas.
    filas[Desde] = {TipoCriterio::desde, {}, EleccionCalificacion::Spam, true};
    filas[DesdeNombre] = {TipoCriterio::desdeNombre, {}, EleccionCalificacion::Spam, false};
    filas[Asunto] = {TipoCriterio::asunto, {}, EleccionCalificacion::Spam, false};
    filas[IP] = {TipoCriterio::ip, {}, EleccionCalificacion::Spam, true};
    filas[Adjunto] = {TipoCriterio::adjunto, {}, EleccionCalificacion::Spam, false};
    filas[Detalle] = {TipoCriterio::detalle, {}, EleccionCalificacion::Spam, false};
}

// Choices are only ever lowered to Ignorar here, never set back to Spam, so this expects a fresh
// object such as the one abrirCalificacionEmail builds. The Detalle row's text is not filled and
// its choice always ends as Ignorar; the stored headers go to detalleEx instead.
void CalificacionEmail::prellenar(const QVariantMap& r)
{
    recibido_ = r;
    const std::pair<Fila, const char*> campos[] = {
        {Desde, "DESDE"}, {DesdeNombre, "DESDENOMBRE"}, {Asunto, "ASUNTO"}, {IP, "IP"}};
    for (const auto& [fila, campo] : campos) {
        filas[fila].texto = texto(r, campo);
        if (filas[fila].texto.isEmpty())
            filas[fila].eleccion = EleccionCalificacion::Ignorar;
    }
    // An IP of local relays only would, as a criterion, catch nearly all the mail.
    if (!ipConDireccionPublica(filas[IP].texto, lineasDeDetalle(texto(r, "DETALLE"))))
        filas[IP].eleccion = EleccionCalificacion::Ignorar;
    // "No comprobado" and "No" say that nothing was looked at, not what was found.
    filas[Adjunto].texto = texto(r, "ADJUNTO");
    if (filas[Adjunto].texto.isEmpty() || filas[Adjunto].texto == QStringLiteral("No comprobado")
        || filas[Adjunto].texto == QStringLiteral("No"))
        filas[Adjunto].eleccion = EleccionCalificacion::Ignorar;
    const QVariant detalle = r.value(QStringLiteral("DETALLE"));
    if (!detalle.isNull())
        detalleEx = detalle.toString();
    filas[Detalle].eleccion = EleccionCalificacion::Ignorar;
}

void CalificacionEmail::ignorarTodos()
{
    for (FilaCalificacion& f : filas)
        f.eleccion = EleccionCalificacion::Ignorar;
}

void CalificacionEmail::spamTodos()
{
    for (FilaCalificacion& f : filas)
        f.eleccion = EleccionCalificacion::Spam;
}

void CalificacionEmail::noSpamTodos()
{
    for (FilaCalificacion& f : filas)
        f.eleccion = EleccionCalificacion::NoSpam;
}

void CalificacionEmail::invertirContiene()
{
    for (FilaCalificacion& f : filas)
        f.contiene = !f.contiene;
}

// Const only toward the model: the trust list, the criteria and the learned score are all changed
// in the database.
ResultadoCalificacion CalificacionEmail::calificar() const
{
    ResultadoCalificacion r;
    // A message of the grid, or at least one value typed by hand: nothing at all classifies nothing.
    const bool algunValor = std::any_of(filas.begin(), filas.end(),
        [](const FilaCalificacion& f) { return f.eleccion != EleccionCalificacion::Ignorar && !f.texto.isEmpty(); });
    // mensajes is at most 1 per call, so summing over a selection counts messages; a dialog opened
    // empty with no value chosen counts 0.
    r.mensajes = !recibido_.isEmpty() || algunValor ? 1 : 0;
    for (int i = 0; i < numeroFilas; ++i) {
        const FilaCalificacion& f = filas[static_cast<size_t>(i)];
        if (f.eleccion != EleccionCalificacion::Spam || f.texto.isEmpty())
            continue;
        if (i == Desde) {
            // When configured, a trusted sender address is removed from the trust list, and the
            // criterion is still added after it.
            if (contarConfianza(f.texto, QStringLiteral("EMAIL")) && configuracion.spamQuitarEmailConfianza)
                r.confianzaQuitada += eliminarConfianza(f.texto);
        } else if (i == DesdeNombre) {
            // When configured, a trusted name or IP is logged and skipped, so no criterion is
            // added for it.
            if (contarConfianza(f.texto, QStringLiteral("NOMBRE")) && configuracion.spamNoSpamSiDesdeNombreConfianza) {
                sucesoInfoNoImportante([&] {
                    return QStringLiteral("El nombre del origen de email ") + f.texto
                        + QStringLiteral(" no se ha añadido a Spam por pertenecer a un email de Confianza");
                });
                continue;
            }
        } else if (i == IP) {
            if (contarConfianza(f.texto, QStringLiteral("IP")) && configuracion.spamNoSpamSiIPConfianza) {
                sucesoInfoNoImportante([&] {
                    return QStringLiteral("La IP ") + f.texto
                        + QStringLiteral(" no se ha añadido a Spam por pertenecer a un email de Confianza");
                });
                continue;
            }
        }
        // The returned number is added to criteriosAnadidos; !f.contiene is passed, so a ticked C
        // passes false.
        r.criteriosAnadidos += agregarCriterioSpam(f.texto, f.tipo, !f.contiene, false, true);
    }
    for (const FilaCalificacion& f : filas)
        if (f.eleccion == EleccionCalificacion::NoSpam && !f.texto.isEmpty())
            r.criteriosQuitados += agregarCriterioSpam(f.texto, f.tipo, !f.contiene, true, true);

    // algoSpam counts rows chosen Spam that have text, even those skipped as trusted. A message
    // whose only Spam row was a trusted name is therefore still learnt as spam.
    const bool algoSpam = std::any_of(filas.begin(), filas.end(),
        [](const FilaCalificacion& f) { return f.eleccion == EleccionCalificacion::Spam && !f.texto.isEmpty(); });
    if (algoSpam && !recibido_.isEmpty() && aprenderPuntuacion(datosDeRecibido(recibido_), true))
        r.aprendidosSpam = 1;
    return r;
}

ResultadoCalificacion CalificacionEmail::noEsSpam() const
{
    ResultadoCalificacion r;
    if (!recibido_.isEmpty() && aprenderPuntuacion(datosDeRecibido(recibido_), false))
        r.aprendidosCorrectos = 1;
    return r;
}

void recordarConfianza(const QString& desde)
{
    if (contarConfianza(desde, QStringLiteral("EMAIL")))
        dialogos().informacion(QStringLiteral("Recuerde que esta cuenta de email pertenece al grupo de confianza."));
}

// The reminder is shown in either mode, before the dialog. dialogo receives the filled model by
// reference, and its return becomes the result. Without dialogo, interactive mode returns an empty
// result with mensajes 0.
ResultadoCalificacion abrirCalificacionEmail(
    const QVariantMap& recibido, ModoCalificacion modo, const std::function<ResultadoCalificacion(CalificacionEmail&)>& dialogo)
{
    recordarConfianza(recibido.value(QStringLiteral("DESDE")).toString());
    CalificacionEmail c;
    c.prellenar(recibido);
    if (dialogo)
        return dialogo(c);
    if (modo == ModoCalificacion::Automatico)
        return c.calificar();
    return {};
}
