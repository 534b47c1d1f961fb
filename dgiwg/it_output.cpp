// Save stage of the IT import: the image with its merged palette becomes a
// RASTER in UTM on ED50 and goes to the output step.
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "dgiwg/it_product.h"

int32_t it_raster_header(RASTER* raster) {
  raster->bits = 8;
  raster->num_type = NUM_TYPE_UINT8;
  raster->color_type = COLOR_INDIRECT;
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::strncpy(raster->producer, "Danish", sizeof raster->producer - 1);
  raster->projection = RASTER_PROJ_UTM;
  raster->vert_units = RASTER_VERT_METRES;
  raster->coord_code = RASTER_GRID_UTM;
  raster->datum = RASTER_DATUM_ED50;
  raster->datum_aux = 2;
  for (double& a : raster->accuracy) a = 5.0;
  return 0;
}

int16_t it_output(import_request* request, const it_output_grid* grid, int16_t destroy) {
  if (!grid) {
    iError("Unable to construct the raster.");
    return 0;
  }
  // A UTM raster: the stage puts the zone and hemisphere in its centre.
  const save_stage stage{"it", SAVE_CENTRE_MIDDLE, destroy == 1};
  return save_request_image(request, stage, [grid](RASTER* raster) -> const char* {
    it_raster_header(raster);
    PALETTE* p = save_stage_palette(raster, grid->color_count);
    if (!p) return "Unable to construct palette.";
    for (int32_t i = 0; i < p->ncolors; ++i)
      p->entries[i] = save_colour(grid->palette[i][0], grid->palette[i][1], grid->palette[i][2]);
    return nullptr;
  });
}
