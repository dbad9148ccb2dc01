/*
 * Gathers six bits per character in an accumulator and takes a byte off its top once eight are
 * there.
 */
#include "base64.h"

namespace gyrexrollgui {

std::vector<std::uint8_t> base64decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
      // Keeps only the unused low bits, so `bits` never overflows: "QU" (16, 20) makes 1044,
      // giving byte 65 and leaving 4.
      bits &= (1u << count) - 1;
    }
  }
  return bytes;
}

}  // namespace gyrexrollgui
