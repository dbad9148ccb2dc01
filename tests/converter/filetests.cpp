// Whole conversions from a reduced picture to the VOX file: the worked examples, the
// failures that must leave an earlier file as it was; and the writing of the file: links,
// special files at the path, permissions, the longest path, a write that fails midway or is
// killed, two writers at once.
#include "filewrite.h"
#include "gyrexroll.h"
#include "probe.h"

#include "testpng.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace gyrexroll {
namespace {

using t = convstatetest;
using bytes = std::vector<std::uint8_t>;

// Reads four bytes, lowest first: 56, 4, 0, 0 give 56 + 4 * 256 = 1080. The top byte is widened to
// unsigned before its shift, since a value of 128 or more would reach the sign bit of an int.
std::uint32_t u32at(const bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// The voxel count is at 56, after 8 bytes of file header, 12 of MAIN, 24 of SIZE and the 12-byte
// head of XYZI; the records of x, y, z and colour number follow from 60. The count is taken from
// the file itself, so the bytes must be long enough for it.
std::vector<std::array<int, 4>> records(const bytes& b) {
  std::vector<std::array<int, 4>> out;
  for (std::uint32_t i = 0; i < u32at(b, 56); ++i) {
    std::size_t at = 60 + 4 * i;
    out.push_back({b[at], b[at + 1], b[at + 2], b[at + 3]});
  }
  return out;
}

picread::rgbaimage onepixel() { return t::picture(1, 1, {200, 100, 50, 255}); }

// Goes straight to the file writer without a conversion, so a test can pass bytes that are no
// model and choose the kind of temporary file.
void write(const std::string& path, const bytes& b, tempkind kind = tempkind::unnamed) {
  writefilesafely(path, {std::span<const std::uint8_t>(b)}, kind);
}

// Every entry of a folder: its name, its kind, and where a link leads or how long a file is.
std::vector<std::string> snapshot(const tempfolder& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
    struct stat st {};
    // lstat describes a link itself, where stat would describe what it leads to and fail on a
    // dangling one.
    lstat(e.path().c_str(), &st);
    const char* kind = S_ISREG(st.st_mode)    ? "file"
                       : S_ISDIR(st.st_mode)  ? "folder"
                       : S_ISLNK(st.st_mode)  ? "link"
                       : S_ISFIFO(st.st_mode) ? "FIFO"
                       : S_ISSOCK(st.st_mode) ? "socket"
                                              : "device";
    std::string line = e.path().filename().string() + " " + kind;
    if (S_ISLNK(st.st_mode)) line.append(" -> ").append(std::filesystem::read_symlink(e.path()));
    if (S_ISREG(st.st_mode)) line.append(" ").append(std::to_string(st.st_size)).append(" bytes");
    out.push_back(line);
  }
  // A directory is listed in no fixed order, so two snapshots can only be compared once sorted.
  std::sort(out.begin(), out.end());
  return out;
}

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
  // With numrot 0 there is no turn, so the 45 degrees have no effect and the single pixel stays a
  // single voxel.
  EXPECT_EQ(probe.convert(onepixel(), path, 0, 1, false, 0, 45), path);
  bytes b = testpng::readbytes(path);
  // 8 bytes of header, 12 of MAIN and 1076 of chunks make 1096; the one voxel adds 4.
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
  // The chunk's content is the 4-byte count and one 4-byte record.
  EXPECT_EQ(u32at(b, 48), 8u);
  EXPECT_EQ(u32at(b, 52), 0u);
  EXPECT_EQ(records(b), (std::vector<std::array<int, 4>>{{0, 0, 0, 1}}));
  EXPECT_EQ(std::string(b.begin() + 64, b.begin() + 68), "RGBA");
  EXPECT_EQ(u32at(b, 68), 1024u);
  EXPECT_EQ(u32at(b, 72), 0u);
  EXPECT_EQ(bytes(b.begin() + 76, b.begin() + 80), bytes({200, 100, 50, 255}));
  // The picture has one colour, so the other 255 palette entries stay zero.
  EXPECT_TRUE(std::all_of(b.begin() + 80, b.end(), [](std::uint8_t c) { return c == 0; }));
}

