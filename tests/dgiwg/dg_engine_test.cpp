// The DGIWG and IT engines on large outputs, in process: the output buffers
// are cleared once, by their allocation (a second clearing would touch
// every page before the first pixel is read), and a cancel is answered
// within every long step.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "dgiwg/dg_import.h"
#include "dgiwg/it_product.h"
#include "support/arc_testing.h"
#include "support/it_writer.h"
#include "support/testutil.h"

namespace {

// Page faults of the process so far (pages touched for the first time).
long page_faults() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Pages of a buffer of `bytes`.
long pages(size_t bytes) { return static_cast<long>(bytes / 4096); }

constexpr int32_t kLarge = 8192;  // output edge: 64 MB of pixels

// The DGIWG and CRP imports allocate their image and written mask
// zero-filled and set the output on them without touching them.
TEST(DgEngineBuffers, TheOutputIsClearedOnlyByItsAllocation) {
  settings.status_lines = 0;
  auto* rq = static_cast<import_request*>(iAlloc(sizeof(import_request)));
  ASSERT_NE(nullptr, rq);
  rq->size_x = rq->size_y = kLarge;
  rq->west = 10;
  rq->north = 40;
  rq->spacing_x = rq->spacing_y = 1e-4;
  dgiwg::dg_import_state st;
  st.rq = rq;
  const long before = page_faults();
  ASSERT_EQ(1, st.allocate());
  // A sanitizer's own records of the new blocks may take an eighth of
  // their size; clearing the image touches all of it.
  const long touched = page_faults() - before;
  EXPECT_LT(touched, pages(static_cast<size_t>(kLarge) * kLarge) / 2);
  ASSERT_NE(nullptr, st.out.image);
  const uint8_t* image = st.out.image;
  EXPECT_EQ(0, image[0] | image[kLarge * (kLarge / 2) + 17] | st.out.written[kLarge - 1]);
  st.cleanup();
  iFree(rq);
}

// The IT engine takes the grid as its allocation gives it: the first map
// of a large grid touches the pages of the pixels it writes, not the rest.
TEST(DgEngineBuffers, TheFirstItMapLeavesTheRestOfTheGridUntouched) {
  settings.status_lines = 0;
  const std::string dir = testutil::make_temp_dir("it_pages");
  itw::File file;
  file.maps.resize(1);  // 48 x 24 pixels of 4 m from (500000, 6200000)
  ASSERT_TRUE(itw::write(dir + "/one.it", file));
  FILE_SPEC spec{};
  ASSERT_EQ(1, iStrToDir(dir.c_str(), &spec.dir));
  std::snprintf(spec.name, sizeof spec.name, "%s", "one.it");
  int16_t ok = 0;
  it_directory_entry* list = it_read_file(&spec, &ok);
  ASSERT_EQ(1, ok);
  ASSERT_NE(nullptr, list);

  auto* grid = static_cast<it_output_grid*>(iAlloc(sizeof(it_output_grid)));
  ASSERT_NE(nullptr, grid);
  grid->size_x = grid->size_y = kLarge;
  grid->spacing_x = grid->spacing_y = 4;
  grid->west = 500000;
  grid->south = 6200000 - 24 * 4;
  grid->image =
      static_cast<uint8_t*>(iAllocArray(static_cast<size_t>(kLarge), static_cast<size_t>(kLarge)));
  ASSERT_NE(nullptr, grid->image);
  grid->filled =
      static_cast<uint8_t*>(iAllocArray(static_cast<size_t>(kLarge), static_cast<size_t>(kLarge)));
  ASSERT_NE(nullptr, grid->filled);
  const double clip[4] = {500000, 500000 + 48 * 4, 6200000 - 24 * 4, 6200000};
  int16_t first_call = 1;
  const long before = page_faults();
  std::string out;
  int16_t result = 0;
  out = arctest::capture_stdout(
      [&] { result = it_file_import(&spec, list, clip, grid, "IT Area Import", &first_call); });
  const long touched = page_faults() - before;
  EXPECT_EQ(1, result) << out;
  EXPECT_EQ(0, first_call);
  EXPECT_EQ(48 * 24, grid->written);
  EXPECT_LT(touched, pages(static_cast<size_t>(kLarge) * kLarge) / 16);
  iFree(grid->image);
  iFree(grid->filled);
  iFree(grid);
  it_free_file(&list);
}

// A block that feeds many output rows answers a cancel in each of them: a
// cancel that comes while the last block is read stops the engine before
// it stores a pixel, rather than after the block (or never).
TEST(DgEngineCancel, ABlockAnswersACancelInEachOutputRow) {
  settings.status_lines = 0;
  constexpr int32_t kSize = 512;
  std::vector<uint8_t> image(kSize * kSize, 0), written(kSize * kSize, 1);
  // Every pixel but those of the northern row is written already.
  std::memset(written.data() + (kSize - 1) * kSize, 0, kSize);
  dgiwg::dg_output out;
  out.image = image.data();
  out.written = written.data();
  out.size_x = out.size_y = kSize;
  out.west = 0;
  out.south = 0;
  out.sx = out.sy = 1;
  // One block of 64 x 64 source pixels, each 8 x 8 output pixels.
  dgiwg::dg_source_grid grid;
  grid.x0 = 0;
  grid.y0 = kSize;
  grid.kx = grid.ky = 1.0 / 8;
  grid.cols = grid.rows = 64;
  const dgiwg::dg_clip clip{0, 0, kSize, kSize};
  dgiwg::dg_colour_map map;
  for (int32_t& entry : map.index) entry = 7;
  long reads = 0;
  const dgiwg::dg_block_read read = [&reads](int64_t, int64_t, uint8_t* block, bool* stored) {
    ++reads;
    std::memset(block, 3, 64 * 64);
    *stored = true;
    status_cancel_flag = 1;  // the user presses Cancel meanwhile
    return int16_t{1};
  };
  int16_t result = -1;
  const std::string said = arctest::capture_stdout(
      [&] { result = dgiwg::dg_extract_blocks(grid, clip, 64, 64, read, map, &out, "T"); });
  status_cancel_flag = 0;
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, reads);
  EXPECT_NE(std::string::npos, said.find("Process Canceled")) << said;
  EXPECT_EQ(0, out.pixels);
  for (int32_t c = 0; c < kSize; ++c) ASSERT_EQ(0, image[(kSize - 1) * kSize + c]) << c;
}

