// ADRG area import: the import main and its area loop over rectangles, zone
// images and discs.
#include "adrg/adrg_import.h"

#include "adrg/adrg_import_util.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "adrg/adrg_extract.h"
#include "adrg/arc_output.h"
#include "core/iface.h"
#include "core/settings.h"
#include "lib/geodesy.h"

namespace {

// Pixels along a parallel for 360 degrees at 1:1 000 000, by (zone - 1) mod
// 9; the last entry (the polar zones) is also the meridian count.
const int32_t kZonePixels[9] = {369664, 302592, 245760, 199168, 163328,
                                137216, 110080, 82432,  400384};
constexpr int32_t MERIDIAN_PIXELS = 400384;
constexpr int32_t GRID_MULTIPLE = 512;

double raise_to_multiple(double pixels) {
  double rest = std::fmod(pixels, GRID_MULTIPLE);
  return rest != 0 ? pixels + GRID_MULTIPLE - rest : pixels;
}

int16_t import_failed(const char* message, CDROM** cd, adrg_set* set, import_request* rq) {
  return arc_import_failed(message, cd, set, adrg_release_headers, rq, false);
}

void corner_text(char* out, size_t size, int32_t mask) {
  auto mark = [mask](int32_t bit) { return (mask & bit) ? 'X' : 'O'; };
  std::snprintf(out, size, "Not all corners have been found%s%1c %1c  X = data, O = no data%s%1c %1c",
                "\n", mark(ARC_CORNER_NW), mark(ARC_CORNER_NE), "\n", mark(ARC_CORNER_SW),
                mark(ARC_CORNER_SE));
}

}  // namespace

double arc_nearest(double x) { return std::round(x); }

bool arc_zone_grid(int32_t zone, int32_t scale, double zoom, double* along_parallel,
                   double* along_meridian) {
  if (zone < 1 || zone > 18 || scale <= 0 || !(zoom > 0) || !std::isfinite(zoom)) {
    iError("No ARC grid for zone %ld, scale %ld and zoom %g", static_cast<long>(zone),
           static_cast<long>(scale), zoom);
    return false;
  }
  const double k = 1000000.0 / scale;
  double a = raise_to_multiple(arc_nearest(kZonePixels[(zone - 1) % 9] * k));
  double b = raise_to_multiple(arc_nearest(MERIDIAN_PIXELS * k));
  a *= zoom;
  b *= zoom;
  if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b)) {
    iError("No ARC grid for zone %ld, scale %ld and zoom %g", static_cast<long>(zone),
           static_cast<long>(scale), zoom);
    return false;
  }
  *along_parallel = a;
  *along_meridian = b;
  return true;
}

void arc_note_corners_if_exhausted(bool list_was_empty, const char* corners) {
  if (list_was_empty) iNote("%s", corners);
}

int16_t arc_prepare_request(import_request* rq, CDROM* cd, int32_t zone, bool polar,
                            int32_t bytes_per_pixel, const arc_prepare_messages& m) {
  AD_IMG* matched = nullptr;
  for (AD_DR* dr = cd->drs; dr && !matched; dr = dr->next)
    for (AD_IMG* img = dr->images; img && !matched; img = img->next)
      if (img->zone == zone) matched = img;
  if (!matched) {
    char message[64];
    if (m.adri)
      std::snprintf(message, sizeof message, "DR for zone %ld not found", static_cast<long>(zone));
    else
      std::snprintf(message, sizeof message, "DR for center point zone %ld not found",
                    static_cast<long>(zone));
    iError("%s", message);
    return 0;
  }
  double A, B;
  if (!arc_zone_grid(zone, matched->scale, rq->zoom, &A, &B)) return 0;
  double px = 360.0 / A;
  const double py = 360.0 / B;
  rq->projection = polar ? REQUEST_PROJ_POLAR : REQUEST_PROJ_ARC;

  if (rq->extraction == EXTRACT_GEZ) {
    double sx, sy;
    if (!polar) {
      sy = arc_nearest((rq->north - rq->south) / py) + 1;
      sx = arc_nearest((rq->east - rq->west) / px) + 1;
    } else {
      px = py;
      const double origin[2] = {matched->origin_lat, matched->origin_lon};
      double box[4];
      polar_bbox(rq->north, rq->south, rq->west, rq->east, box, origin, B);
      sx = arc_nearest(box[1] - box[0]) + 1;
      sy = arc_nearest(box[3] - box[2]) + 1;
    }
    if (!(sx >= 1 && sy >= 1 && sx <= INT32_MAX && sy <= INT32_MAX)) {
      iError("The area gives an output of %g x %g pixels", sx, sy);
      return 0;
    }
    rq->size_x = static_cast<int32_t>(sx);
    rq->size_y = static_cast<int32_t>(sy);
  }
  // Spacing divides by (size - 1) for extents; a centre point needs one pixel.
  const int32_t min_size = rq->extraction == EXTRACT_CPZIE || polar ? 1 : 2;
  if (rq->size_x < min_size || rq->size_y < min_size) {
    iError("Invalid output size %ld x %ld pixels", static_cast<long>(rq->size_x),
           static_cast<long>(rq->size_y));
    return 0;
  }
  const int64_t pixels = static_cast<int64_t>(rq->size_x) * rq->size_y;
  if (settings.output_limit != -1 && pixels > settings.output_limit) {
    iStatusEnd();
    iError("%s", m.over_limit);
    return 0;
  }
  if (rq->extraction == EXTRACT_GEZ && iConfirmSize(rq->size_y, rq->size_x) == 0) {
    iStatusEnd();
    iError("%s", m.cancelled);
    return 0;
  }
  if (rq->extraction == EXTRACT_CPZIE) {
    rq->west = rq->center_x - rq->size_x * px * 0.5;
    rq->east = rq->center_x + rq->size_x * px * 0.5 - (rq->size_x % 2 == 0 ? px : 0);
    rq->south = rq->center_y - rq->size_y * py * 0.5;
    rq->north = rq->center_y + rq->size_y * py * 0.5 - (rq->size_y % 2 == 0 ? py : 0);
    rq->spacing_x = px;
    rq->spacing_y = py;
  } else if (!polar) {
    rq->spacing_x = (rq->east - rq->west) / (rq->size_x - 1);
    rq->spacing_y = (rq->north - rq->south) / (rq->size_y - 1);
  } else {
    rq->spacing_x = px;
    rq->spacing_y = py;
  }
  rq->image = iAllocArray3(static_cast<size_t>(rq->size_x), static_cast<size_t>(rq->size_y),
                           static_cast<size_t>(bytes_per_pixel));
  if (!rq->image) {
    iError("Failed to allocate Memory for raster image data");
    return 0;
  }
  return 1;

}

