// ostrandc's command line: usage text, option storage, checks and their
// messages and exit statuses, and the area record built from "-parm".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/console.h"
#include "core/iface.h"
#include "core/settings.h"
#include "support/adrg_disc_writer.h"
#include "support/dgiwg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/testutil.h"
#include "writers/output_formats.h"

namespace {

// Runs the built ostrandc in a fresh directory, standard error apart.
testutil::Ran run_ostrandc(const std::vector<std::string>& words) {
  return testutil::run_ostrandc(words, "", testutil::Stderr::Apart);
}

std::string golden_usage() {
  return testutil::read_file(std::string(OSTRAND_SOURCE_DIR) + "/tests/console/data/usage.txt");
}

}  // namespace

TEST(ConsoleUsage, NoArgumentAndUseFirstPrintTheUsageTextAndExit255) {
  std::string golden = golden_usage();
  ASSERT_FALSE(golden.empty());
  for (const auto& words :
       std::vector<std::vector<std::string>>{{}, {"-use"}, {"-use", "-cd", "x"}}) {
    testutil::Ran r = run_ostrandc(words);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, golden);
    EXPECT_EQ(r.err, "");
  }
  // Every line ends with a line feed; 102 of them, the first naming the version.
  EXPECT_EQ(std::count(golden.begin(), golden.end(), '\n'), 102);
  EXPECT_EQ(golden.substr(0, 32), "Usage: ostrandc (Version 2.1.3)\n");
}

// "-h", "-help" and "--help" ask for the usage text wherever an option may
// stand (they once reached the checks: "wrong extraction type 0 (1-3)").
TEST(ConsoleUsage, HelpWordsPrintTheUsageTextAndExit255) {
  const std::string golden = golden_usage();
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"-h"}, {"-help"}, {"--help"}, {"-datt", "ADRG", "-o", "x.tif", "--help"}}) {
    testutil::Ran r = run_ostrandc(words);
    EXPECT_EQ(r.status, 255) << words.back();
    EXPECT_EQ(r.out, golden) << words.back();
    EXPECT_EQ(r.err, "") << words.back();
  }
}

// The usage text offers exactly the output types that have a writer, by
// their "-outt" numbers (1-24), and has a line for every flag, "-addet"
// among them (it once offered GRASS, AVARK, HDF and ERDAS Imagine, said
// "(1-23)" and left "-addet" out).
TEST(ConsoleUsage, TheOutputTypesAreThoseWithAWriter) {
  const std::string usage = golden_usage();
  ASSERT_NE(usage.find("<-outt <output_type>>         - The output type (1-24)\n"),
            std::string::npos);
  ASSERT_NE(usage.find("       [-addet]                      - The add ETOPO5 to DBDB5 or DBDBV "
                       "flag\n"),
            std::string::npos);
  // The lines "NAME = N" between the "-outt" line and "-imgo".
  const size_t from = usage.find("<-outt"), to = usage.find("[-imgo");
  std::set<int> offered;
  size_t at = from;
  while ((at = usage.find(" = ", at)) < to) {
    offered.insert(std::atoi(usage.c_str() + at + 3));
    at += 3;
  }
  for (int outt = 1; outt <= OUTPUT_FORMAT_COUNT; ++outt)
    EXPECT_EQ(offered.count(outt) == 1, output_format_has_writer(output_format_find(outt - 1)) == 1)
        << "-outt " << outt;
}

TEST(ConsoleUsage, UseInALaterPlaceIsAnIgnoredWord) {
  testutil::Ran r = run_ostrandc({"-datt", "ADRG", "-use"});
  // It reaches the checks instead of the usage text.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ostrandc:  Error missing -extt option: the extraction type (1-3)\n");
}

// Each row: the words after the program name, the exit status, and the text
// expected on standard error (or, for the two list messages, standard output:
// a "-cd" or "-o" followed by another option or by nothing at all). A
// missing "-extt", "-intt" or "-outt" is named as missing (it was once
// reported as the number 0, which the user never typed); a typed 0 is
// reported as such.
struct refusal_case {
  std::vector<std::string> words;
  std::string err;
  std::string out;
};

