// CRP imports through ostrandc, judged against GDAL's reading of the image
// TIFFs (georeferenced from the header values) or, across several images,
// against the writer's pixel and colour formula.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dg_fixture.h"
#include "support/arc_testing.h"
#include "support/crp_writer.h"
#include "support/gdal_oracle.h"
#include "support/gdal_readback.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

std::string num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12f", v);
  return text;
}

bool have_gdal() {
  return testutil::have_tool("gdal_translate") &&
         testutil::run_command("/usr/bin/python3 -c 'from osgeo import gdal'", nullptr) == 0;
}

bool gdal(const std::string& args) {
  std::string out;
  return testutil::run_command("gdal_translate -q " + args + " 2>&1", &out) == 0;
}

std::string image_path(const std::string& dir, const crpw::DataSet& s) {
  return dir + "/" + crpw::data_set_dir(s) + "/" + s.bad;
}

// The source image as GDAL reads it, in RGB, placed where LSO, PSO, ARV and
// BRV put it.
bool georeferenced_rgb(const std::string& dir, const crpw::DataSet& s, const std::string& to) {
  return gdal("-expand rgb -a_srs EPSG:4326 -a_ullr " + num(s.lso) + " " + num(s.pso) + " " +
              num(s.east()) + " " + num(s.south()) + " " +
              testutil::shell_quote(image_path(dir, s)) + " " + testutil::shell_quote(to));
}

int import(const std::string& dir, const std::string& args, std::string* out,
           const std::string& output = "out.tif") {
  return testutil::run_ostrandc_line(dir,
                                     "-nostatus -datt CRP " + args + " -intt 1 -outt 5 -cd " +
                                         testutil::shell_quote(dir + "/transh01.thf") + " -o " +
                                         testutil::shell_quote(output),
                                     out);
}

// The expected colour at (lon, lat) from the writer's formula over the
// disc's images (the first that holds the point).
placement::Expected formula(const crpw::Disc& disc) {
  return [disc](int band, double x, double y, double* value) {
    for (const crpw::DataSet& s : disc.sets) {
      const double col = std::floor((x - s.lso) * s.arv() / 360.0);
      const double row = std::floor((s.pso - y) * crpw::kBrv / 360.0);
      if (col < 0 || row < 0 || col >= s.width || row >= s.height) continue;
      int rgb[3];
      crpw::colour(s.palette, crpw::pixel(s, static_cast<int>(col), static_cast<int>(row)), rgb);
      *value = rgb[band];
      return true;
    }
    return false;
  };
}

