#include "xerrors.h"

#include <tk.h>

namespace gyrexrollgui {

namespace {

// 0: handled (ignored); anything else passes the error on along Tk's chain. Makes no X
// request, as an X error handler must not.
int foreignwindowerror(ClientData, XErrorEvent* error) {
  if (error->error_code != BadWindow && error->error_code != BadDrawable) return 1;
  if (Tk_IdToWindow(error->display, static_cast<Window>(error->resourceid)) != nullptr) return 1;
  return 0;
}

}  // namespace

void ignoreforeignwindowerrors(Tcl_Interp* interp) {
  Tk_CreateErrorHandler(Tk_Display(Tk_MainWindow(interp)), -1, -1, -1, foreignwindowerror,
                        nullptr);
}

}  // namespace gyrexrollgui
