// ostrandc run as a user runs it, on small ADRG and ADRI discs (written by
// the test-side disc writer, and by GDAL's own ADRG writer), into every
// output format, with independent readers as the judges: GDAL for the
// files it reads (the VANU raster through a raw VRT), ImageMagick for the
// Sun raster and SGI files, pngcheck for PNG.  Each file must open, have the
// requested size, hold the pixels of the GeoTIFF of the same import (JPEG
// nearly), and a georeferenced format must be placed where that GeoTIFF is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/adrg_disc_writer.h"
#include "support/arc_import_check.h"
#include "support/e2e_readers.h"
#include "support/testutil.h"

namespace {

using testutil::Ran;
using namespace testutil;  // the -outt codes OUTT_...

// Runs the built ostrandc in `cwd`, standard error with standard output.
Ran ostrandc(const std::string& cwd, const std::vector<std::string>& words) {
  return run_ostrandc(words, cwd);
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

using testutil::listing;

// The sample disc of the main job; the ADRG one carries a legend in its
// first source file.
adrgw::Disc sample_disc_with_legend(adrgw::Product product) {
  adrgw::Disc disc = adrgw::sample_disc(product);
  if (product == adrgw::Product::ADRG) disc.sets[0].sources[0].legends = {adrgw::Legend{}};
  return disc;
}

std::string write_sample_disc(const std::string& dir, adrgw::Product product) {
  std::string error;
  EXPECT_TRUE(adrgw::write_disc(dir, sample_disc_with_legend(product), &error)) << error;
  return dir;
}

// An ADRG polar cap (zone 9, north of 80 degrees) at 1:20,000,000.
std::string write_polar_disc(const std::string& dir) {
  std::string error;
  EXPECT_TRUE(adrgw::write_disc(dir, adrgw::polar_cap_disc(), &error)) << error;
  return dir;
}

// ---- the image formats and how each is read back ----

enum class Reader { Gdal, Vanu, Sun, Png, Sgi };

struct Format {
  int outt;
  const char* name;   // the "-o" word
  const char* opens;  // the file the reader opens (the TIFF of the text-file formats)
  Reader reader;
  double gt_tolerance;  // degrees; < 0: no georeferencing to check
  bool lossy;
};

// LAN holds its corner and pixel size as 32-bit floats and the MapInfo table
// prints six decimals: their placement is as exact as their fields allow.
const Format kImageFormats[] = {
    {OUTT_VANU, "out.adr", "out.adr", Reader::Vanu, 1e-9, false},
    {OUTT_SUN, "out.srs", "out.srs", Reader::Sun, -1, false},
    {OUTT_LAN, "out.lan", "out.lan", Reader::Gdal, 1e-5, false},
    {OUTT_TIFF, "out.tif", "out.tif", Reader::Gdal, -1, false},
    {OUTT_GEOTIFF, "out.tif", "out.tif", Reader::Gdal, 1e-9, false},
    {OUTT_PNM, "out.pnm", "out.pnm", Reader::Gdal, -1, false},
    {OUTT_BMP, "out.bmp", "out.bmp", Reader::Gdal, -1, false},
    {OUTT_MAPINFO, "out.tab", "out.tif", Reader::Gdal, 1e-6, false},
    {OUTT_PNG, "out.png", "out.png", Reader::Png, -1, false},
    {OUTT_ARCVIEW, "out.tfw", "out.tif", Reader::Gdal, 1e-9, false},
    {OUTT_JPEG, "out.jpg", "out.jpg", Reader::Gdal, -1, true},
    {OUTT_SGI, "out.rgb", "out.rgb", Reader::Sgi, -1, false},
};

// One import into one format: where it ran and what the run printed.
struct Output {
  std::string what;  // for messages
  const Format* format;
  std::string dir;
  std::string reference;  // path of the GeoTIFF of the same import
  int cols, rows;         // the size the import must have
  Ran run;
  std::string read_path;  // the file GDAL reads (VRT, PPM or the output)
  // On no latitude/longitude or UTM grid (a polar zone, a legend): GeoTIFF
  // and LAN carry no georeference, MapInfo and ArcView refuse.
  bool no_grid = false;
};

// Runs `args` into every image format, each in its own directory under
// `top`, and answers the outputs (the GeoTIFF among them).
std::vector<Output> run_into_every_format(const std::string& top, const std::string& what,
                                          const std::vector<std::string>& args, int cols, int rows,
                                          bool no_grid = false) {
  static int serial = 0;
  std::vector<Output> outputs;
  std::string reference;
  for (const Format& f : kImageFormats) {
    Output o;
    o.what = what + " -outt " + std::to_string(f.outt);
    o.format = &f;
    o.dir = top + "/run" + std::to_string(serial++);
    ::mkdir(o.dir.c_str(), 0777);
    std::vector<std::string> words = args;
    for (const std::string& w : {std::string("-nostatus"), std::string("-outt"),
                                 std::to_string(f.outt), std::string("-o"), std::string(f.name)})
      words.push_back(w);
    o.run = ostrandc(o.dir, words);
    o.cols = cols;
    o.rows = rows;
    o.no_grid = no_grid;
    if (f.outt == OUTT_GEOTIFF) reference = o.dir + "/" + f.opens;
    outputs.push_back(o);
  }
  for (Output& o : outputs) o.reference = reference;
  return outputs;
}

// Columns of the file: the Sun raster and BMP writers round the width up to
// a multiple of 4 (BMP with the note "Output width padded to W") and fill
// the added columns with white (Sun) or black (BMP).
int file_cols(const Output& o) {
  return o.format->outt == OUTT_SUN || o.format->outt == OUTT_BMP ? (o.cols + 3) / 4 * 4 : o.cols;
}

// Checks every output against its independent reader and its GeoTIFF.
void check_outputs(std::vector<Output>& outputs) {
  // A size of 0 x 0 stands for the size of the GeoTIFF.
  std::vector<std::string> paths;
  for (const Output& o : outputs)
    if (o.cols == 0) paths.push_back(o.reference);
  const std::map<std::string, e2e::Seen> sizes = e2e::read_all(paths);
  for (Output& o : outputs)
    if (o.cols == 0 && sizes.count(o.reference) != 0) {
      o.cols = sizes.at(o.reference).width;
      o.rows = sizes.at(o.reference).height;
    }
  paths.clear();
  for (Output& o : outputs)
    [&] {
      SCOPED_TRACE(o.what);
      const Format& f = *o.format;
      if (o.no_grid && (f.outt == OUTT_MAPINFO || f.outt == OUTT_ARCVIEW)) {
        // Their text file is nothing but a georeference: refused, no file.
        EXPECT_EQ(1, o.run.status) << o.run.out;
        EXPECT_NE(std::string::npos, o.run.out.find("output not valid for this type of data"))
            << o.run.out;
        EXPECT_EQ(std::vector<std::string>{}, listing(o.dir));
        o.read_path.clear();
        return;
      }
      EXPECT_EQ(0, o.run.status) << o.run.out;
      const std::string file = o.dir + "/" + f.opens;
      ASSERT_TRUE(testutil::file_exists(file)) << o.run.out;
      o.read_path = file;
      int w = 0, h = 0;
      std::string error;
      switch (f.reader) {
        case Reader::Vanu:
          o.read_path = e2e::vanu_vrt(file, &w, &h, &error);
          ASSERT_FALSE(o.read_path.empty()) << error;
          EXPECT_EQ(o.cols, w);
          EXPECT_EQ(o.rows, h);
          break;
        case Reader::Sun:
        case Reader::Sgi:
          ASSERT_TRUE(e2e::identify_size(file, &w, &h)) << "ImageMagick cannot read " << file;
          EXPECT_EQ(file_cols(o), w);
          EXPECT_EQ(o.rows, h);
          if (f.reader == Reader::Sun) {
            // GDAL has no Sun raster reader: ImageMagick's PPM of it is read.
            o.read_path = file + ".ppm";
            ASSERT_EQ(0, testutil::run_command("convert " + testutil::shell_quote(file) + " ppm:" +
                                                   testutil::shell_quote(o.read_path) + " 2>&1",
                                               &error))
                << error;
          }
          break;
        case Reader::Png:
          EXPECT_EQ(0, testutil::run_command("pngcheck -q " + testutil::shell_quote(file), &error))
              << error;
          break;
        case Reader::Gdal:
          break;
      }
      if (f.lossy) {
        // The judge of a JPEG is GDAL's JPEG of the GeoTIFF at the same quality.
        const std::string jpeg = o.dir + "/reference.jpg";
        const std::string translate = "gdal_translate -q -of JPEG -co QUALITY=100 ";
        if (testutil::run_command(translate + "-expand rgb " + testutil::shell_quote(o.reference) +
                                      " " + testutil::shell_quote(jpeg) + " 2>/dev/null",
                                  nullptr) != 0) {
          ASSERT_EQ(0, testutil::run_command(translate + testutil::shell_quote(o.reference) + " " +
                                                 testutil::shell_quote(jpeg) + " 2>&1",
                                             &error))
              << error;
        }
        o.reference = jpeg;
      }
      paths.push_back(o.read_path);
      paths.push_back(o.reference);
    }();
  const std::map<std::string, e2e::Seen> seen = e2e::read_all(paths);
  for (const Output& o : outputs)
    [&] {
      SCOPED_TRACE(o.what);
      if (o.read_path.empty() || seen.count(o.read_path) == 0) return;  // refused or unread
      const e2e::Seen& s = seen.at(o.read_path);
      const e2e::Seen& ref = seen.at(o.reference);
      ASSERT_TRUE(s.ok) << s.error;
      ASSERT_TRUE(ref.ok) << ref.error;
      EXPECT_EQ(file_cols(o), s.width);
      EXPECT_EQ(o.rows, s.height);
      ASSERT_EQ(ref.rgb.size(), static_cast<size_t>(o.cols) * o.rows * 3);
      ASSERT_EQ(static_cast<size_t>(s.width) * s.height * 3, s.rgb.size());
      // The image's own columns hold the GeoTIFF's pixels.
      const int pad = o.format->outt == OUTT_SUN ? 255 : 0;
      const int slack = o.format->lossy ? 2 : 0;
      size_t differ = 0, not_pad = 0;
      for (int row = 0; row < o.rows; ++row)
        for (int col = 0; col < s.width; ++col)
          for (int band = 0; band < 3; ++band) {
            const uint8_t got =
                static_cast<uint8_t>(s.rgb[(size_t(row) * s.width + col) * 3 + band]);
            if (col >= o.cols) {
              not_pad += got != pad;
              continue;
            }
            const uint8_t want =
                static_cast<uint8_t>(ref.rgb[(size_t(row) * o.cols + col) * 3 + band]);
            differ += std::abs(got - want) > slack;
          }
      EXPECT_EQ(0u, not_pad);
      if (o.format->outt == OUTT_BMP && o.cols != file_cols(o)) {
        EXPECT_NE(std::string::npos,
                  o.run.out.find("Output width padded to " + std::to_string(file_cols(o))));
      }
      EXPECT_EQ(0u, differ) << "of " << ref.rgb.size() << " bytes";
      if (o.no_grid) {
        // The VANU file keeps its header; every other file is placed nowhere.
        if (o.format->outt != OUTT_VANU) {
          EXPECT_FALSE(s.has_geotransform) << "placed on a grid it is not on";
          EXPECT_TRUE(s.crs.empty() || s.crs == "local") << s.crs;
        }
        if (o.format->outt == OUTT_GEOTIFF) {
          EXPECT_NE(std::string::npos, o.run.out.find("cannot be georeferenced")) << o.run.out;
        }
        return;
      }
      if (o.format->gt_tolerance < 0) {
        EXPECT_FALSE(s.has_geotransform && o.format->outt == OUTT_TIFF)
            << "plain TIFF georeferenced";
        return;
      }
      ASSERT_TRUE(s.has_geotransform);
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(ref.geotransform[k], s.geotransform[k], o.format->gt_tolerance) << "term " << k;
    }();
}

// ---- the tables ----

// ADRG areas by each extraction type, interpolation and image output type,
// into every image format.  CPZIE and GEIE give the requested size; GEZ at
// zoom 1 one pixel per source pixel: 3 degrees x 7680/360 + 1 columns,
// 3 degrees x 8192/360 (cut) + 1 rows.
struct AdrgArea {
  const char* name;
  const char* area;
  int cols, rows;
  bool polar;  // on the polar cap, sampled on the polar grid: no map grid
  int intt, imgo;
};
void PrintTo(const AdrgArea& a, std::ostream* os) { *os << a.name; }

class EndToEndAdrgAreas : public testing::TestWithParam<AdrgArea> {};

TEST_P(EndToEndAdrgAreas, IntoEveryImageFormat) {
  const AdrgArea& a = GetParam();
  const std::string top = testutil::make_temp_dir("e2e_adrg");
  const std::string disc = a.polar ? write_polar_disc(top + "/polar")
                                   : write_sample_disc(top + "/disc", adrgw::Product::ADRG);
  const std::string what =
      std::string(a.area) + " -intt " + std::to_string(a.intt) + " -imgo " + std::to_string(a.imgo);
  std::vector<std::string> args = {"-datt", "ADRG", "-cd", disc};
  for (const std::string& w : split(what)) args.push_back(w);
  std::vector<Output> outs = run_into_every_format(top, what, args, a.cols, a.rows, a.polar);
  check_outputs(outs);
}

std::vector<AdrgArea> adrg_areas() {
  const struct {
    const char* name;
    const char* area;
    int cols, rows;
    bool polar;
  } areas[] = {{"Cpzie", "-extt 1 -parm 26 6 1 64 48", 64, 48, false},
               {"Gez", "-extt 2 -parm 22 25 2 5 1", 65, 69, false},
               {"Geie", "-extt 3 -parm 22 30 2 10 64 64", 64, 64, false},
               {"PolarGez", "-extt 2 -parm 82 84 -10 10 1", 0, 0, true}};
  static std::vector<std::string> names;
  std::vector<AdrgArea> cases;
  for (const auto& a : areas)
    for (int intt : {1, 2})
      for (int imgo : {1, 2}) {
        names.push_back(std::string(a.name) + (intt == 1 ? "Nearest" : "Bilinear") +
                        (imgo == 1 ? "Rgb" : "Indexed"));
        cases.push_back({nullptr, a.area, a.cols, a.rows, a.polar, intt, imgo});
      }
  for (size_t k = 0; k < cases.size(); ++k) cases[k].name = names[k].c_str();
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndAdrgAreas, testing::ValuesIn(adrg_areas()),
                         [](const testing::TestParamInfo<AdrgArea>& info) {
                           return std::string(info.param.name);
                         });

// A window of a disc that GDAL's ADRG writer made, imported pixel for pixel
// (GEIE on the source grid, nearest): every format holds GDAL's own window
// of the source and the georeferenced ones are placed where GDAL places it.
class EndToEndGdalDisc : public testing::TestWithParam<int> {};

TEST_P(EndToEndGdalDisc, IntoEveryImageFormat) {
  const int imgo = GetParam();
  const std::string top = testutil::make_temp_dir("e2e_gdal");
  const std::string disc = top + "/disc";
  ::mkdir(disc.c_str(), 0777);
  const double lso = 10.0, pso = 20.0;
  std::string error;
  if (!arcimp::write_gdal_disc(disc, 300, 260, lso, pso, &error)) GTEST_SKIP() << error;
  const double dx = 360.0 / arcimp::kGdalArv, dy = 360.0 / arcimp::kGdalBrv;
  const int col = 100, row = 50, w = 64, h = 48;
  // The reference: GDAL's window of the source, as a GeoTIFF.
  const std::string ref = top + "/window.tif";
  ASSERT_EQ(0, testutil::run_command("gdal_translate -q -srcwin " + std::to_string(col) + " " +
                                         std::to_string(row) + " " + std::to_string(w) + " " +
                                         std::to_string(h) + " " +
                                         testutil::shell_quote(disc + "/ABCDEF01.GEN") + " " +
                                         testutil::shell_quote(ref) + " 2>&1",
                                     &error))
      << error;
  std::vector<std::string> args = {"-datt",
                                   "ADRG",
                                   "-extt",
                                   "3",
                                   "-parm",
                                   arcimp::num(pso - (row + h - 1) * dy),
                                   arcimp::num(pso - row * dy),
                                   arcimp::num(lso + col * dx),
                                   arcimp::num(lso + (col + w - 1) * dx),
                                   std::to_string(w),
                                   std::to_string(h),
                                   "-intt",
                                   "1",
                                   "-imgo",
                                   std::to_string(imgo),
                                   "-cd",
                                   disc};
  std::vector<Output> outs =
      run_into_every_format(top, "GDAL disc -imgo " + std::to_string(imgo), args, w, h);
  // The 8-bit output holds colour-cube colours, not GDAL's: only its
  // placement and size are GDAL's.
  if (imgo == 1)
    for (Output& o : outs) o.reference = ref;
  check_outputs(outs);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndGdalDisc, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 1 ? "Rgb" : "Indexed");
                         });

