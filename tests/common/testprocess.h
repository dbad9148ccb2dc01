// Running shell commands (xdotool and the like) from window tests, and closing the program's
// window as a window manager does.
#pragma once

#include <string>

namespace testprocess {

// Runs `command` through the shell and gives what it printed on its standard output.
std::string run(const std::string& command);

// Sends what a window manager sends when the user closes `window` (on $DISPLAY); false when
// the display cannot be opened.
bool closewindow(unsigned long window);

}  // namespace testprocess
