#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/iface.h"
#include "support/gdal_oracle.h"
#include "support/testutil.h"
#include "writers/shape3d.h"

namespace {

using testutil::shell_quote;

// An elevation raster whose sample at (row from the north k, column c) is
// 100 x k + c, with a null cell and a negative value in the north row.
struct Elevation {
  RASTER r{};
  std::vector<int16_t> samples;
  Elevation(int32_t rows, int32_t cols) {
    r.magic = 80000000;
    r.projection = 0;
    r.cols = cols;
    r.rows = rows;
    r.bits = 16;
    r.num_type = 4;
    r.color_type = COLOR_DATA;
    // Posts: the outer ones half a pixel inside the grid's edges, whose
    // north-west corner is (10, 50).
    r.pixel_width = 0.5;
    r.pixel_height = 0.25;
    r.west = 10.0 + r.pixel_width / 2;
    r.east = r.west + (cols - 1) * r.pixel_width;
    r.north = 50.0 - r.pixel_height / 2;
    r.south = r.north - (rows - 1) * r.pixel_height;
    r.min_value = 0;
    r.max_value = 100.0 * (rows - 1) + cols - 1;
    r.accuracy[0] = 1.5;   // relative horizontal
    r.accuracy[1] = 25.0;  // absolute horizontal
    r.accuracy[2] = 3.25;  // relative vertical
    r.accuracy[3] = 7.0;   // absolute vertical
    samples.resize(static_cast<size_t>(rows) * cols);
    for (int32_t k = 0; k < rows; ++k)
      for (int32_t c = 0; c < cols; ++c)
        samples[static_cast<size_t>((rows - 1 - k) * cols + c)] = value(k, c);
    r.data_matrix = reinterpret_cast<uint8_t*>(samples.data());
  }
  static int16_t value(int32_t k, int32_t c) {
    if (k == 0 && c == 0) return -32767;  // null cell
    if (k == 0 && c == 1) return -12;
    return static_cast<int16_t>(100 * k + c);
  }
};

FILE_SPEC spec_in(const std::string& dir, const char* name) {
  FILE_SPEC spec{};
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", dir.c_str());
  std::snprintf(spec.name, sizeof spec.name, "%s", name);
  std::snprintf(spec.type, sizeof spec.type, "shp");
  return spec;
}

std::string run(const std::string& cmd) {
  std::string out;
  EXPECT_EQ(testutil::run_command(cmd, &out, true), 0) << cmd << "\n" << out;
  return out;
}

}  // namespace

TEST(Shape3dWriter, ThreeByTwoLengthsAndLayout) {
  std::string dir = testutil::make_temp_dir("shape3d");
  Elevation e(2, 3);
  ASSERT_EQ(raster_to_shape3d(&e.r, spec_in(dir, "terrain.out")), 0);
  std::vector<uint8_t> s = testutil::read_bytes(dir + "/terrain.shp");
  std::vector<uint8_t> x = testutil::read_bytes(dir + "/terrain.shx");
  ASSERT_EQ(s.size(), 320u);
  ASSERT_EQ(x.size(), 108u);
  EXPECT_EQ(get_be32(&s[0]), 9994u);
  EXPECT_EQ(get_be32(&s[24]), 160u);
  EXPECT_EQ(get_le32(&s[28]), 1000u);
  EXPECT_EQ(get_le32(&s[32]), 31u);
  EXPECT_EQ(get_be32(&x[24]), 54u);
  EXPECT_EQ(get_be32(&x[100]), 50u);
  EXPECT_EQ(get_be32(&x[104]), 106u);
  EXPECT_EQ(get_be32(&s[100]), 1u);
  EXPECT_EQ(get_be32(&s[104]), 106u);
  // The points are the pixel centres, so the box (x min, y min, x max,
  // y max) in the header of both files and in the record is half a pixel
  // inside the raster's edges; the header's z range bounds the z values,
  // the null cell included.
  const double box[4] = {10.25, 49.625, 11.25, 49.875};
  for (const std::vector<uint8_t>* f : {&s, &x}) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(get_le_f64(&(*f)[36 + 8 * k]), box[k]) << k;
    EXPECT_EQ(get_le_f64(&(*f)[68]), -32767.0);
    EXPECT_EQ(get_le_f64(&(*f)[76]), 102.0);
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(get_le_f64(&s[112 + 8 * k]), box[k]) << k;
  EXPECT_EQ(get_le32(&s[144]), 1u);  // parts
  EXPECT_EQ(get_le32(&s[148]), 6u);  // points
}

