// Coordinate-entry conversions and geocentric coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/geodesy.h"

namespace {

struct texts {
  char lat[GEO_TEXT_SIZE], lon[GEO_TEXT_SIZE], northing[GEO_TEXT_SIZE], easting[GEO_TEXT_SIZE],
      zone[GEO_TEXT_SIZE], mgrs[GEO_TEXT_SIZE];
  texts() {
    for (char* t : {lat, lon, northing, easting, zone, mgrs}) snprintf(t, GEO_TEXT_SIZE, "old");
  }
};

}  // namespace

TEST(CoordConv, DegreesToGridTexts) {
  // GeoConvert -u and -m (MGRS digits rounded to the metre): on the central
  // meridian and away from it.
  const struct {
    const char *lat, *lon, *lat_dms, *lon_dms, *northing, *easting, *mgrs;
  } cases[] = {
      {"45", "15", "45 0 0.000", "15 0 0.000", "4982950.400", "500000.000", "33TWK0000082950"},
      {"45.5", "16.4", "45 30 0.000", "16 24 0.000", "5039449.713", "609377.347",
       "33TXL0937739450"},
  };
  for (const auto& c : cases) {
    texts t;
    snprintf(t.lat, GEO_TEXT_SIZE, "%s", c.lat);
    snprintf(t.lon, GEO_TEXT_SIZE, "%s", c.lon);
    EXPECT_EQ(convDD(t.lat, t.lon, t.northing, t.easting, t.zone, t.mgrs), 1);
    EXPECT_STREQ(t.lat, c.lat_dms);
    EXPECT_STREQ(t.lon, c.lon_dms);
    EXPECT_STREQ(t.northing, c.northing);
    EXPECT_STREQ(t.easting, c.easting);
    EXPECT_STREQ(t.zone, "33N");
    EXPECT_STREQ(t.mgrs, c.mgrs);
  }

  texts d;
  snprintf(d.lat, GEO_TEXT_SIZE, "45 30 0 N");
  snprintf(d.lon, GEO_TEXT_SIZE, "15 0 0 E");
  EXPECT_EQ(convDMS(d.lat, d.lon, d.northing, d.easting, d.zone, d.mgrs), 1);
  EXPECT_STREQ(d.lat, "45.5000000000");
  EXPECT_STREQ(d.lon, "15.0000000000");
  EXPECT_STREQ(d.zone, "33N");

  texts s;
  snprintf(s.lat, GEO_TEXT_SIZE, "-33.5");
  snprintf(s.lon, GEO_TEXT_SIZE, "151.25");
  EXPECT_EQ(convDD(s.lat, s.lon, s.northing, s.easting, s.zone, s.mgrs), 1);
  EXPECT_STREQ(s.zone, "56S");
  EXPECT_STREQ(s.lat, "-33 30 0.000");

  // Empty inputs clear the outputs; unreadable ones clear them and fail,
  // leaving the typed texts alone.
  texts e;
  e.lat[0] = '\0';
  EXPECT_EQ(convDD(e.lat, e.lon, e.northing, e.easting, e.zone, e.mgrs), 1);
  EXPECT_STREQ(e.northing, "");
  EXPECT_STREQ(e.mgrs, "");
  texts b;
  snprintf(b.lat, GEO_TEXT_SIZE, "4x");
  EXPECT_EQ(convDMS(b.lat, b.lon, b.northing, b.easting, b.zone, b.mgrs), 0);
  EXPECT_STREQ(b.lat, "4x");
  EXPECT_STREQ(b.zone, "");
  texts far;
  snprintf(far.lat, GEO_TEXT_SIZE, "123456789012345678");
  snprintf(far.lon, GEO_TEXT_SIZE, "15");
  EXPECT_EQ(convDD(far.lat, far.lon, far.northing, far.easting, far.zone, far.mgrs), 0);
  EXPECT_STREQ(far.lat, "123456789012345678");
}

