// ADRG area import: the import main and its area loop over rectangles, zone
// images and discs.
#include "adrg/adrg_import.h"

#include "adrg/arc_import.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "adrg/adrg_extract.h"
#include "adrg/arc_output.h"
#include "adrg/arc_sampling.h"
#include "core/iface.h"
#include "lib/geodesy.h"

namespace {

int16_t import_failed(const char* message, CDROM** cd, adrg_set* set, import_request* rq) {
  return arc_import_failed(message, cd, set, ARC_ADRG, rq);
}

void corner_text(char* out, size_t size, int32_t mask) {
  auto mark = [mask](int32_t bit) { return (mask & bit) ? 'X' : 'O'; };
  std::snprintf(
      out, size, "Not all corners have been found%s%1c %1c  X = data, O = no data%s%1c %1c", "\n",
      mark(ARC_CORNER_NW), mark(ARC_CORNER_NE), "\n", mark(ARC_CORNER_SW), mark(ARC_CORNER_SE));
}

// One ADRG area loop across rectangles, zone images and discs.  The steps
// answer false on failure with the message still to show in `message` (null
// when none is due or it has been shown); the loop then fails the import.
struct area_loop {
  adrg_set* set;
  CDROM** cd;
  import_request* rq;
  int16_t first_call = 1;
  int64_t count = 0;
  int32_t corner_mask = 0;
  int32_t last_zone = 0;
  int32_t centre_zone = 0;
  int wrap = 0;
  held_block<FILE_SPEC> next_input;
  // The output pixels read so far, on every disc, whatever their colour:
  // the corners are found from it, and the samples left without data
  // counted.
  held_block<uint64_t> written;
  // The polar grid of the last polar image: the samples of the area are
  // then the pixels whose centres lie in the request (the rest of the
  // output's box lies outside it).
  bool polar = false;
  arc_polar_grid polar_grid{};
  const char* message = nullptr;

