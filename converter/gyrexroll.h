// gyrexroll: turns one picture into a voxel model by revolving it about its left edge.
//  1. `mainfunc(picpath, voxpath, w1, d1, removehide, numrot, drotdeg)` reads the picture,
//     reduces it to at most 255 colours, extrudes its first `w1` columns (all when w1 <= 0)
//     into a slab `d1` voxels thick, copies the slab at `numrot` angles of `drotdeg` degrees,
//     and writes a MagicaVoxel VOX file (version 150) at `voxpath`.
//  2. It returns `voxpath` unchanged, or throws an exception derived from std::exception whose
//     what() says which step failed and why. A failed call leaves any earlier file at
//     `voxpath` exactly as it was (only a failed flush of the folder, after the new file took
//     its name, is reported with the new file in place).
//  3. `voxpath` may name a new file or an ordinary one, directly or through links; anything
//     else (a folder, FIFO, device or socket, a link to nothing) is refused untouched.
//  4. Paths are UTF-8 text; a path holding a NUL character is refused.
#pragma once

#include <cstdint>
#include <string>

namespace gyrexroll {

std::string mainfunc(const std::string& picpath, const std::string& voxpath, std::int64_t w1,
                     std::int64_t d1, bool removehide, std::int64_t numrot, double drotdeg);

}  // namespace gyrexroll
