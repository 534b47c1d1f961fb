// Elevation colour LUT, HSV conversion and the rendering parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unistd.h>

#include "core/iface.h"
#include "core/raster.h"
#include "support/testutil.h"
#include "support/palette_fixture.h"

namespace {

// Moves the process into a fresh temporary directory and has iGetDir record it in startup_dir;
// both steps are asserted, so a failure ends the calling test at once.
void use_empty_startup_dir() {
  const std::string dir = testutil::make_temp_dir("lut");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(iGetDir(&startup_dir), 1);
}

// A one-segment table whose colours are greys (saturation 0): the value of
// the (saturation, value) pair alone decides the grey.
LUT grey_table() {
  LUT lut{};
  lut.magic = LUT_MAGIC;
  // The segment spans values 0 to 1000, so the value 10 that the tests look up always falls inside
  // it.
  lut.segments[0] = {0, 0, 0.0, 1000.0, 0.0, 0.0, 0.0, 0.2, 0.0, 1.0, 0.0, 0.6};
  return lut;
}

// Only the scale and the palette usage vary between tests; the shading direction is always dx -1,
// dy 1.
render_info info_with(double scale, int32_t usage) {
  render_info info{};
  info.magic = RENDER_INFO_MAGIC;
  info.scale = scale;
  info.shade_dx = -1;
  info.shade_dy = 1;
  info.palette_usage = usage;
  return info;
}

int16_t lookup(const LUT& lut, const PALETTE& p, double value, double shade,
               const render_info& info) {
  // Starts at -7, which no expected palette index equals, so a lookup that returns 0 without
  // writing the index fails the caller's check.
  int16_t index = -7;
  EXPECT_EQ(lut_lookup(&lut, &p, value, shade, &info, &index), 0) << value << " " << shade;
  return index;
}

void expect_rgb(double h, double s, double v, double r, double g, double b) {
  double R = -1, G = -1, B = -1;
  EXPECT_EQ(hsv2rgb(h, s, v, &R, &G, &B), 0);
  EXPECT_NEAR(R, r, 1e-9) << "hue " << h;
  EXPECT_NEAR(G, g, 1e-9) << "hue " << h;
  EXPECT_NEAR(B, b, 1e-9) << "hue " << h;
}

}  // namespace

TEST(Lut, BuiltInTable) {
  LUT* lut = nullptr;
  ASSERT_EQ(lut_construct(nullptr, &lut), 0);
  EXPECT_EQ(lut->magic, LUT_MAGIC);
  EXPECT_EQ(lut->fit_range, 0);
  const LUT_SEGMENT& s0 = lut->segments[0];
  EXPECT_EQ(s0.aux1, 6);
  EXPECT_EQ(s0.aux2, 9);
  EXPECT_EQ(s0.lo, -6000.0);
  EXPECT_EQ(s0.hi, 1.0);
  EXPECT_EQ(s0.hue_lo, 300.0);
  EXPECT_EQ(s0.hue_hi, 180.0);
  EXPECT_EQ(s0.sat_neg, 0.4);
  EXPECT_EQ(s0.val_pos, 0.4);
  EXPECT_EQ(lut->segments[1].hue_lo, 480.0);
  EXPECT_EQ(lut->segments[1].sat_neg, 0.7);
  EXPECT_EQ(lut->segments[1].aux2, 3);
  EXPECT_EQ(lut->segments[2].lo, -9000.0);
  EXPECT_EQ(lut->segments[2].hi, -6000.0);
  EXPECT_EQ(lut->segments[3].lo, 0.0);
  EXPECT_EQ(lut->segments[5].hi, 0.0);
  EXPECT_EQ(lut_check(lut), 0);
  EXPECT_EQ(lut_destruct(nullptr, 1, 1, &lut), 0);
  EXPECT_EQ(lut, nullptr);
}

TEST(Lut, LookupInTheBuiltInTable) {
  use_empty_startup_dir();
  LUT* lut = nullptr;
  PALETTE* palette = nullptr;
  ASSERT_EQ(lut_construct(nullptr, &lut), 0);
  ASSERT_EQ(palette_construct(nullptr, &palette), 0);
  const render_info info = info_with(25.0, 0);
  // 0: hue 180.02, nearly pure cyan -> cube (0, 4, 4).
  EXPECT_EQ(lookup(*lut, *palette, 0.0, 0.0, info), 24);
  // 1 lies on the border of segments 0 and 1 and takes segment 0 (hue 180).
  EXPECT_EQ(lookup(*lut, *palette, 1.0, 0.0, info), 24);
  // 1500: hue 390.03 wraps to 30.03, orange (65535, 32800, 0) -> cube (4, 2, 0).
  EXPECT_EQ(lookup(*lut, *palette, 1500.0, 0.0, info), 110);
  // Starts at 5 so the test can show that failed lookups leave the index unwritten.
  int16_t index = 5;
  EXPECT_EQ(lut_lookup(lut, palette, 5000.0, 0.0, &info, &index), -1);
  // -9500 lies below segment 2's lower bound of -9000.
  EXPECT_EQ(lut_lookup(lut, palette, -9500.0, 0.0, &info, &index), -1);
  EXPECT_EQ(index, 5);
  lut_destruct(nullptr, 1, 1, &lut);
  palette_destruct(nullptr, 1, 1, &palette);
}

