// RASTER record and VANU raster file: construction, round trips, the byte
// layout as an independent reader (GDAL) sees it, and refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/raster.h"
#include "support/testutil.h"

namespace {

// Little-endian field helpers for inspecting and patching files by offset,
// written apart from the library's packers.
int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is promoted to int before shifting. The top byte is made unsigned first, so a value
  // of 0x80 or more does not shift into the sign bit of a signed int.
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}
int16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}
// The loop starts at the highest byte, so b[at] ends up lowest in u, which is a little-endian
// read. memcpy then takes the bits as a double.
double le_double(const std::vector<uint8_t>& b, size_t at) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[at + i];
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
// Writes v low byte first, the inverse of le32, so a patched field reads back through the library
// as v.
void set_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void set_le_double(std::vector<uint8_t>& b, size_t at, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}
void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
  testutil::write_file(path, std::string(b.begin(), b.end()));
}

// A raster with a filled product header and data made from a formula.
RASTER* make_raster(int32_t cols, int32_t rows, int32_t bits, int32_t color_type,
                    int32_t num_type) {
  // raster_construct with no file gives a default record. This helper then overwrites every header
  // field with a distinct value, so a field written to the wrong offset or dropped on reading
  // shows up in expect_same_header.
  RASTER* r = nullptr;
  EXPECT_EQ(raster_construct(nullptr, &r), 0);
  std::snprintf(r->producer, sizeof r->producer, "%s", "KAVO");
  r->projection = 5;
  r->vert_units = 2;
  r->pixel_width = 0.25;
  r->pixel_height = -0.5;
  r->coord_code = 7;
  r->center_x = 1.0;
  r->center_y = 32.0;
  r->west = 10.0;
  r->east = 12.5;
  r->south = 50.0;
  r->north = 52.5;
  r->datum = 4;
  r->datum_aux = 2;
  for (int i = 0; i < 4; ++i) r->accuracy[i] = 0.5 * (i + 1);
  r->scale = 0;
  r->min_value = -120;
  r->max_value = 3100;
  r->cols = cols;
  r->rows = rows;
  r->bits = bits;
  // 77 does not match cols * bits / 8 for any case used here. It is only seen in the file's two
  // row-size words, since reading ignores them.
  r->row_bytes = 77;
  r->color_type = color_type;
  r->num_type = num_type;
  EXPECT_EQ(raster_alloc_data(r), 0);
  const int64_t bytes = raster_data_bytes(r);
  if (bits == 16) {
    for (int64_t p = 0; p < bytes / 2; ++p) {
      // The 16-bit samples are p * 37 - 200, so p = 5 gives -15. Negative values test the sign
      // handling, and the layout test reads sample 5 back from the file.
      int16_t v = static_cast<int16_t>(p * 37 - 200);
      std::memcpy(r->data_matrix + 2 * p, &v, 2);
    }
  } else {
    // Byte i is i * 7 + 3, so the first data byte is 3; the layout test expects this at offset
    // 1024.
    for (int64_t i = 0; i < bytes; ++i) r->data_matrix[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  return r;
}

void write_raster(RASTER* r, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  RASTER* h = r;
  // These flags write the record to f and keep it; the EXPECT below holds the handle unchanged.
  // free_raster uses the other pair, which frees the record and nulls the handle.
  EXPECT_EQ(raster_destruct(f, 0, 0, &h), 0);
  EXPECT_EQ(h, r);  // the record is kept
  std::fclose(f);
}

// Reads a file; status and (possibly null) record.
int32_t read_raster(const std::string& path, RASTER** out) {
  // The handle is nulled before construct, so a failure case can tell whether the reader left it
  // empty or returned a partial record.
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  *out = nullptr;
  int32_t status = raster_construct(f, out);
  std::fclose(f);
  return status;
}

void expect_same_header(const RASTER* a, const RASTER* b) {
  EXPECT_STREQ(a->producer, b->producer);
  EXPECT_EQ(a->projection, b->projection);
  EXPECT_EQ(a->vert_units, b->vert_units);
  EXPECT_EQ(a->pixel_width, b->pixel_width);
  EXPECT_EQ(a->pixel_height, b->pixel_height);
  EXPECT_EQ(a->coord_code, b->coord_code);
  EXPECT_EQ(a->center_x, b->center_x);
  EXPECT_EQ(a->center_y, b->center_y);
  EXPECT_EQ(a->west, b->west);
  EXPECT_EQ(a->east, b->east);
  EXPECT_EQ(a->south, b->south);
  EXPECT_EQ(a->north, b->north);
  EXPECT_EQ(a->datum, b->datum);
  EXPECT_EQ(a->datum_aux, b->datum_aux);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a->accuracy[i], b->accuracy[i]);
  EXPECT_EQ(a->min_value, b->min_value);
  EXPECT_EQ(a->max_value, b->max_value);
  EXPECT_EQ(a->cols, b->cols);
  EXPECT_EQ(a->rows, b->rows);
  EXPECT_EQ(a->bits, b->bits);
  EXPECT_EQ(a->num_type, b->num_type);
  EXPECT_EQ(a->color_type, b->color_type);
  // The data blocks must be equal in size before memcmp compares them byte for byte.
  const int64_t bytes = raster_data_bytes(a);
  ASSERT_EQ(bytes, raster_data_bytes(b));
  EXPECT_EQ(std::memcmp(a->data_matrix, b->data_matrix, static_cast<size_t>(bytes)), 0);
}

void free_raster(RASTER* r) {
  if (r == nullptr) return;
  EXPECT_EQ(raster_destruct(nullptr, 1, 1, &r), 0);
  EXPECT_EQ(r, nullptr);
}

}  // namespace

