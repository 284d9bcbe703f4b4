#pragma once
// @short Start-up and shutdown of the program, in their fixed order.

// Runs the program: settings, main window, data module, message loop. Returns the exit code.
int ejecutarVelmoran(int argc, char** argv);
