// Picking the voxels from a finished grid: solid cells, hidden cells, order and box.
#include "probe.h"

#include <gtest/gtest.h>

#include <vector>

namespace gyrexroll {
namespace {

using t = convstatetest;

// A grid of n x n x n cells with a solid cube of k cells a side at (1, 1, 1).
sweepgrid cubegrid(int n, int k) {
  sweepgrid g(n, n, n, nullptr);
  for (int z = 1; z <= k; ++z)
    for (int x = 1; x <= k; ++x) {
      std::uint8_t* rows = g.makecolumn(z, x);
      for (int y = 1; y <= k; ++y) rows[y] = 1;
    }
  return g;
}

TEST(voxmake, hiddencellsofblocks) {
  struct row {
    int n, k;
    bool removehide;
    std::size_t voxels;
  };
  for (const row& r :
       std::vector<row>{{5, 3, true, 26}, {6, 4, true, 56}, {5, 3, false, 27}, {6, 4, false, 64}}) {
    t probe;
    EXPECT_EQ(probe.voxels(cubegrid(r.n, r.k), 255, r.removehide).size(), r.voxels)
        << r.n << " " << r.k << " " << r.removehide;
  }
}

TEST(voxmake, onefacefreekeepsthecell) {
  sweepgrid g = cubegrid(5, 3);
  g.makecolumn(2, 1)[2] = 0;  // clear the face neighbour toward -x of the centre
  t probe;
  // The centre now shows one face: the 26 outer cells minus the cleared one, plus the centre.
  EXPECT_EQ(probe.voxels(g, 255, true).size(), 26u);
}

TEST(voxmake, alphathreshold) {
  for (auto [alpha, voxels] :
       std::vector<std::pair<int, std::size_t>>{{31, 0}, {32, 27}, {0, 0}, {255, 27}}) {
    t probe;
    EXPECT_EQ(probe.voxels(cubegrid(5, 3), static_cast<std::uint8_t>(alpha), false).size(), voxels)
        << alpha;
  }
}

TEST(voxmake, singlecellgivesonerecordandapointbox) {
  sweepgrid g(4, 3, 4, nullptr);
  g.makecolumn(1, 2)[0] = 1;  // [z 1][y 0][x 2]
  t probe;
  const auto vtx = probe.voxels(g, 255, false);
  EXPECT_EQ(vtx, (std::vector<std::array<std::int64_t, 4>>{{2, 4 - 1 - 1, 3 - 1 - 0, 1}}));
  EXPECT_EQ(probe.box(), (std::array<std::int64_t, 6>{2, 2, 2, 2, 2, 2}));
}

TEST(voxmake, emptygridkeepsthestartbox) {
  sweepgrid g(4, 3, 4, nullptr);
  g.makecolumn(1, 2);  // a held column that stays empty
  t probe;
  EXPECT_TRUE(probe.voxels(g, 255, true).empty());
  EXPECT_EQ(probe.box(), (std::array<std::int64_t, 6>{99999999, 99999999, 99999999, 0, 0, 0}));
}

TEST(voxmake, scanorderpagesrowscolumns) {
  sweepgrid g(3, 2, 3, nullptr);
  g.makecolumn(2, 0)[0] = 1;
  g.makecolumn(1, 2)[1] = 1;
  g.makecolumn(1, 0)[1] = 1;
  g.makecolumn(1, 1)[0] = 1;
  t probe;
  const auto vtx = probe.voxels(g, 255, false);
  // (x, page, row): (1, 1, 0), (0, 1, 1), (2, 1, 1), (0, 2, 0); y = 2 - page, z = 1 - row.
  EXPECT_EQ(vtx, (std::vector<std::array<std::int64_t, 4>>{
                     {1, 1, 1, 1}, {0, 1, 0, 1}, {2, 1, 0, 1}, {0, 0, 1, 1}}));
}

}  // namespace
}  // namespace gyrexroll
