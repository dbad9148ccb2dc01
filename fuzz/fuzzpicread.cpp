// Picture reading from arbitrary bytes (PNG, BMP, ICO). Every input must end in a picture or
// a picerror: any other exception, a crash, a leak or a hang is a fault. When the whole
// picture decodes, its size must agree with the header-only reading and with its pixel bytes.
// A PNG input is also read with every chunk's CRC made right, so that mutations get past
// libpng's checksum test into the chunks' contents.
#include "picread.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzzpicread: %s\n", what);
  std::abort();
}

std::uint32_t bigendian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The bytes with the CRC of every whole chunk after the signature recomputed.
std::vector<std::uint8_t> withgoodcrcs(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  for (std::size_t at = 8; at + 12 <= out.size();) {
    const std::uint64_t len = bigendian32(out.data() + at);
    if (len > out.size() - at - 12) break;
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, out.data() + at + 4, static_cast<uInt>(len + 4)));
    std::uint8_t* p = out.data() + at + 8 + len;
    p[0] = static_cast<std::uint8_t>(crc >> 24);
    p[1] = static_cast<std::uint8_t>(crc >> 16);
    p[2] = static_cast<std::uint8_t>(crc >> 8);
    p[3] = static_cast<std::uint8_t>(crc);
    at += 12 + len;
  }
  return out;
}

// One reading of the bytes: a picture that decodes must agree with its header.
void check(std::span<const std::uint8_t> bytes) {
  std::optional<picread::picsize> head;
  try {
    head = picread::decodepicturesize(bytes);
  } catch (const picread::picerror&) {
  }
  if (head && (head->width == 0 || head->height == 0)) fail("header size with a zero side");

  std::optional<picread::rgbaimage> pic;
  try {
    pic = picread::decodepicture(bytes);
  } catch (const picread::picerror&) {
  }
  if (!pic) return;

  const std::uint64_t w = pic->width;
  const std::uint64_t h = pic->height;
  if (w == 0 || h == 0) fail("decoded picture with a zero side");
  if (w * h > picread::maxpixels) fail("decoded picture over the pixel limit");
  if (pic->rgba.size() != w * h * 4) fail("pixel bytes do not match the size");
  if (!head) fail("picture decodes but its size cannot be read");
  if (head->width != w || head->height != h) fail("header size differs from decoded size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check(bytes);
  if (size > 8 && data[0] == 0x89 && data[1] == 'P') {
    const std::vector<std::uint8_t> fixed = withgoodcrcs(bytes);
    if (!std::equal(fixed.begin(), fixed.end(), data)) check(fixed);
  }
  return 0;
}
