// IT imports through ostrandc from files of the test-side writer, judged
// through GDAL: every output pixel, at the centre GDAL places it, must hold
// the colour that the writer's formula gives for the map pixel containing
// that point (maps in directory order, first map first); the area's corners
// are confirmed with PROJ's cs2cs on the International 1924 ellipsoid.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/iface.h"
#include "dgiwg/it_product.h"
#include "support/arc_testing.h"
#include "support/gdal_oracle.h"
#include "support/gdal_readback.h"
#include "support/it_writer.h"
#include "support/placement.h"
#include "support/proj_oracle.h"
#include "support/testutil.h"

namespace {

using Rgb = std::array<int, 3>;

std::string num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12f", v);
  return text;
}

using projoracle::cs2cs;

std::string utm(int zone) { return "+proj=utm +zone=" + std::to_string(zone) + " +ellps=intl"; }
const std::string kLonLat = "+proj=longlat +ellps=intl";

// The grid the area conversion projects into: UTM on International 1924
// whose central meridian the coordinate library takes as (6 zone - 183) x
// 3.14159 / 180 radians, a few millionths of a degree west of the true one
// (the area lands about half a metre east of true UTM at these latitudes).
// Northings south of the equator count from 10,000 km below it.
std::string library_utm(int zone, bool south = false) {
  char lon0[40];
  std::snprintf(lon0, sizeof lon0, "%.12f", (6.0 * zone - 183.0) * 3.14159 / M_PI);
  return std::string("+proj=tmerc +lat_0=0 +lon_0=") + lon0 +
         " +k=0.9996 +x_0=500000 +y_0=" + (south ? "10000000" : "0") + " +ellps=intl";
}

// Longitude and latitude of UTM points.
std::vector<std::array<double, 2>> to_lonlat(int zone,
                                             const std::vector<std::array<double, 2>>& en) {
  return cs2cs(utm(zone), kLonLat, en);
}

// The first map (in file order) of the chosen pixel size whose image and
// frame hold the map pixel that contains (X, Y), that pixel in *col, *row;
// null when none does.
const itw::Map* map_at(const std::vector<itw::Map>& maps, float resolution, double X, double Y,
                       int* col, int* row) {
  for (const itw::Map& m : maps) {
    if (m.resolution != resolution) continue;
    const double i = std::floor((X - m.west) / m.resolution);
    const double j = std::floor((m.north - Y) / m.resolution);
    const int W = m.tile_tag ? m.tile_width : 213, H = m.tile_tag ? m.tile_height : 160;
    if (i < 0 || j < 0 || i >= W * m.tiles_x || j >= H * m.tiles_y) continue;
    if (!m.frame.empty()) {
      double lo_i = 1e20, hi_i = -1e20, lo_j = 1e20, hi_j = -1e20;
      for (const auto& p : m.frame) {
        lo_i = std::fmin(lo_i, (p[1] - m.west) / m.resolution);
        hi_i = std::fmax(hi_i, (p[1] - m.west) / m.resolution);
        lo_j = std::fmin(lo_j, (m.north - p[0]) / m.resolution);
        hi_j = std::fmax(hi_j, (m.north - p[0]) / m.resolution);
      }
      if (i < lo_i || i > hi_i || j < lo_j || j > hi_j) continue;
    }
    *col = static_cast<int>(i);
    *row = static_cast<int>(j);
    return &m;
  }
  return nullptr;
}

// The colour the writer's maps give at (X, Y) for the chosen pixel size:
// the pixel of map_at; the background of every map's palette where no map
// holds the point.
Rgb expected_colour(const std::vector<itw::Map>& maps, float resolution, double X, double Y) {
  int i = 0, j = 0;
  const itw::Map* m = map_at(maps, resolution, X, Y, &i, &j);
  if (!m) return {0, 0, 0};
  const auto palette = m->palette.empty() ? itw::make_palette(12, m->seed) : m->palette;
  const auto& c = palette[static_cast<size_t>(itw::it_pixel(*m, i, j))];
  return {c[0], c[1], c[2]};
}

