// DBDB5 imports through ostrandc, read back by GDAL: every output pixel
// holds the cells' bilinear value at its centre, for every extraction type
// and zoom; at zoom 1 the pixels are the samples, placed on their
// positions; and the runs that must fail do, with their message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dbdb5_fixture.h"
#include "dted_fixture.h"
#include "elevation/dbdb5.h"
#include "support/arc_testing.h"
#include "support/dbdb5_sample.h"
#include "support/etopo5_writer.h"

using dbdb5fix::have_gdal;
using dbdb5fix::parm;

using dbdb5fix::tree_dir;

namespace {

// Every pixel of a land-filled output against the value `source_at` (lat,
// lon, &value) gives at its centre, within 1 level of GDAL's bilinear
// reading of a DTED-fine source; answers how many pixels each of the four
// sources it tells apart gives.
template <typename SourceAt>
std::vector<long> judge_sources(const placement::Raster& g, const SourceAt& source_at,
                                const std::string& what) {
  placement::Check how;
  how.sampling = placement::Sampling::Bilinear;
  how.pixel_x = 1.0 / 120;
  how.pixel_y = -1.0 / 120;
  how.expected = [&](int, double x, double y, double* value) {
    source_at(y, x, value);
    return true;
  };
  const placement::Report r = placement::check(g, how);
  EXPECT_TRUE(r.ok()) << what << ": " << r.describe();
  std::vector<long> from(4, 0);
  for (int t = 0; t < g.height; ++t)
    for (int c = 0; c < g.width; ++c) {
      double v;
      ++from[source_at(g.gt[3] + (t + 0.5) * g.gt[5], g.gt[0] + (c + 0.5) * g.gt[1], &v)];
    }
  return from;
}

// The README's sample discs in a fresh directory, with its DTED cells and
// its ETOPO5 grid as GDAL reads them.
struct SampleDiscs {
  bathysample::Paths p;
  dtedcheck::Source dted;
  etopo5w::GdalPosts posts;
};

// False with *error when they cannot be written or read.
bool sample_discs(SampleDiscs* s, std::string* error) {
  if (!bathysample::write(testutil::make_temp_dir("bathy_sample"), &s->p, error)) return false;
  s->dted = dtedfix::source_of({{s->p.dted, bathysample::dted_disc()}});
  return s->posts.read(s->p.etopo5, 636, 684, {{120, 180}}, error);
}

// The sample tree with land (samples without a depth) over 34.25-34.75 N
// and the sample columns c_first to c_last (global indices, 12 a degree).
dbdb5w::Tree sample_tree_with_land(int c_first, int c_last) {
  dbdb5w::Tree tree = bathysample::dbdb5_tree();
  for (int r = 411; r <= 417; ++r)
    for (int c = c_first; c <= c_last; ++c) tree.cells[0].fields[{r, c}] = dbdb5w::kMissing;
  return tree;
}

}  // namespace

// One cell at zoom 1, as GeoTIFF and as ARC/INFO ASCII grid: 61 x 61
// pixels, each the sample (negated depth, 10 where it has none), and GDAL
// puts every pixel's centre on its sample, both edges of each axis included.
TEST(Dbdb5Import, ZoomOneIsTheSamplesWhereGdalPlacesThem) {
  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  const dbdb5w::Tree tree = dbdb5fix::main_tree();
  const std::string root = tree_dir(tree, "dbdb5_tree");
  std::vector<std::string> paths;
  for (const char* format : {"5 -o o.tif", "19 -o o.asc"}) {
    std::string out, work;
    ASSERT_EQ(dbdb5fix::import(std::string("-extt 2 -parm 45 50 10 15 1 -intt 2 -outt ") + format +
                                   " -cd " + root,
                               &out, &work),
              0)
        << out;
    paths.push_back(work + "/o." + (format[0] == '5' ? "tif" : "asc"));
  }
  std::vector<placement::Raster> g;
  std::string error;
  ASSERT_TRUE(placement::read_rasters(paths, &g, &error)) << error;
  for (const placement::Raster& r : g) {
    ASSERT_EQ(r.width, 61);
    ASSERT_EQ(r.height, 61);
    const double post = 1.0 / 12;
    for (int k : {0, 60}) {
      EXPECT_NEAR(r.gt[0] + (k + 0.5) * r.gt[1], 10 + k * post, 0.01 * post);
      EXPECT_NEAR(r.gt[3] + (k + 0.5) * r.gt[5], 50 - k * post, 0.01 * post);
    }
    long differ = 0;
    for (int t = 0; t < 61; ++t)
      for (int c = 0; c < 61; ++c) {
        const int R = 600 - t, C = 120 + c;
        const double want = (R == dbdb5fix::kMissingR && C == dbdb5fix::kMissingC)
                                ? 10
                                : dbdb5w::elevation_at(R, C);
        differ += r.at(0, c, t) != want;
      }
    EXPECT_EQ(differ, 0);
  }
}

// The placement table: GeoTIFF outputs of every extraction type at zooms
// below, at and above 1 and at ratios that align with no sample, across
// cell edges, 0 degrees, the 180-degree meridian, the sample without a
// depth, the edges of the tree and beyond them; each pixel judged against
// what GDAL reads at its centre from a copy of the tree's samples that
// GDAL places itself.
struct Dbdb5PlacementCase {
  const char* name;
  bool cdrom;         // the CD-ROM named tree, else the main tree
  std::string words;  // -extt and -parm
  int width, height;  // the output's size
};

void PrintTo(const Dbdb5PlacementCase& c, std::ostream* os) { *os << c.name; }

class Dbdb5Placement : public testing::TestWithParam<Dbdb5PlacementCase> {};

