// ADRG area import through ostrandc, checked against GDAL reading the same
// files: a disc written by GDAL's own ADRG writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "adrg/adrg_doors.h"
#include "adri/adri.h"
#include "support/arc_import_check.h"
#include "support/arc_testing.h"
#include "support/gdal_adrg_fixture.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

constexpr double kLso = 10.0, kPso = 20.0;
const double kDx = 360.0 / arcimp::kGdalArv, kDy = 360.0 / arcimp::kGdalBrv;

struct GdalDisc : ::testing::Test {
  std::string dir, disc;
  void SetUp() override {
    dir = testutil::make_temp_dir("adrg_import");
    disc = dir + "/disc";
    std::string error;
    testutil::run_command("mkdir -p " + testutil::shell_quote(disc), nullptr);
    if (!arcimp::write_gdal_disc(disc, 300, 260, kLso, kPso, &error)) GTEST_SKIP() << error;
  }
  // "-parm" of a GEIE window of GDAL pixels: columns col .. col + w - 1,
  // rows row .. row + h - 1 (source pixel i lies at LSO + i x spacing).
  static std::string window(int col, int row, int w, int h) {
    return "-extt 3 -parm " + arcimp::num(kPso - (row + h - 1) * kDy) + " " +
           arcimp::num(kPso - row * kDy) + " " + arcimp::num(kLso + col * kDx) + " " +
           arcimp::num(kLso + (col + w - 1) * kDx) + " " + std::to_string(w) + " " +
           std::to_string(h);
  }
  int import(const std::string& args, std::string* out) {
    return testutil::run_ostrandc_line(
        dir, "-datt ADRG " + args + " -cd " + testutil::shell_quote(disc), out);
  }
};

// A zoom-1 window sampled on the source pixels is GDAL's window byte for
// byte, in both interpolations, across tile seams (columns 128, 256; row 128).
TEST_F(GdalDisc, WindowMatchesGdalTranslateByteForByte) {
  struct Case {
    int col, row, w, h, intt;
  } cases[] = {{100, 50, 100, 80, 1},
               {100, 50, 100, 80, 2},
               {0, 0, 300, 260, 1},
               {127, 127, 130, 3, 2},
               {255, 1, 2, 255, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row) + " intt " +
                 std::to_string(c.intt));
    std::string out;
    ASSERT_EQ(0, import(window(c.col, c.row, c.w, c.h) + " -intt " + std::to_string(c.intt) +
                            " -outt 7 -imgo 1 -o out.pnm",
                        &out))
        << out;
    EXPECT_EQ(std::string::npos, out.find("SOU")) << out;  // the source file reads
    char srcwin[80];
    std::snprintf(srcwin, sizeof srcwin, "%d %d %d %d", c.col, c.row, c.w, c.h);
    ASSERT_EQ(0, testutil::run_command("cd " + testutil::shell_quote(dir) +
                                           " && gdal_translate -q -of PNM -srcwin " + srcwin +
                                           " disc/ABCDEF01.GEN ref.ppm",
                                       &out, true))
        << out;
    EXPECT_EQ(testutil::read_bytes(dir + "/ref.ppm"), testutil::read_bytes(dir + "/out.pnm"));
  }
}

