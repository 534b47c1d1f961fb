// ASRP and USRP imports through ostrandc from discs of the test-side writer,
// judged through GDAL: every output pixel, at the centre GDAL places it,
// must hold the colour that GDAL's SRP driver reads from the product at
// that point (both read as RGB, so that the palettes' orders do not
// matter). The tile and row decoder is checked on its own against hand-made
// codings, and damaged images fail with a message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dg_fixture.h"
#include "core/request.h"
#include "core/settings.h"
#include "dgiwg/dg_import.h"
#include "lib/geodesy.h"
#include "support/gdal_oracle.h"
#include "support/placement.h"
#include "support/proj_oracle.h"

namespace {

using dgiwgw::Product;

std::string num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10f", v);
  return text;
}

bool have_oracles() {
  return testutil::have_tool("gdal_translate") && testutil::have_tool("cs2cs") &&
         gdal_oracle::available();
}

// A paletted raster as RGB through gdal_translate; false when GDAL fails.
bool expand_rgb(const std::string& from, const std::string& to) {
  std::string out;
  return testutil::run_command("gdal_translate -q -expand rgb -of GTiff " +
                                   testutil::shell_quote(from) + " " + testutil::shell_quote(to) +
                                   " 2>&1",
                               &out) == 0;
}

// Longitude and latitude of UTM points {easting, northing} (WGS 84, or
// International 1924 when `intl`).
std::vector<std::array<double, 2>> utm_to_lonlat(int zone,
                                                 const std::vector<std::array<double, 2>>& en,
                                                 bool intl = false) {
  std::string input;
  for (const auto& p : en) input += num(p[0]) + " " + num(p[1]) + "\\n";
  std::string out;
  const std::string datum = intl ? " +ellps=intl" : " +datum=WGS84";
  const std::string utm =
      "+proj=utm +zone=" + std::to_string(std::abs(zone)) + (zone < 0 ? " +south" : "") + datum;
  EXPECT_EQ(0, testutil::run_command("printf '" + input + "' | cs2cs " + utm +
                                         " +to +proj=longlat" + datum + " -f %.10f",
                                     &out));
  std::vector<std::array<double, 2>> result;
  std::istringstream lines(out);
  double x, y, z;
  while (lines >> x >> y >> z) result.push_back({x, y});
  return result;
}

// The degrees {left, bottom, right, top} of the UTM box of zone `zone`
// from its south-west to its north-east corner {easting, northing}.
std::array<double, 4> lonlat_box(int zone, const std::array<double, 2>& sw,
                                 const std::array<double, 2>& ne) {
  const auto ll = utm_to_lonlat(zone, {sw, ne});
  EXPECT_EQ(2u, ll.size());
  if (ll.size() != 2) return {0, 0, 0, 0};
  return {ll[0][0], ll[0][1], ll[1][0], ll[1][1]};
}

// How a case asks for its area.
enum class Ask { GEZ, CPZIE, GEIE };

// GDAL's reading, as RGB, of image `index` of data set `set` of `disc`
// written into `dir`, into the GeoTIFF `to`.
bool gdal_rgb(const std::string& dir, const dgiwgw::Disc& disc, int set, int index,
              const std::string& to) {
  const dgiwgw::Layout l = dgiwgw::image_layout(disc, set, index);
  const std::string src = dir + "/" + l.dir + "/";
  return expand_rgb("SRP:" + src + dgiwgw::data_set_stem(disc, set) + ".GEN," + src + l.file, to);
}

// The paletted GeoTIFF `out` against `src`, GDAL's RGB reading of the
// source: every output pixel, at the centre GDAL places it, holds what the
// source holds there.
placement::Report against_source(const std::string& src, const std::string& out) {
  placement::Report failed;
  std::vector<placement::Raster> r;
  if (!expand_rgb(out, out + ".rgb.tif")) {
    failed.error = "gdal_translate cannot expand " + out;
    return failed;
  }
  if (!placement::read_rasters({src, out + ".rgb.tif"}, &r, &failed.error)) return failed;
  return placement::check(r[1], placement::Grid::of_raster(r[0]), placement::Sampling::Nearest);
}

// Nearest pixel of `first` where it has data, else of `second` (when
// given): what an output holds where two images overlap, the first read
// being kept.
placement::Expected first_of(const placement::Grid& first, const placement::Grid* second) {
  return [&first, second](int band, double x, double y, double* value) {
    return first.sample(placement::Sampling::Nearest, band, x, y, value) ||
           (second && second->sample(placement::Sampling::Nearest, band, x, y, value));
  };
}

// Imports `args` ("-datt ... -parm ...") from `disc`, written in `dir`, into
// a GeoTIFF with no corner map shown, and reads through GDAL the sources
// `paths` and then the output (the last raster), all as RGB.
void import_and_read(const std::string& dir, const dgiwgw::Disc& disc, const std::string& args,
                     std::vector<std::string> paths, std::vector<placement::Raster>* r) {
  std::string out, error;
  ASSERT_EQ(
      0, testutil::run_ostrandc_line(dir,
                                     "-nostatus " + args + " -intt 1 -outt 5 -o out.tif -cd " +
                                         testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc)),
                                     &out))
      << out;
  EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
  ASSERT_TRUE(expand_rgb(dir + "/out.tif", dir + "/out_rgb.tif"));
  paths.push_back(dir + "/out_rgb.tif");
  ASSERT_TRUE(placement::read_rasters(paths, r, &error)) << error;
}

struct Case {
  const char* name;
  Product product;
  int pcb;
  bool tim;
  // The area as fractions of the image's width and height from its
  // north-west corner: left, top, right, bottom (CPZIE: its centre).
  std::array<double, 4> window;
  const char* zoom;  // GEZ, CPZIE
  int zone;          // USRP: UTM zone, negative south
  Ask ask = Ask::GEZ;
  int cols = 0, rows = 0;  // CPZIE, GEIE: output size
  bool intl = false;       // USRP on the International 1924 ellipsoid
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"AsrpRawZoom1", Product::ASRP, 0, false, {0.11, 0.13, 0.83, 0.91}, "1", 0},
    {"AsrpRawZoom2", Product::ASRP, 0, false, {0.2, 0.3, 0.7, 0.6}, "2", 0},
    {"AsrpRawZoomHalf", Product::ASRP, 0, false, {0.05, 0.05, 0.95, 0.95}, "0.5", 0},
    {"AsrpPairRunsWithMapZoom137", Product::ASRP, 8, true, {0.1, 0.2, 0.9, 0.8}, "1.37", 0},
    {"AsrpHalfByteRunsWithMapZoom1", Product::ASRP, 4, true, {0.1, 0.2, 0.9, 0.8}, "1", 0},
    {"UsrpNorthZoom1", Product::USRP, 0, false, {0.12, 0.14, 0.86, 0.88}, "1", 32},
    {"UsrpSouthRunsZoom07", Product::USRP, 8, true, {0.12, 0.14, 0.86, 0.88}, "0.7", -33},
    {"UsrpInternational1924Zoom1",
     Product::USRP,
     0,
     false,
     {0.12, 0.14, 0.86, 0.88},
     "1",
     32,
     Ask::GEZ,
     0,
     0,
     true},
    // Centre point: odd and even sizes at zooms off 1.
    {"AsrpCentreZoomHalf", Product::ASRP, 0, false, {0.43, 0.57}, "0.5", 0, Ask::CPZIE, 61, 45},
    {"AsrpCentreZoom2", Product::ASRP, 8, true, {0.61, 0.37}, "2", 0, Ask::CPZIE, 80, 64},
    {"AsrpCentreZoom137", Product::ASRP, 0, false, {0.52, 0.48}, "1.37", 0, Ask::CPZIE, 97, 83},
    {"UsrpCentreZoom2", Product::USRP, 0, false, {0.47, 0.53}, "2", -33, Ask::CPZIE, 90, 70},
    // Extents and size: the spacing follows from them, a ratio off 1.
    {"AsrpExtentsAndSize",
     Product::ASRP,
     0,
     false,
     {0.07, 0.11, 0.93, 0.87},
     nullptr,
     0,
     Ask::GEIE,
     131,
     97},
    {"UsrpExtentsAndSize",
     Product::USRP,
     8,
     true,
     {0.1, 0.1, 0.9, 0.9},
     nullptr,
     32,
     Ask::GEIE,
     201,
     173},
};

struct DgiwgImport : ::testing::TestWithParam<Case> {};

