// The window icon text: its form as base64, the ICO file it decodes to, and its picture.
#include "gyrexicon.h"

#include "base64.h"
#include "picread.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The padding sign '=' is not in this set; the line test lets it through separately and pins its
// position at the end.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Little-endian read of up to four bytes, taken from the highest address down: 00 02 00 00 gives
// 512. at() throws when a field runs past the end of the bytes.
std::uint32_t readle(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
  return v;
}

constexpr int iconw = 255;
constexpr int iconh = 256;
constexpr std::size_t colourat = 62;                       // behind header, directory, bitmap header
constexpr std::size_t maskat = colourat + iconw * iconh * 4;  // 261,182
// 255 mask bits need 32 bytes, which is already a multiple of four; the last bit of each row is
// padding.
constexpr std::size_t maskrow = 32;

TEST(icondata, isfivethousandsixhundredtwelvelinesofsixtyfourcharacters) {
  const std::string_view text = gyrexicon::geticondata();
  ASSERT_EQ(text.size(), 364780u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(text.size() - 3), "==\n");
  std::size_t lines = 0;
  std::size_t badlines = 0;
  std::size_t badchars = 0;
  for (std::size_t start = 0; start < text.size(); ++lines) {
    const std::size_t end = text.find('\n', start);
    // A last line without '\n' must stop the test here: npos + 1 wraps to 0, and the loop would
    // start over for ever.
    ASSERT_NE(end, std::string_view::npos);
    const std::string_view line = text.substr(start, end - start);
    if (line.size() != 64) ++badlines;
    for (const char c : line) {
      if (alphabet.find(c) == std::string_view::npos && c != '=') ++badchars;
    }
    start = end + 1;
  }
  EXPECT_EQ(lines, 5612u);
  EXPECT_EQ(badlines, 0u);
  EXPECT_EQ(badchars, 0u);
  // Padding only at the very end.
  EXPECT_EQ(text.find('='), text.size() - 3);
}

TEST(icondata, twocallsgivethesametext) {
  const std::string_view first = gyrexicon::geticondata();
  // Both views may show the same memory, so only a copy taken before the second call can reveal
  // that the text changed.
  const std::string kept(first);
  const std::string_view second = gyrexicon::geticondata();
  EXPECT_EQ(second.data(), first.data());
  EXPECT_EQ(second, kept);
}

TEST(icondata, decodestooneuncompressedbitmapicon) {
  const std::vector<std::uint8_t> ico = gyrexrollgui::base64decode(gyrexicon::geticondata());
  // 22 bytes of header and directory, 40 of bitmap header, 261,120 of colour and 256 * 32 = 8,192
  // of mask.
  ASSERT_EQ(ico.size(), 269374u);
  struct field {
    const char* name;
    std::size_t at;
    int size;
    std::uint32_t value;
  };
  // The sizes hang together: 269,352 is 40 + 261,120 + 8,192, and the bitmap height of 512 counts
  // the 256 rows twice, once for colour and once for the mask.
  const field fields[] = {
      {"reserved", 0, 2, 0},
      {"file type icon", 2, 2, 1},
      {"number of images", 4, 2, 1},
      {"width", 6, 1, 255},
      {"height byte (256)", 7, 1, 0},
      {"palette colours", 8, 1, 0},
      {"reserved byte", 9, 1, 0},
      {"colour planes", 10, 2, 1},
      {"bits per pixel", 12, 2, 32},
      {"image data size", 14, 4, 269352},
      {"image data offset", 18, 4, 22},
      {"bitmap header size", 22, 4, 40},
      {"bitmap width", 26, 4, 255},
      {"bitmap height (image and mask)", 30, 4, 512},
      {"bitmap planes", 34, 2, 1},
      {"bitmap bits per pixel", 36, 2, 32},
      {"compression", 38, 4, 0},
      {"bitmap image size", 42, 4, 261120},
      {"bitmap palette colours", 54, 4, 0},
  };
  for (const field& f : fields) EXPECT_EQ(readle(ico, f.at, f.size), f.value) << f.name;
}

TEST(icondata, maskmarksexactlythetransparentpixels) {
  const std::vector<std::uint8_t> ico = gyrexrollgui::base64decode(gyrexicon::geticondata());
  // The loops below index without bounds checks; this size makes the last mask byte read, 269,373,
  // the last byte of the file.
  ASSERT_EQ(ico.size(), 269374u);
  std::size_t opaque = 0;
  std::size_t clear = 0;
  std::size_t mismatches = 0;
  for (int row = 0; row < iconh; ++row) {
    for (int x = 0; x < iconw; ++x) {
      // Colour and mask rows are stored in the same order, so one row number serves both and no
      // flip is needed.
      const std::uint8_t alpha = ico[colourat + (row * iconw + x) * 4 + 3];
      // The leftmost pixel is the highest bit: x = 10 tests 0x20 in the row's second byte.
      const bool masked = ico[maskat + row * maskrow + x / 8] & (0x80 >> (x % 8));
      (alpha == 0 ? clear : opaque) += 1;
      if (masked != (alpha == 0)) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // A picture on a transparent ground: both kinds of pixel are there in number.
  EXPECT_GT(opaque, 10000u);
  EXPECT_GT(clear, 10000u);
}

TEST(icondata, picreadopensitas255by256withthebitmapspixels) {
  const std::vector<std::uint8_t> ico = gyrexrollgui::base64decode(gyrexicon::geticondata());
  const picread::rgbaimage pic = picread::decodepicture(ico);
  // These must hold before the loops, which take raw pointers into both buffers.
  ASSERT_EQ(pic.width, 255u);
  ASSERT_EQ(pic.height, 256u);
  ASSERT_EQ(pic.rgba.size(), 255u * 256u * 4u);
  // The bitmap is stored bottom row first in blue, green, red, alpha.
  std::size_t mismatches = 0;
  for (int y = 0; y < iconh; ++y) {
    for (int x = 0; x < iconw; ++x) {
      // Picture row 0 is stored row 255, so its first pixel lies at 62 + 255 * 255 * 4 = 260,162.
      const std::uint8_t* stored = &ico[colourat + ((iconh - 1 - y) * iconw + x) * 4];
      const std::uint8_t* read = &pic.rgba[(y * iconw + x) * 4];
      // Colour is compared under transparent pixels too, so a reader that blanks them fails here.
      if (read[0] != stored[2] || read[1] != stored[1] || read[2] != stored[0] || read[3] != stored[3]) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
