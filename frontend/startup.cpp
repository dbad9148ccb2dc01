// Start-up of the window: module values, tkdnd, icon, title, size, the seventeen controls with
// their bindings and defaults; and the whole program around it.
#include "gyrexrollgui.h"

#include "base64.h"
#include "dpi.h"
#include "gyrexicon.h"
#include "modalbox.h"
#include "photo.h"
#include "picread.h"
#include "tclcall.h"
#include "tkdndrepair.h"
#include "xerrors.h"

#include <tk.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gyrexrollgui {

modulevalues& module() {
  static modulevalues values;
  return values;
}

namespace {

// The icon: the embedded ICO file, decoded into the photo image imgphotoicon (kept until the
// program ends) and set on the root window alone.
void seticon(Tcl_Interp* interp) {
  const std::vector<std::uint8_t> icofile = base64decode(gyrexicon::geticondata());
  const picread::rgbaimage imgicon = picread::decodepicture(icofile);
  putrgbaphoto(interp, names::imgphotoicon, imgicon.rgba.data(),
               static_cast<int>(imgicon.width), static_cast<int>(imgicon.height));
  tclcall(interp, {"wm", "iconphoto", names::root, names::imgphotoicon});
}

void loadtkdnd(Tcl_Interp* interp) {
  try {
    tclcall(interp, {"lappend", "::auto_path", GYREX_TKDND_DIR});
    tclcall(interp, {"package", "require", "tkdnd"});
  } catch (const tclerror&) {
    throw std::runtime_error("Unable to load tkdnd library.");
  }
  repairtkdnd(interp);  // dropped names beyond ASCII arrive intact
}

// Every control is packed and then placed: placing takes it from the packer, so only the
// fixed layout shows.
void packplace(Tcl_Interp* interp, const std::string& control, int x, int y) {
  tclcall(interp, {"pack", control});
  tclcall(interp, {"place", control, "-x", x, "-y", y});
}

void makecontrols(Tcl_Interp* interp) {
  using namespace names;
  tclcall(interp, {"entry", txtbox1, "-width", 44, "-bd", 2, "-relief", "sunken"});
  packplace(interp, txtbox1, 30, 25);
  registerdroptarget(interp, txtbox1);

  tclcall(interp, {"button", btnfile1, "-text", "...", "-width", 4});
  tclcall(interp, {"bind", btnfile1, "<Button-1>", "filedlg1"});
  packplace(interp, btnfile1, 770, 20);

  tclcall(interp, {"button", btnreload1, "-text", "reload", "-width", 7});
  tclcall(interp, {"bind", btnreload1, "<Button-1>", "reloadfunc1"});
  packplace(interp, btnreload1, 880, 20);

  tclcall(interp, {"labelframe", labelframe, "-text", "", "-labelanchor", "n", "-width", 960,
                   "-height", 90});
  tclcall(interp, {"pack", "propagate", labelframe, "false"});
  packplace(interp, labelframe, 30, 105);

  tclcall(interp, {"labelframe", labelframe1, "-text", "", "-labelanchor", "n", "-width", 400,
                   "-height", 400});
  tclcall(interp, {"pack", "propagate", labelframe1, "false"});
  packplace(interp, labelframe1, 100, 300);
  registerdroptarget(interp, labelframe1);

  tclcall(interp, {"button", btnrun, "-text", "convert vox file"});
  tclcall(interp, {"bind", btnrun, "<Button-1>", "convertvox"});
  packplace(interp, btnrun, 740, 110);

  tclcall(interp, {"label", lbl1, "-text", "width1", "-justify", "right", "-width", 10});
  packplace(interp, lbl1, 50, 220);

  tclcall(interp, {"entry", txtbox1w1, "-width", 6, "-bd", 2, "-relief", "sunken"});
  tclcall(interp, {"bind", txtbox1w1, "<KeyPress>", "setwidth1"});
  packplace(interp, txtbox1w1, 220, 220);

  tclcall(interp, {"label", lbl11, "-text", "[Enter]", "-justify", "left"});
  packplace(interp, lbl11, 340, 220);

  tclcall(interp, {"label", lbld1, "-text", "d1", "-justify", "right"});
  packplace(interp, lbld1, 50, 120);

  tclcall(interp, {"entry", txtboxd1, "-width", 4, "-bd", 2, "-relief", "sunken"});
  packplace(interp, txtboxd1, 100, 120);
  settext(interp, txtboxd1, "3");

  tclcall(interp, {"set", blnhide, "0"});

  tclcall(interp, {"checkbutton", ckrm, "-variable", blnhide, "-text", "remove hide"});
  packplace(interp, ckrm, 200, 120);

  tclcall(interp, {"label", lblrot1, "-text", "rot1", "-justify", "right"});
  packplace(interp, lblrot1, 410, 120);

  tclcall(interp, {"entry", txtboxrot1, "-width", 4, "-bd", 2, "-relief", "sunken"});
  packplace(interp, txtboxrot1, 480, 120);
  settext(interp, txtboxrot1, "45");

  tclcall(interp, {"label", lbln1x, "-text", "x", "-justify", "right"});
  packplace(interp, lbln1x, 580, 120);

  tclcall(interp, {"label", lbln1, "-text", "n1", "-justify", "right"});
  packplace(interp, lbln1, 620, 120);

  tclcall(interp, {"entry", txtboxn1, "-width", 4, "-bd", 2, "-relief", "sunken"});
  packplace(interp, txtboxn1, 660, 120);
  settext(interp, txtboxn1, "8");
}

// The press handler of a button. When it opened a box or dialog, the box took the release
// of the mouse button, and Tk's class binding, which runs after this handler, would leave the
// button drawn sunken: the missed release is sent to the button once the press is handled.
// It only restores the button (the buttons carry no -command).
tclhandler onpress(const std::string& button, void (*handler)()) {
  return [button, handler](int, Tcl_Obj* const*) {
    const std::uint64_t before = modalsopened();
    const auto release = [&] {
      if (modalsopened() == before) return;
      Tcl_Obj* words[4] = {Tcl_NewStringObj("event", -1), Tcl_NewStringObj("generate", -1),
                           Tcl_NewStringObj(button.c_str(), -1),
                           Tcl_NewStringObj("<ButtonRelease-1>", -1)};
      tclcall(module().interp, {"after", "idle", Tcl_NewListObj(4, words)});
    };
    try {
      handler();
    } catch (...) {
      release();
      throw;
    }
    release();
  };
}

void registerhandlers(Tcl_Interp* interp) {
  registercommand(interp, "filedlg1", onpress(names::btnfile1, filedlg1));
  registercommand(interp, "reloadfunc1", onpress(names::btnreload1, reloadfunc1));
  registercommand(interp, "setwidth1", [](int, Tcl_Obj* const*) { setwidth1(); });
  registercommand(interp, "convertvox", onpress(names::btnrun, convertvox));
  registerresultcommand(interp, "drop1", [](int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) throw std::invalid_argument("drop1 takes the drop data");
    return drop1(objv[0]);
  });
  registercommand(interp, "takedrop", [](int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) throw std::invalid_argument("takedrop takes one path");
    takedrop(tclutf8(objv[0]));
  });
  registerresultcommand(interp, "dropposition",
                        [](int, Tcl_Obj* const*) { return dropposition(); });
}

