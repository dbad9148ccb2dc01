// PNG to 8-bit RGBA with libpng, with the transforms that give the reference imaging library's
// bytes: expand palette, low bit depths and tRNS; keep the high byte of 16-bit samples; grey to
// RGB; opaque alpha where the file has none; no gamma handling at all.
#include "picreadparts.h"

#include <png.h>
#include <zlib.h>

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace picread {
namespace {

// Everything that libpng's callbacks and the setjmp frames below touch. Plain data only: a
// longjmp out of libpng must never skip a destructor, and no C++ exception may pass through
// libpng's C frames, so the callbacks only copy bytes and jump.
struct pngstate {
  const std::uint8_t* data;  // the whole PNG
  std::size_t size;          // its length in bytes
  std::size_t pos;           // next byte libpng reads
  png_structp png;
  png_infop info;
  bool cutshort;             // libpng asked for bytes past the end
  char message[256];         // libpng's own words for its error
  png_uint_32 width;
  png_uint_32 height;
  std::size_t rowbytes;      // after the transforms
  int channels;
  int bitdepth;
  int passes;                // 7 for an interlaced picture, else 1
  int filebits;              // bits a pixel as stored in the file
};
static_assert(std::is_trivially_destructible_v<pngstate>);

// libpng allocates no chunk (nor the decompressed text of one) larger than this: at least as
// large as the file itself, whose chunks we hold anyway, but never a zip bomb's worth.
constexpr std::size_t minchunkmax = 8u << 20;

// Chunks we have no use for are skipped unread, so that no memory is spent on them; the
// transforms never look at gamma, colour space, significant bits or background.
constexpr png_byte skippedchunks[] =
    "bKGD" "\0" "cHRM" "\0" "eXIf" "\0" "gAMA" "\0" "hIST" "\0" "iCCP" "\0" "iTXt" "\0"
    "oFFs" "\0" "pCAL" "\0" "pHYs" "\0" "sBIT" "\0" "sCAL" "\0" "sPLT" "\0" "sRGB" "\0"
    "tEXt" "\0" "tIME" "\0" "zTXt" "\0";
constexpr int skippedcount = 17;

void pngfail(png_structp png, png_const_charp msg) {
  auto* s = static_cast<pngstate*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

void pngquiet(png_structp, png_const_charp) {}

void pngsource(png_structp png, png_bytep out, std::size_t len) {
  auto* s = static_cast<pngstate*>(png_get_io_ptr(png));
  if (len > s->size - s->pos) {
    s->cutshort = true;
    png_error(png, "cut short");
  }
  std::memcpy(out, s->data + s->pos, len);
  s->pos += len;
}

// Reads the chunks up to the image data and sets the transforms; no pixel is decoded.
// Returns false when libpng gave up (s.message says why).
bool pngheader(pngstate& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &s, pngsource);
  // Our own pixel limit decides, not libpng's default of a million pixels a side.
  png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(s.png, s.size > minchunkmax ? s.size : minchunkmax);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, skippedchunks, skippedcount);
  png_read_info(s.png, s.info);
  s.width = png_get_image_width(s.png, s.info);
  s.height = png_get_image_height(s.png, s.info);
  s.filebits = png_get_bit_depth(s.png, s.info) * png_get_channels(s.png, s.info);
  return true;
}

bool pngtransforms(pngstate& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_expand(s.png);
  png_set_strip_16(s.png);  // the high byte, as the reference does; not png_set_scale_16
  png_set_gray_to_rgb(s.png);
  png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
  s.passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  s.rowbytes = png_get_rowbytes(s.png, s.info);
  s.channels = png_get_channels(s.png, s.info);
  s.bitdepth = png_get_bit_depth(s.png, s.info);
  return true;
}

// Decodes every row into out (height rows of rowbytes); an interlaced picture is read pass by
// pass into the same rows. The chunks after the image data are not read: a file whose pixels
// are all there opens even when its end is missing.
bool pngrows(pngstate& s, std::uint8_t* out) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  for (int pass = 0; pass < s.passes; ++pass) {
    for (png_uint_32 y = 0; y < s.height; ++y) png_read_row(s.png, out + y * s.rowbytes, nullptr);
  }
  return true;
}

