// The save stage every import ends with (see core/save_stage.h).
#include "core/save_stage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/iface.h"

namespace {

void place_extents(RASTER* raster, const import_request* rq) {
  raster->west = rq->west;
  raster->east = rq->east;
  raster->south = rq->south;
  raster->north = rq->north;
}

// A UTM zone of -33 gives center_y 33 and center_x -1.0. When the request's own centre is not
// kept, west -10 and east 20 give center_x 5.
void place_centre(RASTER* raster, const import_request* rq, save_centre centre) {
  if (rq->projection == REQUEST_PROJ_UTM) {
    raster->center_y = std::abs(rq->utm_zone);
    raster->center_x = rq->utm_zone < 0 ? -1.0 : 1.0;
  } else if (rq->extraction == EXTRACT_CPZIE ||
             (centre == SAVE_CENTRE_POLAR_CORNER && rq->projection == REQUEST_PROJ_POLAR)) {
    raster->center_x = rq->center_x;
    raster->center_y = rq->center_y;
  } else {
    raster->center_x = (rq->west + rq->east) / 2;
    raster->center_y = (rq->south + rq->north) / 2;
  }
}

}  // namespace

void save_stage_name(import_request* rq, const char* stem, const char* extension) {
  // snprintf cuts a name that does not fit the field without reporting it; stem "dem" and
  // extension "tif" give "dem.tif".
  std::snprintf(rq->base_name, sizeof rq->base_name, "%s.%s", stem, extension);
  std::snprintf(rq->extension, sizeof rq->extension, "%s", extension);
}

RASTER* save_stage_open(const import_request* rq) {
  RASTER* raster = nullptr;
  if (!rq || !rq->image || raster_construct(nullptr, &raster) != 0 || !raster) {
    iError("Unable to construct the raster.");
    return nullptr;
  }
  return raster;
}

int16_t save_stage_abandon(RASTER** raster, const char* message) {
  iError("%s", message);
  // Detaching the image first keeps raster_destruct from freeing what the request still owns.
  if (*raster) (*raster)->data_matrix = nullptr;  // the request's, not the record's
  raster_destruct(nullptr, 1, 1, raster);
  *raster = nullptr;
  return 0;
}

int16_t save_stage_finish(RASTER** raster, import_request* rq, const save_stage& stage) {
  RASTER* r = *raster;
  // Rows are rounded up to whole bytes, so 10 columns of 4 bits give (40 + 7) / 8 = 5. The limit
  // keeps the value within the header's 32-bit field.
  const int64_t row_bytes = (static_cast<int64_t>(rq->size_x) * r->bits + 7) / 8;
  if (rq->size_x < 1 || rq->size_y < 1 || r->bits < 1 || row_bytes > INT32_MAX)
    return save_stage_abandon(raster, "Unable to construct the raster.");
  place_extents(r, rq);
  place_centre(r, rq, stage.centre);
  r->scale = 1.0;
  r->coord_code = rq->projection;
  r->cols = rq->size_x;
  r->rows = rq->size_y;
  r->row_bytes = static_cast<int32_t>(row_bytes);
  r->pixel_width = rq->spacing_x;
  r->pixel_height = rq->spacing_y;
  if (r->color_type == COLOR_DATA) {
    r->min_value = rq->min_value;
    r->max_value = rq->max_value;
  }
  r->data_matrix = static_cast<uint8_t*>(rq->image);
  // On a failed save the record goes without the image, which stays with the request.
  if (iSaveRaster(r, stage.extension, rq->interpolation) != 1)
    return save_stage_abandon(raster, "Error on output of raster structure");
  if (!stage.hand_over) {
    // The image stays the request's; only the record goes.
    r->data_matrix = nullptr;
    raster_destruct(nullptr, 1, 1, raster);
    *raster = nullptr;
    return 1;
  }
  // The pointer is cleared before the destroy, so the request holds no pointer to the freed image.
  rq->image = nullptr;  // the raster frees it from here on
  const int32_t destroyed = raster_destruct(nullptr, 1, 1, raster);
  *raster = nullptr;
  // A failed destroy after a successful save still answers 0.
  if (destroyed != 0) {
    iError("Error destroying the output raster.");
    return 0;
  }
  return 1;
}

PALETTE* save_stage_palette(RASTER* raster, int32_t colours) {
  if (palette_construct(nullptr, &raster->palette) != 0 || !raster->palette) return nullptr;
  // Clamping before the cast keeps a negative count at 0 instead of letting it wrap to a large
  // uint16_t.
  raster->palette->ncolors = static_cast<uint16_t>(std::clamp(colours, 0, MAX_COLOR));
  return raster->palette;
}
