// DGIWG header readers on writer-made discs: what GDAL reads of the same
// products, the product types with their names and places, images, sources
// and quality records, release, and the coverage tree.
#include <array>
#include <cmath>
#include <functional>
#include <sstream>

#include "dg_fixture.h"
#include "support/gdal_oracle.h"

namespace {

using dgfix::nth;
using dgiwgw::Product;

// What GDAL's SRP driver reports of one image ("SRP:GEN,IMG").
struct GdalView {
  // Set only when both the size and block lines parse; a missing geotransform, metadata or colour
  // table leaves its fields at their defaults without clearing ok.
  bool ok = false;
  // Starts as "-" when gdal_view runs GDAL, so an image without SRP_NAM compares as "-" and not as
  // an empty string.
  std::string nam;
  int zna = 0, sca = 0;
  int width = 0, height = 0, block_x = 0, block_y = 0;
  // GDAL's order: gt[0] and gt[3] are the west and north edges, gt[1] the pixel width and gt[5]
  // the pixel height, negative when rows run southwards.
  double gt[6] = {};
  // Entries in index order, so colours[k] is the entry GDAL gives index k.
  std::vector<std::array<int, 3>> colours;
};

// Parses the oracle's output one line at a time, each line a key word and its values; a nonzero
// exit or an "error" line returns the view with ok still false.
GdalView gdal_view(const std::string& gen, const std::string& img) {
  GdalView v;
  std::string out;
  if (gdal_oracle::run({"info", "SRP:" + gen + "," + img}, &out) != 0) return v;
  std::istringstream lines(out);
  std::string line;
  bool size = false, block = false;
  v.nam = "-";
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    // Returns at once, whatever earlier lines filled in.
    if (key == "error") return v;
    if (key == "size") {
      // The stream's state after both extractions tells whether both numbers were read; a line
      // with one number leaves size false.
      size = static_cast<bool>(in >> v.width >> v.height);
    } else if (key == "block") {
      block = static_cast<bool>(in >> v.block_x >> v.block_y);
    } else if (key == "geotransform") {
      // Terms the line does not supply stay at zero.
      for (double& g : v.gt) in >> g;
    } else if (key == "metadata") {
      std::string name;
      in >> name;
      // Only these three metadata names are kept; every other name is skipped.
      if (name == "SRP_NAM") in >> v.nam;
      if (name == "SRP_ZNA") in >> v.zna;
      if (name == "SRP_SCA") in >> v.sca;
    } else if (key == "colours") {
      // Whole triples are read until the line runs out; a trailing partial triple is dropped.
      std::array<int, 3> c{};
      while (in >> c[0] >> c[1] >> c[2]) v.colours.push_back(c);
    }
  }
  // Only size and block decide success.
  v.ok = size && block;
  return v;
}

// The file a FILE_SPEC names, as it is spelt on disc.
std::string path_of(const FILE_SPEC& spec) {
  char found[1024];
  // The spec's directory and name are joined with a slash; the EXPECT records a failed resolve but
  // does not stop the test.
  EXPECT_EQ(
      1, path_resolve((std::string(spec.dir.path) + "/" + spec.name).c_str(), found, sizeof found));
  return found;
}

