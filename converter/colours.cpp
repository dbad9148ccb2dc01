// Front image and colour table: loading and reducing the picture, numbering its colours, and
// the three look-ups over the table.
#include "convstate.h"

#include "converror.h"
#include "quantize.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace gyrexroll {

int colmap::find(colrgba c) const {
  std::uint32_t k = c.packed();
  std::size_t i = (k * 2654435761u) >> 22;  // top 10 bits of a multiplicative hash
  while (values_[i] != 0) {
    if (keys_[i] == k) return values_[i];
    i = (i + 1) & (slots - 1);
  }
  return 0;
}

void colmap::insert(colrgba c, int index) {
  std::uint32_t k = c.packed();
  std::size_t i = (k * 2654435761u) >> 22;
  while (values_[i] != 0 && keys_[i] != k) i = (i + 1) & (slots - 1);
  if (values_[i] == 0) ++count_;
  keys_[i] = k;
  values_[i] = static_cast<std::uint16_t>(index);
}

picread::rgbaimage convstate::imgload(const std::string& fname) {
  picread::rgbaimage img;
  try {
    // One read of the file, counted before it is read; its size and its pixels come from the
    // same bytes, so a file swapped meanwhile cannot pass the count with other pixels.
    const std::vector<std::uint8_t> file = picread::readpicturefile(
        fname, [this](std::uint64_t size) { mem.need(size, "the picture file"); });
    // The size before the pixels, so that a picture too large for this machine is refused
    // undecoded.
    const picread::picsize size = picread::decodepicturesize(file);
    const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
    // A picture over the reader's own limit is refused by the reader, with its own words.
    if (pixels <= picread::maxpixels) {
      mem.need(4 * pixels + picread::decoderowbytes(size.width), "the picture");
    }
    img = picread::decodepicture(file);
  } catch (const picread::picerror& e) {
    // Memory the reader could not get is a failure of memory, as anywhere else.
    if (std::string_view(e.what()).starts_with("not enough memory")) throw std::bad_alloc();
    throw converror("cannot read picture '" + pathtext(fname) + "': " + e.what());
  }
  quantizefastoctree(img.rgba);
  return img;
}

colrgba convstate::tocol(const std::uint8_t* cnd) { return {cnd[0], cnd[1], cnd[2], cnd[3]}; }

std::pair<colmap, std::vector<colrgba>> convstate::getpalette(const picread::rgbaimage& img) const {
  colmap map;
  std::vector<colrgba> order;
  int num = 0;
  std::size_t pixels = std::size_t{img.width} * img.height;
  const std::uint8_t* p = img.rgba.data();
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    colrgba c = tocol(p);
    if (map.find(c) != 0) continue;
    if (num == 255) {
      // The reduction leaves at most 255 colours; more would not fit a voxel's colour byte.
      throw converror("the picture has more than 255 colours after reduction");
    }
    map.insert(c, num + 1);
    order.push_back(c);
    ++num;
  }
  return {map, std::move(order)};
}

int convstate::getcolindex(colrgba c) const {
  int k = col.find(c);
  if (k == 0) throw converror("colour missing from the colour table");
  return k;
}

int convstate::geta(std::int64_t cid) const {
  if (cid == 0) return 0;
  if (cid < 0 || cid > static_cast<std::int64_t>(colindex.size())) {
    throw converror("colour index " + std::to_string(cid) + " is not in the colour table");
  }
  return colindex[static_cast<std::size_t>(cid - 1)].a;
}

colrgba convstate::getrgba(std::int64_t cid) const {
  if (cid == 0) return {0, 0, 0, 0};
  if (cid < 0 || cid > static_cast<std::int64_t>(colindex.size())) {
    throw converror("colour index " + std::to_string(cid) + " is not in the colour table");
  }
  return colindex[static_cast<std::size_t>(cid - 1)];
}

}  // namespace gyrexroll
