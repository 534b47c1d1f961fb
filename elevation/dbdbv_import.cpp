// The DBDBV import: front door, import main, the area walk over the
// resolutions with the land fills, the save stage, and the sea fill of DTED
// imports.
//
// Output grid: posts `resolution` / zoom apart, sample (j, i) (row 0 at the
// south) at (west + j x spacing x, south + i x spacing y); the raster saved
// declares the outer corners of that grid (each sample is the centre of its
// pixel), as the DBDB5 import does.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "core/settings.h"
#include "elevation/dbdbv.h"
#include "elevation/landfill.h"
#include "lib/geodesy.h"

namespace {

// The request of the DBDBV front door: static, reused by every import.
import_request dbdbv_request;

const char* const TITLE = "DBDBV Area Import";

// The index of `resolution` in the table; -1 after a message when it is
// none of its values.
int32_t resolution_index(double resolution) {
  for (int32_t k = 0; k < DBDBV_MAX_RESOLUTIONS; ++k)
    if (resolution == DBDBV_RESOLUTIONS[k]) return k;
  iError("wrong DBDBV minimum resolution %g (5.0 | 2.0 | 1.0 | 0.5)", resolution);
  return -1;
}

void note_counts(const int64_t* counts) {
  iNote("Res Counts 5.0 min %ld 2.0 min %ld\n           1.0 min %ld 0.5 min %ld total %ld",
        static_cast<long>(counts[1]), static_cast<long>(counts[2]), static_cast<long>(counts[3]),
        static_cast<long>(counts[4]), static_cast<long>(counts[5]));
}

// The target of a request's image.
dbdbv_target target_of(import_request* rq, int16_t empty, int64_t* filled, const char* title) {
  dbdbv_target t{};
  t.image = static_cast<int16_t*>(rq->image);
  t.cols = rq->size_x;
  t.rows = rq->size_y;
  t.south = rq->south;
  t.west = rq->west;
  t.dx = rq->spacing_x;
  t.dy = rq->spacing_y;
  t.empty = empty;
  t.value_min = &rq->min_value;
  t.value_max = &rq->max_value;
  t.filled = filled;
  t.title = title;
  return t;
}

}  // namespace

int16_t dbdbv_import_entry(aoi_params* area) {
  if (!area) return 0;
  if (area->cancelled == 1) return 1;
  iSaveAreaToIni(area, area->extraction);
  FILE_SPEC* last_input = dbdbv_request.first_file;
  iFree(dbdbv_request.image);
  dbdbv_request = import_request{};
  dbdbv_request.first_file = last_input;
  if (import_request_geo(area, &dbdbv_request, 0) != 1) return 0;
  return dbdbv_import(&dbdbv_request, 1);
}

int16_t dbdbv_import(import_request* rq, int16_t destroy) {
  auto fail = [rq]() -> int16_t {
    iFree(rq->image);
    rq->image = nullptr;
    iSetDir(&startup_dir);
    return 0;
  };
  // 1. The set's directory: that of the file "bath".
  if (bathy_choose_root(rq, "Choose data0 file") != 1) return fail();
  // 2.-3. The minimum resolution; a negative answer is a cancelled choice.
  const double resolution = iGetMinResolution();
  if (resolution < 0) {
    iStatusEnd();
    iNote("DBDBV Import Cancelled");
    return fail();
  }
  if (resolution_index(resolution) < 0) return fail();
  // 4.-9. The output grid of posts resolution / zoom apart.
  if (bathy_output_grid(rq, resolution / 60, "DBDBV Import Exceeded Output File Limit",
                        "DBDBV Import Cancelled") != 1)
    return fail();
  // 10. Cells and fills.
  if (dbdbv_area_import(rq, resolution) != 1) {
    iNote("Unable to get the DBDBV data.");
    return fail();
  }
  // An area that neither the cells nor a land fill reached is no raster.
  if (bathy_area_held(rq) != 1) return fail();
  // 11. Save.
  iFree(rq->first_file);
  rq->first_file = nullptr;
  save_stage_name(rq, "image", "dbv");
  bathy_image_finish(rq);
  if (dbdbv_save_raster(rq, destroy) != 1) return fail();
  return 1;
}

