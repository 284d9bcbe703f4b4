#pragma once
// @short Opening a saved attachment with the desktop, asking first when it would run as a program.

#include <QString>

#include <functional>

// Hands a file to the desktop's default application; false when the desktop refused.
using AbridorFicheros = std::function<bool(const QString& ruta)>;

// True for a file the desktop would run rather than show: executables and libraries,
// scripts, launchers (.desktop), Java archives, AppImages, Windows programs, or any file
// marked executable. Judged by its name and by its content.
bool seEjecutaria(const QString& ruta);

// The list's "Abrir adjunto": nothing selected gives the information box; an entry that is
// not the full path of an existing file (a bare name when nothing is saved) opens nothing
// and says what to turn on, or that the file is gone.
// A file that would run is opened only after Yes to a question.
void abrirAdjunto(bool seleccionado, const QString& entrada, const AbridorFicheros& abrir);
