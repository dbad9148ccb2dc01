// Running shell commands (xdotool and the like) from window tests, and closing the program's
// window as a window manager does.
#pragma once

#include <string>

namespace testprocess {

// Runs `command` through the shell and gives what it printed on its standard output.
std::string run(const std::string& command);

// The X window of a visible toplevel with exactly this title, waiting up to 20 s for it to
// appear; 0 when none does.
unsigned long findwindow(const std::string& name);

// True once no visible window with this title is left (waiting up to 10 s).
bool windowgone(const std::string& name);

// Presses `key` (an xdotool key name) on `window`: without a window manager keys go to the
// window under the pointer, so the pointer moves into it first.
void presskeyon(unsigned long window, const std::string& key);

// Sends what a window manager sends when the user closes `window` (on $DISPLAY); false when
// the display cannot be opened.
bool closewindow(unsigned long window);

}  // namespace testprocess
