// Save stage of the IT import: the image with its merged palette becomes a
// RASTER in UTM on ED50 and goes to the output step.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/iface.h"
#include "dgiwg/it_product.h"

int32_t it_raster_header(RASTER* raster) {
  raster->bits = 8;
  raster->num_type = NUM_TYPE_UINT8;
  raster->color_type = COLOR_INDIRECT;
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::strncpy(raster->producer, "Danish", sizeof raster->producer - 1);
  raster->projection = 5;  // UTM
  raster->vert_units = 0;
  raster->coord_code = REQUEST_PROJ_UTM;
  raster->datum = 4;  // ED50
  raster->datum_aux = 2;
  for (double& a : raster->accuracy) a = 5.0;
  return 0;
}

int16_t it_output(import_request* request, const it_output_grid* grid, int16_t destroy) {
  if (!request || !request->image || !grid) {
    iError("Unable to construct the raster.");
    return 0;
  }
  RASTER* raster = nullptr;
  if (raster_construct(nullptr, &raster) != 0 || !raster) {
    iError("Unable to construct the raster.");
    return 0;
  }
  // Until the output step has run the image belongs to the request: a
  // failure detaches it before the raster is destroyed.
  auto fail = [&](const char* message) -> int16_t {
    iError("%s", message);
    raster->data_matrix = nullptr;
    raster_destruct(nullptr, 1, 1, &raster);
    return 0;
  };
  it_raster_header(raster);
  raster->north = request->north;
  raster->south = request->south;
  raster->west = request->west;
  raster->east = request->east;
  // The writers read a UTM raster's zone from center_y and its hemisphere
  // from the sign of center_x.
  raster->center_y = std::abs(request->utm_zone);
  raster->center_x = request->utm_zone < 0 ? -1.0 : 1.0;
  raster->scale = 1.0;
  raster->coord_code = request->projection;
  raster->cols = request->size_x;
  raster->rows = request->size_y;
  raster->row_bytes = request->size_x;
  raster->pixel_width = request->spacing_x;
  raster->pixel_height = request->spacing_y;
  raster->data_matrix = static_cast<uint8_t*>(request->image);
  if (palette_construct(nullptr, &raster->palette) != 0 || !raster->palette)
    return fail("Unable to construct palette.");
  PALETTE* p = raster->palette;
  p->magic = PALETTE_MAGIC;
  p->ncolors = static_cast<uint16_t>(grid->color_count);
  for (int32_t i = 0; i < grid->color_count && i < MAX_COLOR; ++i)
    p->entries[i] = PAL_COLOR{static_cast<uint16_t>(grid->palette[i][0] * 257),
                              static_cast<uint16_t>(grid->palette[i][1] * 257),
                              static_cast<uint16_t>(grid->palette[i][2] * 257)};
  if (iSaveRaster(raster, "it", request->interpolation) != 1)
    return fail("Error on output of raster structure");
  if (destroy != 1) {
    // The caller keeps the raster's image through the request.
    raster->data_matrix = nullptr;
    raster_destruct(nullptr, 1, 1, &raster);
    return 1;
  }
  request->image = nullptr;  // the raster frees it from here on
  if (raster_destruct(nullptr, 1, 1, &raster) != 0) {
    iError("Error destroying the output raster.");
    return 0;
  }
  return 1;
}
