#include "quantize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gyrexroll {

namespace {

constexpr int palettesize = 255;  // entries of the reduced palette
constexpr int finecells = 8192;   // 3 bits of r, 4 of g, 3 of b, 3 of a
constexpr int coarsecells = 256;  // 2 bits of each channel

// One cell of a colour cube. Counts and sums wrap (mod 2^32 and 2^64) when a coarse cell
// loses more than it holds: the reference does the same and its palette depends on it.
struct cubecell {
  std::uint32_t count = 0;
  std::array<std::uint64_t, 4> sum{};  // r, g, b, a
};

// A colour as one word: r in the low byte, then g, b, and a in the high byte. One load and
// one store per pixel keep the two passes over the picture fast.
using colourword = std::uint32_t;

colourword loadpixel(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    colourword w;
    std::memcpy(&w, p, 4);
    return w;
  } else {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<colourword>(p[3]) << 24);
  }
}

void storepixel(std::uint8_t* p, colourword w) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &w, 4);
  } else {
    p[0] = w & 0xff;
    p[1] = (w >> 8) & 0xff;
    p[2] = (w >> 16) & 0xff;
    p[3] = w >> 24;
  }
}

colourword makeword(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

// (r >> 5) * 1024 + (g >> 4) * 64 + (b >> 5) * 8 + (a >> 5)
int fineindex(colourword w) {
  return ((w >> 5) & 7) * 1024 + ((w >> 12) & 15) * 64 + ((w >> 21) & 7) * 8 + (w >> 29);
}

// (r >> 6) * 64 + (g >> 6) * 16 + (b >> 6) * 4 + (a >> 6)
int coarseindex(colourword w) {
  return ((w >> 6) & 3) * 64 + ((w >> 14) & 3) * 16 + ((w >> 22) & 3) * 4 + (w >> 30);
}

// A fine cell lies inside the coarse cell of the top two bits of each channel.
int coarseoffine(int f) {
  const int r = f >> 10, g = (f >> 6) & 15, b = (f >> 3) & 7, a = f & 7;
  return (r >> 1) * 64 + (g >> 2) * 16 + (b >> 1) * 4 + (a >> 1);
}

// The mean is taken in single precision, as the reference does: on large flat areas double
// precision or exact division give other colours (1,003,988 pixels of 77 average to 76).
// The quotient is truncated to a signed 32-bit integer and capped to 0 .. 255. A coarse cell
// whose sum has wrapped gives a quotient of 2^31 or more, which the reference's conversion
// turns into the lowest integer, hence 0, not 255.
std::uint32_t meanchannel(std::uint64_t sum, std::uint32_t count) {
  const float q = static_cast<float>(sum) / static_cast<float>(count);
  if (q >= 2147483648.0f) {
    return 0;
  }
  const std::int32_t t = static_cast<std::int32_t>(q);  // truncates toward zero
  return static_cast<std::uint32_t>(std::min<std::int32_t>(t, 255));
}

colourword meancolour(const cubecell& c) {
  if (c.count == 0) {
    return 0;
  }
  return makeword(meanchannel(c.sum[0], c.count), meanchannel(c.sum[1], c.count),
                  meanchannel(c.sum[2], c.count), meanchannel(c.sum[3], c.count));
}

void addto(cubecell& to, const cubecell& c) {
  to.count += c.count;
  for (int k = 0; k < 4; ++k) {
    to.sum[k] += c.sum[k];
  }
}

void subtract(cubecell& from, const cubecell& c) {
  from.count -= c.count;
  for (int k = 0; k < 4; ++k) {
    from.sum[k] -= c.sum[k];
  }
}

// Cell numbers ordered by count, descending, the count read as a signed 32-bit number; ties
// keep ascending cell order.
std::vector<std::uint16_t> sortbycount(const std::vector<cubecell>& cells) {
  auto signedcount = [&cells](std::uint16_t i) {
    return static_cast<std::int32_t>(cells[i].count);
  };
  // Empty cells keep their cell order between the positive and the negative counts, so only
  // the others need sorting; fine cubes are mostly empty.
  std::vector<std::uint16_t> order;
  std::vector<std::uint16_t> empty;
  order.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    (cells[i].count == 0 ? empty : order).push_back(static_cast<std::uint16_t>(i));
  }
  std::stable_sort(order.begin(), order.end(), [&](std::uint16_t x, std::uint16_t y) {
    return signedcount(x) > signedcount(y);
  });
  const auto firstnegative = std::partition_point(
      order.begin(), order.end(), [&](std::uint16_t i) { return signedcount(i) > 0; });
  order.insert(firstnegative, empty.begin(), empty.end());
  return order;
}

