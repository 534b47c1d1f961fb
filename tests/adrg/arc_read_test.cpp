// Header readers of ADRG and ADRI discs: transmittal header, general
// information, source and quality files, on discs written by the test-side
// writer.
#include <cstring>
#include <string>

#include "support/arc_fixture.h"

using arcfix::enter_disc;
using arcfix::Held;

namespace {

TEST(ArcRead, TransmittalHeaderNamesDataSetsAndTestPatch) {
  // Two data sets, with the volume named VOLUME7, so that the FDR items and URF can be checked.
  adrgw::Disc disc = arcfix::disc_of(2);
  disc.volume = "VOLUME7";
  enter_disc(disc, "thf");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_thf(h.set));
  const thf_file& t = h->thf;
  EXPECT_EQ(1, h->thf_loaded);
  // The record type and record identifier, joined, read VTH01.
  EXPECT_STREQ("VTH01", std::string(t.r1.RTY).append(t.r1.RID).c_str());
  ASSERT_EQ(2, t.r1.NOF);
  // The volume name is blank-padded to the eight characters compared here.
  EXPECT_EQ(0, std::strncmp(t.r1.URF, "VOLUME7 ", 8));
  EXPECT_STREQ("DSETAA01", t.r1.tag_fdr[0].NAM);
  EXPECT_STREQ("DSETBA01", t.r1.tag_fdr[1].NAM);
  // The FDR items form an array and are also chained through next.
  EXPECT_EQ(&t.r1.tag_fdr[1], t.r1.tag_fdr[0].next);
  // The edge fields are kept as the signed text written on the disc, not as numbers.
  EXPECT_STREQ("+0060000.00", t.r1.tag_fdr[1].SWO);
  EXPECT_STREQ("+150000.00", t.r1.tag_fdr[1].NEA);
  int items = 0;
  for (const thf_cps* c = t.r3.tag_cps; c; c = c->next) ++items;
  // The test patch description chains eighteen colour entries.
  EXPECT_EQ(18, items);
  EXPECT_EQ(255, t.r3.tag_cps[1].PIR);
  EXPECT_STREQ("Grey17 ", t.r3.tag_cps[17].PNM);
  EXPECT_EQ(1, t.r3.spr.NFL);
  EXPECT_STREQ("TESTPA01.CPH", t.patch_spec.name);  // as the record names it
  EXPECT_STREQ("transh01.thf", t.thf_spec.name);
}

TEST(ArcRead, TransmittalHeaderWithFewerTestPatchesKeepsEighteen) {
  // Eighteen entries are kept: those the file has are read, the others
  // (optional) stay empty and 0 without a message, and are listed as such.
  adrgw::Disc disc = arcfix::disc_of(1);
  // Only two CPS entries are written, and the remaining sixteen must still be present.
  disc.cps_written = 2;
  enter_disc(disc, "cps2");
  Held<adrg_set> h;
  // A short CPS list prints nothing while it is read.
  std::string out = arctest::capture_stdout([&] { ASSERT_EQ(1, adrg_read_thf(h.set)); });
  EXPECT_EQ("", out);
  const thf_cps* cps = h->thf.r3.tag_cps;
  ASSERT_NE(nullptr, cps);
  EXPECT_EQ(255, cps[1].PIB);
  EXPECT_STREQ("", cps[17].PNM);
  EXPECT_EQ(0, cps[17].PIR);
  TEXT_LIST* list = adrg_list_thf(h.set);
  ASSERT_NE(nullptr, list);
  std::string lines;
  // The cursor is set back to the root before list_next walks the lines.
  list->list->now = list->list->root;
  while (const char* line = static_cast<const char*>(list_next(list->list)))
    lines += std::string(line) + "\n";
  text_list_free(list);
  // A missing entry is listed with an empty name and zero colour values, and CPT follows the last
  // one.
  EXPECT_NE(std::string::npos, lines.find("CPS[17]->PNM   \nCPS[17]->PIR   0 \nCPS[17]->PIG   0 \n"
                                          "CPS[17]->PIB   0 \nCPT->STR       3\n"))
      << lines;
}

