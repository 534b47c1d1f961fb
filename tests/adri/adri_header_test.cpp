// ADRI header files and listings: upper-case file names, data sets without
// their general information or quality file, the ADRI coverage and golden
// listings of a writer-made disc.
#include <string>

#include "support/arc_fixture.h"

using arcfix::enter_disc;
using arcfix::flags;
using arcfix::Held;

namespace {

TEST(AdriHeaders, AdriReadsUpperCaseNamesAndSkipsMissingGenWithAMessage) {
  adrgw::Disc disc = arcfix::disc_of(3, adrgw::Product::ADRI);
  disc.upper_case = true;
  disc.sets[1].write_gen = false;
  enter_disc(disc, "adrigen");
  Held<adri_set> h;
  std::string out = arctest::capture_stdout([&] { EXPECT_EQ(1, adri_read_headers(h.set)); });
  EXPECT_NE(std::string::npos, out.find("Error on isoOpen  of GEN file.")) << out;
  EXPECT_STREQ("TRANSH01.THF", h->thf.thf_spec.name);
  EXPECT_STREQ("TESTPA01.CPH", h->thf.patch_spec.name);
  const gen_file* g = h->gen_records;
  EXPECT_STREQ("DSETAA01.GEN", g->gen_spec.name);
  EXPECT_NE(nullptr, g->gen_r3);
  EXPECT_EQ(nullptr, g->next->gen_r3);  // the data set without its GEN file
  EXPECT_EQ(0, g->next->gen_r1.NOZ);
  EXPECT_NE(nullptr, g->next->next->gen_r3);
  // Its quality file, though present, gives no record counts: left out.
  ASSERT_EQ(1, adri_read_qal(h.set));
  EXPECT_NE(nullptr, h->qal->r1);
  EXPECT_EQ(nullptr, h->qal->next->r1);
  EXPECT_NE(nullptr, h->qal->next->next->r1);
}

TEST(AdriHeaders, GoldenListingWithAMissingQualityFile) {
  // Three data sets, the second without its quality file: QUALITY FILE #1
  // and #3 are listed.  The SOU flag is not read by the ADRI entry.
  adrgw::Disc disc = arcfix::adri_golden_disc();
  std::string dir = testutil::make_temp_dir("adrigolden");
  ASSERT_TRUE(adrgw::write_disc(dir, disc));
  browse_select select = flags(1, 1, 1, 1, 0);
  std::string out = arcfix::browse_disc(dir, [&] { adri_browse(&select); });
  EXPECT_EQ("", arctest::golden_diff("adri", "browse_1011.txt", out));
  EXPECT_EQ(std::string::npos, out.find("SOURCE INFORMATION"));
}

TEST(AdriHeaders, GeneralInformationListingKeepsDataSetNumbers) {
  adrgw::Disc disc = arcfix::disc_of(3, adrgw::Product::ADRI);
  disc.sets[1].write_gen = false;
  disc.sets[2].images.clear();  // its GEN file opens but lists no image
  std::string dir = testutil::make_temp_dir("adrigap");
  ASSERT_TRUE(adrgw::write_disc(dir, disc));
  browse_select select = flags(0, 1, 0, 0, 0);
  std::string out = arcfix::browse_disc(dir, [&] { adri_browse(&select); });
  EXPECT_EQ(0u, out.find("\nError opening file \"DSETBA01.GEN\"\nAborting\"\n\n"
                         "Error on isoOpen  of GEN file.\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("Comment Header GENERAL INFORMATION FILE #1 -- .GEN"));
  EXPECT_EQ(std::string::npos, out.find("GENERAL INFORMATION FILE #2"));
  const size_t third = out.find("Comment Header GENERAL INFORMATION FILE #3 -- .GEN");
  ASSERT_NE(std::string::npos, third);
  EXPECT_NE(std::string::npos, out.find("DRF->NOZ       0 \n", third));
  EXPECT_EQ(std::string::npos, out.find("GENERAL_INFORMATION_RECORD", third));
}

TEST(AdriHeaders, NoLocationLeftCancels) {
  std::string start = testutil::make_temp_dir("start");
  ASSERT_EQ(0, ::chdir(start.c_str()));
  arctest::set_cd_list({"END_OF_INPUT"});
  browse_select select = flags(1, 1, 0, 1, 0);
  std::string out = arctest::capture_stdout([&] { adri_browse(&select); });
  EXPECT_EQ("\nADRI Browse Cancelled\n", out);
  EXPECT_EQ(start, arcfix::cwd());
}

}  // namespace
