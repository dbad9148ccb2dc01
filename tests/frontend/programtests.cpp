// The real program under the virtual X server: start-up failures and their exit codes,
// closing the window, and one whole conversion driven with xdotool.
#include "gyrexroll.h"
#include "testpng.h"
#include "testprocess.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
const std::string title = "Zad avezedev urevo va zoz";

// The program, started with its environment changed (an empty value removes the variable),
// its error output caught.
class program {
 public:
  explicit program(const std::map<std::string, std::string>& envchanges = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (envchanges.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
    }
    for (const auto& [name, value] : envchanges) {
      if (!value.empty()) env.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(GYREX_PROGRAM), nullptr};
    if (posix_spawn(&pid_, GYREX_PROGRAM, &actions, nullptr, argv, envp.data()) != 0) {
      throw std::runtime_error("cannot start " GYREX_PROGRAM);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    errfd_ = fds[0];
  }
  ~program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(errfd_);
  }
  // Exit code once the program has ended; nullopt when it is still running after `seconds`.
  std::optional<int> wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  // The error output, read once the program has ended.
  std::string errors() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(errfd_, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  int errfd_ = -1;
};

using testprocess::closewindow;
using testprocess::findwindow;
using testprocess::presskeyon;
using testprocess::run;
using testprocess::windowgone;

struct point {
  int x = 0, y = 0;
};

// Top-left corner of a window on the screen.
point windowplace(unsigned long window) {
  point p;
  const std::string out = run("xdotool getwindowgeometry --shell " + std::to_string(window));
  std::sscanf(std::strstr(out.c_str(), "X="), "X=%d", &p.x);
  std::sscanf(std::strstr(out.c_str(), "Y="), "Y=%d", &p.y);
  return p;
}

void clickat(int x, int y) {
  run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

class tempfolder {
 public:
  tempfolder() : path(fs::temp_directory_path() / ("gyrexprogram" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~tempfolder() { fs::remove_all(path); }
  fs::path path;
};

TEST(program, startupfailureendswithcode1andamessage) {
  tempfolder folder;
  // A folder searched before tkdnd's own, whose higher tkdnd version fails to load.
  fs::create_directories(folder.path / "tkdnd");
  std::ofstream(folder.path / "tkdnd" / "pkgIndex.tcl")
      << "package ifneeded tkdnd 99.0 {error {broken on purpose}}\n";
  struct failcase {
    std::map<std::string, std::string> env;
    std::string message;
  };
  const std::vector<failcase> cases = {
      {{{"TCLLIBPATH", folder.path.string()}}, "Unable to load tkdnd library.\n"},
      {{{"DISPLAY", ""}}, "no display name and no $DISPLAY environment variable\n"},
  };
  for (const failcase& c : cases) {
    program gui(c.env);
    EXPECT_EQ(gui.wait(20), 1) << c.message;
    EXPECT_EQ(gui.errors(), c.message);
  }
}

TEST(program, closingthewindowendswithcode0) {
  program gui;
  const unsigned long window = findwindow(title);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(closewindow(window));
  EXPECT_EQ(gui.wait(20), 0);
  EXPECT_EQ(gui.errors(), "");
}

// Type the path, press "convert vox file", let it replace the existing file, close the
// "convert" box: the file holds what the converter writes for the picture and the defaults.
TEST(program, convertsatypedpathbesidethepicture) {
  tempfolder folder;
  const std::string picpath = (folder.path / "pic.png").string();
  const std::string voxpath = (folder.path / "pic.vox").string();
  const std::string refpath = (folder.path / "reference.vox").string();
  // 4 x 3: three colours and a transparent corner.
  const std::vector<std::uint8_t> rgba = {
      255, 0,   0, 255, 255, 0,   0, 255, 0, 0, 255, 255, 0,   0,   0,   0,
      0,   255, 0, 255, 0,   255, 0, 255, 0, 0, 255, 255, 0,   0,   255, 255,
      0,   255, 0, 255, 255, 0,   0, 255, 0, 0, 255, 255, 255, 0,   0,   255,
  };
  testpng::writepng(picpath, 4, 3, rgba);
  testpng::writebytes(voxpath, {'o', 'l', 'd'});
  gyrexroll::mainfunc(picpath, refpath, 0, 3, false, 7, 45);

  program gui;
  const unsigned long window = findwindow(title);
  ASSERT_NE(window, 0u);
  const point origin = windowplace(window);
  clickat(origin.x + 30 + 20, origin.y + 25 + 8);  // into the path field
  run("xdotool type --delay 5 '" + picpath + "'");
  clickat(origin.x + 740 + 30, origin.y + 110 + 10);  // "convert vox file"

  const unsigned long question = findwindow("waring");
  ASSERT_NE(question, 0u);
  EXPECT_EQ(testpng::readbytes(voxpath), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  presskeyon(question, "Return");  // Yes, the default button
  EXPECT_TRUE(windowgone("waring"));

  const unsigned long report = findwindow("convert");
  ASSERT_NE(report, 0u);
  EXPECT_EQ(testpng::readbytes(voxpath), testpng::readbytes(refpath));
  presskeyon(report, "Return");
  EXPECT_TRUE(windowgone("convert"));

  ASSERT_TRUE(closewindow(window));
  EXPECT_EQ(gui.wait(20), 0);
  EXPECT_EQ(gui.errors(), "");
}

}  // namespace
