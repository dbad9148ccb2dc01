// VOX file writer: the whole file (MagicaVoxel VOX, version 150: MAIN, SIZE, XYZI, RGBA) is
// assembled in memory, so every failure that depends on the model comes before the file is
// touched.
#include "convstate.h"

#include "converror.h"
#include "filewrite.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>

namespace gyrexroll {

namespace {

constexpr std::int64_t maxu32 = 0xFFFFFFFFll;

}  // namespace

void convstate::bytes16(bytebuf& buf, char t, std::int64_t n) {
  if (t == 'I') {
    if (n < 0 || n > maxu32) {
      throw converror("the value " + std::to_string(n) + " does not fit in 4 bytes");
    }
    for (int i = 0; i < 4; ++i) buf.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  } else {
    if (n < 0 || n > 255) {
      throw converror("the value " + std::to_string(n) + " does not fit in a byte");
    }
    buf.push_back(static_cast<std::uint8_t>(n));
  }
}

std::array<std::uint8_t, 4> convstate::tobary(char c1, char c2, char c3, char c4) {
  return {static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c2),
          static_cast<std::uint8_t>(c3), static_cast<std::uint8_t>(c4)};
}

std::array<std::uint8_t, 12> convstate::tobary2(std::int64_t numb, char c1, char c2, char c3,
                                                char c4) {
  bytebuf sizes;
  bytes16(sizes, 'I', numb);
  bytes16(sizes, 'I', 0);
  std::array<std::uint8_t, 4> id = tobary(c1, c2, c3, c4);
  std::array<std::uint8_t, 12> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = id[i];
  for (std::size_t i = 0; i < 8; ++i) out[4 + i] = sizes[i];
  return out;
}

void convstate::voxwrite(const std::string& voxpath) {
  const std::int64_t n = numvoxels;
  // The file is held in memory in three pieces: `buf` up to the voxels, the voxel list
  // itself (its records are laid out as the file's), and `tail` from the palette on.
  bytebuf buf, tail;
  buf.reserve(60);
  tail.reserve(1036);
  auto put = [&](const auto& bytes) { buf.insert(buf.end(), bytes.begin(), bytes.end()); };

  // 1. File id and version.
  put(tobary('V', 'O', 'X', ' '));
  bytes16(buf, 'I', 150);
  // 2. MAIN: no content of its own; its children are the bytes from offset 20 to the end.
  const std::int64_t m = 36 + 4 * n + 4 + 4 + 8 + 1024;
  if (m > maxu32) {
    throw converror("model has " + std::to_string(n) + " voxels, more than a VOX file can hold");
  }
  put(tobary('M', 'A', 'I', 'N'));
  bytes16(buf, 'I', 0);
  bytes16(buf, 'I', m);
  // 3. SIZE. An empty list leaves the box at its start values, so its sizes are negative.
  if (sizex < 0 || sizey < 0 || sizez < 0) {
    throw converror("no voxels: every used pixel has an alpha of 31 or less, or d1 is 0 or less");
  }
  put(tobary2(12, 'S', 'I', 'Z', 'E'));
  for (std::int64_t size : {sizex, sizey, sizez}) {
    if (size > maxu32) {
      throw converror("model is " + std::to_string(size) +
                      " voxels long; a VOX model holds at most 256");
    }
    bytes16(buf, 'I', size);
  }
  // 4. XYZI header and count.
  put(tobary2(4 * n + 4, 'X', 'Y', 'Z', 'I'));
  bytes16(buf, 'I', numvoxels);
  // 5. The records in list order, each field one byte: the records are laid out as the file
  //    lays out voxels, so the list itself is written. After the shift every place lies below the
  //    model's size, so only a model longer than 256 on some axis could not be encoded
  //    (voxmake already refuses such a model, naming the axis of its first voxel outside).
  if (sizex > 256 || sizey > 256 || sizez > 256) {
    throw converror(toolongtext(sizex > 256 ? 'x' : sizey > 256 ? 'y' : 'z', sizex, sizey, sizez));
  }
  static_assert(sizeof(vtxrec) == 4 && offsetof(vtxrec, y) == 1 && offsetof(vtxrec, z) == 2 &&
                offsetof(vtxrec, cid) == 3);
  const std::span<const std::uint8_t> voxels(reinterpret_cast<const std::uint8_t*>(vtx.recs.data()),
                                             4 * vtx.size());
  // 6-7. RGBA: entry i holds colour index i + 1, so entry 255 always stays 0, 0, 0, 0.
  const auto rgbahead = tobary2(1024, 'R', 'G', 'B', 'A');
  tail.insert(tail.end(), rgbahead.begin(), rgbahead.end());
  for (std::int64_t i = 0; i < 256; ++i) {
    colrgba c = i < static_cast<std::int64_t>(colindex.size()) ? getrgba(i + 1) : colrgba{};
    bytes16(tail, 'B', c.r);
    bytes16(tail, 'B', c.g);
    bytes16(tail, 'B', c.b);
    bytes16(tail, 'B', c.a);
  }
  // 8. Only now is the file touched.
  writefilesafely(voxpath, {{buf.data(), buf.size()}, voxels, {tail.data(), tail.size()}});
}

}  // namespace gyrexroll
