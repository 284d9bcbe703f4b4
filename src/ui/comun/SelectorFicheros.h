#pragma once
// @short File choosers that never touch the embedded database: they list names only and start away from its folder.
//
// Closing any descriptor of a file drops every lock the process holds on it, so a chooser
// that opened velmoran.db to guess its type or icon would leave the database unguarded.

#include <QString>

class QFileDialog;

// The chooser is the program's own (a desktop's would read the files it lists), shows icons
// and types from names alone, and starts in carpeta unless that is the database's folder
// (then in the user's home folder). propuesto, when given, is the file selected at start: in
// its own folder, or by name alone when that is the database's folder.
void prepararSelector(QFileDialog& selector, const QString& carpeta, const QString& propuesto = {});
// Runs it through the dialogs seam: the file chosen, or empty when cancelled or when the
// choice is the database or one of its files (which the user is told).
QString elegirFichero(QFileDialog& selector);
