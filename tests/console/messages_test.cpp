// What ostrandc tells a user after the common mistakes, on the project's
// sample discs: "-o" names checked before the import reads the disc, a "-cd"
// word that names the wrong folder, a list answer that matches no row, the
// RPF listing's output files that cannot be written; and the usage texts of
// the sample-disc tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sample_discs.h"
#include "support/arc_import_check.h"
#include "support/gdal_adrg_fixture.h"
#include "support/gdal_oracle.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

using testutil::Ran;

// The sample discs' folder; the test stops when the tool failed.
#define SAMPLE_DISCS(top)                                        \
  std::string sample_error_;                                     \
  const std::string top = sample_discs::written(&sample_error_); \
  ASSERT_FALSE(top.empty()) << sample_error_

const std::vector<std::string> kAdrgArea = {"-datt", "ADRG", "-extt", "2", "-parm", "22", "30", "2",
                                            "10",    "1",    "-intt", "1", "-outt", "5"};

std::vector<std::string> adrg_import(const std::string& disc, std::vector<std::string> more) {
  std::vector<std::string> words = kAdrgArea;
  words.insert(words.end(), {"-cd", disc});
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

}  // namespace

// A missing "-o" and an "-o" whose folder does not exist are found before
// the import reads anything (once they were found only at the save, after
// the whole import): no progress line, no file; a usage error (255) and a
// failed run (1). Names count from the directory the command started in.
TEST(ConsoleOutputs, NamesAreCheckedBeforeTheImport) {
  SAMPLE_DISCS(top);
  const std::string disc = top + "/adrg";
  const std::string cwd = testutil::make_temp_dir("outputs_first");
  testutil::run_command("mkdir " + testutil::shell_quote(cwd + "/out"), nullptr);

  Ran r = testutil::run_ostrandc(adrg_import(disc, {}), cwd, testutil::Stderr::Apart);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ostrandc:  Error missing -o option: the output file name\n");
  EXPECT_EQ(r.out, "");

  testutil::write_file(cwd + "/out/a.tif", "an earlier file");
  const struct {
    std::vector<std::string> names;
    const char* message;
  } missing[] = {
      {{"nodir/area.tif"}, "\nThe output folder nodir does not exist (-o nodir/area.tif)\n"},
      // Every name is checked, not only the first.
      {{"out/b.tif", "out/none/b.tif"},
       "\nThe output folder out/none does not exist (-o out/none/b.tif)\n"},
      {{"out/a.tif/b.tif"}, "\nThe output folder out/a.tif is not a folder (-o out/a.tif/b.tif)\n"},
  };
  for (const auto& c : missing) {
    std::vector<std::string> more = {"-o"};
    more.insert(more.end(), c.names.begin(), c.names.end());
    r = testutil::run_ostrandc(adrg_import(disc, more), cwd, testutil::Stderr::Apart);
    EXPECT_EQ(r.status, 1) << c.names.back();
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "");
  }
  // A name that ends in a folder's separator names no file (a MapInfo
  // output was written as ".tab" and ".tif" there).
  for (const char* name : {"out/", "", "out\\"}) {
    r = testutil::run_ostrandc(adrg_import(disc, {"-outt", "13", "-o", name}), cwd,
                               testutil::Stderr::Apart);
    EXPECT_EQ(r.status, 255) << name;
    EXPECT_EQ(r.err, std::string("ostrandc:  Error bad value \"") + name +
                         "\" for -o option: it names no file\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(testutil::read_file(cwd + "/out/a.tif"), "an earlier file");
  EXPECT_EQ(testutil::listing(cwd), (std::vector<std::string>{"out"}));
  EXPECT_EQ(testutil::listing(cwd + "/out"), (std::vector<std::string>{"a.tif"}));

  // A folder that exists, named relative to the start-up directory (the
  // import changes into the disc meanwhile) and in another letter case, as
  // the save finds it.
  r = testutil::run_ostrandc(adrg_import(disc, {"-nostatus", "-o", "OUT/area.tif"}), cwd);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(testutil::file_exists(cwd + "/out/area.tif"));
}

namespace {

// Makes, below `top`, folders whose path from `top` is `length` characters
// long (components of at most 100 letters) and answers that path.
std::string long_folder(const std::string& top, size_t length) {
  std::string path;
  while (path.size() < length) {
    const size_t room = length - path.size() - (path.empty() ? 0 : 1);
    path += (path.empty() ? "" : "/") + std::string(std::min<size_t>(100, room), 'd');
  }
  EXPECT_EQ(0,
            testutil::run_command("mkdir -p " + testutil::shell_quote(top + "/" + path), nullptr));
  return path;
}

}  // namespace

// An "-o" folder whose path is too long for the save's directory record
// (260 characters), as the word gives it or as the absolute path the save
// takes once it is there, and a file name too long to open (255
// characters) are refused before the import reads the disc, saying so
// (status 1, as for a folder that does not exist). A folder of 261
// characters was once said not to exist, and a relative one of 251 to 260
// characters (longer once absolute) passed, the import ran and the save
// failed with "Unable to change to the output directory". A folder of 260
// characters takes the output.
TEST(ConsoleOutputs, PathsTooLongForTheSaveAreRefusedBeforeTheImport) {
  SAMPLE_DISCS(top);
  const std::string disc = top + "/adrg";
  const std::string cwd = testutil::make_temp_dir("outputs_long");
  const size_t most = 260;
  if (cwd.size() + 10 >= most) GTEST_SKIP() << "the scratch folder's path is too long already";
  // Absolute paths of 260, 261 and 300 characters; relative words of 251
  // and 260 characters, which are longer once absolute.
  const std::string fits = long_folder(cwd, most - cwd.size() - 1);
  const std::string abs261 = cwd + "/a/" + long_folder(cwd + "/a", 261 - cwd.size() - 3);
  const std::string abs300 = cwd + "/b/" + long_folder(cwd + "/b", 300 - cwd.size() - 3);
  const std::string rel251 = "c/" + long_folder(cwd + "/c", 249);
  const std::string rel260 = "e/" + long_folder(cwd + "/e", 258);
  ASSERT_EQ(abs261.size(), 261u);
  ASSERT_EQ(abs300.size(), 300u);
  auto too_long = [&](const std::string& folder, const std::string& measured) {
    return "\nThe output folder " + folder + " is too long (-o " + folder + "/area.tif)\n\n  " +
           measured + ": " + std::to_string(measured.size()) + " characters, at most 260\n";
  };
  const std::string name256 = std::string(252, 'n') + ".tif";
  const struct {
    std::string word;
    std::string message;
  } cases[] = {
      {abs261 + "/area.tif", too_long(abs261, abs261)},
      {abs300 + "/area.tif", too_long(abs300, abs300)},
      {rel251 + "/area.tif", too_long(rel251, cwd + "/" + rel251)},
      {rel260 + "/area.tif", too_long(rel260, cwd + "/" + rel260)},
      {name256, "\nThe output file name " + name256 + " is too long (-o " + name256 + ")\n\n  " +
                    name256 + ": 256 characters, at most 255\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word.size());
    const Ran r =
        testutil::run_ostrandc(adrg_import(disc, {"-o", c.word}), cwd, testutil::Stderr::Apart);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(0, testutil::run_command(
                   "test -z \"$(find " + testutil::shell_quote(cwd) + " -type f)\"", nullptr));

  // The longest folder and the longest name the save takes.
  const std::string longest = fits + "/" + std::string(251, 'n') + ".tif";
  const Ran r = testutil::run_ostrandc(adrg_import(disc, {"-nostatus", "-o", longest}), cwd);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(testutil::file_exists(cwd + "/" + longest));
}

// A "-cd" word that names the disc's parent or one of its subfolders: after
// the product's own message, one line says what "-cd" must name for that
// data or browse type. A word that does hold the product's key file (in any
// letter case, with a ";1" suffix) gets no such line, even when the import
// fails for another reason.
TEST(ConsoleMessages, AWrongCdWordIsExplained) {
  SAMPLE_DISCS(top);
  const std::vector<std::string> area = {"-extt", "2",  "-parm", "34",    "35",
                                         "11",    "12", "1",     "-intt", "1",
                                         "-outt", "5",  "-o",    "a.tif", "-nostatus"};
  const struct {
    std::vector<std::string> type;
    std::string cd;
    const char* names;  // null: no line
  } cases[] = {
      {{"-datt", "ADRG"}, top, "the folder that holds TRANSH01.THF (the disc's top folder)"},
      {{"-datt", "ADRI"},
       top + "/adri/ABCDEF01",
       "the folder that holds TRANSH01.THF (the disc's top folder)"},
      {{"-datt", "ASRP"}, top + "/asrp", "the transmittal header file itself (TRANSH01.THF)"},
      {{"-datt", "CRP", "-dgScale", "ONC"},
       top,
       "the folder that holds TRANSH01.THF, or that file itself"},
      {{"-datt", "CADRG", "-rpfScale", "1:500K"},
       top + "/rpf/RPF",
       "the folder that holds the RPF folder (the parent of RPF, with A.TOC)"},
      {{"-datt", "CAC"}, top, "the folder that holds the ID folder (with CD_ID.DAT)"},
      {{"-datt", "DTED"}, top, "the folder that holds the file dmed"},
      {{"-datt", "DTED"}, top + "/dted/dted", "the folder that holds the file dmed"},
      {{"-datt", "DBDB5"}, top + "/bathy", "the folder that holds the file bath"},
      {{"-datt", "DBDBV"},
       top + "/bathy/dbdb5",
       "the folder of the DBDBV files (descrip, master, index, data0, bath)"},
      {{"-datt", "IT", "-itScale", "1:50,000"}, top + "/it", "the IT file itself"},
      {{"-browse", "DTED", "AREALIST"}, top, "the folder that holds the file dmed"},
      {{"-browse", "ADRG", "-bparm", "1"},
       top,
       "the folder that holds TRANSH01.THF (the disc's top folder)"},
      {{"-browse", "RPF", "TOC"},
       top + "/rpf/RPF",
       "the folder that holds the RPF folder (the parent of RPF, with A.TOC)"},
      // The right folder ("DMED;1" found), a cell it does not hold.
      {{"-browse", "DTED", "SINGLECELL", "-bparm", "10", "10"}, top + "/dted-north", nullptr},
      // The right file, another series than the disc holds.
      {{"-datt", "ASRP"}, top + "/asrp/TRANSH01.THF", nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.type;
    if (c.type[0] == "-datt") words.insert(words.end(), area.begin(), area.end());
    words.insert(words.end(), {"-cd", c.cd});
    const Ran r = testutil::run_ostrandc(words, "", testutil::Stderr::Apart);
    const std::string trace = c.type[1] + " -cd " + c.cd;
    EXPECT_EQ(r.status, 1) << trace << "\n" << r.out;
    const std::string line = "\nThe -cd word " + c.cd + " is not ";
    if (c.names) {
      const std::string tail = line + c.names + ".\n";
      ASSERT_GE(r.out.size(), tail.size()) << trace;
      EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << trace << "\n" << r.out;
    } else {
      EXPECT_EQ(r.out.find(line), std::string::npos) << trace << "\n" << r.out;
    }
  }
}

// An import or listing without "-cd" says that no disc folder was given,
// between the note that no input name is left and the import's own end;
// a "-cd" list that runs out after a disc does not say it.
TEST(ConsoleMessages, NoCdWordIsNamed) {
  SAMPLE_DISCS(top);
  const std::string none =
      "No more input names\n\nNo disc folder was given with -cd (-cd names the folder or file "
      "that holds the product).\n\n";
  const struct {
    std::vector<std::string> words;
    const char* last;  // the line after them; null: the sentence is absent
  } cases[] = {
      {kAdrgArea, "ADRG Import Cancelled\n"},
      {{"-browse", "ADRG", "-bparm", "1"}, "ADRG Browse Cancelled\n"},
      {{"-datt", "ADRG", "-extt", "2", "-parm", "26", "34", "5", "10", "1", "-intt", "1", "-outt",
        "5", "-cd", top + "/adrg"},
       nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"-o", "a.tif", "-nostatus"});
    const Ran r = testutil::run_ostrandc(words);
    SCOPED_TRACE(words[1]);
    EXPECT_NE(r.out.find("No more input names\n"), std::string::npos) << r.out;
    if (c.last)
      EXPECT_NE(r.out.find(none + c.last), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out.find("No disc folder"), std::string::npos) << r.out;
  }
}

// An area whose centre lies in a zone the disc does not hold: the import's
// line naming the zone, then what the disc covers.
TEST(ConsoleMessages, AnAreaOffTheDiscSaysWhatTheDiscCovers) {
  SAMPLE_DISCS(top);
  const struct {
    std::vector<std::string> words;
    std::string lines;
  } cases[] = {
      {{"-datt", "ADRG", "-extt", "2", "-parm", "50", "52", "2", "10", "1", "-intt", "1", "-outt",
        "5", "-cd", top + "/adrg"},
       "DR for center point zone 3 not found\n\nThe area is not on this disc, which covers 20 to "
       "31 N, 0 to 12 E; 28 to 36 N, 12 to 18 E.\n"},
      {{"-datt", "CADRG", "-rpfScale", "1:500K", "-extt", "2", "-parm", "50", "51", "-99", "-98",
        "1", "-intt", "1", "-outt", "5", "-cd", top + "/rpf"},
       // The line names the series as the table pads it.
       "Entry for zone 3 scale 1:500K       not found\n\nThe area is not on this disc, whose "
       "1:500K frames cover 34.375 to 40 N, 100 to 93.8462 W.\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"-o", "a.tif", "-nostatus"});
    const Ran r = testutil::run_ostrandc(words);
    SCOPED_TRACE(words[1]);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.lines), std::string::npos) << r.out;
  }
}

// An area on the disc whose centre lies in a zone of which the disc holds
// no data set (its producer labels the data with another zone than their
// latitudes'): after the import's line naming the zone, which zones the
// disc holds, and no word of the area being off the disc. An ADRG disc
// that GDAL writes (zone 1 at every latitude) at 60.5 to 62 N, and an RPF
// disc whose 1:500K rectangle at 34 to 40 N (zone 2) is labelled zone 3.
TEST(ConsoleMessages, AnAreaOnTheDiscInAZoneItDoesNotHoldSaysWhichItHolds) {
  const std::string top = testutil::make_temp_dir("zone_messages");
  std::vector<std::string> adrg;
  if (gdal_oracle::available()) {
    const std::string disc = top + "/adrg";
    ASSERT_EQ(::mkdir(disc.c_str(), 0755), 0);
    gdal_adrg_fixture::Source src;
    src.cols = 500;
    src.rows = 150;
    src.west = 20;
    src.north = 62;
    src.pixel = 0.01;
    const std::string failed = gdal_adrg_fixture::make_product(disc, src);
    ASSERT_EQ(failed, "");
    adrg = {"-datt", "ADRG", "-extt", "2", "-parm", "61", "61.5", "21",
            "22",    "1",    "-intt", "1", "-outt", "5",  "-cd",  disc};
  }
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  toc.rects[0].zone = '3';
  ASSERT_TRUE(rpfw::write_disc(top + "/rpf", toc));
  const rpfw::Rect& r = toc.rects[0];
  const double south = r.nw_lat - 1536 * r.interval_v, east = r.nw_lon + 1536 * r.interval_h;
  const struct {
    std::vector<std::string> words;
    std::string lines;
  } cases[] = {
      {adrg,
       "DR for center point zone 4 not found\n\nThe disc holds no data set of zone 4; its data "
       "sets are of zone 1.\n"},
      {{"-datt", "CADRG", "-rpfScale", "1:500K", "-extt", "2", "-parm", arcimp::num(south + 0.1),
        arcimp::num(r.nw_lat - 0.1), arcimp::num(r.nw_lon + 0.1), arcimp::num(east - 0.1), "1",
        "-intt", "1", "-outt", "5", "-cd", top + "/rpf"},
       "Entry for zone 2 scale 1:500K       not found\n\nThe disc holds no 1:500K frames of zone "
       "2; its 1:500K frames are of zone 3.\n"},
  };
  for (const auto& c : cases) {
    if (c.words.empty()) continue;  // no GDAL to write the ADRG disc
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"-o", top + "/a.tif", "-nostatus"});
    const Ran r = testutil::run_ostrandc(words);
    SCOPED_TRACE(words[1]);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.lines), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not on this disc"), std::string::npos) << r.out;
  }
}

