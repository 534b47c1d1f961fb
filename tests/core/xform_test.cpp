// Colour-model conversions: elevation rendering with hill shading, grey mode,
// RGB and palette conversions, packing of 4-bit outputs, the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/iface.h"
#include "core/raster.h"
#include "support/owned_raster.h"
#include "support/testutil.h"
#include "support/palette_fixture.h"

namespace {

void use_empty_startup_dir() {
  const std::string dir = testutil::make_temp_dir("xform");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(iGetDir(&startup_dir), 1);
}

testutil::OwnedRaster new_raster(int32_t cols, int32_t rows, int32_t bits, int32_t color_type) {
  testutil::OwnedRaster r(nullptr);
  EXPECT_EQ(raster_construct(nullptr, r.out()), 0);
  r->cols = cols;
  r->rows = rows;
  r->bits = bits;
  r->color_type = color_type;
  r->num_type = bits == 16 ? NUM_TYPE_INT16 : (bits == 24 ? NUM_TYPE_RGB24 : NUM_TYPE_UINT8);
  EXPECT_EQ(raster_alloc_data(r.get()), 0);
  return r;
}

testutil::OwnedRaster elevation(int32_t cols, int32_t rows, const std::vector<int16_t>& samples) {
  testutil::OwnedRaster r = new_raster(cols, rows, 16, COLOR_DATA);
  std::memcpy(r->data_matrix, samples.data(), samples.size() * 2);
  r->min_value = 9999999.0;
  r->max_value = -9999999.0;
  for (int16_t s : samples) {
    r->min_value = std::fmin(r->min_value, s);
    r->max_value = std::fmax(r->max_value, s);
  }
  return r;
}

render_info info_with(double scale, int32_t dx, int32_t dy, int32_t usage) {
  render_info info{};
  info.magic = RENDER_INFO_MAGIC;
  info.scale = scale;
  info.factor = 10.0;
  info.shade_dx = dx;
  info.shade_dy = dy;
  info.palette_usage = usage;
  return info;
}

// Grey colours whose value falls to 0.6 at full positive shading.
LUT grey_table() {
  LUT lut{};
  lut.magic = LUT_MAGIC;
  lut.segments[0] = {0, 0, -1000.0, 1000.0, 0.0, 0.0, 0.0, 0.2, 0.0, 1.0, 0.0, 0.6};
  return lut;
}

}  // namespace

// In a 3 x 3 raster only the centre has neighbours on every side: its shading
// difference is the sample one row north and one column west (row 2, column
// 0) minus its own; the border renders flat.
TEST(Xform, ShadingOnlyInsideTheBorder) {
  const PALETTE greys = percent_greys();
  const LUT lut = grey_table();
  testutil::OwnedRaster in = elevation(3, 3, {100, 100, 100, 100, 100, 100, 125, 100, 100});
  testutil::OwnedRaster out = new_raster(3, 3, 8, COLOR_INDIRECT);
  const render_info info = info_with(25.0, -1, 1, 0);
  ASSERT_EQ(raster_data_to_indirect(in.get(), out.get(), &info, &lut, &greys), 0);
  const std::vector<uint8_t> got(out->data_matrix, out->data_matrix + 9);
  EXPECT_EQ(got, (std::vector<uint8_t>{100, 100, 100, 100, 60, 100, 100, 100, 100}));
  ASSERT_NE(in->lut, nullptr);  // the input keeps a copy of the table
  ASSERT_NE(out->palette, nullptr);
  EXPECT_EQ(std::memcmp(out->palette, &greys, sizeof greys), 0);

  // Offsets that reach beyond the raster leave every pixel flat.
  const render_info far = info_with(25.0, -5, 7, 0);
  ASSERT_EQ(raster_data_to_indirect(in.get(), out.get(), &far, &lut, &greys), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out->data_matrix[i], 100);
}

TEST(Xform, ValueOutsideTheTableAndFittedRange) {
  use_empty_startup_dir();
  PALETTE* palette = nullptr;
  LUT* lut = nullptr;
  ASSERT_EQ(palette_construct(nullptr, &palette), 0);
  ASSERT_EQ(lut_construct(nullptr, &lut), 0);
  const render_info info = info_with(25.0, -1, 1, 0);

  testutil::OwnedRaster in = elevation(2, 1, {5000, -9500});
  testutil::OwnedRaster out = new_raster(2, 1, 8, COLOR_INDIRECT);
  ASSERT_EQ(raster_data_to_indirect(in.get(), out.get(), &info, lut, palette), 0);
  EXPECT_EQ(out->data_matrix[0], 124);  // grey0 - 1: the last cube colour
  EXPECT_EQ(out->data_matrix[1], 124);

  lut->fit_range = 1;
  in = elevation(3, 1, {-50, 700, 2000});
  out = new_raster(3, 1, 8, COLOR_INDIRECT);
  ASSERT_EQ(raster_data_to_indirect(in.get(), out.get(), &info, lut, palette), 0);
  EXPECT_EQ(in->lut->segments[0].lo, -50.0);
  EXPECT_EQ(in->lut->segments[0].hi, 1.0);
  EXPECT_EQ(in->lut->segments[1].lo, 1.0);
  EXPECT_EQ(in->lut->segments[1].hi, 2000.0);
  EXPECT_EQ(lut->segments[0].lo, -6000.0);  // the caller's table is not touched
  lut_destruct(nullptr, 1, 1, &lut);
  palette_destruct(nullptr, 1, 1, &palette);
}

