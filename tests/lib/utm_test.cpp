// Transverse Mercator / UTM against PROJ (cs2cs) tables, and the UTM text
// front end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/geodesy.h"
#include "reference.h"

using reference::DEG;
using reference::num;
using reference::WGS84_A;
using reference::WGS84_RF;

namespace {
// Slightly smaller than DEG. Three of it is the longitude that the forward edge case below treats
// as zone 31's central meridian, where northing and easting come out exact.
const double DEG_3_14159 = 0.017453277777777776;
}

// Each row holds the zone, then latitude and longitude in degrees, then northing and easting in
// metres. Both must agree with cs2cs to within 1 mm.
TEST(Utm, ForwardMatchesCs2csAboutTheLibraryCentralMeridian) {
  auto rows = reference::load("utm_forward.csv");
  // A missing table loads as zero rows, so this size check keeps the loop from passing without
  // testing anything.
  ASSERT_GT(rows.size(), 900u);
  for (const auto& r : rows) {
    int32_t zone = 0;
    double n, e;
    geo_to_utm(WGS84_A, WGS84_RF, num(r[1]) * DEG, num(r[2]) * DEG, &zone, &n, &e, 0);
    // The trace is scoped to the loop body, so it labels only this row's expectations.
    SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2]);
    EXPECT_EQ(zone, std::stoi(r[0]));
    EXPECT_NEAR(n, num(r[3]), 0.001);
    EXPECT_NEAR(e, num(r[4]), 0.001);
  }
}

// Each row holds the zone, a hemisphere flag, northing, easting and the expected latitude and
// longitude in degrees. 1e-8 degree is about a millimetre of latitude.
TEST(Utm, InverseMatchesCs2cs) {
  auto rows = reference::load("utm_inverse.csv");
  ASSERT_GT(rows.size(), 600u);
  for (const auto& r : rows) {
    double n = num(r[2]);
    if (r[1] == "1") n = -n;  // southern grid positions are negative northings
    double lat, lon;
    // utmtgp takes the zone, then the northing before the easting, and returns radians, hence the
    // division by DEG below.
    utmtgp(WGS84_A, WGS84_RF, &lat, &lon, std::stoi(r[0]), n, num(r[3]));
    SCOPED_TRACE(r[0] + " " + r[2] + " " + r[3]);
    EXPECT_NEAR(lat / DEG, num(r[4]), 1e-8);
    EXPECT_NEAR(lon / DEG, num(r[5]), 1e-8);
  }
}

