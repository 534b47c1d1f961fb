// Every elevation writer run end to end on a DTED import through ostrandc,
// its output read back by GDAL or OGR (through a raw VRT where GDAL has no
// driver for the format) and judged against GDAL's reading of the cells:
// each sample where the source has a value, the null where it has none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "dted_fixture.h"

using dtedfix::have_gdal;

namespace {

// An area across the cell edge at 35 N with a block of void posts, at a
// spacing unlike the posts' in longitude: 25 x 37 samples.
const char kArea[] = "-extt 3 -parm 34.75 35.05 12.78 12.9 25 37 -intt 2";

struct Output {
  std::string dir;  // where ostrandc wrote
  std::string out;  // what it printed
};

Output run_format(int outt, const std::string& name) {
  Output r;
  r.dir = testutil::make_temp_dir("dted_writer");
  const std::string disc = dtedfix::disc_path("main", dtedfix::main_disc());
  const int status = testutil::run_ostrandc_line(r.dir,
                                                 std::string("-nostatus -datt DTED ") + kArea +
                                                     " -outt " + std::to_string(outt) + " -o " +
                                                     name + " -cd " + testutil::shell_quote(disc),
                                                 &r.out);
  EXPECT_EQ(status, 0) << r.out;
  return r;
}

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A VRT that shows GDAL the samples of a raw file.
std::string raw_vrt(const std::string& dir, const std::string& file, int width, int height,
                    const char* type, const char* order, long offset, int pixel_bytes,
                    long line_bytes, const std::array<double, 6>& gt) {
  std::string gt_text;
  for (size_t k = 0; k < 6; ++k) gt_text += (k ? ", " : "") + number(gt[k]);
  const std::string path = dir + "/" + file + ".vrt";
  testutil::write_file(
      path,
      "<VRTDataset rasterXSize=\"" + std::to_string(width) + "\" rasterYSize=\"" +
          std::to_string(height) + "\">\n<GeoTransform>" + gt_text +
          "</GeoTransform>\n<VRTRasterBand dataType=\"" + type +
          "\" band=\"1\" subClass=\"VRTRawRasterBand\">\n<SourceFilename relativeToVRT=\"1\">" +
          file + "</SourceFilename>\n<ImageOffset>" + std::to_string(offset) +
          "</ImageOffset>\n<PixelOffset>" + std::to_string(pixel_bytes) +
          "</PixelOffset>\n<LineOffset>" + std::to_string(line_bytes) +
          "</LineOffset>\n<ByteOrder>" + order + "</ByteOrder>\n</VRTRasterBand>\n</VRTDataset>\n");
  return path;
}

class DtedWriters : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
    const dtedw::Disc disc = dtedfix::main_disc();
    source_ = dtedfix::source_of({{dtedfix::disc_path("main", disc), disc}});
    // The GeoTIFF of the same import gives the grid the formats without a
    // georeference are judged on.
    const Output tif = run_format(5, "o.tif");
    std::string error;
    ASSERT_TRUE(placement::read_raster(tif.dir + "/o.tif", &reference_, &error)) << error;
    ASSERT_EQ(reference_.width, 25);
    ASSERT_EQ(reference_.height, 37);
  }

  // The file as GDAL reads it, every pixel where it belongs.
  void expect_placed(const std::string& path, double null_value, const char* what) {
    placement::Raster g;
    std::string error;
    ASSERT_TRUE(placement::read_raster(path, &g, &error)) << what << ": " << error;
    expect_placed(g, null_value, what);
  }
  void expect_placed(const placement::Raster& g, double null_value, const char* what) {
    EXPECT_EQ(g.width, 25) << what;
    EXPECT_EQ(g.height, 37) << what;
    const placement::Report r = dtedcheck::check(g, source_, null_value);
    EXPECT_TRUE(r.ok()) << what << ": " << r.describe();
    const long values = dtedcheck::values_in(g, null_value);
    EXPECT_LT(values, 25 * 37) << what;  // the void block is in the area
    EXPECT_GT(values, 800) << what;
  }

  void expect_vertices(const std::string& path, const char* what) {
    std::vector<std::array<double, 3>> v;
    std::string error;
    ASSERT_TRUE(dtedcheck::read_vertices(path, &v, &error)) << error;
    EXPECT_GE(v.size(), 2u * 24 * 36) << what;
    long bad = 0, off_centre = 0;
    for (const auto& p : v) {
      // A vertex is a pixel centre of the GeoTIFF's grid...
      const double c = (p[0] - reference_.gt[0]) / reference_.gt[1] - 0.5;
      const double t = (p[1] - reference_.gt[3]) / reference_.gt[5] - 0.5;
      off_centre += std::fabs(c - std::round(c)) > 1e-6 || std::fabs(t - std::round(t)) > 1e-6;
      // ...holding GDAL's value there, or the null.
      double want;
      if (source_.bilinear(p[1], p[0], &want) ? std::fabs(p[2] - want) > 1.0 : p[2] != -32767) {
        if (bad++ == 0) ADD_FAILURE() << what << ": vertex " << p[0] << " " << p[1] << " " << p[2];
      }
    }
    EXPECT_EQ(off_centre, 0) << what;
    EXPECT_EQ(bad, 0) << what;
  }

  dtedcheck::Source source_;
  placement::Raster reference_;
};

}  // namespace

