// Area-of-interest conversion: aoi_params texts to import_request numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "lib/geodesy.h"
#include "core/request.h"

namespace {

aoi_params area(int32_t system, int32_t extraction, const char* top, const char* bottom,
                const char* left, const char* right, const char* clat = "", const char* clon = "",
                const char* zone = "") {
  aoi_params a;
  memset(&a, 0, sizeof a);
  a.system = system;
  a.extraction = extraction;
  snprintf(a.top, sizeof a.top, "%s", top);
  snprintf(a.bottom, sizeof a.bottom, "%s", bottom);
  snprintf(a.left, sizeof a.left, "%s", left);
  snprintf(a.right, sizeof a.right, "%s", right);
  snprintf(a.centerlat, sizeof a.centerlat, "%s", clat);
  snprintf(a.centerlon, sizeof a.centerlon, "%s", clon);
  snprintf(a.utm_zone, sizeof a.utm_zone, "%s", zone);
  return a;
}

import_request blank_request() {
  import_request r;
  memset(&r, 0, sizeof r);
  return r;
}

// Runs a conversion and answers its result and what it printed.
template <typename F>
int16_t run(F conversion, const aoi_params& a, import_request* r, int32_t flag,
            std::string* printed) {
  testing::internal::CaptureStdout();
  int16_t result = conversion(&a, r, flag);
  *printed = testing::internal::GetCapturedStdout();
  return result;
}

}  // namespace

TEST(AreaGeo, DecimalDegreesAndDms) {
  aoi_params a = area(AOI_SYSTEM_DD, EXTRACT_GEZ, "45.5", "44.5", "-91", "-90", "45", "-90.5");
  snprintf(a.zoom, sizeof a.zoom, "1.0");
  snprintf(a.sizex, sizeof a.sizex, "12345");
  snprintf(a.sizey, sizeof a.sizey, "678");
  import_request r = blank_request();
  r.utm_zone = 77;  // the field after size_y: the sizes must not spill into it
  std::string out;
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(r.south, 44.5);
  EXPECT_EQ(r.north, 45.5);
  EXPECT_EQ(r.west, -91);
  EXPECT_EQ(r.east, -90);
  EXPECT_EQ(r.center_y, 45);
  EXPECT_EQ(r.center_x, -90.5);
  EXPECT_EQ(r.zoom, 1.0);
  EXPECT_EQ(r.size_x, 12345);
  EXPECT_EQ(r.size_y, 678);
  EXPECT_EQ(r.utm_zone, 77);
  EXPECT_EQ(r.extraction, EXTRACT_GEZ);

  // An empty centre leaves the centre at zero; GEZ does not use it.
  a = area(AOI_SYSTEM_DMS, EXTRACT_GEIE, "45 30 N", "44 30 N", "91 0 W", "90 W");
  r = blank_request();
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_EQ(r.center_y, 0);
  EXPECT_EQ(r.north, 45.5);
  EXPECT_EQ(r.west, -91);
  EXPECT_EQ(r.zoom, 0);  // no zoom text

  // CPZIE needs only the centre.
  a = area(AOI_SYSTEM_DMS, EXTRACT_CPZIE, "", "", "", "", "45 30S", "122 15W");
  r = blank_request();
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_EQ(r.center_y, -45.5);
  EXPECT_EQ(r.center_x, -122.25);
  EXPECT_EQ(r.north, 0);
}

