// The conversion driver: mainfunc and the order of the steps of one conversion.
#include "gyrexroll.h"

#include "converror.h"
#include "convstate.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <tuple>

namespace gyrexroll {

std::string mainfunc(const std::string& picpath, const std::string& voxpath, std::int64_t w1,
                     std::int64_t d1, bool removehide, std::int64_t numrot, double drotdeg) {
  // An allocation the system refuses ends the conversion with "not enough memory: ..." naming
  // the step, as the memory rule's own refusals do, instead of a bare std::bad_alloc. The
  // message is made once the conversion's memory is given back, so that it can be made.
  const char* failedstep = nullptr;
  {
    convstate state;
    try {
      return state.run(picpath, voxpath, w1, d1, removehide, numrot, drotdeg);
    } catch (const std::bad_alloc&) {
      failedstep = state.laststep();
    } catch (const std::length_error&) {
      failedstep = state.laststep();  // a block larger than any the system can give
    }
  }
  throw nomemory(failedstep);
}

std::string convstate::run(const std::string& picpath, const std::string& voxpath, std::int64_t w1,
                           std::int64_t d1, bool removehide, std::int64_t numrot, double drotdeg) {
  begin(d1, removehide);
  // The whole picture is reduced before the cut, so cut-off columns take part in the choice
  // of colours.
  step = "reading the picture";
  imgbufpic0 = imgload(picpath);
  finish(voxpath, w1, numrot, drotdeg);
  return voxpath;
}

void convstate::begin(std::int64_t d1, bool removehide_) {
  limitalpha = 31;
  vergewidth = d1;
  removehide = removehide_;
}

void convstate::finish(const std::string& voxpath, std::int64_t w1, std::int64_t numrot,
                       double drotdeg) {
  makegrid(w1, numrot, drotdeg);
  makefile(voxpath);
}

void convstate::makegrid(std::int64_t w1, std::int64_t numrot, double drotdeg) {
  // Cut to the first w1 columns; column 0, the left edge, is the axis. The cut never adds
  // columns.
  const std::int64_t w0 = imgbufpic0.width;
  if (w1 > 0 && w1 < w0) {
    step = "cutting the picture";
    mem.need(static_cast<std::uint64_t>(w1) * imgbufpic0.height * 4, "the cut picture");
    imgbufcut.width = static_cast<std::uint32_t>(w1);
    imgbufcut.height = imgbufpic0.height;
    imgbufcut.rgba.resize(static_cast<std::size_t>(w1) * imgbufpic0.height * 4);
    for (std::size_t y = 0; y < imgbufpic0.height; ++y) {
      std::copy_n(imgbufpic0.rgba.begin() + static_cast<std::ptrdiff_t>(y * w0 * 4), w1 * 4,
                  imgbufcut.rgba.begin() + static_cast<std::ptrdiff_t>(y * w1 * 4));
    }
    imgbufpic = &imgbufcut;
  } else {
    imgbufpic = &imgbufpic0;
  }

  step = "the colour table";
  std::tie(col, colindex) = getpalette(*imgbufpic);

  img1w = imgbufpic->width;
  img1h = imgbufpic->height;
  if (img1w == 0 || img1h == 0) throw converror("the picture has no pixels");

  step = "the sweep grid";
  imgc = imgcenter(*imgbufpic, img1w, img1h, vergewidth);
  zlen = imgc.zlen;
  ylen = imgc.ylen;
  xlen = imgc.xlen;

  if (numrot <= 0) return;
  // A slab of no layers (d1 0 or less) gives copies that store nothing and cannot fail, so
  // they are not made one by one: any number of them costs nothing, and the angle members
  // are left as the last copy would leave them.
  if (vergewidth <= 0) {
    deg = drotdeg * static_cast<double>(numrot);
    rad = (deg / 180.0) * 3.141592;
    return;
  }
  // Each copy's angle is measured from the unturned slab; the factor is the constant
  // 3.141592, not pi, so that the turned cells land where they always have.
  step = "the rotated copies";
  for (std::int64_t i = 0; i < numrot; ++i) {
    deg = drotdeg * static_cast<double>(i + 1);
    rad = (deg / 180.0) * 3.141592;
    imgrot(imgc, img1w, img1h, vergewidth, rad);
  }
}

void convstate::makefile(const std::string& voxpath) {
  step = "the voxel list";
  voxmake(imgc, xlen, ylen, zlen);
  imgc = sweepgrid();  // not read again: give its memory back before the file is built

  sizex = maxx - minx + 1;
  sizey = maxy - miny + 1;
  sizez = maxz - minz + 1;

  vtx = minusmin(std::move(vtx00), minx, miny, minz);
  numvoxels = static_cast<std::int64_t>(vtx.size());

  step = "writing the file";
  voxwrite(voxpath);
}

}  // namespace gyrexroll
