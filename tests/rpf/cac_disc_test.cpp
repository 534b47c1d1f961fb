// CAC disc pieces: zone and segment geometry, segment names, the polar
// rotation, segment pixels, and the identification, coverage and palette
// readers over discs of the test-side writer (and damaged copies of them).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/iface.h"
#include "rpf/cac_disc.h"
#include "support/arc_testing.h"
#include "support/cac_writer.h"
#include "support/proj_oracle.h"
#include "support/testutil.h"

namespace {

// snprintf bounds the copy to the path buffer and always terminates it; every other field of the
// spec stays zeroed.
FILE_SPEC root_spec(const std::string& dir) {
  FILE_SPEC spec{};
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", dir.c_str());
  return spec;
}

// This disc has two PAs, in zones 2 and 3, without segment files. The second copies the first's
// settings before its own name, bounds and zone are set.
cacw::Disc two_pa_disc() {
  cacw::Disc disc;
  cacw::ProductArea a;
  a.name = "PA011202";
  a.bounds.west = -12.5;
  a.bounds.east = 20.75;
  a.bounds.south = -0.75;
  a.bounds.north = 30.0;
  a.zone = 2;
  a.segments = false;
  cacw::ProductArea b = a;
  b.name = "PA012201";
  b.bounds.west = 100.0;
  b.bounds.east = 120.25;
  b.bounds.south = 31.5;
  b.bounds.north = 51.0;
  b.zone = 3;
  disc.pas = {a, b};
  return disc;
}

TEST(CacGeometry, ZonesPixelSizesAndTables) {
  const struct {
    double lat;
    int32_t zone;
  } zones[] = {{-90, 0},     {-51.69230770, 0}, {-51.69230769, 1}, {-31.38461538, 2},
               {0, 2},       {31.38461537, 2},  {31.38461538, 3},  {51.69230769, 4},
               {89.9999, 4}, {90, 4},           {120, 4},          {-95, 4}};
  for (const auto& c : zones) {
    int32_t zone = -1;
    // cac_zone reports success even outside ±90: 120 and -95 both come back as zone 4. Each nearly
    // equal pair of latitudes straddles a zone edge, and the edge value itself falls in the zone
    // to the north.
    EXPECT_EQ(1, cac_zone(c.lat, &zone));
    EXPECT_EQ(c.zone, zone) << c.lat;
  }
  // The tables: N halves the segment size scale by scale; the polar zones
  // share the column count of the equatorial zone.
  const int32_t n[6] = {40, 20, 8, 4, 2, 1};
  // Digits 0 to 5 map to 40, 20, 8, 4, 2 and 1; any other digit gives 0.
  for (int32_t d = 0; d < 6; ++d) EXPECT_EQ(n[d], cac_scale_factor(d));
  EXPECT_EQ(0, cac_scale_factor(6));
  EXPECT_EQ(0, cac_scale_factor(-1));
  // The reader's column table must equal the writer's for every zone; zone 5 gives 0.
  for (int32_t z = 0; z < CAC_ZONES; ++z) EXPECT_EQ(cacw::zone_columns(z), cac_zone_columns(z));
  EXPECT_EQ(0, cac_zone_columns(5));
  double lat = 0, lon = 0;
  // Pixel size is 180 degrees / segment count / 256 pixels. At scale 3, zone 2 that is 180/780/256
  // ≈ 0.0009014 of latitude and 180/760/256 ≈ 0.0009252 of longitude; zone 3 has 608 columns.
  ASSERT_TRUE(cac_pixel_sizes(3, 2, &lat, &lon));
  EXPECT_DOUBLE_EQ(180.0 / 780 / 256, lat);
  EXPECT_DOUBLE_EQ(180.0 / 760 / 256, lon);
  ASSERT_TRUE(cac_pixel_sizes(3, 3, &lat, &lon));
  EXPECT_DOUBLE_EQ(180.0 / 608 / 256, lon);
  // Scale digit 9 and zone 5 are refused.
  EXPECT_FALSE(cac_pixel_sizes(9, 2, &lat, &lon));
  EXPECT_FALSE(cac_pixel_sizes(3, 5, &lat, &lon));
}

TEST(CacGeometry, SegmentNames) {
  const struct {
    int32_t row, col, zone, scale;
    const char* dir;
    const char* name;
  } cases[] = {
      {12, 0, 2, 3, "R000012", "01620180.132"},  // (0 + 9000) x 18001 + (12 + 9001)
      {-12, 0, 2, 3, "R100012", "01620179.892"},
      {5, -3, 2, 3, "R000005", "01619640.032"},    // 8997 x 18001 + 9006
      {0, 760, 2, 3, "R000000", "01483372.412"},   // named as column -760
      {0, -761, 2, 3, "R000000", "01756807.602"},  // named as column 759
      {-3900, 7599, 4, 0, "R103900", "02988037.004"},
  };
  for (const auto& c : cases) {
    // The buffers hold the seven-character directory and the twelve-character name plus
    // terminators. In zone 2, columns outside -760..759 wrap by 1520, so 760 is named as -760 and
    // -761 as 759.
    char dir[8], name[13];
    // The directory is R, then 1 for a southern row, then six digits of |row|. The name is the
    // segment number zero-padded to ten digits with a dot after eight, then the zone digit: (0 +
    // 9000) × 18001 + (12 + 9001) = 162018013 gives 01620180.13 plus 2.
    ASSERT_TRUE(cac_segment_name(c.row, c.col, c.zone, c.scale, dir, name));
    EXPECT_STREQ(c.dir, dir) << c.row << " " << c.col;
    EXPECT_STREQ(c.name, name) << c.row << " " << c.col;
    EXPECT_EQ(cacw::segment_path(c.row, c.col, c.zone, c.scale), std::string(dir) + "/" + name);
  }
  // The arguments are row then column: 8997 × 18001 + 9006 = 161964003.
  EXPECT_EQ((-3 + 9000) * 18001 + (5 + 9001), cac_segment_number(5, -3));
  char dir[8], name[13];
  // Zone 5 has no name.
  EXPECT_FALSE(cac_segment_name(0, 0, 5, 3, dir, name));
}

// The source pixel of a position is the one whose area holds it; a
// position on a pixel edge belongs to the pixel north and east of it.
TEST(CacGeometry, SourcePixelHoldsThePosition) {
  // These are the pixel sizes of scale 3, zone 2; a segment spans 256 pixels each way.
  const double lat_px = 180.0 / 780 / 256, lon_px = 180.0 / 760 / 256;
  const struct {
    double lat, lon;
    int32_t seg_row, seg_col, row, col;
  } cases[] = {
      {0.0, 0.0, 0, 0, 255, 0},
      {-1e-12, -1e-12, -1, -1, 0, 255},
      {256 * lat_px, 256 * lon_px, 1, 1, 255, 0},
      {255.5 * lat_px, 3.5 * lon_px, 0, 0, 0, 3},
      {11.9999 * 256 * lat_px, -0.01 * 256 * lon_px, 11, -1, 0, 253},
  };
  // Rows within a segment count from its northern edge. Latitude 0 is therefore row 255 of segment
  // row 0, and a point just south-west of 0,0 lands in segment (-1, -1) at row 0, column 255.
  for (const auto& c : cases) {
    cac_source_pixel p;
    ASSERT_TRUE(cac_geo_to_segment(c.lat, c.lon, 3, 2, &p));
    EXPECT_EQ(c.seg_row, p.seg_row) << c.lat;
    EXPECT_EQ(c.seg_col, p.seg_col) << c.lon;
    EXPECT_EQ(c.row, p.row) << c.lat;
    EXPECT_EQ(c.col, p.col) << c.lon;
  }
  cac_source_pixel p;
  // NaN, a longitude too large to place and scale 7 are all refused.
  EXPECT_FALSE(cac_geo_to_segment(NAN, 0, 3, 2, &p));
  EXPECT_FALSE(cac_geo_to_segment(0, 1e300, 3, 2, &p));
  EXPECT_FALSE(cac_geo_to_segment(0, 0, 7, 2, &p));
}

TEST(CacGeometry, PolarRotation) {
  const struct {
    double lat, lon, u, v;
  } cases[] = {
      {90, 0, 0, 180},  {-90, 45, 0, 0},   {60, 0, 30, 180}, {60, 90, 0, 150},
      {-60, 90, 0, 30}, {0, -10, 80, -90}, {0, 10, 80, 90},  {70, 180, -20, 180},
  };
  for (const auto& c : cases) {
    double u, v;
    // u acts as the rotated latitude and v as the rotated longitude: the north pole maps to (0,
    // 180) and the south pole to (0, 0).
    cac_polar_forward(c.lat, c.lon, &u, &v);
    EXPECT_NEAR(c.u, u, 1e-9) << c.lat << " " << c.lon;
    EXPECT_NEAR(c.v, v, 1e-9) << c.lat << " " << c.lon;
  }
  // In a polar zone the segment grid lies over the rotated coordinates.
  cac_source_pixel p;
  ASSERT_TRUE(cac_geo_to_segment(89.5, 10, 5, 4, &p));
  double u, v;
  cac_polar_forward(89.5, 10, &u, &v);
  // At scale 5, zone 4 the pixel sizes are 180/195/256 of rotated latitude and 180/190/256 of
  // rotated longitude.
  const int64_t s = static_cast<int64_t>(std::floor(u / (180.0 / 195 / 256)));
  const int64_t j = static_cast<int64_t>(std::floor(v / (180.0 / 190 / 256)));
  // Counted from the south, the pixel row is seg_row × 256 + 255 - row, because rows count from
  // each segment's north edge.
  EXPECT_EQ(s, p.seg_row * 256 + 255 - p.row);
  EXPECT_EQ(j, p.seg_col * 256 + p.col);
}

// Segment numbers back to rows and columns, and the south-west corner of a
// segment; in a polar zone that corner rotated forward lies on the segment
// grid again.
TEST(CacGeometry, SegmentNumbersAndCorners) {
  // The pairs include rows 8999 and -9001 and columns -9000 and 8999, which must also survive the
  // round trip.
  for (const auto& rc : {std::pair<int32_t, int32_t>{5, -3},
                         {-12, 0},
                         {-3900, 7599},
                         {8999, -9000},
                         {-9001, 8999}}) {
    int32_t row = 0, col = 0;
    ASSERT_TRUE(cac_segment_row_col(cac_segment_number(rc.first, rc.second), &row, &col));
    EXPECT_EQ(rc.first, row);
    EXPECT_EQ(rc.second, col);
  }
  int32_t row = 0, col = 0;
  // 161964003 = 8997 × 18001 + 9006, which gives column 8997 - 9000 = -3 and row 9006 - 9001 = 5.
  EXPECT_TRUE(cac_segment_row_col(161964003, &row, &col));  // the name 01619640.032
  EXPECT_EQ(5, row);
  EXPECT_EQ(-3, col);
  // A negative number and 10^10, which has eleven digits, are both refused.
  EXPECT_FALSE(cac_segment_row_col(-1, &row, &col));
  EXPECT_FALSE(cac_segment_row_col(10000000000LL, &row, &col));

  double lat = 0, lon = 0;
  // The south-west corner of segment (5, -3) in zone 2 at scale 3 is 5 × 180/780 degrees of
  // latitude and -3 × 180/760 of longitude.
  ASSERT_TRUE(cac_segment_to_geo(2, 3, 5, -3, &lat, &lon));
  EXPECT_DOUBLE_EQ(5 * 180.0 / 780, lat);
  EXPECT_DOUBLE_EQ(-3 * 180.0 / 760, lon);
  // The segment that holds its own corner is that segment.
  cac_source_pixel p;
  // The point is moved 1e-9 inward so that rounding cannot put the corner just below its own edge.
  ASSERT_TRUE(cac_geo_to_segment(lat + 1e-9, lon + 1e-9, 3, 2, &p));
  EXPECT_EQ(5, p.seg_row);
  EXPECT_EQ(-3, p.seg_col);
  // Scale 6 and zone 5 are refused.
  EXPECT_FALSE(cac_segment_to_geo(2, 6, 0, 0, &lat, &lon));
  EXPECT_FALSE(cac_segment_to_geo(5, 3, 0, 0, &lat, &lon));

  const struct {
    int32_t zone, scale, row, col;
  } polar[] = {{4, 5, 10, 180}, {4, 5, -7, 250}, {4, 3, 3, 700}, {0, 5, 20, 30}, {0, 4, -40, -60}};
  // Polar corners come back with longitude in [-180, 180). Rotated forward, they must give u = row
  // × 256 × lat_px, and v equal to col × 256 × lon_px modulo 360.
  for (const auto& c : polar) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(cac_segment_to_geo(c.zone, c.scale, c.row, c.col, &lat, &lon));
    EXPECT_GE(lon, -180.0);
    EXPECT_LT(lon, 180.0);
    double lat_px, lon_px, u, v;
    ASSERT_TRUE(cac_pixel_sizes(c.scale, c.zone, &lat_px, &lon_px));
    cac_polar_forward(lat, lon, &u, &v);
    EXPECT_NEAR(c.row * 256 * lat_px, u, 1e-9);
    EXPECT_NEAR(0.0, std::remainder(c.col * 256 * lon_px - v, 360.0), 1e-9);
  }
}

