// Whole conversions from a reduced picture to the VOX file: the worked examples, the
// failures that must leave an earlier file as it was, and a write that fails midway.
#include "probe.h"

#include "testpng.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace gyrexroll {
namespace {

using t = convstatetest;
using bytes = std::vector<std::uint8_t>;

std::uint32_t u32at(const bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

std::vector<std::array<int, 4>> records(const bytes& b) {
  std::vector<std::array<int, 4>> out;
  for (std::uint32_t i = 0; i < u32at(b, 56); ++i) {
    std::size_t at = 60 + 4 * i;
    out.push_back({b[at], b[at + 1], b[at + 2], b[at + 3]});
  }
  return out;
}

picread::rgbaimage onepixel() { return t::picture(1, 1, {200, 100, 50, 255}); }

// A picture one column wide and n rows high, every pixel opaque.
picread::rgbaimage column(std::uint32_t n) {
  bytes rgba;
  for (std::uint32_t y = 0; y < n; ++y) rgba.insert(rgba.end(), {9, 9, 9, 255});
  return t::picture(1, n, rgba);
}

TEST(voxfile, onevoxelfile) {
  tempfolder dir;
  t probe;
  std::string path = dir.file("one.vox");
  EXPECT_EQ(probe.convert(onepixel(), path, 0, 1, false, 0, 45), path);
  bytes b = testpng::readbytes(path);
  ASSERT_EQ(b.size(), 1100u);
  const bytes head = {'V', 'O', 'X', ' ', 150, 0, 0, 0, 'M', 'A', 'I', 'N', 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
  EXPECT_EQ(u32at(b, 16), 1080u);
  EXPECT_EQ(std::string(b.begin() + 20, b.begin() + 24), "SIZE");
  EXPECT_EQ(u32at(b, 24), 12u);
  EXPECT_EQ(u32at(b, 28), 0u);
  EXPECT_EQ(u32at(b, 32), 1u);
  EXPECT_EQ(u32at(b, 36), 1u);
  EXPECT_EQ(u32at(b, 40), 1u);
  EXPECT_EQ(std::string(b.begin() + 44, b.begin() + 48), "XYZI");
  EXPECT_EQ(u32at(b, 48), 8u);
  EXPECT_EQ(u32at(b, 52), 0u);
  EXPECT_EQ(records(b), (std::vector<std::array<int, 4>>{{0, 0, 0, 1}}));
  EXPECT_EQ(std::string(b.begin() + 64, b.begin() + 68), "RGBA");
  EXPECT_EQ(u32at(b, 68), 1024u);
  EXPECT_EQ(u32at(b, 72), 0u);
  EXPECT_EQ(bytes(b.begin() + 76, b.begin() + 80), bytes({200, 100, 50, 255}));
  EXPECT_TRUE(std::all_of(b.begin() + 80, b.end(), [](std::uint8_t c) { return c == 0; }));
}

TEST(voxfile, onepixelturned) {
  struct row {
    std::int64_t numrot;
    double drotdeg;
    std::size_t size;
    std::vector<std::array<int, 4>> voxels;
  };
  for (const row& r : std::vector<row>{
           {1, 90, 1108, {{0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}}},
           {7, 45, 1112, {{0, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}}},
       }) {
    tempfolder dir;
    t probe;
    std::string path = dir.file("turned.vox");
    probe.convert(onepixel(), path, 0, 1, false, r.numrot, r.drotdeg);
    bytes b = testpng::readbytes(path);
    EXPECT_EQ(b.size(), r.size);
    EXPECT_EQ(u32at(b, 32), 2u);
    EXPECT_EQ(u32at(b, 36), 2u);
    EXPECT_EQ(u32at(b, 40), 1u);
    EXPECT_EQ(records(b), r.voxels);
  }
}

TEST(voxfile, failedconversionsleaveanearlierfile) {
  struct row {
    const char* name;
    picread::rgbaimage img;
    std::int64_t d1;
    const char* error;
  };
  const char* novoxels =
      "no voxels: every used pixel has an alpha of 31 or less, or d1 is 0 or less";
  std::vector<row> rows;
  rows.push_back({"alpha 31", t::picture(2, 1, {1, 2, 3, 31, 4, 5, 6, 0}), 1, novoxels});
  rows.push_back({"d1 0", onepixel(), 0, novoxels});
  rows.push_back({"d1 -2", onepixel(), -2, novoxels});
  rows.push_back(
      {"257 high", column(257), 1, "model is 257 voxels high; a VOX model holds at most 256"});
  for (row& r : rows) {
    tempfolder dir;
    std::string path = dir.file("keep.vox");
    const bytes earlier = {'o', 'l', 'd'};
    testpng::writebytes(path, earlier);
    t probe;
    try {
      probe.convert(std::move(r.img), path, 0, r.d1, false, 0, 45);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), r.error) << r.name;
    }
    EXPECT_EQ(testpng::readbytes(path), earlier) << r.name;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.vox"}) << r.name;
  }
}

TEST(voxfile, modelof256iswrittenandreplacesalongerfile) {
  tempfolder dir;
  std::string path = dir.file("tall.vox");
  testpng::writebytes(path, bytes(5000, 7));
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  t probe;
  probe.convert(column(256), path, 0, 1, false, 0, 45);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
  bytes b = testpng::readbytes(path);
  ASSERT_EQ(b.size(), 1096u + 4 * 256);
  EXPECT_EQ(u32at(b, 40), 256u);
  auto v = records(b);
  EXPECT_EQ(v.front(), (std::array<int, 4>{0, 0, 255, 1}));  // the top row is the top layer
  EXPECT_EQ(v.back(), (std::array<int, 4>{0, 0, 0, 1}));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"tall.vox"});
}