// Each case shapes a fresh sample disc, has the library read it, then asks GDAL about the same GEN
// and IMG files and compares the two readings of the first image record.
TEST(DgiwgRead, HeadersGiveTheValuesGdalReports) {
  const struct {
    const char* name;
    std::function<void(dgiwgw::Disc&)> shape;
    Product product;
  } cases[] = {
      {"ASRP", [](dgiwgw::Disc&) {}, Product::ASRP},
      {"ASRP with CDV dates", [](dgiwgw::Disc& d) { d.cdv = true; }, Product::ASRP},
      {"ASRP polar",
       [](dgiwgw::Disc& d) {
         // Zone 9 sends this case into the polar branch of the checks below, which covers zones 9
         // and 18.
         d.sets[0].images[0].zone = 9;
         d.sets[0].images[0].tile_rows = d.sets[0].images[0].tile_cols = 3;
       },
       Product::ASRP},
      {"ASRP south, coded tiles with a map",
       [](dgiwgw::Disc& d) {
         dgiwgw::Image& img = d.sets[0].images[0];
         img.zone = 12;
         img.north = -33;
         img.pcb = 8;
         img.tim = img.shuffle = true;
         img.absent = {{1, 1}};
       },
       Product::ASRP},
      {"USRP", [](dgiwgw::Disc&) {}, Product::USRP},
      {"USRP south, raw tiles with a map",
       [](dgiwgw::Disc& d) {
         dgiwgw::Image& img = d.sets[0].images[0];
         img.zone = -33;
         img.north = 6200000;
         img.tile_rows = 3;
         img.tim = img.shuffle = true;
       },
       Product::USRP},
  };
  // The case table is built first, but no disc is written when gdalinfo is absent.
  if (!testutil::have_tool("gdalinfo")) GTEST_SKIP() << "GDAL is not installed";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh disc for each case, so one case's shaping never carries into the next.
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    c.shape(disc);
    dgfix::enter_disc(disc, "gdal");
    dgfix::Held held(dgiwgw::thf_name(disc));
    std::string messages;
    // read_all returns 1 on success; what the readers print is collected in messages and shown
    // only when this fails.
    ASSERT_EQ(1, dgfix::read_all(held, &messages)) << messages;
    const dgiwg::gen_file& gen = *held->gen;
    const dgiwg::gen_r2& img = *gen.r2;
    const dgiwg::qal_r1& qal = *held->qal->r1;
    // Paths are resolved as spelt on disc, so GDAL finds the files on discs written in lower case
    // too.
    GdalView g = gdal_view(path_of(gen.gen_spec), path_of(img.img_spec));
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.nam, img.NAM);
    EXPECT_EQ(g.zna, img.ZNA);
    EXPECT_EQ(g.sca, img.SCA);
    // Width is tiles across times pixels per tile: 3 tiles of 128 pixels give 384.
    EXPECT_EQ(g.width, img.spr.NFC * img.spr.PNC);
    EXPECT_EQ(g.height, img.spr.NFL * img.spr.PNL);
    EXPECT_EQ(g.block_x, img.spr.PNC);
    EXPECT_EQ(g.block_y, img.spr.PNL);
    // USRP origin and steps are compared directly, with the row step negated to match GDAL's
    // north-up sign.
    if (c.product == Product::USRP) {
      EXPECT_DOUBLE_EQ(g.gt[0], img.LSO);
      EXPECT_DOUBLE_EQ(g.gt[3], img.PSO);
      EXPECT_DOUBLE_EQ(g.gt[1], img.LOD);
      EXPECT_DOUBLE_EQ(g.gt[5], -img.LAD);
    } else if (img.ZNA == 9 || img.ZNA == 18) {
      // The polar zones: an azimuthal grid in metres of the same pixel count.
      EXPECT_NEAR(g.gt[1], 40075016.68558 / img.ARV, 1e-6);
      // Only the x step is checked above; this keeps the y step equal to it.
      EXPECT_EQ(img.ARV, img.BRV);
    } else {
      EXPECT_NEAR(g.gt[0], img.LSO, 1e-9);
      EXPECT_NEAR(g.gt[3], img.PSO, 1e-9);
      // ARV pixels span 360 degrees, so ARV 36000 gives 0.01 degree per pixel.
      EXPECT_NEAR(g.gt[1], 360.0 / img.ARV, 1e-15);
      EXPECT_NEAR(g.gt[5], -360.0 / img.BRV, 1e-15);
    }
    // GDAL's colour table holds each colour at its code.
    ASSERT_EQ(dgiwgw::kColours, qal.color_count);
    // Colours form a list ending in null.
    for (const dgiwg::qal_color* col = qal.colors; col; col = col->next) {
      // Guards the index before g.colours is read at CCD.
      ASSERT_LT(col->CCD, static_cast<int>(g.colours.size()));
      EXPECT_EQ((std::array<int, 3>{col->NSR, col->NSG, col->NSB}), g.colours[col->CCD]);
    }
  }
}

