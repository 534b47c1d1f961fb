// Output stage of the ARC imports.
#include "adrg/arc_output.h"

#include <cstring>

#include "core/iface.h"
#include "core/text.h"

static_assert(REQUEST_PROJ_POLAR == RASTER_GRID_POLAR && REQUEST_PROJ_NONE == RASTER_GRID_NONE,
              "the request's grid codes become the raster's coord_code");

namespace {

void common_header(RASTER* raster, const char* producer, int32_t coord_code) {
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::strncpy(raster->producer, producer, sizeof raster->producer - 1);
  raster->projection = 0;
  raster->vert_units = 0;
  raster->coord_code = coord_code;
  raster->datum = 1;
  raster->datum_aux = 2;
  for (double& a : raster->accuracy) a = ARC_ACCURACY;
}

enum arc_product { ARC_ADRG, ARC_ADRI };

// Steps shared by both products; `image_type` 0 is 24-bit (ADRG only).
int16_t save_raster(import_request* request, arc_product product) {
  if (!request || !request->image) {
    iError("Unable to construct the raster.");
    return 0;
  }
  RASTER* raster = nullptr;
  if (raster_construct(nullptr, &raster) != 0 || !raster) {
    iError("Unable to construct the raster.");
    return 0;
  }
  // Until the output step has run, the buffer belongs to the request: a
  // failure detaches it before the raster is destroyed.
  auto fail = [&](const char* message) -> int16_t {
    iError("%s", message);
    raster->data_matrix = nullptr;
    raster_destruct(nullptr, 1, 1, &raster);
    return 0;
  };
  const bool rgb = product == ARC_ADRG && request->image_output == 0;
  if (product == ARC_ADRG) {
    if (adrg_raster_header(raster, request->image_output) != 0)
      return fail("Unable to setup adrg raster header.");
  } else {
    if (adri_raster_header(raster) != 0) return fail("Unable to setup adri raster header.");
    raster->color_type = COLOR_INDIRECT;
  }
  raster->west = request->west;
  raster->east = request->east;
  raster->south = request->south;
  raster->north = request->north;
  if (request->extraction == EXTRACT_CPZIE) {
    raster->center_x = request->center_x;
    raster->center_y = request->center_y;
  } else {
    raster->center_x = (request->west + request->east) / 2;
    raster->center_y = (request->south + request->north) / 2;
  }
  raster->scale = 1.0;
  raster->coord_code = request->projection;
  raster->cols = request->size_x;
  raster->rows = request->size_y;
  const int64_t row_bytes = static_cast<int64_t>(request->size_x) * (rgb ? 3 : 1);
  if (request->size_x < 1 || request->size_y < 1 || row_bytes > INT32_MAX)
    return fail("Unable to construct the raster.");
  raster->row_bytes = static_cast<int32_t>(row_bytes);
  raster->pixel_width = request->spacing_x;
  raster->pixel_height = request->spacing_y;
  raster->data_matrix = static_cast<uint8_t*>(request->image);
  if (!rgb) {
    int32_t status = product == ARC_ADRG ? adrg_cube_palette(&raster->palette)
                                         : adri_grey_palette(&raster->palette);
    if (status != 0) return fail("Unable to construct palette.");
  }
  if (iSaveRaster(raster, product == ARC_ADRG ? "adr" : "adi", request->interpolation) != 1)
    return fail("Error on output of raster structure");
  // The raster frees the buffer from here on.
  request->image = nullptr;
  if (raster_destruct(nullptr, 1, 1, &raster) != 0) {
    iError("Error destroying the output raster.");
    return 0;
  }
  return 1;
}

}  // namespace

int32_t adrg_raster_header(RASTER* raster, int32_t image_type) {
  common_header(raster, "KAVO", 3);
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

int32_t adri_raster_header(RASTER* raster) {
  common_header(raster, "USAF", 7);
  raster->bits = 8;
  raster->num_type = NUM_TYPE_UINT8;
  raster->color_type = COLOR_GREY;  // the output stage makes it indexed (grey ramp)
  return 0;
}

int32_t adrg_cube_palette(PALETTE** handle) {
  int32_t status = palette_construct(nullptr, handle);
  if (status != 0) return status;
  PALETTE* p = *handle;
  p->magic = PALETTE_MAGIC;
  p->ncolors = 217;
  p->entries[0] = PAL_COLOR{0, 0, 0};
  uint16_t level[6];
  for (int j = 0; j < 6; ++j) level[j] = static_cast<uint16_t>((j + 0.5) * 256 / 6 * 257);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p->entries[1 + 36 * r + 6 * g + b] = PAL_COLOR{level[r], level[g], level[b]};
  return 0;
}

int32_t adri_grey_palette(PALETTE** handle) {
  int32_t status = palette_construct(nullptr, handle);
  if (status != 0) return status;
  PALETTE* p = *handle;
  p->magic = PALETTE_MAGIC;
  p->ncolors = 256;
  for (int i = 0; i < 256; ++i) {
    const uint16_t v = static_cast<uint16_t>(i * 257);
    p->entries[i] = PAL_COLOR{v, v, v};
  }
  return 0;
}

int16_t adrg_save_raster(import_request* request) { return save_raster(request, ARC_ADRG); }

int16_t adri_save_raster(import_request* request) { return save_raster(request, ARC_ADRI); }
