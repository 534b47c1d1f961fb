// Every product of the File menu run as a user runs it: the GEIE item,
// dialog 101, the product's own questions, the output format list and the
// save dialog. Each file written must be the file ostrandc writes for the
// same area and answers (ostrandc's imports are judged against GDAL in
// their own tests); GDAL reads both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "gui_testing.h"
#include "product_areas.h"
#include "support/adrg_disc_writer.h"
#include "support/cac_writer.h"
#include "support/crp_writer.h"
#include "support/dbdb5_writer.h"
#include "support/dbdbv_writer.h"
#include "support/dgiwg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/placement.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

std::string num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

using product_areas::utm_to_geographic;

// One product imported from its GEIE menu item.
struct Import {
  const char* word;
  int32_t command;
  double top, bottom, left, right;
  int cols, rows;
  // The product's questions once dialog 101 is closed, up to the output
  // step, as the user answers them.
  std::function<void(tkscript::Script&)> questions;
  // The same answers as ostrandc words.
  std::string console;
  bool elevation;     // saved as an ARC/INFO ASCII grid, else as GeoTIFF
  bool grey = false;  // a grey image: the output step offers enhancements
};

std::string file_of(const Import& import, const std::string& dir, const char* who) {
  return dir + "/" + who + "_" + import.word + (import.elevation ? ".fil" : ".tif");
}

void expect_same_raster(const placement::Raster& want, const placement::Raster& got) {
  EXPECT_EQ(want.width, got.width);
  EXPECT_EQ(want.height, got.height);
  EXPECT_EQ(want.bands, got.bands);
  EXPECT_EQ(want.has_geotransform, got.has_geotransform);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(want.gt[i], got.gt[i], 1e-9) << i;
  EXPECT_TRUE(want.values == got.values);
  // The area lies on the product: not one value everywhere.
  ASSERT_FALSE(want.values.empty());
  EXPECT_NE(std::count(want.values.begin(), want.values.end(), want.values.front()),
            static_cast<long>(want.values.size()));
}

struct ProductsFromMenu : ProgramTest {
  // The questions every import asks first once it has its area.
  static void no_ini(tkscript::Script& s) {
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  }
  static void choose(tkscript::Script& s, const std::string& path) {
    s.open_file(tkscript::contains("")).choose(path);
  }

  std::vector<Import> imports;
  std::string frame_file;  // a CADRG frame of the disc

