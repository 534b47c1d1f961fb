// ARC zones, DTED longitude factors and the polar grid against PROJ's
// azimuthal equidistant projection (cs2cs table).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/geodesy.h"
#include "reference.h"

using reference::num;

TEST(ArcZone, ZonesAndFactorsByLatitude) {
  struct {
    double lat;
    int16_t result;
    int32_t zone;
  } zones[] = {
      {0, 1, 1},     {31.99, 1, 1}, {32, 1, 2},   {-32, 1, 11},  {-0.001, 1, 10},
      {79.99, 1, 8}, {80, 1, 9},    {90, 1, 9},   {-80, 1, 18},  {-79.99, 1, 17},
      {-90, 1, 18},  {-48, 1, 12},  {90.5, 0, 0}, {-90.5, 0, 0}, {NAN, 0, 0},
  };
  for (const auto& z : zones) {
    int32_t zone = -1;
    SCOPED_TRACE(z.lat);
    EXPECT_EQ(arc_zone(z.lat, &zone), z.result);
    EXPECT_EQ(zone, z.zone);
  }
  struct {
    double lat;
    int16_t result;
    int32_t factor;
  } factors[] = {
      {0, 1, 1},  {49.99, 1, 1}, {-55, 1, 2}, {70, 1, 3}, {-74.9, 1, 3},
      {75, 1, 4}, {80, 1, 6},    {-90, 1, 6}, {91, 0, 0}, {NAN, 0, 0},
  };
  for (const auto& f : factors) {
    int32_t factor = -1;
    SCOPED_TRACE(f.lat);
    EXPECT_EQ(dted_lon_factor(f.lat, &factor), f.result);
    EXPECT_EQ(factor, f.factor);
  }
}

// The polar grid is an azimuthal equidistant projection on a sphere of
// S / (2 pi) pixels, with y pointing away from the 180 meridian in the north
// and toward it in the south, relative to the reference point.
TEST(ArcZone, PolarTransformsMatchAeqd) {
  const double S = 40075016.68;  // one pixel is about a metre
  auto rows = reference::load("polar_aeqd.csv");
  ASSERT_EQ(rows.size(), 80u);
  const double refs[][2] = {{85.0, 30.0}, {80.0, -150.0}, {-85.0, 30.0}, {-80.5, 100.0}};
  for (const auto& ref : refs) {
    // Reference position in the aeqd frame of its pole.
    double rho = S / 360.0 * (90.0 - std::fabs(ref[0]));
    double l = ref[1] * reference::DEG;
    double ref_x = rho * std::sin(l);
    double ref_y = ref[0] > 0 ? -rho * std::cos(l) : rho * std::cos(l);
    for (const auto& r : rows) {
      if ((num(r[0]) > 0) != (ref[0] > 0)) continue;
      double geo[2] = {num(r[1]), num(r[2])}, grid[2], back[2];
      geo_to_polar(geo, grid, ref, S);
      SCOPED_TRACE(r[1] + " " + r[2]);
      EXPECT_NEAR(grid[0], num(r[3]) - ref_x, 0.001);
      EXPECT_NEAR(grid[1], -(num(r[4]) - ref_y), 0.001);
      polar_to_geo(grid, back, ref, S);
      EXPECT_NEAR(back[0], geo[0], 1e-9);
      if (std::fabs(geo[0]) < 89.99) {
        EXPECT_NEAR(std::remainder(back[1] - geo[1], 360.0), 0.0, 1e-9);
      }
    }
  }
}

TEST(ArcZone, PolarEdgeCases) {
  const double S = 3600.0;
  const double ref[2] = {85.0, 20.0};
  double grid[2], geo[2];
  geo_to_polar(ref, grid, ref, S);
  EXPECT_NEAR(grid[0], 0.0, 1e-12);
  EXPECT_NEAR(grid[1], 0.0, 1e-12);
  const double origin[2] = {0.0, 0.0};
  polar_to_geo(origin, geo, ref, S);
  EXPECT_NEAR(geo[0], 85.0, 1e-12);
  EXPECT_NEAR(geo[1], 20.0, 1e-9);
  // A point exactly on the 90 meridian, and one where rounding pushes the
  // cosine past 1: both give finite, correct longitudes.
  const double north_ref[2] = {90.0, 0.0};
  const double on_90[2] = {500.0, 0.0};
  polar_to_geo(on_90, geo, north_ref, S);
  EXPECT_NEAR(geo[1], 90.0, 1e-12);
  EXPECT_NEAR(geo[0], 90.0 - 500.0 / 10.0, 1e-12);
  for (int i = 1; i < 2000; ++i) {
    const double near_0[2] = {1e-300, 0.1 * i + 0.0137};
    polar_to_geo(near_0, geo, north_ref, S);
    ASSERT_FALSE(std::isnan(geo[1])) << near_0[1];
    EXPECT_NEAR(geo[1], 0.0, 1e-6);
  }
  // The pole itself.
  polar_to_geo(origin, geo, north_ref, S);
  EXPECT_EQ(geo[0], 90.0);
  EXPECT_EQ(geo[1], 0.0);
}

TEST(ArcZone, PolarBoundingBox) {
  const double S = 3600.0;
  const double ref[2] = {85.0, 0.0};
  double box[4];
  polar_bbox(85, 81, -10, 10, box, ref, S);
  // The parallel of 81 on the meridian 0 is the largest y: the corners
  // (81, +-10) alone would miss it.
  double geo[2] = {81.0, 0.0}, grid[2];
  geo_to_polar(geo, grid, ref, S);
  EXPECT_DOUBLE_EQ(box[3], grid[1]);
  EXPECT_NEAR(box[3], 90.0 - 50.0, 1e-9);
  double corner[2] = {81.0, 10.0};
  geo_to_polar(corner, grid, ref, S);
  EXPECT_DOUBLE_EQ(box[1], grid[0]);
  // Without a quarter meridian inside, the corners alone make the box.
  polar_bbox(85, 81, 10, 20, box, ref, S);
  double c1[2] = {81.0, 20.0};
  geo_to_polar(c1, grid, ref, S);
  EXPECT_DOUBLE_EQ(box[1], grid[0]);
  // A south polar rectangle uses its north edge.
  const double sref[2] = {-85.0, 0.0};
  polar_bbox(-81, -85, -100, -80, box, sref, S);
  double s1[2] = {-81.0, -90.0};
  geo_to_polar(s1, grid, sref, S);
  EXPECT_DOUBLE_EQ(box[0], grid[0]);
}
