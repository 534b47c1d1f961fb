// Damaged and hostile DGIWG header files: every one gives a message and a
// failed read, closes its files, leaves no directory stack and returns to
// the directory it started in. (Missing source and quality files are no
// damage: a note each.)
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "dg_fixture.h"

namespace {

using dgiwgw::Product;

// Reads the disc in the current directory and checks the clean-up; answers
// the result and the messages.
int read_checked(const dgiwgw::Disc& disc, std::string* messages) {
  const std::string start = dgfix::cwd();
  dgfix::Held held(dgiwgw::thf_name(disc));
  const int result = dgfix::read_all(held, messages);
  EXPECT_EQ(nullptr, held->cdf_list) << "a header file was left open";
  EXPECT_EQ(nullptr, dir_tree_first) << "the directory stack was left with entries";
  EXPECT_EQ(start, dgfix::cwd());
  if (result == 1) {
    // What was read builds a tree and lists without trouble.
    dgiwg::cdrom* tree = dgiwg::dg_cdrom_build(nullptr, held.set);
    EXPECT_NE(nullptr, tree);
    dgiwg::dg_cdrom_free(tree);
  }
  return result;
}

// The files of the sample disc of `product` and where they lie.
std::vector<std::string> header_files(const dgiwgw::Disc& disc) {
  const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
  const std::string stem = dgiwgw::data_set_stem(disc, 0);
  const std::string dir = l.dir.empty() ? "" : l.dir + "/";
  return {dgiwgw::thf_name(disc), dir + stem + ".GEN", dir + stem.substr(0, 6) + "01.SOU",
          dir + stem + ".QAL"};
}

TEST(DgiwgDamage, EveryCutOfEveryHeaderFileFails) {
  for (Product product : {Product::ASRP, Product::USRP, Product::SRG}) {
    const dgiwgw::Disc disc = dgiwgw::sample_disc(product);
    const std::string dir = dgfix::enter_disc(disc, "cuts");
    for (const std::string& file : header_files(disc)) {
      SCOPED_TRACE(file);
      const std::string path = dir + "/" + file;
      const std::string whole = testutil::read_file(path);
      ASSERT_FALSE(whole.empty());
      // Cuts through the leader and a spread of cuts through the records.
      for (size_t cut = 0; cut < whole.size(); cut += cut < 24 ? 3 : 41) {
        SCOPED_TRACE(cut);
        testutil::write_file(path, whole.substr(0, cut));
        std::string messages;
        EXPECT_EQ(0, read_checked(disc, &messages));
        EXPECT_NE("", messages);
      }
      testutil::write_file(path, whole);
    }
    std::string messages;
    EXPECT_EQ(1, read_checked(disc, &messages)) << messages;
  }
}

TEST(DgiwgDamage, CountsThatLieAndMissingPartsFail) {
  const struct {
    const char* name;
    Product product;
    std::function<void(dgiwgw::Disc&)> damage;
    const char* message;
  } cases[] = {
      {"NOF beyond the FDR fields", Product::ASRP, [](dgiwgw::Disc& d) { d.nof_written = 2; },
       "holds NOF 2 but 1 FDR fields"},
      {"NOZ beyond the GIN records", Product::ASRP,
       [](dgiwgw::Disc& d) { d.sets[0].noz_written = 2; }, "holds NOZ 2 but 1 GIN records"},
      {"NLI beyond the legend records", Product::ASRP,
       [](dgiwgw::Disc& d) { d.sets[0].nli_written = 3; }, "holds NLI 3 and NIN 0 but 1 LEG"},
      {"NFL other than the map's", Product::ASRP,
       [](dgiwgw::Disc& d) {
         d.sets[0].images[0].tim = true;
         d.sets[0].nfl_written = 3;
       },
       "the tile index map of record 1 could not be read"},
      {"NFL 0 with a map", Product::USRP,
       [](dgiwgw::Disc& d) {
         d.sets[0].images[0].tim = true;
         d.sets[0].nfl_written = 0;
       },
       "holds a tile index map of 0 by 2 tiles"},
      {"GIN without TIM", Product::ASRP,
       [](dgiwgw::Disc& d) {
         d.sets[0].images[0].tim = true;
         d.sets[0].omit_tim = true;
       },
       "the tile index map of record 1 could not be read"},
      {"QAL without COL", Product::USRP, [](dgiwgw::Disc& d) { d.sets[0].omit_col = true; },
       "record 1 holds no COL field"},
      {"SRG QAL without COL", Product::SRG, [](dgiwgw::Disc& d) { d.sets[0].omit_col = true; },
       "record 1 holds no COL field"},
      {"source record without RCI", Product::ASRP,
       [](dgiwgw::Disc& d) { d.sets[0].omit_sou_rci = true; }, "record 1 holds no RCI field"},
      {"HOR record without RCI", Product::ASRP,
       [](dgiwgw::Disc& d) { d.sets[0].omit_hor_rci = true; }, "record 2 holds no RCI field"},
      {"ASRP name too long for 01", Product::ASRP,
       [](dgiwgw::Disc& d) { d.sets[0].name = "ABCDEFGHIJ"; },
       "data set name ABCDEFGHIJ01 is too long"},
      {"SRG stem too long for a name", Product::SRG,
       [](dgiwgw::Disc& d) { d.thf = "ABCDEFGHIJKLMN.THF"; },
       "data set name ABCDEFGHIJKLMN is too long"},
      {"no product", Product::ASRP, [](dgiwgw::Disc& d) { d.product_text = "XXXX"; },
       "names no ASRP, USRP or SRG product (product type 0)"},
      {"CRP", Product::ASRP, [](dgiwgw::Disc& d) { d.product_text = "CRP"; },
       "names no ASRP, USRP or SRG product (product type 6)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    c.damage(disc);
    dgfix::enter_disc(disc, "lies");
    std::string messages;
    EXPECT_EQ(0, read_checked(disc, &messages));
    EXPECT_NE(std::string::npos, messages.find(c.message)) << messages;
  }
}

// A missing transmittal header fails the read; so does a missing GEN file,
// after a note that skips its data set, when no other data set is there; a
// missing source or quality file is one note, and the rest is read.
TEST(DgiwgDamage, MissingFilesFailButForSourceAndQuality) {
  const dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  const std::string dir = dgfix::enter_disc(disc, "missing");
  const struct {
    int result;
    const char* messages;
  } expected[] = {
      {0, "Error on isoOpen  of THF."},
      {0,
       "\nData set ABCDEF01 is skipped: the disc holds no general information file "
       "ABCDEF0101.gen\n\nNo data set of the transmittal is on the disc\n"},
      {1, "\nData set ABCDEF01 has no source file ABCDEF01.sou: it is read without it\n"},
      {1,
       "\nData set ABCDEF01 has no quality file ABCDEF0101.qal: it is read without colours and "
       "accuracy records\n"}};
  const std::vector<std::string> files = header_files(disc);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const std::string path = dir + "/" + files[i];
    ASSERT_EQ(0, std::rename(path.c_str(), (path + ".away").c_str()));
    std::string out;
    EXPECT_EQ(expected[i].result, read_checked(disc, &out));
    if (expected[i].result == 1)
      EXPECT_EQ(expected[i].messages, out);
    else
      EXPECT_NE(std::string::npos, out.find(expected[i].messages)) << out;
    ASSERT_EQ(0, std::rename((path + ".away").c_str(), path.c_str()));
  }
}

}  // namespace
