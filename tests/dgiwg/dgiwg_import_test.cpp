// ASRP and USRP imports through ostrandc from discs of the test-side writer,
// judged through GDAL: every output pixel, at the centre GDAL places it,
// must hold the colour that GDAL's SRP driver reads from the product at
// that point (both read as RGB, so that the palettes' orders do not
// matter). The tile and row decoder is checked on its own against hand-made
// codings, and damaged images fail with a message.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dg_fixture.h"
#include "dgiwg/dg_import.h"
#include "support/gdal_oracle.h"
#include "support/placement.h"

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
std::vector<std::array<double, 2>> utm_to_lonlat(int zone, const std::vector<std::array<double, 2>>& en,
                                                 bool intl = false) {
  std::string input;
  for (const auto& p : en) input += num(p[0]) + " " + num(p[1]) + "\\n";
  std::string out;
  const std::string datum = intl ? " +ellps=intl" : " +datum=WGS84";
  const std::string utm = "+proj=utm +zone=" + std::to_string(std::abs(zone)) +
                          (zone < 0 ? " +south" : "") + datum;
  EXPECT_EQ(0, testutil::run_command("printf '" + input + "' | cs2cs " + utm +
                                         " +to +proj=longlat" + datum + " -f %.10f",
                                     &out));
  std::vector<std::array<double, 2>> result;
  std::istringstream lines(out);
  double x, y, z;
  while (lines >> x >> y >> z) result.push_back({x, y});
  return result;
}

// How a case asks for its area.
enum class Ask { GEZ, CPZIE, GEIE };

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
    {"UsrpInternational1924Zoom1", Product::USRP, 0, false, {0.12, 0.14, 0.86, 0.88}, "1", 32,
     Ask::GEZ, 0, 0, true},
    // Centre point: odd and even sizes at zooms off 1.
    {"AsrpCentreZoomHalf", Product::ASRP, 0, false, {0.43, 0.57}, "0.5", 0, Ask::CPZIE, 61, 45},
    {"AsrpCentreZoom2", Product::ASRP, 8, true, {0.61, 0.37}, "2", 0, Ask::CPZIE, 80, 64},
    {"AsrpCentreZoom137", Product::ASRP, 0, false, {0.52, 0.48}, "1.37", 0, Ask::CPZIE, 97, 83},
    {"UsrpCentreZoom2", Product::USRP, 0, false, {0.47, 0.53}, "2", -33, Ask::CPZIE, 90, 70},
    // Extents and size: the spacing follows from them, a ratio off 1.
    {"AsrpExtentsAndSize", Product::ASRP, 0, false, {0.07, 0.11, 0.93, 0.87}, nullptr, 0,
     Ask::GEIE, 131, 97},
    {"UsrpExtentsAndSize", Product::USRP, 8, true, {0.1, 0.1, 0.9, 0.9}, nullptr, 32, Ask::GEIE,
     201, 173},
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
  const std::string stem = dgiwgw::data_set_stem(disc, 0);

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
    const auto ll = utm_to_lonlat(c.zone, {{e_west, l.pso - f[3] * h}, {l.lso + f[2] * w, e_north}},
                                  c.intl);
    ASSERT_EQ(2u, ll.size());
    left = ll[0][0];
    bottom = ll[0][1];
    right = ll[1][0];
    top = ll[1][1];
  }
  std::string area;
  switch (c.ask) {
    case Ask::GEZ:
      area = "-extt 2 -parm " + num(bottom) + " " + num(top) + " " + num(left) + " " +
             num(right) + " " + c.zoom;
      break;
    case Ask::CPZIE:
      area = "-extt 1 -parm " + num(top) + " " + num(left) + " " + c.zoom + " " +
             std::to_string(c.cols) + " " + std::to_string(c.rows);
      break;
    case Ask::GEIE:
      area = "-extt 3 -parm " + num(bottom) + " " + num(top) + " " + num(left) + " " +
             num(right) + " " + std::to_string(c.cols) + " " + std::to_string(c.rows);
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
  const std::string source = oracle + "/" + l.dir + "/";
  ASSERT_TRUE(expand_rgb("SRP:" + source + stem + ".GEN," + source + l.file, dir + "/src.tif"));
  ASSERT_TRUE(expand_rgb(dir + "/out.tif", dir + "/out_rgb.tif"));
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters({dir + "/src.tif", dir + "/out_rgb.tif"}, &r, &error))
      << error;
  const placement::Report report =
      placement::check(r[1], placement::Grid::of_raster(r[0]), placement::Sampling::Nearest);
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_EQ(0, report.outside);
  // A USRP area typed in degrees lands on the window in the product's own
  // ellipsoid (the two differ by about 200 m, 8 pixels here).
  if (c.product == Product::USRP && c.ask != Ask::CPZIE) {
    EXPECT_NEAR(e_west, r[1].gt[0], l.lod) << "west";
    EXPECT_NEAR(e_north, r[1].gt[3], l.lad) << "north";
  }
}