// A disc exactly as GDAL writes it: one test patch entry of the eighteen and
// no source file, though its GEN counts one.  Both are optional: the import
// and the listing show one note for the missing source file (the listing one
// more for the missing quality file), no ISO 8211 message, and the import
// is still GDAL's window byte for byte.
TEST_F(GdalDisc, DiscWithoutOptionalFilesGivesOneNote) {
  std::vector<std::string> names = testutil::listing(disc);
  for (const std::string& name : names) {
    const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    if (ext == ".SOU" || ext == ".sou") {
      ASSERT_EQ(0, std::remove((disc + "/" + name).c_str()));
    }
  }
  const std::string sou_note =
      "\nNo source file ABCDEF01.sou: data set ABCDEF01 has no source information\n";
  std::string out;
  ASSERT_EQ(
      0, import(window(100, 50, 100, 80) + " -intt 1 -outt 7 -imgo 1 -nostatus -o out.pnm", &out))
      << out;
  EXPECT_EQ(sou_note, out);
  ASSERT_EQ(0, testutil::run_command("cd " + testutil::shell_quote(dir) +
                                         " && gdal_translate -q -of PNM -srcwin 100 50 100 80"
                                         " disc/ABCDEF01.GEN ref.ppm",
                                     &out, true))
      << out;
  EXPECT_EQ(testutil::read_bytes(dir + "/ref.ppm"), testutil::read_bytes(dir + "/out.pnm"));

  testutil::Ran r = testutil::run_ostrandc({"-browse", "ADRG", "-bparm", "10000", "-cd", disc});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(1, testutil::occurrences(r.out, sou_note)) << r.out;
  EXPECT_EQ(1, testutil::occurrences(r.out, "No quality file ABCDEF01.qal")) << r.out;
  for (const char* absent : {"isoGetSUBF", "isoExtractSUBF", "Aborting", "Error", "not found"})
    EXPECT_EQ(std::string::npos, r.out.find(absent)) << absent << " in\n" << r.out;
  EXPECT_NE(std::string::npos, r.out.find("CPS[17]->PNM   \n")) << r.out;
}

// A resampled area (zoom 0.73, edges between source pixels) holds, pixel for
// pixel, what GDAL's array gives at the pixel's centre, each source value
// sitting at its own pixel's centre: the source pixel that contains the
// centre, or the bilinear value of the four source centres around it.  This
// covers every seam between tiles, and the corners where four tiles meet.
TEST_F(GdalDisc, ResampledAreaMatchesDirectSampling) {
  struct Case {
    double left, right, top, bottom;
    std::string area;  // "-extt" and the size part of "-parm"
    int intt;
  };
  std::vector<Case> cases;
  for (int intt : {1, 2}) {
    // Zoom 0.73 across the image; and pixels half-way between the four
    // tiles that meet at source pixel (128, 128).
    cases.push_back({kLso + 10.3 * kDx, kLso + 280.1 * kDx, kPso - 7.6 * kDy, kPso - 250.2 * kDy,
                     "2 0.73", intt});
    cases.push_back({kLso + 126.6 * kDx, kLso + 129.6 * kDx, kPso - 126.6 * kDy, kPso - 129.6 * kDy,
                     "3 4 4", intt});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.area + " intt " + std::to_string(k.intt));
    const double left = k.left, right = k.right, top = k.top, bottom = k.bottom;
    const int intt = k.intt;
    const std::string extt = k.area.substr(0, 1), rest = k.area.substr(2);
    std::string out;
    ASSERT_EQ(0, import("-extt " + extt + " -parm " + arcimp::num(bottom) + " " + arcimp::num(top) +
                            " " + arcimp::num(left) + " " + arcimp::num(right) + " " + rest +
                            " -intt " + std::to_string(intt) + " -outt 7 -imgo 1 -o out.pnm",
                        &out))
        << out;
    placement::Raster src, got;
    std::string error;
    ASSERT_TRUE(placement::read_raster(dir + "/disc/ABCDEF01.GEN", &src, &error)) << error;
    ASSERT_TRUE(placement::read_raster(dir + "/out.pnm", &got, &error)) << error;
    ASSERT_EQ(3, got.bands);
    ASSERT_EQ(3, src.bands);
    // The corners as ostrandc read them from its command line.
    const double l = std::stod(arcimp::num(left)), r = std::stod(arcimp::num(right));
    const double t = std::stod(arcimp::num(top)), b = std::stod(arcimp::num(bottom));
    const int W = got.width, H = got.height;
    const double sx = (r - l) / (W - 1), sy = (t - b) / (H - 1);
    // Source pixel (u, v) of each output pixel's centre, GDAL's pixel
    // centres at whole numbers.
    long total = static_cast<long>(W) * H, differ = 0, far = 0;
    for (int row = 0; row < H; ++row)
      for (int col = 0; col < W; ++col) {
        const double u = ((l + (col + 0.5) * sx) - kLso) * arcimp::kGdalArv / 360 - 0.5;
        const double v = (kPso - (t - (row + 0.5) * sy)) * arcimp::kGdalBrv / 360 - 0.5;
        double worst = 0;
        for (int band = 0; band < 3; ++band) {
          double e;
          if (intt == 1) {
            const int x = static_cast<int>(std::floor(u + 0.5)),
                      y = static_cast<int>(std::floor(v + 0.5));
            ASSERT_TRUE(x >= 0 && y >= 0 && x < src.width && y < src.height) << col << "," << row;
            e = src.at(band, x, y);
          } else {
            const int x = static_cast<int>(std::floor(u)), y = static_cast<int>(std::floor(v));
            ASSERT_TRUE(x >= 0 && y >= 0 && x + 1 < src.width && y + 1 < src.height)
                << col << "," << row;
            const double fx = u - x, fy = v - y;
            const double p00 = src.at(band, x, y), p10 = src.at(band, x + 1, y);
            const double p01 = src.at(band, x, y + 1), p11 = src.at(band, x + 1, y + 1);
            e = std::trunc(p00 + (p10 - p00) * fx + (p01 - p00) * fy +
                           (p11 + p00 - p01 - p10) * fx * fy + 0.5);
          }
          worst = std::max(worst, std::fabs(got.at(band, col, row) - e));
        }
        differ += worst > 0;
        far += worst > 1;
      }
    EXPECT_GT(total, 15);
    EXPECT_EQ(0, far);
    EXPECT_LE(differ, 1 + total / 1000);  // rounding of values that end in .5
  }
}

