// The CAC listing through ostrandc ("-browse CAC"): boundary information of
// a two-PA disc of the test-side writer, line for line, and the one-line-
// per-PA form of "-browseext".
#include <gtest/gtest.h>

#include <string>

#include "support/arc_import_check.h"
#include "support/cac_writer.h"
#include "support/testutil.h"

namespace {

// Bounds that the coverage file holds exactly (multiples of 180 / 2^8), of
// both signs and with fractions of minutes and seconds.
cacw::Disc listing_disc() {
  cacw::Disc disc;
  cacw::ProductArea a;
  a.name = "PA011202";
  a.zone = 2;
  a.segments = false;
  a.bounds.west = -11.25;
  a.bounds.east = 22.5;
  a.bounds.south = -0.703125;
  a.bounds.north = 33.75;
  cacw::ProductArea b = a;
  b.name = "PA012201";
  b.zone = 3;
  b.bounds.west = 101.25;
  b.bounds.east = 120.9375;
  b.bounds.south = 31.640625;
  b.bounds.north = 50.625;
  disc.pas = {a, b};
  return disc;
}

TEST(CacBrowse, ListsEveryProductArea) {
  const std::string dir = testutil::make_temp_dir("cacbrowse");
  ASSERT_TRUE(cacw::write_disc(dir + "/disc", listing_disc(), nullptr));
  std::string out;
  ASSERT_EQ(0, testutil::run_ostrandc_line(dir, "-browse CAC -cd disc", &out)) << out;
  EXPECT_EQ(
      "Map Scale:  3\n"
      "CD ID:  CD-1995-A-MAP3-00007\n"
      " \n"
      "PA Name: PA011202\n"
      "ZONE:  2\n"
      " westlon:  -11.25000000    degrees =  -11    min   15    sec 0.000000\n"
      " eastlon:   22.50000000    degrees =   22    min   30    sec 0.000000\n"
      "southlat:   -0.70312500    degrees =    0    min   42    sec 11.250000\n"
      "northlat:   33.75000000    degrees =   33    min   45    sec 0.000000\n"
      "LAT_PIXEL_SIZE:  0.0009014423\n"
      "LON_PIXEL_SIZE:  0.0009251645\n"
      " \n"
      "PA Name: PA012201\n"
      "ZONE:  3\n"
      " westlon:  101.25000000    degrees =  101    min   15    sec 0.000000\n"
      " eastlon:  120.93750000    degrees =  120    min   56    sec 15.000000\n"
      "southlat:   31.64062500    degrees =   31    min   38    sec 26.250000\n"
      "northlat:   50.62500000    degrees =   50    min   37    sec 30.000000\n"
      "LAT_PIXEL_SIZE:  0.0009014423\n"
      "LON_PIXEL_SIZE:  0.0011564556\n"
      " \n",
      out);

  // One line per PA, each led by the scale digit and the disc root.
  ASSERT_EQ(0, testutil::run_ostrandc_line(
                   dir, "-browse CAC -browseext -nowrap -cd " + dir + "/disc/", &out))
      << out;
  EXPECT_EQ("CAC 3 " + dir +
                "/disc -0.703125 33.750000 -11.250000 22.500000\n"
                "CAC 3 " +
                dir + "/disc 31.640625 50.625000 101.250000 120.937500\n",
            out);

  // A directory that holds no disc: the reader's messages and a failed run.
  EXPECT_EQ(1, testutil::run_ostrandc_line(dir, "-browse CAC -cd nowhere", &out));
  EXPECT_EQ(
      "\nError changing directories.\n\nCould not read CAC CD ID\n\n  nowhere: No such file or "
      "directory\n",
      out);
}

}  // namespace