int16_t adrg_area_import(adrg_set* set, CDROM** cd, import_request* rq) {
  int16_t first_call = 1;
  int64_t count = 0;
  int32_t corner_mask = 0;
  int32_t last_zone = 0;
  int32_t centre_zone;
  int wrap;
  arc_area_start(*rq, &centre_zone, &wrap);
  char prompt[] = "Choose transh01.thf file";
  arc_input_spec next_input;

  auto fail = [&](const char* message) {
    if (message) iError("%s", message);
    return import_failed(nullptr, cd, set, rq);
  };

  for (;;) {  // one pass per disc
    if (!*cd) return fail("Area does not fall within this CDROM");
    bool found = false;
    for (AD_DR* dr = (*cd)->drs; dr; dr = dr->next) {
      if (last_zone != 9 && last_zone != 18 && dr->west > 0 && dr->east < 0) {
        if (rq->west > 0) wrap = 1;
        if (rq->west < 0) wrap = -1;
      }
      arc_extents rect{dr->west, dr->east, dr->south, dr->north};
      arc_wrap_pair(wrap, &rect.west, &rect.east);
      arc_full_circle(*dr, *rq, &rect);
      if (!arc_overlaps(*rq, rect)) continue;
      found = true;

      // The rectangle's zones, last listed image first; 0 for an empty node
      // and, later, for an image already extracted.
      if (dr->image_count < 1) return fail(nullptr);
      int32_t* zones = static_cast<int32_t*>(iAllocArray(static_cast<size_t>(dr->image_count), sizeof(int32_t)));
      if (!zones) return fail("Cannot allocate space for cdrom_zones");
      struct zone_list {
        int32_t* p;
        ~zone_list() { iFree(p); }
      } zone_holder{zones};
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
        FILE_SPEC* spec = adrg_find_image(*cd, dr->number, static_cast<int16_t>(current), 0, "EL", &img);
        if (!spec || !img) return fail(nullptr);
        next_input.reset();
        rq->first_file = spec;
        arc_extents im;
        if (!arc_image_extents(*img, *dr, arc_polar_zone(img->zone), &im)) return fail(nullptr);
        arc_wrap_pair(wrap, &im.west, &im.east);
        if (arc_polar_zone(img->zone)) arc_full_circle(*dr, *rq, &im);
        if (!arc_overlaps(*rq, im)) {
          return fail("Area  does not fall within the ZDR");
        }
        arc_extents piece = arc_piece(*rq, im, rect);
        if (adjust) {
          if ((im.north + im.south) / 2 > 0)
            piece.south = adjust_value;
          else
            piece.north = adjust_value;
        }
        corner_mask |= arc_corners_of(*rq, piece);

        uint8_t* buffer = static_cast<uint8_t*>(rq->image);
        int16_t ok;
        if (!arc_polar_zone(current)) {
          ok = adrg_extract_area(spec, img, piece.south, piece.north, piece.west, piece.east,
                                 rq->south, rq->west, rq->spacing_y, rq->spacing_x, rq->size_x,
                                 rq->size_y, rq->interpolation, rq->image_output, &count,
                                 "ADRG Area Import", buffer, first_call);
        } else {
          if (img->arv <= 0 || img->brv <= 0) return fail("Unable to get the ADRG data.");
          const double step_x = rq->spacing_x / (360.0 / img->arv);
          const double step_y = rq->spacing_y / (360.0 / img->brv);
          const double scale = img->brv / step_x;
          const double origin[2] = {img->origin_lat, img->origin_lon};
          double box[4];
          polar_bbox(rq->north, rq->south, rq->west, rq->east, box, origin, scale);
          ok = adrg_extract_polar(spec, img, piece.south, piece.north, piece.west, piece.east,
                                  box[0], box[2], step_x, step_y, rq->size_x, rq->size_y,
                                  rq->interpolation, rq->image_output, &count, "ADRG Area Import",
                                  buffer, first_call);
          const double corner[2] = {box[0], box[2]};
          double geo[2];
          polar_to_geo(corner, geo, origin, scale);
          rq->center_y = geo[0];
          rq->center_x = geo[1];
        }
        if (ok != 1) return fail("Unable to get the ADRG data.");
        first_call = 0;
        last_zone = current;
        for (int32_t k = 0; k < dr->image_count; ++k)
          if (zones[k] == current) zones[k] = 0;
        if (corner_mask == 15) break;

        // The next image of the rectangle that overlaps the request; its
        // equator-side edge moves one tile row into it.
        int32_t next = 0;
        for (int32_t k = 0; k < dr->image_count && next == 0; ++k) {
          if (zones[k] == 0 || zones[k] == centre_zone) continue;
          AD_IMG* other = nullptr;
          if (!adrg_find_image(*cd, dr->number, static_cast<int16_t>(zones[k]), 0, "EL", &other) || !other)
            return fail(nullptr);
          arc_extents oe;
          if (!arc_image_extents(*other, *dr, arc_polar_zone(other->zone), &oe)) return fail(nullptr);
          arc_wrap_pair(wrap, &oe.west, &oe.east);
          if (arc_polar_zone(other->zone)) arc_full_circle(*dr, *rq, &oe);
          if (!arc_overlaps(*rq, oe)) continue;
          const double row = ARC_TILE_DEGREES_EDGE * 360.0 / other->brv;
          adjust_value = (oe.north + oe.south) / 2 > 0 ? oe.south + row : oe.north - row;
          adjust = true;
          next = zones[k];
        }
        current = next;
      }
      if (corner_mask == 15) break;
    }
    if (!found) return fail("Area does not fall within this CDROM");
    if (corner_mask == 15) break;

    // Corners are missing: ask for the next disc.
    iSetDir(&startup_dir);
    char corners[160];
    corner_text(corners, sizeof corners, corner_mask);
    const bool list_was_empty = settings.cd_list == nullptr;
    int32_t cancelled = 0;
    FILE_SPEC* spec = iNextInput(nullptr, corners, &cancelled, "Mount next ADRG CD-ROM", prompt,
                                 nullptr, "transh01.thf", "thf");
    if (cancelled == 1 || !spec) {
      iFree(spec);
      if (cancelled == 1) arc_note_corners_if_exhausted(list_was_empty, corners);
      break;
    }
    next_input.reset(spec);
    if (!arc_enter_input(spec)) return fail(nullptr);
    rq->first_file = nullptr;
    *cd = cdrom_free(*cd);
    adrg_release_headers(set);
    iChangeDir(&spec->dir);
    if (adrg_read_headers(set, ARC_SOU_OPTIONAL) != 1) return fail(nullptr);
    *cd = adrg_build_cdrom(nullptr, set);
    if (!*cd) return fail(nullptr);
  }

  return arc_area_done(cd, set, adrg_release_headers, rq);
}