// Two data sets side by side, `size` pixels a side (the second right of the
// first, palette 1).
crpw::Disc side_by_side(int size = 256) {
  crpw::Disc disc;
  disc.sets.resize(2);
  crpw::DataSet& a = disc.sets[0];
  crpw::DataSet& b = disc.sets[1];
  a.width = a.height = b.width = b.height = size;
  b.name = "AB000002";
  b.bad = "IMAGE02.TIF";
  b.palette = 1;
  b.lso = a.east();
  return disc;
}
// A disc of two series over the same ground, ONC (1:1,000,000) and TPC
// (1:500,000), each image with its own palette: the series the user picks
// gives the output's scale and its pixels; with no answer the console lists
// both series and stops.
TEST(CrpImport, TheChosenSeriesIsImported) {
  crpw::Disc disc = side_by_side();
  crpw::DataSet& onc = disc.sets[0];
  crpw::DataSet& tpc = disc.sets[1];
  tpc.lso = onc.lso;
  tpc.prt = "CRP TPC";
  tpc.scale = 500000;
  const std::string dir = testutil::make_temp_dir("crp_series");
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
  const double w = onc.east() - onc.lso, h = onc.pso - onc.south();
  const double left = onc.lso + 0.2 * w, right = onc.lso + 0.7 * w;
  const std::string area = "-extt 2 -parm " + num(onc.pso - 0.8 * h) + " " +
                           num(onc.pso - 0.1 * h) + " " + num(left) + " " + num(right) + " 1";
  std::string out;
  EXPECT_NE(0, import(dir, area, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("ONC\nTPC\n")) << out;
  EXPECT_FALSE(testutil::file_exists(dir + "/out.tif"));
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  for (const crpw::DataSet* chosen : {&onc, &tpc}) {
    const std::string series = chosen->prt.substr(4);
    SCOPED_TRACE(series);
    ASSERT_EQ(0, import(dir, area + " -dgScale " + series, &out)) << out;
    ASSERT_TRUE(gdal("-expand rgb " + testutil::shell_quote(dir + "/out.tif") + " " +
                     testutil::shell_quote(dir + "/got.tif")));
    placement::Raster got;
    ASSERT_TRUE(placement::read_raster(dir + "/got.tif", &got, &error)) << error;
    // Zone 1's pixels per 360 degrees at the series' scale, raised to a
    // multiple of 512.
    const double pixels = std::ceil(369664.0 * 1000000 / chosen->scale / 512) * 512;
    EXPECT_NEAR((right - left) * pixels / 360 + 1, got.width, 1.0);
    crpw::Disc only;
    only.sets = {*chosen};
    placement::Check how;
    how.expected = formula(only);
    how.pixel_x = 360.0 / chosen->arv();
    how.pixel_y = -360.0 / crpw::kBrv;
    const placement::Report report = placement::check(got, how);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(0, report.outside);
  }
}

// A GEIE window inside one image, output pixel (c, r) being image pixel (i0
// + c, j0 + r), holds exactly GDAL's colours of that window, and the GeoTIFF
// puts it where the header puts those pixels.
TEST(CrpImport, GeieWindowAtZoomOneIsGdalsWindow) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  crpw::Disc disc;
  disc.sets.resize(1);
  disc.sets[0].rows_per_strip = 300;  // 2048 = 6 x 300 + 248: a short last strip
  const crpw::DataSet& s = disc.sets[0];
  const std::string dir = testutil::make_temp_dir("crp_geie");
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
  const int i0 = 1900, j0 = 1700, w = 148, h = 348;  // reaches the last strip and column
  const double px = 360.0 / s.arv(), py = 360.0 / crpw::kBrv;
  const double left = s.lso + i0 * px, top = s.pso - j0 * py;
  std::string out;
  ASSERT_EQ(0, import(dir,
                      "-extt 3 -parm " + num(top - (h - 1) * py) + " " + num(top) + " " +
                          num(left) + " " + num(left + (w - 1) * px) + " " + std::to_string(w) +
                          " " + std::to_string(h),
                      &out))
      << out;
  ASSERT_TRUE(gdal("-expand rgb -srcwin " + std::to_string(i0) + " " + std::to_string(j0) + " " +
                   std::to_string(w) + " " + std::to_string(h) + " " +
                   testutil::shell_quote(image_path(dir, s)) + " " +
                   testutil::shell_quote(dir + "/want.tif")));
  ASSERT_TRUE(gdal("-expand rgb " + testutil::shell_quote(dir + "/out.tif") + " " +
                   testutil::shell_quote(dir + "/got.tif")));
  const gdal_readback::Raster want = gdal_readback::read(dir + "/want.tif");
  const gdal_readback::Raster got = gdal_readback::read(dir + "/got.tif");
  ASSERT_TRUE(want.ok && got.ok) << want.error << got.error;
  ASSERT_EQ(w, got.width);
  ASSERT_EQ(h, got.height);
  EXPECT_EQ(want.pixels, got.pixels);
  const gdal_readback::Raster placed = gdal_readback::read(dir + "/out.tif");
  ASSERT_TRUE(placed.has_geotransform);
  EXPECT_NEAR(left, placed.geotransform[0], 0.01 * px);
  EXPECT_NEAR(top, placed.geotransform[3], 0.01 * py);
  EXPECT_NEAR(px, placed.geotransform[1], 1e-6 * px);
  EXPECT_NEAR(-py, placed.geotransform[5], 1e-6 * py);
}

