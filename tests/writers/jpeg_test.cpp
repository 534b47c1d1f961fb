// JPEG writer: components, size and values checked with GDAL (within a
// lossy tolerance), elevation rendering, and the library's failures.
#include "writers/jpeg.h"

#include <cmath>

#include "libwriter_fixture.h"

using namespace wlib;

// Test double of the conversions' progress hook (the library's own answers
// "go on", as both programs do): a test sets stop_rendering to have the
// rendering of elevation data stopped.
static bool stop_rendering = false;
int16_t xform_progress(const char*, int32_t) { return stop_rendering ? 1 : 0; }

namespace {

// Largest and mean difference between GDAL's reading of the JPEG and the
// expected samples (per band, north row first).
double worst_difference(const GdalRead& g, const std::vector<std::vector<double>>& want) {
  double worst = 0;
  for (size_t b = 0; b < want.size(); ++b)
    for (size_t i = 0; i < want[b].size(); ++i)
      worst = std::max(worst, std::fabs(g.values[b][i] - want[b][i]));
  return worst;
}
double mean_difference(const GdalRead& g, const std::vector<std::vector<double>>& want) {
  double sum = 0;
  size_t n = 0;
  for (size_t b = 0; b < want.size(); ++b)
    for (size_t i = 0; i < want[b].size(); ++i, ++n) sum += std::fabs(g.values[b][i] - want[b][i]);
  return n > 0 ? sum / n : 0;
}

// Expected samples of an indexed raster written through its palette.
std::vector<std::vector<double>> through_palette(const RASTER* r, int bands) {
  std::vector<std::vector<double>> want(bands);
  for (int row = 0; row < r->rows; ++row)
    for (int x = 0; x < r->cols; ++x) {
      const PAL_COLOR& c = r->palette->entries[r->data_matrix[(r->rows - 1 - row) * r->cols + x]];
      const uint16_t comps[3] = {c.r, c.g, c.b};
      for (int b = 0; b < bands; ++b) want[b].push_back(comps[b] / 257);
    }
  return want;
}

// Smooth indexed image: a 64-entry palette of gentle ramps, indices that
// change slowly, so that JPEG's loss stays small.
void fill_smooth_indexed(RASTER* r, int cols, int rows, bool grey_start) {
  fill_indexed(r, cols, rows, 64);
  for (int i = 0; i < 64; ++i) {
    const uint16_t v = static_cast<uint16_t>((60 + i * 2) * 257);
    r->palette->entries[i] = PAL_COLOR{v, static_cast<uint16_t>(grey_start ? v : v / 2),
                                       static_cast<uint16_t>(grey_start ? v : 40000)};
  }
  if (grey_start) r->palette->entries[40] = PAL_COLOR{65535, 0, 0};  // coloured past entry 9
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      r->data_matrix[y * cols + x] = static_cast<uint8_t>((x + y) * 63 / (cols + rows - 2));
}

// Gentle terrain from the sea floor up to 1500 m, so that colour bands are
// wide against JPEG's 8 x 8 blocks.
void fill_smooth_elevation(RASTER* r, int cols, int rows) {
  fill_elevation(r, cols, rows);
  int16_t* samples = reinterpret_cast<int16_t*>(r->data_matrix);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) samples[y * cols + x] = static_cast<int16_t>(x * 14 + y * 6 - 300);
  r->min_value = -300;
  r->max_value = (cols - 1) * 14 + (rows - 1) * 6 - 300;
}

}  // namespace

