// Disc coverage structure: rectangles, zone images, overview, sources with
// legend images, lookups and pick lists.
#include <cstring>
#include <string>

#include "core/settings.h"
#include "support/arc_fixture.h"

using arcfix::enter_disc;
using arcfix::Held;

namespace {

// Answers every pick list of the test with `answer` (as "-aDR" would).
void answer_lists(const char* answer) {
  // The string is static so the pointer stored in settings.list_answer still points at live text
  // after this returns; each call overwrites the same string, so only the latest answer is held.
  static std::string kept;
  kept = answer;
  // The pointer is taken after the assignment, because assigning to the string may move its
  // buffer.
  settings.list_answer = &kept[0];
  settings.list_answer_given = 1;
}

// Follows the next chain of images and returns 0 for a null head.
int count_images(const AD_IMG* img) {
  int n = 0;
  for (; img; img = img->next) ++n;
  return n;
}

// Three rectangles, where the second is widened to the east and given a zone 1 image and a zone 2
// image that has a tile index map.
TEST(ArcCoverage, RectanglesInTransmittalOrderWithTheirImages) {
  adrgw::Disc disc = arcfix::disc_of(3);
  adrgw::DataSet& second = disc.sets[1];
  // The loop below expects each rectangle n to start at 6n degrees west; for n 1 the west edge is
  // 6, so east 26 makes it 20 degrees wide, while the others are 6 wide.
  second.south = 28;
  second.north = 36;
  second.east = 26;
  adrgw::Image z1, z2;
  z1.zone = 1;
  z2.zone = 2;
  z2.tim = true;
  second.images = {z1, z2};
  disc.test_patch_tif_y = true;  // announces a map (of 0 rows) that is never read
  enter_disc(disc, "cover");
  Held<adrg_set> h;
  // The headers, with sources required, must be read before adrg_build_cdrom can turn them into
  // the CDROM tree.
  ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED));
  CDROM* cd = adrg_build_cdrom(nullptr, h.set);
  ASSERT_NE(nullptr, cd);
  EXPECT_EQ(3, cd->dr_count);
  // Only the first eight characters of the disc name are compared.
  EXPECT_EQ(0, std::strncmp(cd->name, "ADRGTEST", 8));
  const char* names[] = {"DSETAA01", "DSETBA01", "DSETCA01"};
  int n = 0;
  // Rectangles are numbered from 1 in transmittal order; ASSERT_LT stops the walk if the chain is
  // longer than three.
  for (const AD_DR* dr = cd->drs; dr; dr = dr->next, ++n) {
    ASSERT_LT(n, 3);
    EXPECT_EQ(n + 1, dr->number);
    EXPECT_STREQ(names[n], dr->name);
    EXPECT_DOUBLE_EQ(6.0 * n, dr->west);
    // For n 0 the edges are 0 and 6, for n 1 they are 6 and 26, and for n 2 they are 12 and 18.
    EXPECT_DOUBLE_EQ(6.0 * n + (n == 1 ? 20 : 6), dr->east);
    EXPECT_EQ(1, dr->source_count);
    ASSERT_NE(nullptr, dr->overview);
    // The overview of these non-polar rectangles has zone 0 and scale 0; the polar test below
    // shows a different zone.
    EXPECT_EQ(0, dr->overview->zone);
    EXPECT_EQ(0, dr->overview->scale);
  }
  EXPECT_EQ(3, n);

  const AD_DR* dr2 = cd->drs->next;
  EXPECT_EQ(2, dr2->image_count);
  ASSERT_EQ(2, count_images(dr2->images));
  const AD_IMG* a = dr2->images;
  const AD_IMG* b = a->next;
  // Layout that the writer expects for set index 1, image index 1, both zero-based, which is the
  // zone 2 image.
  adrgw::Layout l2 = adrgw::image_layout(disc, 1, 1);
  EXPECT_EQ(1, a->zone);
  EXPECT_EQ(2, b->zone);
  EXPECT_EQ(50000000, b->scale);
  EXPECT_EQ(l2.arv, b->arv);
  EXPECT_EQ(l2.brv, b->brv);
  EXPECT_NEAR(l2.origin_lat, b->origin_lat, 1e-9);
  EXPECT_NEAR(l2.origin_lon, b->origin_lon, 1e-9);
  EXPECT_EQ(l2.tile_cols, b->tile_cols);
  EXPECT_STREQ("DSETBA02.IMG", b->name);
  // The tile index map is copied for the TIF "Y" image only.
  EXPECT_EQ(nullptr, a->tim);
  ASSERT_NE(nullptr, b->tim);
  // The map holds 1-based tile numbers in row order, so the last cell of the first row holds
  // tile_cols.
  EXPECT_EQ(1, b->tim[0]);
  EXPECT_EQ(b->tile_cols, b->tim[b->tile_cols - 1]);

  AD_IMG* found = nullptr;
  // The arguments are rectangle number, zone, source number and legend code; the call returns the
  // image's spec and sets found to its node.
  EXPECT_EQ(&b->spec, adrg_find_image(cd, 2, 2, 0, "EL", &found));
  EXPECT_EQ(b, found);
  // Zone 0 selects the rectangle's overview image.
  EXPECT_EQ(&dr2->overview->spec, adrg_find_image(cd, 2, 0, 0, "EL", &found));
  EXPECT_STREQ("DSETBA01.ovr", found->name);
  // Rectangle 0 selects the disc's test patch; the map that its header announces is not kept, so
  // tim is null and tile_rows is 0.
  EXPECT_EQ(&cd->test_patch->spec, adrg_find_image(cd, 0, 0, 0, "EL", &found));
  EXPECT_EQ(nullptr, found->tim);
  EXPECT_EQ(0, found->tile_rows);
  EXPECT_STREQ("TESTPA01.CPH", found->name);

  std::string out = arctest::capture_stdout([&] {
    // Rectangle 4 and zone 5 do not exist, so each lookup prints the AD_IMG message; source 3 of
    // rectangle 1 is missing, so that lookup prints the AD_SRC message. Each failed lookup returns
    // null.
    EXPECT_EQ(nullptr, adrg_find_image(cd, 4, 1, 0, "EL", &found));
    EXPECT_EQ(nullptr, adrg_find_image(cd, 1, 5, 0, "EL", &found));
    EXPECT_EQ(nullptr, adrg_find_image(cd, 1, 0, 3, "EL", &found));
  });
  EXPECT_EQ(
      "\nFailed to locate AD_IMG Data structure requested\n"
      "\nFailed to locate AD_IMG Data structure requested\n"
      "\nFailed to locate AD_SRC Data structure requested\n",
      out);
  // A failed lookup also leaves found null.
  EXPECT_EQ(nullptr, found);

  // The answer is the text of the second row, and adrg_select_dr returns that rectangle's number.
  answer_lists("DR #2 28 to 36");
  EXPECT_EQ(2, adrg_select_dr(cd));
  // cdrom_free returns null, which lets a caller clear its pointer in the same statement.
  EXPECT_EQ(nullptr, cdrom_free(cd));
}

