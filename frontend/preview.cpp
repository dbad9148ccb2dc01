// The preview: `reload1` reads the picture named in the path field, applies the two size
// tests and shows the picture scaled to 400 pixels on a pink canvas; `setwidth1` adds the
// blue width marker. A refused or failed reload leaves the previous preview as it was.
#include "gyrexrollgui.h"

#include "modalbox.h"
#include "photo.h"
#include "picread.h"
#include "tclcall.h"
#include "textrules.h"

#include <tk.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace gyrexrollgui {

namespace {

constexpr std::int64_t widthlimit = 127;
constexpr std::int64_t heightlimit = 255;
constexpr double previewsize = 400.0;
constexpr std::int64_t markeroffset = 2;
constexpr int previewx = 100;
constexpr int previewy = 300;
// The marker coordinate is kept within this distance of the canvas: far enough to be off
// every preview, small enough for any integer and for Tk's canvas arithmetic.
constexpr double markerreach = 1.0e6;

// Is `text` a whole number too large for 64 bits? The real-number rule accepts the integer
// form as well; without a point, an exponent or a word, what it accepts is an integer text,
// so a value it gives beyond 64 bits belongs to such a text.
std::optional<double> largeintegervalue(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '.' || (u < 0x80 && std::isalpha(u))) return std::nullopt;
  }
  const std::optional<double> value = texttoreal(text);
  if (!value || std::isnan(*value) || std::fabs(*value) < 0x1p63) return std::nullopt;
  return value;
}

// The width1 text as an integer. A whole number beyond 64 bits keeps its meaning for the
// width test and the marker: it stands as the largest or smallest 64-bit value.
std::int64_t widthvalue(const std::string& w1str) {
  if (const std::optional<std::int64_t> w1 = texttointeger(w1str)) return *w1;
  if (const std::optional<double> large = largeintegervalue(w1str)) {
    return *large > 0 ? std::numeric_limits<std::int64_t>::max()
                      : std::numeric_limits<std::int64_t>::min();
  }
  throw std::invalid_argument("width1 is no integer: " + w1str);
}

// A read of the picture whose failure names the file.
template <typename readfunction>
auto withname(const std::string& fname1, readfunction read) {
  try {
    return read(fname1);
  } catch (const picread::picerror& e) {
    throw std::runtime_error(fname1 + ": " + e.what());
  }
}

// The information box of a size refusal; returns once the user has closed it.
void showerror(Tcl_Interp* interp, const char* message) {
  runmodal(interp, {"tk_messageBox", "-title", "error", "-message", message, "-icon", "info",
                    "-type", "ok"});
}

// Nearest-neighbour resampling to sw by sh pixels. Preview pixel x takes source column
// floor((x + 0.5) * (width / sw)), the source pixel under the preview pixel's centre;
// rows likewise.
std::vector<std::uint8_t> resample(const picread::rgbaimage& img1, std::int64_t sw,
                                   std::int64_t sh) {
  const auto sourceindex = [](std::int64_t to, std::int64_t from) {
    const double step = static_cast<double>(from) / static_cast<double>(to);
    std::vector<std::size_t> index(static_cast<std::size_t>(to));
    for (std::int64_t i = 0; i < to; ++i) {
      const double at = std::floor((static_cast<double>(i) + 0.5) * step);
      const auto k = static_cast<std::int64_t>(at);
      index[static_cast<std::size_t>(i)] = static_cast<std::size_t>(k < from ? k : from - 1);
    }
    return index;
  };
  const std::vector<std::size_t> columns = sourceindex(sw, img1.width);
  const std::vector<std::size_t> rows = sourceindex(sh, img1.height);
  std::vector<std::uint8_t> rsimage(static_cast<std::size_t>(sw * sh * 4));
  std::uint8_t* out = rsimage.data();
  for (const std::size_t row : rows) {
    const std::uint8_t* line = img1.rgba.data() + row * img1.width * 4;
    for (const std::size_t column : columns) {
      const std::uint8_t* pixel = line + column * 4;
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      out[3] = pixel[3];
      out += 4;
    }
  }
  return rsimage;
}

