// ADRG area imports through ostrandc from discs of the test-side writer:
// areas across rectangles, zones and discs, polar zones, legends and
// overviews, checked against the writer's pixel formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "adrg/adrg_doors.h"
#include "adri/adri.h"
#include "core/iface.h"
#include "core/raster.h"
#include "lib/geodesy.h"
#include "support/adrg_disc_writer.h"
#include "support/arc_import_check.h"
#include "support/arc_testing.h"
#include "support/owned_raster.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

using arcimp::data_set;
using arcimp::num;
using testutil::occurrences;

struct WriterDisc : ::testing::Test {
  std::string dir = testutil::make_temp_dir("adrg_area");
  adrgw::Disc disc;
  WriterDisc() { disc.scale = 1000000; }
  std::string write(const std::string& name, const std::vector<adrgw::DataSet>& sets) {
    disc.sets = sets;
    std::string error, path = dir + "/" + name;
    EXPECT_TRUE(adrgw::write_disc(path, disc, &error)) << error;
    return path;
  }
  // A GEZ zoom-1 import into PNM; answers the exit status.
  int import(const std::string& datt, double south, double north, double west, double east,
             const std::string& cds, int intt, std::string* out) {
    return testutil::run_ostrandc_line(dir,
                                       "-datt " + datt + " -extt 2 -parm " + num(south) + " " +
                                           num(north) + " " + num(west) + " " + num(east) +
                                           " 1 -intt " + std::to_string(intt) +
                                           " -outt 7 -imgo 1 -o out.pnm -cd " + cds,
                                       out);
  }
  // Pixel spacing of a GEZ zoom-1 import at the disc's scale in zone 1.
  double spacing(double extent, double pixels_per_360) const {
    const double n = std::round(extent / (360.0 / pixels_per_360)) + 1;
    return extent / (n - 1);
  }
  arcimp::Agreement agreement(double south, double north, double west, double east) {
    arcimp::Pnm img;
    EXPECT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
    return arcimp::compare_geographic(img, disc, west, south, spacing(east - west, l.arv),
                                      spacing(north - south, l.brv));
  }
};

// Nearest neighbour: at least 99.5% of the pixels take the nearest source
// pixel and none is off by more than one.  Bilinear: every band lies within
// the values of the 3 x 3 source pixels around the position.
void expect_faithful(const arcimp::Agreement& a, bool nearest = true) {
  EXPECT_GT(a.total(), 1000);
  EXPECT_EQ(0, a.black) << "pixels left black";
  EXPECT_EQ(0, a.far) << "pixels off by more than one source pixel";
  if (nearest) {
    EXPECT_GE(a.exact, a.total() * 995 / 1000) << a.near << " of " << a.total() << " off by one";
  }
}

// An area across two rectangles of one disc is filled from both, in both
// interpolations.
TEST_F(WriterDisc, AreaAcrossTwoRectangles) {
  std::string d = write(
      "d1", {data_set("ABCDEF01", 10, 20, 10.5, 20.5), data_set("GHIJKL01", 10.5, 20, 11, 20.5)});
  for (int intt : {1, 2}) {
    std::string out;
    ASSERT_EQ(0, import("ADRG", 20.1, 20.3, 10.3, 10.7, d, intt, &out)) << out;
    arcimp::Agreement a = agreement(20.1, 20.3, 10.3, 10.7);
    SCOPED_TRACE(intt);
    expect_faithful(a, intt == 1);
  }
  // Across the equator: a zone-1 rectangle north of it, a zone-10 one south.
  d = write("d2", {data_set("ABCDEF01", 10, 0, 10.5, 0.5, {1}),
                   data_set("GHIJKL01", 10, -0.5, 10.5, 0, {10})});
  std::string out;
  ASSERT_EQ(0, import("ADRG", -0.2, 0.1, 10.1, 10.3, d, 1, &out)) << out;
  EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
  expect_faithful(agreement(-0.2, 0.1, 10.1, 10.3));
}

