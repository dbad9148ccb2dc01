// gyrexrollgui: the window of the tool. Start-up builds the root window with its seventeen
// controls; everything after that happens in the handlers declared here, which share the
// module values below.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gyrexrollgui {

// Tk path names of the window and its controls.
namespace names {
inline const std::string root = ".";
inline const std::string txtbox1 = ".txtbox1";        // path field
inline const std::string btnfile1 = ".btnfile1";      // "..."
inline const std::string btnreload1 = ".btnreload1";  // "reload"
inline const std::string labelframe = ".labelframe";  // frame around the parameter row
inline const std::string labelframe1 = ".labelframe1";  // preview area
inline const std::string btnrun = ".btnrun";          // "convert vox file"
inline const std::string lbl1 = ".lbl1";
inline const std::string txtbox1w1 = ".txtbox1w1";    // width1 field
inline const std::string lbl11 = ".lbl11";
inline const std::string lbld1 = ".lbld1";
inline const std::string txtboxd1 = ".txtboxd1";      // d1 field
inline const std::string ckrm = ".ckrm";              // "remove hide"
inline const std::string lblrot1 = ".lblrot1";
inline const std::string txtboxrot1 = ".txtboxrot1";  // rot1 field
inline const std::string lbln1x = ".lbln1x";
inline const std::string lbln1 = ".lbln1";
inline const std::string txtboxn1 = ".txtboxn1";      // n1 field
inline const std::string blnhide = "::blnhide";       // the check box's boolean variable
inline const std::string canvas1 = ".canvas1";        // preview canvas, when there is one
inline const std::string imgphoto1 = "imgphoto1";     // preview photo image, when there is one
inline const std::string imgphotoicon = "imgphotoicon";
}  // namespace names

// The module values that the handlers share.
struct modulevalues {
  Tcl_Interp* interp = nullptr;
  std::string fname1;          // path the preview last opened
  std::string dir1;            // folder where the open-file dialog starts
  bool canvas1 = false;        // a preview canvas stands (names::canvas1)
  bool imgphoto1 = false;      // a preview photo image exists (names::imgphoto1)
};
modulevalues& module();

// Start-up steps 2 to 7 on an interpreter whose Tk is initialised: module values, tkdnd,
// icon, title, size, controls and bindings. Throws on failure ("Unable to load tkdnd
// library." when tkdnd cannot be loaded).
void startup(Tcl_Interp* interp);
// The whole program: DPI awareness, Tcl/Tk, start-up, main loop. Returns the exit code.
int runprogram(int argc, char** argv);

// Handlers (bound to the controls by start-up).
void filedlg1();
// A drop: returns tkdnd's answer, "refuse_drop" when the drop changes nothing (a box or
// dialog is open, or no file was dropped), else empty. The path is taken once the drop has
// been answered (`takedrop`, run when the window is idle), so that the drag source is not
// kept waiting while a box that the preview opens is open.
std::string drop1(Tcl_Obj* data);
// The second half of a drop: folder, path field and preview, as the dialog's answer takes
// them; nothing changes when a box or dialog has opened since the drop.
void takedrop(const std::string& path);
// tkdnd's answer to a drag over a drop target: "refuse_drop" while a box or dialog is open
// (as on any place that is no drop target), else "copy".
std::string dropposition();
// Registers `control` as a drop target for files, with `drop1` and `dropposition` bound.
void registerdroptarget(Tcl_Interp* interp, const std::string& control);
void reloadfunc1();
void setwidth1();
void convertvox();

// The preview. Result when the new preview stands; nullopt when a size test refused the
// picture; throws when the picture cannot be read or the width1 text is no integer.
struct reloadresult {
  std::int64_t width, height, sw, sh;
};
std::optional<reloadresult> reload1();

}  // namespace gyrexrollgui