TEST(Utm, ForwardEdgeCases) {
  int32_t zone = 0;
  double n, e;
  geo_to_utm(WGS84_A, WGS84_RF, 45 * DEG, 15 * DEG, &zone, &n, &e, 0);
  EXPECT_EQ(zone, 33);
  EXPECT_NEAR(n, 4982950.400, 0.0005);
  // The easting is about 1 m east of 500000, so the forward puts zone 33's central meridian
  // slightly west of 15 degrees.
  EXPECT_NEAR(e, 500000.999, 0.0005);

  // On zone 31's central meridian: delta lambda underflows and is recorded.
  int32_t before = coord_error.count;
  geo_to_utm(WGS84_A, WGS84_RF, 0.0, 3 * DEG_3_14159, &zone, &n, &e, 0);
  EXPECT_EQ(zone, 31);
  EXPECT_EQ(n, 0.0);
  EXPECT_EQ(e, 500000.0);
  // The underflow adds one record to coord_error, yet zone, northing and easting are still
  // written.
  EXPECT_EQ(coord_error.count, before + 1);

  // -180 degrees falls in zone 1 and +180 in zone 60, not in a zone 61; 185 degrees is also held
  // at 60.
  geo_to_utm(WGS84_A, WGS84_RF, 10 * DEG, -180 * DEG, &zone, &n, &e, 0);
  EXPECT_EQ(zone, 1);
  geo_to_utm(WGS84_A, WGS84_RF, 10 * DEG, 180 * DEG, &zone, &n, &e, 0);
  EXPECT_EQ(zone, 60);
  geo_to_utm(WGS84_A, WGS84_RF, 10 * DEG, 185 * DEG, &zone, &n, &e, 0);
  EXPECT_EQ(zone, 60);

  // A tenth of a degree south of the equator is about 11 km. The southern false northing of
  // 10,000,000 minus that distance lies between the two bounds.
  geo_to_utm(WGS84_A, WGS84_RF, -0.1 * DEG, 15 * DEG, &zone, &n, &e, 0);
  EXPECT_LT(n, 10000000.0);
  EXPECT_GT(n, 9980000.0);

  // geo_to_utm_zone limits the zone unless it is given.
  double n1, e1;
  zone = 0;
  geo_to_utm_zone(WGS84_A, WGS84_RF, 10 * DEG, -177 * DEG, &zone, &n, &e, 0);
  EXPECT_EQ(zone, 1);
  zone = 0;
  // With 1 as the last argument, the zone 0 passed in is kept and the point is projected in it
  // rather than in zone 1.
  geo_to_utm_zone(WGS84_A, WGS84_RF, 10 * DEG, -177 * DEG, &zone, &n1, &e1, 1);
  EXPECT_EQ(zone, 0);
  EXPECT_GT(e1, e);  // projected about -183 degrees: 6 degrees east of it
  zone = 33;
  geo_to_utm_zone(WGS84_A, WGS84_RF, 45 * DEG, 9 * DEG, &zone, &n, &e, 0);
  EXPECT_EQ(zone, 33);  // never chosen from the longitude
}

// 0.999 m at latitude 45 is about 0.999 / (111320 × cos 45°) ≈ 1.27e-5 degree. The inverse
// therefore puts zone 33's central meridian at 15 and returns 15.0000127, not the 15 given to the
// forward.
TEST(Utm, InverseOfTheForwardExample) {
  double lat, lon;
  utmtgp(WGS84_A, WGS84_RF, &lat, &lon, 33, 4982950.400, 500000.999);
  EXPECT_NEAR(lat / DEG, 45.0, 1e-7);
  EXPECT_NEAR(lon / DEG, 15.0000127, 1e-7);
}

// decodeUTM returns degrees, unlike utmtgp. The zone letter picks the hemisphere in either letter
// case, and blanks around a number are accepted.
TEST(Utm, DecodeUtmTexts) {
  struct {
    const char *n, *e, *zone;
    int result;
    double lat, lon;
  } cases[] = {
      {"5000000", "600000", "33S", 1, -45.146393, 16.272033},
      {"5000000", "600000", "33N", 1, 45.146393, 16.272033},
      {"5000000", "600000", "33s", 1, -45.146393, 16.272033},
      {" 5000000 ", "600000", "33N", 1, 45.146393, 16.272033},
      // Easting on the central meridian: underflow recorded, outputs written.
      {"5000000", "500000", "33N", 0, 45.153477, 15.0},
  };
  for (const auto& c : cases) {
    double lat = 0, lon = 0;
    SCOPED_TRACE(std::string(c.n) + " " + c.e + " " + c.zone);
    // A result of 1 is success. A result of 0 with the outputs still written marks the recorded
    // central-meridian underflow.
    EXPECT_EQ(decodeUTM(WGS84_A, WGS84_RF, c.n, c.e, c.zone, &lat, &lon), c.result);
    EXPECT_NEAR(lat, c.lat, 1e-6);
    EXPECT_NEAR(lon, c.lon, 1e-6);
  }
  // Zone 0 goes to the UPS inverse.
  double lat = 0, lon = 0;
  // With zone 0, the N or S letter picks the pole of the UPS inverse, giving latitudes poleward of
  // 84 degrees.
  EXPECT_EQ(decodeUTM(WGS84_A, WGS84_RF, "1500000", "2100000", "0N", &lat, &lon), 1);
  EXPECT_GT(lat, 84.0);
  EXPECT_EQ(decodeUTM(WGS84_A, WGS84_RF, "1500000", "2100000", "0S", &lat, &lon), 1);
  EXPECT_LT(lat, -84.0);
}

