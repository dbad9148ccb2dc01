// convstate: the working state of one conversion; mainfunc makes one per call and drops it.
//  1. run() performs the whole conversion: load, cut, colour table, grid, rotated copies,
//     voxels, shift, file. Each step is a private operation over the members below.
//  2. Members are set in the order of the steps; nothing outlives the call.
#pragma once

#include "memcheck.h"
#include "sweepgrid.h"

#include "picread.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gyrexroll {

// One colour: r, g, b, a. Two colours are the same only when all four are equal.
struct colrgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const colrgba&) const = default;
  std::uint32_t packed() const {
    return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | a;
  }
};

// The map from colour to colour index: a small open-addressed table, since a picture has at
// most 255 colours and every slab cell asks it once.
class colmap {
 public:
  // The colour index of c, or 0 when c is not in the table.
  int find(colrgba c) const;
  void insert(colrgba c, int index);
  std::size_t size() const { return count_; }

 private:
  static constexpr std::size_t slots = 1024;  // four times the most colours a picture keeps
  std::array<std::uint32_t, slots> keys_{};
  std::array<std::uint16_t, slots> values_{};  // 0: slot unused
  std::size_t count_ = 0;
};

// One voxel: its place in the model's axes, counted from its list's origin, and its colour
// index; four bytes, as a voxel is laid out in the VOX file.
struct vtxrec {
  std::uint8_t x;
  std::uint8_t y;
  std::uint8_t z;
  std::uint8_t cid;
};

// Leaves new elements uninitialised: the voxel list is sized once for the most voxels it can
// get and then written record by record, so zeroing it first would only cost time.
template <class T>
struct noinit : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = noinit<U>;
  };
  noinit() = default;
  template <class U>
  noinit(const noinit<U>&) {}
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
  }
};
// A voxel list: its records in list order, each place counted from (ox, oy, oz). voxmake puts
// the origin at the box minimum, so that every place of a model that can be written (at
// most 256 long on each axis) fits a byte whatever the grid's size; minusmin moves it to 0.
struct voxellist {
  std::vector<vtxrec, noinit<vtxrec>> recs;
  std::int64_t ox = 0, oy = 0, oz = 0;
  std::size_t size() const { return recs.size(); }
};
using bytebuf = std::vector<std::uint8_t, noinit<std::uint8_t>>;  // the VOX file's bytes

// The error of a model longer than 256 voxels on `axis` ('x', 'y' or 'z'), in the user's words.
std::string toolongtext(char axis, std::int64_t sizex, std::int64_t sizey, std::int64_t sizez);

class convstate {
 public:
  convstate() = default;
  convstate(const convstate&) = delete;
  convstate& operator=(const convstate&) = delete;

  std::string run(const std::string& picpath, const std::string& voxpath, std::int64_t w1,
                  std::int64_t d1, bool removehide, std::int64_t numrot, double drotdeg);
  // The step that was running when run() failed (a text that outlives the state).
  const char* laststep() const { return step; }

 private:
  friend struct convstatetest;  // the tests drive the steps one by one

  // Driver parts: before the load; from the cut to the written file, made of the grid
  // (cut, colour table, slab, copies) and the file (voxels, size, shift, writer).
  void begin(std::int64_t d1, bool removehide);
  void finish(const std::string& voxpath, std::int64_t w1, std::int64_t numrot, double drotdeg);
  void makegrid(std::int64_t w1, std::int64_t numrot, double drotdeg);
  void makefile(const std::string& voxpath);

  // Front image and colour table.
  picread::rgbaimage imgload(const std::string& fname);
  static colrgba tocol(const std::uint8_t* cnd);
  std::pair<colmap, std::vector<colrgba>> getpalette(const picread::rgbaimage& img) const;
  int getcolindex(colrgba c) const;
  int geta(std::int64_t cid) const;
  colrgba getrgba(std::int64_t cid) const;

  // Sweep grid and rotated copies.
  sweepgrid imgcenter(const picread::rgbaimage& img2d, std::int64_t xlen, std::int64_t ylen,
                      std::int64_t vergewidth);
  static std::pair<std::int64_t, std::int64_t> getzx(double x, double z, std::int64_t w,
                                                     double rad);
  void imgrot(sweepgrid& imgc, std::int64_t w, std::int64_t h, std::int64_t vergewidth,
              double rad) const;

  // Voxel extraction. voxmake fills vtx00 and its box; minusmin moves the list it is given.
  void voxmake(const sweepgrid& ck3d, std::int64_t xlen, std::int64_t ylen, std::int64_t zlen);
  static voxellist minusmin(voxellist vtx, std::int64_t minx, std::int64_t miny, std::int64_t minz);

  // VOX file writer.
  void voxwrite(const std::string& voxpath);
  static void bytes16(bytebuf& buf, char t, std::int64_t n);
  static std::array<std::uint8_t, 4> tobary(char c1, char c2, char c3, char c4);
  static std::array<std::uint8_t, 12> tobary2(std::int64_t numb, char c1, char c2, char c3,
                                              char c4);

  memcheck mem;                                   // the memory rule of this conversion
  const char* step = "starting";                  // the step running: a failure names it
  int limitalpha = 31;                            // alpha above this is solid
  std::int64_t vergewidth = 0;                    // slab thickness, d1
  bool removehide = false;                        // leave out cells hidden on all six faces
  picread::rgbaimage imgbufpic0;                  // the picture as loaded and reduced
  picread::rgbaimage imgbufcut;                   // its first w1 columns, when it is cut
  const picread::rgbaimage* imgbufpic = nullptr;  // the used picture: one of the two above
  colmap col;                                     // colour -> colour index
  std::vector<colrgba> colindex;                  // colours in index order (index k at k - 1)
  std::int64_t img1w = 0;                         // W
  std::int64_t img1h = 0;                         // H
  sweepgrid imgc;                                 // the sweep grid
  std::int64_t zlen = 0, ylen = 0, xlen = 0;      // its pages, rows, columns
  double deg = 0.0;                               // angle of the copy being made
  double rad = 0.0;                               // the same in radians
  voxellist vtx00;                                // voxels as extracted (handed to minusmin)
  // The box of vtx00: smallest and largest x, y, z.
  std::int64_t minx = 0, miny = 0, minz = 0, maxx = 0, maxy = 0, maxz = 0;
  std::int64_t sizex = 0, sizey = 0, sizez = 0;  // model size
  voxellist vtx;                                 // voxels moved to the origin
  std::int64_t numvoxels = 0;                    // records in vtx
};

}  // namespace gyrexroll
