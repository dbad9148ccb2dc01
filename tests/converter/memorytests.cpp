// The memory rule on real picture files: the file's own bytes are counted before it is read,
// what a conversion really holds stays within what it announced, and an allocation that the
// system refuses ends in "not enough memory: ..." like the rule's own refusals.
#include "gyrexroll.h"

#include "pngbytes.h"
#include "probe.h"

#include "testpng.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gyrexroll {
namespace {

using t = convstatetest;
using bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t mib = 1 << 20;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory and quarantine make resident sizes say nothing of the
// conversion's own blocks, and it cannot run under an address-space limit.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// A value in kB from /proc/self/status ("VmRSS:", "VmHWM:", "VmSize:"), or -1.
long statuskb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  return -1;
}

// Bytes by which the resident size rose above its level at the start, at its highest.
class peakgrowth {
 public:
  peakgrowth() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // the peak starts again from the present size
    reset.flush();
    usable_ = static_cast<bool>(reset);
    start_ = statuskb("VmRSS:");
  }
  bool usable() const { return usable_ && start_ >= 0; }
  std::uint64_t bytes() const {
    const long peak = statuskb("VmHWM:");
    return peak > start_ ? static_cast<std::uint64_t>(peak - start_) * 1024 : 0;
  }

 private:
  bool usable_ = false;
  long start_ = -1;
};