TEST(ArcCoverage, RectangleRowsRoundHalvesAwayFromZero) {
  // The rows give whole degrees; a half rounds away from zero, so the
  // answer that picks a row reads the same on every platform.
  adrgw::Disc disc = arcfix::disc_of(2);
  // Worked halves: west -2.5 becomes -3, south 10.5 becomes 11 and north 15.5 becomes 16, which
  // gives the two rows answered below.
  disc.sets[0].west = -2.5;
  disc.sets[1].south = 10.5;
  disc.sets[1].north = 15.5;
  enter_disc(disc, "halves");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED));
  CDROM* cd = adrg_build_cdrom(nullptr, h.set);
  ASSERT_NE(nullptr, cd);
  answer_lists("DR #1 10 to 15 and -3 to 6");
  EXPECT_EQ(1, adrg_select_dr(cd));
  answer_lists("DR #2 11 to 16 and 6 to 12");
  EXPECT_EQ(2, adrg_select_dr(cd));
  cdrom_free(cd);
}

// Each rectangle gets one source whose legends are XY and then EL.
TEST(ArcCoverage, LegendsAreFoundByCodeAndPickedPerRectangle) {
  adrgw::Disc disc = arcfix::disc_of(2);
  adrgw::Legend el, xy;
  xy.code = "XY";
  for (adrgw::DataSet& ds : disc.sets) {
    adrgw::Source s;
    s.legends = {xy, el};
    ds.sources = {s};
  }
  disc.upper_case = true;
  enter_disc(disc, "legend");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED));
  CDROM* cd = adrg_build_cdrom(nullptr, h.set);
  ASSERT_NE(nullptr, cd);
  const AD_SRC* src = cd->drs->next->sources;
  ASSERT_NE(nullptr, src);
  EXPECT_EQ(1, src->number);
  // The source polygon read for the second rectangle has four vertices, and the first one starts
  // at its west edge of 6.
  EXPECT_EQ(4, src->vertex_count);
  EXPECT_DOUBLE_EQ(6.0, src->polygon[0].lon);
  ASSERT_EQ(2, count_images(src->images));
  // Legend images keep the order in which they were written: XY first, then EL.
  EXPECT_STREQ("EL", src->images->next->code);
  // A legend image carries arv 1 and origin latitude 0, not a geographic layout.
  EXPECT_EQ(1, src->images->arv);
  EXPECT_EQ(0.0, src->images->origin_lat);

  AD_IMG* found = nullptr;
  // Zone 0 with source 1 and code EL selects that legend; EL is the second legend, so its file
  // ends in L02.
  ASSERT_NE(nullptr, adrg_find_image(cd, 2, 0, 1, "EL", &found));
  EXPECT_STREQ("DSETBAEL.L02", found->name);

  // Rows: DSETAA01/DSETAA01/DSETAAXY.L01, .../DSETAAEL.L02, then the same
  // for the second rectangle; its first legend is row 2.
  answer_lists("DSETBA01/DSETBA01/DSETBAXY");
  // The code buffer holds the two-letter code plus a terminator; adrg_select_legend fills all
  // three outputs and returns 1.
  int16_t dr = 0, source = 0;
  char code[3] = {0};
  ASSERT_EQ(1, adrg_select_legend(cd, &dr, &source, code));
  EXPECT_EQ(2, dr);
  EXPECT_EQ(1, source);
  EXPECT_STREQ("XY", code);
  cdrom_free(cd);
}

