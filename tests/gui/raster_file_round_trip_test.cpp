// The "Raster File" extraction as a user runs it. For every product an
// import is saved by ostrandc as a VANU raster; the windowed program's
// "Raster File" item of the same product then takes that file as its area
// (a GEIE request of the header's bounds and size) and saves the import
// again. Both must hold the same samples, for a centre point, a GEZ at zoom
// 1 and a GEIE at a ratio that is no whole number. The georeferenced files
// of the two imports (GeoTIFF for images, the USGS DEM for elevations)
// must lie in the same place with the same pixels: the original's placement
// is judged against GDAL in each product's own tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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
  std::snprintf(text, sizeof text, "%.10f", v);
  return text;
}

using product_areas::utm_to_geographic;

// What a VANU raster file holds, read byte by byte from its stored layout
// (little-endian header fields at their offsets, the data from byte 1024).
struct Vanu {
  bool ok = false;
  double west = 0, east = 0, south = 0, north = 0;
  int32_t cols = 0, rows = 0, bits = 0;
  std::string data;
};

double le_double(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}
int32_t le_int32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return static_cast<int32_t>(v);
}

Vanu read_vanu(const std::string& path) {
  Vanu v;
  const std::string b = testutil::read_file(path);
  if (b.size() < 1024) return v;
  v.west = le_double(b, 74);
  v.east = le_double(b, 82);
  v.south = le_double(b, 90);
  v.north = le_double(b, 98);
  v.cols = le_int32(b, 184);
  v.rows = le_int32(b, 188);
  v.bits = le_int32(b, 192);
  const size_t bytes = static_cast<size_t>(v.cols) * v.rows * v.bits / 8;
  if (v.cols < 1 || v.rows < 1 || b.size() < 1024 + bytes) return v;
  v.data = b.substr(1024, bytes);
  v.ok = true;
  return v;
}

// Samples of `a` that differ from those of `b` (sizes equal).
long changed_samples(const Vanu& a, const Vanu& b) {
  const size_t width = static_cast<size_t>(a.bits) / 8;
  long changed = 0;
  for (size_t i = 0; i + width <= a.data.size(); i += width)
    if (a.data.compare(i, width, b.data, i, width) != 0) ++changed;
  return changed;
}

// One product: a disc, the words ostrandc needs beside the area, the
// windowed program's questions once the area is known, and an area well
// inside the disc for the three requests.
struct Product {
  const char* word;
  int32_t raster_file_item;  // the product's "Raster File" menu item
  std::string console;       // "-datt ..." and the rest
  std::function<void(tkscript::Script&)> questions;
  bool elevation;
  bool grey;
  // GEIE: the area and a size at no whole ratio to the product's grid.
  double top, bottom, left, right;
  int cols, rows;
  // GEZ at zoom 1 over this fraction of the area, about its middle.
  double gez_part;
};

struct Case {
  const char* name;
  std::string area;  // "-extt ... -parm ..."
};

std::vector<Case> cases_of(const Product& p) {
  const double lat = (p.top + p.bottom) / 2, lon = (p.left + p.right) / 2;
  const double half_h = (p.top - p.bottom) / 2 * p.gez_part;
  const double half_w = (p.right - p.left) / 2 * p.gez_part;
  return {
      // An even size: a centre point's extents then span (size - 1)
      // spacings, as a GEIE request's do.
      {"CPZIE", "-extt 1 -parm " + num(lat) + " " + num(lon) + " 1 40 30"},
      {"GEZ", "-extt 2 -parm " + num(lat - half_h) + " " + num(lat + half_h) + " " +
                  num(lon - half_w) + " " + num(lon + half_w) + " 1"},
      {"GEIE", "-extt 3 -parm " + num(p.bottom) + " " + num(p.top) + " " + num(p.left) + " " +
                   num(p.right) + " " + std::to_string(p.cols) + " " + std::to_string(p.rows)},
  };
}

struct RasterFileRoundTrip : ProgramTest {
  static void no_ini(tkscript::Script& s) {
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  }
  static void choose(tkscript::Script& s, const std::string& path) {
    s.open_file(tkscript::contains("")).choose(path);
  }

  std::vector<Product> products;

