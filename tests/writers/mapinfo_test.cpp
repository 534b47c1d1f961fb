// MapInfo table and ArcView world file outputs: GDAL must place their TIFF
// exactly where it places the GeoTIFF of the same raster.
#include "writers/mapinfo.h"

#include "libwriter_fixture.h"
#include "writers/jpeg.h"
#include "writers/output_formats.h"
#include "writers/png.h"
#include "writers/tiff.h"

using namespace wlib;

namespace {

// Splits on '\n' with getline, which drops the newline itself; a final newline adds no empty
// entry, but an empty line inside the text stays as "" (the table's tab[3] relies on this).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(MapInfoAndWorldFile, PlaceTheRasterWhereTheGeoTiffDoes) {
  struct Case {
    const char* what;
    int projection, datum, zone;
    bool south;
    double tolerance;      // 1e-9 degrees or 1 mm
    const char* tab_proj;  // part of the SRS GDAL reads from the table
  } cases[] = {
      {"geographic", 0, 1, 0, false, 1e-9, "+proj=longlat"},
      {"UTM 32 north WGS 84", 5, 1, 32, false, 1e-3, "+proj=utm +zone=32 +datum=WGS84"},
      {"UTM 33 south WGS 84", 5, 1, 33, true, 1e-3, "+proj=utm +zone=33 +south +datum=WGS84"},
      {"UTM 31 ED50", 5, 4, 31, false, 1e-3, "+proj=utm +zone=31 +ellps=intl"},
  };
  // All three outputs of every case go to this one directory, so each case overwrites the previous
  // case's ref.tif, m.* and w.* before reading them back.
  const std::string dir = enter_scratch_dir("georef");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedRaster r;
    fill_rgb(r.get(), 100, 50);
    if (c.projection == 0) {
      set_geographic(r.get());
      // An origin that needs more than six decimals.
      r->west = -73.123456789012;
      r->north = 40.987654321098;
      // Pixel sizes with nine or more significant digits, so the 1e-9 tolerance would catch any
      // term rounded to six decimals on its way through the table or world file.
      r->pixel_width = 0.000123456789;
      r->pixel_height = 0.0000987654321;
    } else {
      set_utm(r.get(), c.zone, c.south, c.datum);
    }
    // The GeoTIFF is the reference: the table and world file outputs pass only if GDAL derives the
    // same geotransform from them.
    ASSERT_EQ(0, raster_to_geotiff(r.get(), spec_for(dir, "ref.tif")));
    ASSERT_EQ(0, raster_to_mapinfo(r.get(), spec_for(dir, "m")));
    ASSERT_EQ(0, raster_to_tfw(r.get(), spec_for(dir, "w")));

    const GdalRead ref = gdal_read(dir + "/ref.tif");
    const GdalRead tab = gdal_read(dir + "/m.tif");
    const GdalRead tfw = gdal_read(dir + "/w.tif");
    ASSERT_TRUE(ref.has_geotransform && tab.has_geotransform && tfw.has_geotransform);
    // Compares all six geotransform terms (origin, pixel sizes and the two rotation terms) against
    // the reference.
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(ref.gt[i], tab.gt[i], c.tolerance) << "table, term " << i;
      EXPECT_NEAR(ref.gt[i], tfw.gt[i], c.tolerance) << "world file, term " << i;
    }
    EXPECT_NE(std::string::npos, tab.proj4.find(c.tab_proj)) << tab.proj4;
    // Checks the vertical order: GDAL's top-left pixel must hold the raster's column 0 of row 49,
    // the last of its 50 rows.
    EXPECT_EQ(rgb_at(0, 49, 0), tab.value(0, 0, 0));
    // The opposite corner: band 2 at GDAL's bottom-right pixel (99, 49) holds the raster's column
    // 99 of row 0.
    EXPECT_EQ(rgb_at(99, 0, 2), tfw.value(2, 99, 49));
  }
}

