// ERDAS LAN writer and reader: GDAL reads what the writer wrote (values,
// bands, georeferencing), the header layout, and the reader's handling of
// hostile and unusual files.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"
#include "writers/lan.h"

using namespace plain;

TEST(LanWriter, GdalReadsEveryRasterTypeInPlace) {
  const std::string dir = testutil::make_temp_dir("lan");
  struct Case {
    int32_t color_type;
    const char* name;
    int bands;
    const char* type;
  };
  const Case cases[] = {{COLOR_DATA, "data.lan", 1, "Int16"},
                        {COLOR_RGB, "rgb.lan", 3, "Byte"},
                        {COLOR_INDIRECT, "idx.lan", 3, "Byte"},
                        {COLOR_GREY, "grey.lan", 1, "Byte"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedRaster raster = formula_raster(c.color_type, 5, 3);
    place_grid(raster.get(), kPixel, 0.5);  // unequal sizes must survive
    ASSERT_EQ(save_as(raster.get(), 2, dir + "/" + c.name), 1);
    const gdal_readback::Raster image = gdal_readback::read(dir + "/" + c.name);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.driver, "LAN");
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    ASSERT_EQ(image.bands, c.bands);
    EXPECT_EQ(image.type, c.type);
    // The outer north-west corner, as the GeoTIFF tiepoint puts it.
    ASSERT_TRUE(image.has_geotransform);
    EXPECT_NEAR(image.geotransform[0], kWest, 1e-6);
    EXPECT_NEAR(image.geotransform[3], kNorth, 1e-6);
    EXPECT_NEAR(image.geotransform[1], kPixel, 1e-9);
    EXPECT_NEAR(image.geotransform[5], -0.5, 1e-9);
    EXPECT_TRUE(image.crs_geographic) << image.crs;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const int row = 2 - y;  // GDAL's first row is the northern one
        uint8_t rgb[3];
        switch (c.color_type) {
          case COLOR_DATA:
            EXPECT_EQ(image.at(0, x, y), data_value(x, row));
            break;
          case COLOR_GREY:
            EXPECT_EQ(image.at(0, x, y), grey_value(x, row));
            break;
          case COLOR_RGB:
          case COLOR_INDIRECT:
            if (c.color_type == COLOR_RGB)
              rgb_value(x, row, rgb);
            else
              palette_rgb(index_value(x, row), rgb);
            for (int b = 0; b < 3; ++b) EXPECT_EQ(image.at(b, x, y), rgb[b]);
            break;
        }
      }
    }
  }
}

TEST(LanWriter, HeaderFieldsAndMapTypes) {
  const std::string dir = testutil::make_temp_dir("lan");
  const struct {
    int32_t projection;
    int16_t map_type;
  } cases[] = {{0, 0}, {5, 1}, {3, 99}};
  for (const auto& c : cases) {
    OwnedRaster raster = formula_raster(COLOR_DATA, 4, 2);
    raster->projection = c.projection;
    ASSERT_EQ(raster_to_lan(raster.get(), spec_in(dir, "h.lan")), 0);
    const std::string bytes = testutil::read_file(dir + "/h.lan");
    ASSERT_EQ(bytes.size(), 128u + 4 * 2 * 2);
    EXPECT_EQ(bytes.substr(0, 6), "HEAD74");
    EXPECT_EQ(le16(bytes, 6), 2);  // 16-bit samples
    EXPECT_EQ(le16(bytes, 8), 1);
    EXPECT_EQ(le32(bytes, 16), 4u);
    EXPECT_EQ(le32(bytes, 20), 2u);
    EXPECT_EQ(le16(bytes, 88), c.map_type);
    EXPECT_FLOAT_EQ(le_float(bytes, 112), kWest + kPixel / 2);   // centre of the
    EXPECT_FLOAT_EQ(le_float(bytes, 116), kNorth - kPixel / 2);  // first pixel
    for (size_t at : {10, 32, 92})
      for (size_t k = at; k < at + (at == 32 ? 56 : at == 10 ? 6 : 14); ++k)
        EXPECT_EQ(bytes[k], 0) << "reserved byte " << k;
    // First line: the northern row; the null -32767 is 01 80, -1 is FF FF.
    EXPECT_EQ(int16_t(le16(bytes, 128)), data_value(0, 1));
    EXPECT_EQ(int16_t(le16(bytes, 128 + 8 + 2)), kNull);
  }
}

namespace {

// A LAN header by hand: pack type, bands, columns, lines, map type.
std::string lan_file(int16_t pack, int16_t bands, int32_t cols, int32_t lines, int16_t map_type,
                     size_t data_bytes) {
  std::string h(128, '\0');
  h.replace(0, 6, "HEAD74");
  auto le16_at = [&](size_t at, int v) {
    h[at] = char(v & 255);
    h[at + 1] = char((v >> 8) & 255);
  };
  auto le32_at = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = char((v >> (8 * i)) & 255);
  };
  le16_at(6, pack);
  le16_at(8, bands);
  le32_at(16, cols);
  le32_at(20, lines);
  le16_at(88, map_type);
  const float cell = 1.0f;
  uint32_t bits;
  std::memcpy(&bits, &cell, 4);
  le32_at(120, int32_t(bits));
  le32_at(124, int32_t(bits));
  std::string data(data_bytes, '\0');
  for (size_t i = 0; i < data_bytes; ++i) data[i] = char(i * 3);
  return h + data;
}

// Reads a LAN file into a new raster held by *out.
int32_t read_lan(const std::string& dir, const std::string& name, OwnedRaster* out) {
  *out = OwnedRaster();
  return lan_to_raster(out->get(), spec_in(dir, name));
}

}  // namespace

