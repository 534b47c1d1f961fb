// DTED imports through ostrandc, judged by GDAL: every output pixel holds
// what GDAL reads from the cells at that pixel's centre (the posts
// themselves on an aligned grid, their bilinear interpolation elsewhere),
// for every extraction type and zoom; and the runs that must fail do, with
// their message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dted_fixture.h"
#include "support/dbdb5_sample.h"
#include "support/placement.h"

using dtedfix::have_gdal;
using dtedfix::parm;

namespace {

// Runs ostrandc in a fresh directory; answers the status, *out the text.
int import(const std::string& words, std::string* out, std::string* dir) {
  *dir = testutil::make_temp_dir("dted_import");
  return testutil::run_ostrandc_line(*dir, "-nostatus -datt DTED " + words, out);
}

}  // namespace

// One level-1 cell at zoom 1: 1201 x 1201 samples, each GDAL's post, and
// GDAL places every pixel of each format on the post it came from.
struct PostsCase {
  int outt;
  const char* name;
};

void PrintTo(const PostsCase& c, std::ostream* os) { *os << c.name; }

class DtedPosts : public testing::TestWithParam<PostsCase> {};

TEST_P(DtedPosts, OneCellAtZoomOneIsThePostsWhereGdalPlacesThem) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const PostsCase& f = GetParam();
  const dtedw::Disc disc = dtedfix::level1_disc();
  const std::string dir = dtedfix::disc_path("level1", disc);
  const dtedcheck::Source source = dtedfix::source_of({{dir, disc}});
  ASSERT_EQ(source.cells.size(), 1u);
  const dtedcheck::Cell& cell = source.cells[0];
  ASSERT_EQ(cell.width, 1201);
  std::string out, work;
  ASSERT_EQ(import("-extt 2 -parm 34 35 12 13 1 -intt 2 -outt " + std::to_string(f.outt) + " -cd " +
                       testutil::shell_quote(dir) + " -o " + f.name,
                   &out, &work),
            0)
      << out;
  placement::Raster g;
  std::string error;
  ASSERT_TRUE(placement::read_raster(work + "/" + f.name, &g, &error)) << error;
  ASSERT_EQ(g.width, 1201);
  ASSERT_EQ(g.height, 1201);
  // Pixel (c, t) from the north is post (c, t) of GDAL's reading: its
  // centre within 0.01 pixel of the post, at both ends of each axis.
  const double post = 1.0 / 1200;
  for (int k : {0, 1200}) {
    EXPECT_NEAR(g.gt[0] + (k + 0.5) * g.gt[1], 12 + k * post, 0.01 * post);
    EXPECT_NEAR(g.gt[3] + (k + 0.5) * g.gt[5], 35 - k * post, 0.01 * post);
  }
  long differ = 0;
  for (int t = 0; t < 1201; ++t)
    for (int c = 0; c < 1201; ++c) differ += g.at(0, c, t) != cell.at(c, t);
  EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, DtedPosts,
                         testing::Values(PostsCase{5, "o.tif"}, PostsCase{19, "o.asc"},
                                         PostsCase{20, "o.fil"}, PostsCase{22, "o.dem"}),
                         [](const testing::TestParamInfo<PostsCase>& info) {
                           return std::string(info.param.name).substr(2);
                         });

