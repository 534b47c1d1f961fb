// The DGIWG listings through ostrandc: "-browse DGIWG -bparm N -cd THF"
// prints the golden listings of writer-made ASRP, USRP and SRG discs and
// exits 0, or 1 when the product cannot be listed.
#include <string>
#include <vector>

#include "dg_fixture.h"

namespace {

using dgiwgw::Product;

// ostrandc's standard output alone (its messages stay apart).
testutil::Ran browse(const std::vector<std::string>& words) {
  return testutil::run_ostrandc(words, "", testutil::Stderr::Apart);
}

// Two ASRP data sets, the second with two images and two sources (one with
// an inset and a legend with a tile index map).
dgiwgw::Disc asrp_golden_disc() {
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  dgiwgw::DataSet second = disc.sets[0];
  second.name = "GHIJKL";
  second.images[0].west = 11;
  dgiwgw::Image zone3 = second.images[0];
  zone3.zone = 3;
  zone3.north = 50;
  zone3.tile_rows = 1;
  zone3.tim = true;
  zone3.file = "GHIJKL03.IMG";
  second.images.push_back(zone3);
  dgiwgw::Source inset;
  inset.insets = 1;
  inset.legends = {dgiwgw::Legend{"GL", 1, 2, true}};
  second.sources.push_back(inset);
  second.nsv = 0;
  disc.sets.push_back(second);
  return disc;
}

TEST(DgiwgBrowse, ConsolePrintsTheGoldenListings) {
  const struct {
    const char* name;
    dgiwgw::Disc disc;
    const char* golden;
  } cases[] = {
      {"ASRP", asrp_golden_disc(), "asrp_1111.txt"},
      {"ASRP CDV",
       [] {
         dgiwgw::Disc d = dgiwgw::sample_disc(Product::ASRP);
         d.cdv = true;
         return d;
       }(),
       "asrp_cdv_1111.txt"},
      {"USRP", dgiwgw::sample_disc(Product::USRP), "usrp_1111.txt"},
      {"SRG", dgiwgw::sample_disc(Product::SRG), "srg_1111.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testutil::make_temp_dir("browsedisc");
    ASSERT_TRUE(dgiwgw::write_disc(dir, c.disc));
    const std::string thf = dir + "/" + dgiwgw::thf_name(c.disc);
    testutil::Ran r = browse({"-browse", "DGIWG", "-bparm", "1111", "-nowrap", "-cd", thf});
    ASSERT_EQ(0, r.status);
    EXPECT_EQ("", arctest::golden_diff("dgiwg", c.golden, r.out));
    // The "all" digit lists every file, as the four digits do.
    testutil::Ran all = browse({"-browse", "DGIWG", "-bparm", "10000", "-nowrap", "-cd", thf});
    EXPECT_EQ(r.out, all.out);
  }
}

TEST(DgiwgBrowse, DigitsChooseTheListings) {
  const std::string dir = testutil::make_temp_dir("digits");
  const dgiwgw::Disc disc = dgiwgw::sample_disc(Product::USRP);
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc));
  const std::string thf = dir + "/" + dgiwgw::thf_name(disc);
  const char* const kThf = "TRANSMITTAL HEADER FILE -- .THF";
  const char* const kGen = "GENERAL INFORMATION FILE #";
  const char* const kSou = "SOURCE INFORMATION FILE NUMBER";
  const char* const kQal = "QUALITY FILE -- .QAL";
  const struct {
    const char* bparm;
    const char* first;
    std::vector<const char*> absent;
  } cases[] = {
      {"1", "Comment Header TRANSMITTAL HEADER FILE -- .THF\n", {kGen, kSou, kQal}},
      {"10", "Comment Header GENERAL INFORMATION FILE #1 -- .GEN\n", {kThf, kSou, kQal}},
      {"100", "Comment Header SOURCE INFORMATION FILE NUMBER 1 -- .SOU\n", {kThf, kGen, kQal}},
      {"1000", "Comment Header QUALITY FILE -- .QAL\n", {kThf, kGen, kSou}},
      {"22222", "", {"Comment"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bparm);
    testutil::Ran r = browse({"-browse", "DGIWG", "-bparm", c.bparm, "-nowrap", "-cd", thf});
    EXPECT_EQ(0, r.status);
    if (*c.first) {
      EXPECT_EQ(0u, r.out.find(c.first)) << r.out.substr(0, 200);
    }
    for (const char* a : c.absent) EXPECT_EQ(std::string::npos, r.out.find(a)) << a;
  }
}

TEST(DgiwgBrowse, FailuresExitOneInTheStartDirectory) {
  // The digits are required.
  testutil::Ran r = browse({"-browse", "DGIWG", "-cd", "END_OF_INPUT"});
  EXPECT_EQ(255, r.status);
  r = browse({"-browse", "DGIWG", "-bparm", "1", "-cd", "END_OF_INPUT"});
  EXPECT_NE(0, r.status);
  EXPECT_EQ(0u, r.out.find("\nDGIWG Browse Cancelled\n")) << r.out;
  const std::string empty = testutil::make_temp_dir("nodisc");
  r = browse({"-browse", "DGIWG", "-bparm", "11", "-cd", empty + "/TRANSH01.THF"});
  EXPECT_NE(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Error on isoOpen  of THF.")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Error on read of THF")) << r.out;
  // A disc whose GEN file is damaged still lists its transmittal header.
  const std::string dir = testutil::make_temp_dir("nogen");
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  disc.sets[0].noz_written = 5;
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc));
  r = browse({"-browse", "DGIWG", "-bparm", "11", "-cd", dir + "/TRANSH01.THF"});
  EXPECT_NE(0, r.status);
  EXPECT_EQ(0u, r.out.find("Comment Header TRANSMITTAL HEADER FILE -- .THF\n"));
  EXPECT_NE(std::string::npos, r.out.find("holds NOZ 5 but 1 GIN records\n\nError on read of GEN"))
      << r.out;
}

// In-process: the listing ends in the start-up directory, whatever happened.
TEST(DgiwgBrowse, ListingsEndInTheStartDirectory) {
  const dgiwgw::Disc disc = dgiwgw::sample_disc(Product::SRG);
  const std::string dir = testutil::make_temp_dir("inproc");
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc));
  const std::string start = testutil::make_temp_dir("start");
  ASSERT_EQ(0, ::chdir(start.c_str()));
  for (const std::string& word : {dir + "/" + dgiwgw::thf_name(disc), dir + "/NONE.THF"}) {
    SCOPED_TRACE(word);
    arctest::set_cd_list({word});
    browse_select select{1, 1, 1, 1, 0};
    int16_t result = 0;
    std::string out = arctest::capture_stdout([&] { result = dgiwg::dgiwg_browse(&select); });
    EXPECT_EQ(word.find("NONE") == std::string::npos ? 1 : 0, result) << out;
    EXPECT_EQ(start, dgfix::cwd());
    EXPECT_EQ(nullptr, dir_tree_first);
  }
}

}  // namespace
