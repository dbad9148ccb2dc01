// Running shell commands (xdotool and the like) from window tests.
#pragma once

#include <string>

namespace testprocess {

// Runs `command` through the shell and gives what it printed on its standard output.
std::string run(const std::string& command);

}  // namespace testprocess
