// The note and error boxes of a task: a message said again before the user
// has answered anything costs no second click, a cancelled task says
// "Process Canceled" once, an output too large for the memory and a disc
// folder gone once its data was read are told as a windowed user can act
// on them, and an ADRG import from a GDAL-written disc
// (which has no source file and fewer optional entries than the reader
// looks for) shows each of its messages at most once and still writes
// GDAL's pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gui_testing.h"
#include "support/gdal_adrg_fixture.h"
#include "support/gdal_oracle.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

using Messages = ScriptedTest;

// Within a task a message shows once until the user answers something;
// notes and errors are told apart; outside a task each message is a box.
TEST_F(Messages, ARepeatShowsAgainOnlyAfterTheUserAnswered) {
  s.error("Error on read of SOU");
  s.note("Error on read of SOU");
  s.ask("Mount next ADRG CD-ROM").answer("Mount");
  s.error("Error on read of SOU");
  s.error("outside");
  s.error("outside");
  run();
  gui_messages_begin();
  iError("Error on read of SOU");
  iError("Error on read of SOU");
  iNote("Error on read of SOU");
  iError("Error on read of SOU");
  iAsk("Mount", "Done", nullptr, "Mount next ADRG CD-ROM");
  iError("Error on read of SOU");
  iError("Error on read of SOU");
  gui_messages_end();
  iError("outside");
  iError("outside");
}

// Errors held back while an output is written nest: a browse window's Save
// As, run from the events of an import's save that waits for its lock,
// answers only its own errors, and the save's stay held for its one box;
// notes show as they come.
TEST_F(Messages, HeldErrorsNestOutputByOutput) {
  s.note("a note");
  run();
  gui_messages_hold();
  iError("the save's first");
  gui_messages_hold();
  iError("the listing's");
  iNote("a note");
  const std::vector<gui_message> inner = gui_messages_release();
  iError("the save's second");
  const std::vector<gui_message> outer = gui_messages_release();
  ASSERT_EQ(1u, inner.size());
  EXPECT_EQ("the listing's", inner[0].text);
  ASSERT_EQ(2u, outer.size());
  EXPECT_EQ("the save's first", outer[0].text);
  EXPECT_EQ("the save's second", outer[1].text);
}

// After the user's cancel the task's first message shows as the note
// "Process Canceled" whatever the library says, and no other message
// follows.
TEST_F(Messages, ACancelledTaskSaysProcessCanceledOnce) {
  s.error("Error opening source file");
  s.note("Process Canceled");
  run();
  gui_messages_begin();
  iError("Error opening source file");
  gui_messages_cancelled();
  iError("Status Update Failed!");
  iError("Unable to get the ADRG data.");
  iNote("Not all corners have been found");
  iError("Process Canceled");
  gui_messages_end();
}

// An output too large for the memory: the windowed program says what its
// user can do (the area dialog), not the console's option.
TEST_F(Messages, AnOutputTooLargeForMemorySaysWhatTheWindowedUserCanDo) {
  s.error(tkscript::contains(
      "available: define a smaller area, or an image size or zoom that gives fewer pixels."));
  run();
  gui_messages_begin();
  EXPECT_EQ(0, iMemoryFits(4000000, 4000000, 3));
  gui_messages_end();
  EXPECT_EQ(std::string::npos, shown().find("govsize")) << shown();
}