TEST(JpegWriter, WritesImageRastersWithTheirComponents) {
  settings.jpeg_quality = 100;
  const std::string dir = enter_scratch_dir("jpeg");
  const int cols = 24, rows = 16;
  struct Case {
    const char* what;
    int bands;
  } cases[] = {{"rgb", 3}, {"grey", 1}, {"coloured palette", 3}, {"grey palette start", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedRaster r;
    std::vector<std::vector<double>> want(c.bands);
    const std::string what = c.what;
    if (what == "rgb" || what == "grey") {
      // Gentle ramps for a small loss.
      alloc_data(r.get(), cols, rows, what == "rgb" ? 24 : 8);
      r->color_type = what == "rgb" ? COLOR_RGB : COLOR_GREY;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
          for (int b = 0; b < c.bands; ++b)
            r->data_matrix[(y * cols + x) * c.bands + b] =
                static_cast<uint8_t>(20 + 3 * x + 4 * y + 30 * b);
      for (int row = 0; row < rows; ++row)
        for (int x = 0; x < cols; ++x)
          for (int b = 0; b < c.bands; ++b)
            want[b].push_back(20 + 3 * x + 4 * (rows - 1 - row) + 30 * b);
    } else {
      fill_smooth_indexed(r.get(), cols, rows, what == "grey palette start");
      want = through_palette(r.get(), c.bands);
    }
    ASSERT_EQ(0, raster_to_jpeg(r.get(), spec_for(dir, "out.jpg"), "adr"));
    const GdalRead g = gdal_read(dir + "/out.jpg");
    ASSERT_EQ(cols, g.width);
    ASSERT_EQ(rows, g.height);
    ASSERT_EQ(c.bands, g.bands);
    EXPECT_LE(worst_difference(g, want), 4.0);
  }
}

TEST(JpegWriter, RendersElevationDataAndLeavesTheRasterAsGiven) {
  settings.jpeg_quality = 100;
  const std::string dir = enter_scratch_dir("jpegdem");
  const int cols = 96, rows = 64;
  struct Case {
    const char* ext;
    int palette_usage;
    int bands;
  } cases[] = {{"dte", 0, 3}, {"dbd", 0, 3}, {"dte", 2, 1}};
  std::vector<double> first_band[2];
  for (size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.ext) + " usage " + std::to_string(c.palette_usage));
    settings.palette_usage = c.palette_usage;
    OwnedRaster r;
    fill_smooth_elevation(r.get(), cols, rows);
    const std::vector<uint8_t> before(r->data_matrix, r->data_matrix + cols * rows * 2);
    ASSERT_EQ(0, raster_to_jpeg(r.get(), spec_for(dir, "dem.jpg"), c.ext));
    EXPECT_EQ(nullptr, r->lut);  // no LUT left attached to the caller's raster
    EXPECT_EQ(before, std::vector<uint8_t>(r->data_matrix, r->data_matrix + before.size()));
    const GdalRead g = gdal_read(dir + "/dem.jpg");
    ASSERT_EQ(cols, g.width);
    ASSERT_EQ(rows, g.height);
    ASSERT_EQ(c.bands, g.bands);
    if (i < 2) first_band[i] = g.values[0];

    // The same rendering made here from the library's parts, written
    // through the palette north row first.
    OwnedRaster rendered(nullptr);
    ASSERT_EQ(0, raster_construct(nullptr, rendered.out()));
    rendered->cols = cols;
    rendered->rows = rows;
    rendered->data_matrix = static_cast<uint8_t*>(iAlloc(cols * rows));
    render_info* info = nullptr;
    LUT* lut = nullptr;
    PALETTE* palette = nullptr;
    render_info_construct(nullptr, &info);
    lut_construct(nullptr, &lut);
    palette_construct(nullptr, &palette);
    *info = render_info{RENDER_INFO_MAGIC, std::string(c.ext) == "dte" ? 5.0 : 25.0, 10.0, -1, 1,
                        c.palette_usage};
    lut->fit_range = std::string(c.ext) == "dte" ? 1 : 0;
    OwnedRaster copy;
    fill_smooth_elevation(copy.get(), cols, rows);
    ASSERT_EQ(0, raster_data_to_indirect(copy.get(), rendered.get(), info, lut, palette));
    // The rendering has hard colour steps, which JPEG's halved colour
    // resolution blurs: compare on average.
    const std::vector<std::vector<double>> want = through_palette(rendered.get(), c.bands);
    EXPECT_LE(mean_difference(g, want), 6.0);
    render_info_destruct(nullptr, 1, &info);
    lut_destruct(nullptr, 1, 1, &lut);
    palette_destruct(nullptr, 1, 1, &palette);
  }
  // DTED renders with a finer shading scale than DBDB5.
  EXPECT_NE(first_band[0], first_band[1]);
  settings.palette_usage = 0;
}

