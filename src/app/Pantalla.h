#pragma once
// @short Whether a window can be opened at all, found before the toolkit tries (and aborts).

#include <string>

// False when no display is named (DISPLAY, WAYLAND_DISPLAY, or a platform of the toolkit's
// own in QT_QPA_PLATFORM) or the local display named cannot be reached.
bool hayPantalla();

// Exit status when there is no display to open the window on.
inline constexpr int salidaSinPantalla = 69;

// What the user is told then, in Spanish: which display could not be reached, and the way on.
std::string textoSinPantalla();