// Texts that do not read fail, record the reason and leave the outputs alone
// (a one-character zone text used to read as zone 0, the UPS inverse).
TEST(Utm, DecodeUtmRefusesBadTexts) {
  struct {
    const char *n, *e, *zone;
  } cases[] = {
      {"5000000", "600000", "S"},    {"5000000", "600000", "3"},   {"5000000", "600000", ""},
      {"5000000", "600000", "61N"},  {"5000000", "600000", "33X"}, {"5000000", "600000", "3a3N"},
      {"5OOOOOO", "600000", "33N"},  {"5000000", "", "33N"},       {"5000000", "6e", "33N"},
      {"5000000", "600000", "100N"},
  };
  for (const auto& c : cases) {
    // The outputs start at 99, so any write by a refused call would show.
    double lat = 99, lon = 99;
    // Each refusal must add exactly one record to coord_error.
    int32_t before = coord_error.count;
    SCOPED_TRACE(std::string(c.n) + "|" + c.e + "|" + c.zone);
    EXPECT_EQ(decodeUTM(WGS84_A, WGS84_RF, c.n, c.e, c.zone, &lat, &lon), 0);
    EXPECT_EQ(lat, 99);
    EXPECT_EQ(lon, 99);
    EXPECT_EQ(coord_error.count, before + 1);
    EXPECT_EQ(coord_error.error_class, 1280);
    EXPECT_STREQ(coord_error.file, "gridlib");
  }
  double lat = 99, lon = 99;
  // A null text is refused as well, and its own message is checked.
  EXPECT_EQ(decodeUTM(WGS84_A, WGS84_RF, nullptr, "1", "33N", &lat, &lon), 0);
  EXPECT_STREQ(coord_error.message, "NULL specifications encountered\n");
}

TEST(Utm, SmallGridRoutines) {
  // Truncation goes toward zero. trunc_long saturates at INT32_MAX and maps NaN to 0.
  EXPECT_EQ(trunc_double(-2.7), -2.0);
  EXPECT_EQ(trunc_long(2.7), 2);
  EXPECT_EQ(trunc_long(1e12), INT32_MAX);
  EXPECT_EQ(trunc_long(NAN), 0);
  // Halves round away from zero on both sides.
  EXPECT_EQ(round_double(2.5), 3.0);
  EXPECT_EQ(round_double(-2.5), -3.0);
  EXPECT_EQ(round_long(-0.4), 0);
  // The remainder keeps the dividend's sign, as C's % does. A zero divisor gives 0, and so does
  // INT32_MIN by -1, whose quotient does not fit in int32_t.
  EXPECT_EQ(mod_or_zero(-7, 3), -1);
  EXPECT_EQ(mod_or_zero(7, 0), 0);
  EXPECT_EQ(mod_or_zero(INT32_MIN, -1), 0);
  // A byte with its high bit set reads as 0xe9, not as a negative char value.
  EXPECT_EQ(char_code('\xe9'), 0xe9);
  // Trailing blanks are ignored. Otherwise a shorter text sorts first, and the results are -1, 0
  // or 1.
  EXPECT_EQ(blank_compare("AB", 2, "AB  ", 4), 0);
  EXPECT_EQ(blank_compare("AB", 2, "ABC", 3), -1);
  EXPECT_EQ(blank_compare("AC", 2, "AB", 2), 1);
  // The '#' at index 5 shows that no byte, not even a terminator, is written past the given
  // length.
  char buf[6] = {'x', 'x', 'x', 'x', 'x', '#'};
  blank_copy(buf, 5, "abc", 3);
  EXPECT_EQ(std::string(buf, 6), "abc  #");
  // A length of 2 writes only "ab", which already stood there, so the buffer does not change.
  blank_copy(buf, 2, "abc", 3);
  EXPECT_EQ(std::string(buf, 6), "abc  #");
}