INSTANTIATE_TEST_SUITE_P(Products, DgiwgImport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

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
      {"half-byte runs", 4, 4, string("\x53\x50", 2) + string(1093, '\x2F'), 1,
       {{0, 5}, {1, 5}, {2, 5}, {3, 2}, {16383, 2}}},
      {"pair runs, a zero count writes nothing", 8, 8,
       string("\x00\x07\x02\x09", 4) + [] {
         string s;
         for (int k = 0; k < 65; ++k) s += string("\xFF\x04", 2);
         return s;
       }(),
       1, {{0, 9}, {1, 9}, {2, 4}, {16383, 4}}},
      {"a run past the tile's end is cut", 8, 8, string("\xFF\x01", 2) + [] {
         string s;
         for (int k = 0; k < 64; ++k) s += string("\xFF\x03", 2);
         return s;
       }(), 1, {{0, 1}, {254, 1}, {255, 3}, {16383, 3}}},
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
    for (const auto& e : c.expect) EXPECT_EQ(e.second, tile[static_cast<size_t>(e.first)]) << e.first;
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

}  // namespace

namespace {

// UTM points {easting, northing} of WGS 84 points {longitude, latitude}.
std::vector<std::array<double, 2>> lonlat_to_utm(int zone,
                                                 const std::vector<std::array<double, 2>>& ll) {
  std::string input;
  for (const auto& p : ll) input += num(p[0]) + " " + num(p[1]) + "\\n";
  std::string out;
  EXPECT_EQ(0, testutil::run_command("printf '" + input +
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
      const auto ll = utm_to_lonlat(l.zone, {{e0 + 0.1 * l.cols * l.lod, n0 - 0.85 * l.rows * l.lad},
                                             {e0 + 0.9 * l.cols * l.lod, n0 - 0.15 * l.rows * l.lad}});
      ASSERT_EQ(2u, ll.size());
      std::string out;
      ASSERT_EQ(0, testutil::run_ostrandc_line(
                       dir,
                       "-nostatus -datt SRG -extt 2 -parm " + num(ll[0][1]) + " " + num(ll[1][1]) +
                           " " + num(ll[0][0]) + " " + num(ll[1][0]) + " " + zoom +
                           " -intt 1 -outt 5 -cd " +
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

}  // namespace

namespace {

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
    ASSERT_EQ(0, testutil::run_ostrandc_line(dir, "-nostatus -datt ASRP " + area +
                                                      " -intt 1 -outt " + outt + " -cd " + thf,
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
  ASSERT_TRUE(placement::read_rasters(
      {dir + "/srcwin.tif", dir + "/out_rgb.tif", dir + "/out.pnm"}, &r, &error))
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

}  // namespace

namespace {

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
  for (const char* stem : {"ABCDEF", "GHIJKL"}) {
    const std::string src = root + "/both/" + stem + "/" + stem + "01.";
    ASSERT_TRUE(expand_rgb("SRP:" + src + "GEN," + src + "IMG", root + "/" + stem + ".tif"));
    paths.push_back(root + "/" + stem + ".tif");
  }

  // Columns 100 .. 400 and rows 40 .. 240 of A's grid.
  const std::string area = "-extt 2 -parm " + num(la.pso - 240 * dy) + " " +
                           num(la.pso - 40 * dy) + " " + num(la.lso + 100 * dx) + " " +
                           num(la.lso + 400 * dx) + " 1.3";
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
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     root, "-nostatus -datt ASRP " + area + " -intt 1 -outt 5 -o " + tif +
                               " -cd " + c.cd,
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
  const placement::Grid ga = placement::Grid::of_raster(r[0]), gb = placement::Grid::of_raster(r[1]);
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(cases[k].name);
    placement::Check how = placement::check_of(ga, placement::Sampling::Nearest);
    const bool with_b = cases[k].complete;
    how.expected = [&](int band, double x, double y, double* value) {
      return ga.sample(placement::Sampling::Nearest, band, x, y, value) ||
             (with_b && gb.sample(placement::Sampling::Nearest, band, x, y, value));
    };
    const placement::Report report = placement::check(r[2 + k], how);
    EXPECT_TRUE(report.ok()) << report.describe();
    if (with_b) {
      EXPECT_EQ(0, report.outside);
    } else {
      EXPECT_GT(report.outside, 0);  // B's part, left empty
    }
  }
}

}  // namespace
