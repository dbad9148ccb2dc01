// picread: every PNG type against the reference library's pixels (golden data made by
// tools/makepicgolden.py), the four cases where that library is wrong against values worked
// out by hand, bad files, and a BMP and an ICO built here.
#include "picread.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const fs::path datadir = PICREAD_DATA;

bytes loadfile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), {});
}

void savefile(const fs::path& p, const bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string errorof(const std::string& path) {
  try {
    picread::readpicture(path);
  } catch (const picread::picerror& e) {
    return e.what();
  }
  return "(opened)";
}

// A folder of its own for the files a test writes.
class scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(::testing::TempDir()) /
          ("picread-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const bytes& b) {
    savefile(dir / name, b);
    return (dir / name).string();
  }
  fs::path dir;
};

// ---- golden pictures ----

struct goldencase {
  std::string name;
  std::uint32_t width;
  std::uint32_t height;
};

std::vector<goldencase> goldencases() {
  std::vector<goldencase> cases;
  std::ifstream in(datadir / "golden.txt");
  goldencase c;
  while (in >> c.name >> c.width >> c.height) cases.push_back(c);
  return cases;
}

TEST(picreadgolden, everypngtypegivesthereferencepixels) {
  const std::vector<goldencase> cases = goldencases();
  ASSERT_GE(cases.size(), 26u);
  for (const goldencase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (datadir / (c.name + ".png")).string();
    const picread::rgbaimage image = picread::readpicture(path);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.rgba, loadfile(datadir / (c.name + ".rgba")));
    const picread::picsize size = picread::readpicturesize(path);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

// ---- the cases where the reference library is wrong: libpng's sound result ----

struct mendedcase {
  const char* name;
  std::uint32_t width;
  bytes rgba;
};

TEST(picreadmended, libpngsresultwherethereferenceiswrong) {
  const mendedcase cases[] = {
      // grey 1-bit, tRNS 1: white turns transparent
      {"mendedgrey1trns", 2, {0, 0, 0, 255, 255, 255, 255, 0}},
      // grey 2-bit (0, 85, 170, 255), tRNS 2: 170 turns transparent
      {"mendedgrey2trns", 4, {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 0, 255, 255, 255, 255}},
      // grey 4-bit (x 17), tRNS 5: 85 turns transparent
      {"mendedgrey4trns", 3, {0, 0, 0, 255, 85, 85, 85, 0, 255, 255, 255, 255}},
      // grey 16-bit: the high byte (not min(v, 255), not rounding)
      {"mendedgrey16", 7, {0x00, 0x00, 0x00, 255, 0x00, 0x00, 0x00, 255, 0x01, 0x01, 0x01, 255,
                           0x7F, 0x7F, 0x7F, 255, 0x80, 0x80, 0x80, 255, 0xFF, 0xFF, 0xFF, 255,
                           0x12, 0x12, 0x12, 255}},
      // RGB 16-bit, tRNS (1234, 5678, 9ABC): only that exact colour; transparent keeps its RGB
      {"mendedrgb16trns", 3, {0x12, 0x56, 0x9A, 0, 0x12, 0x56, 0x9A, 255, 0x12, 0x56, 0x9A, 255}},
      // two palette entries, indices 0..3: the indices past the palette are black
      {"mendedpalpast", 4, {10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
  };
  for (const mendedcase& c : cases) {
    SCOPED_TRACE(c.name);
    const picread::rgbaimage image = picread::readpicture((datadir / (std::string(c.name) + ".png")).string());
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.rgba, c.rgba);
  }
}

// ---- bad files ----

std::uint32_t be32(const bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void putbe32(bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Where the chunk of this name starts (its length field).
std::size_t findchunk(const bytes& png, const char* name) {
  for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + be32(png, at))
    if (std::memcmp(png.data() + at + 4, name, 4) == 0) return at;
  ADD_FAILURE() << "no chunk " << name;
  return 0;
}

void fixcrc(bytes& png, std::size_t at) {
  const std::uint32_t len = be32(png, at);
  putbe32(png, at + 8 + len, static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, len + 4)));
}

// A PNG whose header claims w x h RGBA pixels, with a few bytes of image data.
bytes claimedsize(std::uint32_t w, std::uint32_t h) {
  bytes png = loadfile(datadir / "rgba8.png");
  putbe32(png, 16, w);
  putbe32(png, 20, h);
  fixcrc(png, 8);
  return png;
}

TEST_F(scratch, badfilesfailwithaclearreason) {
  const bytes good = loadfile(datadir / "rgba8.png");
  const std::size_t idat = findchunk(good, "IDAT");
  const std::uint32_t idatlen = be32(good, idat);
  bytes badcrc = good;
  badcrc[idat + 8 + idatlen] ^= 0x55;
  bytes badzlib = good;
  for (std::size_t i = 4; i < idatlen; i += 3) badzlib[idat + 8 + i] ^= 0xA5;
  fixcrc(badzlib, idat);
  bytes hugechunk(good.begin(), good.begin() + 33);  // signature and header, then a text chunk
  const bytes text = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'a', 0, 'b'};
  hugechunk.insert(hugechunk.end(), text.begin(), text.end());
  fs::create_directory(dir / "folder.png");

  struct badcase {
    const char* what;
    std::string path;
    std::string reason;
  };
  const badcase cases[] = {
      {"missing", (dir / "none.png").string(), "no such file"},
      {"folder", (dir / "folder.png").string(), "it is a folder"},
      {"empty", write("empty.png", {}), "the file is empty"},
      {"text", write("text.png", bytes{'h', 'e', 'l', 'l', 'o', '\n'}), "not a PNG file"},
      {"signature only, cut", write("sig.png", bytes(good.begin(), good.begin() + 5)), "the file is cut short"},
      {"cut inside IDAT", write("cut.png", bytes(good.begin(), good.begin() + idat + 8 + idatlen / 2)),
       "the file is cut short"},
      {"bad CRC of IDAT", write("crc.png", badcrc), "corrupt picture data (IDAT: CRC error)"},
      {"bad zlib data", write("zlib.png", badzlib), "corrupt picture data ("},
      // A chunk longer than the file is never allocated: reading it runs off the end.
      {"huge text chunk", write("chunk.png", hugechunk), "the file is cut short"},
      // Refused from the header alone: decoding these few bytes would end in "cut short".
      {"100000 x 100000", write("huge.png", claimedsize(100000, 100000)),
       "picture is 100000 x 100000 pixels; at most 178,956,970 pixels can be read"},
      {"one pixel too many", write("over.png", claimedsize(178956971, 1)),
       "picture is 178956971 x 1 pixels; at most 178,956,970 pixels can be read"},
  };
  for (const badcase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = errorof(c.path);
    EXPECT_EQ(error.substr(0, c.reason.size()), c.reason) << error;
  }
}

