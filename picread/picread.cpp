// Reading a picture file into memory through one checked open, and telling its format by its
// content.
#include "picread.h"

#include "picreadparts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

namespace picread {
namespace {

// One open picture file. The path is first taken as a handle that opens nothing (O_PATH): a
// FIFO or a device is refused unopened, so no waiting writer of a FIFO is let go and no
// driver runs. The very file of that handle is then opened for reading, without blocking;
// where /proc is missing, the path itself is. Either way the opened descriptor itself is
// checked: only an ordinary file is read, since a folder, a device or a pipe could block or
// never end. What is read is what was checked.
class openfile {
 public:
  explicit openfile(const std::string& path) {
    // The system would read the name only up to a NUL: another file than the one named.
    if (path.find('\0') != std::string::npos) throw picerror("the file name holds a NUL character");
    constexpr int reading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    owner handle;
    handle.fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (handle.fd < 0) openfailed(errno);
    struct stat st {};
    if (fstat(handle.fd, &st) != 0) fail("cannot open the file", errno);
    checkordinary(st);
    fd_.fd = open(("/proc/self/fd/" + std::to_string(handle.fd)).c_str(), reading);
    if (fd_.fd < 0 && errno == ENOENT) fd_.fd = open(path.c_str(), reading);
    if (fd_.fd < 0) openfailed(errno);
    st = {};
    if (fstat(fd_.fd, &st) != 0) fail("cannot open the file", errno);
    checkordinary(st);
    if (st.st_size <= 0) throw picerror("the file is empty");
    size_ = static_cast<std::uint64_t>(st.st_size);
    // Reading an ordinary file never waits; the flag is cleared all the same.
    const int flags = fcntl(fd_.fd, F_GETFL);
    if (flags >= 0) fcntl(fd_.fd, F_SETFL, flags & ~O_NONBLOCK);
  }

  // The size the file had when it was opened.
  std::uint64_t size() const { return size_; }

  // Appends the file's next bytes to `bytes` until it holds `upto` of them (at most the size
  // taken at the open) or the file ends, whichever comes first. A file that grew since its
  // size was taken is read only to that size.
  void readupto(std::vector<std::uint8_t>& bytes, std::uint64_t upto) {
    const std::uint64_t want = upto < size_ ? upto : size_;
    if (want <= bytes.size()) return;
    const std::size_t from = bytes.size();
    try {
      bytes.resize(static_cast<std::size_t>(want));
    } catch (const std::bad_alloc&) {
      throw picerror("not enough memory to read the file");
    } catch (const std::length_error&) {
      throw picerror("not enough memory to read the file");
    }
    std::size_t at = from;
    while (at < bytes.size()) {
      const ssize_t n = read(fd_.fd, bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("cannot read the file", errno);
      if (n == 0) break;  // the file has shrunk since its size was taken
      at += static_cast<std::size_t>(n);
    }
    bytes.resize(at);
    if (bytes.empty()) throw picerror("the file is empty");
  }

 private:
  [[noreturn]] static void fail(const char* what, int err) {
    throw picerror(std::string(what) + " (" + std::generic_category().message(err) + ")");
  }
  [[noreturn]] static void openfailed(int err) {
    if (err == ENOENT || err == ENOTDIR) throw picerror("no such file");
    if (err == EISDIR) throw picerror("it is a folder");
    // A socket, or a device without its driver.
    if (err == ENXIO) throw picerror("it is not an ordinary file");
    fail("cannot open the file", err);
  }
  static void checkordinary(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) throw picerror("it is a folder");
    if (!S_ISREG(st.st_mode)) throw picerror("it is not an ordinary file");
  }

  // Closes the descriptor also when the constructor refuses the file.
  struct owner {
    int fd = -1;
    owner() = default;
    owner(const owner&) = delete;
    owner& operator=(const owner&) = delete;
    ~owner() {
      if (fd >= 0) close(fd);
    }
  };
  owner fd_;
  std::uint64_t size_ = 0;
};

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

std::vector<std::uint8_t> readpicturefile(const std::string& path,
                                          const std::function<void(std::uint64_t)>& beforeread) {
  openfile file(path);
  if (beforeread) beforeread(file.size());
  std::vector<std::uint8_t> bytes;
  file.readupto(bytes, wholefile);
  return bytes;
}

rgbaimage readpicture(const std::string& path) { return decodepicture(readpicturefile(path)); }

picsize readpicturesize(const std::string& path) {
  openfile file(path);
  std::vector<std::uint8_t> head;
  file.readupto(head, headerbytes);
  // An icon's images may lie anywhere in the file; a PNG's chunks before its image data may
  // be larger than the first bytes. The rest is read through the same open.
  if (head.size() == headerbytes && (isico(head) || (ispng(head) && !pngheaderwithin(head))))
    file.readupto(head, wholefile);
  return decodepicturesize(head);
}

}  // namespace picread
