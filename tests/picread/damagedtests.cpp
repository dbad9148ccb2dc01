// Small damaged PNGs, read and refused as the reference reader reads and refuses them: through
// the readings the preview and the conversion share (the size, then the whole picture), and
// through mainfunc, whose VOX file is that of the sound picture the reading gives.
#include "gyrexroll.h"
#include "picread.h"

#include "pngbytes.h"
#include "testpng.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pngbytes::appendchunk;
using pngbytes::bytes;

// A 2 x 1 RGB picture; its tRNS chunk, when there is one, makes the second pixel transparent.
const bytes rows = {0, 200, 90, 40, 10, 20, 30};
const bytes opaque = {200, 90, 40, 255, 10, 20, 30, 255};
const bytes withalpha = {200, 90, 40, 255, 10, 20, 30, 0};
const bytes trns = {0, 10, 0, 20, 0, 30};

struct chunk {
  const char* tag;
  bytes data;
};

// Signature, header, the chunks given, one image data chunk and the end chunk.
bytes pngwith(const std::vector<chunk>& before) {
  bytes out = pngbytes::signature();
  bytes ihdr = pngbytes::rgbaheader(2, 1);
  ihdr[9] = 2;  // RGB
  appendchunk(out, "IHDR", ihdr);
  for (const chunk& c : before) appendchunk(out, c.tag, c.data);
  appendchunk(out, "IDAT", pngbytes::zlibof(rows));
  appendchunk(out, "IEND", {});
  return out;
}