// imgphoto1 takes the resampled RGBA pixels in place of the previous picture. The photo is
// made once and then refilled: made anew under its name, it costs several milliseconds
// while the old canvas still shows it. SET stores every pixel, alpha included, as it is, so
// the canvas shows through where the picture is transparent.
void makephoto(Tcl_Interp* interp, const std::vector<std::uint8_t>& rsimage, std::int64_t sw,
               std::int64_t sh) {
  putrgbaphoto(interp, names::imgphoto1, rsimage.data(), static_cast<int>(sw),
               static_cast<int>(sh));
  module().imgphoto1 = true;
}

// The preview canvas, sw by sh on pink, showing imgphoto1 from its top left corner; it
// stands over the preview area and takes dropped files like it.
void makecanvas(Tcl_Interp* interp, std::int64_t sw, std::int64_t sh) {
  modulevalues& values = module();
  const std::string& canvas1 = names::canvas1;
  tclcall(interp, {"canvas", canvas1, "-width", static_cast<long long>(sw), "-height",
                   static_cast<long long>(sh)});
  values.canvas1 = true;
  tclcall(interp, {canvas1, "configure", "-background", "pink"});
  tclcall(interp, {"pack", canvas1});
  tclcall(interp, {canvas1, "create", "image", 0, 0, "-anchor", "nw", "-image", names::imgphoto1});
  tclcall(interp, {"place", canvas1, "-x", previewx, "-y", previewy});
  registerdroptarget(interp, canvas1);
}

}  // namespace

std::optional<reloadresult> reload1() {
  modulevalues& values = module();
  Tcl_Interp* interp = values.interp;

  values.fname1 = entrytext(interp, names::txtbox1);
  // The size tests need only the header; the pixels are decoded once they have passed.
  const picread::picsize size = withname(values.fname1, picread::readpicturesize);
  const std::int64_t width = size.width;
  const std::int64_t height = size.height;

  const std::string w1str = entrytext(interp, names::txtbox1w1);
  const std::int64_t w1 = w1str.empty() ? width : widthvalue(w1str);
  if (w1 > widthlimit) {
    showerror(interp, "front image width over. >127");
    return std::nullopt;
  }
  if (height > heightlimit) {
    showerror(interp, "front image height over. >255");
    return std::nullopt;
  }

  // The factor is rounded to a double before it is multiplied, so that some longer sides
  // (97, for one) come out at 399 pixels, not 400.
  const double s1 = width > height ? previewsize / static_cast<double>(width)
                                   : previewsize / static_cast<double>(height);
  const auto sw = static_cast<std::int64_t>(s1 * static_cast<double>(width));
  const auto sh = static_cast<std::int64_t>(s1 * static_cast<double>(height));
  if (sw == 0 || sh == 0) {
    throw std::runtime_error("the preview of " + values.fname1 + " would be 0 pixels " +
                             (sw == 0 ? "wide" : "high"));
  }

  const picread::rgbaimage img1 = withname(values.fname1, picread::readpicture);
  if (img1.width != size.width || img1.height != size.height) {
    throw std::runtime_error(values.fname1 + " changed while it was read");
  }
  std::vector<std::uint8_t> rsimage = resample(img1, sw, sh);

  makephoto(interp, rsimage, sw, sh);
  if (values.canvas1) {
    tclcall(interp, {"destroy", names::canvas1});  // the marker goes with it
    values.canvas1 = false;
  }
  makecanvas(interp, sw, sh);
  return reloadresult{width, height, sw, sh};
}

void reloadfunc1() { reload1(); }

void setwidth1() {
  const std::optional<reloadresult> result = reload1();
  if (!result) return;
  Tcl_Interp* interp = module().interp;
  const std::string w1str = entrytext(interp, names::txtbox1w1);
  if (w1str.empty()) return;
  const std::int64_t w1 = widthvalue(w1str);
  // The quotient first, then the product: 29 on a 100 pixel wide picture gives 117, not 118.
  const double perw = static_cast<double>(w1) / static_cast<double>(result->width);
  double x = std::trunc(static_cast<double>(result->sw) * perw);
  x = std::fmax(-markerreach, std::fmin(markerreach, x));
  const std::int64_t w1p = static_cast<std::int64_t>(x) + markeroffset;
  const auto at = static_cast<long long>(w1p);
  tclcall(interp, {names::canvas1, "create", "line", at, 0, at, static_cast<long long>(result->sh),
                   "-fill", "blue", "-width", 4});
}

}  // namespace gyrexrollgui
