// sweepgrid: the grid of colour indices that the slab and its rotated copies are written into.
//  1. Addressed [page][row][column] with `zlen` pages, `ylen` rows and `xlen` columns
//     (2W, H, 2W); 0 marks an empty cell.
//  2. Stored as columns: one block of `ylen` bytes (all rows) per (page, column) pair. Rows
//     never mix in the turns, so a store moves a whole column at once.
//  3. Only the columns that the slab or a store has touched are held; every other column is
//     empty (column() gives nullptr), so the grid costs the touched columns, not 4 x W x W x H.
#pragma once

#include "memcheck.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gyrexroll {

class sweepgrid {
 public:
  struct colpos {
    std::int64_t page;
    std::int64_t column;
  };

  sweepgrid() = default;
  sweepgrid(std::int64_t pages, std::int64_t rows, std::int64_t columns, memcheck* mem);

  std::int64_t zlen = 0;  // pages
  std::int64_t ylen = 0;  // rows
  std::int64_t xlen = 0;  // columns

  // The rows of column (page, column), or nullptr while it is wholly empty.
  const std::uint8_t* column(std::int64_t page, std::int64_t col) const;
  // The same, made (all empty) when it is not held yet.
  std::uint8_t* makecolumn(std::int64_t page, std::int64_t col);
  // Announces to the memory rule, before any of them is made, room for `columns` columns
  // more than are held now (never more than the grid has).
  void makeroom(std::uint64_t columns);
  // Copies every row of one column into another; both must lie in the grid.
  void copycolumn(std::int64_t frompage, std::int64_t fromcol, std::int64_t topage,
                  std::int64_t tocol);
  std::uint8_t at(std::int64_t page, std::int64_t row, std::int64_t col) const;
  // The held columns, pages ascending and within a page columns ascending.
  std::vector<colpos> heldcolumns() const;
  std::size_t heldcount() const { return count_; }

 private:
  std::uint64_t key(std::int64_t page, std::int64_t col) const {
    return static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(xlen) +
           static_cast<std::uint64_t>(col);
  }

  // The index of held columns: an open-addressed table of key -> rows, linear probing, at
  // most half full; rows nullptr marks a free slot.
  struct slot {
    std::uint64_t key = 0;
    std::uint8_t* rows = nullptr;
  };
  // The slot of key: where it is held, or the free slot where it would go.
  std::size_t find(std::uint64_t k) const;
  void grow();

  memcheck* mem_ = nullptr;                              // where new blocks are announced
  std::vector<slot> slots_;                              // size a power of two (or 0)
  std::size_t count_ = 0;                                // held columns
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;  // storage, never moved
  std::size_t chunkcolumns_ = 1;                         // columns per chunk
  std::size_t freeinchunk_ = 0;                          // columns left in the last chunk
  std::uint64_t announced_ = 0;                          // columns announced to mem_
};

}  // namespace gyrexroll
