// X errors caused by other programs' windows.
#pragma once

#include <tcl.h>

namespace gyrexrollgui {

// Installs, for the program's life, a handler in Tk's X error chain that ignores BadWindow
// and BadDrawable errors on windows that are not the program's own: a drag source that went
// away before tkdnd sent it its XdndStatus or XdndFinished answer. Tk ignores these only for
// its own windows and otherwise lets Xlib end the process. Every other error keeps Tk's
// handling.
void ignoreforeignwindowerrors(Tcl_Interp* interp);

}  // namespace gyrexrollgui