TEST(Lut, ShadingPairs) {
  const PALETTE p = percent_greys();
  const LUT lut = grey_table();
  const render_info info = info_with(25.0, 0);
  struct Case {
    double shade;
    int16_t percent;
  };
  // With scale 25, a shade of 25 or more gives 60 and one of -25 or less gives 20, so shades
  // beyond the scale are clamped. Halfway, -12.5 gives 60 and 12.5 gives 80. Shades close to zero
  // on either side still give 100.
  const Case cases[] = {
      {-50.0, 20}, {-25.0, 20}, {-24.999, 20}, {-12.5, 60}, {-0.09, 100},
      {0.05, 100}, {0.0, 100},  {12.5, 80},    {25.0, 60},  {40.0, 60},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup(lut, p, 10.0, c.shade, info), c.percent) << c.shade;
}

// A shading scale of 0 and a one-value segment have no ramp to divide by.
TEST(Lut, DegenerateScaleAndSegment) {
  const PALETTE p = percent_greys();
  const LUT lut = grey_table();
  // With scale 0 there is no ramp, so only the sign of the shade decides the grey: negative gives
  // 20, positive gives 60 and zero gives 100.
  const render_info flat_scale = info_with(0.0, 0);
  EXPECT_EQ(lookup(lut, p, 10.0, -3.0, flat_scale), 20);
  EXPECT_EQ(lookup(lut, p, 10.0, 3.0, flat_scale), 60);
  EXPECT_EQ(lookup(lut, p, 10.0, 0.0, flat_scale), 100);

  LUT one{};
  one.magic = LUT_MAGIC;
  // Hue 120 at lo = hi = 7: pure green at full value.
  one.segments[0] = {0, 0, 7.0, 7.0, 120.0, 200.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  // The palette holds the three pure primaries, so pure green can only match entry 1.
  PALETTE colours{};
  colours.kind = 0;
  colours.ncolors = 3;
  colours.entries[0] = {65535, 0, 0};
  colours.entries[1] = {0, 65535, 0};
  colours.entries[2] = {0, 0, 65535};
  EXPECT_EQ(lookup(one, colours, 7.0, 0.0, info_with(25.0, 0)), 1);
}

// A table built in memory with values outside [0, 1] fails the lookup with a
// message and no exit; read from a file it is refused (raster tests).
TEST(Lut, OutOfRangeTableFailsTheLookup) {
  const PALETTE p = percent_greys();
  LUT lut = grey_table();
  // Only val_flat is moved out of [0, 1], so lut_check names that one value as ST_BAD_DATA.
  lut.segments[0].val_flat = 1.5;
  EXPECT_EQ(lut_check(&lut), ST_BAD_DATA);
  int16_t index = 3;
  // Capture begins before the lookup so that its error line is caught. The test then checks that
  // the lookup returns -1 rather than ending the process.
  testing::internal::CaptureStdout();
  const render_info info = info_with(25.0, 0);
  EXPECT_EQ(lut_lookup(&lut, &p, 10.0, 0.0, &info, &index), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("error in lut_lookup"), std::string::npos);
  EXPECT_EQ(index, 3);
}

TEST(Lut, HsvToRgb) {
  expect_rgb(0.0, 1.0, 1.0, 1.0, 0.0, 0.0);
  expect_rgb(360.0, 1.0, 1.0, 1.0, 0.0, 0.0);
  expect_rgb(720.0, 1.0, 0.5, 0.5, 0.0, 0.0);
  expect_rgb(120.0, 1.0, 1.0, 0.0, 1.0, 0.0);
  expect_rgb(240.0, 1.0, 1.0, 0.0, 0.0, 1.0);
  expect_rgb(300.0, 1.0, 1.0, 1.0, 0.0, 1.0);
  expect_rgb(30.0, 1.0, 1.0, 1.0, 0.5, 0.0);
  expect_rgb(200.0, 0.0, 0.3, 0.3, 0.3, 0.3);  // saturation 0: grey
  // Negative hues are turned into their place on the circle.
  expect_rgb(-60.0, 1.0, 1.0, 1.0, 0.0, 1.0);
  // -360 and -1e-20 both land at hue 0, red. The tiny negative shows that a value just below zero
  // is not mapped to a hue of 360 or more.
  expect_rgb(-360.0, 1.0, 1.0, 1.0, 0.0, 0.0);
  expect_rgb(-1e-20, 1.0, 1.0, 1.0, 0.0, 0.0);
}

TEST(RenderInfo, ConstructAndDestruct) {
  render_info* info = nullptr;
  ASSERT_EQ(render_info_construct(nullptr, &info), 0);
  EXPECT_EQ(info->magic, RENDER_INFO_MAGIC);
  EXPECT_EQ(info->scale, 0.0);
  // Destructing with the flag set to 0 must leave the caller's pointer as it was; only the flag
  // set to 1 clears it to null.
  render_info* kept = info;
  EXPECT_EQ(render_info_destruct(nullptr, 0, &info), 0);
  EXPECT_EQ(info, kept);
  EXPECT_EQ(render_info_destruct(nullptr, 1, &info), 0);
  EXPECT_EQ(info, nullptr);

  // raster_render_block is filled by raster_render_defaults, separately from
  // render_info_construct. The construct leaves scale at 0, but the defaults set it to 25.
  raster_render_block block{};
  EXPECT_EQ(raster_render_defaults(&block), 0);
  EXPECT_EQ(block.scale, 25.0);
  EXPECT_EQ(block.factor, 10.0);
  EXPECT_EQ(block.shade_dx, -1);
  EXPECT_EQ(block.shade_dy, 1);
  EXPECT_EQ(block.palette_usage, 0);
  EXPECT_EQ(block.flag, 1);
}

TEST(RenderInfoDeathTest, NullHandleIsFatal) {
  render_info* none = nullptr;
  // Destructing through a handle that is already null ends the process with exit code 255 rather
  // than returning an error.
  EXPECT_EXIT(render_info_destruct(nullptr, 1, &none), testing::ExitedWithCode(255), "");
}