// The image's last column and row are read to its east and south edges: an
// area whose last pixels have their centres in the outer half of the image's
// last source pixels holds there what GDAL reads (nearest: that pixel;
// bilinear: the edge samples repeated), as it does at the west and north
// edges.  A 256 x 256 image fills its tiles to the edge.
TEST_F(GdalDisc, ImageEdgesAreReadToTheirOuterHalfPixel) {
  const std::string full = dir + "/full";
  std::string error;
  testutil::run_command("mkdir -p " + testutil::shell_quote(full), nullptr);
  ASSERT_TRUE(arcimp::write_gdal_disc(full, 256, 256, kLso, kPso, &error)) << error;
  placement::Raster src;
  ASSERT_TRUE(placement::read_raster(full + "/ABCDEF01.GEN", &src, &error)) << error;
  ASSERT_EQ(256, src.width);
  struct Case {
    double first, last;  // source pixel edges of the window, both ways
    int size;
  } const cases[] = {{200.2, 255.3, 56}, {0.4, 255.1, 256}, {-0.3, 55.4, 56}};
  for (const Case& k : cases)
    for (int intt : {1, 2}) {
      SCOPED_TRACE(std::to_string(k.first) + ".." + std::to_string(k.last) + " intt " +
                   std::to_string(intt));
      const std::string parm =
          arcimp::num(kPso - k.last * kDy) + " " + arcimp::num(kPso - k.first * kDy) + " " +
          arcimp::num(kLso + k.first * kDx) + " " + arcimp::num(kLso + k.last * kDx);
      std::string out;
      ASSERT_EQ(0, testutil::run_ostrandc_line(
                       dir,
                       "-datt ADRG -extt 3 -parm " + parm + " " + std::to_string(k.size) + " " +
                           std::to_string(k.size) + " -intt " + std::to_string(intt) +
                           " -outt 5 -imgo 1 -nostatus -o edge.tif -cd " + full,
                       &out))
          << out;
      EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
      placement::Raster got;
      ASSERT_TRUE(placement::read_raster(dir + "/edge.tif", &got, &error)) << error;
      const placement::Report report = placement::check(
          got, placement::Grid::of_raster(src),
          intt == 1 ? placement::Sampling::Nearest : placement::Sampling::Bilinear);
      EXPECT_TRUE(report.ok()) << report.describe();
      EXPECT_EQ(static_cast<long>(k.size) * k.size, report.compared);
      EXPECT_EQ(0, report.black);
    }
}

