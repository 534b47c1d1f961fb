// Placement of ADRG and ADRI imports at every extraction type and zoom:
// every pixel of the GeoTIFF that ostrandc writes must hold what GDAL reads
// from the source at that pixel's centre (placement::check).  The source is
// a disc written by GDAL's own ADRG writer wherever GDAL can read the
// product; ADRI, which GDAL does not read, comes from the test-side writer
// with a value that changes at every pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/geodesy.h"
#include "support/adrg_disc_writer.h"
#include "support/arc_import_check.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

using arcimp::num;
using placement::Sampling;

// Source pixels of an image: origin (outer north-west corner) and pixel size
// in degrees.  Positions are counted in source pixels from the origin
// (column 100 is the west edge of pixel 100).
struct Frame {
  double lon0, lat0, dx, dy;
  double lon(double col) const { return lon0 + col * dx; }
  double lat(double row) const { return lat0 - row * dy; }
};

// The GDAL disc: 300 x 260 source pixels from (10 E, 20 N) on the
// 1:250 000 grid, 3 x 3 tiles (seams after columns and rows 127 and 255).
const Frame kGdal{10.0, 20.0, 360.0 / arcimp::kGdalArv, 360.0 / arcimp::kGdalBrv};

// One import of a table: its "-extt ... -parm ..." words, and the judge of
// its output when not the table's own.
struct Case {
  std::string name;
  std::string area;
  std::function<placement::Check(Sampling)> judge;
};

// "-extt 1": centre (row, col), zoom and image size.
Case cpzie(const Frame& f, double row, double col, double zoom, int cols, int rows) {
  return {"CPZIE " + std::to_string(cols) + "x" + std::to_string(rows) + " zoom " + num(zoom),
          "-extt 1 -parm " + num(f.lat(row)) + " " + num(f.lon(col)) + " " + num(zoom) + " " +
              std::to_string(cols) + " " + std::to_string(rows),
          nullptr};
}

// "-extt 2": extents and zoom.
Case gez(const Frame& f, const std::string& name, double north, double south, double west,
         double east, double zoom) {
  return {name + " zoom " + num(zoom),
          "-extt 2 -parm " + num(f.lat(south)) + " " + num(f.lat(north)) + " " + num(f.lon(west)) +
              " " + num(f.lon(east)) + " " + num(zoom),
          nullptr};
}

// "-extt 3": cols x rows output pixels of 1 / ratio source pixels, the
// first at (north, west).
Case geie(const Frame& f, const std::string& name, double north, double west, double ratio,
          int cols, int rows) {
  const double step = 1 / ratio;
  return {name + " ratio " + num(ratio),
          "-extt 3 -parm " + num(f.lat(north + (rows - 1) * step)) + " " + num(f.lat(north)) + " " +
              num(f.lon(west)) + " " + num(f.lon(west + (cols - 1) * step)) + " " +
              std::to_string(cols) + " " + std::to_string(rows),
          nullptr};
}

// The GDAL disc and GDAL's reading of it, made once per test program.
struct GdalSource {
  std::string dir, disc, error;
  placement::Grid grid;
};

const GdalSource& gdal_source() {
  static GdalSource s = [] {
    GdalSource g;
    g.dir = testutil::make_temp_dir("placement");
    g.disc = g.dir + "/disc";
    testutil::run_command("mkdir -p " + testutil::shell_quote(g.disc), nullptr);
    if (!arcimp::write_gdal_disc(g.disc, 300, 260, kGdal.lon0, kGdal.lat0, &g.error)) return g;
    placement::Raster src;
    if (placement::read_raster(g.disc + "/ABCDEF01.GEN", &src, &g.error))
      g.grid = placement::Grid::of_raster(src);
    return g;
  }();
  return s;
}

// Imports each case (datt ADRG or ADRI from `disc`) in both interpolations
// into a GeoTIFF and checks every pixel with the case's judge, or `judge`;
// prints the measured misregistration of each.
void run_table(const std::string& datt, const std::string& disc, const std::vector<Case>& cases,
               const std::function<placement::Check(Sampling)>& judge) {
  const std::string dir = testutil::make_temp_dir("placement_run");
  std::vector<std::string> outputs;
  std::vector<std::pair<const Case*, Sampling>> runs;
  for (const Case& c : cases)
    for (Sampling s : {Sampling::Nearest, Sampling::Bilinear}) {
      const std::string out = dir + "/out" + std::to_string(outputs.size()) + ".tif";
      std::string text;
      ASSERT_EQ(
          0, testutil::run_ostrandc_line(
                 dir,
                 "-datt " + datt + " " + c.area + " -intt " + (s == Sampling::Nearest ? "1" : "2") +
                     " -outt 5 -imgo 1 -o " + out + " -cd " + testutil::shell_quote(disc),
                 &text))
          << c.name << ": " << text;
      outputs.push_back(out);
      runs.push_back({&c, s});
    }
  std::vector<placement::Raster> read;
  std::string error;
  ASSERT_TRUE(placement::read_rasters(outputs, &read, &error)) << error;
  for (size_t k = 0; k < runs.size(); ++k) {
    const Case& c = *runs[k].first;
    const Sampling s = runs[k].second;
    const std::string name = c.name + (s == Sampling::Nearest ? " nearest" : " bilinear");
    const placement::Check how = c.judge ? c.judge(s) : judge(s);
    const placement::Report r = placement::check(read[k], how);
    std::printf("placement %-36s misregistration %+.3f %+.3f, %ld of %ld wrong\n", name.c_str(),
                r.shift_x, r.shift_y, r.wrong, r.compared);
    EXPECT_TRUE(r.ok()) << name << ": " << r.describe();
    if (!how.skip_black) {
      EXPECT_EQ(0, r.black) << name << ": no pixel may stay black";
    }
  }
}

