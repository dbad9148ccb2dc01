// The conversion command: the press handler of "convert vox file".
#include "gyrexrollgui.h"

#include "gyrexroll.h"
#include "mainfuncseam.h"
#include "modalbox.h"
#include "tclcall.h"
#include "textrules.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace gyrexrollgui {

namespace {

mainfunctype& mainentry() {
  static mainfunctype entry;
  return entry;
}

// A field's integer; an empty field gives `empty`. A text that does not convert ends the run.
std::int64_t integerfield(const std::string& text, std::int64_t empty, const char* field) {
  if (text.empty()) return empty;
  std::optional<std::int64_t> value = texttointeger(text);
  if (!value) throw std::runtime_error(std::string(field) + ": not an integer: " + text);
  return *value;
}

// True when a file or folder of that name exists (links followed); false when the file
// system cannot report its status for any reason.
bool pathexists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  const std::filesystem::path fspath(std::u8string(path.begin(), path.end()));
  return std::filesystem::exists(std::filesystem::status(fspath, error));
}

}  // namespace

void setmainfunc(mainfunctype entry) { mainentry() = std::move(entry); }

void convertvox() {
  Tcl_Interp* interp = module().interp;

  // The fields, in this order; the first one that does not convert ends the run.
  const std::int64_t w1 = integerfield(entrytext(interp, names::txtbox1w1), 0, "width1");
  const std::string fname1 = entrytext(interp, names::txtbox1);
  const std::int64_t d1 = integerfield(entrytext(interp, names::txtboxd1), 3, "d1");
  int removehide = 0;
  {
    Tcl_Obj* value = tclcallobj(interp, {"set", names::blnhide});
    const int code = Tcl_GetBooleanFromObj(interp, value, &removehide);
    Tcl_DecrRefCount(value);
    if (code != TCL_OK) throw tclerror(Tcl_GetStringResult(interp));
  }
  // n1 counts the orientations, the unturned one included. n1 at the lowest 64-bit value
  // has no numrot in 64 bits and is taken as a text that does not convert.
  std::int64_t numrot = 0;
  const std::string numrotstr = entrytext(interp, names::txtboxn1);
  if (!numrotstr.empty()) {
    const std::int64_t n1 = integerfield(numrotstr, 0, "n1");
    if (n1 == std::numeric_limits<std::int64_t>::min()) {
      throw std::runtime_error("n1: out of range: " + numrotstr);
    }
    numrot = n1 - 1;
  }
  double drotdeg = 45;
  const std::string drotdegstr = entrytext(interp, names::txtboxrot1);
  if (!drotdegstr.empty()) {
    std::optional<double> value = texttoreal(drotdegstr);
    if (!value) throw std::runtime_error("rot1: not a number: " + drotdegstr);
    drotdeg = *value;
  }

  // Output path: the first candidate that does not exist, or the one the user lets us
  // replace. Numbered names are always made from the unnumbered one (b_1, b_2, never b_1_2).
  // The candidate lies in the folder that the picture's path names (voxcandidate).
  const std::string dirname = folderpart(fname1);
  const std::string picname0 = namewithoutext(fname1);
  std::string picname1 = picname0;
  std::string voxpath;
  for (std::uint64_t no = 0;;) {
    voxpath = voxcandidate(dirname, picname1);
    if (!pathexists(voxpath)) break;
    const std::string confirm =
        runmodal(interp, {"tk_messageBox", "-title", "waring", "-message",
                          "overwrite? " + voxpath, "-icon", "question", "-type", "yesnocancel"});
    if (confirm == "yes") break;
    // Only No tries the next name; Cancel, a closed box and any other answer (an answer that
    // another box took over) end the run without converting.
    if (confirm != "no") return;
    ++no;
    picname1 = picname0 + "_" + std::to_string(no);
  }

  const std::string& picpath = fname1;
  voxpath = mainentry() ? mainentry()(picpath, voxpath, w1, d1, removehide != 0, numrot, drotdeg)
                        : gyrexroll::mainfunc(picpath, voxpath, w1, d1, removehide != 0, numrot,
                                              drotdeg);
  runmodal(interp, {"tk_messageBox", "-title", "convert", "-message", "done " + voxpath, "-icon",
                    "info", "-type", "ok"});
}

}  // namespace gyrexrollgui