  void write_products() {
    std::string error;
    // ADRG and ADRI sample discs.
    ASSERT_TRUE(adrgw::write_disc(dir + "/adrg", adrgw::sample_disc(adrgw::Product::ADRG), &error))
        << error;
    products.push_back({"ADRG", 1099, "-datt ADRG -intt 1 -imgo 2 -cd adrg",
                        [this](tkscript::Script& s) {
                          no_ini(s);
                          s.ask("What interpolation method").answer("Nearest");
                          s.ask("What output type?").answer("8 bit");
                          choose(s, dir + "/adrg/TRANSH01.THF");
                        },
                        false, false, 29, 23, 2, 9, 131, 97, 0.05});
    ASSERT_TRUE(adrgw::write_disc(dir + "/adri", adrgw::sample_disc(adrgw::Product::ADRI), &error))
        << error;
    products.push_back({"ADRI", 1100, "-datt ADRI -intt 1 -cd adri",
                        [this](tkscript::Script& s) {
                          no_ini(s);
                          s.ask("What interpolation method").answer("Nearest");
                          choose(s, dir + "/adri/TRANSH01.THF");
                        },
                        false, true, 29, 23, 2, 9, 80, 60, 0.05});
    // CAC: one product area about (0, 0).
    cacw::Disc cac;
    cac.cd_id = "CD-1995-A-MAP3-00007";
    cacw::ProductArea pa;
    pa.name = "PA000001";
    pa.bounds = {-0.5, 0.5, -0.5, 0.5};
    cac.pas = {pa};
    ASSERT_TRUE(cacw::write_disc(dir + "/cac", cac, &error)) << error;
    products.push_back({"CAC", 1102, "-datt CAC -intt 1 -cd cac",
                        [this](tkscript::Script& s) {
                          no_ini(s);
                          choose(s, dir + "/cac/ID/CD_ID.DAT");
                        },
                        false, false, 0.04, -0.05, -0.02, 0.09, 87, 131, 0.5});
    // CADRG, CIB, CDTED and RDTED: one rectangle each, on discs of their own.
    for (rpfw::Product product :
         {rpfw::Product::CADRG, rpfw::Product::CIB, rpfw::Product::CDTED, rpfw::Product::RDTED}) {
      rpfw::Toc toc = rpfw::sample_toc(product, 1, 1);
      for (rpfw::Frame& f : toc.rects[0].frames) f.cdted_formula = true;
      const rpfw::Rect& r = toc.rects[0];
      const bool cib = product == rpfw::Product::CIB;
      const bool cadrg = product == rpfw::Product::CADRG;
      const bool elevation = !cib && !cadrg;
      const char* word = cadrg                             ? "CADRG"
                         : cib                             ? "CIB"
                         : product == rpfw::Product::CDTED ? "CDTED"
                                                           : "RDTED";
      const std::string root = dir + "/" + word;
      ASSERT_TRUE(rpfw::write_disc(root, toc));
      const double n = r.nw_lat - 300 * r.interval_v, w = r.nw_lon + 200 * r.interval_h;
      // The elevation frames come through the CADRG item and data type.
      products.push_back({word, cib ? 1101 : 1103,
                          std::string(cib ? "-datt CIB " : "-datt CADRG ") +
                              (cadrg ? "-rpfct 1 " : "") + "-intt 1 -cd " + word,
                          [root, cadrg](tkscript::Script& s) {
                            no_ini(s);
                            choose(s, root + "/RPF/A.TOC");
                            if (cadrg) s.ask("Which color table").answer("216");
                          },
                          elevation, cib, n, n - 500 * r.interval_v, w, w + 700 * r.interval_h, 140,
                          100, 0.2});
    }
    // DBDB5: two cells of 5 degrees.
    dbdb5w::Tree tree;
    tree.cells = {{40, 0, {}, {}, -1}, {40, 5, {}, {}, -1}};
    const std::string bath = dbdb5w::write_tree(dir + "/dbdb5", tree);
    products.push_back({"DBDB5", 1104, "-datt DBDB5 -intt 2 -cd dbdb5",
                        [bath](tkscript::Script& s) {
                          no_ini(s);
                          choose(s, bath);
                        },
                        true, false, 43.75, 41.25, 2.5, 7.5, 81, 41, 0.5});
    // DBDBV: one cell at every resolution.
    dbdbvw::Set set;
    for (int k = 0; k < 4; ++k) set.cells.push_back({10, 20, k, {}});
    const std::string dbdbv = dbdbvw::write_set(dir + "/dbdbv", set);
    products.push_back(
        {"DBDBV", 1117, "-datt DBDBV -minres 1 -intt 2 -cd dbdbv",
         [dbdbv](tkscript::Script& s) {
           no_ini(s);
           choose(s, dbdbv + "/data0");
           s.dialog(DLG_LIST).title("Minimum Resolution to Use").select(2).press(CTL_OK);
           s.note(tkscript::contains("Res Counts"));
         },
         true, false, 10.875, 10.125, 20.25, 20.75, 65, 97, 0.5});
    // DTED: four level-0 cells.
    dtedw::Disc dted;
    dted.cells = {{34, 12, {}}, {35, 12, {}}, {34, 13, {}}, {35, 13, {}}};
    const std::string dted_disc = dtedw::shared_disc("gui4", dted, &error);
    ASSERT_FALSE(dted_disc.empty()) << error;
    ASSERT_EQ(0, symlink(dted_disc.c_str(), (dir + "/dted").c_str()));
    products.push_back({"DTED", 1105, "-datt DTED -intt 2 -nullv -32767 -cd dted",
                        [this](tkscript::Script& s) {
                          no_ini(s);
                          choose(s, dir + "/dted/dmed");
                          s.prompt("Enter number for 'NO DATA' elevation value").type("-32767");
                        },
                        true, false, 35.75, 34.25, 12.5, 13.75, 81, 97, 0.3});
    // ASRP, USRP and SRG sample discs.
    const struct {
      dgiwgw::Product product;
      const char* word;
      int32_t item;
    } dgiwg[] = {{dgiwgw::Product::ASRP, "ASRP", 1106},
                 {dgiwgw::Product::USRP, "USRP", 1107},
                 {dgiwgw::Product::SRG, "SRG", 1108}};
    for (const auto& p : dgiwg) {
      const dgiwgw::Disc disc = dgiwgw::sample_disc(p.product);
      const std::string root = dir + "/" + p.word;
      ASSERT_TRUE(dgiwgw::write_disc(root, disc, &error)) << error;
      double area[4];
      ASSERT_TRUE(product_areas::dgiwg_area(disc, p.product, area));
      const double top = area[0], bottom = area[1], left = area[2], right = area[3];
      const std::string thf = root + "/" + dgiwgw::thf_name(disc);
      products.push_back({p.word, p.item,
                          "-datt " + std::string(p.word) + " -intt 1 -cd " + std::string(p.word) +
                              "/" + dgiwgw::thf_name(disc),
                          [thf](tkscript::Script& s) {
                            no_ini(s);
                            choose(s, thf);
                          },
                          false, false, top, bottom, left, right, 45, 35, 0.5});
    }
    // CRP: one data set.
    crpw::Disc crp;
    crp.sets.resize(1);
    ASSERT_TRUE(crpw::write_disc(dir + "/crp", crp, &error)) << error;
    {
      const crpw::DataSet& c = crp.sets[0];
      const double px = 360.0 / c.arv(), py = 360.0 / crpw::kBrv;
      products.push_back({"CRP", 1123, "-datt CRP -intt 1 -cd crp/transh01.thf",
                          [this](tkscript::Script& s) {
                            no_ini(s);
                            choose(s, dir + "/crp/transh01.thf");
                          },
                          false, false, c.pso - 300 * py, c.pso - 800 * py, c.lso + 200 * px,
                          c.lso + 900 * px, 140, 100, 0.2});
    }
    // IT: one framed map of zone 32.
    ASSERT_TRUE(product_areas::write_framed_it_map(dir + "/maps.it"));
    const std::vector<double> sw = utm_to_geographic(32, 500050, 6199850, "intl");
    const std::vector<double> ne = utm_to_geographic(32, 500300, 6199950, "intl");
    ASSERT_EQ(2u, sw.size());
    ASSERT_EQ(2u, ne.size());
    products.push_back(
        {"IT", 1112, "-datt IT -intt 1 -itScale 1:50,000 -cd " + dir + "/maps.it",
         [this](tkscript::Script& s) {
           no_ini(s);
           choose(s, dir + "/maps.it");
           s.dialog(DLG_LIST).title("IT Map Scale Selection").select(4).press(CTL_OK);
         },
         false, false, ne[0], sw[0], sw[1], ne[1], 40, 20, 0.5});
  }
};