struct Placement : ::testing::Test {
  void SetUp() override {
    if (!gdal_source().error.empty()) GTEST_SKIP() << gdal_source().error;
  }
  // Imports from the GDAL disc, judged by GDAL's reading of it.
  void run(const std::vector<Case>& cases) {
    const GdalSource& g = gdal_source();
    run_table("ADRG", g.disc, cases, [&g](Sampling s) { return placement::check_of(g.grid, s); });
  }
};

// At zoom 1 the output is the source pixel for pixel, wherever its grid
// starts.
TEST_F(Placement, ZoomOneWindows) {
  run({geie(kGdal, "GEIE aligned", 150, 40, 1, 41, 31),
       gez(kGdal, "GEZ", 80.6, 128.6, 100.3, 160.3, 1), cpzie(kGdal, 130.3, 150.6, 1, 60, 44)});
}

// A centre point with odd and even column and row counts, zoomed out and
// in; the areas cross the tile seams after column 127 and row 127.
TEST_F(Placement, CentrePointAtEveryZoom) {
  std::vector<Case> cases;
  for (double zoom : {0.5, 1.0, 2.0})
    for (int cols : {41, 40})
      for (int rows : {31, 30}) cases.push_back(cpzie(kGdal, 130.3, 150.6, zoom, cols, rows));
  cases.push_back(cpzie(kGdal, 100.5, 90.5, 1, 101, 75));
  run(cases);
}

// Extents at the zone grid's zoom, across the seams between tiles.
TEST_F(Placement, ExtentsAtEveryZoom) {
  std::vector<Case> cases;
  for (double zoom : {0.25, 0.5, 1.0, 2.0, 3.0})
    cases.push_back(gez(kGdal, "GEZ", 100.6, 148.6, 110.3, 150.3, zoom));
  cases.push_back(gez(kGdal, "GEZ four tiles", 110.2, 145.9, 240.4, 270.7, 0.73));
  run(cases);
}

// Extents and image size: output pixels of 2, 1, 1 / 1.37 and 1 / 2 source
// pixels, the grid on the source grid and off it.
TEST_F(Placement, ExtentsAndImageSize) {
  std::vector<Case> cases;
  for (double ratio : {0.5, 1.0, 1.37, 2.0}) {
    cases.push_back(geie(kGdal, "GEIE aligned", 110, 105, ratio, 31, 23));
    cases.push_back(geie(kGdal, "GEIE off-grid", 110.37, 105.81, ratio, 31, 23));
  }
  run(cases);
}

// ADRI, which GDAL does not read: a disc of the test-side writer whose grey
// value changes at every pixel, judged against that value in the same
// pixel-centre model.
TEST(PlacementAdri, EveryExtractionAndZoom) {
  adrgw::Disc disc;
  disc.product = adrgw::Product::ADRI;
  disc.scale = 1000000;
  disc.pattern = true;
  adrgw::DataSet ds;
  ds.west = 10;
  ds.east = 10.5;
  ds.south = 20;
  ds.north = 20.5;
  ds.sources.clear();
  disc.sets = {ds};
  const std::string dir = testutil::make_temp_dir("placement_adri");
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir, disc, &error)) << error;
  const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
  const Frame f{l.origin_lon, l.origin_lat, 360.0 / l.arv, 360.0 / l.brv};
  placement::Grid grid;
  grid.width = l.tile_cols * 128;
  grid.height = l.tile_rows * 128;
  grid.bands = 1;
  grid.x0 = f.lon0;
  grid.y0 = f.lat0;
  grid.dx = f.dx;
  grid.dy = -f.dy;
  grid.value = [](int, int col, int row) { return adrgw::pattern_grey(row, col); };
  run_table("ADRI", dir,
            {gez(f, "ADRI GEZ", 100.4, 160.4, 120.7, 180.7, 1),
             gez(f, "ADRI GEZ", 100.4, 160.4, 120.7, 180.7, 0.5),
             gez(f, "ADRI GEZ", 100.4, 160.4, 120.7, 180.7, 2),
             geie(f, "ADRI GEIE off-grid", 200.81, 140.37, 1, 41, 31),
             geie(f, "ADRI GEIE off-grid", 200.81, 140.37, 1.37, 41, 31),
             cpzie(f, 150.3, 130.6, 1, 41, 31), cpzie(f, 150.3, 130.6, 2, 40, 31)},
            [&grid](Sampling s) { return placement::check_of(grid, s); });
}

