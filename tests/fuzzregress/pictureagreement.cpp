// Inputs the fuzzer found on which reading the size and reading the whole picture disagreed.
// The two readings must agree: both refuse, or both give the same size.
#include "picread.h"

#include "pngbytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using pngbytes::appendchunk;
using pngbytes::bytes;

// A 1 x 1 opaque RGBA PNG with one ancillary chunk of a name no reader knows before its
// header: libpng and the reference reader both pass over it and open the picture.
bytes chunkbeforeheader() {
  bytes out = pngbytes::signature();
  appendchunk(out, "tttt", bytes(13, 't'));
  appendchunk(out, "IHDR", pngbytes::rgbaheader(1, 1));
  appendchunk(out, "IDAT", pngbytes::zlibof({0, 200, 90, 40, 255}));
  appendchunk(out, "IEND", {});
  return out;
}

// A 1 x 1 PNG behind the given header chunk data, with image data for one RGBA pixel.
bytes withheader(const bytes& ihdr) {
  bytes out = pngbytes::signature();
  appendchunk(out, "IHDR", ihdr);
  appendchunk(out, "IDAT", pngbytes::zlibof({0, 200, 90, 40, 255}));
  appendchunk(out, "IEND", {});
  return out;
}

// The 1 x 1 RGBA header with one byte changed.
bytes headerbyte(std::size_t at, std::uint8_t value) {
  bytes ihdr = pngbytes::rgbaheader(1, 1);
  ihdr[at] = value;
  return ihdr;
}

bytes depthandtype(std::uint8_t depth, std::uint8_t type) {
  bytes ihdr = headerbyte(8, depth);
  ihdr[9] = type;
  return ihdr;
}

bytes headerofsize(std::size_t size) {
  bytes ihdr = pngbytes::rgbaheader(1, 1);
  ihdr.resize(size, 0);
  return ihdr;
}

bytes badheadercrc() {
  bytes out = withheader(pngbytes::rgbaheader(1, 1));
  out[8 + 8 + 13] ^= 0x01;
  return out;
}

// Chunks put in front of the image data of the 1 x 1 RGBA picture, after its header.
bytes withchunks(std::initializer_list<std::pair<const char*, bytes>> chunks, const bytes& ihdr) {
  bytes out = pngbytes::signature();
  appendchunk(out, "IHDR", ihdr);
  for (const auto& [tag, data] : chunks) appendchunk(out, tag, data);
  appendchunk(out, "IDAT", pngbytes::zlibof({0, 200, 90, 40, 255}));
  appendchunk(out, "IEND", {});
  return out;
}

bytes dataofheaderfirst() {
  bytes out = pngbytes::signature();
  appendchunk(out, "IDAT", pngbytes::zlibof({0, 200, 90, 40, 255}));
  appendchunk(out, "IHDR", pngbytes::rgbaheader(1, 1));
  appendchunk(out, "IEND", {});
  return out;
}

TEST(pictureagreement, sizeandpictureagree) {
  const bytes palette = depthandtype(8, 3);
  struct {
    const char* name;
    bytes file;
  } cases[] = {
      {"unknown chunk before the header", chunkbeforeheader()},
      {"image data before the header", dataofheaderfirst()},
      {"a good picture", withheader(pngbytes::rgbaheader(1, 1))},
      {"width 0", withheader(headerbyte(3, 0))},
      {"height 0", withheader(headerbyte(7, 0))},
      {"width 2^31", withheader(headerbyte(0, 0x80))},
      {"16-bit palette", withheader(depthandtype(16, 3))},
      {"3-bit grey", withheader(depthandtype(3, 0))},
      {"4-bit RGB", withheader(depthandtype(4, 2))},
      {"colour type 1", withheader(depthandtype(8, 1))},
      {"colour type 7", withheader(depthandtype(8, 7))},
      {"compression method 1", withheader(headerbyte(10, 1))},
      {"filter method 1", withheader(headerbyte(11, 1))},
      {"interlace method 2", withheader(headerbyte(12, 2))},
      {"header of 12 bytes", withheader(headerofsize(12))},
      {"header of 14 bytes", withheader(headerofsize(14))},
      {"bad CRC of the header", badheadercrc()},
      {"a second header", withchunks({{"IHDR", pngbytes::rgbaheader(1, 1)}}, pngbytes::rgbaheader(1, 1))},
      {"palette picture without PLTE", withchunks({}, palette)},
      {"palette picture with PLTE", withchunks({{"PLTE", {1, 2, 3}}}, palette)},
      {"PLTE of 4 bytes", withchunks({{"PLTE", {1, 2, 3, 4}}}, palette)},
      {"unknown critical chunk", withchunks({{"QQQQ", {}}}, pngbytes::rgbaheader(1, 1))},
      {"chunk name with a digit", withchunks({{"t1Xt", {}}}, pngbytes::rgbaheader(1, 1))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<picread::picsize> size;
    std::string sizeerror, pictureerror;
    try {
      size = picread::decodepicturesize(c.file);
    } catch (const picread::picerror& e) {
      sizeerror = e.what();
    }
    std::optional<picread::rgbaimage> picture;
    try {
      picture = picread::decodepicture(c.file);
    } catch (const picread::picerror& e) {
      pictureerror = e.what();
    }
    ASSERT_EQ(size.has_value(), picture.has_value())
        << "size: " << sizeerror << "; picture: " << pictureerror;
    if (size) {
      EXPECT_EQ(size->width, picture->width);
      EXPECT_EQ(size->height, picture->height);
    }
  }
}

}  // namespace
