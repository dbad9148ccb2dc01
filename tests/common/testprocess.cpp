/*
 * Drives X windows for tests: searching and key presses go through xdotool in a shell, while
 * closing talks to the X server directly. The id that findwindow gives is what presskeyon and
 * closewindow take; windowgone searches by title again.
 */
#include "testprocess.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace testprocess {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

unsigned long findwindow(const std::string& name) {
  // xdotool takes the name as a regular expression, hence the anchors; --sync waits until a match
  // appears, so timeout has to end it.
  const std::string out =
      run("timeout 20 xdotool search --sync --onlyvisible --name '^" + name + "$' 2>/dev/null");
  return out.empty() ? 0 : std::stoul(out);
}

bool windowgone(const std::string& name) {
  // 200 tries with pauses of 50 ms make the 10 s, plus the time of the searches.
  for (int i = 0; i < 200; ++i) {
    if (run("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null").empty()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// No --sync on the move: it waits for a move that never comes when the pointer is there
// already.
void presskeyon(unsigned long window, const std::string& key) {
  const std::string out = run("xdotool getwindowgeometry --shell " + std::to_string(window));
  int x = 0, y = 0;
  if (const char* at = std::strstr(out.c_str(), "X=")) std::sscanf(at, "X=%d", &x);
  if (const char* at = std::strstr(out.c_str(), "Y=")) std::sscanf(at, "Y=%d", &y);
  // 20 pixels in from the corner puts the pointer inside the window.
  run("xdotool mousemove " + std::to_string(x + 20) + " " + std::to_string(y + 20) + " key " +
      key);
}

bool closewindow(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // Format 32 data is passed as longs, whatever their width.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return true;
}

}  // namespace testprocess