struct ZoomCase {
  const char* name;
  const char* extt;
  const char* zoom;
  int rows_per_strip;
};
void PrintTo(const ZoomCase& c, std::ostream* out) { *out << c.name; }

const ZoomCase kZoomCases[] = {
    {"GezZoom1", "2", "1", 64},      {"GezZoom2", "2", "2", 500},
    {"GezZoomHalf", "2", "0.5", 1},  {"GezZoom137", "2", "1.37", 300},
    {"CpzieZoom07", "1", "0.7", 77},
};

struct CrpZoom : ::testing::TestWithParam<ZoomCase> {};

// Every output pixel holds what GDAL reads of the image at its centre.
TEST_P(CrpZoom, EveryPixelHoldsWhatGdalReadsAtItsCentre) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  const ZoomCase& c = GetParam();
  crpw::Disc disc;
  disc.sets.resize(1);
  disc.sets[0].rows_per_strip = c.rows_per_strip;
  disc.sets[0].width = 600;  // small: GDAL's dump of the source is the slow part
  disc.sets[0].height = 500;
  const crpw::DataSet& s = disc.sets[0];
  const std::string dir = testutil::make_temp_dir("crp_zoom");
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
  const double wdeg = s.east() - s.lso, hdeg = s.pso - s.south();
  std::string args;
  if (std::string(c.extt) == "1")
    args = "-extt 1 -parm " + num(s.pso - 0.4 * hdeg) + " " + num(s.lso + 0.55 * wdeg) + " " +
           c.zoom + " 211 143";
  else
    args = std::string("-extt 2 -parm ") + num(s.pso - 0.83 * hdeg) + " " +
           num(s.pso - 0.11 * hdeg) + " " + num(s.lso + 0.07 * wdeg) + " " +
           num(s.lso + 0.71 * wdeg) + " " + c.zoom;
  std::string out;
  ASSERT_EQ(0, import(dir, args, &out)) << out;
  ASSERT_TRUE(georeferenced_rgb(dir, s, dir + "/src.tif"));
  ASSERT_TRUE(gdal("-expand rgb " + testutil::shell_quote(dir + "/out.tif") + " " +
                   testutil::shell_quote(dir + "/got.tif")));
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters({dir + "/src.tif", dir + "/got.tif"}, &r, &error)) << error;
  const placement::Report report =
      placement::check(r[1], placement::Grid::of_raster(r[0]), placement::Sampling::Nearest);
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_EQ(0, report.outside);
}

INSTANTIATE_TEST_SUITE_P(Zooms, CrpZoom, ::testing::ValuesIn(kZoomCases),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) {
                           return std::string(info.param.name);
                         });

// Windows across two images: side by side with different palettes (the
// second one's colour map also in 8-bit values, taken as they are beside a
// map of 16-bit values), and across the boundary of ARC zones 1 and 2 at 32
// degrees north.
TEST(CrpImport, WindowsAcrossImagesTakeEachImagesTrueColours) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  const struct {
    const char* name;
    bool zones;
    bool eight_bit_map;  // the second image's colour map holds 0 .. 255 values
  } cases[] = {{"palettes", false, false},
               {"palettes, the second map of 8-bit values", false, true},
               {"zones", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    crpw::Disc disc = side_by_side(512);  // both data sets lie in one band directory
    crpw::DataSet& a = disc.sets[0];
    crpw::DataSet& b = disc.sets[1];
    b.rows_per_strip = 97;
    b.sixteen_bit_map = !c.eight_bit_map;
    double bottom, top, left, right;
    if (!c.zones) {
      left = a.lso + 0.6 * (a.east() - a.lso);
      right = b.lso + 0.4 * (b.east() - b.lso);
      bottom = a.south() + 0.2 * (a.pso - a.south());
      top = a.pso - 0.1 * (a.pso - a.south());
    } else {
      a.pso = 32;  // zone 1 up to 32 north, zone 2 above
      b.zone = 2;
      b.lso = a.lso;
      b.pso = 32 + b.height * 360.0 / crpw::kBrv;
      left = a.lso + 0.1 * (a.east() - a.lso);
      right = a.lso + 0.8 * (a.east() - a.lso);
      bottom = 32 - 0.3 * (a.pso - a.south());
      top = 32 + 0.2 * (b.pso - b.south());
    }
    const std::string dir = testutil::make_temp_dir("crp_pair");
    std::string error;
    ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
    std::string out;
    ASSERT_EQ(0, import(dir,
                        "-extt 2 -parm " + num(bottom) + " " + num(top) + " " + num(left) + " " +
                            num(right) + " 1",
                        &out))
        << out;
    EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
    ASSERT_TRUE(gdal("-expand rgb " + testutil::shell_quote(dir + "/out.tif") + " " +
                     testutil::shell_quote(dir + "/got.tif")));
    placement::Raster got;
    ASSERT_TRUE(placement::read_raster(dir + "/got.tif", &got, &error)) << error;
    placement::Check how;
    how.expected = formula(disc);
    how.pixel_x = 360.0 / a.arv();
    how.pixel_y = -360.0 / crpw::kBrv;
    const placement::Report report = placement::check(got, how);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(0, report.outside);
  }
}

