// Voxel extraction: the solid cells of the finished grid, in scan order, with their box.
#include "convstate.h"

#include <algorithm>
#include <array>

namespace gyrexroll {

void convstate::voxmake(const sweepgrid& ck3d, std::int64_t xlen, std::int64_t ylen,
                        std::int64_t zlen) {
  std::array<bool, 256> solid{};
  for (std::size_t cid = 0; cid <= colindex.size() && cid < solid.size(); ++cid) {
    solid[cid] = geta(static_cast<std::int64_t>(cid)) > limitalpha;
  }
  auto solidat = [&](const std::uint8_t* column, std::int64_t y) {
    return column != nullptr && solid[column[y]];
  };

  // Only held columns can hold a solid cell. Scan them page by page, each page row by row,
  // each row by ascending column: the order of the full scan with the empty columns left out.
  const std::vector<sweepgrid::colpos> held = ck3d.heldcolumns();
  struct pagecolumn {
    std::int64_t x;
    const std::uint8_t* rows;
    const std::uint8_t* zminus;  // neighbours, nullptr when empty or outside
    const std::uint8_t* zplus;
    const std::uint8_t* xminus;
    const std::uint8_t* xplus;
  };
  std::vector<pagecolumn> page;

  // Runs the scan once, calling keep(x1, y1, z1, cid) for every kept cell in order.
  auto scan = [&](auto&& keep) {
    for (std::size_t first = 0; first < held.size();) {
      const std::int64_t z = held[first].page;
      std::size_t last = first;
      page.clear();
      for (; last < held.size() && held[last].page == z; ++last) {
        const std::int64_t x = held[last].column;
        page.push_back({x, ck3d.column(z, x), z > 0 ? ck3d.column(z - 1, x) : nullptr,
                        z < zlen - 1 ? ck3d.column(z + 1, x) : nullptr,
                        x > 0 ? ck3d.column(z, x - 1) : nullptr,
                        x < xlen - 1 ? ck3d.column(z, x + 1) : nullptr});
      }
      first = last;
      for (std::int64_t y = 0; y < ylen; ++y) {
        for (const pagecolumn& pc : page) {
          const std::uint8_t cid = pc.rows[y];
          if (!solid[cid]) continue;
          const std::int64_t x = pc.x;
          bool addflag = true;
          if (removehide && x > 0 && y > 0 && z > 0 && x < xlen - 1 && y < ylen - 1 &&
              z < zlen - 1) {
            if (solidat(pc.zminus, y) && solidat(pc.zplus, y) && solidat(pc.rows, y - 1) &&
                solidat(pc.rows, y + 1) && solidat(pc.xminus, y) && solidat(pc.xplus, y)) {
              addflag = false;
            }
          }
          if (addflag) keep(x, (zlen - 1) - z, (ylen - 1) - y, cid);
        }
      }
    }
  };

  // First pass: the box and the count, so that the list is allocated once at its size.
  minx = miny = minz = 99999999;
  maxx = maxy = maxz = 0;
  std::size_t count = 0;
  scan([&](std::int64_t x1, std::int64_t y1, std::int64_t z1, std::uint8_t) {
    if (minx > x1) minx = x1;
    if (miny > y1) miny = y1;
    if (minz > z1) minz = z1;
    if (maxx < x1) maxx = x1;
    if (maxy < y1) maxy = y1;
    if (maxz < z1) maxz = z1;
    ++count;
  });
  mem.need(count * sizeof(vtxrec));
  vtx00.clear();
  vtx00.reserve(count);
  scan([&](std::int64_t x1, std::int64_t y1, std::int64_t z1, std::uint8_t cid) {
    vtx00.push_back({static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1),
                     static_cast<std::int32_t>(z1), cid});
  });
}

std::vector<vtxrec> convstate::minusmin(std::vector<vtxrec> vtx, std::int64_t minx,
                                        std::int64_t miny, std::int64_t minz) {
  // The list is handed over and moved where it lies, so the voxels are held only once.
  for (vtxrec& r : vtx) {
    r.x = static_cast<std::int32_t>(r.x - minx);
    r.y = static_cast<std::int32_t>(r.y - miny);
    r.z = static_cast<std::int32_t>(r.z - minz);
  }
  return vtx;
}

}  // namespace gyrexroll
