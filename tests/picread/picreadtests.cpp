// picread: every PNG type against the reference library's pixels (golden data made by
// tools/makepicgolden.py), the four cases where that library is wrong against values worked
// out by hand, bad files, and a BMP and an ICO built here.
#include "picread.h"

#include "gyrexroll.h"
#include "testpng.h"

#include <gtest/gtest.h>
#include <png.h>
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
class picreadfiles : public ::testing::Test {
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

TEST_F(picreadfiles, badfilesfailwithaclearreason) {
  const bytes good = loadfile(datadir / "rgba8.png");
  const std::size_t idat = findchunk(good, "IDAT");
  const std::uint32_t idatlen = be32(good, idat);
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
      {"bad zlib data", write("zlib.png", badzlib), "corrupt picture data ("},
      // A chunk longer than the file is never allocated: reading it runs off the end.
      {"huge text chunk", write("chunk.png", hugechunk), "the file is cut short"},
      // Refused from the header alone: decoding these few bytes would end in "cut short".
      {"100000 x 100000", write("huge.png", claimedsize(100000, 100000)),
       "picture is 100000 x 100000 pixels; at most 178,956,970 pixels can be read"},
      {"one pixel too many", write("over.png", claimedsize(178956971, 1)),
       "picture is 178956971 x 1 pixels; at most 178,956,970 pixels can be read"},
      // Within the limit, but a few hundred bytes of image data cannot hold 676 MB of pixels.
      {"more pixels than data", write("more.png", claimedsize(13000, 13000)),
       "corrupt picture data (too little image data for 13000 x 13000 pixels)"},
  };
  for (const badcase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = errorof(c.path);
    EXPECT_EQ(error.substr(0, c.reason.size()), c.reason) << error;
  }
}

TEST_F(picreadfiles, sizeisreadfromtheheaderalone) {
  const picread::picsize size = picread::readpicturesize(write("huge.png", claimedsize(100000, 100000)));
  EXPECT_EQ(size.width, 100000u);
  EXPECT_EQ(size.height, 100000u);
  EXPECT_THROW(picread::readpicturesize((dir / "none.png").string()), picread::picerror);
}

TEST_F(picreadfiles, utf8pathsopen) {
  const std::string path = write("gr\xC3\xBCn \xE2\x9C\x93.png", loadfile(datadir / "rgba8.png"));
  EXPECT_EQ(picread::readpicture(path).rgba, loadfile(datadir / "rgba8.rgba"));
  EXPECT_EQ(picread::readpicturesize(path).width, 10u);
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
  // Every row is there once the deflate data is: its Adler-32 and the chunk's CRC are not needed.
  everyprefix(png, idat + 8 + be32(png, idat) - 4);
}

// ---- BMP and ICO, built here ----

void put16(bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A test picture: every pixel differs, rows and columns can be told apart.
bytes testpixels(std::uint32_t w, std::uint32_t h) {
  bytes rgba;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(10 + 40 * x), static_cast<std::uint8_t>(20 + 70 * y),
                               static_cast<std::uint8_t>(200 - 9 * x - y), static_cast<std::uint8_t>(30 * x + 100 * y + 5)});
  return rgba;
}

// Colour rows of 24 or 32 bits, blue green red (alpha), padded to 4 bytes; topdown or bottom row first.
bytes dibrows(const bytes& rgba, std::uint32_t w, std::uint32_t h, std::uint32_t bits, bool topdown) {
  bytes out;
  for (std::uint32_t i = 0; i < h; ++i) {
    const std::uint32_t y = topdown ? i : h - 1 - i;
    const std::size_t start = out.size();
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (bits == 32) out.push_back(p[3]);
    }
    while ((out.size() - start) % 4 != 0) out.push_back(0);
  }
  return out;
}

bytes infoheader(std::uint32_t w, std::int32_t h, std::uint32_t bits, std::uint32_t compression, std::uint32_t colours) {
  bytes b;
  put32(b, 40);
  put32(b, w);
  put32(b, static_cast<std::uint32_t>(h));
  put16(b, 1);
  put16(b, bits);
  put32(b, compression);
  for (int i = 0; i < 3; ++i) put32(b, 0);
  put32(b, colours);
  put32(b, 0);
  return b;
}