// A GEZ area across both data sets of side_by_side.
std::string across(const crpw::Disc& disc) {
  const crpw::DataSet& a = disc.sets[0];
  const crpw::DataSet& b = disc.sets[1];
  const double h = a.pso - a.south();
  return "-extt 2 -parm " + num(a.south() + 0.2 * h) + " " + num(a.pso - 0.1 * h) + " " +
         num(a.lso + 0.3 * (a.east() - a.lso)) + " " + num(b.lso + 0.6 * (b.east() - b.lso)) + " 1";
}

// Checks the import `dir`/out.tif against the formula of `sets`: every pixel
// of theirs right, every other pixel left empty (colour index 0).
void expect_sets(const std::string& dir, const crpw::Disc& sets) {
  std::string error;
  ASSERT_TRUE(gdal("-expand rgb " + testutil::shell_quote(dir + "/out.tif") + " " +
                   testutil::shell_quote(dir + "/got.tif")));
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters({dir + "/got.tif", dir + "/out.tif"}, &r, &error)) << error;
  placement::Check how;
  how.expected = formula(sets);
  how.pixel_x = 360.0 / sets.sets[0].arv();
  how.pixel_y = -360.0 / crpw::kBrv;
  const placement::Report report = placement::check(r[0], how);
  EXPECT_TRUE(report.ok()) << report.describe();
  long empty = 0;
  for (double v : r[1].values) empty += v == 0;
  EXPECT_LE(report.outside, empty);
}

// The "-cd" word names the disc's directory, in which the transmittal header
// is transh01.thf in any letter case and with ";1"; a word naming the file
// itself still works. The same for the next disc and for the listings.
TEST(CrpImport, TheDiscIsNamedByItsDirectoryOrItsTransmittalHeader) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  const crpw::Disc both = side_by_side();
  crpw::Disc first, second;
  first.sets = {both.sets[0]};
  second.sets = {both.sets[1]};
  second.thf = "TRANSH01.THF;1";
  const std::string root = testutil::make_temp_dir("crp_words");
  std::string error;
  ASSERT_TRUE(crpw::write_disc(root + "/disc1", first, &error)) << error;
  ASSERT_TRUE(crpw::write_disc(root + "/disc2", second, &error)) << error;
  const char* const words[] = {"disc1 disc2", root.c_str(), "disc1/transh01.thf disc2/",
                               "disc1/ disc2/TRANSH01.THF\\;1"};
  for (const char* w : words) {
    const std::string cd = w == root.c_str() ? root + "/disc1 " + root + "/disc2" : w;
    SCOPED_TRACE(cd);
    std::remove((root + "/out.tif").c_str());
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(root,
                                             "-nostatus -datt CRP " + across(both) +
                                                 " -intt 1 -outt 5 -o out.tif -cd " + cd,
                                             &out))
        << out;
    // The first disc leaves the east corners to the second.
    EXPECT_NE(std::string::npos, out.find("Not all corners have been found\nX O")) << out;
    expect_sets(root, both);
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     root, "-browse CRP -bparm 1 -cd " + cd.substr(0, cd.find(' ')), &out))
        << out;
    EXPECT_NE(std::string::npos, out.find("FDR->NAM       AB000001")) << out;
  }
}