// A first read succeeds; a second read from a folder without the header then fails.
TEST(ArcRead, TransmittalHeaderThatDoesNotOpenLeavesTheRecords) {
  adrgw::Disc disc = arcfix::disc_of(2);
  enter_disc(disc, "thfkeep");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_thf(h.set));
  const std::string empty = testutil::make_temp_dir("nothf");
  ASSERT_EQ(0, ::chdir(empty.c_str()));
  // The failed read returns 0 and prints the isoOpen error.
  std::string out = arctest::capture_stdout([&] { EXPECT_EQ(0, adrg_read_thf(h.set)); });
  EXPECT_NE(std::string::npos, out.find("Error on isoOpen  of THF.")) << out;
  // The failed read clears the loaded flag and moves the spec's directory to the new folder, but
  // keeps the FDR and CPS records of the first read.
  EXPECT_EQ(0, h->thf_loaded);
  EXPECT_EQ(empty, std::string(h->thf.thf_spec.dir.path));
  ASSERT_EQ(2, h->thf.r1.NOF);
  ASSERT_NE(nullptr, h->thf.r1.tag_fdr);
  EXPECT_STREQ("DSETBA01", h->thf.r1.tag_fdr[1].NAM);
  EXPECT_NE(nullptr, h->thf.r3.tag_cps);
}

TEST(ArcRead, TransmittalHeaderWithoutDataSets) {
  // With NOF 0 there is no FDR array and no general information records, the listing has no
  // rectangle lines, and the CDROM has zero rectangles.
  adrgw::Disc disc = arcfix::disc_of(0);
  enter_disc(disc, "nof0");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED));
  EXPECT_EQ(0, h->thf.r1.NOF);
  EXPECT_EQ(nullptr, h->thf.r1.tag_fdr);
  EXPECT_EQ(nullptr, h->gen_records);
  TEXT_LIST* list = adrg_list_thf(h.set);
  ASSERT_NE(nullptr, list);
  list->list->now = list->list->root;
  while (const char* line = static_cast<const char*>(list_next(list->list)))
    EXPECT_EQ(nullptr, std::strstr(line, "For Distribution Rectangle Number"));
  text_list_free(list);
  CDROM* cd = adrg_build_cdrom(nullptr, h.set);
  ASSERT_NE(nullptr, cd);
  EXPECT_EQ(0, cd->dr_count);
  EXPECT_EQ(nullptr, cd->drs);
  cdrom_free(cd);
}

TEST(ArcRead, GeneralInformationKeepsImagesTileMapsAndDirectories) {
  adrgw::Disc disc = arcfix::disc_of(1);
  adrgw::DataSet& ds = disc.sets[0];
  ds.south = 28;
  ds.north = 36;
  // Zone 1 needs no tile map, and zone 2 is stored shuffled with tile (0, 1) absent.
  ds.east = 20;  // three tile columns in zone 2
  adrgw::Image z1, z2;
  z1.zone = 1;
  z2.zone = 2;
  z2.tim = true;
  z2.shuffle = true;
  z2.absent = {{0, 1}};
  z2.file = "zone2.img";  // shorter than its field: written blank-padded
  ds.images = {z1, z2};
  disc.upper_case = false;  // names on disc in lower case
  std::string dir = enter_disc(disc, "gen");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_gen(h.set));  // reads the transmittal header first
  EXPECT_EQ(1, h->thf_loaded);
  EXPECT_EQ(1, h->gen_loaded);
  const gen_file& g = *h->gen_records;
  EXPECT_EQ(2, g.gen_r1.NOZ);
  EXPECT_EQ(1, g.gen_r1.NOS);
  // On a lower-case disc, the spec names keep the set name from the header with a lower-case
  // extension, while the directory path is the folder as found on the disc.
  EXPECT_STREQ("DSETAA01.gen", g.gen_spec.name);
  EXPECT_STREQ("DSETAA01.ovr", g.ovr_spec.name);
  EXPECT_EQ(dir + "/dsetaa01", std::string(g.gen_spec.dir.path));
  // Record 2 carries no tile map here.
  EXPECT_EQ(nullptr, g.gen_r2.tag_tim);

  const gen_rec3* r3 = g.gen_r3;
  ASSERT_NE(nullptr, r3);
  ASSERT_NE(nullptr, r3->next);
  EXPECT_EQ(nullptr, r3->next->next);
  // Expected layouts for the set's two images, computed by the writer.
  adrgw::Layout l1 = adrgw::image_layout(disc, 0, 0), l2 = adrgw::image_layout(disc, 0, 1);
  EXPECT_EQ(1, r3->ZNA);
  EXPECT_EQ(l1.arv, r3->ARV);
  EXPECT_EQ(l1.brv, r3->BRV);
  EXPECT_EQ(50000000, r3->SCA);
  EXPECT_STREQ("+320000.00", r3->PSO);
  EXPECT_STREQ("dsetaa01.img", r3->img_spec.name);
  // The zone 1 image, written without a map, has a null tag_tim.
  EXPECT_EQ(nullptr, r3->tag_tim);
  const gen_rec3* z = r3->next;
  EXPECT_EQ(2, z->ZNA);
  EXPECT_EQ(l2.arv, z->ARV);
  EXPECT_EQ(l2.tile_cols, z->spr.NFC);
  EXPECT_STREQ("zone2.img", z->img_spec.name);
  ASSERT_NE(nullptr, z->tag_tim);
  // Tiles stored in reverse order, tile (0, 1) absent.
  const int cells = z->spr.NFL * z->spr.NFC;
  const int stored = cells - 1;
  EXPECT_EQ(stored, z->tag_tim->TSI[0]);
  EXPECT_EQ(0, z->tag_tim->TSI[1]);
  EXPECT_EQ(1, z->tag_tim->TSI[cells - 1]);
  EXPECT_DOUBLE_EQ(100.0, z->PSP);
}