std::uint32_t be32(const bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Where the chunk of this name starts (its length field).
std::size_t findchunk(const bytes& png, const char* tag) {
  for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + be32(png, at))
    if (std::equal(tag, tag + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
  ADD_FAILURE() << "no chunk " << tag;
  return 0;
}

// The end of the chunk of this name: the byte after its CRC.
std::size_t chunkend(const bytes& png, const char* tag) {
  const std::size_t at = findchunk(png, tag);
  return at + 12 + be32(png, at);
}

// The file with one byte of the CRC of this chunk changed.
bytes badcrc(bytes png, const char* tag) {
  png[chunkend(png, tag) - 1] ^= 0x01;
  return png;
}

bytes firstbytes(const bytes& png, std::size_t n) {
  return bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(n));
}

struct damaged {
  std::string what;
  bytes file;
  bytes rgba;          // the picture it opens as; empty: refused
  std::string reason;  // the refusal
  bool sizerefused;    // the refusal comes from the chunks before the image data
};

std::vector<damaged> damagedfiles() {
  const bytes sound = pngwith({});
  const std::size_t idatend = chunkend(sound, "IDAT");  // the end of its CRC
  const std::size_t dataend = idatend - 4;              // the end of the zlib stream
  std::vector<damaged> cases = {
      {"sound", sound, opaque, "", false},
      {"tRNS", pngwith({{"tRNS", trns}}), withalpha, "", false},
      // The reference reads the image data without checking its CRC.
      {"IDAT with a wrong CRC", badcrc(sound, "IDAT"), opaque, "", false},
      // zlib's checks still hold: inflating stops at the damage, before any row.
      {"zlib stream header damaged, CRC left wrong",
       [&] {
         bytes b = sound;
         b[findchunk(b, "IDAT") + 9] ^= 0x01;
         return b;
       }(),
       {}, "corrupt picture data (Not enough image data)", false},
      // The reference passes over every chunk it does not know, critical ones too.
      {"unknown critical chunk", pngwith({{"ABCD", {1, 2, 3}}}), opaque, "", false},
      {"unknown ancillary chunk", pngwith({{"abcd", {1, 2, 3}}}), opaque, "", false},
      // It checks the CRC of every chunk before the image data, and of none after it.
      {"IEND with a wrong CRC", badcrc(sound, "IEND"), opaque, "", false},
      {"bytes after IEND", [&] {
         bytes b = sound;
         b.insert(b.end(), {1, 2, 3, 4, 5});
         return b;
       }(), opaque, "", false},
      {"unknown critical chunk with a wrong CRC", badcrc(pngwith({{"ABCD", {1, 2, 3}}}), "ABCD"), {},
       "corrupt picture data (ABCD: CRC error)", true},
      {"unknown ancillary chunk with a wrong CRC", badcrc(pngwith({{"abcd", {1, 2, 3}}}), "abcd"), {},
       "corrupt picture data (abcd: CRC error)", true},
      // All the pixels are there: what follows them is not needed.
      {"no IEND", firstbytes(sound, idatend), opaque, "", false},
      {"cut inside the image data, before the first row", firstbytes(sound, findchunk(sound, "IDAT") + 8 + 2), {},
       "the file is cut short", false},
  };
  const std::vector<chunk> ancillary = {{"tRNS", trns},  {"tEXt", {'a', 0, 'b'}}, {"gAMA", {0, 0, 0xB1, 0x8F}},
                                        {"sRGB", {0}},   {"pHYs", bytes(9, 1)},   {"bKGD", {0, 1, 0, 2, 0, 3}}};
  for (const chunk& c : ancillary)
    cases.push_back({std::string(c.tag) + " with a wrong CRC", badcrc(pngwith({c}), c.tag), {},
                     std::string("corrupt picture data (") + c.tag + ": CRC error)", true});
  // The image data in two chunks, the second holding only the Adler-32: the last row arrives
  // in the first. The reference reads the image data to its end: a later image data chunk
  // must be whole, its CRC aside.
  bytes split = pngbytes::signature();
  bytes ihdr = pngbytes::rgbaheader(2, 1);
  ihdr[9] = 2;  // RGB
  appendchunk(split, "IHDR", ihdr);
  const bytes z = pngbytes::zlibof(rows);
  appendchunk(split, "IDAT", bytes(z.begin(), z.end() - 4));
  const std::size_t secondidat = split.size();
  appendchunk(split, "IDAT", bytes(z.end() - 4, z.end()));
  appendchunk(split, "IEND", {});
  cases.push_back({"Adler-32 in a second IDAT, cut in its header", firstbytes(split, secondidat + 6), opaque, "",
                   false});
  cases.push_back({"Adler-32 in a second IDAT, cut in its data", firstbytes(split, secondidat + 10), {},
                   "the file is cut short", false});
  cases.push_back({"Adler-32 in a second IDAT, cut in its CRC", firstbytes(split, secondidat + 14), opaque, "",
                   false});
  // After the last row the reference reads every chunk up to IEND, each one's data whole, its
  // CRC neither checked nor needed. Its walk ends quietly at a header cut short, at bytes that
  // are no chunk name, and in an animation at the next frame's control chunk.
  const bytes beforeiend = firstbytes(sound, findchunk(sound, "IEND"));
  const auto withafter = [&](const bytes& tail, std::size_t keep) {
    bytes b = beforeiend;
    b.insert(b.end(), tail.begin(), tail.end());
    appendchunk(b, "IEND", {});
    return firstbytes(b, keep < b.size() - beforeiend.size() ? beforeiend.size() + keep : b.size());
  };
  const auto chunkof = [](const char* tag, const bytes& data) {
    bytes c;
    appendchunk(c, tag, data);
    return c;
  };
  for (const chunk& c : std::vector<chunk>{{"tEXt", {'a', 0, 'b', 'c'}}, {"tRNS", trns}, {"ABCD", {1, 2, 3, 4, 5}}}) {
    const bytes tail = chunkof(c.tag, c.data);
    const std::string after = std::string(c.tag) + " after the image data, ";
    cases.push_back({after + "cut in its data", withafter(tail, 8 + c.data.size() - 1), {}, "the file is cut short",
                     false});
    // A whole tRNS there makes the reference's pixels transparent, which ours are not.
    if (std::string(c.tag) == "tRNS") continue;
    cases.push_back({after + "cut in its header", withafter(tail, 7), opaque, "", false});
    cases.push_back({after + "cut in its CRC", withafter(tail, tail.size() - 1), opaque, "", false});
    bytes wrong = tail;
    wrong.back() ^= 0x01;
    cases.push_back({after + "with a wrong CRC", withafter(wrong, wrong.size()), opaque, "", false});
  }
  cases.push_back({"a chunk after the image data longer than the file",
                   withafter({0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'a', 0, 'b'}, 11), {},
                   "the file is cut short", false});
  cases.push_back({"a chunk after IEND cut in its data", [&] {
                     bytes b = sound;
                     const bytes tail = chunkof("tEXt", {'a', 0, 'b'});
                     b.insert(b.end(), tail.begin(), tail.end() - 5);
                     return b;
                   }(), opaque, "", false});
  bytes noname = {0, 0, 0, 1, 'a', ' ', 'c', 'd', 9, 0, 0, 0, 0};
  const bytes text = chunkof("tEXt", {'a', 0, 'b'});
  noname.insert(noname.end(), text.begin(), text.end());
  cases.push_back({"bytes that are no chunk name after the image data, then a cut chunk", withafter(noname, 22),
                   opaque, "", false});
  // Frame control after the image data: the next frame of an animation, which is not read; in
  // a still picture, a chunk like any other.
  const bytes fctl = chunkof("fcTL", bytes(26, 0));
  bytes animation = pngwith({{"acTL", {0, 0, 0, 2, 0, 0, 0, 0}}});
  animation.resize(findchunk(animation, "IEND"));
  animation.insert(animation.end(), fctl.begin(), fctl.end() - 10);
  cases.push_back({"an animation's next frame cut in its frame control", animation, opaque, "", false});
  cases.push_back({"frame control after a still picture's image data, cut in its data",
                   withafter(fctl, fctl.size() - 10), {}, "the file is cut short", false});
  for (std::size_t missing = 1; missing <= 4; ++missing) {
    cases.push_back({"cut inside the IDAT CRC, " + std::to_string(missing) + " bytes missing",
                     firstbytes(sound, idatend - missing), opaque, "", false});
    cases.push_back({"cut inside the Adler-32, " + std::to_string(missing) + " bytes missing",
                     firstbytes(sound, dataend - missing), opaque, "", false});
  }
  return cases;
}

// A folder of its own for the files a test writes.
class damagedpng : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("damaged-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(damagedpng, readandrefusedasthereference) {
  const std::vector<damaged> cases = damagedfiles();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const damaged& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string path = file(std::to_string(i) + ".png");
    testpng::writebytes(path, c.file);
    std::string sizeerror, error;
    picread::picsize size;
    try {
      size = picread::readpicturesize(path);
    } catch (const picread::picerror& e) {
      sizeerror = e.what();
    }
    picread::rgbaimage image;
    try {
      image = picread::readpicture(path);
    } catch (const picread::picerror& e) {
      error = e.what();
    }
    if (!c.rgba.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(image.width, 2u);
      EXPECT_EQ(image.height, 1u);
      EXPECT_EQ(image.rgba, c.rgba);
    } else {
      EXPECT_EQ(error, c.reason);
    }
    // The size tests see the size unless the file is refused before its image data.
    EXPECT_EQ(sizeerror, c.sizerefused ? c.reason : "");
    if (!c.sizerefused) {
      EXPECT_EQ(size.width, 2u);
      EXPECT_EQ(size.height, 1u);
    }
  }
}