  // Writes a small disc of every product below `dir` and the import of an
  // area well inside it.
  void write_products() {
    std::string error;
    // ADRI
    ASSERT_TRUE(adrgw::write_disc(dir + "/adri", adrgw::sample_disc(adrgw::Product::ADRI), &error))
        << error;
    imports.push_back({"ADRI", 1012, 29, 23, 2, 9, 80, 60,
                       [this](tkscript::Script& s) {
                         no_ini(s);
                         s.ask("What interpolation method").answer("Nearest");
                         choose(s, dir + "/adri/TRANSH01.THF");
                       },
                       "-intt 1 -cd adri", false, true});
    // CAC
    cacw::Disc cac;
    cac.cd_id = "CD-1995-A-MAP3-00007";
    cacw::ProductArea pa;
    pa.name = "PA000001";
    pa.bounds = {-0.5, 0.5, -0.5, 0.5};
    cac.pas = {pa};
    ASSERT_TRUE(cacw::write_disc(dir + "/cac", cac, &error)) << error;
    imports.push_back({"CAC", 1059, 0.04, -0.05, -0.02, 0.09, 87, 131,
                       [this](tkscript::Script& s) {
                         no_ini(s);
                         choose(s, dir + "/cac/ID/CD_ID.DAT");
                       },
                       "-intt 1 -cd cac", false});
    // CADRG and CIB, one frame each.
    for (rpfw::Product product : {rpfw::Product::CADRG, rpfw::Product::CIB}) {
      const bool cib = product == rpfw::Product::CIB;
      const rpfw::Toc toc = rpfw::sample_toc(product, 1, 1);
      const std::string root = dir + (cib ? "/cib" : "/cadrg");
      ASSERT_TRUE(rpfw::write_disc(root, toc));
      const rpfw::Rect& r = toc.rects[0];
      std::string path = r.path.compare(0, 2, "./") == 0 ? r.path.substr(2) : r.path;
      if (!cib) frame_file = root + "/RPF/" + path + rpfw::frame_name(r, r.frames[0]);
      const double n = r.nw_lat - 300 * r.interval_v, w = r.nw_lon + 200 * r.interval_h;
      imports.push_back({cib ? "CIB" : "CADRG", cib ? 1083 : 1062, n, n - 500 * r.interval_v, w,
                         w + 700 * r.interval_h, 140, 100,
                         [this, root, cib](tkscript::Script& s) {
                           no_ini(s);
                           choose(s, root + "/RPF/A.TOC");
                           if (!cib) s.ask("Which color table").answer("216");
                         },
                         std::string("-intt 1 -rpfct 1 -cd ") + (cib ? "cib" : "cadrg"), false,
                         cib});
    }
    // DBDB5: two cells of 5 degrees.
    dbdb5w::Tree tree;
    tree.cells = {{40, 0, {}, {}, -1}, {40, 5, {}, {}, -1}};
    const std::string bath = dbdb5w::write_tree(dir + "/dbdb5", tree);
    imports.push_back({"DBDB5", 1061, 43.75, 41.25, 2.5, 7.5, 81, 41,
                       [this, bath](tkscript::Script& s) {
                         no_ini(s);
                         choose(s, bath);
                       },
                       "-intt 2 -cd dbdb5", true});
    // DBDBV: one cell at every resolution.
    dbdbvw::Set set;
    for (int k = 0; k < 4; ++k) set.cells.push_back({10, 20, k, {}});
    const std::string dbdbv = dbdbvw::write_set(dir + "/dbdbv", set);
    imports.push_back(
        {"DBDBV", 1116, 10.875, 10.125, 20.25, 20.75, 65, 97,
         [this, dbdbv](tkscript::Script& s) {
           no_ini(s);
           choose(s, dbdbv + "/data0");
           s.dialog(DLG_LIST).title("Minimum Resolution to Use").select(2).press(CTL_OK);
           s.note(tkscript::contains("Res Counts"));
         },
         "-minres 1 -intt 2 -cd dbdbv", true});
    // DTED: four level-0 cells.
    dtedw::Disc dted;
    dted.cells = {{34, 12, {}}, {35, 12, {}}, {34, 13, {}}, {35, 13, {}}};
    // Written once per build (by GDAL) and linked here.
    const std::string dted_disc = dtedw::shared_disc("gui4", dted, &error);
    ASSERT_FALSE(dted_disc.empty()) << error;
    ASSERT_EQ(0, symlink(dted_disc.c_str(), (dir + "/dted").c_str()));
    imports.push_back({"DTED", 1057, 35.75, 34.25, 12.5, 13.75, 81, 97,
                       [this](tkscript::Script& s) {
                         no_ini(s);
                         choose(s, dir + "/dted/dmed");
                         s.prompt("Enter number for 'NO DATA' elevation value").type("-32767");
                       },
                       "-intt 2 -nullv -32767 -cd dted", true});
    // ASRP, USRP and SRG sample discs.
    const struct {
      dgiwgw::Product product;
      const char* word;
      int32_t command;
    } dgiwg[] = {{dgiwgw::Product::ASRP, "ASRP", 1080},
                 {dgiwgw::Product::USRP, "USRP", 1093},
                 {dgiwgw::Product::SRG, "SRG", 1098}};
    for (const auto& p : dgiwg) {
      const dgiwgw::Disc disc = dgiwgw::sample_disc(p.product);
      const std::string root = dir + "/" + p.word;
      ASSERT_TRUE(dgiwgw::write_disc(root, disc, &error)) << error;
      double area[4];
      ASSERT_TRUE(product_areas::dgiwg_area(disc, p.product, area));
      const double top = area[0], bottom = area[1], left = area[2], right = area[3];
      const std::string thf = root + "/" + dgiwgw::thf_name(disc);
      imports.push_back({p.word, p.command, top, bottom, left, right, 45, 35,
                         [thf](tkscript::Script& s) {
                           no_ini(s);
                           choose(s, thf);
                         },
                         "-intt 1 -cd " + std::string(p.word) + "/" + dgiwgw::thf_name(disc),
                         false});
    }
    // IT: one framed map of zone 32.
    ASSERT_TRUE(product_areas::write_framed_it_map(dir + "/maps.it"));
    const std::vector<double> sw = utm_to_geographic(32, 500050, 6199850, "intl");
    const std::vector<double> ne = utm_to_geographic(32, 500300, 6199950, "intl");
    ASSERT_EQ(2u, sw.size());
    ASSERT_EQ(2u, ne.size());
    imports.push_back({"IT", 1111, ne[0], sw[0], sw[1], ne[1], 40, 20,
                       [this](tkscript::Script& s) {
                         no_ini(s);
                         choose(s, dir + "/maps.it");
                         s.dialog(DLG_LIST).title("IT Map Scale Selection").select(4).press(CTL_OK);
                       },
                       "-intt 1 -itScale 1:50,000 -cd " + dir + "/maps.it", false});
  }
};