TEST_P(DgiwgImport, EveryPixelHoldsWhatGdalReadsAtItsCentre) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  const Case& c = GetParam();
  dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
  if (c.intl) disc.ellipsoid = "INT";
  dgiwgw::Image& img = disc.sets[0].images[0];
  img.tile_rows = img.tile_cols = 3;
  img.pcb = c.pcb;
  img.tim = c.tim;
  img.shuffle = c.tim;
  if (c.product == Product::USRP) {
    img.zone = c.zone;
    img.west = 480000;
    img.north = c.zone < 0 ? 6200000 : 5300000;
  }
  const std::string dir = testutil::make_temp_dir("dgiwg_import");
  std::string error;
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
  const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);

  // The area's corners in degrees (CPZIE: the centre in left, top).
  double left, top, right, bottom;
  const bool centre = c.ask == Ask::CPZIE;
  const std::array<double, 4> f =
      centre ? std::array<double, 4>{c.window[0], c.window[1], c.window[0], c.window[1]} : c.window;
  // The window's outer edges in the image's units (metres for USRP).
  double e_west = 0, e_north = 0;
  if (c.product == Product::ASRP) {
    const double w = l.cols * 360.0 / l.arv, h = l.rows * 360.0 / l.brv;
    left = l.lso + f[0] * w;
    right = l.lso + f[2] * w;
    top = l.pso - f[1] * h;
    bottom = l.pso - f[3] * h;
  } else {
    const double w = l.cols * l.lod, h = l.rows * l.lad;
    e_west = l.lso + f[0] * w;
    e_north = l.pso - f[1] * h;
    const auto ll =
        utm_to_lonlat(c.zone, {{e_west, l.pso - f[3] * h}, {l.lso + f[2] * w, e_north}}, c.intl);
    ASSERT_EQ(2u, ll.size());
    left = ll[0][0];
    bottom = ll[0][1];
    right = ll[1][0];
    top = ll[1][1];
  }
  std::string area;
  switch (c.ask) {
    case Ask::GEZ:
      area = "-extt 2 -parm " + num(bottom) + " " + num(top) + " " + num(left) + " " + num(right) +
             " " + c.zoom;
      break;
    case Ask::CPZIE:
      area = "-extt 1 -parm " + num(top) + " " + num(left) + " " + c.zoom + " " +
             std::to_string(c.cols) + " " + std::to_string(c.rows);
      break;
    case Ask::GEIE:
      area = "-extt 3 -parm " + num(bottom) + " " + num(top) + " " + num(left) + " " + num(right) +
             " " + std::to_string(c.cols) + " " + std::to_string(c.rows);
      break;
  }
  const char* word = c.product == Product::ASRP ? "ASRP" : "USRP";
  std::string out;
  const int status = testutil::run_ostrandc_line(
      dir,
      std::string("-nostatus -datt ") + word + " " + area + " -intt 1 -outt 5 -cd " +
          testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc)) + " -o out.tif",
      &out);
  ASSERT_EQ(0, status) << out;
  EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;

  // GDAL does not decode half-byte runs: a raw copy of the same product is
  // the oracle for them (every coding decodes to the same image).
  std::string oracle = dir;
  if (c.pcb == 4) {
    oracle = testutil::make_temp_dir("dgiwg_import_raw");
    img.pcb = 0;
    img.tim = img.shuffle = false;
    ASSERT_TRUE(dgiwgw::write_disc(oracle, disc, &error)) << error;
  }
  ASSERT_TRUE(gdal_rgb(oracle, disc, 0, 0, dir + "/src.tif"));
  const placement::Report report = against_source(dir + "/src.tif", dir + "/out.tif");
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_EQ(0, report.outside);
  // A USRP area typed in degrees lands on the window in the product's own
  // ellipsoid (the two differ by about 200 m, 8 pixels here).
  placement::Raster placed;
  ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &placed, &error)) << error;
  if (c.product == Product::USRP && c.ask != Ask::CPZIE) {
    EXPECT_NEAR(e_west, placed.gt[0], l.lod) << "west";
    EXPECT_NEAR(e_north, placed.gt[3], l.lad) << "north";
  }
}

INSTANTIATE_TEST_SUITE_P(Products, DgiwgImport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// An ASRP disc in either other layout imports the pixels of the standard
// layout (which the cases above judge against GDAL), with a note; a data
// set without quality and source files imports its pixel values as grey
// levels, as GDAL reads such a data set (no colour table), with one note
// per missing file.
TEST(DgiwgImportLayouts, OtherLayoutsAndMissingFilesImport) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  const std::string area = "-nostatus -datt ASRP -extt 2 -parm 39.95 39.99 10.01 10.05 1.3";
  auto run = [&area](const dgiwgw::Disc& disc, std::string* out) {
    const std::string dir = testutil::make_temp_dir("dgiwg_layout");
    std::string error;
    EXPECT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
    EXPECT_EQ(0, testutil::run_ostrandc_line(
                     dir, area + " -intt 1 -outt 5 -o out.tif -cd " + dir + "/TRANSH01.THF", out))
        << *out;
    return dir;
  };
  std::vector<std::string> outputs;
  for (dgiwgw::AsrpLayout layout :
       {dgiwgw::AsrpLayout::Standard, dgiwgw::AsrpLayout::NameDir, dgiwgw::AsrpLayout::StemDir}) {
    dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
    disc.layout = layout;
    std::string out;
    outputs.push_back(run(disc, &out) + "/out.tif");
    EXPECT_EQ(layout != dgiwgw::AsrpLayout::Standard,
              out.find("\nASRP data set ABCDEF01 is read from ") != std::string::npos)
        << out;
  }
  std::vector<placement::Raster> r;
  std::string error;
  ASSERT_TRUE(placement::read_rasters(outputs, &r, &error)) << error;
  EXPECT_TRUE(r[0].values == r[1].values);
  EXPECT_TRUE(r[0].values == r[2].values);

  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  disc.sets[0].write_qal = disc.sets[0].write_sou = false;
  std::string out;
  const std::string dir = run(disc, &out);
  EXPECT_EQ(
      "\nData set ABCDEF01 has no source file ABCDEF01.sou: it is read without it\n"
      "\nData set ABCDEF01 has no quality file ABCDEF0101.qal: it is read without colours and "
      "accuracy records\n",
      out);
  const std::string src = dir + "/" + dgiwgw::image_layout(disc, 0, 0).dir + "/";
  ASSERT_TRUE(expand_rgb(dir + "/out.tif", dir + "/out_rgb.tif"));
  ASSERT_TRUE(placement::read_rasters(
      {"SRP:" + src + dgiwgw::data_set_stem(disc, 0) + ".GEN," + src + "ABCDEF01.IMG",
       dir + "/out_rgb.tif"},
      &r, &error))
      << error;
  ASSERT_EQ(1, r[0].bands);  // grey
  placement::Grid grey = placement::Grid::of_raster(r[0]);
  const placement::Raster source = r[0];
  grey.bands = 3;
  grey.value = [source](int, int col, int row) { return source.at(0, col, row); };
  const placement::Report report = placement::check(r[1], grey, placement::Sampling::Nearest);
  EXPECT_TRUE(report.ok()) << report.describe();
}

// A transmittal that names a data set whose files are on no layout of the
// disc (or whose general information file is no regular file): that data
// set is skipped with one note, the area inside another imports what GDAL
// reads there (on the ellipsoid of the data set that is there, when the
// absent one comes first), and the listings list the rest. A disc none of
// whose data sets is there fails.
TEST(DgiwgImportLayouts, AbsentDataSetsAreSkipped) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  const struct {
    const char* name;
    Product product;
    dgiwgw::AsrpLayout layout;
    bool cdv;
    bool absent_first;
    bool fifo;            // the absent data set's directory holds its GEN file as a FIFO
    const char* skipped;  // the data set's name and GEN file as the note gives them
  } cases[] = {
      {"ASRP", Product::ASRP, dgiwgw::AsrpLayout::Standard, false, false, false,
       "FARAWA01 is skipped: the disc holds no general information file FARAWA0101.gen"},
      {"ASRP name layout", Product::ASRP, dgiwgw::AsrpLayout::NameDir, false, true, false,
       "FARAWA01 is skipped: the disc holds no general information file FARAWA0101.gen"},
      {"ASRP CDV", Product::ASRP, dgiwgw::AsrpLayout::Standard, true, false, true,
       "FARAWA is skipped: the disc holds no general information file FARAWA01.gen"},
      {"USRP", Product::USRP, dgiwgw::AsrpLayout::Standard, false, true, false,
       "FARAWA is skipped: the disc holds no general information file FARAWA01.gen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    disc.layout = c.layout;
    disc.cdv = c.cdv;
    disc.ellipsoid = "INT";
    dgiwgw::DataSet& present = disc.sets[0];
    present.images[0].tile_rows = present.images[0].tile_cols = 3;
    if (c.product == Product::USRP) {
      present.images[0].west = 480000;
      present.images[0].north = 5300000;
    }
    dgiwgw::DataSet far = present;
    const std::string present_name = present.name;  // `present` moves on the insert
    far.name = "FARAWA";
    far.images[0].west += c.product == Product::USRP ? 100000 : 5;
    disc.sets.insert(c.absent_first ? disc.sets.begin() : disc.sets.end(), far);
    const int at = c.absent_first ? 1 : 0, gone = 1 - at;
    const std::string dir = testutil::make_temp_dir("dgiwg_absent");
    std::string error, out;
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
    const std::string gone_dir = dir + "/" + dgiwgw::image_layout(disc, gone, 0).dir;
    ASSERT_EQ(0, testutil::run_command("rm -r " + testutil::shell_quote(gone_dir), &out)) << out;
    if (c.fifo) {
      ASSERT_EQ(
          0, testutil::run_command("mkdir -p " + testutil::shell_quote(gone_dir) + " && mkfifo " +
                                       testutil::shell_quote(gone_dir + "/FARAWA01.gen"),
                                   &out))
          << out;
    }
    const dgiwgw::Layout l = dgiwgw::image_layout(disc, at, 0);
    double left, top, right, bottom;
    if (c.product == Product::ASRP) {
      const double w = l.cols * 360.0 / l.arv, h = l.rows * 360.0 / l.brv;
      left = l.lso + 0.1 * w;
      right = l.lso + 0.9 * w;
      top = l.pso - 0.1 * h;
      bottom = l.pso - 0.9 * h;
    } else {
      const double w = l.cols * l.lod, h = l.rows * l.lad;
      const auto ll = utm_to_lonlat(
          l.zone, {{l.lso + 0.1 * w, l.pso - 0.9 * h}, {l.lso + 0.9 * w, l.pso - 0.1 * h}}, true);
      ASSERT_EQ(2u, ll.size());
      left = ll[0][0];
      bottom = ll[0][1];
      right = ll[1][0];
      top = ll[1][1];
    }
    const std::string thf = testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc));
    const std::string note = std::string("\nData set ") + c.skipped + "\n";
    // The import of the area into `file`.
    const auto import = [&](const std::string& file) {
      return std::string("-nostatus -datt ") + (c.product == Product::ASRP ? "ASRP" : "USRP") +
             " -extt 2 -parm " + num(bottom) + " " + num(top) + " " + num(left) + " " + num(right) +
             " 1 -intt 1 -outt 5 -o " + file + " -cd " + thf;
    };
    ASSERT_EQ(0, testutil::run_ostrandc_line(dir, import("out.tif"), &out)) << out;
    EXPECT_EQ(1, testutil::occurrences(out, note)) << out;
    EXPECT_EQ(std::string::npos, out.find("quality")) << out;
    ASSERT_TRUE(gdal_rgb(dir, disc, at, 0, dir + "/src.tif"));
    const placement::Report report = against_source(dir + "/src.tif", dir + "/out.tif");
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(0, report.outside);
    if (c.product == Product::USRP) {  // the area typed in degrees of the product's ellipsoid
      placement::Raster placed;
      ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &placed, &error)) << error;
      EXPECT_NEAR(l.lso + 0.1 * l.cols * l.lod, placed.gt[0], l.lod) << "west";
      EXPECT_NEAR(l.pso - 0.1 * l.rows * l.lad, placed.gt[3], l.lad) << "north";
    }

    // Every listing: the note once, the data set that is there in full.
    ASSERT_EQ(
        0, testutil::run_ostrandc_line(dir, "-browse DGIWG -bparm 10000 -nowrap -cd " + thf, &out))
        << out;
    EXPECT_EQ(1, testutil::occurrences(out, note)) << out;
    EXPECT_EQ(std::string::npos, out.find("Error")) << out;
    EXPECT_EQ(std::string::npos, out.find("not found")) << out;
    EXPECT_NE(std::string::npos, out.find("DSI->NAM       " + present_name)) << out;
    EXPECT_NE(std::string::npos, out.find("SOURCE INFORMATION FILE NUMBER 1")) << out;
    EXPECT_NE(std::string::npos, out.find("COL->NSR")) << out;

    // Without the other data set, nothing is there.
    const std::string other_dir = dir + "/" + dgiwgw::image_layout(disc, at, 0).dir;
    ASSERT_EQ(0, testutil::run_command("rm -r " + testutil::shell_quote(other_dir), &out)) << out;
    ASSERT_EQ(1, testutil::run_ostrandc_line(dir, import("out2.tif"), &out)) << out;
    EXPECT_NE(std::string::npos, out.find(" of the transmittal is on the disc")) << out;
    EXPECT_FALSE(testutil::file_exists(dir + "/out2.tif"));
  }
}