// The ostrandc GeoTIFF of a window is placed by GDAL where GDAL places those
// pixels of the source.
TEST_F(GdalDisc, GeoTiffIsPlacedWhereGdalPlacesTheSource) {
  std::string out;
  ASSERT_EQ(0, import(window(100, 50, 100, 80) + " -intt 1 -outt 5 -imgo 1 -o out.tif", &out))
      << out;
  placement::Raster tif;
  std::string error;
  ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &tif, &error)) << error;
  ASSERT_TRUE(tif.has_geotransform);
  const int w = tif.width, h = tif.height;
  const double* gt = tif.gt;
  EXPECT_EQ(100, w);
  EXPECT_EQ(80, h);
  EXPECT_NEAR(kLso + 100 * kDx, gt[0], 1e-3 * kDx);
  EXPECT_NEAR(kDx, gt[1], 1e-6 * kDx);
  EXPECT_NEAR(kPso - 50 * kDy, gt[3], 1e-3 * kDy);
  EXPECT_NEAR(-kDy, gt[5], 1e-6 * kDy);
  EXPECT_EQ(0, gt[2]);
  EXPECT_EQ(0, gt[4]);
}

// 8-bit output: every pixel is the colour-cube index of GDAL's RGB.
TEST_F(GdalDisc, IndexedOutputIsTheColourCubeOfGdalsRgb) {
  std::string out;
  ASSERT_EQ(0, import(window(100, 50, 100, 80) + " -intt 1 -outt 5 -imgo 2 -o out.tif", &out))
      << out;
  placement::Raster o, src;
  std::string error;
  ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &o, &error)) << error;
  ASSERT_TRUE(placement::read_raster(dir + "/disc/ABCDEF01.GEN", &src, &error)) << error;
  ASSERT_EQ(3, src.bands);
  EXPECT_EQ(80, o.height);
  EXPECT_EQ(100, o.width);
  ASSERT_TRUE(o.width == 100 && o.height == 80 && src.width >= 200 && src.height >= 130);
  long differ = 0;
  for (int row = 0; row < 80; ++row)
    for (int col = 0; col < 100; ++col) {
      const int r = static_cast<int>(src.at(0, 100 + col, 50 + row));
      const int g = static_cast<int>(src.at(1, 100 + col, 50 + row));
      const int b = static_cast<int>(src.at(2, 100 + col, 50 + row));
      differ += o.at(0, col, row) != 1 + 36 * (r * 6 / 256) + 6 * (g * 6 / 256) + b * 6 / 256;
    }
  EXPECT_EQ(0, differ);
}

// A "-cd" directory that does not exist ends the run with status 1 and says why.
TEST_F(GdalDisc, MissingInputDirectoryFails) {
  std::string out;
  EXPECT_EQ(1, testutil::run_ostrandc_line(dir,
                                           "-datt ADRG " + window(100, 50, 100, 80) +
                                               " -intt 1 -outt 7 -imgo 1 -o out.pnm -cd " +
                                               testutil::shell_quote(dir + "/nowhere"),
                                           &out));
  EXPECT_NE(std::string::npos, out.find("Input directory")) << out;
  EXPECT_FALSE(testutil::file_exists(dir + "/out.pnm"));
}

// A truncated image file is a failed import with a message, not a picture
// with a black hole.
TEST_F(GdalDisc, TruncatedImageFails) {
  ASSERT_EQ(0, testutil::run_command(
                   "truncate -s 100000 " + testutil::shell_quote(disc + "/ABCDEF01.IMG"), nullptr));
  std::string out;
  EXPECT_EQ(1, import(window(0, 0, 300, 260) + " -intt 2 -outt 7 -imgo 1 -o out.pnm", &out));
  EXPECT_NE(std::string::npos, out.find("Error in get_tile function")) << out;
  EXPECT_NE(std::string::npos, out.find("Unable to get the ADRG data.")) << out;
  EXPECT_FALSE(testutil::file_exists(dir + "/out.pnm"));
}