TEST(JpegWriter, KeepsTheRastersOwnLut) {
  const std::string dir = enter_scratch_dir("jpeglut");
  OwnedRaster r;
  fill_elevation(r.get(), 8, 8);
  ASSERT_EQ(0, lut_construct(nullptr, &r->lut));
  LUT* own = r->lut;
  const LUT saved = *own;
  ASSERT_EQ(0, raster_to_jpeg(r.get(), spec_for(dir, "own.jpg"), "dte"));
  EXPECT_EQ(own, r->lut);
  EXPECT_EQ(0, std::memcmp(&saved, own, sizeof saved));
}

TEST(JpegWriter, CancelledRenderingWritesNothing) {
  const std::string dir = enter_scratch_dir("jpegstop");
  OwnedRaster r;
  fill_elevation(r.get(), 16, 16);
  stop_rendering = true;
  EXPECT_EQ(ST_CANCELLED, raster_to_jpeg(r.get(), spec_for(dir, "stop.jpg"), "dte"));
  stop_rendering = false;
  EXPECT_FALSE(testutil::file_exists(dir + "/stop.jpg"));
  EXPECT_EQ(nullptr, r->lut);
}

TEST(JpegWriter, FailuresReturnAStatusWithoutEndingTheProcess) {
  const std::string dir = enter_scratch_dir("jpegfail");
  OwnedRaster r;
  fill_rgb(r.get(), 200, 100);
  EXPECT_EQ(ST_OPEN_FAILED, raster_to_jpeg(r.get(), spec_for(dir + "/missing", "a.jpg"), "adr"));
  // The library's own write check fails on /dev/full; the device stays.
  if (have_dev_full()) {
    EXPECT_EQ(ST_WRITE_FAILED, raster_to_jpeg(r.get(), spec_for("/dev", "full"), "adr"));
    EXPECT_TRUE(have_dev_full());
  }
  {
    FileSizeLimit limit(1000);
    EXPECT_EQ(ST_WRITE_FAILED, raster_to_jpeg(r.get(), spec_for(dir, "full.jpg"), "adr"));
  }
  EXPECT_FALSE(testutil::file_exists(dir + "/full.jpg"));

  // A library error: JPEG images are at most 65500 pixels wide.
  OwnedRaster wide;
  fill_grey(wide.get(), 70000, 1);
  EXPECT_EQ(ST_WRITE_FAILED, raster_to_jpeg(wide.get(), spec_for(dir, "wide.jpg"), "adr"));
  EXPECT_FALSE(testutil::file_exists(dir + "/wide.jpg"));

  OwnedRaster eight_bit_data;
  fill_grey(eight_bit_data.get(), 4, 4);
  eight_bit_data->color_type = COLOR_DATA;
  EXPECT_EQ(ST_NOT_VALID, raster_to_jpeg(eight_bit_data.get(), spec_for(dir, "bad.jpg"), "dte"));
  EXPECT_FALSE(testutil::file_exists(dir + "/bad.jpg"));
}

TEST(JpegWriter, OutOfMemoryAnswersAStatus) {
  // Each run fails one more allocation of the rendering and the write:
  // every failure answers ST_NO_MEMORY, leaves no file and no LUT on the
  // raster, and (under the sanitizers) leaks nothing.
  const std::string dir = enter_scratch_dir("jpegmem");
  const std::string probe = testutil::built_program("tests/jpeg_alloc_probe");
  bool written = false;
  for (int successes = 0; successes < 60 && !written; ++successes) {
    std::string out;
    ASSERT_EQ(0, testutil::run_command(testutil::shell_quote(probe) + " " +
                                           testutil::shell_quote(dir) + " " +
                                           std::to_string(successes),
                                       &out, true))
        << out;
    written = out.find("status 0 file yes lut no") != std::string::npos;
    if (!written) {
      EXPECT_NE(std::string::npos,
                out.find("status " + std::to_string(ST_NO_MEMORY) + " file no lut no"))
          << successes << ": " << out;
    }
  }
  EXPECT_TRUE(written);
}
