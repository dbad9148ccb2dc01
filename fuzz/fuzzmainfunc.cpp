// mainfunc on small pictures made from the fuzz input. The input is
//   byte 0, 1   width - 1 and height - 1 (each taken modulo 16: 1 to 16 pixels)
//   byte 2      colour kind (modulo 6): RGBA, RGB, grey, grey + alpha, palette with
//               transparency, 16-bit RGBA
//   byte 3      flags: 1 removehide, 2 interlaced, 4 an earlier output file exists,
//               8 the angle is the raw double of bytes 7 to 14, 16 convert twice and
//               compare the files (a value read before it is set would differ)
//   byte 4      w1 = byte modulo 20, minus 2 (-2 to 17)
//   byte 5      d1 = byte modulo 36, minus 1 (-1 to 34, past 2 x 16)
//   byte 6      numrot = byte modulo 12, minus 2 (-2 to 9)
//   byte 7, 8   the angle in quarter degrees, a signed 16-bit number (unless flag 8)
//   byte 15...  the pixels (for the palette kind: 16 RGBA entries, then indices), repeated
//               when the input is shorter than the picture.
// Each run must either return voxpath with a well-formed VOX file of 1096 + 4 n bytes there,
// or throw std::exception leaving the earlier file (or no file) and no temporary file behind.
#include "gyrexroll.h"

#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path workdir;
std::string picpath;
std::string voxpath;
const std::string oldcontent = "an earlier file that a failed conversion must keep";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzzmainfunc: %s\n", what.c_str());
  std::abort();
}

void removeworkdir() {
  std::error_code ec;
  fs::remove_all(workdir, ec);
}

struct pngspec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int kind = 0;
  bool interlaced = false;
};

void appendbytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushnothing(png_structp) {}

// A valid PNG of the given kind, its sample bytes taken from `source`, repeated as needed.
std::vector<std::uint8_t> makepng(const pngspec& spec, const std::uint8_t* source,
                                  std::size_t count) {
  std::size_t next = 0;
  auto take = [&]() -> std::uint8_t {
    if (count == 0) return 0xff;
    const std::uint8_t b = source[next];
    next = (next + 1) % count;
    return b;
  };

  int colortype = PNG_COLOR_TYPE_RGBA;
  int depth = 8;
  std::size_t samples = 4;
  switch (spec.kind) {
    case 1: colortype = PNG_COLOR_TYPE_RGB; samples = 3; break;
    case 2: colortype = PNG_COLOR_TYPE_GRAY; samples = 1; break;
    case 3: colortype = PNG_COLOR_TYPE_GRAY_ALPHA; samples = 2; break;
    case 4: colortype = PNG_COLOR_TYPE_PALETTE; samples = 1; break;
    case 5: depth = 16; samples = 8; break;
    default: break;
  }

  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) fail("cannot set up libpng for writing");
  std::vector<std::vector<std::uint8_t>> rows(spec.height);
  if (setjmp(png_jmpbuf(png))) fail("libpng failed to write the picture");
  png_set_write_fn(png, &out, appendbytes, flushnothing);
  png_set_IHDR(png, info, spec.width, spec.height, depth, colortype,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colortype == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    png_byte alpha[16];
    for (int i = 0; i < 16; ++i) {
      palette[i].red = take();
      palette[i].green = take();
      palette[i].blue = take();
      alpha[i] = take();
    }
    png_set_PLTE(png, info, palette, 16);
    png_set_tRNS(png, info, alpha, 16, nullptr);
  }
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (auto& row : rows) {
    row.resize(spec.width * samples);
    for (auto& b : row) b = colortype == PNG_COLOR_TYPE_PALETTE ? take() % 16 : take();
  }
  std::vector<png_bytep> rowpointers;
  for (auto& row : rows) rowpointers.push_back(row.data());
  png_write_image(png, rowpointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void writefile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fail("cannot write " + path);
}

std::vector<std::uint8_t> readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> workfiles() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(workdir))
    names.insert(entry.path().filename().string());
  return names;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool tagat(const std::vector<std::uint8_t>& b, std::size_t at, const char* tag) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

