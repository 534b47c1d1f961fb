// USGS DEM writer: GDAL reads the grid in place; record sizes, the fixed
// field forms and the name.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"
#include "writers/usgs_dem.h"

using namespace plain;

TEST(UsgsDem, GdalReadsTheGridInPlace) {
  const std::string dir = testutil::make_temp_dir("dem");
  OwnedRaster raster = formula_raster(COLOR_DATA, 3, 2);
  place_grid(raster.get(), kPixel, 0.5, -120.25, -33.5);
  // save_as adds the .dem extension; the result is one A record plus one B record per column, each
  // 1024 bytes.
  ASSERT_EQ(save_as(raster.get(), 21, dir + "/out"), 1);
  const std::string bytes = testutil::read_file(dir + "/out.dem");
  // Three columns give 1 + 3 = 4 blocks; each profile of 2 samples fits well within one block.
  ASSERT_EQ(bytes.size(), 4u * 1024);
  // The records are fixed-length blocks with no line breaks.
  EXPECT_EQ(bytes.find('\n'), std::string::npos);

  const gdal_readback::Raster image = gdal_readback::read(dir + "/out.dem");
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.driver, "USGSDEM");
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(image.type, "Int16");
  // The origin is the placed corner, and the negative y step runs rows from north to south.
  EXPECT_NEAR(image.geotransform[0], -120.25, 1e-9);
  EXPECT_NEAR(image.geotransform[3], -33.5, 1e-9);
  EXPECT_NEAR(image.geotransform[1], kPixel, 1e-12);
  EXPECT_NEAR(image.geotransform[5], -0.5, 1e-12);
  EXPECT_EQ(image.crs, "WGS 84");
  // GDAL row y is raster row 1 - y.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.at(0, x, y), data_value(x, 1 - y)) << x << "," << y;
}

TEST(UsgsDem, RecordAFields) {
  const std::string dir = testutil::make_temp_dir("dem");
  for (int32_t vert_units : {0, 2}) {
    OwnedRaster raster = formula_raster(COLOR_DATA, 3, 2);
    raster->vert_units = vert_units;
    // Even when the name given ends in .txt, the writer stores the file as out.dem.
    ASSERT_EQ(raster_to_dem(raster.get(), spec_in(dir, "out.txt")), 0);
    const std::string a = testutil::read_file(dir + "/out.dem").substr(0, 1024);
    // The first 140 bytes hold the file name, padded with blanks.
    EXPECT_EQ(a.substr(0, 140), "out.dem" + std::string(133, ' '));
    EXPECT_EQ(a.substr(140, 28), "KAVO     3     1     0     0");
    EXPECT_EQ(a.substr(168, 24), "   0.000000000000000D+00");
    // The middle value depends on vert_units: 2 gives 1, 0 gives 2.
    EXPECT_EQ(a.substr(528, 18), vert_units == 2 ? "     3     1     4" : "     3     2     4");
    // South-west corner: the centre of the south-west sample, in arc-seconds.
    EXPECT_EQ(a.substr(546, 48), "   3.645000000000000D+04   1.786500000000000D+05");
    // The minimum is the null value -32767 and the maximum is 50.
    EXPECT_EQ(a.substr(738, 48), "  -3.276700000000000D+04   5.000000000000000D+01");
    EXPECT_EQ(a.substr(816, 36), "9.000000E+029.000000E+021.000000E+00");
    EXPECT_EQ(a.substr(852, 12), "     1     3");
    EXPECT_EQ(a.substr(890, 2), " 3");  // WGS 84
    // Everything after byte 892 up to the end of the 1024-byte record is blank.
    EXPECT_EQ(a.substr(892), std::string(1024 - 892, ' '));
  }
}

TEST(UsgsDem, ProfilesStartOnBlockBoundaries) {
  const std::string dir = testutil::make_temp_dir("dem");
  // 488 rows: 144 + 488 x 6 = 3072 bytes, exactly three blocks.
  OwnedRaster raster = formula_raster(COLOR_DATA, 2, 488);
  ASSERT_EQ(raster_to_dem(raster.get(), spec_in(dir, "tall")), 0);
  const std::string bytes = testutil::read_file(dir + "/tall.dem");
  // One A block, then two profiles of 488 samples, each filling exactly 3072 bytes.
  ASSERT_EQ(bytes.size(), 1024u + 2 * 3072);
  // The first profile header: row 1, column 1, 488 samples, 1 column.
  EXPECT_EQ(bytes.substr(1024, 24), "     1     1   488     1");
  // The second profile starts on the next 3072-byte boundary, with column 2.
  EXPECT_EQ(bytes.substr(1024 + 3072, 12), "     1     2");
  // Samples south to north, the null as it is stored.
  EXPECT_EQ(bytes.substr(1024 + 3072 + 144, 12), "-32767    43");
  const gdal_readback::Raster image = gdal_readback::read(dir + "/tall.dem");
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.height, 488);
  // GDAL's top row is raster row 487, the northern one.
  EXPECT_EQ(image.at(0, 1, 0), data_value(1, 487));
}

TEST(UsgsDem, RealNumberForms) {
  std::string memory;
  OUT_SINK sink = sink_to_memory(&memory);
  char buffer[64];
  // Width 24 with 15 decimals and a D exponent; buffer is scratch space, and the fields run on
  // with no separator.
  for (double v : {0.0, -1.5, 36000.0, 1.0e-7}) dem_put_real(&sink, buffer, v, 24, 15);
  // The E form has width 12 and 6 decimals, e.g. 3.0 gives 3.000000E+00.
  dem_put_real_e(&sink, buffer, 3.0, 12, 6);
  EXPECT_EQ(memory,
            "   0.000000000000000D+00  -1.500000000000000D+00   3.600000000000000D+04"
            "   1.000000000000000D-07"
            "3.000000E+00");
}
