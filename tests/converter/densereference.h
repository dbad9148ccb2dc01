// densereference: the conversion after the load, written literally for the tests: a dense grid
// of 2W x H x 2W cells and the loops exactly as the steps are written (every store of every
// row, the sine and cosine taken at every point). Slow, and obviously right.
#pragma once

#include "picread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace gyrexroll {

using bytes = std::vector<std::uint8_t>;

// convert runs the steps in order: cut, colour table, grid, turns, voxels, file bytes. wrapped is
// not reset, so it adds up over calls on the same object.
struct reference {
  std::int64_t wrapped = 0;  // stores that landed through a negative index

  bytes convert(const picread::rgbaimage& pic, std::int64_t w1, std::int64_t d1, bool removehide,
                std::int64_t numrot, double drotdeg) {
    // Cut.
    std::int64_t w0 = pic.width, h = pic.height;
    // A w1 of 0 or less, or not below the picture's width, keeps the full width.
    std::int64_t w = (w1 > 0 && w1 < w0) ? w1 : w0;
    // Rows stay w0 pixels long in memory, so the stride is the uncut width.
    auto pixel = [&](std::int64_t y, std::int64_t x) {
      const std::uint8_t* p = &pic.rgba[static_cast<std::size_t>((y * w0 + x) * 4)];
      return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    // Colour table.
    std::map<std::array<std::uint8_t, 4>, int> col;
    std::vector<std::array<std::uint8_t, 4>> colindex;
    for (std::int64_t y = 0; y < h; ++y)
      for (std::int64_t x = 0; x < w; ++x)
        if (!col.count(pixel(y, x))) {
          colindex.push_back(pixel(y, x));
          // The size after the push is the colour's number, so numbers start at 1 and 0 is left to
          // mean an empty cell.
          col[pixel(y, x)] = static_cast<int>(colindex.size());
        }
    // Grid, dense, [page][row][column].
    const std::int64_t n = 2 * w;
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(n * h * n), 0);
    auto cell = [&](std::int64_t p, std::int64_t y, std::int64_t x) -> std::uint8_t& {
      return grid[static_cast<std::size_t>((p * h + y) * n + x)];
    };
    // Half the depth, cut toward zero: d1 3 gives 1 and pages -1 to 1, d1 4 gives 2 and pages -2
    // to 1. With d1 0 or less no page passes the test below.
    std::int64_t v2 = static_cast<std::int64_t>(std::trunc(static_cast<double>(d1) / 2));
    for (std::int64_t z = -w; z < w; ++z)
      for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = -w; x < w; ++x)
          cell(z + w, y, x + w) = (z >= -v2 && z < -v2 + d1 && x >= 0)
                                      ? static_cast<std::uint8_t>(col[pixel(y, x)])
                                      : 0;
    // Maps -n to -1 onto the upper end, so with n 2 an index of -1 becomes 1; anything further out
    // throws. Page and column count separately in wrapped, so one store can add 2, and loads pass
    // through here too.
    auto address = [&](std::int64_t i) {
      if (i >= 0 && i < n) return i;
      if (i >= -n && i < 0) {
        ++wrapped;
        return i + n;
      }
      throw std::out_of_range("index");
    };
    auto getzx = [&](double x, double z, double rad) {
      double s = std::sin(rad), c = std::cos(rad);
      double z2 = ((x * s) + (z * c)) + static_cast<double>(w);
      double x2 = ((x * c) - (z * s)) + static_cast<double>(w);
      // Converting a NaN or infinity to an integer is undefined, hence this check first. The cast
      // then cuts toward zero, so -0.5 gives 0 and does not wrap.
      if (!std::isfinite(z2) || !std::isfinite(x2)) throw std::domain_error("angle");
      return std::pair<std::int64_t, std::int64_t>(static_cast<std::int64_t>(z2),
                                                   static_cast<std::int64_t>(x2));
    };
    for (std::int64_t i = 0; i < numrot; ++i) {
      double deg = drotdeg * static_cast<double>(i + 1);
      // The short pi affects results: at 90 degrees the cosine is about 0.0000003, so for w 1, x
      // -0.5, z 0 the column is just under 1 and is cut to 0, where a closer pi would give 1.
      double rad = (deg / 180.0) * 3.141592;
      // An odd depth has one page more from 0 upwards: d1 3 ends at page 1, and so does d1 4,
      // which starts one page earlier.
      std::int64_t v21 = 2 * v2 < d1 ? v2 + 1 : v2;
      for (std::int64_t z = -v2; z < v21; ++z)
        for (std::int64_t y = 0; y < h; ++y)
          for (std::int64_t x = 0; x < w; ++x) {
            std::int64_t z1 = z + w, x1 = w + x;
            auto t1 = getzx(static_cast<double>(x), static_cast<double>(z), rad);
            // The source cell is read again before each of the three stores, because a store may
            // land on it. Later points and turns likewise read what earlier stores left.
            std::uint8_t v = cell(address(z1), y, address(x1));
            cell(address(t1.first), y, address(t1.second)) = v;
            auto t2 = getzx(static_cast<double>(x) - 0.5, static_cast<double>(z), rad);
            v = cell(address(z1), y, address(x1));
            cell(address(t2.first), y, address(t2.second)) = v;
            auto t3 = getzx(static_cast<double>(x), static_cast<double>(z) - 0.5, rad);
            v = cell(address(z1), y, address(x1));
            cell(address(t3.first), y, address(t3.second)) = v;
          }
    }
    // Voxels.
    auto solid = [&](std::int64_t p, std::int64_t y, std::int64_t x) {
      std::uint8_t c = cell(p, y, x);
      return c != 0 && colindex[c - 1][3] > 31;
    };
    // With no solid cell these stay as they are, the sizes come out negative and u32 throws.
    std::int64_t minx = 99999999, miny = 99999999, minz = 99999999, maxx = 0, maxy = 0, maxz = 0;
    std::vector<std::array<std::int64_t, 4>> vtx;
    for (std::int64_t z = 0; z < n; ++z)
      for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < n; ++x) {
          if (!solid(z, y, x)) continue;
          bool addflag = true;
          // Only a cell with six solid neighbours is dropped; one on the grid's edge stays. The
          // test reads the grid, so dropping a voxel does not expose its neighbours.
          if (removehide && x > 0 && y > 0 && z > 0 && x < n - 1 && y < h - 1 && z < n - 1 &&
              solid(z - 1, y, x) && solid(z + 1, y, x) && solid(z, y - 1, x) &&
              solid(z, y + 1, x) && solid(z, y, x - 1) && solid(z, y, x + 1))
            addflag = false;
          if (!addflag) continue;
          // Picture rows run downwards and become the model's height, so the top row gets h - 1;
          // pages, reversed, become its y.
          std::int64_t x1 = x, y1 = (n - 1) - z, z1 = (h - 1) - y;
          minx = std::min(minx, x1), miny = std::min(miny, y1), minz = std::min(minz, z1);
          maxx = std::max(maxx, x1), maxy = std::max(maxy, y1), maxz = std::max(maxz, z1);
          vtx.push_back({x1, y1, z1, cell(z, y, x)});
        }
    std::int64_t sizes[3] = {maxx - minx + 1, maxy - miny + 1, maxz - minz + 1};
    // File.
    bytes b;
    auto u32 = [&](std::int64_t v) {
      if (v < 0 || v > 0xFFFFFFFFll) throw std::out_of_range("u32");
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u8 = [&](std::int64_t v) {
      if (v < 0 || v > 255) throw std::out_of_range("u8");
      b.push_back(static_cast<std::uint8_t>(v));
    };
    auto id = [&](const char* s) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(s[i]));
    };
    std::int64_t nv = static_cast<std::int64_t>(vtx.size());
    // 1076 is the three chunks without voxels: SIZE 24, XYZI 16, RGBA 1036.
    id("VOX "), u32(150), id("MAIN"), u32(0), u32(1076 + 4 * nv);
    id("SIZE"), u32(12), u32(0), u32(sizes[0]), u32(sizes[1]), u32(sizes[2]);
    id("XYZI"), u32(4 * nv + 4), u32(0), u32(nv);
    for (auto& r : vtx) {
      // A place above 255 cannot be encoded: the model is longer than 256 on that axis.
      const char* word = r[0] - minx > 255   ? "wide"
                         : r[1] - miny > 255 ? "deep"
                         : r[2] - minz > 255 ? "high"
                                             : nullptr;
      if (word != nullptr) {
        const std::int64_t size = word[0] == 'w' ? sizes[0] : word[0] == 'd' ? sizes[1] : sizes[2];
        throw std::length_error("model is " + std::to_string(size) + " voxels " + word +
                                "; a VOX model holds at most 256");
      }
      u8(r[0] - minx), u8(r[1] - miny), u8(r[2] - minz), u8(r[3]);
    }
    id("RGBA"), u32(1024), u32(0);
    // Number c has its colour in entry c - 1; entries past the table are zero.
    for (std::size_t i = 0; i < 256; ++i)
      for (int k = 0; k < 4; ++k) u8(i < colindex.size() ? colindex[i][k] : 0);
    return b;
  }
};

}  // namespace gyrexroll
