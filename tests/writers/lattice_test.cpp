// ARC/INFO lattice writer: the header's byte table (the minimum and maximum
// little-endian among big-endian fields) and the samples, north row first.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/testutil.h"
#include "writers/lattice.h"

using namespace plain;

TEST(LatticeWriter, HeaderBytesAndSamples) {
  const std::string dir = testutil::make_temp_dir("lattice");
  OwnedRaster raster = formula_raster(COLOR_DATA, 2, 1);
  raster->min_value = 0.0;
  raster->max_value = 1.0;
  // Cells are 1.0 wide and kPixel high, so the single row's south edge lies one kPixel below
  // kNorth, as checked at offset 40.
  place_grid(raster.get(), 1.0, kPixel);
  ASSERT_EQ(raster_to_lattice(raster.get(), spec_in(dir, "t.lat")), 0);
  const std::string bytes = testutil::read_file(dir + "/t.lat");
  // A 100-byte header plus two 4-byte big-endian float samples gives 100 + 2 * 4 = 108.
  ASSERT_EQ(bytes.size(), 108u);
  EXPECT_EQ(be32(bytes, 0), 9993u);
  EXPECT_EQ(be32(bytes, 4), 1000u);
  EXPECT_EQ(be32(bytes, 8), 4u);
  EXPECT_EQ(bytes.substr(12, 12), std::string(12, '\0'));
  EXPECT_EQ(be32(bytes, 24), 54u);
  EXPECT_EQ(be32(bytes, 28), 2u);
  EXPECT_EQ(be32(bytes, 32), 1u);
  // The grid's outer west and south edges, half a cell beyond the posts.
  EXPECT_EQ(be_float(bytes, 36), float(kWest));
  EXPECT_EQ(be_float(bytes, 40), float(kNorth - kPixel));
  // The four bytes at offset 44 reappear in reverse order at the end of offsets 52 to 59, matching
  // the header's mixed byte orders.
  EXPECT_EQ(bytes.substr(44, 4), std::string("\x3f\x80\x00\x00", 4));
  EXPECT_EQ(bytes.substr(52, 8), std::string("\0\0\0\0\0\0\x80\x3f", 8));
  EXPECT_EQ(bytes.substr(60, 40), std::string(40, '\0'));
  // With one row only, the first sample is column 0 of RASTER row 0.
  EXPECT_EQ(be_float(bytes, 100), float(data_value(0, 0)));
  EXPECT_EQ(be_float(bytes, 104), float(kNull));  // nulls are not translated

  // Unpacking the written header must give back the minimum and maximum set above and the length
  // field read at offset 24.
  lattice_header header{};
  lattice_header_unpack(reinterpret_cast<const uint8_t*>(bytes.data()), &header);
  EXPECT_EQ(header.min_value, 0.0f);
  EXPECT_EQ(header.max_value, 1.0f);
  EXPECT_EQ(header.file_length, 54);
}

TEST(LatticeWriter, FirstSampleIsNorthWestLastIsSouthEast) {
  const std::string dir = testutil::make_temp_dir("lattice");
  OwnedRaster raster = formula_raster(COLOR_DATA, 4, 3);
  ASSERT_EQ(save_as(raster.get(), 8, dir + "/g.lat"), 1);
  const std::string bytes = testutil::read_file(dir + "/g.lat");
  // A 4 x 3 grid adds twelve 4-byte samples, so 100 + 48 = 148 bytes.
  ASSERT_EQ(bytes.size(), 100u + 4 * 12);
  for (int k = 0; k < 12; ++k)
    EXPECT_EQ(be_float(bytes, 100 + 4 * k), float(data_value(k % 4, 2 - k / 4))) << k;
}