TEST(ArcRead, SourceFilesPolygonLegendsUnitsInsetsAndMetricData) {
  adrgw::Disc disc = arcfix::disc_of(1);
  adrgw::DataSet& ds = disc.sets[0];
  adrgw::Source s1, s2;
  // Source 1 has a three-vertex polygon, two insets and a GMA unit under its own label; source 2
  // has two legends and uses the UNIGMA spelling for its unit.
  s1.polygon = {{1.5, 10.25}, {2, 14}, {5.5, 12}};
  s1.insets = 2;
  s1.gma_unit = 7;
  adrgw::Legend el, xy;
  xy.code = "XY";
  xy.tim = true;
  xy.tile_cols = 2;
  s2.legends = {el, xy};
  s2.gma_unit_label = "UNIGMA";
  s2.gma_unit = 5;
  ds.sources = {s1, s2};
  disc.upper_case = true;
  enter_disc(disc, "sou");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_sou(h.set));
  const gen_file& g = *h->gen_records;
  EXPECT_EQ(1, g.sou_read);
  // The source files form a list in file order, one per source.
  const sou_file* a = g.sou_list;
  ASSERT_NE(nullptr, a);
  const sou_file* b = a->next;
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(nullptr, b->next);
  EXPECT_STREQ("DSETAA01.sou", a->spec.name);
  EXPECT_STREQ("DSETAA02.sou", b->spec.name);
  EXPECT_EQ(2, b->number);
  EXPECT_EQ(5, b->r1.UNIgma);  // the other spelling of the unit's label

  // The vertices keep the polygon's order; the first is lon 1.5, lat 10.25.
  ASSERT_EQ(3, a->vertex_count);
  EXPECT_DOUBLE_EQ(1.5, a->vertices[0].lon);
  EXPECT_DOUBLE_EQ(10.25, a->vertices[0].lat);
  EXPECT_DOUBLE_EQ(5.5, a->vertices[2].lon);
  // The RCI field keeps the first vertex as signed text.
  EXPECT_STREQ("+0013000.00", a->r1.tag_rci->LON);
  EXPECT_EQ(7, a->r1.UNIgma);  // the unit is read under its own label
  EXPECT_DOUBLE_EQ(1.5, a->r1.GMA);
  EXPECT_EQ(50000000, a->r1.SCA);
  // Each inset item holds its own INS occurrence.
  ASSERT_NE(nullptr, a->r1.tag_ins);
  EXPECT_STREQ("IN1", a->r1.tag_ins[0].INT);
  EXPECT_STREQ("IN2", a->r1.tag_ins[1].INT);
  EXPECT_EQ(2000000, a->r1.tag_ins[1].SCA);
  // A source without legends has a null r2.
  EXPECT_EQ(nullptr, a->r2);
  EXPECT_STREQ("MSD", std::string(a->r3.RTY).c_str());
  // Every metric support parameter k is written as k + 0.25, so each slot checks its own position.
  for (int k = 0; k < SOU_PARAMS; ++k) EXPECT_DOUBLE_EQ(k + 0.25, a->r3.params[k]) << k;

  // Legends: records 2 and 3, metric support data record 4.
  ASSERT_NE(nullptr, b->r2);
  EXPECT_STREQ("DSETAAEL.L01", b->r2->spr.BAD);
  EXPECT_STREQ("DSETAAEL.L01", b->r2->spec.name);
  EXPECT_STREQ("L??", b->r2->spec.type);
  EXPECT_EQ(nullptr, b->r2->tag_tim);
  ASSERT_NE(nullptr, b->r2->next);
  ASSERT_NE(nullptr, b->r2->next->tag_tim);
  // The XY legend has a tile map, and its first cell holds tile 1.
  EXPECT_EQ(1, b->r2->next->tag_tim->TSI[0]);
  EXPECT_DOUBLE_EQ(41.25, b->r3.params[41]);
}