// The file's layout, sizes, and that every voxel lies in the model, the model's box starts at
// 0 on every axis and reaches its far side, and no place holds two voxels.
void checkvox(const std::vector<std::uint8_t>& b, const pngspec& spec) {
  if (b.size() < 1096 + 4 || (b.size() - 1096) % 4 != 0)
    fail("VOX file of " + std::to_string(b.size()) + " bytes");
  const std::uint32_t n = static_cast<std::uint32_t>((b.size() - 1096) / 4);
  if (!tagat(b, 0, "VOX ") || le32(b, 4) != 150 || !tagat(b, 8, "MAIN") || le32(b, 12) != 0 ||
      le32(b, 16) != b.size() - 20 || !tagat(b, 20, "SIZE") || le32(b, 24) != 12 ||
      le32(b, 28) != 0 || !tagat(b, 44, "XYZI") || le32(b, 48) != 4 + 4 * n ||
      le32(b, 52) != 0 || le32(b, 56) != n || !tagat(b, 60 + 4 * n, "RGBA") ||
      le32(b, 64 + 4 * n) != 1024 || le32(b, 68 + 4 * n) != 0)
    fail("VOX file layout is wrong");
  const std::uint32_t sx = le32(b, 32), sy = le32(b, 36), sz = le32(b, 40);
  if (sx < 1 || sy < 1 || sz < 1 || sx > 256 || sy > 256 || sz > 256)
    fail("model size out of range");
  const std::uint64_t cells = 4ull * spec.width * spec.width * spec.height;
  if (n > cells) fail("more voxels than grid cells");
  std::vector<bool> taken(static_cast<std::size_t>(sx) * sy * sz);
  std::uint32_t max[3] = {0, 0, 0}, min[3] = {255, 255, 255};
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* v = b.data() + 60 + 4 * i;
    if (v[0] >= sx || v[1] >= sy || v[2] >= sz) fail("voxel outside the model");
    if (v[3] == 0) fail("voxel of colour index 0");
    const std::size_t at = (static_cast<std::size_t>(v[2]) * sy + v[1]) * sx + v[0];
    if (taken[at]) fail("two voxels at one place");
    taken[at] = true;
    for (int k = 0; k < 3; ++k) {
      max[k] = std::max<std::uint32_t>(max[k], v[k]);
      min[k] = std::min<std::uint32_t>(min[k], v[k]);
    }
  }
  if (min[0] != 0 || min[1] != 0 || min[2] != 0 || max[0] != sx - 1 || max[1] != sy - 1 ||
      max[2] != sz - 1)
    fail("model box does not fit its voxels");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // tmpfs when there is one: the converter flushes its file to disk, which on a real disk
  // would cost more than the conversion.
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  workdir = base / ("gyrexfuzz-" + std::to_string(getpid()));
  fs::create_directories(workdir);
  picpath = (workdir / "in.png").string();
  voxpath = (workdir / "out.vox").string();
  std::atexit(removeworkdir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 15) return -1;
  pngspec spec;
  spec.width = data[0] % 16 + 1;
  spec.height = data[1] % 16 + 1;
  spec.kind = data[2] % 6;
  const std::uint8_t flags = data[3];
  spec.interlaced = flags & 2;
  const bool removehide = flags & 1;
  const bool earlierfile = flags & 4;
  const std::int64_t w1 = data[4] % 20 - 2;
  const std::int64_t d1 = data[5] % 36 - 1;
  const std::int64_t numrot = data[6] % 12 - 2;
  double drotdeg;
  if (flags & 8) {
    std::memcpy(&drotdeg, data + 7, sizeof drotdeg);
  } else {
    const std::int16_t quarters = static_cast<std::int16_t>(data[7] | data[8] << 8);
    drotdeg = quarters / 4.0;
  }

  const std::vector<std::uint8_t> png = makepng(spec, data + 15, size - 15);
  writefile(picpath, png.data(), png.size());
  std::error_code ec;
  fs::remove(voxpath, ec);
  if (earlierfile) writefile(voxpath, oldcontent.data(), oldcontent.size());

  bool done = false;
  try {
    const std::string result =
        gyrexroll::mainfunc(picpath, voxpath, w1, d1, removehide, numrot, drotdeg);
    if (result != voxpath) fail("mainfunc returned another path: " + result);
    done = true;
  } catch (const std::exception& e) {
    if (std::strlen(e.what()) == 0) fail("error without a message");
  }

  const std::set<std::string> files = workfiles();
  const bool hasvox = files.count("out.vox") > 0;
  if (files.size() != 1 + (hasvox ? 1u : 0u)) fail("a temporary file was left behind");
  if (done) {
    if (!hasvox) fail("mainfunc returned but wrote no file");
    const std::vector<std::uint8_t> vox = readfile(voxpath);
    checkvox(vox, spec);
    if (flags & 16) {
      const std::string again = (workdir / "again.vox").string();
      gyrexroll::mainfunc(picpath, again, w1, d1, removehide, numrot, drotdeg);
      if (readfile(again) != vox) fail("the same conversion gave another file");
      fs::remove(again);
    }
  } else if (earlierfile) {
    const std::vector<std::uint8_t> now = readfile(voxpath);
    if (std::string(now.begin(), now.end()) != oldcontent) fail("failed call changed the earlier file");
  } else if (hasvox) {
    fail("failed call created a file");
  }
  return 0;
}