// The note of an output read by GDAL as `r`: "No data for N of the M
// samples ..." with N its pixels whose centre no map holds.
std::string empty_note(const gdal_readback::Raster& r, const std::vector<itw::Map>& maps,
                       float resolution) {
  long empty = 0;
  for (int row = 0; row < r.height; ++row)
    for (int col = 0; col < r.width; ++col) {
      const double x = r.geotransform[0] + (col + 0.5) * r.geotransform[1];
      const double y = r.geotransform[3] + (row + 0.5) * r.geotransform[5];
      int i = 0, j = 0;
      empty += map_at(maps, resolution, x, y, &i, &j) == nullptr;
    }
  return "No data for " + std::to_string(empty) + " of the " +
         std::to_string(long{r.width} * r.height) +
         " samples of the area: they hold colour index 0\n";
}

// Reads a GeoTIFF or MapInfo output through GDAL and checks every pixel
// with the placement check: the output's palette index must name the
// colour that the maps hold at the pixel's centre (the centre from GDAL's
// geotransform, or from `at` when given). The merged palette holds each
// colour once, so the colour gives the index.
placement::Report judge(const std::string& path, const std::vector<itw::Map>& maps,
                        float resolution, gdal_readback::Raster* read = nullptr,
                        const placement::Position& at = {}) {
  gdal_readback::Raster local;
  gdal_readback::Raster& r = read ? *read : local;
  r = gdal_readback::read(path);
  placement::Report failed;
  if (!r.ok || !r.has_geotransform || r.bands != 1) {
    failed.error = "GDAL cannot read " + path + ": " + r.error;
    return failed;
  }
  placement::Raster out;
  out.width = r.width;
  out.height = r.height;
  out.bands = 1;
  out.has_geotransform = true;
  std::copy(r.geotransform.begin(), r.geotransform.end(), out.gt);
  out.values = r.pixels[0];
  placement::Check how;
  how.sampling = placement::Sampling::Nearest;
  how.pixel_x = resolution;
  how.pixel_y = -resolution;
  how.position = at;
  const std::vector<std::array<int, 3>> colours = r.colours;
  how.expected = [&maps, resolution, colours](int, double x, double y, double* value) {
    const Rgb want = expected_colour(maps, resolution, x, y);
    *value = -1;  // a colour missing from the palette matches no index
    for (size_t k = 0; k < colours.size(); ++k)
      if (colours[k] == want) {
        *value = static_cast<double>(k);
        break;
      }
    return true;
  };
  return placement::check(out, how);
}

// Three maps in zone 32: A (4 m, a frame that leaves out its first and last
// column and last row), B (4 m, east of A, row-order tile table, 213 x 160
// tiles cut down by a tag) and C (2.5 m, inside A).
std::vector<itw::Map> three_maps() {
  itw::Map a;
  a.sheet_number = "A-4M";
  a.tiles_x = 6;
  a.tiles_y = 4;
  a.frame = {{6200000, 500004}, {6200000, 500376}, {6199816, 500376}, {6199816, 500004}};
  itw::Map b;
  b.sheet_number = "B-4M";
  b.version = 0;
  b.west = 500384;
  b.tiles_x = 5;
  b.tiles_y = 4;
  b.seed = 1;
  b.palette = itw::make_palette(20, 1);
  b.coding = itw::Coding::Delta;
  itw::Map c;
  c.sheet_number = "C-25";
  c.resolution = 2.5f;
  c.west = 500100;
  c.north = 6199980;
  c.tiles_x = 4;
  c.tiles_y = 3;
  c.seed = 2;
  c.coding = itw::Coding::Raw;
  return {a, b, c};
}

// ostrandc run in `dir` without its progress lines; `args` are quoted where
// they need it.
testutil::Ran ostrandc(const std::string& dir, const std::string& args) {
  testutil::Ran r;
  r.status = testutil::run_ostrandc_line(dir, "-nostatus " + args, &r.out);
  return r;
}

bool have_oracles() { return testutil::have_tool("cs2cs") && gdal_oracle::available(); }

struct ItImport : ::testing::Test {
  std::string dir = testutil::make_temp_dir("it_import");
  std::vector<itw::Map> maps = three_maps();
  void SetUp() override {
    if (!have_oracles()) GTEST_SKIP() << "cs2cs or python3-gdal is not installed";
    itw::File f;
    f.agency_preamble = true;
    f.maps = maps;
    ASSERT_TRUE(itw::write(dir + "/maps.it", f));
  }
};

// The GEZ/GEIE parameters "bottom top left right" of a UTM box of zone 32:
// the latitudes and longitudes of its south-west and north-east corners.
std::string area_of(double west, double south, double east, double north) {
  const auto ll = to_lonlat(32, {{west, south}, {east, north}});
  return num(ll[0][1]) + " " + num(ll[1][1]) + " " + num(ll[0][0]) + " " + num(ll[1][0]);
}

