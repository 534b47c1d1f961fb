// Cross-checks with GDAL's ADRG driver, an independent reader and writer of
// the format: GDAL must read what the test-side writer writes (origin,
// pixel size and every pixel), and our readers must read what GDAL writes.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "support/arc_fixture.h"

using arcfix::Held;

namespace {

const char* const kPython = "/usr/bin/python3";

bool have_gdal_python() {
  std::string out;
  return testutil::run_command(std::string(kPython) + " -c 'from osgeo import gdal'", &out,
                               true) == 0;
}

// Runs a Python script with GDAL; answers its standard output as
// "key value" pairs, one per line.
std::map<std::string, std::string> run_gdal(const std::string& dir, const std::string& script) {
  const std::string path = dir + "/probe.py";
  testutil::write_file(path, "from osgeo import gdal\n" + script);
  std::string out;
  EXPECT_EQ(0, testutil::run_command(std::string(kPython) + " " + testutil::shell_quote(path),
                                     &out, true))
      << out;
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  std::string key, value;
  while (lines >> key && std::getline(lines, value)) values[key] = value.substr(1);
  return values;
}

TEST(ArcGdal, GdalReadsTheWritersImagesPixelForPixel) {
  if (!have_gdal_python()) GTEST_SKIP() << "python3-gdal is not installed";
  adrgw::Disc disc = arcfix::disc_of(1);
  adrgw::DataSet& ds = disc.sets[0];
  ds.west = 3;
  ds.east = 21;
  ds.south = 19;
  ds.north = 31.5;
  adrgw::Image& img = ds.images[0];
  img.tim = true;
  img.shuffle = true;
  img.absent = {{1, 2}};
  const std::string dir = testutil::make_temp_dir("gdalread");
  ASSERT_TRUE(adrgw::write_disc(dir, disc));
  const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
  ASSERT_GE(l.tile_rows, 2);
  ASSERT_GE(l.tile_cols, 3);

  auto v = run_gdal(dir,
                    "ds = gdal.Open('" + dir + "/DSETAA01/DSETAA01.GEN')\n"
                    "gt = ds.GetGeoTransform()\n"
                    "print('origin', repr(gt[0]), repr(gt[3]))\n"
                    "print('pixel', repr(gt[1]), repr(gt[5]))\n"
                    "print('size', ds.RasterXSize, ds.RasterYSize, ds.RasterCount)\n"
                    "print('zone', ds.GetMetadataItem('ADRG_ZNA'))\n"
                    "open('" + dir + "/pixels.raw', 'wb').write(ds.ReadRaster())\n");
  double lon0 = 0, lat0 = 0, px = 0, py = 0;
  std::istringstream(v["origin"]) >> lon0 >> lat0;
  std::istringstream(v["pixel"]) >> px >> py;
  EXPECT_NEAR(l.origin_lon, lon0, 1e-9);
  EXPECT_NEAR(l.origin_lat, lat0, 1e-9);
  EXPECT_NEAR(360.0 / l.arv, px, 1e-12);
  EXPECT_NEAR(-360.0 / l.brv, py, 1e-12);
  const int width = l.tile_cols * 128, height = l.tile_rows * 128;
  EXPECT_EQ(std::to_string(width) + " " + std::to_string(height) + " 3", v["size"]);
  EXPECT_EQ("1", v["zone"]);

  const std::vector<uint8_t> pixels = testutil::read_bytes(dir + "/pixels.raw");
  ASSERT_EQ(static_cast<size_t>(width) * height * 3, pixels.size());
  const size_t plane = static_cast<size_t>(width) * height;
  long mismatches = 0;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      adrgw::Rgb want{0, 0, 0};
      if (!(row / 128 == 1 && col / 128 == 2)) {  // the absent tile reads black
        auto geo = adrgw::pixel_center(l, row, col);
        want = adrgw::rgb_at(geo.first, geo.second);
      }
      const size_t at = static_cast<size_t>(row) * width + col;
      mismatches += pixels[at] != want.r || pixels[plane + at] != want.g ||
                    pixels[2 * plane + at] != want.b;
    }
  EXPECT_EQ(0, mismatches);
}

