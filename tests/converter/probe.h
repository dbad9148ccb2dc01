// convstatetest: drives the steps of one conversion one by one, for the converter's tests.
#pragma once

#include "convstate.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace gyrexroll {

struct convstatetest {
  convstate st;

  // A picture of w x h pixels from r g b a bytes, top row first.
  static picread::rgbaimage picture(std::uint32_t w, std::uint32_t h,
                                    std::vector<std::uint8_t> rgba) {
    picread::rgbaimage img;
    img.width = w;
    img.height = h;
    img.rgba = std::move(rgba);
    return img;
  }
  // The 127 x 255 opaque picture of many colours that the window's limits allow at most, as
  // r g b a bytes, top row first.
  static std::vector<std::uint8_t> manycolours() {
    std::vector<std::uint8_t> rgba(127 * 255 * 4);
    for (std::uint32_t y = 0; y < 255; ++y) {
      for (std::uint32_t x = 0; x < 127; ++x) {
        std::uint8_t* px = &rgba[4 * (std::size_t{y} * 127 + x)];
        px[0] = static_cast<std::uint8_t>(x * 2);
        px[1] = static_cast<std::uint8_t>(y);
        px[2] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
        px[3] = 255;
      }
    }
    return rgba;
  }
  // A picture one row high whose column x has a colour of its own (colour index x + 1).
  static picread::rgbaimage indexrow(std::uint32_t w) {
    std::vector<std::uint8_t> rgba(4 * std::size_t{w});
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = &rgba[4 * std::size_t{x}];
      px[0] = static_cast<std::uint8_t>(10 * (x + 1));
      px[1] = 20;
      px[2] = 30;
      px[3] = 255;
    }
    return picture(w, 1, rgba);
  }

  // The conversion from an already reduced picture on, as mainfunc runs it after the load.
  std::string convert(picread::rgbaimage img, const std::string& voxpath, std::int64_t w1,
                      std::int64_t d1, bool removehide, std::int64_t numrot, double drotdeg) {
    st.begin(d1, removehide);
    st.imgbufpic0 = std::move(img);
    st.finish(voxpath, w1, numrot, drotdeg);
    return voxpath;
  }
  // Only the steps up to the finished grid: cut, colour table, slab, copies.
  const sweepgrid& grid(picread::rgbaimage img, std::int64_t d1, std::int64_t numrot,
                        double drotdeg) {
    st.begin(d1, false);
    st.imgbufpic0 = std::move(img);
    st.makegrid(0, numrot, drotdeg);
    return st.imgc;
  }
  void limitmemory(std::uint64_t bytes) { st.mem = memcheck(bytes); }
  // The whole conversion from the picture file on, under this probe's memory rule.
  std::string run(const std::string& picpath, const std::string& voxpath, std::int64_t w1,
                  std::int64_t d1, bool removehide, std::int64_t numrot, double drotdeg) {
    return st.run(picpath, voxpath, w1, d1, removehide, numrot, drotdeg);
  }
  std::uint64_t announced() const { return st.mem.total(); }
  double lastrad() const { return st.rad; }
  // One page row of the grid, all columns.
  static std::vector<int> pagerow(const sweepgrid& g, std::int64_t page, std::int64_t row = 0) {
    std::vector<int> out;
    for (std::int64_t x = 0; x < g.xlen; ++x) out.push_back(g.at(page, row, x));
    return out;
  }

  static std::pair<std::int64_t, std::int64_t> getzx(double x, double z, std::int64_t w,
                                                     double rad) {
    return convstate::getzx(x, z, w, rad);
  }

  // voxmake on a grid of one colour index (1) with the given alpha: the records' places in
  // grid terms (x, y, z) and colour index.
  std::vector<std::array<std::int64_t, 4>> voxels(const sweepgrid& g, std::uint8_t alpha,
                                                  bool removehide) {
    st.begin(1, removehide);
    st.colindex = {colrgba{1, 2, 3, alpha}};
    st.voxmake(g, g.xlen, g.ylen, g.zlen);
    std::vector<std::array<std::int64_t, 4>> out;
    for (const vtxrec& r : st.vtx00.recs) {
      out.push_back({st.vtx00.ox + r.x, st.vtx00.oy + r.y, st.vtx00.oz + r.z, r.cid});
    }
    return out;
  }
  // The box voxmake left: minx, miny, minz, maxx, maxy, maxz.
  std::array<std::int64_t, 6> box() const {
    return {st.minx, st.miny, st.minz, st.maxx, st.maxy, st.maxz};
  }
};

// A fresh folder for one test, removed with everything in it afterwards.
struct tempfolder {
  std::filesystem::path path;
  tempfolder() {
    std::string name = (std::filesystem::temp_directory_path() / "gyrexconvXXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~tempfolder() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path)) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }
};

}  // namespace gyrexroll
