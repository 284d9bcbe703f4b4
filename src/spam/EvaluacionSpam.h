#pragma once
// @short The verdict for one message, the rule-application record and the learning after spam.

#include "core/TDatosEmail.h"
#include "spam/CriteriosSpam.h"

#include <QHash>
#include <QList>

#include <QDateTime>
#include <QString>

class LoteSentencias;

// The two trust tests that comprobarSpam takes besides the kinds of criterion.
namespace TipoComprobacion {
inline const QString confianza = QStringLiteral("CONFIANZA");             // a sender address
inline const QString confianzaAsunto = QStringLiteral("CONFIANZAASUNTO"); // a subject
}

// Labels of a verdict; the check cycle stores them in TIPOREGLA.
namespace EtiquetaSpam {
inline const QString ninguna;
inline const QString confianza = QStringLiteral("Confianza");
inline const QString ip = QStringLiteral("IP");
inline const QString emailOrigen = QStringLiteral("E-Mail origen");
inline const QString asunto = QStringLiteral("Asunto");
inline const QString adjunto = QStringLiteral("Adjunto");
inline const QString desdeNombre = QStringLiteral("Desde (nombre)");
inline const QString detalle = QStringLiteral("Detalle");
inline const QString sinDatos = QStringLiteral("Sin datos");
inline const QString noComprobado = QStringLiteral("No comprobado");
inline const QString puntuacion = QStringLiteral("Puntuación"); // the learned score
inline const QString dudoso = QStringLiteral("Dudoso");         // not spam, but the score is unsure
}

struct VeredictoSpam {
    bool spam = false;
    QString etiqueta; // one of EtiquetaSpam
    // The learned score from 0 to 1, when it was asked; negative when it was not.
    double puntuacion = -1;
    // Whether "Eliminar Spam" may delete it: a score's spam only when the user chose
    // deletion by score and the evidence is overwhelming.
    bool eliminable = true;

    bool operator==(const VeredictoSpam&) const = default;
};

// One test. For "CONFIANZA" and "CONFIANZAASUNTO": true when dato is NOT on the trust
// list. For a kind of criterion: true when a criterion of that kind catches dato; the
// catch is recorded against idEmail. A look-up that fails is logged and raises ErrorBaseDatos.
bool comprobarSpam(const QString& tipo, const QString& dato, const QString& idEmail);

// The non-exact criteria of each kind, kept by a check so that they are read once instead
// of once for every message: the check judges by the criteria as they were when it began,
// plus what this program changes in them meanwhile (which drops what was kept).
class CriteriosRetenidos {
public:
    struct NoExacto {
        qint64 id = 0;
        QString mayusculas; // the value in upper case
        QString dato, operador, tipo; // as the row holds them, for the catch
    };
    // The kind's criteria in the database's order, or nullptr when they must be read.
    const QList<NoExacto>* delTipo(const QString& tipo);
    const QList<NoExacto>& retener(const QString& tipo, QList<NoExacto> criterios);

private:
    quint64 version_ = versionCriterios();
    QHash<QString, QList<NoExacto>> porTipo_;
};

// The criterion a catch was made by, for the copy kept of a deleted message.
struct CapturaSpam {
    QString idEmail;
    qint64 idRegla = 0;
    QString tipo;
    QString operador;
    QString dato;
};

// A verdict and the criterion that made it (an empty idEmail when none did).
struct JuicioSpam {
    VeredictoSpam veredicto;
    CapturaSpam captura;
    // A look-up the judgement needed failed (logged already): why. The message was not judged
    // ("No comprobado", never deleted), and its account was not read as it should be.
    QString falloConsulta;
};

// The verdict for a message, testing in a fixed order; a trusted message also updates
// the trust lists. servidorConfianza: the message was read from an account of a POP3
// server marked to be trusted, which makes it trusted without updating any list.
// retenidos: a check's criteria kept between messages (read each time when null).
// escrituras, when given, takes the rows a catch writes (the rule's application, the
// criterion's last use), to go with the message's own rows and its commit.
JuicioSpam juzgarMensaje(const TDatosEmail& mensaje, bool servidorConfianza = false, CriteriosRetenidos* retenidos = nullptr,
    LoteSentencias* escrituras = nullptr);
VeredictoSpam evaluarMensaje(const TDatosEmail& mensaje, bool servidorConfianza = false, CriteriosRetenidos* retenidos = nullptr);

// Messages that nothing above decided get the learned score: spam from its threshold,
// "Dudoso" (not spam) in the unsure band, ordinary mail below it (scores from the unsure
// band up are kept for the grid).

// After a spam verdict: adds the message's values as exact criteria, as the settings allow.
// An IP is added only when its Received headers (in DETALLE) show a public address in it.
void aprenderDeSpam(const TDatosEmail& mensaje);

// The last catch recorded for a message identifier in aplicacionregla; an empty
// idEmail when there is none.
CapturaSpam capturaRegistrada(const QString& idEmail);

// One row per message and criterion, however many workstations or checks catch it: a
// later catch moves the row's FECHAULTIMA on, never back.
void registrarAplicacionRegla(qint64 idRegla, const QString& idEmail, const QString& operador, const QString& tipo,
    const QString& dato, const QDateTime& fecha);
void actualizarUltimoUsoCriterio(qint64 idRegla, const QDateTime& fecha);
