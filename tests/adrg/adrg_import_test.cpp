// ADRG area import through ostrandc, checked against GDAL reading the same
// files: a disc written by GDAL's own ADRG writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "adrg/adrg_doors.h"
#include "adri/adri.h"
#include "support/arc_import_check.h"
#include "support/arc_testing.h"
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
    return testutil::run_ostrandc_line(dir, "-datt ADRG " + args + " -cd " + testutil::shell_quote(disc),
                                out);
  }
};

// A zoom-1 window sampled on the source pixels is GDAL's window byte for
// byte, in both interpolations, across tile seams (columns 128, 256; row 128).
TEST_F(GdalDisc, WindowMatchesGdalTranslateByteForByte) {
  struct Case {
    int col, row, w, h, intt;
  } cases[] = {{100, 50, 100, 80, 1}, {100, 50, 100, 80, 2}, {0, 0, 300, 260, 1},
               {127, 127, 130, 3, 2}, {255, 1, 2, 255, 1}};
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
    cases.push_back({kLso + 126.6 * kDx, kLso + 129.6 * kDx, kPso - 126.6 * kDy,
                     kPso - 129.6 * kDy, "3 4 4", intt});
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
    const std::string py =
        "from osgeo import gdal\n"
        "import numpy as np\n"
        "s=gdal.Open('" + dir + "/disc/ABCDEF01.GEN')\n"
        "src=np.stack([s.GetRasterBand(i).ReadAsArray().astype(float) for i in (1,2,3)],axis=2)\n"
        "o=gdal.Open('" + dir + "/out.pnm')\n"
        "got=np.stack([o.GetRasterBand(i).ReadAsArray().astype(int) for i in (1,2,3)],axis=2)\n"
        "H,W=got.shape[:2]\n"
        "sx=(" + arcimp::num(right) + "-(" + arcimp::num(left) + "))/(W-1)\n"
        "sy=(" + arcimp::num(top) + "-(" + arcimp::num(bottom) + "))/(H-1)\n"
        "c=np.arange(W); t=np.arange(H)\n"
        "u=((" + arcimp::num(left) + "+(c+0.5)*sx)-" + arcimp::num(kLso) + ")*" + arcimp::num(arcimp::kGdalArv) + "/360-0.5\n"
        "v=(" + arcimp::num(kPso) + "-(" + arcimp::num(top) + "-(t+0.5)*sy))*" + arcimp::num(arcimp::kGdalBrv) + "/360-0.5\n"
        "U,V=np.meshgrid(u,v)\n"
        "if " + std::to_string(intt) + "==1:\n"
        "    e=src[np.floor(V+0.5).astype(int),np.floor(U+0.5).astype(int)].astype(int)\n"
        "else:\n"
        "    X=np.floor(U).astype(int); Y=np.floor(V).astype(int); fx=(U-X)[...,None]; fy=(V-Y)[...,None]\n"
        "    p00=src[Y,X]; p10=src[Y,X+1]; p01=src[Y+1,X]; p11=src[Y+1,X+1]\n"
        "    e=np.trunc(p00+(p10-p00)*fx+(p01-p00)*fy+(p11+p00-p01-p10)*fx*fy+0.5).astype(int)\n"
        "d=np.abs(got-e).max(axis=2)\n"
        "print(W*H, int((d>0).sum()), int((d>1).sum()))\n";
    testutil::write_file(dir + "/direct.py", py);
    ASSERT_EQ(0, testutil::run_command("/usr/bin/python3 " + dir + "/direct.py", &out, true)) << out;
    long total = 0, differ = 0, far = 0;
    ASSERT_EQ(3, std::sscanf(out.c_str(), "%ld %ld %ld", &total, &differ, &far)) << out;
    EXPECT_GT(total, 15);
    EXPECT_EQ(0, far) << out;
    EXPECT_LE(differ, 1 + total / 1000) << out;  // rounding of values that end in .5
  }
}

