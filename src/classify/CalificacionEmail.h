#pragma once
// @short What the classification dialog does: six values of a message made spam criteria or cleared of them.

#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>

// Whether opening the dialog classifies at once or waits for the user.
enum class ModoCalificacion { Automatico, Interactivo };

// What is done with one value.
enum class EleccionCalificacion { Ignorar, Spam, NoSpam };

// What classifying changed, added up over the messages of one command.
struct ResultadoCalificacion {
    int mensajes = 0; // classified (an interactive dialog cancelled does not count)
    int criteriosAnadidos = 0;
    int criteriosQuitados = 0;
    int confianzaQuitada = 0; // trusted addresses removed because their sender became spam
    int aprendidosSpam = 0;   // messages the learned score took in as spam
    int aprendidosCorrectos = 0;
    ResultadoCalificacion& operator+=(const ResultadoCalificacion& o);
};

// The status-bar line that says it ("3 E-Mail clasificados como Spam: 12 criterios de spam añadidos").
QString textoResultado(const ResultadoCalificacion& r);

struct FilaCalificacion {
    QString tipo;  // the criterion kind the value becomes
    QString texto;
    EleccionCalificacion eleccion = EleccionCalificacion::Spam;
    // The "C" box: the criterion only has to be contained ("NO EXACTA").
    bool contiene = false;
};

// The dialog's values and choices, without the window.
class CalificacionEmail {
public:
    enum Fila { Desde, DesdeNombre, Asunto, IP, Adjunto, Detalle };
    static constexpr int numeroFilas = 6;

    // Empty texts, "Spam" in every row, "C" ticked for the address and the IP.
    CalificacionEmail();

    // Fills the rows from a row of recibidos (values by column name). An IP in which the
    // row's Received headers (DETALLE) show no public address starts at "Ignorar".
    void prellenar(const QVariantMap& recibido);

    void ignorarTodos();
    void spamTodos();
    void noSpamTodos();
    // Each "C" turned over by itself.
    void invertirContiene();

    // "Clasificar": first the "Spam" rows become criteria, then the "No Spam" rows remove
    // theirs, each in row order; empty texts are skipped. Errors of the trust-list
    // look-up and removal end it there and reach the caller. A message of the grid with
    // a value made spam teaches the learned score spam.
    ResultadoCalificacion calificar() const;
    // "No es Spam": the message of the grid teaches the learned score good mail; no
    // criterion changes. Nothing learnt when there is no message (the dialog opened empty).
    ResultadoCalificacion noEsSpam() const;
    // The values came from a message of the grid.
    bool tieneMensaje() const { return !recibido_.isEmpty(); }

    std::array<FilaCalificacion, numeroFilas> filas;
    // The stored header text, shown for information only.
    QString detalleEx;

private:
    // The row of recibidos the values came from; empty when typed by hand.
    QVariantMap recibido_;
};

// The reminder shown before the dialog when the sender is a trusted address.
void recordarConfianza(const QString& desde);

// Opens the classification of one row of recibidos in that mode: the reminder, the
// values, then `dialogo`, which shows them (classifying at once when automatic, on the
// user's "Clasificar" when interactive) and returns what was done. With no dialogo the
// automatic mode classifies here and the interactive one changes nothing.
ResultadoCalificacion abrirCalificacionEmail(const QVariantMap& recibido, ModoCalificacion modo,
    const std::function<ResultadoCalificacion(CalificacionEmail&)>& dialogo = {});
