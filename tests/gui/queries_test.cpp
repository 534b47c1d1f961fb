// The setting questions and hooks as a user answers them: question boxes,
// list dialogs and prompts, with the value each answer gives the library
// and the value a cancel gives.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/outfile.h"
#include "core/request.h"
#include "gui/resources.h"
#include "gui_testing.h"

namespace {

using Queries = ScriptedTest;

// Every question with buttons: each button's value.
TEST_F(Queries, QuestionBoxesAnswerTheValueOfTheButton) {
  struct Case {
    const char* question;
    const char* button;
    std::function<int()> ask;
    int value;
  };
  int32_t out = -1;
  const std::vector<Case> cases = {
      {"What interpolation method", "Nearest", [&] { return iGetImageInterpolation(&out); }, 0},
      {"What interpolation method", "Bilinear", [&] { return iGetImageInterpolation(&out); }, 1},
      {"What interpolation method", "Bilinear", [&] { return iGetElevInterpolation(&out); }, 1},
      {"What interpolation method", "Fractal", [&] { return iGetElevInterpolation(&out); }, 3},
      {"What output type?", "8 bit", [&] { return iGetImageDepth(&out); }, 1},
      {"What output type?", "24 bit", [&] { return iGetImageDepth(&out); }, 0},
      {"Which color table", "216", [&] { return iGetRpfColorTable(&out); }, 0},
      {"Which color table", "32", [&] { return iGetRpfColorTable(&out); }, 1},
      {"Which color table", "16", [&] { return iGetRpfColorTable(&out); }, 2},
      {"Add DTED for land", "Yes", [] { return iGetAddDted(); }, 1},
      {"Add DTED for land", "No", [] { return iGetAddDted(); }, 0},
      {"Add ETOPO5 for land", "Yes", [] { return iGetAddEtopo5(); }, 1},
      {"Add ETOPO5 for land", "No", [] { return iGetAddEtopo5(); }, 0},
      {"The height , width are 300 , 400.", "Continue", [] { return iConfirmSize(300, 400); }, 1},
      {"The height , width are 300 , 400.", "Cancel", [] { return iConfirmSize(300, 400); }, 0},
      {"Which ini section to use", "Tolvane",
       [&] {
         iIniSection(&out);
         return out;
       },
       0},
      {"Which ini section to use", "Velder",
       [&] {
         iIniSection(&out);
         return out;
       },
       1},
  };
  for (const Case& c : cases) s.ask(c.question).answer(c.button);
  run();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.question) + " -> " + c.button);
    out = -1;
    EXPECT_EQ(c.value, c.ask());
    if (out != -1) {
      EXPECT_EQ(c.value, out);  // the out argument receives the value too
    }
  }
  EXPECT_EQ(0, iGetAddDbdbv());  // asks nothing
}

// Every list question: its title and rows, a row's value, and the value of
// Cancel, of Finished and of the close box.
TEST_F(Queries, ListQuestionsAnswerTheRowsValueOrTheirCancelValue) {
  struct Case {
    const char* title;
    std::vector<std::string> rows;
    int row;
    std::function<double()> ask;
    double value, cancelled;
  };
  const std::vector<Case> cases = {
      {"Palette Usage Selection",
       {"Both Color and Grays", "Colors Only         ", "Grays Only          "},
       2,
       [] { return iGetPaletteUsage(); },
       2,
       -1},
      {"Gray Scale Enhancement Selection",
       {"None                      ", "Previous Enhancment       ", "Linear Stretch            ",
        "Standard Deviation Stretch", "Histogram Equalize        "},
       3,
       [] { return iGetEnhancement(); },
       3,
       5},
      {"VRML Output Selection",
       {"Geographics     ", "UTM             ", "USR             "},
       1,
       [] { return iGetVrmlProjection(); },
       1,
       -1},
      {"Minimum Resolution to Use",
       {"5.0 minute", "2.0 minute", "1.0 minute", "0.5 minute"},
       3,
       [] { return iGetMinResolution(); },
       0.5,
       -1.0},
      {"Image Output Format Selection",
       {"VANU raster          ", "ERDAS LAN Format     ", "TIFF Format          ",
        "GeoTIFF Format       ", "BMP Format           ", "Map Info Format      ",
        "PNG Format           ", "ArcView Raster Format", "JPEG Format          ",
        "SGI RGB Format       "},
       6,
       [] { return iGetImageFormat(); },
       14,
       24},
      {"Data Output Format Selection",
       {"VANU raster               ", "ERDAS LAN Format          ", "Vista Format              ",
        "VRML Format               ", "ARC/INFO ASCII Grid format", "ARC/INFO Float Grid format",
        "DEM Format                "},
       5,
       [] { return iGetDataFormat(); },
       19,
       24},
  };
  for (const Case& c : cases) {
    s.dialog(DLG_LIST).title(c.title).list(c.rows).select(c.row).press(CTL_OK);
    s.dialog(DLG_LIST).press(CTL_CANCEL);
    s.dialog(DLG_LIST).press(CTL_LIST_FINISHED);  // offered once a row was taken
    s.dialog(DLG_LIST).close();
  }
  run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.value, c.ask());
    EXPECT_EQ(c.cancelled, c.ask());
    EXPECT_EQ(c.cancelled, c.ask());
    EXPECT_EQ(c.cancelled, c.ask());
  }
}