// The polar inverse is the rotation PROJ gives for a pole moved onto the
// equator at longitude 0 (ob_tran), checked with cs2cs; on the rotated
// equator (u = 0) the longitude is 90 or -90 by the side of v.
TEST(CacGeometry, PolarInverseAgreesWithProj) {
  // The pairs are stored as {v, u} because cs2cs takes the longitude-like coordinate first.
  std::vector<std::array<double, 2>> rotated;  // {v, u}
  for (double u : {-80.0, -45.5, -10.0, 3.25, 30.0, 71.0})
    for (double v : {10.0, -80.0, -20.0, 60.0, 100.0, 150.0, 200.0, 260.0})
      rotated.push_back({v, u});
  const std::vector<std::array<double, 2>> geo =
      projoracle::cs2cs("+proj=ob_tran +o_proj=longlat +o_lon_p=180 +o_lat_p=0 +lon_0=180 +R=1",
                        "+proj=longlat +R=1", rotated);
  ASSERT_EQ(rotated.size(), geo.size());
  for (size_t i = 0; i < rotated.size(); ++i) {
    const double v = rotated[i][0], u = rotated[i][1];
    SCOPED_TRACE(std::to_string(u) + " " + std::to_string(v));
    double lat, lon;
    // v above 90 is passed as zone 4, otherwise as zone 0.
    cac_polar_inverse(u, v, v > 90 ? 4 : 0, &lat, &lon);
    EXPECT_NEAR(geo[i][1], lat, 1e-9);
    // Longitudes are compared modulo 360, since 180 and -180 name the same meridian, but the
    // inverse must still keep them in [-180, 180).
    EXPECT_NEAR(0.0, std::remainder(geo[i][0] - lon, 360.0), 1e-9);
    EXPECT_GE(lon, -180.0);
    EXPECT_LT(lon, 180.0);
  }
  const struct {
    double u, v;
    int32_t zone;
    double lat, lon;
  } equator[] = {{0, 0, 0, -90, 90},  {0, -30, 0, -60, -90}, {0, 30, 0, -60, 90},
                 {0, 150, 4, 60, 90}, {0, 210, 4, 60, -90},  {0, -150, 4, 60, -90}};
  // On u = 0 the zone decides the sign of the latitude: zone 0 gives southern and zone 4 northern
  // latitudes. The longitude must be exactly 90 or -90.
  for (const auto& c : equator) {
    double lat, lon;
    cac_polar_inverse(c.u, c.v, c.zone, &lat, &lon);
    EXPECT_NEAR(c.lat, lat, 1e-9) << c.v;
    EXPECT_EQ(c.lon, lon) << c.v;
  }
}