// Frees libpng's structures whichever way decoding ends.
struct pngowner {
  pngstate& s;
  ~pngowner() { png_destroy_read_struct(&s.png, &s.info, nullptr); }
};

[[noreturn]] void pngthrow(const pngstate& s) {
  if (s.cutshort) throw picerror("the file is cut short");
  std::string lower = s.message;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("insufficient memory") != std::string::npos || lower.find("out of memory") != std::string::npos)
    throw picerror("not enough memory to read the picture");
  throw picerror(std::string("corrupt picture data (") + s.message + ")");
}

constexpr std::uint8_t pngsignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t bigendian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Deflate makes at most 1032 bytes of one byte (a 258-byte match coded in 2 bits). A header that claims
// more pixels than the file's image data can hold is refused before its rows are allocated, so
// that a few bytes cannot make us reserve hundreds of megabytes.
void checkimagedata(bytespan bytes, const pngstate& s) {
  std::uint64_t idat = 0;
  bool runsoff = false;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint64_t len = bigendian32(bytes.data() + at);
    const std::uint64_t room = bytes.size() - at - 8;
    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) idat += len < room ? len : room;
    if (len + 4 > room) {
      runsoff = true;
      break;
    }
    at += 12 + len;
  }
  const std::uint64_t least = std::uint64_t{s.width} * s.height * s.filebits / 8;
  if (idat * 1032 + 1032 < least) {
    if (runsoff) throw picerror("the file is cut short");
    throw picerror("corrupt picture data (too little image data for " + std::to_string(s.width) +
                   " x " + std::to_string(s.height) + " pixels)");
  }
}

}  // namespace

bool ispng(bytespan bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), pngsignature, 8) == 0;
}

rgbaimage decodepng(bytespan bytes) {
  if (!ispng(bytes)) throw picerror("not a PNG file");
  pngstate s{};
  s.data = bytes.data();
  s.size = bytes.size();
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngfail, pngquiet);
  if (s.png == nullptr) throw picerror("not enough memory to read the picture");
  pngowner owner{s};
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) throw picerror("not enough memory to read the picture");
  if (!pngheader(s)) pngthrow(s);
  checkpixels(s.width, s.height);
  checkimagedata(bytes, s);
  if (!pngtransforms(s)) pngthrow(s);
  if (s.channels != 4 || s.bitdepth != 8 || s.rowbytes != std::size_t{s.width} * 4)
    throw picerror("corrupt picture data (unexpected pixel layout)");
  rgbaimage image;
  image.width = s.width;
  image.height = s.height;
  image.rgba.resize(s.rowbytes * s.height);
  if (!pngrows(s, image.rgba.data())) pngthrow(s);
  return image;
}

// The size from the header chunk alone, checked as far as it goes (length, name, checksum).
picsize decodepngsize(bytespan bytes) {
  if (!ispng(bytes)) throw picerror("not a PNG file");
  if (bytes.size() < 33) throw picerror("the file is cut short");
  const std::uint8_t* h = bytes.data() + 8;
  if (bigendian32(h) != 13 || std::memcmp(h + 4, "IHDR", 4) != 0)
    throw picerror("corrupt picture data (IHDR: missing)");
  if (crc32(0, h + 4, 17) != bigendian32(h + 21))
    throw picerror("corrupt picture data (IHDR: CRC error)");
  picsize size{bigendian32(h + 8), bigendian32(h + 12)};
  if (size.width == 0 || size.height == 0 || size.width > PNG_UINT_31_MAX ||
      size.height > PNG_UINT_31_MAX)
    throw picerror("corrupt picture data (IHDR: invalid image size)");
  return size;
}

}  // namespace picread