// The formats for elevation data refuse an image product before its import
// runs: the writer's message naming the format, exit 1, and no file.  VRML
// takes it and writes a world without geometry.
struct ImageProduct {
  const char* name;
  adrgw::Product product;
  const char* words;  // before "-cd DISC"
};
void PrintTo(const ImageProduct& p, std::ostream* os) { *os << p.name; }

class EndToEndDataFormats : public testing::TestWithParam<ImageProduct> {};

TEST_P(EndToEndDataFormats, RefuseImageRasters) {
  const ImageProduct& p = GetParam();
  const std::string top = testutil::make_temp_dir("e2e_data");
  const std::string disc = write_sample_disc(top + "/disc", p.product);
  const struct {
    int outt;
    const char* name;
    const char* message;
  } formats[] = {
      {OUTT_LATTICE, "out.lat", "LATTICE output not valid for this type of data"},
      {OUTT_VISTA, "out.dem", "Vista output not valid for this type of data"},
      {OUTT_ASCII_GRID, "out.fil", "ARC/Info Grid output not valid for this type of data"},
      {OUTT_FLOAT_GRID, "out.fil", "ARC/Info Grid output not valid for this type of data"},
      {OUTT_DXF, "out.dxf", "DXF output not valid for this type of data"},
      {OUTT_DEM, "out.dem", "DEM output not valid for this type of data"},
      {OUTT_SHAPE3D, "out.shp", "3D Shapefile output not valid for this type of data"},
      {OUTT_VRML, "out.wrl", nullptr}};
  const std::string area = "-extt 3 -parm 22 30 2 10 64 64 -intt 2 -nostatus";
  const std::string product = std::string(p.words) + " -cd " + disc;
  int serial = 0;
  {
    for (const auto& f : formats) {
      SCOPED_TRACE(product + " -outt " + std::to_string(f.outt));
      const std::string dir = top + "/run" + std::to_string(serial++);
      ::mkdir(dir.c_str(), 0777);
      std::vector<std::string> words = split(product + " " + area);
      for (const std::string& w :
           {std::string("-outt"), std::to_string(f.outt), std::string("-o"), std::string(f.name)})
        words.push_back(w);
      const Ran r = ostrandc(dir, words);
      if (f.message != nullptr) {
        EXPECT_EQ(1, r.status) << r.out;
        EXPECT_EQ("\n" + std::string(f.message) + "\n", r.out);
        EXPECT_EQ(std::vector<std::string>{}, listing(dir));
      } else {
        EXPECT_EQ(0, r.status) << r.out;
        const std::string world = testutil::read_file(dir + "/" + f.name);
        EXPECT_EQ(0u, world.find("#VRML V2.0 utf8\n"));
        EXPECT_EQ(std::string::npos, world.find("ElevationGrid"));
        EXPECT_NE(std::string::npos, world.find("NavigationInfo"));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndDataFormats,
    testing::Values(ImageProduct{"AdrgRgb", adrgw::Product::ADRG, "-datt ADRG -imgo 1"},
                    ImageProduct{"AdrgIndexed", adrgw::Product::ADRG, "-datt ADRG -imgo 2"},
                    ImageProduct{"Adri", adrgw::Product::ADRI, "-datt ADRI"}),
    [](const testing::TestParamInfo<ImageProduct>& info) { return std::string(info.param.name); });

// ADRI areas, plain and with each grey enhancement, into every image
// format; the enhanced grey levels are a non-decreasing function of the
// plain ones that reaches white.
struct AdriArea {
  const char* name;
  const char* area;
  int cols, rows;
  int enhnt;  // 0: none given
};
void PrintTo(const AdriArea& a, std::ostream* os) { *os << a.name; }

class EndToEndAdriAreas : public testing::TestWithParam<AdriArea> {};

TEST_P(EndToEndAdriAreas, IntoEveryImageFormat) {
  const AdriArea& a = GetParam();
  const std::string top = testutil::make_temp_dir("e2e_adri");
  const std::string disc = write_sample_disc(top + "/disc", adrgw::Product::ADRI);
  std::string what = a.area;
  if (a.enhnt != 0) what += " -enhnt " + std::to_string(a.enhnt);
  std::vector<std::string> args = {"-datt", "ADRI", "-cd", disc};
  for (const std::string& w : split(what)) args.push_back(w);
  std::vector<Output> outs = run_into_every_format(top, what, args, a.cols, a.rows);
  check_outputs(outs);
  if (a.enhnt < 3) return;

  // The plain GeoTIFF of the same area, to compare the enhanced one with.
  const std::string plain_dir = top + "/plain";
  ::mkdir(plain_dir.c_str(), 0777);
  std::vector<std::string> plain = {"-datt", "ADRI", "-cd", disc};
  for (const std::string& w : split(std::string(a.area) + " -enhnt 1 -nostatus -o plain.tif"))
    plain.push_back(w);
  plain.push_back("-outt");
  plain.push_back(std::to_string(OUTT_GEOTIFF));
  const Ran r = ostrandc(plain_dir, plain);
  ASSERT_EQ(0, r.status) << r.out;
  const std::map<std::string, e2e::Seen> seen =
      e2e::read_all({plain_dir + "/plain.tif", outs.front().reference});
  const std::string& plain_rgb = seen.at(plain_dir + "/plain.tif").rgb;
  const std::string& enhanced = seen.at(outs.front().reference).rgb;
  ASSERT_EQ(static_cast<size_t>(a.cols) * a.rows * 3, plain_rgb.size());
  ASSERT_EQ(plain_rgb.size(), enhanced.size());
  std::vector<int> to(256, -1);
  bool function = true, grey = true;
  int brightest = 0;
  for (size_t k = 0; k < plain_rgb.size(); k += 3) {
    const int from = static_cast<uint8_t>(plain_rgb[k]), level = static_cast<uint8_t>(enhanced[k]);
    grey = grey && enhanced[k] == enhanced[k + 1] && enhanced[k] == enhanced[k + 2];
    function = function && (to[from] == -1 || to[from] == level);
    to[from] = level;
    brightest = std::max(brightest, level);
  }
  EXPECT_TRUE(grey);
  EXPECT_TRUE(function);
  // The linear stretch and the equalization end at the brightest level
  // present; the mean + 2 standard deviations may lie above it.
  if (a.enhnt != 4) {
    EXPECT_EQ(255, brightest);
  }
  int last = -1;
  for (int level : to) {
    if (level < 0) continue;
    EXPECT_GE(level, last);
    last = level;
  }
  EXPECT_NE(plain_rgb, enhanced);
}

const char* const kAdriGeie = "-extt 3 -parm 22 30 2 10 64 64 -intt 2";

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndAdriAreas,
    testing::Values(AdriArea{"Plain", kAdriGeie, 64, 64, 1},
                    AdriArea{"LinearStretch", kAdriGeie, 64, 64, 3},
                    AdriArea{"StandardDeviationStretch", kAdriGeie, 64, 64, 4},
                    AdriArea{"HistogramEqualize", kAdriGeie, 64, 64, 5},
                    AdriArea{"CpzieNearest", "-extt 1 -parm 26 6 1 64 48 -intt 1", 64, 48, 0}),
    [](const testing::TestParamInfo<AdriArea>& info) { return std::string(info.param.name); });

// The overview and legend imports, chosen by "-aDR" and "-aLEG", into the
// image formats.
struct WholeImage {
  const char* name;
  adrgw::Product product;
  std::vector<std::string> words;  // before "-cd DISC"
  int data_set;                    // the overview's data set; -1 for the legend
};
void PrintTo(const WholeImage& c, std::ostream* os) { *os << c.name; }

// The overview of a rectangle clipped to the overview image, one pixel per
// overview pixel, plus one.
void overview_size(const adrgw::Layout& l, double west, double south, double east, double north,
                   int* cols, int* rows) {
  west = std::max(west, l.origin_lon);
  north = std::min(north, l.origin_lat);
  east = std::min(east, l.origin_lon + l.tile_cols * 128 * 360.0 / l.arv);
  south = std::max(south, l.origin_lat - l.tile_rows * 128 * 360.0 / l.brv);
  *cols = static_cast<int>(std::lround((east - west) * l.arv / 360)) + 1;
  *rows = static_cast<int>(std::lround((north - south) * l.brv / 360)) + 1;
}

class EndToEndWholeImages : public testing::TestWithParam<WholeImage> {};

TEST_P(EndToEndWholeImages, IntoEveryImageFormat) {
  const WholeImage& c = GetParam();
  const std::string top = testutil::make_temp_dir("e2e_overview");
  const std::string disc = write_sample_disc(top + "/disc", c.product);
  // A legend is a picture, on no map grid, of one tile.
  int cols = 128, rows = 128;
  if (c.data_set >= 0) {
    const adrgw::Disc sample = sample_disc_with_legend(adrgw::Product::ADRG);
    const adrgw::Layout l = adrgw::image_layout(sample, c.data_set, -1);
    if (c.data_set == 0)
      overview_size(l, 0, 20, 12, 31, &cols, &rows);
    else
      overview_size(l, 12, 28, 18, 36, &cols, &rows);
  }
  std::vector<std::string> args = c.words;
  args.push_back("-cd");
  args.push_back(disc);
  std::string what;
  for (const std::string& w : c.words) what += w + " ";
  std::vector<Output> outs = run_into_every_format(top, what, args, cols, rows, c.data_set < 0);
  check_outputs(outs);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndWholeImages,
    testing::Values(WholeImage{"AdrgOverviewRgb",
                               adrgw::Product::ADRG,
                               {"-datt", "ADRGOVERVIEW", "-aDR", "DR #1", "-imgo", "1"},
                               0},
                    WholeImage{"AdrgOverviewIndexed",
                               adrgw::Product::ADRG,
                               {"-datt", "ADRGOVERVIEW", "-aDR", "DR #2", "-imgo", "2"},
                               1},
                    WholeImage{"AdriOverview",
                               adrgw::Product::ADRI,
                               {"-datt", "ADRIOVERVIEW", "-aDR", "DR #1"},
                               0},
                    WholeImage{"AdrgLegend",
                               adrgw::Product::ADRG,
                               {"-datt", "ADRGLEGEND", "-aLEG", "ABCDEF01", "-imgo", "1"},
                               -1}),
    [](const testing::TestParamInfo<WholeImage>& info) { return std::string(info.param.name); });

// "-browse ADRG|ADRI" lists the header files of a writer-made disc and of
// GDAL's disc, and exits 0.
TEST(EndToEnd, BrowseListings) {
  const std::string top = testutil::make_temp_dir("e2e_browse");
  const std::string adrg = write_sample_disc(top + "/adrg", adrgw::Product::ADRG);
  const std::string adri = write_sample_disc(top + "/adri", adrgw::Product::ADRI);
  const std::string gdal = top + "/gdal";
  ::mkdir(gdal.c_str(), 0777);
  std::string error;
  const bool have_gdal = arcimp::write_gdal_disc(gdal, 300, 260, 10.0, 20.0, &error);
  const struct {
    std::string type, bparm, disc;
    std::vector<std::string> lines;
  } cases[] = {
      {"ADRG", "1111", adrg, {"FDR->NAM       GHIJKL01", "QSR->QLE       NO LIMITATIONS"}},
      {"ADRI", "1011", adri, {"FDR->NAM       ABCDEF01", "FDR->PRT       ADRI"}},
      {"ADRG", "11", gdal, {"FDR->NAM       ABCDEF01", "FDR->PRT       ADRG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " " + c.disc);
    if (c.disc == gdal && !have_gdal) continue;
    const Ran r = ostrandc(top, {"-browse", c.type, "-bparm", c.bparm, "-cd", c.disc});
    EXPECT_EQ(0, r.status) << r.out;
    // GDAL leaves out some optional subfields: the listing says so and goes on.
    EXPECT_NE(std::string::npos, r.out.find("Comment Header TRANSMITTAL HEADER FILE")) << r.out;
    for (const std::string& line : c.lines) EXPECT_NE(std::string::npos, r.out.find(line)) << r.out;
  }
}

// A save that cannot write its file (a full disc) is a failed import:
// the writer's message, "Error on output of raster structure" and exit 1;
// and a name that leads to a device is not removed.
TEST(EndToEnd, FailedWritesFailTheImport) {
  struct stat device;
  if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full";
  const std::string top = testutil::make_temp_dir("e2e_full");
  const std::string adrg = write_sample_disc(top + "/adrg", adrgw::Product::ADRG);
  const std::string adri = write_sample_disc(top + "/adri", adrgw::Product::ADRI);
  const struct {
    std::string product;
    int outt;
    const char* message;
  } cases[] = {
      {"-datt ADRG -imgo 1 -cd " + adrg, OUTT_VANU, "Unable to write the raster matrix data"},
      {"-datt ADRG -imgo 2 -cd " + adrg, OUTT_GEOTIFF, "Error writing TIFF header"},
      {"-datt ADRG -imgo 1 -cd " + adrg, OUTT_PNG, "Error writing the PNG output file"},
      {"-datt ADRG -imgo 2 -cd " + adrg, OUTT_JPEG, "Output file write error"},
      {"-datt ADRI -enhnt 3 -cd " + adri, OUTT_SUN, "Can not write the SUN RASTER output file."},
      {"-datt ADRI -cd " + adri, OUTT_SGI, "Can not write the SGI RGB output file."}};
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product + " -outt " + std::to_string(c.outt));
    const std::string dir = top + "/run" + std::to_string(serial++);
    ::mkdir(dir.c_str(), 0777);
    // The output name is a full device: a node of its own where the system
    // lets us make one, else a link to /dev/full.
    const std::string full = dir + "/full";
    const bool node = ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    if (!node) {
      ASSERT_EQ(0, ::symlink("/dev/full", full.c_str()));
    }
    std::vector<std::string> words =
        split(c.product + " -extt 3 -parm 22 30 2 10 64 64 -intt 2 -nostatus -o full -outt " +
              std::to_string(c.outt));
    const Ran r = ostrandc(dir, words);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Error on output of raster structure")) << r.out;
    // A failed output is removed, but never a device given as the name.
    struct stat st;
    if (node) {
      EXPECT_EQ(0, ::lstat(full.c_str(), &st));
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
  }
  ASSERT_EQ(0, ::stat("/dev/full", &device));
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// Failed imports: a message, exit 1, and no output file.
TEST(EndToEnd, FailedImportsExitOneAndLeaveNoFile) {
  const std::string top = testutil::make_temp_dir("e2e_fail");
  const std::string adrg = write_sample_disc(top + "/adrg", adrgw::Product::ADRG);
  const std::string adri = write_sample_disc(top + "/adri", adrgw::Product::ADRI);
  // Copies whose first zone image stops after its first tile.
  const std::string cut_adrg = write_sample_disc(top + "/cut_adrg", adrgw::Product::ADRG);
  const std::string cut_adri = write_sample_disc(top + "/cut_adri", adrgw::Product::ADRI);
  ASSERT_EQ(0, testutil::run_command("truncate -s 51200 " + cut_adrg + "/ABCDEF01/ABCDEF01.IMG",
                                     nullptr));
  ASSERT_EQ(0, testutil::run_command("truncate -s 16896 " + cut_adri + "/ABCDEF01/ABCDEF01.IMG",
                                     nullptr));
  const std::string geotiff = " -outt " + std::to_string(OUTT_GEOTIFF);
  const std::string area = " -extt 3 -parm 22 30 2 10 64 64 -intt 2 -nostatus" + geotiff + " ";
  const std::string polar = write_polar_disc(top + "/polar");
  const std::string elsewhere =
      " -extt 3 -parm 10 15 -50 -40 64 64 -intt 1 -nostatus" + geotiff + " ";
  const struct {
    std::string args, message;
  } cases[] = {
      {"-datt ADRG" + area + "-cd " + top + "/none -o out.tif",
       "Input directory " + top + "/none not found"},
      {"-datt ADRI" + area + "-cd " + top + "/none -o out.tif",
       "Input directory " + top + "/none not found"},
      {"-datt ADRG" + area + "-cd END_OF_INPUT -o out.tif", "ADRG Import Cancelled"},
      {"-datt ADRI" + area + "-cd END_OF_INPUT -o out.tif", "ADRI Import Cancelled"},
      // An area of a zone the disc has, outside its rectangles; one of a zone
      // it lacks; a centre point in a polar zone.
      {"-datt ADRG" + elsewhere + "-cd " + adrg + " -o out.tif",
       "Area does not fall within this CDROM"},
      {"-datt ADRI" + elsewhere + "-cd " + adri + " -o out.tif", "Unable to get the ADRI data."},
      {"-datt ADRG -extt 3 -parm -30 -20 -50 -40 64 64 -intt 1 -nostatus" + geotiff + " -cd " +
           adrg + " -o out.tif",
       "DR for center point zone 10 not found"},
      {"-datt ADRG -extt 1 -parm 85 0 1 64 64 -intt 1 -nostatus" + geotiff + " -cd " + polar +
           " -o out.tif",
       "Polar ADRG and Center Point not valid"},
      {"-datt ADRG" + area + "-cd " + cut_adrg + " -o out.tif", "Error in get_tile function"},
      {"-datt ADRI" + area + "-cd " + cut_adri + " -o out.tif", "Unable to get the ADRI data."},
      // Refused before the import reads the disc.
      {"-datt ADRG" + area + "-cd " + adrg + " -o " + top + "/none/out.tif",
       "The output folder " + top + "/none does not exist (-o " + top + "/none/out.tif)"},
      {"-datt ADRI" + area + "-cd " + adri + " -o " + top + "/none/out.tif",
       "The output folder " + top + "/none does not exist (-o " + top + "/none/out.tif)"},
      // The governor counts pixels: 64 x 64 is one more than it allows.
      {"-datt ADRG" + area + "-imgo 1 -govsize 4095 -cd " + adrg + " -o out.tif",
       "ADRG Import Exceeded Output File Limit"},
      {"-datt ADRI" + area + "-govsize 4095 -cd " + adri + " -o out.tif",
       "ADRI Import Exceeded Output File Limit"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string dir = top + "/run" + std::to_string(serial++);
    ::mkdir(dir.c_str(), 0777);
    const Ran r = ostrandc(dir, split(c.args));
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << r.out;
    EXPECT_EQ(std::vector<std::string>{}, listing(dir));
    EXPECT_FALSE(testutil::file_exists(top + "/none"));
  }
}

}  // namespace