// The corner report names the corners whose output pixel stays empty: none
// for an extents request whose edges stop short of the image's by less than
// the half pixel that keeps every pixel centre inside it (each pixel is
// read and right), the eastern ones for an area that runs past the image.
// A disc that is not there is named with the reason.
TEST(CrpImport, CornersAreTheCornerPixelsRead) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  crpw::Disc disc = side_by_side();
  disc.sets.resize(1);
  const crpw::DataSet& s = disc.sets[0];
  const std::string dir = testutil::make_temp_dir("crp_corners");
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
  const double px = 360.0 / s.arv(), py = 360.0 / crpw::kBrv;
  for (const dgfix::CornerCase& c : dgfix::kCornerCases) {
    SCOPED_TRACE(c.cols);
    std::string out;
    const std::string area = "-extt 3 -parm " + num(s.pso - dgfix::kCornerRows * py) + " " +
                             num(s.pso) + " " + num(s.lso) + " " + num(s.lso + c.east * px) + " " +
                             std::to_string(c.cols) + " 256";
    ASSERT_EQ(0, import(dir, area, &out)) << out;
    if (c.report) {
      // Shown once, also when the "-cd" list ends with END_OF_INPUT.
      EXPECT_EQ(1, testutil::occurrences(out, c.report)) << out;
      ASSERT_EQ(0, testutil::run_ostrandc_line(dir,
                                               "-nostatus -datt CRP " + area +
                                                   " -intt 1 -outt 5 -o out.tif -cd " +
                                                   testutil::shell_quote(dir) + " END_OF_INPUT",
                                               &out))
          << out;
      EXPECT_EQ(1, testutil::occurrences(out, c.report)) << out;
      // The columns whose centre lies east of the image are the samples
      // left empty, and are counted.
      placement::Raster placed;
      ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &placed, &error)) << error;
      long empty = 0;
      for (int col = 0; col < placed.width; ++col)
        if (placed.gt[0] + (col + 0.5) * placed.gt[1] >= s.east()) empty += placed.height;
      EXPECT_GT(empty, 0);
      EXPECT_EQ(1,
                testutil::occurrences(out, "No data for " + std::to_string(empty) + " of the " +
                                               std::to_string(long{placed.width} * placed.height) +
                                               " samples of the area: they hold colour index 0\n"))
          << out;
    } else {
      EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
      EXPECT_EQ(std::string::npos, out.find("No data for")) << out;
      expect_sets(dir, disc);
    }
  }
  std::string out;
  EXPECT_EQ(1, testutil::run_ostrandc_line(dir,
                                           "-nostatus -datt CRP " + across(side_by_side()) +
                                               " -intt 1 -outt 5 -o out.tif -cd " + dir + "/nodisc",
                                           &out));
  EXPECT_EQ("\nFailed to change directory\n\n  " + dir + "/nodisc: No such file or directory\n",
            out);
}

