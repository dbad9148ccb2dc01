// memcheck: refuses a conversion that would need more memory than the machine can give.
//  1. Every large block a conversion holds (picture, grid columns, voxel list, file bytes) is
//     announced with need(bytes, what) before it is allocated.
//  2. The rule: the sum of all announced blocks may be at most half of the physical memory.
//     Going over throws converror before anything is allocated, so a huge picture ends in a
//     clear message, never in an out-of-memory kill or a swap storm.
#pragma once

#include <cstdint>

namespace gyrexroll {

class memcheck {
 public:
  memcheck();                                   // limit: half of the physical memory
  explicit memcheck(std::uint64_t limitbytes);  // a chosen limit (tests)
  void need(std::uint64_t bytes);
  std::uint64_t total() const { return total_; }
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_;      // most bytes one conversion may hold
  std::uint64_t total_ = 0;  // bytes announced so far
};

std::uint64_t physicalmemory();

}  // namespace gyrexroll