  area_loop(adrg_set* s, CDROM** c, import_request* r) : set(s), cd(c), rq(r) {
    arc_area_start(*rq, &centre_zone, &wrap);
  }
  bool fail(const char* why) {
    message = why;
    return false;
  }
  bool rectangle(AD_DR* dr, const arc_extents& rect);
  bool extract(FILE_SPEC* spec, AD_IMG* img, const arc_extents& piece, int32_t zone);
  bool next_zone(AD_DR* dr, const int32_t* zones, int32_t* next, double* adjust_value);
  bool next_disc(bool* more);
  void note_empty() const;
};

// The images of one rectangle that the request overlaps, the centre zone's
// first (else the last listed image's), each sampled into the request.
bool area_loop::rectangle(AD_DR* dr, const arc_extents& rect) {
  // The rectangle's zones, last listed image first; 0 for an empty node
  // and, later, for an image already extracted.
  if (dr->image_count < 1) return fail(nullptr);
  held_block<int32_t> holder;
  if (!holder.alloc(static_cast<size_t>(dr->image_count)))
    return fail("Cannot allocate space for cdrom_zones");
  int32_t* zones = holder.p;
  int32_t listed = 0;
  for (AD_IMG* img = dr->images; img; img = img->next) ++listed;
  for (int32_t k = 0; k < dr->image_count; ++k) {
    int32_t from_end = listed - 1 - k;
    AD_IMG* img = dr->images;
    for (int32_t n = 0; img && n < from_end; ++n) img = img->next;
    zones[k] = (from_end >= 0 && img) ? img->zone : 0;
  }
  int32_t current = zones[0];
  for (int32_t k = 0; k < dr->image_count && centre_zone != 0; ++k)
    if (zones[k] == centre_zone) current = centre_zone;

  bool adjust = false;
  double adjust_value = 0;
  while (current != 0) {
    AD_IMG* img = nullptr;
    FILE_SPEC* spec =
        adrg_find_image(*cd, dr->number, static_cast<int16_t>(current), 0, "EL", &img);
    if (!spec || !img) return fail(nullptr);
    next_input.reset();
    rq->first_file = spec;
    arc_extents im;
    if (!arc_image_extents(*img, *dr, arc_polar_zone(img->zone), &im)) return fail(nullptr);
    arc_wrap_pair(wrap, &im.west, &im.east);
    if (arc_polar_zone(img->zone)) arc_full_circle(*dr, *rq, &im);
    if (!arc_overlaps(arc_grid_reach(*rq), im)) return fail("Area  does not fall within the ZDR");
    arc_extents piece = arc_piece(*rq, im, rect);
    // A polar image's piece gives up its equator-side tile row to the image
    // read before it.  A zone image keeps its whole piece: the engine writes
    // only the piece, and the row cut off would be data of the rectangle
    // that no other image gives (the first image read keeps each pixel it
    // filled).
    if (adjust && arc_polar_zone(img->zone)) {
      if ((im.north + im.south) / 2 > 0)
        piece.south = adjust_value;
      else
        piece.north = adjust_value;
    }
    if (!arc_polar_zone(img->zone)) piece = arc_piece_on_grid(*rq, im, rect, piece);
    if (!extract(spec, img, piece, current)) return false;
    corner_mask |= arc_corners_written(*rq, written.p);
    first_call = 0;
    last_zone = current;
    for (int32_t k = 0; k < dr->image_count; ++k)
      if (zones[k] == current) zones[k] = 0;
    if (corner_mask == 15) break;
    int32_t next = 0;
    if (!next_zone(dr, zones, &next, &adjust_value)) return false;
    if (next != 0) adjust = true;
    current = next;
  }
  return true;
}

// Samples image `img` of `zone` over the piece: on the geographic grid, or
// for a polar zone on the polar grid of the image at the request's spacing
// (the request's centre becomes the position of its first pixel).
bool area_loop::extract(FILE_SPEC* spec, AD_IMG* img, const arc_extents& piece, int32_t zone) {
  uint8_t* buffer = static_cast<uint8_t*>(rq->image);
  int16_t ok;
  if (!arc_polar_zone(zone)) {
    ok = adrg_extract_area(spec, img, piece.south, piece.north, piece.west, piece.east,
                           arc_grid_south(*rq), rq->west, rq->spacing_y, rq->spacing_x, rq->size_x,
                           rq->size_y, rq->interpolation, rq->image_output, &count,
                           "ADRG Area Import", buffer, first_call, written.p);
  } else {
    // adrg_import reports the failure ("Unable to get the ADRG data.").
    if (img->arv <= 0 || img->brv <= 0) return fail(nullptr);
    const double step_x = rq->spacing_x / (360.0 / img->arv);
    const double step_y = rq->spacing_y / (360.0 / img->brv);
    const double scale = img->brv / step_x;
    const double origin[2] = {img->origin_lat, img->origin_lon};
    double box[4];
    polar_bbox(rq->north, rq->south, rq->west, rq->east, box, origin, scale);
    ok = adrg_extract_polar(spec, img, piece.south, piece.north, piece.west, piece.east, box[0],
                            box[2], step_x, step_y, rq->size_x, rq->size_y, rq->interpolation,
                            rq->image_output, &count, "ADRG Area Import", buffer, first_call,
                            written.p);
    polar = true;
    polar_grid = arc_polar_grid{{origin[0], origin[1]},
                                img->brv / step_y,
                                box[0],
                                box[2],
                                step_x,
                                step_y,
                                rq->south,
                                rq->north,
                                rq->west,
                                rq->east,
                                rq->west < -180 ? -1 : (rq->east > 180 ? 1 : 0),
                                rq->size_x,
                                rq->size_y};
    const double corner[2] = {box[0], box[2]};
    double geo[2];
    polar_to_geo(corner, geo, origin, scale);
    rq->center_y = geo[0];
    rq->center_x = geo[1];
  }
  // The engine has shown why it stopped; adrg_import adds "Unable to get the
  // ADRG data." once.
  return ok == 1 || fail(nullptr);
}

// The next image of the rectangle that overlaps the request (*next 0 when
// none); its equator-side edge moves one tile row into it (*adjust_value).
bool area_loop::next_zone(AD_DR* dr, const int32_t* zones, int32_t* next, double* adjust_value) {
  *next = 0;
  for (int32_t k = 0; k < dr->image_count && *next == 0; ++k) {
    if (zones[k] == 0 || zones[k] == centre_zone) continue;
    AD_IMG* other = nullptr;
    if (!adrg_find_image(*cd, dr->number, static_cast<int16_t>(zones[k]), 0, "EL", &other) ||
        !other)
      return fail(nullptr);
    arc_extents oe;
    if (!arc_image_extents(*other, *dr, arc_polar_zone(other->zone), &oe)) return fail(nullptr);
    arc_wrap_pair(wrap, &oe.west, &oe.east);
    if (arc_polar_zone(other->zone)) arc_full_circle(*dr, *rq, &oe);
    if (!arc_overlaps(arc_grid_reach(*rq), oe)) continue;
    const double row = ARC_TILE_DEGREES_EDGE * 360.0 / other->brv;
    *adjust_value = (oe.north + oe.south) / 2 > 0 ? oe.south + row : oe.north - row;
    *next = zones[k];
  }
  return true;
}

// Corners are missing: asks for the next disc and reads its headers.
// *more is false when the user has none (the area ends with what it has).
bool area_loop::next_disc(bool* more) {
  *more = false;
  iSetDir(&startup_dir);
  char corners[160];
  corner_text(corners, sizeof corners, corner_mask);
  int32_t cancelled = 0;
  char prompt[] = "Choose transh01.thf file";
  FILE_SPEC* spec = iNextInput(nullptr, corners, &cancelled, "Mount next ADRG CD-ROM", prompt,
                               nullptr, "transh01.thf", "thf");
  if (cancelled == 1 || !spec) {
    iFree(spec);
    return true;
  }
  next_input.reset(spec);
  if (!file_enter_input(spec)) return fail(nullptr);
  rq->first_file = nullptr;
  *cd = cdrom_free(*cd);
  adrg_release_headers(set);
  iChangeDir(&spec->dir);
  if (adrg_read_headers(set, ARC_SOU_OPTIONAL) != 1) return fail(nullptr);
  *cd = adrg_build_cdrom(nullptr, set);
  if (!*cd) return fail(nullptr);
  *more = true;
  return true;
}

// The note of the samples of the area that no image gave ("No data for N of
// the M samples"), from the written mask: what they hold is black, colour
// index 0 in the 8-bit output.
void area_loop::note_empty() const {
  const char* held = rq->image_output == 0 ? "black" : "colour index 0";
  if (!polar) {
    import_note_empty(arc_samples_empty(*rq, written.p),
                      static_cast<int64_t>(rq->size_x) * rq->size_y, held);
    return;
  }
  int64_t total = 0, empty = 0;
  for (int32_t r = 0; r < rq->size_y; ++r)
    for (int32_t c = 0; c < rq->size_x; ++c) {
      if (!polar_grid.in_clip(c, r)) continue;
      ++total;
      empty += !arc_pixel_written(written.p, static_cast<int64_t>(rq->size_y - 1 - r) * rq->size_x + c);
    }
  import_note_empty(empty, total, held);
}

}  // namespace

