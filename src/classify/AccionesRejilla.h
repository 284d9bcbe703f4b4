#pragma once
// @short What the grid's actions "Es Spam", "Clasificar interactivo", "Eliminar" and "Confiar" do, without the window.

#include "classify/CalificacionEmail.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// "Es &Spam" (automatic) and "Clasificar interactivo": hands every selected row of
// recibidos to `abrir` with the mode, in order, and adds up what each did; with none,
// a warning and nothing.
std::optional<ResultadoCalificacion> clasificarSeleccion(const QList<QVariantMap>& seleccion, ModoCalificacion modo,
    const std::function<ResultadoCalificacion(const QVariantMap&, ModoCalificacion)>& abrir);

// "Eliminar" on the current row of recibidos (empty when there is none): after the user
// agrees, a session of its own to the row's account finds the message as it was judged,
// keeps its copy in the Papelera, deletes it and ends with QUIT; only then the row (and
// its history row) say deleted. Every failure is reported in a box that names it. True
// when the message went, so the grid is to be read again. atencion, when given, runs
// while the server takes its time (so a window stays alive); false from it cancels, and
// nothing is deleted. finEspera, when given, runs once the server is done, before the
// box that says how it went.
bool eliminarEMail(const QVariantMap& recibido, const std::function<bool()>& atencion = {},
    const std::function<void()>& finEspera = {});

// What "No es Spam" taught the learned score, and what it did with the criteria that caught.
struct ResultadoNoEsSpam {
    int aprendidos = 0;   // now learnt as good mail
    int sinCambio = 0;    // learnt so already
    int fallidos = 0;     // the database refused (logged); motivo says why
    QString motivo;
    int criteriosDesactivados = 0;
    QStringList remitentesConfianza; // senders the user chose to trust instead
    QStringList criteriosActivos;    // criteria the user kept: they will catch the message again
};
QString textoResultado(const ResultadoNoEsSpam& r);

// How a criterion is named to the user: DESDE "oferta.test" NO EXACTA.
QString nombreCriterio(const QString& tipo, const QString& dato, const QString& operador);

// "No es Spam": every selected row of recibidos teaches the learned score good mail; with
// none, a warning and nothing. A row whose message an active criterion caught names that
// criterion and offers to deactivate it or else to trust the sender, since the criterion
// would otherwise mark it spam again at the next check.
std::optional<ResultadoNoEsSpam> noEsSpamSeleccion(const QList<QVariantMap>& seleccion);

// What "Confiar" did with the sender.
struct ResultadoConfianza {
    enum Estado {
        Nada,            // no row, or the user said No
        Agregada,        // a new trusted address
        Actualizada,     // trusted already: name, IP and active brought up to date
        OtrasMayusculas, // trusted already with other capitals: left as it is
        Fallo,           // the record could not be written (logged)
    } estado = Nada;
    QString email;
    int criteriosQuitados = 0;
    bool aprendido = false; // the learned score took the message in as good mail
};
// Empty for Nada.
QString textoResultado(const ResultadoConfianza& r);

// "Confiar" on the current row of recibidos (empty when there is none): after the user
// agrees, removes the criteria that contradict the trust and writes the trusted address.
ResultadoConfianza confiarEmail(const QVariantMap& recibido);
