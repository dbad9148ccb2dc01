// gyrexroll: turns one picture into a voxel model by revolving it about its left edge.
//  1. `mainfunc(picpath, voxpath, w1, d1, removehide, numrot, drotdeg)` reads the picture,
//     reduces it to at most 255 colours, extrudes its first `w1` columns (all when w1 <= 0)
//     into a slab `d1` voxels thick, copies the slab at `numrot` angles of `drotdeg` degrees,
//     and writes a MagicaVoxel VOX file (version 150) at `voxpath`.
//  2. It returns `voxpath` unchanged, or throws an exception derived from std::exception whose
//     what() says which step failed and why. A failed call leaves any earlier file at
//     `voxpath` exactly as it was.
//  3. Paths are UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

namespace gyrexroll {

std::string mainfunc(const std::string& picpath, const std::string& voxpath, std::int64_t w1,
                     std::int64_t d1, bool removehide, std::int64_t numrot, double drotdeg);

}  // namespace gyrexroll
