// ARC/INFO ASCII and float grids: GDAL reads values, corner and nodata; the
// file names, line wrapping and byte order of the two forms.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"
#include "writers/arcgrid.h"

using namespace plain;

TEST(ArcGrid, GdalReadsBothFormsInPlace) {
  const std::string dir = testutil::make_temp_dir("arcgrid");
  const struct {
    int32_t flag;
    const char* name;
    const char* read_name;
    const char* driver;
  } cases[] = {{0, "ascii.asc", "ascii.asc", "AAIGrid"}, {1, "float.fil", "float.fil", "EHdr"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedRaster raster = formula_raster(COLOR_DATA, 5, 3);
    // Posts: the corner lies half a cell beyond the south-west post; the
    // north bound takes no part.
    raster->north = 0;
    ASSERT_EQ(save_as(raster.get(), 18 + c.flag, dir + "/" + c.name), 1);
    const gdal_readback::Raster image = gdal_readback::read(dir + "/" + c.read_name);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.driver, c.driver);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    ASSERT_TRUE(image.has_geotransform);
    EXPECT_NEAR(image.geotransform[0], kWest, 1e-9);
    EXPECT_NEAR(image.geotransform[3], kNorth, 1e-9);
    EXPECT_NEAR(image.geotransform[1], kPixel, 1e-12);
    EXPECT_NEAR(image.geotransform[5], -kPixel, 1e-12);
    ASSERT_TRUE(image.has_nodata);
    EXPECT_EQ(image.nodata, kNull);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(image.at(0, x, y), data_value(x, 2 - y));
  }
  const std::string header = testutil::read_file(dir + "/float.hdr");
  EXPECT_EQ(header,
            "ncols 5\nnrows 3\nxllcorner 10.0000000000\nyllcorner 49.2500000000\n"
            "cellsize 0.2500000000\nycellsize 0.2500000000\nnodata_value -32767\n"
            "byteorder LSBFIRST\n");
  const std::string data = testutil::read_file(dir + "/float.fil");
  ASSERT_EQ(data.size(), 5u * 3 * 4);
  EXPECT_EQ(le_float(data, 0), float(data_value(0, 2)));
}