TEST(voxfile, onepixelturned) {
  struct row {
    std::int64_t numrot;
    double drotdeg;
    std::size_t size;
    std::vector<std::array<int, 4>> voxels;
  };
  // One turn of 90 degrees stores the pixel at its own place and at two more cells, because the
  // points half a cell back are cut down to neighbouring cells; seven turns of 45 fill the whole 2
  // x 2 square. The sizes are 1096 + 3 * 4 and 1096 + 4 * 4. Pages are written in order but
  // reversed into y, which is why y 1 comes before y 0.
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
    // The turn is about the upright axis, so the height stays 1.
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
  // 31 is the highest alpha that still gives no voxel, so this row sits right on the limit.
  rows.push_back({"alpha 31", t::picture(2, 1, {1, 2, 3, 31, 4, 5, 6, 0}), 1, novoxels});
  rows.push_back({"d1 0", onepixel(), 0, novoxels});
  rows.push_back({"d1 -2", onepixel(), -2, novoxels});
  // One more than the 256 places a coordinate byte can tell apart.
  rows.push_back(
      {"257 high", column(257), 1, "model is 257 voxels high; a VOX model holds at most 256"});
  for (row& r : rows) {
    tempfolder dir;
    std::string path = dir.file("keep.vox");
    const bytes earlier = {'o', 'l', 'd'};
    testpng::writebytes(path, earlier);
    t probe;
    try {
      // Giving the picture away is fine, since a row is used once; this is why the loop takes rows
      // by non-const reference.
      probe.convert(std::move(r.img), path, 0, r.d1, false, 0, 45);
      // Reached only when convert returned, so a missing error fails the row instead of passing
      // unnoticed.
      ADD_FAILURE() << r.name << ": no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), r.error) << r.name;
    }
    EXPECT_EQ(testpng::readbytes(path), earlier) << r.name;
    // A temporary file left behind by the failed conversion would show up here as a second name.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.vox"}) << r.name;
  }
}

TEST(voxfile, modelof256iswrittenandreplacesalongerfile) {
  tempfolder dir;
  std::string path = dir.file("tall.vox");
  // 5000 bytes are more than the 2120 of the new model, so an old tail left in place would show in
  // the size check.
  testpng::writebytes(path, bytes(5000, 7));
  // A mode other than the usual 0644 for new files, so that the check after the conversion can
  // tell whether it was carried over.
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
  // Two links: the second one's text is read from its own folder, as the kernel reads it.
  tempfolder dir;
  std::filesystem::create_directory(dir.file("models"));
  std::string target = dir.file("models/real.vox");
  testpng::writebytes(target, bytes(5000, 7));
  std::filesystem::create_symlink("models/hop.vox", dir.file("link.vox"));
  std::filesystem::create_symlink("real.vox", dir.file("models/hop.vox"));
  t probe;
  probe.convert(onepixel(), dir.file("link.vox"), 0, 1, false, 0, 45);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.vox")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("models/hop.vox")));
  EXPECT_EQ(testpng::readbytes(target).size(), 1100u);
  EXPECT_EQ(testpng::readbytes(dir.file("link.vox")).size(), 1100u);
  // Only link.vox and the models folder: nothing was left beside the first link.
  EXPECT_EQ(dir.names().size(), 2u);
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("models/hop.vox")), "real.vox");
  // The target's own folder is listed as well, since a leftover beside the real file would not
  // show in the outer one.
  std::vector<std::string> inmodels;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("models"))) {
    inmodels.push_back(e.path().filename().string());
  }
  std::sort(inmodels.begin(), inmodels.end());
  EXPECT_EQ(inmodels, (std::vector<std::string>{"hop.vox", "real.vox"}));
}

