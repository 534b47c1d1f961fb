// RPF imports through ostrandc from discs of the test-side writer. Image
// products are judged against GDAL (gdal_translate -srcwin of the RPFTOC
// subdataset, and the placement check against GDAL's reading of the
// source); elevation, polar, date-line and multi-disc imports against the
// writer's formulas. Every output pixel is judged at its centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "lib/geodesy.h"
#include "rpf/rpf_import.h"
#include "rpf_testing.h"
#include "support/arc_import_check.h"
#include "support/gdal_oracle.h"
#include "support/placement.h"

namespace {

using arcimp::num;

double round_away(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

bool have_gdal() { return gdal_oracle::available(); }

// The index of the colour nearest black (the first of equals).
int darkest(const std::vector<std::array<uint8_t, 3>>& t) {
  int best = 0;
  double d0 = 1e30;
  for (size_t i = 0; i < t.size(); ++i) {
    const double d =
        double(t[i][0]) * t[i][0] + double(t[i][1]) * t[i][1] + double(t[i][2]) * t[i][2];
    if (d < d0) d0 = d, best = static_cast<int>(i);
  }
  return best;
}

struct RpfImport : testing::Test {
  std::string dir = testutil::make_temp_dir("rpfimport");
  std::string out;
  std::string disc(const std::string& name, const rpfw::Toc& toc) {
    EXPECT_TRUE(rpfw::write_disc(dir + "/" + name, toc));
    return dir + "/" + name;
  }
  int run(const std::string& args) {
    return testutil::run_ostrandc_line(dir, "-nostatus -intt 1 " + args, &out);
  }
  bool has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

// ---------------------------------------------------------------------------
// A disc of CADRG (2 x 2 frames, one of them without a coverage section:
// placed by its cell of the table) and CIB (2 x 2) read by GDAL.

rpfw::Toc gdal_toc() {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 2, 2);
  toc.rects[0].frames[3].coverage = false;
  rpfw::Rect cib = rpfw::sample_toc(rpfw::Product::CIB, 2, 2).rects[0];
  cib.nw_lat = 37.0;
  cib.nw_lon = -110.0;
  toc.rects.push_back(cib);
  return toc;
}

struct Product {
  const char* word;   // "-datt" and the subdataset's name
  const char* scale;  // "-rpfScale"
  int rect;           // in gdal_toc()
};
const Product kCadrg{"CADRG", "1:500K", 0}, kCib{"CIB", "10M", 1};

// A GEIE window of frame pixels: output pixel (c, t) is pixel (i0 + c,
// j0 + t) of the rectangle's mosaic.
std::string window_parm(const rpfw::Rect& r, int i0, int j0, int cols, int rows) {
  const double w = r.nw_lon + i0 * r.interval_h, n = r.nw_lat - j0 * r.interval_v;
  return "-extt 3 -parm " + num(n - (rows - 1) * r.interval_v) + " " + num(n) + " " + num(w) + " " +
         num(w + (cols - 1) * r.interval_h) + " " + std::to_string(cols) + " " +
         std::to_string(rows);
}

// A window across the four frames at zoom 1, as PNM and as GeoTIFF, holds
// exactly GDAL's pixels of the same window of the RPFTOC subdataset, and
// GDAL places the GeoTIFF's pixels where it places those source pixels.
TEST_F(RpfImport, WindowAcrossFramesIsGdalsSrcwin) {
  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  const rpfw::Toc toc = gdal_toc();
  const std::string d = disc("gdal", toc);
  const int i0 = 1391, j0 = 1447, cols = 301, rows = 203;
  for (const Product& p : {kCadrg, kCib}) {
    SCOPED_TRACE(p.word);
    const std::string sub = rpfw::gdal_subdataset(d + "/RPF/A.TOC", std::string(p.word) + "_");
    ASSERT_FALSE(sub.empty());
    const std::string parm =
        window_parm(toc.rects[p.rect], i0, j0, cols, rows) + " -rpfScale " + p.scale;
    ASSERT_EQ(0, run(std::string("-datt ") + p.word + " " + parm + " -outt 7 -o ours.pnm -cd " + d))
        << out;
    ASSERT_EQ(0, run(std::string("-datt ") + p.word + " " + parm + " -outt 5 -o ours.tif -cd " + d))
        << out;
    const std::string win = "-srcwin " + std::to_string(i0) + " " + std::to_string(j0) + " " +
                            std::to_string(cols) + " " + std::to_string(rows) + " " +
                            testutil::shell_quote(sub);
    std::string text;
    ASSERT_EQ(0, testutil::run_command("gdal_translate -q -of PNM -expand rgb " + win + " " +
                                           testutil::shell_quote(dir + "/gdal.ppm"),
                                       &text, true))
        << text;
    ASSERT_EQ(0, testutil::run_command(
                     "gdal_translate -q " + win + " " + testutil::shell_quote(dir + "/gdal.tif"),
                     &text, true))
        << text;
    arcimp::Pnm ours, gdal;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/ours.pnm", &ours));
    ASSERT_TRUE(arcimp::read_pnm(dir + "/gdal.ppm", &gdal));
    ASSERT_EQ(ours.width, cols);
    ASSERT_EQ(ours.height, rows);
    EXPECT_TRUE(ours.data == gdal.data) << "PNM pixels differ from GDAL's";

    std::vector<placement::Raster> r;
    std::string error;
    ASSERT_TRUE(placement::read_rasters({dir + "/ours.tif", dir + "/gdal.tif"}, &r, &error))
        << error;
    ASSERT_EQ(r[0].width, cols);
    ASSERT_EQ(r[0].height, rows);
    EXPECT_TRUE(r[0].values == r[1].values) << "GeoTIFF indices differ from GDAL's";
    const double dx = r[1].gt[1], dy = r[1].gt[5];
    EXPECT_NEAR(r[0].gt[0], r[1].gt[0], 0.01 * std::fabs(dx));
    EXPECT_NEAR(r[0].gt[3], r[1].gt[3], 0.01 * std::fabs(dy));
    EXPECT_NEAR(r[0].gt[1] * cols, dx * cols, 0.01 * std::fabs(dx));
    EXPECT_NEAR(r[0].gt[5] * rows, dy * rows, 0.01 * std::fabs(dy));
  }
}

struct PlacementCase {
  const char* name;
  Product product;
  std::string parm;  // "-extt ..." in degrees
};

std::string gez(double s, double n, double w, double e, double zoom) {
  return "-extt 2 -parm " + num(s) + " " + num(n) + " " + num(w) + " " + num(e) + " " + num(zoom);
}

// Every extraction type at zoom 0.5, 1, 2 and non-integer ratios, across
// frame seams: every GeoTIFF pixel is the source pixel GDAL reads at its
// centre (either pixel at a true tie on an edge).
TEST_F(RpfImport, PlacementAgainstGdalAtEveryZoom) {
  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  const rpfw::Toc toc = gdal_toc();
  const std::string d = disc("gdal", toc);
  const rpfw::Rect& c = toc.rects[0];
  const rpfw::Rect& g = toc.rects[1];
  // Points near the frames' common corner.
  const double clat = c.nw_lat - 1536 * c.interval_v, clon = c.nw_lon + 1536 * c.interval_h;
  const double glat = g.nw_lat - 1536 * g.interval_v, glon = g.nw_lon + 1536 * g.interval_h;
  const std::vector<PlacementCase> cases = {
      {"CADRG GEZ zoom 1", kCadrg,
       gez(clat - 0.2013, clat + 0.1507, clon - 0.1911, clon + 0.2209, 1)},
      {"CADRG GEZ zoom 0.5", kCadrg, gez(clat - 0.31, clat + 0.27, clon - 0.33, clon + 0.29, 0.5)},
      {"CADRG GEZ zoom 2", kCadrg, gez(clat - 0.05, clat + 0.06, clon - 0.07, clon + 0.04, 2)},
      {"CADRG GEZ zoom 1.37", kCadrg,
       gez(clat - 0.11, clat + 0.09, clon - 0.08, clon + 0.12, 1.37)},
      {"CADRG GEIE ratio 0.73", kCadrg,
       "-extt 3 -parm " + num(clat - 0.13) + " " + num(clat + 0.1) + " " + num(clon - 0.09) + " " +
           num(clon + 0.14) + " 157 92"},
      {"CADRG CPZIE odd 0.5", kCadrg,
       "-extt 1 -parm " + num(clat + 0.003) + " " + num(clon - 0.002) + " 0.5 101 75"},
      {"CADRG CPZIE even 2", kCadrg,
       "-extt 1 -parm " + num(clat - 0.004) + " " + num(clon + 0.001) + " 2 64 50"},
      {"CIB GEZ zoom 1.37", kCib, gez(glat - 0.11, glat + 0.09, glon - 0.08, glon + 0.12, 1.37)},
      {"CIB CPZIE odd 1", kCib, "-extt 1 -parm " + num(glat) + " " + num(glon) + " 1 77 51"},
  };
  const std::string cadrg = rpfw::gdal_subdataset(d + "/RPF/A.TOC", "CADRG_"),
                    cib = rpfw::gdal_subdataset(d + "/RPF/A.TOC", "CIB_");
  for (const PlacementCase& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(0, run(std::string("-datt ") + k.product.word + " " + k.parm + " -rpfScale " +
                     k.product.scale + " -outt 5 -o out.tif -cd " + d))
        << out;
    // The source: GDAL's reading of the rectangle's mosaic round the area.
    placement::Raster result;
    std::string error;
    ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &result, &error)) << error;
    const rpfw::Rect& r = toc.rects[k.product.rect];
    const double w = result.gt[0], n = result.gt[3];
    const double e = w + result.width * result.gt[1], s = n + result.height * result.gt[5];
    const int x0 = static_cast<int>(std::floor((w - r.nw_lon) / r.interval_h)) - 2;
    const int y0 = static_cast<int>(std::floor((r.nw_lat - n) / r.interval_v)) - 2;
    const int x1 = static_cast<int>(std::ceil((e - r.nw_lon) / r.interval_h)) + 2;
    const int y1 = static_cast<int>(std::ceil((r.nw_lat - s) / r.interval_v)) + 2;
    std::string text;
    ASSERT_EQ(0, testutil::run_command(
                     "gdal_translate -q -srcwin " + std::to_string(x0) + " " + std::to_string(y0) +
                         " " + std::to_string(x1 - x0) + " " + std::to_string(y1 - y0) + " " +
                         testutil::shell_quote(k.product.rect == 0 ? cadrg : cib) + " " +
                         testutil::shell_quote(dir + "/src.tif"),
                     &text, true))
        << text;
    placement::Raster src;
    ASSERT_TRUE(placement::read_raster(dir + "/src.tif", &src, &error)) << error;
    const placement::Report report =
        placement::check(result, placement::Grid::of_raster(src), placement::Sampling::Nearest);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(report.compared, static_cast<long>(result.width) * result.height);
  }
}

