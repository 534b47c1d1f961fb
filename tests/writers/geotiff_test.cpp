// GeoTIFF writer: georeferencing as GDAL and listgeo read it.
#include "writers/tiff.h"

#include "libwriter_fixture.h"

using namespace wlib;

TEST(GeoTiffWriter, GeographicRasterHasTheCornerTiepointAndWgs84) {
  const std::string dir = enter_scratch_dir("geotiff");
  OwnedRaster r;
  fill_indexed(r.get(), 9, 4, 6);
  set_geographic(r.get());
  ASSERT_EQ(0, raster_to_geotiff(r.get(), spec_for(dir, "geo.tif")));

  const GdalRead g = gdal_read(dir + "/geo.tif");
  ASSERT_TRUE(g.has_geotransform);
  // GDAL's geotransform has its origin at the west edge 10.25 and north edge 50.75, with pixels
  // 0.001 wide and 0.0005 high. The height is negative because rows run from north to south, and
  // both rotation terms are zero.
  const double want[6] = {10.25, 0.001, 0.0, 50.75, 0.0, -0.0005};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(want[i], g.gt[i], 1e-12) << i;
  EXPECT_EQ("4326", g.epsg);
  // Passes when GDAL reads at least six colour-table entries.
  EXPECT_EQ(6u, std::min<size_t>(6, g.colours.size()));
  EXPECT_EQ(index_at(0, 3, 6), g.value(0, 0, 0));

  const std::string keys = tool_output("listgeo", dir + "/geo.tif");
  for (const char* line : {"GTModelTypeGeoKey (Short,1): ModelTypeGeographic",
                           "GTRasterTypeGeoKey (Short,1): RasterPixelIsArea",
                           "GTCitationGeoKey (Ascii,17): \"VANU Raster File\"",
                           "GeographicTypeGeoKey (Short,1): GCS_WGS_84",
                           "GeogLinearUnitsGeoKey (Short,1): Linear_Meter",
                           "GeogAngularUnitsGeoKey (Short,1): Angular_Degree"})
    EXPECT_NE(std::string::npos, keys.find(line)) << line << "\n" << keys;
  // This raster is not elevation data, so it carries no vertical units key, unlike the elevation
  // test below.
  EXPECT_EQ(std::string::npos, keys.find("VerticalUnitsGeoKey")) << keys;
}

TEST(GeoTiffWriter, UtmCodeFollowsDatumAndStoredHemisphere) {
  struct Case {
    int datum, zone;
    bool south;
    const char* epsg;   // as GDAL identifies it
    const char* proj4;  // part of GDAL's PROJ text
    const char* key;    // part of listgeo's key list
  } cases[] = {
      {1, 33, false, "32633", "+proj=utm +zone=33 +datum=WGS84", "PCS_WGS84_UTM_zone_33N"},
      // Southern northings are positive too: only the stored hemisphere
      // tells the south.
      {1, 33, true, "32733", "+proj=utm +zone=33 +south +datum=WGS84", "PCS_WGS84_UTM_zone_33S"},
      {2, 33, false, "32233", "+proj=utm +zone=33 +ellps=WGS72", "PCS_WGS72_UTM_zone_33N"},
      {2, 12, true, "32312", "+proj=utm +zone=12 +south +ellps=WGS72", "PCS_WGS72_UTM_zone_12S"},
      {4, 31, false, "23031", "+proj=utm +zone=31 +ellps=intl", "PCS_ED50_UTM_zone_31N"},
      // ED50 has EPSG codes for zones 28..38 only: the others are written
      // as user-defined UTM on ED50.
      {4, 40, false, "none", "+proj=utm +zone=40 +ellps=intl", "ProjectionGeoKey (Short,1): Proj_UTM_zone_40N"},
      {4, 27, true, "none", "+proj=utm +zone=27 +south +ellps=intl", "ProjectionGeoKey (Short,1): Proj_UTM_zone_27S"},
  };
  const std::string dir = enter_scratch_dir("geoutm");
  for (const Case& c : cases) {
    // Labels any failure with its case, since every case writes the same file name and replaces
    // the previous file.
    SCOPED_TRACE(std::string(c.epsg) + " " + c.proj4);
    OwnedRaster r;
    fill_grey(r.get(), 6, 4);
    set_utm(r.get(), c.zone, c.south, c.datum);
    ASSERT_EQ(0, raster_to_geotiff(r.get(), spec_for(dir, "utm.tif")));
    const GdalRead g = gdal_read(dir + "/utm.tif");
    ASSERT_TRUE(g.has_geotransform);
    // The origin must match the raster's own west and north edges, and pixels must be 25 m wide
    // and 20 m high.
    EXPECT_NEAR(r->west, g.gt[0], 1e-3);
    EXPECT_NEAR(25.0, g.gt[1], 1e-9);
    EXPECT_NEAR(r->north, g.gt[3], 1e-3);
    EXPECT_NEAR(-20.0, g.gt[5], 1e-9);
    // 'none' marks the user-defined cases, where no EPSG code exists to compare.
    if (std::string(c.epsg) != "none") {
      EXPECT_EQ(c.epsg, g.epsg);
    }
    EXPECT_NE(std::string::npos, g.proj4.find(c.proj4)) << g.proj4;
    const std::string keys = tool_output("listgeo", dir + "/utm.tif");
    EXPECT_NE(std::string::npos, keys.find("GTModelTypeGeoKey (Short,1): ModelTypeProjected"))
        << keys;
    EXPECT_NE(std::string::npos, keys.find("ProjLinearUnitsGeoKey (Short,1): Linear_Meter"))
        << keys;
    // The case's key tells which PCS, or which user-defined UTM projection, the writer stored.
    EXPECT_NE(std::string::npos, keys.find(c.key)) << keys;
  }
}

