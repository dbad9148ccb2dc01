// Mends tkdnd 2.6's decoding of dropped file names, so that names beyond ASCII arrive intact.
#pragma once

#include <tcl.h>

namespace gyrexrollgui {

// To be called right after `package require tkdnd`. File managers send dropped files as
// percent-encoded UTF-8 URIs; tkdnd's ::tkdnd::urn_unquote turns each escaped byte into a
// character of its own, so "%C3%A9" becomes "Ã©" instead of "é". When that procedure shows
// the fault on a known name, it is replaced by one that decodes each run of escapes to bytes
// and reads them as UTF-8; a tkdnd that decodes correctly is left alone. Throws tclerror
// when the replacement fails.
void repairtkdnd(Tcl_Interp* interp);

}  // namespace gyrexrollgui
