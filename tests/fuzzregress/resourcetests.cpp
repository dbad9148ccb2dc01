// Inputs that ask for more than a conversion can give: a header claiming a huge picture, a
// grid too large for memory, image data that inflates enormously. Each must end soon with a
// clear error (or, for image data beyond the pixels, with the picture), leaving no file.
// Each call runs in a child process watched by the parent, so that a reader or converter
// that does not stop fails the test instead of hanging the suite.
#include "gyrexroll.h"

#include "picread.h"
#include "pngbytes.h"
#include "testpng.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pngbytes::appendchunk;
using pngbytes::append32;
using pngbytes::bytes;
using pngbytes::pngstart;
using pngbytes::zlibof;

// Far more than these inputs need when they are refused as they should be (milliseconds),
// far less than reading or building what they claim.
constexpr int watchseconds = 20;

class tempfolder {
 public:
  tempfolder() {
    std::string pattern = (fs::temp_directory_path() / "gyrexresourceXXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~tempfolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }

 private:
  fs::path path_;
};

struct outcome {
  bool finished = false;  // false: still running after watchseconds, and killed
  bool converted = false;
  std::string message;    // what() of the error
};

// `work` in a child process, whose answer the parent waits for at most `seconds`.
struct answer {
  bool finished = false;  // false: still running after the wait, and killed
  std::string text;
};
answer watched(const std::function<std::string()>& work, int seconds = watchseconds) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipefd[0]);
    const std::string text = work();
    ssize_t written = write(pipefd[1], text.data(), text.size());
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(pipefd[1]);
  answer out;
  pollfd watch{pipefd[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) <= 0) {
      kill(child, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t n = read(pipefd[0], buffer, sizeof buffer);
    if (n <= 0) {
      out.finished = true;
      break;
    }
    out.text.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipefd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  out.finished = out.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

// mainfunc in a watched child process.
outcome convertwatched(const std::string& picpath, const std::string& voxpath, std::int64_t w1,
                       std::int64_t d1, std::int64_t numrot, int seconds = watchseconds) {
  const answer a = watched(
      [&] {
        try {
          return "ok " + gyrexroll::mainfunc(picpath, voxpath, w1, d1, false, numrot, 45.0);
        } catch (const std::exception& e) {
          return std::string("error ") + e.what();
        }
      },
      seconds);
  outcome out;
  out.finished = a.finished;
  out.converted = a.text.starts_with("ok ");
  if (a.text.starts_with("error ")) out.message = a.text.substr(6);
  return out;
}

// The readings of a picture file: the conversion's, and the preview's two (size, then pixels).
// Each gives "ok" or the reason it failed.
using reading = std::function<std::string(const std::string& path)>;
std::string converts(const std::string& path) {
  try {
    gyrexroll::mainfunc(path, path + ".vox", 0, 1, false, 0, 45.0);
    return "ok";
  } catch (const std::exception& e) {
    const std::string prefix = "cannot read picture '" + path + "': ";
    const std::string what = e.what();
    return what.starts_with(prefix) ? what.substr(prefix.size()) : what;
  }
}
template <typename readfunction>
std::string reads(const std::string& path, readfunction read) {
  try {
    read(path);
    return "ok";
  } catch (const picread::picerror& e) {
    return e.what();
  }
}
const std::vector<std::pair<const char*, reading>> readings = {
    {"mainfunc", converts},
    {"readpicturesize", [](const std::string& p) { return reads(p, picread::readpicturesize); }},
    {"readpicture", [](const std::string& p) { return reads(p, picread::readpicture); }},
};

// A zlib stream of the rows followed by zerogib GiB of zeros, made cheaply: one MiB of
// zeros compressed after a full flush gives bytes that do not depend on what came before,
// so they are repeated, and the check value is combined rather than computed.
bytes inflatebomb(const bytes& rows, std::uint32_t zerogib) {
  z_stream z{};
  deflateInit(&z, 9);
  auto run = [&](const bytes& in, int flush) {
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    bytes piece;
    do {
      std::uint8_t buffer[1 << 16];
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      piece.insert(piece.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
    return piece;
  };
  bytes stream = run(rows, Z_FULL_FLUSH);
  const bytes mib(1 << 20, 0);
  const bytes zeroblock = run(mib, Z_FULL_FLUSH);
  const std::uint32_t copies = zerogib * 1024;
  for (std::uint32_t i = 0; i < copies; ++i)
    stream.insert(stream.end(), zeroblock.begin(), zeroblock.end());
  bytes tail = run({}, Z_FINISH);
  deflateEnd(&z);
  // The check value over the rows and every copy of the zeros, not the one copy zlib saw.
  uLong check = adler32(1, rows.data(), static_cast<uInt>(rows.size()));
  const uLong mibcheck = adler32(1, mib.data(), static_cast<uInt>(mib.size()));
  for (std::uint32_t i = 0; i < copies; ++i) check = adler32_combine(check, mibcheck, 1 << 20);
  tail.resize(tail.size() - 4);
  append32(tail, static_cast<std::uint32_t>(check));
  stream.insert(stream.end(), tail.begin(), tail.end());
  return stream;
}

bytes opaquepixels(std::uint32_t count) {
  bytes rgba;
  for (std::uint32_t i = 0; i < count; ++i) rgba.insert(rgba.end(), {200, 90, 40, 255});
  return rgba;
}

// Rows of an opaque RGBA picture as PNG image data holds them, each behind filter byte 0.
bytes opaquerows(std::uint32_t width, std::uint32_t height) {
  bytes raw;
  const bytes row = opaquepixels(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  return raw;
}

TEST(resourcelimits, hugeclaimsfailsoonwithaclearerror) {
  // 100000 x 100000 is over the pixel limit; 13000 x 13000 is under it, but a few bytes of
  // image data cannot hold it.
  bytes over = pngstart(100000, 100000);
  appendchunk(over, "IDAT", zlibof(bytes(100, 0)));
  appendchunk(over, "IEND", {});
  bytes under = pngstart(13000, 13000);
  appendchunk(under, "IDAT", zlibof(bytes(100, 0)));
  appendchunk(under, "IEND", {});
  struct {
    const char* name;
    bytes file;
    const char* reason;
  } cases[] = {
      {"over the pixel limit", over,
       "picture is 100000 x 100000 pixels; at most 178,956,970 pixels can be read"},
      {"more than its data holds", under, "too little image data for 13000 x 13000 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tempfolder dir;
    testpng::writebytes(dir.file("in.png"), c.file);
    const outcome out = convertwatched(dir.file("in.png"), dir.file("out.vox"), 0, 3, 7);
    ASSERT_TRUE(out.finished) << "still running after " << watchseconds << " s";
    EXPECT_FALSE(out.converted);
    EXPECT_TRUE(out.message.starts_with("cannot read picture '" + dir.file("in.png") + "': "))
        << out.message;
    EXPECT_NE(out.message.find(c.reason), std::string::npos) << out.message;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.png"});
  }
}

TEST(resourcelimits, gridtoolargeformemoryisrefusedbeforeitisbuilt) {
  // 20000 x 1 pixels with a slab 40000 layers thick: 800 million grid columns, far more
  // than this machine's memory.
  tempfolder dir;
  testpng::writepng(dir.file("wide.png"), 20000, 1, opaquepixels(20000));
  const outcome out = convertwatched(dir.file("wide.png"), dir.file("out.vox"), 0, 40000, 0);
  ASSERT_TRUE(out.finished) << "still running after " << watchseconds << " s";
  EXPECT_FALSE(out.converted);
  EXPECT_NE(out.message.find("not enough memory"), std::string::npos) << out.message;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"wide.png"});
}

TEST(resourcelimits, widepicturewiththewindowsdefaultsfailsonthemodelsize) {
  // The grid of a 20000 x 1 picture is 4 x W x W x H = 1.6 billion cells, but only the
  // columns the slab and its copies touch are held; the model is then too wide to write.
  tempfolder dir;
  testpng::writepng(dir.file("wide.png"), 20000, 1, opaquepixels(20000));
  // This one builds its grid and voxels before the size check, seconds in a sanitizer build.
  const outcome out = convertwatched(dir.file("wide.png"), dir.file("out.vox"), 0, 3, 7, 120);
  ASSERT_TRUE(out.finished) << "still running after 120 s";
  EXPECT_FALSE(out.converted);
  EXPECT_NE(out.message.find("at most 256"), std::string::npos) << out.message;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"wide.png"});
}

TEST(resourcelimits, textbombsandchunkfloodsopensoon) {
  // A compressed comment that inflates to 1 GiB before the image data, and image data cut
  // into 1-byte chunks followed by 200000 empty ones: the picture opens and converts.
  const bytes rows = opaquerows(16, 16);
  bytes comment = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  const bytes text = inflatebomb({}, 1);
  comment.insert(comment.end(), text.begin(), text.end());
  bytes textbomb = pngstart(16, 16);
  appendchunk(textbomb, "zTXt", comment);
  appendchunk(textbomb, "IDAT", zlibof(rows));
  appendchunk(textbomb, "IEND", {});

  bytes flood = pngstart(16, 16);
  for (std::uint8_t b : zlibof(rows)) appendchunk(flood, "IDAT", {b});
  for (int i = 0; i < 200000; ++i) appendchunk(flood, "IDAT", {});
  appendchunk(flood, "IEND", {});

  for (const auto& [name, file] : {std::pair{"zTXt bomb", textbomb}, {"IDAT flood", flood}}) {
    SCOPED_TRACE(name);
    tempfolder dir;
    testpng::writebytes(dir.file("in.png"), file);
    const outcome out = convertwatched(dir.file("in.png"), dir.file("out.vox"), 0, 1, 0);
    ASSERT_TRUE(out.finished) << "still running after " << watchseconds << " s";
    EXPECT_TRUE(out.converted) << out.message;
  }
}

TEST(resourcelimits, imagedatabeyondthepixelsisnotinflated) {
  // A 16 x 16 picture whose image data goes on with 8 GiB of zeros (an 8 MB file): reading
  // the pixels needs its first kilobyte, inflating all of it would take a minute.
  tempfolder dir;
  bytes file = pngstart(16, 16);
  appendchunk(file, "IDAT", inflatebomb(opaquerows(16, 16), 8));
  appendchunk(file, "IEND", {});
  testpng::writebytes(dir.file("bomb.png"), file);
  const outcome out = convertwatched(dir.file("bomb.png"), dir.file("out.vox"), 0, 1, 0);
  ASSERT_TRUE(out.finished) << "still running after " << watchseconds << " s";
  // Refusing the excess is as good as ignoring it; either way it ends soon.
  if (!out.converted) {
    EXPECT_NE(out.message.find("cannot read picture"), std::string::npos) << out.message;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"bomb.png"});
  }
}

TEST(resourcelimits, specialfilesatthepicturepathfailatonce) {
  // Opened blocking, a FIFO waits for a writer for ever and /dev/zero never ends; a socket
  // cannot be opened at all. Each is refused as soon as it is opened, also through a link.
  tempfolder dir;
  ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
  fs::create_symlink(dir.file("fifo.png"), dir.file("tofifo.png"));
  fs::create_symlink("/dev/zero", dir.file("tozero.png"));
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockpath = dir.file("socket.png");
  ASSERT_LT(sockpath.size(), sizeof addr.sun_path);
  std::copy(sockpath.begin(), sockpath.end(), addr.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  for (const char* name : {"fifo.png", "tofifo.png", "tozero.png", "socket.png"}) {
    for (const auto& [how, read] : readings) {
      SCOPED_TRACE(std::string(name) + " by " + how);
      const std::string path = dir.file(name);
      const answer a = watched([&, read = read] {
        const auto before = std::distance(fs::directory_iterator("/proc/self/fd"), {});
        const std::string reason = read(path);
        const auto after = std::distance(fs::directory_iterator("/proc/self/fd"), {});
        return after == before ? reason : reason + " (a descriptor left open)";
      });
      ASSERT_TRUE(a.finished) << "still running after " << watchseconds << " s";
      EXPECT_EQ(a.text, "it is not an ordinary file");
    }
  }
  close(sock);
  EXPECT_EQ(dir.names().size(), 4u);  // no model written
}

// The kernel call a process waits in ("wait_for_partner": opening a FIFO), or "".
std::string waitingin(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string call;
  in >> call;
  return call;
}

TEST(resourcelimits, afifoatthepicturepathisrefusedunopened) {
  // A program that opens a FIFO to write into it waits until a reader opens it. A reading
  // that opened the FIFO only to refuse it would let that writer go and then break its
  // writes; every reading refuses the FIFO unopened, and the writer goes on waiting.
  tempfolder dir;
  const std::string fifo = dir.file("fifo.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) _exit(open(fifo.c_str(), O_WRONLY | O_CLOEXEC) >= 0 ? 0 : 1);
  bool waiting = false;
  for (int i = 0; i < 250 && !waiting; ++i) {
    waiting = waitingin(writer) == "wait_for_partner";
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (waiting) {
    for (const auto& [how, read] : readings) {
      SCOPED_TRACE(how);
      const answer a = watched([&, read = read] { return read(fifo); });
      ASSERT_TRUE(a.finished) << "still running after " << watchseconds << " s";
      EXPECT_EQ(a.text, "it is not an ordinary file");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a writer let go ends at once
      EXPECT_EQ(waitpid(writer, nullptr, WNOHANG), 0) << "the waiting writer was let go";
    }
  }
  // Lets the writer go, if it still waits.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  waitpid(writer, nullptr, 0);
  if (reader >= 0) close(reader);
  if (!waiting) GTEST_SKIP() << "this system does not show when a process waits for a FIFO";
}

TEST(resourcelimits, apictureswappedforafifoneverhangs) {
  // While the path is replaced, again and again, by a picture and by a FIFO, every reading
  // ends: with the picture, or with the refusal of the FIFO it opened.
  tempfolder dir;
  testpng::writepng(dir.file("pic.png"), 2, 2, opaquepixels(4));
  const std::string path = dir.file("front.png");
  fs::copy_file(dir.file("pic.png"), path);
  const answer a = watched([&] {
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      const std::string picture = dir.file("next.png"), fifo = dir.file("next.fifo");
      while (!stop) {
        if (link(dir.file("pic.png").c_str(), picture.c_str()) == 0) rename(picture.c_str(), path.c_str());
        if (mkfifo(fifo.c_str(), 0600) == 0) rename(fifo.c_str(), path.c_str());
      }
    });
    std::string odd;
    for (int i = 0; i < 300 && odd.empty(); ++i) {
      const std::string got = readings[i % readings.size()].second(path);
      if (got != "ok" && got != "it is not an ordinary file") odd = got;
    }
    stop = true;
    swapper.join();
    return odd.empty() ? std::string("all ended") : odd;
  });
  ASSERT_TRUE(a.finished) << "a reading still waited after " << watchseconds << " s";
  EXPECT_EQ(a.text, "all ended");
}

}  // namespace
