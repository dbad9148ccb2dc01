/*
 * Finds the named photo, creating it through Tcl only when the lookup fails, then hands Tk a block
 * describing the caller's pixels; failures leave as tclerror.
 */
#include "photo.h"

#include "tclcall.h"

#include <tk.h>

namespace gyrexrollgui {

void putrgbaphoto(Tcl_Interp* interp, const std::string& name, const std::uint8_t* rgba,
                  int width, int height) {
  Tk_PhotoHandle photo = Tk_FindPhoto(interp, name.c_str());
  if (photo == nullptr) {
    tclcall(interp, {"image", "create", "photo", name});
    photo = Tk_FindPhoto(interp, name.c_str());
    if (photo == nullptr) throw tclerror("no photo image " + name);
  }
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(rgba);
  block.width = width;
  block.height = height;
  // Rows follow each other without padding: 100 pixels make a pitch of 400 bytes.
  block.pitch = width * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  // The size comes first because storing a block can enlarge a photo but never shrinks it.
  if (Tk_PhotoSetSize(interp, photo, width, height) != TCL_OK ||
      Tk_PhotoPutBlock(interp, photo, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) !=
          TCL_OK) {
    throw tclerror(Tcl_GetStringResult(interp));
  }
}

}  // namespace gyrexrollgui
