// The CRP listings through ostrandc: "-browse CRP -bparm N -cd THF" prints
// the golden listings of a writer-made two-data-set disc.
#include <gtest/gtest.h>

#include <string>

#include "support/arc_testing.h"
#include "support/crp_writer.h"
#include "support/testutil.h"

namespace {

TEST(CrpBrowse, ConsolePrintsTheGoldenListings) {
  crpw::Disc disc;
  disc.sets.resize(2);
  for (crpw::DataSet& s : disc.sets) s.width = s.height = 128;
  disc.sets[1].name = "CD000002";
  disc.sets[1].prt = "CRP TPC";
  disc.sets[1].lso = -30.5;
  disc.sets[1].pso = -40;
  const std::string dir = testutil::make_temp_dir("crp_browse");
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
  const std::string thf = testutil::shell_quote(dir + "/transh01.thf");
  const std::string run = testutil::make_temp_dir("crp_browse_run");
  std::string out, all, some;
  ASSERT_EQ(0,
            testutil::run_ostrandc_line(run, "-browse CRP -bparm 1111 -nowrap -cd " + thf, &out));
  EXPECT_EQ("", arctest::golden_diff("dgiwg", "crp_1111.txt", out));
  // The "all" digit lists every file, as the four digits do.
  ASSERT_EQ(0,
            testutil::run_ostrandc_line(run, "-browse CRP -bparm 10000 -nowrap -cd " + thf, &all));
  EXPECT_EQ(out, all);
  // THF and QAL only: the quality listing reads the general information
  // first but shows only those two.
  ASSERT_EQ(0,
            testutil::run_ostrandc_line(run, "-browse CRP -bparm 1001 -nowrap -cd " + thf, &some));
  EXPECT_NE(std::string::npos, some.find("QUALITY FILE -- .QAL"));
  EXPECT_EQ(std::string::npos, some.find("GENERAL INFORMATION FILE #"));
  EXPECT_EQ(std::string::npos, some.find("SOURCE INFORMATION FILE NUMBER"));
}

}  // namespace
