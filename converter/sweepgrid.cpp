#include "sweepgrid.h"

#include <algorithm>
#include <cstring>

namespace gyrexroll {

namespace {

// About 64 KB of columns per chunk: few allocations, little waste.
constexpr std::size_t chunkbytes = 1 << 16;

// Bytes the index of held columns costs per column (hash node, bucket, key), counted for the
// memory rule.
constexpr std::uint64_t indexbytes = 64;

}  // namespace

sweepgrid::sweepgrid(std::int64_t pages, std::int64_t rows, std::int64_t columns, memcheck* mem)
    : zlen(pages), ylen(rows), xlen(columns), mem_(mem) {
  chunkcolumns_ = std::max<std::size_t>(
      1, chunkbytes / std::max<std::size_t>(1, static_cast<std::size_t>(ylen)));
}

const std::uint8_t* sweepgrid::column(std::int64_t page, std::int64_t col) const {
  auto it = held_.find(key(page, col));
  return it == held_.end() ? nullptr : it->second;
}

std::uint8_t* sweepgrid::makecolumn(std::int64_t page, std::int64_t col) {
  auto [it, isnew] = held_.try_emplace(key(page, col), nullptr);
  if (!isnew) return it->second;
  try {
    if (freeinchunk_ == 0) {
      if (held_.size() > announced_) makeroom(chunkcolumns_);
      chunks_.push_back(
          std::make_unique<std::uint8_t[]>(chunkcolumns_ * static_cast<std::size_t>(ylen)));
      freeinchunk_ = chunkcolumns_;
    }
  } catch (...) {
    held_.erase(it);
    throw;
  }
  std::size_t slot = chunkcolumns_ - freeinchunk_;
  --freeinchunk_;
  it->second = chunks_.back().get() + slot * static_cast<std::size_t>(ylen);
  return it->second;
}

void sweepgrid::makeroom(std::uint64_t columns) {
  const std::uint64_t all = static_cast<std::uint64_t>(zlen) * static_cast<std::uint64_t>(xlen);
  const std::uint64_t held = held_.size();
  const std::uint64_t want = columns > all - std::min(all, held) ? all : held + columns;
  if (want <= announced_) return;
  if (mem_) mem_->need((want - announced_) * (static_cast<std::uint64_t>(ylen) + indexbytes));
  announced_ = want;
}

void sweepgrid::copycolumn(std::int64_t frompage, std::int64_t fromcol, std::int64_t topage,
                           std::int64_t tocol) {
  if (frompage == topage && fromcol == tocol) return;
  const std::uint8_t* from = column(frompage, fromcol);
  if (from == nullptr) {
    // An empty source empties the target; a target not held is empty already.
    auto it = held_.find(key(topage, tocol));
    if (it != held_.end()) std::memset(it->second, 0, static_cast<std::size_t>(ylen));
    return;
  }
  std::memcpy(makecolumn(topage, tocol), from, static_cast<std::size_t>(ylen));
}

std::uint8_t sweepgrid::at(std::int64_t page, std::int64_t row, std::int64_t col) const {
  const std::uint8_t* c = column(page, col);
  return c == nullptr ? 0 : c[row];
}

std::vector<sweepgrid::colpos> sweepgrid::heldcolumns() const {
  std::vector<std::uint64_t> keys;
  keys.reserve(held_.size());
  for (const auto& [k, rows] : held_) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  std::vector<colpos> out;
  out.reserve(keys.size());
  std::uint64_t xl = static_cast<std::uint64_t>(xlen);
  for (std::uint64_t k : keys) {
    out.push_back({static_cast<std::int64_t>(k / xl), static_cast<std::int64_t>(k % xl)});
  }
  return out;
}

}  // namespace gyrexroll