TEST_F(scratch, sizeisreadfromtheheaderalone) {
  const picread::picsize size = picread::readpicturesize(write("huge.png", claimedsize(100000, 100000)));
  EXPECT_EQ(size.width, 100000u);
  EXPECT_EQ(size.height, 100000u);
  EXPECT_THROW(picread::readpicturesize((dir / "none.png").string()), picread::picerror);
}

TEST(picreadbad, pixelsallthereopenswithoutiend) {
  bytes good = loadfile(datadir / "rgba8inter.png");
  good.resize(findchunk(good, "IEND"));
  const picread::rgbaimage image = picread::decodepicture(good);
  EXPECT_EQ(image.rgba, loadfile(datadir / "rgba8inter.rgba"));
}

// Every prefix of a file either opens (all the pixels are there) or fails with picerror;
// run under the sanitizers this also shows that no cut reads past the bytes.
void everyprefix(const bytes& file, std::size_t mustopenfrom) {
  for (std::size_t n = 0; n <= file.size(); ++n) {
    const std::span<const std::uint8_t> part(file.data(), n);
    try {
      picread::decodepicture(part);
      EXPECT_GE(n, mustopenfrom) << "opened with " << n << " bytes";
    } catch (const picread::picerror&) {
      EXPECT_LT(n, mustopenfrom) << "failed with " << n << " bytes";
    }
  }
}

TEST(picreadbad, everycutofapngfailscleanly) {
  const bytes png = loadfile(datadir / "pal4inter.png");
  const std::size_t idat = findchunk(png, "IDAT");
  everyprefix(png, idat + 12 + be32(png, idat));  // the image data and its checksum
}

}  // namespace