TEST(CoordConv, GridTextsToDegrees) {
  texts t;
  EXPECT_EQ(convUTM("5000000", "600000", "33S", 0, t.lat, t.lon, t.mgrs), 1);
  EXPECT_STREQ(t.lat, "-45.1463928762");
  EXPECT_NEAR(atof(t.lon), 16.27203296031022, 1e-9);  // GeoConvert
  EXPECT_STREQ(t.mgrs, "33GXL0000000000");
  EXPECT_EQ(convUTM("5000000", "600000", "33N", 1, t.lat, t.lon, t.mgrs), 1);
  EXPECT_STREQ(t.lat, "45 8 47.014");

  char mgrs[GEO_TEXT_SIZE] = "33TWK0000182950   ";
  EXPECT_EQ(convMGRS(mgrs, 0, t.lat, t.lon, t.northing, t.easting, t.zone), 1);
  EXPECT_STREQ(mgrs, "33TWK0000182950");
  EXPECT_STREQ(t.lat, "44.9999963972");  // GeoConvert -n: 44.99999639719
  EXPECT_STREQ(t.northing, "4982950.000");
  EXPECT_STREQ(t.easting, "500001.000");
  EXPECT_STREQ(t.zone, "33N");
  char south[GEO_TEXT_SIZE] = "33HVD1234567890";
  EXPECT_EQ(convMGRS(south, 0, t.lat, t.lon, t.northing, t.easting, t.zone), 1);
  EXPECT_STREQ(t.northing, "-6367890.000");
  EXPECT_STREQ(t.zone, "33S");

  texts e;
  EXPECT_EQ(convUTM("", "600000", "33S", 0, e.lat, e.lon, e.mgrs), 1);
  EXPECT_STREQ(e.lat, "");
  char empty[GEO_TEXT_SIZE] = "";
  EXPECT_EQ(convMGRS(empty, 0, e.lat, e.lon, e.northing, e.easting, e.zone), 1);
  EXPECT_STREQ(e.zone, "");

  struct {
    const char *n, *e, *zone;
  } bad[] = {{"5000000", "600000", "3"},
             {"5000000", "6OOOOO", "33N"},
             {"9900000", "500000", "33N"},
             {"5000000", "600000", "999N"}};
  for (const auto& b : bad) {
    texts o;
    testing::internal::CaptureStdout();
    EXPECT_EQ(convUTM(b.n, b.e, b.zone, 0, o.lat, o.lon, o.mgrs), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError in convUTM\n");
    EXPECT_STREQ(o.lat, "");
    EXPECT_STREQ(o.mgrs, "");
  }
  texts o;
  char wrong[GEO_TEXT_SIZE] = "33UXI1234";
  testing::internal::CaptureStdout();
  EXPECT_EQ(convMGRS(wrong, 0, o.lat, o.lon, o.northing, o.easting, o.zone), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError in convMGRS\n");
  EXPECT_STREQ(o.northing, "");
}

// Round trips against known points, and the polar axis, where the height
// is taken from the latitude of +-90 (or 0 at the centre).
TEST(CoordConv, Geocentric) {
  const double a = 6378137.0, e2 = 0.0066943799901413165;
  struct {
    double lat, lon, h;
  } points[] = {
      {45, 15, 100}, {-33.5, 151.25, 0}, {0, 0, 0}, {89.5, -120, 2500}, {-10, -179.5, -50}};
  for (const auto& p : points) {
    double x, y, z, lat, lon, h;
    geodetic_to_geocentric(a, e2, p.lat, p.lon, p.h, &x, &y, &z);
    geocentric_to_geodetic(a, e2, x, y, z, &lat, &lon, &h);
    EXPECT_NEAR(lat, p.lat, 1e-9);
    EXPECT_NEAR(lon, p.lon, 1e-9);
    EXPECT_NEAR(h, p.h, 1e-3);
  }
  // cs2cs +proj=longlat +ellps=WGS84 +to +proj=geocent: 15 45 100.
  double x, y, z;
  geodetic_to_geocentric(a, e2, 45, 15, 100, &x, &y, &z);
  EXPECT_NEAR(x, 4363726.0038, 0.001);
  EXPECT_NEAR(y, 1169256.8587, 0.001);
  EXPECT_NEAR(z, 4487419.1195, 0.001);

  double lat, lon, h;
  geocentric_to_geodetic(a, e2, 0, 0, 6356852.3142, &lat, &lon, &h);
  EXPECT_EQ(lat, 90);
  EXPECT_EQ(lon, 0);
  EXPECT_NEAR(h, 100.0, 1e-3);
  geocentric_to_geodetic(a, e2, 0, 0, -6356752.3142, &lat, &lon, &h);
  EXPECT_EQ(lat, -90);
  EXPECT_NEAR(h, 0.0, 1e-3);
  geocentric_to_geodetic(a, e2, 0, 0, 0, &lat, &lon, &h);
  EXPECT_EQ(lat, 0);
  EXPECT_NEAR(h, -a, 1e-6);
  geocentric_to_geodetic(a, e2, 0.0001, 5000, 0, &lat, &lon, &h);
  EXPECT_EQ(lon, 90);
}