bool makefifo(const tempfolder& dir, const char* name) {
  return mkfifo(dir.file(name).c_str(), 0666) == 0;
}
// The node of /dev/null; only where this user may make device nodes.
bool makedevice(const tempfolder& dir, const char* name) {
  return mknod(dir.file(name).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}
bool makesocket(const tempfolder& dir, const char* name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = dir.file(name);
  // The name has to fit together with its closing NUL, so a path of exactly the array's size is
  // already too long for the strcpy below.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // Binding is what creates the node in the folder. Closing the descriptor afterwards does not
  // remove it, so the socket stays there for the test.
  bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (fd >= 0) close(fd);
  return made;
}
bool makelink(const tempfolder& dir, const char* name, const char* to) {
  // With an error code the call reports failure as false instead of throwing, so the row is left
  // out rather than ending the test.
  std::error_code ec;
  std::filesystem::create_symlink(to, dir.file(name), ec);
  return !ec;
}

TEST(voxfile, onlyanordinaryfileisreplaced) {
  // Each row makes out.vox (and what it leads to); false when this machine cannot make it.
  struct row {
    const char* name;
    std::function<bool(const tempfolder&)> make;
    const char* reason;
  };
  const char* fifo = "it is a FIFO, not an ordinary file";
  const char* device = "it is a device, not an ordinary file";
  const char* socket = "it is a socket, not an ordinary file";
  const char* nofile = "the link leads to no file";
  const std::vector<row> rows = {
      {"FIFO", [](const tempfolder& d) { return makefifo(d, "out.vox"); }, fifo},
      {"device", [](const tempfolder& d) { return makedevice(d, "out.vox"); }, device},
      {"socket", [](const tempfolder& d) { return makesocket(d, "out.vox"); }, socket},
      {"link to a FIFO",
       [](const tempfolder& d) { return makefifo(d, "fifo") && makelink(d, "out.vox", "fifo"); },
       fifo},
      {"link to a device",
       [](const tempfolder& d) {
         // Only a user who cannot replace the machine's /dev/null is led to it.
         return makedevice(d, "null") ? makelink(d, "out.vox", "null")
                                      : geteuid() != 0 && makelink(d, "out.vox", "/dev/null");
       },
       device},
      {"link to a socket",
       [](const tempfolder& d) { return makesocket(d, "sock") && makelink(d, "out.vox", "sock"); },
       socket},
      {"link to a folder",
       [](const tempfolder& d) {
         // create_directory is true only when it made the folder, so a failure here also leaves
         // the row out.
         return std::filesystem::create_directory(d.file("folder")) &&
                makelink(d, "out.vox", "folder");
       },
       "Is a directory"},
      {"link to nothing", [](const tempfolder& d) { return makelink(d, "out.vox", "gone.vox"); },
       nofile},
      {"link into a missing folder",
       [](const tempfolder& d) { return makelink(d, "out.vox", "gone/x.vox"); }, nofile},
      {"loop of links",
       [](const tempfolder& d) {
         // Each link leads to the other, so following them has no end and the system gives up with
         // this message.
         return makelink(d, "out.vox", "loop.vox") && makelink(d, "loop.vox", "out.vox");
       },
       "Too many levels of symbolic links"},
  };
  for (const row& r : rows) {
    tempfolder dir;
    // Some nodes need rights that not every user has; the other rows still run.
    if (!r.make(dir)) {
      std::printf("row '%s' left out: this user cannot make it\n", r.name);
      continue;
    }
    // Names, kinds, link texts and file lengths are recorded before the attempt, so replacing a
    // FIFO by a file, retargeting a link or leaving a temporary file behind would each make the
    // later comparison fail.
    const std::vector<std::string> before = snapshot(dir);
    const std::string path = dir.file("out.vox");
    t probe;
    try {
      probe.convert(onepixel(), path, 0, 1, false, 0, 45);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const std::exception& e) {
      // The message names the path as it was given, even where the trouble lies with what a link
      // leads to.
      EXPECT_EQ(std::string(e.what()), "cannot write '" + path + "': " + r.reason) << r.name;
    }
    EXPECT_EQ(snapshot(dir), before) << r.name;
  }
}

TEST(voxfile, alinkthekernelwillnotfollowisnotfollowed) {
  // With fs.protected_symlinks, a link in a sticky world-writable folder that another user
  // owns is not followed (root is no exception); a link of the follower's own is.
  int on = 0;
  std::ifstream("/proc/sys/fs/protected_symlinks") >> on;
  // Root is needed for handing a link to another user further down; without the kernel setting the
  // planted link would simply be followed.
  if (on != 1 || geteuid() != 0) GTEST_SKIP() << "needs fs.protected_symlinks = 1 and root";
  tempfolder dir;
  std::filesystem::create_directory(dir.file("private"));
  std::filesystem::create_directory(dir.file("shared"));
  // Sticky and world-writable together are what make the kernel apply the rule to links in this
  // folder.
  ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
  const std::string victim = dir.file("private/victim.vox");
  const bytes mine = {'m', 'i', 'n', 'e'};
  testpng::writebytes(victim, mine);
  const std::string planted = dir.file("shared/planted.vox"), own = dir.file("shared/own.vox");
  std::filesystem::create_symlink(victim, planted);
  std::filesystem::create_symlink(victim, own);
  // lchown changes the link itself; chown would follow it and give away the victim file instead.
  ASSERT_EQ(lchown(planted.c_str(), 4242, 4242), 0);
  try {
    write(planted, {1, 2, 3});
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write '" + planted + "': Permission denied");
  }
  EXPECT_EQ(testpng::readbytes(victim), mine);
  // The same folder and the same target, but a link owned by the writer: it works, so the refusal
  // above depends on the link's owner and not on the place.
  write(own, {1, 2, 3});
  EXPECT_EQ(testpng::readbytes(victim), bytes({1, 2, 3}));
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  EXPECT_TRUE(std::filesystem::is_symlink(own));
}

TEST(voxfile, areplacedfilekeepsitspermissionsbutnotsetid) {
  // The mask can only be read by setting one, so a value is put in and the earlier one restored at
  // once.
  const mode_t mask = umask(022);
  umask(mask);
  struct row {
    int before;  // -1: no earlier file
    mode_t after;
  };
  // The set-user-ID and set-group-ID bits go and the other permissions stay: 06755 becomes 0755. A
  // new file gets 0666 less the mask, which is 0644 for a mask of 022.
  for (const row& r : std::vector<row>{{06755, 0755},
                                       {04700, 0700},
                                       {02750, 0750},
                                       {0640, 0640},
                                       {-1, static_cast<mode_t>(0666 & ~mask)}}) {
    tempfolder dir;
    const std::string path = dir.file("m.vox");
    if (r.before >= 0) {
      testpng::writebytes(path, {0});
      // The mode is set after the bytes are written, because a write can make the system clear the
      // set-ID bits.
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(r.before)), 0);
    }
    write(path, {1, 2, 3});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 07777 keeps the set-ID and sticky bits in the comparison; 0777 would hide the very bits this
    // test is about.
    EXPECT_EQ(st.st_mode & 07777, r.after) << std::oct << r.before;
    EXPECT_EQ(testpng::readbytes(path), bytes({1, 2, 3}));
  }
}

