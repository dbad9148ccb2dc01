// makeicon: draws the window icon and writes it as the C++ text that frontend/gyrexicon.cpp holds.
//  1. Run by hand, never by the build: `makeicon frontend/icondata.inc`; the output is committed.
//  2. The picture: a vase turned about its axis, built of shaded voxel cubes seen from above at
//     the 2:1 pixel angle, on a transparent ground, 255 x 256 pixels.
//  3. The file: an ICO holding one uncompressed 32-bit BGRA bitmap and its AND mask (269,374
//     bytes), as base64 in 5,612 lines of 64 characters, each line one string literal ending "\n".

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int iconw = 255;  // 255, not 256: the directory's width byte holds it as it is
constexpr int iconh = 256;  // written as 0 in the directory, the format's way of saying 256

struct colour {
  double r, g, b;  // 0 to 255
};

// ---- The vase: radius of each layer, from the foot up, in voxels. ----

struct profilepoint {
  double y;       // height of the layer's middle
  double radius;  // outer radius there
};

constexpr int layers = 44;
constexpr std::array<profilepoint, 13> profile{{
    {0.0, 12.5}, {2.0, 12.0}, {3.5, 9.0}, {5.0, 5.5}, {8.0, 5.0}, {10.0, 8.5}, {14.0, 15.5},
    {20.0, 19.5}, {26.0, 18.5}, {32.0, 12.5}, {37.0, 8.5}, {41.0, 10.0}, {44.0, 13.5},
}};

// Catmull-Rom through the profile points, so the outline turns smoothly like a thrown pot.
double outerradius(double y) {
  std::size_t i = 0;
  while (i + 2 < profile.size() && y > profile[i + 1].y) ++i;
  const profilepoint& p1 = profile[i];
  const profilepoint& p2 = profile[i + 1];
  const profilepoint& p0 = profile[i == 0 ? 0 : i - 1];
  const profilepoint& p3 = profile[std::min(i + 2, profile.size() - 1)];
  const double t = std::clamp((y - p1.y) / (p2.y - p1.y), 0.0, 1.0);
  const double t2 = t * t;
  const double t3 = t2 * t;
  return 0.5 * (2.0 * p1.radius + (p2.radius - p0.radius) * t +
                (2.0 * p0.radius - 5.0 * p1.radius + 4.0 * p2.radius - p3.radius) * t2 +
                (3.0 * p1.radius - p0.radius - 3.0 * p2.radius + p3.radius) * t3);
}

constexpr int floorlayers = 10;  // the foot and the stem are solid; the bowl above is hollow
constexpr double wall = 2.3;

// Glaze bands by layer, like the rows of a picture that the tool turns.
colour glaze(int layer) {
  constexpr colour navy{38, 60, 138};
  constexpr colour gold{242, 188, 64};
  constexpr colour teal{28, 150, 164};
  constexpr colour red{206, 68, 58};
  if (layer <= 2) return navy;
  if (layer == 3) return gold;
  if (layer <= 8) return navy;
  if (layer == 9) return gold;
  if (layer == 17 || layer == 18) return gold;
  if (layer >= 23 && layer <= 25) return red;
  if (layer == 31) return gold;
  if (layer >= layers - 2) return gold;
  return teal;
}

struct voxel {
  int x, y, z;   // y up; the axis runs through the corner x = 0, z = 0
  colour top;    // the three faces that face the viewer, already shaded
  colour left;   // the +z face
  colour right;  // the +x face
};

colour scaled(colour c, double f) { return {c.r * f, c.g * f, c.b * f}; }