// One import of the placement table: an extents request (GEZ, GEIE) over a
// UTM box of zone 32 given by its south-west and north-east corners, or a
// centre point (CPZIE).
struct Placement {
  const char* name;
  int extt;                   // 1 CPZIE, 2 GEZ, 3 GEIE
  std::array<double, 4> box;  // west, south, east, north; CPZIE: centre e, n
  std::string rest;           // zoom, sizes
  const char* scale;
  float resolution;
};

void PrintTo(const Placement& p, std::ostream* out) { *out << p.name; }

const Placement kPlacements[] = {
    {"GezZoom1InsideOneMap", 2, {500050.3, 6199850.2, 500250.7, 6199950.9}, "1", "1:50,000", 4.0f},
    {"GezZoomHalfAcrossTwoMaps", 2, {500100, 6199830, 500650, 6199990}, "0.5", "1:50,000", 4.0f},
    {"GezZoom2AcrossTheSeam", 2, {500300, 6199850, 500450, 6199950}, "2", "1:50,000", 4.0f},
    {"GeieRatio137", 3, {500200, 6199850, 500500, 6199990}, "104 49", "1:50,000", 4.0f},
    {"CpzieOdd31x21Zoom1", 1, {500201, 6199900, 0, 0}, "1 31 21", "1:50,000", 4.0f},
    {"CpzieEven30x20Zoom2", 1, {500384, 6199910, 0, 0}, "2 30 20", "1:50,000", 4.0f},
    {"TheQuarterScaleMapAlone", 2, {500110, 6199900, 500240, 6199975}, "1.3", "1:25,000", 2.5f},
    // The grid's last column and row in map B's last pixel column and row:
    // its south-east corner is found there too.
    {"IntoTheLastColumnAndRow",
     2,
     {500500.3, 6199813.2, 500699.2, 6199900.7},
     "1",
     "1:50,000",
     4.0f},
};

struct ItPlacement : ItImport, ::testing::WithParamInterface<Placement> {};