// The disc's folder renamed once an ADRG import has read it: the import
// cannot go back into the folder after the data has been read, which is
// no failure of the import: a note, no error, and the file saved is the
// one the same import writes from the folder left in place.
TEST_F(ProgramTest, ADiscFolderGoneAfterItsDataWasReadIsANoteNotAnError) {
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/adrg", adrgw::sample_disc(adrgw::Product::ADRG), &error))
      << error;
  for (const char* name : {"moved", "kept"}) {
    const bool moved = std::string(name) == "moved";
    s.task().idle().command(1034);
    area_in_degrees(s, "29", "23", "2", "9", "80", "60").press(CTL_OK);
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
    s.ask("What interpolation method").answer("Nearest");
    s.ask("What output type?").answer("8 bit");
    s.open_file(tkscript::contains("")).choose(dir + "/adrg/TRANSH01.THF");
    if (moved) {
      // Once every sample is written (the reader opens the disc's files
      // by their paths while it reads).
      s.when("Status Update", 3, tkscript::contains("100 Percent")).call([this](tk_win) {
        ASSERT_EQ(0, std::rename((dir + "/adrg").c_str(), (dir + "/elsewhere").c_str()));
      });
      s.note(tkscript::contains("could not be entered again"));
    }
    format_list(3);
    s.save_file("Save geotiff file as").choose(dir + "/" + name + ".tif");
    format_list(-1);
    if (moved)
      s.task().idle().call([this](tk_win) {
        ASSERT_EQ(0, std::rename((dir + "/elsewhere").c_str(), (dir + "/adrg").c_str()));
      });
  }
  run_program();
  EXPECT_EQ(std::string::npos, shown().find("error:")) << shown();
  if (!gdal_oracle::available()) GTEST_SKIP() << "python3-gdal is not installed";
  std::vector<placement::Raster> read;
  ASSERT_TRUE(placement::read_rasters({dir + "/moved.tif", dir + "/kept.tif"}, &read, &error))
      << error;
  EXPECT_EQ(read[1].width, read[0].width);
  EXPECT_EQ(read[1].height, read[0].height);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read[1].gt[i], read[0].gt[i]) << i;
  EXPECT_FALSE(read[0].values.empty());
  EXPECT_TRUE(read[1].values == read[0].values);
}

// A disc written by GDAL's ADRG driver, imported from the GEIE item at
// zoom 1 on its own pixels as 24-bit GeoTIFF: each message once, and the
// file holds the pixels gdal_translate cuts from the same disc.
TEST_F(ProgramTest, GdalWrittenAdrgDiscShowsEachMessageOnce) {
  if (!testutil::have_tool("gdal_translate") || !gdal_oracle::available())
    GTEST_SKIP() << "GDAL or python3-gdal is not installed";
  namespace fx = gdal_adrg_fixture;
  const std::string disc = dir + "/disc";
  ASSERT_EQ(0, testutil::run_command("mkdir -p " + testutil::shell_quote(disc), nullptr));
  fx::Source source;
  source.north = 20.5;  // in ARC zone 1, which GDAL's writer names
  ASSERT_EQ("", fx::make_product(disc, source));
  fx::Report gen;
  ASSERT_EQ("", fx::gdalinfo_report(disc + "/ABCDEF01.GEN", &gen));
  // Columns 40 .. 159 and rows 30 .. 129 of the disc's image.
  const int col = 40, row = 30, cols = 120, rows = 100;
  char edge[4][40];
  std::snprintf(edge[0], sizeof edge[0], "%.12f", gen.origin_y + row * gen.pixel_y);
  std::snprintf(edge[1], sizeof edge[1], "%.12f", gen.origin_y + (row + rows - 1) * gen.pixel_y);
  std::snprintf(edge[2], sizeof edge[2], "%.12f", gen.origin_x + col * gen.pixel_x);
  std::snprintf(edge[3], sizeof edge[3], "%.12f", gen.origin_x + (col + cols - 1) * gen.pixel_x);
  s.task().idle().command(1034);
  area_in_degrees(s, edge[0], edge[1], edge[2], edge[3], std::to_string(cols), std::to_string(rows))
      .press(CTL_OK);
  s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  s.ask("What interpolation method").answer("Nearest");
  s.ask("What output type?").answer("24 bit");
  s.open_file(tkscript::contains("")).choose(disc + "/TRANSH01.THF");
  s.messages();
  format_list(3);
  s.save_file("Save geotiff file as").choose(dir + "/gui.tif");
  format_list(-1);
  run_program();
  std::map<std::string, int> boxes;
  for (const std::string& line : tkscript::transcript())
    if (line.rfind("error: ", 0) == 0 || line.rfind("note: ", 0) == 0) ++boxes[line];
  for (const auto& box : boxes) EXPECT_EQ(1, box.second) << box.first << "\n" << shown();
  const std::string srcwin = std::to_string(col) + " " + std::to_string(row) + " " +
                             std::to_string(cols) + " " + std::to_string(rows);
  std::string out;
  ASSERT_EQ(0, testutil::run_command("gdal_translate -q -srcwin " + srcwin + " " +
                                         testutil::shell_quote(disc + "/ABCDEF01.GEN") + " " +
                                         testutil::shell_quote(dir + "/gdal.tif"),
                                     &out, true))
      << out;
  EXPECT_EQ(0, gdal_oracle::run({"same", dir + "/gdal.tif", dir + "/gui.tif"}, &out, true)) << out;
}

}  // namespace