TEST(ArcGrid, FloatGridNamesReplaceTheLastExtension) {
  const struct {
    const char* name;
    const char* header;
    const char* data;
  } cases[] = {{"grid.fil", "grid.hdr", "grid.fil"},
               {"grid", "grid.hdr", "grid.fil"},
               {"a.b.c", "a.b.hdr", "a.b.fil"},
               // A hidden name's first dot starts no extension.
               {".grid", ".grid.hdr", ".grid.fil"},
               {"..grid.x", "..grid.hdr", "..grid.fil"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testutil::make_temp_dir("arcgrid");
    OwnedRaster raster = formula_raster(COLOR_DATA, 2, 2);
    ASSERT_EQ(raster_to_arcgrid(raster.get(), spec_in(dir, c.name), 1), 0);
    EXPECT_TRUE(testutil::file_exists(dir + "/" + c.header));
    EXPECT_EQ(testutil::read_bytes(dir + "/" + c.data).size(), 16u);
  }
  const std::string dir = testutil::make_temp_dir("arcgrid");
  OwnedRaster raster = formula_raster(COLOR_DATA, 2, 2);
  ASSERT_EQ(raster_to_arcgrid(raster.get(), spec_in(dir, "a.b.c"), 0), 0);
  EXPECT_TRUE(testutil::file_exists(dir + "/a.b.c"));
}

TEST(ArcGrid, AsciiLinesHoldAtMost80Characters) {
  const std::string dir = testutil::make_temp_dir("arcgrid");
  // A row of 20 nulls: 11 on the first line (77 characters), 9 on the next.
  OwnedRaster nulls = formula_raster(COLOR_DATA, 20, 1);
  std::vector<int16_t> values(20, kNull);
  std::memcpy(nulls->data_matrix, values.data(), 40);
  ASSERT_EQ(raster_to_arcgrid(nulls.get(), spec_in(dir, "n.asc"), 0), 0);
  std::string text = testutil::read_file(dir + "/n.asc");
  std::string body = text.substr(text.find("nodata_value -32767\n") + 20);
  std::string eleven, nine;
  for (int i = 0; i < 11; ++i) eleven += "-32767 ";
  for (int i = 0; i < 9; ++i) nine += "-32767 ";
  EXPECT_EQ(body, eleven + "\n" + nine + "\n");

  // Rows that fill their line exactly: the next row continues it.
  OwnedRaster full = formula_raster(COLOR_DATA, 20, 2);
  values.assign(40, 123);
  std::memcpy(full->data_matrix, values.data(), 80);
  ASSERT_EQ(raster_to_arcgrid(full.get(), spec_in(dir, "f.asc"), 0), 0);
  text = testutil::read_file(dir + "/f.asc");
  body = text.substr(text.find("nodata_value -32767\n") + 20);
  std::string row;
  for (int i = 0; i < 20; ++i) row += "123 ";
  EXPECT_EQ(body, row + row);
}

TEST(ArcGrid, UnequalCellSizesWarnAndGdalReadsThemInPlace) {
  // GDAL takes "cellsize" for both directions: the ASCII grid names unequal
  // cells "dx" and "dy", the float grid header adds "xdim" and "ydim". The
  // ASCII grid's warning points at the float grid, which both programs
  // offer.
  const struct {
    int32_t flag;
    const char* name;
    const char* header_name;
    const char* sizes;
    const char* warning;
  } cases[] = {
      {0, "u.asc", "u.asc",
       "yllcorner 49.0000000000\ndx 0.2500000000\ndy 0.5000000000\nnodata_value -32767\n",
       "Warning: X cellsize not = Y cellsize will cause problems in ARC/INFO\n"
       "Recommend use the ARC/INFO Float Grid format\n"},
      {1, "u.fil", "u.hdr",
       "yllcorner 49.0000000000\ncellsize 0.2500000000\nycellsize 0.5000000000\nnodata_value "
       "-32767\n"
       "byteorder LSBFIRST\nxdim 0.2500000000\nydim 0.5000000000\n",
       "Warning: X cellsize not = Y cellsize will cause problems in ARC/INFO\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testutil::make_temp_dir("arcgrid");
    OwnedRaster raster = formula_raster(COLOR_DATA, 2, 2);
    place_grid(raster.get(), kPixel, 0.5);
    testing::internal::CaptureStdout();
    ASSERT_EQ(raster_to_arcgrid(raster.get(), spec_in(dir, c.name), c.flag), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    EXPECT_EQ(said.find("ERDAS"), std::string::npos) << said;
    EXPECT_NE(testutil::read_file(dir + "/" + c.header_name).find(c.sizes), std::string::npos);
    const gdal_readback::Raster image = gdal_readback::read(dir + "/" + c.name);
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_TRUE(image.has_geotransform);
    EXPECT_NEAR(image.geotransform[0], kWest, 1e-9);
    EXPECT_NEAR(image.geotransform[1], kPixel, 1e-12);
    EXPECT_NEAR(image.geotransform[3], kNorth, 1e-9);
    EXPECT_NEAR(image.geotransform[5], -0.5, 1e-12);
  }
}

// Spacings computed as (east - west) / (cols - 1) and (north - south) /
// (rows - 1) differ in their last bits where the area is square (DTED GEZ
// 34-34.2 N, 12-12.2 E at zoom 1 gives 241 x 241 posts): one "cellsize"
// line and no warning. A real difference of one part in 10^8 still warns.
TEST(ArcGrid, CellSizesEqualToRoundingAreOne) {
  const double width = (12.2 - 12.0) / 240, height = (34.2 - 34.0) / 240;
  ASSERT_NE(width, height);  // the case the writer must see through
  const struct {
    const char* name;
    double height;
    bool warns;
  } cases[] = {{"rounding", height, false}, {"real", width * (1 + 1e-8), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testutil::make_temp_dir("arcgrid");
    OwnedRaster raster = formula_raster(COLOR_DATA, 3, 2);
    raster->pixel_width = width;
    raster->pixel_height = c.height;
    testing::internal::CaptureStdout();
    ASSERT_EQ(raster_to_arcgrid(raster.get(), spec_in(dir, "g.asc"), 0), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("cellsize not = Y cellsize") != std::string::npos, c.warns) << said;
    const std::string text = testutil::read_file(dir + "/g.asc");
    EXPECT_EQ(text.find("cellsize 0.0008333333\n") != std::string::npos, !c.warns) << text;
    EXPECT_EQ(text.find("\ndx ") != std::string::npos, c.warns) << text;
  }
}
