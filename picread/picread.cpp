// Reading a picture file whole into memory, and telling its format by its content.
#include "picread.h"

#include "picreadparts.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace picread {
namespace {

std::filesystem::path utf8path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// The file's bytes, at most limit of them. Only ordinary files are read: a folder, a device or
// a pipe could block or never end.
std::vector<std::uint8_t> readfile(const std::string& path, std::uintmax_t limit) {
  const std::filesystem::path p = utf8path(path);
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(p, ec);
  if (st.type() == std::filesystem::file_type::not_found) throw picerror("no such file");
  if (ec) throw picerror("cannot open the file (" + ec.message() + ")");
  if (st.type() == std::filesystem::file_type::directory) throw picerror("it is a folder");
  if (st.type() != std::filesystem::file_type::regular) throw picerror("it is not an ordinary file");
  const std::uintmax_t size = std::filesystem::file_size(p, ec);
  if (ec) throw picerror("cannot open the file (" + ec.message() + ")");
  if (size == 0) throw picerror("the file is empty");
  std::ifstream in(p, std::ios::binary);
  if (!in) throw picerror("cannot open the file (" + std::generic_category().message(errno) + ")");
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size < limit ? size : limit));
  } catch (const std::bad_alloc&) {
    throw picerror("not enough memory to read the file");
  } catch (const std::length_error&) {
    throw picerror("not enough memory to read the file");
  }
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw picerror("cannot read the file");
  // The file may have shrunk since its size was taken.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.empty()) throw picerror("the file is empty");
  return bytes;
}

// The start of a PNG signature, and nothing more.
bool pngprefix(std::span<const std::uint8_t> bytes) {
  return bytes.size() < 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", bytes.size()) == 0;
}

constexpr std::uintmax_t wholefile = ~std::uintmax_t{0};

// The header of any format we read lies in this many first bytes, as a rule; an ICO, or a PNG
// with large chunks before its image data, may need all of it.
constexpr std::uintmax_t headerbytes = 64 * 1024;

}  // namespace

void checkpixels(std::uint64_t width, std::uint64_t height) {
  if (width * height > maxpixels)
    throw picerror("picture is " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels; at most 178,956,970 pixels can be read");
}

rgbaimage decodepicture(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) throw picerror("the file is empty");
  try {
    if (ispng(bytes)) return decodepng(bytes);
    if (isico(bytes)) return decodeico(bytes);
    if (isbmp(bytes)) return decodebmp(bytes);
  } catch (const std::bad_alloc&) {
    throw picerror("not enough memory to read the picture");
  }
  if (pngprefix(bytes)) throw picerror("the file is cut short");
  throw picerror("not a PNG file");
}

picsize decodepicturesize(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) throw picerror("the file is empty");
  if (ispng(bytes)) return decodepngsize(bytes);
  if (isico(bytes)) return decodeicosize(bytes);
  if (isbmp(bytes)) return decodebmpsize(bytes);
  if (pngprefix(bytes)) throw picerror("the file is cut short");
  throw picerror("not a PNG file");
}

rgbaimage readpicture(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readfile(path, wholefile);
  return decodepicture(bytes);
}

picsize readpicturesize(const std::string& path) {
  std::vector<std::uint8_t> head = readfile(path, headerbytes);
  // An icon's images may lie anywhere in the file; a PNG's chunks before its image data may
  // be larger than the first bytes.
  if (head.size() == headerbytes && (isico(head) || (ispng(head) && !pngheaderwithin(head))))
    head = readfile(path, wholefile);
  return decodepicturesize(head);
}

}  // namespace picread