TEST_P(Dbdb5Placement, EveryPixelHoldsTheCellsBilinearAtItsCentre) {
  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  const Dbdb5PlacementCase& c = GetParam();
  const dbdb5w::Tree tree = c.cdrom ? dbdb5fix::cdrom_tree() : dbdb5fix::main_tree();
  std::string out, work;
  ASSERT_EQ(
      dbdb5fix::import(c.words + " -intt 2 -outt 5 -o o.tif -cd " + tree_dir(tree, "dbdb5_tree"),
                       &out, &work),
      0)
      << out;
  placement::Raster g;
  std::string error;
  ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
  EXPECT_EQ(g.width, c.width);
  EXPECT_EQ(g.height, c.height);
  // The tree's samples as a raster GDAL places on its own, over the
  // output's extent and a margin.
  ASSERT_TRUE(g.has_geotransform);
  const double margin = 2.0 / 12;
  dbdb5w::write_ehdr(work + "/copy", tree, g.gt[3] + g.height * g.gt[5] - margin, g.gt[3] + margin,
                     g.gt[0] - margin, g.gt[0] + g.width * g.gt[1] + margin);
  placement::Raster copy;
  ASSERT_TRUE(placement::read_raster(work + "/copy.bil", &copy, &error)) << error;
  const placement::Report r = dbdb5fix::judge_gdal(g, copy);
  EXPECT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(r.outside, 0);
  EXPECT_NEAR(r.shift_x, 0, 1.0 / 16);
  EXPECT_NEAR(r.shift_y, 0, 1.0 / 16);
  // The writer's own formula agrees with GDAL's reading of its copy.
  const placement::Report f = dbdb5fix::judge(g, tree);
  EXPECT_TRUE(f.ok()) << f.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dbdb5Placement,
    testing::Values(
        Dbdb5PlacementCase{"WholeTreeZoom1EdgesIncluded", false, "-extt 2 -parm 40 50 -5 15 1", 241,
                           121},
        Dbdb5PlacementCase{"GezZoom1AcrossFourCellsAndGreenwich", false,
                           "-extt 2 -parm" + parm({43.3, 46.7, -2.4, 2.6, 1}), 61, 42},
        Dbdb5PlacementCase{"GezZoomHalf", false,
                           "-extt 2 -parm" + parm({40.1, 49.9, -4.9, 14.9, 0.5}), 120, 60},
        Dbdb5PlacementCase{"GezZoom2AroundTheMissingSample", false,
                           "-extt 2 -parm" + parm({46.9, 48.1, 11.7, 13.3, 2}), 39, 30},
        Dbdb5PlacementCase{"GezZoom1_37", false,
                           "-extt 2 -parm" + parm({44.2, 45.9, -0.7, 0.9, 1.37}), 27, 29},
        Dbdb5PlacementCase{"GeieRatios", false, "-extt 3 -parm" + parm({41, 49, -4, 14, 173, 97}),
                           173, 97},
        Dbdb5PlacementCase{"CpzieOddZoom1", false, "-extt 1 -parm" + parm({47.5, 12.5, 1, 31, 21}),
                           31, 21},
        Dbdb5PlacementCase{"CpzieEvenZoom2OnACellCorner", false,
                           "-extt 1 -parm" + parm({45, 0, 2, 40, 36}), 40, 36},
        Dbdb5PlacementCase{"PartlyOffTheTree", false, "-extt 2 -parm" + parm({48, 52, 13, 17, 1}),
                           49, 49},
        Dbdb5PlacementCase{"AcrossTheDateLine", false,
                           "-extt 2 -parm" + parm({10.3, 14.6, 177.3, 182.7, 1.5}), 98, 78},
        Dbdb5PlacementCase{"CdromNamesSouthWest", true,
                           "-extt 2 -parm" + parm({-9, -1, -9.5, -5.5, 1}), 49, 97}),
    [](const testing::TestParamInfo<Dbdb5PlacementCase>& info) {
      return std::string(info.param.name);
    });

// The import is always bilinear: nearest asked for ("-intt 1") gives the
// same file as bilinear, at a ratio that aligns with no sample and around
// the sample without a depth, where the two would differ.
TEST(Dbdb5Import, NearestAskedForGivesTheBilinearFile) {
  const std::string root = tree_dir(dbdb5fix::main_tree(), "dbdb5_tree");
  // Both runs write the same path (the GeoTIFF names it).
  const std::string work = testutil::make_temp_dir("dbdb5_import");
  std::string bytes[2];
  for (int intt : {1, 2}) {
    std::string out;
    ASSERT_EQ(testutil::run_ostrandc_line(
                  work,
                  "-nostatus -datt DBDB5 -extt 2 -parm" + parm({46.9, 48.1, 11.7, 13.3, 1.37}) +
                      " -intt " + std::to_string(intt) + " -outt 5 -o o.tif -cd " + root,
                  &out),
              0)
        << out;
    bytes[intt - 1] = testutil::read_file(work + "/o.tif");
    ASSERT_EQ(std::remove((work + "/o.tif").c_str()), 0);
  }
  EXPECT_FALSE(bytes[1].empty());
  EXPECT_TRUE(bytes[0] == bytes[1]) << "-intt 1 and -intt 2 give different files";
}