// Three images of three palettes hold more colours than one table can: the
// colours that find it full are reported and take the table's nearest
// colour, and their pixels are still data (no corner is missing, no sample
// is counted empty, whichever disc comes first).
TEST(CrpImport, ColoursBeyondAFullTableTakeTheNearestColour) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  crpw::Disc all = side_by_side(128);
  all.sets.push_back(all.sets[1]);
  crpw::DataSet& c = all.sets[2];
  c.name = "AB000003";
  c.bad = "IMAGE03.TIF";
  c.palette = 2;
  c.lso = all.sets[1].east();
  const std::string root = testutil::make_temp_dir("crp_full_table");
  std::string error;
  for (size_t k = 0; k < all.sets.size(); ++k) {
    crpw::Disc one;
    one.sets = {all.sets[k]};
    ASSERT_TRUE(crpw::write_disc(root + "/disc" + std::to_string(k), one, &error)) << error;
  }
  const crpw::DataSet& a = all.sets[0];
  const double h = a.pso - a.south();
  const std::string area = "-extt 2 -parm " + num(a.south() + 0.2 * h) + " " +
                           num(a.pso - 0.1 * h) + " " + num(a.lso + 0.3 * (a.east() - a.lso)) +
                           " " + num(c.lso + 0.7 * (c.east() - c.lso)) + " 1";
  for (const char* discs : {"disc0 disc1 disc2", "disc2 disc1 disc0"}) {
    SCOPED_TRACE(discs);
    std::remove((root + "/out.tif").c_str());
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     root, "-nostatus -datt CRP " + area + " -intt 1 -outt 5 -o out.tif -cd " +
                               discs,
                     &out))
        << out;
    EXPECT_NE(std::string::npos, out.find("Too many colors were sorted")) << out;
    EXPECT_EQ(std::string::npos, out.find("No data for")) << out;
    // The output's colour table, as GDAL reads it.
    std::string info;
    ASSERT_EQ(0, gdal_oracle::run({"info", root + "/out.tif"}, &info)) << info;
    const size_t at = info.find("\ncolours ");
    ASSERT_NE(std::string::npos, at) << info;
    std::vector<std::array<int, 3>> table;
    std::istringstream words(info.substr(at + 9, info.find('\n', at + 1) - at - 9));
    for (std::array<int, 3> rgb{}; words >> rgb[0] >> rgb[1] >> rgb[2];) table.push_back(rgb);
    ASSERT_EQ(256u, table.size());
    // Each pixel holds its true colour, or the first nearest one of the table.
    placement::Check how;
    const placement::Expected truth = formula(all);
    std::map<long, std::array<int, 3>> nearest;  // by true colour
    how.expected = [&truth, &table, &nearest](int band, double x, double y, double* value) {
      int rgb[3];
      for (int k = 0; k < 3; ++k) {
        double v;
        if (!truth(k, x, y, &v)) return false;
        rgb[k] = static_cast<int>(v);
      }
      const long key = (rgb[0] * 256L + rgb[1]) * 256 + rgb[2];
      auto found = nearest.find(key);
      if (found == nearest.end()) {
        long best = -1;
        for (const std::array<int, 3>& e : table) {
          long d = 0;
          for (int k = 0; k < 3; ++k) d += long{e[k] - rgb[k]} * (e[k] - rgb[k]);
          if (best < 0 || d < best) {
            best = d;
            nearest[key] = e;
          }
        }
        found = nearest.find(key);
      }
      *value = found->second[band];
      return true;
    };
    how.pixel_x = 360.0 / a.arv();
    how.pixel_y = -360.0 / crpw::kBrv;
    ASSERT_TRUE(gdal("-expand rgb " + testutil::shell_quote(root + "/out.tif") + " " +
                     testutil::shell_quote(root + "/got.tif")));
    placement::Raster got;
    ASSERT_TRUE(placement::read_raster(root + "/got.tif", &got, &error)) << error;
    const placement::Report report = placement::check(got, how);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(0, report.outside);
  }
}

