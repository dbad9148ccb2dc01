// gyrexrollgui: the program. Everything happens in the window; there is no command line.
#include "gyrexrollgui.h"

int main(int argc, char** argv) { return gyrexrollgui::runprogram(argc, argv); }
