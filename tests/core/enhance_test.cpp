// Grey enhancement: the three mapping tables, the grey output palette, and
// the degenerate inputs (one level, one pixel, indexed input).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/iface.h"
#include "core/raster.h"
#include "support/owned_raster.h"
#include "support/testutil.h"

namespace {

class Enhance : public testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = testutil::make_temp_dir("enhance");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(iGetDir(&startup_dir), 1);
  }
};

testutil::OwnedRaster grey_raster(int32_t cols, int32_t rows, const std::vector<uint8_t>& levels) {
  testutil::OwnedRaster r(nullptr);
  EXPECT_EQ(raster_construct(nullptr, r.out()), 0);
  r->cols = cols;
  r->rows = rows;
  r->color_type = COLOR_GREY;
  std::strcpy(r->producer, "USAF");
  r->north = 45.0;
  r->min_value = 3.0;
  EXPECT_EQ(raster_alloc_data(r.get()), 0);
  std::memcpy(r->data_matrix, levels.data(), levels.size());
  return r;
}

std::vector<uint8_t> pixels(const testutil::OwnedRaster& r) {
  return std::vector<uint8_t>(r->data_matrix, r->data_matrix + r->cols * r->rows);
}

}  // namespace

TEST_F(Enhance, LinearStretchAndOutputRecord) {
  std::vector<uint8_t> levels;
  for (int v = 10; v <= 20; ++v) levels.push_back(static_cast<uint8_t>(v));
  levels.push_back(15);
  testutil::OwnedRaster in = grey_raster(4, 3, levels);
  testutil::OwnedRaster out(nullptr);
  ASSERT_EQ(stretch_raster(in.get(), out.out()), 0);
  const std::vector<uint8_t> got = pixels(out);
  EXPECT_EQ(got[0], 25);   // level 10: 255 / 10
  EXPECT_EQ(got[1], 51);   // level 11
  EXPECT_EQ(got[9], 255);  // level 19
  EXPECT_EQ(got[10], 255); // level 20
  EXPECT_EQ(pixels(in), levels);  // the input is left unchanged

  EXPECT_EQ(out->color_type, COLOR_INDIRECT);
  EXPECT_EQ(out->bits, 8);
  EXPECT_STREQ(out->producer, "USAF");
  EXPECT_EQ(out->north, 45.0);
  EXPECT_EQ(out->min_value, 0.0);  // not copied
  ASSERT_NE(out->palette, nullptr);
  EXPECT_EQ(out->palette->ncolors, 256);
  for (int i : {0, 1, 128, 255}) {
    EXPECT_EQ(out->palette->entries[i].r, i * 257);
    EXPECT_EQ(out->palette->entries[i].b, i * 257);
  }
}

TEST_F(Enhance, UniformImageBecomesWhiteInEveryEnhancement) {
  testutil::OwnedRaster in = grey_raster(3, 2, std::vector<uint8_t>(6, 77));
  testutil::OwnedRaster a(nullptr);
  testutil::OwnedRaster b(nullptr);
  testutil::OwnedRaster c(nullptr);
  ASSERT_EQ(stretch_raster(in.get(), a.out()), 0);
  ASSERT_EQ(normalize_raster(in.get(), b.out()), 0);
  ASSERT_EQ(stddev_stretch_raster(in.get(), c.out(), 2.0), 0);
  for (const testutil::OwnedRaster* r : {&a, &b, &c})
    EXPECT_EQ(pixels(*r), std::vector<uint8_t>(6, 255));
}

// 100 pixels: cuts c1 = 2 and c2 = 1.  Two pixels at level 5 do not exceed
// c1, the third level (8) does: lo = 8.  From the top, one pixel at 250 does
// not exceed c2, the next level (200) does: hi = 200.
TEST_F(Enhance, NormalizeClipsTheDarkAndBrightTails) {
  std::vector<uint8_t> levels(100, 100);
  levels[0] = levels[1] = 5;
  levels[2] = 8;
  levels[3] = 200;
  levels[4] = 250;
  testutil::OwnedRaster in = grey_raster(10, 10, levels);
  testutil::OwnedRaster out(nullptr);
  ASSERT_EQ(normalize_raster(in.get(), out.out()), 0);
  const std::vector<uint8_t> got = pixels(out);
  EXPECT_EQ(got[0], 0);                      // below lo
  EXPECT_EQ(got[2], 255 * 1 / 192);          // lo itself
  EXPECT_EQ(got[5], 255 * 93 / 192);         // level 100
  EXPECT_EQ(got[3], 255);                    // hi
  EXPECT_EQ(got[4], 255);
}

// Levels 0, 0, 0, 20: mean 5, sample deviation 10.  With k = 2 the bounds
// are -15 and 25; the ramp starts below 0, so entry 0 = 255 x 16 / 40.
TEST_F(Enhance, StandardDeviationStretch) {
  testutil::OwnedRaster in = grey_raster(2, 2, {0, 0, 0, 20});
  testutil::OwnedRaster out(nullptr);
  ASSERT_EQ(stddev_stretch_raster(in.get(), out.out(), 2.0), 0);
  EXPECT_EQ(pixels(out), (std::vector<uint8_t>{102, 102, 102, 229}));

  // A single pixel has no deviation (n - 1 = 0): lo = hi = its level.
  in = grey_raster(1, 1, {40});
  ASSERT_EQ(stddev_stretch_raster(in.get(), out.out(), 2.0), 0);
  EXPECT_EQ(pixels(out), std::vector<uint8_t>{255});
}

// An indexed input: the grey level is the low byte of the palette entry's red.
TEST_F(Enhance, IndexedInputUsesThePaletteLevels) {
  testutil::OwnedRaster in = grey_raster(2, 1, {3, 5});
  in->color_type = COLOR_INDIRECT;
  ASSERT_EQ(palette_construct(nullptr, &in->palette), 0);
  in->palette->entries[3] = PAL_COLOR{0x1234, 0, 0};  // level 0x34 = 52
  in->palette->entries[5] = PAL_COLOR{0x0010, 0, 0};  // level 16
  testutil::OwnedRaster out(nullptr);
  ASSERT_EQ(stretch_raster(in.get(), out.out()), 0);
  EXPECT_EQ(pixels(out), (std::vector<uint8_t>{255, 255 / 36}));
}

TEST_F(Enhance, OnlyEightBitRastersAreEnhanced) {
  testutil::OwnedRaster in = grey_raster(2, 1, {3, 5});
  in->bits = 16;
  in->color_type = COLOR_DATA;
  testutil::OwnedRaster out(nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(stretch_raster(in.get(), out.out()), -1);
  EXPECT_EQ(normalize_raster(in.get(), out.out()), -1);
  EXPECT_EQ(stddev_stretch_raster(in.get(), out.out(), 2.0), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("can be enhanced"), std::string::npos);
  EXPECT_EQ(out.get(), nullptr);
  in->bits = 8;
}