// The grid a request gives: sizes, spacing and the outer corners of the
// posts, as GDAL reads them from the GeoTIFF.
TEST(Dbdb5Import, RequestsGiveTheirGrid) {
  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  dbdb5w::Tree tree;
  for (int south : {25, 30})
    for (int west : {-145, -140}) tree.cells.push_back({south, west, {}, {}, -1});
  tree.cells.push_back({10, 20, {}, {}, -1});
  const std::string root = tree_dir(tree, "dbdb5_tree");
  const struct {
    std::string words;
    int width, height;
    double west, north, spacing;  // outer corner, pixel size
  } cases[] = {
      // 4 x 3 around 30 N 140 W: posts from 140 W - 4/24, 30 N - 3/24.
      {"-extt 1 -parm 30 -140 1 4 3", 4, 3, -140 - 4.0 / 24 - 1.0 / 24,
       30 - 3.0 / 24 - 1.0 / 24 + 3.0 / 12, 1.0 / 12},
      {"-extt 2 -parm 10 11 20 21 1", 13, 13, 20 - 1.0 / 24, 11 + 1.0 / 24, 1.0 / 12},
      {"-extt 2 -parm 10 11 20 21 2", 25, 25, 20 - 1.0 / 48, 11 + 1.0 / 48, 1.0 / 24},
  };
  for (const auto& c : cases) {
    std::string out, work;
    ASSERT_EQ(dbdb5fix::import(c.words + " -intt 2 -outt 5 -o o.tif -cd " + root, &out, &work), 0)
        << out;
    placement::Raster g;
    std::string error;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
    EXPECT_EQ(g.width, c.width) << c.words;
    EXPECT_EQ(g.height, c.height) << c.words;
    EXPECT_NEAR(g.gt[0], c.west, 1e-9) << c.words;
    EXPECT_NEAR(g.gt[3], c.north, 1e-9) << c.words;
    EXPECT_NEAR(g.gt[1], c.spacing, 1e-12) << c.words;
    EXPECT_NEAR(g.gt[5], -c.spacing, 1e-12) << c.words;
    const placement::Report r = dbdb5fix::judge(g, tree);
    EXPECT_TRUE(r.ok()) << c.words << ": " << r.describe();
  }
}

// Runs that fail: status 1, the message that says why, and no output.
TEST(Dbdb5Import, FailingRunsSayWhy) {
  const std::string root = tree_dir(dbdb5fix::main_tree(), "dbdb5_tree");
  const std::string area = " -extt 2 -parm 46 47 11 12 1 -intt 2 -outt 5";
  const struct {
    const char* name;
    std::string words;
    const char* message;
  } cases[] = {
      // An area that no cell covers once gave a file of empty samples.
      {"no cell covers the area",
       " -extt 2 -parm 20 21 20 21 1 -intt 2 -outt 5 -cd " + root + " -o o.tif",
       "No pixel of the area could be read from the product."},
      // A zoom so small that the area is one sample once gave a 1 x 1 file.
      {"one sample", " -extt 2 -parm 46 47 11 12 0.0001 -intt 2 -outt 5 -cd " + root + " -o o.tif",
       "Invalid output size 1 x 1 pixels"},
      {"size governor", area + " -govsize 100 -cd " + root + " -o o.tif",
       "DBDB5 Import Exceeded Output File Limit"},
      {"no such root", area + " -cd /no/such/dbdb5 -o o.tif",
       "Input directory /no/such/dbdb5 not found"},
      {"no root given", area + " -o o.tif", "No more input names"},
      {"output into a full device", area + " -cd " + root + " -o /dev/full",
       "Error on output of raster structure"},
      // (An area across 180 degrees written west > east, which once gave an
      // empty image of negative pixel width, is refused by ostrandc's own
      // checks, exit 255: see tests/console/cli_test.cpp.)
  };
  for (const auto& c : cases) {
    std::string out, work;
    EXPECT_EQ(dbdb5fix::import(c.words, &out, &work), 1) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    EXPECT_FALSE(testutil::file_exists(work + "/o.tif")) << c.name;
  }
}

// Grids the import cannot build (the console refuses such words before,
// the windowed program need not): a message, no image, the start-up
// directory current.
TEST(Dbdb5Import, RefusesGridsItCannotBuild) {
  settings.status_lines = 0;
  iGetDir(&startup_dir);
  const std::string root = testutil::make_temp_dir("dbdb5_empty");
  dbdb5w::write_tree(root, dbdb5w::Tree{});
  const struct {
    int32_t extraction;
    double zoom;
    int32_t cols, rows;
    double west, east;
    const char* message;
  } cases[] = {
      {EXTRACT_GEZ, 0, 0, 0, 20, 21, "Invalid zoom factor 0"},
      {EXTRACT_CPZIE, -1, 5, 5, 0, 0, "Invalid zoom factor -1"},
      {EXTRACT_GEIE, 1, 1, 5, 20, 21, "Invalid output size 1 x 5 pixels"},
      {EXTRACT_GEZ, 1, 0, 0, 21, 20, "The area gives an output of -11 x 13 samples"},
  };
  for (const auto& c : cases) {
    dbdb5fix::next_input(root);
    import_request rq{};
    rq.extraction = c.extraction;
    rq.zoom = c.zoom;
    rq.size_x = c.cols;
    rq.size_y = c.rows;
    rq.south = 10;
    rq.north = 11;
    rq.west = c.west;
    rq.east = c.east;
    rq.center_y = 10.5;
    rq.center_x = 20.5;
    int16_t result = 1;
    const std::string out = arctest::capture_stdout([&] { result = dbdb5_import(&rq, 1); });
    EXPECT_EQ(result, 0) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(rq.image, nullptr);
    DIRECTORY here;
    ASSERT_EQ(iGetDir(&here), 1);
    EXPECT_STREQ(here.path, startup_dir.path);
    iFree(rq.first_file);
  }
}