// The surface as shapelib and OGR read it: rows - 1 triangle strips of
// 2 x cols points at the pixel centres (west + (c + 0.5) x 0.5, north -
// (k + 0.5) x 0.25), their z values, and boxes that just hold the points.
TEST(Shape3dWriter, MultipatchReadsInShapelibAndOgr) {
  if (!testutil::have_tool("shpdump") || !testutil::have_tool("ogrinfo")) GTEST_SKIP();
  std::string dir = testutil::make_temp_dir("shape3d");
  Elevation e(4, 3);
  ASSERT_EQ(raster_to_shape3d(&e.r, spec_in(dir, "dem")), 0);

  std::string out = run("shpdump " + shell_quote(dir + "/dem.shp"));
  EXPECT_NE(out.find("Shapefile Type: MultiPatch   # of Shapes: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("nVertices=18, nParts=3"), std::string::npos) << out;
  EXPECT_NE(out.find("File Bounds: (10.25,49.125,-32767,0)\n         to  (11.25,49.875,302,0)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Bounds:(10.25,49.125, -32767)\n      to (11.25,49.875, 302)"),
            std::string::npos)
      << out;
  // Strip 0 alternates between the centres of rows 0 and 1 counted from
  // the north, with their samples as z.
  EXPECT_NE(out.find("(10.25,49.875, -32767) TriangleStrip \n     (10.25,49.625, 100)  \n"
                     "     (10.75,49.875, -12)"),
            std::string::npos)
      << out;
  // Strip 1 runs through the centres of rows 1 and 2; the shape's last
  // point is the south-east pixel's centre.
  EXPECT_NE(out.find("(10.25,49.625, 100) TriangleStrip \n     (10.25,49.375, 200)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("(11.25,49.125, 302)"), std::string::npos) << out;

  // OGR: one feature of 3 strips (TINs of 2 x cols - 2 triangles) and the
  // four accuracy fields.
  EXPECT_EQ(
      gdal_oracle::run({"layer", dir + "/dem.shp", "ABS_HOR", "ABS_VER", "REL_HOR", "REL_VER"},
                       &out, true),
      0)
      << out;
  EXPECT_NE(out.find("features 1"), std::string::npos) << out;
  EXPECT_NE(out.find("parts [('TIN', 4), ('TIN', 4), ('TIN', 4)]"), std::string::npos) << out;
  EXPECT_NE(
      out.find(
          "part 1 TIN Z (((10.25 49.625 100,10.25 49.375 200,10.75 49.625 101,10.25 49.625 100)),"
          "((10.25 49.375 200,10.75 49.625 101,10.75 49.375 201,10.25 49.375 200)),"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("extent (10.25, 11.25, 49.125, 49.875)"), std::string::npos) << out;
  EXPECT_NE(out.find("ABS_HOR '25.00000'"), std::string::npos) << out;
  EXPECT_NE(out.find("ABS_VER '7.00000'"), std::string::npos) << out;
  EXPECT_NE(out.find("REL_HOR '1.50000'"), std::string::npos) << out;
  EXPECT_NE(out.find("REL_VER '3.25000'"), std::string::npos) << out;
}

// The table: header 161, record 321, fields blank-filled (not NUL-filled).
TEST(Shape3dWriter, AccuracyTable) {
  if (!testutil::have_tool("dbfdump")) GTEST_SKIP();
  std::string dir = testutil::make_temp_dir("shape3d");
  Elevation e(2, 2);
  ASSERT_EQ(raster_to_shape3d(&e.r, spec_in(dir, "acc")), 0);
  std::vector<uint8_t> d = testutil::read_bytes(dir + "/acc.dbf");
  ASSERT_EQ(d.size(), 161u + 321u);
  EXPECT_EQ(get_le32(&d[4]), 1u);
  EXPECT_EQ(get_le16(&d[8]), 161u);
  EXPECT_EQ(get_le16(&d[10]), 321u);
  EXPECT_EQ(std::string(d.begin() + 161, d.begin() + 161 + 81), " 25.00000" + std::string(72, ' '));
  std::string out = run("dbfdump -h " + shell_quote(dir + "/acc.dbf"));
  EXPECT_NE(out.find("Title=`ABS_HOR', Width=80"), std::string::npos) << out;
  EXPECT_NE(out.find("Title=`REL_VER', Width=80"), std::string::npos) << out;
}

TEST(Shape3dWriter, RefusesAndFailsCleanly) {
  std::string dir = testutil::make_temp_dir("shape3d");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  struct Case {
    int32_t color_type, rows, cols;
  } refused[] = {{COLOR_GREY, 3, 3},
                 {COLOR_INDIRECT, 3, 3},
                 {COLOR_RGB, 3, 3},
                 {COLOR_DATA, 1, 5},
                 {COLOR_DATA, 5, 1}};
  for (const Case& c : refused) {
    Elevation e(c.rows, c.cols);
    e.r.color_type = c.color_type;
    testing::internal::CaptureStdout();
    EXPECT_EQ(raster_to_shape3d(&e.r, spec_in(dir, "no")), ST_NOT_VALID);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "3D Shapefile output not valid for this type of data"),
              std::string::npos);
  }
  EXPECT_FALSE(testutil::file_exists(dir + "/no.shp"));

  Elevation e(3, 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(raster_to_shape3d(&e.r, spec_in(dir + "/missing", "x")), ST_OPEN_FAILED);
  // A stem too long for ".shp" within the 255 bytes of a name: the open
  // says why.
  const std::string too_long(252, 'n');
  EXPECT_EQ(raster_to_shape3d(&e.r, spec_in(dir, too_long.c_str())), ST_OPEN_FAILED);
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Can not open the 3D Shapefile output file name."), std::string::npos)
      << said;
  EXPECT_NE(said.find("File path longer than 255 characters"), std::string::npos) << said;
  // Every name another format takes: a stem of 47 bytes and one of 251,
  // whose files have 255-byte names.
  for (int stem : {47, 251}) {
    SCOPED_TRACE(stem);
    const std::string name(static_cast<size_t>(stem), 'm');
    EXPECT_EQ(raster_to_shape3d(&e.r, spec_in(dir, (name + ".shp").c_str())), 0);
    for (const char* ext : {".shp", ".shx", ".dbf"})
      EXPECT_TRUE(testutil::file_exists(dir + "/" + name + ext)) << ext;
  }

  // A full disc under the main file: failure, no file is left, and the link
  // given as the main file stays.
  ASSERT_EQ(symlink("/dev/full", (dir + "/full.shp").c_str()), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(raster_to_shape3d(&e.r, spec_in(dir, "full")), ST_WRITE_FAILED);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(testutil::is_symlink(dir + "/full.shp"));
  for (const char* ext : {".shx", ".dbf"})
    EXPECT_FALSE(testutil::file_exists(dir + "/full" + ext)) << ext;
}

// The output step reaches the writer by format code 22 ("-outt 23").
TEST(Shape3dWriter, ReachedThroughTheOutputStep) {
  std::string dir = testutil::make_temp_dir("shape3d");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(iGetDir(&startup_dir), 1);
  std::string word = dir + "/out.shp";
  name_node node{&word[0], nullptr, nullptr};
  settings.output_list = &node;
  settings.output_format = 22;
  Elevation e(3, 2);
  EXPECT_EQ(iSaveRaster(&e.r, "dte", 0), 1);
  std::vector<uint8_t> s = testutil::read_bytes(dir + "/out.shp");
  ASSERT_EQ(s.size(), 100u + 8 + (44 + 8 * 2 + 24 * 8 + 16));
  EXPECT_EQ(get_le32(&s[32]), 31u);
  EXPECT_TRUE(testutil::file_exists(dir + "/out.dbf"));
}
