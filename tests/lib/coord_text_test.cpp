// Coordinate texts, the error record, the underflow check, GEOREF letters
// and the rounding split of degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "lib/geodesy.h"

TEST(CoordText, DecodeDmsReadsTheUsualForms) {
  struct {
    const char* text;
    double degrees;
  } cases[] = {
      {"45 30", 45.5},
      {"45 30 36", 45.51},
      {"45 30 36 S", -45.51},
      {"W 122 15", -122.25},
      {"45 30 15.5 N", 45 + 30 / 60.0 + 15.5 / 3600},
      {"N45 30 15.5", 45 + 30 / 60.0 + 15.5 / 3600},
      {"-45.5", -45.5},
      {"S 45.5", -45.5},
      {"45.5", 45.5},
      {"-45 N", 45},                                 // the last sign wins
      {"1234530.5", 123 + 45 / 60.0 + 30.5 / 3600},  // packed: last '.' 7 characters in
      {"0453015.5", 45 + 30 / 60.0 + 15.5 / 3600},
      {"123.5", 123.5},
      {"1234530", 1234530},
      // The packed test counts from the number, not from a letter before it.
      {"W 122.25", -122.25},
      {"E  100.5", 100.5},
      {"W 1223015.5", -(122 + 30 / 60.0 + 15.5 / 3600)},
      // A hemisphere letter directly after a number is read.
      {"45S", -45},
      {"45.5W", -45.5},
      {"45 30S", -45.5},
      {"45N30", 45.5},
      // Tabs separate numbers like blanks.
      {"45\t30", 45.5},
  };
  for (const auto& c : cases) {
    double d = 1e9;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeDMS(c.text, &d), 1);
    EXPECT_NEAR(d, c.degrees, 1e-9);
  }
}

TEST(CoordText, DecodeDmsRefusesWithTheMessage) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"45 X", "Unknown character (X) encountered in string 45 X."},
      {"", "No numeric data found in string ."},
      {"   ", "No numeric data found in string    ."},
      {"45 30 15 10", "More than three numbers found in string 45 30 15 10."},
      {"45,5", "Unknown character (,) encountered in string 45,5."},
      // A number written directly after another is no separate number.
      {"45-30", "Unknown character (-) encountered in string 45-30."},
      {"45.5.3", "Unknown character (.) encountered in string 45.5.3."},
      {"0x2D", "Unknown character (0) encountered in string 0x2D."},
      {"-inf", "Unknown character (-) encountered in string -inf."},
      {"nan", "Unknown character (a) encountered in string nan."},
  };
  for (const auto& c : cases) {
    double d = 7.0;
    int32_t before = coord_error.count;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeDMS(c.text, &d), 0);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(coord_error.count, before + 1);
    EXPECT_STREQ(coord_error.message, c.message);
    EXPECT_STREQ(coord_error.routine, "decodeDMS");
    EXPECT_STREQ(coord_error.file, "dec_dms");
    EXPECT_EQ(coord_error_class(), 1280 & 0x1F00);
    EXPECT_EQ(coord_error_severity(), 6);
  }
  // A text too long for the message field leaves an empty message.
  double d;
  EXPECT_EQ(decodeDMS("45 30 15 Q and a long tail that does not fit the field", &d), 0);
  EXPECT_STREQ(coord_error.message, "");
}

TEST(CoordText, DecodeLatLonNamesTheFailingText) {
  double lat = 0, lon = 0;
  EXPECT_EQ(decodeLatLon("45 30", "W 122 15", &lat, &lon), 1);
  EXPECT_DOUBLE_EQ(lat, 45.5);
  EXPECT_DOUBLE_EQ(lon, -122.25);
  EXPECT_EQ(decodeLatLon("", "1", &lat, &lon), 0);
  EXPECT_STREQ(coord_error.message, "NULL string passed for latitude");
  EXPECT_STREQ(coord_error.file, "ridmslib");
  EXPECT_EQ(decodeLatLon("1", nullptr, &lat, &lon), 0);
  EXPECT_STREQ(coord_error.message, "NULL string passed for longitude");
  EXPECT_EQ(decodeLatLon("4Q", "1", &lat, &lon), 0);
  EXPECT_STREQ(coord_error.message, "Unknown character (Q) encountered in string 4Q. : LATITUDE");
  EXPECT_EQ(decodeLatLon("1", "4Q", &lat, &lon), 0);
  EXPECT_STREQ(coord_error.message, "Unknown character (Q) encountered in string 4Q. : LONGITUDE");
}

