#pragma once
// @short Where a viewed message's attachments land: one owner-only folder per message, names that never climb out.

#include "core/Errores.h"

#include <QString>

class MensajeCorreo;

// The name a part is saved and listed under: the last path component of the name the
// message gives ("/" and "\" both separate). A name that is empty, "." or "..", holds
// control or direction-changing characters, or is too long for the file system becomes
// "adjunto" + the part's position from 1, keeping a plain extension when it has one.
QString nombreAdjuntoSeguro(const QString& nombreDado, int parte);

// The store of one viewing: the folder ubicacionAdjuntos/NUMERO and the files in it.
class AlmacenAdjuntos {
public:
    // ubicacion as the settings give it; a relative one is taken in the data folder (Rutas::carpeta).
    AlmacenAdjuntos(const QString& ubicacion, qint64 numero);

    QString carpetaMensaje() const;
    QString ruta(const QString& nombre) const;

    // Saves part `parte` as `nombre` (a name from nombreAdjuntoSeguro), replacing a file of
    // that name. Creates the attachment folder and the message folder when missing; when
    // the attachment folder cannot be had, warns once for the whole viewing. Failures are
    // logged, never raised. True when the file is there.
    bool guardar(const MensajeCorreo& mensaje, int parte, const QString& nombre);

    bool avisoMostrado() const { return avisoMostrado_; }

private:
    QString ubicacionDada_;
    QString ubicacion_; // absolute, or empty when none is set
    qint64 numero_;
    bool avisoMostrado_ = false;
};
