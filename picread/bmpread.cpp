// Uncompressed Windows bitmaps, alone (BMP) or inside an icon file (ICO), to 8-bit RGBA.
// Bitmaps are 1, 4 or 8 bits with a palette, 24 bits, or 32 bits (plain or bit fields); rows
// are stored bottom row first unless the height is negative. A bitmap's pixels are opaque
// unless its bit fields have an alpha mask: the fourth byte of a plain 32-bit pixel is padding.
// An icon's bitmap has twice its height in its header (colour rows, then the 1-bit AND mask),
// and its plain 32-bit pixels carry alpha in that fourth byte; it may instead hold a PNG.
#include "picreadparts.h"

#include <cstring>

namespace picread {
namespace {

std::uint32_t le16(bytespan b, std::size_t at) { return b[at] | std::uint32_t{b[at + 1]} << 8; }

std::uint32_t le32(bytespan b, std::size_t at) {
  return b[at] | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

[[noreturn]] void cutshort() { throw picerror("the file is cut short"); }
[[noreturn]] void corrupt(const std::string& why) { throw picerror("corrupt picture data (" + why + ")"); }

// One channel of a bit-field pixel, scaled to 0..255.
struct bitfield {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // the channel's largest value

  explicit bitfield(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    while (((m >> shift) & 1) == 0) ++shift;
    max = m >> shift;
  }
  std::uint8_t get(std::uint32_t pixel) const {
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

constexpr std::uint32_t bi_rgb = 0, bi_bitfields = 3, bi_alphabitfields = 6;

// The bitmap information header and what follows it, as read from bytes[at...].
struct dibheader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;        // rows of the colour image
  bool topdown = false;            // rows stored top row first
  std::uint32_t bits = 0;          // 1, 4, 8, 24 or 32
  std::uint32_t compression = 0;
  std::uint32_t masks[4] = {};     // r, g, b, a for bit fields
  bool alphabyte = false;          // a plain 32-bit pixel's fourth byte is alpha (icons)
  std::size_t palette = 0;         // where the palette starts
  std::uint32_t palettesize = 0;   // entries
  std::size_t afterheader = 0;     // where the pixels start when nothing says otherwise
};

// icon: the header's height counts the AND mask too.
dibheader readdib(bytespan b, std::size_t at, bool icon) {
  if (b.size() < at + 16) cutshort();
  dibheader d;
  const std::uint32_t hsize = le32(b, at);
  if (hsize < 40) throw picerror("unsupported bitmap (old header of " + std::to_string(hsize) + " bytes)");
  if (b.size() < at + 40) cutshort();
  const auto w = static_cast<std::int32_t>(le32(b, at + 4));
  auto h = static_cast<std::int64_t>(static_cast<std::int32_t>(le32(b, at + 8)));
  d.bits = le16(b, at + 14);
  d.compression = le32(b, at + 16);
  if (w <= 0 || h == 0) corrupt("invalid image size");
  if (h < 0) {
    if (icon) corrupt("invalid image size");
    d.topdown = true;
    h = -h;
  }
  if (icon) h /= 2;
  if (h == 0) corrupt("invalid image size");
  d.width = static_cast<std::uint32_t>(w);
  d.height = static_cast<std::uint32_t>(h);
  if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 24 && d.bits != 32)
    throw picerror("unsupported bitmap (" + std::to_string(d.bits) + " bits a pixel)");
  std::size_t next = at + hsize;
  if (d.compression == bi_bitfields || d.compression == bi_alphabitfields) {
    if (d.bits != 32) throw picerror("unsupported bitmap (bit fields with " + std::to_string(d.bits) + " bits)");
    // A 40-byte header is followed by the masks; larger ones hold them (alpha from 56 bytes on).
    const int count = hsize == 40 ? (d.compression == bi_alphabitfields ? 4 : 3)
                      : hsize >= 56 ? 4 : hsize >= 52 ? 3 : 0;
    if (hsize == 40) next += 4 * count;
    if (b.size() < at + 40 + 4 * count) cutshort();
    for (int i = 0; i < count; ++i) d.masks[i] = le32(b, at + 40 + 4 * i);
    if (d.masks[0] == 0 || d.masks[1] == 0 || d.masks[2] == 0) corrupt("empty colour mask");
  } else if (d.compression != bi_rgb) {
    throw picerror("unsupported bitmap (compressed)");
  } else {
    d.alphabyte = icon && d.bits == 32;
  }
  if (d.bits <= 8) {
    const std::uint32_t most = 1u << d.bits;
    const std::uint32_t used = le32(b, at + 32);
    d.palettesize = used == 0 || used > most ? most : used;
    d.palette = next;
    next += std::size_t{4} * d.palettesize;
  }
  d.afterheader = next;
  return d;
}

std::size_t rowstride(std::uint64_t width, std::uint32_t bits) {
  return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

// Decodes the colour rows at bytes[pixels...]; alpha 255 except for 32-bit pixels that carry
// it (an alpha mask, or an icon's fourth byte). Returns whether any pixel had a non-zero alpha.
bool decoderows(bytespan b, const dibheader& d, std::size_t pixels, rgbaimage& image) {
  const std::size_t stride = rowstride(d.width, d.bits);
  if (pixels > b.size() || (b.size() - pixels) / stride < d.height) cutshort();
  if (d.palette + std::size_t{4} * d.palettesize > b.size()) cutshort();
  const bitfield r(d.masks[0]), g(d.masks[1]), bl(d.masks[2]), a(d.masks[3]);
  const bool fields = d.masks[0] != 0;
  image.width = d.width;
  image.height = d.height;
  image.rgba.assign(std::size_t{d.width} * d.height * 4, 0);
  bool anyalpha = false;
  for (std::uint32_t y = 0; y < d.height; ++y) {
    const std::uint8_t* src = b.data() + pixels + stride * (d.topdown ? y : d.height - 1 - y);
    std::uint8_t* out = image.rgba.data() + std::size_t{y} * d.width * 4;
    for (std::uint32_t x = 0; x < d.width; ++x, out += 4) {
      if (d.bits == 32 && fields) {
        const std::uint32_t px = src[4 * x] | std::uint32_t{src[4 * x + 1]} << 8 |
                                 std::uint32_t{src[4 * x + 2]} << 16 | std::uint32_t{src[4 * x + 3]} << 24;
        out[0] = r.get(px);
        out[1] = g.get(px);
        out[2] = bl.get(px);
        out[3] = d.masks[3] != 0 ? a.get(px) : 255;
        anyalpha = anyalpha || out[3] != 0;
      } else if (d.bits >= 24) {
        const std::uint8_t* p = src + x * (d.bits / 8);
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = d.alphabyte ? p[3] : 255;
        anyalpha = anyalpha || (d.alphabyte && p[3] != 0);
      } else {
        const std::size_t bit = std::size_t{x} * d.bits;
        const std::uint32_t index = (src[bit / 8] >> (8 - d.bits - bit % 8)) & ((1u << d.bits) - 1);
        // An index past the palette gives black.
        if (index < d.palettesize) {
          const std::uint8_t* p = b.data() + d.palette + 4 * index;
          out[0] = p[2];
          out[1] = p[1];
          out[2] = p[0];
        }
        out[3] = 255;
      }
    }
  }
  return anyalpha;
}

void setopaque(rgbaimage& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
}

// The icon's AND mask: a set bit makes the pixel transparent.
void applymask(bytespan b, const dibheader& d, std::size_t mask, rgbaimage& image) {
  const std::size_t stride = rowstride(d.width, 1);
  for (std::uint32_t y = 0; y < d.height; ++y) {
    const std::uint8_t* src = b.data() + mask + stride * (d.height - 1 - y);
    std::uint8_t* out = image.rgba.data() + std::size_t{y} * d.width * 4;
    for (std::uint32_t x = 0; x < d.width; ++x)
      out[4 * x + 3] = (src[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
  }
}

// The directory entry of the largest image, the one with most bits a pixel among equals;
// returns its bytes, cut to the file.
bytespan iconentry(bytespan b) {
  if (b.size() < 6) cutshort();
  const std::uint32_t count = le16(b, 4);
  if (count == 0) corrupt("icon without images");
  if (b.size() < 6 + std::size_t{16} * count) cutshort();
  std::size_t best = 6;
  std::uint32_t bestarea = 0, bestbits = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + std::size_t{16} * i;
    const std::uint32_t w = b[e] == 0 ? 256 : b[e], h = b[e + 1] == 0 ? 256 : b[e + 1];
    const std::uint32_t bits = le16(b, e + 6);
    if (w * h > bestarea || (w * h == bestarea && bits > bestbits)) {
      best = e;
      bestarea = w * h;
      bestbits = bits;
    }
  }
  const std::size_t size = le32(b, best + 8), offset = le32(b, best + 12);
  if (offset >= b.size()) cutshort();
  return b.subspan(offset, size < b.size() - offset ? size : b.size() - offset);
}

}  // namespace

bool isbmp(bytespan bytes) { return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

bool isico(bytespan bytes) {
  return bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0;
}

rgbaimage decodebmp(bytespan bytes) {
  if (bytes.size() < 14) cutshort();
  const dibheader d = readdib(bytes, 14, false);
  checkpixels(d.width, d.height);
  rgbaimage image;
  decoderows(bytes, d, le32(bytes, 10), image);
  return image;
}

picsize decodebmpsize(bytespan bytes) {
  if (bytes.size() < 14) cutshort();
  const dibheader d = readdib(bytes, 14, false);
  return {d.width, d.height};
}

rgbaimage decodeico(bytespan bytes) {
  const bytespan entry = iconentry(bytes);
  if (ispng(entry)) return decodepng(entry);
  const dibheader d = readdib(entry, 0, true);
  checkpixels(d.width, d.height);
  rgbaimage image;
  const bool anyalpha = decoderows(entry, d, d.afterheader, image);
  const std::size_t mask = d.afterheader + rowstride(d.width, d.bits) * d.height;
  const bool hasmask = (entry.size() - mask) / rowstride(d.width, 1) >= d.height;
  // A 32-bit image carries its own alpha; the mask counts only when that alpha is all 0.
  if (d.bits == 32 && anyalpha) return image;
  if (hasmask) {
    applymask(entry, d, mask, image);
  } else if (d.bits == 32) {
    setopaque(image);
  } else {
    cutshort();
  }
  return image;
}

picsize decodeicosize(bytespan bytes) {
  const bytespan entry = iconentry(bytes);
  if (ispng(entry)) return decodepngsize(entry);
  const dibheader d = readdib(entry, 0, true);
  return {d.width, d.height};
}

}  // namespace picread