// A data set whose text is missing, or lacks a key the import needs, is
// skipped with a note; the other data sets import as usual. A transmittal
// that names no data set imports nothing.
TEST(CrpImport, DataSetsWithoutTheirTextAreSkipped) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  const crpw::Disc both = side_by_side();
  const std::string b_text = crpw::data_set_dir(both.sets[1]) + "/AB000002.txt";
  const struct {
    const char* name;
    const char* file;  // the file to change: "thf", "a" or "b" (its text)
    const char* from;
    const char* to;  // null: the file is removed
    int status;
    std::vector<int> imported;  // the data sets whose pixels the output holds
    std::string note;
  } cases[] = {
      {"text missing",
       "b",
       "",
       nullptr,
       0,
       {0},
       "\nCRP data set AB000002 is skipped: it has no header text " + b_text + "\n"},
      {"ARV missing",
       "a",
       "ARV=",
       "XRV=",
       0,
       {1},
       "\nCRP data set AB000001 is skipped: its header text AB000001.txt lacks GEN->ARV\n"},
      {"ARV zero",
       "b",
       "ARV=369664\n",
       "ARV=0\n",
       0,
       {0},
       "\nCRP data set AB000002 is skipped: its header text AB000002.txt lacks GEN->ARV\n"},
      {"no image name",
       "a",
       "BAD=IMAGE01.TIF",
       "BAD=",
       0,
       {1},
       "\nCRP data set AB000001 is skipped: its header text AB000001.txt lacks SPR->BAD\n"},
      {"NOF beyond the FDRs", "thf", "NOF=2", "NOF=3", 0, {0, 1}, ""},
      {"no NOF", "thf", "NOF=", "NOX=", 1, {}, "The transmittal holds no CRP data set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testutil::make_temp_dir("crp_skip");
    std::string error;
    ASSERT_TRUE(crpw::write_disc(dir, both, &error)) << error;
    const std::string file = c.file == std::string("thf") ? "transh01.thf"
                             : c.file == std::string("a")
                                 ? crpw::data_set_dir(both.sets[0]) + "/AB000001.txt"
                                 : b_text;
    if (c.to) {
      const std::string text = testutil::read_file(dir + "/" + file);
      ASSERT_NE(std::string::npos, text.find(c.from));
      testutil::write_file(dir + "/" + file, arctest::replace_all(text, c.from, c.to));
    } else {
      ASSERT_EQ(0, std::remove((dir + "/" + file).c_str()));
    }
    std::string out;
    ASSERT_EQ(c.status, import(dir, across(both), &out)) << out;
    EXPECT_NE(std::string::npos, out.find(c.note)) << out;
    if (c.status != 0) continue;
    crpw::Disc imported;
    for (int k : c.imported) imported.sets.push_back(both.sets[static_cast<size_t>(k)]);
    expect_sets(dir, imported);
  }
}

// A data set text that is no regular file (a FIFO, which must not hold the
// run, a directory, a device reached through a link) is taken as missing: a
// data set away from the area changes nothing, one in it is skipped with a
// note and the other imports.
TEST(CrpImport, DataSetTextsThatAreNoFilesAreTakenAsMissing) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  const crpw::Disc both = side_by_side();
  crpw::Disc first;
  first.sets = {both.sets[0]};
  const crpw::DataSet& a = both.sets[0];
  const double h = a.pso - a.south(), w = a.east() - a.lso;
  const std::string inside_a = "-extt 2 -parm " + num(a.south() + 0.2 * h) + " " +
                               num(a.pso - 0.1 * h) + " " + num(a.lso + 0.1 * w) + " " +
                               num(a.lso + 0.9 * w) + " 1";
  const std::string b_text = crpw::data_set_dir(both.sets[1]) + "/AB000002.txt";
  const char* const make[] = {"mkfifo", "mkdir", "ln -s /dev/null"};
  for (const char* how : make) {
    for (const bool in_area : {false, true}) {
      SCOPED_TRACE(std::string(how) + (in_area ? ", in the area" : ", away from the area"));
      const std::string dir = testutil::make_temp_dir("crp_nofile");
      std::string error, out;
      ASSERT_TRUE(crpw::write_disc(dir, both, &error)) << error;
      ASSERT_EQ(0, std::remove((dir + "/" + b_text).c_str()));
      ASSERT_EQ(0, testutil::run_command(
                       std::string(how) + " " + testutil::shell_quote(dir + "/" + b_text), &out));
      ASSERT_EQ(0, import(dir, in_area ? across(both) : inside_a, &out)) << out;
      const std::string note =
          "CRP data set AB000002 is skipped: its header text " + b_text + " is not a regular file";
      if (in_area) {
        EXPECT_NE(std::string::npos, out.find(note)) << out;
      } else {
        EXPECT_EQ(std::string::npos, out.find("AB000002")) << out;
      }
      EXPECT_EQ(std::string::npos, out.find("Unable to open")) << out;
      expect_sets(dir, first);
    }
  }
}