int16_t adrg_area_import(adrg_set* set, CDROM** cd, import_request* rq) {
  area_loop loop(set, cd, rq);
  adrg_pixels_read = 0;
  auto fail = [&](const char* message) {
    if (message) iError("%s", message);
    return import_failed(nullptr, cd, set, rq);
  };
  if (!arc_written_alloc(*rq, &loop.written)) return fail(nullptr);
  for (;;) {  // one pass per disc
    if (!*cd) return fail("Area does not fall within this CDROM");
    bool found = false;
    for (AD_DR* dr = (*cd)->drs; dr; dr = dr->next) {
      if (loop.last_zone != 9 && loop.last_zone != 18 && dr->west > 0 && dr->east < 0) {
        if (rq->west > 0) loop.wrap = 1;
        if (rq->west < 0) loop.wrap = -1;
      }
      arc_extents rect{dr->west, dr->east, dr->south, dr->north};
      arc_wrap_pair(loop.wrap, &rect.west, &rect.east);
      arc_full_circle(*dr, *rq, &rect);
      if (!arc_overlaps(arc_grid_reach(*rq), rect)) continue;
      found = true;
      if (!loop.rectangle(dr, rect)) return fail(loop.message);
      if (loop.corner_mask == 15) break;
    }
    if (!found) return fail("Area does not fall within this CDROM");
    if (loop.corner_mask == 15) break;
    bool more = false;
    if (!loop.next_disc(&more)) return fail(loop.message);
    if (!more) break;
  }
  // A polar image whose origin puts every output pixel outside it reads
  // nothing, as an area outside every image would.
  if (!import_read_any(adrg_pixels_read)) {
    iStatusEnd();
    return fail(nullptr);
  }
  const int16_t done = arc_area_done(cd, set, ARC_ADRG, rq);
  loop.note_empty();
  return done;
}

int16_t adrg_import(import_request* rq, adrg_set* set) {
  CDROM* cd = nullptr;
  auto fail = [&](const char* message) { return import_failed(message, &cd, set, rq); };

  iGetImageInterpolation(&rq->interpolation);
  iGetImageDepth(&rq->image_output);
  int32_t zone;
  if (!arc_request_zone(rq, &zone)) return fail(nullptr);
  const bool polar = arc_polar_zone(zone);
  if (polar && rq->extraction == EXTRACT_CPZIE)
    return fail("Polar ADRG and Center Point not valid");
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1.0;
  if (!(rq->zoom > 0) || !std::isfinite(rq->zoom)) {
    iError("Invalid zoom factor %g", rq->zoom);
    return fail(nullptr);
  }

  held_block<FILE_SPEC> first;
  if (!arc_first_input(&first, &set->thf.thf_spec, rq, "ADRG Import Cancelled"))
    return fail(nullptr);
  if (adrg_read_headers(set, ARC_SOU_OPTIONAL) != 1) return fail(nullptr);
  cd = adrg_build_cdrom(nullptr, set);
  if (!cd) return fail(nullptr);

  const arc_prepare_messages messages = {false, "ADRG Import Exceeded Output File Limit",
                                         "ADRG Import Cancelled"};
  if (arc_prepare_request(rq, cd, zone, polar, rq->image_output == 0 ? 3 : 1, messages) != 1)
    return fail(nullptr);

  if (adrg_area_import(set, &cd, rq) != 1) {
    // The loop has released everything and shown its messages.
    iError("Unable to get the ADRG data.");
    return 0;
  }
  if (!arc_save_named(rq, "image", "adr", adrg_save_raster)) return fail("Failed to save image.");
  arc_reset_request(rq, false);
  return 1;
}
