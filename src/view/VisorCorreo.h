#pragma once
// @short Viewing the grid's current message: fetch it again whole, make sure it is the row's, walk its parts.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class InterfazComprobacion;
class MensajeCorreo;

// What a viewer window shows, fixed once the message has been walked.
struct ContenidoVisor {
    static constexpr int pestanas = 6;
    QString remitente;
    QString asunto;
    // The first text parts, in message order, as they are read (HTML without its markup).
    QStringList textos;
    // Every text part, those beyond the tabs included.
    int partesTexto = 0;
    // Entries of the attachment list: full paths when saved, bare names otherwise.
    QStringList adjuntos;
    // Attachments left out of the list because the settings do not show their names.
    int adjuntosOcultos = 0;
};

// Views the row (values by field of `recibidos`; empty when the grid has none), fetched
// in a session of its own to the row's account that ends when the message is in hand. Returns
// what the new viewer window is to show, or nothing when the viewing ends without one
// (no row, deleted row, message not there, failure): every such end has been reported,
// and automatic checks start again under the viewer's rule.
// atencion, when given, runs while the server takes its time; false from it cancels.
std::optional<ContenidoVisor> visualizarEmail(
    InterfazComprobacion& ventana, const QVariantMap& fila, const std::function<bool()>& atencion = {});

// What a viewer shows of a message kept on disk (a copy in the Papelera): its
// attachments are listed by name and never saved, whatever the viewer settings say.
ContenidoVisor contenidoDeMensaje(const MensajeCorreo& mensaje);

// A viewer's end: automatic checks go on when they are set up.
void reanudarTemporizador(InterfazComprobacion& ventana);

// The text of a text part as the viewer shows it.
QString textoVisible(const MensajeCorreo& mensaje, int parte);

// Header lines as a person reads them: encoded words ("=?utf-8?q?Luc=C3=ADa?=") decoded,
// line by line.
QString cabecerasLegibles(const QString& cabeceras);