// ---- the decoder on its own ----

struct ImageFile {
  std::string dir = testutil::make_temp_dir("dgiwg_tiles");
  dgiwg::dg_image_file file;
  // An image file whose pixel field holds `pixels`.
  explicit ImageFile(const std::string& pixels) {
    // Not an ISO 8211 file: the decoder is given the pixel start directly.
    testutil::write_file(dir + "/T.IMG", pixels);
    file.fd = open((dir + "/T.IMG").c_str(), O_RDONLY);
    file.size = static_cast<int64_t>(pixels.size());
  }
  ~ImageFile() { dgiwg::dg_image_close(&file); }
};

TEST(DgiwgTiles, CodingsDecodeAndDamageFails) {
  using std::string;
  const struct {
    const char* name;
    int pcb, pvb;
    string bytes;
    int result;
    std::vector<std::pair<int, int>> expect;  // (pixel, value)
  } cases[] = {
      {"half-byte runs",
       4,
       4,
       string("\x53\x50", 2) + string(1093, '\x2F'),
       1,
       {{0, 5}, {1, 5}, {2, 5}, {3, 2}, {16383, 2}}},
      {"pair runs, a zero count writes nothing",
       8,
       8,
       string("\x00\x07\x02\x09", 4) +
           [] {
             string s;
             for (int k = 0; k < 65; ++k) s += string("\xFF\x04", 2);
             return s;
           }(),
       1,
       {{0, 9}, {1, 9}, {2, 4}, {16383, 4}}},
      {"a run past the tile's end is cut",
       8,
       8,
       string("\xFF\x01", 2) +
           [] {
             string s;
             for (int k = 0; k < 64; ++k) s += string("\xFF\x03", 2);
             return s;
           }(),
       1,
       {{0, 1}, {254, 1}, {255, 3}, {16383, 3}}},
      {"runs that end early", 8, 8, string("\xFF\x01", 2), 0, {}},
      {"half-byte runs that end early", 4, 4, string(100, '\xF1'), 0, {}},
      {"zero-count runs up to the end", 8, 8, string(5000, '\0'), 0, {}},
      {"raw tile cut short", 0, 8, string(1000, '\x01'), 0, {}},
      {"unknown coding", 3, 8, string(20000, '\x01'), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFile f(c.bytes);
    std::vector<uint8_t> tile(dgiwg::SZ_DG_TILE, 0xEE);
    bool stored = false;
    std::string messages = arctest::capture_stdout([&] {
      EXPECT_EQ(c.result, dgiwg::get_dgiwg_tile(f.file, 0, c.pcb, c.pvb, tile.data(), &stored));
    });
    if (c.result == 0) {
      EXPECT_NE("", messages);
    }
    for (const auto& e : c.expect)
      EXPECT_EQ(e.second, tile[static_cast<size_t>(e.first)]) << e.first;
  }
  // A tile index map entry of 0 is a tile that is not stored: nothing is
  // read (the file may be empty).
  ImageFile empty("");
  const int32_t tsi[4] = {0, 1, 16385, 0};
  EXPECT_EQ(-1, dgiwg::dg_tile_index(2, 2, tsi, 0, 0, 8));
  EXPECT_EQ(16384, dgiwg::dg_tile_index(2, 2, tsi, 0, 1, 8));
  EXPECT_EQ(-1, dgiwg::dg_tile_index(2, 2, tsi, 2, 0, 8));
  EXPECT_EQ(3 * 8192, dgiwg::dg_tile_index(2, 2, nullptr, 1, 1, 4));
  std::vector<uint8_t> tile(dgiwg::SZ_DG_TILE, 0xEE);
  bool stored = true;
  EXPECT_EQ(1, dgiwg::get_dgiwg_tile(empty.file, -1, 0, 8, tile.data(), &stored));
  EXPECT_FALSE(stored);
  EXPECT_EQ(0xEE, tile[0]);

  // Half-byte rows of width 10: a run of 5 from position 8 carries 3 pixels
  // into the next row, which starts writing after them.
  ImageFile rows(string("\x18\x35\x74\x4B", 4) + string(3, '\x00'));
  dgiwg::dg_row_reader reader;
  dgiwg::dg_row_start(&reader, &rows.file, 10, 4, 4);
  std::vector<uint8_t> row(10 + dgiwg::DG_ROW_SPARE, 0);
  ASSERT_EQ(1, dgiwg::get_dgiwg_row(&reader, row.data()));
  EXPECT_EQ(3, reader.carry);
  EXPECT_EQ(3, row[9]);
  ASSERT_EQ(1, dgiwg::get_dgiwg_row(&reader, row.data()));
  EXPECT_EQ(3, row[0]);
  EXPECT_EQ(3, row[2]);
  EXPECT_EQ(7, row[3]);
  EXPECT_EQ(4, row[9]);
}

// Damaged images: a message and exit status 1, never a crash.
TEST(DgiwgImportDamage, DamagedImagesFail) {
  const struct {
    const char* name;
    int pcb;
    bool tim;
    size_t keep;  // bytes of the image file kept
  } cases[] = {
      {"raw tiles cut", 0, false, 4096 + 3 * 16384 + 100},
      {"coded tiles cut", 8, true, 4096 + 300},
      {"image without pixels", 0, false, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
    dgiwgw::Image& img = disc.sets[0].images[0];
    img.pcb = c.pcb;
    img.tim = c.tim;
    const std::string dir = testutil::make_temp_dir("dgiwg_damage");
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc));
    const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
    const std::string path = dir + "/" + l.dir + "/" + l.file;
    testutil::write_file(path, testutil::read_file(path).substr(0, c.keep));
    const double w = l.cols * 360.0 / l.arv, h = l.rows * 360.0 / l.brv;
    std::string out;
    const int status = testutil::run_ostrandc_line(
        dir,
        "-nostatus -datt ASRP -extt 2 -parm " + num(l.pso - 0.9 * h) + " " + num(l.pso - 0.1 * h) +
            " " + num(l.lso + 0.1 * w) + " " + num(l.lso + 0.9 * w) + " 1 -intt 1 -outt 7 -cd " +
            testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc)) + " -o out.pnm",
        &out);
    EXPECT_EQ(1, status) << out;
    EXPECT_NE(std::string::npos, out.find("Unable to get the DGIWG data.")) << out;
    EXPECT_EQ("", testutil::read_file(dir + "/out.pnm"));
  }
}

