#pragma once
// @short What the grid's actions "Es Spam", "Clasificar interactivo", "Eliminar" and "Confiar" do, without the window.

#include "classify/CalificacionEmail.h"

#include <QList>
#include <QVariantMap>

#include <functional>

// "Es &Spam" (automatic) and "Clasificar interactivo": sets the mode, then hands every
// selected row of recibidos to `abrir`, in order; with none, a warning.
void clasificarSeleccion(const QList<QVariantMap>& seleccion, ModoCalificacion modo,
    const std::function<void(const QVariantMap&)>& abrir);

// "Eliminar" on the current row of recibidos (empty when there is none): after the user
// agrees, a session of its own to the row's account finds the message as it was judged,
// keeps its copy in the Papelera, deletes it and ends with QUIT; only then the row (and
// its history row) say deleted. Every failure is reported in a box that names it. True
// when the message went, so the grid is to be read again. atencion, when given, runs
// while the server takes its time (so a window stays alive); false from it cancels, and
// nothing is deleted.
bool eliminarEMail(const QVariantMap& recibido, const std::function<bool()>& atencion = {});

// "No es Spam": every selected row of recibidos teaches the learned score good mail; with
// none, a warning.
void noEsSpamSeleccion(const QList<QVariantMap>& seleccion);

// "Confiar" on the current row of recibidos (empty when there is none): after the user
// agrees, removes the criteria that contradict the trust and writes the trusted address.
void confiarEmail(const QVariantMap& recibido);
