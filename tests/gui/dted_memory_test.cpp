// A DTED output too large for the memory, from the windowed program's
// menu: one error box that names the output asked for (and, for the
// fractal import, the most it holds at once, as the console says it), in
// the windowed program's words, and no box after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "gui_testing.h"
#include "support/dted_disc_writer.h"
#include "support/testutil.h"

namespace {

// 0 to 49.5 N, 0 to 99 E at zoom 20 on level-0 posts: 237601 x 118801
// samples, twenty a post each way, which the fractal import cuts from a
// square of 262145 samples a side; its coarse grid (16385 samples a side)
// takes less than the output, which the square holds at once with it.
TEST_F(ProgramTest, ADtedOutputTooLargeForTheMemoryIsOneErrorBox) {
  dtedw::Disc dted;
  dted.cells = {{34, 12, {}}, {35, 12, {}}, {34, 13, {}}, {35, 13, {}}};
  std::string error;
  const std::string disc = dtedw::shared_disc("gui4", dted, &error);
  ASSERT_FALSE(disc.empty()) << error;
  ASSERT_EQ(0, symlink(disc.c_str(), (dir + "/dted").c_str()));
  for (const char* method : {"Fractal", "Bilinear"}) {
    s.task().idle().command(1056);
    s.dialog(DLG_AOI)
        .press(CTL_AOI_DD)
        .type(CTL_AOI_TOP, "49.5")
        .type(CTL_AOI_BOTTOM, "0")
        .type(CTL_AOI_LEFT, "0")
        .type(CTL_AOI_RIGHT, "99")
        .type(CTL_AOI_ZOOM, "20")
        .press(CTL_OK);
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
    s.open_file(tkscript::contains("")).choose(dir + "/dted/dmed");
    s.ask(tkscript::contains("The height , width are 118801 , 237601")).answer("Continue");
    s.ask("What interpolation method").answer(method);
    s.error(tkscript::contains("An output of 237601 x 118801 pixels needs "));
  }
  run_program();
  const std::string text = shown();
  EXPECT_EQ(2, testutil::occurrences(text, "An output of ")) << text;
  EXPECT_EQ(1, testutil::occurrences(
                   text,
                   "An output of 237601 x 118801 pixels needs 193.9 GB of memory at once (137.4 "
                   "GB for the fractal import's working grid of 262145 x 262145 samples, held "
                   "first with 3.2 GB for the coarse grid of 16385 x 16385 samples and the "
                   "filling of its voids, then with the output's 56.5 GB), more than the "))
      << text;
  EXPECT_EQ(2, testutil::occurrences(text,
                                     " GB available: define a smaller area, or an image "
                                     "size or zoom that gives fewer pixels."))
      << text;
  EXPECT_EQ(std::string::npos, text.find("Unable to get the DTED data.")) << text;
  EXPECT_EQ(std::string::npos, text.find("govsize")) << text;
}

}  // namespace