// UTM corners (cross-checked with GeoConvert) become the extents in degrees.
TEST(AreaGeo, UtmAndMgrs) {
  aoi_params a =
      area(AOI_SYSTEM_UTM, EXTRACT_GEIE, "3400000", "3300000", "200000", "300000", "", "", "16N");
  import_request r = blank_request();
  std::string out;
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_EQ(r.utm_zone, 16);
  EXPECT_NEAR(r.south, 29.79401200205345, 1e-8);
  EXPECT_NEAR(r.north, 30.71608331098119, 1e-8);
  EXPECT_NEAR(r.west, -90.13180313970018, 1e-8);
  EXPECT_NEAR(r.east, -89.06959008486949, 1e-8);

  a = area(AOI_SYSTEM_UTM, EXTRACT_CPZIE, "", "", "", "", "6000000", "400000", "33S");
  r = blank_request();
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_NEAR(r.center_y, -36.13956044986028, 1e-8);
  EXPECT_NEAR(r.center_x, 13.88852196777381, 1e-8);
  EXPECT_EQ(r.utm_zone, 33);

  // A corner on the central meridian (the underflow the decoder reports)
  // still converts.
  a = area(AOI_SYSTEM_UTM, EXTRACT_GEZ, "3400000", "3300000", "500000", "600000", "", "", "16N");
  r = blank_request();
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_NEAR(r.west, -87.0, 1e-9);

  // MGRS corners: smallest and largest of the two positions.
  a = area(AOI_SYSTEM_MGRS, EXTRACT_GEZ, "33TWK0000182950", "33TWK1000072950", "", "");
  r = blank_request();
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_NEAR(r.north, 44.99999639719, 1e-8);  // GeoConvert -n
  EXPECT_LT(r.south, r.north);
  EXPECT_NEAR(r.west, 15.00001268789, 1e-8);
  EXPECT_GT(r.east, r.west);
  a = area(AOI_SYSTEM_MGRS, EXTRACT_CPZIE, "", "", "", "", "", "33TWK0000182950");
  r = blank_request();
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_NEAR(r.center_y, 44.99999639719, 1e-8);

  // Systems 3 and 4: only the extraction type.
  a = area(3, EXTRACT_GEIE, "45", "44", "1", "2");
  snprintf(a.zoom, sizeof a.zoom, "2");
  r = blank_request();
  ASSERT_EQ(run(import_request_geo, a, &r, 0, &out), 1);
  EXPECT_EQ(r.extraction, EXTRACT_GEIE);
  EXPECT_EQ(r.north, 0);
  EXPECT_EQ(r.zoom, 0);
}

// A text the extraction type needs that does not read fails the conversion
// with a message; the request's numbers stay as they were.
TEST(AreaGeo, RefusesUnreadableTexts) {
  struct {
    aoi_params a;
    const char* printed;
  } cases[] = {
      {area(AOI_SYSTEM_DD, EXTRACT_GEZ, "45,5", "44.5", "-91", "-90"), "\"45,5\""},
      {area(AOI_SYSTEM_DD, EXTRACT_GEZ, "45.5", "", "-91", "-90"), "bottom"},
      {area(AOI_SYSTEM_DMS, EXTRACT_CPZIE, "45", "44", "1", "2", "45 3O", "1"), "45 3O"},
      {area(AOI_SYSTEM_MGRS, EXTRACT_GEZ, "33TWK0000182950", "33TWK0000182", "", ""),
       "33TWK0000182"},
      {area(AOI_SYSTEM_MGRS, EXTRACT_GEZ, "99", "33TWK0000182950", "", ""), "\"99\""},
      {area(AOI_SYSTEM_MGRS, EXTRACT_CPZIE, "", "", "", "", "", ""), "centre MGRS"},
      {area(AOI_SYSTEM_UTM, EXTRACT_GEZ, "3400000", "3300000", "2OOOOO", "300000", "", "", "16N"),
       "2OOOOO"},
      {area(AOI_SYSTEM_UTM, EXTRACT_GEZ, "3400000", "3300000", "200000", "300000", "", "", "N"),
       "UTM zone"},
      {area(AOI_SYSTEM_UTM, EXTRACT_GEZ, "3400000", "3300000", "200000", "300000", "", "", "61N"),
       "UTM zone"},
  };
  for (const auto& c : cases) {
    import_request r = blank_request();
    std::string out;
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(run(import_request_geo, c.a, &r, 0, &out), 0);
    EXPECT_NE(out.find("of the area of interest"), std::string::npos) << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    import_request zero = blank_request();
    zero.extraction = c.a.extraction;
    EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0);
  }
}