// ---------------------------------------------------------------------------
// Colours: two frames of one import with their tables in different orders
// show their own colours at every choice of table (216, 32, 16 colours).

TEST_F(RpfImport, FramesOfTwoColourTablesKeepTheirColours) {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 2);
  toc.rects[0].frames[1].colour_rotation = 37;
  const std::string d = disc("colours", toc);
  const rpfw::Rect& r = toc.rects[0];
  const int i0 = 1436, j0 = 700, cols = 200, rows = 60;
  const double w = r.nw_lon + i0 * r.interval_h, n = r.nw_lat - j0 * r.interval_v;
  for (int table = 0; table < 3; ++table) {
    SCOPED_TRACE(table);
    ASSERT_EQ(0, run("-datt CADRG " + window_parm(r, i0, j0, cols, rows) + " -rpfct " +
                     std::to_string(table + 1) + " -outt 7 -o out.pnm -cd " + d))
        << out;
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    ASSERT_EQ(img.width, cols);
    long wrong = 0;
    for (int t = 0; t < rows; ++t)
      for (int c = 0; c < cols; ++c) {
        const double lon = w + (c + 0.5) * r.interval_h, lat = n - (t + 0.5) * r.interval_v;
        const int gx = static_cast<int>(std::floor((lon - r.nw_lon) / r.interval_h));
        const int gy = static_cast<int>(std::floor((r.nw_lat - lat) / r.interval_v));
        const rpfw::Frame f = rpfw::placed(r, r.frames[gx / 1536]);
        int code = rpfw::pixel(f, gy % 1536, gx % 1536);
        if (table > 0) code = static_cast<int>(rpfw::converter(f, table)[code]);
        const auto colour = rpfw::colour_table(f, table)[code];
        const uint8_t* got = img.at(c, t);
        wrong += got[0] != colour[0] || got[1] != colour[1] || got[2] != colour[2];
      }
    EXPECT_EQ(wrong, 0);
  }
}

// ---------------------------------------------------------------------------
// Elevations: CDTED (bilinear between posts; zones of longitude factor 1
// and 2) and RDTED (nearest post), against the writer's posts.

struct ElevationCase {
  const char* name;
  const char* word;  // "-rpfScale"
  int rect;
  std::string parm;
};

TEST_F(RpfImport, ElevationsAtThePostsAndBetween) {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CDTED, 2, 2);
  for (rpfw::Frame& f : toc.rects[0].frames) f.cdted_formula = true;
  rpfw::Rect z2 = rpfw::sample_toc(rpfw::Product::CDTED, 1, 1).rects[0];
  z2.zone = '2';
  z2.nw_lat = 56.0;
  z2.nw_lon = 10.0;
  z2.interval_h = 2.0 / 1200;
  z2.path = "./CDTED/Z2/";
  z2.frames[0].cdted_formula = true;
  toc.rects.push_back(z2);
  rpfw::Rect rd = rpfw::sample_toc(rpfw::Product::RDTED, 2, 2).rects[0];
  rd.nw_lat = 30.0;
  rd.nw_lon = -120.0;
  rd.zone = '1';
  rd.scale = "RDTED1";
  toc.rects.push_back(rd);
  const std::string d = disc("elev", toc);
  const std::vector<ElevationCase> cases = {
      // Both frames' posts at zoom 1, the shared post row and column included.
      {"CDTED GEZ zoom 1", "DTED1", 0, gez(38.9, 39.05, -99.05, -98.9, 1)},
      {"CDTED GEZ zoom 0.5", "DTED1", 0, gez(38.7, 39.2, -99.3, -98.8, 0.5)},
      {"CDTED GEZ zoom 2", "DTED1", 0, gez(38.98, 39.02, -99.03, -98.97, 2)},
      {"CDTED GEIE 1.37", "DTED1", 0, "-extt 3 -parm 38.95 39.04 -99.02 -98.93 151 97"},
      {"CDTED CPZIE odd", "DTED1", 0, "-extt 1 -parm 39.0004 -99.0007 1.37 71 53"},
      // Whole frame: the last post row and column are reached.
      {"CDTED whole frame", "DTED1", 0, gez(38, 39, -99, -98, 0.25)},
      {"CDTED factor 2", "DTED1", 1, gez(55.2, 55.6, 10.1, 10.9, 1.37)},
      {"RDTED GEZ zoom 1", "RDTED1", 2, gez(29.6, 29.9, -117.1, -116.7, 1)},
      {"RDTED GEZ zoom 0.5", "RDTED1", 2, gez(29.5, 29.99, -117.2, -116.5, 0.5)},
      {"RDTED CPZIE 2", "RDTED1", 2, "-extt 1 -parm 29.19 -116.92 2 64 41"},
  };
  for (const ElevationCase& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(0, run(std::string("-datt CADRG -rpfScale ") + k.word + " " + k.parm +
                     " -outt 5 -o out.tif -cd " + d))
        << out;
    placement::Raster result;
    std::string error;
    if (!placement::read_raster(dir + "/out.tif", &result, &error)) GTEST_SKIP() << error;
    const rpfw::Rect& r = toc.rects[k.rect];
    const bool cdted = r.product == rpfw::Product::CDTED;
    const int edge_h = cdted ? rpfw::cdted_columns_of(r.zone) : 1536, edge_v = cdted ? 1200 : 1536;
    const int width = r.frames_h * edge_h + (cdted ? 1 : 0),
              height = r.frames_v * edge_v + (cdted ? 1 : 0);
    rpfw::Frame origin = rpfw::placed(r, r.frames[0]);
    origin.row = origin.col = 0;
    const placement::Grid grid = placement::Grid::of_posts(
        width, height, 1, r.nw_lon, r.nw_lat, r.interval_h, -r.interval_v,
        [origin, cdted](int, int col, int row) {
          return static_cast<double>(cdted ? rpfw::cdted_elevation(origin, row, col)
                                           : rpfw::elevation(origin, row, col));
        });
    const placement::Report report = placement::check(
        result, grid, cdted ? placement::Sampling::Bilinear : placement::Sampling::Nearest);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(report.compared, static_cast<long>(result.width) * result.height);
  }
}

// ---------------------------------------------------------------------------
// Polar zones: CADRG rectangles about each pole, pixels of 0.005 by 0.004
// degrees (not square). Output pixel (m, l) lies at (x0 + m + 0.5, y0 + l +
// 0.5) output pixels of the polar plane of the first rectangle of the
// series (the first disc's); inside the area it holds the pixel of the
// rectangle that covers that point, outside the fill.

// A rectangle of rows x cols frames whose north-west corner lies fx frame
// widths east and fy frame heights from the pole in the polar plane, and
// that corner's place (degrees of the plane, 360 pixels per 360 degrees).
struct PolarRect {
  rpfw::Rect rect;
  double x0, y0;
};

PolarRect polar_rect(char zone, int fx, int fy, int rows, int cols, const std::string& path) {
  rpfw::Rect r = rpfw::sample_toc(rpfw::Product::CADRG, rows, cols).rects[0];
  r.zone = zone;
  r.interval_h = 0.005;
  r.interval_v = 0.004;
  r.path = path;
  const double pole[2] = {zone == '9' ? 90.0 : -90.0, 0.0};
  const double corner[2] = {fx * 1536 * r.interval_h, fy * 1536 * r.interval_v};
  double nw[2];
  polar_to_geo(corner, nw, pole, 360.0);
  r.nw_lat = nw[0];
  r.nw_lon = nw[1];
  return {r, corner[0], corner[1]};
}

// 2 x 2 frames with the pole at their common corner.
PolarRect polar_rect(char zone) {
  return polar_rect(zone, -1, -1, 2, 2, zone == '9' ? "./CADRG/ZONE9/" : "./CADRG/ZONEJ/");
}

struct PolarArea {
  double south, north, west, east, zoom;
};

