// Picture choice: the open-file dialog behind "..." (`filedlg1`) and a drop of files on the
// path field, the preview area or the preview (`drop1`). Both remember the picture's folder
// for the next dialog, put the path into the path field and reload the preview.
#include "gyrexrollgui.h"

#include "modalbox.h"
#include "tclcall.h"
#include "textrules.h"

#include <string>

namespace gyrexrollgui {

namespace {

constexpr const char* refused = "refuse_drop";

void takepath(const std::string& path) {
  modulevalues& values = module();
  values.dir1 = folderpart(path);
  settext(values.interp, names::txtbox1, path);
  reload1();
}

// The dialog's one file type, {{png file} *.png}.
Tcl_Obj* pngfiletype() {
  Tcl_Obj* entry[2] = {Tcl_NewStringObj("png file", -1), Tcl_NewStringObj("*.png", -1)};
  Tcl_Obj* one = Tcl_NewListObj(2, entry);
  return Tcl_NewListObj(1, &one);
}

}  // namespace

void filedlg1() {
  Tcl_Interp* interp = module().interp;
  const std::string fname = runmodal(
      interp, {"tk_getOpenFile", "-filetypes", pngfiletype(), "-initialdir", module().dir1});
  if (fname.empty()) return;  // cancelled
  takepath(fname);
}

// The drop data is tkdnd's Tcl list of the dropped paths. It is split as a list, nothing
// evaluated, and its first path is taken: a path with a blank arrives whole, and of several
// files the first one is previewed. A drop while a box is open would run the preview inside
// that box's wait, and the preview's own box would answer it.
std::string drop1(Tcl_Obj* data) {
  if (modalopen()) return refused;
  Tcl_Interp* interp = module().interp;
  int count = 0;
  Tcl_Obj** paths = nullptr;
  if (Tcl_ListObjGetElements(interp, data, &count, &paths) != TCL_OK) {
    throw tclerror(Tcl_GetStringResult(interp));
  }
  if (count == 0) return refused;
  // The path travels as a word of its own; the command is never parsed from text.
  Tcl_Obj* words[2] = {Tcl_NewStringObj("takedrop", -1), paths[0]};
  tclcall(interp, {"after", "idle", Tcl_NewListObj(2, words)});
  return "";
}

void takedrop(const std::string& path) {
  if (modalopen()) return;
  takepath(path);
}

std::string dropposition() { return modalopen() ? refused : "copy"; }

void registerdroptarget(Tcl_Interp* interp, const std::string& control) {
  tclcall(interp, {"tkdnd::drop_target", "register", control, "DND_Files"});
  // tkdnd puts the list-quoted drop data in place of %D: one argument, never script.
  tclcall(interp, {"bind", control, "<<Drop>>", "drop1 %D"});
  tclcall(interp, {"bind", control, "<<DropPosition>>", "dropposition"});
}

}  // namespace gyrexrollgui
