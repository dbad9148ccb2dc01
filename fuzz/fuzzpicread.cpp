// Picture reading from arbitrary bytes (PNG, BMP, ICO). Every input must end in a picture or
// a picerror: any other exception, a crash, a leak or a hang is a fault. When the whole
// picture decodes, its size must agree with the header-only reading and with its pixel bytes.
#include "picread.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzzpicread: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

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
  if (!pic) return 0;

  const std::uint64_t w = pic->width;
  const std::uint64_t h = pic->height;
  if (w == 0 || h == 0) fail("decoded picture with a zero side");
  if (w * h > picread::maxpixels) fail("decoded picture over the pixel limit");
  if (pic->rgba.size() != w * h * 4) fail("pixel bytes do not match the size");
  if (!head) fail("picture decodes but its size cannot be read");
  if (head->width != w || head->height != h) fail("header size differs from decoded size");
  return 0;
}