TEST(Raster, DefaultRecordAndRelease) {
  RASTER* r = nullptr;
  ASSERT_EQ(raster_construct(nullptr, &r), 0);
  EXPECT_EQ(r->magic, RASTER_MAGIC);
  EXPECT_EQ(r->cols, 2);
  EXPECT_EQ(r->rows, 1);
  EXPECT_EQ(r->bits, 8);
  // 2 columns of 8 bits give 2 bytes per row.
  EXPECT_EQ(r->row_bytes, 2);
  EXPECT_EQ(r->num_type, 3);
  EXPECT_EQ(r->color_type, COLOR_INDIRECT);
  EXPECT_EQ(r->data_matrix, nullptr);
  EXPECT_EQ(r->palette, nullptr);
  EXPECT_EQ(r->lut, nullptr);
  EXPECT_EQ(raster_destruct(nullptr, 1, 1, &r), 0);
  EXPECT_EQ(r, nullptr);
}

TEST(Raster, DataSizeTruncatesAfterTheProduct) {
  RASTER r{};
  r.cols = 3, r.rows = 1, r.bits = 4;
  // 3 * 1 * 4 = 12 bits, and dividing by 8 truncates to 1 byte. 10 * 5 * 24 = 1200 bits gives 150
  // bytes.
  EXPECT_EQ(raster_data_bytes(&r), 1);
  r.cols = 10, r.rows = 5, r.bits = 24;
  EXPECT_EQ(raster_data_bytes(&r), 150);
  r.cols = 100000, r.rows = 100000, r.bits = 24;  // no 32-bit wrap
  // 10^10 pixels times 24 bits is 2.4 * 10^11 bits, or 3 * 10^10 bytes. This is only correct if
  // the product is taken in 64 bits.
  EXPECT_EQ(raster_data_bytes(&r), static_cast<int64_t>(30000000000));
  r.cols = 0x7fffffff, r.rows = 0x7fffffff;  // beyond 64 bits: no size at all
  // (2^31 - 1)^2 * 24 is about 1.1 * 10^20 bits, beyond 2^63, so the function gives -1. A negative
  // column count gives -1 as well.
  EXPECT_EQ(raster_data_bytes(&r), -1);
  r.cols = -3;
  EXPECT_EQ(raster_data_bytes(&r), -1);
}

