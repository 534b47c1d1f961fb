// The windowed output step as a user meets it after an ADRI import: the
// format list, the grey enhancements (with "Previous Enhancment") and the
// save dialog, a file that cannot be written, a file that a save would
// replace, and an output that would replace one of the import's input
// files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gui_testing.h"
#include "support/adrg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

struct OutputStep : ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    std::string error;
    ASSERT_TRUE(adrgw::write_disc(dir + "/adri", adrgw::sample_disc(adrgw::Product::ADRI), &error))
        << error;
  }
  // An ADRI import of the disc in `disc` from its GEIE item up to the
  // output step.
  void import_adri(const std::string& disc = "adri") {
    s.task().idle().command(1012);
    s.dialog(DLG_AOI)
        .press(CTL_AOI_DD)
        .type(CTL_AOI_TOP, "29")
        .type(CTL_AOI_BOTTOM, "23")
        .type(CTL_AOI_LEFT, "2")
        .type(CTL_AOI_RIGHT, "9")
        .type(CTL_AOI_SIZE_X, "80")
        .type(CTL_AOI_SIZE_Y, "60")
        .press(CTL_OK);
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
    s.ask("What interpolation method").answer("Nearest");
    s.open_file(tkscript::contains("")).choose(dir + "/" + disc + "/TRANSH01.THF");
  }
  // The enhancement list: choose `row`.
  void enhancement(int row) {
    s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").select(row).press(CTL_OK);
  }
  // GeoTIFF, the enhancement of `row`, saved as `name`.
  void save(int row, const std::string& name) {
    format_list(3);
    enhancement(row);
    s.save_file("Save geotiff file as").choose(dir + "/" + name);
  }
};

// "Previous Enhancment" before any enhancement is refused and asked again;
// afterwards it writes the last enhancement made (an enhancement made
// again replaces the one before, which is freed).
TEST_F(OutputStep, PreviousEnhancementWritesTheLastOneAndNeedsOne) {
  import_adri();
  format_list(3);
  enhancement(1);
  s.error("No enhancement has been made yet: choose another one.");
  enhancement(2);  // Linear Stretch
  s.save_file("Save geotiff file as").choose(dir + "/linear.tif");
  save(4, "equalized.tif");  // Histogram Equalize
  save(1, "previous.tif");
  save(0, "none.tif");
  format_list(-1);
  run_program();
  std::vector<placement::Raster> r;
  std::string error;
  ASSERT_TRUE(placement::read_rasters(
      {dir + "/linear.tif", dir + "/equalized.tif", dir + "/previous.tif", dir + "/none.tif"}, &r,
      &error))
      << error;
  EXPECT_TRUE(r[2].values == r[1].values);
  EXPECT_FALSE(r[0].values == r[1].values);
  EXPECT_FALSE(r[0].values == r[3].values);
  EXPECT_FALSE(r[1].values == r[3].values);
}

// A save that fails shows one box, naming the file and the system's reason
// (not the writer's lines and the import's failure after them), and the
// format list comes back, for a VANU raster as for every other format: a
// later save of the same import is written, and leaving the list adds no
// box.
TEST_F(OutputStep, AFailedSaveShowsOneBoxAndTheFormatListAgain) {
  import_adri();
  const struct {
    int row;
    const char* prompt;
    std::string path, box;
  } failures[] = {
      {0, "Save vanu raster as", "/proc/b.adi",
       "Could not save /proc/b.adi: No such file or directory"},
      {0, "Save vanu raster as", dir + "/adri", "Could not save " + dir + "/adri: Is a directory"},
      {0, "Save vanu raster as", "/dev/full", "Could not save /dev/full: No space left on device"},
      {2, "Save tiff file as", "/proc/b.tif",
       "Could not save /proc/b.tif: No such file or directory"},
      {5, "Save Map Info files as", "/proc/b.tab",
       "Could not save /proc/b.tab: No such file or directory"},
  };
  for (const auto& f : failures) {
    format_list(f.row);
    enhancement(0);
    s.save_file(f.prompt).choose(f.path);
    s.error(f.box);
  }
  format_list(0);
  enhancement(0);
  s.save_file("Save vanu raster as").choose(dir + "/b.adi");
  format_list(-1);
  run_program();
  EXPECT_TRUE(testutil::file_exists(dir + "/b.adi"));
}

