#pragma once
// @short The program without a window: one check from a terminal, a timer or a script.

// True when the arguments ask for the command line (any argument at all).
bool pideConsola(int argc, char** argv);
// Runs the command line; returns the exit status (see --help).
int ejecutarConsola(int argc, char** argv);
