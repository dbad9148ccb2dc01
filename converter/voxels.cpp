// Voxel extraction: the solid cells of the finished grid, in scan order, with their box.
#include "convstate.h"

#include "converror.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

namespace gyrexroll {

void convstate::voxmake(const sweepgrid& ck3d, std::int64_t xlen, std::int64_t ylen,
                        std::int64_t zlen) {
  std::array<bool, 256> solid{};
  for (std::size_t cid = 0; cid <= colindex.size() && cid < solid.size(); ++cid) {
    solid[cid] = geta(static_cast<std::int64_t>(cid)) > limitalpha;
  }

  // Only held columns can hold a solid cell; the rest of the grid is empty.
  const std::vector<sweepgrid::colpos> held = ck3d.heldcolumns();

  // The box first, column by column, from each column's first and last solid row. It is the
  // box of the solid cells: a solid cell at the end of an axis has a cell that is not solid
  // (or the grid's edge) beyond it, so it is never hidden.
  std::int64_t bminx = 99999999, bminy = 99999999, bminz = 99999999;
  std::int64_t bmaxx = 0, bmaxy = 0, bmaxz = 0;
  bool anysolid = false;
  for (const sweepgrid::colpos& p : held) {
    const std::uint8_t* rows = ck3d.column(p.page, p.column);
    std::int64_t top = 0, bottom = ylen - 1;
    while (top < ylen && !solid[rows[top]]) ++top;
    if (top == ylen) continue;
    while (!solid[rows[bottom]]) --bottom;
    anysolid = true;
    const std::int64_t x1 = p.column, y1 = (zlen - 1) - p.page;
    bminx = std::min(bminx, x1);
    bmaxx = std::max(bmaxx, x1);
    bminy = std::min(bminy, y1);
    bmaxy = std::max(bmaxy, y1);
    bminz = std::min(bminz, (ylen - 1) - bottom);
    bmaxz = std::max(bmaxz, (ylen - 1) - top);
  }
  minx = bminx, miny = bminy, minz = bminz, maxx = bmaxx, maxy = bmaxy, maxz = bmaxz;
  // A model longer than 256 on some axis has places that do not fit a byte, and the writer
  // could not encode them: the list is then only scanned for the first such voxel, whose
  // axis the error names, as the writer would.
  const bool toolong = anysolid && (maxx - minx > 255 || maxy - miny > 255 || maxz - minz > 255);
  // Room for every cell of the held columns; the part that stays unwritten costs no memory.
  const std::uint64_t most = toolong ? 0 : held.size() * static_cast<std::uint64_t>(ylen);
  mem.need(most * sizeof(vtxrec));
  vtx00.recs.resize(static_cast<std::size_t>(most));
  vtx00.ox = minx, vtx00.oy = miny, vtx00.oz = minz;
  vtxrec* out = vtx00.recs.data();
  auto keep = [&](std::int64_t x1, std::int64_t y1, std::int64_t z1, std::uint8_t cid) {
    if (toolong) {
      const std::int64_t dx = x1 - minx, dy = y1 - miny, dz = z1 - minz;
      if (dx > 255 || dy > 255 || dz > 255) {
        throw converror(toolongtext(dx > 255   ? 'x'
                                    : dy > 255 ? 'y'
                                               : 'z',
                                    maxx - minx + 1, maxy - miny + 1, maxz - minz + 1));
      }
      return;
    }
    *out++ = {static_cast<std::uint8_t>(x1 - minx), static_cast<std::uint8_t>(y1 - miny),
              static_cast<std::uint8_t>(z1 - minz), cid};
  };

  // The grid's columns lie scattered in memory, so each page is first copied row by row into
  // a block of its own (its held columns only, ascending): the scan then reads in order. The
  // removal test also needs the pages on either side, so three such blocks are kept.
  struct pageblock {
    std::int64_t z = -1;              // page, -1 when the block holds none
    std::vector<std::int64_t> xs;     // its held columns, ascending
    std::vector<std::uint8_t> cells;  // row y, position j at y * xs.size() + j
  };
  std::vector<const std::uint8_t*> columns;
  auto fill = [&](pageblock& b, std::size_t first, std::size_t last) {
    b.z = held[first].page;
    const std::size_t n = last - first;
    b.xs.resize(n);
    b.cells.resize(n * static_cast<std::size_t>(ylen));
    columns.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      const std::int64_t x = held[first + j].column;
      b.xs[j] = x;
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

  // The position of column x in block b, -1 when b does not hold it.
  auto position = [](const pageblock& b, std::int64_t x) -> std::int64_t {
    auto it = std::lower_bound(b.xs.begin(), b.xs.end(), x);
    return it != b.xs.end() && *it == x ? it - b.xs.begin() : -1;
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
  mem.need(3 * widest * (static_cast<std::uint64_t>(ylen) + sizeof(std::int64_t)));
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
    const std::int64_t* xs = here.xs.data();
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
      const bool sides = j > 0 && xs[j - 1] == x - 1 && j + 1 < n && xs[j + 1] == x + 1;
      const std::int64_t jb = position(before, x), ja = position(after, x);
      if (!sides || jb < 0 || ja < 0) continue;
      hideable[j] = 1;
      besidebefore[j] = static_cast<std::uint32_t>(jb);
      besideafter[j] = static_cast<std::uint32_t>(ja);
    }
    const std::int64_t y1 = (zlen - 1) - z;

    for (std::int64_t y = 0; y < ylen; ++y) {
      const std::int64_t z1 = (ylen - 1) - y;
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
        keep(xs[j], y1, z1, cid);
      }
    }
  }
  vtx00.recs.resize(static_cast<std::size_t>(out - vtx00.recs.data()));
}

voxellist convstate::minusmin(voxellist vtx, std::int64_t minx, std::int64_t miny,
                              std::int64_t minz) {
  // The list is handed over and moved where it lies, so the voxels are held only once. Its
  // origin moves by the minima; the records move only when that leaves the origin off 0
  // (never for the list of voxmake, whose origin is its box minimum).
  const std::int64_t dx = vtx.ox - minx, dy = vtx.oy - miny, dz = vtx.oz - minz;
  if (dx != 0 || dy != 0 || dz != 0) {
    for (vtxrec& r : vtx.recs) {
      r.x = static_cast<std::uint8_t>(r.x + dx);
      r.y = static_cast<std::uint8_t>(r.y + dy);
      r.z = static_cast<std::uint8_t>(r.z + dz);
    }
  }
  vtx.ox = vtx.oy = vtx.oz = 0;
  return vtx;
}

std::string toolongtext(char axis, std::int64_t sizex, std::int64_t sizey, std::int64_t sizez) {
  const std::int64_t size = axis == 'x' ? sizex : axis == 'y' ? sizey : sizez;
  const char* word = axis == 'x' ? "wide" : axis == 'y' ? "deep" : "high";
  return "model is " + std::to_string(size) + " voxels " + word + "; a VOX model holds at most 256";
}

}  // namespace gyrexroll
