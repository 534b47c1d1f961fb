// PNG writer: checked with pngcheck (chunks, colour type) and GDAL (pixels,
// palette).
#include "writers/png.h"

#include "libwriter_fixture.h"

using namespace wlib;

// Each colour type is written at 9 by 6 and checked twice: pngcheck for the IHDR line and the
// palette chunk, and GDAL for every pixel value and palette colour.
TEST(PngWriter, WritesIndexedRgbAndGreyNorthRowFirst) {
  struct Case {
    int color_type;
    int bands;
    const char* ihdr;  // as pngcheck -v prints the IHDR
  } cases[] = {
      {COLOR_INDIRECT, 1, "8-bit palette"},
      {COLOR_RGB, 3, "24-bit RGB"},
      {COLOR_GREY, 1, "8-bit grayscale"},
  };
  const std::string dir = enter_scratch_dir("png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ihdr);
    OwnedRaster r;
    const int cols = 9, rows = 6;
    // The 40 is the palette size, so pngcheck must report the PLTE chunk as 40 three-byte entries
    // (length 120), and GDAL must find 40 colours.
    if (c.color_type == COLOR_INDIRECT) fill_indexed(r.get(), cols, rows, 40);
    if (c.color_type == COLOR_RGB) fill_rgb(r.get(), cols, rows);
    if (c.color_type == COLOR_GREY) fill_grey(r.get(), cols, rows);
    ASSERT_EQ(0, raster_to_png(r.get(), spec_for(dir, "out.png")));

    const std::string check = tool_output("pngcheck -v", dir + "/out.png");
    EXPECT_NE(std::string::npos, check.find("9 x 6 image, " + std::string(c.ihdr))) << check;
    EXPECT_NE(std::string::npos, check.find("No errors detected")) << check;
    // Comparing two booleans also makes the RGB and grey cases fail if their files carry that
    // palette chunk.
    EXPECT_EQ(c.color_type == COLOR_INDIRECT,
              check.find("length 120: 40 palette entries") != std::string::npos)
        << check;

    const GdalRead g = gdal_read(dir + "/out.png");
    ASSERT_EQ(cols, g.width);
    ASSERT_EQ(rows, g.height);
    ASSERT_EQ(c.bands, g.bands);
    for (int b = 0; b < c.bands; ++b)
      for (int row = 0; row < rows; ++row)
        for (int x = 0; x < cols; ++x) {
          // GDAL's row 0 is the top of the image, so with 6 rows GDAL row 0 must hold raster row
          // 5, and GDAL row 5 must hold raster row 0.
          const int y = rows - 1 - row;
          const int want = c.color_type == COLOR_INDIRECT ? index_at(x, y, 40)
                           : c.color_type == COLOR_RGB    ? rgb_at(x, y, b)
                                                          : grey_at(x, y);
          ASSERT_EQ(want, g.value(b, x, row)) << "band " << b << " x " << x << " row " << row;
        }
    if (c.color_type == COLOR_INDIRECT) {
      ASSERT_EQ(40u, g.colours.size());
      for (int i = 0; i < 40; ++i) {
        const PAL_COLOR p = palette_colour(i);
        // Palette channels are 16-bit, and integer division by 257 maps 65535 to 255 and 257 × 200
        // to 200.
        EXPECT_EQ((std::vector<int>{p.r / 257, p.g / 257, p.b / 257}), g.colours[i]) << i;
      }
    }
  }
}

// Three records are refused: elevation data, a grey fill relabelled as indexed, and 4-bit indexes.
// All three use one name, so the last line checks that none of them made a file.
TEST(PngWriter, RefusesRastersItCannotHoldBeforeMakingAFile) {
  const std::string dir = enter_scratch_dir("pngbad");
  OwnedRaster elevation;
  fill_elevation(elevation.get(), 4, 4);
  EXPECT_EQ(ST_NOT_VALID, raster_to_png(elevation.get(), spec_for(dir, "bad.png")));
  OwnedRaster no_palette;
  fill_grey(no_palette.get(), 4, 4);
  no_palette->color_type = COLOR_INDIRECT;
  EXPECT_EQ(ST_NOT_VALID, raster_to_png(no_palette.get(), spec_for(dir, "bad.png")));
  OwnedRaster four_bit;
  fill_indexed(four_bit.get(), 4, 4, 16);
  four_bit->bits = 4;
  EXPECT_EQ(ST_NOT_VALID, raster_to_png(four_bit.get(), spec_for(dir, "bad.png")));
  EXPECT_FALSE(testutil::file_exists(dir + "/bad.png"));
}

TEST(PngWriter, LibraryAndWriteFailuresReturnAStatus) {
  const std::string dir = enter_scratch_dir("pngfail");
  OwnedRaster r;
  fill_rgb(r.get(), 200, 100);
  EXPECT_EQ(ST_OPEN_FAILED, raster_to_png(r.get(), spec_for(dir + "/missing", "a.png")));
  // Every write fails on /dev/full; the device itself is left alone.
  if (have_dev_full()) {
    EXPECT_EQ(ST_WRITE_FAILED, raster_to_png(r.get(), spec_for("/dev", "full")));
    EXPECT_TRUE(have_dev_full());
  }
  {
    // The limit object is scoped, so it no longer applies when the file's absence is checked
    // below.
    FileSizeLimit limit(1000);
    EXPECT_EQ(ST_WRITE_FAILED, raster_to_png(r.get(), spec_for(dir, "full.png")));
  }
  EXPECT_FALSE(testutil::file_exists(dir + "/full.png"));

  // A library error raised inside libpng: a width beyond its limit makes
  // the header invalid. The write is abandoned and nothing leaks.
  OwnedRaster wide;
  // A single row keeps the data small, so only the width is beyond what libpng accepts.
  fill_grey(wide.get(), 1000001, 1);
  EXPECT_EQ(ST_WRITE_FAILED, raster_to_png(wide.get(), spec_for(dir, "wide.png")));
  EXPECT_FALSE(testutil::file_exists(dir + "/wide.png"));
}
