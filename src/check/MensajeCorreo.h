#pragma once
// @short One mail message as read from the server: header values, header lines and parts.

#include "check/GMime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The message object the POP3 session fills: from a header alone ("TOP") or from the
// whole message ("RETR"). Reading never raises; bytes that are not a message give an
// object with what could be made of them.
class MensajeCorreo {
public:
    enum class TipoParte { Texto, Adjunto, Otra };
    // Nesting of parts followed; a real message stays within a handful of levels.
    static constexpr int profundidadMaxima = 100;
    // Characters kept of the text of one part.
    static constexpr qsizetype limiteTextoParte = 1024 * 1024;
    // What reading builds grows with the parts and the header's fields, not with the
    // bytes: past these (far above any real message) the rest is not built. A header
    // keeps its first fields and, of the rest, the first of each field the program reads.
    static constexpr qsizetype limitePartes = 1000;
    static constexpr qsizetype limiteCamposCabecera = 10000;
    // Stands in the attachment names when parts past limitePartes were not listed.
    static inline const QString marcaDemasiadasPartes = QStringLiteral("(demasiadas partes MIME)");
    // Stands in the attachment names for the parts of a structure nested deeper than
    // that, so that a criterion can catch what could not be looked at.
    static inline const QString marcaEstructuraProfunda = QStringLiteral("(estructura MIME demasiado profunda)");

    MensajeCorreo();
    ~MensajeCorreo();
    MensajeCorreo(const MensajeCorreo&) = delete;
    MensajeCorreo& operator=(const MensajeCorreo&) = delete;

    // Every header value, the header lines and the parts are empty afterwards.
    void limpiar();
    // The header of a message as received; the part list stays empty. Read when first
    // asked for: a check usually loads the whole message over it first.
    void cargarCabecera(const QByteArray& bytes);
    // A whole message as received: header and parts. completo: the server's answer came
    // whole, so the bytes are the message as the server holds it.
    void cargar(const QByteArray& bytes, bool completo = true);
    // The bytes of the last whole message loaded complete; empty otherwise.
    const QByteArray& bytesCompletos() const { return bytes_; }
    // huellaDeCabecera of what was loaded last (header or whole message); empty when nothing was.
    const QByteArray& huellaCabecera() const { return huella_; }

    // Date header in local time; invalid when missing or unreadable.
    QDateTime fecha() const { return leida().fecha_; }
    QString direccionRemitente() const { return leida().direccionRemitente_; }
    QString nombreRemitente() const { return leida().nombreRemitente_; }
    // "name <address>", or the address alone when there is no display name.
    QString remitenteTexto() const;
    // Decoded subject.
    QString asunto() const { return leida().asunto_; }
    // The Message-Id value as written, angle brackets included; empty when absent.
    QString idMensaje() const { return leida().idMensaje_; }
    // Where a read receipt is asked to go: Disposition-Notification-To, else Return-Receipt-To.
    QString direccionAcuseRecibo() const { return leida().direccionAcuseRecibo_; }
    // The header as received, one entry per text line; folded lines stay separate.
    const QStringList& lineasCabecera() const { return leida().lineasCabecera_; }

    // Parts in message order (leaves of the MIME tree), numbered from 0.
    int numeroPartes() const { return static_cast<int>(partes_.size()); }
    TipoParte tipoParte(int i) const { return partes_.at(static_cast<size_t>(i)).tipo; }
    // Decoded text of a text part, lines ended by CR LF; its first limiteTextoParte characters.
    // Converted on first use: a check that keeps no text pays nothing for it.
    QString textoParte(int i) const;
    // File name the message gives an attachment part (may be empty).
    QString nombreFicheroParte(int i) const { return partes_.at(static_cast<size_t>(i)).nombreFichero; }
    // The part structure goes deeper than profundidadMaxima: parts below were not listed.
    bool estructuraTruncada() const { return estructuraTruncada_; }
    // The message has more than limitePartes parts: those past it were not listed.
    bool partesOmitidas() const { return partesOmitidas_; }
    // Lower-case "type/subtype" of a part ("text/html"); empty when unknown.
    QString tipoContenidoParte(int i) const;
    // Writes the part's decoded content to a new file. False, without raising, when a
    // file is already there or the path cannot be written.
    bool guardarParte(int i, const QString& ruta) const;

private:
    struct Parte {
        TipoParte tipo = TipoParte::Otra;
        mutable std::optional<QString> texto;
        QString nombreFichero;
        RefGMime<GMimeObject> objeto;
    };

    void leer(const QByteArray& bytes, bool conPartes);
    // The object with a header loaded by cargarCabecera read.
    const MensajeCorreo& leida() const;
    void recorrer(GMimeObject* objeto, int profundidad);

    QDateTime fecha_;
    QString direccionRemitente_;
    QString nombreRemitente_;
    QString asunto_;
    QString idMensaje_;
    QString direccionAcuseRecibo_;
    QStringList lineasCabecera_;
    std::vector<Parte> partes_;
    bool estructuraTruncada_ = false;
    bool partesOmitidas_ = false;
    RefGMime<GMimeMessage> mensaje_;
    QByteArray bytes_;
    QByteArray huella_;
    // A header loaded and not read yet.
    QByteArray cabeceraPendiente_;
    bool hayCabeceraPendiente_ = false;
};

// Who a message is, whichever command brought it: the SHA-256, in hex, of its header
// lines as the server sent them (up to the first empty line). TOP n 0 and RETR n of the
// same message give the same value.
QByteArray huellaDeCabecera(QByteArrayView bytes);
