// The real program, used as a user would: a picture dropped from another process (with a
// blank and an accented letter in its path) on the path field, its preview seen on the
// screen, a width typed and Enter pressed, "convert vox file" pressed, and the VOX file found
// beside the picture, holding what the converter writes for that width. And drops that
// other programs make hard: a drag source that is gone before it gets its answers, a drop
// whose picture the preview refuses with a box, and a drop while the overwrite question is
// open.
#include "gyrexroll.h"
#include "testpng.h"
#include "testprocess.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using testprocess::closewindow;
using testprocess::findwindow;
using testprocess::presskeyon;
using testprocess::run;
using testprocess::windowgone;

pid_t start(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The screen's pixel at (x, y) as 0xRRGGBB, waiting up to 5 s for it to become `wanted`.
unsigned long screenpixel(int x, int y, unsigned long wanted) {
  Display* display = XOpenDisplay(nullptr);
  unsigned long value = 0;
  for (int i = 0; i < 100; ++i) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    value = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    if (value == wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  return value;
}

// Ends the program and removes the scratch folder however the test ends.
struct cleanup {
  pid_t gui = -1;
  fs::path folder;
  ~cleanup() {
    if (gui > 0) {
      kill(gui, SIGKILL);
      finish(gui);
    }
    fs::remove_all(folder);
  }
};

// What a window manager sends when the user closes the window; then the exit code.
int closeandwait(cleanup& done, unsigned long window) {
  closewindow(window);
  const int code = finish(done.gui);
  done.gui = -1;
  return code;
}

void writepicture(const std::string& path, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {200, 100, 50, 255});
  testpng::writepng(path, w, h, rgba);
}

const std::string title = "Zad avezedev urevo va zoz";

bool appears(const fs::path& path) {
  for (int i = 0; i < 200 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(path);
}

TEST(program, droppedpicturepreviewedmarkedandconvertedbesideit) {
  const fs::path folder = fs::temp_directory_path() / ("gyrexdrop" + std::to_string(getpid()));
  fs::remove_all(folder);
  cleanup done{-1, folder};
  fs::create_directories(folder / "my pics");
  const std::string picpath = (folder / "my pics" / "\xC3\xA9t\xC3\xA9.png").string();  // été
  const fs::path voxpath = folder / "my pics" / "\xC3\xA9t\xC3\xA9.vox";
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 100 * 100; ++i) rgba.insert(rgba.end(), {200, 100, 50, 255});
  testpng::writepng(picpath, 100, 100, rgba);
  const std::string refpath = (folder / "reference.vox").string();
  gyrexroll::mainfunc(picpath, refpath, 5, 3, false, 7, 45);

  done.gui = start({GYREX_PROGRAM});
  ASSERT_GT(done.gui, 0);
  const std::string found = run(
      "timeout 20 xdotool search --sync --onlyvisible --name '^Zad avezedev urevo va zoz$'");
  ASSERT_FALSE(found.empty());
  // Without a window manager the window stands at the screen's top left corner.

  ASSERT_EQ(finish(start({XDNDDRAG, "50", "30", picpath})), 0);  // on the path field
  EXPECT_EQ(screenpixel(100 + 50, 300 + 50, 0xc86432), 0xc86432u);  // the preview stands

  run("xdotool mousemove --sync 240 228 click 1 key 5 key Return");  // width1: 5, Enter
  EXPECT_EQ(screenpixel(100 + 22, 300 + 200, 0x0000ff), 0x0000ffu);  // marker at 22

  run("xdotool mousemove --sync 770 120 click 1");  // "convert vox file"
  ASSERT_TRUE(appears(voxpath));
  const std::string report =
      run("timeout 20 xdotool search --sync --onlyvisible --name '^convert$'");
  EXPECT_FALSE(report.empty());
  EXPECT_EQ(testpng::readbytes(voxpath.string()), testpng::readbytes(refpath));
}

}  // namespace

namespace {

// Each test: the program started, a scratch folder with a 100 x 100 picture and a 128 x 10
// one (wider than the preview takes).
class programdrop : public ::testing::Test {
 protected:
  void SetUp() override {
    done.folder = fs::temp_directory_path() / ("gyrexdrops" + std::to_string(getpid()));
    fs::remove_all(done.folder);
    fs::create_directories(done.folder);
    writepicture(picpath, 100, 100);
    writepicture(widepath, 128, 10);
    done.gui = start({GYREX_PROGRAM});
    ASSERT_GT(done.gui, 0);
    window = findwindow(title);
    ASSERT_NE(window, 0u);
  }
  int drag(std::vector<std::string> args) {
    args.insert(args.begin(), XDNDDRAG);
    return finish(start(args));
  }
  cleanup done;
  const std::string picpath = (fs::temp_directory_path() /
                               ("gyrexdrops" + std::to_string(getpid())) / "b.png").string();
  const std::string widepath = (fs::temp_directory_path() /
                                ("gyrexdrops" + std::to_string(getpid())) / "wide.png").string();
  unsigned long window = 0;
};

// The source's messages name a window that no longer exists: the XdndStatus and XdndFinished
// answers fail with BadWindow, which must not end the program.
TEST_F(programdrop, sourcethatisgonedoesnotendthewindow) {
  ASSERT_EQ(drag({"--gone", "50", "30", picpath}), 0);
  EXPECT_EQ(screenpixel(100 + 50, 300 + 50, 0xc86432), 0xc86432u);  // the drop was taken
  EXPECT_EQ(closeandwait(done, window), 0);
}

// The preview's "error" box opens once the drop has been answered: the source has its
// XdndFinished while the box is still open, not only when the user has closed it.
TEST_F(programdrop, sourceisansweredbeforetheboxopens) {
  ASSERT_EQ(drag({"50", "30", widepath}), 0);
  const unsigned long box = findwindow("error");
  ASSERT_NE(box, 0u);
  presskeyon(box, "Return");
  EXPECT_TRUE(windowgone("error"));
  EXPECT_EQ(closeandwait(done, window), 0);
}

// With b.vox present the overwrite question is open; a drop of a picture that the preview
// would refuse is itself refused, so no "error" box takes the question's place, and the
// question's own answer (Escape: cancel) decides: nothing is converted.
TEST_F(programdrop, dropwhilethequestionisopenisrefused) {
  const fs::path voxpath = done.folder / "b.vox";
  testpng::writebytes(voxpath.string(), {'o', 'l', 'd'});
  ASSERT_EQ(drag({"50", "30", picpath}), 0);
  EXPECT_EQ(screenpixel(100 + 50, 300 + 50, 0xc86432), 0xc86432u);
  run("xdotool mousemove --sync 770 120 click 1");  // "convert vox file"
  const unsigned long question = findwindow("waring");
  ASSERT_NE(question, 0u);

  EXPECT_EQ(drag({"50", "30", widepath}), 3);  // refused
  EXPECT_EQ(run("xdotool search --onlyvisible --name '^error$' 2>/dev/null"), "");
  EXPECT_NE(run("xdotool search --onlyvisible --name '^waring$' 2>/dev/null"), "");
  presskeyon(question, "Escape");
  EXPECT_TRUE(windowgone("waring"));
  EXPECT_EQ(run("xdotool search --onlyvisible --name '^convert$' 2>/dev/null"), "");
  EXPECT_EQ(testpng::readbytes(voxpath.string()), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(done.folder / "b_1.vox"));
  EXPECT_EQ(closeandwait(done, window), 0);
}

}  // namespace