// The product type decides the data set names and where their files lie;
// an ASRP disc laid out otherwise is read with a note that says how.
TEST(DgiwgRead, ProductTypesNamesAndPlaces) {
  // One flag switches both lower case and version suffixes, so a lower-case layout always has
  // versions too.
  auto layout = [](dgiwgw::AsrpLayout l, bool lower = false) {
    return [l, lower](dgiwgw::Disc& d) {
      d.layout = l;
      d.upper_case = !lower;
      d.version_suffix = lower;
    };
  };
  const struct {
    const char* name;
    std::function<void(dgiwgw::Disc&)> shape;
    Product product;
    int type;
    const char* nam;      // the data set name the readers use
    const char* gen_dir;  // the GEN file's directory below the disc
    const char* stem;     // the GEN and QAL file names' stem
    const char* image;    // the image file name
    const char* note;     // what the readers print
  } cases[] = {
      {"ASRP", [](dgiwgw::Disc&) {}, Product::ASRP, 1, "ABCDEF01", "/ABCDEF0101", "ABCDEF0101",
       "ABCDEF01.IMG", ""},
      {"ASRP lower case with versions", layout(dgiwgw::AsrpLayout::Standard, true), Product::ASRP,
       1, "ABCDEF01", "/abcdef0101", "ABCDEF0101", "abcdef01.img", ""},
      {"ASRP in the name's directory", layout(dgiwgw::AsrpLayout::NameDir), Product::ASRP, 1,
       "ABCDEF01", "/ABCDEF", "ABCDEF01", "ABCDEF01.IMG",
       "\nASRP data set ABCDEF01 is read from ABCDEF/ABCDEF01.gen, not from "
       "ABCDEF0101/ABCDEF0101.gen\n"},
      {"ASRP in the stem's directory, lower case", layout(dgiwgw::AsrpLayout::StemDir, true),
       Product::ASRP, 1, "ABCDEF01", "/abcdef01", "ABCDEF01", "abcdef01.img",
       "\nASRP data set ABCDEF01 is read from ABCDEF01/ABCDEF01.gen, not from "
       "ABCDEF0101/ABCDEF0101.gen\n"},
      {"ASRP CDV", [](dgiwgw::Disc& d) { d.cdv = true; }, Product::ASRP, 2, "ABCDEF",
       "/ASRP/ABCDEF", "ABCDEF01", "ABCDEF01.IMG", ""},
      {"USRP", [](dgiwgw::Disc&) {}, Product::USRP, 3, "ABCDEF", "/ABCDEF", "ABCDEF01",
       "ABCDEF01.IMG", ""},
      {"SRG", [](dgiwgw::Disc&) {}, Product::SRG, 4, "SRGTST01", "", "SRGTST01", "SRGTST01.IMG",
       ""},
      {"SRG name longer than the stem",
       [](dgiwgw::Disc& d) {
         // The expected name takes the THF stem "SRG1" and the rest of "ABCDEFG" from its fifth
         // letter: SRG1EFG.
         d.thf = "SRG1.THF";
         d.sets[0].name = "ABCDEFG";
       },
       Product::SRG, 4, "SRG1EFG", "", "SRG1EFG", "SRG1EFG.IMG", ""},
      {"lower case with versions",
       [](dgiwgw::Disc& d) {
         d.upper_case = false;
         d.version_suffix = true;
       },
       Product::USRP, 3, "ABCDEF", "/abcdef", "ABCDEF01", "abcdef01.img", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    c.shape(disc);
    // The returned directory is the base for the expected paths below.
    const std::string dir = dgfix::enter_disc(disc, "types");
    dgfix::Held held(dgiwgw::thf_name(disc));
    std::string messages;
    ASSERT_EQ(1, dgfix::read_all(held, &messages)) << messages;
    // Compared exactly: standard layouts must print nothing at all.
    EXPECT_EQ(c.note, messages);
    EXPECT_EQ(c.type, held->thf.product_type);
    EXPECT_STREQ(c.nam, held->thf.r1.tag_fdr->NAM);
    // GEN, QAL and SOU files share one directory; an empty gen_dir puts them in the disc's own
    // directory.
    EXPECT_EQ(dir + c.gen_dir, held->gen->gen_spec.dir.path);
    EXPECT_EQ(std::string(c.stem) + ".gen", held->gen->gen_spec.name);
    EXPECT_EQ(dir + c.gen_dir, held->qal->qal_spec.dir.path);
    EXPECT_EQ(std::string(c.stem) + ".qal", held->qal->qal_spec.name);
    EXPECT_EQ(dir + c.gen_dir, held->gen->sou->sou_spec.dir.path);
    EXPECT_STREQ(c.image, held->gen->r2->img_spec.name);
    // Reading must leave the working directory at the disc directory.
    EXPECT_EQ(dir, dgfix::cwd());
  }
}

// Each image takes its own record, wherever the data set description stands.
TEST(DgiwgRead, EveryImageTakesItsOwnRecord) {
  // The second image must be read the same way whether the DSS record comes before the images or
  // after them.
  for (bool dss_first : {false, true}) {
    SCOPED_TRACE(dss_first ? "DSS first" : "DSS last");
    dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
    disc.dss_first = dss_first;
    // Copied from the first image, so only the fields set below differ.
    dgiwgw::Image second = disc.sets[0].images[0];
    second.zone = 3;
    second.north = 50;
    second.tile_rows = 1;
    second.tile_cols = 3;
    second.tim = true;
    second.absent = {{0, 1}};
    second.file = "ABCDEF03.IMG";
    disc.sets[0].images.push_back(second);
    dgfix::enter_disc(disc, "images");
    dgfix::Held held(dgiwgw::thf_name(disc));
    ASSERT_EQ(1, dgfix::read_all(held));
    const dgiwg::gen_file& gen = *held->gen;
    // NOZ counts the image records: the sample's one plus the added one.
    ASSERT_EQ(2, gen.NOZ);
    const dgiwg::gen_r2& a = *nth(gen.r2, 0);
    const dgiwg::gen_r2& b = *nth(gen.r2, 1);
    EXPECT_EQ(2, a.ZNA);
    EXPECT_EQ(3, b.ZNA);
    EXPECT_STREQ("ABCDEF03.IMG", b.img_spec.name);
    // The first image has no tile index map, so no TIM tag is attached.
    EXPECT_EQ(nullptr, a.tag_tim);
    ASSERT_NE(nullptr, b.tag_tim);
    // With tile (0,1) absent, TSI reads {1, 0, 2}: the present tiles are numbered in order and the
    // absent one holds 0.
    EXPECT_EQ(1, b.tag_tim->TSI[0]);
    EXPECT_EQ(0, b.tag_tim->TSI[1]);
    EXPECT_EQ(2, b.tag_tim->TSI[2]);
    EXPECT_DOUBLE_EQ(50.0, b.PSO);
    EXPECT_STREQ("Green", a.BDF[1].BID);
  }
}

// Sources: file names by number, legends, insets, outlines by product.
TEST(DgiwgRead, SourcesByProduct) {
  // outline says whether a four-point outline is expected; coefficients whether coefficient 41
  // holds 41.25.
  const struct {
    Product product;
    bool outline;
    bool coefficients;
  } cases[] = {
      {Product::ASRP, true, true}, {Product::USRP, true, false}, {Product::SRG, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.product));
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    // SRG discs keep their single sample source.
    if (c.product != Product::SRG) {
      dgiwgw::Source two;
      two.insets = 2;
      two.legends = {dgiwgw::Legend{"EL", 1, 2, true}, dgiwgw::Legend{"GL", 1, 1, false}};
      disc.sets[0].sources.push_back(two);
    }
    dgfix::enter_disc(disc, "sources");
    dgfix::Held held(dgiwgw::thf_name(disc));
    std::string messages;
    ASSERT_EQ(1, dgfix::read_all(held, &messages)) << messages;
    const dgiwg::sou_file* sou = held->gen->sou;
    const dgiwg::sou_r1& r1 = *sou->r1;
    EXPECT_EQ(1, sou->number);
    EXPECT_EQ(250000, r1.SCA);
    EXPECT_STREQ("WGE", r1.ELC);
    ASSERT_EQ(1, r1.NLI);
    // Legend names join the data set stem, the legend code, and L with the legend number.
    EXPECT_STREQ(c.product == Product::SRG ? "SRGTSTEL.L01" : "ABCDEFEL.L01",
                 sou->r2->leg_spec.name);
    if (c.outline) {
      ASSERT_EQ(4, sou->n_rci);
      ASSERT_EQ(4, dgfix::chain_length(r1.tag_rci));
      if (c.product == Product::ASRP) {
        EXPECT_NEAR(10.0, sou->rci[0].lon, 1e-4);  // seconds of arc read as degrees
        EXPECT_NEAR(40.0, sou->rci[1].lat, 1e-4);
        EXPECT_DOUBLE_EQ(1.0, r1.PAA);
      } else {
        EXPECT_NEAR(9.0, nth(r1.tag_rci, 1)->lon, 0.01);  // as the file gives it
        EXPECT_DOUBLE_EQ(1.0, r1.PAA);                    // degrees in the file
      }
    } else {
      // SRG sources carry no outline, no unit text and no third or fourth record.
      EXPECT_EQ(0, sou->n_rci);
      EXPECT_EQ(nullptr, r1.tag_rci);
      EXPECT_STREQ("", r1.UNIsqu);
      EXPECT_EQ(nullptr, sou->r3);
      EXPECT_EQ(nullptr, sou->r4);
    }
    // The remaining checks dereference r3, r4 and next, which SRG leaves null.
    if (c.product == Product::SRG) continue;
    // The coefficient is read for both ASRP and USRP, but only ASRP gives it a value.
    EXPECT_EQ(c.coefficients ? 41.25 : 0.0, sou->r3->coefficients[41]);
    ASSERT_EQ(1, sou->r4->text_count);
    EXPECT_STREQ("SUPPLEMENTAL TEXT", sou->r4->texts->TXT);
    // The second source: its own file, two insets and two legends.
    const dgiwg::sou_file* second = sou->next;
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("ABCDEF02.sou", second->sou_spec.name);
    ASSERT_EQ(2, second->r1->NIN);
    // Insets are chained through next.
    EXPECT_STREQ("IN2", second->r1->tag_ins->next->INT);
    EXPECT_STREQ("ABCDEFGL.L02", nth(second->r2, 1)->leg_spec.name);
    ASSERT_NE(nullptr, second->r2->tag_tim);
    EXPECT_EQ(2, second->r2->tag_tim->TSI[1]);
  }
}

