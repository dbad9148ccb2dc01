// Voxel extraction: the solid cells of the finished grid, in scan order, with their box.
#include "convstate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace gyrexroll {

void convstate::voxmake(const sweepgrid& ck3d, std::int64_t xlen, std::int64_t ylen,
                        std::int64_t zlen) {
  std::array<bool, 256> solid{};
  for (std::size_t cid = 0; cid <= colindex.size() && cid < solid.size(); ++cid) {
    solid[cid] = geta(static_cast<std::int64_t>(cid)) > limitalpha;
  }

  // Only held columns can hold a solid cell; the rest of the grid is empty. The list can hold
  // at most every cell of them; that room is reserved once (pages not written to cost no
  // memory).
  const std::vector<sweepgrid::colpos> held = ck3d.heldcolumns();
  const std::uint64_t most = held.size() * static_cast<std::uint64_t>(ylen);
  mem.need(most * sizeof(vtxrec));
  vtx00.resize(static_cast<std::size_t>(most));
  vtxrec* out = vtx00.data();
  std::int64_t bminx = 99999999, bminy = 99999999, bminz = 99999999;
  std::int64_t bmaxx = 0, bmaxy = 0, bmaxz = 0;

  // The grid's columns lie scattered in memory, so each page is first copied row by row into
  // a block of its own (its held columns only, ascending): the scan then reads in order. The
  // removal test also needs the pages on either side, so three such blocks are kept.
  struct pageblock {
    std::int64_t z = -1;              // page, -1 when the block holds none
    std::vector<std::uint16_t> xs;    // its held columns, ascending
    std::vector<std::int32_t> slot;   // column -> position in xs, -1 when not held
    std::vector<std::uint8_t> cells;  // row y, position j at y * xs.size() + j
  };
  std::vector<const std::uint8_t*> columns;
  auto fill = [&](pageblock& b, std::size_t first, std::size_t last) {
    b.z = held[first].page;
    const std::size_t n = last - first;
    b.xs.resize(n);
    b.slot.assign(static_cast<std::size_t>(xlen), -1);
    b.cells.resize(n * static_cast<std::size_t>(ylen));
    columns.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      const std::int64_t x = held[first + j].column;
      b.xs[j] = static_cast<std::uint16_t>(x);
      b.slot[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(j);
      columns[j] = ck3d.column(b.z, x);
    }
    // Eight rows at a time: one 8-byte read from each column, spread over eight rows of the
    // block. Reading the columns a byte at a time across the page would miss the cache.
    std::uint8_t* cells = b.cells.data();
    std::int64_t y = 0;
    for (; y + 8 <= ylen; y += 8) {
      std::uint8_t* out = cells + static_cast<std::size_t>(y) * n;
      for (std::size_t j = 0; j < n; ++j) {
        std::uint64_t eight;
        std::memcpy(&eight, columns[j] + y, sizeof eight);
        for (std::size_t r = 0; r < 8; ++r)
          out[r * n + j] = static_cast<std::uint8_t>(eight >> (8 * r));
      }
    }
    for (; y < ylen; ++y) {
      std::uint8_t* out = cells + static_cast<std::size_t>(y) * n;
      for (std::size_t j = 0; j < n; ++j) out[j] = columns[j][y];
    }
  };

  // The pages that hold columns: [start, end) ranges of `held`.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t first = 0; first < held.size();) {
    std::size_t last = first;
    while (last < held.size() && held[last].page == held[first].page) ++last;
    spans.emplace_back(first, last);
    first = last;
  }
  std::size_t widest = 0;
  for (const auto& [first, last] : spans) widest = std::max(widest, last - first);
  mem.need(3 * (widest * static_cast<std::uint64_t>(ylen) + 4 * static_cast<std::uint64_t>(xlen)));
  pageblock before, here, after;
  std::vector<std::uint8_t> hideable;
  std::vector<std::uint32_t> besidebefore, besideafter;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    // Slide the blocks: the page above becomes `before`, `after` is filled anew.
    std::swap(before, here);
    if (after.z >= 0 && after.z == held[spans[k].first].page) {
      std::swap(here, after);
    } else {
      fill(here, spans[k].first, spans[k].second);
    }
    after.z = -1;
    if (removehide && k + 1 < spans.size() && held[spans[k + 1].first].page == here.z + 1) {
      fill(after, spans[k + 1].first, spans[k + 1].second);
    }
    const std::int64_t z = here.z;
    const std::size_t n = here.xs.size();
    const std::uint16_t* xs = here.xs.data();
    // The removal test is pure, so its conditions may be sorted by cost: per column, what
    // does not depend on the row (the column's bounds, a held neighbour on each side and on
    // the pages before and after), and per cell the row bounds and six solid tests.
    hideable.assign(n, 0);
    besidebefore.assign(n, 0);
    besideafter.assign(n, 0);
    const bool pagesheld = removehide && z > 0 && z < zlen - 1 && before.z == z - 1 &&
                           after.z >= 0 && after.z == z + 1;
    for (std::size_t j = 0; pagesheld && j < n; ++j) {
      const std::int64_t x = xs[j];
      if (x <= 0 || x >= xlen - 1) continue;
      const std::int32_t jb = before.slot[static_cast<std::size_t>(x)];
      const std::int32_t ja = after.slot[static_cast<std::size_t>(x)];
      const bool sides = j > 0 && xs[j - 1] == x - 1 && j + 1 < n && xs[j + 1] == x + 1;
      if (!sides || jb < 0 || ja < 0) continue;
      hideable[j] = 1;
      besidebefore[j] = static_cast<std::uint32_t>(jb);
      besideafter[j] = static_cast<std::uint32_t>(ja);
    }
    const auto y1 = static_cast<std::uint16_t>((zlen - 1) - z);
    const vtxrec* out0 = out;

    for (std::int64_t y = 0; y < ylen; ++y) {
      const auto z1 = static_cast<std::uint16_t>((ylen - 1) - y);
      const std::size_t at = static_cast<std::size_t>(y) * n;
      const std::uint8_t* row = here.cells.data() + at;
      const bool rowinner = y > 0 && y < ylen - 1;
      const std::uint8_t* up = rowinner ? row - n : nullptr;
      const std::uint8_t* down = rowinner ? row + n : nullptr;
      const std::uint8_t* rowbefore =
          pagesheld ? before.cells.data() + static_cast<std::size_t>(y) * before.xs.size()
                    : nullptr;
      const std::uint8_t* rowafter =
          pagesheld ? after.cells.data() + static_cast<std::size_t>(y) * after.xs.size() : nullptr;
      vtxrec* const rowstart = out;
      for (std::size_t j = 0; j < n; ++j) {
        // The solid test.
        const std::uint8_t cid = row[j];
        if (!solid[cid]) continue;
        // The removal test: an inner cell whose six face neighbours are all solid is left
        // out.
        if (rowinner && hideable[j] && solid[rowbefore[besidebefore[j]]] &&
            solid[rowafter[besideafter[j]]] && solid[up[j]] && solid[down[j]] &&
            solid[row[j - 1]] && solid[row[j + 1]]) {
          continue;
        }
        *out++ = {xs[j], y1, z1, cid};
      }
      // The box: columns ascend within a row, so its first and last voxel bound x.
      if (out > rowstart) {
        if (bminx > rowstart->x) bminx = rowstart->x;
        if (bmaxx < (out - 1)->x) bmaxx = (out - 1)->x;
        if (bminz > z1) bminz = z1;
        if (bmaxz < z1) bmaxz = z1;
      }
    }
    if (out > out0) {
      if (bminy > y1) bminy = y1;
      if (bmaxy < y1) bmaxy = y1;
    }
  }
  vtx00.resize(static_cast<std::size_t>(out - vtx00.data()));
  minx = bminx, miny = bminy, minz = bminz, maxx = bmaxx, maxy = bmaxy, maxz = bmaxz;
}

voxellist convstate::minusmin(voxellist vtx, std::int64_t minx, std::int64_t miny,
                              std::int64_t minz) {
  // The list is handed over and moved where it lies, so the voxels are held only once. No
  // place is below its minimum, so one 64-bit subtraction moves x, y and z of a record at
  // once without a borrow crossing from one field into the next.
  static_assert(sizeof(vtxrec) == 8 && offsetof(vtxrec, y) == 2 && offsetof(vtxrec, z) == 4);
  const std::uint64_t shift = static_cast<std::uint64_t>(minx & 0xFFFF) |
                              static_cast<std::uint64_t>(miny & 0xFFFF) << 16 |
                              static_cast<std::uint64_t>(minz & 0xFFFF) << 32;
  for (vtxrec& r : vtx) {
    std::uint64_t packed;
    std::memcpy(&packed, &r, sizeof packed);
    packed -= shift;
    std::memcpy(&r, &packed, sizeof packed);
  }
  return vtx;
}

}  // namespace gyrexroll
