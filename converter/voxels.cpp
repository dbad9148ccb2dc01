// Voxel extraction: the solid cells of the finished grid, in scan order, with their box.
#include "convstate.h"

#include "converror.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

namespace gyrexroll {

namespace {

// One round of transpose64: swaps, in every block of 2s x 2s bits, its off-diagonal s x s
// quarters (the bits of m being the low quarter of each 2s bits).
template <int s>
void swapquarters(std::uint64_t* a, std::uint64_t m) {
  for (int k0 = 0; k0 < 64; k0 += 2 * s) {
    for (int k = k0; k < k0 + s; ++k) {
      const std::uint64_t t = ((a[k] >> s) ^ a[k + s]) & m;
      a[k] ^= t << s;
      a[k + s] ^= t;
    }
  }
}

// Transposes a 64 x 64 block of bits in place: afterwards bit i of a[y] is what bit y of a[i]
// was.
void transpose64(std::uint64_t* a) {
  swapquarters<32>(a, 0x00000000ffffffffu);
  swapquarters<16>(a, 0x0000ffff0000ffffu);
  swapquarters<8>(a, 0x00ff00ff00ff00ffu);
  swapquarters<4>(a, 0x0f0f0f0f0f0f0f0fu);
  swapquarters<2>(a, 0x3333333333333333u);
  swapquarters<1>(a, 0x5555555555555555u);
}

}  // namespace

void convstate::voxmake(const sweepgrid& ck3d, std::int64_t xlen, std::int64_t ylen,
                        std::int64_t zlen) {
  std::array<bool, 256> solid{};
  for (std::size_t cid = 0; cid <= colindex.size() && cid < solid.size(); ++cid) {
    solid[cid] = geta(static_cast<std::int64_t>(cid)) > limitalpha;
  }

  // Only held columns can hold a solid cell; the rest of the grid is empty. The scan works on
  // bit masks: each held column becomes `nwords` words of its solid rows, row y at bit y % 64
  // of word y / 64, and the removal test is a few word operations per 64 rows.
  // The list of held columns, and the keys it is sorted from while it is made.
  mem.need(std::uint64_t{ck3d.heldcount()} * (sizeof(sweepgrid::colpos) + sizeof(std::uint64_t)),
           "the list of the grid's columns");
  const std::vector<sweepgrid::colpos> held = ck3d.heldcolumns();
  const std::size_t ncols = held.size();
  const std::size_t nwords = static_cast<std::size_t>((ylen + 63) / 64);
  // Per held column: its masks, its rows, its place in a record and, for the removal test,
  // its four neighbours' masks.
  mem.need(ncols * (nwords * sizeof(std::uint64_t) + sizeof(std::uint8_t*) + sizeof(std::uint32_t) +
                    (removehide ? 4 * sizeof(std::uint64_t*) : 0)),
           "the voxel scan's masks");
  // The scan's buffers for one page, sized by the page with the most held columns: 64 rows
  // of colour indices per column, and one kept mask per column in groups of 64.
  std::size_t widestpage = 0;
  for (std::size_t first = 0, j = 1; j <= ncols; ++j) {
    if (j < ncols && held[j].page == held[first].page) continue;
    widestpage = std::max(widestpage, j - first);
    first = j;
  }
  mem.need(std::uint64_t{widestpage} * 64 + (std::uint64_t{widestpage} + 63) / 64 * 64 * 8,
           "the voxel scan's page buffers");
  // When every colour is solid (the grid holds only indices of the table), solid means not 0,
  // and eight rows are tested at once: the top bit of each byte of v | (low seven bits + 0x7f)
  // is set when the byte is not 0, and the multiplication gathers those eight bits in order.
  bool allsolid = std::endian::native == std::endian::little;
  for (std::size_t cid = 1; cid <= colindex.size() && cid < solid.size(); ++cid)
    allsolid = allsolid && solid[cid];
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fu, gather = 0x0102040810204080u;
  std::vector<const std::uint8_t*> rows(ncols);
  std::vector<std::uint64_t> bits(ncols * nwords);
  for (std::size_t j = 0; j < ncols; ++j) {
    rows[j] = ck3d.column(held[j].page, held[j].column);
    for (std::size_t w = 0; w < nwords; ++w) {
      const std::uint8_t* r = rows[j] + 64 * w;
      const std::size_t n = std::min<std::size_t>(64, static_cast<std::size_t>(ylen) - 64 * w);
      std::uint64_t word = 0;
      std::size_t b = 0;
      for (; allsolid && b + 8 <= n; b += 8) {
        std::uint64_t v;
        std::memcpy(&v, r + b, sizeof v);
        const std::uint64_t nonzero = (((v & low7) + low7) | v) & ~low7;
        word |= ((nonzero >> 7) * gather >> 56) << b;
      }
      for (; b < n; ++b) word |= std::uint64_t{solid[r[b]]} << b;
      bits[j * nwords + w] = word;
    }
  }

  // For the removal test, the masks of the four columns beside each held inner column: on
  // the pages before and after it and in the columns before and after it. All null when one
  // of them is not held, as an empty column hides nothing; so are those of the outer layer.
  // Held columns ascend by page, then column, and so do the places looked for: a cursor
  // that only moves forward finds each.
  std::vector<std::array<const std::uint64_t*, 4>> around(removehide ? ncols : 0);
  auto key = [&](std::int64_t page, std::int64_t column) { return page * xlen + column; };
  auto maskat = [&](std::size_t& cursor, std::int64_t k) -> const std::uint64_t* {
    while (cursor < ncols && key(held[cursor].page, held[cursor].column) < k) ++cursor;
    if (cursor == ncols || key(held[cursor].page, held[cursor].column) != k) return nullptr;
    return &bits[cursor * nwords];
  };
  std::size_t before = 0, after = 0;
  for (std::size_t j = 0; j < around.size(); ++j) {
    const std::int64_t z = held[j].page, x = held[j].column;
    if (z <= 0 || z >= zlen - 1 || x <= 0 || x >= xlen - 1) continue;
    const std::uint64_t* b = maskat(before, key(z - 1, x));
    const std::uint64_t* a = maskat(after, key(z + 1, x));
    const bool sides = j > 0 && held[j - 1].page == z && held[j - 1].column == x - 1 &&
                       j + 1 < ncols && held[j + 1].page == z && held[j + 1].column == x + 1;
    if (b && a && sides) around[j] = {b, a, &bits[(j - 1) * nwords], &bits[(j + 1) * nwords]};
  }

  // The kept rows of column j among rows 64 w to 64 w + 63: its solid rows less the hidden
  // ones, those whose rows above and below and four neighbours are solid too. Rows 0 and
  // ylen - 1 have a row beyond the grid, which counts as not solid, so they are never hidden.
  auto kept = [&](std::size_t j, std::size_t w) -> std::uint64_t {
    const std::uint64_t* s = &bits[j * nwords];
    if (!removehide || around[j][0] == nullptr) return s[w];
    const std::uint64_t above = s[w] << 1 | (w > 0 ? s[w - 1] >> 63 : 0);
    const std::uint64_t below = s[w] >> 1 | (w + 1 < nwords ? s[w + 1] << 63 : 0);
    const std::array<const std::uint64_t*, 4>& a = around[j];
    return s[w] & ~(above & below & a[0][w] & a[1][w] & a[2][w] & a[3][w]);
  };

  // The box first, column by column, from each column's first and last kept row; and the
  // number of kept cells, the length of the list.
  std::int64_t bminx = 99999999, bminy = 99999999, bminz = 99999999;
  std::int64_t bmaxx = 0, bmaxy = 0, bmaxz = 0;
  std::uint64_t count = 0;
  for (std::size_t j = 0; j < ncols; ++j) {
    std::int64_t top = -1, bottom = -1;
    for (std::size_t w = 0; w < nwords; ++w) {
      const std::uint64_t k = kept(j, w);
      if (k == 0) continue;
      if (top < 0) top = static_cast<std::int64_t>(64 * w) + std::countr_zero(k);
      bottom = static_cast<std::int64_t>(64 * w) + 63 - std::countl_zero(k);
      count += static_cast<std::uint64_t>(std::popcount(k));
    }
    if (top < 0) continue;
    const std::int64_t x1 = held[j].column, y1 = (zlen - 1) - held[j].page;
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
  const bool toolong = count > 0 && (maxx - minx > 255 || maxy - miny > 255 || maxz - minz > 255);
  const std::uint64_t most = toolong ? 0 : count;
  mem.need(most * sizeof(vtxrec), "the voxel list");
  vtx00.recs.resize(static_cast<std::size_t>(most));
  vtx00.ox = minx, vtx00.oy = miny, vtx00.oz = minz;

  // Then the list in scan order, page by page: keep(j, y1, y, cid) for each kept cell, row y
  // of held column j, whose page gives y1. A page's held columns (ascending) are taken 64 rows
  // at a time in groups of 64: each group's kept masks are transposed into one mask per row,
  // whose set bits are the kept cells of that row, columns ascending. The colour indices of
  // those 64 rows are first copied side by side, so the scan reads them from one small block.
  auto scan = [&](auto&& keep) {
    std::vector<std::uint64_t> block;
    std::vector<std::uint8_t> cids;
    for (std::size_t first = 0; first < ncols;) {
      std::size_t last = first;
      while (last < ncols && held[last].page == held[first].page) ++last;
      const std::size_t groups = (last - first + 63) / 64;
      block.assign(groups * 64, 0);
      cids.resize((last - first) * 64);
      std::uint64_t* rowbits = block.data();
      const std::int64_t y1 = (zlen - 1) - held[first].page;
      for (std::size_t w = 0; w < nwords; ++w) {
        const std::size_t n = std::min<std::size_t>(64, static_cast<std::size_t>(ylen) - 64 * w);
        for (std::size_t j = first; j < last; ++j)
          std::memcpy(&cids[(j - first) * 64], rows[j] + 64 * w, n);
        for (std::size_t g = 0; g < groups; ++g) {
          std::uint64_t any = 0;
          for (std::size_t i = 0, j = first + 64 * g; i < 64; ++i, ++j) {
            rowbits[64 * g + i] = j < last ? kept(j, w) : 0;
            any |= rowbits[64 * g + i];
          }
          if (any != 0) transpose64(rowbits + 64 * g);
        }
        for (std::size_t r = 0; r < n; ++r) {
          for (std::size_t g = 0; g < groups; ++g) {
            for (std::uint64_t m = rowbits[64 * g + r]; m != 0; m &= m - 1) {
              const std::size_t i = 64 * g + static_cast<std::size_t>(std::countr_zero(m));
              keep(first + i, y1, 64 * w + r, cids[64 * i + r]);
            }
          }
        }
      }
      first = last;
    }
  };
  vtxrec* out = vtx00.recs.data();
  if (toolong) {
    scan([&](std::size_t j, std::int64_t y1, std::size_t y, std::uint8_t) {
      const std::int64_t dx = held[j].column - bminx, dy = y1 - bminy,
                         dz = (ylen - 1) - static_cast<std::int64_t>(y) - bminz;
      if (dx > 255 || dy > 255 || dz > 255) {
        throw converror(toolongtext(dx > 255   ? 'x'
                                    : dy > 255 ? 'y'
                                               : 'z',
                                    bmaxx - bminx + 1, bmaxy - bminy + 1, bmaxz - bminz + 1));
      }
    });
  } else {
    // Every place fits a byte. A record is put together as one 32-bit word, from its column's
    // part and its row's part, and stored whole.
    auto word = [](vtxrec r) { return std::bit_cast<std::uint32_t>(r); };
    constexpr int cidshift = std::countr_zero(std::bit_cast<std::uint32_t>(vtxrec{0, 0, 0, 1}));
    std::vector<std::uint32_t> xparts(ncols);
    for (std::size_t j = 0; j < ncols; ++j)
      xparts[j] = word({static_cast<std::uint8_t>(held[j].column - bminx), 0, 0, 0});
    const std::uint32_t* const xpart = xparts.data();
    const std::int64_t top = (ylen - 1) - bminz;
    scan([xpart, top, bminy, word, out](std::size_t j, std::int64_t y1, std::size_t y,
                                        std::uint8_t cid) mutable {
      const std::uint32_t rowpart =
          word({0, static_cast<std::uint8_t>(y1 - bminy),
                static_cast<std::uint8_t>(top - static_cast<std::int64_t>(y)), 0});
      const std::uint32_t rec = xpart[j] | rowpart | std::uint32_t{cid} << cidshift;
      std::memcpy(out++, &rec, sizeof rec);
    });
    out += count;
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