std::vector<voxel> buildvase() {
  const int reach = 21;
  // Light comes from the viewer's upper left, which is the +z side of the vase.
  const double lightx = -0.45;
  const double lightz = 0.89;
  std::vector<voxel> voxels;
  for (int y = 0; y < layers; ++y) {
    const double outer = outerradius(y + 0.5);
    const double inner = outer - wall;
    for (int x = -reach; x < reach; ++x) {
      for (int z = -reach; z < reach; ++z) {
        const double cx = x + 0.5;
        const double cz = z + 0.5;
        const double d = std::sqrt(cx * cx + cz * cz);
        if (d > outer) continue;
        if (y >= floorlayers && d <= inner) continue;
        const double lambert = std::max(0.0, (cx * lightx + cz * lightz) / d);
        // Cells of the inside wall and floor lie in the bowl's shadow.
        const bool inside = y >= floorlayers - 1 && d < outer - 1.2;
        const double shade = inside ? 0.55 : 1.0;
        const colour base = glaze(y);
        voxels.push_back({x, y, z, scaled(base, shade * (0.86 + 0.14 * lambert)),
                          scaled(base, shade * (0.58 + 0.30 * lambert)),
                          scaled(base, shade * (0.42 + 0.30 * lambert))});
      }
    }
  }
  return voxels;
}

// ---- Drawing: every cube is the same 8 x 8 pixel hexagon, placed at whole pixels. ----

constexpr int halfw = 4;  // a cube is 2 * halfw pixels wide and as high
enum face : std::uint8_t { none, top, left, right };

// Which face each sprite pixel shows, by its centre. No centre lies on an edge of slope 1/2,
// so neighbouring cubes tile without gaps or overlaps.
std::array<std::array<face, 2 * halfw>, 2 * halfw> makesprite() {
  std::array<std::array<face, 2 * halfw>, 2 * halfw> sprite{};
  for (int row = 0; row < 2 * halfw; ++row) {
    for (int col = 0; col < 2 * halfw; ++col) {
      const double px = col + 0.5;
      const double py = row + 0.5;
      const double h = halfw;
      face f = none;
      if (std::abs(px - h) / h + std::abs(py - h / 2) / (h / 2) < 1.0) {
        f = top;
      } else if (px < h && py > h / 2 + px / 2 && py < 3 * h / 2 + px / 2) {
        f = left;
      } else if (px > h && py > 3 * h / 2 - px / 2 && py < 5 * h / 2 - px / 2) {
        f = right;
      }
      sprite[row][col] = f;
    }
  }
  return sprite;
}

struct picture {
  int width, height;
  std::vector<std::uint8_t> rgba;  // top row first
};

std::uint8_t tobyte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

picture drawicon() {
  std::vector<voxel> voxels = buildvase();
  // The projection runs along (1, 1, 1): cubes of a larger x + y + z lie nearer and are drawn
  // later; cubes of equal sum never overlap.
  std::stable_sort(voxels.begin(), voxels.end(), [](const voxel& a, const voxel& b) {
    return a.x + a.y + a.z < b.x + b.y + b.z;
  });
  const auto sprite = makesprite();
  const int big = 512;  // drawn large first, then cut to the icon around the drawn pixels
  picture work{big, big, std::vector<std::uint8_t>(big * big * 4, 0)};
  for (const voxel& v : voxels) {
    // Sprite pixel (halfw, 0) is the top corner at the back, (x, y + 1, z).
    const int u0 = big / 2 + (v.x - v.z) * halfw - halfw;
    const int v0 = big / 2 + (v.x + v.z) * halfw / 2 - (v.y + 1) * halfw;
    for (int row = 0; row < 2 * halfw; ++row) {
      for (int col = 0; col < 2 * halfw; ++col) {
        const face f = sprite[row][col];
        if (f == none) continue;
        const int px = u0 + col;
        const int py = v0 + row;
        const colour c = f == top ? v.top : f == left ? v.left : v.right;
        std::uint8_t* p = &work.rgba[(py * big + px) * 4];
        p[0] = tobyte(c.r);
        p[1] = tobyte(c.g);
        p[2] = tobyte(c.b);
        p[3] = 255;
      }
    }
  }
  int minx = big, maxx = -1, miny = big, maxy = -1;
  for (int y = 0; y < big; ++y) {
    for (int x = 0; x < big; ++x) {
      if (work.rgba[(y * big + x) * 4 + 3] == 0) continue;
      minx = std::min(minx, x);
      maxx = std::max(maxx, x);
      miny = std::min(miny, y);
      maxy = std::max(maxy, y);
    }
  }
  const int drawnw = maxx - minx + 1;
  const int drawnh = maxy - miny + 1;
  if (drawnw > iconw || drawnh > iconh) {
    std::fprintf(stderr, "makeicon: the vase is %d x %d pixels, more than the icon\n", drawnw, drawnh);
    std::exit(1);
  }
  picture icon{iconw, iconh, std::vector<std::uint8_t>(iconw * iconh * 4, 0)};
  const int offx = (iconw - drawnw) / 2 - minx;
  const int offy = (iconh - drawnh) / 2 - miny;
  for (int y = miny; y <= maxy; ++y) {
    for (int x = minx; x <= maxx; ++x) {
      std::copy_n(&work.rgba[(y * big + x) * 4], 4, &icon.rgba[((y + offy) * iconw + x + offx) * 4]);
    }
  }
  return icon;
}