TEST(voxfile, unwritablepathsfail) {
  struct row {
    const char* name;
    const char* reason;
  };
  // The first path lies in a folder that does not exist, and the second is itself a folder.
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
    // The missing folder must not have been created on the way, and the next line checks that
    // nothing was put inside the existing one.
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
    // Every byte is 255, so all pixels are opaque white.
    probe.convert(t::picture(127, 255, bytes(127 * 255 * 4, 255)), path, 0, 3, false, 7, 45);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // Searching backwards from position 0 makes this a test of how the message starts; the amounts
    // after it are left open.
    EXPECT_EQ(std::string(e.what()).rfind("not enough memory: this conversion needs about ", 0), 0u)
        << e.what();
  }
  // No file of any name is there, so the refusal came before the output was begun or its traces
  // were removed.
  EXPECT_TRUE(dir.names().empty());
  EXPECT_GT(physicalmemory(), 0u);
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
  // The palette starts after the voxel records and the 12-byte head of RGBA. The four opaque
  // pixels kept here give 60 + 16 + 12 = 88.
  std::size_t pal = 60 + 4 * u32at(f, 56) + 12;
  // The fourth entry is zero because the cut comes before the numbering, so the colour of the
  // column that was cut off gets no number.
  EXPECT_EQ(bytes(f.begin() + pal, f.begin() + pal + 16),
            bytes({10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 0, 0, 0, 0}));
  // w1 above the width gives the same file as w1 0.
  std::string whole = dir.file("whole.vox"), wide = dir.file("wide.vox");
  t p0, p9;
  // Three pages and seven turns, so that the comparison also covers the grid, whose size depends
  // on the width.
  p0.convert(t::picture(3, 2, rgba), whole, 0, 3, false, 7, 45);
  p9.convert(t::picture(3, 2, rgba), wide, 9, 3, false, 7, 45);
  EXPECT_EQ(testpng::readbytes(whole), testpng::readbytes(wide));
}