TEST(LanReader, ReadsBackWhatTheWriterWrote) {
  const std::string dir = testutil::make_temp_dir("lan");
  for (int32_t color_type : {COLOR_DATA, COLOR_RGB}) {
    // Each pass is a run of its own: the file read back by the last one
    // is no input of this one.
    file_forget_inputs();
    OwnedRaster original = formula_raster(color_type, 5, 3);
    ASSERT_EQ(raster_to_lan(original.get(), spec_in(dir, "r.lan")), 0);
    OwnedRaster copy(nullptr);
    ASSERT_EQ(read_lan(dir, "r.lan", &copy), 0);
    EXPECT_EQ(copy->color_type, color_type);
    EXPECT_EQ(copy->cols, 5);
    EXPECT_EQ(copy->rows, 3);
    EXPECT_EQ(copy->projection, 0);
    // The extents as the original stored them: an image's outer edges, an
    // elevation raster's outer posts.
    EXPECT_NEAR(copy->west, original->west, 1e-5);
    EXPECT_NEAR(copy->east, original->east, 1e-5);
    EXPECT_NEAR(copy->north, original->north, 1e-5);
    EXPECT_NEAR(copy->south, original->south, 1e-5);
    EXPECT_NEAR(copy->pixel_width, kPixel, 1e-9);
    const size_t size = size_t(5) * 3 * (color_type == COLOR_RGB ? 3 : 2);
    EXPECT_EQ(std::memcmp(copy->data_matrix, original->data_matrix, size), 0);
    if (color_type == COLOR_DATA) {
      EXPECT_EQ(copy->min_value, kNull);
      EXPECT_EQ(copy->max_value, data_value(0, 2));
    }
  }
}

TEST(LanReader, RefusesFilesItCannotHoldWithoutCrashing) {
  const std::string dir = testutil::make_temp_dir("lan");
  const struct {
    const char* name;
    std::string bytes;
    int32_t status;
  } cases[] = {
      {"two_bands.lan", lan_file(0, 2, 4, 2, 0, 16), ST_BAD_DATA},
      {"four_bit.lan", lan_file(1, 1, 4, 2, 0, 4), ST_NOT_VALID},
      {"truncated.lan", lan_file(2, 1, 4, 2, 0, 10), ST_READ_FAILED},
      {"short_header.lan", std::string("HEAD74", 6), ST_READ_FAILED},
      {"huge.lan", lan_file(0, 3, 0x40000000, 0x40000000, 0, 16), ST_BAD_DATA},
      {"no_mark.lan", "NOTLAN" + lan_file(2, 1, 4, 2, 0, 16).substr(6), ST_BAD_DATA},
      {"missing.lan", "", ST_OPEN_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) testutil::write_file(dir + "/" + c.name, c.bytes);
    OwnedRaster raster(nullptr);
    EXPECT_EQ(read_lan(dir, c.name, &raster), c.status);
    EXPECT_EQ(raster->data_matrix, nullptr);
  }
}

TEST(LanReader, ReadsFiveBandsOneBandWithItsColourFileAndOneColumn) {
  const std::string dir = testutil::make_temp_dir("lan");
  // Five bands of 2 x 1: the first three become R, G, B.
  testutil::write_file(dir + "/five.lan", lan_file(0, 5, 2, 1, 100, 10));
  OwnedRaster raster(nullptr);
  ASSERT_EQ(read_lan(dir, "five.lan", &raster), 0);
  EXPECT_EQ(raster->color_type, COLOR_RGB);
  EXPECT_EQ(raster->projection, 0);  // the older geographic map type
  const uint8_t* data = static_cast<const uint8_t*>(static_cast<const void*>(raster->data_matrix));
  EXPECT_EQ(data[0], 0);      // band 1, pixel 0
  EXPECT_EQ(data[1], 2 * 3);  // band 2 starts at byte 2
  EXPECT_EQ(data[5], 5 * 3);  // band 3, pixel 1

  // One band with a colour file of 256 green, 256 red, 256 blue values.
  testutil::write_file(dir + "/one.lan", lan_file(0, 1, 2, 1, 1, 2));
  std::string rnb(7 * 128, '\0');
  rnb.replace(96, 5, "title");
  rnb[128 + 7] = char(70);         // green of entry 7
  rnb[128 + 256 + 7] = char(170);  // red
  rnb[128 + 512 + 7] = char(20);   // blue
  testutil::write_file(dir + "/one.rnb", rnb);
  ASSERT_EQ(read_lan(dir, "one.lan", &raster), 0);
  EXPECT_EQ(raster->color_type, COLOR_INDIRECT);
  EXPECT_EQ(raster->projection, 5);
  ASSERT_NE(raster->palette, nullptr);
  EXPECT_EQ(raster->palette->ncolors, 256);
  EXPECT_EQ(raster->palette->entries[7].r, 170 * 257);
  EXPECT_EQ(raster->palette->entries[7].g, 70 * 257);
  EXPECT_EQ(raster->palette->entries[7].b, 20 * 257);

  // A single column of geographic data keeps its cell sizes.
  testutil::write_file(dir + "/column.lan", lan_file(2, 1, 1, 1, 0, 2));
  ASSERT_EQ(read_lan(dir, "column.lan", &raster), 0);
  EXPECT_EQ(raster->projection, 0);
  EXPECT_EQ(raster->pixel_width, 1.0);
  EXPECT_EQ(raster->pixel_height, 1.0);
}