// UTM points {easting, northing} of WGS 84 points {longitude, latitude}.
std::vector<std::array<double, 2>> lonlat_to_utm(int zone,
                                                 const std::vector<std::array<double, 2>>& ll) {
  std::string input;
  for (const auto& p : ll) input += num(p[0]) + " " + num(p[1]) + "\\n";
  std::string out;
  EXPECT_EQ(0,
            testutil::run_command("printf '" + input +
                                      "' | cs2cs +proj=longlat +datum=WGS84 +to +proj=utm +zone=" +
                                      std::to_string(zone) + " +datum=WGS84 -f %.6f",
                                  &out));
  std::vector<std::array<double, 2>> result;
  std::istringstream lines(out);
  double x, y, z;
  while (lines >> x >> y >> z) result.push_back({x, y});
  return result;
}

// SRG rows (raw, byte-pair and half-byte runs) at two zooms: GDAL does not
// read SRG, so the writer's formula is the oracle, the image's origin
// projected by cs2cs.
TEST(DgiwgImportSrg, RowsHoldTheFormulaAtEveryCentre) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  for (int pcb : {0, 8, 4}) {
    for (const char* zoom : {"1", "1.6"}) {
      SCOPED_TRACE(std::to_string(pcb) + " zoom " + zoom);
      dgiwgw::Disc disc = dgiwgw::sample_disc(Product::SRG);
      disc.sets[0].images[0].pcb = pcb;
      const std::string dir = testutil::make_temp_dir("dgiwg_srg");
      std::string error;
      ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
      const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
      const auto origin = lonlat_to_utm(l.zone, {{l.lso, l.pso}});
      ASSERT_EQ(1u, origin.size());
      const double e0 = origin[0][0], n0 = origin[0][1];
      const auto ll =
          utm_to_lonlat(l.zone, {{e0 + 0.1 * l.cols * l.lod, n0 - 0.85 * l.rows * l.lad},
                                 {e0 + 0.9 * l.cols * l.lod, n0 - 0.15 * l.rows * l.lad}});
      ASSERT_EQ(2u, ll.size());
      std::string out;
      ASSERT_EQ(
          0, testutil::run_ostrandc_line(
                 dir,
                 "-nostatus -datt SRG -extt 2 -parm " + num(ll[0][1]) + " " + num(ll[1][1]) + " " +
                     num(ll[0][0]) + " " + num(ll[1][0]) + " " + zoom + " -intt 1 -outt 5 -cd " +
                     testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc)) + " -o out.tif",
                 &out))
          << out;
      ASSERT_TRUE(expand_rgb(dir + "/out.tif", dir + "/out_rgb.tif"));
      placement::Raster r;
      ASSERT_TRUE(placement::read_raster(dir + "/out_rgb.tif", &r, &error)) << error;
      placement::Check how;
      how.pixel_x = l.lod;
      how.pixel_y = -l.lad;
      how.expected = [&](int band, double x, double y, double* value) {
        const double col = std::floor((x - e0) / l.lod), row = std::floor((n0 - y) / l.lad);
        if (col < 0 || row < 0 || col >= l.cols || row >= l.rows) return false;
        const dgiwgw::Rgb c =
            dgiwgw::colour_of(dgiwgw::pixel_code(l, static_cast<int>(row), static_cast<int>(col)));
        *value = band == 0 ? c.r : band == 1 ? c.g : c.b;
        return true;
      };
      const placement::Report report = placement::check(r, how);
      EXPECT_TRUE(report.ok()) << report.describe();
      EXPECT_EQ(0, report.outside);
    }
  }
}

// The ASRP, USRP (north and south) and SRG discs of the sample discs agree
// with themselves: an area reaching a few pixels beyond the image on every
// side holds, at every output pixel whose centre lies in the image, the
// image's pixel there (as GDAL reads ASRP and USRP; SRG: the formula at the
// origin projected by cs2cs), and exactly the pixels outside it are counted
// as empty. The image's edges, its north edge included, are all reached.
TEST(DgiwgSampleDiscs, AreaBeyondTheImageReachesEveryEdge) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  const struct {
    const char* name;
    Product product;
    const char* kind;
  } cases[] = {{"ASRP", Product::ASRP, ""},
               {"USRP", Product::USRP, ""},
               {"USRP south", Product::USRP, "usrp-south"},
               {"SRG", Product::SRG, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    dgiwgw::apply_kind(&disc, c.kind);
    const std::string dir = testutil::make_temp_dir("dgiwg_sample_edges");
    std::string error;
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
    const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
    const bool asrp = c.product == Product::ASRP;
    // The image's outer north-west corner and pixel size, in degrees (ASRP)
    // or metres.
    double x0 = l.lso, y0 = l.pso;
    const double px = asrp ? 360.0 / l.arv : l.lod, py = asrp ? 360.0 / l.brv : l.lad;
    if (c.product == Product::SRG) {
      const auto origin = lonlat_to_utm(l.zone, {{l.lso, l.pso}});
      ASSERT_EQ(1u, origin.size());
      x0 = origin[0][0];
      y0 = origin[0][1];
    }
    // The image widened by 3.3 pixels on every side; in degrees, the box
    // of its four corners.
    const double m = 3.3, west = x0 - m * px, east = x0 + (l.cols + m) * px, north = y0 + m * py,
                 south = y0 - (l.rows + m) * py;
    double left = west, right = east, bottom = south, top = north;
    if (!asrp) {
      const auto ll =
          utm_to_lonlat(l.zone, {{west, south}, {west, north}, {east, south}, {east, north}});
      ASSERT_EQ(4u, ll.size());
      left = std::min(ll[0][0], ll[1][0]);
      right = std::max(ll[2][0], ll[3][0]);
      bottom = std::min(ll[0][1], ll[2][1]);
      top = std::max(ll[1][1], ll[3][1]);
    }
    const char* word = asrp ? "ASRP" : c.product == Product::USRP ? "USRP" : "SRG";
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     std::string("-nostatus -datt ") + word + " -extt 2 -parm " + num(bottom) +
                         " " + num(top) + " " + num(left) + " " + num(right) +
                         " 1 -intt 1 -outt 5 -o out.tif -cd " +
                         testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc)),
                     &out))
        << out;
    placement::Report report;
    placement::Raster r;
    ASSERT_TRUE(expand_rgb(dir + "/out.tif", dir + "/out_rgb.tif"));
    ASSERT_TRUE(placement::read_raster(dir + "/out_rgb.tif", &r, &error)) << error;
    if (c.product == Product::SRG) {
      placement::Check how;
      how.pixel_x = px;
      how.pixel_y = -py;
      how.expected = [&](int band, double x, double y, double* value) {
        const double col = std::floor((x - x0) / px), row = std::floor((y0 - y) / py);
        if (col < 0 || row < 0 || col >= l.cols || row >= l.rows) return false;
        const dgiwgw::Rgb rgb =
            dgiwgw::colour_of(dgiwgw::pixel_code(l, static_cast<int>(row), static_cast<int>(col)));
        *value = band == 0 ? rgb.r : band == 1 ? rgb.g : rgb.b;
        return true;
      };
      report = placement::check(r, how);
    } else {
      ASSERT_TRUE(gdal_rgb(dir, disc, 0, 0, dir + "/src.tif"));
      report = against_source(dir + "/src.tif", dir + "/out.tif");
    }
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_GT(report.outside, 0);
    EXPECT_NE(std::string::npos, out.find("No data for " + std::to_string(report.outside) +
                                          " of the " + std::to_string(long{r.width} * r.height) +
                                          " samples of the area: they hold colour index 0"))
        << out;
  }
}

// A window given by extents and size at zoom 1 with output pixel c on
// source pixel i0 + c: the PNM and GeoTIFF outputs hold exactly the pixels
// of gdal_translate -srcwin of the same window (across tile seams), and the
// GeoTIFF lies where GDAL places that window.
TEST(DgiwgImportWindow, ExactCopyOfGdalSourceWindow) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  disc.sets[0].images[0].tile_rows = disc.sets[0].images[0].tile_cols = 3;
  const std::string dir = testutil::make_temp_dir("dgiwg_window");
  std::string error;
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
  const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
  const int i0 = 37, j0 = 51, cols = 200, rows = 150;
  const double dx = 360.0 / l.arv, dy = 360.0 / l.brv;
  const double west = l.lso + i0 * dx, north = l.pso - j0 * dy;
  const std::string area = "-extt 3 -parm " + num(north - (rows - 1) * dy) + " " + num(north) +
                           " " + num(west) + " " + num(west + (cols - 1) * dx) + " " +
                           std::to_string(cols) + " " + std::to_string(rows);
  const std::string thf = testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc));
  std::string out;
  for (const char* outt : {"5 -o out.tif", "7 -o out.pnm"})
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir, "-nostatus -datt ASRP " + area + " -intt 1 -outt " + outt + " -cd " + thf,
                     &out))
        << out;
  const std::string source = dir + "/" + l.dir + "/";
  ASSERT_EQ(0, testutil::run_command(
                   "gdal_translate -q -expand rgb -srcwin " + std::to_string(i0) + " " +
                       std::to_string(j0) + " " + std::to_string(cols) + " " +
                       std::to_string(rows) + " " +
                       testutil::shell_quote("SRP:" + source + dgiwgw::data_set_stem(disc, 0) +
                                             ".GEN," + source + l.file) +
                       " " + testutil::shell_quote(dir + "/srcwin.tif") + " 2>&1",
                   &out))
      << out;
  ASSERT_TRUE(expand_rgb(dir + "/out.tif", dir + "/out_rgb.tif"));
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters({dir + "/srcwin.tif", dir + "/out_rgb.tif", dir + "/out.pnm"},
                                      &r, &error))
      << error;
  ASSERT_EQ(cols, r[0].width);
  ASSERT_EQ(rows, r[0].height);
  for (int k : {1, 2}) {
    SCOPED_TRACE(k == 1 ? "GeoTIFF" : "PNM");
    ASSERT_EQ(cols, r[static_cast<size_t>(k)].width);
    ASSERT_EQ(rows, r[static_cast<size_t>(k)].height);
    ASSERT_EQ(3, r[static_cast<size_t>(k)].bands);
    EXPECT_TRUE(r[0].values == r[static_cast<size_t>(k)].values);
  }
  ASSERT_TRUE(r[1].has_geotransform);
  EXPECT_NEAR(r[0].gt[0], r[1].gt[0], 0.01 * dx);
  EXPECT_NEAR(r[0].gt[3], r[1].gt[3], 0.01 * dy);
  EXPECT_NEAR(r[0].gt[1], r[1].gt[1], 0.01 * dx / cols);
  EXPECT_NEAR(r[0].gt[5], r[1].gt[5], 0.01 * dy / rows);
}