// Refused and failed imports: exit status 1, no output, and the messages
// in order, each once.
TEST_F(WriterDisc, FailuresSayWhy) {
  const std::string d = write("d1", {data_set("ABCDEF01", 10, 20, 10.5, 20.5)});
  struct Case {
    std::string args;
    std::vector<std::string> messages;
  } cases[] = {
      {"-extt 2 -parm 40.1 40.3 10.1 10.3 1 -cd " + d, {"DR for center point zone 2 not found"}},
      {"-extt 2 -parm 30.1 30.3 10.1 10.3 1 -cd " + d,
       {"Area does not fall within this CDROM", "Unable to get the ADRG data."}},
      {"-extt 2 -parm 20.1 20.3 10.1 10.3 1 -govsize 1000 -cd " + d,
       {"ADRG Import Exceeded Output File Limit"}},
      {"-extt 1 -parm 85 10 1 10 10 -cd " + d, {"Polar ADRG and Center Point not valid"}},
      {"-extt 2 -parm 20.1 20.3 10.1 10.3 1 -cd END_OF_INPUT", {"ADRG Import Cancelled"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(1, testutil::run_ostrandc_line(
                     dir, "-datt ADRG " + c.args + " -intt 1 -outt 7 -imgo 1 -o out.pnm", &out));
    size_t at = 0;
    for (const std::string& m : c.messages) {
      EXPECT_EQ(1, occurrences(out, m)) << out;
      const size_t next = out.find(m);
      EXPECT_TRUE(next != std::string::npos && next >= at) << m << " out of order in " << out;
      if (next != std::string::npos) at = next;
    }
    EXPECT_FALSE(testutil::file_exists(dir + "/out.pnm"));
  }
}

// An area across the 180-degree meridian takes the rectangle east of it,
// whose longitudes are negative, shifted by 360 degrees.
TEST_F(WriterDisc, AreaAcrossTheDateLine) {
  std::string d = write("d1", {data_set("ABCDEF01", 179.5, 20, 180, 20.5),
                               data_set("GHIJKL01", -180, 20, -179.5, 20.5)});
  for (int intt : {1, 2}) {
    SCOPED_TRACE(intt);
    std::string out;
    ASSERT_EQ(0, import("ADRG", 20.1, 20.3, 179.7, 180.3, d, intt, &out)) << out;
    EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
    // The comparison knows the eastern rectangle by its own longitudes.
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
    const double sx = spacing(0.6, l.arv), sy = spacing(0.2, l.brv);
    arcimp::Agreement west = arcimp::compare_geographic(img, disc, 179.7, 20.1, sx, sy);
    arcimp::Agreement east = arcimp::compare_geographic(img, disc, 179.7 - 360, 20.1, sx, sy);
    for (const arcimp::Agreement& a : {west, east}) expect_faithful(a, intt == 1);
  }
}

// One rectangle with images in zones 1 and 2: the area across 32 degrees
// north is filled from both images.
TEST_F(WriterDisc, AreaAcrossTwoZones) {
  std::string d = write("d1", {data_set("ABCDEF01", 10, 31.7, 10.4, 32.3, {1, 2})});
  std::string out;
  ASSERT_EQ(0, import("ADRG", 31.8, 32.2, 10.1, 10.3, d, 1, &out)) << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  // Spacing differs per zone; the centre (32.0) lies in zone 2.
  const adrgw::Layout z2 = adrgw::image_layout(disc, 0, 1);
  arcimp::Agreement a =
      arcimp::compare_geographic(img, disc, 10.1, 31.8, spacing(0.2, z2.arv), spacing(0.4, z2.brv));
  EXPECT_EQ(0, a.black);
  EXPECT_EQ(0, a.far);
  EXPECT_GE(a.exact, a.total() * 995 / 1000) << a.exact << " of " << a.total();
}

// The image of the centre's zone is read first; the other zone's image then
// keeps its whole piece, its equator-side tile row too: an area across both
// that reaches to just above the rectangle's south is filled to its last
// row, with every corner found.
TEST_F(WriterDisc, SecondZoneImageKeepsItsWholePiece) {
  std::string d = write("d1", {data_set("ABCDEF01", 10, 30, 10.4, 32.3, {1, 2})});
  std::string out;
  ASSERT_EQ(0, import("ADRG", 30.01, 32.2, 10.1, 10.3, d, 1, &out)) << out;
  EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
  EXPECT_EQ(std::string::npos, out.find("No data for")) << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  // The centre (31.1) lies in zone 1, whose spacing the output takes.
  const adrgw::Layout z1 = adrgw::image_layout(disc, 0, 0);
  arcimp::Agreement a = arcimp::compare_geographic(img, disc, 10.1, 30.01, spacing(0.2, z1.arv),
                                                   spacing(32.2 - 30.01, z1.brv));
  EXPECT_EQ(0, a.black);
  EXPECT_EQ(0, a.far);
}

// An area across two discs: with both discs it is complete; when the second
// is not given the first disc's part is imported, the rest stays black and
// the corner map says which corners are missing.
TEST_F(WriterDisc, AreaAcrossTwoDiscs) {
  std::string d1 = write("d1", {data_set("ABCDEF01", 10, 20, 10.5, 20.5)});
  std::string d2 = write("d2", {data_set("GHIJKL01", 10.5, 20, 11, 20.5)});
  disc.sets = {data_set("ABCDEF01", 10, 20, 10.5, 20.5), data_set("GHIJKL01", 10.5, 20, 11, 20.5)};
  std::string out;
  ASSERT_EQ(0, import("ADRG", 20.1, 20.3, 10.3, 10.7, d1 + " " + d2, 1, &out)) << out;
  expect_faithful(agreement(20.1, 20.3, 10.3, 10.7));

  ASSERT_EQ(0, import("ADRG", 20.1, 20.3, 10.3, 10.7, d1 + " END_OF_INPUT", 1, &out)) << out;
  EXPECT_EQ(1, occurrences(out, "Not all corners have been found\nX O  X = data, O = no data\nX O"))
      << out;
  disc.sets = {data_set("ABCDEF01", 10, 20, 10.5, 20.5)};
  arcimp::Agreement a = agreement(20.1, 20.3, 10.3, 10.7);
  EXPECT_EQ(0, a.black);
  EXPECT_EQ(0, a.far);
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  const uint8_t* east = img.at(img.width - 1, img.height / 2);
  EXPECT_EQ(0, east[0] + east[1] + east[2]) << "the second disc's part stays black";

  // Without END_OF_INPUT the exhausted "-cd" list ends the import the same
  // way and the corner map is still shown, once, after the list's end.
  ASSERT_EQ(0, import("ADRG", 20.1, 20.3, 10.3, 10.7, d1, 1, &out)) << out;
  EXPECT_EQ(1, occurrences(out, "Not all corners have been found")) << out;
  EXPECT_NE(std::string::npos, out.find("No more input names\n\nNot all corners")) << out;
}

// The corner map reports a corner missing only when no image gave the output
// pixel at that corner, in ADRG (8 and 24 bits) and ADRI.  An area that
// reaches 0.3 pixel beyond the image's north-west corner has every output
// pixel's centre on the image, so nothing is missing (comparing the clip's
// edges with the request's reported three corners); nor is the north-west
// corner, whose pixels are black in the image: it was read (ADRI too, where
// a sample 0 is never stored).  An area whose east edge lies a pixel beyond
// the image has its east corners off the image.
TEST_F(WriterDisc, CornersMissingOnlyWhereTheirPixelHasNoData) {
  for (adrgw::Product product : {adrgw::Product::ADRG, adrgw::Product::ADRI}) {
    const bool adrg = product == adrgw::Product::ADRG;
    disc.product = product;
    adrgw::DataSet set = data_set("ABCDEF01", 10, 19.5, 10.7, 20);
    set.images[0].west = 10;
    set.images[0].north = 20;
    set.images[0].tile_cols = 5;
    set.images[0].tile_rows = 4;
    set.images[0].black_nw = 20;
    const std::string d = write(adrg ? "adrg" : "adri", {set});
    const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
    const double px = 360.0 / l.arv, py = 360.0 / l.brv;
    const std::string datt = adrg ? "ADRG" : "ADRI";
    const struct {
      double west, north, east;
      int imgo;
      const char* corners;  // the map expected, or null for none
    } cases[] = {
        {10 - 0.3 * px, 20 + 0.3 * py, 10.5, 2, nullptr},
        {10 - 0.3 * px, 20 + 0.3 * py, 10.5, 1, nullptr},
        {10, 20, 10 + 641 * px, 2, adrg ? "X O  X = data, O = no data\nX O" : "X 0\nX 0"},
    };
    for (const auto& c : cases) {
      if (!adrg && c.imgo == 1) continue;  // ADRI is always 8-bit
      SCOPED_TRACE(datt + " east " + num(c.east) + " imgo " + std::to_string(c.imgo));
      const int cols = static_cast<int>(std::lround((c.east - c.west) / px));
      std::string out;
      ASSERT_EQ(
          0, testutil::run_ostrandc_line(
                 dir,
                 "-datt " + datt + " -extt 3 -parm 19.7 " + num(c.north) + " " + num(c.west) + " " +
                     num(c.east) + " " + std::to_string(cols) + " 300 -intt 1 -outt 7 -imgo " +
                     std::to_string(c.imgo) + " -nostatus -o out.pnm -cd " + d + " END_OF_INPUT",
                 &out))
          << out;
      if (c.corners) {
        EXPECT_EQ(1, occurrences(out, std::string("Not all corners have been found\n") + c.corners))
            << out;
        continue;
      }
      EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
      arcimp::Pnm img;
      ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
      for (int y : {0, img.height - 1})
        for (int x : {0, img.width - 1}) {
          const uint8_t* p = img.at(x, y);
          int sum = 0;
          for (int b = 0; b < img.channels; ++b) sum += p[b];
          EXPECT_EQ(x == 0 && y == 0, sum == 0) << "corner pixel " << x << "," << y;
        }
    }
  }
}

// Polar zones: a GEZ area near each pole is sampled on the polar grid.
TEST_F(WriterDisc, PolarZones) {
  disc.scale = 20000000;
  struct Case {
    int zone;
    double south, north, west, east;
  } cases[] = {{9, 81, 84, -20, 20}, {18, -84, -81, 160, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    adrgw::DataSet ds = c.zone == 9 ? data_set("POLARN01", -180, 80, 180, 90, {9})
                                    : data_set("POLARS01", -180, -90, 180, -80, {18});
    std::string d = write(c.zone == 9 ? "north" : "south", {ds});
    std::string out;
    ASSERT_EQ(0, import("ADRG", c.south, c.north, c.west, c.east, d, 1, &out)) << out;
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
    const double origin[2] = {l.origin_lat, l.origin_lon};
    double box[4];
    polar_bbox(c.north, c.south, c.west, c.east, box, origin, l.brv);
    EXPECT_EQ(std::lround(box[1] - box[0]) + 1, img.width);
    EXPECT_EQ(std::lround(box[3] - box[2]) + 1, img.height);
    arcimp::Agreement a = arcimp::compare_polar(img, disc, 0, 0, box[0], box[2]);
    EXPECT_GT(a.exact, img.width * img.height / 3);
    EXPECT_EQ(0, a.far);
    EXPECT_GE(a.exact, a.total() * 995 / 1000);
    // GDAL reads the same image on its polar grid: every pixel written is
    // GDAL's pixel nearest to the polar position (c + x0, r + y0), the
    // first output row being the smallest polar y.
    if (testutil::have_tool("gdalinfo")) {
      placement::Raster src, got;
      std::string error;
      ASSERT_TRUE(placement::read_raster(d + "/" + ds.name + "/" + ds.name + ".GEN", &src, &error))
          << error;
      ASSERT_TRUE(placement::read_raster(dir + "/out.pnm", &got, &error)) << error;
      ASSERT_EQ(3, src.bands);
      ASSERT_EQ(3, got.bands);
      const double x0 = std::stod(num(box[0])), y0 = std::stod(num(box[2]));
      long written = 0, differ = 0;
      for (int row = 0; row < got.height; ++row)
        for (int col = 0; col < got.width; ++col) {
          if (got.at(0, col, row) + got.at(1, col, row) + got.at(2, col, row) <= 0) continue;
          ++written;
          const int x = static_cast<int>(std::trunc(col + x0 + 0.5));
          const int y = static_cast<int>(std::trunc(row + y0 + 0.5));
          ASSERT_TRUE(x >= 0 && y >= 0 && x < src.width && y < src.height) << col << "," << row;
          bool same = true;
          for (int band = 0; band < 3; ++band) same &= got.at(band, col, row) == src.at(band, x, y);
          differ += !same;
        }
      EXPECT_GT(written, img.width * img.height / 3);
      EXPECT_EQ(0, differ);
    }

    // The polar overview: the whole cap, a disc inside its square.
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir, "-datt ADRGOVERVIEW -outt 7 -imgo 1 -o ovr.pnm -cd " + d, &out))
        << out;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/ovr.pnm", &img));
    long filled = 0;
    for (int row = 0; row < img.height; ++row)
      for (int col = 0; col < img.width; ++col) filled += img.at(col, row)[0] != 0;
    EXPECT_NEAR(0.785, static_cast<double>(filled) / (img.width * img.height), 0.03);
    // Each pixel of the cap is the overview pixel of its polar position.
    const adrgw::Layout o = adrgw::image_layout(disc, 0, -1);
    const double o_origin[2] = {o.origin_lat, o.origin_lon};
    polar_bbox(ds.north, ds.south, ds.west, ds.east, box, o_origin, o.brv);
    a = arcimp::compare_polar(img, disc, 0, -1, box[0], box[2]);
    EXPECT_GT(a.total(), 1000);
    EXPECT_EQ(0, a.far);
    EXPECT_GE(a.exact, a.total() * 995 / 1000) << a.exact << " of " << a.total();
  }
}

// Corrupt image files fail with a message: a truncated image and a tile
// index map whose tiles lie past the end of the file.
TEST_F(WriterDisc, CorruptImagesFail) {
  for (bool tim : {false, true}) {
    adrgw::DataSet ds = data_set("ABCDEF01", 10, 20, 10.5, 20.5);
    ds.images[0].tim = tim;
    ds.images[0].shuffle = tim;
    std::string d = write(tim ? "tim" : "plain", {ds});
    const std::string img = d + "/ABCDEF01/" + adrgw::image_layout(disc, 0, 0).file;
    ASSERT_TRUE(testutil::file_exists(img)) << img;
    ASSERT_EQ(0, testutil::run_command("truncate -s 60000 " + testutil::shell_quote(img), nullptr));
    std::string out;
    EXPECT_EQ(1, import("ADRG", 20.1, 20.4, 10.1, 10.4, d, 2, &out)) << out;
    EXPECT_NE(std::string::npos, out.find("Error in get_tile function")) << out;
    // Said once, after the engine's own message.
    EXPECT_EQ(1, occurrences(out, "Unable to get the ADRG data.")) << out;
  }
}

// The legend import writes the chosen legend image pixel for pixel.
TEST_F(WriterDisc, LegendIsReproduced) {
  adrgw::DataSet ds = data_set("ABCDEF01", 10, 20, 10.5, 20.5);
  adrgw::Legend legend;
  legend.code = "EL";
  legend.tile_rows = 2;
  legend.tile_cols = 3;
  legend.tim = true;
  ds.sources[0].legends = {legend};
  std::string d = write("d1", {ds});
  std::string out;
  ASSERT_EQ(0,
            testutil::run_ostrandc_line(
                dir, "-datt ADRGLEGEND -aLEG ABCDEF01 -outt 7 -imgo 1 -o out.pnm -cd " + d, &out))
      << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  ASSERT_EQ(384, img.width);
  ASSERT_EQ(256, img.height);
  long wrong = 0;
  for (int row = 0; row < img.height; ++row)
    for (int col = 0; col < img.width; ++col) {
      const uint8_t* px = img.at(col, row);
      wrong += px[0] != 1 + row % 255 || px[1] != 1 + col % 255 || px[2] != 1;
    }
  EXPECT_EQ(0, wrong);
  // Its VANU raster says it lies on no map grid, so that no writer places it.
  ASSERT_EQ(0,
            testutil::run_ostrandc_line(
                dir, "-datt ADRGLEGEND -aLEG ABCDEF01 -outt 1 -imgo 1 -o out.ras -cd " + d, &out))
      << out;
  FILE* f = std::fopen((dir + "/out.ras").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  testutil::OwnedRaster r(nullptr);
  ASSERT_EQ(0, raster_construct(f, r.out()));
  std::fclose(f);
  EXPECT_EQ(RASTER_GRID_NONE, r->coord_code);
  EXPECT_FALSE(raster_has_map_grid(r.get()));
}

// The overview import gives the rectangle's overview clipped to the
// rectangle.
TEST_F(WriterDisc, OverviewClippedToItsRectangle) {
  std::string d = write(
      "d1", {data_set("ABCDEF01", 10, 20, 10.5, 20.5), data_set("GHIJKL01", 10.5, 20, 11, 20.5)});
  std::string out;
  ASSERT_EQ(0,
            testutil::run_ostrandc_line(
                dir, "-datt ADRGOVERVIEW -aDR \"DR #2\" -outt 7 -imgo 1 -o out.pnm -cd " + d, &out))
      << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  const adrgw::Layout l = adrgw::image_layout(disc, 1, -1);
  EXPECT_EQ(std::lround(0.5 * l.arv / 360) + 1, img.width);
  EXPECT_EQ(std::lround(0.5 * l.brv / 360) + 1, img.height);
  const std::string failing = "-datt ADRGOVERVIEW -outt 7 -imgo 1 -o out2.pnm -cd " + dir + "/none";
  EXPECT_EQ(1, testutil::run_ostrandc_line(dir, failing, &out));
  EXPECT_EQ(out.find("Failed to import Overview Image"),
            out.rfind("Failed to import Overview Image"));
  EXPECT_NE(std::string::npos, out.find("Failed to import Overview Image")) << out;
  // Every pixel is the second rectangle's overview pixel at its position
  // (the rectangle clipped to the overview, sampled at the recomputed
  // spacing).
  const double west = std::max(10.5, l.origin_lon), north = std::min(20.5, l.origin_lat);
  const double east = std::min(11.0, l.origin_lon + l.tile_cols * 128 * 360.0 / l.arv);
  const double south = std::max(20.0, l.origin_lat - l.tile_rows * 128 * 360.0 / l.brv);
  arcimp::Agreement a =
      arcimp::compare_image(img, l, false, west, south, (east - west) / (img.width - 1),
                            (north - south) / (img.height - 1));
  EXPECT_GT(a.total(), 1000);
  EXPECT_EQ(0, a.black);
  EXPECT_EQ(0, a.far);
  EXPECT_GE(a.exact, a.total() * 995 / 1000) << a.exact << " of " << a.total();
}

}  // namespace

namespace {

// Failed legend and overview imports go back to the start-up directory, as
// failed area imports do, and the front door adds its message once.
TEST(ArcWholeImages, FailuresReturnToTheStartupDirectory) {
  const std::string dir = testutil::make_temp_dir("arc_whole");
  adrgw::Disc disc;
  adrgw::DataSet ds = data_set("ABCDEF01", 10, 20, 10.5, 20.5);
  ds.write_gen = false;  // the headers cannot be read
  disc.sets = {ds};
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/disc", disc, &error)) << error;
  disc.product = adrgw::Product::ADRI;  // each door reads a disc of its own product
  ASSERT_TRUE(adrgw::write_disc(dir + "/adri", disc, &error)) << error;
  ASSERT_EQ(0, ::chdir(dir.c_str()));
  for (auto door : {adrg_overview_entry, adrg_legend_entry, adri_overview_entry}) {
    arctest::set_cd_list({dir + (door == adri_overview_entry ? "/adri" : "/disc")});
    std::string out = arctest::capture_stdout([&] { EXPECT_EQ(0, door()); });
    EXPECT_EQ(out.find("Failed to import Overview Image"),
              out.rfind("Failed to import Overview Image"));
    EXPECT_NE(std::string::npos, out.find("Failed to import Overview Image")) << out;
    char cwd[4096];
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
    EXPECT_EQ(std::string(startup_dir.path), std::string(cwd));
  }
}

}  // namespace

namespace {

// The raster an import saves in the VANU raster format carries the
// product's header values, the request's extents and pixel spacing, its
// centre, and the palette of the output type.
TEST_F(WriterDisc, SavedRasterDescribesTheImport) {
  struct Case {
    adrgw::Product product;
    std::string args;  // "-datt ... -extt ... -parm ... -imgo ..."
    const char* producer;
    int32_t bits, color_type, ncolors;  // ncolors 0: no palette
    bool centre_given;
  } cases[] = {
      {adrgw::Product::ADRG, "-datt ADRG -extt 2 -parm 20.1 20.3 10.2 10.45 1 -imgo 1", "KAVO", 24,
       COLOR_RGB, 0, false},
      {adrgw::Product::ADRG, "-datt ADRG -extt 1 -parm 20.2 10.3 1 100 80 -imgo 2", "KAVO", 8,
       COLOR_INDIRECT, 217, true},
      {adrgw::Product::ADRI, "-datt ADRI -extt 3 -parm 20.1 20.3 10.2 10.45 120 90", "USAF", 8,
       COLOR_INDIRECT, 256, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    disc.product = c.product;
    const std::string d =
        write("d" + std::to_string(++n), {data_set("ABCDEF01", 10, 20, 10.5, 20.5)});
    std::string out;
    ASSERT_EQ(
        0, testutil::run_ostrandc_line(dir, c.args + " -intt 1 -outt 1 -o out.ras -cd " + d, &out))
        << out;
    FILE* f = std::fopen((dir + "/out.ras").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    testutil::OwnedRaster r(nullptr);
    ASSERT_EQ(0, raster_construct(f, r.out()));
    std::fclose(f);
    EXPECT_STREQ(c.producer, r->producer);
    EXPECT_EQ(0, r->projection);
    EXPECT_EQ(0, r->vert_units);
    EXPECT_EQ(7, r->coord_code);
    EXPECT_EQ(1, r->datum);
    EXPECT_EQ(2, r->datum_aux);
    for (double a : r->accuracy) EXPECT_EQ(360.0 / 200192.0, a);
    EXPECT_EQ(1.0, r->scale);
    EXPECT_EQ(c.bits, r->bits);
    EXPECT_EQ(c.color_type, r->color_type);
    if (c.ncolors == 0) {
      EXPECT_EQ(nullptr, r->palette);
    } else {
      ASSERT_NE(nullptr, r->palette);
      EXPECT_EQ(c.ncolors, r->palette->ncolors);
      EXPECT_EQ(c.ncolors == 217 ? 5482 : 257, r->palette->entries[1].r);
    }
    // The pixel grid: west + (cols - 1) x pixel width reaches east, and so
    // on; the centre is the requested one (CPZIE) or the middle.
    EXPECT_NEAR(r->east, r->west + (r->cols - 1) * r->pixel_width, 1e-9);
    EXPECT_NEAR(r->north, r->south + (r->rows - 1) * r->pixel_height, 1e-9);
    if (c.centre_given) {
      EXPECT_EQ(100, r->cols);
      EXPECT_EQ(80, r->rows);
      EXPECT_EQ(20.2, r->center_y);
      EXPECT_EQ(10.3, r->center_x);
      EXPECT_NEAR(10.3 - 50 * r->pixel_width, r->west, 1e-12);
    } else {
      EXPECT_EQ(10.2, r->west);
      EXPECT_EQ(20.3, r->north);
      EXPECT_DOUBLE_EQ((r->west + r->east) / 2, r->center_x);
      EXPECT_DOUBLE_EQ((r->south + r->north) / 2, r->center_y);
    }
  }
}

}  // namespace
