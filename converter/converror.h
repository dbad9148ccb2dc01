// converror: the one kind of error a conversion throws; what() is a sentence for the user.
#pragma once

#include <stdexcept>

namespace gyrexroll {

class converror : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace gyrexroll