TEST(ArcRead, QualityRecordsFollowNshAndNsv) {
  adrgw::Disc disc = arcfix::disc_of(1);
  // NSH 2 gives two horizontal accuracy records, and NSV 1 gives one vertical record.
  disc.sets[0].nsh = 2;
  disc.sets[0].nsv = 1;
  enter_disc(disc, "qal");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_qal(h.set));
  EXPECT_EQ(1, h->qal_loaded);
  const qal_file& q = *h->qal;
  ASSERT_NE(nullptr, q.r1);
  EXPECT_STREQ("NO LIMITATIONS", q.r1->tag_qsr.QLE);
  EXPECT_EQ(2, q.r1->tag_qup.REV);
  ASSERT_NE(nullptr, q.r2);
  ASSERT_NE(nullptr, q.r2->next);
  EXPECT_EQ(nullptr, q.r2->next->next);
  // The second ASH record holds 51, and the ASV record below holds 30.
  EXPECT_EQ(51, q.r2->next->tag_ash.value[0]);
  ASSERT_NE(nullptr, q.r3);
  EXPECT_EQ(nullptr, q.r3->next);
  EXPECT_EQ(30, q.r3->tag_asv.value[0]);
  int points = 0;
  for (const arc_rci* p = q.r3->tag_rci; p; p = p->next) ++points;
  // The vertical record chains four RCI points.
  EXPECT_EQ(4, points);
  EXPECT_STREQ("+100000.00", q.r2->tag_rci->LAT);
}

TEST(ArcRead, RereadsReplaceEarlierDataAndReleaseEmptiesTheSet) {
  // A second disc read into the same set (as a multi-disc import does)
  // replaces the first disc's data without leaking it (checked by the
  // sanitizer build) and takes the new current directory as home.
  adrgw::Disc first = arcfix::disc_of(2), second = arcfix::disc_of(1);
  // The second disc has a different set name and volume, so leftovers from the first disc would
  // show.
  second.sets[0].name = "OTHERS01";
  second.volume = "SECOND";
  enter_disc(first, "disc1");
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED));
  ASSERT_EQ(1, adrg_read_qal(h.set));
  const std::string dir2 = enter_disc(second, "disc2");
  ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED));
  ASSERT_EQ(1, adrg_read_qal(h.set));
  // The home spec and the transmittal header spec both follow the second disc's directory.
  EXPECT_EQ(dir2, std::string(h->home_spec.dir.path));
  EXPECT_EQ(dir2, std::string(h->thf.thf_spec.dir.path));
  ASSERT_EQ(1, h->thf.r1.NOF);
  EXPECT_STREQ("OTHERS01", h->thf.r1.tag_fdr->NAM);
  // The second disc has a single GEN record; the first disc's two records are gone.
  EXPECT_EQ(nullptr, h->gen_records->next);
  // Release clears all three loaded flags and nulls the record pointers, leaving the set empty for
  // reuse.
  adrg_release_headers(h.set);
  EXPECT_EQ(0, h->thf_loaded);
  EXPECT_EQ(0, h->gen_loaded);
  EXPECT_EQ(0, h->qal_loaded);
  EXPECT_EQ(nullptr, h->gen_records);
  EXPECT_EQ(nullptr, h->qal);
  EXPECT_EQ(nullptr, h->thf.r1.tag_fdr);
}

// A source file that is not on the disc is one note; only an import that
// needs the sources (legends) fails.
TEST(ArcRead, MissingSourceFileFailsLegendsOnly) {
  adrgw::Disc disc = arcfix::disc_of(1);
  disc.sets[0].write_sources = false;
  enter_disc(disc, "nosou");
  const std::string note =
      "\nNo source file DSETAA01.sou: data set DSETAA01 has no source information\n";
  {
    Held<adrg_set> h;
    // With sources required, the note is followed by the SOU read error and the read returns 0.
    std::string out =
        arctest::capture_stdout([&] { EXPECT_EQ(0, adrg_read_headers(h.set, ARC_SOU_REQUIRED)); });
    EXPECT_EQ(note + "\nError on read of SOU\n", out);
  }
  Held<adrg_set> h;
  std::string out =
      arctest::capture_stdout([&] { EXPECT_EQ(1, adrg_read_headers(h.set, ARC_SOU_OPTIONAL)); });
  EXPECT_EQ(note, out);
  // The rectangle then has no sources, but its images are still built.
  EXPECT_EQ(nullptr, h->gen_records->sou_list);
  CDROM* cd = adrg_build_cdrom(nullptr, h.set);
  ASSERT_NE(nullptr, cd);
  EXPECT_EQ(nullptr, cd->drs->sources);
  EXPECT_NE(nullptr, cd->drs->images);
  cdrom_free(cd);
}

}  // namespace