TEST(AreaUtm, LatLonCornersEndInOneZone) {
  // Corners on both sides of the 12 E boundary: the bottom-left corner's
  // zone 32 holds all four.
  aoi_params a = area(AOI_SYSTEM_DD, EXTRACT_GEIE, "45.5", "44.5", "11.5", "12.5");
  import_request r = blank_request();
  std::string out;
  ASSERT_EQ(run(import_request_utm, a, &r, 1, &out), 1);
  EXPECT_EQ(r.utm_zone, 32);
  // One degree square at 45 N spans about 80 km by 112 km in one zone
  // (the grid lines turn against the meridians); in two zones the east
  // corners' eastings would lie some 430 km west of the west corners'.
  EXPECT_GT(r.east - r.west, 78000);
  EXPECT_LT(r.east - r.west, 86000);
  EXPECT_GT(r.north - r.south, 110000);
  EXPECT_LT(r.north - r.south, 116000);

  // Across the equator the northings run on in the southern grid.
  a = area(AOI_SYSTEM_DD, EXTRACT_GEIE, "1", "-1", "14", "16");
  r = blank_request();
  ASSERT_EQ(run(import_request_utm, a, &r, 0, &out), 1);
  EXPECT_EQ(r.utm_zone, 33);
  EXPECT_NEAR(r.south, 10000000 - 110574, 200);
  EXPECT_NEAR(r.north, 10000000 + 110574, 200);

  // Centre point: zone and grid numbers of the centre.
  a = area(AOI_SYSTEM_DMS, EXTRACT_CPZIE, "", "", "", "", "45 N", "15 E");
  r = blank_request();
  ASSERT_EQ(run(import_request_utm, a, &r, 0, &out), 1);
  EXPECT_EQ(r.utm_zone, 33);
  EXPECT_NEAR(r.center_y, 4982950.400, 0.001);
  EXPECT_NEAR(r.center_x, 500000.999, 0.001);

  a = area(AOI_SYSTEM_DD, EXTRACT_GEZ, "45.5", "44.5", "11.5", "x");
  r = blank_request();
  EXPECT_EQ(run(import_request_utm, a, &r, 1, &out), 0);
  EXPECT_NE(out.find("right"), std::string::npos);
  EXPECT_EQ(r.utm_zone, 0);
}

TEST(AreaUtm, MgrsAndTypedUtm) {
  // MGRS corners: top is the north-west and bottom the south-east corner.
  aoi_params a = area(AOI_SYSTEM_MGRS, EXTRACT_GEIE, "33TWK0000182950", "33TWK1000072950", "", "");
  import_request r = blank_request();
  std::string out;
  ASSERT_EQ(run(import_request_utm, a, &r, 1, &out), 1);
  EXPECT_EQ(r.utm_zone, 33);
  EXPECT_EQ(r.north, 4982950);
  EXPECT_EQ(r.west, 500001);
  EXPECT_EQ(r.south, 4972950);
  EXPECT_EQ(r.east, 510000);

  // A southern square gives negative northings.
  a = area(AOI_SYSTEM_MGRS, EXTRACT_CPZIE, "", "", "", "", "", "33HVD1234567890");
  r = blank_request();
  ASSERT_EQ(run(import_request_utm, a, &r, 1, &out), 1);
  EXPECT_EQ(r.center_y, -6367890);
  EXPECT_EQ(r.center_x, 412345);

  // Corners in two zones: the top corner is moved into the bottom's zone.
  a = area(AOI_SYSTEM_MGRS, EXTRACT_GEIE, "32TPR9531641536", "33TUK0125430449", "", "");
  r = blank_request();
  ASSERT_EQ(run(import_request_utm, a, &r, 1, &out), 1);
  EXPECT_EQ(r.utm_zone, 33);
  EXPECT_LT(r.west, 300000);
  EXPECT_GT(r.west, 150000);

  // Typed UTM numbers are taken as typed, the hemisphere letter unused.
  a = area(AOI_SYSTEM_UTM, EXTRACT_GEZ, "6100000", "6000000", "400000", "450000", "", "", "33S");
  snprintf(a.zoom, sizeof a.zoom, "2.5");
  r = blank_request();
  ASSERT_EQ(run(import_request_utm, a, &r, 1, &out), 1);
  EXPECT_EQ(r.utm_zone, 33);
  EXPECT_EQ(r.south, 6000000);
  EXPECT_EQ(r.north, 6100000);
  EXPECT_EQ(r.west, 400000);
  EXPECT_EQ(r.east, 450000);
  EXPECT_EQ(r.zoom, 2.5);
  a = area(AOI_SYSTEM_UTM, EXTRACT_GEZ, "6100000", "", "400000", "450000", "", "", "33S");
  r = blank_request();
  EXPECT_EQ(run(import_request_utm, a, &r, 1, &out), 0);
  EXPECT_NE(out.find("bottom"), std::string::npos);
}