// An area across two data sets that overlap by 40 columns, B 30 rows south
// of A: on one disc, on two discs, and with the second disc missing. Where
// both images hold the point, A's pixel (read first) stays; B fills only
// what A left empty; without B the corner map names the missing corners and
// A's part is imported.
TEST(DgiwgImportAreas, AcrossTwoImagesAndTwoDiscs) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  dgiwgw::DataSet a = disc.sets[0];
  const dgiwgw::Layout la = dgiwgw::image_layout(disc, 0, 0);
  const double dx = 360.0 / la.arv, dy = 360.0 / la.brv;
  dgiwgw::DataSet b = a;
  b.name = "GHIJKL";
  b.images[0].west = la.lso + 216 * dx;
  b.images[0].north = la.pso - 30 * dy;
  const std::string root = testutil::make_temp_dir("dgiwg_areas");
  std::string error;
  auto write = [&](const std::string& name, std::vector<dgiwgw::DataSet> sets) {
    dgiwgw::Disc d = disc;
    d.sets = std::move(sets);
    EXPECT_TRUE(dgiwgw::write_disc(root + "/" + name, d, &error)) << error;
    return testutil::shell_quote(root + "/" + name + "/" + dgiwgw::thf_name(d));
  };
  const std::string both = write("both", {a, b}), d1 = write("d1", {a}), d2 = write("d2", {b});
  // GDAL's reading of each image.
  std::vector<std::string> paths;
  for (int k = 0; k < 2; ++k) {
    paths.push_back(root + "/src" + std::to_string(k) + ".tif");
    dgiwgw::Disc d = disc;
    d.sets = {a, b};
    ASSERT_TRUE(gdal_rgb(root + "/both", d, k, 0, paths.back()));
  }

  // Columns 100 .. 400 and rows 40 .. 240 of A's grid.
  const std::string area = "-extt 2 -parm " + num(la.pso - 240 * dy) + " " + num(la.pso - 40 * dy) +
                           " " + num(la.lso + 100 * dx) + " " + num(la.lso + 400 * dx) + " 1.3";
  const struct {
    const char* name;
    std::string cd;
    bool complete;
  } cases[] = {
      {"one disc", both, true},
      {"two discs", d1 + " " + d2, true},
      {"second disc missing", d1 + " END_OF_INPUT", false},
  };
  for (size_t k = 0; k < 3; ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::string tif = root + "/out" + std::to_string(k) + ".tif";
    std::string out;
    ASSERT_EQ(
        0, testutil::run_ostrandc_line(
               root, "-nostatus -datt ASRP " + area + " -intt 1 -outt 5 -o " + tif + " -cd " + c.cd,
               &out))
        << out;
    // The corner map goes with the question for a further disc.
    const bool asked = k > 0;
    EXPECT_EQ(asked, out.find("Not all corners have been found\nX O  X = data, O = no data\nX O") !=
                         std::string::npos)
        << out;
    ASSERT_TRUE(expand_rgb(tif, tif + ".rgb.tif"));
    paths.push_back(tif + ".rgb.tif");
  }
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters(paths, &r, &error)) << error;
  const placement::Grid ga = placement::Grid::of_raster(r[0]),
                        gb = placement::Grid::of_raster(r[1]);
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(cases[k].name);
    placement::Check how = placement::check_of(ga, placement::Sampling::Nearest);
    const bool with_b = cases[k].complete;
    how.expected = first_of(ga, with_b ? &gb : nullptr);
    const placement::Report report = placement::check(r[2 + k], how);
    EXPECT_TRUE(report.ok()) << report.describe();
    if (with_b) {
      EXPECT_EQ(0, report.outside);
    } else {
      EXPECT_GT(report.outside, 0);  // B's part, left empty
    }
  }
}

// An area across the boundary of ARC zones 1 and 2 (32 N) within one data
// set that holds an image of each zone: the image of the area's centre zone
// (2) is read first, the other fills the rest on its own grid, and every
// pixel holds GDAL's pixel of the image that wrote it.
// The corner report names the corners whose output pixel stays empty: none
// for an extents request whose edges stop short of the image's by less than
// the half pixel that keeps every pixel centre inside it (each pixel is
// read and right), the eastern ones for an area that runs past the image.
TEST(DgiwgImportAreas, CornersAreTheCornerPixelsRead) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  const dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);  // 256 x 256 pixels
  const std::string dir = testutil::make_temp_dir("dgiwg_corners");
  std::string error;
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
  const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
  const double px = 360.0 / l.arv, py = 360.0 / l.brv;
  ASSERT_TRUE(gdal_rgb(dir, disc, 0, 0, dir + "/src.tif"));
  for (const dgfix::CornerCase& c : dgfix::kCornerCases) {
    SCOPED_TRACE(c.cols);
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     "-nostatus -datt ASRP -extt 3 -parm " + num(l.pso - dgfix::kCornerRows * py) +
                         " " + num(l.pso) + " " + num(l.lso) + " " + num(l.lso + c.east * px) +
                         " " + std::to_string(c.cols) + " 256 -intt 1 -outt 5 -o out.tif -cd " +
                         dir + "/TRANSH01.THF",
                     &out))
        << out;
    if (c.report) {
      EXPECT_NE(std::string::npos, out.find(c.report)) << out;
      continue;
    }
    EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
    const placement::Report report = against_source(dir + "/src.tif", dir + "/out.tif");
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(0, report.outside);
  }
}

// An area that runs past the east edge of the one disc there is: the
// corner report is shown once, whether the "-cd" list ends with the disc or
// with END_OF_INPUT, and the part on the disc is saved.
TEST(DgiwgImportAreas, TheCornerReportIsShownOnce) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  const char* const report = "Not all corners have been found\nX O  X = data, O = no data\nX O\n";
  for (Product product : {Product::ASRP, Product::USRP, Product::SRG}) {
    const dgiwgw::Disc disc = dgiwgw::sample_disc(product);
    const std::string dir = testutil::make_temp_dir("dgiwg_report");
    std::string error;
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
    const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
    // From a tenth of the image in to as far again past its east edge.
    double left, right, top, bottom;
    if (product == Product::USRP) {
      const double w = l.cols * l.lod, h = l.rows * l.lad;
      const auto ll = utm_to_lonlat(
          l.zone, {{l.lso + 0.1 * w, l.pso - 0.9 * h}, {l.lso + 1.5 * w, l.pso - 0.1 * h}});
      ASSERT_EQ(2u, ll.size());
      left = ll[0][0];
      bottom = ll[0][1];
      right = ll[1][0];
      top = ll[1][1];
    } else {
      // Degrees a pixel: ASRP from ARV and BRV, SRG about 50 m at 40 N.
      const double px = product == Product::ASRP ? 360.0 / l.arv : l.lod / 85000;
      const double py = product == Product::ASRP ? 360.0 / l.brv : l.lad / 111000;
      left = l.lso + 0.1 * l.cols * px;
      right = l.lso + 1.5 * l.cols * px;
      top = l.pso - 0.1 * l.rows * py;
      bottom = l.pso - 0.9 * l.rows * py;
    }
    const std::string word = product == Product::ASRP   ? "ASRP"
                             : product == Product::USRP ? "USRP"
                                                        : "SRG";
    for (const char* rest : {"", " END_OF_INPUT"}) {
      SCOPED_TRACE(word + rest);
      std::remove((dir + "/out.tif").c_str());
      std::string out;
      ASSERT_EQ(0,
                testutil::run_ostrandc_line(
                    dir,
                    "-nostatus -datt " + word + " -extt 2 -parm " + num(bottom) + " " + num(top) +
                        " " + num(left) + " " + num(right) + " 1 -intt 1 -outt 5 -o out.tif -cd " +
                        testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc)) + rest,
                    &out))
          << out;
      EXPECT_EQ(1, testutil::occurrences(out, report)) << out;
      EXPECT_EQ(*rest ? 0 : 1, testutil::occurrences(out, "No more input names")) << out;
      EXPECT_TRUE(testutil::file_exists(dir + "/out.tif"));
    }
  }
}

