/*
 * Holds a sparse grid as whole columns cut from fixed chunks, with a hash index from (page,
 * column) to the column's rows. Writes go through makecolumn, which returns a held column or takes
 * the next free one and enters it in the index; lookups never create anything. Growing the index
 * moves slots but not chunks, so row pointers stay good while the grid lives. Room is announced to
 * the memory rule before the chunk that uses it is allocated.
 */
#include "sweepgrid.h"

#include <algorithm>
#include <cstring>

namespace gyrexroll {

namespace {

// About 64 KB of columns per chunk: few allocations, little waste.
constexpr std::size_t chunkbytes = 1 << 16;

// Bytes the index of held columns costs per column, counted for the memory rule: its 16-byte
// slots are at most four per column, and while it grows the old ones are held beside them.
constexpr std::uint64_t indexbytes = 96;

}  // namespace

sweepgrid::sweepgrid(std::int64_t pages, std::int64_t rows, std::int64_t columns, memcheck* mem)
    : zlen(pages), ylen(rows), xlen(columns), mem_(mem) {
  // With 100 rows a chunk holds 655 columns; columns longer than 65536 rows get a chunk each.
  chunkcolumns_ = std::max<std::size_t>(
      1, chunkbytes / std::max<std::size_t>(1, static_cast<std::size_t>(ylen)));
}

std::size_t sweepgrid::find(std::uint64_t k) const {
  // Needs a non-empty table, so callers test slots_ first; the free half of the table ends the
  // probing.
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>((k * 0x9e3779b97f4a7c15u) >> 32) & mask;
  while (slots_[i].rows != nullptr && slots_[i].key != k) i = (i + 1) & mask;
  return i;
}

void sweepgrid::grow() {
  std::vector<slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
  old.swap(slots_);
  for (const slot& s : old) {
    if (s.rows != nullptr) slots_[find(s.key)] = s;
  }
}

const std::uint8_t* sweepgrid::column(std::int64_t page, std::int64_t col) const {
  if (slots_.empty()) return nullptr;
  return slots_[find(key(page, col))].rows;
}

std::uint8_t* sweepgrid::makecolumn(std::int64_t page, std::int64_t col) {
  const std::uint64_t k = key(page, col);
  if (!slots_.empty()) {
    if (std::uint8_t* rows = slots_[find(k)].rows) return rows;
  }
  if (freeinchunk_ == 0) {
    if (count_ >= announced_) makeroom(chunkcolumns_);
    // make_unique zeroes the block, so each new column starts out empty.
    chunks_.push_back(
        std::make_unique<std::uint8_t[]>(chunkcolumns_ * static_cast<std::size_t>(ylen)));
    freeinchunk_ = chunkcolumns_;
  }
  // Grows before the slot is looked up, as growing moves the slots: the 33rd column turns 64 slots
  // into 128.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const std::size_t slotno = chunkcolumns_ - freeinchunk_;
  --freeinchunk_;
  ++count_;
  slot& s = slots_[find(k)];
  s = {k, chunks_.back().get() + slotno * static_cast<std::size_t>(ylen)};
  return s.rows;
}

void sweepgrid::makeroom(std::uint64_t columns) {
  const std::uint64_t all = static_cast<std::uint64_t>(zlen) * static_cast<std::uint64_t>(xlen);
  const std::uint64_t held = count_;
  // Capped at the grid's size without overflow: with 100 places and 90 held, asking for 20 gives
  // 100.
  const std::uint64_t want = columns > all - std::min(all, held) ? all : held + columns;
  if (want <= announced_) return;
  // Only columns beyond those already announced are charged, so repeated calls do not count them
  // twice.
  if (mem_) {
    mem_->need((want - announced_) * (static_cast<std::uint64_t>(ylen) + indexbytes),
               "the sweep grid's columns");
  }
  announced_ = want;
}

void sweepgrid::copycolumn(std::int64_t frompage, std::int64_t fromcol, std::int64_t topage,
                           std::int64_t tocol) {
  if (frompage == topage && fromcol == tocol) return;
  const std::uint8_t* from = column(frompage, fromcol);
  if (from == nullptr) {
    // An empty source empties the target; a target not held is empty already.
    if (slots_.empty()) return;
    if (std::uint8_t* to = slots_[find(key(topage, tocol))].rows) {
      std::memset(to, 0, static_cast<std::size_t>(ylen));
    }
    return;
  }
  // `from` stays valid even if makecolumn adds a chunk or grows the index.
  std::memcpy(makecolumn(topage, tocol), from, static_cast<std::size_t>(ylen));
}

std::uint8_t sweepgrid::at(std::int64_t page, std::int64_t row, std::int64_t col) const {
  const std::uint8_t* c = column(page, col);
  return c == nullptr ? 0 : c[row];
}

std::vector<sweepgrid::colpos> sweepgrid::heldcolumns() const {
  std::vector<std::uint64_t> keys;
  keys.reserve(count_);
  for (const slot& s : slots_) {
    if (s.rows != nullptr) keys.push_back(s.key);
  }
  // Key order is page, then column, which voxmake's forward-only cursors rely on; with xlen 10,
  // key 37 is page 3, column 7.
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