TEST(ArcGdal, OurReadersReadWhatGdalWrites) {
  if (!have_gdal_python() || !testutil::have_tool("gdal_translate"))
    GTEST_SKIP() << "GDAL is not installed";
  const std::string dir = testutil::make_temp_dir("gdalwrite");
  // A 300 x 200 image at 10..11 E, 19..20 N (zone 1), written by GDAL.
  run_gdal(dir,
           "import numpy\n"
           "src = gdal.GetDriverByName('MEM').Create('', 300, 200, 3, gdal.GDT_Byte)\n"
           "src.SetGeoTransform([10, 1 / 300.0, 0, 20, 0, -1 / 200.0])\n"
           "src.SetProjection('GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
           "6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]')\n"
           "for b in range(3):\n"
           "    src.GetRasterBand(b + 1).Fill(40 * (b + 1))\n"
           "gdal.GetDriverByName('ADRG').CreateCopy('" + dir + "/ABCDEF01.GEN', src)\n");
  auto v = run_gdal(dir,
                    "ds = gdal.Open('" + dir + "/ABCDEF01.GEN')\n"
                    "gt = ds.GetGeoTransform()\n"
                    "print('origin', repr(gt[0]), repr(gt[3]))\n"
                    "print('pixel', repr(gt[1]), repr(gt[5]))\n"
                    "print('nam', ds.GetMetadataItem('ADRG_NAM'))\n"
                    "print('sca', ds.GetMetadataItem('ADRG_SCA'))\n"
                    "print('zna', ds.GetMetadataItem('ADRG_ZNA'))\n");
  ASSERT_EQ("ABCDEF01", v["nam"]);

  // GDAL writes no source file although its GEN file counts one: add it.
  adrgw::Disc disc = arcfix::disc_of(1);
  disc.sets[0].name = "ABCDEF01";
  ASSERT_TRUE(adrgw::write_source_file(dir, disc, 0, 1));
  ASSERT_EQ(0, ::chdir(dir.c_str()));
  Held<adrg_set> h;
  std::string out =
      arctest::capture_stdout([&] { ASSERT_EQ(1, adrg_read_headers(h.set, ARC_SOU_REQUIRED)); });
  CDROM* cd = adrg_build_cdrom(nullptr, h.set);
  ASSERT_NE(nullptr, cd);
  ASSERT_EQ(1, cd->dr_count);
  const AD_DR& dr = *cd->drs;
  const AD_IMG& img = *dr.images;
  double lon0 = 0, lat0 = 0, px = 0, py = 0;
  std::istringstream(v["origin"]) >> lon0 >> lat0;
  std::istringstream(v["pixel"]) >> px >> py;
  EXPECT_STREQ(v["nam"].c_str(), dr.name);
  EXPECT_EQ(std::atol(v["sca"].c_str()), img.scale);
  EXPECT_EQ(std::atoi(v["zna"].c_str()), img.zone);
  EXPECT_EQ(std::lround(360.0 / px), img.arv);
  EXPECT_EQ(std::lround(-360.0 / py), img.brv);
  EXPECT_NEAR(lon0, img.origin_lon, 1e-9);
  EXPECT_NEAR(lat0, img.origin_lat, 1e-9);
  EXPECT_EQ(2, img.tile_rows);
  EXPECT_EQ(3, img.tile_cols);
  ASSERT_NE(nullptr, img.tim);  // GDAL writes a tile index map
  EXPECT_EQ(6, img.tim[5]);
  EXPECT_STREQ("ABCDEF01.IMG", img.name);
  EXPECT_DOUBLE_EQ(10.0, dr.west);
  EXPECT_DOUBLE_EQ(20.0, dr.north);
  cdrom_free(cd);

  // The listing of GDAL's product goes through too.
  browse_select all = arcfix::flags(1, 1, 1, 1, 0);
  std::string listing = arcfix::browse_disc(dir, [&] { adrg_browse(&all); });
  EXPECT_NE(std::string::npos, listing.find("FDR->NAM       ABCDEF01\n")) << listing;
  EXPECT_NE(std::string::npos, listing.find("GEN->ZNA       1 \n")) << listing;
}

TEST(ArcGdal, OneTileImageOfGdalKeepsItsTileIndexMap) {
  // GDAL writes a tile index map even for an image of one tile: five digits
  // and the field terminator.
  if (!have_gdal_python()) GTEST_SKIP() << "python3-gdal is not installed";
  const std::string dir = testutil::make_temp_dir("gdalone");
  run_gdal(dir,
           "src = gdal.GetDriverByName('MEM').Create('', 100, 100, 3, gdal.GDT_Byte)\n"
           "src.SetGeoTransform([10, 0.01, 0, 20, 0, -0.01])\n"
           "src.SetProjection('GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
           "6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]')\n"
           "gdal.GetDriverByName('ADRG').CreateCopy('" + dir + "/ABCDEF01.GEN', src)\n");
  ASSERT_EQ(0, ::chdir(dir.c_str()));
  Held<adrg_set> h;
  ASSERT_EQ(1, adrg_read_gen(h.set));
  const gen_rec3* r3 = h->gen_records->gen_r3;
  ASSERT_NE(nullptr, r3);
  EXPECT_EQ(1, r3->spr.NFL);
  EXPECT_EQ(1, r3->spr.NFC);
  ASSERT_NE(nullptr, r3->tag_tim);
}

}  // namespace