// An image whose last tiles are padded: its SPR gives 200 of the 256
// columns and 180 of the 256 rows as data, while the data set's rectangle
// covers the whole tiles. An area reaching into the padding takes nothing
// from it: those output pixels stay empty (colour index 0), count as empty
// in the note, and mark no corner; every other pixel holds GDAL's pixel.
TEST(DgiwgImportAreas, ThePaddingOfTheLastTilesIsNoData) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  for (Product product : {Product::ASRP, Product::USRP}) {
    const bool asrp = product == Product::ASRP;
    SCOPED_TRACE(asrp ? "ASRP" : "USRP");
    dgiwgw::Disc disc = dgiwgw::sample_disc(product);
    dgiwgw::Image& img = disc.sets[0].images[0];
    img.data_cols = 200;
    img.data_rows = 180;
    const std::string dir = testutil::make_temp_dir("dgiwg_padding");
    std::string error;
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
    const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
    ASSERT_TRUE(gdal_rgb(dir, disc, 0, 0, dir + "/src.tif"));
    // Source columns 20 .. 240 and rows 20 .. 230: into the padding east
    // and south.
    const double px = asrp ? 360.0 / l.arv : l.lod, py = asrp ? 360.0 / l.brv : l.lad;
    const std::array<double, 2> sw = {l.lso + 20 * px, l.pso - 230 * py},
                                ne = {l.lso + 240 * px, l.pso - 20 * py};
    const std::array<double, 4> box =
        asrp ? std::array<double, 4>{sw[0], sw[1], ne[0], ne[1]} : lonlat_box(l.zone, sw, ne);
    const double left = box[0], bottom = box[1], right = box[2], top = box[3];
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     std::string("-nostatus -datt ") + (asrp ? "ASRP" : "USRP") +
                         " -extt 2 -parm " + num(bottom) + " " + num(top) + " " + num(left) + " " +
                         num(right) + " 1 -intt 1 -outt 5 -o out.tif -cd " + dir + "/TRANSH01.THF",
                     &out))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("Not all corners have been found\nX O  X = data, O = no data\nO O\n"))
        << out;
    // Where an output pixel's centre falls in the padding.
    const auto padding = [&](double x, double y) {
      return std::floor((x - l.lso) / px) >= img.data_cols ||
             std::floor((l.pso - y) / py) >= img.data_rows;
    };
    std::vector<placement::Raster> r;
    ASSERT_TRUE(expand_rgb(dir + "/out.tif", dir + "/out_rgb.tif"));
    ASSERT_TRUE(placement::read_rasters({dir + "/src.tif", dir + "/out_rgb.tif", dir + "/out.tif"},
                                        &r, &error))
        << error;
    const placement::Raster& index = r[2];
    long empty = 0, written_there = 0;
    for (int row = 0; row < index.height; ++row)
      for (int col = 0; col < index.width; ++col) {
        const double x = index.gt[0] + (col + 0.5) * index.gt[1];
        const double y = index.gt[3] + (row + 0.5) * index.gt[5];
        if (!padding(x, y)) continue;
        ++empty;
        written_there += index.at(0, col, row) != 0;
      }
    EXPECT_GT(empty, 1000);
    EXPECT_EQ(0, written_there);
    EXPECT_NE(std::string::npos, out.find("No data for " + std::to_string(empty) + " of the " +
                                          std::to_string(long{index.width} * index.height) +
                                          " samples of the area: they hold colour index 0"))
        << out;
    const placement::Grid source = placement::Grid::of_raster(r[0]);
    placement::Check how = placement::check_of(source, placement::Sampling::Nearest);
    how.expected = [&source, &padding](int band, double x, double y, double* value) {
      return !padding(x, y) && source.sample(placement::Sampling::Nearest, band, x, y, value);
    };
    const placement::Report report = placement::check(r[1], how);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(empty, report.outside);
  }
}

// A disc that is not where the "-cd" word says: the import names the
// directory and the reason, and reads nothing more.
TEST(DgiwgImportRequests, AMissingDiscIsNamedWithTheReason) {
  const std::string root = testutil::make_temp_dir("dgiwg_nodisc");
  std::string out;
  EXPECT_EQ(1, testutil::run_ostrandc_line(root,
                                           "-nostatus -datt USRP -extt 2 -parm 40.00 40.02 9.01 "
                                           "9.03 1 -intt 1 -outt 5 -o out.tif -cd " +
                                               root + "/nodisc/TRANSH01.THF",
                                           &out));
  EXPECT_EQ("\nFailed to change directory\n\n  " + root + "/nodisc: No such file or directory\n",
            out);
  EXPECT_FALSE(testutil::file_exists(root + "/out.tif"));
}

TEST(DgiwgImportAreas, AcrossTwoArcZones) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  dgiwgw::DataSet& ds = disc.sets[0];
  ds.images.resize(2);
  ds.images[0].zone = 2;
  ds.images[0].north = 32.04;
  ds.images[0].file = "ABCDEF02.IMG";
  ds.images[1] = ds.images[0];
  ds.images[1].zone = 1;
  ds.images[1].north = 32.0;
  ds.images[1].file = "ABCDEF01.IMG";
  const std::string dir = testutil::make_temp_dir("dgiwg_zones");
  std::string error;
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
  std::vector<std::string> paths;
  for (int k = 0; k < 2; ++k) {
    paths.push_back(dir + "/src" + std::to_string(k) + ".tif");
    ASSERT_TRUE(gdal_rgb(dir, disc, 0, k, paths.back()));
  }
  std::vector<placement::Raster> r;
  import_and_read(dir, disc, "-datt ASRP -extt 2 -parm 31.975 32.035 10.005 10.055 1.2", paths, &r);
  if (HasFatalFailure()) return;
  const placement::Grid g2 = placement::Grid::of_raster(r[0]),
                        g1 = placement::Grid::of_raster(r[1]);
  placement::Check how = placement::check_of(g2, placement::Sampling::Nearest);
  how.expected = first_of(g2, &g1);
  const placement::Report report = placement::check(r[2], how);
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_EQ(0, report.outside);
}

// A USRP area across UTM zones 32 and 33 (12 E): the area lies in zone 32,
// the zone of the first data set; the zone 33 image fills the rest, each
// output pixel's centre taken into zone 33 (by cs2cs here) and read there.
TEST(DgiwgImportAreas, AcrossTwoUtmZones) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::USRP);
  dgiwgw::DataSet a = disc.sets[0];
  a.images[0].tile_rows = a.images[0].tile_cols = 3;
  a.images[0].west = 733000;
  a.images[0].north = 5000000;
  dgiwgw::DataSet b = a;
  b.name = "GHIJKL";
  b.images[0].zone = 33;
  b.images[0].west = 265000;
  b.images[0].north = 5001000;
  b.images[0].pcb = 8;
  b.images[0].tim = true;
  disc.sets = {a, b};
  const std::string dir = testutil::make_temp_dir("dgiwg_utm_zones");
  std::string error;
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
  std::vector<std::string> paths;
  for (int k = 0; k < 2; ++k) {
    paths.push_back(dir + "/src" + std::to_string(k) + ".tif");
    ASSERT_TRUE(gdal_rgb(dir, disc, k, 0, paths.back()));
  }
  const auto ll = utm_to_lonlat(32, {{735000, 4993000}, {746000, 4998000}});
  ASSERT_EQ(2u, ll.size());
  std::vector<placement::Raster> r;
  import_and_read(dir, disc,
                  "-datt USRP -extt 2 -parm " + num(ll[0][1]) + " " + num(ll[1][1]) + " " +
                      num(ll[0][0]) + " " + num(ll[1][0]) + " 1",
                  paths, &r);
  if (HasFatalFailure()) return;
  std::string out;
  const placement::Grid ga = placement::Grid::of_raster(r[0]),
                        gb = placement::Grid::of_raster(r[1]);
  const placement::Raster& o = r[2];
  // Every output centre in zone 33.
  std::string points;
  for (int row = 0; row < o.height; ++row)
    for (int col = 0; col < o.width; ++col)
      points +=
          num(o.gt[0] + (col + 0.5) * o.gt[1]) + " " + num(o.gt[3] + (row + 0.5) * o.gt[5]) + "\n";
  testutil::write_file(dir + "/points.txt", points);
  ASSERT_EQ(0, testutil::run_command("cs2cs +proj=utm +zone=32 +datum=WGS84 +to +proj=utm "
                                     "+zone=33 +datum=WGS84 -f %.6f < " +
                                         testutil::shell_quote(dir + "/points.txt"),
                                     &out));
  std::vector<std::array<double, 2>> in33;
  std::istringstream lines(out);
  double x, y, z;
  while (lines >> x >> y >> z) in33.push_back({x, y});
  ASSERT_EQ(static_cast<size_t>(o.width) * o.height, in33.size());
  placement::Check how = placement::check_of(ga, placement::Sampling::Nearest);
  long from_b = 0;
  how.expected = [&](int band, double px, double py, double* value) {
    if (ga.sample(placement::Sampling::Nearest, band, px, py, value)) return true;
    const int col = static_cast<int>(std::floor((px - o.gt[0]) / o.gt[1]));
    const int row = static_cast<int>(std::floor((py - o.gt[3]) / o.gt[5]));
    if (col < 0 || row < 0 || col >= o.width || row >= o.height) return false;
    const auto& p = in33[static_cast<size_t>(row) * o.width + col];
    // Centres within a thousandth of a pixel of a zone 33 pixel's edge are
    // not compared (the two conversions may round them apart).
    const double fx = (p[0] - gb.x0) / gb.dx, fy = (p[1] - gb.y0) / gb.dy;
    const double near = 1e-3;
    if (std::fabs(fx - std::round(fx)) < near || std::fabs(fy - std::round(fy)) < near)
      return false;
    if (band == 0) ++from_b;
    return gb.sample(placement::Sampling::Nearest, band, p[0], p[1], value);
  };
  const placement::Report report = placement::check(o, how);
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_GT(from_b, o.width * o.height / 5);
}

