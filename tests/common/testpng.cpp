/*
 * Turns RGBA pixels into PNG bytes with libpng, and moves whole files between memory and disk. The
 * encoder collects its output in a vector, so writepng has the complete picture in memory before
 * it opens the file. Errors from libpng, which come as a jump, are turned into exceptions.
 */
#include "testpng.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testpng {

namespace {

// libpng hands over its output piece by piece; the io pointer is the vector that encodepng
// registered.
void appendbytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but a null pointer would select libpng's own FILE-based flush.
void noflush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encodepng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgba) {
  // Widening first keeps the product from wrapping at 32 bits; 3 x 2 pixels need 24 bytes.
  if (rgba.size() != std::size_t{width} * height * 4) {
    throw std::invalid_argument("encodepng: pixel count does not match the size");
  }
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("encodepng: libpng could not start");
  }
  // With no error handler given, libpng jumps back here on a later error.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("encodepng: libpng failed");
  }
  png_set_write_fn(png, &out, appendbytes, noflush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void writepng(const std::string& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint8_t>& rgba) {
  writebytes(path, encodepng(width, height, rgba));
}

void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this covers both.
  if (!f) throw std::runtime_error("cannot write test file " + path);
}

std::vector<std::uint8_t> readbytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read test file " + path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace testpng