int countnonempty(const std::vector<cubecell>& cells) {
  return static_cast<int>(
      std::count_if(cells.begin(), cells.end(), [](const cubecell& c) { return c.count != 0; }));
}

}  // namespace

void quantizefastoctree(std::vector<std::uint8_t>& rgba) {
  const std::size_t npixels = rgba.size() / 4;
  std::uint8_t* const pixels = rgba.data();

  // Transparent pixels all take the r, g, b of the first transparent pixel, for the counting
  // and for the final look-up alike.
  std::vector<cubecell> fine(finecells);
  cubecell* const finecell = fine.data();  // a local, so the pixel stores cannot alias it
  bool seentransparent = false;
  colourword transparent = 0;
  // Neighbouring pixels are often the same: a run of one colour is added to its cell at once,
  // which spares a chain of memory updates per pixel on flat areas.
  colourword runcolour = 0;
  std::uint64_t runlength = 0;
  auto addrun = [&]() {
    cubecell& c = finecell[fineindex(runcolour)];
    c.count += static_cast<std::uint32_t>(runlength);
    c.sum[0] += runlength * (runcolour & 0xff);
    c.sum[1] += runlength * ((runcolour >> 8) & 0xff);
    c.sum[2] += runlength * ((runcolour >> 16) & 0xff);
    c.sum[3] += runlength * (runcolour >> 24);
  };
  for (std::size_t i = 0; i < npixels; ++i) {
    colourword w = loadpixel(pixels + 4 * i);
    if ((w >> 24) == 0) {
      if (seentransparent) {
        w = transparent;
        storepixel(pixels + 4 * i, w);
      } else {
        seentransparent = true;
        transparent = w;
      }
    }
    if (w != runcolour) {
      addrun();
      runcolour = w;
      runlength = 0;
    }
    ++runlength;
  }
  addrun();

  std::vector<cubecell> coarse(coarsecells);
  for (int f = 0; f < finecells; ++f) {
    addto(coarse[coarseoffine(f)], fine[f]);
  }

  int nc = std::min(countnonempty(coarse), palettesize);
  int nf = palettesize - nc;
  const std::vector<std::uint16_t> finesorted = sortbycount(fine);

  // The fine cells that get entries of their own leave the coarse cell of their mean colour,
  // which is not always the coarse cell they lie in.
  auto takefine = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const cubecell& c = fine[finesorted[i]];
      if (c.count > 0) {
        subtract(coarse[coarseindex(meancolour(c))], c);
      }
    }
  };
  takefine(0, nf);
  for (int used = countnonempty(coarse); nc > used; used = countnonempty(coarse)) {
    const int done = nf;
    nc = used;
    nf = palettesize - nc;
    takefine(done, nf);
  }

  const std::vector<std::uint16_t> coarsesorted = sortbycount(coarse);
  std::array<colourword, palettesize> palette{};
  for (int i = 0; i < nc; ++i) {
    palette[i] = meancolour(coarse[coarsesorted[i]]);
  }
  for (int i = nc; i < palettesize; ++i) {
    palette[i] = meancolour(fine[finesorted[i - nc]]);
  }

  // Written downwards, so that the lowest entry wins a shared cell.
  std::array<std::uint8_t, coarsecells> coarselookup{};
  for (int i = nc - 1; i >= 0; --i) {
    coarselookup[coarseindex(palette[i])] = static_cast<std::uint8_t>(i);
  }
  std::array<std::uint8_t, finecells> finelookup{};
  for (int f = 0; f < finecells; ++f) {
    finelookup[f] = coarselookup[coarseoffine(f)];
  }
  for (int i = palettesize - 1; i >= nc; --i) {
    finelookup[fineindex(palette[i])] = static_cast<std::uint8_t>(i);
  }

  // Each pixel takes its entry's four values exactly; transparent ones keep the entry's r, g, b.
  std::vector<colourword> finecolour(finecells);
  for (int f = 0; f < finecells; ++f) {
    finecolour[f] = palette[finelookup[f]];
  }
  const colourword* const colourof = finecolour.data();  // a local, so the stores cannot alias it
  for (std::size_t i = 0; i < npixels; ++i) {
    storepixel(pixels + 4 * i, colourof[fineindex(loadpixel(pixels + 4 * i))]);
  }
}

}  // namespace gyrexroll
