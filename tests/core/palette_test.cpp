// Palettes: the generated default palette, levels from vanu.ini, the
// nearest-colour search and the grey ramp.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "core/iface.h"
#include "core/raster.h"
#include "support/testutil.h"

namespace {

// Makes a fresh start-up directory, with a vanu.ini holding `ini` unless it
// is null.
void use_startup_dir(const char* ini) {
  const std::string dir = testutil::make_temp_dir("palette");
  if (ini != nullptr) testutil::write_file(dir + "/vanu.ini", ini);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(iGetDir(&startup_dir), 1);
}

PALETTE* default_palette() {
  PALETTE* p = nullptr;
  EXPECT_EQ(palette_construct(nullptr, &p), 0);
  return p;
}

void free_palette(PALETTE* p) {
  EXPECT_EQ(palette_destruct(nullptr, 1, 1, &p), 0);
  EXPECT_EQ(p, nullptr);
}

void expect_grey(const PAL_COLOR& c, uint16_t v) {
  EXPECT_EQ(c.r, v);
  EXPECT_EQ(c.g, v);
  EXPECT_EQ(c.b, v);
}

uint16_t nearest(const PALETTE* p, int32_t mode, PAL_COLOR c) {
  uint16_t index = 9999;
  EXPECT_EQ(pal_nearest_color(p, mode, c, &index), 0);
  return index;
}

}  // namespace

TEST(Palette, DefaultWithoutIniFile) {
  use_startup_dir(nullptr);
  PALETTE* p = default_palette();
  EXPECT_EQ(p->magic, PALETTE_MAGIC);
  EXPECT_EQ(p->kind, 1);
  EXPECT_EQ(p->levels_r, 5);
  EXPECT_EQ(p->levels_g, 5);
  EXPECT_EQ(p->levels_b, 5);
  EXPECT_EQ(p->ncolors, 216);
  expect_grey(p->entries[0], 0);
  expect_grey(p->entries[124], 65532);
  EXPECT_EQ(p->entries[1].b, 16383);  // blue innermost
  EXPECT_EQ(p->entries[5].g, 16383);
  EXPECT_EQ(p->entries[25].r, 16383);
  expect_grey(p->entries[125], 0);
  expect_grey(p->entries[126], 720);
  expect_grey(p->entries[215], 64800);
  for (int i = 216; i < 256; ++i) expect_grey(p->entries[i], 0);
  free_palette(p);
}

TEST(Palette, NearestColourOfDefaultPalette) {
  use_startup_dir(nullptr);
  PALETTE* p = default_palette();
  const PAL_COLOR white{65535, 65535, 65535};
  EXPECT_EQ(nearest(p, PAL_USE_ALL, white), 124);  // cube at distance 9 beats grey at 2205
  EXPECT_EQ(nearest(p, PAL_USE_COLORS, white), 124);
  EXPECT_EQ(nearest(p, PAL_USE_GREYS, white), 215);
  EXPECT_EQ(nearest(p, PAL_USE_NATIVE, white), 215);
  // A mid grey is closer to the ramp than to the cube.
  EXPECT_EQ(nearest(p, PAL_USE_ALL, PAL_COLOR{40000, 40000, 40000}), 125 + 55);
  EXPECT_EQ(nearest(p, PAL_USE_ALL, PAL_COLOR{65535, 0, 0}), 100);
  free_palette(p);
}

// Levels from vanu.ini, and the level texts that cannot make a palette: out
// of 1..256, a product above 256 (also one that wraps to 0 in 16 bits), or
// not a number.  Those fall back to 5, 5, 5 with a note.
TEST(Palette, LevelsFromIniFile) {
  struct Case {
    const char* red;
    const char* green;
    const char* blue;
    int32_t r, g, b;
    uint16_t ncolors;
  };
  const Case cases[] = {
      {"6", "6", "6", 6, 6, 6, 216},     {"1", "2", "3", 1, 2, 3, 216},
      {"7", "6", "6", 7, 6, 6, 252},     {"0", "5", "5", 5, 5, 5, 216},
      {"257", "1", "1", 5, 5, 5, 216},   {"16", "16", "16", 5, 5, 5, 216},
      {"256", "256", "1", 5, 5, 5, 216}, {"x", "5", "5", 5, 5, 5, 216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.red) + "," + c.green + "," + c.blue);
    const std::string ini =
        std::string("[Velder]\nred=") + c.red + "\ngreen=" + c.green + "\nblue=" + c.blue + "\n";
    use_startup_dir(ini.c_str());
    testing::internal::CaptureStdout();
    PALETTE* p = default_palette();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p->levels_r, c.r);
    EXPECT_EQ(p->levels_g, c.g);
    EXPECT_EQ(p->levels_b, c.b);
    EXPECT_EQ(p->ncolors, c.ncolors);
    const bool fell_back = c.r == 5 && std::string(c.red) != "5";
    EXPECT_EQ(printed.find("palette levels") != std::string::npos, fell_back) << printed;
    // Every colour finds an entry in use, white included.
    const uint16_t white = nearest(p, PAL_USE_ALL, PAL_COLOR{65535, 65535, 65535});
    EXPECT_LT(white, p->ncolors);
    if (c.r == 6) {
      EXPECT_EQ(white, 215);  // no grey ramp: the cube index
    }
    if (c.r == 7) {
      EXPECT_EQ(white, 251);
    }
    free_palette(p);
  }
}

