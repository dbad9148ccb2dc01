// mainfunc on real picture files: whole conversions, and pictures that cannot be read.
#include "gyrexroll.h"

#include "densereference.h"
#include "probe.h"
#include "quantize.h"

#include "picread.h"
#include "testpng.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gyrexroll {
namespace {

TEST(mainfunc, onepixelpicture) {
  tempfolder dir;
  const std::string pic = dir.file("one.png"), vox = dir.file("one.vox");
  testpng::writepng(pic, 1, 1, {10, 20, 30, 255});
  EXPECT_EQ(mainfunc(pic, vox, 0, 1, false, 0, 45), vox);
  bytes b = testpng::readbytes(vox);
  ASSERT_EQ(b.size(), 1100u);
  EXPECT_EQ(bytes(b.begin() + 60, b.begin() + 64), bytes({0, 0, 0, 1}));
  EXPECT_EQ(bytes(b.begin() + 76, b.begin() + 80), bytes({10, 20, 30, 255}));
}

TEST(mainfunc, largestpicturematchesthedensereference) {
  // The whole road, reading and reduction included, against the literal steps run on the
  // picture as the reduction leaves it.
  tempfolder dir;
  const std::string pic = dir.file("front.png");
  testpng::writepng(pic, 127, 255, convstatetest::manycolours());
  picread::rgbaimage reduced = picread::readpicture(pic);
  quantizefastoctree(reduced.rgba);
  for (bool removehide : {false, true}) {
    const std::string vox = dir.file(removehide ? "hide.vox" : "all.vox");
    mainfunc(pic, vox, 0, 3, removehide, 7, 45);
    reference ref;
    EXPECT_EQ(testpng::readbytes(vox), ref.convert(reduced, 0, 3, removehide, 7, 45))
        << "removehide " << removehide;
  }
  // About 846,000 voxels without removal.
  EXPECT_EQ(std::filesystem::file_size(dir.file("all.vox")), 1096u + 4 * 846090u);
}

// A copy of a PNG file's bytes with its header claiming another size, its CRC made right.
bytes withsize(bytes png, std::uint32_t w, std::uint32_t h) {
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
  }
  const uLong crc = crc32(0, png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(mainfunc, picturesthatcannotbereadwritenothing) {
  tempfolder dir;
  const bytes good = testpng::encodepng(16, 16, bytes(16 * 16 * 4, 200));
  bytes corrupt = good;
  corrupt[good.size() - 20] ^= 0x5A;  // inside the compressed image data: zlib refuses it
  struct row {
    const char* name;
    const char* reason;  // the start of the reader's reason
  };
  const std::vector<row> rows = {
      {"missing.png", "no such file"},
      {"folder.png", "it is a folder"},
      {"empty.png", "the file is empty"},
      {"text.png", "not a PNG file"},
      {"short.png", "the file is cut short"},
      {"corrupt.png", "corrupt picture data ("},
      {"huge.png", "picture is 100000 x 100000 pixels; at most 178,956,970 pixels can be read"},
  };
  std::filesystem::create_directory(dir.file("folder.png"));
  testpng::writebytes(dir.file("empty.png"), {});
  testpng::writebytes(dir.file("text.png"), bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  testpng::writebytes(dir.file("short.png"), bytes(good.begin(), good.begin() + 60));
  testpng::writebytes(dir.file("corrupt.png"), corrupt);
  testpng::writebytes(dir.file("huge.png"), withsize(good, 100000, 100000));
  for (const row& r : rows) {
    const std::string pic = dir.file(r.name);
    const std::string vox = dir.file(std::string(r.name) + ".vox");
    try {
      mainfunc(pic, vox, 0, 3, false, 7, 45);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const std::exception& e) {
      const std::string expect = "cannot read picture '" + pic + "': " + r.reason;
      EXPECT_EQ(std::string(e.what()).substr(0, expect.size()), expect) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(vox)) << r.name;
  }
  EXPECT_EQ(dir.names().size(), 6u);  // the six pictures, nothing more
}

}  // namespace
}  // namespace gyrexroll