// ---- The ICO file. ----

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

std::vector<std::uint8_t> makeico(const picture& pic) {
  const std::uint32_t colourbytes = pic.width * pic.height * 4;
  const std::uint32_t maskrow = (pic.width + 31) / 32 * 4;  // 1 bit a pixel, rows of whole 32-bit words
  const std::uint32_t imagebytes = 40 + colourbytes + maskrow * pic.height;
  std::vector<std::uint8_t> out;
  // Header and the one directory entry.
  put16(out, 0);
  put16(out, 1);  // an icon, not a cursor
  put16(out, 1);  // one image
  out.push_back(static_cast<std::uint8_t>(pic.width));
  out.push_back(static_cast<std::uint8_t>(pic.height == 256 ? 0 : pic.height));
  out.push_back(0);  // no palette
  out.push_back(0);
  put16(out, 1);   // colour planes
  put16(out, 32);  // bits per pixel
  put32(out, imagebytes);
  put32(out, 6 + 16);  // the image follows the directory directly
  // Bitmap information header; its height counts the colour image and the mask together.
  put32(out, 40);
  put32(out, pic.width);
  put32(out, pic.height * 2);
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);  // no compression
  put32(out, colourbytes);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  // Colour image, bottom row first, blue green red alpha.
  for (int y = pic.height - 1; y >= 0; --y) {
    for (int x = 0; x < pic.width; ++x) {
      const std::uint8_t* p = &pic.rgba[(y * pic.width + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  // AND mask, bottom row first: a set bit is a transparent pixel; the first pixel is the top bit.
  for (int y = pic.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskrow, 0);
    for (int x = 0; x < pic.width; ++x) {
      if (pic.rgba[(y * pic.width + x) * 4 + 3] == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// ---- Base64 and the C++ text. ----

std::string tobase64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = bytes[i] << 16;
    if (n > 1) group |= bytes[i + 1] << 8;
    if (n > 2) group |= bytes[i + 2];
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += n > 1 ? alphabet[(group >> 6) & 63] : '=';
    out += n > 2 ? alphabet[group & 63] : '=';
  }
  return out;
}

constexpr std::size_t linelength = 64;

std::string makeinclude(const std::string& base64) {
  std::string out =
      "// The window icon: an ICO file of 255 x 256 pixels in base64, lines of 64 characters each\n"
      "// ended by a line feed. Made by tools/makeicon (makeicon frontend/icondata.inc); do not edit.\n"
      "// One literal a line, joined by the compiler into one text.\n";
  for (std::size_t i = 0; i < base64.size(); i += linelength) {
    out += '"';
    out += base64.substr(i, linelength);
    out += "\\n\"\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makeicon <out.inc>\n");
    return 2;
  }
  const std::vector<std::uint8_t> ico = makeico(drawicon());
  const std::string base64 = tobase64(ico);
  if (base64.size() % linelength != 0) {
    // A short last line would break the form the window relies on.
    std::fprintf(stderr, "makeicon: %zu base64 characters do not fill whole lines\n", base64.size());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << makeinclude(base64);
  out.close();
  if (!out) {
    std::fprintf(stderr, "makeicon: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu bytes of icon, %zu lines of base64\n", argv[1], ico.size(), base64.size() / linelength);
  return 0;
}