// A polar zone, read by GDAL on its polar grid.  The output has no
// georeference: output pixel (c, r), r from the top, has its centre at the
// polar position (x0 + c + 0.5, y0 + r + 0.5) in output pixels, x0 and y0
// the request's polar bounding box at the output scale; that is source
// pixel position (x0 + c + 0.5, y0 + r + 0.5) / zoom.  Pixels outside the
// request's latitudes and longitudes stay black.
TEST(PlacementPolar, ExtentsAtEveryZoom) {
  adrgw::Disc disc;
  disc.scale = 20000000;
  disc.pattern = true;
  adrgw::DataSet ds;
  ds.name = "POLARN01";
  ds.west = -180;
  ds.east = 180;
  ds.south = 86;
  ds.north = 90;
  ds.images[0].zone = 9;
  disc.sets = {ds};
  const std::string dir = testutil::make_temp_dir("placement_polar");
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir, disc, &error)) << error;
  placement::Raster src;
  if (!placement::read_raster(dir + "/POLARN01/POLARN01.GEN", &src, &error)) GTEST_SKIP() << error;
  ASSERT_TRUE(src.has_geotransform);
  const placement::Grid grid = placement::Grid::of_raster(src);
  const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
  const double south = 87.5, north = 89, west = -20, east = 20;
  std::vector<Case> cases;
  for (double zoom : {0.5, 1.0, 2.0}) {
    const double origin[2] = {l.origin_lat, l.origin_lon};
    double box[4];
    polar_bbox(north, south, west, east, box, origin, l.brv * zoom);
    Case c{"polar zone 9",
           "-extt 2 -parm " + num(south) + " " + num(north) + " " + num(west) + " " + num(east) +
               " " + num(zoom),
           nullptr};
    c.name += " zoom " + num(zoom);
    c.judge = [grid, box0 = box[0], box2 = box[2], zoom, gt = src](Sampling s) {
      placement::Check how = placement::check_of(grid, s);
      how.skip_black = true;
      how.position = [=](int col, int row, double* x, double* y) {
        *x = gt.gt[0] + (box0 + col + 0.5) / zoom * gt.gt[1];
        *y = gt.gt[3] + (box2 + row + 0.5) / zoom * gt.gt[5];
      };
      return how;
    };
    cases.push_back(c);
  }
  run_table("ADRG", dir, cases, nullptr);
}

// The helper itself, against GDAL's own resampling: gdalwarp's nearest and
// its bilinear when upsampling are what the check expects, and an output
// whose georeference is half a source pixel off is refused with that
// misregistration.
TEST_F(Placement, HelperAgreesWithGdalwarp) {
  const GdalSource& g = gdal_source();
  const std::string dir = testutil::make_temp_dir("placement_warp");
  placement::Raster src;
  std::string error;
  ASSERT_TRUE(placement::read_raster(g.disc + "/src.tif", &src, &error)) << error;
  const placement::Grid grid = placement::Grid::of_raster(src);
  // 2.3 output pixels per source pixel, off the source grid.
  const double w = kGdal.lon(40.37), n = kGdal.lat(30.81);
  const double e = w + 40 * kGdal.dx, s = n - 30 * kGdal.dy;
  std::vector<std::string> outputs;
  for (const char* r : {"near", "bilinear"}) {
    const std::string out = dir + "/" + r + ".tif";
    std::string text;
    ASSERT_EQ(0, testutil::run_command("gdalwarp -q -r " + std::string(r) + " -te " + num(w) + " " +
                                           num(s) + " " + num(e) + " " + num(n) + " -ts 92 69 " +
                                           testutil::shell_quote(g.disc + "/src.tif") + " " +
                                           testutil::shell_quote(out),
                                       &text, true))
        << text;
    outputs.push_back(out);
  }
  std::vector<placement::Raster> warped;
  ASSERT_TRUE(placement::read_rasters(outputs, &warped, &error)) << error;
  const Sampling modes[2] = {Sampling::Nearest, Sampling::Bilinear};
  for (int k = 0; k < 2; ++k) {
    const placement::Report r = placement::check(warped[k], grid, modes[k]);
    EXPECT_TRUE(r.ok()) << outputs[k] << ": " << r.describe();
    EXPECT_EQ(0, r.shift_x);
    EXPECT_EQ(0, r.shift_y);
    // The same pixels declared half a source pixel west and a quarter
    // north of where they are: the source shows east and south of them.
    placement::Raster moved = warped[k];
    moved.gt[0] -= 0.5 * kGdal.dx;
    moved.gt[3] += 0.25 * kGdal.dy;
    const placement::Report m = placement::check(moved, grid, modes[k]);
    EXPECT_FALSE(m.ok());
    EXPECT_NEAR(0.5, m.shift_x, k == 0 ? 0.2 : 1.0 / 32) << m.describe();
    EXPECT_NEAR(0.25, m.shift_y, k == 0 ? 0.2 : 1.0 / 32) << m.describe();
  }
}

}  // namespace
