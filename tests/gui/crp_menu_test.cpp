// CRP from the windowed program's menu item (GEIE), through dialog 101,
// the transmittal header chooser and the output step, gives the GeoTIFF
// ostrandc gives for the same area. (Its browse item is judged with the
// other listings in products_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "gui/gui.h"
#include "gui/resources.h"
#include "gui_testing.h"
#include "support/crp_writer.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"

namespace {

struct CrpFromMenu : ScriptedTest {};

TEST_F(CrpFromMenu, GeieItemWritesWhatTheConsoleWrites) {
  crpw::Disc disc;
  disc.sets.resize(1);
  disc.sets[0].width = disc.sets[0].height = 256;
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir + "/disc", disc, &error)) << error;

  s.task().idle().command(1122);  // CRP, geographic extents and image extents
  s.dialog(DLG_AOI)
      .type(CTL_AOI_TOP, "19.99")
      .type(CTL_AOI_BOTTOM, "19.9")
      .type(CTL_AOI_LEFT, "10.01")
      .type(CTL_AOI_RIGHT, "10.2")
      .type(CTL_AOI_SIZE_X, "90")
      .type(CTL_AOI_SIZE_Y, "70")
      .press(CTL_OK);
  s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  s.open_file(tkscript::Text()).choose(dir + "/disc/transh01.thf");
  s.dialog(DLG_LIST).title("Image Output Format Selection").select(3).press(CTL_OK);
  s.save_file("Save geotiff file as").choose(dir + "/gui.tif");
  s.dialog(DLG_LIST).title("Image Output Format Selection").press(CTL_CANCEL);
  s.task().idle().command(M_FILE_EXIT);
  run();
  char name[] = "ostrandw";
  char* argv[] = {name, nullptr};
  gui_main(1, argv);

  std::string out;
  ASSERT_EQ(0, testutil::run_ostrandc_line(
                   dir,
                   "-datt CRP -nostatus -intt 1 -outt 5 -o console.tif -cd disc/transh01.thf "
                   "-extt 3 -parm 19.9 19.99 10.01 10.2 90 70",
                   &out))
      << out;
  const gdal_readback::Raster want = gdal_readback::read(dir + "/console.tif");
  const gdal_readback::Raster got = gdal_readback::read(dir + "/gui.tif");
  ASSERT_TRUE(want.ok && got.ok) << want.error << got.error;
  EXPECT_EQ(90, got.width);
  EXPECT_EQ(70, got.height);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(want.geotransform[i], got.geotransform[i], 1e-12) << i;
  EXPECT_EQ(want.colours, got.colours);
  EXPECT_TRUE(want.pixels == got.pixels);
}

}  // namespace