// Sign/degrees/minutes/seconds texts and the angle codes of coverage
// bounds.
TEST(CacGeometry, DmsTextsAndAngleCodes) {
  // Each text has a fixed length: a sign, the degree digits and seven more characters. So
  // '+453015.0' is one short, and a ten-character latitude read with three degree digits is
  // refused. Minutes and seconds must be below 60, and degrees may not pass 90 or 180.
  const struct {
    const char* text;
    int32_t digits;
    bool ok;
    double degrees;
  } texts[] = {
      {"+453015.00", 2, true, 45 + 30 / 60.0 + 15 / 3600.0},
      {"-1230715.50", 3, true, -(123 + 7 / 60.0 + 15.5 / 3600.0)},
      {"-0000030.0", 2, true, -30 / 3600.0},
      {"+900000000", 2, true, 90},
      {"+1800000.00", 3, true, 180},
      {"+900000.01", 2, false, 0},   // beyond 90
      {"+1800000.01", 3, false, 0},  // beyond 180
      {"+456000.00", 2, false, 0},   // 60 minutes
      {"+453060.00", 2, false, 0},   // 60 seconds
      {"+4530 5.00", 2, false, 0},
      {"N453015.00", 2, false, 0},
      {"+453015.0", 2, false, 0},   // short
      {"+453015.00", 3, false, 0},  // a latitude read as a longitude
      {"+45301.1.0", 2, false, 0},
      {"+4530nan00", 2, false, 0},
  };
  for (const auto& c : texts) {
    double degrees = -999;
    // For example, '+453015.00' gives 45 + 30/60 + 15/3600 ≈ 45.5041667 degrees.
    EXPECT_EQ(c.ok, cac_read_dms(c.text, c.digits, &degrees)) << c.text;
    if (c.ok) {
      EXPECT_NEAR(c.degrees, degrees, 1e-12) << c.text;
    }
  }
  // Codes scale degrees by 2^31 / 180 and round to nearest. 90 gives 2^30, 0.3 gives 3579139.4 →
  // 3579139, and -12.5 gives -149130808.9 → -149130809. +180 would be 2^31, so it is held at
  // INT32_MAX.
  const struct {
    double degrees;
    bool ok;
    int32_t code;
  } codes[] = {{0, true, 0},           {90, true, 1073741824}, {-180, true, INT32_MIN},
               {180, true, INT32_MAX}, {0.3, true, 3579139},   {-12.5, true, -149130809},
               {180.5, false, 0},      {NAN, false, 0}};
  for (const auto& c : codes) {
    // 7 is a sentinel; codes are compared only where the call succeeds.
    int32_t code = 7;
    EXPECT_EQ(c.ok, cac_angle_code(c.degrees, &code)) << c.degrees;
    if (c.ok) {
      EXPECT_EQ(c.code, code) << c.degrees;
    }
  }
  // A code read back as a coverage bound gives its degrees to within half
  // a unit.
  for (const auto& c : texts) {
    double degrees = 0;
    int32_t code = 0;
    if (!c.ok) continue;
    ASSERT_TRUE(cac_read_dms(c.text, c.digits, &degrees));
    ASSERT_TRUE(cac_angle_code(degrees, &code));
    // Reading a code back as code × CAC_BOUND_UNIT must land within one unit of the degrees it
    // came from.
    EXPECT_NEAR(degrees, code * CAC_BOUND_UNIT, CAC_BOUND_UNIT) << c.text;
  }
}