// Prompts check what is typed: a refused entry shows its note and the
// prompt again (with the default, or with the entry for the fractal
// dimension); Cancel answers the value that stops the import.
TEST_F(Queries, PromptsCheckTheEntryAndAskAgain) {
  s.prompt("Enter number for 'NO DATA' elevation value").shows("-32767").type("none");
  s.note("'NO DATA' elevation value must be numeric");
  s.prompt("Enter number for 'NO DATA' elevation value").shows("-32767").type("70000");
  s.note("'NO DATA' elevation value must be between -32768 and 32767");
  s.prompt("Enter number for 'NO DATA' elevation value").type("-9999");
  s.prompt("Enter number for 'NO DATA' elevation value").cancel();

  for (const char* refused : {"1.9", "3.01", "abc", "nan"}) {
    s.prompt("Enter Fractal Dimension (2.0 to 3.0).").type(refused);
    s.note("Fractal Dimension must be >= 2.0 and <= 3.0");
  }
  s.prompt("Enter Fractal Dimension (2.0 to 3.0).").shows("nan").type("3.0");
  s.prompt("Enter Fractal Dimension (2.0 to 3.0).").shows("2.2").type("2.0");
  s.prompt("Enter Fractal Dimension (2.0 to 3.0).").cancel();

  s.prompt("Enter number of standard deviations to use").shows("2.0").type("0");
  s.note("Number of standard deviations must be positive");
  s.prompt("Enter number of standard deviations to use").shows("2.0").type("two");
  s.note("Number of standard deviations must be numeric");
  s.prompt("Enter number of standard deviations to use").type("1.5");
  s.prompt("Enter number of standard deviations to use").cancel();

  s.prompt("Enter the JPEG Quality Factor (1-100)").shows("100").type("0");
  s.note("JPEG quality value must be between 1 and 100");
  s.prompt("Enter the JPEG Quality Factor (1-100)").type("101");
  s.note("JPEG quality value must be between 1 and 100");
  s.prompt("Enter the JPEG Quality Factor (1-100)").type("high");
  s.note("JPEG quality value must be numeric");
  s.prompt("Enter the JPEG Quality Factor (1-100)").type("1");
  s.prompt("Enter the JPEG Quality Factor (1-100)").type("100");
  s.prompt("Enter the JPEG Quality Factor (1-100)").cancel();

  s.prompt("Enter cell name prefix").shows("elev").type("dem");
  s.prompt("Enter cell name prefix").shows("dem").cancel();
  run();

  EXPECT_EQ(-9999, iGetNullValue());
  EXPECT_EQ(32767, iGetNullValue());  // not the default -32767
  EXPECT_EQ(3.0, iGetFractalDimension());
  EXPECT_EQ(2.0, iGetFractalDimension());
  EXPECT_EQ(0.0, iGetFractalDimension());
  EXPECT_EQ(1.5, iGetEnhanceStdDev());
  EXPECT_EQ(2.0, iGetEnhanceStdDev());
  EXPECT_EQ(1, iGetJpegQuality());
  EXPECT_EQ(100, iGetJpegQuality());
  EXPECT_EQ(100, iGetJpegQuality());
  char prefix[16] = "elev";
  iGetCellPrefix(prefix, sizeof prefix);
  EXPECT_STREQ("dem", prefix);
  iGetCellPrefix(prefix, sizeof prefix);
  EXPECT_STREQ("", prefix);
}

