#include "tkdndrepair.h"

#include "tclcall.h"

#include <string>

namespace gyrexrollgui {

namespace {

constexpr const char* probe = "file:///tmp/%C3%A9%E6%97%A5.png";
constexpr const char* probedecoded = "file:///tmp/\xC3\xA9\xE6\x97\xA5.png";  // é日

// Each run of %XX escapes is one byte sequence, read as UTF-8; text between the runs is
// kept as it is.
constexpr const char* urnunquote = R"tcl(
proc ::tkdnd::urn_unquote {url} {
  set result ""
  set start 0
  while {[regexp -start $start -indices {(?:%[0-9a-fA-F]{2})+} $url match]} {
    lassign $match first last
    append result [string range $url $start [expr {$first - 1}]]
    set hex [string map {% {}} [string range $url $first $last]]
    append result [encoding convertfrom utf-8 [binary format H* $hex]]
    set start [expr {$last + 1}]
  }
  append result [string range $url $start end]
  return $result
}
)tcl";

bool decodesright(Tcl_Interp* interp) {
  return tclcall(interp, {"::tkdnd::urn_unquote", probe}) == probedecoded;
}

}  // namespace

void repairtkdnd(Tcl_Interp* interp) {
  if (tclcall(interp, {"info", "commands", "::tkdnd::urn_unquote"}).empty()) return;
  if (decodesright(interp)) return;
  if (Tcl_EvalEx(interp, urnunquote, -1, TCL_EVAL_GLOBAL) != TCL_OK) {
    throw tclerror(Tcl_GetStringResult(interp));
  }
  if (!decodesright(interp)) throw tclerror("tkdnd's file name decoding could not be mended");
}

}  // namespace gyrexrollgui