TEST(Raster, IndexedWithPaletteRoundTripAndLayout) {
  const std::string dir = testutil::make_temp_dir("raster");
  RASTER* r = make_raster(10, 5, 8, COLOR_INDIRECT, NUM_TYPE_UINT8);
  ASSERT_EQ(palette_construct(nullptr, &r->palette), 0);
  r->palette->entries[3] = PAL_COLOR{0x1234, 0x5678, 0x9abc};
  const std::string path = dir + "/indexed.adr";
  write_raster(r, path);

  const std::vector<uint8_t> b = testutil::read_bytes(path);
  // The 1024-byte header, then 10 * 5 = 50 data bytes, then the 2048-byte palette block, with
  // nothing in between.
  ASSERT_EQ(b.size(), 3122u);  // 1024 + 50 + 2048
  EXPECT_EQ(le16(b, 0), 2);
  EXPECT_EQ(le32(b, 2), 80000000);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[6]), "KAVO");
  EXPECT_EQ(le16(b, 36), 5);
  EXPECT_EQ(le16(b, 38), 2);
  EXPECT_EQ(le_double(b, 40), 0.25);
  EXPECT_EQ(le16(b, 56), 7);
  EXPECT_EQ(le_double(b, 74), 10.0);
  EXPECT_EQ(le_double(b, 98), 52.5);
  EXPECT_EQ(le16(b, 106), 4);
  EXPECT_EQ(le_double(b, 110), 0.5);
  EXPECT_EQ(le_double(b, 176), 3100.0);
  EXPECT_EQ(le32(b, 184), 10);
  EXPECT_EQ(le32(b, 188), 5);
  EXPECT_EQ(le32(b, 192), 8);
  // Both 32-bit words at 196 and 200 receive row_bytes as it stands in the record.
  EXPECT_EQ(le32(b, 196), 77);
  EXPECT_EQ(le32(b, 200), 77);
  EXPECT_EQ(le16(b, 204), 3);
  EXPECT_EQ(le16(b, 206), 0);
  // The words at 208 and 212 tell which optional block follows: here 1024 and 0 with a palette,
  // and 0 and 2048 with a LUT in the elevation test below.
  EXPECT_EQ(le32(b, 208), 1024);
  EXPECT_EQ(le32(b, 212), 0);
  // The data starts right after the fixed 1024-byte header.
  EXPECT_EQ(b[1024], 3);                       // first data byte
  EXPECT_EQ(le32(b, 1074), 40000000);          // palette block magic
  // The palette block starts at 1074 = 1024 + 50. Its entries follow a 16-byte block header and
  // take three 16-bit values each, so entry 3 begins 3 * 6 = 18 bytes in.
  EXPECT_EQ(le16(b, 1074 + 16 + 18), 0x1234);  // entry 3, red

  RASTER* back = nullptr;
  ASSERT_EQ(read_raster(path, &back), 0);
  expect_same_header(r, back);
  ASSERT_NE(back->palette, nullptr);
  // The whole PALETTE struct must read back identical, not only the entry that was set.
  EXPECT_EQ(std::memcmp(back->palette, r->palette, sizeof(PALETTE)), 0);
  EXPECT_EQ(back->lut, nullptr);
  free_raster(back);
  free_raster(r);
}