TEST(CacSegment, PixelsFromCodebookAndIndexes) {
  // The 1024 codebook bytes hold 256 entries of four pixels, and each index byte names one entry
  // at offset index × 4. The multipliers 7 and 13 make a wrong lookup visible.
  std::vector<uint8_t> codebook(1024), indexes(16384);
  for (int i = 0; i < 1024; ++i) codebook[i] = static_cast<uint8_t>(i * 7 + 3);
  for (int i = 0; i < 16384; ++i) indexes[i] = static_cast<uint8_t>(i * 13 + 5);
  const uint8_t* cb = codebook.data();
  const uint8_t* ix = indexes.data();
  // In every case here, the byte within an entry is 2 × (row mod 2) + (col mod 2).
  EXPECT_EQ(cb[ix[0] * 4 + 0], cac_pixel(0, 0, cb, ix));
  EXPECT_EQ(cb[ix[1] * 4 + 3], cac_pixel(1, 3, cb, ix));
  EXPECT_EQ(cb[ix[16383] * 4 + 3], cac_pixel(255, 255, cb, ix));
  EXPECT_EQ(cb[ix[2] * 4 + 2], cac_pixel(3, 0, cb, ix));  // lower-left quadrant, its lower row
  EXPECT_EQ(cb[ix[256 + 4] * 4 + 1], cac_pixel(4, 5, cb, ix));  // block (1, 1)

  // Positions counted from the southern edge, truncated after + 0.5.
  std::string out = arctest::capture_stdout([&] {
    // cac_inten takes the column first, then a row counted from the south. 255.4 + 0.5 truncates
    // to column 255, and 0.2 + 0.5 to southern row 0, which is pixel row 255. Truncation goes
    // toward zero, so -0.6 + 0.5 = -0.1 still gives column 0.
    EXPECT_EQ(cac_pixel(255, 255, cb, ix), cac_inten(255.4, 0.2, cb, ix));
    EXPECT_EQ(cac_pixel(255, 0, cb, ix), cac_inten(-0.6, 0.0, cb, ix));
  });
  EXPECT_EQ("", out);
  // -1.6 + 0.5 = -1.1 truncates to -1, outside the segment, so the call prints the coordinates and
  // returns 0.
  out = arctest::capture_stdout([&] { EXPECT_EQ(0, cac_inten(-1.6, 0.0, cb, ix)); });
  EXPECT_EQ("\ncac_inten \nx1=-1, y1=255,\nNc=256,Nr=256\n", out);
  // 255.5 + 0.5 = 256 rows from the south, which is row 255 - 256 = -1.
  out = arctest::capture_stdout([&] { EXPECT_EQ(0, cac_inten(0.0, 255.5, cb, ix)); });
  EXPECT_NE(std::string::npos, out.find("x1=0, y1=-1,")) << out;
  // An overflowing or NaN position is reported as -1 on both axes.
  out = arctest::capture_stdout([&] { EXPECT_EQ(0, cac_inten(1e300, NAN, cb, ix)); });
  EXPECT_NE(std::string::npos, out.find("x1=-1, y1=-1,")) << out;
}