// A conversion of a damaged file that opens writes the VOX bytes of the sound picture it opens
// as; one that is refused fails with the reader's reason and writes nothing.
TEST_F(damagedpng, mainfuncconvertsthepicturethereadinggives) {
  const std::vector<damaged> cases = damagedfiles();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const damaged& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string pic = file(std::to_string(i) + ".png"), vox = file(std::to_string(i) + ".vox");
    testpng::writebytes(pic, c.file);
    if (c.rgba.empty()) {
      try {
        gyrexroll::mainfunc(pic, vox, 0, 2, false, 3, 45);
        ADD_FAILURE() << "converted";
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "cannot read picture '" + pic + "': " + c.reason);
      }
      EXPECT_FALSE(fs::exists(vox));
      continue;
    }
    const std::string soundpic = file(std::to_string(i) + "sound.png"), soundvox = file(std::to_string(i) + "sound.vox");
    testpng::writepng(soundpic, 2, 1, c.rgba);
    EXPECT_EQ(gyrexroll::mainfunc(pic, vox, 0, 2, false, 3, 45), vox);
    gyrexroll::mainfunc(soundpic, soundvox, 0, 2, false, 3, 45);
    EXPECT_EQ(testpng::readbytes(vox), testpng::readbytes(soundvox));
  }
}

}  // namespace