// What the output pixels of a polar import show, by their centres.
struct PolarTally {
  std::vector<long> from;  // pixels of the area from each rectangle
  long empty = 0;          // pixels of the area that no frame holds (fill)
  long outside = 0;        // pixels outside the area (fill)
  long edge = 0;           // centre on the area's edge (not compared)
};

// Checks a polar GeoTIFF output of `area` against the frames of `rects`
// (rects[0] gives the plane; a frame missing from a rectangle's list holds
// nothing) and counts what its pixels show in *tally.
placement::Report check_polar(const placement::Raster& result, const std::vector<PolarRect>& rects,
                              const PolarArea& k, PolarTally* tally) {
  const rpfw::Rect& r0 = rects[0].rect;
  const double dx = r0.interval_h / k.zoom;
  const double ref[2] = {r0.nw_lat, r0.nw_lon};
  // The area's box: within 90 degrees of longitude the outline's extremes
  // are its corners, so the box of each such piece counts.
  double box[4] = {1e20, -1e20, 1e20, -1e20};
  for (double w = k.west; w < k.east;) {
    const double e = std::min(k.east, 90 * (std::floor(w / 90) + 1));
    double piece[4];
    polar_bbox(k.north, k.south, w, e, piece, ref, 360.0 / dx);
    for (int i = 0; i < 4; i += 2) {
      box[i] = std::min(box[i], piece[i]);
      box[i + 1] = std::max(box[i + 1], piece[i + 1]);
    }
    w = e;
  }
  *tally = PolarTally{};
  tally->from.assign(rects.size(), 0);
  placement::Report report;
  if (result.width != static_cast<int>(round_away(box[1] - box[0])) + 1 ||
      result.height != static_cast<int>(round_away(box[3] - box[2])) + 1) {
    report.error = "output of " + std::to_string(result.width) + " x " +
                   std::to_string(result.height) + " pixels, not the area's box";
    return report;
  }
  const int fill = darkest(rpfw::colour_table(rpfw::placed(r0, r0.frames[0]), 0));
  enum { kEdge = -3, kOutside = -2, kNoFrame = -1 };
  // The source of the point (x, y) in degrees of the plane of rects[0]: a
  // rectangle's index with its pixel in *value, or kEdge, kOutside,
  // kNoFrame (then *value is the fill).
  const auto source = [&](double x, double y, double* value) -> int {
    const double p[2] = {x, y};
    double geo[2];
    polar_to_geo(p, geo, ref, 360.0);
    // Longitudes about the middle of the area: a west below -180 or an east
    // above 180 holds the same meridians as one in range.
    const double mid = (k.west + k.east) / 2, half = (k.east - k.west) / 2;
    const double lon = geo[1] + 360 * std::round((mid - geo[1]) / 360);
    const double slack = 1e-7;
    const bool in =
        geo[0] > k.south + slack && geo[0] < k.north - slack && std::fabs(lon - mid) < half - slack;
    const bool out =
        geo[0] < k.south - slack || geo[0] > k.north + slack || std::fabs(lon - mid) > half + slack;
    *value = fill;
    if (!in && !out) return kEdge;
    if (out) return kOutside;
    for (size_t i = 0; i < rects.size(); ++i) {
      // The point from rects[i]'s north-west corner, in its pixels.
      const rpfw::Rect& r = rects[i].rect;
      const int X = static_cast<int>(std::floor((x + rects[0].x0 - rects[i].x0) / r.interval_h)),
                Y = static_cast<int>(std::floor((y + rects[0].y0 - rects[i].y0) / r.interval_v));
      for (const rpfw::Frame& f : r.frames)
        if (X >= 0 && Y >= 0 && f.row == Y / 1536 && f.col == X / 1536) {
          *value = rpfw::pixel(rpfw::placed(r, f), Y % 1536, X % 1536);
          return static_cast<int>(i);
        }
    }
    return kNoFrame;
  };
  placement::Check how;
  how.pixel_x = r0.interval_h;
  how.pixel_y = r0.interval_v;
  how.position = [&](int col, int row, double* x, double* y) {
    *x = (box[0] + col + 0.5) * dx;
    *y = (box[2] + row + 0.5) * dx;
  };
  how.expected = [&](int, double x, double y, double* value) {
    return source(x, y, value) != kEdge;
  };
  for (int row = 0; row < result.height; ++row)
    for (int col = 0; col < result.width; ++col) {
      double x, y, value;
      how.position(col, row, &x, &y);
      const int i = source(x, y, &value);
      if (i >= 0) ++tally->from[i];
      tally->empty += i == kNoFrame;
      tally->outside += i == kOutside;
      tally->edge += i == kEdge;
    }
  return placement::check(result, how);
}

