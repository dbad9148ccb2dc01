// The real program, used as a user would: a picture dropped from another process (with a
// blank and an accented letter in its path) on the path field, its preview seen on the
// screen, a width typed and Enter pressed, "convert vox file" pressed, and the VOX file found
// beside the picture, holding what the converter writes for that width.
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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using testprocess::run;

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
