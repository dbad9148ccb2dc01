// The fast-octree reduction against the reference library: golden pictures made by
// tools/makequantgolden.py, and large flat pictures built here whose results are closed
// (the same script checks them against the reference before it writes the data).
#include "quantize.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using pixel = std::array<std::uint8_t, 4>;

struct goldencase {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> expected;
};

std::uint32_t readu32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// <name>.gq: width, height (32-bit little-endian), input RGBA, expected RGBA.
goldencase readgolden(const std::string& name) {
  std::ifstream in(std::string(QUANTDATA) + "/" + name + ".gq", std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  goldencase g;
  if (b.size() < 8) {
    return g;
  }
  g.width = readu32(b, 0);
  g.height = readu32(b, 4);
  const std::size_t n = std::size_t{4} * g.width * g.height;
  if (b.size() != 8 + 2 * n) {
    return g;
  }
  g.input.assign(b.begin() + 8, b.begin() + 8 + n);
  g.expected.assign(b.begin() + 8 + n, b.end());
  return g;
}

pixel pixelat(const std::vector<std::uint8_t>& rgba, std::size_t i) {
  return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
}

void setpixel(std::vector<std::uint8_t>& rgba, std::size_t i, pixel p) {
  for (int k = 0; k < 4; ++k) {
    rgba[4 * i + k] = p[k];
  }
}

std::vector<std::uint8_t> flat(std::size_t n, pixel p) {
  std::vector<std::uint8_t> rgba(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    setpixel(rgba, i, p);
  }
  return rgba;
}

class golden : public testing::TestWithParam<const char*> {};

TEST_P(golden, matchesreference) {
  goldencase g = readgolden(GetParam());
  ASSERT_FALSE(g.input.empty()) << "missing or malformed " << GetParam() << ".gq";
  std::vector<std::uint8_t> got = g.input;
  gyrexroll::quantizefastoctree(got);
  ASSERT_EQ(got.size(), g.expected.size());
  std::size_t wrong = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < got.size() / 4; ++i) {
    if (pixelat(got, i) != pixelat(g.expected, i)) {
      first = wrong++ == 0 ? i : first;
    }
  }
  EXPECT_EQ(wrong, 0u) << "first wrong pixel at x " << first % g.width << ", y " << first / g.width;
}

// What each picture tells apart is written at its maker in tools/makequantgolden.py.
INSTANTIATE_TEST_SUITE_P(quantize, golden,
                         testing::Values("onepixel", "onetransparent", "onehalf", "noiseopaque",
                                         "noisergba", "noisebig", "gradient", "alpharamp",
                                         "colours255", "colours256", "colours300", "transparentmix",
                                         "tiedcut", "tiedstepped", "allcoarse", "allcoarseuneven",
                                         "emptyingcoarse", "fewcolours", "fewcolourswide", "borders",
                                         "heavyandlight", "icon", "darkcell"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(quantize, transparentpixelstakethefirsttransparentcolour) {
  const pixel pixels[] = {{9, 9, 9, 255}, {200, 10, 10, 0}, {5, 250, 90, 0}, {0, 0, 255, 0}};
  std::vector<std::uint8_t> rgba(4 * std::size(pixels));
  for (std::size_t i = 0; i < std::size(pixels); ++i) {
    setpixel(rgba, i, pixels[i]);
  }
  gyrexroll::quantizefastoctree(rgba);
  EXPECT_EQ(pixelat(rgba, 0), (pixel{9, 9, 9, 255}));
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(pixelat(rgba, i), (pixel{200, 10, 10, 0})) << "pixel " << i;
  }
}

// The mean is taken in single precision: 77 x 1,003,988 / 1,003,988 comes out below 77.
TEST(quantize, flatareaaveragesinsingleprecision) {
  std::vector<std::uint8_t> rgba = flat(1003988, {77, 140, 200, 77});
  gyrexroll::quantizefastoctree(rgba);
  std::set<pixel> colours;
  for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
    colours.insert(pixelat(rgba, i));
  }
  EXPECT_EQ(colours, (std::set<pixel>{{76, 140, 200, 76}}));
}