TEST_F(RpfImport, PolarZonesNineAndJ) {
  const PolarRect north = polar_rect('9'), south = polar_rect('J');
  rpfw::Toc toc;
  toc.rects = {north.rect, south.rect};
  const std::string d = disc("polar", toc);
  const struct {
    const char* name;
    const PolarRect& rect;
    PolarArea area;
  } cases[] = {{"zone 9 zoom 0.5", north, {86.5, 90, -180, 180, 0.5}},
               {"zone 9 zoom 1.37 sector", north, {87, 89.5, -60, 100, 1.37}},
               {"zone J zoom 1", south, {-90, -87.5, -180, 180, 1}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const PolarArea& a = k.area;
    ASSERT_EQ(0, run("-datt CADRG " + gez(a.south, a.north, a.west, a.east, a.zoom) +
                     " -outt 5 -o out.tif -cd " + d))
        << out;
    placement::Raster result;
    std::string error;
    if (!placement::read_raster(dir + "/out.tif", &result, &error)) GTEST_SKIP() << error;
    PolarTally tally;
    const placement::Report report = check_polar(result, {k.rect}, a, &tally);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_GT(report.compared, static_cast<long>(result.width) * result.height / 2);
  }
  // A centre point is refused in a polar zone, before any disc is asked for.
  EXPECT_EQ(1, run("-datt CADRG -extt 1 -parm 85 10 1 10 10 -outt 5 -o cp.tif"));
  EXPECT_TRUE(has("Polar CADRG and Center Point not valid")) << out;
}

// Areas over two rectangles of a polar zone, in one table of contents or
// on two discs: each rectangle's frames lie in its own polar plane, placed
// in the output's by the offset between the two north-west corners. And
// areas reaching beyond -180 or 180 degrees: the meridians west of -180 are
// those east of 180 (and the other way round), inside the area and in its
// box (a west of -300 reaches the meridian of 90 degrees).
TEST_F(RpfImport, PolarAreasOverTwoRectanglesAndBeyond180) {
  const struct {
    const char* name;
    char zone;
    int fx0, fy0, fx1, fy1, rows, cols;  // the rectangles' places and frames (fx1 99: one)
    bool two_discs;                      // one rectangle per disc
    bool first_holds;                    // the first rectangle holds part of the area
    PolarArea area;
  } cases[] = {
      {"zone 9 one table, across both",
       '9',
       -1,
       1,
       0,
       1,
       1,
       1,
       false,
       true,
       {80.3, 80.7, -1, 1, 1}},
      {"zone J one table, in the second",
       'J',
       -1,
       -2,
       0,
       -2,
       1,
       1,
       false,
       false,
       {-80.7, -80.3, 0.2, 1.5, 1}},
      {"zone 9 two discs", '9', -1, -1, -1, 0, 1, 2, true, true, {89.0, 89.4, 80, 100, 0.7}},
      {"zone J two discs", 'J', -1, -1, -1, 0, 1, 2, true, true, {-89.4, -89.0, 80, 100, 1.3}},
      {"zone 9 west -210", '9', -1, -1, 99, 0, 2, 2, false, true, {89.3, 89.7, -210, -150, 1}},
      {"zone J west -210", 'J', -1, -1, 99, 0, 2, 2, false, true, {-89.7, -89.3, -210, -150, 1}},
      {"zone 9 west -300", '9', -1, -1, 99, 0, 2, 2, false, true, {89.3, 89.7, -300, -200, 1}},
      {"zone J east 300", 'J', -1, -1, 99, 0, 2, 2, false, true, {-89.7, -89.3, 150, 300, 0.8}},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string tag = std::to_string(n++);
    std::vector<PolarRect> rects = {polar_rect(k.zone, k.fx0, k.fy0, k.rows, k.cols, "./CADRG/A/")};
    if (k.fx1 != 99)
      rects.push_back(polar_rect(k.zone, k.fx1, k.fy1, k.rows, k.cols, "./CADRG/B/"));
    std::string cd;
    if (k.two_discs) {
      for (const PolarRect& r : rects) {
        rpfw::Toc toc;
        toc.rects = {r.rect};
        cd += " -cd " + disc("polar" + tag + r.rect.path.substr(8, 1), toc);
      }
    } else {
      rpfw::Toc toc;
      for (const PolarRect& r : rects) toc.rects.push_back(r.rect);
      cd = " -cd " + disc("polar" + tag, toc);
    }
    const PolarArea& a = k.area;
    ASSERT_EQ(0, run("-datt CADRG " + gez(a.south, a.north, a.west, a.east, a.zoom) +
                     " -outt 5 -o out.tif" + cd))
        << out;
    // Every pixel of the area has data.
    EXPECT_FALSE(has("No data for")) << out;
    EXPECT_EQ(has("Not all corners"), k.two_discs) << out;
    placement::Raster result;
    std::string error;
    if (!placement::read_raster(dir + "/out.tif", &result, &error)) GTEST_SKIP() << error;
    PolarTally tally;
    const placement::Report report = check_polar(result, rects, a, &tally);
    EXPECT_TRUE(report.ok()) << report.describe();
    EXPECT_EQ(tally.empty, 0);
    EXPECT_EQ(tally.from[0] > 1000, k.first_holds);
    if (rects.size() > 1) {
      EXPECT_GT(tally.from[1], 1000);
    }
  }
}

// ---------------------------------------------------------------------------
// The date line, two discs, a non-geographic series.

// Expected palette colour at (lat, lon) from frame `frames[k]` of `r`, or
// false outside it.
bool colour_at(const rpfw::Rect& r, double lat, double lon, std::array<uint8_t, 3>* colour,
               int table = 0) {
  const int gx = static_cast<int>(std::floor((lon - r.nw_lon) / r.interval_h));
  const int gy = static_cast<int>(std::floor((r.nw_lat - lat) / r.interval_v));
  if (gx < 0 || gy < 0 || gx >= r.frames_h * 1536 || gy >= r.frames_v * 1536) return false;
  for (const rpfw::Frame& f0 : r.frames)
    if (f0.row == gy / 1536 && f0.col == gx / 1536) {
      const rpfw::Frame f = rpfw::placed(r, f0);
      *colour = rpfw::colour_table(f, table)[rpfw::pixel(f, gy % 1536, gx % 1536)];
      return true;
    }
  return false;
}

// Counts PNM pixels of a grid (outer north-west corner w, n, spacing dx,
// dy) whose colour is not what `expect` gives at their centre.
long wrong_pixels(const arcimp::Pnm& img, double w, double n, double dx, double dy,
                  const std::function<bool(double, double, std::array<uint8_t, 3>*)>& expect) {
  long wrong = 0;
  for (int t = 0; t < img.height; ++t)
    for (int c = 0; c < img.width; ++c) {
      std::array<uint8_t, 3> colour;
      if (!expect(n - (t + 0.5) * dy, w + (c + 0.5) * dx, &colour)) continue;
      const uint8_t* got = img.at(c, t);
      wrong += got[0] != colour[0] || got[1] != colour[1] || got[2] != colour[2];
    }
  return wrong;
}

// An area from 179.6 to 180.4 degrees: the frame west of the date line and
// the one east of it (stored at -180) raised by 360 degrees.
TEST_F(RpfImport, AreaAcrossTheDateLine) {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  rpfw::Rect west = toc.rects[0], east = toc.rects[0];
  west.nw_lon = 180 - 1536 * west.interval_h;
  west.path = "./CADRG/W/";
  east.nw_lon = -180;
  east.path = "./CADRG/E/";
  east.frames[0].colour_rotation = 5;  // another table: its colours tell the frames apart
  toc.rects = {west, east};
  const std::string d = disc("dateline", toc);
  const int cols = 157, rows = 41;
  const double w = 179.6, e = 180.4, s = 39.1, n = 39.2;
  ASSERT_EQ(0, run("-datt CADRG -extt 3 -parm " + num(s) + " " + num(n) + " " + num(w) + " " +
                   num(e) + " " + std::to_string(cols) + " " + std::to_string(rows) +
                   " -outt 7 -o out.pnm -cd " + d))
      << out;
  EXPECT_FALSE(has("Not all corners")) << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  long seen_east = 0;
  const long wrong = wrong_pixels(img, w, n, (e - w) / (cols - 1), (n - s) / (rows - 1),
                                  [&](double lat, double lon, std::array<uint8_t, 3>* c) {
                                    if (lon < 180) return colour_at(west, lat, lon, c);
                                    ++seen_east;
                                    return colour_at(east, lat, lon - 360, c);
                                  });
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(seen_east, 0);
}

// An area half on one disc: the corner map names the missing corners and
// the next disc fills only the pixels still empty (its frames of the
// northern row, in other colours, change nothing). A next disc without the
// area keeps what the first gave.
TEST_F(RpfImport, AreaAcrossTwoDiscs) {
  rpfw::Toc first = rpfw::sample_toc(rpfw::Product::CADRG, 2, 1);
  first.rects[0].frames.pop_back();  // the northern frame only
  rpfw::Toc second = rpfw::sample_toc(rpfw::Product::CADRG, 2, 1);
  for (rpfw::Frame& f : second.rects[0].frames) f.colour_rotation = 11;
  rpfw::Toc elsewhere = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  elsewhere.rects[0].nw_lat = 10;
  const std::string d1 = disc("disc1", first), d2 = disc("disc2", second),
                    d3 = disc("disc3", elsewhere);
  const rpfw::Rect& r = second.rects[0];
  const double lat = r.nw_lat - 1536 * r.interval_v, lon = r.nw_lon + 700 * r.interval_h;
  const int cols = 90, rows = 120;
  const double dx = r.interval_h, dy = r.interval_v;
  const double w = lon, n = lat + 60 * dy;
  const std::string parm = "-datt CADRG -extt 3 -parm " + num(n - (rows - 1) * dy) + " " + num(n) +
                           " " + num(w) + " " + num(w + (cols - 1) * dx) + " " +
                           std::to_string(cols) + " " + std::to_string(rows) +
                           " -outt 7 -o out.pnm";
  ASSERT_EQ(0, run(parm + " -cd " + d1 + " -cd " + d2)) << out;
  EXPECT_TRUE(has("Not all corners have been found\nX X  X = data, O = no data\nO O")) << out;
  EXPECT_FALSE(has("No data for")) << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  const rpfw::Rect& north_only = first.rects[0];
  EXPECT_EQ(0,
            wrong_pixels(img, w, n, dx, dy, [&](double la, double lo, std::array<uint8_t, 3>* c) {
              return la > lat ? colour_at(north_only, la, lo, c) : colour_at(r, la, lo, c);
            }));

  // The next disc does not hold the area: the first disc's pixels are saved.
  ASSERT_EQ(0, run(parm + " -cd " + d1 + " -cd " + d3)) << out;
  EXPECT_TRUE(has("Area does not fall within this CDROM")) << out;
  const auto first_table = rpfw::colour_table(rpfw::placed(north_only, north_only.frames[0]), 0);
  EXPECT_TRUE(has("No data for 5400 of the 10800 samples of the area: they hold " +
                  std::to_string(darkest(first_table))))
      << out;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  EXPECT_EQ(0,
            wrong_pixels(img, w, n, dx, dy, [&](double la, double lo, std::array<uint8_t, 3>* c) {
              if (la > lat) return colour_at(north_only, la, lo, c);
              // The fill: the first frame's darkest colour.
              const auto t = rpfw::colour_table(rpfw::placed(north_only, north_only.frames[0]), 0);
              *c = t[darkest(t)];
              return true;
            }));
  // The corner map is the note of the next-disc question and is shown once:
  // with the question answered by END_OF_INPUT, and after "No more input
  // names" when the console's "-cd" words have run out.
  const auto reports = [this] {
    int n = 0;
    for (size_t at = out.find("Not all corners"); at != std::string::npos;
         at = out.find("Not all corners", at + 1))
      ++n;
    return n;
  };
  ASSERT_EQ(0, run(parm + " -cd " + d1 + " -cd END_OF_INPUT")) << out;
  EXPECT_EQ(1, reports()) << out;
  ASSERT_EQ(0, run(parm + " -cd " + d1)) << out;
  EXPECT_TRUE(has("No more input names")) << out;
  EXPECT_EQ(1, reports()) << out;
  EXPECT_LT(out.find("No more input names"), out.find("Not all corners")) << out;
}

// A corner of the area is found only when its output pixel received data:
// a frame that reaches the south-west corner but does not store that
// subframe leaves the corner to the next disc, whose frame (in other
// colours) fills the missing subframe's pixels and nothing else.
TEST_F(RpfImport, CornerWithoutDataAsksForTheNextDisc) {
  rpfw::Toc first = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  first.rects[0].frames[0].missing = {{5, 0}};
  rpfw::Toc second = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  second.rects[0].frames[0].colour_rotation = 11;
  const std::string d1 = disc("hole", first), d2 = disc("whole", second);
  const rpfw::Rect& r = first.rects[0];
  // Frame pixels of rows 1200..1399 and columns 100..399: the south-west
  // corner lies in subframe (5, 0), the other corners in stored ones.
  const int i0 = 100, j0 = 1200;
  ASSERT_EQ(0, run("-datt CADRG " + window_parm(r, i0, j0, 300, 200) + " -outt 7 -o out.pnm -cd " +
                   d1 + " -cd " + d2))
      << out;
  EXPECT_TRUE(has("Not all corners have been found\nX X  X = data, O = no data\nO X")) << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  const double w = r.nw_lon + i0 * r.interval_h, n = r.nw_lat - j0 * r.interval_v;
  long from_second = 0;
  EXPECT_EQ(
      0, wrong_pixels(img, w, n, r.interval_h, r.interval_v,
                      [&](double la, double lo, std::array<uint8_t, 3>* c) {
                        const int gx = static_cast<int>(std::floor((lo - r.nw_lon) / r.interval_h)),
                                  gy = static_cast<int>(std::floor((r.nw_lat - la) / r.interval_v));
                        const bool hole = gy / 256 == 5 && gx / 256 == 0;
                        from_second += hole;
                        return colour_at(hole ? second.rects[0] : r, la, lo, c);
                      }));
  EXPECT_EQ(from_second, 156L * 120);  // rows 1280..1399, columns 100..255
}

// Frames at a boundary rectangle's edge reach beyond it; their pixels there
// are not the product's. A disc whose rectangle ends 1000 pixels into its
// second frame column, and a disc whose rectangle starts there (its own
// frames, in other colours): an area across the edge takes its west
// columns from the first disc and its east columns from the second, each
// as GDAL reads that disc's mosaic. With the first disc alone the east
// columns stay fill, count as empty and leave the east corners missing.
TEST_F(RpfImport, FramesBeyondTheRectangleAreNotData) {
  rpfw::Toc west = rpfw::sample_toc(rpfw::Product::CADRG, 1, 2);
  west.rects[0].short_east = 1000;
  const rpfw::Rect& rw = west.rects[0];
  const int edge = 2 * 1536 - 1000;  // the rectangle's east edge, in its pixels
  rpfw::Toc east = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  east.rects[0].nw_lon = rw.nw_lon + edge * rw.interval_h;
  east.rects[0].frames[0].colour_rotation = 11;
  const std::string d1 = disc("west", west), d2 = disc("east", east);
  const int i0 = edge - 172, j0 = 100, cols = 300, rows = 200, inside = 172;
  const std::string parm =
      "-datt CADRG " + window_parm(rw, i0, j0, cols, rows) + " -outt 7 -o out.pnm -cd " + d1;

  ASSERT_EQ(0, run(parm)) << out;
  EXPECT_TRUE(has("Not all corners have been found\nX O  X = data, O = no data\nX O")) << out;
  const auto table = rpfw::colour_table(rpfw::placed(rw, rw.frames[0]), 0);
  EXPECT_TRUE(has("No data for " + std::to_string((cols - inside) * rows) + " of the " +
                  std::to_string(cols * rows) + " samples of the area: they hold " +
                  std::to_string(darkest(table))))
      << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  const double w = rw.nw_lon + i0 * rw.interval_h, n = rw.nw_lat - j0 * rw.interval_v;
  const double east_edge = rw.nw_lon + edge * rw.interval_h;
  EXPECT_EQ(0, wrong_pixels(img, w, n, rw.interval_h, rw.interval_v,
                            [&](double la, double lo, std::array<uint8_t, 3>* c) {
                              if (lo < east_edge) return colour_at(rw, la, lo, c);
                              *c = table[darkest(table)];
                              return true;
                            }));

  ASSERT_EQ(0, run(parm + " -cd " + d2)) << out;
  EXPECT_FALSE(has("No data for")) << out;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  EXPECT_EQ(0, wrong_pixels(img, w, n, rw.interval_h, rw.interval_v,
                            [&](double la, double lo, std::array<uint8_t, 3>* c) {
                              return colour_at(lo < east_edge ? rw : east.rects[0], la, lo, c);
                            }));
  if (!have_gdal()) return;
  // GDAL: the west columns from the first disc's mosaic, the east ones from
  // the second's, by their pixels.
  std::string text;
  const auto srcwin = [&](const std::string& d, int x, int width, const std::string& to) {
    const std::string sub = rpfw::gdal_subdataset(d + "/RPF/A.TOC", "CADRG_");
    EXPECT_FALSE(sub.empty());
    return testutil::run_command(
        "gdal_translate -q -of PNM -expand rgb -srcwin " + std::to_string(x) + " " +
            std::to_string(j0) + " " + std::to_string(width) + " " + std::to_string(rows) + " " +
            testutil::shell_quote(sub) + " " + testutil::shell_quote(dir + "/" + to),
        &text, true);
  };
  ASSERT_EQ(0, srcwin(d1, i0, inside, "g1.ppm")) << text;
  ASSERT_EQ(0, srcwin(d2, 0, cols - inside, "g2.ppm")) << text;
  arcimp::Pnm g1, g2;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/g1.ppm", &g1));
  ASSERT_TRUE(arcimp::read_pnm(dir + "/g2.ppm", &g2));
  long differ = 0;
  for (int t = 0; t < rows; ++t)
    for (int c = 0; c < cols; ++c) {
      const uint8_t* want = c < inside ? g1.at(c, t) : g2.at(c - inside, t);
      differ += !std::equal(want, want + 3, img.at(c, t));
    }
  EXPECT_EQ(0, differ) << "pixels that differ from GDAL's";
}

// Every product stops at its rectangle's south-east corner, 200 pixels (or
// post intervals) short of its frame's edges: a window across that corner
// keeps only the north-west corner and counts the samples beyond the
// rectangle as empty (CDTED: the posts on the rectangle's edges are its
// own).
TEST_F(RpfImport, EveryProductStopsAtItsRectangle) {
  const struct {
    rpfw::Product product;
    const char* word;
    const char* scale;
    int edge;    // frame side in pixels or post intervals
    int inside;  // window columns (rows) within the rectangle
  } cases[] = {{rpfw::Product::CADRG, "CADRG", "1:500K", 1536, 100},
               {rpfw::Product::CIB, "CIB", "10M", 1536, 100},
               {rpfw::Product::RDTED, "CADRG", "DTED1", 1536, 100},
               {rpfw::Product::CDTED, "CIB", "DTED1", 1200, 101}};
  for (const auto& k : cases) {
    rpfw::Toc toc = rpfw::sample_toc(k.product, 1, 1);
    toc.rects[0].short_east = toc.rects[0].short_south = 200;
    for (rpfw::Frame& f : toc.rects[0].frames) f.cdted_formula = true;
    SCOPED_TRACE(k.scale + std::to_string(k.edge));
    const std::string d =
        disc(std::string("short") + std::to_string(static_cast<int>(k.product)), toc);
    const int i0 = k.edge - 300, size = 201;
    ASSERT_EQ(0,
              run(std::string("-datt ") + k.word + " -rpfScale " + k.scale + " " +
                  window_parm(toc.rects[0], i0, i0, size, size) + " -outt 5 -o out.tif -cd " + d))
        << out;
    EXPECT_TRUE(has("Not all corners have been found\nX O  X = data, O = no data\nO O")) << out;
    EXPECT_TRUE(has("No data for " + std::to_string(size * size - k.inside * k.inside) +
                    " of the " + std::to_string(size * size) + " samples"))
        << out;
  }
}

// Output pixels whose centres lie exactly on an edge of the boundary
// rectangle take the pixel inside it, at all four edges: a grid of two
// frame pixels a step puts every centre on a frame pixel's edge, the
// rectangle (short of its frame by 200 pixels east and south) between
// centres 20 and 688 both ways. Every pixel is GDAL's pixel at its centre
// (either pixel at a tie inside the rectangle, the inside one on its edge),
// fill beyond the rectangle, and the note counts exactly the pixels whose
// centres lie beyond it.
TEST_F(RpfImport, CentresOnTheRectangleEdgeTakeThePixelInside) {
  const struct {
    Product product;
    rpfw::Product writer;
    const char* subdataset;
  } cases[] = {{kCadrg, rpfw::Product::CADRG, "CADRG_"}, {kCib, rpfw::Product::CIB, "CIB_"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.product.word);
    rpfw::Toc toc = rpfw::sample_toc(k.writer, 1, 1);
    toc.rects[0].short_east = toc.rects[0].short_south = 200;
    const rpfw::Rect& r = toc.rects[0];
    const std::string d = disc(std::string("edges_") + k.product.word, toc);
    const int edge = 1536 - 200;  // pixels of the rectangle each way
    // Centre c lies on the edge between frame pixels i0 + 2c and i0 + 2c + 1.
    const int i0 = -41, size = 710;
    const double w = r.nw_lon + i0 * r.interval_h, n = r.nw_lat - i0 * r.interval_v;
    const std::string parm = "-extt 3 -parm " + num(n - (size - 1) * 2 * r.interval_v) + " " +
                             num(n) + " " + num(w) + " " + num(w + (size - 1) * 2 * r.interval_h) +
                             " " + std::to_string(size) + " " + std::to_string(size);
    ASSERT_EQ(0, run(std::string("-datt ") + k.product.word + " -rpfScale " + k.product.scale +
                     " " + parm + " -outt 7 -o out.pnm -cd " + d))
        << out;
    // The frame pixels a centre may take, along one axis: either pixel of
    // the edge it lies on that is inside the rectangle.
    auto candidates = [](int c) {
      std::vector<int> inside;
      for (int p : {i0 + 2 * c, i0 + 2 * c + 1})
        if (p >= 0 && p < edge) inside.push_back(p);
      return inside;
    };
    long data = 0;
    for (int c = 0; c < size; ++c) data += !candidates(c).empty();
    data *= data;
    EXPECT_TRUE(has("No data for " + std::to_string(size * size - data) + " of the " +
                    std::to_string(size * size) + " samples"))
        << out;
    if (!have_gdal()) continue;
    std::string text;
    ASSERT_EQ(0, testutil::run_command("gdal_translate -q -of PNM -expand rgb " +
                                           testutil::shell_quote(rpfw::gdal_subdataset(
                                               d + "/RPF/A.TOC", k.subdataset)) +
                                           " " + testutil::shell_quote(dir + "/gdal.ppm"),
                                       &text, true))
        << text;
    arcimp::Pnm img, src;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    ASSERT_TRUE(arcimp::read_pnm(dir + "/gdal.ppm", &src));
    ASSERT_EQ(img.channels, 3);
    ASSERT_EQ(src.channels, 3);
    const auto table = rpfw::colour_table(rpfw::placed(r, r.frames[0]), 0);
    const std::array<uint8_t, 3> fill =
        table[k.writer == rpfw::Product::CADRG ? darkest(table) : 0];
    long wrong = 0;
    for (int t = 0; t < size; ++t)
      for (int c = 0; c < size; ++c) {
        const uint8_t* got = img.at(c, t);
        bool ok = false;
        const std::vector<int> xs = candidates(c), ys = candidates(t);
        if (xs.empty() || ys.empty()) ok = std::equal(fill.begin(), fill.end(), got);
        for (int y : ys)
          for (int x : xs) ok = ok || std::equal(got, got + 3, src.at(x, y));
        wrong += !ok;
      }
    EXPECT_EQ(0, wrong) << "pixels that are not GDAL's inside the rectangle, or not fill beyond it";
  }
}

// RDTED samples on the rectangle's east or south edge, half a post beyond
// its last post, take that last post in whichever frame column or row the
// edge falls: rectangles of 1 x 2, 1 x 3 and 2 x 1 frames that stop short
// of their last frames. A frame after the first places its posts from its
// own corner, which rounds apart from the rectangle's. Each window's first
// column and last row (placed exactly by the request's west and south)
// lie on the edges or within 1e-6 post of them; its second column lies
// beyond the east edge and stays empty, its first row 1.25 posts north of
// the last row takes the post before the last.
TEST_F(RpfImport, RdtedSamplesOnTheEastAndSouthEdgesTakeTheLastPost) {
  const struct {
    int frames_v, frames_h, short_east, short_south;
  } discs[] = {{1, 2, 100, 100}, {1, 3, 300, 100}, {2, 1, 100, 80}};
  for (const auto& k : discs) {
    rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::RDTED, k.frames_v, k.frames_h);
    rpfw::Rect& r = toc.rects[0];
    r.short_east = k.short_east;
    r.short_south = k.short_south;
    const std::string name =
        "rdted_edges_" + std::to_string(k.frames_v) + "x" + std::to_string(k.frames_h);
    SCOPED_TRACE(name);
    const std::string d = disc(name, toc);
    // The rectangle's last post column and row.
    const int last_x = k.frames_h * 1536 - k.short_east - 1,
              last_y = k.frames_v * 1536 - k.short_south - 1;
    rpfw::Frame origin = rpfw::placed(r, r.frames[0]);
    origin.row = origin.col = 0;
    for (double off : {-9e-7, -1e-7, 0.0, 1e-7, 9e-7}) {
      SCOPED_TRACE("offset " + num(off));
      const double u = last_x + 0.5 + off, v = last_y + 0.5 + off;
      const double w = r.nw_lon + u * r.interval_h, s = r.nw_lat - v * r.interval_v;
      const auto exact = gdal_oracle::number;  // round trip: the very double
      const std::string parm = "-extt 3 -parm " + exact(s) + " " + exact(s + 1.25 * r.interval_v) +
                               " " + exact(w) + " " + exact(w + 1.25 * r.interval_h) + " 2 2";
      ASSERT_EQ(0, run("-datt CADRG -rpfScale DTED1 " + parm + " -outt 5 -o edge.tif -cd " + d))
          << out;
      EXPECT_TRUE(has("No data for 2 of the 4 samples")) << out;
      placement::Raster got;
      std::string error;
      if (!placement::read_raster(dir + "/edge.tif", &got, &error)) GTEST_SKIP() << error;
      ASSERT_EQ(2, got.width);
      ASSERT_EQ(2, got.height);
      EXPECT_EQ(got.at(0, 0, 1), rpfw::elevation(origin, last_y, last_x));
      EXPECT_EQ(got.at(0, 0, 0), rpfw::elevation(origin, last_y - 1, last_x));
      EXPECT_EQ(got.at(0, 1, 0), -32767);
      EXPECT_EQ(got.at(0, 1, 1), -32767);
    }
  }
}