TEST_P(ItPlacement, EveryPixelHoldsTheMapPixelAtItsCentre) {
  const Placement& c = GetParam();
  // The area's texts: latitudes and longitudes from cs2cs.
  const bool cpzie = c.extt == 1;
  const auto ll = cpzie ? to_lonlat(32, {{c.box[0], c.box[1]}})
                        : to_lonlat(32, {{c.box[0], c.box[1]}, {c.box[2], c.box[3]}});
  const std::string parm =
      cpzie ? num(ll[0][1]) + " " + num(ll[0][0])
            : num(ll[0][1]) + " " + num(ll[1][1]) + " " + num(ll[0][0]) + " " + num(ll[1][0]);
  const testutil::Ran run = ostrandc(dir, "-datt IT -extt " + std::to_string(c.extt) + " -parm " +
                                              parm + " " + c.rest + " -intt 1 -outt 5 -itScale " +
                                              c.scale + " -cd " + dir + "/maps.it -o out.tif");
  ASSERT_EQ(0, run.status) << run.out;
  // Every area lies within the maps: all its corners are found at once.
  EXPECT_EQ(std::string::npos, run.out.find("Not all corners")) << run.out;
  gdal_readback::Raster r;
  const placement::Report report = judge(dir + "/out.tif", maps, c.resolution, &r);
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_EQ(0, report.outside);
  EXPECT_EQ("ED50 / UTM zone 32N", r.crs);

  // The grid where the area puts it: the corners projected by cs2cs.
  const auto& gt = r.geotransform;
  if (cpzie) {
    const auto en = cs2cs(kLonLat, library_utm(32), {{ll[0][0], ll[0][1]}});
    const double p = c.resolution / std::stod(c.rest);
    EXPECT_NEAR(en[0][0] - r.width * p / 2, gt[0], 1e-3);
    EXPECT_NEAR(en[0][1] + r.height * p / 2 - (r.height % 2 == 0 ? p : 0), gt[3], 1e-3);
    EXPECT_NEAR(p, gt[1], 1e-9);
  } else {
    // The rectangle's four corners; the grid spans their eastings and
    // northings, the last column and row labelled at the far edges.
    const auto en = cs2cs(
        kLonLat, library_utm(32),
        {{ll[0][0], ll[0][1]}, {ll[0][0], ll[1][1]}, {ll[1][0], ll[1][1]}, {ll[1][0], ll[0][1]}});
    double w = 1e20, e = -1e20, s = 1e20, n = -1e20;
    for (const auto& p : en) {
      w = std::fmin(w, p[0]);
      e = std::fmax(e, p[0]);
      s = std::fmin(s, p[1]);
      n = std::fmax(n, p[1]);
    }
    EXPECT_NEAR(w, gt[0], 1e-3);
    EXPECT_NEAR(n, gt[3], 1e-3);
    EXPECT_NEAR((e - w) / (r.width - 1), gt[1], 1e-6);
    EXPECT_NEAR(-(n - s) / (r.height - 1), gt[5], 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(It, ItPlacement, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The coordinate system GDAL finds, as a PROJ string.
std::string proj_of(const std::string& path) {
  std::string out;
  testutil::run_command("gdalsrsinfo -o proj4 " + testutil::shell_quote(path), &out);
  return out;
}

TEST_F(ItImport, MapInfoOutputLiesWhereTheGeoTiffLies) {
  const std::string area = area_of(500300, 6199850, 500450, 6199950) + " 2";
  for (const char* out : {"-outt 5 -o out.tif", "-outt 13 -o mi.tab"}) {
    const testutil::Ran run = ostrandc(dir, "-datt IT -extt 2 -parm " + area + " -intt 1 " + out +
                                                " -itScale 1:50,000 -cd " + dir + "/maps.it");
    ASSERT_EQ(0, run.status) << run.out;
  }
  const gdal_readback::Raster tif = gdal_readback::read(dir + "/out.tif");
  const gdal_readback::Raster tab = gdal_readback::read(dir + "/mi.tif");
  ASSERT_TRUE(tif.ok && tab.ok) << tif.error << tab.error;
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(tif.geotransform[k], tab.geotransform[k], 1e-6) << k;
  EXPECT_EQ(tif.pixels, tab.pixels);
  for (const char* name : {"/out.tif", "/mi.tif"}) {
    const std::string proj = proj_of(dir + name);
    EXPECT_NE(std::string::npos, proj.find("+proj=utm +zone=32 +ellps=intl")) << name << proj;
  }
}

TEST_F(ItImport, AnAreaAcrossTwoDiscsReportsItsCornersAndFillsFromBoth) {
  for (int disc = 0; disc < 2; ++disc) {
    itw::File f;
    f.maps = {maps[disc]};
    testutil::run_command("mkdir -p " + dir + "/disc" + std::to_string(disc), nullptr);
    ASSERT_TRUE(itw::write(dir + "/disc" + std::to_string(disc) + "/map.it", f));
  }
  const std::string args = "-datt IT -extt 2 -parm " + area_of(500250, 6199830, 500500, 6199990) +
                           " 1 -intt 1 -outt 5 -itScale 1:50,000 -o out.tif -cd " + dir +
                           "/disc0/map.it ";
  // Both discs: the first reaches the western corners only.
  testutil::Ran run = ostrandc(dir, args + dir + "/disc1/map.it");
  ASSERT_EQ(0, run.status) << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find("Not all corners have been found\nX O  X = data, O = no data\nX O"))
      << run.out;
  gdal_readback::Raster read;
  placement::Report report = judge(dir + "/out.tif", {maps[0], maps[1]}, 4.0f, &read);
  EXPECT_TRUE(report.ok()) << report.describe();
  // Map A's frame leaves pixels of the area without data: they are counted.
  EXPECT_EQ(1, testutil::occurrences(run.out, empty_note(read, {maps[0], maps[1]}, 4.0f)))
      << run.out;

  // No second disc: what the first gave is saved, the rest counted.
  run = ostrandc(dir, args + "END_OF_INPUT");
  ASSERT_EQ(0, run.status) << run.out;
  report = judge(dir + "/out.tif", {maps[0]}, 4.0f, &read);
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_EQ(1, testutil::occurrences(run.out, empty_note(read, {maps[0]}, 4.0f))) << run.out;
}

// The scale list is the fixed table of six scales, whatever the first
// file holds: a walk over several discs may find the scale on a later one.
// A scale no disc holds ends in a failure that says so, with no file.
TEST_F(ItImport, AScaleOfNoMapOfTheDiscsFails) {
  const testutil::Ran run = ostrandc(
      dir, "-datt IT -extt 2 -parm " + area_of(500100, 6199830, 500300, 6199990) +
               " 100 -intt 1 -outt 5 -itScale 1:2,000,000 -o out.tif -cd " + dir + "/maps.it");
  EXPECT_EQ(1, run.status) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("No IT map of the chosen scale covers the area"))
      << run.out;
  EXPECT_FALSE(testutil::file_exists(dir + "/out.tif"));
}

// A map whose colours all merge into the output's first palette entry
// (index 0): its pixels are data all the same. An area inside it finds
// every corner, leaves no sample empty, and a second map of the file under
// it changes none of its pixels.
TEST_F(ItImport, PixelsOfColourIndexZeroAreData) {
  itw::Map black;  // 48 x 24 pixels of 4 m from (500000, 6200000)
  black.palette = itw::make_palette(12, 0);
  for (auto& c : black.palette) c = {0, 0, 0};
  itw::Map under;
  under.seed = 3;
  itw::File f;
  f.maps = {black, under};
  ASSERT_TRUE(itw::write(dir + "/black.it", f));
  const testutil::Ran run = ostrandc(
      dir, "-datt IT -extt 3 -parm " + area_of(500001, 6199907, 500189, 6199999) +
               " 48 24 -intt 1 -outt 5 -itScale 1:50,000 -o out.tif -cd " + dir + "/black.it");
  ASSERT_EQ(0, run.status) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("Not all corners")) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("No data for")) << run.out;
  const placement::Report placed = judge(dir + "/out.tif", {black, under}, 4.0f);
  EXPECT_TRUE(placed.ok()) << placed.describe();
}

