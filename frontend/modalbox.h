// The window's modal boxes and dialogs (message boxes, the open-file dialog). They are run
// through `runmodal`, so that the rest of the window knows when one is open: a drop is refused
// then, and a button whose press opened one is drawn raised again afterwards.
#pragma once

#include "tclcall.h"

#include <tcl.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace gyrexrollgui {

// Runs the box or dialog command `words` and returns its answer once it has closed.
std::string runmodal(Tcl_Interp* interp, std::initializer_list<tclword> words);
// True while a box or dialog run by `runmodal` is open.
bool modalopen();
// How many boxes and dialogs have been opened so far.
std::uint64_t modalsopened();

}  // namespace gyrexrollgui