// The ostrandc GeoTIFF of a window is placed by GDAL where GDAL places those
// pixels of the source.
TEST_F(GdalDisc, GeoTiffIsPlacedWhereGdalPlacesTheSource) {
  std::string out;
  ASSERT_EQ(0, import(window(100, 50, 100, 80) + " -intt 1 -outt 5 -imgo 1 -o out.tif", &out)) << out;
  ASSERT_EQ(0, testutil::run_command(
                   "/usr/bin/python3 -c \"from osgeo import gdal; d=gdal.Open('" + dir +
                       "/out.tif'); print(d.RasterXSize, d.RasterYSize, *d.GetGeoTransform())\"",
                   &out, true))
      << out;
  double w, h, gt[6];
  ASSERT_EQ(8, std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &w, &h, &gt[0], &gt[1],
                           &gt[2], &gt[3], &gt[4], &gt[5]))
      << out;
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
  ASSERT_EQ(0, import(window(100, 50, 100, 80) + " -intt 1 -outt 5 -imgo 2 -o out.tif", &out)) << out;
  const std::string py =
      "from osgeo import gdal\n"
      "import numpy as np\n"
      "d=gdal.Open('" + dir + "/out.tif')\n"
      "o=d.GetRasterBand(1).ReadAsArray().astype(int)\n"
      "s=gdal.Open('" + dir + "/disc/ABCDEF01.GEN')\n"
      "r,g,b=[s.GetRasterBand(i).ReadAsArray(100,50,100,80).astype(int) for i in (1,2,3)]\n"
      "e=1+36*(r*6//256)+6*(g*6//256)+b*6//256\n"
      "print(int((o!=e).sum()), o.shape)\n";
  testutil::write_file(dir + "/check.py", py);
  ASSERT_EQ(0, testutil::run_command("/usr/bin/python3 " + dir + "/check.py", &out, true)) << out;
  EXPECT_EQ("0 (80, 100)\n", out);
}

// A "-cd" directory that does not exist ends the run with status 1 and says why.
TEST_F(GdalDisc, MissingInputDirectoryFails) {
  std::string out;
  EXPECT_EQ(1, testutil::run_ostrandc_line(dir, "-datt ADRG " + window(100, 50, 100, 80) +
                                             " -intt 1 -outt 7 -imgo 1 -o out.pnm -cd " +
                                             testutil::shell_quote(dir + "/nowhere"),
                                    &out));
  EXPECT_NE(std::string::npos, out.find("Input directory")) << out;
  EXPECT_FALSE(testutil::file_exists(dir + "/out.pnm"));
}

// A truncated image file is a failed import with a message, not a picture
// with a black hole.
TEST_F(GdalDisc, TruncatedImageFails) {
  ASSERT_EQ(0, testutil::run_command("truncate -s 100000 " + testutil::shell_quote(disc + "/ABCDEF01.IMG"),
                                     nullptr));
  std::string out;
  EXPECT_EQ(1, import(window(0, 0, 300, 260) + " -intt 2 -outt 7 -imgo 1 -o out.pnm", &out));
  EXPECT_NE(std::string::npos, out.find("Error in get_tile function")) << out;
  EXPECT_NE(std::string::npos, out.find("Unable to get the ADRG data.")) << out;
  EXPECT_FALSE(testutil::file_exists(dir + "/out.pnm"));
}

// A save that fails is a failed import: status 1, the reason and "Failed
// to save image.", and the image buffer freed once.
TEST_F(GdalDisc, FailedSaveFailsTheImport) {
  std::string out;
  EXPECT_EQ(1, import(window(100, 50, 100, 80) + " -intt 1 -outt 7 -imgo 1 -o " +
                          testutil::shell_quote(dir + "/nowhere/out.pnm"),
                      &out));
  EXPECT_NE(std::string::npos, out.find("Failed to save image.")) << out;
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