// A "-cd" list whose second file cannot be opened: that file is an empty
// directory of maps, so the corner report and the next file follow, and
// the maps of the files around it are imported.
TEST_F(ItImport, AFileOfTheListThatCannotBeOpenedIsAnEmptyDisc) {
  itw::File none;
  none.unopenable = true;
  ASSERT_TRUE(itw::write(dir + "/disc1/map.it", none));
  for (int disc : {0, 2}) {
    itw::File f;
    f.maps = {maps[disc / 2]};
    ASSERT_TRUE(itw::write(dir + "/disc" + std::to_string(disc) + "/map.it", f));
  }
  const testutil::Ran run =
      ostrandc(dir, "-datt IT -extt 2 -parm " + area_of(500250, 6199830, 500500, 6199990) +
                        " 1 -intt 1 -outt 5 -itScale 1:50,000 -o out.tif -cd " + dir +
                        "/disc0/map.it " + dir + "/disc1/map.it " + dir + "/disc2/map.it");
  ASSERT_EQ(0, run.status) << run.out;
  const std::string report = "Not all corners have been found\nX O  X = data, O = no data\nX O\n";
  const size_t first = run.out.find(report);
  EXPECT_NE(std::string::npos, run.out.find("\nCan't open .it file\n\n  " + dir +
                                                "/disc1/map.it: " + "Invalid argument\n\n" + report,
                                            first))
      << run.out;
  const placement::Report placed = judge(dir + "/out.tif", {maps[0], maps[1]}, 4.0f);
  EXPECT_TRUE(placed.ok()) << placed.describe();
}