TEST(MapInfoAndWorldFile, TextFilesHoldTheirLines) {
  const std::string dir = enter_scratch_dir("georeftext");
  OwnedRaster r;
  fill_grey(r.get(), 100, 50);
  set_utm(r.get(), 32, false, 1);
  ASSERT_EQ(0, raster_to_mapinfo(r.get(), spec_for(dir, "area")));
  std::vector<std::string> tab = lines_of(testutil::read_file(dir + "/area.tab"));
  ASSERT_EQ(13u, tab.size());
  EXPECT_EQ("!table", tab[0]);
  EXPECT_EQ("", tab[3]);
  EXPECT_EQ("  File \"area.tif\"", tab[5]);
  EXPECT_EQ("  Type \"RASTER\"", tab[6]);
  // Control point 1 ties the origin of the UTM fixture to pixel (0,0), printed with twelve
  // decimals; points 2 to 4 tie the other corners (99,0), (99,49) and (0,49) of the 100 x 50
  // raster.
  EXPECT_EQ("  (412345.500000000000,5432109.750000000000) (0,0) Label \"Pt 1\",", tab[7]);
  EXPECT_NE(std::string::npos, tab[8].find(") (99,0) Label \"Pt 2\", ")) << tab[8];
  EXPECT_NE(std::string::npos, tab[9].find(") (99,49) Label \"Pt 3\", ")) << tab[9];
  EXPECT_NE(std::string::npos, tab[10].find(") (0,49) Label \"Pt 4\" ")) << tab[10];
  // For zone 32 the central meridian is 6 * 32 - 183 = 9; 0.9996 and 500000 are the UTM scale
  // factor and false easting, and the last term is the false northing, 0 in the north.
  EXPECT_EQ("  CoordSys Earth Projection 8, 104, \"m\", 9, 0, 0.9996, 500000, 0", tab[11]);
  EXPECT_EQ("  Units \"m\"", tab[12]);

  set_utm(r.get(), 31, true, 4);
  ASSERT_EQ(0, raster_to_mapinfo(r.get(), spec_for(dir, "ed50")));
  tab = lines_of(testutil::read_file(dir + "/ed50.tab"));
  ASSERT_EQ(13u, tab.size());
  // Zone 31 in the south: central meridian 6 * 31 - 183 = 3 and false northing 10000000.
  EXPECT_EQ("  CoordSys Earth Projection 8, 28, \"m\", 3, 0, 0.9996, 500000, 10000000", tab[11]);

  set_geographic(r.get());
  r->pixel_width = r->pixel_height = 0.001;
  ASSERT_EQ(0, raster_to_mapinfo(r.get(), spec_for(dir, "geo")));
  tab = lines_of(testutil::read_file(dir + "/geo.tab"));
  ASSERT_EQ(13u, tab.size());
  EXPECT_EQ("  CoordSys Earth Projection 1, 0", tab[11]);
  EXPECT_EQ("  Units \"degree\"", tab[12]);

  ASSERT_EQ(0, raster_to_tfw(r.get(), spec_for(dir, "geo")));
  const std::vector<std::string> tfw = lines_of(testutil::read_file(dir + "/geo.tfw"));
  // The last two lines hold the centre of the upper-left pixel.
  const std::vector<std::string> want = {"       0.00100000000000", "       0.00000000000000",
                                         "       0.00000000000000", "      -0.00100000000000",
                                         "      10.25050000000000", "      50.74950000000000"};
  // Each line is right-aligned in 23 characters with 14 decimals; with 0.001-degree pixels,
  // 10.2505 = 10.25 + 0.0005 and 50.7495 = 50.75 - 0.0005.
  EXPECT_EQ(want, tfw);
}

