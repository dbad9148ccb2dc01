// picread: reads the pictures the tool works with into 8-bit RGBA.
//  1. `readpicture(path)` / `decodepicture(bytes)`: the whole picture, format told by content
//     (PNG; BMP and ICO for the window icon).
//     Pictures over `maxpixels` are refused before any pixel is decoded.
//  2. `readpicturesize(path)` / `decodepicturesize(bytes)`: only the size, from the chunks
//     before the pixels, which are checked as the whole reading checks them (a file refused
//     for its header is refused by both); no pixel decoded. A size over `maxpixels` is given,
//     not refused (the caller may say so).
//  3. Paths are UTF-8. Every failure throws `picerror`, whose what() is the reason in plain words
//     ("not a PNG file", "the file is cut short", ...); callers add the file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace picread {

// Pictures over this many pixels are refused before any pixel is decoded.
inline constexpr std::uint64_t maxpixels = 178956970;

struct rgbaimage {
  std::uint32_t width = 0;          // pixels per row
  std::uint32_t height = 0;         // rows
  std::vector<std::uint8_t> rgba;   // width * height * 4 bytes, r g b a, top row first
};

struct picsize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class picerror : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

rgbaimage readpicture(const std::string& path);
rgbaimage decodepicture(std::span<const std::uint8_t> bytes);
picsize readpicturesize(const std::string& path);
picsize decodepicturesize(std::span<const std::uint8_t> bytes);

}  // namespace picread