TEST(ConsoleChecks, RefusalsPrintTheirMessageAndExit255) {
  const std::vector<std::string> good_area = {"-extt", "2", "-parm", "10", "11", "20", "21", "1"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> w = {"-datt", "ADRG", "-intt", "1", "-outt", "5"};
    w.insert(w.end(), good_area.begin(), good_area.end());
    w.insert(w.end(), extra.begin(), extra.end());
    w.push_back("-o");
    w.push_back("out.tif");
    return w;
  };
  const std::vector<refusal_case> cases = {
      {{"-cd", "-o", "x"}, "", "ostrandc:  Error missing cdnames for -cd option\n"},
      {{"-o", "-cd", "x"}, "", "ostrandc:  Error missing output names for -o option\n"},
      {{"-datt", "ADRG", "-cd"}, "", "ostrandc:  Error missing cdnames for -cd option\n"},
      {{"-cd", "d", "-o"}, "", "ostrandc:  Error missing output names for -o option\n"},
      {{"-datt", "ADRG"}, "ostrandc:  Error missing -extt option: the extraction type (1-3)\n", ""},
      {{"-datt", "ADRG", "-extt", "0"}, "wrong extraction type 0 (1-3)\n", ""},
      {{"-datt", "ADRG", "-extt", "4"}, "wrong extraction type 4 (1-3)\n", ""},
      {{"-datt", "ADRG", "-extt", "1"},
       "ostrandc:  Error missing -intt option: the interpolation type (1-4)\n",
       ""},
      {{"-datt", "ADRG", "-extt", "1", "-intt", "0"}, "wrong interpolation type 0 (1-4)\n", ""},
      {{"-datt", "ADRG", "-extt", "1", "-intt", "2"},
       "ostrandc:  Error missing -outt option: the output type (1-24)\n",
       ""},
      {{"-datt", "ADRG", "-extt", "1", "-intt", "2", "-outt", "0"},
       "wrong output type 0 (1-24)\n",
       ""},
      {{"-datt", "ADRGLEGEND"},
       "ostrandc:  Error missing -outt option: the output type (1-24)\n",
       ""},
      {with({"-imgo", "3"}), "wrong image output type 3 (1-2)\n", ""},
      {with({"-rpfct", "4"}), "wrong rpf color table 4 (1-3)\n", ""},
      {with({"-fracd", "3.01"}), "wrong fractal dimension 3.010000 (2.0 to 3.0)\n", ""},
      {with({"-minres", "0.25"}),
       "wrong DBDBV minimum resolution 0.250000 (5.0 | 2.0 | 1.0 | 0.5)\n", ""},
      {with({"-enhnt", "2"}), "wrong enhancement type 2 (1,3-5)\n", ""},
      {with({"-enhnt", "6"}), "wrong enhancement type 6 (1,3-5)\n", ""},
      {with({"-enhstddev", "0"}), "wrong enhancement standard deviation 0.000000 ( > 0.0 )\n", ""},
      {with({"-vrmlp", "0"}), "wrong VRML output projection 0 (1-3)\n", ""},
      {with({"-pal", "5"}), "wrong palette usage 5 (1-4)\n", ""},
      {with({"-jpqal", "101"}), "wrong JPEG Quality 101 (1-100)\n", ""},
      {{"-datt", "ADRG", "-extt", "3", "-intt", "1", "-outt", "5", "-parm", "1", "2", "3", "4",
        "5"},
       "wrong number of parameters 5 for extraction type 3\n",
       ""},
      {{"-browse", "ADRG", "-cd", "d"},
       "wrong number of browse parameters 0 for browse type ADRG\n",
       ""},
      {{"-browse", "DTED", "SINGLECELL", "-bparm", "45"},
       "wrong number of browse parameters 1 for browse type DTED SINGLECELL\n",
       ""},
      // Formats without a writer are refused up front.
      {{"-datt", "ADRG", "-extt", "2", "-intt", "1", "-outt", "6"},
       "wrong output type 6 (no writer for this format)\n",
       ""},
      {{"-datt", "ADRG", "-extt", "2", "-intt", "1", "-outt", "10"},
       "wrong output type 10 (no writer for this format)\n",
       ""},
      {{"-datt", "ADRG", "-extt", "2", "-intt", "1", "-outt", "11"},
       "wrong output type 11 (no writer for this format)\n",
       ""},
      {{"-datt", "ADRG", "-extt", "2", "-intt", "1", "-outt", "14"},
       "wrong output type 14 (no writer for this format)\n",
       ""},
  };
  for (const auto& c : cases) {
    testutil::Ran r = run_ostrandc(c.words);
    std::string line;
    for (const auto& w : c.words) line += w + " ";
    EXPECT_EQ(r.status, 255) << line;
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.out, c.out) << line;
  }
}

// The edges of each accepted range pass the checks (run in this process).
TEST(ConsoleChecks, BoundaryValuesAreAccepted) {
  const std::vector<std::vector<std::string>> cases = {
      {"-fracd", "2.0"},
      {"-fracd", "3.0"},
      {"-minres", "5"},
      {"-minres", "2.0"},
      {"-minres", "1"},
      {"-minres", "0.5"},
      {"-enhnt", "1"},
      {"-enhnt", "3"},
      {"-enhnt", "5"},
      {"-jpqal", "1"},
      {"-outt", "24"},
      {"-outt", "1"},
      {"-imgo", "2"},
      {"-rpfct", "3"},
      {"-vrmlp", "3"},
      {"-pal", "4"},
      {"-intt", "4"},
      {"-enhstddev", "0.001"},
      // The overview and legend imports need no area, but still a valid output type.
      {"-datt", "ADRGLEGEND", "-extt", "9", "-intt", "9"},
  };
  for (const auto& extra : cases) {
    settings = settings_defaults;
    std::vector<std::string> words = {"ostrandc", "-datt", "ADRG", "-extt", "3", "-intt",
                                      "1",        "-outt", "5",    "-parm", "1", "2",
                                      "3",        "4",     "64",   "64"};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    cli_state state;
    ASSERT_EQ(cli_parse(static_cast<int>(argv.size()), argv.data(), &state), CLI_OK) << extra[0];
    EXPECT_EQ(cli_check(&state), CLI_OK) << extra[0] << " " << extra[1];
  }
}