// Requests the import refuses once it holds them, called directly: a
// reversed area (refused as the area is converted), an empty one (a single
// line, which the conversion lets through for a zoom), zooms of 1/16 and
// less, a disc whose data sets name no scale. Each gives a message, a
// failed result, no image saved, and the start-up directory current again
// (the import had moved into the disc's directory). A zoom just above 1/16
// is read and saved, so the absent image means something.
TEST(DgiwgImportRequests, RefusedRequestsFailAndLeaveNoImage) {
  const struct {
    const char* name;
    Product product;
    int32_t extraction, system;
    const char *bottom, *top, *left, *right, *zoom;
    int scale;            // of the image (SCA)
    const char* message;  // null: the import succeeds
  } cases[] = {
      {"reversed latitudes", Product::ASRP, EXTRACT_GEZ, AOI_SYSTEM_DD, "40.0", "39.95", "10.01",
       "10.05", "1", 250000, "The bottom 40 of the area of interest must lie at or below its top"},
      {"empty latitudes", Product::ASRP, EXTRACT_GEZ, AOI_SYSTEM_DD, "39.97", "39.97", "10.01",
       "10.05", "1", 250000, "The area's extents are empty or reversed"},
      {"empty UTM eastings", Product::USRP, EXTRACT_GEZ, AOI_SYSTEM_UTM, "4993000", "4997000",
       "483000", "483000", "1", 250000, "The area's extents are empty or reversed"},
      {"zoom 1/16", Product::ASRP, EXTRACT_GEZ, AOI_SYSTEM_DD, "39.95", "39.99", "10.01", "10.05",
       "0.0625", 250000, "DGIWG data cannot be read at a zoom of 1/16 or less"},
      {"zoom 1/100", Product::ASRP, EXTRACT_GEZ, AOI_SYSTEM_DD, "39.95", "39.99", "10.01", "10.05",
       "0.01", 250000, "DGIWG data cannot be read at a zoom of 1/16 or less"},
      {"no data set with a scale", Product::ASRP, EXTRACT_GEZ, AOI_SYSTEM_DD, "39.95", "39.99",
       "10.01", "10.05", "1", 0, "No DGIWG data set of this disc has a scale"},
      {"zoom 0.07 is read", Product::ASRP, EXTRACT_GEZ, AOI_SYSTEM_DD, "39.95", "39.99", "10.01",
       "10.05", "0.07", 250000, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    dgiwgw::Image& img = disc.sets[0].images[0];
    img.scale = c.scale;
    if (c.product == Product::USRP) {  // 4992000 .. 4998400 north, 480000 .. 486400 east
      img.west = 480000;
      img.north = 4998400;
    }
    const std::string root = testutil::make_temp_dir("dgiwg_refused");
    std::string error;
    ASSERT_TRUE(dgiwgw::write_disc(root + "/disc", disc, &error)) << error;
    const std::string start = root + "/start";
    ASSERT_EQ(0, ::mkdir(start.c_str(), 0777));
    ASSERT_EQ(0, ::chdir(start.c_str()));
    arctest::set_cd_list({root + "/disc/" + dgiwgw::thf_name(disc)});
    std::string out_name = "out.pnm";
    name_node output{&out_name[0], nullptr, nullptr};
    settings.output_list = &output;
    settings.output_format = 6;  // PNM
    settings.status_lines = 0;

    aoi_params area{};
    area.extraction = c.extraction;
    area.system = c.system;
    area.image_output = 1;
    std::snprintf(area.bottom, sizeof area.bottom, "%s", c.bottom);
    std::snprintf(area.top, sizeof area.top, "%s", c.top);
    std::snprintf(area.left, sizeof area.left, "%s", c.left);
    std::snprintf(area.right, sizeof area.right, "%s", c.right);
    std::snprintf(area.zoom, sizeof area.zoom, "%s", c.zoom);
    std::snprintf(area.sizex, sizeof area.sizex, "%s", "20");
    std::snprintf(area.sizey, sizeof area.sizey, "%s", "20");
    std::snprintf(area.utm_zone, sizeof area.utm_zone, "%s", "32N");
    int32_t result = -1;
    const std::string messages = arctest::capture_stdout([&] {
      result = c.product == Product::USRP ? dgiwg::usrp_entry(&area) : dgiwg::asrp_entry(&area);
    });
    EXPECT_EQ(start, dgfix::cwd());
    if (c.message) {
      EXPECT_EQ(0, result) << messages;
      EXPECT_NE(std::string::npos, messages.find(c.message)) << messages;
      EXPECT_FALSE(testutil::file_exists(start + "/out.pnm"));
    } else {
      EXPECT_EQ(1, result) << messages;
      EXPECT_TRUE(testutil::file_exists(start + "/out.pnm"));
    }
    settings.output_list = nullptr;
  }
}

// A save that fails (into a device that takes no byte) is a failed import:
// exit status 1 and "Failed to save image.".
TEST(DgiwgImportRequests, AFailedSaveFailsTheImport) {
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  const std::string dir = testutil::make_temp_dir("dgiwg_save");
  std::string error;
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
  std::string out;
  EXPECT_EQ(1, testutil::run_ostrandc_line(
                   dir,
                   "-nostatus -datt ASRP -extt 2 -parm 39.95 39.99 10.01 10.05 1 -intt 1 -outt 7 "
                   "-o /dev/full -cd " +
                       testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc)),
                   &out));
  EXPECT_NE(std::string::npos, out.find("Failed to save image.")) << out;
}

using projoracle::cs2cs;

// WGS 84 UTM zone `zone` (negative: southern).
std::string utm_wgs84(int zone) {
  return "+proj=utm +zone=" + std::to_string(std::abs(zone)) + (zone < 0 ? " +south" : "") +
         " +datum=WGS84";
}

// The grid a request converts degrees into: UTM zone `zone` about the
// coordinate library's central meridian (its degree takes pi as 3.14159),
// WGS 84.
std::string library_utm_wgs84(int zone) {
  char lon0[40];
  std::snprintf(lon0, sizeof lon0, "%.12f", (6.0 * std::abs(zone) - 183.0) * 3.14159 / M_PI);
  return std::string("+proj=tmerc +lat_0=0 +lon_0=") + lon0 +
         " +k=0.9996 +x_0=500000 +y_0=" + (zone < 0 ? "10000000" : "0") + " +datum=WGS84";
}

