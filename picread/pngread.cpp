// PNG to 8-bit RGBA with libpng, with the transforms that give the reference imaging library's
// bytes: expand palette, low bit depths and tRNS; keep the high byte of 16-bit samples; grey to
// RGB; opaque alpha where the file has none; no gamma handling at all. libpng's progressive
// reader is fed from the bytes in memory, so that reading stops at the last row.
// The files read and refused are those of the reference reader: every chunk before the image
// data must have a right checksum, chunks nobody knows (critical ones too) are passed over,
// the image data's checksums are not checked (zlib's own checks still apply), and nothing
// after the last row is needed.
#include "picreadparts.h"

#include <png.h>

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
// libpng's C frames, so the callbacks only copy bytes, note what they saw, and jump.
struct pngstate {
  const std::uint8_t* data;  // the whole PNG
  std::size_t size;          // its length in bytes
  png_structp png;
  png_infop info;
  bool sizeonly;             // only the header is wanted: no checks, no transforms
  bool haveinfo;             // the chunks before the image data are read
  bool lastrow;              // the last row of the last pass has arrived
  int refusal;               // why the info callback refused the picture (a `refusal`)
  char message[256];         // libpng's own words for its error
  png_uint_32 width;
  png_uint_32 height;
  int filebits;              // bits a pixel as stored in the file
  int lastpass;              // 6 for an interlaced picture, else 0
  std::size_t rowbytes;      // after the transforms
  int channels;
  int bitdepth;
  std::uint8_t* out;         // height rows of rowbytes
};
static_assert(std::is_trivially_destructible_v<pngstate>);

enum refusal { norefusal, toomanypixels, imagecutshort, toolittledata, badlayout };

// libpng allocates no chunk (nor the decompressed text of one) larger than this: at least as
// large as the file itself, whose chunks we hold anyway, but never a zip bomb's worth.
constexpr std::size_t minchunkmax = 8u << 20;

// Chunks we have no use for are not parsed: libpng skips them unread, checking their
// checksum. The transforms never look at gamma, colour space, significant bits or background.
constexpr png_byte skippedchunks[] =
    "bKGD" "\0" "cHRM" "\0" "eXIf" "\0" "gAMA" "\0" "hIST" "\0" "iCCP" "\0" "iTXt" "\0"
    "oFFs" "\0" "pCAL" "\0" "pHYs" "\0" "sBIT" "\0" "sCAL" "\0" "sPLT" "\0" "sRGB" "\0"
    "tEXt" "\0" "tIME" "\0" "zTXt" "\0";
constexpr int skippedcount = 17;

// The image data is handed to libpng this much at a time, so that feeding stops soon after
// the last row.
constexpr std::size_t piecebytes = 64 * 1024;

constexpr std::uint8_t pngsignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t bigendian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool isidat(bytespan bytes, std::uint64_t at) {
  return at + 8 <= bytes.size() && std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0;
}

// Where the first image data chunk starts (its length field), or bytes.size() when no whole
// chunk header of one lies in the bytes.
std::size_t firstidat(bytespan bytes) {
  std::uint64_t at = 8;
  while (at + 8 <= bytes.size() && !isidat(bytes, at)) at += 12 + std::uint64_t{bigendian32(bytes.data() + at)};
  return at + 8 <= bytes.size() ? static_cast<std::size_t>(at) : bytes.size();
}