// A post of -32767 is the product's void, no data wherever a frame gives
// it: an area of nothing but voids fails as a DTED import of voids does
// (exit 1, no file); an area half on voids counts them as empty and leaves
// the corners on them missing; a later disc fills the voids and nothing
// else (its frame is void where the first one has data).
TEST_F(RpfImport, VoidElevationsAreNoData) {
  const struct {
    rpfw::Product product;
    const char* word;
  } cases[] = {{rpfw::Product::RDTED, "CADRG"}, {rpfw::Product::CDTED, "CIB"}};
  for (const auto& k : cases) {
    const bool cdted = k.product == rpfw::Product::CDTED;
    SCOPED_TRACE(cdted ? "CDTED" : "RDTED");
    rpfw::Toc first = rpfw::sample_toc(k.product, 1, 1);
    first.rects[0].frames[0].cdted_formula = true;
    rpfw::Toc second = first;
    // Posts of rows 20..119: columns 20..119 void on the first disc,
    // columns 120..219 on the second.
    first.rects[0].frames[0].voids = {{20, 20, 100, 100}};
    second.rects[0].frames[0].voids = {{20, 120, 100, 100}};
    const std::string name = cdted ? "cdted" : "rdted";
    const std::string d1 = disc(name + "-void1", first), d2 = disc(name + "-void2", second);
    const rpfw::Rect& r = first.rects[0];
    const std::string parm = std::string("-datt ") + k.word + " -rpfScale DTED1 ";

    ASSERT_EQ(1, run(parm + window_parm(r, 50, 50, 10, 10) + " -outt 5 -o all.tif -cd " + d1))
        << out;
    EXPECT_TRUE(has("No pixel of the area could be read from the product.")) << out;
    EXPECT_FALSE(testutil::file_exists(dir + "/all.tif"));

    // Posts of columns 114..123 and rows 20..29: the western 6 columns void.
    const int i0 = 114, j0 = 20;
    const std::string half = parm + window_parm(r, i0, j0, 10, 10) + " -outt 5 -o half.tif -cd ";
    const auto check = [&](const rpfw::Frame& voids) {
      placement::Raster got;
      std::string error;
      if (!placement::read_raster(dir + "/half.tif", &got, &error)) return;  // no GDAL
      ASSERT_EQ(10, got.width);
      ASSERT_EQ(10, got.height);
      const rpfw::Frame f = rpfw::placed(r, voids);
      long wrong = 0;
      for (int t = 0; t < 10; ++t)
        for (int c = 0; c < 10; ++c)
          wrong += got.at(0, c, t) != (cdted ? rpfw::cdted_elevation(f, j0 + t, i0 + c)
                                             : rpfw::elevation(f, j0 + t, i0 + c));
      EXPECT_EQ(0, wrong);
    };
    ASSERT_EQ(0, run(half + d1)) << out;
    EXPECT_TRUE(has("Not all corners have been found\nO X  X = data, O = no data\nO X")) << out;
    EXPECT_TRUE(has("No data for 60 of the 100 samples of the area: they hold -32767")) << out;
    check(first.rects[0].frames[0]);

    ASSERT_EQ(0, run(half + d1 + " -cd " + d2)) << out;
    EXPECT_FALSE(has("No data for")) << out;
    rpfw::Frame whole = first.rects[0].frames[0];
    whole.voids.clear();
    check(whole);
  }
}