TEST(Xform, GreyModeAndFlatRaster) {
  use_empty_startup_dir();
  PALETTE* palette = nullptr;
  LUT* lut = nullptr;
  ASSERT_EQ(palette_construct(nullptr, &palette), 0);
  ASSERT_EQ(lut_construct(nullptr, &lut), 0);
  const render_info info = info_with(25.0, 0, 0, PAL_USE_GREYS);

  testutil::OwnedRaster in = elevation(3, 1, {0, 50, 100});
  testutil::OwnedRaster out = new_raster(3, 1, 8, COLOR_INDIRECT);
  ASSERT_EQ(raster_data_to_indirect(in.get(), out.get(), &info, lut, palette), 0);
  EXPECT_EQ(out->data_matrix[0], 125);
  EXPECT_EQ(out->data_matrix[1], 170);  // 125 + 50 x 91 / 100
  EXPECT_EQ(out->data_matrix[2], 215);  // 216 held to ncolors - 1

  in = elevation(2, 2, {77, 77, 77, 77});  // max = min: no range to divide
  out = new_raster(2, 2, 8, COLOR_INDIRECT);
  ASSERT_EQ(raster_data_to_indirect(in.get(), out.get(), &info, lut, palette), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out->data_matrix[i], 125);
  lut_destruct(nullptr, 1, 1, &lut);
  palette_destruct(nullptr, 1, 1, &palette);
}

TEST(Xform, IndexedToRgbAndBack) {
  use_empty_startup_dir();
  testutil::OwnedRaster in = new_raster(2, 1, 8, COLOR_INDIRECT);
  ASSERT_EQ(palette_construct(nullptr, &in->palette), 0);
  in->data_matrix[0] = 9;    // (0, 16383, 65532)
  in->data_matrix[1] = 215;  // grey 64800
  testutil::OwnedRaster rgb = new_raster(2, 1, 24, COLOR_RGB);
  ASSERT_EQ(indirect_to_rgb(in.get(), rgb.get()), 0);
  const std::vector<uint8_t> got(rgb->data_matrix, rgb->data_matrix + 6);
  EXPECT_EQ(got, (std::vector<uint8_t>{0, 63, 254, 252, 252, 252}));

  testutil::OwnedRaster back = new_raster(2, 1, 8, COLOR_INDIRECT);
  const render_info info = info_with(25.0, -1, 1, 0);
  ASSERT_EQ(rgb_to_indirect(rgb.get(), back.get(), in->palette, &info), 0);
  EXPECT_EQ(back->data_matrix[0], 9);
  EXPECT_EQ(back->data_matrix[1], 214);  // 252 << 8 falls in the bin of grey 214
}

// 4-bit output of a raster whose width is odd: pixels are packed two per
// byte in pixel order, the first in the high nibble, and nothing is read or
// written beyond the data (the sanitizers watch).
TEST(Xform, FourBitPackingOfOddWidth) {
  PALETTE list{};
  list.magic = PALETTE_MAGIC;
  list.kind = 0;
  list.ncolors = 16;
  for (int i = 0; i < 16; ++i) {
    const uint16_t v = static_cast<uint16_t>(i * 4369);
    list.entries[i] = PAL_COLOR{v, v, v};
  }
  testutil::OwnedRaster rgb = new_raster(3, 2, 24, COLOR_RGB);
  for (int p = 0; p < 6; ++p) {
    const uint8_t v = static_cast<uint8_t>((p + 1) * 17);  // index p + 1
    std::memset(rgb->data_matrix + 3 * p, v, 3);
  }
  testutil::OwnedRaster out = new_raster(3, 2, 4, COLOR_INDIRECT);
  ASSERT_EQ(raster_data_bytes(out.get()), 3);
  const render_info info = info_with(25.0, 0, 0, 0);
  ASSERT_EQ(rgb_to_indirect(rgb.get(), out.get(), &list, &info), 0);
  const std::vector<uint8_t> got(out->data_matrix, out->data_matrix + 3);
  EXPECT_EQ(got, (std::vector<uint8_t>{0x12, 0x34, 0x56}));

  testutil::OwnedRaster wide = new_raster(3, 2, 24, COLOR_RGB);
  ASSERT_EQ(indirect_to_rgb(out.get(), wide.get()), 0);
  EXPECT_EQ(wide->data_matrix[3 * 5], 6 * 17);
}

