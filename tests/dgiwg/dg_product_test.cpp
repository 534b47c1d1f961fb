// A disc of another product than the word asked for. Among ASRP, USRP and
// SRG the transmittal header decides the product read, whichever of the
// three words is given (a note names it); a disc of another product (CRP,
// or an ISO 8211 disc under "CRP") fails at once (exit status 1, no file)
// with one message that names the product the disc holds and the word that
// reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui/product_areas.h"
#include "support/crp_writer.h"
#include "support/dgiwg_disc_writer.h"
#include "support/gdal_adrg_fixture.h"
#include "support/testutil.h"

namespace {

using dgiwgw::Product;

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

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
      {"ASRP", crp, "The disc holds CRP, not ASRP: use -datt CRP"},
      {"USRP", crp, "The disc holds CRP, not USRP: use -datt CRP"},
      {"SRG", crp, "The disc holds CRP, not SRG: use -datt CRP"},
      {"CRP", asrp, "The disc holds ASRP, not CRP: use -datt ASRP"},
      {"CRP", usrp, "The disc holds USRP, not CRP: use -datt USRP"},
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

// ASRP, USRP and SRG share one import: whichever of the three words is
// given, the disc is read as the product its transmittal header names, with
// one note saying so, and the file is the one its own word writes.
TEST(DgiwgProducts, TheHeaderDecidesAmongAsrpUsrpAndSrg) {
  if (!testutil::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs is not installed";
  const std::string root = testutil::make_temp_dir("dgiwg_header_decides");
  const struct {
    Product product;
    const char* held;
    std::string thf;
  } discs[] = {{Product::ASRP, "ASRP", write_dgiwg(root, Product::ASRP)},
               {Product::USRP, "USRP", write_dgiwg(root, Product::USRP)},
               {Product::SRG, "SRG", write_dgiwg(root, Product::SRG)}};
  for (const auto& d : discs) {
    double area[4];  // top, bottom, left, right in degrees
    ASSERT_TRUE(product_areas::dgiwg_area(dgiwgw::sample_disc(d.product), d.product, area));
    const std::string args = " -extt 3 -parm " + std::to_string(area[1]) + " " +
                             std::to_string(area[0]) + " " + std::to_string(area[2]) + " " +
                             std::to_string(area[3]) + " 45 35 -intt 1 -outt 7 -cd " +
                             testutil::shell_quote(d.thf) + " -o ";
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     root, std::string("-nostatus -datt ") + d.held + args + "own.pnm", &out))
        << out;
    EXPECT_EQ(std::string::npos, out.find("The disc holds")) << out;
    const std::string own = testutil::read_file(root + "/own.pnm");
    ASSERT_FALSE(own.empty());
    for (const char* word : {"ASRP", "USRP", "SRG"}) {
      if (std::string(word) == d.held) continue;
      SCOPED_TRACE(std::string(word) + " on the " + d.held + " disc");
      EXPECT_EQ(0, testutil::run_ostrandc_line(
                       root, std::string("-nostatus -datt ") + word + args + "other.pnm", &out))
          << out;
      EXPECT_EQ(1u, count_of(out, "The disc holds")) << out;
      EXPECT_NE(std::string::npos,
                out.find(std::string("\nThe disc holds ") + d.held + ": it is read as " + d.held +
                         ".\n"))
          << out;
      EXPECT_TRUE(own == testutil::read_file(root + "/other.pnm"));
      std::remove((root + "/other.pnm").c_str());
    }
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
