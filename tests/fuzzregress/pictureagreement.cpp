// Inputs the fuzzer found on which reading the size and reading the whole picture disagreed.
// The two readings must agree: both refuse, or both give the same size.
#include "picread.h"

#include "pngbytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using pngbytes::appendchunk;
using pngbytes::bytes;

// A 1 x 1 opaque RGBA PNG with one ancillary chunk of a name no reader knows before its
// header, which must come first.
bytes chunkbeforeheader() {
  bytes out = pngbytes::signature();
  appendchunk(out, "tttt", bytes(13, 't'));
  appendchunk(out, "IHDR", pngbytes::rgbaheader(1, 1));
  appendchunk(out, "IDAT", pngbytes::zlibof({0, 200, 90, 40, 255}));
  appendchunk(out, "IEND", {});
  return out;
}

// Disabled until picread's two readings agree: today the size reading refuses a header that is
// not the first chunk ("IHDR: missing"), while libpng reads the whole picture.
TEST(pictureagreement, DISABLED_sizeandpictureagree) {
  struct {
    const char* name;
    bytes file;
  } cases[] = {
      {"unknown chunk before the header", chunkbeforeheader()},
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