int16_t dbdbv_area_import(import_request* rq, double resolution) {
  if (!rq || !rq->image || !rq->first_file || rq->size_x < 1 || rq->size_y < 1) return 0;
  const int32_t k0 = resolution_index(resolution);
  if (k0 < 0) return 0;
  if (iStatusStart(TITLE, "0 Percent Complete") != 1) {
    iError("Failed to create Status dialog!");
    return 0;
  }
  auto stop = [](int16_t result) -> int16_t {
    iStatusEnd();
    return result;
  };
  dbdbv_set* set = dbdbv_open(&rq->first_file->dir);
  if (!set) {
    iError("Can't open DBDBV files");
    return stop(0);
  }
  int64_t filled = 0;
  dbdbv_target t = target_of(rq, BATHY_EMPTY, &filled, TITLE);
  // Cells and output share the request's frame of longitudes, which may
  // run past 180 on either side; each cell is looked up modulo 360.
  const int16_t walked = dbdbv_walk(set, rq->south, rq->north, rq->west, rq->east, k0, true, &t);
  dbdbv_close(set);
  if (walked != 1) return stop(0);
  note_counts(t.counts);
  const int16_t filled_land = bathy_land_fills(rq, &filled, TITLE);
  return stop(filled_land);
}

int32_t dbdbv_raster_header(RASTER* raster) {
  raster->bits = 16;
  raster->num_type = NUM_TYPE_INT16;
  raster->color_type = COLOR_DATA;
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::snprintf(raster->producer, sizeof raster->producer, "%s", "NAVY");
  raster->projection = RASTER_PROJ_GEOGRAPHIC;
  raster->vert_units = RASTER_VERT_METRES;
  raster->coord_code = RASTER_GRID_ARC;
  raster->datum = RASTER_DATUM_WGS84;
  raster->datum_aux = 2;
  for (double& a : raster->accuracy) a = 1.0 / 720;
  raster->min_value = 9999999;
  raster->max_value = -9999999;
  return 0;
}

int16_t dbdbv_save_raster(import_request* rq, int16_t destroy) {
  return bathy_save_raster(rq, destroy, dbdbv_raster_header, "dbv");
}

int16_t dbdbv_sea_fill(import_request* rq, double resolution, int16_t empty, int64_t* filled) {
  if (!rq || !rq->image || !filled || rq->size_x < 1 || rq->size_y < 1) return 0;
  const int32_t k0 = resolution_index(resolution);
  if (k0 < 0) return 0;
  char prompt[] = "Choose data0 file";
  int32_t cancelled = 0;
  const char* type = rq->first_file ? rq->first_file->type : "";
  FILE_SPEC* spec =
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "bath", type);
  if (!spec) return 0;
  iFree(rq->first_file);
  rq->first_file = spec;
  if (spec->dir.path[0] != '/') iSetDir(&startup_dir);
  dbdbv_set* set = dbdbv_open(&spec->dir);
  if (!set) {
    iError("Can't open DBDBV files");
    return 0;
  }
  // Each sample is replaced once, by the finest resolution that covers it.
  std::vector<uint8_t> taken(static_cast<size_t>(rq->size_x) * static_cast<size_t>(rq->size_y), 0);
  dbdbv_target t = target_of(rq, empty, filled, "DTED Area Import");
  t.taken = taken.data();
  const int16_t walked = dbdbv_walk(set, rq->south, rq->north, rq->west, rq->east, k0, false, &t);
  dbdbv_close(set);
  if (walked != 1) return 0;
  note_counts(t.counts);
  return 1;
}