// Every product from its GEIE item gives the file ostrandc gives.
TEST_F(ProductsFromMenu, EachProductWritesWhatTheConsoleWrites) {
  if (!testutil::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs is not installed";
  write_products();
  if (HasFatalFailure()) return;
  for (const Import& import : imports) {
    s.task().idle().command(import.command);
    s.dialog(DLG_AOI)
        .press(CTL_AOI_DD)
        .type(CTL_AOI_TOP, num(import.top))
        .type(CTL_AOI_BOTTOM, num(import.bottom))
        .type(CTL_AOI_LEFT, num(import.left))
        .type(CTL_AOI_RIGHT, num(import.right))
        .type(CTL_AOI_SIZE_X, std::to_string(import.cols))
        .type(CTL_AOI_SIZE_Y, std::to_string(import.rows))
        .press(CTL_OK);
    import.questions(s);
    if (import.elevation) {
      data_list(4);
      s.save_file("Save ARC/INFO ASCII Grid file as").choose(file_of(import, dir, "gui"));
      data_list(-1);
    } else {
      format_list(3);
      if (import.grey)
        s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").select(0).press(CTL_OK);
      s.save_file("Save geotiff file as").choose(file_of(import, dir, "gui"));
      format_list(-1);
    }
  }
  run_program();
  // The same imports through ostrandc, side by side.
  std::string runs = "cd " + testutil::shell_quote(dir) + " && ";
  for (size_t i = 0; i < imports.size(); ++i) {
    const Import& import = imports[i];
    const std::string area = "-extt 3 -parm " + num(import.bottom) + " " + num(import.top) + " " +
                             num(import.left) + " " + num(import.right) + " " +
                             std::to_string(import.cols) + " " + std::to_string(import.rows);
    const std::string log = "console" + std::to_string(i);
    runs += "(" + testutil::shell_quote(testutil::built_program("ostrandc")) + " -nostatus -datt " +
            import.word + " " + area + " " + import.console +
            (import.elevation ? " -outt 19" : " -outt 5") + " -o " +
            testutil::shell_quote(file_of(import, dir, "console")) + " >" + log +
            ".log 2>&1; echo $? >" + log + ".status) & ";
  }
  ASSERT_EQ(0, testutil::run_command(runs + "wait", nullptr));
  std::vector<std::string> paths;
  for (const Import& import : imports) {
    paths.push_back(file_of(import, dir, "console"));
    paths.push_back(file_of(import, dir, "gui"));
  }
  std::vector<placement::Raster> read;
  std::string error;
  for (size_t i = 0; i < imports.size(); ++i) {
    const std::string log = dir + "/console" + std::to_string(i);
    EXPECT_EQ("0\n", testutil::read_file(log + ".status")) << testutil::read_file(log + ".log");
  }
  ASSERT_TRUE(placement::read_rasters(paths, &read, &error)) << error;
  for (size_t i = 0; i < imports.size(); ++i) {
    SCOPED_TRACE(imports[i].word);
    expect_same_raster(read[2 * i], read[2 * i + 1]);
  }
}

// A disc of another product from a product's menu: ASRP's item reads a
// USRP disc as USRP and CADRG's a CIB disc as CIB, each with a note, into
// the file ostrandc writes under the disc's own word; ADRG's item refuses
// an ASRP disc, naming the menu that reads it.
TEST_F(ProductsFromMenu, ADiscOfAnotherProductFromTheMenus) {
  if (!testutil::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs is not installed";
  std::string error;
  const dgiwgw::Disc usrp = dgiwgw::sample_disc(dgiwgw::Product::USRP);
  ASSERT_TRUE(dgiwgw::write_disc(dir + "/usrp", usrp, &error)) << error;
  const std::string usrp_thf = dir + "/usrp/" + dgiwgw::thf_name(usrp);
  const dgiwgw::Disc asrp = dgiwgw::sample_disc(dgiwgw::Product::ASRP);
  ASSERT_TRUE(dgiwgw::write_disc(dir + "/asrp", asrp, &error)) << error;
  const rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CIB, 1, 1);
  ASSERT_TRUE(rpfw::write_disc(dir + "/cib", toc));
  double u[4];
  ASSERT_TRUE(product_areas::dgiwg_area(usrp, dgiwgw::Product::USRP, u));
  const rpfw::Rect& r = toc.rects[0];
  const double n = r.nw_lat - 300 * r.interval_v, w = r.nw_lon + 200 * r.interval_h;
  const double c[4] = {n, n - 500 * r.interval_v, w, w + 700 * r.interval_h};
  double a[4];
  ASSERT_TRUE(product_areas::dgiwg_area(asrp, dgiwgw::Product::ASRP, a));
  auto area = [this](int32_t command, const double* box, int cols, int rows) {
    s.task().idle().command(command);
    area_in_degrees(s, num(box[0]), num(box[1]), num(box[2]), num(box[3]), std::to_string(cols),
                    std::to_string(rows))
        .press(CTL_OK);
  };

  area(1080, u, 45, 35);  // ASRP, Geographic Extents and Image Extents
  no_ini(s);
  choose(s, usrp_thf);
  s.note("The disc holds USRP: it is read as USRP.");
  format_list(3);
  s.save_file("Save geotiff file as").choose(dir + "/gui_usrp.tif");
  format_list(-1);

  area(1062, c, 140, 100);  // CADRG, the same item
  no_ini(s);
  choose(s, dir + "/cib/RPF/A.TOC");
  s.note("The disc holds CIB: it is read as CIB.");
  format_list(3);
  s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").select(0).press(CTL_OK);
  s.save_file("Save geotiff file as").choose(dir + "/gui_cib.tif");
  format_list(-1);

  area(1034, a, 45, 35);  // ADRG, the same item
  no_ini(s);
  s.ask("What interpolation method").answer("Nearest");
  s.ask("What output type?").answer("8 bit");
  choose(s, dir + "/asrp/" + dgiwgw::thf_name(asrp));
  s.error("The disc holds ASRP, not ADRG: use the ASRP menu");
  run_program();

  const struct {
    const char* word;
    const double* box;
    int cols, rows;
    std::string cd, name;
  } runs[] = {{"USRP", u, 45, 35, usrp_thf, "usrp"}, {"CIB", c, 140, 100, dir + "/cib", "cib"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.word);
    const std::string console = dir + "/console_" + run.name + ".tif";
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     std::string("-nostatus -datt ") + run.word + " -extt 3 -parm " +
                         num(run.box[1]) + " " + num(run.box[0]) + " " + num(run.box[2]) + " " +
                         num(run.box[3]) + " " + std::to_string(run.cols) + " " +
                         std::to_string(run.rows) + " -intt 1 -outt 5 -cd " +
                         testutil::shell_quote(run.cd) + " -o " + testutil::shell_quote(console),
                     &out))
        << out;
    std::vector<placement::Raster> read;
    ASSERT_TRUE(placement::read_rasters({console, dir + "/gui_" + run.name + ".tif"}, &read, &error))
        << error;
    expect_same_raster(read[0], read[1]);
  }
  EXPECT_FALSE(testutil::file_exists(dir + "/gui_asrp.tif"));
}