// The south-west corner of a DTED cell: names from the whole degrees below
// the entry, typed with a comma or with blanks between its numbers; an entry
// that is not two numbers, or off the globe, is asked again with the entry
// as typed; the next question starts from the last entry.
TEST_F(Queries, SwCornerNamesTheCellBelowTheEntry) {
  const char* ask = "Enter browse file SW Corner (Lat, Lon)";
  s.prompt(ask).shows("").type("-10.5 -75.25");
  s.prompt(ask).shows("-10.5 -75.25").type("-10.5, 275");
  s.error("Incomplete entry try again");
  for (const char* refused : {"34", "34-12", "34, 12, 5", "34 12 x", ", 12", "34,"}) {
    s.prompt(ask).type(refused);
    s.error("Incomplete entry try again");
  }
  s.prompt(ask).type("-10.5, -75.25");
  s.prompt(ask).shows("-10.5, -75.25").type("7,9");
  s.prompt(ask).shows("7,9").type(" 34\t 12 ");
  s.prompt(ask).shows(" 34\t 12 ").cancel();
  run();
  char lat[8], lon[8];
  EXPECT_EQ(1, iGetSwCorner(lat, lon));
  EXPECT_STREQ("s11", lat);
  EXPECT_STREQ("w076", lon);
  EXPECT_EQ(1, iGetSwCorner(lat, lon));
  EXPECT_STREQ("s11", lat);
  EXPECT_STREQ("w076", lon);
  EXPECT_EQ(1, iGetSwCorner(lat, lon));
  EXPECT_STREQ("n07", lat);
  EXPECT_STREQ("e009", lon);
  EXPECT_EQ(1, iGetSwCorner(lat, lon));
  EXPECT_STREQ("n34", lat);
  EXPECT_STREQ("e012", lon);
  EXPECT_EQ(0, iGetSwCorner(lat, lon));
  EXPECT_STREQ("", lat);
  EXPECT_STREQ("", lon);
}

// The next input: the note, the mount question, then the file chooser;
// "Done", and a chooser cancelled after "Mount", end the disc walk (NULL,
// cancelled 1); a chooser that fails, or a first chooser cancelled, is a
// failed set-up (NULL, cancelled 0).
TEST_F(Queries, NextInputAsksForTheNextDisc) {
  ASSERT_EQ(0, mkdir((dir + "/disc2").c_str(), 0777));
  testutil::write_file(dir + "/disc2/TRANSH01.THF", "x");
  s.note("Not all corners have been found");
  s.ask("Mount next ADRG CD-ROM").answer("Mount");
  s.open_file("Locate transh01.thf").choose(dir + "/disc2/TRANSH01.THF");
  s.ask("Mount next ADRG CD-ROM").answer("Done");
  s.ask("Mount next ADRG CD-ROM").answer("Mount");
  s.open_file("Locate transh01.thf").cancel();
  s.ask("Mount next ADRG CD-ROM").answer("Mount");
  s.open_file("Locate transh01.thf").fails();
  s.error("iSetFileSpec -- Open File Dialog Failed!");
  s.open_file("Locate transh01.thf").cancel();
  run();
  char prompt[] = "Locate transh01.thf";
  int32_t cancelled = -1;
  FILE_SPEC* spec = iNextInput(nullptr, "Not all corners have been found", &cancelled,
                               "Mount next ADRG CD-ROM", prompt, nullptr, "transh01.thf", "thf");
  ASSERT_NE(nullptr, spec);
  EXPECT_EQ(0, cancelled);
  EXPECT_EQ(dir + "/disc2", std::string(spec->dir.path));
  EXPECT_STREQ("transh01.thf", spec->name);  // the name asked for
  EXPECT_STREQ("thf", spec->type);
  DIRECTORY here;
  ASSERT_EQ(1, iGetDir(&here));
  EXPECT_STREQ(spec->dir.path, here.path);  // the disc is the current directory
  iFree(spec);

  for (int32_t want : {1, 1, 0}) {
    EXPECT_EQ(nullptr, iNextInput(nullptr, nullptr, &cancelled, "Mount next ADRG CD-ROM", prompt,
                                  nullptr, "transh01.thf", "thf"));
    EXPECT_EQ(want, cancelled);
  }
  EXPECT_EQ(nullptr, iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr,
                                "transh01.thf", "thf"));
  EXPECT_EQ(0, cancelled);
}

