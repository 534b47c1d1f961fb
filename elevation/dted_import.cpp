// The DTED import: front door, import main, bilinear area import and save
// stage.
//
// Output grid: sample (c, r) of the image (row 0 at the south) lies at
// (west + c x spacing x, south + r x spacing y), on the request's posts; a
// GEZ request of 34..35 N at the level-1 posting gives 1201 rows, both edges
// included. The raster saved declares the outer corners of that grid (each
// sample is the centre of its pixel): west - spacing x / 2 and south -
// spacing y / 2, east and north cols and rows pixels further.
#include <algorithm>
#include <string>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "elevation/dbdbv.h"
#include "elevation/dted.h"
#include "elevation/dted_internal.h"
#include "elevation/elev_import.h"
#include "elevation/input_file.h"
#include "elevation/output_grid.h"
#include "lib/geodesy.h"

namespace {

// The request of the DTED front door: static, reused by every import. Its
// first-file FILE_SPEC (the last disc) is the starting point of the
// next import's disc question.
import_request dted_request;

// Whether the output is at least twice as fine as the posts both ways, the
// condition for offering the fractal import. A GEZ or CPZIE area's spacing
// is the posts' divided by the zoom (up to the rounding of a GEZ size), so
// the zoom as given decides; a GEIE area's own spacings decide. Within 1e-9
// of 2 counts as 2: 34.7 to 35.3 N at zoom 2 gives a ratio of 1.999...
bool fractal_offered(const import_request* rq, double zoom, double post_x, double post_y) {
  constexpr double twice = 2 * (1 - 1e-9);
  if (rq->extraction != EXTRACT_GEIE) return zoom >= twice;
  return post_x / rq->spacing_x >= twice && post_y / rq->spacing_y >= twice;
}

// The posting of a disc: its first cell's latitude interval (tenths of a
// second) and level, and the posts' spacings in degrees at the request's
// centre latitude.
struct disc_posting {
  int32_t lat_interval = 0;
  int32_t level = 0;
  double post_x = 0;
  double post_y = 0;
};

// The posting of the disc's first cell and the longitude factor of the
// request's centre latitude. False after a message.
bool probe_posting(const FILE_SPEC* disc, const import_request* rq, disc_posting* posting) {
  int32_t factor = 0;
  if (dted_probe_cell(disc, &posting->lat_interval, &posting->level) != 1) return false;
  if (dted_lon_factor(rq->center_y, &factor) != 1) {
    iError("Center latitude %g lies outside -90 to 90", rq->center_y);
    return false;
  }
  posting->post_x = posting->lat_interval * factor / 36000.0;
  posting->post_y = posting->lat_interval / 36000.0;
  return true;
}

// The disc's coverage, across the 180-degree meridian when the area is;
// it must meet the request's area. False after a message.
bool disc_coverage(const FILE_SPEC* disc, const import_request* rq, dted_bounds* coverage) {
  const int32_t shift = rq->west < -180 ? -1 : (rq->east > 180 ? 1 : 0);
  if (dted_coverage_shifted(disc, shift, coverage) != 1) return false;
  if (rq->south > coverage->north || rq->north < coverage->south || rq->west > coverage->east ||
      rq->east < coverage->west) {
    iError("Defined area not on this CD-ROM");
    return false;
  }
  return true;
}

// The area import: bilinear, or fractal when the output is at least twice
// as fine as the posts both ways (`zoom` the request's as given) and the
// user does not choose bilinear. Answers as dted_area_import, the
// interpolation kept in the request.
int16_t import_interpolated(const dted_bounds* coverage, import_request* rq, double zoom,
                            const disc_posting& posting, double accuracy[4]) {
  int32_t interpolation = 1;
  if (fractal_offered(rq, zoom, posting.post_x, posting.post_y))
    iGetElevInterpolation(&interpolation);
  rq->interpolation = interpolation;
  return interpolation == 1
             ? dted_area_import(coverage, rq, accuracy, posting.level)
             : dted_fractal_import(coverage, rq, accuracy, posting.lat_interval, posting.level);
}

}  // namespace

int16_t dted_import_entry(aoi_params* area) {
  return elev_import_entry(area, &dted_request, dted_import);
}

