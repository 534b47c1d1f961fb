// Output stage of the ARC imports.
#include "adrg/arc_output.h"

#include <cstring>

#include "core/save_stage.h"

void arc_common_header(RASTER* raster, const char* producer, int32_t coord_code) {
  // Zeroing the whole field and copying at most one byte less than its size leaves the producer
  // NUL-terminated, cut short when `producer` is longer.
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::strncpy(raster->producer, producer, sizeof raster->producer - 1);
  raster->projection = RASTER_PROJ_GEOGRAPHIC;
  raster->vert_units = RASTER_VERT_METRES;
  raster->coord_code = coord_code;
  raster->datum = RASTER_DATUM_WGS84;
  raster->datum_aux = 2;
  for (double& a : raster->accuracy) a = ARC_ACCURACY;
}

int16_t arc_save_raster(import_request* request, const arc_output_product& product) {
  const save_stage stage{product.extension, SAVE_CENTRE_MIDDLE, true};
  return save_request_image(request, stage, [request, &product](RASTER* raster) -> const char* {
    // The header goes first because it sets color_type, which decides below whether a palette is
    // built; a non-null return is the failure's message, and null means header and palette are
    // set.
    if (product.header(raster, request->image_output) != 0) return product.header_message;
    // A 24-bit raster goes without a palette.
    if (raster->color_type != COLOR_RGB && product.palette(&raster->palette) != 0)
      return "Unable to construct palette.";
    return nullptr;
  });
}

int32_t adrg_raster_header(RASTER* raster, int32_t image_type) {
  arc_common_header(raster, "KAVO", RASTER_GRID_RPF);
  if (image_type == 0) {
    raster->bits = 24;
    raster->num_type = NUM_TYPE_RGB24;
    raster->color_type = COLOR_RGB;
  } else {
    raster->bits = 8;
    raster->num_type = NUM_TYPE_UINT8;
    raster->color_type = COLOR_INDIRECT;
  }
  return 0;
}

int32_t adrg_cube_palette(PALETTE** handle) {
  int32_t status = palette_construct(nullptr, handle);
  if (status != 0) return status;
  PALETTE* p = *handle;
  p->magic = PALETTE_MAGIC;
  // Entry 0 is black and entries 1 to 216 hold the 6 x 6 x 6 cube: index 1 + 36 x 5 + 6 x 5 + 5 =
  // 216 at most.
  p->ncolors = 217;
  p->entries[0] = PAL_COLOR{0, 0, 0};
  uint16_t level[6];
  // Computed in double and truncated: level 0 is 0.5 x 256 / 6 x 257 = 5482.67, giving 5482; level
  // 5 gives 60309.
  for (int j = 0; j < 6; ++j) level[j] = static_cast<uint16_t>((j + 0.5) * 256 / 6 * 257);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p->entries[1 + 36 * r + 6 * g + b] = PAL_COLOR{level[r], level[g], level[b]};
  return 0;
}

int16_t adrg_save_raster(import_request* request) {
  static const arc_output_product kAdrg = {
      "adr", adrg_raster_header, "Unable to setup adrg raster header.", adrg_cube_palette};
  return arc_save_raster(request, kAdrg);
}
