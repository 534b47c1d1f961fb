// The CADRG import of an area that one disc covers only in part, run from
// the windowed program's menu: the corner map is shown once, as the note of
// the next-disc question, and the import then saves what it read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui_testing.h"
#include "support/rpf_writer.h"

namespace {

std::string num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

struct RpfCornerReport : ProgramTest {};

TEST_F(RpfCornerReport, ShownOnceWithTheNextDiscQuestion) {
  // The northern frame of a rectangle of two; the area reaches into the
  // southern one.
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 2, 1);
  toc.rects[0].frames.pop_back();
  ASSERT_TRUE(rpfw::write_disc(dir + "/cadrg", toc));
  const rpfw::Rect& r = toc.rects[0];
  const double top = r.nw_lat - 1500 * r.interval_v, bottom = r.nw_lat - 1600 * r.interval_v;
  const double left = r.nw_lon + 100 * r.interval_h, right = r.nw_lon + 200 * r.interval_h;

  s.task().idle().command(1062);  // CADRG, geographic and image extents
  s.dialog(DLG_AOI)
      .press(CTL_AOI_DD)
      .type(CTL_AOI_TOP, num(top))
      .type(CTL_AOI_BOTTOM, num(bottom))
      .type(CTL_AOI_LEFT, num(left))
      .type(CTL_AOI_RIGHT, num(right))
      .type(CTL_AOI_SIZE_X, "40")
      .type(CTL_AOI_SIZE_Y, "30")
      .press(CTL_OK);
  s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  s.open_file(tkscript::contains("")).choose(dir + "/cadrg/RPF/A.TOC");
  s.ask("Which color table").answer("216");
  s.note(tkscript::contains("Not all corners have been found"));
  s.ask("Mount next RPF CD-ROM").answer("Done");
  s.note(tkscript::contains("No data for 800 of the 1200 samples of the area"));
  format_list(3);
  s.save_file("Save geotiff file as").choose(dir + "/part.tif");
  format_list(-1);
  run_program();

  const std::string text = shown();
  int reports = 0;
  for (size_t at = text.find("Not all corners"); at != std::string::npos;
       at = text.find("Not all corners", at + 1))
    ++reports;
  EXPECT_EQ(1, reports) << text;
  EXPECT_TRUE(testutil::file_exists(dir + "/part.tif")) << text;
}

}  // namespace
