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

// Every ASRP layout lists alike; a layout other than the standard one adds
// one note naming it. A data set without source or quality file, or with
// fewer accuracy records than its GEN file counts, lists what it holds
// with one note per missing file.
TEST(DgiwgBrowse, OtherLayoutsAndMissingFilesListWhatTheDiscHolds) {
  const std::string standard_dir = testutil::make_temp_dir("standard");
  ASSERT_TRUE(dgiwgw::write_disc(standard_dir, asrp_golden_disc()));
  const testutil::Ran standard = browse(
      {"-browse", "DGIWG", "-bparm", "10000", "-nowrap", "-cd", standard_dir + "/TRANSH01.THF"});
  ASSERT_EQ(0, standard.status) << standard.out;
  const struct {
    dgiwgw::AsrpLayout layout;
    const char* note;
  } layouts[] = {
      {dgiwgw::AsrpLayout::NameDir,
       "\nASRP data set ABCDEF01 is read from ABCDEF/ABCDEF01.gen, not from "
       "ABCDEF0101/ABCDEF0101.gen; 1 further data sets are read from such a layout too\n"},
      {dgiwgw::AsrpLayout::StemDir,
       "\nASRP data set ABCDEF01 is read from ABCDEF01/ABCDEF01.gen, not from "
       "ABCDEF0101/ABCDEF0101.gen; 1 further data sets are read from such a layout too\n"},
  };
  for (const auto& c : layouts) {
    dgiwgw::Disc disc = asrp_golden_disc();
    disc.layout = c.layout;
    const std::string dir = testutil::make_temp_dir("layout");
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc));
    testutil::Ran r =
        browse({"-browse", "DGIWG", "-bparm", "10000", "-nowrap", "-cd", dir + "/TRANSH01.THF"});
    EXPECT_EQ(0, r.status);
    const size_t at = r.out.find(c.note);
    ASSERT_NE(std::string::npos, at) << r.out;
    EXPECT_TRUE(standard.out == r.out.erase(at, std::string(c.note).size()));
  }

  dgiwgw::Disc disc = asrp_golden_disc();
  disc.sets[0].write_qal = false;
  disc.sets[1].write_sou = false;
  disc.sets[1].nsh_written = 3;  // its quality file holds one HOR record
  const std::string dir = testutil::make_temp_dir("missing");
  ASSERT_TRUE(dgiwgw::write_disc(dir, disc));
  testutil::Ran r =
      browse({"-browse", "DGIWG", "-bparm", "10000", "-nowrap", "-cd", dir + "/TRANSH01.THF"});
  EXPECT_EQ(0, r.status);
  std::string messages;
  for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
    end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(at, end - at);
    if (!line.empty() && line != " " && line.find("->") == std::string::npos &&
        line.rfind("Comment Header", 0) != 0)
      messages += line + "\n";
  }
  EXPECT_EQ(
      "Data set GHIJKL01 has no source file GHIJKL01.sou nor 1 further ones: it is read without "
      "them\n"
      "Data set ABCDEF01 has no quality file ABCDEF0101.qal: it is read without colours and "
      "accuracy records\n",
      messages);
  // Every data set is listed, each with what its files hold.
  EXPECT_NE(std::string::npos, r.out.find("GENERAL INFORMATION FILE #2 -- .GEN")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("SOURCE INFORMATION FILE NUMBER 2")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("HORIZONTAL_ACCURACY_RECORD 1")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("HORIZONTAL_ACCURACY_RECORD 2")) << r.out;
}

// A disc without source files, of every product: the source listing alone
// and the whole listing show the one note, with no error that repeats it.
TEST(DgiwgBrowse, NoSourceFileIsOneNote) {
  const struct {
    const char* name;
    Product product;
    bool cdv;
    const char* note;
  } cases[] = {
      {"ASRP", Product::ASRP, false,
       "\nData set ABCDEF01 has no source file ABCDEF01.sou: it is read without it\n"},
      {"ASRP CDV", Product::ASRP, true,
       "\nData set ABCDEF has no source file ABCDEF01.sou: it is read without it\n"},
      {"USRP", Product::USRP, false,
       "\nData set ABCDEF has no source file ABCDEF01.sou: it is read without it\n"},
      {"SRG", Product::SRG, false,
       "\nData set SRGTST01 has no source file SRGTST01.sou: it is read without it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    disc.cdv = c.cdv;
    disc.sets[0].write_sou = false;
    const std::string dir = testutil::make_temp_dir("nosource");
    ASSERT_TRUE(dgiwgw::write_disc(dir, disc));
    const std::string thf = dir + "/" + dgiwgw::thf_name(disc);
    testutil::Ran r = testutil::run_ostrandc({"-browse", "DGIWG", "-bparm", "100", "-cd", thf});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.note, r.out);
    r = testutil::run_ostrandc({"-browse", "DGIWG", "-bparm", "10000", "-nowrap", "-cd", thf});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(1, testutil::occurrences(r.out, "\nData set ")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("not found")) << r.out;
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