// Damaged images, missing files, requests the import refuses and a save
// that fails: a message, exit 1, no output.
TEST(CrpImport, HostileImagesAndRequestsFail) {
  const struct {
    const char* name;
    const char* message;
    const char* args;  // empty: a GEZ window inside the image
    const char* output = "out.tif";
  } cases[] = {
      {"truncated", "error opening TIFF file", ""},
      {"strips cut", "Error in TIFFReadEncodedStrip function", ""},
      {"rgb", "is not an 8-bit palette TIFF", ""},
      {"tiled", "strip layout that cannot be read", ""},
      {"directory", "is not a regular file", ""},
      {"polar", "CRP Tolvane does not do polar yet", "-extt 2 -parm 85 86 10 11 1"},
      {"polar centre", "Polar CRP and Center Point not valid", "-extt 1 -parm 85 10 1 10 10"},
      {"elsewhere", "Area  does not fall within this Dataset", "-extt 2 -parm 0 1 0 1 1"},
      // Two pixels a side whose centres all lie around the image, not in it:
      // the image is found but gives the output nothing.
      {"between pixels", "No pixel of the area could be read from the product.",
       "-extt 3 -parm 19.6 20.6 9.8 10.8 2 2"},
      {"data set text missing",
       "CRP data set AB000001 is skipped: it has no header text CRP/AB/e01000/n1500/"
       "AB000001.txt\n\nThe CRP series ONC has no scale",
       ""},
      {"image missing", "/IMAGE01.TIF: No such file or directory\n", ""},
      {"save into a missing directory",
       "The output folder nowhere does not exist (-o nowhere/out.tif)", "", "nowhere/out.tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    crpw::Disc disc;
    disc.sets.resize(1);
    disc.sets[0].width = disc.sets[0].height = 256;
    const crpw::DataSet& s = disc.sets[0];
    const std::string dir = testutil::make_temp_dir("crp_hostile");
    std::string error;
    ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
    const std::string image = image_path(dir, s);
    const std::string name = c.name;
    std::string ignored;
    if (name == "truncated") {  // libtiff wrote the directory last: it is lost
      const std::string whole = testutil::read_file(image);
      testutil::write_file(image, whole.substr(0, whole.size() / 2));
    } else if (name == "strips cut") {  // GDAL writes the directory first: strips are cut
      ASSERT_TRUE(gdal("-co BLOCKYSIZE=100 " + testutil::shell_quote(image) + " " +
                       testutil::shell_quote(dir + "/x.tif")));
      const std::string whole = testutil::read_file(dir + "/x.tif");
      testutil::write_file(image, whole.substr(0, whole.size() / 2));
    } else if (name == "rgb" || name == "tiled") {
      ASSERT_TRUE(gdal(std::string(name == "rgb" ? "-expand rgb" : "-co TILED=YES") + " " +
                       testutil::shell_quote(image) + " " + testutil::shell_quote(dir + "/x.tif")));
      ASSERT_EQ(0, std::rename((dir + "/x.tif").c_str(), image.c_str()));
    } else if (name == "data set text missing") {
      ASSERT_EQ(0,
                std::remove((dir + "/" + crpw::data_set_dir(s) + "/" + s.name + ".txt").c_str()));
    } else if (name == "image missing") {
      ASSERT_EQ(0, std::remove(image.c_str()));
    } else if (name == "directory") {
      ASSERT_EQ(0, std::remove(image.c_str()));
      ASSERT_EQ(0, testutil::run_command("mkdir " + testutil::shell_quote(image), &ignored));
    }
    std::string args = c.args;
    if (args.empty())
      args = "-extt 2 -parm " + num(s.south() + 0.001) + " " + num(s.pso - 0.001) + " " +
             num(s.lso + 0.001) + " " + num(s.east() - 0.001) + " 1";
    std::string out;
    EXPECT_EQ(1, import(dir, args, &out, c.output)) << out;
    EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    EXPECT_FALSE(testutil::file_exists(dir + "/" + c.output));
  }
}

}  // namespace
