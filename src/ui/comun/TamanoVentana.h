#pragma once
// @short The size a window had when it was last closed, kept in the settings file by its objectName.

class QWidget;

// Gives the window the size it had when last closed, if one was kept and fits the screen.
void restaurarTamanoVentana(QWidget& ventana);
// Keeps the window's size (its normal size when maximised) for the next opening.
void guardarTamanoVentana(const QWidget& ventana);