// A non-geographic image set (an overview of 1 x 2 frames without coverage
// sections) is imported whole, in frame pixels.
TEST_F(RpfImport, NonGeographicSetWhole) {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 2);
  rpfw::Rect& r = toc.rects[0];
  r.non_geo = true;
  r.scale = "OVERVIEW";
  r.path = "./OVERVIEW/";
  for (rpfw::Frame& f : r.frames) f.coverage = false;
  const std::string d = disc("overview", toc);
  ASSERT_EQ(0, run("-datt CADRG -extt 2 -parm 10 11 10 11 1 -outt 7 -o out.pnm -cd " + d)) << out;
  EXPECT_TRUE(has("will be 3072 1536")) << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  ASSERT_EQ(img.width, 3072);
  ASSERT_EQ(img.height, 1536);
  long wrong = 0;
  for (int t = 0; t < 1536; t += 7)
    for (int c = 0; c < 3072; c += 3) {
      const rpfw::Frame f = rpfw::placed(r, r.frames[c / 1536]);
      const auto colour = rpfw::colour_table(f, 0)[rpfw::pixel(f, t, c % 1536)];
      const uint8_t* got = img.at(c, t);
      wrong += got[0] != colour[0] || got[1] != colour[1] || got[2] != colour[2];
    }
  EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------
// Refusals and damaged discs: a message and a failed or honest partial
// result, never a crash.