bytes makebmp(const bytes& dib, const bytes& pixels) {
  bytes b = {'B', 'M'};
  put32(b, static_cast<std::uint32_t>(14 + dib.size() + pixels.size()));
  put32(b, 0);
  put32(b, static_cast<std::uint32_t>(14 + dib.size()));
  b.insert(b.end(), dib.begin(), dib.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// The file decodes to this picture, and its size reads alike from the header.
void expectpicture(const std::vector<std::uint8_t>& file, std::uint32_t width,
                   std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  const picread::rgbaimage image = picread::decodepicture(file);
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  EXPECT_EQ(image.rgba, rgba);
  const picread::picsize size = picread::decodepicturesize(file);
  EXPECT_EQ(size.width, width);
  EXPECT_EQ(size.height, height);
}

TEST(picreadbmp, bitmapsgivetheirpixelstoprowfirst) {
  const std::uint32_t w = 5, h = 3;
  const bytes rgba = testpixels(w, h);
  bytes opaque = rgba;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  // 32-bit bit fields, top row first: the alpha mask gives alpha.
  bytes fields = infoheader(w, -static_cast<std::int32_t>(h), 32, 3, 0);
  for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) put32(fields, m);
  bytes v5fields = infoheader(w, -static_cast<std::int32_t>(h), 32, 3, 0);
  v5fields[0] = 56;  // a 56-byte header holds the four masks itself
  for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put32(v5fields, m);
  bytes noalpha = rgba;
  for (std::size_t i = 3; i < noalpha.size(); i += 4) noalpha[i] = 0;
  // A version 5 header (124 bytes) without bit fields: its masks, even an alpha mask, count for nothing.
  bytes v5plain = infoheader(w, static_cast<std::int32_t>(h), 32, 0, 0);
  v5plain[0] = 124;
  for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put32(v5plain, m);
  v5plain.resize(124, 0);
  // A palette of three (stored blue green red 0), 4-bit indices 0, 1, 2 and 3, past it: black.
  bytes pal = infoheader(4, 1, 4, 0, 3);
  for (std::uint32_t c : {0x00102030u, 0x00405060u, 0x00708090u}) put32(pal, c);
  struct bmpcase {
    const char* what;
    bytes file;
    std::uint32_t width, height;
    bytes rgba;
  };
  const bmpcase cases[] = {
      {"24-bit, bottom row first", makebmp(infoheader(w, h, 24, 0, 0), dibrows(rgba, w, h, 24, false)), w, h, opaque},
      // Without an alpha mask the fourth byte of a 32-bit pixel is padding.
      {"32-bit plain", makebmp(infoheader(w, h, 32, 0, 0), dibrows(rgba, w, h, 32, false)), w, h, opaque},
      {"32-bit plain, version 5 header", makebmp(v5plain, dibrows(rgba, w, h, 32, false)), w, h, opaque},
      {"32-bit fields, no alpha mask", makebmp(fields, dibrows(rgba, w, h, 32, true)), w, h, opaque},
      {"32-bit fields in the header, top row first", makebmp(v5fields, dibrows(rgba, w, h, 32, true)), w, h, rgba},
      {"32-bit fields, alpha mask, every alpha 0", makebmp(v5fields, dibrows(noalpha, w, h, 32, true)), w, h, noalpha},
      {"4-bit palette", makebmp(pal, {0x01, 0x23, 0, 0}), 4, 1,
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 0x70, 0x80, 0x90, 255, 0, 0, 0, 255}},
  };
  for (const bmpcase& c : cases) {
    SCOPED_TRACE(c.what);
    expectpicture(c.file, c.width, c.height, c.rgba);
  }
}