TEST(Raster, RgbAndElevationWithLutRoundTrip) {
  const std::string dir = testutil::make_temp_dir("raster");
  RASTER* rgb = make_raster(7, 3, 24, COLOR_RGB, NUM_TYPE_RGB24);
  write_raster(rgb, dir + "/rgb.cib");
  // 7 * 3 pixels of 3 bytes each are 63 data bytes. An RGB raster with no palette or LUT has no
  // block after them.
  EXPECT_EQ(testutil::read_bytes(dir + "/rgb.cib").size(), 1024u + 63u);
  RASTER* back = nullptr;
  ASSERT_EQ(read_raster(dir + "/rgb.cib", &back), 0);
  expect_same_header(rgb, back);
  EXPECT_EQ(back->palette, nullptr);
  free_raster(back);
  free_raster(rgb);

  RASTER* dem = make_raster(6, 4, 16, COLOR_DATA, NUM_TYPE_INT16);
  ASSERT_EQ(lut_construct(nullptr, &dem->lut), 0);
  dem->lut->fit_range = 1;
  write_raster(dem, dir + "/dem.dte");
  const std::vector<uint8_t> b = testutil::read_bytes(dir + "/dem.dte");
  // 6 * 4 samples of 2 bytes are 48 data bytes, and the LUT block follows them.
  ASSERT_EQ(b.size(), 1024u + 48u + 2048u);
  EXPECT_EQ(le32(b, 208), 0);
  EXPECT_EQ(le32(b, 212), 2048);
  // Sample 5 starts 2 * 5 bytes into the data. It holds 5 * 37 - 200 = -15, read little-endian.
  EXPECT_EQ(le16(b, 1024 + 2 * 5), 5 * 37 - 200);  // samples little-endian
  // 1072 = 1024 + 48, the first byte after the data, is where the LUT block starts.
  EXPECT_EQ(le32(b, 1072), 30000020);

  ASSERT_EQ(read_raster(dir + "/dem.dte", &back), 0);
  expect_same_header(dem, back);
  ASSERT_NE(back->lut, nullptr);
  EXPECT_EQ(std::memcmp(back->lut->segments, dem->lut->segments, sizeof dem->lut->segments), 0);
  EXPECT_EQ(back->lut->fit_range, 1);
  free_raster(back);
  free_raster(dem);
}