// Whether the four bytes are a chunk name to the reference reader: letters, digits or '_'.
bool chunkname(const std::uint8_t* name) {
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Whether the reference reader takes the picture for an animation, from the chunks before the
// image data (which starts at idat): the frame count of an acTL chunk (a later acTL cancels it,
// the next counts again) is above one, or is one with no frame control chunk before the image
// data, which is then a frame of its own.
bool animated(bytespan bytes, std::size_t idat) {
  std::uint64_t frames = 0;
  bool framecontrol = false;
  for (std::uint64_t at = 8; at + 8 <= idat;) {
    const std::uint64_t len = bigendian32(bytes.data() + at);
    const std::uint8_t* name = bytes.data() + at + 4;
    if (std::memcmp(name, "acTL", 4) == 0) {
      if (frames != 0) {
        frames = 0;
      } else if (len >= 8 && at + 16 <= bytes.size()) {
        const std::uint64_t n = bigendian32(bytes.data() + at + 8);
        if (n <= 0x80000000u) frames = n;
      }
    }
    if (std::memcmp(name, "fcTL", 4) == 0) framecontrol = true;
    at += 12 + len;
  }
  return frames > 1 || (frames == 1 && !framecontrol);
}

// Whether the file is cut short inside the data of a chunk after the one that brought the
// last row, which ends at next. The reference reader reads each chunk after the image data
// whole, up to IEND; it does not need their checksums, and its walk also ends quietly at a
// chunk header the file's end cuts short, at bytes that are no chunk name, and in an
// animation at the next frame's control chunk.
bool cutafterrows(bytespan bytes, std::uint64_t next, bool animation) {
  while (next + 8 <= bytes.size()) {
    const std::uint8_t* name = bytes.data() + next + 4;
    if (!chunkname(name) || std::memcmp(name, "IEND", 4) == 0 || (animation && std::memcmp(name, "fcTL", 4) == 0))
      return false;
    next += 8 + std::uint64_t{bigendian32(bytes.data() + next)};
    if (next > bytes.size()) return true;
    next += 4;
  }
  return false;
}

// Deflate makes at most 1032 bytes of one byte (a 258-byte match coded in 2 bits). A header that claims
// more pixels than the file's image data can hold is refused before its rows are allocated, so
// that a few bytes cannot make us reserve hundreds of megabytes.
refusal checkimagedata(const pngstate& s) {
  std::uint64_t idat = 0;
  bool runsoff = false;
  for (std::size_t at = 8; at + 8 <= s.size;) {
    const std::uint64_t len = bigendian32(s.data + at);
    const std::uint64_t room = s.size - at - 8;
    if (std::memcmp(s.data + at + 4, "IDAT", 4) == 0) idat += len < room ? len : room;
    if (len + 4 > room) {
      runsoff = true;
      break;
    }
    at += 12 + len;
  }
  const std::uint64_t least = std::uint64_t{s.width} * s.height * s.filebits / 8;
  if (idat * 1032 + 1032 < least) return runsoff ? imagecutshort : toolittledata;
  return norefusal;
}

void pngfail(png_structp png, png_const_charp msg) {
  auto* s = static_cast<pngstate*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

void pngquiet(png_structp, png_const_charp) {}

// A critical chunk that libpng does not know comes here once its checksum has been checked,
// and is passed over; libpng alone would refuse it. libpng holds a copy of a chunk it hands
// over (within the chunk limit above), so only such chunks are handed over: every other
// chunk libpng does not use is skipped unread.
int pngskipchunk(png_structp, png_unknown_chunkp) { return 1; }

// Whether the chunk whose name starts at name is critical and none of the four that libpng
// reads.
bool unknowncritical(const std::uint8_t* name) {
  if ((name[0] & 0x20) != 0) return false;  // ancillary
  for (const char* known : {"IHDR", "PLTE", "IDAT", "IEND"})
    if (std::memcmp(name, known, 4) == 0) return false;
  return true;
}

// Hands libpng the bytes up to end, the signature and then one chunk at a time, each in one
// piece: libpng copies a chunk that spans pieces, a large one over and over.
void pngchunks(pngstate& s, std::size_t end) {
  for (std::size_t at = 0; at < end;) {
    std::size_t to = end;
    if (at == 0) {
      to = 8;
    } else if (at + 8 <= end) {
      const std::uint64_t chunkend = at + 12 + std::uint64_t{bigendian32(s.data + at)};
      if (chunkend < end) to = static_cast<std::size_t>(chunkend);
      png_set_read_user_chunk_fn(s.png, nullptr, unknowncritical(s.data + at + 4) ? pngskipchunk : nullptr);
    }
    png_process_data(s.png, s.info, const_cast<png_bytep>(s.data + at), to - at);
    at = to;
  }
}

// Called once the chunks before the image data are read: the checks that need no pixels,
// then the transforms. A refusal is noted and jumps out; the caller throws it.
void pnginfo(png_structp png, png_infop info) {
  auto* s = static_cast<pngstate*>(png_get_progressive_ptr(png));
  // The image data begins; from here on only image data chunks are handed over, and their
  // checksums are not checked.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_NO_CHANGE);
  s->width = png_get_image_width(png, info);
  s->height = png_get_image_height(png, info);
  s->filebits = png_get_bit_depth(png, info) * png_get_channels(png, info);
  s->lastpass = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7 ? 6 : 0;
  s->haveinfo = true;
  if (s->sizeonly) return;
  if (std::uint64_t{s->width} * s->height > maxpixels) s->refusal = toomanypixels;
  if (s->refusal == norefusal) s->refusal = checkimagedata(*s);
  if (s->refusal != norefusal) png_longjmp(png, 1);
  png_set_expand(png);
  png_set_strip_16(png);  // the high byte, as the reference does; not png_set_scale_16
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  s->rowbytes = png_get_rowbytes(png, info);
  s->channels = png_get_channels(png, info);
  s->bitdepth = png_get_bit_depth(png, info);
  if (s->channels != 4 || s->bitdepth != 8 || s->rowbytes != std::size_t{s->width} * 4) {
    s->refusal = badlayout;
    png_longjmp(png, 1);
  }
}

// One row of one pass; an interlaced picture's passes are laid into the same rows.
void pngrow(png_structp png, png_bytep row, png_uint_32 y, int pass) {
  auto* s = static_cast<pngstate*>(png_get_progressive_ptr(png));
  if (y >= s->height) return;
  if (row != nullptr) png_progressive_combine_row(png, s->out + std::size_t{y} * s->rowbytes, row);
  if (y == s->height - 1 && pass == s->lastpass) s->lastrow = true;
}

// Sets libpng up and hands it the chunks up to the header of the first image data chunk,
// where it calls pnginfo. Chunks before the image data that libpng does not refuse are passed
// over, as the reference reader does. A wrong checksum refuses the picture, in an ancillary
// chunk too (libpng alone would drop the chunk and go on).
// Returns false when libpng gave up or the picture was refused.
bool pngheader(pngstate& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_progressive_read_fn(s.png, &s, pnginfo, pngrow, nullptr);
  // Our own pixel limit decides, not libpng's default of a million pixels a side.
  png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(s.png, s.size > minchunkmax ? s.size : minchunkmax);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, skippedchunks, skippedcount);
  png_set_crc_action(s.png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  const std::size_t idat = firstidat({s.data, s.size});
  pngchunks(s, idat < s.size ? idat + 8 : s.size);
  return true;
}

// Hands libpng the bytes from at to end, a piece at a time, until the last row has arrived.
// The chunks after the image data are never handed over: a file whose pixels are all there
// opens even when the rest of the chunk that brought the last row, or the file's end, is
// missing.
bool pngfeed(pngstate& s, std::size_t& at, std::size_t end) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  while (at < end && !s.lastrow) {
    const std::size_t n = end - at < piecebytes ? end - at : piecebytes;
    png_process_data(s.png, s.info, const_cast<png_bytep>(s.data + at), n);
    at += n;
  }
  return true;
}

// Frees libpng's structures whichever way decoding ends.
struct pngowner {
  pngstate& s;
  ~pngowner() { png_destroy_read_struct(&s.png, &s.info, nullptr); }
};

[[noreturn]] void pngthrow(const pngstate& s) {
  switch (s.refusal) {
    case toomanypixels:
      checkpixels(s.width, s.height);
      break;
    case imagecutshort:
      throw picerror("the file is cut short");
    case toolittledata:
      throw picerror("corrupt picture data (too little image data for " + std::to_string(s.width) +
                     " x " + std::to_string(s.height) + " pixels)");
    case badlayout:
      throw picerror("corrupt picture data (unexpected pixel layout)");
  }
  std::string lower = s.message;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("insufficient memory") != std::string::npos || lower.find("out of memory") != std::string::npos)
    throw picerror("not enough memory to read the picture");
  throw picerror(std::string("corrupt picture data (") + s.message + ")");
}