// A latitude beyond 90 degrees or a longitude beyond 360 reads as a number
// but is no coordinate: the message says it is out of range (it once said
// that the text of 95 could not be read). Both conversions say the same,
// and import_request_check hands the same text on without showing it.
TEST(AreaGeo, AnglesOutOfRangeSayWhichLimit) {
  const struct {
    aoi_params a;
    const char* printed;
  } cases[] = {
      {area(AOI_SYSTEM_DD, EXTRACT_GEZ, "95.0000000000", "44.5", "-91", "-90"),
       "The top 95 of the area of interest lies beyond 90 degrees of latitude"},
      {area(AOI_SYSTEM_DD, EXTRACT_GEIE, "45", "-90.5", "-91", "-90"),
       "The bottom -90.5 of the area of interest lies beyond 90 degrees of latitude"},
      {area(AOI_SYSTEM_DD, EXTRACT_GEZ, "45", "44", "10", "361"),
       "The right 361 of the area of interest lies beyond 360 degrees of longitude"},
      {area(AOI_SYSTEM_DMS, EXTRACT_GEZ, "91 00 00N", "44", "10", "11"),
       "The top 91 of the area of interest lies beyond 90 degrees of latitude"},
      {area(AOI_SYSTEM_DD, EXTRACT_CPZIE, "", "", "", "", "-95", "10"),
       "The centre latitude -95 of the area of interest lies beyond 90 degrees of latitude"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    for (auto conversion : {import_request_geo, import_request_utm}) {
      import_request r = blank_request();
      std::string out;
      EXPECT_EQ(run(conversion, c.a, &r, 1, &out), 0);
      EXPECT_EQ(out, "\n" + std::string(c.printed) + "\n");
    }
    char why[200] = "";
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(import_request_check(&c.a, why, sizeof why), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(why, c.printed);
  }
  // The limits themselves are coordinates.
  const aoi_params edge = area(AOI_SYSTEM_DD, EXTRACT_GEZ, "90", "-90", "-360", "360");
  char why[200] = "";
  EXPECT_EQ(import_request_check(&edge, why, sizeof why), 1) << why;
}

// Extents must run south to north and west to east: a reversed pair would
// reach the imports as negative pixel sizes. The request stays untouched.
TEST(AreaOrder, ReversedExtentsAreRefused) {
  struct {
    int16_t (*conversion)(const aoi_params*, import_request*, int32_t);
    aoi_params a;
    const char* printed;  // nullptr: accepted
  } cases[] = {
      // Across the date line, written both ways.
      {import_request_geo, area(AOI_SYSTEM_DD, EXTRACT_GEIE, "30.6", "30.2", "179.5", "180.5"),
       nullptr},
      {import_request_geo, area(AOI_SYSTEM_DD, EXTRACT_GEIE, "30.6", "30.2", "179.5", "-179.5"),
       "The left 179.5 of the area of interest must lie west of its right -179.5 (an area "
       "across 180 degrees takes a right longitude above 180)"},
      {import_request_geo, area(AOI_SYSTEM_DD, EXTRACT_GEZ, "30.2", "30.6", "10", "11"),
       "The bottom 30.6 of the area of interest must lie at or below its top 30.2"},
      {import_request_geo, area(AOI_SYSTEM_DD, EXTRACT_GEIE, "30", "30", "10", "11"),
       "The bottom 30 of the area of interest must lie below its top 30"},
      // A single line is an extents-and-zoom area; the centre point is not checked.
      {import_request_geo, area(AOI_SYSTEM_DD, EXTRACT_GEZ, "30", "30", "10", "11"), nullptr},
      {import_request_geo, area(AOI_SYSTEM_DD, EXTRACT_CPZIE, "1", "2", "4", "3", "30", "10"),
       nullptr},
      // Typed UTM numbers and MGRS corners taken as given.
      {import_request_utm,
       area(AOI_SYSTEM_UTM, EXTRACT_GEIE, "6100000", "6000000", "450000", "400000", "", "", "33S"),
       "The left 450000 of the area of interest must lie west of its right 400000"},
      {import_request_utm,
       area(AOI_SYSTEM_MGRS, EXTRACT_GEIE, "33TWK1000072950", "33TWK0000182950", "", ""),
       "The bottom 4982950 of the area of interest must lie below its top 4972950"},
  };
  for (const auto& c : cases) {
    import_request r = blank_request();
    std::string out;
    SCOPED_TRACE(c.a.left);
    const int16_t result = run(c.conversion, c.a, &r, 1, &out);
    if (!c.printed) {
      EXPECT_EQ(result, 1) << out;
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    if (c.conversion == import_request_utm) {
      EXPECT_EQ(out.find("180 degrees"), std::string::npos) << out;
    }
    import_request zero = blank_request();
    zero.extraction = c.a.extraction;
    EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0);
  }
}
