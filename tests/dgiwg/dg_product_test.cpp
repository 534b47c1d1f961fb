// A disc of another product than the word asked for: the import or listing
// fails at once (exit status 1, no file) with one message that names the
// product the disc holds and the word that reads it.
#include <gtest/gtest.h>

#include <string>

#include "support/crp_writer.h"
#include "support/dgiwg_disc_writer.h"
#include "support/gdal_adrg_fixture.h"
#include "support/testutil.h"

namespace {

using dgiwgw::Product;

std::string write_dgiwg(const std::string& root, Product product) {
  const dgiwgw::Disc disc = dgiwgw::sample_disc(product);
  const std::string dir = root + "/" +
                          (product == Product::ASRP   ? "asrp"
                           : product == Product::USRP ? "usrp"
                                                      : "srg");
  std::string error;
  EXPECT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
  return dir + "/" + dgiwgw::thf_name(disc);
}

TEST(DgiwgProducts, ADiscOfAnotherProductIsRefusedAtOnce) {
  const std::string root = testutil::make_temp_dir("dgiwg_products");
  const std::string asrp = write_dgiwg(root, Product::ASRP);
  const std::string usrp = write_dgiwg(root, Product::USRP);
  const std::string srg = write_dgiwg(root, Product::SRG);
  crpw::Disc crp_disc;
  crp_disc.sets.resize(1);
  std::string error;
  ASSERT_TRUE(crpw::write_disc(root + "/crp", crp_disc, &error)) << error;
  const std::string crp = root + "/crp/transh01.thf";

  const struct {
    const char* word;
    std::string thf;
    const char* message;
  } cases[] = {
      {"USRP", asrp, "The disc holds ASRP, not USRP: use -datt ASRP"},
      {"SRG", asrp, "The disc holds ASRP, not SRG: use -datt ASRP"},
      {"ASRP", usrp, "The disc holds USRP, not ASRP: use -datt USRP"},
      {"SRG", usrp, "The disc holds USRP, not SRG: use -datt USRP"},
      {"ASRP", srg, "The disc holds SRG, not ASRP: use -datt SRG"},
      {"USRP", srg, "The disc holds SRG, not USRP: use -datt SRG"},
      {"ASRP", crp, "The disc holds CRP, not ASRP: use -datt CRP"},
      {"CRP", asrp, "The disc holds ASRP, not CRP: use -datt ASRP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " on " + c.thf);
    std::string out;
    EXPECT_EQ(1, testutil::run_ostrandc_line(root,
                                             std::string("-nostatus -datt ") + c.word +
                                                 " -extt 2 -parm 39.95 39.99 10.01 10.05 1 "
                                                 "-intt 1 -outt 5 -o out.tif -cd " +
                                                 testutil::shell_quote(c.thf),
                                             &out));
    EXPECT_EQ(std::string("\n") + c.message + "\n", out);
    EXPECT_FALSE(testutil::file_exists(root + "/out.tif"));
  }

  // The listings: "DGIWG" shows the three ISO 8211 products, "CRP" its own.
  const struct {
    const char* word;
    std::string thf;
    const char* message;  // null: listed
  } listings[] = {
      {"DGIWG", usrp, nullptr},
      {"DGIWG", crp, "The disc holds CRP, not DGIWG: use -browse CRP"},
      {"CRP", srg, "The disc holds DGIWG, not CRP: use -browse DGIWG"},
  };
  for (const auto& c : listings) {
    SCOPED_TRACE(std::string(c.word) + " listing of " + c.thf);
    std::string out;
    const int status = testutil::run_ostrandc_line(
        root,
        std::string("-browse ") + c.word + " -bparm 10000 -cd " + testutil::shell_quote(c.thf),
        &out);
    if (!c.message) {
      EXPECT_EQ(0, status) << out;
      EXPECT_NE(std::string::npos, out.find("TRANSMITTAL HEADER FILE")) << out;
      continue;
    }
    EXPECT_EQ(1, status);
    EXPECT_EQ(std::string("\n") + c.message + "\n", out);
  }
}

// An ADRG disc, written by GDAL, whose transmittal header names its product.
TEST(DgiwgProducts, AnAdrgDiscIsNamed) {
  if (!testutil::have_tool("gdal_translate")) GTEST_SKIP() << "GDAL is not installed";
  const std::string root = testutil::make_temp_dir("dgiwg_adrg");
  gdal_adrg_fixture::Source source;
  source.west = 10.0;
  source.north = 40.0;
  ASSERT_EQ("", gdal_adrg_fixture::make_product(root, source));
  const std::string thf = testutil::shell_quote(root + "/TRANSH01.THF");
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"-datt ASRP -extt 2 -parm 39.95 39.99 10.01 10.05 1 -intt 1 -outt 5 -o out.tif",
       "The disc holds ADRG, not ASRP: use -datt ADRG"},
      {"-datt SRG -extt 2 -parm 39.95 39.99 10.01 10.05 1 -intt 1 -outt 5 -o out.tif",
       "The disc holds ADRG, not SRG: use -datt ADRG"},
      {"-datt CRP -extt 2 -parm 39.95 39.99 10.01 10.05 1 -intt 1 -outt 5 -o out.tif",
       "The disc holds ADRG, not CRP: use -datt ADRG"},
      {"-browse DGIWG -bparm 10000", "The disc holds ADRG, not DGIWG: use -browse ADRG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(1, testutil::run_ostrandc_line(root, "-nostatus " + c.args + " -cd " + thf, &out));
    EXPECT_EQ(std::string("\n") + c.message + "\n", out);
    EXPECT_FALSE(testutil::file_exists(root + "/out.tif"));
  }
}

}  // namespace
