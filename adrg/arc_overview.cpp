// ARC overview imports: a rectangle's overview image, clipped to the
// rectangle, through the product's output stage.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "adrg/adrg_extract.h"
#include "adrg/adrg_import.h"
#include "adrg/arc_import.h"
#include "adrg/arc_output.h"
#include "core/iface.h"
#include "core/save_stage.h"
#include "lib/geodesy.h"

namespace {

// The output grid of an overview import: the rectangle clipped to the
// overview image, one pixel per overview pixel (the polar grid's bounding
// box for a polar overview, whose corners go to `box`), and the image
// buffer.  Answers false after a message, or with the message for the caller
// to show in *message.
bool overview_grid(import_request* rq, const AD_IMG& ovr, const AD_DR& dr, bool polar, bool adrg,
                   double box[4], const char** message) {
  *message = nullptr;
  // The origin is read only in the polar case, where polar_bbox needs it to turn the clipped
  // rectangle into polar grid units at the overview's scale.
  const double origin[2] = {ovr.origin_lat, ovr.origin_lon};
  rq->projection = polar ? REQUEST_PROJ_POLAR : REQUEST_PROJ_ARC;
  // Each spacing below is 360 divided by ARV or BRV, so a zero or negative value would give an
  // infinite or negative pixel size; such an image is refused before any extent is computed.
  if (ovr.arv <= 0 || ovr.brv <= 0 || ovr.tile_rows <= 0 || ovr.tile_cols <= 0) {
    iError("Image %s has unusable raster parameters", ovr.name);
    return false;
  }
  // The rectangle crosses the antimeridian when its west edge is east of 0 and its east edge west
  // of 0 (e.g. 170 to -170). The rectangle's and the image's longitude pairs both go through
  // arc_wrap_pair with this same flag, so the intersection below compares them in one frame.
  const int wrap = dr.west > 0 && dr.east < 0 ? 1 : 0;
  arc_extents rect{dr.west, dr.east, dr.south, dr.north};
  arc_wrap_pair(wrap, &rect.west, &rect.east);
  arc_extents oe;
  arc_image_extents(ovr, dr, polar, &oe);
  arc_wrap_pair(wrap, &oe.west, &oe.east);
  // The output area is the intersection of the rectangle and the overview's extents. If they do
  // not meet, east falls below west or north below south, and the size check below rejects the
  // result.
  rq->west = std::max(rect.west, oe.west);
  rq->east = std::min(rect.east, oe.east);
  rq->south = std::max(rect.south, oe.south);
  rq->north = std::min(rect.north, oe.north);
  rq->zoom = 1.0;
  // The first spacing is one overview pixel: an ARV of 36000 gives 0.01 degrees a column.
  rq->spacing_x = 360.0 / ovr.arv;
  rq->spacing_y = 360.0 / ovr.brv;
  double sx, sy;
  if (!polar) {
    // Sizes count both edges of the area, so an extent of n spacings gives n + 1 pixels.
    sy = arc_nearest((rq->north - rq->south) / rq->spacing_y) + 1;
    sx = arc_nearest((rq->east - rq->west) / rq->spacing_x) + 1;
  } else {
    polar_bbox(rq->north, rq->south, rq->west, rq->east, box, origin, ovr.brv);
    sx = arc_nearest(box[1] - box[0]) + 1;
    sy = arc_nearest(box[3] - box[2]) + 1;
  }
  // An area grid needs at least two pixels per axis, because its spacing is recomputed below by
  // dividing by size - 1. The polar grid keeps its spacing, so one pixel is enough.
  const double min_size = polar ? 1 : 2;
  // The negated test also rejects NaN, which a failed intersection or an odd polar box can
  // produce.
  if (!(sx >= min_size && sy >= min_size && sx <= INT32_MAX && sy <= INT32_MAX)) {
    iError("The overview gives an output of %g x %g pixels", sx, sy);
    return false;
  }
  rq->size_x = static_cast<int32_t>(sx);
  rq->size_y = static_cast<int32_t>(sy);
  // A declined size is a cancellation, not an error. The message goes back to the caller, which
  // shows it while releasing everything it holds.
  if (iConfirmSize(rq->size_y, rq->size_x) == 0) {
    *message = adrg ? "ADRG Overview Import Cancelled" : "ADRI Overview Import Cancelled";
    return false;
  }
  if (!polar) {
    // The spacing is recomputed so that the first and last pixels sit exactly on the edges: 1
    // degree over 101 pixels gives 0.01.
    rq->spacing_x = (rq->east - rq->west) / (rq->size_x - 1);
    rq->spacing_y = (rq->north - rq->south) / (rq->size_y - 1);
  }
  // ADRG writes three planes when iGetImageDepth gave 0; every other case, ADRI included, gets one
  // plane.
  rq->image = iAllocArray3(static_cast<size_t>(rq->size_x), static_cast<size_t>(rq->size_y),
                           adrg && rq->image_output == 0 ? 3 : 1);
  if (!rq->image) {
    *message = "Failed to allocate Memory for raster image data";
    return false;
  }
  return true;
}

// The polar overview of ADRG: the overview's polar grid from the corner
// box[0], box[2]; the request's centre becomes that corner's position.
int16_t extract_polar(import_request* rq, const FILE_SPEC* spec, const AD_IMG& ovr,
                      const double box[4], const char* title, int64_t* count) {
  const double origin[2] = {ovr.origin_lat, ovr.origin_lon};
  int16_t ok =
      adrg_extract_polar(spec, &ovr, rq->south, rq->north, rq->west, rq->east, box[0], box[2], 1.0,
                         1.0, rq->size_x, rq->size_y, rq->interpolation, rq->image_output, count,
                         title, static_cast<uint8_t*>(rq->image), 1);
  // The polar box's first corner (x from box[0], y from box[2]) goes back through polar_to_geo at
  // the overview's scale, and that latitude and longitude become the request's centre.
  const double corner[2] = {box[0], box[2]};
  double geo[2];
  polar_to_geo(corner, geo, origin, ovr.brv);
  rq->center_y = geo[0];
  rq->center_x = geo[1];
  return ok;
}

}  // namespace