// The text file and the TIFF never share a name, in any letter case: a
// chosen name that is the TIFF's own gives the text file its extension.
// GDAL finds the georeferencing beside every TIFF whose text file has its
// format's extension.
TEST(MapInfoAndWorldFile, NameTheTextFileAndTheTiff) {
  struct Case {
    bool mapinfo;
    const char* chosen;
    const char* text;
    const char* tiff;
  } cases[] = {
      {true, "area", "area.tab", "area.tif"},
      {true, "area.xyz", "area.xyz", "area.tif"},
      {true, "my.map.tab", "my.map.tab", "my.map.tif"},
      {true, "area.tif", "area.tab", "area.tif"},
      {true, "AREA.TIF", "AREA.tab", "AREA.TIF"},
      {true, ".TIF", ".TIF.tab", ".TIF.tif"},
      {false, "area", "area.tfw", "area.tif"},
      {false, "w.tfw", "w.tfw", "w.tif"},
      {false, "area.tif", "area.tfw", "area.tif"},
      {false, "a.b.Tif", "a.b.tfw", "a.b.Tif"},
      {false, ".TIF", ".TIF.tfw", ".TIF.tif"},
      {true, "area.tiff", "area.tab", "area.tiff"},
      {true, "a.b.TIFF", "a.b.tab", "a.b.TIFF"},
      {false, "area.Tiff", "area.tfw", "area.Tiff"},
      {false, ".tiff", ".tiff.tfw", ".tiff.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Entered again for each case, so the listing below sees only the files this case wrote.
    const std::string dir = enter_scratch_dir("georefname");
    OwnedRaster r;
    fill_grey(r.get(), 4, 4);
    set_geographic(r.get());
    const FILE_SPEC spec = spec_for(dir, c.chosen);
    ASSERT_EQ(0, c.mapinfo ? raster_to_mapinfo(r.get(), spec) : raster_to_tfw(r.get(), spec));
    std::vector<std::string> files = {c.text, c.tiff};
    // Compared in sorted order, the order of the directory listing.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, testutil::listing(dir));
    const std::string text = c.text;
    // The last four characters of the text file's name, for example ".tab" for ".TIF.tab" or
    // ".xyz" for "area.xyz"; only the two known extensions let GDAL find the georeferencing, so
    // area.xyz leaves area.tif without a geotransform.
    const std::string ext = text.substr(text.size() - 4);
    EXPECT_EQ(ext == ".tab" || ext == ".tfw", gdal_read(dir + "/" + c.tiff).has_geotransform);
  }
}

TEST(MapInfoAndWorldFile, FailuresLeaveNeitherFile) {
  const std::string dir = enter_scratch_dir("georeffail");
  OwnedRaster r;
  fill_rgb(r.get(), 64, 64);
  set_geographic(r.get());
  // The directory does not exist, so opening the first file fails.
  EXPECT_EQ(ST_OPEN_FAILED, raster_to_mapinfo(r.get(), spec_for(dir + "/missing", "a")));
  EXPECT_EQ(ST_OPEN_FAILED, raster_to_tfw(r.get(), spec_for(dir + "/missing", "a")));
  {
    // Room for the text file but not for the image.
    FileSizeLimit limit(4000);
    // The 64 x 64 RGB raster needs 12288 bytes of pixels, well above the 4000-byte limit, while
    // the text file fits under it.
    EXPECT_EQ(ST_TIFF_WRITE, raster_to_mapinfo(r.get(), spec_for(dir, "a")));
    EXPECT_EQ(ST_TIFF_WRITE, raster_to_tfw(r.get(), spec_for(dir, "a")));
  }
  r->color_type = COLOR_DATA;  // 24-bit data: no TIFF can hold it
  EXPECT_EQ(ST_NOT_VALID, raster_to_mapinfo(r.get(), spec_for(dir, "a")));
  EXPECT_EQ(ST_NOT_VALID, raster_to_tfw(r.get(), spec_for(dir, "a")));
  r->color_type = COLOR_RGB;
  // Zone 0 passes the TIFF writer but the table writer refuses it; no world file call follows
  // because a world file has no projection line.
  set_utm(r.get(), 0, false, 1);  // UTM without a zone
  EXPECT_EQ(ST_NOT_VALID, raster_to_mapinfo(r.get(), spec_for(dir, "a")));
  // After every failure above, no text file or TIFF is left, including a TIFF cut short by the
  // size limit.
  for (const char* name : {"a.tab", "a.tfw", "a.tif"})
    EXPECT_FALSE(testutil::file_exists(dir + "/" + name)) << name;
}

TEST(MapInfoAndWorldFile, WritersTakeARelativeDirectoryFromTheCurrentOne) {
  // The output step gives "." or the directory part of an output word,
  // which may be relative.
  const std::string dir = enter_scratch_dir("relative");
  ASSERT_EQ(0, ::mkdir((dir + "/sub").c_str(), 0777));
  OwnedRaster r;
  fill_grey(r.get(), 4, 3);
  set_geographic(r.get());
  struct Case {
    const char* name;
    // The one signature shared by these five writers; the JPEG writer takes a product extension as
    // well, so it is called apart below.
    int32_t (*write)(RASTER*, FILE_SPEC);
    std::vector<std::string> files;
  } cases[] = {
      {"t.tif", raster_to_tiff, {"t.tif"}},         {"g.tif", raster_to_geotiff, {"g.tif"}},
      {"m", raster_to_mapinfo, {"m.tab", "m.tif"}}, {"w", raster_to_tfw, {"w.tfw", "w.tif"}},
      {"p.png", raster_to_png, {"p.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Returns to dir before each write, so that "sub" resolves from dir even if an earlier writer
    // changed the current directory.
    ASSERT_EQ(0, ::chdir(dir.c_str()));
    ASSERT_EQ(0, c.write(r.get(), spec_for("sub", c.name)));
    for (const std::string& file : c.files)
      EXPECT_TRUE(testutil::file_exists(dir + "/sub/" + file)) << file;
  }
  ASSERT_EQ(0, ::chdir(dir.c_str()));
  ASSERT_EQ(0, raster_to_jpeg(r.get(), spec_for("sub", "j.jpg"), "adr"));
  EXPECT_TRUE(testutil::file_exists(dir + "/sub/j.jpg"));
  // m.tif from the loop holds the 4 x 3 raster, so its height is 3.
  EXPECT_EQ(3, gdal_read(dir + "/sub/m.tif").height);
}

TEST(LibWriterFormats, ReachedThroughTheOutputFormatTable) {
  const std::string dir = enter_scratch_dir("formats");
  OwnedRaster r;
  fill_grey(r.get(), 5, 4);
  set_geographic(r.get());
  struct Case {
    int32_t code;
    const char* name;
    const char* image;  // the file GDAL reads
    bool georeferenced;
  } cases[] = {
      {3, "t.tif", "t.tif", false},  {4, "g.tif", "g.tif", true},  {12, "m.tab", "m.tif", true},
      {14, "p.png", "p.png", false}, {15, "w.tfw", "w.tif", true}, {17, "j.jpg", "j.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const output_format_entry* entry = output_format_find(c.code);
    ASSERT_NE(nullptr, entry);
    ASSERT_EQ(1, output_format_available(entry));
    ASSERT_EQ(0, output_format_write(entry, r.get(), spec_for(dir, c.name), "adr"));
    const GdalRead g = gdal_read(dir + "/" + c.image);
    EXPECT_EQ(5, g.width);
    EXPECT_EQ(c.georeferenced, g.has_geotransform);
  }

  // The JPEG writer receives the product extension: DTED renders with its
  // own shading scale.
  OwnedRaster dem;
  fill_elevation(dem.get(), 16, 12);
  const output_format_entry* jpeg = output_format_find(17);
  ASSERT_EQ(0, output_format_write(jpeg, dem.get(), spec_for(dir, "table.jpg"), "dte"));
  ASSERT_EQ(0, raster_to_jpeg(dem.get(), spec_for(dir, "dte.jpg"), "dte"));
  ASSERT_EQ(0, raster_to_jpeg(dem.get(), spec_for(dir, "dbd.jpg"), "dbd"));
  // Writing through table entry 17 with "dte" gives the same bytes as calling the JPEG writer
  // directly with "dte"; "dbd" gives different bytes, so the table passes the extension through.
  EXPECT_EQ(testutil::read_file(dir + "/dte.jpg"), testutil::read_file(dir + "/table.jpg"));
  EXPECT_NE(testutil::read_file(dir + "/dbd.jpg"), testutil::read_file(dir + "/table.jpg"));
}