// Quality files: the colours in either layout, the accuracy records.
TEST(DgiwgRead, QualityByProduct) {
  const struct {
    const char* name;
    Product product;
    bool per_field;
    // -1 means no accuracy records; otherwise the expected count of RCI points on the first HOR
    // record.
    int horizontal_points;
  } cases[] = {{"ASRP", Product::ASRP, false, 4},
               {"ASRP, a COL field per colour", Product::ASRP, true, 4},
               {"USRP", Product::USRP, true, 0},
               {"SRG", Product::SRG, true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dgiwgw::Disc disc = dgiwgw::sample_disc(c.product);
    disc.col_per_field = c.per_field;
    // Paired with the two r2 records checked below.
    disc.sets[0].nsh = 2;
    dgfix::enter_disc(disc, "quality");
    dgfix::Held held(dgiwgw::thf_name(disc));
    ASSERT_EQ(1, dgfix::read_all(held));
    const dgiwg::qal_file& qal = *held->qal;
    ASSERT_EQ(dgiwgw::kColours, qal.r1->color_count);
    // nth counts from 0: the last colour sits at index kColours - 1 and carries code kColours.
    const dgiwg::qal_color* last = nth(qal.r1->colors, dgiwgw::kColours - 1);
    EXPECT_EQ(dgiwgw::kColours, last->CCD);
    EXPECT_EQ(dgiwgw::colour_of(dgiwgw::kColours).g, last->NSG);
    // Colours are linked both ways; prev must point at the one before.
    EXPECT_EQ(nth(qal.r1->colors, dgiwgw::kColours - 2), last->prev);
    // SRG colours carry no format text.
    EXPECT_STREQ(c.product == Product::SRG ? "" : "RGB", last->FRM);
    if (c.horizontal_points < 0) {
      EXPECT_EQ(nullptr, qal.r2);
      EXPECT_EQ(nullptr, qal.r3);
      continue;
    }
    ASSERT_EQ(2, dgfix::chain_length(qal.r2));
    EXPECT_EQ(51, qal.r2->next->tag_ash.AAH);  // the second HOR record
    EXPECT_STREQ("MET", qal.r3->tag_asv.UNIaav);
    EXPECT_EQ(c.horizontal_points, dgfix::chain_length(qal.r2->tag_rci));
  }
}

TEST(DgiwgRead, AnEmptyTransmittalReadsWithNothingMore) {
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  disc.sets.clear();
  dgfix::enter_disc(disc, "empty");
  dgfix::Held held(dgiwgw::thf_name(disc));
  std::string messages;
  ASSERT_EQ(1, dgfix::read_all(held, &messages)) << messages;
  // Neither records nor a GEN file: NOF is 0 and both pointers stay null.
  EXPECT_EQ(0, held->thf.r1.NOF);
  EXPECT_EQ(nullptr, held->thf.r1.tag_fdr);
  EXPECT_EQ(nullptr, held->gen);
  // A null first argument makes the build start a new tree; with no data sets it still returns
  // one, just empty.
  dgiwg::cdrom* tree = dgiwg::dg_cdrom_build(nullptr, held.set);
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(0, tree->dr_count);
  EXPECT_EQ(nullptr, tree->dr);
  dgiwg::dg_cdrom_free(tree);
}

TEST(DgiwgRead, ReleaseClearsAndASecondReadReadsAgain) {
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  // A tile index map is present, so its copy in the tree can be checked after release.
  disc.sets[0].images[0].tim = true;
  dgfix::enter_disc(disc, "release");
  dgfix::Held held(dgiwgw::thf_name(disc));
  ASSERT_EQ(1, dgfix::read_all(held));
  dgiwg::cdrom* tree = dgiwg::dg_cdrom_build(nullptr, held.set);
  ASSERT_NE(nullptr, tree);
  // Clears every read flag and nulls the GEN, QAL and data set record pointers in the held set.
  dgiwg::dgiwg_release_headers(held.set);
  EXPECT_EQ(0, held->thf_read);
  EXPECT_EQ(0, held->gen_read);
  EXPECT_EQ(0, held->qal_read);
  EXPECT_EQ(nullptr, held->gen);
  EXPECT_EQ(nullptr, held->qal);
  EXPECT_EQ(nullptr, held->thf.r1.tag_fdr);
  // The tree keeps its own copy of the tile index map.
  EXPECT_EQ(3, tree->dr->images->TSI[2]);
  // The return of dg_cdrom_free is stored back in tree.
  tree = dgiwg::dg_cdrom_free(tree);
  // The same Held must read again after release, tile index map included.
  ASSERT_EQ(1, dgfix::read_all(held));
  EXPECT_EQ(1, held->gen->r2->tag_tim->TSI[0]);
}

TEST(DgiwgRead, CoverageTreeCopiesTheDataSets) {
  dgiwgw::Disc disc = dgiwgw::sample_disc(Product::ASRP);
  // Cleared before copying, so all three data sets have a source without legends.
  disc.sets[0].sources[0].legends.clear();
  for (const char* name : {"GHIJKL", "MNOPQR"}) {
    dgiwgw::DataSet ds = disc.sets[0];
    ds.name = name;
    // West moves by 0.1 for each set already present: GHIJKL by 0.1, MNOPQR by 0.2, matching SWO
    // below.
    ds.images[0].west += 0.1 * static_cast<double>(disc.sets.size());
    disc.sets.push_back(ds);
  }
  dgfix::enter_disc(disc, "tree");
  dgfix::Held held(dgiwgw::thf_name(disc));
  ASSERT_EQ(1, dgfix::read_all(held));
  dgiwg::cdrom* tree = dgiwg::dg_cdrom_build(nullptr, held.set);
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(3, tree->dr_count);
  EXPECT_STREQ("DGIWGTEST       ", tree->name);  // as the VDR holds it
  for (int i = 0; i < 3; ++i) {
    const dgiwg::DG_DR* dr = nth(tree->dr, i);
    ASSERT_NE(nullptr, dr);
    // Data set numbers count from 1 in disc order.
    EXPECT_EQ(i + 1, dr->number);
    EXPECT_EQ(1, dr->product_type);
    EXPECT_NEAR(10.0 + 0.1 * i, dr->SWO, 1e-6);
    const dgiwg::DG_IMG* img = dr->images;
    EXPECT_EQ(2, img->ZNA);
    EXPECT_EQ(250000, img->SCA);
    // The sample image has no tile index map, so the tree holds none.
    EXPECT_EQ(nullptr, img->TSI);
    EXPECT_EQ(128, img->PNC);
    // A source without legends keeps one zero legend image.
    ASSERT_NE(nullptr, dr->sources->legends);
    EXPECT_STREQ("", dr->sources->legends->name);
    EXPECT_EQ(4, dr->sources->point_count);
  }
  // The chain ends at the third data set.
  EXPECT_EQ(nullptr, nth(tree->dr, 2)->next);
  // A rebuild into the same tree replaces it.
  tree = dgiwg::dg_cdrom_build(tree, held.set);
  ASSERT_NE(nullptr, tree);
  // Three, not six: the rebuild does not append to the old chain.
  EXPECT_EQ(3, dgfix::chain_length(tree->dr));
  dgiwg::dg_cdrom_free(tree);
}

}  // namespace