// Each test gets its own scratch folder, a zeroed info and out for the last captured output.
struct CacDisc : ::testing::Test {
  std::string dir = testutil::make_temp_dir("cacdisc");
  cac_cd_info info{};
  std::string out;
  // Runs the identification and coverage check on root and captures anything it prints into out.
  int16_t check(const std::string& root) {
    FILE_SPEC spec = root_spec(root);
    int16_t result = 0;
    out = arctest::capture_stdout([&] { result = cac_check_cd(&spec, &info); });
    return result;
  }
  // Writes a disc of one PA of zone 2 over `bounds` with its segments,
  // reads it and makes the PA's directory current.
  void enter_one_pa(const cacw::Box& bounds, int salt) {
    // Only the first PA, in zone 2, is kept, and its segment files are written with the given
    // salt.
    cacw::Disc disc = two_pa_disc();
    disc.pas.resize(1);
    disc.pas[0].bounds = bounds;
    disc.pas[0].segments = true;
    disc.pas[0].salt = salt;
    ASSERT_TRUE(cacw::write_disc(dir, disc, nullptr));
    // ASSERTs in this void helper end only the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_EQ(1, check(dir)) << out;
    // pa_current picks the PA that cac_enter_pa and the segment calls work in. The text passed to
    // cac_enter_pa shows up in its directory-change error.
    info.zone = 2;
    info.pa_current = 0;
    FILE_SPEC spec = root_spec(dir);
    ASSERT_EQ(1, cac_enter_pa(&spec, &info, "open segment"));
  }
};