// The corner report names the corners whose output pixel stays empty: none
// for an extents request whose edges stop short of the map's by less than
// the half pixel that keeps every pixel centre inside it (each pixel is
// read and right), the eastern ones for an area that runs past the map.
TEST_F(ItImport, CornersAreTheCornerPixelsRead) {
  const itw::Map one;  // 48 x 24 pixels of 4 m from (500000, 6200000)
  itw::File f;
  f.maps = {one};
  ASSERT_TRUE(itw::write(dir + "/one.it", f));
  const struct {
    double east;
    int cols;
    const char* report;
  } cases[] = {{500189, 48, nullptr}, {500212, 53, "X O  X = data, O = no data\nX O\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cols);
    const testutil::Ran run = ostrandc(
        dir, "-datt IT -extt 3 -parm " + area_of(500001, 6199907, c.east, 6199999) + " " +
                 std::to_string(c.cols) + " 24 -intt 1 -outt 5 -itScale 1:50,000 -o out.tif -cd " +
                 dir + "/one.it");
    ASSERT_EQ(0, run.status) << run.out;
    if (!c.report) {
      EXPECT_EQ(std::string::npos, run.out.find("Not all corners")) << run.out;
      const placement::Report placed = judge(dir + "/out.tif", {one}, 4.0f);
      EXPECT_TRUE(placed.ok()) << placed.describe();
      EXPECT_EQ(0, placed.black);
    } else {
      // Shown once, also when the "-cd" list ends with END_OF_INPUT.
      const std::string report = std::string("Not all corners have been found\n") + c.report;
      EXPECT_EQ(1, testutil::occurrences(run.out, report)) << run.out;
      const testutil::Ran ended =
          ostrandc(dir, "-datt IT -extt 3 -parm " + area_of(500001, 6199907, c.east, 6199999) +
                            " " + std::to_string(c.cols) +
                            " 24 -intt 1 -outt 5 -itScale 1:50,000 -o out.tif -cd " + dir +
                            "/one.it END_OF_INPUT");
      ASSERT_EQ(0, ended.status) << ended.out;
      EXPECT_EQ(1, testutil::occurrences(ended.out, report)) << ended.out;
    }
  }
}

TEST_F(ItImport, AreasOfAnotherZoneAreTakenIntoTheMapsZone) {
  // A map in zone 32 east of 12 degrees, where the area's own zone is 33.
  const auto en = cs2cs(kLonLat, library_utm(32), {{12.1, 55.9}});
  itw::Map m;
  m.sheet_number = "Z32";
  m.west = std::round(en[0][0]);
  m.north = std::round(en[0][1]);
  m.tiles_x = 4;
  m.tiles_y = 4;
  itw::File f;
  f.maps = {m};
  ASSERT_TRUE(itw::write(dir + "/z32.it", f));
  const auto ll =
      cs2cs(library_utm(32), kLonLat, {{m.west + 20, m.north - 170}, {m.west + 170, m.north - 20}});
  const std::string args = "-datt IT -extt 2 -parm " + num(ll[0][1]) + " " + num(ll[1][1]) + " " +
                           num(ll[0][0]) + " " + num(ll[1][0]) +
                           " 1 -intt 1 -outt 5 -itScale 1:50,000 -o out.tif -cd ";
  testutil::Ran run = ostrandc(dir, args + dir + "/z32.it");
  ASSERT_EQ(0, run.status) << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find("The area is taken in UTM zone 32, the zone of the IT maps"))
      << run.out;
  gdal_readback::Raster r;
  const placement::Report report = judge(dir + "/out.tif", {m}, 4.0f, &r);
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_EQ("ED50 / UTM zone 32N", r.crs);

  // With a map of the area's own zone in the file, the zone-32 map that
  // covers the same ground is refused rather than misplaced.
  itw::Map m33 = m;
  m33.sheet_number = "Z33";
  m33.system = "UTM 33";
  const auto en33 = cs2cs(kLonLat, library_utm(33), {{12.2, 56.2}});
  m33.west = std::round(en33[0][0]);
  m33.north = std::round(en33[0][1]);
  f.maps = {m33, m};
  ASSERT_TRUE(itw::write(dir + "/z33.it", f));
  run = ostrandc(dir, args + dir + "/z33.it");
  EXPECT_EQ(1, run.status) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("IT map Z32 lies in UTM zone 32, the area in zone 33"))
      << run.out;
}

