// pngbytes: PNG files put together chunk by chunk, for inputs no encoder would write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace pngbytes {

using bytes = std::vector<std::uint8_t>;

inline void append32(bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: length, name, data and the CRC of name and data.
inline void appendchunk(bytes& out, const char* tag, const bytes& data) {
  append32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), tag, tag + 4);
  out.insert(out.end(), data.begin(), data.end());
  append32(out, static_cast<std::uint32_t>(
                    crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

inline bytes signature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

// The data of the header chunk of an 8-bit RGBA picture.
inline bytes rgbaheader(std::uint32_t width, std::uint32_t height) {
  bytes ihdr;
  append32(ihdr, width);
  append32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  return ihdr;
}

// Signature and header chunk of an 8-bit RGBA PNG of the given size.
inline bytes pngstart(std::uint32_t width, std::uint32_t height) {
  bytes out = signature();
  appendchunk(out, "IHDR", rgbaheader(width, height));
  return out;
}

inline bytes zlibof(const bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  bytes out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

}  // namespace pngbytes