TEST_F(RpfImport, RefusalsAndFailures) {
  const std::string d = disc("plain", rpfw::sample_toc(rpfw::Product::CADRG, 1, 1));
  const std::string area = "-extt 2 -parm 39.5 39.7 -99.7 -99.5 1";
  const struct {
    const char* name;
    std::string args;
    const char* message;
  } cases[] = {
      {"size limit", "-datt CADRG " + area + " -govsize 1000 -outt 7 -o a.pnm -cd " + d,
       "RPF Import Exceeded Output File Limit"},
      {"one row", "-datt CADRG -extt 2 -parm 39.5 39.5001 -99.7 -99.5 1 -outt 7 -o a.pnm -cd " + d,
       "Invalid output size"},
      {"elsewhere", "-datt CADRG -extt 2 -parm 35.5 35.7 0.1 0.3 1 -outt 7 -o a.pnm -cd " + d,
       "Area does not fall within this CDROM"},
      // A device that takes no byte: the save fails after the import.
      {"failed save", "-datt CADRG " + area + " -outt 7 -o /dev/full -cd " + d, "Failed to save image."},
      {"no disc", "-datt CADRG " + area + " -outt 7 -o a.pnm -cd " + dir + "/nothing", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(1, run(k.args)) << out;
    EXPECT_TRUE(has(k.message)) << out;
  }
}

// CADRG and CIB share one import: the series chosen decides the product,
// whichever word is given. A table of the other image product only is read
// as that product, with one note saying so, into the file its own word
// writes; a disc holding both is read through either word, and a disc of
// elevation frames only through either word too (both words import CDTED
// and RDTED).
TEST_F(RpfImport, DiscOfTheOtherImageProduct) {
  const std::string area = " -extt 2 -parm 39.5 39.7 -99.7 -99.5 1 -outt 7 -o ";
  for (rpfw::Product product : {rpfw::Product::CADRG, rpfw::Product::CIB}) {
    const bool cib = product == rpfw::Product::CIB;
    SCOPED_TRACE(cib ? "CIB disc" : "CADRG disc");
    const std::string d = disc(cib ? "cib" : "cadrg", rpfw::sample_toc(product, 1, 1));
    const std::string held = cib ? "CIB" : "CADRG", other = cib ? "CADRG" : "CIB";
    ASSERT_EQ(0, run("-datt " + held + area + "own.pnm -cd " + d)) << out;
    EXPECT_FALSE(has("The disc holds")) << out;
    ASSERT_EQ(0, run("-datt " + other + area + "other.pnm -cd " + d)) << out;
    const std::string note = "\nThe disc holds " + held + ": it is read as " + held + ".\n";
    EXPECT_TRUE(has(note)) << out;
    EXPECT_EQ(out.find("The disc holds"), out.rfind("The disc holds")) << out;
    const std::string own = testutil::read_file(dir + "/own.pnm");
    EXPECT_FALSE(own.empty());
    EXPECT_TRUE(own == testutil::read_file(dir + "/other.pnm"));
    std::remove((dir + "/own.pnm").c_str());
    std::remove((dir + "/other.pnm").c_str());
  }

  rpfw::Toc both = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  both.rects.push_back(rpfw::sample_toc(rpfw::Product::CIB, 1, 1).rects[0]);
  const std::string d = disc("both", both);
  for (const char* word : {"CADRG", "CIB"}) {
    SCOPED_TRACE(word);
    ASSERT_EQ(0, run(std::string("-datt ") + word + " -rpfScale 10M" + area + "a.pnm -cd " + d))
        << out;
    std::remove((dir + "/a.pnm").c_str());
  }
  rpfw::Toc elevations = rpfw::sample_toc(rpfw::Product::CDTED, 1, 1);
  elevations.rects[0].frames[0].cdted_formula = true;
  const std::string e = disc("cdted", elevations);
  for (const char* word : {"CADRG", "CIB"}) {
    SCOPED_TRACE(word);
    ASSERT_EQ(0, run(std::string("-datt ") + word +
                     " -extt 2 -parm 39.5 39.7 -99.7 -99.5 1 -outt 5 -o e.tif -cd " + e))
        << out;
    EXPECT_TRUE(testutil::file_exists(dir + "/e.tif"));
    std::remove((dir + "/e.tif").c_str());
  }
}

// Damaged frames: the frame is named and skipped (or the rest of it), the
// other frames are imported; with no frame left the import fails.
TEST_F(RpfImport, DamagedFrames) {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 2);
  const std::string d = disc("damaged", toc);
  const rpfw::Rect& r = toc.rects[0];
  const std::string frames = rpftest::frame_dir(d, r);
  const std::string f0 = frames + rpfw::frame_name(r, r.frames[0]),
                    f1 = frames + rpfw::frame_name(r, r.frames[1]);
  // Frame 1 cut in the middle of its subframes, frame 0 with a subframe
  // offset far past its end.
  std::vector<uint8_t> b1 = testutil::read_bytes(f1);
  b1.resize(b1.size() - 20 * 6144);
  ASSERT_TRUE(rpfw::write_file(f1, b1));
  rpfw::Frame masked = rpfw::placed(r, r.frames[0]);
  masked.mask = true;
  rpfw::Layout layout;
  std::vector<uint8_t> b0 = rpfw::frame_bytes(masked, &layout);
  const uint32_t mask = layout.component.at(138) + 6 + 4 * 29;  // subframe (4, 5)
  b0[mask] = 0x7F;
  ASSERT_TRUE(rpfw::write_file(f0, b0));
  // Rows 1000..1273 (subframe rows 3 and 4) of both frames.
  const double lat = r.nw_lat - 1000 * r.interval_v, lon = r.nw_lon + 1000 * r.interval_h;
  const std::string parm = "-datt CADRG -extt 2 -parm " + num(lat - 0.5) + " " + num(lat) + " " +
                           num(lon) + " " + num(lon + 1.2) + " 0.5 -outt 7 -o out.pnm -cd " + d;
  ASSERT_EQ(0, run(parm)) << out;
  EXPECT_TRUE(has("Skipping the rest of frame file " + f1)) << out;
  EXPECT_TRUE(has("Skipping the rest of frame file " + f0)) << out;

  // No frame readable at all: the import fails.
  ASSERT_TRUE(rpfw::write_file(f0, std::vector<uint8_t>(b0.begin(), b0.begin() + 500)));
  ASSERT_TRUE(rpfw::write_file(f1, std::vector<uint8_t>(b1.begin(), b1.begin() + 500)));
  EXPECT_EQ(1, run(parm)) << out;
  EXPECT_TRUE(has("Skipping frame file " + f0)) << out;
  EXPECT_TRUE(has("No frame of the series holds data of the area")) << out;
}

// A frame file that the table of contents names but the disc lacks: the
// frame is named and skipped, the others are imported, and a note counts
// the samples of the area left as fill (polar: of those inside the area).
TEST_F(RpfImport, MissingFrameFileIsNamedAndItsSamplesCounted) {
  const auto remove_frame = [](const std::string& d, const rpfw::Rect& r, int k) {
    const std::string path = rpftest::frame_dir(d, r) + rpfw::frame_name(r, r.frames[k]);
    EXPECT_EQ(0, std::remove(path.c_str())) << path;
    return path;
  };
  {
    SCOPED_TRACE("CADRG");
    const rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 2);
    const std::string d = disc("missing_cadrg", toc);
    const rpfw::Rect& r = toc.rects[0];
    const std::string gone = remove_frame(d, r, 1);
    // Frame pixels 1400..1699 of rows 100..299: 164 columns lie in the
    // missing frame.
    const int i0 = 1400, j0 = 100;
    ASSERT_EQ(
        0, run("-datt CADRG " + window_parm(r, i0, j0, 300, 200) + " -outt 7 -o out.pnm -cd " + d))
        << out;
    EXPECT_TRUE(has("Skipping frame file " + gone)) << out;
    const auto table = rpfw::colour_table(rpfw::placed(r, r.frames[0]), 0);
    const int fill = darkest(table);
    EXPECT_TRUE(has("No data for 32800 of the 60000 samples of the area: they hold " +
                    std::to_string(fill)))
        << out;
    rpfw::Rect west = r;
    west.frames.pop_back();
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    EXPECT_EQ(0, wrong_pixels(img, r.nw_lon + i0 * r.interval_h, r.nw_lat - j0 * r.interval_v,
                              r.interval_h, r.interval_v,
                              [&](double la, double lo, std::array<uint8_t, 3>* c) {
                                if (!colour_at(west, la, lo, c)) *c = table[fill];
                                return true;
                              }));
  }
  {
    SCOPED_TRACE("CDTED");
    rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CDTED, 1, 2);
    for (rpfw::Frame& f : toc.rects[0].frames) f.cdted_formula = true;
    const std::string d = disc("missing_cdted", toc);
    const rpfw::Rect& r = toc.rects[0];
    const std::string gone = remove_frame(d, r, 1);
    // Posts 1100..1300 of rows 100..149: the posts from 1201 on lie in the
    // missing frame only.
    const double w = r.nw_lon + 1100 * r.interval_h, n = r.nw_lat - 100 * r.interval_v;
    ASSERT_EQ(
        0, run("-datt CADRG -extt 3 -parm " + num(n - 49 * r.interval_v) + " " + num(n) + " " +
               num(w) + " " + num(w + 200 * r.interval_h) + " 201 50 -outt 5 -o out.tif -cd " + d))
        << out;
    EXPECT_TRUE(has("Skipping frame file " + gone)) << out;
    EXPECT_TRUE(has("No data for 5000 of the 10050 samples of the area: they hold -32767")) << out;
  }
  {
    SCOPED_TRACE("polar");
    const PolarRect north = polar_rect('9');
    rpfw::Toc toc;
    toc.rects = {north.rect};
    const std::string d = disc("missing_polar", toc);
    const std::string gone = remove_frame(d, north.rect, 3);
    const PolarArea a{87, 89.5, -60, 100, 1};
    ASSERT_EQ(0, run("-datt CADRG " + gez(a.south, a.north, a.west, a.east, a.zoom) +
                     " -outt 5 -o out.tif -cd " + d))
        << out;
    EXPECT_TRUE(has("Skipping frame file " + gone)) << out;
    placement::Raster result;
    std::string error;
    if (!placement::read_raster(dir + "/out.tif", &result, &error)) GTEST_SKIP() << error;
    PolarRect held = north;
    held.rect.frames.pop_back();
    PolarTally tally;
    const placement::Report report = check_polar(result, {held}, a, &tally);
    EXPECT_TRUE(report.ok()) << report.describe();
    ASSERT_EQ(tally.edge, 0);
    ASSERT_GT(tally.empty, 1000);
    const auto table = rpfw::colour_table(rpfw::placed(north.rect, north.rect.frames[0]), 0);
    EXPECT_TRUE(has("No data for " + std::to_string(tally.empty) + " of the " +
                    std::to_string(tally.from[0] + tally.empty) +
                    " samples of the area: they hold " + std::to_string(darkest(table))))
        << out;
  }
}