TEST_F(CacDisc, ReadsIdentificationCoverageAndPalette) {
  cacw::Disc disc = two_pa_disc();
  ASSERT_TRUE(cacw::write_disc(dir, disc, nullptr));
  // CD-ROM copies may carry ISO 9660 version suffixes.
  ASSERT_EQ(0,
            std::rename((dir + "/ID/CD_COVRG.DAT").c_str(), (dir + "/ID/CD_COVRG.DAT;1").c_str()));
  // The reader must find the coverage file under its suffixed name.
  ASSERT_EQ(1, check(dir)) << out;
  EXPECT_EQ("", out);
  EXPECT_STREQ("CD-1995-A-MAP3-00007", info.cd_id);
  EXPECT_EQ(3, info.scale);
  ASSERT_EQ(2, info.pa_count);
  EXPECT_STREQ("PA011202", info.pa_name[0]);
  EXPECT_STREQ("PA012201", info.pa_name[1]);
  EXPECT_EQ(2, info.pa_zone[0]);
  EXPECT_EQ(3, info.pa_zone[1]);
  // The tolerance is one coverage bound unit, 180 / 2^31 degrees.
  const double unit = 180.0 / 2147483648.0;
  EXPECT_NEAR(-12.5, info.pa_bounds[0][CAC_WEST], unit);
  EXPECT_NEAR(20.75, info.pa_bounds[0][CAC_EAST], unit);
  EXPECT_NEAR(-0.75, info.pa_bounds[0][CAC_SOUTH], unit);
  EXPECT_NEAR(51.0, info.pa_bounds[1][CAC_NORTH], unit);

  // 0xAA marks bytes that were not written. The palette holds 0 at byte 0, then 256 reds, greens
  // and blues starting at bytes 1, 257 and 513.
  std::vector<uint8_t> palette(SZ_CAC_PALETTE, 0xAA);
  info.pa_current = 1;
  FILE_SPEC spec = root_spec(dir);
  ASSERT_EQ(1, cac_read_palette(&spec, &info, palette.data()));
  EXPECT_EQ(0, palette[0]);
  for (int i = 0; i < 256; ++i) {
    const std::array<int, 3> c = cacw::palette_colour(i);
    ASSERT_EQ(c[0], palette[1 + i]) << i;
    ASSERT_EQ(c[1], palette[257 + i]) << i;
    ASSERT_EQ(c[2], palette[513 + i]) << i;
  }
}

