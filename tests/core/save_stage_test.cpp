// The save stage the imports share: who holds the image after each way out
// of it (ASan reports an image freed twice or lost), and the raster the
// output step writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "core/settings.h"
#include "support/owned_raster.h"
#include "support/testutil.h"

namespace {

// A 16-bit request of 3 x 2 posts, 0.5 degrees apart, from (10 E, 40 N).
import_request elevation_request() {
  import_request rq{};
  rq.west = 10.0;
  rq.east = 11.0;
  rq.south = 40.0;
  rq.north = 40.5;
  rq.spacing_x = 0.5;
  rq.spacing_y = 0.5;
  rq.size_x = 3;
  rq.size_y = 2;
  rq.extraction = EXTRACT_GEZ;
  rq.projection = REQUEST_PROJ_ARC;
  rq.min_value = -5;
  rq.max_value = 700;
  rq.image = iAllocArray(6, sizeof(int16_t));
  return rq;
}

// Saves through the default output step as a VANU raster under `path`.
int16_t save(import_request* rq, const std::string& path, bool hand_over, bool header_fails) {
  static std::string word;
  static name_node node;
  word = path;
  node = name_node{&word[0], nullptr, nullptr};
  settings.output_list = &node;
  settings.output_format = 0;
  iGetDir(&startup_dir);
  const save_stage stage{"dte", SAVE_CENTRE_MIDDLE, hand_over};
  return save_request_image(rq, stage, [header_fails](RASTER* raster) -> const char* {
    if (header_fails) return "No header.";
    raster->bits = 16;
    raster->num_type = NUM_TYPE_INT16;
    raster->color_type = COLOR_DATA;
    return nullptr;
  });
}

TEST(SaveStage, TheImageGoesWithTheRasterOnlyAfterASaveThatHandsItOver) {
  const std::string dir = testutil::make_temp_dir("save_stage");
  const struct {
    const char* label;
    std::string path;
    bool hand_over, header_fails;
    int16_t result;
    bool image_kept;
  } cases[] = {
      {"saved, handed over", dir + "/over.dte", true, false, 1, false},
      {"saved, kept", dir + "/kept.dte", false, false, 1, true},
      {"failed output step", dir + "/no/such/dir/x.dte", true, false, 0, true},
      {"failed header", dir + "/header.dte", true, true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    import_request rq = elevation_request();
    ASSERT_NE(rq.image, nullptr);
    void* const image = rq.image;
    testing::internal::CaptureStdout();
    EXPECT_EQ(save(&rq, c.path, c.hand_over, c.header_fails), c.result);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rq.image, c.image_kept ? image : nullptr);
    iFree(rq.image);
  }
  EXPECT_FALSE(testutil::file_exists(dir + "/header.dte"));

  // The saved raster keeps the request's extents (the outer posts) and its
  // elevation range.
  FILE* f = std::fopen((dir + "/over.dte").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  testutil::OwnedRaster read(nullptr);
  ASSERT_EQ(raster_construct(f, read.out()), 0);
  std::fclose(f);
  EXPECT_EQ(read->cols, 3);
  EXPECT_EQ(read->rows, 2);
  EXPECT_EQ(read->row_bytes, 6);
  EXPECT_DOUBLE_EQ(read->west, 10.0);
  EXPECT_DOUBLE_EQ(read->east, 11.0);
  EXPECT_DOUBLE_EQ(read->south, 40.0);
  EXPECT_DOUBLE_EQ(read->north, 40.5);
  EXPECT_DOUBLE_EQ(read->center_x, 10.5);
  EXPECT_DOUBLE_EQ(read->center_y, 40.25);
  EXPECT_DOUBLE_EQ(read->min_value, -5);
  EXPECT_DOUBLE_EQ(read->max_value, 700);
}

}  // namespace
