// The fast-octree colour reduction: at most 255 RGBA colours, pixel for pixel the result of
// the reference imaging library (its quantize(255, FASTOCTREE) followed by a conversion back
// to RGBA).
#pragma once

#include <cstdint>
#include <vector>

namespace gyrexroll {

// Reduces `rgba` (r g b a per pixel, rows one after another; its size a multiple of 4) in
// place: every pixel takes the four values of the palette entry it is given. Fully
// transparent pixels keep alpha 0 but take the r, g, b of their entry.
void quantizefastoctree(std::vector<std::uint8_t>& rgba);

}  // namespace gyrexroll
