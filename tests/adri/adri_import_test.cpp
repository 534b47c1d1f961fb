// ADRI area and overview imports through ostrandc from discs of the
// test-side writer, checked against the writer's grey formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "support/adrg_disc_writer.h"
#include "support/arc_import_check.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

using arcimp::data_set;
using arcimp::num;
using testutil::occurrences;

struct AdriDisc : ::testing::Test {
  std::string dir = testutil::make_temp_dir("adri_import");
  adrgw::Disc disc;
  AdriDisc() {
    disc.product = adrgw::Product::ADRI;
    disc.scale = 1000000;
  }
  std::string write(const std::vector<adrgw::DataSet>& sets) {
    disc.sets = sets;
    std::string error, path = dir + "/disc";
    EXPECT_TRUE(adrgw::write_disc(path, disc, &error)) << error;
    return path;
  }
  int import(double south, double north, double west, double east, int intt, std::string* out) {
    return testutil::run_ostrandc_line(dir,
                                       "-datt ADRI -extt 2 -parm " + num(south) + " " + num(north) +
                                           " " + num(west) + " " + num(east) + " 1 -intt " +
                                           std::to_string(intt) + " -outt 7 -o out.pnm -cd " + dir +
                                           "/disc",
                                       out);
  }
  arcimp::Agreement agreement(double south, double north, double west, double east) {
    arcimp::Pnm img;
    EXPECT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
    auto spacing = [](double extent, double per_360) {
      return extent / std::round(extent / (360.0 / per_360));
    };
    return arcimp::compare_geographic(img, disc, west, south, spacing(east - west, l.arv),
                                      spacing(north - south, l.brv));
  }
};

// A window across two rectangles gives the expected grey values in both
// interpolations.
TEST_F(AdriDisc, WindowAcrossTwoRectangles) {
  write({data_set("ABCDEF01", 10, 20, 10.5, 20.5), data_set("GHIJKL01", 10.5, 20, 11, 20.5)});
  for (int intt : {1, 2}) {
    SCOPED_TRACE(intt);
    std::string out;
    ASSERT_EQ(0, import(20.1, 20.3, 10.3, 10.7, intt, &out)) << out;
    arcimp::Agreement a = agreement(20.1, 20.3, 10.3, 10.7);
    EXPECT_GT(a.total(), 1000);
    EXPECT_EQ(0, a.far);
    // The last sample row and column of the data are reached by no pass.
    EXPECT_LE(a.black, a.total() / 100);
    if (intt == 1) {
      EXPECT_GE(a.exact, a.total() * 99 / 100);
    }
  }
}

// A rectangle of zones 1 and 2 whose centre lies in zone 2, and a request
// centred in zone 1 that reaches above the zone-1 image: the zone-2 image is
// extracted first, down to a tile row inside the zone-1 image, then the
// zone-1 image; every pixel holds the grey of the image that covers it.
TEST_F(AdriDisc, RequestAcrossTwoZonesOfOneRectangle) {
  adrgw::DataSet ds = data_set("ABCDEF01", 10, 31.7, 10.4, 32.3);
  adrgw::Image z2;
  z2.zone = 2;
  ds.images.push_back(z2);
  write({ds});
  for (int intt : {1, 2}) {
    SCOPED_TRACE(intt);
    std::string out;
    ASSERT_EQ(0, import(31.75, 32.05, 10.1, 10.3, intt, &out)) << out;
    EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    const adrgw::Layout z1 = adrgw::image_layout(disc, 0, 0);
    const double sx = 0.2 / std::round(0.2 / (360.0 / z1.arv));
    const double sy = 0.3 / std::round(0.3 / (360.0 / z1.brv));
    arcimp::Agreement a = arcimp::compare_geographic(img, disc, 10.1, 31.75, sx, sy);
    EXPECT_GT(a.total(), 1000);
    EXPECT_EQ(0, a.black);
    EXPECT_EQ(0, a.far);
    if (intt == 1) {
      EXPECT_GE(a.exact, a.total() * 995 / 1000) << a.exact << " of " << a.total();
    }
  }
}

// Tiles that are not stored read as zero, and zero never overwrites what an
// earlier data set wrote where the two overlap.
TEST_F(AdriDisc, ZeroAreasNeverOverwriteData) {
  adrgw::DataSet second = data_set("GHIJKL01", 10.3, 20, 10.8, 20.5);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 2; ++col) second.images[0].absent.push_back({row, col});
  second.images[0].tim = true;
  write({data_set("ABCDEF01", 10, 20, 10.5, 20.5), second});
  std::string out;
  ASSERT_EQ(0, import(20.1, 20.3, 10.2, 10.45, 1, &out)) << out;
  arcimp::Agreement a = agreement(20.1, 20.3, 10.2, 10.45);
  EXPECT_EQ(0, a.black);
  EXPECT_EQ(0, a.far);
}

