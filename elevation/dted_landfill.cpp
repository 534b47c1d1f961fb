// The DTED land fill of the bathymetric imports: the samples their own
// cells leave empty, resampled from the DTED cells of one disc after
// another as the DTED import reads them.
#include <cstdio>

#include "core/iface.h"
#include "elevation/dted.h"
#include "elevation/dted_internal.h"
#include "elevation/input_file.h"
#include "elevation/landfill.h"

int16_t dted_land_fill(import_request* rq, int64_t* filled) {
  if (!rq || !rq->image || !filled || rq->size_x < 1 || rq->size_y < 1) return 0;

  // The disc: its "dmed" file names the disc root (in the console the
  // "-cd" word after the bathymetric product's). Without one there is
  // nothing to fill from, and the import keeps what it has.
  char prompt[] = "Choose dmed file";
  char type[SZ_FILE_TYPE] = "";
  int32_t cancelled = 0;
  FILE_SPEC* disc =
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "dmed", type);
  if (!disc) return 1;
  iFree(rq->first_file);
  rq->first_file = disc;

  // The disc's coverage, across the 180-degree meridian when the area is,
  // and the level of its cells. A disc that cannot be read, or does not
  // hold the area, adds nothing: the corner report then asks for the next
  // one, as it does after a disc that holds part of the area.
  const int32_t shift = rq->west < -180 ? -1 : (rq->east > 180 ? 1 : 0);
  const dted_bounds none{0, -1, 0, -1};
  dted_bounds coverage = none;
  int32_t lat_interval = 0, level = -1;
  if (!file_enter_input(disc) || !elev_marker_usable(disc) ||
      dted_coverage_shifted(disc, shift, &coverage) != 1 ||
      dted_probe_cell(disc, &lat_interval, &level) != 1) {
    coverage = none;
    level = -1;
  } else if (rq->south > coverage.north || rq->north < coverage.south || rq->west > coverage.east ||
             rq->east < coverage.west) {
    iNote("Defined area not on this CD-ROM");
    coverage = none;
  }

  // Only empty samples are written: every value the bathymetric cells gave
  // stays, whatever it is.
  dted_walk walk = dted_walk_of_request(rq, static_cast<int16_t*>(rq->image), level, BATHY_EMPTY,
                                        "DBDB5 Area Import", "Choose dmed. file", filled);
  const int16_t walked = dted_walk_discs(&rq->first_file, &coverage, shift, &walk);
  // The discs that the walk did not need are passed over, so that the
  // ETOPO5 grid comes from the word meant for it.
  if (walked == 1 && walk.corner_mask == DTED_ALL_CORNERS) dted_walk_skip_unused(false);
  return walked;
}