TEST(voxfile, alinkatthepathisfollowed) {
  tempfolder dir;
  std::filesystem::create_directory(dir.file("models"));
  std::string target = dir.file("models/real.vox");
  testpng::writebytes(target, bytes(5000, 7));
  std::filesystem::create_symlink("models/real.vox", dir.file("link.vox"));
  t probe;
  probe.convert(onepixel(), dir.file("link.vox"), 0, 1, false, 0, 45);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.vox")));
  EXPECT_EQ(testpng::readbytes(target).size(), 1100u);
  EXPECT_EQ(testpng::readbytes(dir.file("link.vox")).size(), 1100u);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.file("models"))->path().filename(), "real.vox");
}

TEST(voxfile, unwritablepathsfail) {
  struct row {
    const char* name;
    const char* reason;
  };
  for (const row& r : std::vector<row>{{"nofolder/x.vox", "No such file or directory"},
                                       {"afolder", "Is a directory"}}) {
    tempfolder dir;
    std::filesystem::create_directory(dir.file("afolder"));
    std::string path = dir.file(r.name);
    t probe;
    try {
      probe.convert(onepixel(), path, 0, 1, false, 0, 45);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write '" + path + "': " + r.reason);
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"afolder"}) << r.name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("afolder"))) << r.name;
  }
}

TEST(voxfile, memorythemachinelacksisrefusedfirst) {
  // A machine with 4 MB: the conversion may take 2 MB, and the grid and voxels of a 127 x 255
  // picture need about 4.5 MB.
  tempfolder dir;
  std::string path = dir.file("big.vox");
  t probe;
  probe.limitmemory(2 << 20);
  try {
    probe.convert(t::picture(127, 255, bytes(127 * 255 * 4, 255)), path, 0, 3, false, 7, 45);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("not enough memory: this conversion needs about ", 0), 0u)
        << e.what();
  }
  EXPECT_TRUE(dir.names().empty());
  EXPECT_GT(physicalmemory(), 0u);
}

TEST(voxfile, writefailingmidwaykeepstheearlierfile) {
  tempfolder dir;
  std::string path = dir.file("full.vox");
  const bytes earlier(3000, 'e');
  testpng::writebytes(path, earlier);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A disk that fills after 2000 bytes: the model's file is 1096 + 4 x 256 bytes.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2000, 2000};
    setrlimit(RLIMIT_FSIZE, &limit);
    int code = 3;
    try {
      t probe;
      probe.convert(column(256), path, 0, 1, false, 0, 45);
      code = 1;
    } catch (const std::exception& e) {
      code =
          std::string(e.what()) == "cannot write '" + path + "': " + std::strerror(EFBIG) ? 0 : 2;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: wrong message";
  EXPECT_EQ(testpng::readbytes(path), earlier);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"full.vox"});
}

TEST(voxfile, cutandcolourtable) {
  // Two rows A B C / C A D: w1 2 keeps A B / C A, numbered A 1, B 2, C 3; D is cut off.
  const bytes a = {10, 0, 0, 255}, b = {20, 0, 0, 255}, c = {30, 0, 0, 255}, d = {40, 0, 0, 255};
  bytes rgba;
  for (const bytes* p : {&a, &b, &c, &c, &a, &d}) rgba.insert(rgba.end(), p->begin(), p->end());
  tempfolder dir;
  std::string path = dir.file("cut.vox");
  t probe;
  probe.convert(t::picture(3, 2, rgba), path, 2, 1, false, 0, 45);
  bytes f = testpng::readbytes(path);
  EXPECT_EQ(u32at(f, 32), 2u);  // two columns wide
  std::size_t pal = 60 + 4 * u32at(f, 56) + 12;
  EXPECT_EQ(bytes(f.begin() + pal, f.begin() + pal + 16),
            bytes({10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 0, 0, 0, 0}));
  // w1 above the width gives the same file as w1 0.
  std::string whole = dir.file("whole.vox"), wide = dir.file("wide.vox");
  t p0, p9;
  p0.convert(t::picture(3, 2, rgba), whole, 0, 3, false, 7, 45);
  p9.convert(t::picture(3, 2, rgba), wide, 9, 3, false, 7, 45);
  EXPECT_EQ(testpng::readbytes(whole), testpng::readbytes(wide));
}

}  // namespace
}  // namespace gyrexroll
