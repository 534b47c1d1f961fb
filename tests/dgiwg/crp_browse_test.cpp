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

// A data set whose text is missing is listed with empty values after one
// note; one whose text lacks keys lists what it holds. Every data set is
// listed.
TEST(CrpBrowse, DataSetsWithoutTheirTextAreListedEmpty) {
  crpw::Disc disc;
  disc.sets.resize(2);
  for (crpw::DataSet& s : disc.sets) s.width = s.height = 128;
  disc.sets[1].name = "CD000002";
  disc.sets[1].lso = -30.5;
  disc.sets[1].write_text = false;
  const std::string dir = testutil::make_temp_dir("crp_browse_missing");
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
  const std::string a_text = dir + "/" + crpw::data_set_dir(disc.sets[0]) + "/AB000001.txt";
  testutil::write_file(a_text, arctest::replace_all(testutil::read_file(a_text), "ARV=", "XRV="));
  std::string out;
  ASSERT_EQ(0, testutil::run_ostrandc_line(dir, "-browse CRP -bparm 10000 -nowrap -cd .", &out))
      << out;
  std::string messages;
  for (size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (!line.empty() && line != " " && line.find("->") == std::string::npos &&
        line.rfind("Comment Header", 0) != 0)
      messages += line + "\n";
  }
  EXPECT_EQ("CRP data set CD000002 has no header text " + crpw::data_set_dir(disc.sets[1]) +
                "/CD000002.txt: its values stay empty\n",
            messages);
  EXPECT_NE(std::string::npos, out.find("GENERAL INFORMATION FILE #2 -- .GEN\n")) << out;
  EXPECT_NE(std::string::npos, out.find("GEN->ZNA       1 \n")) << out;
  EXPECT_NE(std::string::npos, out.find("DRF->NOZ       0 \n")) << out;
}

}  // namespace