TEST(voxfile, afilesizelimitisafailurenotadeath) {
  // A disk that fills after 2000 bytes (RLIMIT_FSIZE): the write fails with a reason; SIGXFSZ,
  // whose default is to end the process, is neither delivered nor left pending or blocked.
  for (tempkind kind : {tempkind::unnamed, tempkind::named}) {
    tempfolder dir;
    std::string path = dir.file("full.vox");
    const bytes earlier(3000, 'e');
    testpng::writebytes(path, earlier);
    // The limit is set in a child, since it would otherwise hold for the rest of the test program;
    // the exit code carries the result back.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The 2500 new bytes go past this limit, while the 3000 earlier ones were written by the
      // parent before it existed.
      rlimit limit{2000, 2000};
      setrlimit(RLIMIT_FSIZE, &limit);
      int code = 3;
      try {
        write(path, bytes(2500, 'n'), kind);
        code = 1;
      } catch (const std::exception& e) {
        code =
            std::string(e.what()) == "cannot write '" + path + "': " + std::strerror(EFBIG) ? 0 : 2;
      }
      sigset_t pending, blocked;
      // A signal that was blocked during the write and left pending would strike as soon as it is
      // unblocked, so catching the error alone does not prove the point.
      sigpending(&pending);
      // With a null set nothing is changed, whatever the first argument; the call only reports the
      // current mask.
      pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
      if (code == 0 && (sigismember(&pending, SIGXFSZ) || sigismember(&blocked, SIGXFSZ))) code = 4;
      // _exit ends the child without the exit handlers and without writing out buffered output
      // inherited from the parent.
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // If the signal did end the child, this stops with its number, before an exit code is read
    // that does not exist.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: wrong message, 4: SIGXFSZ left over";
    EXPECT_EQ(testpng::readbytes(path), earlier);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"full.vox"});
  }
}

// Waits (at most 20 s) until `child` holds a file in `dir` that is partly written.
bool waitmidwrite(pid_t child, const tempfolder& dir, std::size_t total) {
  // The kernel lists a process's open files here as links, so a file being written is found even
  // while it has no name in the folder.
  const std::string fds = std::string("/proc/").append(std::to_string(child)).append("/fd");
  const std::string inside = dir.path.string() + "/";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    // Descriptors come and go while the child runs, so errors end the listing quietly and the
    // outer loop starts a new one.
    for (auto it = std::filesystem::directory_iterator(fds, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::error_code lec;
      const std::string to = std::filesystem::read_symlink(it->path(), lec).string();
      struct stat st {};
      // stat through the /proc link reaches the open file itself. Its size has to be above 0 and
      // below the total, since an empty or a complete file would not catch the write halfway.
      if (!lec && to.rfind(inside, 0) == 0 && stat(it->path().c_str(), &st) == 0 &&
          S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<std::size_t>(st.st_size) < total) {
        return true;
      }
    }
  }
  return false;
}

TEST(voxfile, akilledwriteleavesnothing) {
  // A child writes a 32 MiB model over and over; it is killed while a file is half written.
  tempfolder dir;
  const std::string path = dir.file("model.vox");
  const bytes earlier(100, 'e'), model(32 << 20, 'm');
  testpng::writebytes(path, earlier);
  for (int round = 0; round < 3; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        // The loop ends by the kill or by an exception. After an exception the child exits
        // normally, which the parent tells apart with WIFSIGNALED.
        for (;;) write(path, model);
      } catch (...) {
      }
      _exit(1);
    }
    const bool caught = waitmidwrite(child, dir, model.size());
    // The child is killed before anything is checked, so it does not go on writing when no
    // half-written file was seen.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(caught) << "round " << round << ": no half-written file seen";
    EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer failed";
    // A temporary file of the killed child would appear as a second name.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"model.vox"}) << "round " << round;
    const bytes now = testpng::readbytes(path);
    // Earlier writes of the child may have finished, so either the old bytes or the whole model
    // may be there, but no mixture and no part.
    EXPECT_TRUE(now == earlier || now == model) << "round " << round << ": " << now.size();
  }
}