// Progress and cancel within a frame: a frame at a high zoom fills many
// output rows, and the report moves (and a cancel is honoured) row by row,
// not only between frames or subframes.
TEST_F(RpfImport, ProgressMovesWithinAFrame) {
  const rpfw::Toc cadrg = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  rpfw::Toc cdted = rpfw::sample_toc(rpfw::Product::CDTED, 1, 1);
  cdted.rects[0].frames[0].cdted_formula = true;
  const rpfw::Rect &r = cadrg.rects[0], &e = cdted.rects[0];
  const struct {
    const char* name;
    const rpfw::Toc& toc;
    std::string area;
  } cases[] = {
      // Frame pixels 10..209 of rows 10..209, one subframe, at zoom 4.
      {"CADRG subframe at zoom 4", cadrg,
       gez(r.nw_lat - 209.5 * r.interval_v, r.nw_lat - 10.5 * r.interval_v,
           r.nw_lon + 10.5 * r.interval_h, r.nw_lon + 209.5 * r.interval_h, 4)},
      // 600 x 600 posts of one frame at zoom 1.
      {"CDTED frame", cdted,
       gez(e.nw_lat - 0.6, e.nw_lat - 0.1, e.nw_lon + 0.1, e.nw_lon + 0.6, 1)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string d = disc(std::string("progress_") + k.name[1], k.toc);
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir, "-intt 1 -datt CADRG " + k.area + " -outt 5 -o out.tif -cd " + d, &out))
        << out;
    int reports = 0;
    for (size_t at = out.find("Percent Complete"); at != std::string::npos;
         at = out.find("Percent Complete", at + 1))
      ++reports;
    EXPECT_GT(reports, 50) << out;
  }
}

// A cancel during the pass that marks the pixels of a polar area stops the
// import before any frame is read (here: before their absence is noted).
TEST(RpfImportMain, CancelDuringThePolarPass) {
  const std::string dir = testutil::make_temp_dir("rpfcancel");
  rpfw::Toc toc;
  toc.rects = {polar_rect('9').rect};
  ASSERT_TRUE(rpfw::write_disc(dir + "/d", toc));
  for (const rpfw::Frame& f : toc.rects[0].frames)
    ASSERT_EQ(0, std::remove((rpftest::frame_dir(dir + "/d", toc.rects[0]) +
                              rpfw::frame_name(toc.rects[0], f))
                                 .c_str()));
  arctest::set_cd_list({dir + "/d"});
  import_request rq{};
  rq.extraction = EXTRACT_GEZ;
  rq.south = 87;
  rq.north = 89.5;
  rq.west = -60;
  rq.east = 100;
  rq.zoom = 1;
  rpf_toc t{};
  status_cancel_flag = 1;
  int16_t result = 1;
  const std::string said =
      arctest::capture_stdout([&] { result = rpf_import(&rq, &t, RPF_CADRG); });
  status_cancel_flag = 0;
  EXPECT_EQ(0, result);
  EXPECT_NE(std::string::npos, said.find("Process Canceled")) << said;
  EXPECT_EQ(std::string::npos, said.find("Skipping frame file")) << said;
  EXPECT_EQ(nullptr, rq.image);
}

// CDTED frames that cannot be decoded: an impossible Huffman table, data
// cut short, a declared size other than 1201 x 1201, a rectangle whose zone
// is no longitude factor.
TEST_F(RpfImport, DamagedElevationFrames) {
  const struct {
    const char* name;
    std::function<void(rpfw::Toc&)> damage;
    const char* message;
  } cases[] = {
      {"over-full table",
       [](rpfw::Toc& t) {
         rpfw::Frame& f = t.rects[0].frames[0];
         f.cdted_counts = std::vector<uint8_t>(16, 0);
         f.cdted_counts[0] = 3;
         f.cdted_values = {0, 1, 2};
         f.cdted_stream = {0x00, 0x11};
       },
       "more codes of 1 bits"},
      {"data cut short",
       [](rpfw::Toc& t) {
         rpfw::Frame& f = t.rects[0].frames[0];
         std::vector<int16_t> posts(rpfw::kCdtedPosts * rpfw::kCdtedPosts, 5);
         const rpfw::CdtedCode code =
             rpfw::cdted_encode(posts, rpfw::kCdtedPosts, rpfw::kCdtedPosts);
         f.cdted_counts = code.counts;
         f.cdted_values = code.values;
         f.cdted_stream.assign(code.stream.begin(), code.stream.begin() + 1000);
       },
       "Coded elevation data ends at row 6"},
      {"zone X",
       [](rpfw::Toc& t) {
         // The grid from a zone-1 rectangle elsewhere; the area's frames in
         // a rectangle of zone X.
         rpfw::Rect far = t.rects[0];
         far.nw_lat = 10;
         far.path = "./CDTED/FAR/";
         t.rects[0].zone = 'X';
         t.rects[0].frames[0].cdted_formula = true;
         t.rects.push_back(far);
       },
       "is no longitude factor"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CDTED, 1, 1);
    k.damage(toc);
    const std::string d = disc(std::string("cdted_") + k.name[0], toc);
    EXPECT_EQ(1,
              run("-datt CADRG -extt 2 -parm 39.5 39.7 -99.7 -99.5 1 -outt 5 -o out.tif -cd " + d))
        << out;
    EXPECT_TRUE(has(k.message)) << out;
    EXPECT_TRUE(has("No frame of the series holds data of the area") || has("not found")) << out;
  }
}

// Elevation rectangles whose north-west longitude reads 500 (a 2-byte
// change of A.TOC): beyond the range of geographic corners, the table makes
// them sets of 1536-pixel frames. Elevation frames hold posts of a
// geographic grid (a CDTED frame 1201 x 1201 whatever its rectangle says),
// which have no place in such a set: the rectangle is skipped with a note
// and nothing is read out of bounds.
TEST_F(RpfImport, ElevationRectangleWithCornersOutOfRange) {
  const struct {
    const char* name;
    rpfw::Product product;
    int rows, cols;
  } cases[] = {
      {"CDTED 2 x 2", rpfw::Product::CDTED, 2, 2},
      {"CDTED 1 x 1", rpfw::Product::CDTED, 1, 1},
      {"RDTED 2 x 2", rpfw::Product::RDTED, 2, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    rpfw::Toc toc = rpfw::sample_toc(k.product, k.rows, k.cols);
    for (rpfw::Frame& f : toc.rects[0].frames) f.cdted_formula = k.product == rpfw::Product::CDTED;
    const std::string d = disc(std::string("lon500_") + k.name[0] + std::to_string(k.rows), toc);
    rpfw::Layout l;
    std::vector<uint8_t> b = rpfw::toc_bytes(toc, &l);
    put_be_f64(&b[l.component.at(149) + 36], 500.0);  // north-west longitude
    ASSERT_TRUE(rpfw::write_file(d + "/RPF/A.TOC", b));
    EXPECT_EQ(1, run("-datt CADRG -rpfScale DTED1 -extt 2 -parm 38.9 39.05 -99.05 -98.9 1 "
                     "-intt 2 -outt 5 -o out.tif -cd " +
                     d))
        << out;
    EXPECT_FALSE(has("Sanitizer") || has("runtime error")) << out;
    EXPECT_TRUE(has("Skipping boundary rectangle 0 (DTED1")) << out;
    EXPECT_TRUE(has("No frame of the series holds data of the area")) << out;
  }
}

// Zones of latitudes, with the boundaries on the polar side in the south.
TEST(RpfZone, Bands) {
  const struct {
    double lat;
    const char* text;
    int32_t zone;
  } cases[] = {{0, "1", 1},      {31.999, "1", 1}, {32, "2", 2},   {80, "9", 9},
               {90, "9", 9},     {-0.5, "A", -1},  {-32, "B", -2}, {-48, "C", -3},
               {-79.9, "H", -8}, {-80, "J", -10},  {-90, "J", -10}};
  for (const auto& k : cases) {
    char text[2] = {0, 0};
    int32_t zone = 0;
    ASSERT_EQ(rpf_zone(k.lat, text, &zone), 1) << k.lat;
    EXPECT_STREQ(text, k.text) << k.lat;
    EXPECT_EQ(zone, k.zone) << k.lat;
  }
  char text[2] = {'x', 0};
  int32_t zone = 7;
  EXPECT_EQ(rpf_zone(90.5, text, &zone), 0);
  EXPECT_EQ(rpf_zone(std::nan(""), text, &zone), 0);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(zone, 7);
}

}  // namespace