// A request reaching beyond the data set ends by itself, soon, with the
// corner map and the note to load the next data set.
TEST_F(AdriDisc, RequestBeyondTheDataEnds) {
  write({data_set("ABCDEF01", 10, 20, 10.5, 20.5)});
  std::string out;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, import(20.1, 20.3, 10.3, 10.7, 1, &out)) << out;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(1, occurrences(out, "Not all corners have been found\nX 0\nX 0")) << out;
  EXPECT_NE(std::string::npos, out.find("Find next ADRI Dataset -- Then select OK to continue"));
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  EXPECT_EQ(0, img.at(img.width - 1, 0)[0]);
  EXPECT_NE(0, img.at(0, img.height / 2)[0]);
}

// Failures of the area loop: each message once, and "Unable to get the ADRI
// data." from the loop and from the import where the engine failed.
TEST_F(AdriDisc, FailuresSayWhy) {
  struct Case {
    double south, north, west, east;
    bool truncate;
    const char* first;
    long unable;
  } cases[] = {
      {30.1, 30.3, 10.1, 10.3, false, "Area  does not fall within this Dataset", 1},
      {20.1, 20.4, 10.1, 10.4, true, "Error in get_adri_tile function", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    write({data_set("ABCDEF01", 10, 20, 10.5, 20.5)});
    if (c.truncate) {
      const std::string img = dir + "/disc/ABCDEF01/" + adrgw::image_layout(disc, 0, 0).file;
      ASSERT_EQ(0,
                testutil::run_command("truncate -s 20000 " + testutil::shell_quote(img), nullptr));
    }
    std::string out;
    EXPECT_EQ(1, import(c.south, c.north, c.west, c.east, 1, &out)) << out;
    EXPECT_EQ(1, occurrences(out, c.first)) << out;
    EXPECT_EQ(c.unable, occurrences(out, "Unable to get the ADRI data.")) << out;
    EXPECT_FALSE(testutil::file_exists(dir + "/out.pnm"));
  }
}

// A request in a polar zone is refused: ADRI is sampled in latitude and
// longitude only.
TEST_F(AdriDisc, PolarRequestIsRefused) {
  write({data_set("ABCDEF01", 10, 20, 10.5, 20.5)});
  std::string out;
  EXPECT_EQ(1, import(81, 82, 10, 11, 1, &out));
  EXPECT_NE(std::string::npos, out.find("Polar ADRI")) << out;
}

// The overview import gives the rectangle's overview clipped to it.
TEST_F(AdriDisc, OverviewOfTheOnlyRectangle) {
  write({data_set("ABCDEF01", 10, 20, 10.5, 20.5)});
  std::string out;
  ASSERT_EQ(0, testutil::run_ostrandc_line(
                   dir, "-datt ADRIOVERVIEW -outt 7 -o out.pnm -cd " + dir + "/disc", &out))
      << out;
  arcimp::Pnm img;
  ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
  const adrgw::Layout l = adrgw::image_layout(disc, 0, -1);
  EXPECT_EQ(std::lround(0.5 * l.arv / 360) + 1, img.width);
  EXPECT_EQ(std::lround(0.5 * l.brv / 360) + 1, img.height);
  // Grey values of the overview pixels: the rectangle clipped to the
  // overview at the recomputed spacing.  The engine's pass windows may
  // leave the overview's last sample row or column unreached.
  const double west = std::max(10.0, l.origin_lon), north = std::min(20.5, l.origin_lat);
  const double east = std::min(10.5, l.origin_lon + l.tile_cols * 128 * 360.0 / l.arv);
  const double south = std::max(20.0, l.origin_lat - l.tile_rows * 128 * 360.0 / l.brv);
  arcimp::Agreement a =
      arcimp::compare_image(img, l, true, west, south, (east - west) / (img.width - 1),
                            (north - south) / (img.height - 1));
  EXPECT_GT(a.total(), 1000);
  EXPECT_EQ(0, a.far);
  EXPECT_LE(a.black, img.width + img.height);
  EXPECT_GE(a.exact, a.total() * 99 / 100) << a.exact << " of " << a.total();
}

}  // namespace

namespace {

// The ADRI sample disc's first rectangle starts at 20 N, its image's tiles
// at 19.75 N.  An area from 19.8 N: the rows whose centres lie south of 20 N
// are the tiles' padding, not the product's: no pass writes or marks them
// (the seam passes neither), both south corners are missing, and the note
// counts them.
TEST(AdriSampleDisc, RowsBelowTheRectangleStayEmpty) {
  const std::string dir = testutil::make_temp_dir("adri_sample");
  ASSERT_TRUE(adrgw::write_disc(dir + "/disc", adrgw::sample_disc(adrgw::Product::ADRI)));
  for (int intt : {1, 2}) {
    SCOPED_TRACE(intt);
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(dir,
                                             "-datt ADRI -extt 2 -parm 19.8 21 1 2 1 -intt " +
                                                 std::to_string(intt) +
                                                 " -outt 7 -nostatus -o out.pnm -cd disc",
                                             &out))
        << out;
    EXPECT_EQ(1, occurrences(out, "Not all corners have been found\nX X\n0 0\n")) << out;
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    const int W = img.width, H = img.height;
    const double sy = (21 - 19.8) / (H - 1);
    int below = 0;
    for (int t = 0; t < H; ++t) {
      const bool south_of_data = 21 - (t + 0.5) * sy < 20;
      below += south_of_data;
      bool any = false;
      for (int c = 0; c < W; ++c) any = any || img.at(c, t)[0] != 0;
      EXPECT_EQ(!south_of_data, any) << "row " << t;
    }
    EXPECT_GT(below, 0);
    EXPECT_EQ(1, occurrences(out, "No data for " + std::to_string(below * W) + " of the " +
                                      std::to_string(W * H) +
                                      " samples of the area: they hold grey level 0"))
        << out;
  }
}