// Saving the area updates its keys in place: other keys of the section and
// other sections stay; "No" writes nothing.
TEST_F(Queries, SaveAreaToIniUpdatesTheAreaKeysInPlace) {
  const std::string ini = dir + "/vanu.ini";
  testutil::write_file(ini,
                       "[Palette]\nlevels=6\n\n[Tolvane]\nsystem=DD\ncenterlat=30.0\n"
                       "centerlon=-90.0\nzoom=1.0\ncolour=blue\n\n[Velder]\nzoom=2.0\n");
  aoi_params area;
  std::memset(&area, 0, sizeof area);
  std::strcpy(area.top, "31.5");
  std::strcpy(area.bottom, "30.5");
  std::strcpy(area.left, "");
  std::strcpy(area.right, "");
  std::strcpy(area.zoom, "2.5");
  area.system = AOI_SYSTEM_MGRS;
  s.ask("Save to tolvane section of vanu.ini?").answer("No");
  s.ask("Save to tolvane section of vanu.ini?").answer("Yes");
  run();
  EXPECT_EQ(1, iSaveAreaToIni(&area, EXTRACT_GEZ));
  std::string before = testutil::read_file(ini);
  EXPECT_EQ(1, iSaveAreaToIni(&area, EXTRACT_GEZ));
  EXPECT_NE(before, testutil::read_file(ini));
  EXPECT_EQ(
      "[Palette]\nlevels=6\n\n[Tolvane]\nsystem=MGRS\ncenterlat=30.0\ncenterlon=-90.0\n"
      "zoom=2.5\ncolour=blue\ntop=31.5\nbottom=30.5\nleft=\nright=\n\n[Velder]\nzoom=2.0\n",
      testutil::read_file(ini));
}

// Without a vanu.ini the section is made, with the keys of each extraction
// type and units.
TEST_F(Queries, SaveAreaToIniWritesTheKeysOfTheExtraction) {
  aoi_params area;
  std::memset(&area, 0, sizeof area);
  std::strcpy(area.centerlat, "3322576.");
  std::strcpy(area.centerlon, "210590.");
  std::strcpy(area.utm_zone, "16N");
  std::strcpy(area.zoom, "1.0");
  std::strcpy(area.sizex, "128");
  std::strcpy(area.sizey, "64");
  area.system = AOI_SYSTEM_UTM;
  s.ask("Save to tolvane section of vanu.ini?").answer("Yes");
  run();
  EXPECT_EQ(1, iSaveAreaToIni(&area, EXTRACT_CPZIE));
  EXPECT_EQ(
      "[Tolvane]\ncenternorthing=3322576.\ncentereasting=210590.\nzoom=1.0\nsizex=128\n"
      "sizey=64\nutm_zone=16N\nsystem=UTM\n",
      testutil::read_file(dir + "/vanu.ini"));
}

TEST_F(Queries, SaveAreaToIniReportsAFileItCannotWrite) {
  ASSERT_EQ(0, mkdir((dir + "/vanu.ini").c_str(), 0777));  // not a file
  aoi_params area;
  std::memset(&area, 0, sizeof area);
  s.ask("Save to tolvane section of vanu.ini?").answer("Yes");
  s.error("Can't write to vanu.ini file");
  run();
  EXPECT_EQ(0, iSaveAreaToIni(&area, EXTRACT_GEIE));
}

// vanu.ini is written as every output is, under the lock of the start-up
// folder: while another process holds it, the save waits in its window;
// Cancel or the close box stop the wait, nothing is written or shown, and
// the question comes back ("No" then goes on without the file). A wait
// that runs out shows one box, with the output step's reason.
TEST_F(Queries, SaveAreaToIniWaitsForTheLockAsEveryOutputDoes) {
  const HeldLock lock(dir);
  ASSERT_GE(lock.fd, 0);
  aoi_params area;
  std::memset(&area, 0, sizeof area);
  std::strcpy(area.top, "31.5");
  std::strcpy(area.zoom, "2.5");
  area.system = AOI_SYSTEM_DD;
  s.ask("Save to tolvane section of vanu.ini?").answer("Yes");
  s.when("ostrandw").press(CTL_CANCEL);
  s.ask("Save to tolvane section of vanu.ini?").answer("Yes");
  s.when("ostrandw").close();
  s.ask("Save to tolvane section of vanu.ini?").answer("No");
  s.ask("Save to tolvane section of vanu.ini?").answer("Yes");
  s.error("Can't write to vanu.ini file: Gave up waiting for the lock .ostrand.lock after 1 "
          "seconds.");
  out_file_set_lock_wait(30);
  run();
  EXPECT_EQ(1, iSaveAreaToIni(&area, EXTRACT_GEZ));
  out_file_set_lock_wait(1);
  EXPECT_EQ(0, iSaveAreaToIni(&area, EXTRACT_GEZ));
  out_file_set_lock_wait(0);
  EXPECT_EQ(std::vector<std::string>{".ostrand.lock"}, testutil::listing(dir));
  // One box in all.
  EXPECT_EQ(1, std::count_if(tkscript::transcript().begin(), tkscript::transcript().end(),
                             [](const std::string& line) { return line.rfind("error: ", 0) == 0; }))
      << shown();
}

}  // namespace
