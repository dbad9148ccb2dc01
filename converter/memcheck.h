// memcheck: refuses a conversion that would need more memory than the machine can give.
//  1. Every block a conversion holds that grows with the picture (the picture file's bytes, the
//     picture, the grid's columns and their index, the voxel scan's buffers, the voxel list) is
//     announced with need(bytes, what) before it is allocated; `what` names it for the user.
//  2. The rule: the sum of all announced blocks may be at most half of the physical memory.
//     Going over throws converror "not enough memory: ..." before anything is allocated, so a
//     huge picture ends in a clear message, never in an out-of-memory kill or a swap storm.
//  3. `nomemory(step)` is the same kind of error for an allocation that the system refused
//     all the same.
#pragma once

#include "converror.h"

#include <cstdint>
#include <string>

namespace gyrexroll {

class memcheck {
 public:
  memcheck();                                   // limit: half of the physical memory
  explicit memcheck(std::uint64_t limitbytes);  // a chosen limit (tests)
  void need(std::uint64_t bytes, const char* what);
  std::uint64_t total() const { return total_; }
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_;      // most bytes one conversion may hold
  std::uint64_t total_ = 0;  // bytes announced so far
};

std::uint64_t physicalmemory();

// The error of an allocation that failed in `step` ("reading the picture", ...).
converror nomemory(const std::string& step);

}  // namespace gyrexroll