int16_t adrg_import(import_request* rq, adrg_set* set) {
  CDROM* cd = nullptr;
  auto fail = [&](const char* message) { return import_failed(message, &cd, set, rq); };

  iGetImageInterpolation(&rq->interpolation);
  iGetImageDepth(&rq->image_output);
  int32_t zone;
  if (!arc_request_zone(rq, &zone)) return fail(nullptr);
  const bool polar = arc_polar_zone(zone);
  if (polar && rq->extraction == EXTRACT_CPZIE) return fail("Polar ADRG and Center Point not valid");
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1.0;
  if (!(rq->zoom > 0) || !std::isfinite(rq->zoom)) {
    iError("Invalid zoom factor %g", rq->zoom);
    return fail(nullptr);
  }

  arc_input_spec first;
  if (!arc_first_input(&first, &set->thf.thf_spec, rq, "ADRG Import Cancelled"))
    return fail(nullptr);
  if (adrg_read_headers(set, ARC_SOU_OPTIONAL) != 1) return fail(nullptr);
  cd = adrg_build_cdrom(nullptr, set);
  if (!cd) return fail(nullptr);

  const arc_prepare_messages messages = {false,
                                         "ADRG Import Exceeded Output File Limit",
                                         "ADRG Import Cancelled"};
  if (arc_prepare_request(rq, cd, zone, polar, rq->image_output == 0 ? 3 : 1, messages) != 1)
    return fail(nullptr);

  if (adrg_area_import(set, &cd, rq) != 1) {
    // The loop has released everything and shown its messages.
    iError("Unable to get the ADRG data.");
    return 0;
  }
  if (!arc_save_named(rq, "image.adr", "adr", adrg_save_raster))
    return fail("Failed to save image.");
  arc_reset_request(rq, false);
  return 1;
}
