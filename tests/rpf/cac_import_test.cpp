// CAC imports through ostrandc from discs of the test-side writer. Every
// output pixel is judged at its centre against the writer's formula
// (placement::check): the centre comes from the georeference GDAL reads in
// the GeoTIFF, which must itself match the grid computed here from the
// request (to 0.01 pixel).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/iface.h"
#include "rpf/cac_import.h"
#include "support/arc_import_check.h"
#include "support/arc_testing.h"
#include "support/cac_writer.h"
#include "support/gdal_readback.h"
#include "support/placement.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

using arcimp::num;

// The grid an import must give: outer north-west corner, spacings, size.
struct Grid {
  double west, north, dx, dy;
  int cols, rows;
};

double round_away(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

// The pixel sizes of a disc at scale digit 3 (N = 4) in zone 2.
const double kLatPx = 180.0 / (4 * 195) / 256, kLonPx = 180.0 / (4 * 190) / 256;

// Grids of the three extraction types, from the request alone.
Grid gez(double s, double n, double w, double e, double zoom, double lat_px = kLatPx,
         double lon_px = kLonPx) {
  const int rows = static_cast<int>(round_away((n - s) / (lat_px / zoom)) + 1);
  const int cols = static_cast<int>(round_away((e - w) / (lon_px / zoom)) + 1);
  return {w, n, (e - w) / (cols - 1), (n - s) / (rows - 1), cols, rows};
}
Grid geie(double s, double n, double w, double e, int cols, int rows) {
  return {w, n, (e - w) / (cols - 1), (n - s) / (rows - 1), cols, rows};
}
Grid cpzie(double lat, double lon, double zoom, int cols, int rows) {
  const double dx = kLonPx / zoom, dy = kLatPx / zoom;
  return {lon - cols * dx / 2, lat + rows * dy / 2 - (rows % 2 == 0 ? dy : 0), dx, dy, cols, rows};
}

// The palette index expected at a pixel centre (latitude, longitude).
using Oracle = std::function<int(double lat, double lon)>;

// Checks the GeoTIFF against the grid and the oracle: georeference within
// 0.01 pixel, then every pixel the oracle's index at its centre
// (placement::check, which accepts either pixel at a true tie on an edge).
// `lat_px` and `lon_px` size the source pixels for ties and the report.
void expect_placed(const std::string& tif, const Grid& g, const Oracle& oracle,
                   double lat_px = kLatPx, double lon_px = kLonPx) {
  placement::Raster r;
  std::string error;
  ASSERT_TRUE(placement::read_raster(tif, &r, &error)) << error;
  ASSERT_EQ(g.cols, r.width);
  ASSERT_EQ(g.rows, r.height);
  ASSERT_TRUE(r.has_geotransform);
  EXPECT_NEAR(g.west, r.gt[0], 0.01 * g.dx);
  EXPECT_NEAR(g.north, r.gt[3], 0.01 * g.dy);
  EXPECT_NEAR(g.dx, r.gt[1], 0.01 * g.dx / g.cols);
  EXPECT_NEAR(-g.dy, r.gt[5], 0.01 * g.dy / g.rows);
  placement::Check how;
  how.pixel_x = lon_px;
  how.pixel_y = -lat_px;
  how.expected = [&oracle](int, double lon, double lat, double* value) {
    *value = oracle(lat, lon);
    return true;
  };
  const placement::Report report = placement::check(r, how);
  EXPECT_TRUE(report.ok()) << report.describe();
  EXPECT_EQ(static_cast<long>(g.cols) * g.rows, report.compared);
}

// The note of an import that leaves samples without data, the count taken
// from the pixels GDAL reads as 0 in `tif` (for fixtures whose pixels are
// never index 0).
std::string empty_note(const std::string& tif) {
  placement::Raster r;
  std::string error;
  EXPECT_TRUE(placement::read_raster(tif, &r, &error)) << error;
  long zeros = 0;
  for (double v : r.values) zeros += v == 0;
  EXPECT_GT(zeros, 0);
  return "\nNo data for " + std::to_string(zeros) + " of the " +
         std::to_string(static_cast<long>(r.width) * r.height) +
         " samples of the area: they hold colour index 0\n";
}

// Every codebook entry of a segment file made 0: each pixel of the segment
// is palette index 0.
void zero_codebook(const std::string& path) {
  std::string bytes = testutil::read_file(path);
  ASSERT_EQ(1024u + 16384u, bytes.size()) << path;
  bytes.replace(0, 1024, std::string(1024, '\0'));
  testutil::write_file(path, bytes);
}

// The output's colour table is the disc's palette.
void expect_palette(const std::string& tif) {
  const gdal_readback::Raster r = gdal_readback::read(tif);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.crs_geographic);
  ASSERT_EQ(256u, r.colours.size());
  for (int i = 0; i < 256; ++i) {
    const std::array<int, 3> c = cacw::palette_colour(i);
    ASSERT_EQ(c[0], r.colours[i][0]) << i;
    ASSERT_EQ(c[1], r.colours[i][1]) << i;
    ASSERT_EQ(c[2], r.colours[i][2]) << i;
  }
}

