// Filling a Tk photo image from RGBA pixels.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <string>

namespace gyrexrollgui {

// Makes the photo image `name` when it does not exist, then stores `rgba` (width * height
// pixels, r g b a, top row first) in it as its whole picture. SET, not OVERLAY: every pixel,
// alpha included, goes in as it is, so what stands behind shows where it is transparent.
void putrgbaphoto(Tcl_Interp* interp, const std::string& name, const std::uint8_t* rgba,
                  int width, int height);

}  // namespace gyrexrollgui
