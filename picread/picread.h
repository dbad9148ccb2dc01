// picread: reads the pictures the tool works with into 8-bit RGBA.
//  1. `readpicture(path)` / `decodepicture(bytes)`: the whole picture, format told by content
//     (PNG; BMP and ICO for the window icon).
//     Pictures over `maxpixels` are refused before any pixel is decoded.
//  2. `readpicturesize(path)` / `decodepicturesize(bytes)`: only the size, from the chunks
//     before the pixels, which are checked as the whole reading checks them (a file refused
//     for its header is refused by both); no pixel decoded. A size over `maxpixels` is given,
//     not refused (the caller may say so).
//  3. `readpicturefile(path, beforeread)`: the file's bytes, for a caller that decodes them
//     itself and so reads the file once for its size and its pixels alike. `beforeread` is
//     given the file's size before any byte is read (it may throw to refuse the file).
//  4. Each reading opens the file once, without blocking, and reads it only when the opened
//     file is an ordinary file: a FIFO, device or folder at the path fails at once, and is
//     refused before it is opened for reading (no FIFO's writer is let go, no driver runs).
//  5. Paths are UTF-8. Every failure throws `picerror`, whose what() is the reason in plain words
//     ("not a PNG file", "the file is cut short", ...); callers add the file name. A reason
//     that begins with "not enough memory" means that memory ran out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace picread {

// Pictures over this many pixels are refused before any pixel is decoded.
inline constexpr std::uint64_t maxpixels = 178956970;

// Besides the picture itself (width x height x 4 bytes) and the file's bytes, decoding holds
// at most this many bytes while it works: libpng's two rows of up to 8 bytes a pixel (16-bit
// RGBA), with their padding, and its input and inflate buffers.
inline constexpr std::uint64_t decoderowbytes(std::uint64_t width) {
  return 16 * (width + 16) + 512 * 1024;
}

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
std::vector<std::uint8_t> readpicturefile(const std::string& path,
                                          const std::function<void(std::uint64_t)>& beforeread = {});

}  // namespace picread