// GDAL reads the data block through a raw VRT: header offset 1024, rows
// stored south first (so the north-up image starts at the last stored row and
// steps back one row per line), little-endian samples.
TEST(Raster, GdalReadsTheDataBlockNorthUp) {
  // The test is skipped rather than failed where GDAL is absent; the Environment smoke test
  // reports the missing tool instead.
  if (!testutil::have_tool("gdalinfo")) GTEST_SKIP() << "GDAL not installed";
  const std::string dir = testutil::make_temp_dir("raster-gdal");
  struct Case {
    const char* name;
    int32_t bits, color, num, bands;
    const char* type;
  };
  for (const Case& c : {Case{"dem", 16, COLOR_DATA, NUM_TYPE_INT16, 1, "Int16"},
                        Case{"rgb", 24, COLOR_RGB, NUM_TYPE_RGB24, 3, "Byte"}}) {
    SCOPED_TRACE(c.name);
    const int32_t cols = 5, rows = 4;
    RASTER* r = make_raster(cols, rows, c.bits, c.color, c.num);
    const std::string path = dir + "/" + c.name + ".vnr";
    write_raster(r, path);

    // For the DEM, pixel_bytes is 2 and line is 10. For RGB they are 3 and 15, and each band reads
    // every third byte from its own starting byte.
    const int32_t pixel_bytes = c.bits / 8;
    const int32_t line = cols * pixel_bytes;
    std::string vrt = "<VRTDataset rasterXSize=\"" + std::to_string(cols) + "\" rasterYSize=\"" +
                      std::to_string(rows) + "\">\n";
    for (int band = 0; band < c.bands; ++band) {
      vrt += "<VRTRasterBand dataType=\"" + std::string(c.type) + "\" band=\"" +
             std::to_string(band + 1) + "\" subClass=\"VRTRawRasterBand\">\n";
      vrt +=
          "<SourceFilename relativeToVRT=\"1\">" + std::string(c.name) + ".vnr</SourceFilename>\n";
      // The last stored row is the northernmost. For the DEM this is 1024 + 3 * 10 = 1054; for RGB
      // band b it is 1024 + 45 + b.
      vrt += "<ImageOffset>" + std::to_string(1024 + (rows - 1) * line + band) + "</ImageOffset>\n";
      vrt += "<PixelOffset>" + std::to_string(pixel_bytes) + "</PixelOffset>\n";
      // A negative line offset makes GDAL step back one stored row per image line, from the north
      // row toward the south one.
      vrt += "<LineOffset>" + std::to_string(-line) + "</LineOffset>\n";
      vrt += "<ByteOrder>LSB</ByteOrder>\n</VRTRasterBand>\n";
    }
    vrt += "</VRTDataset>\n";
    testutil::write_file(dir + "/" + c.name + ".vrt", vrt);

    // gdal_translate to "x y value" lines in GDAL's line order (north first).
    for (int band = 0; band < c.bands; ++band) {
      const std::string xyz = dir + "/" + c.name + std::to_string(band) + ".xyz";
      std::string out;
      ASSERT_EQ(testutil::run_command("gdal_translate -q -of XYZ -b " + std::to_string(band + 1) +
                                          " " + testutil::shell_quote(dir + "/" + c.name + ".vrt") +
                                          " " + testutil::shell_quote(xyz),
                                      &out, true),
                0)
          << out;
      // XYZ output is one "x y value" line per pixel, and only the value is kept. A line that
      // fails to parse stops the loop, so the size check catches it.
      std::vector<long> values;
      std::istringstream lines(testutil::read_file(xyz));
      double x = 0, y = 0;
      long v = 0;
      while (lines >> x >> y >> v) values.push_back(v);
      ASSERT_EQ(values.size(), static_cast<size_t>(cols * rows));
      for (int32_t y = 0; y < rows; ++y)      // y: north-up line
        for (int32_t x = 0; x < cols; ++x) {  // stored row rows - 1 - y
          // GDAL line y is stored row rows - 1 - y, so the pixel index into data_matrix is that
          // row times cols plus x.
          const int64_t p = static_cast<int64_t>(rows - 1 - y) * cols + x;
          long expected;
          if (c.bits == 16) {
            int16_t v;
            std::memcpy(&v, r->data_matrix + 2 * p, 2);
            expected = v;
          } else {
            // RGB bytes are stored interleaved, so band b of pixel p is byte 3 * p + b.
            expected = r->data_matrix[3 * p + band];
          }
          EXPECT_EQ(values[static_cast<size_t>(y * cols + x)], expected) << "x " << x << " y " << y;
        }
    }
    free_raster(r);
  }
}

TEST(Raster, RowBytesIsIgnoredOnReading) {
  const std::string dir = testutil::make_temp_dir("raster");
  RASTER* r = make_raster(4, 2, 8, COLOR_GREY, NUM_TYPE_UINT8);
  write_raster(r, dir + "/a.adi");
  std::vector<uint8_t> b = testutil::read_bytes(dir + "/a.adi");
  // Both row-size words get values unrelated to the real 4 bytes per row. The read must still give
  // the original header and data.
  set_le32(b, 196, 0xdeadbeef);
  set_le32(b, 200, 5);
  write_bytes(dir + "/b.adi", b);
  RASTER* back = nullptr;
  ASSERT_EQ(read_raster(dir + "/b.adi", &back), 0);
  expect_same_header(r, back);
  free_raster(back);
  free_raster(r);
}