// A USRP image of UTM zone 33 from 11.85 E, across 12 E, and an area typed
// in degrees whose south-west corner (CPZIE: centre) lies west of 12 E, in
// zone 32: the request converts the area in zone 32 and takes it into zone
// 33. cs2cs gives the grid it must land on: GEZ, the box of the area's zone
// 32 box corners in zone 33; CPZIE, the centre taken into zone 33. Every
// output pixel holds GDAL's pixel of the image at its centre on that grid,
// north and south of the equator.
TEST(DgiwgImportAreas, AnAreaOfTheZoneWestIsTakenIntoTheImagesZone) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  const std::string lonlat = "+proj=longlat +datum=WGS84";
  for (int zone : {33, -33}) {
    SCOPED_TRACE(zone);
    const int west_zone = zone > 0 ? 32 : -32;
    dgiwgw::Disc disc = dgiwgw::sample_disc(Product::USRP);
    dgiwgw::Image& img = disc.sets[0].images[0];
    img.zone = zone;
    img.tile_rows = img.tile_cols = 3;  // 384 pixels of 50 m
    img.lod = img.lad = 50;
    const auto origin = cs2cs(lonlat, utm_wgs84(zone), {{11.85, zone > 0 ? 45.0 : -30.0}});
    ASSERT_EQ(1u, origin.size());
    img.west = std::round(origin[0][0]);
    img.north = std::round(origin[0][1]);
    const std::string dir = testutil::make_temp_dir("dgiwg_zone_west");
    std::string error;
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
    ASSERT_TRUE(gdal_rgb(dir, disc, 0, 0, dir + "/src.tif"));
    placement::Raster src;
    ASSERT_TRUE(placement::read_raster(dir + "/src.tif", &src, &error)) << error;
    const placement::Grid image = placement::Grid::of_raster(src);

    // A box of zone 33 well inside the image, typed as degrees.
    const auto ll =
        cs2cs(utm_wgs84(zone), lonlat,
              {{img.west + 2500, img.north - 13500}, {img.west + 13500, img.north - 2500}});
    ASSERT_EQ(2u, ll.size());
    ASSERT_LT(ll[0][0], 12.0);  // the south-west corner lies in zone 32
    const double lats[2] = {ll[0][1], ll[1][1]}, lons[2] = {ll[0][0], ll[1][0]};
    // The extremes {west, south, east, north} of points {x, y}.
    auto box_of = [](const std::vector<std::array<double, 2>>& points) {
      std::array<double, 4> b = {1e20, 1e20, -1e20, -1e20};
      for (const auto& q : points)
        b = {std::fmin(b[0], q[0]), std::fmin(b[1], q[1]), std::fmax(b[2], q[0]),
             std::fmax(b[3], q[1])};
      return b;
    };
    const auto b32 = box_of(
        cs2cs(lonlat, library_utm_wgs84(west_zone),
              {{lons[0], lats[1]}, {lons[1], lats[1]}, {lons[1], lats[0]}, {lons[0], lats[0]}}));
    const auto b33 =
        box_of(cs2cs(utm_wgs84(west_zone), utm_wgs84(zone),
                     {{b32[0], b32[1]}, {b32[0], b32[3]}, {b32[2], b32[3]}, {b32[2], b32[1]}}));
    const std::array<double, 2> centre_ll = {(lons[0] + lons[1]) / 2, (lats[0] + lats[1]) / 2};
    ASSERT_LT(centre_ll[0], 12.0);
    const auto centre = cs2cs(utm_wgs84(west_zone), utm_wgs84(zone),
                              cs2cs(lonlat, library_utm_wgs84(west_zone), {centre_ll}));
    ASSERT_EQ(1u, centre.size());
    const double zoom = 1.3, p = img.lod / zoom;

    const struct {
      const char* name;
      std::string parm;
      // West and north edges of the grid, pixel width and height, from the
      // output's size.
      std::function<void(int width, int height, double grid[4])> grid;
    } cases[] = {
        {"GEZ",
         "-extt 2 -parm " + num(lats[0]) + " " + num(lats[1]) + " " + num(lons[0]) + " " +
             num(lons[1]) + " " + num(zoom),
         [&](int width, int height, double g[4]) {
           g[0] = b33[0];
           g[1] = b33[3];
           g[2] = (b33[2] - b33[0]) / (width - 1);
           g[3] = (b33[3] - b33[1]) / (height - 1);
         }},
        {"CPZIE",
         "-extt 1 -parm " + num(centre_ll[1]) + " " + num(centre_ll[0]) + " " + num(zoom) +
             " 101 80",
         [&](int width, int height, double g[4]) {
           g[0] = centre[0][0] - width * p / 2;
           g[1] = centre[0][1] + height * p / 2 - (height % 2 == 0 ? p : 0);
           g[2] = g[3] = p;
         }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::string out;
      ASSERT_EQ(0, testutil::run_ostrandc_line(
                       dir,
                       "-nostatus -datt USRP " + c.parm + " -intt 1 -outt 5 -o out.tif -cd " +
                           testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc)),
                       &out))
          << out;
      EXPECT_NE(std::string::npos,
                out.find("The area is taken in UTM zone 33, the zone of the DGIWG images"))
          << out;
      ASSERT_TRUE(expand_rgb(dir + "/out.tif", dir + "/out_rgb.tif"));
      placement::Raster o;
      ASSERT_TRUE(placement::read_raster(dir + "/out_rgb.tif", &o, &error)) << error;
      double g[4];
      c.grid(o.width, o.height, g);
      EXPECT_NEAR(g[0], o.gt[0], 1e-3);
      EXPECT_NEAR(g[1], o.gt[3], 1e-3);
      EXPECT_NEAR(g[2], o.gt[1], 1e-6);
      EXPECT_NEAR(-g[3], o.gt[5], 1e-6);
      placement::Check how = placement::check_of(image, placement::Sampling::Nearest);
      how.position = [&g](int col, int row, double* x, double* y) {
        *x = g[0] + (col + 0.5) * g[2];
        *y = g[1] - (row + 0.5) * g[3];
      };
      const placement::Report report = placement::check(o, how);
      EXPECT_TRUE(report.ok()) << report.describe();
      EXPECT_EQ(0, report.outside);
    }
  }
}

// Polar zones, read by GDAL on its polar grid (metres of the azimuthal
// projection about the pole, on a sphere of radius 6378137). The output has
// no georeference: output pixel (c, r), r from the top, has its centre at
// the polar position (x0 + c + 0.5, y0 + r + 0.5) in output pixels from the
// image's origin, x0 and y0 the area's polar box at the output scale; that
// is source pixel position (x0 + c + 0.5, y0 + r + 0.5) / zoom. Pixels whose
// centres lie in the area's latitudes and longitudes hold GDAL's pixel.
TEST(DgiwgImportPolar, EveryPixelOfTheAreaHoldsWhatGdalReads) {
  if (!have_oracles()) GTEST_SKIP() << "GDAL, cs2cs or python3-gdal is not installed";
  const struct {
    const char* name;
    int zone;
    double south, north, west, east;
    double zoom;  // 0: extents and a size of 150 x 120 (zoom 1)
  } cases[] = {
      {"north zoom 1", 9, 87.5, 89, -20, 20, 1},
      {"north zoom 0.5", 9, 86.5, 89.5, -60, 30, 0.5},
      {"north zoom 2", 9, 88, 89, 100, 140, 2},
      {"north zoom 1.37 across 180 degrees", 9, 87.5, 89, 160, 200, 1.37},
      {"north extents and size", 9, 87, 89, -30, 40, 0},
      {"south zoom 1", 18, -89, -87.5, -20, 20, 1},
      {"south zoom 1.6", 18, -89.5, -86, 120, 175, 1.6},
  };
  const std::string root = testutil::make_temp_dir("dgiwg_polar");
  std::string error;
  std::vector<std::string> paths;
  dgiwgw::Layout layouts[2];
  std::string thfs[2];
  for (int k = 0; k < 2; ++k) {
    dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
    dgiwgw::Image& img = disc.sets[0].images[0];
    img.zone = k == 0 ? 9 : 18;
    img.scale = 20000000;
    img.tile_rows = img.tile_cols = 4;
    img.pcb = 8;
    img.tim = img.shuffle = true;
    const std::string dir = root + "/zone" + std::to_string(img.zone);
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
    layouts[k] = dgiwgw::image_layout(disc, 0, 0);
    thfs[k] = testutil::shell_quote(dir + "/" + dgiwgw::thf_name(disc));
    paths.push_back(root + "/src" + std::to_string(k) + ".tif");
    ASSERT_TRUE(gdal_rgb(dir, disc, 0, 0, paths.back()));
  }
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string area =
        num(c.south) + " " + num(c.north) + " " + num(c.west) + " " + num(c.east) + " ";
    paths.push_back(root + "/out" + std::to_string(n++) + ".tif");
    std::string out;
    ASSERT_EQ(0,
              testutil::run_ostrandc_line(root,
                                          "-nostatus -datt ASRP " +
                                              (c.zoom > 0 ? "-extt 2 -parm " + area + num(c.zoom)
                                                          : "-extt 3 -parm " + area + "150 120") +
                                              " -intt 1 -outt 5 -o " + paths.back() + " -cd " +
                                              thfs[c.zone == 9 ? 0 : 1],
                                          &out))
        << out;
    // Every area lies within the image: the box's pixels outside the area
    // are no samples of it, and none inside is empty.
    EXPECT_EQ(std::string::npos, out.find("No data for")) << out;
    ASSERT_TRUE(expand_rgb(paths.back(), paths.back() + ".rgb.tif"));
    paths.back() += ".rgb.tif";
  }
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters(paths, &r, &error)) << error;
  n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool north = c.zone == 9;
    const placement::Raster& src = r[north ? 0 : 1];
    const placement::Raster& output = r[2 + n++];
    const dgiwgw::Layout& l = layouts[north ? 0 : 1];
    const double zoom = c.zoom > 0 ? c.zoom : 1;
    if (c.zoom == 0) {
      EXPECT_EQ(150, output.width);
      EXPECT_EQ(120, output.height);
    }
    const double origin[2] = {l.pso, l.lso};
    double box[4];
    polar_bbox(c.north, c.south, c.west, c.east, box, origin, l.brv * zoom);
    const placement::Grid grid = placement::Grid::of_raster(src);
    placement::Check how = placement::check_of(grid, placement::Sampling::Nearest);
    const double* gt = src.gt;
    how.position = [gt, box, zoom](int col, int row, double* x, double* y) {
      *x = gt[0] + (box[0] + col + 0.5) / zoom * gt[1];
      *y = gt[3] + (box[2] + row + 0.5) / zoom * gt[5];
    };
    how.expected = [&grid, &c, north](int band, double x, double y, double* value) {
      // Latitude and longitude of GDAL's polar position.
      const double deg = 180 / M_PI, rho = std::hypot(x, y);
      const double lat = north ? 90 - rho / 6378137.0 * deg : rho / 6378137.0 * deg - 90;
      double lon = std::atan2(x, north ? -y : y) * deg;
      if (c.east > 180 && lon < 0) lon += 360;
      const double eps = 1e-7;  // centres on the area's edge are not compared
      if (!(lat > c.south + eps && lat < c.north - eps && lon > c.west + eps && lon < c.east - eps))
        return false;
      return grid.sample(placement::Sampling::Nearest, band, x, y, value);
    };
    const placement::Report report = placement::check(output, how);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_GT(report.compared, output.width * output.height / 3);
  }

  // A centre point has no polar grid.
  std::string out;
  EXPECT_EQ(1, testutil::run_ostrandc_line(root,
                                           "-nostatus -datt ASRP -extt 1 -parm 88 10 1 10 10 "
                                           "-intt 1 -outt 5 -o cp.tif -cd " +
                                               thfs[0],
                                           &out));
  EXPECT_NE(std::string::npos, out.find("Polar DGIWG and Center Point not valid")) << out;
}

}  // namespace