// A save that fails is a failed import: status 1, the reason and "Failed
// to save image.", and the image buffer freed once. (The output is a device
// that takes no byte: names that can never be written are refused before
// the import.)
TEST_F(GdalDisc, FailedSaveFailsTheImport) {
  std::string out;
  EXPECT_EQ(1, import(window(100, 50, 100, 80) + " -intt 1 -outt 7 -imgo 1 -o /dev/full", &out));
  EXPECT_NE(std::string::npos, out.find("Failed to save image.")) << out;
}

// A corner of the area is found where its pixel was read, whatever colour
// the map has there: a GDAL-written disc whose north-west 20 x 20 pixels are
// black gives a black corner pixel, as GDAL reads it, and no corner map, in
// 24 and 8 bits and both interpolations; an area whose east edge lies beyond
// the image still misses its east corners.
TEST(GdalBlackCorner, IsFoundWhereItWasRead) {
  const std::string dir = testutil::make_temp_dir("adrg_black");
  const std::string disc = dir + "/disc";
  std::string error;
  testutil::run_command("mkdir -p " + testutil::shell_quote(disc), nullptr);
  if (!arcimp::write_gdal_disc(disc, 600, 400, kLso, kPso, &error, 20)) GTEST_SKIP() << error;
  for (int band = 1; band <= 3; ++band)
    ASSERT_EQ(0, gdal_adrg_fixture::gdal_pixel(disc + "/ABCDEF01.GEN", band, 0, 0));
  const struct {
    int cols, imgo, intt;
    const char* corners;  // the map expected, or null for none
  } cases[] = {
      {600, 1, 1, nullptr},
      {600, 2, 1, nullptr},
      {600, 1, 2, nullptr},
      {600, 2, 2, nullptr},
      {642, 1, 1, "Not all corners have been found\nX O  X = data, O = no data\nX O"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("cols " + std::to_string(c.cols) + " imgo " + std::to_string(c.imgo) + " intt " +
                 std::to_string(c.intt));
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     "-datt ADRG " + GdalDisc::window(0, 0, c.cols, 400) + " -intt " +
                         std::to_string(c.intt) + " -outt 7 -imgo " + std::to_string(c.imgo) +
                         " -nostatus -o out.pnm -cd " + testutil::shell_quote(disc),
                     &out))
        << out;
    if (c.corners) {
      EXPECT_EQ(1, testutil::occurrences(out, c.corners)) << out;
      continue;
    }
    EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    ASSERT_EQ(600, img.width);
    for (int b = 0; b < img.channels; ++b) EXPECT_EQ(0, img.at(0, 0)[b]) << "the black corner";
    EXPECT_NE(0, img.at(img.width - 1, img.height - 1)[0]);
  }
}

// Two GDAL discs of 600 x 400 pixels side by side in `dir`/west and
// `dir`/east (the east one's data start where the west one's end), and
// their sources as GDAL reads them. False without GDAL (the reason in
// *error); a later failure leaves *src short of the two.
bool two_gdal_discs(const std::string& dir, std::vector<placement::Raster>* src,
                    std::string* error) {
  testutil::run_command("mkdir -p " + testutil::shell_quote(dir + "/west") + " " +
                            testutil::shell_quote(dir + "/east"),
                        nullptr);
  if (!arcimp::write_gdal_disc(dir + "/west", 600, 400, kLso, kPso, error)) return false;
  if (arcimp::write_gdal_disc(dir + "/east", 600, 400, kLso + 600 * kDx, kPso, error))
    placement::read_rasters({dir + "/west/src.tif", dir + "/east/src.tif"}, src, error);
  return true;
}