// Errors raised in Tcl code outside our handlers (tkdnd's, for one) go to the error output,
// instead of Tk's "Application Error" dialog.
int reporterror(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc >= 2) {
    Tcl_Obj* report = objv[1];
    if (objc >= 3) {
      Tcl_Obj* key = Tcl_NewStringObj("-errorinfo", -1);
      Tcl_IncrRefCount(key);
      Tcl_Obj* info = nullptr;
      if (Tcl_DictObjGet(nullptr, objv[2], key, &info) == TCL_OK && info != nullptr) {
        report = info;
      }
      Tcl_DecrRefCount(key);
    }
    std::cerr << tclutf8(report) << '\n';
  }
  Tcl_ResetResult(interp);
  return TCL_OK;
}

}  // namespace

void startup(Tcl_Interp* interp) {
  modulevalues& values = module();
  values = modulevalues{};
  values.interp = interp;

  ignoreforeignwindowerrors(interp);
  Tcl_CreateObjCommand(interp, "reporterror", reporterror, nullptr, nullptr);
  tclcall(interp, {"interp", "bgerror", "", "reporterror"});
  registerhandlers(interp);

  // Withdrawn until the controls stand: registering a drop target maps the window at once,
  // and a start-up that fails must show no window.
  tclcall(interp, {"wm", "withdraw", names::root});
  loadtkdnd(interp);
  seticon(interp);
  tclcall(interp, {"wm", "title", names::root, "Zad avezedev urevo va zoz"});
  tclcall(interp, {"wm", "geometry", names::root, "1024x800"});
  makecontrols(interp);
  tclcall(interp, {"wm", "deiconify", names::root});
}

int runprogram(int argc, char** argv) {
  try {
    setdpiaware();  // before any window exists
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  Tcl_FindExecutable(argc > 0 ? argv[0] : nullptr);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    std::cerr << Tcl_GetStringResult(interp) << '\n';
    Tcl_DeleteInterp(interp);
    return 1;
  }
  try {
    startup(interp);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    Tcl_DeleteInterp(interp);
    return 1;
  }
  Tk_MainLoop();  // returns once the window is closed
  Tcl_DeleteInterp(interp);
  return 0;
}

}  // namespace gyrexrollgui