// A disc of one PA of zone `zone` over `box` at scale digit `digit`.
cacw::Disc one_pa_disc(const cacw::Box& box, int zone, int digit, int salt) {
  cacw::Disc disc;
  disc.cd_id = "CD-1995-A-MAP" + std::to_string(digit) + "-00007";
  cacw::ProductArea pa;
  pa.name = "PA000001";
  pa.bounds = box;
  pa.zone = zone;
  pa.salt = salt;
  disc.pas = {pa};
  return disc;
}

cacw::Box box(double south, double north, double west, double east) {
  cacw::Box b;
  b.south = south;
  b.north = north;
  b.west = west;
  b.east = east;
  return b;
}

Oracle formula(int digit, int zone, const std::function<int(double lon)>& salt_at) {
  return [=](double lat, double lon) {
    return cacw::expected_index(lat, lon, digit, zone, salt_at(lon));
  };
}

struct CacImport : ::testing::Test {
  std::string dir = testutil::make_temp_dir("cacimport");
  std::string out;
  std::string disc(const std::string& name, const cacw::Disc& d) {
    std::string error;
    EXPECT_TRUE(cacw::write_disc(dir + "/" + name, d, &error)) << error;
    return dir + "/" + name;
  }
  int run(const std::string& args) {
    return testutil::run_ostrandc_line(dir, "-datt CAC -intt 1 -nostatus " + args, &out);
  }
};

struct PlacementCase {
  const char* parm;
  Grid grid;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.parm; }

class CacPlacement : public CacImport, public ::testing::WithParamInterface<PlacementCase> {};

