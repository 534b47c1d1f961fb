// What the DBDB5 and DBDBV import mains share: the choice of the product's
// directory, the output grid of posts, the save of the area, its raster
// header and the save stage.
#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "elevation/elev_import.h"
#include "elevation/input_file.h"
#include "elevation/landfill.h"
#include "elevation/output_grid.h"

int16_t bathy_choose_root(import_request* rq, const char* prompt_text) {
  FILE_SPEC* root = elev_choose_input(rq, prompt_text, "bath");
  if (!root) return 0;
  bathy_note_fill_sources();
  // The root is kept as an absolute path: the cells and fills change the
  // current directory.
  return file_enter_input(root) && elev_marker_usable(root) ? 1 : 0;
}

int16_t bathy_output_grid(import_request* rq, double base_spacing, const char* limit_message,
                          const char* cancel_message) {
  rq->interpolation = 1;
  if (!elev_zoom_centre(rq)) return 0;
  const double dx = base_spacing / rq->zoom, dy = base_spacing / rq->zoom;
  if (!elev_grid_lay_out(rq, dx, dy, limit_message, cancel_message)) return 0;

  iFree(rq->image);
  rq->image = nullptr;
  if (!iOutputMemoryFits(rq->size_x, rq->size_y, sizeof(int16_t))) {
    iStatusEnd();
    return 0;
  }
  const size_t samples = static_cast<size_t>(rq->size_x) * static_cast<size_t>(rq->size_y);
  rq->image = iAllocArray(samples, sizeof(int16_t));
  if (!rq->image) {
    iError("Failed to allocate Memory for raster image data");
    return 0;
  }
  bathy_image_clear(static_cast<int16_t*>(rq->image), samples);
  rq->min_value = 1e20;
  rq->max_value = -1e20;
  return 1;
}

int16_t bathy_save_raster(import_request* rq, int16_t destroy, int32_t (*header)(RASTER*),
                          const char* extension) {
  const save_stage stage{extension, SAVE_CENTRE_MIDDLE, destroy != 0};
  return save_request_image(rq, stage, [header](RASTER* raster) -> const char* {
    header(raster);
    return nullptr;
  });
}

int16_t bathy_save_area(import_request* rq, int16_t destroy, const char* extension,
                        int16_t (*save)(import_request*, int16_t)) {
  // An area that neither the cells nor a land fill reached is no raster.
  if (bathy_area_held(rq) != 1) return elev_import_failed(rq);
  iFree(rq->first_file);
  rq->first_file = nullptr;
  save_stage_name(rq, "image", extension);
  bathy_image_finish(rq);
  if (save(rq, destroy) != 1) return elev_import_failed(rq);
  return 1;
}

int32_t bathy_raster_header(RASTER* raster, const char* producer) {
  const double accuracy[4] = {1.0 / 720, 1.0 / 720, 1.0 / 720, 1.0 / 720};
  elev_raster_header(raster, producer, accuracy);
  return 0;
}
