// converror: the one kind of error a conversion throws; what() is a sentence for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace gyrexroll {

class converror : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A path for a message: a NUL character, at which what() would end, is shown as "\0".
inline std::string pathtext(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace gyrexroll