// The placement table: GeoTIFF outputs of every extraction type at zooms
// below, at and above 1, aligned and not with the posts, across cell edges,
// voids, a longitude band with profiles twice as far apart as points, two
// discs, the 180-degree meridian and a disc named in upper case.
struct PlacementCase {
  const char* name;
  std::vector<const char*> discs;  // tags of dtedfix discs, in "-cd" order
  std::string words;               // -extt and -parm
  long least_values;               // pixels with a value at least
  const char* note;                // text the run must print, or ""
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class DtedPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(DtedPlacement, EveryPixelHoldsGdalsBilinearAtItsCentre) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const PlacementCase& c = GetParam();
  std::vector<std::pair<std::string, dtedw::Disc>> discs;
  std::string cd;
  for (const std::string tag : c.discs) {
    const dtedw::Disc d = tag == "main"       ? dtedfix::main_disc()
                          : tag == "east"     ? dtedfix::east_disc()
                          : tag == "band"     ? dtedfix::band_disc()
                          : tag == "dateline" ? dtedfix::dateline_disc()
                          : tag == "polar"    ? dtedfix::polar_disc()
                                              : dtedfix::upper_disc();
    discs.push_back({dtedfix::disc_path(tag, d), d});
    cd += " " + testutil::shell_quote(discs.back().first);
  }
  std::string out, work;
  ASSERT_EQ(import(c.words + " -intt 2 -outt 5 -o o.tif -cd" + cd, &out, &work), 0) << out;
  if (*c.note) {
    EXPECT_NE(out.find(c.note), std::string::npos) << out;
  }
  placement::Raster g;
  std::string error;
  ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
  const placement::Report r = dtedcheck::check(g, dtedfix::source_of(discs), -32767);
  EXPECT_TRUE(r.ok()) << r.describe();
  EXPECT_GE(dtedcheck::values_in(g, -32767), c.least_values) << g.width << " x " << g.height;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DtedPlacement,
    testing::Values(
        PlacementCase{"GezZoom1AcrossCellEdgesAndVoids",
                      {"main"},
                      "-extt 2 -parm" + parm({34.2, 35.7, 12.3, 13.9, 1}),
                      30000,
                      ""},
        PlacementCase{
            "GezZoomQuarter", {"main"}, "-extt 2 -parm" + parm({34, 36, 12, 14, 0.25}), 3000, ""},
        PlacementCase{"GezZoomHalf",
                      {"main"},
                      "-extt 2 -parm" + parm({34.05, 35.95, 12.1, 13.3, 0.5}),
                      2000,
                      ""},
        PlacementCase{"GezZoom1_37",
                      {"main"},
                      "-extt 2 -parm" + parm({34.9, 35.2, 12.8, 13.3, 1.37}),
                      4000,
                      ""},
        PlacementCase{
            "GezZoom2", {"main"}, "-extt 2 -parm" + parm({34.4, 34.7, 12.3, 12.7, 2}), 6000, ""},
        PlacementCase{
            "GezZoom3", {"main"}, "-extt 2 -parm" + parm({34.95, 35.05, 12.9, 13.1, 3}), 2000, ""},
        PlacementCase{"GeieAlignedWholeDisc",
                      {"main"},
                      "-extt 3 -parm" + parm({34, 36, 12, 14, 241, 241}),
                      50000,
                      ""},
        PlacementCase{"GeieRatio1_37",
                      {"main"},
                      "-extt 3 -parm" + parm({34.1, 35.9, 12.05, 13.95, 173, 211}),
                      30000,
                      ""},
        PlacementCase{"GeieRatioBelowHalf",
                      {"main"},
                      "-extt 3 -parm" + parm({34.3, 35.3, 12.2, 13.4, 50, 40}),
                      1500,
                      ""},
        PlacementCase{
            "CpzieOddZoomHalf", {"main"}, "-extt 1 -parm" + parm({35, 13, 0.5, 41, 37}), 1500, ""},
        PlacementCase{
            "CpzieEvenZoom1", {"main"}, "-extt 1 -parm" + parm({35, 13, 1, 40, 36}), 1400, ""},
        PlacementCase{
            "CpzieOddZoom2", {"main"}, "-extt 1 -parm" + parm({34.5, 12.5, 2, 41, 37}), 1400, ""},
        PlacementCase{
            "CpzieEvenZoom2", {"main"}, "-extt 1 -parm" + parm({34.5, 12.5, 2, 40, 36}), 1400, ""},
        PlacementCase{"LongitudeBandFactor2",
                      {"band"},
                      "-extt 2 -parm" + parm({50.1, 51.9, 12.2, 13.8, 1}),
                      15000,
                      ""},
        PlacementCase{"AcrossTwoDiscs",
                      {"main", "east"},
                      "-extt 2 -parm" + parm({34.3, 35.6, 13.4, 14.6, 1}),
                      20000,
                      "Not all corners have been found\nX O  X = data, O = no data\nX O"},
        PlacementCase{"AcrossTheDateLine",
                      {"dateline"},
                      "-extt 2 -parm" + parm({10.2, 10.8, 179.5, 180.5, 1}),
                      8000,
                      ""},
        PlacementCase{"SouthernmostCellRow",
                      {"polar"},
                      "-extt 2 -parm" + parm({-89.9, -89.2, 0.1, 0.9, 1}),
                      500,
                      ""},
        PlacementCase{"UpperCaseNamesSouthWest",
                      {"upper"},
                      "-extt 2 -parm" + parm({-4.9, -4.1, -76.9, -76.2, 1}),
                      6000,
                      ""}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// Runs that fail: status 1 and the message that says why.
TEST(DtedImport, FailingRunsSayWhy) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const std::string main = testutil::shell_quote(dtedfix::disc_path("main", dtedfix::main_disc()));
  const std::string level1 =
      testutil::shell_quote(dtedfix::disc_path("level1", dtedfix::level1_disc()));
  // Discs with no area list, with an area list but no cell, and with the
  // first cell whole, the cell of 35 N 13 E cut short, that of 34 N 13 E a
  // FIFO and the other missing.
  const std::string empty = testutil::make_temp_dir("dted_empty");
  const std::string unlisted = testutil::make_temp_dir("dted_nocell");
  const std::string partial = testutil::make_temp_dir("dted_partial");
  const std::string main_dir = dtedfix::disc_path("main", dtedfix::main_disc());
  for (const std::string& d : {unlisted, partial}) {
    ASSERT_EQ(testutil::run_command(
                  "mkdir -p " + d + "/text " + d + "/dted/e012 " + d + "/dted/e013", nullptr),
              0);
    testutil::write_file(d + "/text/onc.dir", dtedw::onc_dir_text(dtedfix::main_disc()));
  }
  testutil::write_file(partial + "/dted/e012/n34.dt0",
                       testutil::read_file(main_dir + "/dted/e012/n34.dt0"));
  testutil::write_file(partial + "/dted/e013/n35.dt0",
                       testutil::read_file(main_dir + "/dted/e013/n35.dt0").substr(0, 5000));
  // A cell that is no regular file is not opened (reading a FIFO would wait).
  ASSERT_EQ(testutil::run_command("mkfifo " + partial + "/dted/e013/n34.dt0", nullptr), 0);
  const std::string area =
      " -extt 2 -parm" + parm({34.2, 34.8, 12.2, 12.8, 1}) + " -intt 2 -outt 5";
  const struct {
    const char* name;
    std::string words;
    std::vector<const char*> messages;
  } cases[] = {
      {"sea fill without a set",
       area + " -adddv -cd " + main + " -o o.tif",
       {"No more input names", "Unable to get the DTED data."}},
      {"sea fill from no set",
       area + " -adddv -cd " + main + " " + testutil::shell_quote(empty) + " -o o.tif",
       {"Can't open DBDBV files", "Unable to get the DTED data."}},
      {"size governor",
       " -extt 2 -parm 34 35 12 13 1 -intt 2 -outt 5 -govsize 1000000 -cd " + level1 + " -o o.tif",
       {"DTED Import Exceeded Output File Limit"}},
      {"area off the disc",
       " -extt 2 -parm" + parm({40, 41, 12, 13, 1}) + " -intt 2 -outt 5 -cd " + main + " -o o.tif",
       {"Defined area not on this CD-ROM"}},
      {"no area list",
       area + " -cd " + testutil::shell_quote(empty) + " -o o.tif",
       {"Error changing directories. text", "Error opening dted onc.dir text file"}},
      {"no cell on the disc",
       area + " -cd " + testutil::shell_quote(unlisted) + " -o o.tif",
       {"Error opening DTED file e012 n34.dt0"}},
      {"the area's cell no regular file",
       " -extt 2 -parm" + parm({34.2, 34.8, 13.2, 13.8, 1}) + " -intt 2 -outt 5 -cd " +
           testutil::shell_quote(partial) + " -o o.tif",
       {"/dted/e013/n34.dt0\" is not a regular file.", "No DTED cell of the area could be read",
        "Unable to get the DTED data."}},
      {"the area's cell cut short",
       " -extt 2 -parm" + parm({35.2, 35.8, 13.2, 13.8, 1}) + " -intt 2 -outt 5 -cd " +
           testutil::shell_quote(partial) + " -o o.tif",
       {"DTED cell e013/n35.dt0 cannot be read: the file is shorter than its header says",
        "No DTED cell of the area could be read"}},
      // An area between the four void posts of the main disc's block: its
      // cell is read, yet no sample gets an elevation, bilinear or fractal.
      {"every post of the area void",
       " -extt 3 -parm" + parm({34.835, 34.840, 12.835, 12.840, 4, 4}) +
           " -intt 2 -outt 5 -cd " + main + " -o o.tif",
       {"No pixel of the area could be read from the product.", "Unable to get the DTED data."}},
      {"every post of the area void, fractal",
       " -extt 3 -parm" + parm({34.835, 34.840, 12.835, 12.840, 4, 4}) +
           " -intt 1 -outt 5 -cd " + main + " -o o.tif",
       {"No pixel of the area could be read from the product.", "Unable to get the DTED data."}},
      {"output into a full device",
       area + " -cd " + main + " -o /dev/full",
       {"Error on output of raster structure"}},
      // A zoom so small that the area is one sample once gave a 1 x 1 file.
      {"one sample",
       " -extt 2 -parm" + parm({34.2, 34.8, 12.2, 12.8, 0.0001}) + " -intt 2 -outt 5 -cd " + main +
           " -o o.tif",
       {"Invalid output size 1 x 1 pixels"}},
  };
  for (const auto& c : cases) {
    std::string out, work;
    EXPECT_EQ(import(c.words, &out, &work), 1) << c.name << "\n" << out;
    for (const char* m : c.messages)
      EXPECT_NE(out.find(m), std::string::npos) << c.name << "\n" << out;
    EXPECT_FALSE(testutil::file_exists(work + "/o.tif")) << c.name;
  }
}

// The 'NO DATA' value 32767 is the windowed program's answer to a
// cancelled question (the console passes "-nullv 32767" the same way): the
// import ends as cancelled, with no file and no report of a failure, in the
// bilinear and the fractal import alike.
TEST(DtedImport, CancelledNoDataQuestionIsNoFailure) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const std::string main = testutil::shell_quote(dtedfix::disc_path("main", dtedfix::main_disc()));
  for (const char* words : {"1 -intt 2 -nullv 32767", "2 -intt 1 -nullv 32767"}) {
    std::string out, work;
    EXPECT_EQ(import(std::string("-extt 2 -parm 34.2 34.8 12.2 12.8 ") + words + " -outt 5 -cd " +
                         main + " -o o.tif",
                     &out, &work),
              1)
        << words << "\n"
        << out;
    EXPECT_NE(out.find("DTED Import Cancelled"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unable to get the DTED data."), std::string::npos) << out;
    EXPECT_FALSE(testutil::file_exists(work + "/o.tif"));
  }
}

// Samples the discs leave empty are told about: a cell that the area list
// names but that cannot be opened (missing, or a link that leads to
// itself) is named, and the samples without data are counted ("No data
// for ..."), as are those of an area half outside the disc. With the one
// "-cd" word used up, the corner report follows "No more input names"
// once. The output holds the null value exactly where the note counts it.
TEST(DtedImport, EmptySamplesAreNamedAndCounted) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  // 34-36 N 12-14 E, level 0, no void post: 241 x 241 samples over it.
  const std::string clean = dtedfix::disc_path("bathy_dted", bathysample::dted_disc());
  const std::string missing = testutil::make_temp_dir("dted_missing");
  const std::string looped = testutil::make_temp_dir("dted_loop");
  for (const std::string& d : {missing, looped})
    ASSERT_EQ(testutil::run_command("cp -R " + testutil::shell_quote(clean) + "/. " + d, nullptr),
              0);
  ASSERT_EQ(std::remove((missing + "/dted/e013/n35.dt0").c_str()), 0);
  ASSERT_EQ(std::remove((looped + "/dted/e013/n35.dt0").c_str()), 0);
  ASSERT_EQ(::symlink("n35.dt0", (looped + "/dted/e013/n35.dt0").c_str()), 0);
  // The cells GDAL reads on the discs that lack 35 N 13 E.
  dtedw::Disc present = bathysample::dted_disc();
  present.cells.erase(std::remove_if(present.cells.begin(), present.cells.end(),
                                     [](const dtedw::Cell& k) { return k.lat == 35 && k.lon == 13; }),
                      present.cells.end());
  // A null value of 0 marks nothing: the posts at sea level are data.
  const struct {
    const char* name;
    std::string disc;
    double west, east;
    long empty;
    int null;
  } cases[] = {
      {"a listed cell missing", missing, 12, 14, 120 * 120, -32767},
      {"a listed cell a link loop", looped, 12, 14, 120 * 120, -32767},
      {"area half outside", clean, 13, 15, 120 * 241, -32767},
      {"a listed cell missing, null value 0", missing, 12, 14, 120 * 120, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, work;
    ASSERT_EQ(import("-extt 2 -parm" + parm({34, 36, c.west, c.east, 1}) +
                         " -intt 2 -outt 5 -o o.tif -nullv " + std::to_string(c.null) + " -cd " +
                         testutil::shell_quote(c.disc),
                     &out, &work),
              0)
        << out;
    if (c.disc != clean) {
      EXPECT_NE(out.find("DTED cell " + c.disc +
                         "/dted/e013/n35.dt0 of the area list cannot be "
                         "opened"),
                std::string::npos)
          << out;
    }
    EXPECT_NE(out.find("No data for " + std::to_string(c.empty) +
                       " of the 58081 samples of the area: they hold " + std::to_string(c.null)),
              std::string::npos)
        << out;
    EXPECT_EQ(testutil::occurrences(out, "Not all corners have been found"), 1) << out;
    EXPECT_NE(out.find("No more input names\n\nNot all corners have been found\nX O  X = data, O "
                       "= no data\nX " +
                       std::string(c.disc == clean ? "O" : "X")),
              std::string::npos)
        << out;
    placement::Raster g;
    std::string error;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
    ASSERT_EQ(g.width * g.height, 58081);
    const placement::Report r = dtedcheck::check(
        g, dtedfix::source_of({{c.disc, c.disc == clean ? bathysample::dted_disc() : present}}),
        c.null);
    EXPECT_TRUE(r.ok()) << r.describe();
    if (c.null != 0) {
      long null = 0;
      for (double v : g.values) null += v == c.null;
      EXPECT_EQ(null, c.empty);
    }
  }
}

// A cell that the area list names and that is on the disc but that the
// user may not read (mode 000) is named as a missing cell is, by the
// bilinear and the fractal import alike, and the run goes on as it does
// without the cell: exit 0, and the same samples stay empty and are
// counted. (As root, for whom such a file opens, the runs are made as user
// nobody.)
TEST(DtedImport, ACellTheUserMayNotReadIsNamedAsAMissingOneIs) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  // 34-36 N 12-14 E, level 0; the cell 35 N 13 E is taken away.
  const std::string clean = dtedfix::disc_path("bathy_dted", bathysample::dted_disc());
  const std::string top = testutil::make_temp_dir("dted_unreadable");
  ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
  const std::string cell = "/dted/e013/n35.dt0";
  const std::string unreadable = top + "/unreadable", missing = top + "/missing",
                    work = top + "/work";
  for (const std::string& d : {unreadable, missing})
    ASSERT_EQ(testutil::run_command("cp -R " + testutil::shell_quote(clean) + " " +
                                        testutil::shell_quote(d) + " && chmod -R a+rX " +
                                        testutil::shell_quote(d),
                                    nullptr),
              0);
  ASSERT_EQ(::chmod((unreadable + cell).c_str(), 0), 0);
  ASSERT_EQ(std::remove((missing + cell).c_str()), 0);
  ASSERT_EQ(::mkdir(work.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
  // The line that counts the empty samples.
  auto empty_line = [](const std::string& out) {
    const size_t at = out.find("No data for ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  const struct {
    const char* name;
    const char* words;
  } cases[] = {{"bilinear", "-parm 34 36 12 14 1 -intt 2"},
               {"fractal", "-parm 34 36 12 14 2 -intt 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lines[2];
    int k = 0;
    for (const std::string& d : {unreadable, missing}) {
      std::string out;
      const int status =
          dtedfix::run_as_reader(work,
                                 std::string("-nostatus -datt DTED -extt 2 ") + c.words +
                                     " -outt 5 -o o.tif -cd " + testutil::shell_quote(d),
                                 &out);
      if (status == -1) GTEST_SKIP() << "running as root without setpriv";
      EXPECT_EQ(status, 0) << out;
      EXPECT_NE(out.find("DTED cell " + d + cell + " of the area list cannot be opened"),
                std::string::npos)
          << out;
      lines[k++] = empty_line(out);
    }
    EXPECT_FALSE(lines[0].empty());
    EXPECT_EQ(lines[0], lines[1]);
  }
}

// A disc that lacks the first cell its area list names still gives what
// its other cells hold: the level and posting come from the first listed
// cell that opens. An area wholly in a present cell is GDAL's reading of
// it; an area over the missing cell names that cell and counts its samples
// as empty, null exactly where GDAL has no cell. The listings of the disc
// work as well.
TEST(DtedImport, DiscWithoutItsFirstListedCell) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const dtedw::Disc full = dtedfix::main_disc();
  const std::string clean = dtedfix::disc_path("main", full);
  const std::string disc = testutil::make_temp_dir("dted_first_missing");
  ASSERT_EQ(testutil::run_command("cp -R " + testutil::shell_quote(clean) + "/. " + disc, nullptr),
            0);
  ASSERT_EQ(std::remove((disc + "/dted/e012/n34.dt0").c_str()), 0);
  dtedw::Disc rest = full;
  rest.cells.erase(rest.cells.begin());  // e012/n34, the first listed
  const dtedcheck::Source source = dtedfix::source_of({{disc, rest}});
  const struct {
    const char* name;
    std::vector<double> area;
    bool over_missing;
  } cases[] = {
      {"area in a present cell", {34.2, 34.8, 13.2, 13.8, 1}, false},
      {"area over the missing cell", {34.2, 35.7, 12.3, 13.9, 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, work;
    ASSERT_EQ(import("-extt 2 -parm" + parm(c.area) + " -intt 2 -outt 5 -o o.tif -cd " +
                         testutil::shell_quote(disc),
                     &out, &work),
              0)
        << out;
    placement::Raster g;
    std::string error;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
    const placement::Report r = dtedcheck::check(g, source, -32767);
    EXPECT_TRUE(r.ok()) << r.describe();
    const long values = dtedcheck::values_in(g, -32767), total = long{g.width} * g.height;
    EXPECT_GT(values, total / 4);
    EXPECT_EQ(out.find("DTED cell " + disc + "/dted/e012/n34.dt0 of the area list cannot be opened") !=
                  std::string::npos,
              c.over_missing)
        << out;
    const std::string empty = "No data for " + std::to_string(total - values) + " of the " +
                              std::to_string(total) + " samples of the area";
    EXPECT_EQ(out.find(c.over_missing ? empty : "No data for") != std::string::npos,
              c.over_missing)
        << out;
  }
  std::string out;
  EXPECT_EQ(testutil::run_ostrandc_line(testutil::make_temp_dir("dted_browse"),
                                        "-nowrap -browse DTED AREALIST -browseext -cd " +
                                            testutil::shell_quote(disc),
                                        &out),
            0);
  EXPECT_EQ(out, "DTED 0 " + disc + " 34 36 12 14\n");
  EXPECT_EQ(testutil::run_ostrandc_line(testutil::make_temp_dir("dted_browse"),
                                        "-nowrap -browse DTED SINGLECELL -bparm 34 13 -cd " +
                                            testutil::shell_quote(disc),
                                        &out),
            0)
      << out;
  EXPECT_EQ(out.substr(0, 3), "UHL") << out;
}