TEST(GeoTiffWriter, ElevationIsSignedWithItsVerticalUnit) {
  const std::string dir = enter_scratch_dir("geoelev");
  struct Case {
    int vert_units;
    const char* key;
  } cases[] = {{0, "VerticalUnitsGeoKey (Short,1): Linear_Meter"},
               {2, "VerticalUnitsGeoKey (Short,1): Linear_Foot"}};
  for (const Case& c : cases) {
    OwnedRaster r;
    fill_elevation(r.get(), 5, 4);
    set_geographic(r.get());
    // vert_units 0 and 2 select metres and feet in the vertical units key.
    r->vert_units = c.vert_units;
    ASSERT_EQ(0, raster_to_geotiff(r.get(), spec_for(dir, "dem.tif")));
    const GdalRead g = gdal_read(dir + "/dem.tif");
    // Written as signed 16-bit, so negative heights keep their sign.
    EXPECT_EQ("Int16", g.type);
    EXPECT_EQ(elev_at(0, 3), g.value(0, 0, 0));  // -470: negative, north row first
    EXPECT_EQ(elev_at(4, 0), g.value(0, 4, 3));
    const std::string keys = tool_output("listgeo", dir + "/dem.tif");
    EXPECT_NE(std::string::npos, keys.find(c.key)) << keys;
  }
}

TEST(GeoTiffWriter, RefusesUtmRasterWithoutZone) {
  const std::string dir = enter_scratch_dir("geonozone");
  OwnedRaster r;
  fill_grey(r.get(), 3, 3);
  set_utm(r.get(), 33, false, 1);
  // center_y holds the UTM zone. Zero, values above 60, negative values and a huge value are each
  // refused with ST_NOT_VALID.
  for (double zone : {0.0, 61.0, -3.0, 1e300}) {
    r->center_y = zone;
    EXPECT_EQ(ST_NOT_VALID, raster_to_geotiff(r.get(), spec_for(dir, "z.tif")));
  }
  // Every refusal comes before the file is created.
  EXPECT_FALSE(testutil::file_exists(dir + "/z.tif"));
}

// A TIFF that would pass the classic 4 GiB is written as BigTIFF (the
// threshold lowered here so that a small raster crosses it), and GDAL reads
// it with its pixels and georeference.
TEST(GeoTiffWriter, LargeFilesSwitchToBigTiff) {
  const std::string dir = enter_scratch_dir("bigtiff");
  OwnedRaster r;
  fill_indexed(r.get(), 9, 4, 6);
  set_geographic(r.get());
  // The threshold is restored straight after the write, before any assertion can end the test, so
  // later tests write classic TIFF.
  tiff_set_bigtiff_threshold(10);
  const int32_t status = raster_to_geotiff(r.get(), spec_for(dir, "big.tif"));
  tiff_set_bigtiff_threshold(0);
  ASSERT_EQ(0, status);
  const std::string bytes = testutil::read_file(dir + "/big.tif");
  ASSERT_GE(bytes.size(), 4u);
  // The version word is 43 for BigTIFF and 42 for classic TIFF; the test expects the little-endian
  // layout, where byte 2 holds it.
  EXPECT_EQ(43, static_cast<unsigned char>(bytes[2]));  // BigTIFF's version number
  const GdalRead g = gdal_read(dir + "/big.tif");
  ASSERT_TRUE(g.has_geotransform);
  EXPECT_NEAR(10.25, g.gt[0], 1e-12);
  EXPECT_EQ(index_at(0, 3, 6), g.value(0, 0, 0));

  // With the default threshold back, the same raster gives classic TIFF.
  ASSERT_EQ(0, raster_to_geotiff(r.get(), spec_for(dir, "small.tif")));
  EXPECT_EQ(42, static_cast<unsigned char>(testutil::read_file(dir + "/small.tif")[2]));
}
