// Output stage of the ARC imports.
#include "adrg/arc_output.h"

#include <cstring>

#include "core/iface.h"
#include "core/text.h"

void arc_common_header(RASTER* raster, const char* producer, int32_t coord_code) {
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
  if (product.header(raster, request->image_output) != 0) return fail(product.header_message);
  const bool rgb = raster->color_type == COLOR_RGB;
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
  if (!rgb && product.palette(&raster->palette) != 0) return fail("Unable to construct palette.");
  if (iSaveRaster(raster, product.extension, request->interpolation) != 1)
    return fail("Error on output of raster structure");
  // The raster frees the buffer from here on.
  request->image = nullptr;
  if (raster_destruct(nullptr, 1, 1, &raster) != 0) {
    iError("Error destroying the output raster.");
    return 0;
  }
  return 1;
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
  p->ncolors = 217;
  p->entries[0] = PAL_COLOR{0, 0, 0};
  uint16_t level[6];
  for (int j = 0; j < 6; ++j) level[j] = static_cast<uint16_t>((j + 0.5) * 256 / 6 * 257);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p->entries[1 + 36 * r + 6 * g + b] = PAL_COLOR{level[r], level[g], level[b]};
  return 0;
}

int16_t adrg_save_raster(import_request* request) {
  static const arc_output_product kAdrg = {"adr", adrg_raster_header,
                                           "Unable to setup adrg raster header.",
                                           adrg_cube_palette};
  return arc_save_raster(request, kAdrg);
}
