// The DBDBV import: front door, import main, the area walk over the
// resolutions with the land fills, the save stage, and the sea fill of DTED
// imports.
//
// Output grid: posts `resolution` / zoom apart, sample (j, i) (row 0 at the
// south) at (west + j x spacing x, south + i x spacing y); the raster saved
// declares the outer corners of that grid (each sample is the centre of its
// pixel), as the DBDB5 import does.
#include <cstdio>
#include <vector>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "elevation/dbdbv.h"
#include "elevation/elev_import.h"
#include "elevation/input_file.h"
#include "elevation/landfill.h"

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
  static_cast<elev_grid&>(t) = elev_grid_of_request(rq, static_cast<int16_t*>(rq->image));
  t.empty = empty;
  t.filled = filled;
  t.title = title;
  return t;
}

}  // namespace

int16_t dbdbv_import_entry(aoi_params* area) {
  return elev_import_entry(area, &dbdbv_request, dbdbv_import);
}

int16_t dbdbv_import(import_request* rq, int16_t destroy) {
  // 1. The set's directory: that of the file "bath".
  if (bathy_choose_root(rq, "Choose data0 file") != 1) return elev_import_failed(rq);
  // 2.-3. The minimum resolution; a negative answer is a cancelled choice.
  const double resolution = iGetMinResolution();
  if (resolution < 0) {
    iStatusEnd();
    iNote("DBDBV Import Cancelled");
    return elev_import_failed(rq);
  }
  if (resolution_index(resolution) < 0) return elev_import_failed(rq);
  // 4.-9. The output grid of posts resolution / zoom apart.
  if (bathy_output_grid(rq, resolution / 60, "DBDBV Import Exceeded Output File Limit",
                        "DBDBV Import Cancelled") != 1)
    return elev_import_failed(rq);
  // 10. Cells and fills.
  if (dbdbv_area_import(rq, resolution) != 1) {
    iNote("Unable to get the DBDBV data.");
    return elev_import_failed(rq);
  }
  // 11. Save.
  return bathy_save_area(rq, destroy, "dbv", dbdbv_save_raster);
}

int16_t dbdbv_area_import(import_request* rq, double resolution) {
  if (!rq || !rq->image || !rq->first_file || rq->size_x < 1 || rq->size_y < 1) return 0;
  const int32_t k0 = resolution_index(resolution);
  if (k0 < 0) return 0;
  if (!elev_status_start(TITLE)) return 0;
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

int32_t dbdbv_raster_header(RASTER* raster) { return bathy_raster_header(raster, "NAVY"); }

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
  if (!elev_marker_usable(spec)) return 0;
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
