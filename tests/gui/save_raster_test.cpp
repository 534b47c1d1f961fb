// The windowed output step as a user meets it after an ADRI import: the
// format list, the grey enhancements (with "Previous Enhancment") and the
// save dialog, a file that cannot be written, and an output that would
// replace one of the import's input files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_testing.h"
#include "support/adrg_disc_writer.h"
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

// A file that cannot be written is an error; the step goes on to the
// format list, and the import then reports that its output failed.
TEST_F(OutputStep, AFailedWriteIsShownAndTheImportFails) {
  import_adri();
  save(0, "adri");  // a directory
  s.error("error opening TIFF file");
  s.error("  adri: Is a directory");
  format_list(-1);
  s.error("Error on output of raster structure");
  s.error("Failed to save image.");
  run_program();
}

// A failed save is shown when it happens; a save of the same step that
// works, before or after it, makes the step a success: no output error
// when the format list is closed.
TEST_F(OutputStep, OneFailedSaveDoesNotSpoilTheOthers) {
  import_adri();
  save(0, "first.tif");
  save(0, "adri");  // a directory
  s.error("error opening TIFF file");
  s.error("  adri: Is a directory");
  format_list(-1);
  import_adri();
  save(0, "adri");
  s.error("error opening TIFF file");
  s.error("  adri: Is a directory");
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

// An output that is one of the files the import read is refused; once the
// output step is over that import's inputs are forgotten, so the next
// import (of another disc) may write over a file the first one read.
TEST_F(OutputStep, AnInputOfThisImportIsRefusedOneOfAnEarlierImportIsNot) {
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/adri2", adrgw::sample_disc(adrgw::Product::ADRI), &error))
      << error;
  const std::string header = dir + "/adri/TRANSH01.THF";
  const std::string before = testutil::read_file(header);
  import_adri();
  format_list(3);
  enhancement(0);
  s.save_file("Save geotiff file as").choose(header);
  s.error("The output file \"TRANSH01.THF\" is one of the input files.");
  s.error("error opening TIFF file");
  format_list(-1);
  s.error("Error on output of raster structure");
  s.error("Failed to save image.");
  import_adri("adri2");
  save(0, "adri/TRANSH01.THF");
  format_list(-1);
  run_program();
  const std::string after = testutil::read_file(header);
  EXPECT_NE(before, after);
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters({header}, &r, &error)) << error;
  EXPECT_EQ(80, r[0].width);
  EXPECT_EQ(60, r[0].height);
}

}  // namespace