TEST(ArcCoverage, DataSetWithoutImageRecords) {
  // ADRG keeps one empty image node; ADRI leaves the rectangle out and the
  // numbers of the others keep their positions.
  for (adrgw::Product product : {adrgw::Product::ADRG, adrgw::Product::ADRI}) {
    adrgw::Disc disc = arcfix::disc_of(3, product);
    // Leaves the set with no image records at all.
    disc.sets[1].images.clear();
    enter_disc(disc, "noimages");
    if (product == adrgw::Product::ADRG) {
      Held<adrg_set> h;
      ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED));
      CDROM* cd = adrg_build_cdrom(nullptr, h.set);
      ASSERT_NE(nullptr, cd);
      const AD_DR* dr2 = cd->drs->next;
      // An image_count of 0 still comes with one placeholder node that has zone 0 and an empty
      // spec name, so callers walking images never meet a null head for ADRG.
      EXPECT_EQ(0, dr2->image_count);
      ASSERT_EQ(1, count_images(dr2->images));
      EXPECT_EQ(0, dr2->images->zone);
      EXPECT_STREQ("", dr2->images->spec.name);
      cdrom_free(cd);
    } else {
      Held<adri_set> h;
      ASSERT_EQ(1, adri_read_headers(h.set));
      CDROM* cd = adri_build_cdrom(nullptr, h.set);
      ASSERT_NE(nullptr, cd);
      // Only rectangles 1 and 3 remain, and the second node keeps the number 3.
      EXPECT_EQ(2, cd->dr_count);
      EXPECT_EQ(1, cd->drs->number);
      EXPECT_EQ(3, cd->drs->next->number);
      EXPECT_EQ(nullptr, cd->drs->next->next);
      // The ADRI rectangles carry no sources.
      EXPECT_EQ(nullptr, cd->drs->sources);
      answer_lists("DR #3");
      EXPECT_EQ(3, adrg_select_dr(cd));  // the rectangle's number, not its row
      cdrom_free(cd);
    }
  }
}

// A north cap and a south cap, each spanning the full 360 degrees of longitude, at scale 100000000
// and with their first images in zones 9 and 18.
TEST(ArcCoverage, PolarOverviewTakesTheZoneOfItsFirstImage) {
  adrgw::Disc disc = arcfix::disc_of(2);
  disc.scale = 100000000;
  disc.sets[0].south = 80;
  disc.sets[0].north = 90;
  disc.sets[0].west = -180;
  disc.sets[0].east = 180;
  disc.sets[0].images[0].zone = 9;
  disc.sets[1].south = -90;
  disc.sets[1].north = -80;
  disc.sets[1].west = -180;
  disc.sets[1].east = 180;
  disc.sets[1].images[0].zone = 18;
  enter_disc(disc, "polar");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED));
  CDROM* cd = adrg_build_cdrom(nullptr, h.set);
  ASSERT_NE(nullptr, cd);
  // Each overview takes the zone of its rectangle's first image, not 0.
  EXPECT_EQ(9, cd->drs->overview->zone);
  EXPECT_EQ(18, cd->drs->next->overview->zone);
  EXPECT_EQ(9, cd->drs->images->zone);
  // Expected layout of set index 1, image index 0, the south cap image.
  adrgw::Layout l = adrgw::image_layout(disc, 1, 0);
  EXPECT_EQ(l.arv, cd->drs->next->images->arv);
  EXPECT_EQ(l.brv, cd->drs->next->images->brv);
  EXPECT_NEAR(l.origin_lat, cd->drs->next->images->origin_lat, 1e-9);
  EXPECT_NEAR(-45.0, cd->drs->next->images->origin_lon, 1e-9);
  cdrom_free(cd);
}

}  // namespace
