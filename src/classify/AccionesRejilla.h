#pragma once
// @short What the grid's actions "Es Spam", "Clasificar interactivo", "Eliminar" and "Confiar" do, without the window.

#include "classify/CalificacionEmail.h"

#include <QList>
#include <QVariantMap>

#include <functional>

class SesionCorreo;

// "Es &Spam" (automatic) and "Clasificar interactivo": sets the mode, then hands every
// selected row of recibidos to `abrir`, in order; with none, a warning.
void clasificarSeleccion(const QList<QVariantMap>& seleccion, ModoCalificacion modo,
    const std::function<void(const QVariantMap&)>& abrir);

// "Eliminar" on the current row of recibidos (empty when there is none): after the user
// agrees, DELE of its number, but only in the session that numbered it and only while the
// message at that number is still the row's. True when the row was marked deleted, so
// the grid is to be read again. A negative answer to DELE raises.
bool eliminarEMail(SesionCorreo& sesion, const QVariantMap& recibido);

// "No es Spam": every selected row of recibidos teaches the learned score good mail; with
// none, a warning.
void noEsSpamSeleccion(const QList<QVariantMap>& seleccion);

// "Confiar" on the current row of recibidos (empty when there is none): after the user
// agrees, removes the criteria that contradict the trust and writes the trusted address.
void confiarEmail(const QVariantMap& recibido);