TEST(voxfile, thelongestpathiswritten) {
  // 4,095 bytes, the most a path may have (PATH_MAX less its end); the temporary file's name,
  // longer than the model's, must not make it too long.
  tempfolder dir;
  std::string folder = dir.path.string();
  // Each round adds 201 bytes, a slash and 200 letters, and stops when 250 or fewer are left for
  // the name. The name thus gets 50 to 250 bytes, within the usual limit of 255 for one name.
  while (4095 - folder.size() - 1 > 250) {
    folder.append("/").append(200, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(folder));
  }
  // The 1 is the slash and the 4 is the ending. A folder of 3900 bytes leaves 194 for the name:
  // 190 letters and .vox.
  const std::string path = folder + "/" + std::string(4095 - folder.size() - 1 - 4, 'n') + ".vox";
  ASSERT_EQ(path.size(), 4095u);
  for (tempkind kind : {tempkind::unnamed, tempkind::named}) {
    // The first write finds no file and the second finds one, so creating and replacing are both
    // tried at full length.
    write(path, {1, 2, 3}, kind);
    write(path, {4, 5, 6, 7}, kind);  // replaces it
    EXPECT_EQ(testpng::readbytes(path), bytes({4, 5, 6, 7}));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{path.substr(folder.size() + 1)});
    // Removed so that the next kind also starts without an earlier file.
    std::filesystem::remove(path);
  }
}

TEST(voxfile, twowritersatonce) {
  // Two threads replace the same file 20 times each, one of them through a link: every write
  // succeeds, the file is one of the two models whole, the link stays, nothing else is left.
  for (tempkind kind : {tempkind::unnamed, tempkind::named}) {
    tempfolder dir;
    const std::string path = dir.file("shared.vox"), link = dir.file("link.vox");
    std::filesystem::create_symlink("shared.vox", link);
    // Different lengths and letters, so a mixture of the two models would equal neither.
    const bytes a(5000, 'a'), b(7000, 'b');
    testpng::writebytes(path, a);
    // Each thread adds to its own list, and the lists are read after both joins, so no lock is
    // needed.
    std::vector<std::string> errors[2];
    auto writer = [&](int which) {
      for (int i = 0; i < 20; ++i) {
        try {
          write(which == 0 ? path : link, which == 0 ? a : b, kind);
        } catch (const std::exception& e) {
          // An exception that left the thread's function would end the whole program, so the texts
          // are kept and compared later.
          errors[which].push_back(e.what());
        }
      }
    };
    std::thread one(writer, 0), two(writer, 1);
    one.join();
    two.join();
    EXPECT_EQ(errors[0], std::vector<std::string>{});
    EXPECT_EQ(errors[1], std::vector<std::string>{});
    const bytes now = testpng::readbytes(path);
    EXPECT_TRUE(now == a || now == b);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.vox", "shared.vox"}));
  }
}

TEST(voxfile, pathswithanularerefused) {
  // The system would read the path only up to the NUL: "a.vox\0.png" would write a.vox.
  tempfolder dir;
  const std::string pic = dir.file("one.png"), vox = dir.file("a.vox");
  testpng::writepng(pic, 1, 1, {10, 20, 30, 255});
  // Built by count, because a literal of one NUL would be taken as an empty string when appended.
  const std::string nul(1, '\0');
  struct row {
    std::string picpath, voxpath, error;
  };
  // The messages show the NUL as a backslash and a zero, so the text after it stays visible.
  for (const row& r : std::vector<row>{
           {pic + nul + "x", vox,
            "cannot read picture '" + pic + "\\0x': the file name holds a NUL character"},
           {pic, vox + nul + ".png",
            "cannot write '" + vox + "\\0.png': the file name holds a NUL character"},
       }) {
    try {
      // This starts from the picture's path, so the name checks for reading and for writing are
      // both reached.
      mainfunc(r.picpath, r.voxpath, 0, 1, false, 0, 45);
      ADD_FAILURE() << r.error << ": no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), r.error);
    }
    // A cut-off path would have left a.vox here, next to the picture.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"one.png"});
  }
}

}  // namespace
}  // namespace gyrexroll