TEST(Xform, DispatcherCases) {
  use_empty_startup_dir();
  const render_info info = info_with(25.0, -1, 1, 0);
  // RGB to data: nothing to do, the output pixels stay.
  testutil::OwnedRaster rgb = new_raster(2, 2, 24, COLOR_RGB);
  testutil::OwnedRaster data = new_raster(2, 2, 16, COLOR_DATA);
  std::strcpy(rgb->producer, "NAVY");
  rgb->north = 61.5;
  std::memset(data->data_matrix, 0xAB, 8);
  EXPECT_EQ(raster_xform(rgb.get(), data.get(), &info, nullptr, nullptr), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(data->data_matrix[i], 0xAB);
  EXPECT_STREQ(data->producer, "NAVY");
  EXPECT_EQ(data->north, 61.5);

  // Pairs without a conversion fail.
  testutil::OwnedRaster grey = new_raster(2, 2, 8, COLOR_GREY);
  testing::internal::CaptureStdout();
  EXPECT_EQ(raster_xform(data.get(), rgb.get(), &info, nullptr, nullptr), -1);
  EXPECT_EQ(raster_xform(grey.get(), rgb.get(), &info, nullptr, nullptr), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unsupported case in raster_xform."),
            std::string::npos);

  // Copies need equal colour and number types.
  testutil::OwnedRaster rgb2 = new_raster(2, 2, 24, COLOR_RGB);
  for (int i = 0; i < 12; ++i) rgb->data_matrix[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(raster_xform(rgb.get(), rgb2.get(), &info, nullptr, nullptr), 0);
  EXPECT_EQ(std::memcmp(rgb->data_matrix, rgb2->data_matrix, 12), 0);
  rgb2->num_type = NUM_TYPE_UINT8;
  testing::internal::CaptureStdout();
  EXPECT_EQ(raster_copy(rgb.get(), rgb2.get()), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Number types vanu match for raster_copy."),
            std::string::npos);
}

TEST(Xform, IndexedToAnotherPalette) {
  use_empty_startup_dir();
  testutil::OwnedRaster in = new_raster(3, 1, 8, COLOR_INDIRECT);
  in->palette = static_cast<PALETTE*>(iAlloc(sizeof(PALETTE)));
  in->palette->magic = PALETTE_MAGIC;
  in->palette->kind = 0;
  in->palette->ncolors = 3;
  in->palette->entries[0] = {65535, 0, 0};
  in->palette->entries[1] = {0, 0, 65535};
  in->palette->entries[2] = {40000, 40000, 40000};
  in->data_matrix[0] = 2;
  in->data_matrix[1] = 0;
  in->data_matrix[2] = 1;

  // Native palette of few colours: they join a 5 x 5 x 5 cube at 212..214.
  PALETTE* target = nullptr;
  ASSERT_EQ(palette_construct(nullptr, &target), 0);
  testutil::OwnedRaster out = new_raster(3, 1, 8, COLOR_INDIRECT);
  render_info info = info_with(25.0, -1, 1, PAL_USE_NATIVE);
  ASSERT_EQ(indirect_to_indirect(in.get(), out.get(), target, &info), 0);
  EXPECT_EQ(out->data_matrix[0], 214);
  EXPECT_EQ(out->data_matrix[1], 212);
  EXPECT_EQ(out->palette->entries[213].b, 65535);
  EXPECT_EQ(out->palette->ncolors, 216);

  // Other usages map each colour to its nearest target entry.
  PALETTE* plain = nullptr;
  ASSERT_EQ(palette_construct(nullptr, &plain), 0);
  info.palette_usage = PAL_USE_ALL;
  ASSERT_EQ(indirect_to_indirect(in.get(), out.get(), plain, &info), 0);
  EXPECT_EQ(out->data_matrix[0], 180);  // the grey ramp
  EXPECT_EQ(out->data_matrix[1], 100);  // red
  EXPECT_EQ(out->data_matrix[2], 4);    // blue
  palette_destruct(nullptr, 1, 1, &target);
  palette_destruct(nullptr, 1, 1, &plain);
}

TEST(Xform, ChromaTransformsInvertEachOther) {
  int32_t a, b, c;
  rgb_to_chroma(100, 150, 200, &a, &b, &c);
  EXPECT_EQ(a, -1148);
  EXPECT_EQ(b, -1320);
  EXPECT_EQ(c, 19816);
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int bl = 0; bl < 256; bl += 51) {
        int32_t x, y, z, R, G, B;
        rgb_to_chroma(r, g, bl, &x, &y, &z);
        chroma_to_rgb(x, y, z, &R, &G, &B);
        ASSERT_EQ(R, r);
        ASSERT_EQ(G, g);
        ASSERT_EQ(B, bl);
      }
  int32_t R, G, B;
  chroma_to_rgb(0, 0, 8176 * 300, &R, &G, &B);  // beyond white: held to 255
  EXPECT_EQ(R, 255);
  chroma_to_rgb(0, 0, -8176, &R, &G, &B);
  EXPECT_EQ(R, 0);
}
