// Imports of an area that the disc covers only in part, run from the
// windowed program's menu. Each shows the corner map once, as the note of
// the next-disc question; "Done" there, and "Mount" followed by a cancelled
// file chooser, both end the disc walk and save what the disc held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gui_testing.h"
#include "product_areas.h"
#include "support/adrg_disc_writer.h"
#include "support/dgiwg_disc_writer.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

using product_areas::num;

// One product's import from its GEIE item of an area that runs off its
// disc: the area in degrees, the questions up to the disc walk and the
// next-disc question it asks.
struct PartlyOff {
  const char* word;
  int32_t command;
  double top, bottom, left, right;
  std::function<void(tkscript::Script&)> questions;
  const char* mount;
};

struct DiscWalk : ProgramTest, ::testing::WithParamInterface<const char*> {
  static void no_ini(tkscript::Script& s) {
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  }
  static void choose(tkscript::Script& s, const std::string& path) {
    s.open_file(tkscript::contains("")).choose(path);
  }

  // Writes the disc of `word` and answers its import; false (with a
  // failure) when it cannot be written.
  bool write(const std::string& word, PartlyOff* import) {
    std::string error;
    if (word == "ADRG") {
      // The first data set spans 20 to 31 degrees north; the area reaches
      // down to 15.
      if (!adrgw::write_disc(dir + "/adrg", adrgw::sample_disc(adrgw::Product::ADRG), &error)) {
        ADD_FAILURE() << error;
        return false;
      }
      *import = {"ADRG",
                 1034,
                 25,
                 15,
                 2,
                 9,
                 [this](tkscript::Script& s) {
                   no_ini(s);
                   s.ask("What interpolation method").answer("Nearest");
                   s.ask("What output type?").answer("24 bit");
                   choose(s, dir + "/adrg/TRANSH01.THF");
                 },
                 "Mount next ADRG CD-ROM"};
      return true;
    }
    if (word == "ASRP") {
      // The area runs half an image east of the disc's one image.
      const dgiwgw::Disc disc = dgiwgw::sample_disc(dgiwgw::Product::ASRP);
      if (!dgiwgw::write_disc(dir + "/asrp", disc, &error)) {
        ADD_FAILURE() << error;
        return false;
      }
      const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
      const double w = l.cols * 360.0 / l.arv, h = l.rows * 360.0 / l.brv;
      const std::string thf = dir + "/asrp/" + dgiwgw::thf_name(disc);
      *import = {"ASRP",
                 1080,
                 l.pso - 0.15 * h,
                 l.pso - 0.85 * h,
                 l.lso + 0.5 * w,
                 l.lso + 1.5 * w,
                 [thf](tkscript::Script& s) {
                   no_ini(s);
                   choose(s, thf);
                 },
                 "Mount next DGIWG CD-ROM"};
      return true;
    }
    // IT: the map's frame ends at easting 500376; the area reaches 500600.
    if (!product_areas::write_framed_it_map(dir + "/maps.it")) {
      ADD_FAILURE() << "maps.it not written";
      return false;
    }
    const std::vector<double> sw = product_areas::utm_to_geographic(32, 500050, 6199850, "intl");
    const std::vector<double> ne = product_areas::utm_to_geographic(32, 500600, 6199950, "intl");
    if (sw.size() != 2 || ne.size() != 2) {
      ADD_FAILURE() << "no answer from cs2cs";
      return false;
    }
    *import = {"IT",
               1111,
               ne[0],
               sw[0],
               sw[1],
               ne[1],
               [this](tkscript::Script& s) {
                 no_ini(s);
                 choose(s, dir + "/maps.it");
                 s.dialog(DLG_LIST).title("IT Map Scale Selection").select(4).press(CTL_OK);
               },
               "Mount next IT CD-ROM"};
    return true;
  }

  // The import up to the next-disc question, answered by `answer_walk`,
  // then saved as GeoTIFF `name`.
  void import(const PartlyOff& import, const std::function<void()>& answer_walk,
              const std::string& name) {
    s.task().idle().command(import.command);
    area_in_degrees(s, num(import.top), num(import.bottom), num(import.left), num(import.right),
                    "60", "40")
        .press(CTL_OK);
    import.questions(s);
    s.messages();  // the corner map, counted below
    s.ask(import.mount);
    answer_walk();
    s.messages();  // the samples left without data
    format_list(3);
    s.save_file("Save geotiff file as").choose(dir + "/" + name);
    format_list(-1);
  }
};

// The corner map shows once per import, whether the user ends the walk
// with "Done" or with "Mount" and a cancelled file chooser; both keep what
// the disc held and save the same image.
TEST_P(DiscWalk, EndedByDoneOrACancelledChooserKeepsWhatWasRead) {
  if (std::string(GetParam()) == "IT" && !testutil::have_tool("cs2cs"))
    GTEST_SKIP() << "cs2cs is not installed";
  PartlyOff off;
  if (!write(GetParam(), &off)) return;
  import(off, [this] { s.steps.back().answer("Done");
}, "done.tif");
  import(
      off,
      [this] {
        s.steps.back().answer("Mount");
  s.open_file(tkscript::contains("")).cancel();
  }  // namespace
,
      "cancelled.tif");
run_program();

// The corner maps shown by each command.
std::vector<int> reports;
for (const std::string& line : tkscript::transcript()) {
  if (line == "task:") reports.push_back(0);
  if (!reports.empty() && line.rfind("note: Not all corners have been found", 0) == 0)
    ++reports.back();
}
EXPECT_EQ((std::vector<int>{1, 1, 0}), reports) << shown();  // the last command is Exit

std::vector<placement::Raster> r;
std::string error;
ASSERT_TRUE(placement::read_rasters({dir + "/done.tif", dir + "/cancelled.tif"}, &r, &error))
    << error << shown();
EXPECT_TRUE(r[0].values == r[1].values);
// Part of the area is empty and part holds the disc's data.
ASSERT_FALSE(r[0].values.empty());
EXPECT_NE(std::count(r[0].values.begin(), r[0].values.end(), r[0].values.front()),
          static_cast<long>(r[0].values.size()));
}

INSTANTIATE_TEST_SUITE_P(Products, DiscWalk, ::testing::Values("ADRG", "ASRP", "IT"));

}  // namespace