// GDAL pads a 600 x 400 product to whole tiles (640 x 512); the padding is
// not the product's data.  Two GDAL discs side by side (the east one's data
// start where the west one's end): a window of 130 x 100 source pixels
// across the seam, its east edge in the west disc's padding, at zoom 1 on
// the source pixels, holds at every pixel the
// source pixel of the disc whose data hold it (bilinear: within 1 level, the
// east disc's origin being given to a hundredth of an arc second): the west
// disc writes none of its padding, so the east disc is asked for and fills
// the east part.
TEST(GdalPadding, SecondDiscFillsWhatTheFirstOnlyPadded) {
  const std::string dir = testutil::make_temp_dir("adrg_pad2");
  std::string error;
  std::vector<placement::Raster> src;
  if (!two_gdal_discs(dir, &src, &error)) GTEST_SKIP() << error;
  ASSERT_EQ(2u, src.size()) << error;
  for (int intt : {1, 2}) {
    SCOPED_TRACE("intt " + std::to_string(intt));
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     "-datt ADRG " + GdalDisc::window(500, 150, 130, 100) + " -intt " +
                         std::to_string(intt) + " -outt 7 -imgo 1 -nostatus -o out.pnm -cd west east",
                     &out))
        << out;
    EXPECT_EQ(1, testutil::occurrences(out, "Not all corners")) << out;  // the west disc's
    EXPECT_EQ(std::string::npos, out.find("No data for")) << out;
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    ASSERT_EQ(130, img.width);
    ASSERT_EQ(100, img.height);
    long differ = 0;
    for (int row = 0; row < 100; ++row)
      for (int col = 0; col < 130; ++col) {
        const int x = 500 + col;
        const placement::Raster& from = src[x < 600 ? 0 : 1];
        for (int b = 0; b < 3; ++b)
          differ += std::fabs(img.at(col, row)[b] - from.at(b, x % 600, 150 + row)) > intt - 1;
      }
    EXPECT_EQ(0, differ);
  }
}

// An extents area at a zoom below 1 counts its columns between its edges'
// columns, so its last column's centre lies about half an output pixel east
// of the area's east edge.  With that edge just short of the east disc, that
// column's centres lie in the east disc's data: the east disc is read for
// them (they are no padding of the west disc), every pixel holds the source
// pixel at its centre, and no sample is left empty.
TEST(GdalPadding, TheLastColumnsCentresInTheNextDiscAreRead) {
  const std::string dir = testutil::make_temp_dir("adrg_reach");
  std::string error;
  std::vector<placement::Raster> src;
  if (!two_gdal_discs(dir, &src, &error)) GTEST_SKIP() << error;
  ASSERT_EQ(2u, src.size()) << error;
  const double west = kLso + 500 * kDx, east = kLso + 599.6 * kDx;
  const double north = kPso - 100 * kDy, south = kPso - 180 * kDy;
  for (const char* zoom : {"0.5", "0.37"}) {
    SCOPED_TRACE(std::string("zoom ") + zoom);
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     "-datt ADRG -extt 2 -parm " + arcimp::num(south) + " " + arcimp::num(north) +
                         " " + arcimp::num(west) + " " + arcimp::num(east) + " " + zoom +
                         " -intt 1 -outt 5 -imgo 1 -nostatus -o out.tif -cd west east",
                     &out))
        << out;
    EXPECT_EQ(std::string::npos, out.find("No data for")) << out;
    placement::Raster got;
    ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &got, &error)) << error;
    const double* gt = got.gt;
    ASSERT_GT(gt[0] + (got.width - 0.5) * gt[1], kLso + 600 * kDx) << "the last column's centre";
    long differ = 0;
    for (int row = 0; row < got.height; ++row)
      for (int col = 0; col < got.width; ++col) {
        const int x = static_cast<int>(std::floor((gt[0] + (col + 0.5) * gt[1] - kLso) / kDx));
        const int y = static_cast<int>(std::floor((kPso - gt[3] - (row + 0.5) * gt[5]) / kDy));
        const placement::Raster& from = src[x < 600 ? 0 : 1];
        for (int b = 0; b < 3; ++b) differ += got.at(b, col, row) != from.at(b, x % 600, y);
      }
    EXPECT_EQ(0, differ);
  }
}

