// TIFF writer: checked with GDAL (pixels, colour table) and libtiff's
// tiffinfo (the tag list).
#include "writers/tiff.h"

#include "libwriter_fixture.h"

using namespace wlib;

namespace {

// Each kind picks the routine that fills the raster in fill and the formula that predicts its
// values in expected; the two must stay in step.
enum class Kind { Indexed, Grey, Rgb, Elevation, Grey4 };

void fill(RASTER* r, Kind kind, int cols, int rows) {
  switch (kind) {
    case Kind::Indexed: fill_indexed(r, cols, rows, 6); break;
    case Kind::Grey: fill_grey(r, cols, rows); break;
    case Kind::Rgb: fill_rgb(r, cols, rows); break;
    case Kind::Elevation: fill_elevation(r, cols, rows); break;
    case Kind::Grey4:
      // Four bits per sample: the 8 x 5 test raster packs two samples per byte, 4 bytes per row.
      alloc_data(r, cols, rows, 4);
      r->color_type = COLOR_GREY;
      r->num_type = NUM_TYPE_4BIT;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
          // The value wraps at 16, e.g. x = 2, y = 1 gives 5.
          const uint8_t v = (x + 3 * y) & 15;
          // Even x goes to the high nibble and odd x to the low nibble, each keeping the other
          // half; the byte index counts across row ends, which lines up with row starts only when
          // cols is even.
          uint8_t& b = r->data_matrix[(y * cols + x) / 2];
          b = static_cast<uint8_t>(x % 2 == 0 ? (b & 0x0F) | (v << 4) : (b & 0xF0) | v);
        }
      break;
  }
}

// Expected value of band `band` at (x, RASTER row y).
double expected(Kind kind, int band, int x, int y) {
  // band matters only for Rgb; every other kind has a single band.
  switch (kind) {
    case Kind::Indexed: return index_at(x, y, 6);
    case Kind::Grey: return grey_at(x, y);
    case Kind::Rgb: return rgb_at(x, y, band);
    case Kind::Elevation: return elev_at(x, y);
    case Kind::Grey4: return (x + 3 * y) & 15;
  }
  // Reached only for a Kind value outside the enumeration.
  return -1;
}

}  // namespace

TEST(TiffWriter, WritesEachRasterTypeNorthRowFirst) {
  struct Case {
    Kind kind;
    int bands;
    const char* gdal_type;
    const char* photometric;  // as tiffinfo prints it
  } cases[] = {
      {Kind::Indexed, 1, "Byte", "palette color (RGB from colormap)"},
      {Kind::Grey, 1, "Byte", "min-is-black"},
      {Kind::Rgb, 3, "Byte", "RGB color"},
      {Kind::Elevation, 1, "Int16", "min-is-black"},
      {Kind::Grey4, 1, "Byte", "min-is-black"},
  };
  const std::string dir = enter_scratch_dir("tiff");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photometric + std::string(" ") + c.gdal_type + " " + std::to_string(c.bands));
    OwnedRaster r;
    const int cols = 8, rows = 5;
    fill(r.get(), c.kind, cols, rows);
    // Snapshot of the raster bytes: after the write, the data matrix must come back unchanged, for
    // example not left flipped or repacked.
    const std::vector<uint8_t> before(r->data_matrix,
                                      r->data_matrix + raster_data_bytes(r.get()));
    ASSERT_EQ(0, raster_to_tiff(r.get(), spec_for(dir, "out.tif")));
    EXPECT_EQ(before, std::vector<uint8_t>(r->data_matrix, r->data_matrix + before.size()));

    const std::string path = dir + "/out.tif";
    const GdalRead g = gdal_read(path);
    ASSERT_EQ(cols, g.width);
    ASSERT_EQ(rows, g.height);
    ASSERT_EQ(c.bands, g.bands);
    EXPECT_EQ(c.gdal_type, g.type);
    // These rasters carry no placement, and GDAL should find none in the file.
    EXPECT_FALSE(g.has_geotransform);
    // GDAL row 0 is the north row, raster row rows - 1; with 5 rows, GDAL row 1 is raster row 3.
    for (int b = 0; b < c.bands; ++b)
      for (int row = 0; row < rows; ++row)
        for (int x = 0; x < cols; ++x)
          ASSERT_EQ(expected(c.kind, b, x, rows - 1 - row), g.value(b, x, row))
              << "band " << b << " x " << x << " row " << row;

    const std::string info = tool_output("tiffinfo", path);
    EXPECT_NE(std::string::npos, info.find("Photometric Interpretation: " + std::string(c.photometric)))
        << info;
    // Tags the writer sets for every kind, matched as substrings of tiffinfo's listing.
    for (const char* line :
         {"Compression Scheme: None", "Orientation: row 0 top, col 0 lhs", "Rows/Strip: 1",
          "Planar Configuration: single image plane", "Resolution: 96, 96 pixels/inch",
          "ImageDescription: Converted VANU raster file.", "Software: ostrandw",
          "HostComputer: MSWINDOWS"})
      EXPECT_NE(std::string::npos, info.find(line)) << line << "\n" << info;
    // DocumentName carries the full output path, directory included.
    EXPECT_NE(std::string::npos, info.find("DocumentName: " + path)) << info;
    // Only the Int16 elevation raster may declare signed samples; every other kind must not.
    const bool signed_samples = c.kind == Kind::Elevation;
    EXPECT_EQ(signed_samples, info.find("Sample Format: signed integer") != std::string::npos)
        << info;

    if (c.kind == Kind::Indexed) {
      // Six palette colours at 8-bit precision, the rest of the 256 black.
      ASSERT_EQ(256u, g.colours.size());
      // GDAL reports colour-table entries at 8 bits, so each 16-bit palette level is divided by
      // 257, e.g. 65535 / 257 = 255; entries past the sixth are black.
      for (int i = 0; i < 256; ++i) {
        const PAL_COLOR p = i < 6 ? palette_colour(i) : PAL_COLOR{0, 0, 0};
        EXPECT_EQ((std::vector<int>{p.r / 257, p.g / 257, p.b / 257}), g.colours[i]) << i;
      }
      // The colour map holds level x 257: 255 -> 65535, full intensity.
      std::string dump;
      testutil::run_command("tiffinfo -c " + testutil::shell_quote(path), &dump, true);
      // tiffinfo -c prints the raw 16-bit map; entry 0 is expected as red 0, green 65535, blue 0.
      EXPECT_NE(std::string::npos, dump.find("   0:     0 65535     0")) << dump;
    } else {
      EXPECT_TRUE(g.colours.empty());
    }
  }
}