// Damaged and hostile files: each is refused with its status and message,
// and a header failure leaves the caller's handle null.
TEST(Raster, MalformedFilesAreRefused) {
  const std::string dir = testutil::make_temp_dir("raster-bad");
  RASTER* r = make_raster(10, 5, 8, COLOR_INDIRECT, NUM_TYPE_UINT8);
  ASSERT_EQ(palette_construct(nullptr, &r->palette), 0);
  write_raster(r, dir + "/good");
  free_raster(r);
  RASTER* dem = make_raster(3, 3, 16, COLOR_DATA, NUM_TYPE_INT16);
  ASSERT_EQ(lut_construct(nullptr, &dem->lut), 0);
  write_raster(dem, dir + "/good_dem");
  free_raster(dem);
  const std::vector<uint8_t> good = testutil::read_bytes(dir + "/good");
  const std::vector<uint8_t> good_dem = testutil::read_bytes(dir + "/good_dem");
  // The good DEM has 3 * 3 * 2 = 18 data bytes, so its LUT block starts at 1024 + 18.
  const size_t lut_at = 1024 + 18;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t status;
    bool handle_null;
    const char* message;
  };
  std::vector<Case> cases;
  // 500 bytes cannot hold the 1024-byte header, so the read fails before any record is made.
  cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 500),
                   ST_READ_FAILED, true, "Unable to read in the raster"});
  {
    std::vector<uint8_t> b = good;
    set_le32(b, 2, 80000001);
    cases.push_back({"wrong magic", b, ST_BAD_DATA, true, "The raster data read in is incorrect."});
  }
  // One byte short of the 50 data bytes. The header was accepted, so the reader returns its record
  // together with the failure status, and the caller must free it.
  cases.push_back({"truncated data", std::vector<uint8_t>(good.begin(), good.begin() + 1024 + 49),
                   ST_READ_FAILED, false, "Unable to read in the raster matrix data"});
  {
    std::vector<uint8_t> b = good;
    set_le32(b, 184, 100000);  // 10^10 bytes promised: never allocated
    set_le32(b, 188, 100000);
    cases.push_back(
        {"huge size", b, ST_READ_FAILED, false, "Unable to read in the raster matrix data"});
  }
  {
    std::vector<uint8_t> b = good;
    set_le32(b, 184, 0x7fffffff);  // a size that does not fit 64 bits
    set_le32(b, 188, 0x7fffffff);
    cases.push_back(
        {"size beyond 64 bits", b, ST_BAD_DATA, true, "The raster data read in is incorrect."});
  }
  {
    std::vector<uint8_t> b = good;
    // -10 columns makes the data size negative, which the header check refuses.
    set_le32(b, 184, static_cast<uint32_t>(-10));
    cases.push_back(
        {"negative size", b, ST_BAD_DATA, true, "The raster data read in is incorrect."});
  }
  {
    std::vector<uint8_t> b = good;
    // Zero rows is refused at the header, like a negative size.
    set_le32(b, 188, 0);
    cases.push_back({"no rows", b, ST_BAD_DATA, true, "The raster data read in is incorrect."});
  }
  {
    std::vector<uint8_t> b = good;
    // 12 is not a bit depth the header check accepts.
    set_le32(b, 192, 12);
    cases.push_back(
        {"bits not allowed", b, ST_BAD_DATA, true, "The raster data read in is incorrect."});
  }
  {
    std::vector<uint8_t> b = good;
    b[206] = COLOR_RGB;  // 8 bits cannot hold RGB
    cases.push_back({"bits against colour type", b, ST_BAD_DATA, true,
                     "The raster data read in is incorrect."});
  }
  {
    std::vector<uint8_t> b = good;
    // The producer field runs from byte 6 up to the projection at 36. Filling all 30 bytes leaves
    // no terminating zero, which the reader refuses.
    std::memset(&b[6], 'A', 30);
    cases.push_back(
        {"producer without end", b, ST_BAD_DATA, true, "The raster data read in is incorrect."});
  }
  {
    std::vector<uint8_t> b = good;
    b[1074 + 14] = 0x2c;  // ncolors 300
    b[1074 + 15] = 0x01;
    cases.push_back(
        {"300 colours", b, ST_BAD_DATA, false, "The palette data read in is incorrect."});
  }
  // Cutting 100 bytes leaves a palette block shorter than 2048, which is reported as bad palette
  // data rather than a read failure.
  cases.push_back({"palette block cut", std::vector<uint8_t>(good.begin(), good.end() - 100),
                   ST_BAD_DATA, false, "The palette data read in is incorrect."});
  {
    std::vector<uint8_t> b = good_dem;
    // The two LUT offsets place the segments 88 bytes apart after a 4 + 8 byte start.
    set_le_double(b, lut_at + 4 + 8 + 8 * 6, 1.5);  // segment 0 sat_flat
    cases.push_back(
        {"LUT saturation 1.5", b, ST_BAD_DATA, false, "The lut data read in is incorrect."});
  }
  {
    std::vector<uint8_t> b = good_dem;
    set_le_double(b, lut_at + 4 + 88 + 8 + 8 * 2, std::nan(""));  // segment 1 hue_lo
    cases.push_back({"LUT hue NaN", b, ST_BAD_DATA, false, "The lut data read in is incorrect."});
  }
  // Cutting even the last byte of the LUT block is refused, so the reader requires the whole
  // block.
  cases.push_back({"LUT block cut", std::vector<uint8_t>(good_dem.begin(), good_dem.end() - 1),
                   ST_BAD_DATA, false, "Unable to read in the lut"});

  // Every case is written to the same path in turn. free_raster accepts the null handle left by a
  // header failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/case";
    write_bytes(path, c.bytes);
    RASTER* back = nullptr;
    testing::internal::CaptureStdout();
    const int32_t status = read_raster(path, &back);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_EQ(back == nullptr, c.handle_null);
    free_raster(back);
  }
}