// A conversion of a 32-bit bitmap gives the VOX bytes of the PNG of the picture it is read as:
// opaque without an alpha mask, whatever the fourth bytes hold.
TEST_F(picreadfiles, bitmapsconvertasthepicturetheyarereadas) {
  const std::uint32_t w = 5, h = 3;
  const bytes rgba = testpixels(w, h);  // alphas from 5 to 325 mod 256, some of them 31 or less
  bytes opaque = rgba;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  bytes v5fields = infoheader(w, static_cast<std::int32_t>(h), 32, 3, 0);
  v5fields[0] = 56;
  for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put32(v5fields, m);
  const struct {
    const char* what;
    bytes file;
    bytes rgba;
  } cases[] = {
      {"32-bit plain", makebmp(infoheader(w, h, 32, 0, 0), dibrows(rgba, w, h, 32, false)), opaque},
      {"32-bit fields with an alpha mask", makebmp(v5fields, dibrows(rgba, w, h, 32, false)), rgba},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bmp = write("front.bmp", c.file);
    testpng::writepng((dir / "front.png").string(), w, h, c.rgba);
    gyrexroll::mainfunc(bmp, (dir / "bmp.vox").string(), 0, 3, false, 7, 45);
    gyrexroll::mainfunc((dir / "front.png").string(), (dir / "png.vox").string(), 0, 3, false, 7, 45);
    EXPECT_EQ(loadfile(dir / "bmp.vox"), loadfile(dir / "png.vox"));
  }
}