// The land fills through the console. With "-addet" the samples no cell
// gives (one without a depth, and the part of the area beyond the tree)
// hold the ETOPO5 grid's bilinear value as GDAL reads the grid, and every
// cell sample stays, real values of 10 and -10 among them. Without it the
// marker file "addetop5.txt" enables the step, but nothing is asked for
// or filled.
TEST(Dbdb5Import, LandFillsWriteOnlyWhatTheCellsLeaveEmpty) {
  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  dbdb5w::Tree tree;
  tree.cells.push_back({45, 10, {}, {}, -1});
  const int R0 = 45 * 12, C0 = 10 * 12;
  tree.cells[0].fields[{R0 + 12, C0 + 12}] = "   -10.4";  // land at 10 m: real
  tree.cells[0].fields[{R0 + 12, C0 + 13}] = "    10.0";  // 10 m deep: real
  tree.cells[0].fields[{R0 + 24, C0 + 24}] = dbdb5w::kMissing;
  const std::string root = tree_dir(tree, "dbdb5_tree");
  const std::string grid = testutil::make_temp_dir("etopo5");
  // 46-51 N, 11-16 E: grid rows 468-528, columns 132-192, and a margin.
  etopo5w::write_grid(grid, {{466, 530, 130, 194}});
  etopo5w::GdalPosts posts;
  std::string error;
  ASSERT_TRUE(posts.read(grid, 466, 530, {{130, 194}}, &error)) << error;
  const std::string area = "-extt 2 -parm 46 51 11 16 1 -intt 2 -outt 5 -o o.tif -cd " + root;

  // "-addet": the ETOPO5 grid is the next "-cd" word.
  std::string out, work;
  ASSERT_EQ(dbdb5fix::import(area + " -addet -cd " + testutil::shell_quote(grid), &out, &work), 0)
      << out;
  placement::Raster g;
  ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
  ASSERT_EQ(g.width, 61);
  ASSERT_EQ(g.height, 61);
  long from_cells = 0, from_grid = 0, wrong = 0;
  for (int t = 0; t < 61; ++t)
    for (int c = 0; c < 61; ++c) {
      const double lat = 51 - t / 12.0, lon = 11 + c / 12.0;
      double want;
      if (dbdb5fix::tree_value(tree, lat, lon, &want)) {
        ++from_cells;
      } else {
        ASSERT_TRUE(posts.bilinear(lat, lon, &want)) << lat << " " << lon;
        ++from_grid;
      }
      if (std::fabs(g.at(0, c, t) - want) > 0.5 + 1e-9 && wrong++ == 0)
        ADD_FAILURE() << "(" << lat << ", " << lon << ") holds " << g.at(0, c, t) << ", not "
                      << want;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(from_cells, 49 * 49 - 1);
  EXPECT_EQ(from_grid, 61 * 61 - 49 * 49 + 1);
  EXPECT_EQ(g.at(0, 0, 60), 10);   // 46 N 11 E
  EXPECT_EQ(g.at(0, 1, 60), -10);  // 46 N 11 1/12 E

  // The marker alone: the cells' samples, and 10 where they give none.
  const std::string marked = testutil::make_temp_dir("dbdb5_import");
  testutil::write_file(marked + "/addetop5.txt", "");
  ASSERT_EQ(testutil::run_ostrandc_line(marked, "-nostatus -datt DBDB5 " + area, &out), 0) << out;
  ASSERT_TRUE(placement::read_raster(marked + "/o.tif", &g, &error)) << error;
  long empty = 0;
  for (double v : g.values) empty += v == 10;
  EXPECT_EQ(empty, 61 * 61 - 49 * 49 + 1 + 1);  // and the real 10
}

// The DTED land fill through the console ("-adddt"), at zoom 1, 2 and an
// uneven ratio. Every sample the cells give stays, real values of 10 and
// -10 among them; an empty one holds GDAL's bilinear value of the DTED
// cells at the pixel's centre, from the first disc and then from the
// second that the corner report asks for; one whose DTED value would use a
// void post stays empty and takes the ETOPO5 grid's value as GDAL reads it.
TEST(Dbdb5Import, DtedFillsTheLandBeforeEtopo5) {
  if (!have_gdal() || !dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  // 30-35 N 10-15 E. Without a depth: 34.5 N 12.5 E, where the DTED disc
  // has a void post, and 34.25 N 12.75 E.
  dbdb5w::Tree tree;
  tree.cells.push_back({30, 10, {}, {}, -1});
  tree.cells[0].fields[{414, 150}] = dbdb5w::kMissing;
  tree.cells[0].fields[{411, 153}] = dbdb5w::kMissing;
  tree.cells[0].fields[{413, 160}] = "   -10.4";  // land at 10 m: real
  tree.cells[0].fields[{413, 161}] = "    10.0";  // 10 m deep: real
  const std::string root = tree_dir(tree, "dbdb5_tree");
  const std::string main_disc = dtedfix::disc_path("main", dtedfix::main_disc());
  const std::string east_disc = dtedfix::disc_path("east", dtedfix::east_disc());
  const dtedcheck::Source dted =
      dtedfix::source_of({{main_disc, dtedfix::main_disc()}, {east_disc, dtedfix::east_disc()}});
  const std::string grid = testutil::make_temp_dir("etopo5");
  etopo5w::write_grid(grid, {{660, 672, 144, 156}});  // around 34.5 N 12.5 E
  etopo5w::GdalPosts posts;
  std::string error;
  ASSERT_TRUE(posts.read(grid, 660, 672, {{144, 156}}, &error)) << error;
  const std::string inputs = " -cd " + root + " " + testutil::shell_quote(main_disc) + " " +
                             testutil::shell_quote(east_disc) + " " + testutil::shell_quote(grid);

  enum { CELLS, DTED, ETOPO5, NONE };
  auto source_at = [&](double lat, double lon, double* value) {
    if (dbdb5fix::tree_value(tree, lat, lon, value)) return CELLS;
    if (dted.bilinear(lat, lon, value)) return DTED;
    if (posts.bilinear(lat, lon, value)) return ETOPO5;
    *value = 10;
    return NONE;
  };
  const struct {
    double zoom;
    int width, height;
  } zooms[] = {{1, 28, 16}, {2, 55, 31}, {1.37, 38, 22}};
  for (const auto& z : zooms) {
    std::string out, work;
    ASSERT_EQ(dbdb5fix::import("-extt 2 -parm" + parm({34.25, 35.5, 12.25, 14.5, z.zoom}) +
                                   " -intt 2 -outt 5 -o o.tif -adddt -addet" + inputs,
                               &out, &work),
              0)
        << out;
    EXPECT_NE(out.find("Not all corners have been found"), std::string::npos) << out;
    placement::Raster g;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
    ASSERT_EQ(g.width, z.width);
    ASSERT_EQ(g.height, z.height);
    const std::vector<long> from = judge_sources(g, source_at, "zoom " + arcimp::num(z.zoom));
    EXPECT_GT(from[DTED], 0) << z.zoom;
    EXPECT_EQ(from[NONE], 0) << z.zoom;
    if (z.zoom != 1.37) {
      EXPECT_EQ(from[ETOPO5], 1) << z.zoom;  // the sample on the void post
    }
    if (z.zoom == 1) {  // the real 10 and -10, at 34 5/12 N 13 1/3 E and 1/12 further east
      EXPECT_EQ(g.at(0, 13, 15 - 2), 10);
      EXPECT_EQ(g.at(0, 14, 15 - 2), -10);
    }
  }
}

// The README's example on the sample discs, and the runs around it: DTED
// discs that hold part of the area, none of it, or are not given
// (END_OF_INPUT), and the ETOPO5 directory taken for a second DTED disc.
// With cells that hold the area's corners and leave land inside it empty
// (34.25-34.75 N, 11.5-12.5 E) the DTED fill asks for no further disc once
// it has read one: the discs before END_OF_INPUT that it does not read are
// named, and the ETOPO5 grid is still the word after END_OF_INPUT. Cells
// that hold every sample read no disc, and the DTED disc is named, with or
// without END_OF_INPUT (the ETOPO5 directory after it is not). A disc whose
// area list names first a cell it lacks still fills from the others. Each
// run keeps what the cells and the discs give, fills from the ETOPO5 grid
// what is left when the grid is reached, notes what stays empty (10) and
// saves.
TEST(Dbdb5Import, LandFillsKeepWhatTheDiscsGive) {
  if (!have_gdal() || !dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  SampleDiscs discs;
  std::string error;
  ASSERT_TRUE(sample_discs(&discs, &error)) << error;
  const bathysample::Paths& p = discs.p;
  const dbdb5w::Tree sample = bathysample::dbdb5_tree();
  const dbdb5w::Tree land = sample_tree_with_land(138, 150);
  const std::string land_root = tree_dir(land, "dbdb5_tree");
  const auto q = testutil::shell_quote;
  const std::string dateline = q(dtedfix::disc_path("dateline", dtedfix::dateline_disc()));
  const char* readme_area = "34 36 11 14 2";
  const char* land_area = "34 35 11 13 1";
  // The sample DTED disc whose area list names first a cell it lacks
  // (e011/n34).
  const std::string first_missing = testutil::make_temp_dir("dted_first_missing");
  ASSERT_EQ(testutil::run_command("cp -R " + q(p.dted) + "/. " + q(first_missing), nullptr), 0);
  std::string listing = testutil::read_file(first_missing + "/text/onc.dir");
  listing.insert(listing.find('\n') + 1, "    E011\r\n         N34   0\r\n");
  testutil::write_file(first_missing + "/text/onc.dir", listing);
  const struct {
    const char* name;
    const dbdb5w::Tree& tree;
    const char* parm;
    std::string cd;
    bool dted, etopo5;  // what the fills reach
    std::vector<std::string> notes;
  } cases[] = {
      {"README example",
       sample,
       readme_area,
       q(p.dbdb5) + " " + q(p.dted) + " END_OF_INPUT " + q(p.etopo5),
       true,
       true,
       {"Not all corners have been found\nO X  X = data, O = no data\nX X"}},
      {"no DTED disc",
       sample,
       readme_area,
       q(p.dbdb5) + " END_OF_INPUT " + q(p.etopo5),
       false,
       true,
       {}},
      {"DTED disc off the area",
       sample,
       readme_area,
       q(p.dbdb5) + " " + dateline + " END_OF_INPUT " + q(p.etopo5),
       false,
       true,
       {"Defined area not on this CD-ROM",
        "Not all corners have been found\nO O  X = data, O = no data\nX X"}},
      {"ETOPO5 taken for a second DTED disc",
       sample,
       readme_area,
       q(p.dbdb5) + " " + q(p.dted) + " " + q(p.etopo5),
       true,
       false,
       {"Error opening dted onc.dir text file", "No more input names"}},
      {"corners in the cells, one disc",
       land,
       land_area,
       land_root + " " + q(p.dted) + " END_OF_INPUT " + q(p.etopo5),
       true,
       true,
       {}},
      {"corners in the cells, a disc off the area first",
       land,
       land_area,
       land_root + " " + dateline + " " + q(p.dted) + " END_OF_INPUT " + q(p.etopo5),
       false,
       true,
       {"Defined area not on this CD-ROM",
        "The DTED disc " + p.dted + " is not read: the corners of the area hold data without it"}},
      {"cells hold the whole area",
       sample,
       land_area,
       q(p.dbdb5) + " " + q(p.dted) + " END_OF_INPUT " + q(p.etopo5),
       false,
       false,
       {"The DTED disc " + p.dted + " is not read: the corners of the area hold data without it"}},
      {"cells hold the whole area, no END_OF_INPUT",
       sample,
       land_area,
       q(p.dbdb5) + " " + q(p.dted) + " " + q(p.etopo5),
       false,
       false,
       {"The DTED disc " + p.dted + " is not read: the corners of the area hold data without it"}},
      {"DTED disc without its first listed cell",
       land,
       land_area,
       land_root + " " + q(first_missing) + " END_OF_INPUT " + q(p.etopo5),
       true,
       true,
       {"DTED cell " + first_missing + "/dted/e011/n34.dt0 of the area list cannot be opened"}},
  };
  enum { CELLS, DTED, ETOPO5, NONE };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source_at = [&](double lat, double lon, double* value) {
      if (dbdb5fix::tree_value(c.tree, lat, lon, value)) return CELLS;
      if (c.dted && discs.dted.bilinear(lat, lon, value)) return DTED;
      if (c.etopo5 && discs.posts.bilinear(lat, lon, value)) return ETOPO5;
      *value = 10;
      return NONE;
    };
    std::string out, work;
    const int status =
        dbdb5fix::import(std::string("-extt 2 -parm ") + c.parm +
                             " -intt 2 -outt 5 -adddt -addet -cd " + c.cd + " -o sea.tif",
                         &out, &work);
    EXPECT_EQ(status, 0) << out;
    if (status != 0) continue;
    for (const std::string& note : c.notes) EXPECT_NE(out.find(note), std::string::npos) << out;
    // Each disc that is not read is named once, and no other word is.
    long unread = 0;
    for (const std::string& note : c.notes) unread += note.find(" is not read: ") != std::string::npos;
    EXPECT_EQ(testutil::occurrences(out, " is not read: "), unread) << out;
    placement::Raster g;
    ASSERT_TRUE(placement::read_raster(work + "/sea.tif", &g, &error)) << error;
    ASSERT_EQ(g.width, c.parm == readme_area ? 73 : 25);
    ASSERT_EQ(g.height, c.parm == readme_area ? 49 : 13);
    const std::vector<long> from = judge_sources(g, source_at, c.name);
    EXPECT_GT(from[CELLS], 0);
    EXPECT_EQ(from[DTED] > 0, c.dted);
    EXPECT_EQ(from[ETOPO5] > 0, c.etopo5);
    // What stays empty is noted, and only then.
    const std::string empty_note = "No data for " + std::to_string(from[NONE]) + " of the " +
                                   std::to_string(g.width * g.height) + " samples of the area";
    EXPECT_EQ(out.find(from[NONE] ? empty_note : "No data for") != std::string::npos,
              from[NONE] > 0)
        << out;
  }
}

// A damaged tree through the console: a cell cut short gives the rows it
// holds in full, one with an impossible header none, and a FIFO in place
// of a cell is not opened (reading it would wait); each says so, naming
// the file, and the samples they cannot give stay empty (10), never a
// value the files lack.
TEST(Dbdb5Import, DamagedCellsSayWhyAndGiveOnlyWhatTheyHold) {
  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  dbdb5w::Tree tree;
  tree.cells.push_back({45, 5, {}, {}, -1});
  tree.cells.push_back({45, 10, {}, {}, -1});
  tree.cells.push_back({45, 15, {}, {}, -1});
  tree.cells[0].header = "        45         5        50        10         5 99999 99999";
  tree.cells[1].cut = 80 + 20 * 61 * 8 + 13;  // 20 whole rows and a piece
  const std::string root = testutil::make_temp_dir("dbdb5_damaged");
  dbdb5w::write_tree(root, tree);
  const std::string fifo = root + "/e015/n45.db5";
  ASSERT_EQ(std::remove(fifo.c_str()), 0);
  ASSERT_EQ(testutil::run_command("mkfifo " + testutil::shell_quote(fifo), nullptr), 0);
  std::string out, work;
  ASSERT_EQ(dbdb5fix::import("-extt 2 -parm 45 50 5 20 1 -intt 2 -outt 5 -o o.tif -cd " +
                                 testutil::shell_quote(root),
                             &out, &work),
            0)
      << out;
  EXPECT_NE(out.find("\"" + fifo + "\" is not a regular file."), std::string::npos) << out;
  EXPECT_NE(
      out.find("DBDB5 cell e005/n45.db5 cannot be read: the header's sample counts are impossible"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("DBDB5 cell e010/n45.db5 is cut short: it holds 20 of its 61 rows of samples"),
            std::string::npos)
      << out;
  placement::Raster g;
  std::string error;
  ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
  ASSERT_EQ(g.width, 181);
  ASSERT_EQ(g.height, 61);
  long wrong = 0;
  for (int t = 0; t < 61; ++t)
    for (int c = 0; c < 181; ++c) {
      const int r = 60 - t;  // rows from 45 N
      const double want =
          (c >= 60 && c <= 120 && r < 20) ? dbdb5w::elevation_at(45 * 12 + r, 5 * 12 + c) : 10;
      wrong += g.at(0, c, t) != want;
    }
  EXPECT_EQ(wrong, 0);
}

// A file of the README's DBDB5 import with both land fills that is there
// but that the user may not read (mode 000): the DBDB5 cell, a DTED cell
// the area list names, the ETOPO5 grid. The run names it and goes on as it
// does when that file is missing: exit 0, and the same file, its samples
// from the other sources. (As root, for whom such a file opens, the runs
// are made as user nobody.)
TEST(Dbdb5Import, AFileTheUserMayNotReadIsNamedAndLeftOut) {
  if (!have_gdal() || !dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const std::string top = testutil::make_temp_dir("bathy_unreadable");
  ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
  bathysample::Paths p;
  std::string error;
  ASSERT_TRUE(bathysample::write(top + "/sample", &p, &error)) << error;
  const std::string work = top + "/work";
  ASSERT_EQ(::mkdir(work.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
  const auto q = testutil::shell_quote;
  const struct {
    const char* name;
    const char* file;  // below the sample folder
    std::string note;  // below the sample folder of the run, "@" for its path
  } cases[] = {
      {"DBDB5 cell", "dbdb5/e010/n30.db5", "DBDB5 cell e010/n30.db5 cannot be opened"},
      {"DTED cell", "dted/dted/e013/n35.dt0",
       "DTED cell @/dted/dted/e013/n35.dt0 of the area list cannot be opened"},
      {"ETOPO5 grid", "etopo5/etopo5.dat",
       "The ETOPO5 grid etopo5.dat in @/etopo5 cannot be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placement::Raster result[2];
    for (int unreadable = 1; unreadable >= 0; --unreadable) {
      const std::string d = top + "/" + (unreadable ? "unreadable" : "missing");
      ASSERT_EQ(testutil::run_command("rm -rf " + q(d) + " && cp -R " + q(top + "/sample") + " " +
                                          q(d) + " && chmod -R a+rX " + q(d),
                                      nullptr),
                0);
      const std::string file = d + "/" + c.file;
      if (unreadable)
        ASSERT_EQ(::chmod(file.c_str(), 0), 0);
      else
        ASSERT_EQ(std::remove(file.c_str()), 0);
      std::string out;
      const int status = dtedfix::run_as_reader(
          work,
          "-nostatus -datt DBDB5 -extt 2 -parm 34 36 11 14 2 -intt 2 -outt 5 -adddt -addet -cd " +
              q(d + "/dbdb5") + " " + q(d + "/dted") + " END_OF_INPUT " + q(d + "/etopo5") +
              " -o sea.tif",
          &out);
      if (status == -1) GTEST_SKIP() << "running as root without setpriv";
      EXPECT_EQ(status, 0) << out;
      std::string note = c.note;
      if (note.find('@') != std::string::npos) note.replace(note.find('@'), 1, d);
      if (unreadable) {
        EXPECT_NE(out.find(note), std::string::npos) << out;
      }
      ASSERT_TRUE(placement::read_raster(work + "/sea.tif", &result[unreadable], &error)) << error;
    }
    EXPECT_TRUE(result[1].values == result[0].values);
    EXPECT_EQ(result[1].width * result[1].height, 73 * 49);
  }
}

// A file of the sample discs that the system cannot look at (every stat of
// its full path and of the file once open fails with an I/O error, or every
// one after the first, injected by strace into a real run) is named with
// the system's reason, never called no regular file nor taken as missing:
// a DTED cell of the DTED import (bilinear and fractal, on a disc of
// lower-case names and on one of CD-ROM names) and of the land fill, a
// DBDB5 cell and the ETOPO5 grid are left out with a note and the run goes
// on; a disc's "dmed" or a tree's "bath" refuses it.
TEST(Dbdb5Import, AFileTheSystemCannotLookAtIsNamedWithItsReason) {
  if (!have_gdal() || !dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  if (!testutil::have_tool("strace")) GTEST_SKIP() << "no strace";
  bathysample::Paths p;
  std::string error;
  ASSERT_TRUE(bathysample::write(testutil::make_temp_dir("bathy_eio"), &p, &error)) << error;
  const auto q = testutil::shell_quote;
  const std::string bathy = "-datt DBDB5 -extt 2 -parm 34 36 11 14 2 -intt 2 -adddt -addet -cd " +
                            q(p.dbdb5) + " " + q(p.dted) + " END_OF_INPUT " + q(p.etopo5);
  const std::string dted = "-datt DTED -extt 2 -parm 34 36 12 14 ";
  auto cell_note = [](const std::string& disc) {
    return "DTED cell " + disc + "/dted/e013/n35.dt0 of the area list cannot be opened" +
           ": Input/output error";
  };
  const std::string cell = p.dted + "/dted/e013/n35.dt0";
  // A disc that names its files as a CD-ROM shows them (DTED/E013/N35.DT0;1).
  dtedw::Disc upper_case = dtedfix::main_disc();
  upper_case.upper_case = true;
  const std::string upper = dtedfix::disc_path("main_upper", upper_case);
  const struct {
    const char* name;
    std::string words;
    std::string file;
    std::string message;
    int status;
    const char* from = "";  // the stats that fail: all, or from the second on
  } cases[] = {
      {"DTED cell, bilinear import", dted + "1 -intt 2 -cd " + q(p.dted), cell, cell_note(p.dted),
       0},
      {"DTED cell, once open", dted + "1 -intt 2 -cd " + q(p.dted), cell, cell_note(p.dted), 0,
       ":when=2+"},
      {"DTED cell, fractal import", dted + "2 -intt 1 -cd " + q(p.dted), cell, cell_note(p.dted),
       0},
      {"DTED cell, upper-case names", dted + "1 -intt 2 -cd " + q(upper),
       upper + "/DTED/E013/N35.DT0;1", cell_note(upper), 0},
      {"DTED cell, land fill", bathy, cell, cell_note(p.dted), 0},
      {"DBDB5 cell", bathy, p.dbdb5 + "/e010/n30.db5",
       "DBDB5 cell e010/n30.db5 cannot be opened: Input/output error", 0},
      {"ETOPO5 grid", bathy, p.etopo5 + "/etopo5.dat",
       "The ETOPO5 grid etopo5.dat in " + p.etopo5 + " cannot be opened: Input/output error", 0},
      {"dmed", dted + "1 -intt 2 -cd " + q(p.dted), p.dted + "/dmed",
       "\"" + p.dted + "/dmed\" cannot be examined: Input/output error", 1},
      {"bath", bathy, p.dbdb5 + "/bath",
       "\"" + p.dbdb5 + "/bath\" cannot be examined: Input/output error", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = testutil::make_temp_dir("bathy_eio_run");
    // LeakSanitizer cannot run under ptrace.
    std::string out;
    const int status = testutil::run_command(
        "cd " + q(work) + " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P " +
            q(c.file) + " -e trace=%stat,%fstat -e inject=%stat,%fstat:error=EIO" + c.from + " " +
            q(testutil::built_program("ostrandc")) + " -nostatus -outt 5 -o o.tif " + c.words,
        &out, true);
    EXPECT_EQ(status, c.status) << out;
    EXPECT_EQ(testutil::occurrences(out, c.message), 1) << out;
    EXPECT_EQ(out.find("is not a regular file"), std::string::npos) << out;
    EXPECT_EQ(out.find("No ETOPO5 grid"), std::string::npos) << out;
    EXPECT_EQ(testutil::file_exists(work + "/o.tif"), c.status == 0) << out;
  }
}

// Every source of a land fill named on the command line is an input of the
// run from its start, whether or not the fill comes to read it: an output
// named like the ETOPO5 grid, or like a DTED disc's "dmed", is refused and
// the file stays as it was, also when the cells (and the DTED disc) leave
// nothing for it to fill.
TEST(Dbdb5Import, FillSourcesAreNeverReplaced) {
  if (!dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  bathysample::Paths p;
  std::string error;
  ASSERT_TRUE(bathysample::write(testutil::make_temp_dir("bathy_sample"), &p, &error)) << error;
  // Land only where the DTED disc holds it (12.25-12.5 E), and none at all.
  const std::string with_land = tree_dir(sample_tree_with_land(147, 150), "dbdb5_tree");
  const std::string all_sea = tree_dir(bathysample::dbdb5_tree(), "dbdb5_tree");
  const auto q = testutil::shell_quote;
  const struct {
    const char* name;
    std::string tree, dir;
    const char* file;
  } cases[] = {
      {"grid, DTED fills the rest", with_land, p.etopo5, "etopo5.dat"},
      {"grid, nothing to fill", all_sea, p.etopo5, "etopo5.dat"},
      {"DTED disc, nothing to fill", all_sea, p.dted, "dmed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = c.dir + "/" + c.file;
    const std::string before = testutil::read_file(output);
    std::string out, work;
    EXPECT_EQ(
        dbdb5fix::import("-extt 2 -parm 34 35 11 13 1 -intt 2 -outt 5 -adddt -addet -cd " + c.tree +
                             " " + q(p.dted) + " END_OF_INPUT " + q(p.etopo5) + " -o " + q(output),
                         &out, &work),
        1)
        << out;
    EXPECT_NE(
        out.find("The output file \"" + std::string(c.file) + "\" is one of the input files."),
        std::string::npos)
        << out;
    EXPECT_TRUE(testutil::read_file(output) == before);
  }
}

// The file that names a product's directory (a DTED disc's "dmed", a
// DBDB5 tree's or DBDBV set's "bath") is refused when it is a FIFO, and
// never opened (opening one would wait): the import or listing of that
// product fails with a message that names it and writes no file; a later
// DTED disc or a land fill's disc adds nothing; a sea fill's set fails
// the import. A FIFO in place of a file that is read (a DBDBV set file,
// the ETOPO5 grid) is refused alike: the set fails, the grid fills
// nothing.
TEST(Dbdb5Import, ProductMarkersThatAreNoRegularFilesAreRefused) {
  if (!have_gdal() || !dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  bathysample::Paths p;
  std::string error;
  ASSERT_TRUE(bathysample::write(testutil::make_temp_dir("bathy_sample"), &p, &error)) << error;
  const auto q = testutil::shell_quote;
  // Copies of the sample discs whose marker is a FIFO.
  auto with_fifo = [&](const std::string& dir, const char* marker) {
    const std::string copy = testutil::make_temp_dir("fifo_marker");
    EXPECT_EQ(testutil::run_command("cp -R " + q(dir) + "/. " + q(copy) + " && rm " +
                                        q(copy + "/" + marker) + " && mkfifo " +
                                        q(copy + "/" + marker),
                                    nullptr),
              0);
    return copy;
  };
  const std::string dted = with_fifo(p.dted, "dmed"), dbdb5 = with_fifo(p.dbdb5, "bath"),
                    dbdbv = with_fifo(p.dbdbv, "bath"), index = with_fifo(p.dbdbv, "index"),
                    grid = with_fifo(p.etopo5, "etopo5.dat");
  const std::string east = q(dtedfix::disc_path("east", dtedfix::east_disc()));
  const std::string land = tree_dir(sample_tree_with_land(138, 150), "dbdb5_tree");
  const std::string out_tif = " -intt 2 -outt 5 -o o.tif";
  const struct {
    const char* name;
    std::string words;
    std::string refused;  // the FIFO
    int status;
  } cases[] = {
      {"DTED import", "-datt DTED -extt 2 -parm 34.2 34.8 12.2 12.8 1" + out_tif + " -cd " + q(dted),
       dted + "/dmed", 1},
      {"DTED area list", "-browse DTED AREALIST -cd " + q(dted), dted + "/dmed", 1},
      {"DTED cell listing", "-browse DTED SINGLECELL -bparm 34 12 -cd " + q(dted), dted + "/dmed",
       1},
      {"DTED next disc", "-datt DTED -extt 2 -parm 34.2 34.8 13.6 14.4 1" + out_tif + " -cd " +
       east + " " + q(dted), dted + "/dmed", 0},
      {"DBDB5 import", "-datt DBDB5 -extt 2 -parm 34 35 11 13 1" + out_tif + " -cd " + q(dbdb5),
       dbdb5 + "/bath", 1},
      {"DBDBV import",
       "-datt DBDBV -extt 2 -minres 5.0 -parm 34 35 11 12 1" + out_tif + " -cd " + q(dbdbv),
       dbdbv + "/bath", 1},
      {"DTED land fill",
       "-datt DBDB5 -extt 2 -parm 34 35 11 13 1" + out_tif + " -adddt -cd " + land + " " + q(dted),
       dted + "/dmed", 0},
      {"DBDBV set file",
       "-datt DBDBV -extt 2 -minres 5.0 -parm 34 35 11 12 1" + out_tif + " -cd " + q(index),
       index + "/index", 1},
      {"ETOPO5 grid",
       "-datt DBDB5 -extt 2 -parm 34 35 11 13 1" + out_tif + " -addet -cd " + land + " " + q(grid),
       grid + "/etopo5.dat", 0},
      {"DBDBV sea fill",
       "-datt DTED -extt 2 -minres 5.0 -parm 34.2 34.8 12.2 12.8 1" + out_tif + " -adddv -cd " +
           q(p.dted) + " " + q(dbdbv),
       dbdbv + "/bath", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = testutil::make_temp_dir("fifo_marker_run");
    std::string out;
    EXPECT_EQ(testutil::run_ostrandc_line(work, "-nostatus " + c.words, &out), c.status) << out;
    EXPECT_NE(out.find("\"" + c.refused + "\" is not a regular file."), std::string::npos) << out;
    EXPECT_EQ(testutil::file_exists(work + "/o.tif"), c.status == 0) << out;
  }
}