int16_t arc_overview_import(import_request* rq, arc_set* set, const arc_overview_product& p) {
  const bool adrg = p.product == ARC_ADRG;
  CDROM* cd = nullptr;
  // Every failure ends the progress report, releases what is held and goes
  // back to the start-up directory.
  auto fail = [&](const char* message) {
    iStatusEnd();
    if (message) iError("%s", message);
    iSetDir(&startup_dir);
    cd = cdrom_free(cd);
    arc_release_headers(set, p.product);
    arc_reset_request(rq, !adrg);
    return static_cast<int16_t>(0);
  };
  const char* title = adrg ? "ADRG Overview Import" : "ADRI Overview Import";
  // ADRI always imports a single plane, whatever depth the user chose elsewhere.
  if (adrg)
    iGetImageDepth(&rq->image_output);
  else
    rq->image_output = 1;
  char prompt[] = "Choose transh01.thf file";
  int32_t cancelled = 0;
  // held_block owns the chosen FILE_SPEC. Its contents are copied into the THF spec, and the block
  // itself is released once a DR has been chosen.
  held_block<FILE_SPEC> first(
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "transh01.thf", "thf"));
  if (!first.p) return fail(adrg ? "ADRG Import Cancelled" : "ADRI Import Cancelled");
  if (!file_enter_input(first.p)) return fail(nullptr);
  set->thf.thf_spec = *first.p;
  if (arc_read_headers(set, p.product, ARC_SOU_OPTIONAL) != 1) return fail(nullptr);
  cd = arc_build_cdrom(nullptr, set, p.product);
  if (!cd) return fail(nullptr);
  // With several DRs the user picks one; with one, the first list entry is used. A result of 0,
  // whether no DR or no choice, ends the import.
  int16_t number = 0;
  if (cd->dr_count > 1)
    number = adrg_select_dr(cd);
  else if (cd->drs)
    number = cd->drs->number;
  if (number == 0) return fail("Invalid DR Number");
  first.reset();
  AD_DR* dr = cd->drs;
  while (dr && dr->number != number) dr = dr->next;
  AD_IMG* ovr = nullptr;
  FILE_SPEC* spec = adrg_find_image(cd, number, 0, 0, "EL", &ovr);
  if (!spec || !ovr || !dr) return fail(nullptr);
  rq->first_file = spec;
  // Only ADRG uses the polar path, and only for an overview whose zone arc_polar_zone accepts.
  const bool polar = adrg && arc_polar_zone(ovr->zone);
  double box[4] = {0, 0, 0, 0};
  const char* message = nullptr;
  if (!overview_grid(rq, *ovr, *dr, polar, adrg, box, &message)) return fail(message);
  // The progress report starts with the work, once every question has been
  // answered.
  if (adrg) {
    iStatusStart(title, "  Initializing...");
    iStatusUpdate("Importing ADRG Overview.", "Please Wait.");
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%ld Percent Complete", 0L);
    // For ADRI, a status dialog that fails to open is reported, but the import goes on.
    if (iStatusStart(title, text) != 1) iError("Failed to create Status dialog!");
  }
  int64_t count = 0;
  const int16_t ok = polar ? extract_polar(rq, spec, *ovr, box, title, &count)
                           : p.extract(rq, spec, ovr, title, &count);
  if (ok != 1) return fail(adrg ? "Unable to get the ADRG data." : "Unable to get the ADRI data.");
  // The stage name is set and the progress report ended before the product's saver runs from the
  // home directory.
  save_stage_name(rq, "overview", adrg ? "adr" : "adi");
  iStatusEnd();
  iChangeDir(&set->home_spec.dir);
  if (p.save(rq) != 1) return fail("Failed to save image.");
  // The success path releases the CD structure, headers and request just as fail does, but it
  // leaves the home directory current instead of returning to the start-up directory.
  cd = cdrom_free(cd);
  arc_release_headers(set, p.product);
  arc_reset_request(rq, !adrg);
  return 1;
}

namespace {

int16_t extract_adrg_overview(import_request* rq, const FILE_SPEC* spec, const AD_IMG* ovr,
                              const char* title, int64_t* count) {
  // The area engine fills the grid from its outer south-west corner (arc_grid_south, west) at the
  // request's spacing, reading the image clipped to the request's extents.
  return adrg_extract_area(spec, ovr, rq->south, rq->north, rq->west, rq->east, arc_grid_south(*rq),
                           rq->west, rq->spacing_y, rq->spacing_x, rq->size_x, rq->size_y,
                           rq->interpolation, rq->image_output, count, title,
                           static_cast<uint8_t*>(rq->image), 1);
}

}  // namespace

int16_t adrg_overview_import(import_request* rq, adrg_set* set) {
  // A single static descriptor binds the ADRG product to its area extractor and raster saver for
  // the shared import routine.
  static const arc_overview_product kAdrg = {ARC_ADRG, extract_adrg_overview, adrg_save_raster};
  return arc_overview_import(rq, set, kAdrg);
}
