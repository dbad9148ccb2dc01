// The fast-octree colour reduction: at most 255 RGBA colours, pixel for pixel the result of
// the reference imaging library.
#pragma once

#include <cstdint>
#include <vector>

namespace gyrexroll {

// Reduces `rgba` (r g b a per pixel) in place: every pixel takes the four values of the
// palette entry it is given.
void quantizefastoctree(std::vector<std::uint8_t>& rgba);

}  // namespace gyrexroll