TEST(Palette, SingleLevelPrimaryIsAlwaysZero) {
  PALETTE p{};
  p.kind = 1;
  p.levels_r = 1, p.levels_g = 2, p.levels_b = 3;
  ASSERT_EQ(pal_gen(&p), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.entries[i].r, 0);
  EXPECT_EQ(p.entries[5].g, 65535);
  EXPECT_EQ(p.entries[5].b, 65534);  // 2 x (65535 / 2)
  EXPECT_EQ(p.ncolors, 216);
  // An oversized cube is refused, whatever a 16-bit product would say.
  p.levels_r = 256, p.levels_g = 256, p.levels_b = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(pal_gen(&p), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Palgen_rgb cannot generate more than MAX_COLOR colors"),
            std::string::npos);
}

TEST(Palette, ListSearchTakesTheFirstNearest) {
  PALETTE p{};
  p.kind = 0;
  p.ncolors = 4;
  p.entries[0] = {0, 0, 0};
  p.entries[1] = {1000, 0, 0};
  p.entries[2] = {0, 1000, 0};  // as far from (500, 500, 0) as entry 1
  p.entries[3] = {65535, 65535, 65535};
  EXPECT_EQ(nearest(&p, PAL_USE_GREYS, PAL_COLOR{500, 500, 0}), 0);  // 1000 for all of 0, 1, 2
  EXPECT_EQ(nearest(&p, PAL_USE_ALL, PAL_COLOR{600, 500, 0}), 1);
  EXPECT_EQ(nearest(&p, PAL_USE_ALL, PAL_COLOR{60000, 60000, 60000}), 3);
  p.ncolors = 0;  // nothing to search: the out index stays
  uint16_t index = 42;
  EXPECT_EQ(pal_nearest_color(&p, 0, PAL_COLOR{1, 2, 3}, &index), 0);
  EXPECT_EQ(index, 42);
  p.kind = 7;
  EXPECT_EQ(pal_nearest_color(&p, 0, PAL_COLOR{1, 2, 3}, &index), -1);
}

TEST(Palette, GreyRampOfKind2) {
  PALETTE p{};
  p.kind = 2;
  p.first_gray = 10;
  p.ncolors = 100;
  ASSERT_EQ(pal_gen(&p), 0);
  expect_grey(p.entries[10], 0);
  expect_grey(p.entries[11], 655);  // trunc(65535 / 100)
  expect_grey(p.entries[109], 64879);
  expect_grey(p.entries[110], 0);
  EXPECT_EQ(p.ncolors, 216);
  p.ncolors = 100;
  EXPECT_EQ(nearest(&p, 0, PAL_COLOR{65535, 65535, 65535}), 109);
  EXPECT_EQ(nearest(&p, 0, PAL_COLOR{0, 0, 0}), 10);
}

TEST(PaletteDeathTest, RampOrCubeIndexBeyondThePalette) {
  PALETTE p{};
  p.kind = 2;
  p.first_gray = 200;
  p.ncolors = 100;  // 200 + 100 entries do not fit 256
  EXPECT_EXIT(pal_gen(&p), testing::ExitedWithCode(255), "");

  // A cube of 125 entries whose palette offers only 124: the cube index 124
  // lies outside the colours in use.
  PALETTE q{};
  q.kind = 1;
  q.levels_r = q.levels_g = q.levels_b = 5;
  q.ncolors = 124;
  uint16_t index = 0;
  EXPECT_EXIT(pal_nearest_color(&q, PAL_USE_COLORS, PAL_COLOR{65535, 65535, 65535}, &index),
              testing::ExitedWithCode(255), "");
  q.ncolors = 125;
  EXPECT_EQ(pal_nearest_color(&q, PAL_USE_COLORS, PAL_COLOR{65535, 65535, 65535}, &index), 0);
  EXPECT_EQ(index, 124);
}

TEST(Palette, ColorDistanceIsTheSumOfDifferences) {
  int32_t d = -1;
  EXPECT_EQ(pal_color_distance(PAL_COLOR{65535, 0, 10}, PAL_COLOR{0, 65535, 20}, &d), 0);
  EXPECT_EQ(d, 65535 * 2 + 10);
}