// Leaving the format list after a save that failed ends the import without
// a further box.
TEST_F(OutputStep, LeavingTheListAfterAFailedSaveAddsNoBox) {
  import_adri();
  save(0, "adri");  // a directory
  s.error("Could not save " + dir + "/adri: Is a directory");
  format_list(-1);
  run_program();
}

// A save whose file exists asks first. "Yes" replaces it; "No" shows the
// save dialog again (with the name chosen) and a new name is written
// beside it; Cancel, Escape or the close box go back to the format list,
// the file kept. A MapInfo or ArcView save asks about the TIFF it would
// replace beside its table or world file; a folder or a device is no file
// to replace.
TEST_F(OutputStep, ASaveAsksBeforeItReplacesAFile) {
  const std::string old_text = "an earlier file";
  for (const char* name : {"kept.tif", "replaced.tif", "area.tif"})
    testutil::write_file(dir + "/" + name, old_text);
  import_adri();
  save(0, "kept.tif");
  s.ask("kept.tif already exists. Replace it?").answer("No");
  s.save_file("Save geotiff file as").starts_in(dir).choose(dir + "/new.tif");
  save(0, "kept.tif");
  s.ask("kept.tif already exists. Replace it?").answer("Cancel");
  save(0, "kept.tif");
  s.ask("kept.tif already exists. Replace it?").cancel();
  save(0, "replaced.tif");
  s.ask("replaced.tif already exists. Replace it?").answer("Yes");
  format_list(5);
  enhancement(0);
  s.save_file("Save Map Info files as").choose(dir + "/area.tab");
  s.ask("area.tif already exists. Replace it?").answer("Cancel");
  format_list(0);
  enhancement(0);
  s.save_file("Save vanu raster as").choose("/dev/null");
  format_list(-1);
  run_program();
  EXPECT_EQ(old_text, testutil::read_file(dir + "/kept.tif"));
  EXPECT_EQ(old_text, testutil::read_file(dir + "/area.tif"));
  EXPECT_FALSE(testutil::file_exists(dir + "/area.tab"));
  EXPECT_NE(old_text, testutil::read_file(dir + "/replaced.tif"));
  EXPECT_TRUE(testutil::file_exists(dir + "/new.tif"));
}