// The built-in table decides the zones of the discs it lists; their
// coverage files are read without zone bytes. Only the low byte of the
// count counts.
TEST_F(CacDisc, ZonesOfListedDiscsAndTheCountsLowByte) {
  cacw::Disc disc = two_pa_disc();
  // This identifier is on the built-in table, so the zones come from there: 4, 0, 0 instead of the
  // PAs' own 2 and 3.
  disc.cd_id = "CD-1991-A-MAP3-10004";
  disc.write_zone_bytes = false;
  disc.pas.push_back(disc.pas[0]);
  disc.pas[2].name = "PA3";
  ASSERT_TRUE(cacw::write_disc(dir, disc, nullptr));
  std::vector<uint8_t> bytes = cacw::coverage_bytes(disc);
  bytes[0] = 1;  // 01 03: three PAs
  testutil::write_file(dir + "/ID/CD_COVRG.DAT", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(1, check(dir)) << out;
  ASSERT_EQ(3, info.pa_count);
  EXPECT_EQ(4, info.pa_zone[0]);
  EXPECT_EQ(0, info.pa_zone[1]);
  EXPECT_EQ(0, info.pa_zone[2]);
  EXPECT_STREQ("PA3", info.pa_name[2]);
}

// Damaged and hostile identification and coverage files: a message and a
// failed check, never a read beyond the record.
TEST_F(CacDisc, DamagedFilesAreRefusedWithAMessage) {
  const cacw::Disc disc = two_pa_disc();
  // The file holds a 2-byte count, then 24 bytes per PA (an 8-byte name and 16 bytes of bounds,
  // going by the cut offsets), then one zone byte per PA at the end.
  const std::vector<uint8_t> good = cacw::coverage_bytes(disc);
  // The good file with bytes changed: {offset, value} pairs.
  auto with = [&](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
    std::vector<uint8_t> bytes = good;
    for (const auto& c : changes) bytes[c.first] = c.second;
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string covrg(good.begin(), good.end());
  // Count 6 plus 100 extra bytes makes 2 + 6 × 24 + 6 = 152 bytes, exactly enough for six records.
  // The refusal therefore comes from the count, not from a short read.
  std::string six = covrg;
  six[1] = 6;
  for (int k = 0; k < 4 * 24 + 4; ++k) six += '\x01';
  // good.size() - 1 is the second PA's zone byte and good.size() - 2 the first's; bytes 2 to 9 are
  // the first PA's name.
  const struct {
    const char* what;
    std::string cd_id;
    std::string coverage;
    std::vector<const char*> messages;
  } cases[] = {
      {"short identifier",
       "CD-1995-A-",
       covrg,
       {"Error reading cd_id.dat", "Could not read CAC CD ID",
        "/id/cd_id.dat: shorter than 20 bytes"}},
      {"not a map disc", "CD-1995-A-DEM3-00007", covrg, {"Not a proper CAC CDROM"}},
      {"scale letter", "CD-1995-A-MAPX-00007", covrg, {"no map scale digit 0 to 5"}},
      {"scale 7", "CD-1995-A-MAP7-00007", covrg, {"no map scale digit 0 to 5"}},
      {"six PAs", disc.cd_id, six, {"lists 6 PAs", "Could not read CAC CD coverage"}},
      {"zone 5",
       disc.cd_id,
       with({{good.size() - 1, 5}}),
       {"has zone 5", "Could not read CAC CD coverage"}},
      {"zone 255", disc.cd_id, with({{good.size() - 2, 255}}), {"has zone 255"}},
      {"no count",
       disc.cd_id,
       covrg.substr(0, 1),
       {"Error reading Numer of PAs from cd_covrg.dat..."}},
      {"cut in a name",
       disc.cd_id,
       covrg.substr(0, 2 + 24 + 4),
       {"Error reading  PA name from CD_COVRG.DAT file"}},
      {"cut in bounds",
       disc.cd_id,
       covrg.substr(0, 2 + 24 + 8 + 5),
       {"Error reading  SI from CD_COVRG.DAT file..."}},
      {"no zones", disc.cd_id, covrg.substr(0, 2 + 48 + 1), {"Error reading the PA zones"}},
      {"name leading out",
       disc.cd_id,
       with({{2, '.'}, {3, '.'}, {4, 0}}),
       {"no usable directory name"}},
      {"name with a slash", disc.cd_id, with({{4, '/'}}), {"no usable directory name"}},
      {"empty name", disc.cd_id, with({{2, 0}}), {"no usable directory name"}},
  };
  ASSERT_TRUE(cacw::write_disc(dir, disc, nullptr));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::write_file(dir + "/ID/CD_ID.DAT", c.cd_id);
    testutil::write_file(dir + "/ID/CD_COVRG.DAT", c.coverage);
    // Reset so fields from the previous case cannot satisfy this one. pa_count must stay within
    // CAC_MAX_PA even when the check fails.
    info = cac_cd_info{};
    EXPECT_EQ(0, check(dir));
    for (const char* m : c.messages) EXPECT_NE(std::string::npos, out.find(m)) << out;
    EXPECT_LE(info.pa_count, CAC_MAX_PA);
  }
  // No identification directory at all.
  EXPECT_EQ(0, check(dir + "/MAP3"));
  EXPECT_EQ("\nError changing directories. id\n\nCould not read CAC CD ID\n\n  " + dir +
                "/MAP3/id: No such file or directory\n",
            out);
}

// Segment files: absent (no message), present but not a regular file or
// short (a message and a failure); a short palette fails too.
TEST_F(CacDisc, SegmentAndPaletteFilesThatCannotBeRead) {
  ASSERT_NO_FATAL_FAILURE(enter_one_pa({0, 0.1, 0, 0.1}, 0));
  FILE_SPEC spec = root_spec(dir);
  FILE* file = nullptr;
  // Segments outside the written area have no file and are reported absent without a message.
  EXPECT_EQ(CAC_SEGMENT_ABSENT, cac_open_segment(&info, 5, 5, &file));
  EXPECT_EQ(CAC_SEGMENT_ABSENT, cac_open_segment(&info, -7, 0, &file));
  ASSERT_EQ(CAC_SEGMENT_OPEN, cac_open_segment(&info, 0, 0, &file));
  std::vector<uint8_t> codebook(1024), indexes(16384);
  // A full segment is 1024 codebook bytes followed by 16384 index bytes.
  EXPECT_EQ(1, read_compressed_segment(file, codebook.data(), indexes.data()));

  const std::string pa = dir + "/MAP3/PA011202/";
  const std::string seg = pa + cacw::segment_path(0, 0, 2, 3);
  const std::string bytes = testutil::read_file(seg);
  // 1000 bytes cuts into the codebook, and 1024 + 16383 leaves the index block one byte short;
  // each gives its own message.
  for (size_t keep : {size_t(1000), size_t(1024 + 16383)}) {
    testutil::write_file(seg, bytes.substr(0, keep));
    ASSERT_EQ(CAC_SEGMENT_OPEN, cac_open_segment(&info, 0, 0, &file));
    out = arctest::capture_stdout(
        [&] { EXPECT_EQ(0, read_compressed_segment(file, codebook.data(), indexes.data())); });
    EXPECT_EQ(
        keep < 1024 ? "\nError reading segment codebook\n" : "\nError reading compressed segment\n",
        out);
  }
  std::remove(seg.c_str());
  // A directory in place of the segment file is an error with a message, unlike an absent file.
  ASSERT_EQ(0, mkdir(seg.c_str(), 0777));
  out = arctest::capture_stdout(
      [&] { EXPECT_EQ(CAC_SEGMENT_ERROR, cac_open_segment(&info, 0, 0, &file)); });
  EXPECT_NE(std::string::npos, out.find("is not a regular file")) << out;

  // 2047 bytes is too short, and the palette buffer must keep its 0xAA.
  testutil::write_file(pa + "PALETTE.DAT", std::string(2047, 'p'));
  std::vector<uint8_t> palette(SZ_CAC_PALETTE, 0xAA);
  out = arctest::capture_stdout(
      [&] { EXPECT_EQ(0, cac_read_palette(&spec, &info, palette.data())); });
  EXPECT_EQ("\nError reading palette file...\n", out);
  EXPECT_EQ(0xAA, palette[1]);
  // Only one PA was read, so PA index 3 has no directory to enter.
  info.pa_current = 3;  // beyond the PAs read
  out = arctest::capture_stdout(
      [&] { EXPECT_EQ(0, cac_read_palette(&spec, &info, palette.data())); });
  EXPECT_EQ("\nError changing directories.(palette read) \n", out);
}

// A whole segment read and expanded from a disc of the writer holds the
// writer's pixels, northern row first; a segment without a file or one
// that cannot be read leaves the image untouched.
TEST_F(CacDisc, ExpandedSegmentsHoldTheWritersPixels) {
  // Salt 5 makes formula_pixel's values specific to this disc. Bounds of ±0.3 degree take in
  // segments (0, 0) and (-1, -2).
  ASSERT_NO_FATAL_FAILURE(enter_one_pa({-0.3, 0.3, -0.3, 0.3}, 5));
  const FILE_SPEC spec = root_spec(dir);
  std::vector<uint8_t> image(256 * 256);
  for (const auto& seg : {std::pair<int32_t, int32_t>{0, 0}, {-1, -2}}) {
    ASSERT_EQ(CAC_SEGMENT_OPEN,
              cac_expand_segment(&spec, &info, seg.first, seg.second, image.data()));
    int differ = 0;
    for (int row = 0; row < 256; ++row)
      for (int col = 0; col < 256; ++col)
        differ +=
            image[row * 256 + col] != cacw::formula_pixel(int64_t(seg.first) * 256 + 255 - row,
                                                          int64_t(seg.second) * 256 + col, 5);
    EXPECT_EQ(0, differ) << seg.first << " " << seg.second;
  }

  const std::string seg = dir + "/MAP3/PA011202/" + cacw::segment_path(0, 0, 2, 3);
  // Segment (0, 0) is cut to the codebook plus 100 index bytes so that reading it fails.
  testutil::write_file(seg, testutil::read_file(seg).substr(0, 1024 + 100));
  const std::vector<uint8_t> before = image;
  const struct {
    int32_t row, col, pa;
    int result;
    const char* said;
  } cases[] = {
      {5, 5, 0, CAC_SEGMENT_ABSENT, ""},
      {0, 0, 0, CAC_SEGMENT_ERROR,
       "\nError reading compressed segment\n\nError reading codebook and compressed segment 0 "
       "0\n"},
      {-1, -2, 3, CAC_SEGMENT_ERROR, "\nError changing directories.(open segment \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    info.pa_current = c.pa;
    out = arctest::capture_stdout(
        [&] { EXPECT_EQ(c.result, cac_expand_segment(&spec, &info, c.row, c.col, image.data())); });
    EXPECT_EQ(c.said, out);
    // Failed and absent segments leave every image byte as it was.
    EXPECT_TRUE(image == before);
  }
}

// The root is the parent of the id directory, found in any letter case, with or without a trailing
// slash. A bare 'id' gives '.' and '/id' gives '/'.
TEST(CacDiscRoot, ParentOfTheIdDirectory) {
  const std::string dir = testutil::make_temp_dir("cacroot");
  ASSERT_EQ(0, mkdir((dir + "/disc").c_str(), 0777));
  ASSERT_EQ(0, mkdir((dir + "/disc/ID").c_str(), 0777));
  const struct {
    std::string in, root;
  } cases[] = {
      {dir + "/disc/id", dir + "/disc"},  // found in its letter case
      {dir + "/disc/ID/", dir + "/disc"},
      {"/id", "/"},
      {"id", "."},
  };
  for (const auto& c : cases) {
    FILE_SPEC in = root_spec(c.in), root{};
    ASSERT_EQ(1, cac_disc_root(&in, &root));
    EXPECT_EQ(c.root, root.dir.path) << c.in;
  }
}

}  // namespace
