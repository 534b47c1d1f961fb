// Pieces shared by the ARC import mains (not part of the public interface).
#pragma once
#include <cstdint>
#include <initializer_list>

#include "adrg/arc.h"
#include "core/iface.h"
#include "lib/request.h"

constexpr double ARC_TILE_DEGREES_EDGE = 128;  // tile edge in pixels, as a double

inline bool arc_polar_zone(int32_t zone) { return zone == 9 || zone == 18; }

// Holds a specification iNextInput answered; freed when replaced or gone.
struct arc_input_spec {
  FILE_SPEC* spec = nullptr;
  arc_input_spec() = default;
  arc_input_spec(const arc_input_spec&) = delete;
  arc_input_spec& operator=(const arc_input_spec&) = delete;
  ~arc_input_spec() { iFree(spec); }
  void reset(FILE_SPEC* next = nullptr) {
    iFree(spec);
    spec = next;
  }
};

// West, east, south and north of an image, rectangle or piece (degrees).
struct arc_extents {
  double west, east, south, north;
};

inline bool arc_overlaps(const import_request& rq, const arc_extents& e) {
  return rq.west <= e.east && rq.east >= e.west && rq.south <= e.north && rq.north >= e.south;
}

// Longitude adjustment by the wrap sign: with -1 values above 0 lose 360
// degrees, with +1 values below 0 gain 360.
inline void arc_wrap_pair(int wrap, double* west, double* east) {
  for (double* v : {west, east}) {
    if (wrap == -1 && *v > 0) *v -= 360;
    if (wrap == 1 && *v < 0) *v += 360;
  }
}

// A rectangle that goes round the whole parallel (east - west of 360 degrees
// or more, as polar rectangles do) holds every longitude: it takes the
// request's, whatever side of the 180-degree meridian the request lies on.
inline void arc_full_circle(const AD_DR& dr, const import_request& rq, arc_extents* e) {
  if (dr.east - dr.west >= 360) {
    e->west = rq.west;
    e->east = rq.east;
  }
}

// Request reset of the imports: frees the image buffer when still held and
// clears the fields an import set (ADRI keeps the image output type).
inline void arc_reset_request(import_request* rq, bool keep_image_output) {
  iFree(rq->image);
  rq->image = nullptr;
  rq->first_file = nullptr;
  rq->interpolation = 0;
  if (!keep_image_output) rq->image_output = 0;
  rq->extraction = 0;
  rq->base_name[0] = '\0';
  rq->extension[0] = '\0';
}

// Extents of an image: a polar image takes its rectangle's, any other
// image's follow from its origin, tile counts, ARV and BRV.  Answers false
// after a message when ARV or BRV is not positive.
inline bool arc_image_extents(const AD_IMG& img, const AD_DR& dr, bool polar, arc_extents* out) {
  if (polar) {
    *out = {dr.west, dr.east, dr.south, dr.north};
    return true;
  }
  if (img.arv <= 0 || img.brv <= 0) {
    iError("Image %s has no valid ARV/BRV (%ld, %ld)", img.name, static_cast<long>(img.arv),
           static_cast<long>(img.brv));
    return false;
  }
  out->west = img.origin_lon;
  out->north = img.origin_lat;
  out->south = out->north - img.tile_rows * ARC_TILE_DEGREES_EDGE * 360.0 / img.brv;
  out->east = out->west + img.tile_cols * ARC_TILE_DEGREES_EDGE * 360.0 / img.arv;
  return true;
}

// Makes the directory of the input that iNextInput answered current (a
// relative directory is taken from the start-up directory) and stores it
// back as an absolute one.  A directory that does not exist shows "Input
// directory %s not found" and answers false, so that nothing is read from
// another directory.
inline bool arc_enter_input(FILE_SPEC* spec) {
  if (spec->dir.path[0] != '/') iSetDir(&startup_dir);
  if (iSetDir(&spec->dir) == 1) {
    iGetDir(&spec->dir);
    return true;
  }
  iError("Input directory %s not found", spec->dir.path);
  return false;
}

// Messages of the request preparation that differ between the products.
struct arc_prepare_messages {
  bool adri;  // "DR for zone %ld not found" in place of "... center point zone ..."
  const char* over_limit;
  const char* cancelled;
};

// The steps between the coverage and the area loop: scale of the first
// image of `zone`, output grid at the request's zoom, GEZ sizes, size
// governor, size confirmation, extents and spacing, and the zero-filled
// image buffer (bytes_per_pixel 3 or 1).  `polar` selects the polar rules.
// Answers 1; 0 after its message (the caller fails without a further one).
int16_t arc_prepare_request(import_request* rq, CDROM* cd, int32_t zone, bool polar,
                            int32_t bytes_per_pixel, const arc_prepare_messages& m);