// A save asks about the file the format's writer makes of the name chosen:
// DEM's "terrain" is terrain.dem, which an earlier file of that name would
// lose without the question.
TEST_F(OutputStep, ADemSaveAsksAboutTheFileItWrites) {
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("gui_save_dem", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const std::string old_text = "an earlier file";
  testutil::write_file(dir + "/terrain.dem", old_text);
  s.task().idle().command(1057);
  area_in_degrees(s, "34.8", "34.2", "12.2", "12.8", "25", "37").press(CTL_OK);
  s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  s.open_file(tkscript::contains("")).choose(dted + "/dmed");
  s.prompt("Enter number for 'NO DATA' elevation value").type("-32767");
  data_list(6);
  s.save_file("Save DEM file as").choose(dir + "/terrain");
  s.ask("terrain.dem already exists. Replace it?").answer("Cancel");
  data_list(-1);
  run_program();
  EXPECT_EQ(old_text, testutil::read_file(dir + "/terrain.dem"));
}

// Three questions of a save take their default when the user cancels them
// (Escape, the close box, the list's Cancel), and the save goes on: the
// grey enhancement (none), its number of standard deviations (2.0) and the
// JPEG quality (100), even over an earlier file the user agreed to replace.
TEST_F(OutputStep, ThreeSaveQuestionsTakeTheirDefaultOnEscapeAndTheSaveGoesOn) {
  testutil::write_file(dir + "/escaped.jpg", "an earlier file");
  import_adri();
  format_list(8);  // JPEG
  s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").press(CTL_CANCEL);
  s.save_file("Save JPEG file as").choose(dir + "/escaped.jpg");
  s.ask("escaped.jpg already exists. Replace it?").answer("Yes");
  s.prompt("Enter the JPEG Quality Factor (1-100)").cancel();
  format_list(8);
  enhancement(0);
  s.save_file("Save JPEG file as").choose(dir + "/typed.jpg");
  s.prompt("Enter the JPEG Quality Factor (1-100)").type("100");
  format_list(3);
  enhancement(3);  // Standard Deviation Stretch
  s.prompt("Enter number of standard deviations to use").cancel();
  s.save_file("Save geotiff file as").choose(dir + "/escaped.tif");
  format_list(3);
  enhancement(3);
  s.prompt("Enter number of standard deviations to use").type("2.0");
  s.save_file("Save geotiff file as").choose(dir + "/typed.tif");
  format_list(-1);
  run_program();
  EXPECT_EQ(testutil::read_file(dir + "/typed.jpg"), testutil::read_file(dir + "/escaped.jpg"));
  std::vector<placement::Raster> r;
  std::string error;
  ASSERT_TRUE(placement::read_rasters({dir + "/escaped.tif", dir + "/typed.tif"}, &r, &error))
      << error;
  EXPECT_TRUE(r[0].values == r[1].values);
}

// A failed save is shown when it happens; a save of the same step that
// works, before or after it, makes the step a success: no output error
// when the format list is closed.
TEST_F(OutputStep, OneFailedSaveDoesNotSpoilTheOthers) {
  import_adri();
  save(0, "first.tif");
  save(0, "adri");  // a directory
  s.error("Could not save " + dir + "/adri: Is a directory");
  format_list(-1);
  import_adri();
  save(0, "adri");
  s.error("Could not save " + dir + "/adri: Is a directory");
  save(0, "second.tif");
  format_list(-1);
  run_program();
  EXPECT_TRUE(testutil::file_exists(dir + "/first.tif"));
  EXPECT_TRUE(testutil::file_exists(dir + "/second.tif"));
}

// After a file that cannot be written, the next save dialog starts in the
// folder of the last file written (the start-up folder before any), in
// this output step and in the next.
TEST_F(OutputStep, TheNextSaveStartsWhereAFileWasLastWritten) {
  ASSERT_EQ(0, testutil::run_command("mkdir " + testutil::shell_quote(dir + "/out"), nullptr));
  import_adri();
  const struct {
    std::string starts_in, chosen;
    bool written;
  } saves[] = {{dir, "/proc/a.tif", false},
               {dir, dir + "/out/b.tif", true},
               {dir + "/out", "/proc/c.tif", false}};
  for (const auto& save : saves) {
    format_list(3);
    enhancement(0);
    s.save_file("Save geotiff file as").starts_in(save.starts_in).choose(save.chosen);
    if (!save.written) s.messages();  // the writer's
  }
  format_list(-1);
  import_adri();
  format_list(3);
  enhancement(0);
  s.save_file("Save geotiff file as").starts_in(dir + "/out").cancel();
  format_list(-1);
  run_program();
  EXPECT_TRUE(testutil::file_exists(dir + "/out/b.tif"));
}

// An output that is one of the files the import read, or that has the
// name of a folder's lock file, is refused as the save dialog answers,
// before any question about replacing it, and the save dialog comes back;
// once the output step is over that import's inputs are forgotten, so the
// next import (of another disc) may write over a file the first one read.
TEST_F(OutputStep, AnInputOfThisImportIsRefusedOneOfAnEarlierImportIsNot) {
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/adri2", adrgw::sample_disc(adrgw::Product::ADRI), &error))
      << error;
  ASSERT_EQ(0, testutil::run_command("mkdir " + testutil::shell_quote(dir + "/locked"), nullptr));
  testutil::write_file(dir + "/locked/.ostrand.lock", "");
  const std::string own_lock = ".ostrand.lock." + std::to_string(getuid());
  const std::string header = dir + "/adri/TRANSH01.THF";
  const std::string before = testutil::read_file(header);
  import_adri();
  format_list(3);
  enhancement(0);
  s.save_file("Save geotiff file as").choose(header);
  s.error("The output file \"TRANSH01.THF\" is one of the input files.");
  s.save_file("Save geotiff file as").choose(dir + "/locked/.ostrand.lock");
  s.error("The output file \".ostrand.lock\" has the name of the folder's lock file.");
  s.save_file("Save geotiff file as").choose(dir + "/" + own_lock);
  s.error("The output file \"" + own_lock + "\" has the name of the folder's lock file.");
  s.save_file("Save geotiff file as").cancel();
  format_list(-1);
  import_adri("adri2");
  save(0, "adri/TRANSH01.THF");
  s.ask("TRANSH01.THF already exists. Replace it?").answer("Yes");
  format_list(-1);
  run_program();
  const std::string after = testutil::read_file(header);
  EXPECT_NE(before, after);
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters({header}, &r, &error)) << error;
  EXPECT_EQ(80, r[0].width);
  EXPECT_EQ(60, r[0].height);
  EXPECT_EQ("", testutil::read_file(dir + "/locked/.ostrand.lock"));
  EXPECT_FALSE(testutil::file_exists(dir + "/" + own_lock));
}

}  // namespace