TEST_F(DtedWriters, GridsThatGdalReads) {
  expect_placed(reference_, -32767, "GeoTIFF");
  const Output tif = run_format(5, "o.tif");
  std::string out;
  ASSERT_EQ(testutil::run_command("gdalinfo " + testutil::shell_quote(tif.dir + "/o.tif"), &out),
            0);
  EXPECT_NE(out.find("Type=Int16"), std::string::npos) << out;
  const struct {
    int outt;
    const char* name;
  } formats[] = {{19, "o.asc"}, {20, "o.fil"}, {22, "o.dem"}};
  for (const auto& f : formats) {
    const Output r = run_format(f.outt, f.name);
    expect_placed(r.dir + "/" + f.name, -32767, f.name);
  }
}

// The lattice (header: columns, rows, west, south and cell sizes as
// big-endian numbers, then float32 rows from the north) and the Vista DEM
// (rows of little-endian int16 from the south, padded) through raw VRTs.
TEST_F(DtedWriters, LatticeAndVistaThroughRawVrts) {
  const Output lat = run_format(9, "o.lat");
  const std::string bytes = testutil::read_file(lat.dir + "/o.lat");
  ASSERT_GE(bytes.size(), 100u);
  const uint8_t* h = reinterpret_cast<const uint8_t*>(bytes.data());
  const int cols = static_cast<int>(get_be32(h + 28)), rows = static_cast<int>(get_be32(h + 32));
  const double west = get_be_f32(h + 36), south = get_be_f32(h + 40);
  const double cx = get_be_f32(h + 44), cy = get_be_f32(h + 48);
  // The header's numbers are float32: the grid of the GeoTIFF to their
  // precision (a pixel's samples are judged on the exact grid, as the
  // null around a void depends on a millionth of a degree).
  const double* gt = reference_.gt;
  EXPECT_EQ(cols, 25);
  EXPECT_EQ(rows, 37);
  EXPECT_NEAR(west, gt[0], 1e-5);
  EXPECT_NEAR(south + rows * cy, gt[3], 1e-5);
  EXPECT_NEAR(cx, gt[1], 1e-9);
  EXPECT_NEAR(-cy, gt[5], 1e-9);
  expect_placed(raw_vrt(lat.dir, "o.lat", cols, rows, "Float32", "MSB", 100, 4, 4L * cols,
                        {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]}),
                -32767, "lattice");

  const Output vista = run_format(12, "o.dem");
  const std::string v = testutil::read_file(vista.dir + "/o.dem");
  ASSERT_GE(v.size(), 2048u);
  const long width = static_cast<long>(get_be32(reinterpret_cast<const uint8_t*>(v.data()) + 136));
  // Rows from the south: the VRT starts at the 37th and steps back.
  expect_placed(raw_vrt(vista.dir, "o.dem", 25, 37, "Int16", "LSB", 2048 + 36 * width * 2, 2,
                        -width * 2, {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]}),
                -32768, "Vista");
}

// VRML heights run from the north row, west to east; no tool reads them
// but a parser of the text.
TEST_F(DtedWriters, VrmlHeights) {
  const Output r = run_format(17, "o.wrl");
  const std::string text = testutil::read_file(r.dir + "/o.wrl");
  const size_t start = text.find("height [");
  ASSERT_NE(start, std::string::npos);
  std::string list = text.substr(start + 8, text.find(']', start) - start - 8);
  for (char& c : list)
    if (c == ',') c = ' ';
  std::istringstream words(list);
  placement::Raster g = reference_;
  g.values.clear();
  double h;
  while (words >> h) g.values.push_back(h);
  ASSERT_EQ(g.values.size(), 25u * 37u);
  expect_placed(g, -32767, "VRML");
}

TEST_F(DtedWriters, DxfMeshAndShapefileVerticesThatOgrReads) {
  const Output dxf = run_format(21, "o.dxf");
  expect_vertices(dxf.dir + "/o.dxf", "DXF");
  const Output shp = run_format(23, "o.shp");
  expect_vertices(shp.dir + "/o.shp", "3D shapefile");
}