// libpng's structures for reading bytes; owner frees them.
void pngstart(pngstate& s, bytespan bytes) {
  if (!ispng(bytes)) throw picerror("not a PNG file");
  s.data = bytes.data();
  s.size = bytes.size();
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngfail, pngquiet);
  if (s.png == nullptr) throw picerror("not enough memory to read the picture");
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) throw picerror("not enough memory to read the picture");
}

}  // namespace

bool ispng(bytespan bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), pngsignature, 8) == 0;
}

rgbaimage decodepng(bytespan bytes) {
  pngstate s{};
  pngowner owner{s};
  pngstart(s, bytes);
  if (!pngheader(s)) pngthrow(s);
  if (!s.haveinfo) throw picerror("the file is cut short");
  rgbaimage image;
  image.width = s.width;
  image.height = s.height;
  image.rgba.resize(s.rowbytes * s.height);
  s.out = image.rgba.data();
  const std::size_t idat = firstidat(bytes);
  std::size_t at = idat + 8;
  // One image data chunk at a time, so that the chunk that brings the last row is known.
  std::uint64_t chunkend = idat;
  while (!s.lastrow && isidat(bytes, chunkend)) {
    chunkend += 12 + std::uint64_t{bigendian32(bytes.data() + chunkend)};
    if (!pngfeed(s, at, chunkend < bytes.size() ? static_cast<std::size_t>(chunkend) : bytes.size()))
      pngthrow(s);
  }
  if (s.lastrow) {
    if (cutafterrows(bytes, chunkend, animated(bytes, idat))) throw picerror("the file is cut short");
    return image;
  }
  // The image data ended before the last row: at the end of the file, or where another chunk
  // follows.
  if (chunkend + 8 > bytes.size()) throw picerror("the file is cut short");
  throw picerror("corrupt picture data (Not enough image data)");
}

// The size from the chunks before the image data, read and checked as the whole picture's
// reading does; no pixel is decoded.
picsize decodepngsize(bytespan bytes) {
  pngstate s{};
  pngowner owner{s};
  s.sizeonly = true;
  pngstart(s, bytes);
  if (!pngheader(s)) pngthrow(s);
  if (!s.haveinfo) throw picerror("the file is cut short");
  return {s.width, s.height};
}

bool pngheaderwithin(bytespan bytes) { return firstidat(bytes) < bytes.size(); }

}  // namespace picread
