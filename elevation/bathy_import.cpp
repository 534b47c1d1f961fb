// What the DBDB5 and DBDBV import mains share: the choice of the product's
// directory, the output grid of posts and the save stage.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "core/settings.h"
#include "elevation/landfill.h"
#include "elevation/output_grid.h"

int16_t bathy_choose_root(import_request* rq, const char* prompt_text) {
  if (!rq->first_file) {
    rq->first_file = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
    if (!rq->first_file) {
      iError("Unable to allocate memory for the input file specification.");
      return 0;
    }
  }
  rq->first_file->type[0] = '\0';
  iSetDir(&startup_dir);
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "%s", prompt_text);
  int32_t cancelled = 0;
  FILE_SPEC* root = iNextInput(rq->first_file, nullptr, &cancelled, nullptr, prompt, nullptr,
                               "bath", rq->first_file->type);
  if (!root) return 0;
  iFree(rq->first_file);
  rq->first_file = root;
  // The root is kept as an absolute path: the cells and fills change the
  // current directory.
  if (root->dir.path[0] != '/') iSetDir(&startup_dir);
  if (iSetDir(&root->dir) != 1 || iGetDir(&root->dir) != 1) {
    iError("Input directory %s not found", root->dir.path);
    return 0;
  }
  return 1;
}

int16_t bathy_output_grid(import_request* rq, double base_spacing, const char* limit_message,
                          const char* cancel_message) {
  rq->interpolation = 1;
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1;
  if (rq->extraction != EXTRACT_CPZIE) {
    rq->center_y = (rq->south + rq->north) / 2;
    rq->center_x = (rq->west + rq->east) / 2;
  }
  if (!(rq->zoom > 0) || !std::isfinite(rq->zoom)) {
    iError("Invalid zoom factor %g", rq->zoom);
    return 0;
  }
  const double dx = base_spacing / rq->zoom, dy = base_spacing / rq->zoom;
  rq->zoom = 1;
  rq->projection = REQUEST_PROJ_ARC;

  if (!elev_grid_size(rq, dx, dy)) return 0;
  const int64_t samples = static_cast<int64_t>(rq->size_x) * rq->size_y;
  if (settings.output_limit != -1 && samples > settings.output_limit) {
    iStatusEnd();
    iNote("%s", limit_message);
    return 0;
  }
  if (rq->extraction == EXTRACT_GEZ && iConfirmSize(rq->size_y, rq->size_x) == 0) {
    iStatusEnd();
    iNote("%s", cancel_message);
    return 0;
  }
  elev_grid_place(rq, dx, dy);

  iFree(rq->image);
  rq->image = nullptr;
  if (!iOutputMemoryFits(rq->size_x, rq->size_y, sizeof(int16_t))) {
    iStatusEnd();
    return 0;
  }
  rq->image = iAllocArray(static_cast<size_t>(samples), sizeof(int16_t));
  if (!rq->image) {
    iError("Failed to allocate Memory for raster image data");
    return 0;
  }
  bathy_image_clear(static_cast<int16_t*>(rq->image), static_cast<size_t>(samples));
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
