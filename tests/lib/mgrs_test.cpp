// UPS and MGRS against GeographicLib (GeoConvert) and PROJ (cs2cs) tables,
// the square lettering, and the MGRS text readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "lib/geodesy.h"
#include "reference.h"

using reference::DEG;
using reference::num;
using reference::WGS84_A;
using reference::WGS84_RF;

namespace {

const double DEG_3_14159 = 0.017453277777777776;

std::string trimmed(const char* text) {
  std::string s(text);
  size_t a = s.find_first_not_of(' ');
  size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

TEST(Ups, InverseMatchesCs2cs) {
  auto rows = reference::load("ups.csv");
  ASSERT_EQ(rows.size(), 80u);
  for (const auto& r : rows) {
    double n = num(r[3]);
    if (r[0] == "1") n = -n;
    double lat, lon;
    upstgp(WGS84_A, WGS84_RF, &lat, &lon, n, num(r[4]));
    double k = std::cos(num(r[1]) * DEG);
    SCOPED_TRACE(r[1] + " " + r[2]);
    EXPECT_NEAR(lat / DEG, num(r[1]), 1e-9);  // 0.1 mm
    double dlon = std::remainder(lon / DEG - num(r[2]), 360.0);
    EXPECT_LT(std::fabs(dlon) * k * 111000.0, 0.001);
  }
}

// The forward takes pi as 3.14159 in tan(pi/4 - phi/2): it equals the exact
// forward at a latitude shifted by (pi - 3.14159)/2.
TEST(Ups, ForwardDiffersOnlyByItsPi) {
  for (const auto& r : reference::load("ups.csv")) {
    double n, e;
    ups_forward(WGS84_A, WGS84_RF, num(r[1]) * DEG, num(r[2]) * DEG, &n, &e);
    SCOPED_TRACE(r[1] + " " + r[2]);
    EXPECT_NEAR(n, num(r[5]), 0.005);
    EXPECT_NEAR(e, num(r[6]), 0.005);
    EXPECT_GT(std::hypot(n - num(r[3]), e - num(r[4])), 1.0);
  }
}

TEST(Ups, PoleItself) {
  double lat, lon;
  upstgp(WGS84_A, WGS84_RF, &lat, &lon, 2000000.0, 2000000.0);
  EXPECT_NEAR(lat / DEG, 90.0, 1e-12);
  EXPECT_NEAR(lon, 3.14159265358979, 1e-12);
  upstgp(WGS84_A, WGS84_RF, &lat, &lon, -2000000.0, 2000000.0);
  EXPECT_NEAR(lat / DEG, -90.0, 1e-12);
  EXPECT_EQ(lon, 0.0);
}

TEST(Mgrs, TextsOfRoundedGridNumbersMatchGeoConvert) {
  auto rows = reference::load("mgrs.csv");
  ASSERT_GT(rows.size(), 480u);
  for (const auto& r : rows) {
    int32_t zone = std::stoi(r[2]);
    int16_t kind = zone != 0 ? 1 : (r[3] == "1" ? 3 : 2);
    char text[MGRS_TEXT_SIZE], zone_text[MGRS_ZONE_TEXT_SIZE];
    SCOPED_TRACE(r[0] + " " + r[1] + " " + r[6]);
    ASSERT_EQ(grid_to_mgrs(kind, WGS84_A, WGS84_RF, num(r[0]) * DEG, zone, num(r[4]), num(r[5]),
                           text, zone_text, 0, 0),
              1);
    EXPECT_EQ(strlen(text), 16u);
    EXPECT_EQ(text[15], ' ');
    EXPECT_EQ(trimmed(text), r[6]);
    if (zone == 0) {
      EXPECT_EQ(std::string(text, 2), "  ");
      EXPECT_STREQ(zone_text, r[3] == "1" ? "SP" : "NP");
    } else {
      EXPECT_EQ(std::string(zone_text), r[6].substr(0, 2));
    }
  }
}

// Zone choice with the Norway and Svalbard exceptions, and the poles: the
// zone GeoConvert put each point in.
TEST(Mgrs, GeoToMgrsChoosesTheZonesOfGeoConvert) {
  for (const auto& r : reference::load("mgrs.csv")) {
    int32_t zone = -1;
    double n, e;
    char text[MGRS_TEXT_SIZE], zone_text[MGRS_ZONE_TEXT_SIZE];
    SCOPED_TRACE(r[0] + " " + r[1]);
    ASSERT_EQ(geo_to_mgrs(WGS84_A, WGS84_RF, num(r[0]) * DEG, num(r[1]) * DEG, &zone, &n, &e, text,
                          zone_text, 0, 0),
              1);
    EXPECT_EQ(zone, std::stoi(r[2]));
    // Same band and square letters (the library's own central meridian
    // moves the digits by a few metres at most).
    EXPECT_EQ(trimmed(text).substr(0, trimmed(text).size() - 10), r[6].substr(0, r[6].size() - 10));
  }
}

TEST(Mgrs, GeoToMgrsEdgeCases) {
  struct {
    double lat, lon;
    int32_t zone;
    const char* text;
  } cases[] = {
      {45, 15, 33, "33TWK0000182950 "},
      {60, 5, 32, nullptr},
      {60, 2, 31, nullptr},
      {78, 20, 33, nullptr},
      {78, 21.5, 35, nullptr},
      {63.9, 2, 31, nullptr},
      {66, 5, 31, nullptr},  // between 64 and 72 the zone stays
  };
  for (const auto& c : cases) {
    int32_t zone = 0;
    double n, e;
    char text[MGRS_TEXT_SIZE], zone_text[MGRS_ZONE_TEXT_SIZE];
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
    ASSERT_EQ(geo_to_mgrs(WGS84_A, WGS84_RF, c.lat * DEG, c.lon * DEG, &zone, &n, &e, text,
                          zone_text, 0, 0),
              1);
    EXPECT_EQ(zone, c.zone);
    if (c.text) {
      EXPECT_STREQ(text, c.text);
    }
  }
  int32_t zone = -1;
  double n, e;
  char text[MGRS_TEXT_SIZE], zone_text[MGRS_ZONE_TEXT_SIZE];
  geo_to_mgrs(WGS84_A, WGS84_RF, 85 * DEG, 10 * DEG, &zone, &n, &e, text, zone_text, 0, 0);
  EXPECT_EQ(zone, 0);
  EXPECT_EQ(std::string(text, 3), "  Z");
  // Outside the earth's coordinates no text is made.
  EXPECT_EQ(
      geo_to_mgrs(WGS84_A, WGS84_RF, -200 * DEG, 10 * DEG, &zone, &n, &e, text, zone_text, 0, 0),
      0);
  EXPECT_STREQ(text, "");
}

TEST(Mgrs, SouthWestCornersMatchGeoConvert) {
  auto rows = reference::load("mgrs_sw.csv");
  ASSERT_GT(rows.size(), 960u);
  for (const auto& r : rows) {
    double lat = 0, lon = 0;
    SCOPED_TRACE(r[0]);
    ASSERT_EQ(decodeMGRS(WGS84_A, WGS84_RF, r[0].c_str(), &lat, &lon), 1);
    EXPECT_NEAR(lat, num(r[1]), 1e-8);
    double dlon = std::remainder(lon - num(r[2]), 360.0);
    EXPECT_LT(std::fabs(dlon) * std::cos(lat * DEG) * 111000.0, 0.001);
  }
}

TEST(Mgrs, ReadsGridNumbersAndLeavesTheCallersTextAlone) {
  // One-digit zone, no trailing room: the caller's buffer is never written.
  char text[] = "4QFJ12345678";
  char zone_text[MGRS_ZONE_TEXT_SIZE];
  double lat, lon, n, e;
  int32_t zone = 0, error = 1;
  mgrs_to_geo(text, zone_text, 0, 0, WGS84_A, WGS84_RF, &lat, &lon, &zone, &n, &e, &error);
  EXPECT_EQ(error, 0);
  EXPECT_STREQ(text, "4QFJ12345678");
  EXPECT_EQ(zone, 4);
  EXPECT_STREQ(zone_text, " 4");
  EXPECT_NEAR(e, 612340.0, 1e-6);
  EXPECT_NEAR(n, 2356780.0, 1e-6);

  // Zone and band only: the band's south edge and the zone's west edge.
  mgrs_to_geo("33U", zone_text, 0, 0, WGS84_A, WGS84_RF, &lat, &lon, &zone, &n, &e, &error);
  EXPECT_EQ(error, 0);
  EXPECT_DOUBLE_EQ(lat, 48 * DEG_3_14159);
  EXPECT_DOUBLE_EQ(lon, 12 * DEG_3_14159);
  EXPECT_EQ(decodeMGRS(WGS84_A, WGS84_RF, "   33U", &lat, &lon), 1);
  EXPECT_NEAR(lat, 47.99996, 1e-5);
  EXPECT_NEAR(lon, 11.99999, 1e-5);

  mgrs_to_geo("99", zone_text, 0, 0, WGS84_A, WGS84_RF, &lat, &lon, &zone, &n, &e, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(zone, 99);

  // A southern band gives a negative northing.
  EXPECT_EQ(decodeMGRSUTM(WGS84_A, WGS84_RF, "33HVD1234567890", &n, &e, &zone), 1);
  EXPECT_EQ(zone, 33);
  EXPECT_LT(n, 0);
  EXPECT_NEAR(-n, 6367890.0, 1e-6);  // GeoConvert: 33s 412345 6367890
  EXPECT_NEAR(e, 412345.0, 1e-6);

  // Polar zone letter alone: the reference point of the grid.
  mgrs_to_geo("Z", zone_text, 0, 0, WGS84_A, WGS84_RF, &lat, &lon, &zone, &n, &e, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(zone, 0);
  EXPECT_STREQ(zone_text, "NP");
  EXPECT_DOUBLE_EQ(lat, 84 * DEG_3_14159);
  EXPECT_DOUBLE_EQ(lon, 3.14159 / 2);
}

TEST(Mgrs, RefusesMalformedTexts) {
  const char* bad[] = {
      "32XMG",              // grid zone does not exist
      "33uxp1234",          // lower case
      "33UXP123",           // odd digit count
      "33UXI1234",          // letter I
      "33UXP123456789012",  // longer than 15
      "33UX1234",           // two letters
      "33U1234",            // a lone band letter followed by digits
      "Z12",                // a lone polar letter followed by digits
      "61UXP",              // zone out of range
      "00UXP",
      "33UAP",          // column outside the set (S..Z for zone 33)
      "33UXW",          // row after V
      "ZDA",            // forbidden polar column
      "YJQ",            // row after the last row letter of Y
      "3U3XP",          // letters not adjacent
      "333UXP",         // band letter too far in
      "33UXP1234-567",  // stray character
      "",
      "      ",
      "33TWK0000182950 ",  // a trailing blank is a stray character
      "33NWK0000182950",   // square outside band N
      "33TWA0000000000",   // square outside band T
  };
  for (const char* text : bad) {
    double lat, lon, n, e;
    int32_t zone = 0, error = 0;
    char zone_text[MGRS_ZONE_TEXT_SIZE];
    SCOPED_TRACE(text);
    mgrs_to_geo(text, zone_text, 0, 0, WGS84_A, WGS84_RF, &lat, &lon, &zone, &n, &e, &error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(decodeMGRS(WGS84_A, WGS84_RF, text, &lat, &lon), 0);
  }
}

TEST(Mgrs, GridNumbersToPositionAndText) {
  double lat, lon;
  char text[MGRS_TEXT_SIZE], zone_text[MGRS_ZONE_TEXT_SIZE];
  int32_t error = 1;
  utm_to_geo_mgrs(WGS84_A, WGS84_RF, &lat, &lon, 33, 4982950.400, 500000.999, text, zone_text, 0, 0,
                  &error);
  EXPECT_EQ(error, 0);
  EXPECT_STREQ(text, "33TWK0000182950 ");
  EXPECT_NEAR(lat / DEG, 45.0, 1e-7);

  // A southern position as a negative northing gives the southern letters.
  utm_to_geo_mgrs(WGS84_A, WGS84_RF, &lat, &lon, 33, -5000000, 600000, text, zone_text, 0, 0,
                  &error);
  EXPECT_EQ(error, 0);
  EXPECT_STREQ(text, "33GXL0000000000 ");

  utm_to_geo_mgrs(WGS84_A, WGS84_RF, &lat, &lon, 0, 1500000, 2100000, text, zone_text, 0, 0,
                  &error);
  EXPECT_EQ(error, 0);
  EXPECT_STREQ(zone_text, "NP");

  struct {
    int32_t zone;
    double n, e;
  } bad[] = {
      {33, 9500000, 500000},                         // beyond 84 north
      {34, 8100000, 500000},                         // zone 34 at 72 north and above
      {33, 4982950, 100000},                         // far outside the zone
      {61, 4982950, 500000},                         // no such zone
      {-1, 4982950, 500000}, {0, 1000000, 2000000},  // UPS below 84 north
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.zone);
    utm_to_geo_mgrs(WGS84_A, WGS84_RF, &lat, &lon, b.zone, b.n, b.e, text, zone_text, 0, 0, &error);
    EXPECT_EQ(error, 1);
    EXPECT_STREQ(text, "");
  }
}

TEST(Mgrs, DecodeLatLonUtmSwitchesToUpsBeyond80) {
  double n, e;
  int32_t zone = -1;
  EXPECT_EQ(decodeLatLonUTM(WGS84_A, WGS84_RF, "45", "15", &n, &e, &zone), 1);
  EXPECT_EQ(zone, 33);
  EXPECT_NEAR(n, 4982950.400, 0.001);
  EXPECT_EQ(decodeLatLonUTM(WGS84_A, WGS84_RF, "80.5", "15", &n, &e, &zone), 1);
  EXPECT_EQ(zone, 0);
  EXPECT_EQ(decodeLatLonUTM(WGS84_A, WGS84_RF, "S 80.5", "15", &n, &e, &zone), 1);
  EXPECT_EQ(zone, 0);
  EXPECT_GT(n, 2000000.0);
  EXPECT_EQ(decodeLatLonUTM(WGS84_A, WGS84_RF, "45", "1x5", &n, &e, &zone), 0);
  EXPECT_NE(std::string(coord_error.message).find("LONGITUDE"), std::string::npos);
  EXPECT_EQ(decodeLatLonUTM(WGS84_A, WGS84_RF, nullptr, "15", &n, &e, &zone), 0);
  EXPECT_STREQ(coord_error.message, "NULL string passed for latitude");
}

// Invariants of the constant tables: bands cover 80 S to 84 N without gaps,
// zone edges of the exceptions join up, square sets cycle every 6 zones.
TEST(Mgrs, TableInvariants) {
  double previous_north = -80 * DEG_3_14159;
  for (int32_t band = 3; band <= 24; ++band) {
    if (band == 9 || band == 15) continue;
    int32_t b = band;
    double s, n, e, w;
    mgrs_band_bounds(&b, 0, 33, &s, &n, &e, &w);
    EXPECT_DOUBLE_EQ(s, previous_north) << band;
    previous_north = n;
    // The band computed from a latitude inside it is the band itself.
    int32_t computed = 0;
    mgrs_band_bounds(&computed, (s + n) / 2, 33, &s, &n, &e, &w);
    EXPECT_EQ(computed, band);
  }
  EXPECT_DOUBLE_EQ(previous_north, 84 * DEG_3_14159);
  int32_t b = 0;
  double s, n, e, w;
  mgrs_band_bounds(&b, 0.0, 31, &s, &n, &e, &w);
  EXPECT_EQ(b, 14);  // N
  int32_t svalbard[] = {31, 33, 35, 37};
  double edge = 0;
  for (int32_t z : svalbard) {
    b = 24;
    mgrs_band_bounds(&b, 0, z, &s, &n, &e, &w);
    EXPECT_DOUBLE_EQ(w, edge * DEG_3_14159);
    edge = e / DEG_3_14159;
  }
  EXPECT_NEAR(edge, 42, 1e-9);
  for (int32_t z = 1; z <= 60; ++z) {
    int32_t f1, l1, f2, l2;
    double fn1, fn2;
    mgrs_square_set(z, &f1, &l1, &fn1, 0, 0);
    EXPECT_EQ(l1 - f1, 7 + (f1 == 10 ? 1 : 0)) << z;  // 8 letters (O skipped in J..R)
    if (z + 6 <= 60) {
      mgrs_square_set(z + 6, &f2, &l2, &fn2, 0, 0);
      EXPECT_EQ(f1, f2);
      EXPECT_EQ(fn1, fn2);
    }
    // The older lettering moves the rows by 1000000 m.
    mgrs_square_set(z, &f2, &l2, &fn2, 11, 2);
    EXPECT_EQ(std::fabs(fn2 - fn1), 1000000.0);
  }
  int32_t first, last, last_row;
  double fe, fn;
  ups_letters_north(25, &first, &last, &fe, &fn, &last_row);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(fn, 1300000.0);
  ups_letters_south(2, &first, &last, &fe, &fn, &last_row);
  EXPECT_EQ(last, 18);
  EXPECT_EQ(fe, 2000000.0);

  char buf[8] = "ABC";
  int len = 3;
  EXPECT_EQ(text_splice(buf, sizeof buf, 2, &len), 1);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(std::string(buf, 5), "ABABC");
  len = 5;
  EXPECT_EQ(text_splice(buf, sizeof buf, 3, &len), 0);  // would not fit
}

// Random texts through every text reader: failures are answers, never
// crashes or reads outside the texts (the sanitizer build checks).
TEST(Mgrs, HostileTextsAreAnswered) {
  const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ NSEW.-+e\t,";
  uint32_t state = 12345;
  auto next = [&]() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (int i = 0; i < 20000; ++i) {
    char text[32];
    size_t len = next() % 24;
    for (size_t k = 0; k < len; ++k) text[k] = alphabet[next() % (sizeof alphabet - 1)];
    text[len] = '\0';
    double lat = 0, lon = 0, n = 0, e = 0, d = 0;
    int32_t zone = 0, error = 0;
    char zone_text[MGRS_ZONE_TEXT_SIZE];
    mgrs_to_geo(text, zone_text, 0, 0, WGS84_A, WGS84_RF, &lat, &lon, &zone, &n, &e, &error);
    decodeMGRS(WGS84_A, WGS84_RF, text, &lat, &lon);
    decodeDMS(text, &d);
    decodeUTM(WGS84_A, WGS84_RF, text, "500100", text, &lat, &lon);
    decodeLatLonUTM(WGS84_A, WGS84_RF, text, text, &n, &e, &zone);
    if (!error && zone != 99) {
      EXPECT_TRUE(std::isfinite(lat) && std::isfinite(lon)) << text;
    }
  }
}