// Every extraction type, at zoom 0.5, 1, 2 and non-integer ratios, over an
// area across the equator and the prime meridian (segments in negative rows
// and columns): each pixel is the source pixel that holds its centre.
TEST_P(CacPlacement, EveryPixelAtItsCentre) {
  const std::string d = disc("zone2", one_pa_disc(box(-0.5, 0.5, -0.5, 0.5), 2, 3, 0));
  ASSERT_EQ(0, run(std::string(GetParam().parm) + " -outt 5 -o out.tif -cd " + d)) << out;
  expect_placed(dir + "/out.tif", GetParam().grid, formula(3, 2, [](double) { return 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CacPlacement,
    ::testing::Values(
        PlacementCase{"-extt 2 -parm -0.06 0.05 -0.07 0.04 1", gez(-0.06, 0.05, -0.07, 0.04, 1)},
        PlacementCase{"-extt 2 -parm -0.2 0.13 -0.1 0.21 0.5", gez(-0.2, 0.13, -0.1, 0.21, 0.5)},
        PlacementCase{"-extt 2 -parm -0.03 0.02 0.01 0.05 2", gez(-0.03, 0.02, 0.01, 0.05, 2)},
        PlacementCase{"-extt 2 -parm -0.03 0.02 0.01 0.05 1.37",
                      gez(-0.03, 0.02, 0.01, 0.05, 1.37)},
        PlacementCase{"-extt 3 -parm -0.05 0.04 -0.02 0.09 87 131",
                      geie(-0.05, 0.04, -0.02, 0.09, 87, 131)},
        PlacementCase{"-extt 3 -parm -0.05 0.04 -0.02 0.09 200 57",
                      geie(-0.05, 0.04, -0.02, 0.09, 200, 57)},
        PlacementCase{"-extt 1 -parm 0.01 -0.02 1 101 75", cpzie(0.01, -0.02, 1, 101, 75)},
        PlacementCase{"-extt 1 -parm 0.01 -0.02 0.5 100 76", cpzie(0.01, -0.02, 0.5, 100, 76)},
        PlacementCase{"-extt 1 -parm -0.013 0.027 2 64 51", cpzie(-0.013, 0.027, 2, 64, 51)}));

// A polar area round the north pole: the output is a latitude/longitude
// grid, its pixels taken from the rotated segment grid (segment columns
// from 180 degrees on carry the names of the columns a world away).
TEST_F(CacImport, PolarAreaRoundThePole) {
  cacw::Disc polar = one_pa_disc(box(60, 90, -180, 180), 4, 5, 3);
  polar.pas[0].coverage_set = true;
  polar.pas[0].coverage = box(88.5, 90, -180, 180);
  const std::string d = disc("polar", polar);
  const double lat_px = 180.0 / 195 / 256, lon_px = 180.0 / 190 / 256;
  ASSERT_EQ(0, run("-extt 2 -parm 88.5 90 -180 180 0.05 -outt 5 -o out.tif -cd " + d)) << out;
  EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
  expect_placed(dir + "/out.tif", gez(88.5, 90, -180, 180, 0.05, lat_px, lon_px),
                formula(5, 4, [](double) { return 3; }), lat_px, lon_px);
  // A centre point is refused there.
  EXPECT_EQ(1, run("-extt 1 -parm 89 10 1 10 10 -outt 5 -o cp.tif -cd " + d));
  EXPECT_NE(std::string::npos, out.find("Polar CAC must use geographic extents only")) << out;
}

// An area across two PAs of one disc is read from both without asking for
// another disc.
TEST_F(CacImport, AreaAcrossTwoProductAreas) {
  cacw::Disc two = one_pa_disc(box(0, 0.2, -0.3, 0), 2, 3, 1);
  cacw::ProductArea east = two.pas[0];
  east.name = "PA000002";
  east.bounds = box(0, 0.2, 0, 0.3);
  east.salt = 2;
  two.pas.push_back(east);
  const std::string d = disc("two", two);
  ASSERT_EQ(0, run("-extt 2 -parm 0.05 0.15 -0.1 0.1 1 -outt 5 -o out.tif -cd " + d)) << out;
  EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
  expect_placed(dir + "/out.tif", gez(0.05, 0.15, -0.1, 0.1, 1),
                formula(3, 2, [](double lon) { return lon <= 0 ? 1 : 2; }));
  expect_palette(dir + "/out.tif");
  // An area that stops just short of the second PA: the centres of its
  // grid's last column lie beyond its east edge, in the second PA, which is
  // read for them.
  for (double zoom : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    ASSERT_EQ(0, run("-extt 2 -parm 0.05 0.15 -0.1 -0.0003 " + std::to_string(zoom) +
                     " -outt 5 -o out.tif -cd " + d))
        << out;
    EXPECT_EQ("", out);
    expect_placed(dir + "/out.tif", gez(0.05, 0.15, -0.1, -0.0003, zoom),
                  formula(3, 2, [](double lon) { return lon <= 0 ? 1 : 2; }));
  }
}

// A PA across 180 degrees serves areas given on either side of that
// meridian, east of 180 or west of -180; segment columns beyond it carry
// the names of the columns a world away.
TEST_F(CacImport, AreaAcrossTheDateline) {
  cacw::Disc dateline = one_pa_disc(box(0, 0.2, 170, -170), 2, 3, 4);
  dateline.pas[0].coverage_set = true;
  dateline.pas[0].coverage = box(0, 0.2, 179.8, 180.2);
  const std::string d = disc("dateline", dateline);
  for (const std::string& lon : {std::string("179.93 180.06"), std::string("-180.07 -179.92")}) {
    SCOPED_TRACE(lon);
    const double w = std::stod(lon), e = std::stod(lon.substr(lon.find(' ')));
    ASSERT_EQ(0, run("-extt 2 -parm 0.05 0.1 " + lon + " 1 -outt 5 -o out.tif -cd " + d)) << out;
    EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
    expect_placed(dir + "/out.tif", gez(0.05, 0.1, w, e, 1),
                  formula(3, 2, [](double) { return 4; }));
  }
}

// A PA's segments hold pixels beyond its rectangle; they are not its data.
// A PA ending 0.3 pixel inside the grid's last column and 0.3 pixel inside
// its southern row: that column and row stay empty, are counted, and leave
// three corners missing.
TEST_F(CacImport, SegmentPixelsBeyondThePaAreNotData) {
  const std::string d = disc("edge", one_pa_disc(box(0.0997, 0.2, 0, 0.2003), 2, 3, 0));
  ASSERT_EQ(0, run("-extt 3 -parm 0.1 0.15 0.1 0.2 101 51 -outt 5 -o out.tif -cd " + d)) << out;
  EXPECT_EQ(
      "\nNo more input names\n\nNot all corners have been found\nX O  X = data, O = no data\nO "
      "O\n\nNo data for 151 of the 5151 samples of the area: they hold colour index 0\n",
      out);
  const Oracle inside = formula(3, 2, [](double) { return 0; });
  expect_placed(dir + "/out.tif", geie(0.1, 0.15, 0.1, 0.2, 101, 51), [&](double lat, double lon) {
    return lon > 0.2003 || lat < 0.0997 ? 0 : inside(lat, lon);
  });
}

// A CAC import or listing of an RPF disc, and an RPF import or listing of a
// CAC disc, fail at once with the word that reads the disc: no file.
TEST_F(CacImport, DiscOfTheRpfFamily) {
  const std::string cac = disc("cac", one_pa_disc(box(0, 0.2, 0, 0.3), 2, 3, 0));
  const std::string cib = dir + "/cib";
  ASSERT_TRUE(rpfw::write_disc(cib, rpfw::sample_toc(rpfw::Product::CIB, 1, 1)));
  const std::string area = "-extt 2 -parm 0.05 0.15 0.1 0.25 1 -outt 5 -o out.tif -cd ";
  EXPECT_EQ(1, run(area + cib)) << out;
  EXPECT_EQ("\nThe disc holds CIB, not CAC: use -datt CIB\n", out);
  EXPECT_FALSE(testutil::file_exists(dir + "/out.tif"));
  EXPECT_EQ(1,
            testutil::run_ostrandc_line(dir, "-datt CADRG -intt 1 -nostatus " + area + cac, &out))
      << out;
  EXPECT_EQ("\nThe disc holds CAC, not CADRG: use -datt CAC\n", out);
  EXPECT_FALSE(testutil::file_exists(dir + "/out.tif"));
  // The CAC listing of an RPF disc names the RPF listing.
  EXPECT_EQ(1, testutil::run_ostrandc_line(dir, "-browse CAC -cd " + cib, &out)) << out;
  EXPECT_EQ("\nThe disc holds RPF TOC, not CAC: use -browse RPF TOC\n", out);
  // The table-of-contents listing of a CAC disc.
  EXPECT_EQ(1, testutil::run_ostrandc_line(dir, "-browse RPF TOC -cd " + cac, &out)) << out;
  EXPECT_EQ("\nThe disc holds CAC, not RPF: use -browse CAC\n", out);
}

// Two discs: the first leaves the eastern corners missing and says so; the
// second fills only what is still empty. Without a second disc what was
// read is saved, with the count of the samples left without data.
TEST_F(CacImport, SecondDiscFillsOnlyEmptyPixels) {
  const std::string d1 = disc("d1", one_pa_disc(box(0, 0.2, 0, 0.3), 2, 3, 1));
  const std::string d2 = disc("d2", one_pa_disc(box(0, 0.2, 0.2, 0.6), 2, 3, 2));
  const std::string report = "\nNot all corners have been found\nX O  X = data, O = no data\nX O\n";
  const std::string parm = "-extt 2 -parm 0.05 0.15 0.1 0.4 1 -outt 5 ";
  ASSERT_EQ(0, run(parm + "-o out.tif -cd " + d1 + " " + d2)) << out;
  EXPECT_EQ(report, out);
  const Grid g = gez(0.05, 0.15, 0.1, 0.4, 1);
  expect_placed(dir + "/out.tif", g, formula(3, 2, [](double lon) { return lon <= 0.3 ? 1 : 2; }));

  ASSERT_EQ(0, run(parm + "-o first.tif -cd " + d1 + " END_OF_INPUT")) << out;
  const std::string empty = empty_note(dir + "/first.tif");
  EXPECT_EQ(report + empty, out);
  ASSERT_EQ(0, run(parm + "-o first.tif -cd " + d1)) << out;
  EXPECT_EQ("\nNo more input names\n" + report + empty, out);
  expect_placed(dir + "/first.tif", g, [](double lat, double lon) {
    return lon > 0.3 ? 0 : cacw::expected_index(lat, lon, 3, 2, 1);
  });

  // A later disc without the area, or one that cannot be read, keeps what
  // the first gave: a note, the next disc asked for, and the save.
  const std::string far = disc("far", one_pa_disc(box(10, 10.2, 10, 10.3), 2, 3, 2));
  const struct {
    std::string second;
    std::string said;
  } later[] = {
      {far, "\nArea does not fall within this CDROM\n"},
      {dir + "/nowhere", "\nError changing directories.\n\nCould not read CAC CD ID\n\n  " + dir +
                             "/nowhere: No such file or directory\n"},
  };
  for (const auto& c : later) {
    SCOPED_TRACE(c.second);
    std::remove((dir + "/x.tif").c_str());
    ASSERT_EQ(0, run(parm + "-o x.tif -cd " + d1 + " " + c.second + " " + far)) << out;
    EXPECT_EQ(report + c.said + report + "\nArea does not fall within this CDROM\n" +
                  "\nNo more input names\n" + report + empty,
              out);
    expect_placed(dir + "/x.tif", g, [](double lat, double lon) {
      return lon > 0.3 ? 0 : cacw::expected_index(lat, lon, 3, 2, 1);
    });
  }
}

// A corner counts as found when a segment wrote the output pixel at that
// corner: an area whose north edge is the PA's (stored a hair south of it)
// needs no further disc.
TEST_F(CacImport, CornersFoundByTheirPixels) {
  const std::string d = disc("d", one_pa_disc(box(0, 0.3, 0, 0.3), 2, 3, 1));
  ASSERT_EQ(0, run("-extt 2 -parm 0.1 0.3 0.1 0.2 1 -outt 5 -o out.tif -cd " + d)) << out;
  EXPECT_EQ("", out);
  expect_placed(dir + "/out.tif", gez(0.1, 0.3, 0.1, 0.2, 1),
                formula(3, 2, [](double) { return 1; }));
}

// Refused and failed imports: exit status 1, no output, and the messages.
TEST_F(CacImport, FailuresSayWhy) {
  const cacw::Disc base = one_pa_disc(box(0, 0.1, 0, 0.1), 2, 3, 0);
  const std::string d = disc("d", base);
  const std::string seg =
      disc("shortseg", base) + "/MAP3/PA000001/" + cacw::segment_path(0, 0, 2, 3);
  testutil::write_file(seg, testutil::read_file(seg).substr(0, 5000));
  const std::string nopal = disc("nopal", base);
  std::remove((nopal + "/MAP3/PA000001/PALETTE.DAT").c_str());
  const std::string nocdid = disc("nocdid", base);
  std::remove((nocdid + "/ID/CD_ID.DAT").c_str());
  const std::string in = "-extt 2 -parm 0.02 0.05 0.02 0.05 1 ";
  const struct {
    std::string args;
    std::vector<std::string> messages;
  } cases[] = {
      // (A reversed area is refused by ostrandc's own checks, exit 255: see
      // tests/console/cli_test.cpp.)
      {in + "-govsize 1000 -cd " + d, {"CAC Import Exceeded Output File Limit"}},
      {"-extt 2 -parm 5 5.1 5 5.1 1 -cd " + d,
       {"Area does not fall within this CDROM", "Unable to get the CAC data."}},
      {in + "-cd " + dir + "/shortseg",
       {"Error reading compressed segment", "Error in read_compressed_segment function",
        "Unable to get the CAC data."}},
      {in + "-cd " + nopal,
       {"Error opening palette file(palette.dat)...", "Cannot read CAC Palette"}},
      {in + "-cd " + dir + "/nowhere",
       {"Error changing directories.", "Could not read CAC CD ID",
        "\n  " + dir + "/nowhere: No such file or directory\n"}},
      {in + "-cd " + nocdid,
       {"Error opening cd_id.dat file...", "Could not read CAC CD ID",
        "\n  " + nocdid + "/id/cd_id.dat: No such file or directory\n"}},
      {in + "-cd END_OF_INPUT", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(1, run(c.args + " -outt 5 -o out.tif"));
    for (const std::string& m : c.messages) EXPECT_NE(std::string::npos, out.find(m)) << out;
    EXPECT_FALSE(testutil::file_exists(dir + "/out.tif"));
  }
  // A save that fails is a failed import.
  EXPECT_EQ(1, run(in + "-outt 5 -o no/such/dir/out.tif -cd " + d));
}

// A segment without a file (none at all, or a link to nothing) is skipped
// with a note naming it: its pixels stay empty (0), its corner is not
// found (the next disc is asked for, the corner map shown once), the count
// of samples without data is given, and the import succeeds.
TEST_F(CacImport, MissingSegmentLeavesItsPixelsEmpty) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "no file");
    const std::string d =
        disc(dangling ? "link" : "gone", one_pa_disc(box(-0.1, 0.1, -0.1, 0.1), 2, 3, 0));
    const std::string seg = d + "/MAP3/PA000001/" + cacw::segment_path(0, 0, 2, 3);
    ASSERT_EQ(0, std::remove(seg.c_str()));
    if (dangling) {
      ASSERT_EQ(0, symlink((d + "/no-such-segment").c_str(), seg.c_str()));
    }
    ASSERT_EQ(0, run("-extt 2 -parm -0.05 0.06 -0.04 0.05 0.5 -outt 5 -o out.tif -cd " + d)) << out;
    EXPECT_EQ("\nSegment file " + seg + " is missing: its samples are left empty\n" +
                  "\nNo more input names\n\nNot all corners have been found\nX O  X = data, O "
                  "= no data\nX X\n" +
                  empty_note(dir + "/out.tif"),
              out);
    expect_placed(dir + "/out.tif", gez(-0.05, 0.06, -0.04, 0.05, 0.5), [](double lat, double lon) {
      return lat >= 0 && lon >= 0 ? 0 : cacw::expected_index(lat, lon, 3, 2, 0);
    });
  }
}

// Progress goes on where nothing is written: over the southern part of the
// area, whose segments have no file, the status is still reported after
// every five rows visited (the status window takes a Cancel only then).
TEST_F(CacImport, ProgressWhereSegmentsAreMissing) {
  cacw::Disc half = one_pa_disc(box(-0.3, 0.3, -0.1, 0.1), 2, 3, 0);
  half.pas[0].coverage_set = true;
  half.pas[0].coverage = box(0.001, 0.3, -0.1, 0.1);
  const std::string d = disc("half", half);
  ASSERT_EQ(0, testutil::run_ostrandc_line(dir,
                                           "-datt CAC -intt 1 -extt 2 -parm -0.2 0.1 -0.05 0.05 "
                                           "1 -outt 5 -o out.tif -cd " +
                                               d + " END_OF_INPUT",
                                           &out))
      << out;
  long reports = 0;
  for (size_t at = out.find(" Percent Complete, "); at != std::string::npos;
       at = out.find(" Percent Complete, ", at + 1))
    ++reports;
  EXPECT_GE(reports, gez(-0.2, 0.1, -0.05, 0.05, 1).rows / 5 - 1) << out;
  expect_placed(dir + "/out.tif", gez(-0.2, 0.1, -0.05, 0.05, 1), [](double lat, double lon) {
    return lat < 0 ? 0 : cacw::expected_index(lat, lon, 3, 2, 0);
  });
}

// A corner pixel of palette index 0 that a segment gave is found: no
// further disc is asked for, and a later disc leaves such pixels as read.
// A corner beyond the product is still reported.
TEST_F(CacImport, CornerOfIndexZeroIsFound) {
  const cacw::Disc base = one_pa_disc(box(-0.3, 0.3, -0.3, 0.3), 2, 3, 1);
  const std::string d1 = disc("d1", base);
  // The north-east corner's segment holds index 0 only.
  ASSERT_NO_FATAL_FAILURE(zero_codebook(d1 + "/MAP3/PA000001/" + cacw::segment_path(0, 0, 2, 3)));
  const std::string d2 = disc("d2", one_pa_disc(box(-0.3, 0.3, -0.3, 0.6), 2, 3, 2));
  auto from_d1 = [](double lat, double lon) {
    const bool in_zeroed = lat >= 0 && lat < 256 * kLatPx && lon >= 0 && lon < 256 * kLonPx;
    return in_zeroed ? 0 : cacw::expected_index(lat, lon, 3, 2, 1);
  };

  ASSERT_EQ(0, run("-extt 2 -parm -0.1 0.1 -0.1 0.1 1 -outt 5 -o out.tif -cd " + d1)) << out;
  EXPECT_EQ("", out);
  expect_placed(dir + "/out.tif", gez(-0.1, 0.1, -0.1, 0.1, 1), from_d1);

  // East of the first disc's PA: the eastern corners come from the second.
  ASSERT_EQ(0, run("-extt 2 -parm -0.1 0.1 -0.1 0.4 1 -outt 5 -o two.tif -cd " + d1 + " " + d2))
      << out;
  EXPECT_EQ("\nNot all corners have been found\nX O  X = data, O = no data\nX O\n", out);
  expect_placed(dir + "/two.tif", gez(-0.1, 0.1, -0.1, 0.4, 1), [&](double lat, double lon) {
    return lon <= 0.3 ? from_d1(lat, lon) : cacw::expected_index(lat, lon, 3, 2, 2);
  });
}

// What the console's own checks never let through but another front end
// may pass: sizes that give no spacing, and zooms that give no grid.
TEST(CacImportMain, RefusesRequestsWithoutAGrid) {
  const std::string dir = testutil::make_temp_dir("cacmain");
  ASSERT_TRUE(cacw::write_disc(dir + "/d", one_pa_disc(box(0, 0.1, 0, 0.1), 2, 3, 0), nullptr));
  const struct {
    int extraction;
    double zoom;
    int cols, rows;
    const char* message;
  } cases[] = {
      {2, 1, 1, 50, "Invalid output size 1 x 50 pixels"},
      {2, 1, 50, 1, "Invalid output size 50 x 1 pixels"},
      {1, 0, 0, 0, "Invalid zoom factor 0"},
      {0, -2, 10, 10, "Invalid zoom factor -2"},
      {1, NAN, 0, 0, "Invalid zoom factor nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    arctest::set_cd_list({dir + "/d"});
    import_request rq{};
    rq.extraction = c.extraction;
    rq.south = rq.west = 0.02;
    rq.north = rq.east = 0.05;
    rq.center_y = rq.center_x = 0.03;
    rq.zoom = c.zoom;
    rq.size_x = c.cols;
    rq.size_y = c.rows;
    int16_t result = 1;
    const std::string said = arctest::capture_stdout([&] { result = cac_import(&rq, 1); });
    EXPECT_EQ(0, result);
    EXPECT_NE(std::string::npos, said.find(c.message)) << said;
    EXPECT_EQ(nullptr, rq.image);
  }
}

// A cancel from the status window stops the engine; the import fails and
// releases its image.
TEST(CacImportMain, CancelStopsTheImport) {
  const std::string dir = testutil::make_temp_dir("caccancel");
  ASSERT_TRUE(cacw::write_disc(dir + "/d", one_pa_disc(box(0, 0.1, 0, 0.1), 2, 3, 0), nullptr));
  arctest::set_cd_list({dir + "/d"});
  import_request rq{};
  rq.extraction = 1;
  rq.south = rq.west = 0.02;
  rq.north = rq.east = 0.05;
  rq.zoom = 1;
  status_cancel_flag = 1;
  int16_t result = 1;
  const std::string said = arctest::capture_stdout([&] { result = cac_import(&rq, 1); });
  status_cancel_flag = 0;
  EXPECT_EQ(0, result);
  EXPECT_NE(std::string::npos, said.find("Process Canceled")) << said;
  EXPECT_NE(std::string::npos, said.find("Unable to get the CAC data.")) << said;
  EXPECT_EQ(nullptr, rq.image);
}

// Minor page faults of the area import of a grid of `cols` x `rows` pixels
// at a quarter of the disc's pixel sizes, from its north-west corner at
// (0.9, 0.01), into an image fresh from the system (no page touched yet).
long area_import_faults(const std::string& disc, int32_t cols, int32_t rows) {
  FILE_SPEC root{};
  std::snprintf(root.dir.path, sizeof root.dir.path, "%s", disc.c_str());
  cac_cd_info info{};
  if (cac_check_cd(&root, &info) != 1) return -1;
  import_request rq{};
  rq.first_file = &root;
  rq.size_x = cols;
  rq.size_y = rows;
  rq.spacing_x = kLonPx / 4;
  rq.spacing_y = kLatPx / 4;
  rq.west = 0.01;
  rq.north = 0.9;
  rq.east = rq.west + (cols - 1) * rq.spacing_x;
  rq.south = rq.north - (rows - 1) * rq.spacing_y;
  const size_t bytes = static_cast<size_t>(cols) * rows;
  void* image = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (image == MAP_FAILED) return -1;
  rq.image = image;
  std::vector<uint8_t> palette(SZ_CAC_PALETTE);
  rusage before{}, after{};
  int16_t result = 0;
  arctest::capture_stdout([&] {
    getrusage(RUSAGE_SELF, &before);
    result = cac_area_import(&info, &rq, palette.data());
    getrusage(RUSAGE_SELF, &after);
  });
  munmap(image, bytes);
  return result == 1 ? after.ru_minflt - before.ru_minflt : -1;
}

// The output and the written mask fault once per page: the mask's rows are
// written before their first visit (a read first would map the zero page
// and the write then copy it). The growth from 1024 to 2048 rows of 2048
// pixels (512 pages of output and 512 of mask) leaves out what does not
// grow with the grid.
TEST(CacImportMain, OutputAndWrittenMaskFaultOncePerPage) {
  const std::string dir = testutil::make_temp_dir("cacfaults");
  ASSERT_TRUE(cacw::write_disc(dir + "/d", one_pa_disc(box(0, 1, 0, 1), 2, 3, 0), nullptr));
  ASSERT_GT(area_import_faults(dir + "/d", 64, 64), 0);  // first use of everything
  const long half = area_import_faults(dir + "/d", 2048, 1024);
  const long whole = area_import_faults(dir + "/d", 2048, 2048);
  ASSERT_GT(half, 0);
  ASSERT_GT(whole, 0);
  const long pages = 2048L * 1024 / sysconf(_SC_PAGESIZE);
  // Once per page: 2 x pages (about 2.55 x with an address sanitizer's
  // shadow); twice for the mask: 3 x pages or more (3.6 x).
  EXPECT_LT(whole - half, pages * 28 / 10) << "half " << half << ", whole " << whole;
}

}  // namespace