TEST(quantize, oneoddpixelinaflatareamergesupward) {
  std::vector<std::uint8_t> rgba = flat(1000 * 1000, {78, 0, 0, 255});
  setpixel(rgba, 500500, {77, 0, 0, 255});
  gyrexroll::quantizefastoctree(rgba);
  for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
    ASSERT_EQ(pixelat(rgba, i), (pixel{78, 0, 0, 255})) << "pixel " << i;
  }
}

// 5,592,407 pixels of r 192 average to 191.99998, so their fine cell is taken out of the
// coarse cell below it (r 128..191), which holds only ten pixels: its count wraps below 0 and
// it sorts after the empty coarse cells, so the big area's pixels find no entry of their own
// coarse cell and take entry 0.
TEST(quantize, negativecoarsecountsortslast) {
  std::vector<std::uint8_t> rgba = flat(5592407 + 10, {192, 0, 0, 255});
  for (std::size_t i = 5592407; i < rgba.size() / 4; ++i) {
    setpixel(rgba, i, {150, 0, 0, 255});
  }
  gyrexroll::quantizefastoctree(rgba);
  EXPECT_EQ(pixelat(rgba, 0), (pixel{191, 0, 0, 255}));
  EXPECT_EQ(pixelat(rgba, 5592407), (pixel{150, 0, 0, 255}));
}

// 5,592,407 pixels of r 192 average to 191.99998, so their fine cell is taken out of the
// coarse cell below it (r 128..191). That cell's count stays positive but its r sum wraps;
// the reference turns such a mean into r 0, not 255. The entry then lands in the coarse cell
// of g 192..255, a 192..255 and wins it from the pixel (10, 202, 10, 202).
TEST(quantize, wrappedcoarsesumgiveszero) {
  constexpr std::size_t nbig = 5592407;
  constexpr std::size_t nbelow = 8 * 750168;  // r 128 or 160 with g 0, 16, 32 or 48
  std::vector<pixel> singles;
  for (int c = 0; c < 256 && singles.size() < 252; ++c) {
    if (c != 195 && c != 131) {  // the coarse cells of the two big areas
      const auto part = [c](int shift) { return static_cast<std::uint8_t>(((c >> shift) & 3) * 64 + 10); };
      singles.push_back({part(6), part(4), part(2), part(0)});
    }
  }
  std::vector<std::uint8_t> rgba = flat(nbig + nbelow + singles.size(), {192, 0, 0, 255});
  for (std::size_t i = 0; i < nbelow; ++i) {
    setpixel(rgba, nbig + i, {static_cast<std::uint8_t>(i & 4 ? 160 : 128), static_cast<std::uint8_t>((i & 3) * 16), 0, 255});
  }
  const std::size_t firstsingle = nbig + nbelow;
  for (std::size_t i = 0; i < singles.size(); ++i) {
    setpixel(rgba, firstsingle + i, singles[i]);
  }
  gyrexroll::quantizefastoctree(rgba);
  EXPECT_EQ(pixelat(rgba, 0), (pixel{191, 0, 0, 255}));
  EXPECT_EQ(pixelat(rgba, 5592407), (pixel{191, 0, 0, 255}));
  for (std::size_t i = 0; i < singles.size(); ++i) {
    const pixel want = singles[i] == pixel{10, 202, 10, 202} ? pixel{0, 255, 0, 255} : singles[i];
    EXPECT_EQ(pixelat(rgba, firstsingle + i), want) << "single pixel " << i;
  }
}

TEST(quantize, emptybufferstaysempty) {
  std::vector<std::uint8_t> rgba;
  gyrexroll::quantizefastoctree(rgba);
  EXPECT_TRUE(rgba.empty());
}

}  // namespace