TEST(CoordText, PackedAndDmsWriters) {
  double d = 1;
  packed_dms_to_deg(-1234530.5, &d);
  EXPECT_NEAR(d, -(123 + 45 / 60.0 + 30.5 / 3600), 1e-12);
  packed_dms_to_deg(0, &d);
  EXPECT_EQ(d, 0.0);

  struct {
    double degrees;
    const char* text;
  } cases[] = {
      {10.9999995, "11 0 0.000"}, {10.999999, "10 59 59.996"},   {-0.5, "-0 30 0.000"},
      {45.51, "45 30 36.000"},    {-179.9999, "-179 59 59.640"},
  };
  for (const auto& c : cases) {
    char text[DMS_TEXT_SIZE];
    EXPECT_EQ(deg_to_dms_text(c.degrees, text, sizeof text), 1);
    EXPECT_STREQ(text, c.text);
  }
  // A value that does not fit (or is no number) gives an empty text.
  char small[8];
  EXPECT_EQ(deg_to_dms_text(123.5, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  char text[DMS_TEXT_SIZE];
  EXPECT_EQ(deg_to_dms_text(1e300, text, sizeof text), 0);
  EXPECT_EQ(deg_to_dms_text(NAN, text, sizeof text), 0);

  int32_t deg, min;
  double sec;
  char hemi[4];
  dms_hemisphere_text(2, -(122 + 15 / 60.0) * 3.14159 / 180, &deg, &min, &sec, hemi);
  EXPECT_EQ(deg, 122);
  EXPECT_EQ(min, 15);
  EXPECT_NEAR(sec, 0.0, 0.001);
  EXPECT_STREQ(hemi, " W ");
  dms_hemisphere_text(1, 45.51 * 3.14159 / 180, &deg, &min, &sec, hemi);
  EXPECT_EQ(deg, 45);
  EXPECT_EQ(min, 30);
  EXPECT_NEAR(sec, 36.0, 0.001);
  EXPECT_STREQ(hemi, " N ");

  EXPECT_EQ(skip_blanks(nullptr), nullptr);
  EXPECT_EQ(skip_blanks(" \t "), nullptr);
  EXPECT_STREQ(skip_blanks("  x "), "x ");
}

TEST(CoordText, UnflowAndTheErrorRecord) {
  coord_error_reset();
  double v = 1e-11;
  EXPECT_EQ(unflow(&v, 1), 1);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(coord_error.count, 1);
  EXPECT_STREQ(coord_error.routine, "unflow");
  EXPECT_STREQ(coord_error.file, "riunflow");
  EXPECT_EQ(coord_error_severity(), 4);
  EXPECT_STREQ(coord_error.message, "Geographic coordinate(0.000000) underflow");
  v = 0.0;  // an exact zero counts
  EXPECT_EQ(unflow(&v, 2), 1);
  EXPECT_EQ(coord_error.count, 2);
  v = 0.5;
  EXPECT_EQ(unflow(&v, 2), 0);
  v = 1e-11;
  EXPECT_EQ(unflow(&v, 3), 0);
  EXPECT_EQ(coord_error.count, 2);

  EXPECT_EQ(coord_error_mark(), 2);
  EXPECT_EQ(coord_error_unchanged(), 1);
  std::string seventy(70, 'm');
  coord_error_set(1, "r", seventy.c_str(), 256, 0x2000, 12, "gridlib");
  EXPECT_EQ(coord_error_unchanged(), 0);
  EXPECT_STREQ(coord_error.message, "");
  EXPECT_EQ(coord_error.line, 12);
  coord_error_set(1, "r", "short", 1280, 0x6000, 13, "gridlib");
  coord_error_set(0, "next", "note", 0, 0, 99, nullptr);
  EXPECT_STREQ(coord_error.message, "short : note");
  EXPECT_STREQ(coord_error.routine, "r : next");
  EXPECT_EQ(coord_error.line, 13);
  EXPECT_EQ(coord_error.count, 4);
  // A note that would make the message 64 characters or longer is dropped.
  std::string fifty(50, 'n');
  coord_error_set(0, nullptr, fifty.c_str(), 0, 0, 0, nullptr);
  EXPECT_STREQ(coord_error.message, "short : note");
  EXPECT_EQ(coord_error.mark, 2);  // a reset leaves the mark alone
  coord_error_reset();
  EXPECT_EQ(coord_error.mark, 2);
  EXPECT_EQ(coord_error.count, 0);
}

TEST(CoordText, GeorefLetters) {
  // 38 17 N, 77 2 W: GEOREF GJNJ 58 17 (102 58 east of 180 W, 128 17 north of 90 S).
  const uint8_t in[10] = {38, 17, 0, 0, 'N', 77, 2, 0, 0, 'W'};
  int32_t out[6];
  EXPECT_EQ(georef_from_dms(in, out), 0);
  EXPECT_EQ(out[0], 'G');
  EXPECT_EQ(out[1], 'J');
  EXPECT_EQ(out[2], 'N');
  EXPECT_EQ(out[3], 'J');
  EXPECT_EQ(out[4], 58000);
  EXPECT_EQ(out[5], 17000);
  const uint8_t south_east[10] = {33, 51, 30, 50, 'S', 151, 12, 45, 0, 'E'};
  EXPECT_EQ(georef_from_dms(south_east, out), 0);
  // 90 - 33 51 30.50 = 56 8 29.50; 180 + 151 12 45 = 331 12 45.
  EXPECT_EQ(out[0], 'Y');
  EXPECT_EQ(out[1], 'D');
  EXPECT_EQ(out[2], 'B');
  EXPECT_EQ(out[3], 'M');
  EXPECT_EQ(out[4], 12000 + (4500 + 0 + 3) / 6);
  EXPECT_EQ(out[5], 8000 + (2900 + 50 + 3) / 6);
}

TEST(CoordText, RoundingSplitOfDegrees) {
  struct {
    double degrees;
    int mode;
    int16_t d, m, s, ms;
  } cases[] = {
      {10.5, 0, 11, 0, 0, 0},
      {10.49, 0, 10, 0, 0, 0},
      {-10.5, 0, -11, 0, 0, 0},
      {10.2583333, 2, 10, 16, 0, 0},  // 10 15 29.99988 -> 10 15 30 rounds the minute
      {10.99999, 2, 11, 0, 0, 0},     // 60 minutes carry into the degrees
      {10.1234567, 4, 10, 7, 24, 0},  // 10 7 24.444
      {10.1234567, 7, 10, 7, 24, 444},
      {10.1234567, 5, 10, 7, 24, 400},
      {10.1234567, 6, 10, 7, 24, 440},
      {10.1234567, 1, 10, 10, 0, 0},
      {10.1234567, 3, 10, 7, 20, 0},
  };
  for (const auto& c : cases) {
    int16_t d, m, s, ms;
    SCOPED_TRACE(std::to_string(c.degrees) + " mode " + std::to_string(c.mode));
    EXPECT_EQ(deg_to_dms_round(c.degrees, c.mode, &d, &m, &s, &ms), c.d);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(ms, c.ms);
  }
  int16_t d = 1, m = 1, s = 1, ms = 1;
  EXPECT_EQ(deg_to_dms_round(1e9, 4, &d, &m, &s, &ms), 0);
  EXPECT_EQ(d + m + s + ms, 0);
}
