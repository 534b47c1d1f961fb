// Cross-checks with GDAL's ADRG driver, an independent reader and writer of
// the format: GDAL must read what the test-side writer writes (origin,
// pixel size and every pixel), and our readers must read what GDAL writes.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/arc_fixture.h"
#include "support/gdal_oracle.h"
#include "support/placement.h"

using arcfix::Held;

namespace {

// GDAL's description of a raster (gdal_oracle.py info): each line's key and
// the rest of the line; metadata items under their own names.
std::map<std::string, std::string> gdal_info(const std::string& path) {
  std::string out;
  EXPECT_EQ(0, gdal_oracle::run({"info", path}, &out)) << out;
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, rest;
    words >> key;
    if (key == "metadata") words >> key;
    std::getline(words >> std::ws, rest);
    values[key] = rest;
  }
  return values;
}

// Writes a 3-band WGS 84 image with GDAL's ADRG driver (gdal_oracle.py
// create, the named pixel pattern) at `gen`.
void gdal_writes_adrg(const std::string& gen, int cols, int rows, const char* pattern,
                      const double (&gt)[6]) {
  std::vector<std::string> words = {
      "create", "ADRG", gen, std::to_string(cols), std::to_string(rows), "3", pattern};
  for (double v : gt) words.push_back(gdal_oracle::number(v));
  std::string out;
  EXPECT_EQ(0, gdal_oracle::run(words, &out, true)) << out;
}

TEST(ArcGdal, GdalReadsTheWritersImagesPixelForPixel) {
  if (!gdal_oracle::available()) GTEST_SKIP() << "python3-gdal is not installed";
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

  const std::string gen = dir + "/DSETAA01/DSETAA01.GEN";
  auto v = gdal_info(gen);
  placement::Raster pixels;
  std::string error;
  ASSERT_TRUE(placement::read_raster(gen, &pixels, &error)) << error;
  double gt[6] = {};
  std::istringstream(v["geotransform"]) >> gt[0] >> gt[1] >> gt[2] >> gt[3] >> gt[4] >> gt[5];
  const double lon0 = gt[0], lat0 = gt[3], px = gt[1], py = gt[5];
  EXPECT_NEAR(l.origin_lon, lon0, 1e-9);
  EXPECT_NEAR(l.origin_lat, lat0, 1e-9);
  EXPECT_NEAR(360.0 / l.arv, px, 1e-12);
  EXPECT_NEAR(-360.0 / l.brv, py, 1e-12);
  const int width = l.tile_cols * 128, height = l.tile_rows * 128;
  EXPECT_EQ(std::to_string(width) + " " + std::to_string(height) + " 3", v["size"]);
  EXPECT_EQ("1", v["ADRG_ZNA"]);

  ASSERT_EQ(static_cast<size_t>(width) * height * 3, pixels.values.size());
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
      mismatches += pixels.values[at] != want.r || pixels.values[plane + at] != want.g ||
                    pixels.values[2 * plane + at] != want.b;
    }
  EXPECT_EQ(0, mismatches);
}

TEST(ArcGdal, OurReadersReadWhatGdalWrites) {
  if (!gdal_oracle::available() || !testutil::have_tool("gdal_translate"))
    GTEST_SKIP() << "GDAL is not installed";
  const std::string dir = testutil::make_temp_dir("gdalwrite");
  // A 300 x 200 image at 10..11 E, 19..20 N (zone 1), written by GDAL.
  gdal_writes_adrg(dir + "/ABCDEF01.GEN", 300, 200, "steps", {10, 1 / 300.0, 0, 20, 0, -1 / 200.0});
  auto v = gdal_info(dir + "/ABCDEF01.GEN");
  ASSERT_EQ("ABCDEF01", v["ADRG_NAM"]);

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
  double gt[6] = {};
  std::istringstream(v["geotransform"]) >> gt[0] >> gt[1] >> gt[2] >> gt[3] >> gt[4] >> gt[5];
  const double lon0 = gt[0], lat0 = gt[3], px = gt[1], py = gt[5];
  EXPECT_STREQ(v["ADRG_NAM"].c_str(), dr.name);
  EXPECT_EQ(std::atol(v["ADRG_SCA"].c_str()), img.scale);
  EXPECT_EQ(std::atoi(v["ADRG_ZNA"].c_str()), img.zone);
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
  if (!gdal_oracle::available()) GTEST_SKIP() << "python3-gdal is not installed";
  const std::string dir = testutil::make_temp_dir("gdalone");
  gdal_writes_adrg(dir + "/ABCDEF01.GEN", 100, 100, "zero", {10, 0.01, 0, 20, 0, -0.01});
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
