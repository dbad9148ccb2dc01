// The slab, the turned copies and the grid addressing, on the worked examples.
#include "densereference.h"
#include "probe.h"

#include "testpng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace gyrexroll {
namespace {

using v = std::vector<int>;
using t = convstatetest;

std::pair<std::int64_t, std::int64_t> zx(std::int64_t page, std::int64_t column) {
  return {page, column};
}

double radof(double deg) { return (deg / 180.0) * 3.141592; }

TEST(getzx, quarterturnbyworkedexample) {
  const double rad = radof(90);                 // sine slightly below 1
  EXPECT_EQ(t::getzx(1, 0, 2, rad), zx(2, 2));  // not (3, 2)
  EXPECT_EQ(t::getzx(-0.5, 0, 2, rad), zx(1, 1));
  EXPECT_EQ(t::getzx(0, -0.5, 2, rad), zx(1, 2));
  EXPECT_EQ(t::getzx(0.5, 0, 2, rad), zx(2, 2));
  EXPECT_EQ(t::getzx(1, -0.5, 2, rad), zx(2, 2));
}

TEST(getzx, truncatestowardzeroandwrapsnothing) {
  // x = 2, z = -3.5 at 234 degrees with W = 3: page 3, column -1 (counted later from the end).
  EXPECT_EQ(t::getzx(2, -3.5, 3, radof(234)), zx(3, -1));
  // 45 degrees uses 0.25 x 3.141592, not pi / 4: the products differ in the last bits.
  EXPECT_NE(radof(45), std::atan(1.0));
  EXPECT_EQ(radof(45), 0.785398);
}

TEST(imgrot, angleofeachcopy) {
  // (deg / 180.0) x 3.141592, division first; for 13 degrees the other order differs.
  for (auto [numrot, drotdeg] : std::vector<std::pair<int, double>>{{1, 13}, {3, 13}, {2, -45}}) {
    t probe;
    probe.grid(t::indexrow(2), 1, numrot, drotdeg);
    const double deg = drotdeg * numrot;
    EXPECT_EQ(probe.lastrad(), (deg / 180.0) * 3.141592);
  }
  EXPECT_NE((13 / 180.0) * 3.141592, (13 * 3.141592) / 180.0);
}

TEST(imgrot, noslablayersmeansnostoreatanynumberofcopies) {
  // d1 0 or less leaves nothing to turn: however many copies are asked for (n1 near 2^63
  // included, which one by one would never end), the grid stays empty, the angle is that of
  // the last copy, and the conversion fails as it does without copies.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  std::string nocopies;
  try {
    t().convert(t::indexrow(3), "/nonexistent/none.vox", 0, 0, false, 0, 45);
  } catch (const std::exception& e) {
    nocopies = e.what();
  }
  ASSERT_NE(nocopies, "");
  for (const std::int64_t d : {0, -3}) {
    for (const std::int64_t numrot : {std::int64_t{1}, std::int64_t{7}, most}) {
      for (const double drotdeg : {45.0, nan}) {
        SCOPED_TRACE("d " + std::to_string(d) + " numrot " + std::to_string(numrot) +
                     " drotdeg " + std::to_string(drotdeg));
        t probe;
        EXPECT_EQ(probe.grid(t::indexrow(3), d, numrot, drotdeg).heldcount(), 0u);
        const double deg = drotdeg * static_cast<double>(numrot);
        if (std::isnan(drotdeg)) {
          EXPECT_TRUE(std::isnan(probe.lastrad()));
        } else {
          EXPECT_EQ(probe.lastrad(), radof(deg));
        }
        t whole;
        try {
          whole.convert(t::indexrow(3), "/nonexistent/none.vox", 0, d, false, numrot, drotdeg);
          ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
          EXPECT_EQ(e.what(), nocopies);
        }
      }
    }
  }
}

TEST(getzx, notfinitefails) {
  for (double rad :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(t::getzx(1, 0, 2, rad), std::exception);
  }
}

TEST(imgcenter, slabonaxis) {
  t probe;
  const sweepgrid& g = probe.grid(t::indexrow(2), 1, 0, 0);
  EXPECT_EQ(g.zlen, 4);
  EXPECT_EQ(g.ylen, 1);
  EXPECT_EQ(g.xlen, 4);
  EXPECT_EQ(t::pagerow(g, 0), v({0, 0, 0, 0}));
  EXPECT_EQ(t::pagerow(g, 1), v({0, 0, 0, 0}));
  EXPECT_EQ(t::pagerow(g, 2), v({0, 0, 1, 2}));
  EXPECT_EQ(t::pagerow(g, 3), v({0, 0, 0, 0}));
}

TEST(imgcenter, layersbythickness) {
  // d = 1: z 0; d = 2: -1, 0; d = 3: -1 .. 1; d = 4: -2 .. 1; d <= 0: none. W = 3, page z + 3.
  struct row {
    int d;
    std::vector<int> pages;
  };
  for (const row& r : std::vector<row>{
           {1, {3}}, {2, {2, 3}}, {3, {2, 3, 4}}, {4, {1, 2, 3, 4}}, {0, {}}, {-3, {}}}) {
    t probe;
    const sweepgrid& g = probe.grid(t::indexrow(3), r.d, 0, 0);
    std::vector<int> pages;
    for (int p = 0; p < 6; ++p) {
      if (t::pagerow(g, p) != v({0, 0, 0, 0, 0, 0})) {
        EXPECT_EQ(t::pagerow(g, p), v({0, 0, 0, 1, 2, 3})) << "d " << r.d << " page " << p;
        pages.push_back(p);
      }
    }
    EXPECT_EQ(pages, r.pages) << "d " << r.d;
  }
}

TEST(imgrot, copiesreadthegridasearliercopiesleftit) {
  t one;
  const sweepgrid& g1 = one.grid(t::indexrow(2), 1, 1, 90);
  EXPECT_EQ(t::pagerow(g1, 1), v({0, 1, 1, 0}));
  EXPECT_EQ(t::pagerow(g1, 2), v({0, 0, 2, 2}));  // the axis cell holds column 1's colour
  EXPECT_EQ(t::pagerow(g1, 0), v({0, 0, 0, 0}));
  EXPECT_EQ(t::pagerow(g1, 3), v({0, 0, 0, 0}));

  t two;
  const sweepgrid& g2 = two.grid(t::indexrow(2), 1, 2, 90);
  EXPECT_EQ(t::pagerow(g2, 1), v({0, 1, 2, 0}));
  EXPECT_EQ(t::pagerow(g2, 2), v({0, 2, 2, 2}));
}

TEST(imgrot, windowanglesonthreecolumns) {
  t thin;
  const sweepgrid& g1 = thin.grid(t::indexrow(3), 1, 7, 45);
  EXPECT_EQ(t::pagerow(g1, 0), v({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t::pagerow(g1, 1), v({0, 3, 3, 2, 3, 0}));
  EXPECT_EQ(t::pagerow(g1, 2), v({0, 2, 2, 2, 0, 0}));
  EXPECT_EQ(t::pagerow(g1, 3), v({0, 3, 2, 2, 2, 3}));
  EXPECT_EQ(t::pagerow(g1, 4), v({0, 3, 2, 3, 3, 0}));
  EXPECT_EQ(t::pagerow(g1, 5), v({0, 0, 0, 0, 0, 0}));

  t thick;
  const sweepgrid& g3 = thick.grid(t::indexrow(3), 3, 7, 45);
  EXPECT_EQ(t::pagerow(g3, 0), v({0, 0, 3, 3, 0, 0}));
  EXPECT_EQ(t::pagerow(g3, 1), v({0, 3, 3, 3, 3, 0}));
  EXPECT_EQ(t::pagerow(g3, 2), v({3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(t::pagerow(g3, 3), v({3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(t::pagerow(g3, 4), v({0, 3, 3, 3, 3, 3}));
  EXPECT_EQ(t::pagerow(g3, 5), v({0, 0, 3, 3, 0, 0}));
}

TEST(imgrot, angleszeroisnottheidentity) {
  t once;
  const sweepgrid& g1 = once.grid(t::indexrow(4), 1, 1, 0);
  EXPECT_EQ(t::pagerow(g1, 4), v({0, 0, 0, 1, 2, 3, 4, 4}));
  EXPECT_EQ(t::pagerow(g1, 3), v({0, 0, 0, 0, 1, 2, 3, 4}));

  t thrice;
  const sweepgrid& g3 = thrice.grid(t::indexrow(4), 1, 3, 0);
  EXPECT_EQ(t::pagerow(g3, 4), v({0, 0, 0, 3, 4, 4, 4, 4}));
  EXPECT_EQ(t::pagerow(g3, 3), v({0, 0, 0, 0, 3, 4, 4, 4}));
  for (int p : {0, 1, 2, 5, 6, 7}) EXPECT_EQ(t::pagerow(g3, p), v(8, 0)) << p;
}

TEST(imgrot, rowsareturnedapart) {
  // Two rows of different colours: every row of the grid is the turn of its own row.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x + 3 * y), 0, 0, 255});
  t both;
  const sweepgrid& g = both.grid(t::picture(3, 2, rgba), 3, 7, 45);
  t top;
  const sweepgrid& gtop = top.grid(t::indexrow(3), 3, 7, 45);
  for (int p = 0; p < 6; ++p) {
    std::vector<int> expect = t::pagerow(gtop, p);
    std::vector<int> row1 = t::pagerow(g, p, 1);
    for (int& c : row1)
      if (c != 0) c -= 3;  // row 1's colours are numbered after row 0's
    EXPECT_EQ(t::pagerow(g, p, 0), expect) << p;
    EXPECT_EQ(row1, expect) << p;
  }
}

TEST(imgrot, failureswhenthecopyleavesthegrid) {
  struct row {
    std::uint32_t w;
    int d;
    double drotdeg;
    const char* where;  // text the error names
  };
  for (const row& r : std::vector<row>{
           {1, 3, 0, "page 2"},     // W 1, d 3: the source page of layer 1 is 2
           {1, 3, 90, "column 2"},  // at 90 degrees layer -1 already turns out of the grid
           {3, 4, 45, "column 6"},  // the third store of layer -2, column 2
       }) {
    t probe;
    try {
      probe.grid(t::indexrow(r.w), r.d, 1, r.drotdeg);
      ADD_FAILURE() << "no error for W " << r.w << " d " << r.d;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(r.where), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("too thick"), std::string::npos) << e.what();
    }
  }
  // Without copies the slab of W 1, d 3 is only cut to the grid's two pages.
  t nocopy;
  const sweepgrid& g = nocopy.grid(t::indexrow(1), 3, 0, 90);
  EXPECT_EQ(t::pagerow(g, 0), v({0, 1}));
  EXPECT_EQ(t::pagerow(g, 1), v({0, 1}));
}

TEST(imgrot, negativeindexwrapstothefarend) {
  // W 3, d 6 at 234 degrees: one store goes to column -1, which is column 5; the copy goes on
  // and gives the literal steps' file.
  t probe;
  const sweepgrid& g = probe.grid(t::indexrow(3), 6, 1, 234);
  EXPECT_NE(g.at(3, 0, 5), 0);
  tempfolder dir;
  t whole;
  whole.convert(t::indexrow(3), dir.file("wrap.vox"), 0, 6, false, 1, 234);
  reference ref;
  EXPECT_EQ(testpng::readbytes(dir.file("wrap.vox")),
            ref.convert(t::indexrow(3), 0, 6, false, 1, 234));
  EXPECT_GT(ref.wrapped, 0);
}

TEST(imgrot, anglenotfinitefailsatthefirststore) {
  for (double deg :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    t probe;
    try {
      probe.grid(t::indexrow(2), 1, 1, deg);
      ADD_FAILURE() << "no error for " << deg;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("not a finite number"), std::string::npos);
    }
    // A slab with no layers makes no store, so the angle is never used.
    t none;
    EXPECT_NO_THROW(none.grid(t::indexrow(2), 0, 3, deg));
  }
}

}  // namespace
}  // namespace gyrexroll
