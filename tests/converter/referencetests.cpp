// The fast converter against a literal one: a dense grid and the loops exactly as written
// (every store of every row, sine and cosine taken at every point), on random small pictures.
#include "densereference.h"
#include "probe.h"

#include "testpng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace gyrexroll {
namespace {

TEST(reference, fastconvertermatchesthedenseone) {
  std::mt19937 rng(20261221);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double angles[] = {45, 90, 0, 13, 234, -30, 360.0 / 7, 180, 1e-9, 719.5};
  const std::uint8_t alphas[] = {255, 255, 200, 32, 31, 0};
  tempfolder dir;
  int written = 0, wrapwritten = 0, failed = 0;
  for (int round = 0; round < 400; ++round) {
    std::uint32_t w = static_cast<std::uint32_t>(pick(1, 9));
    std::uint32_t h = static_cast<std::uint32_t>(pick(1, 5));
    if (round % 40 == 0) {  // now and then a larger one: many columns, rows past 256
      w = static_cast<std::uint32_t>(pick(10, 40));
      h = static_cast<std::uint32_t>(pick(100, 300));
    }
    int ncolours = pick(1, 6);
    bytes rgba;
    for (std::uint32_t i = 0; i < w * h; ++i) {
      int k = pick(0, ncolours - 1);
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(40 * k), 7, 9, alphas[k % 6]});
    }
    picread::rgbaimage pic = convstatetest::picture(w, h, rgba);
    std::int64_t w1 = pick(-1, static_cast<int>(w) + 1);
    std::int64_t d1 = pick(-1, 2 * static_cast<int>(w) + 1);
    if (round % 5 == 0) d1 = pick(5, 8);  // thick slabs: negative indices
    bool removehide = pick(0, 1) == 1;
    std::int64_t numrot = pick(-1, 9);
    double drotdeg = round % 7 == 0 ? std::uniform_real_distribution<double>(-400, 400)(rng)
                                    : angles[pick(0, 9)];
    SCOPED_TRACE(testing::Message()
                 << "round " << round << ": " << w << "x" << h << " w1 " << w1 << " d1 " << d1
                 << " removehide " << removehide << " numrot " << numrot << " drotdeg " << drotdeg);

    reference ref;
    bytes expected;
    bool reffails = false;
    try {
      expected = ref.convert(pic, w1, d1, removehide, numrot, drotdeg);
    } catch (const std::exception&) {
      reffails = true;
    }
    std::string path = dir.file("r.vox");
    std::filesystem::remove(path);
    convstatetest probe;
    bool fastfails = false;
    try {
      probe.convert(pic, path, w1, d1, removehide, numrot, drotdeg);
    } catch (const std::exception&) {
      fastfails = true;
    }
    ASSERT_EQ(fastfails, reffails);
    if (reffails) {
      ++failed;
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    ASSERT_EQ(testpng::readbytes(path), expected);
    ++written;
    if (ref.wrapped > 0) ++wrapwritten;
  }
  // The sample must have reached the interesting roads, not only failures.
  EXPECT_GT(written, 100);
  EXPECT_GT(failed, 10);
  EXPECT_GT(wrapwritten, 0);
}

TEST(reference, gridslargerthanamodel) {
  // Grids over 256 columns, pages or rows: written when the solid part is short enough,
  // refused otherwise, naming the axis of the first voxel that lies too far.
  const std::string high300 = "model is 300 voxels high; a VOX model holds at most 256";
  const std::string novoxels =
      "no voxels: every used pixel has an alpha of 31 or less, or d1 is 0 or less";
  struct row {
    std::uint32_t w, h;
    std::uint32_t opaquecolumns;  // the others are transparent
    std::int64_t d1, numrot;
    double drotdeg;
    std::string error;  // empty: written
  };
  const std::vector<row> rows = {
      {200, 3, 5, 3, 7, 45, ""},        // 400 pages and columns, a model 10 across
      {2, 300, 0, 3, 7, 45, novoxels},  // 300 rows, nothing solid
      {2, 300, 2, 3, 7, 45, high300},   // 300 rows, all solid
      {1, 300, 1, 1, 0, 45, high300},
      {140, 1, 140, 1, 1, 180, "model is 279 voxels wide; a VOX model holds at most 256"},
  };
  tempfolder dir;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " opaque " << r.opaquecolumns);
    bytes rgba;
    for (std::uint32_t y = 0; y < r.h; ++y)
      for (std::uint32_t x = 0; x < r.w; ++x)
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(x % 7 * 30), static_cast<std::uint8_t>(y % 5), 1,
                     static_cast<std::uint8_t>(x < r.opaquecolumns ? 255 : 0)});
    picread::rgbaimage pic = convstatetest::picture(r.w, r.h, rgba);
    for (bool removehide : {false, true}) {
      reference ref;
      bytes want;
      std::string referror;
      try {
        want = ref.convert(pic, 0, r.d1, removehide, r.numrot, r.drotdeg);
      } catch (const std::exception& e) {
        referror = e.what();
      }
      const std::string path = dir.file("big.vox");
      std::filesystem::remove(path);
      convstatetest probe;
      std::string error;
      try {
        probe.convert(pic, path, 0, r.d1, removehide, r.numrot, r.drotdeg);
      } catch (const std::exception& e) {
        error = e.what();
      }
      EXPECT_EQ(error.empty(), referror.empty()) << error << " / " << referror;
      EXPECT_EQ(error, r.error);
      if (r.error.starts_with("model")) {
        EXPECT_EQ(referror, r.error);  // the literal steps fail on the same voxel
      }
      if (error.empty() && referror.empty()) {
        EXPECT_EQ(testpng::readbytes(path), want);
      }
      if (!error.empty()) {
        EXPECT_FALSE(std::filesystem::exists(path));
      }
    }
  }
}

}  // namespace
}  // namespace gyrexroll
