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

constexpr const char* normalise = "::tkdnd::xdnd::_normalise_data";
constexpr const char* urilist = "text/uri-list";

// The URI list is split as tkdnd splits it (at white space, after CR LF became LF). Host
// names compare without regard to case; Tcl may give this machine's full domain name where
// file managers use the short one, so its first label counts as well. Everything that is no
// file URI with a host passes unchanged, and tkdnd's own decoding runs on the result.
constexpr const char* localhosts = R"tcl(
namespace eval ::gyrexrollgui {}
rename ::tkdnd::xdnd::_normalise_data ::gyrexrollgui::tkdndnormalise
proc ::gyrexrollgui::localfileuris {data} {
  set own [string tolower [info hostname]]
  set local [list localhost $own [lindex [split $own .] 0]]
  set kept {}
  foreach uri [split [string trim [string map {\r\n \n} $data]]] {
    if {[regexp {^file://([^/]+)(/.*)?$} $uri -> host path]} {
      if {[string tolower $host] ni $local} continue
      set uri file://$path
    }
    lappend kept $uri
  }
  return [join $kept \r\n]
}
proc ::tkdnd::xdnd::_normalise_data {type data} {
  if {[string match text/uri-list* $type]} {
    set data [::gyrexrollgui::localfileuris $data]
  }
  return [::gyrexrollgui::tkdndnormalise $type $data]
}
)tcl";

bool hostsright(Tcl_Interp* interp) {
  return tclcall(interp, {normalise, urilist, "file://localhost/tmp/a.png\r\n"}) == "/tmp/a.png" &&
         tclcall(interp, {normalise, urilist, "file://elsewhere.invalid/tmp/a.png\r\n"}).empty();
}

void evaluate(Tcl_Interp* interp, const char* script) {
  if (Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL) != TCL_OK) {
    throw tclerror(Tcl_GetStringResult(interp));
  }
}

bool exists(Tcl_Interp* interp, const char* command) {
  return !tclcall(interp, {"info", "commands", command}).empty();
}

}  // namespace

void repairtkdnd(Tcl_Interp* interp) {
  if (exists(interp, "::tkdnd::urn_unquote") && !decodesright(interp)) {
    evaluate(interp, urnunquote);
    if (!decodesright(interp)) throw tclerror("tkdnd's file name decoding could not be mended");
  }
  if (exists(interp, normalise) && !hostsright(interp)) {
    evaluate(interp, localhosts);
    if (!hostsright(interp)) throw tclerror("tkdnd's file host decoding could not be mended");
  }
}

}  // namespace gyrexrollgui
