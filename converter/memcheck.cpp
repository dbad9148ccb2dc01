/*
 * Keeps a running total of the bytes a conversion announces and throws once a request would take
 * it past the limit; nothing is subtracted, so blocks given back still count.
 */
#include "memcheck.h"

#include "converror.h"

#include <unistd.h>

#include <cstdint>
#include <string>

namespace gyrexroll {

std::uint64_t physicalmemory() {
  // sysconf gives -1 for a value it cannot tell; the 0 returned then becomes a limit of 0, which
  // turns checking off.
  long pages = sysconf(_SC_PHYS_PAGES);
  long pagesize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pagesize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pagesize);
}

memcheck::memcheck() : limit_(physicalmemory() / 2) {}

memcheck::memcheck(std::uint64_t limitbytes) : limit_(limitbytes) {}

void memcheck::need(std::uint64_t bytes, const char* what) {
  // An unknown physical size (limit 0) checks nothing rather than refusing everything.
  if (limit_ == 0) return;
  // Saturates instead of wrapping, since a wrapped sum would look small and pass the test below.
  std::uint64_t wanted = bytes > UINT64_MAX - total_ ? UINT64_MAX : total_ + bytes;
  if (wanted > limit_) {
    const std::uint64_t mb = 1024 * 1024;
    throw converror("not enough memory: this conversion needs about " +
                    std::to_string(wanted / mb + 1) + " MB, counted up to " + what +
                    ", and a conversion may use at most half of this machine's " +
                    std::to_string(limit_ * 2 / mb) +
                    " MB; use a smaller picture, fewer columns (w1) or a thinner slab (d1)");
  }
  // A refused request never gets here, so it leaves the total unchanged.
  total_ = wanted;
}

converror nomemory(const std::string& step) {
  return converror("not enough memory: the system could not give the memory for " + step +
                   "; use a smaller picture, fewer columns (w1) or a thinner slab (d1)");
}

}  // namespace gyrexroll
