// The listings through ostrandc: "-browse ADRG|ADRI -bparm N -cd DISC" prints
// the golden listings of writer-made discs and exits 0 (the "all" digit of
// 10000 lists every header file), or 1 when the product cannot be listed.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/request.h"
#include "support/arc_fixture.h"
#include "support/crp_writer.h"
#include "support/dgiwg_disc_writer.h"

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

// A disc of the other ARC product (its transmittal header names it) is
// refused at once, by every import and listing of the product asked for:
// the one message names the word that reads it, exit 1, no output file.
TEST(ArcConsole, DiscOfTheOtherProductIsRefused) {
  const std::string dir = testutil::make_temp_dir("otherproduct");
  ASSERT_TRUE(adrgw::write_disc(dir + "/adrg", adrgw::sample_disc(adrgw::Product::ADRG)));
  ASSERT_TRUE(adrgw::write_disc(dir + "/adri", adrgw::sample_disc(adrgw::Product::ADRI)));
  const std::string area = "-extt 2 -parm 21 22 1 2 1 -intt 1 -outt 7 -nostatus -o out.pnm";
  const struct {
    std::string words, disc, message;
  } cases[] = {
      {"-datt ADRI " + area, "adrg", "The disc holds ADRG, not ADRI: use -datt ADRG"},
      {"-datt ADRG " + area, "adri", "The disc holds ADRI, not ADRG: use -datt ADRI"},
      {"-datt ADRIOVERVIEW -outt 7 -nostatus -o out.pnm", "adrg",
       "The disc holds ADRG, not ADRI: use -datt ADRG"},
      {"-datt ADRGOVERVIEW -outt 7 -nostatus -o out.pnm", "adri",
       "The disc holds ADRI, not ADRG: use -datt ADRI"},
      {"-datt ADRGLEGEND -outt 7 -nostatus -o out.pnm", "adri",
       "The disc holds ADRI, not ADRG: use -datt ADRI"},
      {"-browse ADRG -bparm 11111", "adri", "The disc holds ADRI, not ADRG: use -browse ADRI"},
      {"-browse ADRI -bparm 1011", "adrg", "The disc holds ADRG, not ADRI: use -browse ADRG"},
      {"-browse ADRI -bparm 10", "adrg", "The disc holds ADRG, not ADRI: use -browse ADRG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string run = testutil::make_temp_dir("otherrun");
    std::string out;
    EXPECT_EQ(1, testutil::run_ostrandc_line(run, c.words + " -cd " + dir + "/" + c.disc, &out));
    EXPECT_EQ("\n" + c.message + "\n", out);
    EXPECT_FALSE(testutil::file_exists(run + "/out.pnm"));
  }
}

// A disc of another family: ASRP and USRP (their transmittal headers name
// the product in the first record) and CRP (a text header) are refused at
// once by every import and listing of ADRG and ADRI, naming the word that
// reads them: no reader errors, exit 1, no output, never a listing.
TEST(ArcConsole, DiscOfAnotherFamilyIsRefusedByName) {
  const std::string dir = testutil::make_temp_dir("otherfamily");
  std::string error;
  ASSERT_TRUE(dgiwgw::write_disc(dir + "/asrp", dgiwgw::sample_disc(dgiwgw::Product::ASRP), &error))
      << error;
  ASSERT_TRUE(dgiwgw::write_disc(dir + "/usrp", dgiwgw::sample_disc(dgiwgw::Product::USRP), &error))
      << error;
  crpw::Disc crp;
  crp.sets.resize(1);
  ASSERT_TRUE(crpw::write_disc(dir + "/crp", crp, &error)) << error;
  const std::string area = "-extt 2 -parm 39.95 39.99 10.01 10.05 1 -intt 1 -outt 7 -nostatus";
  const struct {
    const char* disc;
    const char* held;  // its import word
    const char* listed;  // its listing word
  } discs[] = {{"asrp", "ASRP", "DGIWG"}, {"usrp", "USRP", "DGIWG"}, {"crp", "CRP", "CRP"}};
  const struct {
    std::string words;
    const char* asked;
    bool listing;
  } runs[] = {
      {"-datt ADRG " + area + " -o out.pnm", "ADRG", false},
      {"-datt ADRI " + area + " -o out.pnm", "ADRI", false},
      {"-datt ADRGOVERVIEW -outt 7 -nostatus -o out.pnm", "ADRG", false},
      {"-datt ADRIOVERVIEW -outt 7 -nostatus -o out.pnm", "ADRI", false},
      {"-datt ADRGLEGEND -outt 7 -nostatus -o out.pnm", "ADRG", false},
      {"-browse ADRG -bparm 10000", "ADRG", true},
      {"-browse ADRI -bparm 10000", "ADRI", true},
      {"-browse ADRI -bparm 10", "ADRI", true},
  };
  for (const auto& d : discs)
    for (const auto& r : runs) {
      SCOPED_TRACE(r.words + " on " + d.disc);
      const std::string run = testutil::make_temp_dir("otherfamilyrun");
      std::string out;
      EXPECT_EQ(1, testutil::run_ostrandc_line(run, r.words + " -cd " + dir + "/" + d.disc, &out));
      const std::string held = r.listing ? d.listed : d.held;
      EXPECT_EQ("\nThe disc holds " + held + ", not " + r.asked + ": use " +
                    (r.listing ? "-browse " : "-datt ") + held + "\n",
                out);
      EXPECT_FALSE(testutil::file_exists(run + "/out.pnm"));
    }
}

// The library refuses it for the windowed program too, naming its menu.
TEST(ArcConsole, DiscOfTheOtherProductIsRefusedInTheWindowedProgram) {
  const std::string dir = testutil::make_temp_dir("otherlib");
  ASSERT_TRUE(adrgw::write_disc(dir + "/adrg", adrgw::sample_disc(adrgw::Product::ADRG)));
  ASSERT_TRUE(adrgw::write_disc(dir + "/adri", adrgw::sample_disc(adrgw::Product::ADRI)));
  browse_select all = arcfix::flags(0, 0, 0, 0, 1);
  std::string out = arcfix::browse_disc(dir + "/adri", [&] { EXPECT_EQ(0, adrg_browse(&all)); });
  EXPECT_EQ("\nThe disc holds ADRI, not ADRG: use the ADRI menu\n", out);
  arcfix::Held<adri_set> h;
  import_request rq{};
  rq.south = 21;
  rq.north = 22;
  rq.west = 1;
  rq.east = 2;
  rq.zoom = 1;
  rq.extraction = EXTRACT_GEZ;
  out = arcfix::browse_disc(dir + "/adrg", [&] { EXPECT_EQ(0, adri_import(&rq, h.set)); });
  EXPECT_NE(std::string::npos, out.find("\nThe disc holds ADRG, not ADRI: use the ADRG menu\n"))
      << out;
  EXPECT_EQ(std::string::npos, out.find("Unable to get")) << out;
  // A disc of another family, named by its menu.
  std::string error;
  ASSERT_TRUE(dgiwgw::write_disc(dir + "/usrp", dgiwgw::sample_disc(dgiwgw::Product::USRP), &error))
      << error;
  out = arcfix::browse_disc(dir + "/usrp", [&] { EXPECT_EQ(0, adri_import(&rq, h.set)); });
  EXPECT_NE(std::string::npos, out.find("\nThe disc holds USRP, not ADRI: use the USRP menu\n"))
      << out;
  EXPECT_EQ(std::string::npos, out.find("isoGetField")) << out;
  // Its listing has a menu of each product: the three are named.
  out = arcfix::browse_disc(dir + "/usrp", [&] { EXPECT_EQ(0, adrg_browse(&all)); });
  EXPECT_EQ("\nThe disc holds DGIWG, not ADRG: use the ASRP, USRP or SRG menu\n", out);
}

// A data-set folder that the user may not enter, and a GEN file the user
// may not read, fail the import with the open error and the system's
// reason, in ADRG and ADRI alike (the folder once gave the error without
// one, as for a file that is missing). The folder is named in the path
// opened through it. The run is user nobody's when the tests run as root
// (who may open anything), else the modes are taken away.
TEST(ArcConsole, AFolderOrGenFileTheUserMayNotOpenIsNamedWithItsReason) {
  const bool root = ::geteuid() == 0;
  if (root && !testutil::have_tool("setpriv"))
    GTEST_SKIP() << "run as root without setpriv: no user here who may not open the files";
  const std::string as_user = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const struct {
    adrgw::Product product;
    const char* word;
    const char* closed;  // below the disc: a folder (mode 0700, or 0) or a file (0600, or 0)
    const char* message;
  } cases[] = {
      {adrgw::Product::ADRG, "ADRG", "ABCDEF01",
       "Error opening file \"ABCDEF01/ABCDEF01.gen\": Permission denied"},
      {adrgw::Product::ADRG, "ADRG", "ABCDEF01/ABCDEF01.GEN",
       "Error opening file \"ABCDEF01.gen\": Permission denied"},
      {adrgw::Product::ADRI, "ADRI", "ABCDEF01",
       "Error opening file \"ABCDEF01/ABCDEF01.GEN\": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " with " + c.closed + " closed");
    const std::string top = testutil::make_temp_dir("closedset");
    ASSERT_EQ(0, ::chmod(top.c_str(), 0777));
    ASSERT_TRUE(adrgw::write_disc(top + "/disc", adrgw::sample_disc(c.product)));
    const std::string closed = top + "/disc/" + c.closed;
    struct stat info;
    ASSERT_EQ(0, ::stat(closed.c_str(), &info));
    const bool folder = S_ISDIR(info.st_mode);
    ASSERT_EQ(0, ::chmod(closed.c_str(), root ? (folder ? 0700 : 0600) : 0));
    std::string out;
    const int status = testutil::run_command(
        "cd " + testutil::shell_quote(top) + " && " + as_user +
            testutil::shell_quote(testutil::built_program("ostrandc")) + " -datt " + c.word +
            " -extt 2 -parm 21 22 1 2 1 -intt 1 -outt 7 -nostatus -o out.pnm -cd disc",
        &out, true);
    ::chmod(closed.c_str(), folder ? 0755 : 0644);  // removable again
    EXPECT_EQ(1, status) << out;
    EXPECT_EQ(1, testutil::occurrences(out, c.message)) << out;
    EXPECT_FALSE(testutil::file_exists(top + "/out.pnm"));
  }
}

}  // namespace
