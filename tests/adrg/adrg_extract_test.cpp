// Tile reading, the samplers and the colour tables of the ARC extraction.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "adrg/a_tiles.h"
#include "adrg/adrg_extract.h"
#include "adrg/arc_import.h"
#include "adrg/arc_output.h"
#include "adrg/arc_tile_walk.h"
#include "adri/adri.h"
#include "adri/adri_extract.h"
#include "adri/ai_tiles.h"
#include "core/settings.h"
#include "support/arc_testing.h"
#include "support/testutil.h"

namespace {

TEST(ArcTiles, TileNumbers) {
  const int32_t map[6] = {5, 0, 2, 6, 1, 3};  // 2 rows x 3 columns
  struct Case {
    const int32_t* tim;
    int32_t col, row, expected;
  } cases[] = {
      {nullptr, 0, 0, 1},  {nullptr, 0, 1, 4}, {nullptr, 2, 1, 6}, {nullptr, -1, 0, 0},
      {nullptr, 0, -1, 0}, {nullptr, 3, 0, 0}, {nullptr, 0, 2, 0}, {map, 0, 0, 5},
      {map, 1, 0, 0},      {map, 2, 1, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, get_tile_number(3, 2, c.tim, c.col, c.row)) << c.col << "," << c.row;
}

// A file of a 2048-byte header and two ADRG tiles whose planes hold the
// tile number, 10 + plane; cut to `length` bytes when given.
int tile_file(const std::string& path, long length = -1) {
  std::string bytes(2048, 'H');
  for (int tile = 1; tile <= 2; ++tile)
    for (int plane = 0; plane < 3; ++plane)
      bytes += std::string(16384, static_cast<char>(tile * 16 + plane));
  if (length >= 0) bytes.resize(static_cast<size_t>(length));
  testutil::write_file(path, bytes);
  return ::open(path.c_str(), O_RDONLY);
}

TEST(ArcTiles, ReadsPlanesAtTheirOffsets) {
  std::string dir = testutil::make_temp_dir("arc_tiles");
  int fd = tile_file(dir + "/t.img");
  std::vector<uint8_t> r(16384, 7), g(16384, 7), b(16384, 7);
  ASSERT_EQ(1, get_tile(fd, 2, r.data(), g.data(), b.data()));
  EXPECT_EQ(32, r[0]);
  EXPECT_EQ(33, g[16383]);
  EXPECT_EQ(34, b[100]);
  ASSERT_EQ(1, get_tile(fd, 0, r.data(), g.data(), b.data()));  // absent: black, no read
  EXPECT_EQ(std::vector<uint8_t>(16384, 0), b);
  std::string out =
      arctest::capture_stdout([&] { EXPECT_EQ(0, get_tile(fd, 3, r.data(), g.data(), b.data())); });
  EXPECT_NE(std::string::npos, out.find("ERROR -- EOF found reading red band!")) << out;
  ::close(fd);

  // Cut inside the green plane of tile 2: a failure without a message (the
  // engines name the tile they could not read); cut before its green plane:
  // the green EOF message.  And an ADRI tile past the end.
  fd = tile_file(dir + "/cut.img", 2048 + 49152 + 16384 + 100);
  out =
      arctest::capture_stdout([&] { EXPECT_EQ(0, get_tile(fd, 2, r.data(), g.data(), b.data())); });
  EXPECT_EQ("", out);
  ::close(fd);
  fd = tile_file(dir + "/cut2.img", 2048 + 49152 + 16384);
  out =
      arctest::capture_stdout([&] { EXPECT_EQ(0, get_tile(fd, 2, r.data(), g.data(), b.data())); });
  EXPECT_NE(std::string::npos, out.find("ERROR -- EOF found reading green band!")) << out;
  EXPECT_EQ(std::string::npos, out.find("red band")) << out;
  out = arctest::capture_stdout([&] { EXPECT_EQ(0, get_adri_tile(fd, 7, r.data())); });
  EXPECT_NE(std::string::npos, out.find("ERROR -- EOF found reading tile!")) << out;
  ASSERT_EQ(1, get_adri_tile(fd, 1, r.data()));  // from byte 512 of the file
  EXPECT_EQ('H', r[0]);
  EXPECT_EQ(16, r[16383]);
  ::close(fd);
}

TEST(ArcSampler, NearestAndBilinearAtTheEdges) {
  // 3 x 2 grid: 0 100 200 / 50 150 250.
  const uint8_t grid[6] = {0, 100, 200, 50, 150, 250};
  struct Case {
    double x, y;
    int32_t mode, expected;
    bool message;
  } cases[] = {
      {0.4, 0.6, 0, 50, false},
      {1.5, 0, 0, 200, false},
      {-0.49, 0, 0, 0, false},
      {2.0, 1.0, 0, 250, false},
      {0.5, 0, 1, 50, false},
      {0.5, 0.5, 1, 75, false},
      // The last column and row take their own sample (weight 0 beyond).
      {2.0, 0.5, 1, 225, false},
      {1.5, 1.0, 1, 200, false},
      {2.0, 1.0, 1, 250, false},
      // Outside the grid: message and 0, never a wrapped value.
      {-0.5, 0, 1, 0, true},
      {2.6, 0, 0, 0, true},
      {0, -1.6, 0, 0, true},
      {1e300, 0, 0, 0, true},
      {0, -1e300, 1, 0, true},
      // Nearest rounds half up and truncates: up to one sample before the
      // grid still reads its first sample.
      {-0.7, 1, 0, 50, false},
  };
  for (const Case& c : cases) {
    std::string out = arctest::capture_stdout([&] {
      EXPECT_EQ(c.expected, inter_inten(c.x, c.y, grid, 3, 2, c.mode)) << c.x << "," << c.y;
    });
    EXPECT_EQ(c.message, out.find("inter_inten") != std::string::npos) << c.x << "," << c.y << out;
  }
  // A position beyond what the message's numbers hold shows -1.
  std::string out = arctest::capture_stdout([&] { inter_inten(1e300, 0, grid, 3, 2, 0); });
  EXPECT_NE(std::string::npos, out.find("x1=-1, y1=0,")) << out;
}

TEST(ArcSampler, AdriBilinearReplacesEmptyRowsAndColumns) {
  const uint8_t right_empty[4] = {10, 0, 20, 0};
  EXPECT_EQ(15, adri_inter_inten(0.5, 0.5, right_empty, 2, 2, 1));
  const uint8_t lower_empty[4] = {10, 30, 0, 0};
  EXPECT_EQ(20, adri_inter_inten(0.5, 0.5, lower_empty, 2, 2, 1));
  const uint8_t all_empty[4] = {0, 0, 0, 0};
  EXPECT_EQ(0, adri_inter_inten(0.5, 0.5, all_empty, 2, 2, 1));
  EXPECT_EQ(0, adri_inter_inten(0.6, 0.6, right_empty, 2, 2, 0));  // nearest keeps no-data
}

// A run of marks sets exactly the bits that marking its pixels one at a
// time sets, within one word and across several, and keeps the others.
TEST(ArcWrittenMask, ARunMarksWhatItsPixelsMark) {
  const struct {
    int64_t first, last;
  } runs[] = {{0, 0}, {5, 5}, {63, 63}, {3, 60}, {0, 63}, {62, 65}, {64, 127}, {1, 255}, {70, 200}};
  for (const auto& run : runs) {
    SCOPED_TRACE(std::to_string(run.first) + " .. " + std::to_string(run.last));
    std::vector<uint64_t> by_run(5, 0), by_pixel(5, 0);
    by_run[0] = by_pixel[0] = uint64_t{1} << 1;  // a mark already made stays
    by_run[4] = by_pixel[4] = ~uint64_t{0};
    arc_mark_run(by_run.data(), run.first, run.last);
    for (int64_t at = run.first; at <= run.last; ++at) arc_mark_written(by_pixel.data(), at);
    EXPECT_EQ(by_run, by_pixel);
  }
}

TEST(ArcColours, CubeIndexAndPalettes) {
  EXPECT_EQ(0, adrg_cube_index(0, 0, 0));
  EXPECT_EQ(1, adrg_cube_index(1, 0, 0));
  EXPECT_EQ(216, adrg_cube_index(255, 255, 255));
  EXPECT_EQ(1 + 36 * 2 + 6 * 5 + 0, adrg_cube_index(100, 240, 42));
  PALETTE* cube = nullptr;
  ASSERT_EQ(0, adrg_cube_palette(&cube));
  EXPECT_EQ(217, cube->ncolors);
  EXPECT_EQ(5482, cube->entries[1].r);
  EXPECT_EQ(60309, cube->entries[216].b);
  EXPECT_EQ(0, cube->entries[0].g);
  // Entry 1 + 36 r + 6 g + b holds the levels (r, g, b).
  EXPECT_EQ(16448, cube->entries[1 + 36 * 0 + 6 * 1 + 5].g);
  EXPECT_EQ(60309, cube->entries[1 + 36 * 0 + 6 * 1 + 5].b);
  palette_destruct(nullptr, 1, 1, &cube);
  PALETTE* ramp = nullptr;
  ASSERT_EQ(0, adri_grey_palette(&ramp));
  EXPECT_EQ(256, ramp->ncolors);
  EXPECT_EQ(65535, ramp->entries[255].r);
  EXPECT_EQ(257 * 7, ramp->entries[7].b);
  palette_destruct(nullptr, 1, 1, &ramp);
}

TEST(ArcGrid, PixelsPer360DegreesAndRefusals) {
  double a = 0, b = 0;
  ASSERT_TRUE(arc_zone_grid(1, 250000, 1.0, &a, &b));
  EXPECT_EQ(1478656, a);
  EXPECT_EQ(1601536, b);
  ASSERT_TRUE(arc_zone_grid(1, 3000000, 1.0, &a, &b));  // 123221 and 133461 raised
  EXPECT_EQ(123392, a);
  EXPECT_EQ(133632, b);
  ASSERT_TRUE(arc_zone_grid(10, 3000000, 0.5, &a, &b));  // zone 10 is zone 1's twin
  EXPECT_EQ(61696, a);
  ASSERT_TRUE(arc_zone_grid(18, 1000000, 1.0, &a, &b));  // polar: the meridian count
  EXPECT_EQ(400384, a);
  // Nothing to divide by: the import stops with a message.
  for (auto bad : {std::make_tuple(1, 0, 1.0), std::make_tuple(1, 250000, 0.0),
                   std::make_tuple(0, 250000, 1.0), std::make_tuple(1, -5, 1.0)}) {
    std::string out = arctest::capture_stdout([&] {
      EXPECT_FALSE(arc_zone_grid(std::get<0>(bad), std::get<1>(bad), std::get<2>(bad), &a, &b));
    });
    EXPECT_NE(std::string::npos, out.find("No ARC grid")) << out;
  }
}

// An image whose ARV, BRV or tile counts give nothing to divide by or walk
// is refused before the file is read.
TEST(ArcEngines, RefuseUnusableImages) {
  std::string dir = testutil::make_temp_dir("arc_unusable");
  testutil::write_file(dir + "/x.img", std::string(4096, '\0'));
  AD_IMG img{};
  std::snprintf(img.spec.dir.path, sizeof img.spec.dir.path, "%s", dir.c_str());
  std::snprintf(img.spec.name, sizeof img.spec.name, "x.img");
  img.arv = 0;
  img.brv = 1000;
  img.tile_rows = img.tile_cols = 1;
  std::vector<uint8_t> buffer(100 * 3);
  int64_t count = 0;
  int16_t first = 1;
  std::string out = arctest::capture_stdout([&] {
    EXPECT_EQ(0, adrg_extract_area(&img.spec, &img, 0, 1, 0, 1, 0, 0, 0.1, 0.1, 10, 10, 0, 0,
                                   &count, "t", buffer.data(), 1));
    EXPECT_EQ(0, adri_extract_area(&img.spec, &img, 0, 1, 0, 1, 0, 0, 0.1, 0.1, 10, 10, 0, "t",
                                   &count, buffer.data(), &first));
    img.arv = 1000;
    EXPECT_EQ(0, adrg_extract_area(&img.spec, &img, 0, 1, 0, 1, 0, 0, 0, 0.1, 10, 10, 0, 0, &count,
                                   "t", buffer.data(), 1));
    img.brv = 0;
    EXPECT_EQ(0, adrg_extract_polar(&img.spec, &img, 0, 1, 0, 1, 0, 0, 1, 1, 10, 10, 0, 0, &count,
                                    "t", buffer.data(), 1));
  });
  EXPECT_NE(std::string::npos, out.find("unusable raster parameters")) << out;
  EXPECT_NE(std::string::npos, out.find("Invalid output pixel spacing")) << out;
}

// Progress goes out when the import's pixel count reaches each multiple of
// five output rows, whatever the count an engine starts from.
TEST(ArcEngines, ProgressAtEveryFiveRowsOfTheImport) {
  std::string dir = testutil::make_temp_dir("arc_progress");
  testutil::write_file(dir + "/one.img", std::string(2048, 'H') + std::string(3 * 16384, '\x50'));
  AD_IMG img{};
  std::snprintf(img.spec.dir.path, sizeof img.spec.dir.path, "%s", dir.c_str());
  std::snprintf(img.spec.name, sizeof img.spec.name, "one.img");
  img.arv = img.brv = 360 * 128;  // one tile per degree
  img.origin_lat = 1;
  img.tile_rows = img.tile_cols = 1;
  const int32_t saved = settings.status_lines;
  settings.status_lines = 1;
  // 3 x 10 output pixels inside the tile: a report every 15 pixels.
  struct Case {
    int64_t start, end;
    std::vector<int> percents;
  } cases[] = {{0, 30, {50, 100}}, {7, 37, {50, 100}}, {15, 45, {100, 150}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(3 * 10 * 3);  // a new output, zero-filled as iAlloc gives it
    int64_t count = c.start;
    std::string out = arctest::capture_stdout([&] {
      EXPECT_EQ(1, adrg_extract_area(&img.spec, &img, 0.2, 0.8, 0.2, 0.6, 0.25, 0.25, 0.05, 0.1, 3,
                                     10, 0, 0, &count, "t", buffer.data(), 1));
    });
    EXPECT_EQ(c.end, count) << c.start;
    std::vector<int> percents;
    for (size_t at = out.find("ercent "); at != std::string::npos;
         at = out.find("ercent ", at + 1)) {
      size_t digits = out.find_last_not_of("0123456789", at - 3) + 1;
      percents.push_back(std::atoi(out.c_str() + digits));
    }
    EXPECT_EQ(c.percents, percents) << c.start << out;
  }
  settings.status_lines = saved;
}

// An image of one tile row: tile 1 (and 2 when `second`) holding `value` in
// every sample, 3 planes for ADRG or 1 for ADRI after the header; the file is
// written into `dir` as `name`, and *img describes it: one tile per degree,
// origin (0, 1), two tile columns, so it covers longitudes 0 to 2.
void one_row_image(const std::string& dir, const std::string& name, bool adri, uint8_t value,
                   bool second, AD_IMG* img) {
  const size_t plane = 16384, planes = adri ? 1 : 3;
  std::string bytes(adri ? 512 : 2048, 'H');
  bytes += std::string((second ? 2 : 1) * planes * plane, static_cast<char>(value));
  testutil::write_file(dir + "/" + name, bytes);
  *img = AD_IMG{};
  std::snprintf(img->spec.dir.path, sizeof img->spec.dir.path, "%s", dir.c_str());
  std::snprintf(img->spec.name, sizeof img->spec.name, "%s", name.c_str());
  img->arv = img->brv = 360 * 128;
  img->origin_lat = 1;
  img->tile_rows = 1;
  img->tile_cols = 2;
}

// The engines never clear the output: it comes zero-filled from the import,
// and pixels no image reaches keep what they hold.  A 30 x 5 output from
// longitude 0 to 3 over an image that ends at 2: its last ten columns, beyond
// the image, keep their bytes; the others take the image's samples.
TEST(ArcEngines, OutputIsNotClearedByTheEngines) {
  const std::string dir = testutil::make_temp_dir("arc_no_clear");
  const int32_t cols = 30, rows = 5;
  for (int kind = 0; kind < 3; ++kind) {  // ADRG 24-bit, ADRG 8-bit, ADRI
    SCOPED_TRACE(kind);
    const bool adri = kind == 2;
    const int bytes = kind == 0 ? 3 : 1;
    AD_IMG img;
    one_row_image(dir, adri ? "i.img" : "g.img", adri, 0x50, true, &img);
    std::vector<uint8_t> buffer(static_cast<size_t>(cols) * rows * bytes, 0);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 20; c < cols; ++c)
        for (int b = 0; b < bytes; ++b)
          buffer[(static_cast<size_t>(r) * cols + c) * bytes + b] = 0xAB;
    int64_t count = 0;
    int16_t first = 1;
    std::string out = arctest::capture_stdout([&] {
      if (adri) {
        iStatusStart("ADRI Area Import", "");
        EXPECT_EQ(1, adri_extract_area(&img.spec, &img, 0, 1, 0, 2, 0.25, 0, 0.1, 0.1, cols, rows,
                                       0, "t", &count, buffer.data(), &first));
      } else {
        EXPECT_EQ(1, adrg_extract_area(&img.spec, &img, 0, 1, 0, 2, 0.25, 0, 0.1, 0.1, cols, rows,
                                       0, kind, &count, "t", buffer.data(), 1));
      }
    });
    const uint8_t sample = kind == 1 ? adrg_cube_index(0x50, 0x50, 0x50) : 0x50;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        EXPECT_EQ(c < 20 ? sample : 0xAB, buffer[(static_cast<size_t>(r) * cols + c) * bytes])
            << c << "," << r << out;
  }
}

// The written mask: a pixel sampled from a stored tile is written, black
// too; a pixel of a tile the image does not store (its map says 0) is not.
// The mask judges the corners only: a later image still fills a black pixel
// (ADRI: wherever its sample is not 0), and ADRI marks its zero samples as
// read though it never stores them.
TEST(ArcEngines, WrittenMaskHoldsWhatWasRead) {
  const std::string dir = testutil::make_temp_dir("arc_written");
  const int32_t cols = 20, rows = 5;
  for (bool adri : {false, true}) {
    SCOPED_TRACE(adri ? "ADRI" : "ADRG");
    int32_t map[2] = {1, 0};  // tile 1 (black) stored, the second tile not
    AD_IMG black, grey;
    one_row_image(dir, "black.img", adri, 0, false, &black);
    black.tim = map;
    one_row_image(dir, "grey.img", adri, 0x50, true, &grey);
    std::vector<uint8_t> buffer(static_cast<size_t>(cols) * rows * (adri ? 1 : 3), 0);
    std::vector<uint64_t> written((cols * rows + 63) / 64, 0);
    int64_t count = 0;
    int16_t first = 1;
    auto extract = [&](AD_IMG* img, int16_t first_call) {
      if (adri) {
        iStatusStart("ADRI Area Import", "");
        return adri_extract_area(&img->spec, img, 0, 1, 0, 2, 0.25, 0, 0.1, 0.1, cols, rows, 1, "t",
                                 &count, buffer.data(), &first, written.data());
      }
      return adrg_extract_area(&img->spec, img, 0, 1, 0, 2, 0.25, 0, 0.1, 0.1, cols, rows, 1, 0,
                               &count, "t", buffer.data(), first_call, written.data());
    };
    std::string out = arctest::capture_stdout([&] {
      EXPECT_EQ(1, extract(&black, 1));
      for (int32_t c = 0; c < cols; ++c)
        EXPECT_EQ(c < 10, arc_pixel_written(written.data(), 2 * cols + c)) << c;
      EXPECT_EQ(1, extract(&grey, 0));
    });
    for (int32_t c = 0; c < cols; ++c) {
      EXPECT_EQ(0x50, buffer[static_cast<size_t>(2 * cols + c) * (adri ? 1 : 3)]) << c << out;
      EXPECT_TRUE(arc_pixel_written(written.data(), 2 * cols + c)) << c;
    }
  }
}

// The raster parameters say which lines and samples of the tiles hold the
// image's data (here lines 0 to 99 and samples 0 to 191 of a 128 x 256
// image, one tile per degree): the pixels whose centres lie beyond them, in
// the tiles' padding, are neither written nor marked, by any pass of either
// engine in either interpolation, though the padding holds samples.
TEST(ArcEngines, TilePaddingBeyondTheDataIsNotWritten) {
  const std::string dir = testutil::make_temp_dir("arc_padding");
  const int32_t cols = 20, rows = 10;  // 0.1 degree pixels over 0 .. 2 E, 0 .. 1 N
  for (bool adri : {false, true})
    for (int32_t interp : {0, 1}) {
      SCOPED_TRACE(std::string(adri ? "ADRI" : "ADRG") + " interp " + std::to_string(interp));
      AD_IMG img;
      one_row_image(dir, adri ? "i.img" : "g.img", adri, 0x50, true, &img);
      img.nul = 0;
      img.nll = 99;
      img.nls = 0;
      img.nus = 191;
      std::vector<uint8_t> buffer(static_cast<size_t>(cols) * rows * (adri ? 1 : 3), 0);
      std::vector<uint64_t> written((cols * rows + 63) / 64, 0);
      int64_t count = 0;
      int16_t first = 1;
      std::string out = arctest::capture_stdout([&] {
        if (adri) {
          iStatusStart("ADRI Area Import", "");
          EXPECT_EQ(1, adri_extract_area(&img.spec, &img, 0, 1, 0, 2, 0, 0, 0.1, 0.1, cols, rows,
                                         interp, "t", &count, buffer.data(), &first,
                                         written.data()));
        } else {
          EXPECT_EQ(1, adrg_extract_area(&img.spec, &img, 0, 1, 0, 2, 0, 0, 0.1, 0.1, cols, rows,
                                         interp, 0, &count, "t", buffer.data(), 1,
                                         written.data()));
        }
      });
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
          // Data: longitudes up to 1.5, latitudes from 1 - 100 / 128 on.
          const bool data = (c + 0.5) * 0.1 < 1.5 && (r + 0.5) * 0.1 > 1 - 100.0 / 128;
          const int64_t at = static_cast<int64_t>(r) * cols + c;
          EXPECT_EQ(data, arc_pixel_written(written.data(), at)) << c << "," << r;
          EXPECT_EQ(data ? 0x50 : 0, buffer[static_cast<size_t>(at) * (adri ? 1 : 3)])
              << c << "," << r << out;
        }
    }
}

// Between progress reports an engine keeps the front end answering: once
// half a second has passed since the last report it sends the progress
// again, and a cancel seen then stops it with "Process Canceled".
TEST(ArcEngines, QuietEngineSendsItsProgressAgain) {
  const int32_t saved = settings.status_lines;
  settings.status_lines = 1;
  int64_t count = 40;
  {
    arc_progress progress(&count, 10, 10, "t");
    const auto quiet = std::chrono::milliseconds(static_cast<int>(ARC_PULSE_SECONDS * 1000) + 100);
    std::string out = arctest::capture_stdout(
        [&] { EXPECT_TRUE(arc_status_pulse(progress, ARC_PASS_INTERIOR)); });
    EXPECT_EQ(std::string::npos, out.find("Percent")) << out;
    std::this_thread::sleep_for(quiet);
    out = arctest::capture_stdout([&] {
      EXPECT_TRUE(arc_status_pulse(progress, ARC_PASS_INTERIOR));
      EXPECT_TRUE(arc_status_pulse(progress, ARC_PASS_INTERIOR));  // heard just now
    });
    EXPECT_EQ(1, testutil::occurrences(out, "40 Percent Complete")) << out;
    std::this_thread::sleep_for(quiet);
    status_cancel_flag = 1;
    out = arctest::capture_stdout([&] { EXPECT_FALSE(arc_status_pulse(progress, ARC_PASS_LEFT)); });
    status_cancel_flag = 0;
    EXPECT_NE(std::string::npos, out.find("Process Canceled")) << out;
  }
  settings.status_lines = saved;
}

}  // namespace
