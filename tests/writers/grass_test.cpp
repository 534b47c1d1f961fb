/*
 * Checks the GRASS raster writer, which turns one raster into a location directory with a cell
 * header under cellhd, a colour table under colr and cell data under cell for each map. RGB
 * rasters are split into three maps. Tests compare those files byte by byte, then test the
 * coordinate text formatter and the row encoder on their own, and the statuses returned for
 * refused rasters and failed files. The helpers build zeroed geographic rasters whose rows are
 * stored south first, so tests fill rows through stored_row in north-first order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "support/owned_raster.h"
#include "support/testutil.h"
#include "writers/grass.h"

namespace {

// A small geographic raster of the given colour type with its data matrix
// zeroed; rows are stored south first.
testutil::OwnedRaster small_raster(int32_t color_type, int32_t rows, int32_t cols) {
  testutil::OwnedRaster r;
  r->color_type = color_type;
  r->rows = rows;
  r->cols = cols;
  // Bits per cell follow the colour type: 24 for RGB, 16 for data, 8 otherwise, so stored_row's
  // bits / 8 gives 3, 2 or 1 bytes.
  r->bits = color_type == COLOR_RGB ? 24 : color_type == COLOR_DATA ? 16 : 8;
  r->projection = 0;
  r->north = 45.5;
  r->south = 45.0;
  r->west = -0.25;
  r->east = 0.5;
  r->pixel_width = 0.25;
  r->pixel_height = 0.25;
  EXPECT_EQ(0, raster_alloc_data(r.get()));
  // Zeroed so any cell a test does not set is written as 0.
  std::memset(r->data_matrix, 0, static_cast<size_t>(raster_data_bytes(r.get())));
  return r;
}

// Start of the stored row of row k counted from the north.
uint8_t* stored_row(const testutil::OwnedRaster& r, int32_t k) {
  // Reverses the row order: with 2 rows, northern row 0 sits at stored row 2 - 1 - 0 = 1, at
  // offset 1 × cols × bytes per cell.
  return r->data_matrix + static_cast<size_t>(r->rows - 1 - k) * r->cols * (r->bits / 8);
}

FILE_SPEC spec_in(const std::string& dir, const char* location, const char* type) {
  FILE_SPEC spec{};
  // snprintf cuts over-long text to the field's size and always terminates it.
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", dir.c_str());
  std::snprintf(spec.name, sizeof spec.name, "%s", location);
  std::snprintf(spec.type, sizeof spec.type, "%s", type);
  return spec;
}

std::string bytes_of(const std::string& path) { return testutil::read_file(path); }

std::string grey_ramp() {
  // The first line gives the range 0 to 255; each following line maps category i to grey i:i:i.
  std::string s = "% 0 255\n";
  for (int i = 0; i < 256; ++i)
    s += std::to_string(i) + ":" + std::to_string(i) + ":" + std::to_string(i) + ":" +
         std::to_string(i) + "\n";
  return s;
}

}  // namespace

TEST(GrassWriter, GreyMapFilesByteByByte) {
  std::string dir = testutil::make_temp_dir("grass");
  testutil::OwnedRaster g = small_raster(COLOR_GREY, 2, 3);
  // North row 10 20 30, south row 40 50 60.
  const uint8_t north[3] = {10, 20, 30}, south[3] = {40, 50, 60};
  std::memcpy(stored_row(g, 0), north, 3);
  std::memcpy(stored_row(g, 1), south, 3);
  ASSERT_EQ(raster_to_grass(g.get(), spec_in(dir, "loc", "grs")), 0);

  // Geographic edges are written in degrees and minutes with hemisphere letters: 45.5 is 45:30N,
  // -0.25 is 0:15W, and the 0.25 resolutions are 0:15.
  EXPECT_EQ(bytes_of(dir + "/loc/cellhd/grs"),
            "proj:       3\n"
            "zone:       2\n"
            "north:      45:30N\n"
            "south:      45N\n"
            "east:       0:30E\n"
            "west:       0:15W\n"
            "cols:       3\n"
            "rows:       2\n"
            "e-w resol:  0:15\n"
            "n-s resol:  0:15\n"
            "format:     0\n"
            "compressed: 0\n");
  EXPECT_EQ(bytes_of(dir + "/loc/colr/grs"), grey_ramp());
  // Cells are written north row first, one byte each: 10 20 30, then 40 50 60.
  EXPECT_EQ(bytes_of(dir + "/loc/cell/grs"), std::string("\x0a\x14\x1e\x28\x32\x3c", 6));
}

TEST(GrassWriter, ElevationMapIsTwoBytesSignMagnitude) {
  std::string dir = testutil::make_temp_dir("grass");
  testutil::OwnedRaster e = small_raster(COLOR_DATA, 1, 4);
  e->projection = 5;  // UTM, zone in center_y
  e->center_y = 32;
  // The outer posts; the cell header gives the grid's outer edges, half a
  // cell beyond them.
  e->north = 4125.0;
  e->south = 4125.0;
  e->west = 500006.25;
  e->east = 500043.75;
  e->pixel_width = 12.5;
  e->pixel_height = 250.0;
  e->min_value = -5.7;
  e->max_value = 100.2;
  const int16_t v[4] = {-1, -32767, 300, 0};
  std::memcpy(e->data_matrix, v, sizeof v);
  ASSERT_EQ(raster_to_grass(e.get(), spec_in(dir, "utm", "dem")), 0);
  // The header widens the posts by half a cell: north 4125 + 125 = 4250, south 4000, west
  // 500006.25 - 6.25 = 500000, east 500050. Format 1 goes with two bytes per cell, where the
  // one-byte grey map has 0.
  EXPECT_EQ(bytes_of(dir + "/utm/cellhd/dem"),
            "proj:       1\n"
            "zone:       32\n"
            "north:      4250\n"
            "south:      4000\n"
            "east:       500050\n"
            "west:       500000\n"
            "cols:       4\n"
            "rows:       1\n"
            "e-w resol:  12.5\n"
            "n-s resol:  250\n"
            "format:     1\n"
            "compressed: 0\n");
  // The range is cut to whole numbers, -5.7 to -5 and 100.2 to 100, and coloured from 0 to 255
  // across that range.
  EXPECT_EQ(bytes_of(dir + "/utm/colr/dem"), "% -5 100\n-5:0 100:255\n");
  // Each value is two big-endian bytes with the top bit as the sign: -1 is 80 01, -32767 is FF FF
  // and 300 is 01 2C.
  EXPECT_EQ(bytes_of(dir + "/utm/cell/dem"), std::string("\x80\x01\xff\xff\x01\x2c\x00\x00", 8));
}

// Categories are palette indices: category i gets entry i's colour, whatever
// the palette's first grey index.
TEST(GrassWriter, IndexedColoursAreThePaletteEntries) {
  std::string dir = testutil::make_temp_dir("grass");
  testutil::OwnedRaster p = small_raster(COLOR_INDIRECT, 1, 2);
  ASSERT_EQ(0, palette_construct(nullptr, &p->palette));
  p->palette->kind = 2;
  // first_gray is set to show that it plays no part in the colour file.
  p->palette->first_gray = 5;
  p->palette->ncolors = 3;
  p->palette->entries[0] = {0, 0, 0};
  p->palette->entries[1] = {65535, 257 * 128, 257};
  p->palette->entries[2] = {257 * 10, 257 * 20, 257 * 30};
  p->data_matrix[0] = 2;
  p->data_matrix[1] = 1;
  ASSERT_EQ(raster_to_grass(p.get(), spec_in(dir, "idx", "map")), 0);
  // 16-bit entries become bytes by dividing by 257: 65535 becomes 255, 257 × 128 becomes 128 and
  // 257 becomes 1. The range runs from 0 to ncolors - 1.
  EXPECT_EQ(bytes_of(dir + "/idx/colr/map"), "% 0 2\n0:0:0:0\n1:255:128:1\n2:10:20:30\n");
  EXPECT_EQ(bytes_of(dir + "/idx/cell/map"), std::string("\x02\x01", 2));
}

TEST(GrassWriter, RgbGivesThreeMaps) {
  std::string dir = testutil::make_temp_dir("grass");
  testutil::OwnedRaster c = small_raster(COLOR_RGB, 2, 1);
  const uint8_t north[3] = {1, 2, 3}, south[3] = {4, 5, 6};
  std::memcpy(stored_row(c, 0), north, 3);
  std::memcpy(stored_row(c, 1), south, 3);
  ASSERT_EQ(mkdir((dir + "/rgb").c_str(), 0777), 0);  // an existing location is used as it is
  ASSERT_EQ(raster_to_grass(c.get(), spec_in(dir, "rgb", "img")), 0);
  struct Map {
    const char* name;
    const char* cells;
  } maps[] = {{"img_red", "\x01\x04"}, {"img_grn", "\x02\x05"}, {"img_blu", "\x03\x06"}};
  for (const Map& m : maps) {
    EXPECT_EQ(bytes_of(dir + "/rgb/cell/" + m.name), std::string(m.cells, 2)) << m.name;
    EXPECT_EQ(bytes_of(dir + "/rgb/colr/" + m.name), grey_ramp()) << m.name;
    EXPECT_NE(bytes_of(dir + "/rgb/cellhd/" + m.name).find("rows:       2\n"), std::string::npos)
        << m.name;
  }
}

TEST(GrassWriter, CoordinateTexts) {
  struct Case {
    double value;
    int kind, proj;
    const char* text;
  } cases[] = {
      {45.5, GRASS_NORTHING, 3, "45:30N"},
      {-0.25, GRASS_EASTING, 3, "0:15W"},
      {1.0 / 120, GRASS_RESOLUTION, 3, "0:00:30"},
      {-33.75, GRASS_NORTHING, 3, "33:45S"},
      {190.0, GRASS_EASTING, 3, "170W"},
      {0.0, GRASS_NORTHING, 3, "0"},
      {10.1, GRASS_NORTHING, 3, "10:06N"},
      {12.0 + 1.0 / 60 + 1.5 / 3600, GRASS_EASTING, 3, "12:01:01.5E"},
      {29.9999999999, GRASS_NORTHING, 3, "30N"},  // 59.99... seconds round up
      {4250.0, GRASS_NORTHING, 1, "4250"},
      {12.5, GRASS_RESOLUTION, 1, "12.5"},
      {30.0, GRASS_RESOLUTION, 0, "30"},
      {-0.125, GRASS_EASTING, 99, "-0.125"},
  };
  // Geographic values (proj 3) become degrees, with minutes and seconds shown only when not zero,
  // plus a hemisphere letter; 190 east wraps to 170W and 0 takes no letter. Other projection codes
  // print plain decimals.
  for (const Case& c : cases)
    EXPECT_EQ(grass_format_coord(c.value, c.kind, c.proj), c.text) << c.value;
}

TEST(GrassWriter, RowModes) {
  std::string dir = testutil::make_temp_dir("grass");
  std::string path = dir + "/rows";
  FILE* fp = std::fopen(path.c_str(), "w+b");
  ASSERT_TRUE(fp);
  // Mode 2: 1000 equal one-byte values are 01, then runs 255, 255, 255, 235.
  std::vector<int32_t> same(1000, 7);
  int64_t addresses[3] = {-1, -1, -1};
  int32_t width = 1;
  // The width byte 01 comes first, then 1000 values in four runs of at most 255, each a count
  // followed by the value. That makes 9 bytes, so row 1's address below is 9.
  EXPECT_EQ(grass_put_data(fp, same.data(), 0, 0, 1000, GRASS_MODE_COMPRESSED, 3, 1000, &width,
                           addresses),
            1);
  // Values that do not repeat are written plainly; a negative value takes 4 bytes.
  std::vector<int32_t> mixed = {1, 2, -3};
  EXPECT_EQ(
      grass_put_data(fp, mixed.data(), 1, 0, 3, GRASS_MODE_COMPRESSED, 3, 3, &width, addresses), 1);
  // A negative value widens the row to 4 bytes, and the new width is passed back through the
  // pointer.
  EXPECT_EQ(width, 4);
  EXPECT_EQ(addresses[0], 0);
  EXPECT_EQ(addresses[1], 9);
  // Nothing to do outside the rows or without values.
  EXPECT_EQ(grass_put_data(fp, mixed.data(), 3, 0, 3, GRASS_MODE_PLAIN, 3, 3, &width, nullptr), 0);
  EXPECT_EQ(grass_put_data(fp, mixed.data(), 0, 0, 0, GRASS_MODE_PLAIN, 3, 3, &width, nullptr), 0);
  std::fclose(fp);
  EXPECT_EQ(bytes_of(path),
            std::string("\x01\xff\x07\xff\x07\xff\x07\xeb\x07", 9) +
                std::string("\x04\x00\x00\x00\x01\x00\x00\x00\x02\x80\x00\x00\x03", 13));

  // Mode 4: each row at its own offset.
  fp = std::fopen(path.c_str(), "w+b");
  ASSERT_TRUE(fp);
  std::vector<int32_t> row = {0x0102, 0x0304};
  width = 2;
  // Row 1 starts at 1 × 2 columns × 2 bytes = 4, so the first four bytes stay zero.
  EXPECT_EQ(grass_put_data(fp, row.data(), 1, 0, 2, GRASS_MODE_FIXED, 2, 2, &width, nullptr), 1);
  std::fclose(fp);
  EXPECT_EQ(bytes_of(path), std::string("\0\0\0\0\x01\x02\x03\x04", 8));
}

TEST(GrassWriter, RefusesAndFailsWithAStatus) {
  std::string dir = testutil::make_temp_dir("grass");
  testutil::OwnedRaster bad = small_raster(COLOR_INDIRECT, 1, 1);  // indexed without a palette
  testing::internal::CaptureStdout();
  // Both refusals come before the location directory is made.
  EXPECT_EQ(raster_to_grass(bad.get(), spec_in(dir, "loc", "map")), ST_NOT_VALID);
  bad->color_type = 7;
  EXPECT_EQ(raster_to_grass(bad.get(), spec_in(dir, "loc", "map")), ST_NOT_VALID);
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("GRASS output not valid for this type of data"), std::string::npos) << said;
  EXPECT_FALSE(testutil::file_exists(dir + "/loc"));

  // The colour file cannot be created: a status, not -1.
  testutil::OwnedRaster g = small_raster(COLOR_GREY, 1, 1);
  ASSERT_EQ(mkdir((dir + "/loc").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir + "/loc/colr").c_str(), 0777), 0);
  // A directory in the colour file's place makes creating that file fail.
  ASSERT_EQ(mkdir((dir + "/loc/colr/map").c_str(), 0777), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(raster_to_grass(g.get(), spec_in(dir, "loc", "map")), ST_OPEN_FAILED);
  said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Unable to create color file for [map]"), std::string::npos) << said;

  // No map name.
  testing::internal::CaptureStdout();
  // An empty map name also fails with the open status.
  EXPECT_EQ(raster_to_grass(g.get(), spec_in(dir, "loc", "")), ST_OPEN_FAILED);
  testing::internal::GetCapturedStdout();

  // A full disc under the cell file: failure, the map's files are removed
  // and the link given in the cell file's place stays.
  ASSERT_EQ(symlink("/dev/full", (dir + "/loc/cell/full").c_str()), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(raster_to_grass(g.get(), spec_in(dir, "loc", "full")), ST_WRITE_FAILED);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(testutil::is_symlink(dir + "/loc/cell/full"));
  EXPECT_FALSE(testutil::file_exists(dir + "/loc/cellhd/full"));
}
