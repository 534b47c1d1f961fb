// IT corner fits and colour merge: the fits interpolate the four corners
// exactly at UTM magnitudes, also for turned and uneven maps, and the merge
// shares equal colours and stands in the nearest when the palette is full.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dgiwg/it_product.h"
#include "support/arc_testing.h"

namespace {

// A map of 20 x 25 tiles of 213 x 160 pixels whose corners lie at UTM
// magnitudes, turned by `degrees`, with pixels of 2.5 m; `bulge` moves the
// third corner (metres east) so that the map is no parallelogram.
it_map turned_map(double degrees, double bulge) {
  it_map m{};
  m.TileWidth = 213;
  m.TileHeight = 160;
  m.header.NumTilesX = 20;
  m.header.NumTilesY = 25;
  const double a = degrees * M_PI / 180, res = 2.5;
  const double cols[4] = {0, 4259, 4259, 0}, rows[4] = {0, 0, 3999, 3999};
  for (int k = 0; k < 4; ++k) {
    const double dx = cols[k] * res, dy = -rows[k] * res;
    m.header.EdgeCoordinates[k].easting = 612345.67 + dx * std::cos(a) - dy * std::sin(a);
    m.header.EdgeCoordinates[k].northing = 6234567.89 + dx * std::sin(a) + dy * std::cos(a);
  }
  m.header.EdgeCoordinates[2].easting += bulge;
  return m;
}

TEST(ItFit, TheFitsGoThroughTheFourCorners) {
  const double cols[4] = {0, 4259, 4259, 0}, rows[4] = {0, 0, 3999, 3999};
  for (double degrees : {0.0, 2.0, -31.0})
    for (double bulge : {0.0, 3.0}) {
      SCOPED_TRACE(std::to_string(degrees) + " degrees, bulge " + std::to_string(bulge));
      const it_map m = turned_map(degrees, bulge);
      it_fit x, y, col, row;
      ASSERT_EQ(1, it_fit_image_to_map(&x, &y, &m));
      ASSERT_EQ(1, it_fit_map_to_image(&col, &row, &m));
      for (int k = 0; k < 4; ++k) {
        const it_point& p = m.header.EdgeCoordinates[k];
        EXPECT_NEAR(cols[k], it_bilinear(&col, p.easting, p.northing), 1e-6);
        EXPECT_NEAR(rows[k], it_bilinear(&row, p.easting, p.northing), 1e-6);
        EXPECT_NEAR(p.easting, it_bilinear(&x, cols[k], rows[k]), 1e-6);
        EXPECT_NEAR(p.northing, it_bilinear(&y, cols[k], rows[k]), 1e-6);
      }
      if (bulge != 0) continue;
      // A parallelogram maps affinely both ways: inside points go there and
      // back to within a millionth of a pixel.
      for (double c : {0.5, 1234.25, 4100.75})
        for (double r : {0.5, 2000.5, 3998.5}) {
          const double e = it_bilinear(&x, c, r), n = it_bilinear(&y, c, r);
          EXPECT_NEAR(c, it_bilinear(&col, e, n), 1e-6);
          EXPECT_NEAR(r, it_bilinear(&row, e, n), 1e-6);
        }
    }
}

TEST(ItFit, MergesEqualColoursOnceAndStandsInWhenFull) {
  uint8_t out[256][3] = {{9, 9, 9}};
  int32_t count = 1;
  const uint8_t colours[4][3] = {{1, 2, 3}, {9, 9, 9}, {1, 2, 3}, {200, 100, 50}};
  int32_t lookup[4];
  it_merge_palette(4, colours, &count, out, lookup);
  EXPECT_EQ(3, count);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 2}), std::vector<int32_t>(lookup, lookup + 4));
  EXPECT_EQ(0, std::memcmp(out[2], colours[3], 3));

  for (int i = 0; i < 256; ++i) {
    out[i][0] = static_cast<uint8_t>(i);
    out[i][1] = out[i][2] = 0;
  }
  count = 256;
  const uint8_t late[2][3] = {{10, 1, 0}, {77, 0, 0}};
  const std::string shown =
      arctest::capture_stdout([&] { it_merge_palette(2, late, &count, out, lookup); });
  EXPECT_EQ(256, count);
  EXPECT_EQ(10, lookup[0]);  // the nearest colour stands in
  EXPECT_EQ(77, lookup[1]);  // present: no message
  EXPECT_EQ("\nToo many colors were sorted\n", shown);
}

}  // namespace