// The overview and legend items, which take no area: each runs its import
// from the menu (the output type, the transmittal header, the rectangle or
// legend chosen from a list) and writes the file ostrandc writes.
TEST_F(ProductsFromMenu, OverviewAndLegendItemsWriteWhatTheConsoleWrites) {
  ASSERT_NO_FATAL_FAILURE(write_overview_legend_discs(dir));
  std::string error;
  const std::string d = dir;
  const struct {
    const char* what;
    int32_t command;
    std::function<void(tkscript::Script&)> questions;
    int format_row;  // in the image format list
    bool grey;       // a grey image: the output step offers enhancements
    const char* save_prompt;
    std::string console;
  } items[] = {
      {"adrg_overview", 1031,
       [d](tkscript::Script& s) {
         s.ask("What output type?").answer("8 bit");
         s.open_file(tkscript::contains("")).choose(d + "/adrg/TRANSH01.THF");
         s.dialog(DLG_LIST).title("ADRG Distribution Rectangle Selection").select(1).press(CTL_OK);
         s.ask(tkscript::contains("The height , width are")).answer("Continue");
       },
       3, false, "Save geotiff file as",
       "-datt ADRGOVERVIEW -aDR \"DR #2\" -imgo 2 -outt 5 -cd adrg"},
      {"adri_overview", 1009,
       [d](tkscript::Script& s) {
         s.open_file(tkscript::contains("")).choose(d + "/adri/TRANSH01.THF");
         s.dialog(DLG_LIST).select(0).press(CTL_OK);
         s.ask(tkscript::contains("The height , width are")).answer("Continue");
       },
       3, true, "Save geotiff file as", "-datt ADRIOVERVIEW -aDR \"DR #1\" -outt 5 -cd adri"},
      {"adrg_legend", 1124,
       [d](tkscript::Script& s) {
         s.ask("What output type?").answer("24 bit");
         s.open_file(tkscript::contains("")).choose(d + "/adrg/TRANSH01.THF");
         s.dialog(DLG_LIST).title("ADRG Legend Selection").select(0).press(CTL_OK);
         s.ask(tkscript::contains("The height , width are")).answer("Continue");
       },
       2, false, "Save tiff file as", "-datt ADRGLEGEND -aLEG ABCDEF01 -imgo 1 -outt 4 -cd adrg"},
  };
  for (const auto& item : items) {
    s.task().idle().command(item.command);
    item.questions(s);
    format_list(item.format_row);
    if (item.grey)
      s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").select(0).press(CTL_OK);
    s.save_file(item.save_prompt).choose(dir + "/gui_" + item.what + ".tif");
    format_list(-1);
  }
  run_program();
  for (const auto& item : items) {
    SCOPED_TRACE(item.what);
    std::string out;
    const std::string console = dir + "/console_" + item.what + ".tif";
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir, item.console + " -nostatus -o " + testutil::shell_quote(console), &out))
        << out;
    std::vector<placement::Raster> read;
    ASSERT_TRUE(
        placement::read_rasters({console, dir + "/gui_" + item.what + ".tif"}, &read, &error))
        << error;
    expect_same_raster(read[0], read[1]);
  }
}