TEST(Raster, CheckFileRewindsAndKeepsNothing) {
  const std::string dir = testutil::make_temp_dir("raster");
  RASTER* r = make_raster(3, 2, 8, COLOR_GREY, NUM_TYPE_UINT8);
  write_raster(r, dir + "/ok");
  free_raster(r);
  FILE* f = std::fopen((dir + "/ok").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(raster_check_file(f), 0);
  // A passing check leaves the file at offset 0, so a following raster_construct reads from the
  // start.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);

  std::vector<uint8_t> b = testutil::read_bytes(dir + "/ok");
  // Flipping one bit of the 32-bit word at offset 2 is enough for the check to reject the file.
  b[2] ^= 1;
  write_bytes(dir + "/bad", b);
  f = std::fopen((dir + "/bad").c_str(), "rb");
  testing::internal::CaptureStdout();
  EXPECT_EQ(raster_check_file(f), ST_BAD_DATA);
  testing::internal::GetCapturedStdout();
  std::fclose(f);
  testing::internal::CaptureStdout();
  // A null file is reported as a read failure, not as bad data.
  EXPECT_EQ(raster_check_file(nullptr), ST_READ_FAILED);
  testing::internal::GetCapturedStdout();
}

TEST(Raster, WriteFailureIsReported) {
  RASTER* r = make_raster(3, 2, 8, COLOR_GREY, NUM_TYPE_UINT8);
  // On Linux, every write to /dev/full fails with no space left on the device.
  FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  // Unbuffered, each fwrite reaches the device at once, so raster_destruct sees the failure itself
  // instead of it showing up only at fclose.
  std::setvbuf(full, nullptr, _IONBF, 0);
  RASTER* h = r;
  testing::internal::CaptureStdout();
  // With a failed write and the flags that otherwise free the record, the status is
  // ST_WRITE_FAILED and the record and its data stay with the caller.
  EXPECT_EQ(raster_destruct(full, 1, 1, &h), ST_WRITE_FAILED);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to write the raster"),
            std::string::npos);
  EXPECT_EQ(h, r);  // nothing freed
  EXPECT_NE(r->data_matrix, nullptr);
  std::fclose(full);
  free_raster(r);
}
