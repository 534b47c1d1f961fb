/*
 * Shared steps of the elevation imports. The entry point clears the static request between runs
 * but keeps its last input choice, then hands the request to the product's import. That import
 * asks for its input, shows a status dialog, and on any failure frees the image. It counts samples
 * still holding the empty marker and fills the raster header with the geographic, metre and WGS84
 * fields common to these products.
 */
#include "elevation/elev_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"
#include "lib/geodesy.h"

int16_t elev_import_entry(aoi_params* area, import_request* request,
                          int16_t (*import)(import_request*, int16_t)) {
  if (!area) return 0;
  // A cancelled area dialog answers 1 and imports nothing.
  if (area->cancelled == 1) return 1;
  iSaveAreaToIni(area, area->extraction);
  // Refilled from the record; a FILE_SPEC left by the import before (the
  // last disc, or a failed import's choice) is where the next one starts
  // looking.
  FILE_SPEC* last_input = request->first_file;
  // The image is freed before the reset, which would otherwise drop the only pointer to it.
  iFree(request->image);
  *request = import_request{};
  request->first_file = last_input;
  if (import_request_geo(area, request, 0) != 1) return 0;
  return import(request, 1);
}

FILE_SPEC* elev_choose_input(import_request* rq, const char* prompt_text, const char* file_name) {
  if (!rq->first_file) {
    rq->first_file = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
    if (!rq->first_file) {
      iError("Unable to allocate memory for the input file specification.");
      return nullptr;
    }
  }
  rq->first_file->type[0] = '\0';
  iSetDir(&startup_dir);
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "%s", prompt_text);
  int32_t cancelled = 0;
  // The chosen spec replaces the old one, which is freed; on a cancel the old one stays for the
  // next question.
  FILE_SPEC* chosen = iNextInput(rq->first_file, nullptr, &cancelled, nullptr, prompt, nullptr,
                                 file_name, rq->first_file->type);
  if (!chosen) return nullptr;
  iFree(rq->first_file);
  rq->first_file = chosen;
  return chosen;
}

bool elev_status_start(const char* title) {
  if (iStatusStart(title, "0 Percent Complete") == 1) return true;
  iError("Failed to create Status dialog!");
  return false;
}

int16_t elev_import_failed(import_request* rq) {
  iFree(rq->image);
  rq->image = nullptr;
  iSetDir(&startup_dir);
  // Always 0, so a failing step can return this call directly.
  return 0;
}

int64_t elev_empty_samples(const import_request* rq, int16_t empty) {
  // A missing image or an empty size counts as no empty samples.
  if (!rq || !rq->image || rq->size_x < 1 || rq->size_y < 1) return 0;
  const auto* image = static_cast<const int16_t*>(rq->image);
  return std::count(image, image + static_cast<int64_t>(rq->size_x) * rq->size_y, empty);
}

void elev_raster_header(RASTER* raster, const char* producer, const double accuracy[4]) {
  // Zeroing first leaves every byte past the producer name zero.
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::snprintf(raster->producer, sizeof raster->producer, "%s", producer);
  raster->projection = RASTER_PROJ_GEOGRAPHIC;
  raster->vert_units = RASTER_VERT_METRES;
  raster->coord_code = RASTER_GRID_ARC;
  raster->datum = RASTER_DATUM_WGS84;
  raster->datum_aux = 2;
  for (int a = 0; a < 4; ++a) raster->accuracy[a] = accuracy[a];
  raster->min_value = 9999999;
  raster->max_value = -9999999;
  raster->bits = 16;
  raster->num_type = NUM_TYPE_INT16;
  raster->color_type = COLOR_DATA;
}