// The sample disc's first rectangle ends at 12 E with its image's last tile
// column.  Every output column whose centre lies west of 12 E, in the outer
// half of the image's last pixels too, holds data in every row, at every
// zoom and in both interpolations; those east of it (no rectangle there at
// 21 N) stay empty and are counted.
TEST(AdriSampleDisc, TheImagesLastColumnReachesItsEastEdge) {
  const std::string dir = testutil::make_temp_dir("adri_east");
  ASSERT_TRUE(adrgw::write_disc(dir + "/disc", adrgw::sample_disc(adrgw::Product::ADRI)));
  for (const char* zoom : {"1", "2", "3", "0.5"})
    for (int intt : {1, 2}) {
      SCOPED_TRACE(std::string("zoom ") + zoom + ", -intt " + std::to_string(intt));
      std::string out;
      ASSERT_EQ(0, testutil::run_ostrandc_line(
                       dir,
                       std::string("-datt ADRI -extt 2 -parm 21 22 11.3 12.9 ") + zoom +
                           " -intt " + std::to_string(intt) +
                           " -outt 7 -nostatus -o out.pnm -cd disc",
                       &out))
          << out;
      arcimp::Pnm img;
      ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
      const int W = img.width, H = img.height;
      const double sx = (12.9 - 11.3) / (W - 1);
      int beyond = 0;
      for (int c = 0; c < W; ++c) {
        const bool east_of_data = 11.3 + (c + 0.5) * sx >= 12;
        beyond += east_of_data;
        int with_data = 0;
        for (int t = 0; t < H; ++t) with_data += img.at(c, t)[0] != 0;
        EXPECT_EQ(east_of_data ? 0 : H, with_data) << "column " << c;
      }
      EXPECT_GT(beyond, 0);
      EXPECT_EQ(1, occurrences(out, "Not all corners have been found\nX 0\nX 0\n")) << out;
      EXPECT_EQ(1, occurrences(out, "No data for " + std::to_string(beyond * H) + " of the " +
                                        std::to_string(W * H) +
                                        " samples of the area: they hold grey level 0"))
          << out;
    }
}

// An area that stops short of 12 E, where the second rectangle (28 to 36 N,
// 12 to 18 E) begins: its last column's centres lie past 12 E, in the second
// rectangle north of 31 N and south of it as well.  That rectangle is read
// for them: every pixel whose centre lies in one of the rectangles holds
// data, no other does, and both eastern corners are found.
TEST(AdriSampleDisc, TheLastColumnInTheNextRectangleIsRead) {
  const std::string dir = testutil::make_temp_dir("adri_reach");
  ASSERT_TRUE(adrgw::write_disc(dir + "/disc", adrgw::sample_disc(adrgw::Product::ADRI)));
  for (const char* zoom : {"1", "0.5"}) {
    SCOPED_TRACE(std::string("zoom ") + zoom);
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     std::string("-datt ADRI -extt 2 -parm 30.5 31.7 11.3 11.99 ") + zoom +
                         " -intt 1 -outt 5 -nostatus -o out.tif -cd disc",
                     &out))
        << out;
    EXPECT_EQ(1, occurrences(out, "Not all corners have been found\n0 X\nX X\n")) << out;
    placement::Raster got;
    std::string error;
    ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &got, &error)) << error;
    const double* gt = got.gt;
    ASSERT_GT(gt[0] + (got.width - 0.5) * gt[1], 12.0) << "the last column's centre";
    long empty = 0, wrong = 0;
    for (int row = 0; row < got.height; ++row)
      for (int col = 0; col < got.width; ++col) {
        const double x = gt[0] + (col + 0.5) * gt[1], y = gt[3] + (row + 0.5) * gt[5];
        const bool data = (x < 12 && y < 31) || (x >= 12 && y >= 28);
        empty += !data;
        wrong += data != (got.at(0, col, row) != 0);
      }
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(1, occurrences(out, "No data for " + std::to_string(empty) + " of the " +
                                      std::to_string(got.width * got.height) + " samples"))
        << out;
  }
}

}  // namespace