// The pixels of an image of another zone are grouped by tile in time
// linear in their number: a cancel that comes as the last output pixel is
// placed is answered at once, where a comparison sort of the pixels would
// first run for longer than placing them took.
TEST(DgEngineCancel, TheGroupingOfReprojectedPixelsAnswersACancel) {
  settings.status_lines = 0;
  constexpr int32_t kSize = 2048;
  std::vector<uint8_t> image(static_cast<size_t>(kSize) * kSize, 0),
      written(static_cast<size_t>(kSize) * kSize, 0);
  dgiwg::dg_output out;
  out.image = image.data();
  out.written = written.data();
  out.size_x = out.size_y = kSize;
  out.sx = out.sy = 1;
  // An image of 16 x 16 tiles over the output, turned by 90 degrees so that
  // the output's rows run across its tiles.
  dgiwg::DG_IMG img{};
  img.NFC = img.NFL = 16;
  dgiwg::dg_source_grid grid;
  grid.x0 = 0;
  grid.y0 = kSize;
  grid.kx = grid.ky = 1;
  grid.cols = grid.rows = kSize;
  const dgiwg::dg_clip clip{0, 0, kSize, kSize};
  dgiwg::dg_colour_map map;
  for (int32_t& entry : map.index) entry = 1;
  using clock = std::chrono::steady_clock;
  const clock::time_point start = clock::now();
  clock::time_point cancelled;
  long placed = 0;
  const dgiwg::dg_to_image turn = [&](double x, double y, double* xi, double* yi) {
    *xi = y;
    *yi = x;
    if (++placed == static_cast<long>(kSize) * kSize) {
      status_cancel_flag = 1;  // the user presses Cancel as the last pixel is placed
      cancelled = clock::now();
    }
  };
  int16_t result = -1;
  const std::string said = arctest::capture_stdout([&] {
    result =
        dgiwg::dgiwg_extract_reprojected(nullptr, &img, false, grid, clip, turn, map, &out, "T");
  });
  const clock::time_point end = clock::now();
  status_cancel_flag = 0;
  EXPECT_EQ(0, result);
  EXPECT_NE(std::string::npos, said.find("Process Canceled")) << said;
  EXPECT_EQ(0, out.pixels);
  const double placing = std::chrono::duration<double>(cancelled - start).count();
  const double answering = std::chrono::duration<double>(end - cancelled).count();
  // Grouping the pixels without a cancel check takes several times as long
  // as placing them; answering within the time of placing leaves room for a
  // loaded machine.
  EXPECT_LT(answering, placing) << "placing " << placing << " s, answering " << answering << " s";
}

}  // namespace