// An icon file of one image: a bitmap (height doubled, AND mask behind it) or a PNG.
bytes makeico(std::uint32_t w, std::uint32_t h, std::uint32_t bits, const bytes& image) {
  bytes b;
  put16(b, 0);
  put16(b, 1);
  put16(b, 1);
  b.push_back(static_cast<std::uint8_t>(w));
  b.push_back(static_cast<std::uint8_t>(h));
  b.push_back(0);
  b.push_back(0);
  put16(b, 1);
  put16(b, bits);
  put32(b, static_cast<std::uint32_t>(image.size()));
  put32(b, 22);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

// The AND mask, bottom row first, each row padded to 4 bytes: bit set where (x + y) % 3 == 0.
bytes andmask(std::uint32_t w, std::uint32_t h) {
  bytes out;
  for (std::uint32_t i = 0; i < h; ++i) {
    const std::uint32_t y = h - 1 - i;
    bytes row((w + 31) / 32 * 4, 0);
    for (std::uint32_t x = 0; x < w; ++x)
      if ((x + y) % 3 == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bytes iconbitmap(const bytes& rgba, std::uint32_t w, std::uint32_t h, std::uint32_t bits) {
  bytes b = infoheader(w, static_cast<std::int32_t>(2 * h), bits, 0, 0);
  const bytes rows = dibrows(rgba, w, h, bits, false);
  const bytes mask = andmask(w, h);
  b.insert(b.end(), rows.begin(), rows.end());
  b.insert(b.end(), mask.begin(), mask.end());
  return b;
}

TEST(picreadico, iconsgivetheirpixelstoprowfirst) {
  const std::uint32_t w = 9, h = 4;
  const bytes rgba = testpixels(w, h);
  bytes masked = rgba, noalpha = rgba;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      masked[(y * w + x) * 4 + 3] = (x + y) % 3 == 0 ? 0 : 255;
      noalpha[(y * w + x) * 4 + 3] = 0;
    }
  const bytes png = loadfile(datadir / "rgba8inter.png");
  struct icocase {
    const char* what;
    bytes file;
    std::uint32_t width, height;
    bytes rgba;
  };
  const icocase cases[] = {
      {"32-bit: its own alpha, mask ignored", makeico(w, h, 32, iconbitmap(rgba, w, h, 32)), w, h, rgba},
      {"32-bit, alpha all 0: the mask", makeico(w, h, 32, iconbitmap(noalpha, w, h, 32)), w, h, masked},
      {"24-bit: the mask", makeico(w, h, 24, iconbitmap(rgba, w, h, 24)), w, h, masked},
      {"PNG inside", makeico(17, 9, 32, png), 17, 9, loadfile(datadir / "rgba8inter.rgba")},
  };
  for (const icocase& c : cases) {
    SCOPED_TRACE(c.what);
    expectpicture(c.file, c.width, c.height, c.rgba);
  }
}

// The size of an icon whose image lies past the first 64 KiB still comes from that image.
TEST_F(picreadfiles, iconsizereadwhenitsimageliesfarin) {
  const bytes png = loadfile(datadir / "rgba8inter.png");
  bytes ico = makeico(17, 9, 32, png);
  ico.insert(ico.begin() + 22, 100000, 0);
  const std::uint32_t offset = 22 + 100000;  // the directory's offset field, little-endian
  for (int i = 0; i < 4; ++i) ico[18 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
  const std::string path = write("far.ico", ico);
  const picread::picsize size = picread::readpicturesize(path);
  EXPECT_EQ(size.width, 17u);
  EXPECT_EQ(size.height, 9u);
  EXPECT_EQ(picread::readpicture(path).rgba, loadfile(datadir / "rgba8inter.rgba"));
}

TEST(picreadico, everycutofaniconorbitmapfailscleanly) {
  const std::uint32_t w = 9, h = 4;
  const bytes rgba = testpixels(w, h);
  const bytes ico24 = makeico(w, h, 24, iconbitmap(rgba, w, h, 24));
  everyprefix(ico24, ico24.size());  // the mask is needed
  const bytes ico32 = makeico(w, h, 32, iconbitmap(rgba, w, h, 32));
  everyprefix(ico32, 22 + 40 + w * h * 4);  // its own alpha: the mask is not needed
  const bytes bmp = makebmp(infoheader(w, h, 24, 0, 0), dibrows(rgba, w, h, 24, false));
  everyprefix(bmp, bmp.size());
}

// RGBA rows as a PNG, interlaced or not, written by libpng.
bytes pngof(std::uint32_t w, std::uint32_t h, const bytes& rgba, bool interlaced) {
  bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, std::size_t n) {
        auto* o = static_cast<bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(h);
  for (std::uint32_t y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{y} * w * 4);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The last row of the last pass ends the reading whatever passes a small picture has.
TEST(picreadrows, interlacedpicturesofeverysmallsizeopen) {
  for (std::uint32_t w = 1; w <= 9; ++w)
    for (std::uint32_t h = 1; h <= 9; ++h) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      const bytes rgba = testpixels(w, h);
      const picread::rgbaimage image = picread::decodepicture(pngof(w, h, rgba, true));
      EXPECT_EQ(image.width, w);
      EXPECT_EQ(image.height, h);
      EXPECT_EQ(image.rgba, rgba);
    }
}

void putchunk(bytes& out, const char* tag, const bytes& data) {
  const std::size_t start = out.size();
  out.resize(start + 4);
  putbe32(out, start, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), tag, tag + 4);
  out.insert(out.end(), data.begin(), data.end());
  out.resize(out.size() + 4);
  fixcrc(out, start);
}

// Compressed data after the last row (4 MiB of zeros, then 200 kB that do not compress, so
// that the chunk is longer than one piece fed to libpng) is not inflated nor judged, and
// chunks after the image data are not read; nor is the CRC of the chunk that held the last row.
TEST(picreadrows, imagedatabeyondthepixelsisignored) {
  const std::uint32_t w = 5, h = 3;
  const bytes rgba = testpixels(w, h);
  bytes raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4);
  }
  raw.resize(raw.size() + (4 << 20), 0);
  std::uint32_t noise = 12345;
  for (int i = 0; i < 200000; ++i) {
    noise = noise * 1103515245u + 12345u;
    raw.push_back(static_cast<std::uint8_t>(noise >> 24));
  }
  uLongf zsize = compressBound(static_cast<uLong>(raw.size()));
  bytes z(zsize);
  compress2(z.data(), &zsize, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(zsize);
  const bytes good = pngof(w, h, rgba, false);
  bytes png(good.begin(), good.begin() + findchunk(good, "IDAT"));
  putchunk(png, "IDAT", z);
  putchunk(png, "tEXt", {'a', 0, 'b'});
  png[png.size() - 1] ^= 0x01;  // a wrong CRC before the image data would refuse the file
  EXPECT_EQ(picread::decodepicture(png).rgba, rgba);
  png[findchunk(png, "tEXt") - 1] ^= 0x01;  // the image data chunk's CRC
  EXPECT_EQ(picread::decodepicture(png).rgba, rgba);
}

// The chunks before the image data may outgrow the first bytes the size reading looks at.
TEST_F(picreadfiles, sizereadpastalargechunkbeforetheimagedata) {
  const bytes good = loadfile(datadir / "rgba8.png");
  const std::size_t idat = findchunk(good, "IDAT");
  bytes png(good.begin(), good.begin() + idat);
  bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  text.resize(100000, 'x');
  putchunk(png, "tEXt", text);
  png.insert(png.end(), good.begin() + idat, good.end());
  const std::string path = write("text.png", png);
  const picread::picsize size = picread::readpicturesize(path);
  EXPECT_EQ(size.width, 10u);
  EXPECT_EQ(picread::readpicture(path).width, 10u);
}

}  // namespace
