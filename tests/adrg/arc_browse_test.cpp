// ADRG listings ("browse"): golden listings of a writer-made disc, the
// browse flags, cancellation, and damaged header files.
#include <cstring>
#include <functional>
#include <string>

#include "core/settings.h"
#include "support/arc_fixture.h"

using arcfix::enter_disc;
using arcfix::Held;

namespace {

using arcfix::cwd;
using arcfix::flags;

// Takes the selection by value so its address can be handed to adrg_browse, which each listing is
// expected to finish with 1; the tests compare the returned string as the listing text.
std::string browse_disc(const std::string& dir, browse_select select) {
  return arcfix::browse_disc(dir, [&] { EXPECT_EQ(1, adrg_browse(&select)); });
}

// Flags 1,1,1,1 with the fifth at 0 ask for all four kinds of listing; an empty golden_diff means
// the output equals browse_1111.txt.
TEST(ArcBrowse, GoldenListingOfAllFourKinds) {
  std::string dir = testutil::make_temp_dir("golden");
  ASSERT_TRUE(adrgw::write_disc(dir, arcfix::adrg_golden_disc()));
  std::string out = browse_disc(dir, flags(1, 1, 1, 1, 0));
  EXPECT_EQ("", arctest::golden_diff("adrg", "browse_1111.txt", out));
}

TEST(ArcBrowse, FlagsCountOnlyWhenExactlyOne) {
  std::string dir = testutil::make_temp_dir("flags");
  ASSERT_TRUE(adrgw::write_disc(dir, arcfix::adrg_golden_disc()));
  // The fifth flag ("all") chooses every listing; a 2 selects nothing.
  const std::string all = browse_disc(dir, flags(0, 0, 0, 0, 1));
  EXPECT_NE("", all);
  EXPECT_EQ(browse_disc(dir, flags(1, 1, 1, 1, 0)), all);
  EXPECT_EQ("", browse_disc(dir, flags(2, 2, 2, 2, 2)));
  // Only the second flag is exactly 1, so only the GEN listing appears: it must start the output
  // at offset 0, and no TRANSMITTAL text may follow.
  std::string gen_only = browse_disc(dir, flags(2, 1, 0, 0, 0));
  EXPECT_EQ(0u, gen_only.find("Comment Header GENERAL INFORMATION FILE #1 -- .GEN\n"));
  EXPECT_EQ(std::string::npos, gen_only.find("TRANSMITTAL"));
  // Sources alone: the headers they need are read silently, one listing per
  // data set, numbered from 1 in each.
  std::string sou = browse_disc(dir, flags(0, 0, 1, 0, 0));
  EXPECT_EQ(0u, sou.find("Comment Header SOURCE INFORMATION FILE NUMBER 1 -- .SOU\n"));
  // The search for a second "NUMBER 1" header starts after the first listing ends, so finding one
  // proves the numbering restarts in the second data set.
  size_t second = sou.find("END OF SOURCE INFORMATION FILE NUMBER 1 -- .SOU\n");
  ASSERT_NE(std::string::npos, second);
  EXPECT_NE(std::string::npos,
            sou.find("Comment Header SOURCE INFORMATION FILE NUMBER 1 -- .SOU\n", second));
  EXPECT_NE(std::string::npos, sou.find("SOURCE INFORMATION FILE NUMBER 2 -- .SOU"));
  EXPECT_EQ(std::string::npos, sou.find("GENERAL"));
}

TEST(ArcBrowse, ExtentsFormHasOneLinePerDataSet) {
  std::string dir = testutil::make_temp_dir("ext");
  adrgw::Disc disc = arcfix::disc_of(2);
  disc.sets[1].images.clear();  // no image record: its scale is printed as 0
  ASSERT_TRUE(adrgw::write_disc(dir, disc));
  // These settings are global and stay set after this test; browse_ext gives the one-line extents
  // form.
  settings.browse_ext = 1;
  settings.nowrap = 1;
  std::string out = browse_disc(dir, flags(0, 1, 0, 0, 0));
  // Each line is the kind, the scale (50000000 for the set with an image, 0 for the one without),
  // the directory and four extents; the two sets share 10 to 15 and split 0 to 12 at 6.
  EXPECT_EQ("ADRG 50000000 " + dir + " 10.000000 15.000000 0.000000 6.000000\n" + "ADRG 0 " + dir +
                " 10.000000 15.000000 6.000000 12.000000\n",
            out);
}

// With an empty -cd list and a fresh working directory, the browse ends with the cancel message,
// and the directory it started in must still be current afterwards.
TEST(ArcBrowse, NoLocationLeftCancels) {
  std::string start = testutil::make_temp_dir("start");
  ASSERT_EQ(0, ::chdir(start.c_str()));
  arctest::set_cd_list({});
  browse_select all = flags(1, 1, 1, 1, 0);
  std::string out = arctest::capture_stdout([&] { adrg_browse(&all); });
  EXPECT_EQ(
      "\nNo more input names\n\nNo disc folder was given with -cd (-cd names the folder or file "
      "that holds the product).\n\nADRG Browse Cancelled\n",
      out);
  EXPECT_EQ(start, cwd());
}

// A damaged or hostile header file: the read fails with a message (or, for
// values the records can hold, lists them whole), never a crash.
struct Corrupt {
  // Each case writes a one-set disc changed by damage, calls read on it, and expects that return
  // value and that text in the output.
  const char* name;
  std::function<void(adrgw::Disc&)> damage;
  int (*read)(adrg_set*);
  int result;
  const char* message;
};

// Plain wrappers so each reader fits the function-pointer field of Corrupt.
int read_thf(adrg_set* s) { return adrg_read_thf(s); }
int read_gen(adrg_set* s) { return adrg_read_gen(s); }
int read_qal(adrg_set* s) { return adrg_read_qal(s); }

TEST(ArcBrowse, CorruptHeadersFailWithAMessage) {
  const std::string long_qle(255, 'Q');
  const Corrupt cases[] = {
      {"nfl 0 with a map",
       [](adrgw::Disc& d) {
         d.sets[0].images[0].tim = true;
         d.sets[0].images[0].nfl_override = 0;
       },
       read_gen, 0, "holds a tile index map of 0 by 1 tiles"},
      {"map with blanks",
       [](adrgw::Disc& d) {
         d.sets[0].images[0].tile_cols = 2;
         d.sets[0].images[0].tile_rows = 1;
         d.sets[0].images[0].north = 15;
         d.sets[0].images[0].tim = true;
         d.sets[0].images[0].tim_blanks = true;
       },
       read_gen, 0, "the tile index map could not be read"},
      {"truncated gen", [](adrgw::Disc& d) { d.sets[0].truncate_gen = 500; }, read_gen, 0,
       "Error on isoOpen  of GEN file."},
      {"gen cut in record 3", [](adrgw::Disc& d) { d.sets[0].truncate_gen = 1200; }, read_gen, 0,
       "record 3 holds no GEN field"},
      {"no data-set count", [](adrgw::Disc& d) { d.omit_nof = true; }, read_thf, 0,
       "holds no data-set count (VDR->NOF)"},
      {"fewer FDR than NOF",
       [](adrgw::Disc& d) {
         // A second set is added but fdr_written = 1 writes only one description, so the THF's
         // count of 2 has no FDR number 2.
         d.sets.push_back(d.sets[0]);
         d.sets[1].name = "DSETBA01";
         d.fdr_written = 1;
       },
       read_thf, 0, "holds no data set description (FDR) number 2"},
      {"accuracy regions without points", [](adrgw::Disc& d) { d.sets[0].qal_rci_empty = true; },
       read_qal, 1, ""},
      {"nsh 0", [](adrgw::Disc& d) { d.sets[0].nsh = 0; }, read_qal, 0,
       "lists 0 horizontal and 1 vertical accuracy records"},
      {"nsh larger than the records", [](adrgw::Disc& d) { d.sets[0].nsh_written = 2; }, read_qal,
       0, "accuracy record 4 has no readable RCI field"},
  };
  // Every case gets a fresh disc and directory from enter_disc, so one case's damage cannot reach
  // the next.
  for (const Corrupt& c : cases) {
    SCOPED_TRACE(c.name);
    adrgw::Disc disc = arcfix::disc_of(1);
    c.damage(disc);
    const std::string dir = enter_disc(disc, "corrupt");
    Held<adrg_set> h;
    std::string out = arctest::capture_stdout([&] {
      EXPECT_EQ(c.result, c.read(h.set));
      // Listing what was read (or refusing to) must not fail either.
      for (TEXT_LIST* list : {adrg_list_thf(h.set), adrg_list_gen(h.set), adrg_list_qal(h.set)})
        if (list) text_list_free(list);
    });
    // The succeeding case's message is "", which find locates at 0, so only its return value of 1
    // is really checked.
    EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    // Every path closes its file, leaves the product directory current and
    // disposes of the directory stack.
    EXPECT_EQ(nullptr, h->cdf_list);
    EXPECT_EQ(dir, arcfix::cwd());
    EXPECT_EQ(nullptr, dir_tree_first);
  }
  // A 255-character quality text is kept and listed whole.
  adrgw::Disc disc = arcfix::disc_of(1);
  disc.sets[0].qle = long_qle;
  disc.thf_qle = long_qle;
  enter_disc(disc, "longqle");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_qal(h.set));
  // The full 255 characters must survive in both the QAL record and the THF record.
  EXPECT_EQ(long_qle, h->qal->r1->tag_qsr.QLE);
  EXPECT_EQ(long_qle, h->thf.r2.QLE);
  for (TEXT_LIST* list : {adrg_list_qal(h.set), adrg_list_thf(h.set)}) {
    ASSERT_NE(nullptr, list);
    bool found = false;
    // The cursor is put back at the root before list_next walks the lines; the label is padded to
    // 15 columns before the text.
    list->list->now = list->list->root;
    while (const char* line = static_cast<const char*>(list_next(list->list)))
      found |= std::string(line) == "QSR->QLE       " + long_qle;
    EXPECT_TRUE(found);
    text_list_free(list);
  }
}

}  // namespace