// Every product and request: the "Raster File" import of a saved import
// gives its samples again, and its georeferenced file lies where the
// original's does.
TEST_F(RasterFileRoundTrip, EachProductGivesTheSameSamplesAgain) {
  if (!testutil::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs is not installed";
  write_products();
  if (HasFatalFailure()) return;

  // The originals, through ostrandc, side by side: a VANU raster and the
  // georeferenced file.
  struct Run {
    const Product* product;
    Case request;
    std::string stem;  // <dir>/<word>_<case>
  };
  std::vector<Run> runs;
  for (const Product& p : products)
    for (const Case& c : cases_of(p)) runs.push_back({&p, c, dir + "/" + p.word + "_" + c.name});
  std::string commands = "cd " + testutil::shell_quote(dir) + " && ";
  for (const Run& r : runs) {
    const std::string ostrandc = testutil::shell_quote(testutil::built_program("ostrandc")) +
                                 " -nostatus " + r.request.area + " " + r.product->console;
    const std::string placed = r.product->elevation ? " -outt 22 -o " : " -outt 5 -o ";
    const std::string placed_ext = r.product->elevation ? ".dem" : ".tif";
    commands += "(" + ostrandc + " -outt 1 -o " + testutil::shell_quote(r.stem + ".vanu") + " >" +
                testutil::shell_quote(r.stem + ".log") + " 2>&1; echo $? >" +
                testutil::shell_quote(r.stem + ".status") + "; " + ostrandc + placed +
                testutil::shell_quote(r.stem + placed_ext) + " >/dev/null 2>&1) & ";
  }
  ASSERT_EQ(0, testutil::run_command(commands + "wait", nullptr));
  for (const Run& r : runs) {
    SCOPED_TRACE(r.stem);
    ASSERT_EQ("0\n", testutil::read_file(r.stem + ".status"))
        << testutil::read_file(r.stem + ".log");
  }

  // Each file again through its product's "Raster File" item.
  for (const Run& r : runs) {
    s.task().idle().command(r.product->raster_file_item);
    s.open_file("Locate the VANU RASTER file...").choose(r.stem + ".vanu");
    r.product->questions(s);
    if (r.product->elevation) {
      data_list(0);
      s.save_file("Save vanu raster as").choose(r.stem + "_again.vanu");
      data_list(6);
      s.save_file("Save DEM file as").choose(r.stem + "_again.dem");
      data_list(-1);
    } else {
      for (const char* save : {"Save vanu raster as", "Save geotiff file as"}) {
        format_list(save[5] == 'v' ? 0 : 3);
        if (r.product->grey)
          s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").select(0).press(CTL_OK);
        s.save_file(save).choose(r.stem + (save[5] == 'v' ? "_again.vanu" : "_again.tif"));
      }
      format_list(-1);
    }
  }
  run_program();

  std::vector<std::string> placed;
  for (const Run& r : runs) {
    const std::string ext = r.product->elevation ? ".dem" : ".tif";
    placed.push_back(r.stem + ext);
    placed.push_back(r.stem + "_again" + ext);
  }
  std::vector<placement::Raster> read;
  std::string error;
  ASSERT_TRUE(placement::read_rasters(placed, &read, &error)) << error;
  std::string figures;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    SCOPED_TRACE(r.stem);
    const Vanu first = read_vanu(r.stem + ".vanu"), again = read_vanu(r.stem + "_again.vanu");
    ASSERT_TRUE(first.ok && again.ok);
    ASSERT_EQ(first.cols, again.cols);
    ASSERT_EQ(first.rows, again.rows);
    const long changed = changed_samples(first, again);
    figures += std::string(r.product->word) + " " + r.request.name + ": " +
               std::to_string(changed) + " of " + std::to_string(long(first.cols) * first.rows) +
               " samples changed\n";
    EXPECT_EQ(0, changed);
    // The area lies on the product: not one value everywhere.
    EXPECT_NE(first.data.find_first_not_of(first.data[0]), std::string::npos);
    const placement::Raster& want = read[2 * i];
    const placement::Raster& got = read[2 * i + 1];
    ASSERT_TRUE(want.has_geotransform && got.has_geotransform);
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(want.gt[k], got.gt[k], 1e-9 * std::fmax(1.0, std::fabs(want.gt[k]))) << k;
    EXPECT_TRUE(want.values == got.values);
  }
  std::printf("%s", figures.c_str());
}

}  // namespace
