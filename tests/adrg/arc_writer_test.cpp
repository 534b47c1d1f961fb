// The test-side disc writer's polar layout agrees with the library's polar
// transform: pixel (row, col) of a zone 9 or 18 image has its centre at the
// grid position (col + 0.5, row + 0.5) from the image's origin.
#include <cmath>

#include "lib/geodesy.h"
#include "support/arc_fixture.h"

namespace {

TEST(ArcWriter, PolarPixelCentresMatchThePolarTransform) {
  for (int zone : {9, 18}) {
    SCOPED_TRACE(zone);
    adrgw::Disc disc = arcfix::disc_of(1);
    disc.scale = 100000000;
    adrgw::DataSet& ds = disc.sets[0];
    ds.west = -180;
    ds.east = 180;
    ds.south = zone == 9 ? 80 : -90;
    ds.north = zone == 9 ? 90 : -80;
    ds.images[0].zone = zone;
    const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
    EXPECT_EQ(adrgw::zone_brv(disc.scale), l.arv);
    const double ref[2] = {l.origin_lat, l.origin_lon};
    const int size = l.tile_rows * 128;
    // The pole sits at the middle of the square image.
    double pole[2];
    const double pole_geo[2] = {zone == 9 ? 90.0 : -90.0, 0.0};
    geo_to_polar(pole_geo, pole, ref, l.brv);
    EXPECT_NEAR(size / 2.0, pole[0], 1e-3);
    EXPECT_NEAR(size / 2.0, pole[1], 1e-3);
    for (int row : {0, 17, size / 2 + 3, size - 1})
      for (int col : {0, 40, size / 2 - 5, size - 1}) {
        const double grid[2] = {col + 0.5, row + 0.5};
        double geo[2];
        polar_to_geo(grid, geo, ref, l.brv);
        auto want = adrgw::pixel_center(l, row, col);
        EXPECT_NEAR(want.first, geo[0], 1e-9) << row << " " << col;
        EXPECT_NEAR(0.0, std::remainder(want.second - geo[1], 360.0), 1e-7) << row << " " << col;
      }
  }
}

}  // namespace