// Maps of zone 60 west of 174 E, where the area's own zone is 59: the area
// is taken into zone 60 about each zone's true meridian (the coordinate
// library's forward series alone lands 16 m east at 8 N). The area's box in
// zone 59 comes from its typed corners as the request takes them (see
// library_utm); from there cs2cs takes it into zone 60, which gives the grid
// each output pixel must lie on. Output pixels of 1.25 m on maps of 2.5 m.
TEST_F(ItImport, AreasTakenIntoTheMapsZoneLieWhereProjPutsThem) {
  const auto corner = cs2cs(kLonLat, utm(60), {{173.995, 8.0}});
  itw::Map m;
  m.sheet_number = "Z60";
  m.system = "UTM 60";
  m.resolution = 2.5f;
  m.west = std::round(corner[0][0]);
  m.north = std::round(corner[0][1]);
  m.tiles_x = 6;
  m.tiles_y = 6;
  itw::File f;
  f.maps = {m};
  ASSERT_TRUE(itw::write(dir + "/z60.it", f));
  const std::string common = " -intt 1 -outt 5 -itScale 1:25,000 -o out.tif -cd " + dir + "/z60.it";
  const double zoom = 2, p = 2.5 / zoom;

  // GEZ: a box of zone 60 inside the map, typed as degrees.
  const auto ll =
      cs2cs(utm(60), kLonLat, {{m.west + 30, m.north - 150}, {m.west + 200, m.north - 30}});
  const double lats[2] = {ll[0][1], ll[1][1]}, lons[2] = {ll[0][0], ll[1][0]};
  // The extremes {west, south, east, north} of points {x, y}.
  auto box_of = [](const std::vector<std::array<double, 2>>& points) {
    std::array<double, 4> b = {1e20, 1e20, -1e20, -1e20};
    for (const auto& q : points) {
      b = {std::fmin(b[0], q[0]), std::fmin(b[1], q[1]), std::fmax(b[2], q[0]),
           std::fmax(b[3], q[1])};
    }
    return b;
  };
  const auto b59 = box_of(
      cs2cs(kLonLat, library_utm(59),
            {{lons[0], lats[1]}, {lons[1], lats[1]}, {lons[1], lats[0]}, {lons[0], lats[0]}}));
  const auto b60 = box_of(cs2cs(
      utm(59), utm(60), {{b59[0], b59[1]}, {b59[0], b59[3]}, {b59[2], b59[3]}, {b59[2], b59[1]}}));
  const double w = b60[0], s = b60[1], e = b60[2], n = b60[3];
  // CPZIE: a centre of zone 60, typed as degrees, 101 x 80 pixels.
  const auto centre_ll = cs2cs(utm(60), kLonLat, {{m.west + 120, m.north - 90}});
  const auto centre = cs2cs(utm(59), utm(60), cs2cs(kLonLat, library_utm(59), centre_ll));

  struct Case {
    const char* name;
    std::string args;
    // West and north edges of the grid, pixel width and height, from the
    // output's size.
    std::function<void(int width, int height, double grid[4])> grid;
  };
  const Case cases[] = {
      {"GEZ",
       "-extt 2 -parm " + num(lats[0]) + " " + num(lats[1]) + " " + num(lons[0]) + " " +
           num(lons[1]) + " " + num(zoom),
       [&](int width, int height, double g[4]) {
         g[0] = w;
         g[1] = n;
         g[2] = (e - w) / (width - 1);
         g[3] = (n - s) / (height - 1);
       }},
      {"CPZIE",
       "-extt 1 -parm " + num(centre_ll[0][1]) + " " + num(centre_ll[0][0]) + " " + num(zoom) +
           " 101 80",
       [&](int width, int height, double g[4]) {
         g[0] = centre[0][0] - width * p / 2;
         g[1] = centre[0][1] + height * p / 2 - (height % 2 == 0 ? p : 0);
         g[2] = g[3] = p;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testutil::Ran run = ostrandc(dir, "-datt IT " + c.args + common);
    ASSERT_EQ(0, run.status) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("The area is taken in UTM zone 60, the zone of the IT maps"))
        << run.out;
    const gdal_readback::Raster r = gdal_readback::read(dir + "/out.tif");
    ASSERT_TRUE(r.ok) << r.error;
    double g[4];
    c.grid(r.width, r.height, g);
    EXPECT_NEAR(g[0], r.geotransform[0], 1e-3);
    EXPECT_NEAR(g[1], r.geotransform[3], 1e-3);
    EXPECT_NEAR(g[2], r.geotransform[1], 1e-6);
    EXPECT_NEAR(-g[3], r.geotransform[5], 1e-6);
    // Every pixel holds the map's pixel at the centre cs2cs gives it.
    const placement::Report report =
        judge(dir + "/out.tif", {m}, 2.5f, nullptr, [&g](int col, int row, double* x, double* y) {
          *x = g[0] + (col + 0.5) * g[2];
          *y = g[1] - (row + 0.5) * g[3];
        });
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(0, report.outside);
    EXPECT_NE(std::string::npos, proj_of(dir + "/out.tif").find("+proj=utm +zone=60 +ellps=intl"));
  }
}

TEST_F(ItImport, ASouthernAreaIsWrittenInTheSouthernZone) {
  const std::string south_utm = library_utm(32, true);
  const auto en = cs2cs(kLonLat, south_utm, {{9.01, -30.0}});
  itw::Map m;
  m.sheet_number = "S32";
  m.west = std::round(en[0][0]);
  m.north = std::round(en[0][1]);
  itw::File f;
  f.maps = {m};
  ASSERT_TRUE(itw::write(dir + "/south.it", f));
  const auto ll = cs2cs(south_utm, kLonLat,
                        {{m.west + 10.7, m.north - 80.3}, {m.west + 150.9, m.north - 10.2}});
  const testutil::Ran run =
      ostrandc(dir, "-datt IT -extt 2 -parm " + num(ll[0][1]) + " " + num(ll[1][1]) + " " +
                        num(ll[0][0]) + " " + num(ll[1][0]) +
                        " 1 -intt 1 -outt 5 -itScale 1:50,000 -o out.tif -cd " + dir + "/south.it");
  ASSERT_EQ(0, run.status) << run.out;
  EXPECT_NE(std::string::npos,
            proj_of(dir + "/out.tif").find("+proj=utm +zone=32 +south +ellps=intl"))
      << proj_of(dir + "/out.tif");
  const placement::Report report = judge(dir + "/out.tif", {m}, 4.0f);
  EXPECT_TRUE(report.ok()) << report.describe();
}

TEST_F(ItImport, DamagedMapsAndEmptyAreasFailWithAMessage) {
  itw::Layout layout;
  itw::File f;
  f.maps = maps;
  const std::string good = itw::build(f, &layout);
  auto le16 = [](std::string& s, size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  auto le32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  const uint32_t a = layout.map_offsets[0];
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string area, scale;
    int status;
    std::vector<std::string> messages;
  };
  const std::string inside = area_of(500050, 6199850, 500250, 6199950) + " 1";
  const std::vector<Case> cases = {
      {"an unknown tile code",
       [&](std::string& s) { s[layout.tile_offsets[0][1]] = '\x83'; },
       inside,
       "1:50,000",
       1,
       {"The tile of column 0, row 1 of IT map A-4M is damaged", "Unable to get the IT data."}},
      {"corners on one line",
       [&](std::string& s) {
         for (int k = 1; k < 4; ++k) {
           le32(s, a + 136 + 8 * k, 620000000u - 100u * k);
           le32(s, a + 140 + 8 * k, 50000000u + 100u * k);
         }
       },
       inside,
       "1:50,000",
       1,
       {"The matrix is rank deficient", "The corners of IT map A-4M do not define its image"}},
      {"no map of the scale",
       [](std::string&) {},
       inside,
       "1:500,000",
       1,
       {"No IT map of the chosen scale covers the area", "Unable to get the IT data."}},
      {"an area beside the maps",
       [](std::string&) {},
       area_of(510000, 6199850, 510100, 6199950) + " 1",
       "1:50,000",
       1,
       {"No IT map of the chosen scale covers the area"}},
      {"colours beyond the map's palette",
       [&](std::string& s) { le16(s, a + 298, 5); },
       inside,
       "1:50,000",
       0,
       {"IT map A-4M: ", "pixels hold colours beyond its 5 palette entries"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.damage(bytes);
    testutil::write_file(dir + "/damaged.it", bytes);
    std::remove((dir + "/out.tif").c_str());
    const testutil::Ran run =
        ostrandc(dir, "-datt IT -extt 2 -parm " + c.area + " -intt 1 -outt 5 -o out.tif -itScale " +
                          c.scale + " -cd " + dir + "/damaged.it");
    EXPECT_EQ(c.status, run.status) << run.out;
    for (const std::string& m : c.messages)
      EXPECT_NE(std::string::npos, run.out.find(m)) << run.out;
    EXPECT_EQ(c.status == 0, testutil::file_exists(dir + "/out.tif"));
  }
  // A save that fails is a failed import.
  testutil::write_file(dir + "/damaged.it", good);
  const testutil::Ran unsaved =
      ostrandc(dir, "-datt IT -extt 2 -parm " + inside +
                        " -intt 1 -outt 5 -o /dev/full -itScale "
                        "1:50,000 -cd " +
                        dir + "/damaged.it");
  EXPECT_EQ(1, unsaved.status);
  EXPECT_NE(std::string::npos, unsaved.out.find("Failed to save image.")) << unsaved.out;

  const testutil::Ran missing =
      ostrandc(dir, "-datt IT -extt 2 -parm " + inside +
                        " -intt 1 -outt 5 -o out.tif -itScale 1:50,000 -cd " + dir + "/missing.it");
  EXPECT_EQ(1, missing.status);
  EXPECT_NE(std::string::npos, missing.out.find("Can't open .it file\n\n  " + dir +
                                                "/missing.it: No such file or directory\n"))
      << missing.out;
}

}  // namespace