TEST(TiffWriter, ResolutionComesFromTheIniFile) {
  const std::string dir = enter_scratch_dir("tiffres");
  // Only the [Tolvane] section is expected to count, so the xpixres in [Velder] must not reach the
  // file; pixresunit 3 is the TIFF unit for centimetres.
  testutil::write_file(dir + "/vanu.ini",
                       "[Velder]\nxpixres=1\n[Tolvane]\nxpixres=300.5\nypixres=150\npixresunit=3\n");
  OwnedRaster r;
  fill_grey(r.get(), 4, 3);
  ASSERT_EQ(0, raster_to_tiff(r.get(), spec_for(dir, "res.tif")));
  const std::string info = tool_output("tiffinfo", dir + "/res.tif");
  EXPECT_NE(std::string::npos, info.find("Resolution: 300.5, 150 pixels/cm")) << info;
}

// Every case must be refused by both the plain and the GeoTIFF writer, and no file may be left
// behind.
TEST(TiffWriter, RefusesRastersItCannotHoldBeforeMakingAFile) {
  const std::string dir = enter_scratch_dir("tiffbad");
  struct Case {
    const char* what;
    int color_type, bits, cols;
    bool palette, data;
  } cases[] = {
      {"16-bit RGB", COLOR_RGB, 16, 4, false, true},
      {"8-bit data", COLOR_DATA, 8, 4, false, true},
      {"24-bit grey", COLOR_GREY, 24, 4, false, true},
      {"indexed without palette", COLOR_INDIRECT, 8, 4, false, true},
      {"no data matrix", COLOR_GREY, 8, 4, false, false},
      {"4-bit of odd width", COLOR_GREY, 4, 5, false, true},
      {"12 bits", COLOR_GREY, 12, 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedRaster r;
    // The 12-bit case gets 16-bit storage; bits is then overwritten with the declared width that
    // the writers see.
    alloc_data(r.get(), c.cols, 3, c.bits == 12 ? 16 : c.bits);
    r->bits = c.bits;
    r->color_type = c.color_type;
    // With the matrix freed and set to null, only the null check can reject the raster.
    if (!c.data) {
      iFree(r->data_matrix);
      r->data_matrix = nullptr;
    }
    if (c.palette) palette_construct(nullptr, &r->palette);
    EXPECT_EQ(ST_NOT_VALID, raster_to_tiff(r.get(), spec_for(dir, "bad.tif")));
    EXPECT_EQ(ST_NOT_VALID, raster_to_geotiff(r.get(), spec_for(dir, "bad.tif")));
    EXPECT_FALSE(testutil::file_exists(dir + "/bad.tif"));
  }
}

TEST(TiffWriter, OpenAndWriteFailuresReturnAStatusAndLeaveNoFile) {
  const std::string dir = enter_scratch_dir("tifffail");
  OwnedRaster r;
  fill_rgb(r.get(), 64, 64);
  set_geographic(r.get());
  // The missing subdirectory makes the open fail for both writers.
  EXPECT_EQ(ST_OPEN_FAILED, raster_to_tiff(r.get(), spec_for(dir + "/missing", "a.tif")));
  EXPECT_EQ(ST_OPEN_FAILED, raster_to_geotiff(r.get(), spec_for(dir + "/missing", "a.tif")));
  {
    // A disc that fills up after 2000 bytes: the rows cannot all be written.
    FileSizeLimit limit(2000);
    EXPECT_EQ(ST_TIFF_WRITE, raster_to_tiff(r.get(), spec_for(dir, "full.tif")));
    EXPECT_EQ(ST_TIFF_WRITE, raster_to_geotiff(r.get(), spec_for(dir, "full.tif")));
  }
  // The partly written file is removed once the write fails.
  EXPECT_FALSE(testutil::file_exists(dir + "/full.tif"));
}

TEST(TiffWriter, LongDirectoryIsNotCut) {
  // A directory text of about 200 characters, beyond any 100-byte buffer.
  std::string dir = enter_scratch_dir("tifflong");
  // Nested directories are appended and created until the path reaches 200 characters.
  while (dir.size() < 200) {
    dir += "/a_rather_long_directory_name";
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  }
  OwnedRaster r;
  fill_grey(r.get(), 3, 2);
  ASSERT_EQ(0, raster_to_tiff(r.get(), spec_for(dir, "long.tif")));
  // Reading the width back shows the file was written at the full, uncut path.
  EXPECT_EQ(3, gdal_read(dir + "/long.tif").width);
}
