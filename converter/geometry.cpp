// Sweep grid and rotated copies: the slab on the axis, and the slab written again turned by
// one angle per copy.
#include "convstate.h"

#include "converror.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace gyrexroll {

namespace {

// getzx with the sine and cosine of the angle already taken (the same for every store of a
// copy). Each product and sum is its own double operation in the bracketed order.
std::pair<std::int64_t, std::int64_t> turnpoint(double x, double z, std::int64_t w, double s,
                                                double c) {
  double z2 = ((x * s) + (z * c)) + static_cast<double>(w);
  double x2 = ((x * c) - (z * s)) + static_cast<double>(w);
  // Never turn a value that is not finite into an integer.
  if (!std::isfinite(z2) || !std::isfinite(x2)) {
    throw converror(
        "cannot turn the slab: the angle of a copy is not a finite number "
        "(drotdeg must be a number)");
  }
  // Truncation toward zero, as the integer conversion does.
  return {static_cast<std::int64_t>(z2), static_cast<std::int64_t>(x2)};
}

std::string degtext(double deg) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", deg);
  return text;
}

}  // namespace

sweepgrid convstate::imgcenter(const picread::rgbaimage& img2d, std::int64_t xlen,
                               std::int64_t ylen, std::int64_t vergewidth) {
  const std::int64_t w = xlen, h = ylen;
  sweepgrid grid(2 * w, h, 2 * w, &mem);
  const std::int64_t v2 = vergewidth / 2;  // truncated toward zero
  // The slab's layers z with -v2 <= z < -v2 + d, cut to the grid's layers -W .. W-1.
  const std::int64_t zfirst = std::max(-w, -v2);
  const std::int64_t zlast = std::min(w - 1, -v2 + vergewidth - 1);
  if (zfirst > zlast) return grid;

  // The whole slab is announced to the memory rule before any of its columns is made.
  grid.makeroom(static_cast<std::uint64_t>(zlast - zfirst + 1) * static_cast<std::uint64_t>(w));
  // The colour index of every pixel, stored as the grid stores it: one column of rows per
  // picture column. Every slab layer holds the same columns.
  mem.need(static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h), "the slab's colours");
  std::vector<std::uint8_t> indexcols(static_cast<std::size_t>(w * h));
  for (std::int64_t y = 0; y < h; ++y) {
    const std::uint8_t* row = img2d.rgba.data() + static_cast<std::size_t>(y * w * 4);
    for (std::int64_t x = 0; x < w; ++x) {
      indexcols[static_cast<std::size_t>(x * h + y)] =
          static_cast<std::uint8_t>(getcolindex(tocol(row + x * 4)));
    }
  }
  for (std::int64_t z = zfirst; z <= zlast; ++z) {
    for (std::int64_t x = 0; x < w; ++x) {
      std::memcpy(grid.makecolumn(z + w, x + w), indexcols.data() + x * h,
                  static_cast<std::size_t>(h));
    }
  }
  return grid;
}

std::pair<std::int64_t, std::int64_t> convstate::getzx(double x, double z, std::int64_t w,
                                                       double rad) {
  return turnpoint(x, z, w, std::sin(rad), std::cos(rad));
}

void convstate::imgrot(sweepgrid& imgc, std::int64_t w, std::int64_t h, std::int64_t vergewidth,
                       double rad) const {
  (void)h;  // rows never mix: every store moves all h rows of a column at once
  const std::int64_t v2 = vergewidth / 2;
  const std::int64_t v21 = 2 * v2 < vergewidth ? v2 + 1 : v2;
  const double s = std::sin(rad);
  const double c = std::cos(rad);

  // Grid addressing: 0 .. n-1 as they are, -n .. -1 counted from the far end, others fail.
  auto address = [&](std::int64_t t, std::int64_t n, const char* kind) {
    if (t >= 0 && t < n) return t;
    if (t >= -n && t < 0) return t + n;
    throw converror("the slab is too thick for the picture: the copy at " + degtext(deg) +
                    " degrees reaches " + kind + " " + std::to_string(t) + ", outside the grid's " +
                    kind + "s 0 to " + std::to_string(n - 1) + " (d1 is " +
                    std::to_string(vergewidth) + ", the used width " + std::to_string(w) + ")");
  };
  auto store = [&](std::int64_t z1, std::int64_t x1, std::pair<std::int64_t, std::int64_t> to) {
    std::int64_t frompage = address(z1, imgc.zlen, "page");
    std::int64_t fromcol = address(x1, imgc.xlen, "column");
    std::int64_t topage = address(to.first, imgc.zlen, "page");
    std::int64_t tocol = address(to.second, imgc.xlen, "column");
    imgc.copycolumn(frompage, fromcol, topage, tocol);
  };

  // A copy can make at most three new columns per slab cell; that room is announced to the
  // memory rule before the first store. (A slab deeper than the grid, d > 2W, fails on its
  // first source outside the grid instead.)
  if (v21 > -v2 && v21 <= w) {
    imgc.makeroom(3 * static_cast<std::uint64_t>(v21 + v2) * static_cast<std::uint64_t>(w));
  }

  // Layers outermost, picture columns innermost, three stores per slab cell in this order.
  // Each store sees every store before it, so the order is part of the result. The row loop
  // of the slab cells sits inside each store: it only reorders stores of different rows.
  for (std::int64_t z = -v2; z < v21; ++z) {
    const double zd = static_cast<double>(z);
    for (std::int64_t x = 0; x < w; ++x) {
      const double xd = static_cast<double>(x);
      const std::int64_t z1 = z + w;
      const std::int64_t x1 = w + x;
      store(z1, x1, turnpoint(xd, zd, w, s, c));
      store(z1, x1, turnpoint(xd - 0.5, zd, w, s, c));  // half a column toward -x
      store(z1, x1, turnpoint(xd, zd - 0.5, w, s, c));  // half a layer toward -z
    }
  }
}

}  // namespace gyrexroll