// One disc: an area that reaches beyond the product's south or east edge
// leaves the samples there empty (the padding is neither written nor a
// found corner) and says how many; an area that ends exactly at the edges
// keeps its last row and column, whose centres lie half a pixel beyond: they
// hold the product's edge samples, and every corner is found.
TEST(GdalPadding, SamplesBeyondTheProductStayEmptyAndAreCounted) {
  const std::string dir = testutil::make_temp_dir("adrg_pad1");
  const std::string disc = dir + "/disc";
  std::string error;
  testutil::run_command("mkdir -p " + testutil::shell_quote(disc), nullptr);
  if (!arcimp::write_gdal_disc(disc, 600, 400, kLso, kPso, &error)) GTEST_SKIP() << error;
  placement::Raster src;
  ASSERT_TRUE(placement::read_raster(disc + "/src.tif", &src, &error)) << error;
  const struct {
    int col, row, w, h, intt, imgo;
    const char* corners;  // the last corner map shown, or null for none
    const char* note;     // the note of the samples left empty, or null
  } cases[] = {
      {500, 300, 100, 151, 1, 1, "\nX X  X = data, O = no data\nO O",
       "No data for 5100 of the 15100 samples of the area: they hold black"},
      {500, 300, 100, 151, 2, 2, "\nX X  X = data, O = no data\nO O",
       "No data for 5100 of the 15100 samples of the area: they hold colour index 0"},
      {560, 0, 60, 50, 2, 1, "\nX O  X = data, O = no data\nX O",
       "No data for 1000 of the 3000 samples of the area: they hold black"},
      {0, 0, 601, 401, 1, 1, nullptr, nullptr},
      {0, 0, 601, 401, 2, 1, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row) + " " +
                 std::to_string(c.w) + "x" + std::to_string(c.h) + " intt " +
                 std::to_string(c.intt) + " imgo " + std::to_string(c.imgo));
    std::string out;
    ASSERT_EQ(0, testutil::run_ostrandc_line(
                     dir,
                     "-datt ADRG " + GdalDisc::window(c.col, c.row, c.w, c.h) + " -intt " +
                         std::to_string(c.intt) + " -outt 7 -imgo " + std::to_string(c.imgo) +
                         " -nostatus -o out.pnm -cd disc",
                     &out))
        << out;
    if (c.corners) {
      EXPECT_NE(std::string::npos, out.rfind(std::string(c.corners) + "\n\n" + c.note)) << out;
    } else {
      EXPECT_EQ(std::string::npos, out.find("Not all corners")) << out;
      EXPECT_EQ(std::string::npos, out.find("No data for")) << out;
    }
    arcimp::Pnm img;
    ASSERT_TRUE(arcimp::read_pnm(dir + "/out.pnm", &img));
    ASSERT_EQ(c.w, img.width);
    ASSERT_EQ(c.h, img.height);
    // Each pixel's centre lies on source pixel (col + c, row + r): the
    // product's pixel there, its edge pixel half a pixel beyond the edge,
    // black further out.
    long differ = 0;
    for (int r = 0; r < c.h; ++r)
      for (int k = 0; k < c.w; ++k) {
        int x = c.col + k, y = c.row + r;
        const bool beyond = (x > 599 && c.w != 601) || (y > 399 && c.h != 401);
        x = std::min(x, 599);
        y = std::min(y, 399);
        // The 8-bit output's colours are the cube's: only where it is
        // black is compared.
        for (int b = 0; b < img.channels; ++b)
          differ += c.imgo == 2 ? (img.at(k, r)[b] == 0) != beyond
                                : img.at(k, r)[b] != (beyond ? 0 : src.at(b, x, y));
      }
    EXPECT_EQ(0, differ);
  }
}

// An area request the user cancelled runs nothing and succeeds.
TEST(ArcDoors, CancelledAreaRunsNothing) {
  aoi_params area{};
  area.cancelled = 1;
  std::string out = arctest::capture_stdout([&] {
    EXPECT_EQ(1, adrg_import_entry(&area));
    EXPECT_EQ(1, adri_import_entry(&area));
  });
  EXPECT_EQ("", out);
}

}  // namespace
