// The listings through ostrandc: "-browse ADRG|ADRI -bparm N -cd DISC" prints
// the golden listings of writer-made discs and exits 0 (the "all" digit of
// 10000 lists every header file), or 1 when the product cannot be listed.
#include <string>
#include <vector>

#include "support/arc_fixture.h"

namespace {

// Runs the built ostrandc in a fresh directory; standard output alone is
// compared, standard error apart.
testutil::Ran run_ostrandc(const std::vector<std::string>& words) {
  return testutil::run_ostrandc(words, "", testutil::Stderr::Apart);
}

TEST(ArcConsole, BrowsePrintsTheGoldenListings) {
  const struct {
    adrgw::Disc disc;
    const char* type;
    const char* bparm;
    const char* folder;
    const char* golden;
  } cases[] = {{arcfix::adrg_golden_disc(), "ADRG", "1111", "adrg", "browse_1111.txt"},
               {arcfix::adrg_golden_disc(), "ADRG", "10000", "adrg", "browse_1111.txt"},
               {arcfix::adri_golden_disc(), "ADRI", "1011", "adri", "browse_1011.txt"},
               {arcfix::adri_golden_disc(), "ADRI", "10000", "adri", "browse_1011.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.bparm);
    const std::string dir = testutil::make_temp_dir("consoledisc");
    ASSERT_TRUE(adrgw::write_disc(dir, c.disc));
    testutil::Ran r = run_ostrandc({"-browse", c.type, "-bparm", c.bparm, "-cd", dir});
    EXPECT_EQ(0, r.status);
    const std::string want = testutil::read_file(std::string(OSTRAND_SOURCE_DIR) + "/tests/" +
                                                 c.folder + "/golden/" + c.golden);
    EXPECT_EQ(want, r.out);
  }
}

TEST(ArcConsole, BrowseWithoutAProductFails) {
  testutil::Ran r = run_ostrandc({"-browse", "ADRG", "-bparm", "1", "-cd", "END_OF_INPUT"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("\nADRG Browse Cancelled\n", r.out);
  const std::string empty = testutil::make_temp_dir("emptydisc");
  r = run_ostrandc({"-browse", "ADRI", "-bparm", "1", "-cd", empty});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Error on read of THF")) << r.out;
}

}  // namespace
