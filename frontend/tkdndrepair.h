// Mends tkdnd 2.6's decoding of dropped file names: names beyond ASCII arrive intact, and
// file URIs that name this machine as their host arrive as local paths.
#pragma once

#include <tcl.h>

namespace gyrexrollgui {

// To be called right after `package require tkdnd`. File managers send dropped files as
// percent-encoded UTF-8 URIs; tkdnd's ::tkdnd::urn_unquote turns each escaped byte into a
// character of its own, so "%C3%A9" becomes "Ã©" instead of "é". When that procedure shows
// the fault on a known name, it is replaced by one that decodes each run of escapes to bytes
// and reads them as UTF-8.
// A URI list may name the host of each file (file://localhost/tmp/a.png); tkdnd cuts only
// "file://" and leaves "localhost/tmp/a.png". When its list decoding shows that fault, the
// URI list is first rewritten: a file URI naming localhost or this machine's host name loses
// the host, and one naming another machine is left out (its file has no path here).
// A tkdnd that decodes correctly is left alone. Throws tclerror when a mend fails.
void repairtkdnd(Tcl_Interp* interp);

}  // namespace gyrexrollgui