std::string without_empty_lines(const std::string& text) {
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) kept += line + "\n";
  return kept;
}

// One listing from its Browse item: the choices that name its input, the
// same listing as ostrandc words, and the number of browse windows it opens
// (one per header file listed, in the order the console prints them).
struct Listing {
  const char* what;
  int32_t command;
  std::function<void(tkscript::Script&)> input;
  std::string console;
  int windows = 1;
};

// Every listing from its menu item shows the lines ostrandc prints for the
// same file (saved from each browse window with Save As).
TEST_F(ProductsFromMenu, EachListingShowsWhatTheConsolePrints) {
  if (!testutil::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs is not installed";
  write_products();
  if (HasFatalFailure()) return;
  const std::string d = dir;
  auto open = [](const std::string& path) {
    return [path](tkscript::Script& s) { s.open_file(tkscript::contains("")).choose(path); };
  };
  // The DGIWG and CRP listings: every header file of the disc whose
  // transmittal header is `thf`, one window each.
  auto headers = [](const std::string& thf) {
    return [thf](tkscript::Script& s) {
      s.dialog(DLG_DGIWG_SELECT).title("DGIWG Text File Select").press(CTL_OK);
      s.open_file("Choose .thf file").choose(thf);
    };
  };
  auto thf_of = [d](dgiwgw::Product product, const char* word) {
    return d + "/" + word + "/" + dgiwgw::thf_name(dgiwgw::sample_disc(product));
  };
  crpw::Disc crp;
  crp.sets.resize(1);
  crp.sets[0].width = crp.sets[0].height = 256;
  std::string error;
  ASSERT_TRUE(crpw::write_disc(dir + "/crp", crp, &error)) << error;
  const Listing listings[] = {
      {"adri", 1007,
       [d](tkscript::Script& s) {
         s.dialog(DLG_ADRI_SELECT).press(CTL_ADRI_ALL).press(CTL_SELECT_THF).press(CTL_OK);
         s.open_file("Choose transh01.thf file").choose(d + "/adri/TRANSH01.THF");
       },
       "-browse ADRI -bparm 1 -cd adri"},
      {"cac", 1027, open(d + "/cac/ID/CD_ID.DAT"), "-browse CAC -cd cac"},
      {"arealist", 1072, open(d + "/dted/dmed"), "-browse DTED AREALIST -cd dted"},
      {"readme", 1073, open(d + "/dted/dmed"), "-browse DTED README -cd dted"},
      {"cell", 1074,
       [d](tkscript::Script& s) {
         s.open_file("Choose dmed file").choose(d + "/dted/dmed");
         s.prompt("Enter browse file SW Corner (Lat, Lon)").type("35, 13");
       },
       "-browse DTED SINGLECELL -bparm 35 13 -cd dted"},
      {"it", 1044, open(d + "/maps.it"), "-browse IT -cd " + d + "/maps.it"},
      {"toc", 1084, open(d + "/cadrg/RPF/A.TOC"), "-browse RPF TOC -cd cadrg"},
      {"toc2", 1063, open(d + "/cib/RPF/A.TOC"), "-browse RPF TOC -cd cib"},
      {"frame", 1085, open(frame_file), "-browse RPF FRAMEFILE -cd " + frame_file},
      {"asrp", 1088, headers(thf_of(dgiwgw::Product::ASRP, "ASRP")),
       "-browse DGIWG -bparm 1111 -cd " + thf_of(dgiwgw::Product::ASRP, "ASRP"), 4},
      {"usrp", 1089, headers(thf_of(dgiwgw::Product::USRP, "USRP")),
       "-browse DGIWG -bparm 1111 -cd " + thf_of(dgiwgw::Product::USRP, "USRP"), 4},
      {"srg", 1094, headers(thf_of(dgiwgw::Product::SRG, "SRG")),
       "-browse DGIWG -bparm 1111 -cd " + thf_of(dgiwgw::Product::SRG, "SRG"), 4},
      {"crp", 1119, headers(d + "/crp/transh01.thf"),
       "-browse CRP -bparm 1111 -cd " + d + "/crp/transh01.thf", 4},
  };
  // Where window `k` of a listing is saved (0: the first window it opened).
  auto saved_as = [d](const Listing& listing, int k) {
    return d + "/" + listing.what + std::to_string(k) + ".txt";
  };
  for (const Listing& listing : listings) {
    s.task().idle().command(listing.command);
    listing.input(s);
    // The newest window is the listing's last; each is saved and closed.
    for (int k = listing.windows - 1; k >= 0; --k) {
      s.when(tkscript::contains("")).idle().command(M_FILE_SAVE_AS);
      s.save_file("Save browse file as").choose(saved_as(listing, k));
      s.when(tkscript::contains("")).idle().command(M_FILE_EXIT);
    }
  }
  run_program();
  for (const Listing& listing : listings) {
    SCOPED_TRACE(listing.what);
    std::string console;
    ASSERT_EQ(0, testutil::run_ostrandc_line(dir, listing.console + " -nowrap", &console))
        << console;
    std::string shown;
    for (int k = 0; k < listing.windows; ++k) {
      const std::string window = testutil::read_file(saved_as(listing, k));
      EXPECT_LT(2u, window.size()) << k;
      shown += window;
    }
    // A listing line that ends in its own line end prints as an extra empty
    // line on the console; the browse window shows the line alone.
    EXPECT_EQ(without_empty_lines(console), without_empty_lines(shown)) << this->shown();
  }
}

}  // namespace