// A grey + alpha PNG one row high: two bytes a pixel in the file, four in the picture.
void writegreyalpharow(const std::string& path, std::uint32_t width) {
  std::vector<std::uint8_t> pixels(2 * std::size_t{width});
  for (std::uint32_t x = 0; x < width; ++x) {
    pixels[2 * x] = static_cast<std::uint8_t>(x % 200);
    pixels[2 * x + 1] = 255;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = 1;
  image.format = PNG_FORMAT_GA;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
      << image.message;
}

std::string errorof(t& probe, const std::string& pic, const std::string& vox, std::int64_t d1,
                    bool removehide, std::int64_t numrot) {
  try {
    probe.run(pic, vox, 0, d1, removehide, numrot, 45);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(memoryrule, thepicturefileiscountedbeforeitisread) {
  // A small valid PNG at the start of a larger, sparse file: the reader ignores what follows
  // the picture, but the whole file is read into memory, so its size is what counts.
  struct row {
    std::uint64_t filemib, rulemib;
    bool refused;
  };
  for (const row& r : std::vector<row>{{300, 8, true}, {4, 8, false}, {4, 3, true}}) {
    SCOPED_TRACE(std::to_string(r.filemib) + " MiB file, " + std::to_string(r.rulemib) +
                 " MiB rule");
    tempfolder dir;
    const std::string pic = dir.file("front.png"), vox = dir.file("front.vox");
    testpng::writebytes(pic, testpng::encodepng(2, 2, bytes(16, 200)));
    ASSERT_EQ(truncate(pic.c_str(), static_cast<off_t>(r.filemib * mib)), 0);
    t probe;
    probe.limitmemory(r.rulemib * mib);
    const peakgrowth peak;
    const std::string error = errorof(probe, pic, vox, 1, false, 0);
    if (!r.refused) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(std::filesystem::exists(vox));
      continue;
    }
    EXPECT_TRUE(error.starts_with("not enough memory: this conversion needs about " +
                                  std::to_string(r.filemib + 1) +
                                  " MB, counted up to the picture file, "))
        << error;
    EXPECT_FALSE(std::filesystem::exists(vox));
    // Refused before a byte of it was held.
    if (peak.usable()) {
      EXPECT_LT(peak.bytes(), r.filemib * mib / 2);
    }
  }
}

TEST(memoryrule, aconversionholdsnomorethanitannounces) {
  if (sanitized) GTEST_SKIP() << "resident sizes mean nothing under the sanitizer";
  tempfolder dir;
  // A very wide picture (its grid's columns, their index, the voxel scan's page buffers and
  // the decoder's rows all grow with its width; its model is too wide to write), and the
  // largest picture the window allows with the window's defaults.
  writegreyalpharow(dir.file("wide.png"), 400000);
  testpng::writepng(dir.file("tall.png"), 127, 255, convstatetest::manycolours());
  // A small picture whose 64 MiB comment before the image data is passed over, not held a
  // second time.
  bytes comment = pngbytes::pngstart(2, 2);
  pngbytes::appendchunk(comment, "tEXt", bytes(64 * mib, 'a'));
  const bytes onerow = {0, 200, 10, 10, 255, 200, 10, 10, 255};  // filter byte, two opaque pixels
  bytes rows = onerow;
  rows.insert(rows.end(), onerow.begin(), onerow.end());
  pngbytes::appendchunk(comment, "IDAT", pngbytes::zlibof(rows));
  pngbytes::appendchunk(comment, "IEND", {});
  testpng::writebytes(dir.file("comment.png"), comment);
  struct row {
    const char* picture;
    std::int64_t d1;
    bool removehide;
    std::int64_t numrot;
  };
  for (const row& r : std::vector<row>{
           {"wide.png", 1, false, 0}, {"wide.png", 1, true, 0}, {"tall.png", 3, false, 7},
           {"comment.png", 1, false, 0}}) {
    SCOPED_TRACE(std::string(r.picture) + (r.removehide ? " removehide" : ""));
    const std::string pic = dir.file(r.picture), vox = dir.file("out.vox");
    t probe;
    const peakgrowth peak;
    const std::string error = errorof(probe, pic, vox, r.d1, r.removehide, r.numrot);
    EXPECT_TRUE(error == "" || error.find("a VOX model holds at most 256") != std::string::npos)
        << error;
    if (!peak.usable()) GTEST_SKIP() << "the peak resident size cannot be reset here";
    EXPECT_LE(peak.bytes(), probe.announced())
        << "held " << peak.bytes() / mib << " MiB, announced " << probe.announced() / mib << " MiB";
    // A rule a byte short of it refuses the conversion, and names what it refused.
    t short1;
    short1.limitmemory(probe.announced() - 1);
    const std::string refused = errorof(short1, pic, vox, r.d1, r.removehide, r.numrot);
    EXPECT_TRUE(refused.starts_with("not enough memory: this conversion needs about ")) << refused;
    EXPECT_NE(refused.find(", counted up to the "), std::string::npos) << refused;
  }
}

TEST(memoryrule, anallocationthesystemrefusesnamesthestep) {
  if (sanitized) GTEST_SKIP() << "the sanitizer cannot run under an address-space limit";
  // Under an address space only a little larger than the test program's, the rule (half of
  // the physical memory) lets the conversion start, and the system refuses one of its
  // blocks: the bytes of a large file (a small picture at the start of 300 MiB), or the grid
  // of a very thick slab.
  tempfolder dir;
  testpng::writebytes(dir.file("large.png"), testpng::encodepng(2, 2, bytes(16, 200)));
  ASSERT_EQ(truncate(dir.file("large.png").c_str(), 300 * mib), 0);
  testpng::writepng(dir.file("narrow.png"), 2000, 1, bytes(2000 * 4, 255));
  struct row {
    const char* picture;
    std::int64_t d1;
    rlim_t room;
    const char* step;
  };
  for (const row& r : std::vector<row>{{"large.png", 1, 32 * mib, "reading the picture"},
                                       {"narrow.png", 4000, 32 * mib, "the sweep grid"}}) {
    SCOPED_TRACE(r.picture);
    const std::string pic = dir.file(r.picture), vox = dir.file("out.vox");
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(answer[0]);
      const rlim_t room = static_cast<rlim_t>(statuskb("VmSize:")) * 1024 + r.room;
      const rlimit limit{room, room};
      std::string message = "no limit";
      if (setrlimit(RLIMIT_AS, &limit) == 0) {
        try {
          mainfunc(pic, vox, 0, r.d1, false, 0, 45);
          message = "converted";
        } catch (const std::exception& e) {
          message = e.what();
        }
      }
      const ssize_t n = write(answer[1], message.data(), message.size());
      _exit(n == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(answer[1]);
    std::string message;
    char buffer[1024];
    for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;)
      message.append(buffer, static_cast<std::size_t>(n));
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(message, "not enough memory: the system could not give the memory for " +
                           std::string(r.step) +
                           "; use a smaller picture, fewer columns (w1) or a thinner slab (d1)");
    EXPECT_FALSE(std::filesystem::exists(vox));
  }
}

}  // namespace
}  // namespace gyrexroll