// A word shaped as an option that names none is a usage error before
// anything runs, naming the option it most likely means (one letter or the
// letter case apart). A misspelled option was once dropped in silence:
// "-imgp 1" gave an 8-bit file and exit 0, "-rpfscale" left the run at the
// list question.
TEST(ConsoleChecks, UnknownOptionWordsAreRefusedWithTheNearestOption) {
  const std::vector<std::string> import = {"-datt", "ADRG",  "-extt", "2",     "-intt",
                                           "1",     "-outt", "5",     "-parm", "10",
                                           "11",    "20",    "21",    "1",     "-cd"};
  const struct {
    std::vector<std::string> words;  // after the import words and a disc word
    const char* err;
  } cases[] = {
      {{"-imgp", "1"}, "ostrandc:  Unknown option \"-imgp\" (did you mean \"-imgo\"?)\n"},
      {{"-imog", "1"}, "ostrandc:  Unknown option \"-imog\" (did you mean \"-imgo\"?)\n"},
      {{"-rpfscale", "1:500K"},
       "ostrandc:  Unknown option \"-rpfscale\" (did you mean \"-rpfScale\"?)\n"},
      {{"-ADR", "1"}, "ostrandc:  Unknown option \"-ADR\" (did you mean \"-aDR\"?)\n"},
      {{"-nostatu"}, "ostrandc:  Unknown option \"-nostatu\" (did you mean \"-nostatus\"?)\n"},
      {{"-parms", "1"}, "ostrandc:  Unknown option \"-parms\" (did you mean \"-parm\"?)\n"},
      {{"--imgo", "1"}, "ostrandc:  Unknown option \"--imgo\" (did you mean \"-imgo\"?)\n"},
      {{"-helpme"}, "ostrandc:  Unknown option \"-helpme\" (ostrandc -use lists the options)\n"},
      {{"-quality", "50"},
       "ostrandc:  Unknown option \"-quality\" (ostrandc -use lists the options)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = import;
    words.push_back("disc");
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.insert(words.end(), {"-o", "out.tif"});
    const std::string cwd = testutil::make_temp_dir("unknown_option");
    testutil::Ran r = testutil::run_ostrandc(words, cwd, testutil::Stderr::Apart);
    EXPECT_EQ(r.status, 255) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_TRUE(testutil::listing(cwd).empty()) << c.err;
  }
  // Words not shaped as options stay ignored: a plain word, a seventh
  // number after "-parm", a negative one, "-use" after the first word.
  for (const char* ignored : {"stray", "7", "-45", "-.5", "-", "-use"}) {
    settings = settings_defaults;
    std::vector<std::string> words = {"ostrandc", "-parm", "1",     "2",     "3",   "4",
                                      "5",        "6",     ignored, "-datt", "ADRG"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    cli_state state;
    EXPECT_EQ(cli_parse(static_cast<int>(argv.size()), argv.data(), &state), CLI_OK) << ignored;
    EXPECT_EQ(state.parm_count, 6) << ignored;
    EXPECT_STREQ(settings.data_type, "ADRG") << ignored;
  }
}

TEST(ConsoleChecks, BadValuesNameTheirOptionAndExit255) {
  const std::vector<std::vector<std::string>> cases = {
      {"-datt", "ADRG", "-extt"},  // value missing at the end
      {"-extt", "1e5"},            // partly numeric integers
      {"-intt", "50abc"},
      {"-fracd", "nan"},
      {"-nullv", "40000"},  // outside int16
      {"-govsize", "-5"},
      {"-datt", std::string(40, 'A')},  // longer than its field
      {"-browse", std::string(60, 'B')},
      {"-rpfatts", std::string(300, 'p')},
      {"-parm", "50abc"},
      {"-bparm", "x"},
  };
  for (const auto& words : cases) {
    testutil::Ran r = run_ostrandc(words);
    EXPECT_EQ(r.status, 255) << words[0];
    EXPECT_NE(r.err.find(words[words.size() == 3 ? 2 : 0]), std::string::npos)
        << "message should name the option: " << r.err;
  }
}

// "-outt" with a format's name in place of its number says that a number
// is wanted and lists the numbers of the formats that can be written; a
// number outside 1..24 keeps its own message.
TEST(ConsoleChecks, AnOutputTypeNameAsksForANumberAndListsTheTypes) {
  for (const char* word : {"GeoTIFF", "tif", ""}) {
    SCOPED_TRACE(word);
    const testutil::Ran r =
        run_ostrandc({"-datt", "ADRG", "-extt", "3", "-parm", "22", "30", "2", "10", "64", "64",
                      "-intt", "1", "-outt", word, "-cd", ".", "-o", "a.tif"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              std::string("ostrandc:  Error bad value \"") + word +
                  "\" for -outt option: the output type is a number, one of 1 VANU raster, "
                  "2 Sun Raster, 3 ERDAS LAN, 4 TIFF, 5 GeoTIFF, 7 PNM, 8 BMP, 9 ARC/INFO 5.0 "
                  "Lattice, 12 Vista Pro, 13 Map Info, 15 PNG, 16 ArcView Raster, 17 VRML, 18 "
                  "JPEG, 19 ARC/INFO ASCII Grid, 20 ARC/INFO Float Grid, 21 DXF Mesh, 22 DEM, 23 "
                  "3D Shapefile, 24 SGI RGB\n");
  }
  const testutil::Ran r =
      run_ostrandc({"-datt", "ADRG", "-extt", "3", "-parm", "22", "30", "2", "10", "64", "64",
                    "-intt", "1", "-outt", "25", "-o", "a.tif"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "wrong output type 25 (1-24)\n");
}

TEST(ConsoleChecks, AreaValuesThatDoNotFitAreRefused) {
  const std::vector<std::vector<std::string>> parms = {
      {"-extt", "3", "-parm", "10", "11", "20", "21", "100000", "50"},  // six-digit size
      {"-extt", "3", "-parm", "10", "11", "20", "21", "1", "50"},       // size below 2
      {"-extt", "2", "-parm", "10", "11", "20", "21", "0"},             // zoom 0
      {"-extt", "2", "-parm", "10", "11", "20", "21", "-2"},            // negative zoom
      {"-extt", "1", "-parm", "10", "11", "0", "64", "64"},             // CPZIE zoom 0
      {"-extt", "2", "-parm", "-5e300", "11", "20", "21", "1"},         // does not fit the text
      {"-extt", "2", "-parm", "10", "11", "20", "21", "0.000004"},      // zoom text "0.00000"
  };
  for (auto words : parms) {
    words.insert(words.begin(), {"-datt", "ADRG", "-intt", "1", "-outt", "5"});
    testutil::Ran r = run_ostrandc(words);
    EXPECT_EQ(r.status, 255) << words[8];
    EXPECT_NE(r.err.find("-parm"), std::string::npos) << r.err;
  }
}

// An area the imports cannot use is a refused value like any other: exit
// 255 with the reason on the standard error stream, before anything is read
// (a bottom above the top once reached the import and exited 1; a latitude
// of 95 read "Cannot read the top text").
TEST(ConsoleChecks, AreasTheImportsCannotUseAreRefused) {
  const std::string adrg = testutil::make_temp_dir("area_disc") + "/adrg";
  ASSERT_TRUE(adrgw::write_disc(adrg, adrgw::sample_disc(adrgw::Product::ADRG)));
  const struct {
    std::vector<std::string> area;
    const char* err;
  } cases[] = {
      {{"-extt", "2", "-parm", "24", "22", "2", "4", "1"},
       "The bottom 24 of the area of interest must lie at or below its top 22"},
      {{"-extt", "3", "-parm", "22", "24", "4", "2", "50", "50"},
       "The left 4 of the area of interest must lie west of its right 2 (an area across 180 "
       "degrees takes a right longitude above 180)"},
      {{"-extt", "3", "-parm", "22", "22", "2", "4", "50", "50"},
       "The bottom 22 of the area of interest must lie below its top 22"},
      {{"-extt", "2", "-parm", "22", "95", "2", "4", "1"},
       "The top 95 of the area of interest lies beyond 90 degrees of latitude"},
      {{"-extt", "2", "-parm", "22", "24", "-361", "4", "1"},
       "The left -361 of the area of interest lies beyond 360 degrees of longitude"},
      {{"-extt", "1", "-parm", "-91", "3", "1", "64", "64"},
       "The centre latitude -91 of the area of interest lies beyond 90 degrees of latitude"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"-datt", "ADRG", "-intt", "1", "-outt", "5", "-cd", adrg};
    words.insert(words.end(), c.area.begin(), c.area.end());
    words.insert(words.end(), {"-o", "out.tif"});
    const std::string cwd = testutil::make_temp_dir("area_run");
    testutil::Ran r = testutil::run_ostrandc(words, cwd, testutil::Stderr::Apart);
    EXPECT_EQ(r.status, 255) << c.err;
    EXPECT_EQ(r.err, "ostrandc:  Error in the -parm area: " + std::string(c.err) + "\n");
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_TRUE(testutil::listing(cwd).empty()) << c.err;
  }
}

TEST(ConsoleParse, OptionsReachTheSettingsWithTheMinusOneRules) {
  std::vector<std::string> words = {
      "ostrandc",   "-cd",     "d1",         "END_OF_INPUT",
      "-o",         "a.tif",   "b.tif",      "-datt",
      "ADRG",       "-extt",   "3",          "-intt",
      "2",          "-outt",   "18",         "-imgo",
      "1",          "-rpfct",  "3",          "-nullv",
      "-9999",      "-fracd",  "2.75",       "-adddt",
      "-addet",     "-adddv",  "-minres",    "0.5",
      "-enhnt",     "4",       "-enhstddev", "1.5",
      "-vrmlp",     "2",       "-pal",       "4",
      "-jpqal",     "75",      "-wait",      "-nostatus",
      "-browseext", "-nowrap", "-govsize",   "1000000",
      "-aDR",       "first",   "-dgScale",   "250000",
      "-rpfatts",   "p1",      "-rpfclut",   "p2",
      "-parm",      "10",      "20",         "30",
      "40",         "500",     "600",        "7",
  };
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  cli_state state;
  ASSERT_EQ(cli_parse(static_cast<int>(argv.size()), argv.data(), &state), CLI_OK);

  EXPECT_STREQ(settings.cd_list->name, "d1");
  EXPECT_STREQ(settings.cd_list->next->name, "END_OF_INPUT");
  EXPECT_EQ(settings.cd_list->next->next, nullptr);
  EXPECT_STREQ(settings.output_list->name, "a.tif");
  EXPECT_STREQ(settings.output_list->next->name, "b.tif");
  EXPECT_STREQ(settings.data_type, "ADRG");
  EXPECT_EQ(settings.extraction_type, 2);
  EXPECT_EQ(settings.interpolation, 1);
  EXPECT_EQ(settings.output_format, 17);
  EXPECT_EQ(settings.image_output, 0);
  EXPECT_EQ(settings.rpf_color_table, 2);
  EXPECT_EQ(settings.null_value, -9999);
  EXPECT_DOUBLE_EQ(settings.fractal_dimension, 2.75);
  EXPECT_EQ(settings.add_dted, 1);
  EXPECT_EQ(settings.add_etopo5, 1);
  EXPECT_EQ(settings.add_dbdbv, 1);
  EXPECT_DOUBLE_EQ(settings.min_resolution, 0.5);
  EXPECT_EQ(settings.enhancement, 3);
  EXPECT_DOUBLE_EQ(settings.enhance_stddev, 1.5);
  EXPECT_EQ(settings.vrml_projection, 1);
  EXPECT_EQ(settings.palette_usage, 3);
  EXPECT_EQ(settings.jpeg_quality, 75);  // not minus one
  EXPECT_EQ(settings.wait_flag, 1);
  EXPECT_EQ(settings.status_lines, 0);
  EXPECT_EQ(settings.browse_ext, 1);
  EXPECT_EQ(settings.nowrap, 1);
  EXPECT_EQ(settings.output_limit, 1000000);
  EXPECT_STREQ(settings.list_answer, "250000");  // the last answer wins
  EXPECT_EQ(settings.list_answer_given, 1);
  // The attribute options share one path: the last one gives it, each sets its flag.
  EXPECT_STREQ(settings.rpf_atts_path, "p2");
  EXPECT_EQ(settings.rpf_atts, 1);
  EXPECT_EQ(settings.rpf_clut, 1);
  EXPECT_EQ(settings.rpf_atts_mif, 0);
  // Six numbers taken, the seventh ignored.
  EXPECT_EQ(state.parm_count, 6);
  EXPECT_DOUBLE_EQ(state.parm[5], 600);

  ASSERT_EQ(cli_check(&state), CLI_OK);
  aoi_params aoi;
  ASSERT_EQ(cli_build_aoi(&state, &aoi), CLI_OK);
  EXPECT_STREQ(aoi.bottom, "10.0000000000");
  EXPECT_STREQ(aoi.top, "20.0000000000");
  EXPECT_STREQ(aoi.left, "30.0000000000");
  EXPECT_STREQ(aoi.right, "40.0000000000");
  EXPECT_STREQ(aoi.sizex, "  500");
  EXPECT_STREQ(aoi.sizey, "  600");
  EXPECT_STREQ(aoi.centerlat, "");
  EXPECT_EQ(aoi.extraction, 2);
  EXPECT_EQ(aoi.system, 0);
  EXPECT_EQ(aoi.interpolation, 1);
  EXPECT_EQ(aoi.image_output, 0);
}

TEST(ConsoleParse, NumbersAfterParmIncludeNegativesAndStopAtAnOption) {
  std::vector<std::string> words = {"ostrandc", "-parm", "-45.5", "170", "4", "512", "512", "-o",
                                    "x",        "-parm", "1",     "2",   "3", "4",   "5",   "6"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  cli_state state;
  ASSERT_EQ(cli_parse(static_cast<int>(argv.size()), argv.data(), &state), CLI_OK);
  // The repeated "-parm" replaces the first one.
  EXPECT_EQ(state.parm_count, 6);
  EXPECT_DOUBLE_EQ(state.parm[0], 1);
  EXPECT_STREQ(settings.output_list->name, "x");
}

TEST(ConsoleParse, CentrePointAreaTexts) {
  std::vector<std::string> words = {"ostrandc", "-datt", "ADRG",  "-extt", "1",
                                    "-intt",    "1",     "-outt", "1",     "-parm",
                                    "-45.5",    "170",   "4",     "512.9", "64"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  cli_state state;
  ASSERT_EQ(cli_parse(static_cast<int>(argv.size()), argv.data(), &state), CLI_OK);
  ASSERT_EQ(cli_check(&state), CLI_OK);
  aoi_params aoi;
  ASSERT_EQ(cli_build_aoi(&state, &aoi), CLI_OK);
  EXPECT_STREQ(aoi.centerlat, "-45.5000000000");
  EXPECT_STREQ(aoi.centerlon, "170.0000000000");
  EXPECT_STREQ(aoi.zoom, "4.00000");
  EXPECT_STREQ(aoi.sizex, "  512");  // truncated toward zero
  EXPECT_STREQ(aoi.sizey, "   64");
  EXPECT_STREQ(aoi.top, "");
}

TEST(ConsoleDispatch, BrowseOfAdrgSkipsEveryImportCheck) {
  // No "-outt" at all: a listing makes only its own check.
  testutil::Ran r = run_ostrandc({"-browse", "ADRG", "-bparm", "10101", "-cd", "END_OF_INPUT"});
  EXPECT_NE(r.status, 255);
  EXPECT_EQ(r.err, "");
}

// A data or browse type word that names no product, or no data type word, is
// a usage error: the nearest word when one is near (letter case, one letter
// put in, left out, changed, or two letters swapped, as for the options),
// the list of the words, nothing else, exit status 255. The data type word
// is checked before the options it decides on (an overview needs no area).
TEST(ConsoleDispatch, UnknownWordsAreUsageErrorsAndCrpReachesItsFrontDoor) {
  const std::vector<std::string> base = {"-extt", "2",  "-intt", "1",  "-outt", "1",  "-parm",
                                         "10",    "11", "20",    "21", "1",     "-o", "x"};
  auto datt = [&](const char* word) {
    std::vector<std::string> words = base;
    words.insert(words.begin(), {"-datt", word});
    return words;
  };
  const std::string data_types =
      "ostrandc:  The data types: ADRG, ADRGOVERVIEW, ADRGLEGEND, ADRI, ADRIOVERVIEW, CAC, CADRG, "
      "CIB, DBDB5, DBDBV, DTED, ASRP, USRP, SRG, CRP, IT\n";
  const std::string browse_types =
      "ostrandc:  The browse types: ADRG, ADRI, CAC, DGIWG, CRP, DTED AREALIST, DTED README, DTED "
      "SINGLECELL, IT, RPF TOC, RPF FRAMEFILE, RPF FRAMEAREA\n";
  const struct {
    std::vector<std::string> words;
    std::string err;
  } unknown_cases[] = {
      {datt("dted"),
       "ostrandc:  Unknown data type \"dted\" (did you mean \"DTED\"?)\n" + data_types},
      {datt("ADGR"),
       "ostrandc:  Unknown data type \"ADGR\" (did you mean \"ADRG\"?)\n" + data_types},
      {datt("CADR"),
       "ostrandc:  Unknown data type \"CADR\" (did you mean \"CADRG\"?)\n" + data_types},
      {datt("RPF"), "ostrandc:  Unknown data type \"RPF\"\n" + data_types},
      // The elevation frames of an RPF disc are imported by the CADRG and CIB
      // words, not by DTED, their nearest spelling.
      {datt("CDTED"),
       "ostrandc:  Unknown data type \"CDTED\" (did you mean \"CADRG\"?)\n" + data_types},
      {datt("rdted"),
       "ostrandc:  Unknown data type \"rdted\" (did you mean \"CADRG\"?)\n" + data_types},
      {{"-datt", "ADRGOVERVEW", "-outt", "5", "-o", "x"},
       "ostrandc:  Unknown data type \"ADRGOVERVEW\" (did you mean \"ADRGOVERVIEW\"?)\n" +
           data_types},
      // No "-datt" at all once read "Unknown data type  " with an empty name.
      {base, "ostrandc:  No data type given: -datt names the product (ostrandc -use lists them)\n"},
      {{"-browse", "DTED", "SINGLECEL", "-cd", "d"},
       "ostrandc:  Unknown browse type \"DTED SINGLECEL\" (did you mean \"DTED SINGLECELL\"?)\n" +
           browse_types},
      {{"-browse", "adrg", "-bparm", "1", "-cd", "d"},
       "ostrandc:  Unknown browse type \"adrg\" (did you mean \"ADRG\"?)\n" + browse_types},
  };
  for (const auto& c : unknown_cases) {
    testutil::Ran r = run_ostrandc(c.words, "", testutil::Stderr::Apart);
    EXPECT_EQ(r.status, 255) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  testutil::Ran r;
  std::vector<std::string> later = base;
  later.insert(later.begin(), {"-datt", "CRP"});
  r = run_ostrandc(later);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("DGIWG Import Cancelled"), std::string::npos) << r.out;
}

// A browse word of one or two words that names no listing is refused with
// the type it most likely means: the listing of the product that a
// product's own word names (CADRG once got "ADRG", and CIB, ASRP, USRP and
// SRG nothing), a word one letter apart, a product word alone (its first
// listing), or the product's listing whose second word holds the second
// word given (the README's own "-browse DTED CELL" once got no suggestion);
// nothing when no type is near.
TEST(ConsoleDispatch, BrowseWordsAreRefusedWithTheTypeTheyMostLikelyMean) {
  const std::string browse_types =
      "ostrandc:  The browse types: ADRG, ADRI, CAC, DGIWG, CRP, DTED AREALIST, DTED README, DTED "
      "SINGLECELL, IT, RPF TOC, RPF FRAMEFILE, RPF FRAMEAREA\n";
  const struct {
    std::vector<std::string> words;  // after "-browse"
    const char* meant;               // "" for none
  } cases[] = {
      {{"DTED", "CELL"}, "DTED SINGLECELL"},
      {{"DTED"}, "DTED AREALIST"},
      {{"DTED", "AREA"}, "DTED AREALIST"},
      {{"dted", "read"}, "DTED README"},
      {{"DTED", "SINGLECEL"}, "DTED SINGLECELL"},
      {{"DTDE", "CELL"}, "DTED SINGLECELL"},
      {{"SINGLECELL"}, "DTED SINGLECELL"},
      {{"RPF"}, "RPF TOC"},
      {{"RPF", "AREA"}, "RPF FRAMEAREA"},
      {{"RPF", "FRAME"}, "RPF FRAMEFILE"},
      {{"TOC"}, "RPF TOC"},
      {{"IT", "maps"}, "IT"},
      {{"adrg"}, "ADRG"},
      {{"CADRG"}, "RPF TOC"},
      {{"cib"}, "RPF TOC"},
      {{"CDTED"}, "RPF TOC"},
      {{"RDTED"}, "RPF TOC"},
      {{"ASRP"}, "DGIWG"},
      {{"USRP"}, "DGIWG"},
      {{"SRG"}, "DGIWG"},
      {{"DTED", "NOTHING"}, ""},
      {{"MAPS"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"-browse"};
    std::string word;
    for (const std::string& w : c.words) {
      words.push_back(w);
      word += (word.empty() ? "" : " ") + w;
    }
    words.insert(words.end(), {"-cd", "d"});
    const testutil::Ran r = run_ostrandc(words);
    const std::string meant = *c.meant ? " (did you mean \"" + std::string(c.meant) + "\"?)" : "";
    EXPECT_EQ(r.status, 255) << word;
    EXPECT_EQ(r.err,
              "ostrandc:  Unknown browse type \"" + word + "\"" + meant + "\n" + browse_types);
    EXPECT_EQ(r.out, "");
  }
}

// Usage text that can not reach standard output (a full device) is named
// on the standard error stream with the failed write's reason, as a
// listing's is, and stays a usage error (it once ended with status 255 and
// no word at all). An import whose progress lines meet the full device
// fails (1) but its output is complete: the earlier file gives way to the
// same file a run with a standard output writes.
TEST(ConsoleUsage, AFullStandardOutputIsNamed) {
  if (!testutil::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string program = testutil::shell_quote(testutil::built_program("ostrandc"));
  const std::string full = "ostrandc:  Error writing standard output: No space left on device\n";
  for (const char* words : {"", "--help", "-use", "-datt ADRG -o x.tif -h"}) {
    std::string err;
    EXPECT_EQ(255, testutil::run_command(program + " " + words + " 2>&1 >/dev/full", &err))
        << words;
    EXPECT_EQ(full, err) << words;
  }
  dtedw::Disc one_cell;
  one_cell.cells = {dtedw::Cell{}};
  std::string error;
  const std::string disc = dtedw::shared_disc("cli", one_cell, &error);
  ASSERT_FALSE(disc.empty()) << error;
  const std::string dir = testutil::make_temp_dir("cli_full");
  const std::string cd = "cd " + testutil::shell_quote(dir) + " && ";
  const std::string import = program + " -datt DTED -extt 2 -parm 34.2 34.4 12.2 12.4 1 -intt 1 " +
                             "-outt 5 -cd " + testutil::shell_quote(disc) + " -o ";
  std::string out;
  ASSERT_EQ(0, testutil::run_command(cd + import + "area.tif", &out, true)) << out;
  const std::string complete = testutil::read_file(dir + "/area.tif");
  testutil::write_file(dir + "/area.tif", "earlier");
  std::string err;
  EXPECT_EQ(1, testutil::run_command(cd + import + "area.tif 2>&1 >/dev/full", &err));
  EXPECT_EQ(full, err);
  EXPECT_TRUE(complete == testutil::read_file(dir + "/area.tif"));
}

// The inputs a listing reads are derived from "-bparm" and "-parm" before the
// hand-over: the mask as a whole number, the DTED cell corner in whole degrees
// (halves away from zero), and the RPF frame area.
TEST(ConsoleDispatch, BrowseInputsComeFromBparmAndParm) {
  struct {
    std::vector<std::string> words;
    const char* sw_corner;
    double frame[4];
    int32_t mask;
  } const cases[] = {
      {{"-browse", "DTED", "SINGLECELL", "-bparm", "45", "-120"}, "45,-120", {0, 0, 0, 0}, 0},
      {{"-browse", "DTED", "SINGLECELL", "-bparm", "44.5", "-120.5"}, "45,-121", {0, 0, 0, 0}, 0},
      {{"-browse", "RPF", "FRAMEAREA", "-parm", "10", "11", "-20", "-19.5"},
       "",
       {10, 11, -20, -19.5},
       0},
      {{"-browse", "ADRG", "-bparm", "10101.9"}, "", {0, 0, 0, 0}, 10101},
  };
  for (const auto& c : cases) {
    settings = settings_defaults;
    std::vector<std::string> words = {"ostrandc"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    testing::internal::CaptureStdout();
    int status = cli_main(static_cast<int>(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1) << words[2];  // nothing to list: no product or no "-cd" word
    EXPECT_STREQ(settings.sw_corner_text, c.sw_corner) << words[2];
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(settings.frame_area[k], c.frame[k]) << words[2];
    EXPECT_EQ(settings.browse_number, c.mask) << words[2];
  }
}

// Whatever the listing did, and for a word that names none, the run ends in
// the start-up directory.
TEST(ConsoleDispatch, BrowseEndsInTheStartupDirectory) {
  std::string start = testutil::make_temp_dir("start");
  std::string elsewhere = testutil::make_temp_dir("elsewhere");
  std::string empty_disc = testutil::make_temp_dir("emptydisc");
  ASSERT_EQ(chdir(start.c_str()), 0);
  ASSERT_EQ(iGetDir(&startup_dir), 1);
  std::string here_at_start = startup_dir.path;
  for (const char* type : {"NO SUCH TYPE", "DTED README", "ADRG"}) {
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    settings = settings_defaults;
    settings.browse_number = 1;
    std::string word = empty_disc;  // the ADRG listing changes into it and finds nothing
    name_node node{word.data(), nullptr, nullptr};
    settings.cd_list = &node;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int32_t want = std::strcmp(type, "NO SUCH TYPE") == 0 ? DISPATCH_UNKNOWN_WORD : 0;
    EXPECT_EQ(browse_dispatch(type), want) << type;
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    DIRECTORY now;
    ASSERT_EQ(iGetDir(&now), 1);
    EXPECT_EQ(std::string(now.path), here_at_start) << type;
  }
}

// Status lines: each update overwrites the one before (a carriage return, no
// line feed).  A finished import's last update says 100 in every product
// family, also when the engine's count does not end on a report step (100 x
// 51 pixels report every 500, last at 5000), and the last line is ended, so
// that the shell's prompt starts a line of its own.  With "-nostatus" none
// of it is printed.
TEST(ConsoleStatus, FinishedImportEndsAt100OnALineOfItsOwn) {
  const std::string top = testutil::make_temp_dir("statusdiscs");
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(top + "/adrg", adrgw::sample_disc(adrgw::Product::ADRG)));
  ASSERT_TRUE(adrgw::write_disc(top + "/adri", adrgw::sample_disc(adrgw::Product::ADRI)));
  ASSERT_TRUE(dgiwgw::write_disc(top + "/asrp", dgiwgw::sample_disc(dgiwgw::Product::ASRP), &error))
      << error;
  dtedw::Disc dted;
  dted.cells = {dtedw::Cell{}};  // 34 N 12 E, level 0
  const bool have_dted = dtedw::write_disc(top + "/dted", dted, &error);
  const struct {
    const char* datt;
    std::vector<std::string> area;
    std::string disc;
  } cases[] = {
      {"ADRG", {"22", "30", "2", "10"}, top + "/adrg"},
      {"ADRI", {"22", "30", "2", "10"}, top + "/adri"},
      {"ASRP", {"39.93", "39.99", "10.01", "10.10"}, top + "/asrp/TRANSH01.THF"},
      {"DTED", {"34.1", "34.9", "12.1", "12.9"}, top + "/dted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datt);
    if (std::string(c.datt) == "DTED" && !have_dted) {
      ADD_FAILURE() << "no DTED disc: " << error;
      continue;
    }
    std::vector<std::string> words = {"-datt", c.datt, "-extt", "3", "-parm"};
    words.insert(words.end(), c.area.begin(), c.area.end());
    for (const char* w : {"100", "51", "-intt", "2", "-outt", "1", "-o", "out.adr", "-cd"})
      words.push_back(w);
    words.push_back(c.disc);
    testutil::Ran r = run_ostrandc(words);
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find(", Start Time:  ")) << r.out;
    ASSERT_GE(r.out.size(), 2u);
    EXPECT_EQ("\r\n", r.out.substr(r.out.size() - 2)) << r.out;
    // The last line: from the line end or carriage return before it.
    const size_t last = r.out.find_last_of("\r\n", r.out.size() - 3);
    ASSERT_NE(std::string::npos, last) << r.out;
    const std::string want = "100 Percent Complete, Current Time:  ";
    EXPECT_EQ(want, r.out.substr(last + 1, want.size())) << r.out.substr(last + 1);

    std::vector<std::string> quiet = words;
    quiet.push_back("-nostatus");
    r = run_ostrandc(quiet);
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("Percent")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find('\r')) << r.out;
  }
}