int16_t dted_import(import_request* rq, int16_t destroy) {
  // 1. The disc: its "dmed" file names the disc root.
  FILE_SPEC* disc = elev_choose_input(rq, "Choose dmed file", "dmed");
  if (!disc || !file_enter_input(disc) || !elev_marker_usable(disc))
    return elev_import_failed(rq);
  // 2. Zoom and centre.
  if (!elev_zoom_centre(rq)) return elev_import_failed(rq);
  // 3. Posting and level of the disc's first cell; longitude factor.
  disc_posting posting;
  if (!probe_posting(disc, rq, &posting)) return elev_import_failed(rq);
  // 4.-8. The output grid.
  const double zoom = rq->zoom;
  if (!elev_grid_lay_out(rq, posting.post_x / zoom, posting.post_y / zoom,
                         "DTED Import Exceeded Output File Limit", "DTED Import Cancelled"))
    return elev_import_failed(rq);
  // 9.-10. The disc's coverage.
  dted_bounds coverage;
  if (!disc_coverage(disc, rq, &coverage)) return elev_import_failed(rq);
  // 11.-12. Bilinear or fractal.
  double accuracy[4] = {-1.0, -1.0, -1.0, -1.0};
  const int16_t imported = import_interpolated(&coverage, rq, zoom, posting, accuracy);
  if (imported == DTED_IMPORT_CANCELLED) {
    // The user cancelled a question: no failure to report.
    iNote("DTED Import Cancelled");
    return elev_import_failed(rq);
  }
  if (imported == DTED_IMPORT_REFUSED) return elev_import_failed(rq);
  if (imported != 1) {
    iError("Unable to get the DTED data.");
    return elev_import_failed(rq);
  }
  // 13. Save.
  save_stage_name(rq, "image", "dte");
  if (dted_save_raster(rq, accuracy, destroy) != 1) return elev_import_failed(rq);
  return 1;
}

int16_t dted_area_import(const dted_bounds* coverage, import_request* rq, double accuracy[4],
                         int32_t level) {
  held_block<int16_t> held;  // the image, until it is handed to the request
  if (!iOutputMemoryFits(rq->size_x, rq->size_y, sizeof(int16_t))) return DTED_IMPORT_REFUSED;
  const size_t cols = static_cast<size_t>(rq->size_x), rows = static_cast<size_t>(rq->size_y);
  held.reset(static_cast<int16_t*>(iAllocArray(cols * rows, sizeof(int16_t))));
  if (rq->size_x < 1 || rq->size_y < 1 || !held.p) {
    iError("Failed to allocate Memory for raster image data");
    return 0;
  }
  // 32767 is the windowed program's answer to a cancelled question.
  const int16_t null_value = iGetNullValue();
  if (null_value == 32767) return DTED_IMPORT_CANCELLED;
  std::fill(held.p, held.p + cols * rows, DTED_EMPTY);
  rq->min_value = 1e20;
  rq->max_value = -1e20;
  if (!elev_status_start("DTED Area Import")) return 0;

  int64_t counter = 0;
  dted_walk walk = dted_walk_of_request(rq, held.p, level, DTED_EMPTY, "DTED Area Import",
                                        "Choose dmed file", &counter);
  const int32_t shift = rq->west < -180 ? -1 : (rq->east > 180 ? 1 : 0);
  const int16_t walked = dted_walk_discs(&rq->first_file, coverage, shift, &walk);
  for (int a = 0; a < 4; ++a) accuracy[a] = walk.accuracy[a];
  if (walked != 1) {
    iStatusEnd();
    return 0;
  }
  // An area over open sea may hold no DTED cell; the sea fill can still
  // give it values.
  const bool sea_fill = iGetAddDbdbv() != 0;
  if (walk.cells_read == 0 && !sea_fill) {
    iStatusEnd();
    iError("No DTED cell of the area could be read");
    return 0;
  }
  rq->image = held.release();
  // The sea and the voids from DBDBV bathymetry, counted on from the cells;
  // the set is the word meant for it, past the discs the walk did not need.
  if (sea_fill) {
    if (walk.corner_mask == DTED_ALL_CORNERS) dted_walk_skip_unused(false);
    const double resolution = iGetMinResolution();
    iSetDir(&startup_dir);
    const int16_t filled = dbdbv_sea_fill(rq, resolution, DTED_EMPTY, &counter);
    if (filled != 1) {
      iStatusEnd();
      iFree(rq->image);
      rq->image = nullptr;
      return filled;
    }
  }
  iStatusEnd();
  return dted_finish_empty(rq, null_value);
}

int16_t dted_finish_empty(import_request* rq, int16_t null_value) {
  if (!rq || !rq->image || rq->size_x < 1 || rq->size_y < 1) return import_read_any(0);
  const int64_t total = static_cast<int64_t>(rq->size_x) * rq->size_y;
  const int64_t empty = elev_empty_samples(rq, DTED_EMPTY);
  // An image of nothing but empty samples is no result to save.
  if (!import_read_any(total - empty)) return 0;
  import_note_empty(empty, total, std::to_string(null_value).c_str());
  auto* image = static_cast<int16_t*>(rq->image);
  std::replace(image, image + total, DTED_EMPTY, null_value);
  return 1;
}

int32_t dted_raster_header(RASTER* raster, const double accuracy[4]) {
  // The raster keeps relative horizontal, absolute horizontal, relative
  // vertical, absolute vertical; the cells give absolute ones first.
  const double ordered[4] = {accuracy[2], accuracy[0], accuracy[3], accuracy[1]};
  elev_raster_header(raster, "KAVO", ordered);
  return 0;
}

int16_t dted_save_raster(import_request* rq, const double accuracy[4], int16_t destroy) {
  const save_stage stage{"dte", SAVE_CENTRE_MIDDLE, destroy != 0};
  return save_request_image(rq, stage, [accuracy](RASTER* raster) -> const char* {
    return dted_raster_header(raster, accuracy) != 0 ? "Unable to setup dted raster header."
                                                     : nullptr;
  });
}