// A DTED output too large for the memory is refused in one message that
// names the output asked for (237601 x 118801 samples here: 0 to 49.5 N,
// 0 to 99 E at zoom 2 on the level-1 sample disc), and for the fractal
// import also the most it holds at once: its working grid (the square of
// 262145 samples a side that the output is cut from) with the larger of
// its coarse grid and what filling its voids takes (131073 samples a side,
// 12 bytes each) and the output, which it allocates after freeing those;
// no "Unable to get the DTED data." follows.
TEST(ConsoleMessages, ADtedOutputTooLargeForTheMemoryIsOneMessage) {
  SAMPLE_DISCS(top);
  const struct {
    const char* name;
    const char* intt;
    const char* working;  // "" for none
  } cases[] = {
      {"fractal", "1",
       " 343.6 GB of memory at once (137.4 GB for the fractal import's working grid of 262145 x "
       "262145 samples, held first with 206.2 GB for the coarse grid of 131073 x 131073 samples "
       "and the filling of its voids, then with the output's 56.5 GB)"},
      {"bilinear", "2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran r =
        testutil::run_ostrandc({"-datt", "DTED", "-extt", "2", "-parm", "0", "49.5", "0", "99", "2",
                                "-intt", c.intt, "-outt", "5", "-nostatus", "-cd", top + "/dted",
                                "-o", testutil::make_temp_dir("dted_memory") + "/a.tif"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(testutil::occurrences(r.out, "\nAn output of 237601 x 118801 pixels needs "), 1)
        << r.out;
    EXPECT_NE(r.out.find(std::string(c.working) + ", more than the "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("available: choose a smaller area or zoom, or limit the output with "
                         "-govsize.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Unable to get the DTED data."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("working grid") != std::string::npos, *c.working != '\0') << r.out;
  }
}

// A list answer that matches no row ends the run as a usage error, listing
// the rows and the option that answers them, as a missing answer does.
TEST(ConsoleMessages, AnUnmatchedListAnswerListsTheRows) {
  SAMPLE_DISCS(top);
  const Ran r = testutil::run_ostrandc({"-datt", "CRP",   "-extt",    "2",   "-parm", "19.9",
                                        "19.95", "10.01", "10.05",    "1",   "-intt", "1",
                                        "-outt", "5",     "-dgScale", "JOG", "-cd",   top + "/crp",
                                        "-o",    "a.tif", "-nostatus"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "\nlist selection JOG not found\nThe rows are:\nONC\nTPC\n"
            "Choose one with -dgScale followed by a row or its beginning, e.g. -dgScale ONC\n");
}

// The RPF listing's four output files ("-rpfatts", "-rpfclut",
// "-rpfattsmif", "-rpfattsshp") that cannot be written fail the run like an
// output that cannot be saved: exit status 1, no file.
TEST(ConsoleMessages, RpfListingOutputsThatCannotBeWrittenFailTheRun) {
  SAMPLE_DISCS(top);
  const std::string cwd = testutil::make_temp_dir("rpf_outputs");
  const std::string frame = top + "/rpf/RPF/CADRG/ZONE2";
  std::string first_frame;
  testutil::run_command("ls " + testutil::shell_quote(frame) + " | head -1", &first_frame);
  ASSERT_FALSE(first_frame.empty());
  first_frame.pop_back();
  const std::vector<std::string> frame_file = {"-browse", "RPF", "FRAMEFILE", "-cd",
                                               frame + "/" + first_frame};
  const std::vector<std::string> frame_area = {"-browse",   "RPF",    "FRAMEAREA", "-parm",
                                               "36",        "39",     "-99",       "-95",
                                               "-rpfScale", "1:500K", "-cd",       top + "/rpf"};
  const struct {
    const std::vector<std::string>* listing;
    const char* option;
    const char* path;
  } cases[] = {
      {&frame_file, "-rpfatts", "nodir"},
      {&frame_file, "-rpfclut", "nodir/x.clut"},
      {&frame_area, "-rpfattsmif", "nodir/cover"},
      {&frame_area, "-rpfattsshp", "nodir/cover"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = *c.listing;
    words.insert(words.end(), {c.option, c.path});
    const Ran r = testutil::run_ostrandc(words, cwd);
    EXPECT_EQ(r.status, 1) << c.option << "\n" << r.out;
    EXPECT_NE(r.out.find("nodir"), std::string::npos) << c.option << "\n" << r.out;
  }
  EXPECT_TRUE(testutil::listing(cwd).empty());
}

// A file of the sample discs that the system cannot look at (every stat of
// it fails with an I/O error, injected by strace into a real run under each
// name the programs give it: its full path, its path below the disc, its
// bare name) is named with the system's reason, never taken as missing nor
// as the wrong "-cd" word; the run fails as it does for a file the user may
// not read. A CRP data set text, in the import and the listing; the CRP
// transmittal header, and the "-cd" word that holds it or names it; a
// DBDBV set file and its data file; a DTED disc's area list, in the import
// and the listing; its read-me text; a cell of the cell listing; the ADRG
// transmittal header; the RPF table of contents; an ASRP quality file (one
// taken as missing would be read without its colours) and image; the input
// folder and the output folder. The marker of the ETOPO5 land fill, which
// changes nothing in the console, is not named even when it cannot be
// looked at, and the import goes on.
TEST(ConsoleMessages, AFileTheSystemCannotLookAtIsNamedWithItsReason) {
  SAMPLE_DISCS(top);
  if (!testutil::have_tool("strace")) GTEST_SKIP() << "no strace";
  const auto q = testutil::shell_quote;
  const std::string crp = top + "/crp", dted = top + "/dted", dbdbv = top + "/bathy/dbdbv";
  const std::string eio = ": Input/output error";
  const std::string crp_import =
      "-datt CRP -extt 2 -parm 19.9 19.95 10.01 10.05 1 -intt 1 -outt 5 -dgScale ONC -cd ";
  const std::string dbdbv_import =
      "-datt DBDBV -extt 2 -parm 34 35 11 12 1 -minres 1.0 -intt 2 -outt 5 -cd " + q(dbdbv);
  const std::string texts = "CRP/AB/e01000/n1500/";
  auto crp_text = [&](const std::string& name) {
    return std::vector<std::string>{crp + "/" + texts + name, texts + name, name};
  };
  const std::vector<std::string> area_list = {dted + "/text/onc.dir", "onc.dir"};
  const std::string adrg = top + "/adrg", asrp = top + "/asrp/ABCDEF0101";
  const std::string adrg_import = "-datt ADRG -extt 2 -parm 22 30 2 10 1 -intt 1 -outt 5 -cd ";
  const std::string asrp_import = "-datt ASRP -extt 3 -parm 39.95 39.99 10.01 10.07 20 20 -intt 1 "
                                  "-outt 5 -cd " + q(top + "/asrp/TRANSH01.THF");
  const struct {
    const char* name;
    std::string words;
    std::vector<std::string> files;  // the names under which every stat fails
    std::vector<std::string> messages;
    std::vector<std::string> made = {};  // made in the run's folder first ("x/": a folder)
    std::string output = "o.tif";
    int status = 1;
    const char* unnamed = nullptr;  // a text the run must not show
  } cases[] = {
      {"CRP data set text, import", crp_import + q(crp), crp_text("AB000002.txt"),
       {"Unable to open the CRP header file AB000002.txt" + eio}},
      {"CRP data set text, listing", "-browse CRP -bparm 10 -cd " + q(crp),
       crp_text("AB000001.txt"), {"Unable to open the CRP header file AB000001.txt" + eio}},
      {"CRP transmittal header in the -cd folder", crp_import + q(crp),
       {crp + "/transh01.thf", "transh01.thf"},
       {"Unable to open the CRP header file transh01.thf" + eio,
        "The -cd word " + crp + " cannot be checked: " + crp + "/TRANSH01.THF" + eio + "."}},
      {"CRP transmittal header as the -cd word", crp_import + q(crp + "/transh01.thf"),
       {crp + "/transh01.thf", "transh01.thf"},
       {"The -cd word " + crp + "/transh01.thf cannot be checked" + eio + "."}},
      {"DBDBV set file", dbdbv_import, {dbdbv + "/descrip", "descrip"},
       {"Unable to open descrip!" + eio,
        "The -cd word " + dbdbv + " cannot be checked: " + dbdbv + "/descrip" + eio + "."}},
      {"DBDBV data file", dbdbv_import, {dbdbv + "/data0", "data0"},
       {"can't open file " + dbdbv + "/data0" + eio}},
      {"DTED area list, import",
       "-datt DTED -extt 2 -parm 34 35 11 12 1 -intt 2 -outt 5 -cd " + q(dted), area_list,
       {"dtFileOpenOncdir failed" + eio}},
      {"DTED area list, listing", "-browse DTED AREALIST -cd " + q(dted), area_list,
       {"Error opening dted onc.dir text file" + eio}},
      {"DTED read-me text", "-browse DTED README -cd " + q(dted),
       {dted + "/text/read.me", "read.me"}, {"Error opening dted read.me text file" + eio}},
      {"DTED cell listing", "-browse DTED SINGLECELL -bparm 34 12 -cd " + q(dted),
       {dted + "/dted/e012/n34.dt1"},
       {"Error opening the dted file with SW corner n34,e012" + eio}},
      {"ADRG transmittal header", adrg_import + q(adrg), {adrg + "/TRANSH01.THF"},
       {"Error opening file \"transh01.thf\"" + eio,
        "The -cd word " + adrg + " cannot be checked: " + adrg + "/TRANSH01.THF" + eio + "."}},
      {"RPF table of contents", "-datt CADRG -extt 2 -parm 22 30 2 10 1 -intt 1 -outt 5 -cd " +
           q(top + "/rpf"),
       {top + "/rpf/RPF/A.TOC"},
       {"parsetoc: Can't open " + top + "/rpf/RPF/A.TOC" + eio}},
      // A quality file taken as missing would be read without its colours.
      {"ASRP quality file", asrp_import, {asrp + "/ABCDEF0101.QAL"},
       {"Error opening file \"ABCDEF0101.qal\"" + eio}},
      {"ASRP image", asrp_import, {asrp + "/ABCDEF01.IMG"},
       {"Error opening file " + asrp + " \"ABCDEF01.IMG\"" + eio}},
      {"the input folder", adrg_import + q(adrg), {adrg},
       {"Input directory " + adrg + " cannot be entered" + eio}},
      {"the output folder", adrg_import + q(adrg), {"out"},
       {"The output folder out can not be written (-o out/o.tif)", "out" + eio},
       {"out/"}, "out/o.tif"},
      // The marker of the ETOPO5 land fill: not named, and the import goes on.
      {"land fill marker", "-datt DBDB5 -extt 2 -parm 30 40 5 20 1 -intt 2 -outt 5 -cd " +
           q(top + "/bathy/dbdb5"),
       {"addetop5.txt"},
       {},
       {"addetop5.txt"}, "o.tif", 0, "marker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = testutil::make_temp_dir("eio_run");
    for (const std::string& made : c.made) {
      std::string error;
      if (made.back() == '/')
        ASSERT_TRUE(testutil::make_folders(work + "/" + made, &error)) << error;
      else
        testutil::write_file(work + "/" + made, "");
    }
    std::string paths;
    for (const std::string& f : c.files) paths += " -P " + q(f);
    // LeakSanitizer cannot run under ptrace.
    std::string out;
    const int status = testutil::run_command(
        "cd " + q(work) + " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null" + paths +
            " -e trace=%stat,%fstat,chdir -e inject=%stat,%fstat,chdir:error=EIO " +
            q(testutil::built_program("ostrandc")) + " -nostatus -o " + c.output + " " + c.words,
        &out, true);
    EXPECT_EQ(status, c.status) << out;
    for (const std::string& message : c.messages)
      EXPECT_EQ(testutil::occurrences(out, message), 1) << message << "\n" << out;
    for (const char* wrong : {"is not a regular file", "has no header text", "No such file",
                              "is not the folder", "is not the transmittal", "not found",
                              "does not exist", "has no quality file"})
      EXPECT_EQ(out.find(wrong), std::string::npos) << wrong << "\n" << out;
    EXPECT_EQ(testutil::file_exists(work + "/" + c.output), c.status == 0) << out;
    if (c.unnamed) {
      EXPECT_EQ(out.find(c.unnamed), std::string::npos) << out;
    }
  }
}

// The marker file "addetop5.txt" changes nothing in the console, whose
// ETOPO5 land fill runs with "-addet" alone: a DBDB5 or DBDBV import beside
// a marker that cannot be opened as a file (a folder, a FIFO) says nothing
// about it and is saved as without one.
TEST(ConsoleMessages, TheEtopo5MarkerIsNotLookedAt) {
  SAMPLE_DISCS(top);
  const auto q = testutil::shell_quote;
  const std::string imports[] = {
      "-datt DBDB5 -extt 2 -parm 30 40 5 20 1 -intt 2 -outt 5 -cd " + q(top + "/bathy/dbdb5"),
      "-datt DBDBV -extt 2 -parm 34 35 11 12 1 -minres 1.0 -intt 2 -outt 5 -cd " +
          q(top + "/bathy/dbdbv")};
  for (const std::string& import : imports) {
    for (const char* marker : {"folder", "fifo"}) {
      SCOPED_TRACE(import.substr(0, 11) + marker);
      const std::string work = testutil::make_temp_dir("etopo5_marker");
      const std::string path = work + "/addetop5.txt";
      ASSERT_EQ(marker == std::string("folder") ? ::mkdir(path.c_str(), 0755)
                                                 : ::mkfifo(path.c_str(), 0644),
                0);
      std::string out;
      EXPECT_EQ(testutil::run_ostrandc_line(work, "-nostatus -o o.tif " + import, &out), 0) << out;
      EXPECT_EQ(out.find("addetop5"), std::string::npos) << out;
      EXPECT_TRUE(testutil::file_exists(work + "/o.tif")) << out;
    }
  }
}

// The sample-disc tools print their usage text for "-h" and "--help" (exit
// status 0) and refuse a word shaped as an option as the folder, with the
// usage text on standard error, rather than writing a folder of that name.
TEST(SampleDiscTools, HelpWordsAndOptionLikeFolders) {
  for (const char* tool :
       {"tests/make_sample_discs", "tests/make_bathy_sample", "tests/make_adrg_disc",
        "tests/make_rpf_disc", "tests/make_dgiwg_disc", "tests/make_rpf_import_seeds"}) {
    const std::string cwd = testutil::make_temp_dir("tool_words");
    const std::string program = testutil::shell_quote(testutil::built_program(tool));
    const std::string name = std::string(tool).substr(6);
    // Help words: the text on standard output; option-like words: on
    // standard error.
    for (const char* word : {"-h", "--help", "--dir", "-o", "-"}) {
      const bool help = word == std::string("-h") || word == std::string("--help");
      std::string text;
      const int status =
          testutil::run_command("cd " + testutil::shell_quote(cwd) + " && " + program + " " + word +
                                    (help ? " 2>/dev/null" : " 2>&1 >/dev/null"),
                                &text);
      EXPECT_EQ(status == 0, help) << tool << " " << word;
      EXPECT_EQ(text.rfind("usage: " + name + " DIR", 0), 0u) << tool << " " << word << "\n"
                                                              << text;
    }
    EXPECT_TRUE(testutil::listing(cwd).empty()) << tool;
  }
}
