// CRP header texts: whole-name lookup, typed values, required and repeated
// keys, the data set directories and the records the readers fill; values
// that do not fit fail the import.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "core/settings.h"
#include "dgiwg/crp.h"
#include "support/arc_testing.h"
#include "support/crp_writer.h"
#include "support/testutil.h"

namespace {

// Probe is the record crp_extract fills through kProbe. text holds at most 7 characters and name
// at most 5, so the tests can tell values that are cut from values that are refused.
struct Probe {
  int32_t one, ten;
  double real;
  char text[8];
  char name[6];
};

// kProbe pairs each key with a Probe field and its type. LAT1 and LAT10 share a prefix, so only
// whole-name lookup keeps them apart.
const iso_sub kProbe[] = {ISO_INT(Probe, one, "LAT1"), ISO_INT(Probe, ten, "LAT10"),
                          ISO_DBL(Probe, real, "CDV"), ISO_TXT(Probe, text, "TXT"),
                          ISO_NAM(Probe, name, "NAM")};

TEST(CrpText, SectionsAndKeysMatchWholeNames) {
  // Decoys stand first: a prefix match would take [FDR10], LAT10 and CDV27.
  dgiwg::crp_text text;
  // The text also has CRLF line endings, a tab and spaces before a key, spaces around '=',
  // trailing characters after a number ("7xyz" still gives 7), a D exponent (1.5D2 gives 150), a
  // line without '=' and text before any section. None of these may stop the parse.
  dgiwg::crp_text_parse("t.txt",
                        "junk before any section\r\n[FDR10]\r\nLAT1=99\r\n[FDR1]\r\n"
                        "LAT10=10\r\n\t  LAT1 = 7xyz\r\nCDV27=5\r\nCDV=1.5D2\r\n"
                        "TXT=a longer text than fits\r\nNAM= AB1 \r\nno equals sign\r\n"
                        "[FDR2]\r\nLAT1=2\r\n",
                        &text);
  Probe p{};
  // The result is the count of keys filled: five from [FDR1]. LAT1=99 of [FDR10], LAT1=2 of [FDR2]
  // and CDV27 are ignored. nullptr means no key is required.
  EXPECT_EQ(5, dgiwg::crp_extract(text, "FDR1", &p, kProbe, iso_count(kProbe), nullptr));
  EXPECT_EQ(7, p.one);
  EXPECT_EQ(10, p.ten);
  EXPECT_DOUBLE_EQ(150.0, p.real);
  EXPECT_STREQ("a longe", p.text);  // cut to its field
  // The surrounding spaces of " AB1 " are dropped.
  EXPECT_STREQ("AB1", p.name);
  Probe none{};
  // "FDR" names no section as a whole name, so nothing is filled and the count is 0.
  EXPECT_EQ(0, dgiwg::crp_extract(text, "FDR", &none, kProbe, iso_count(kProbe), nullptr));

  // The same text object is parsed again, here with LF-only line endings.
  dgiwg::crp_text_parse("r.txt", "[RCI1]\nLAT10=1\nLAT2=1\nLAT1=1\nLAT3=1\nLAT5=1\n", &text);
  // 3 means LAT1, LAT2 and LAT3 are counted, in any line order, while LAT5 (past the absent LAT4)
  // and LAT10 are not.
  EXPECT_EQ(3, dgiwg::crp_count_lat(text, "RCI1"));
  EXPECT_EQ(0, dgiwg::crp_count_lat(text, "RCI"));
}

TEST(CrpText, BrokenKeysFailNamingKeyAndFile) {
  const char* const required[] = {"LAT1", nullptr};
  // Each case must make crp_extract answer -1 and print a message naming the file. The second case
  // has no [FDR1] at all and is still reported as a missing LAT1. 99999999999 exceeds an int32_t,
  // 1e999 overflows a double, and ABCDEFG is one character longer than name can take.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[FDR1]\nLAT10=1\n", "d.txt: key LAT1 of section [FDR1] is missing"},
      {"[FDR2]\nLAT1=1\n", "d.txt: key LAT1 of section [FDR1] is missing"},
      {"[FDR1]\nLAT1=1\nLAT1=2\n", "d.txt: key LAT1 appears twice in section [FDR1]"},
      {"[FDR1]\nLAT1=1\n[FDR1]\nLAT1=1\n", "d.txt: section [FDR1] appears twice"},
      {"[FDR1]\nLAT1=99999999999\n", "does not fit"},
      {"[FDR1]\nLAT1=1\nCDV=nan\n", "is not a number"},
      {"[FDR1]\nLAT1=1\nCDV=1e999\n", "is not a number"},
      {"[FDR1]\nLAT1=1\nNAM=ABCDEFG\n", "is too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dgiwg::crp_text text;
    dgiwg::crp_text_parse("d.txt", c.text, &text);
    Probe p{};
    int result = 0;
    // The readers report on stdout, so the output is captured to look for the message.
    const std::string out = arctest::capture_stdout([&] {
      result = dgiwg::crp_extract(text, "FDR1", &p, kProbe, iso_count(kProbe), required);
    });
    EXPECT_EQ(-1, result);
    EXPECT_NE(std::string::npos, out.find(c.message)) << out;
  }
}

// Each data set directory is named from the first two letters of NAM and the five-degree band of
// the south-west corner. For example, SWO -119 falls in the band from -120, giving w12000. The
// cases cover band edges, both hemispheres and longitudes past 180 degrees.
TEST(CrpRead, DataSetDirectoriesFollowTheFiveDegreeBands) {
  const struct {
    double swo, swa;
    const char* dir;
  } cases[] = {
      {5, -10, "CRP/AB/e00500/s1500"},  {-119, 45, "CRP/AB/w12000/n4500"},
      {-7, -7, "CRP/AB/w01000/s1000"},  {185, 0, "CRP/AB/w17500/n0000"},
      {-185, 3, "CRP/AB/e17000/n0000"}, {0, 89, "CRP/AB/e00000/n8500"},
  };
  for (const auto& c : cases) {
    // Only NAM, SWO and SWA are set; the rest of the record stays zero.
    dgiwg::dg_fdr fdr{};
    std::snprintf(fdr.NAM, sizeof fdr.NAM, "%s", "AB1234");
    fdr.SWO = c.swo;
    fdr.SWA = c.swa;
    EXPECT_EQ(c.dir, dgiwg::crp_data_set_dir(&fdr)) << c.swo << " " << c.swa;
  }
}

// Eleven small data sets: FDR1 .. FDR11 (FDR10 and FDR11 begin like FDR1).
crpw::Disc eleven_sets() {
  crpw::Disc disc;
  // Eleven sets make names FDR10 and FDR11, whose sections begin with FDR1.
  for (int i = 0; i < 11; ++i) {
    crpw::DataSet s;
    s.name = "AB" + std::to_string(100 + i);
    s.width = s.height = 128;
    s.rows_per_strip = 50;
    // Each set gets its own lso, so every record read back can be matched to its set; pso cycles
    // through 20, 21 and 22.
    s.lso = 10 + i;
    s.pso = 20 + (i % 3);
    disc.sets.push_back(s);
  }
  return disc;
}

TEST(CrpRead, ReadersFillTheSharedRecords) {
  const crpw::Disc disc = eleven_sets();
  const std::string dir = testutil::make_temp_dir("crp_read");
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
  // The readers open the disc's files from the current directory.
  ASSERT_EQ(0, chdir(dir.c_str()));
  iGetDir(&startup_dir);
  settings.status_lines = 0;
  auto* set = static_cast<dgiwg::dgiwg_header_set*>(iAlloc(sizeof(dgiwg::dgiwg_header_set)));
  dgiwg::dgiwg_init_set(set);
  std::snprintf(set->thf.thf_spec.name, sizeof set->thf.thf_spec.name, "%s", "TRANSH01.THF");
  std::string out = arctest::capture_stdout([&] {
    // With -1, the checks below show that headers for all eleven sets are filled.
    EXPECT_EQ(1, dgiwg::crp_read_sou(set, -1));
    EXPECT_EQ(1, dgiwg::crp_read_qal(set, -1));
  });
  // A sound disc makes the readers print nothing.
  EXPECT_EQ("", out);
  EXPECT_EQ(dir, std::string(startup_dir.path));

  const dgiwg::thf_file& thf = set->thf;
  EXPECT_EQ(dgiwg::DG_CRP, thf.product_type);
  // ASSERT, because the loop below indexes eleven records.
  ASSERT_EQ(11, thf.r1.NOF);
  EXPECT_STREQ("CRP", thf.r1.MSD);
  EXPECT_STREQ("Source charts", thf.r2.SRC);
  EXPECT_STREQ("19980101", thf.r2.DAT1);
  EXPECT_STREQ("Whole disc", thf.r2.SPA);
  for (int i = 0; i < 11; ++i) {
    const dgiwg::dg_fdr& fdr = thf.r1.tag_fdr[i];
    EXPECT_EQ(disc.sets[i].name, fdr.NAM);
    EXPECT_NEAR(disc.sets[i].lso, fdr.SWO, 1e-9);
    EXPECT_NEAR(disc.sets[i].south(), fdr.SWA, 1e-9);
    const dgiwg::gen_file& gen = set->gen[i];
    ASSERT_EQ(1, gen.NOZ);
    EXPECT_EQ(crpw::zone_arv(1), gen.r2->ARV);
    EXPECT_NEAR(disc.sets[i].pso, gen.r2->PSO, 1e-9);
    EXPECT_STREQ("IMAGE01.TIF", gen.r2->spr.BAD);
    EXPECT_EQ(1, gen.r2->spr.NFL);
    ASSERT_NE(nullptr, gen.sou);
    const dgiwg::sou_file& sou = *gen.sou;
    // LAT1 .. LAT10 each take their own line (LAT10 stands first).
    ASSERT_EQ(10, sou.n_rci);
    for (int k = 0; k < 10; ++k) {
      // For set 0 and k = 0 this expects lat 20 - 0.05 = 19.95 and lon 10 + 0.1 = 10.1.
      EXPECT_NEAR(disc.sets[i].pso - (k + 1) * 0.05, sou.rci[k].lat, 1e-9);
      EXPECT_NEAR(disc.sets[i].lso + (k + 1) * 0.1, sou.rci[k].lon, 1e-9);
    }
    EXPECT_STREQ("19970101", sou.r1->DAT1);
    EXPECT_STREQ("19970202", sou.r1->DAT2);
    const dgiwg::qal_file& qal = set->qal[i];
    EXPECT_STREQ("Quality source", qal.r1->tag_qup.SRC);
    EXPECT_EQ(50, qal.r2->tag_ash.AAH);
    // Two nodes of the chain hold the same AAH of 50.
    EXPECT_EQ(50, qal.r2->next->tag_ash.AAH);  // both read the one ASH section
    EXPECT_EQ(nullptr, qal.r2->next->next);
  }

  // The coverage tree: first stage for every data set, then one filled.
  dgiwg::cdrom* tree = dgiwg::crp_cdrom_build(nullptr, set);
  ASSERT_NE(nullptr, tree);
  int count = 0;
  // Stages are chained in order and numbered from 1.
  for (const dgiwg::DG_DR* dr = tree->dr; dr; dr = dr->next, ++count) {
    EXPECT_EQ(count + 1, dr->number);
    EXPECT_STREQ("ONC", dr->suffix);
    ASSERT_NE(nullptr, dr->series);
    EXPECT_EQ(1000000, dr->series->SCA);
    EXPECT_EQ(crpw::kBrv, dr->series->BRV);
  }
  EXPECT_EQ(11, count);
  out = arctest::capture_stdout([&] {
    // The source and general records are released and gen_read cleared, so the calls below must
    // read set 11 from the disc again.
    for (dgiwg::gen_file* g = set->gen; g; g = g->next) dgiwg::dgiwg_release_sou(&g->sou);
    dgiwg::dgiwg_release_gen(&set->gen);
    set->gen_read = 0;
    EXPECT_EQ(1, dgiwg::crp_read_sou(set, 11));
    EXPECT_EQ(1, dgiwg::crp_cdrom_fill(tree, set, 11));
    // There are only eleven sets, so 12 answers 0 and prints the message checked below.
    EXPECT_EQ(0, dgiwg::crp_cdrom_fill(tree, set, 12));  // no such data set
  });
  EXPECT_NE(std::string::npos, out.find("holds no CRP data set 12")) << out;
  const dgiwg::DG_IMG* img = dgiwg::dg_locate(tree, 11, 1);
  ASSERT_NE(nullptr, img);
  // The eleventh set is sets[10], whose lso is 20.
  EXPECT_NEAR(disc.sets[10].lso, img->LSO, 1e-9);
  // The tree is freed first, then the headers, then the set block itself.
  dgiwg::dg_cdrom_free(tree);
  dgiwg::dgiwg_release_headers(set);
  iFree(set);
}

// Each case damages one header text and runs the whole command line, which must end with status 1,
// print the message and write no out.tif.
TEST(CrpRead, DamagedTextsFailWithAMessage) {
  const struct {
    const char* name;
    bool thf;  // damage the transmittal header, else the first data set text
    const char* from;
    const char* to;
    const char* message;
  } cases[] = {
      {"name with a path", true, "NAM=AB000001", "NAM=../x", "is not a usable file name"},
      {"image name with a path", false, "BAD=IMAGE01.TIF", "BAD=../x.tif",
       "is not a usable file name"},
      {"BAD twice", false, "BAD=IMAGE01.TIF", "BAD=IMAGE01.TIF\nBAD=X", "appears twice"},
      {"NOZ huge", false, "NOZ=1", "NOZ=100000", "outside 0 to"},
  };
  crpw::Disc disc;
  disc.sets.resize(1);
  disc.sets[0].width = disc.sets[0].height = 128;
  // A fresh directory per case keeps one case's damage out of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testutil::make_temp_dir("crp_damage");
    std::string error;
    ASSERT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
    const std::string path = c.thf ? dir + "/transh01.thf"
                                   : dir + "/" + crpw::data_set_dir(disc.sets[0]) + "/AB000001.txt";
    testutil::write_file(path, arctest::replace_all(testutil::read_file(path), c.from, c.to));
    std::string out;
    // The -parm area lies inside the only data set, whose corner is at lso 10 and pso 20.
    const int status = testutil::run_ostrandc_line(
        dir,
        "-nostatus -datt CRP -extt 2 -parm 19.9 19.95 10.01 10.05 1 -intt 1 -outt 5 -cd " +
            testutil::shell_quote(dir + "/transh01.thf") + " -o out.tif",
        &out);
    EXPECT_EQ(1, status) << out;
    EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    EXPECT_FALSE(testutil::file_exists(dir + "/out.tif"));
  }
}

}  // namespace
