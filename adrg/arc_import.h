// Pieces shared by the ARC import mains of ADRG and ADRI (not part of the
// public interface): the ARC output grid and request preparation, the
// extents of images and pieces, the corner map of a partly found area, the
// failure and end steps of an import, and the front doors' frame.
//
// Result convention as the import mains: int16_t 1, or 0 after a message.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "adrg/adrg_extract.h"
#include "adrg/arc.h"
#include "core/iface.h"
#include "core/request.h"
#include "core/save_stage.h"
#include "lib/geodesy.h"

// Pixels per 360 degrees of the ARC grid at scale 1:scale and zoom `zoom`:
// *along_parallel from the zone's pixel count, *along_meridian from the
// meridian count, both raised to a multiple of 512 before the zoom.
// Answers false after a message when the scale or zoom gives no grid.
bool arc_zone_grid(int32_t zone, int32_t scale, double zoom, double* along_parallel,
                   double* along_meridian);

// nearest(x): x rounded to the nearest integer, halves away from zero.
double arc_nearest(double x);

// corner_mask bits: which corners of the request have been covered.
enum : int32_t { ARC_CORNER_SW = 1, ARC_CORNER_NW = 2, ARC_CORNER_NE = 4, ARC_CORNER_SE = 8 };

constexpr double ARC_TILE_DEGREES_EDGE = 128;  // tile edge in pixels, as a double

inline bool arc_polar_zone(int32_t zone) { return zone == 9 || zone == 18; }

// West, east, south and north of an image, rectangle or piece (degrees).
struct arc_extents {
  double west, east, south, north;
};

inline bool arc_overlaps(const arc_extents& a, const arc_extents& e) {
  return a.west <= e.east && a.east >= e.west && a.south <= e.north && a.north >= e.south;
}
inline bool arc_overlaps(const import_request& rq, const arc_extents& e) {
  return arc_overlaps(arc_extents{rq.west, rq.east, rq.south, rq.north}, e);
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

// Fills in the centre of an extents request (a centre-point request keeps
// its own) and answers in *zone the ARC zone of the centre latitude.
// Answers false after "Center latitude %g lies outside -90 to 90".
inline bool arc_request_zone(import_request* rq, int32_t* zone) {
  if (rq->extraction != EXTRACT_CPZIE) {
    rq->center_y = (rq->south + rq->north) / 2;
    rq->center_x = (rq->west + rq->east) / 2;
  }
  *zone = 0;
  if (arc_zone(rq->center_y, zone) == 1 && *zone >= 1) return true;
  iError("Center latitude %g lies outside -90 to 90", rq->center_y);
  return false;
}

// The zone an area loop prefers (that of the centre; none when zoomed out
// 16 times or more) and the start of its wrap sign: -1 for a request west of
// -180 degrees, 1 east of 180, else 0.
inline void arc_area_start(const import_request& rq, int32_t* centre_zone, int* wrap) {
  *centre_zone = 0;
  arc_zone(rq.center_y, centre_zone);
  if (1.0 / rq.zoom >= 16) *centre_zone = 0;
  *wrap = rq.west < -180 ? -1 : (rq.east > 180 ? 1 : 0);
}

// The piece of the request that an image and its rectangle both cover.
inline arc_extents arc_piece(const import_request& rq, const arc_extents& im,
                             const arc_extents& rect) {
  return {std::max({rq.west, im.west, rect.west}), std::min({rq.east, im.east, rect.east}),
          std::max({rq.south, im.south, rect.south}), std::min({rq.north, im.north, rect.north})};
}

// The outer southern edge of the request's output grid: size_y rows of
// spacing_y below its northern edge, from where the writers place the grid.
// (The request's own south lies one row higher when the rows are counted
// between the two edges' rows, and half a row higher for a centre point of
// an odd number of rows.)
inline double arc_grid_south(const import_request& rq) {
  return rq.north - rq.size_y * rq.spacing_y;
}

// What the request's output grid samples: the request, reaching east and
// south to the centres of the grid's last column and row, which may lie
// beyond the request's own edges (in a rectangle the request does not
// reach).  A polar request's grid lies on the polar plane: the request.
inline arc_extents arc_grid_reach(const import_request& rq) {
  arc_extents e{rq.west, rq.east, rq.south, rq.north};
  int32_t zone = 0;
  if (arc_zone(rq.center_y, &zone) != 1 || arc_polar_zone(zone)) return e;
  if (rq.size_x > 0 && rq.spacing_x > 0)
    e.east = std::max(e.east, rq.west + (rq.size_x - 0.5) * rq.spacing_x);
  if (rq.size_y > 0 && rq.spacing_y > 0)
    e.south = std::min(e.south, rq.north - (rq.size_y - 0.5) * rq.spacing_y);
  return e;
}

// A piece that reaches the request's eastern or southern edge, widened there
// to the output grid's outer edge (west + size_x x spacing_x, arc_grid_south)
// as far as the image and its rectangle reach, so that the engine samples
// the last column and row, whose centres may lie beyond the request's edges.
inline arc_extents arc_piece_on_grid(const import_request& rq, const arc_extents& im,
                                     const arc_extents& rect, arc_extents piece) {
  if (piece.east == rq.east)
    piece.east =
        std::max(piece.east, std::min({rq.west + rq.size_x * rq.spacing_x, im.east, rect.east}));
  if (piece.south == rq.south)
    piece.south = std::min(piece.south, std::max({arc_grid_south(rq), im.south, rect.south}));
  return piece;
}

// Allocates the written mask of an area import (see arc_pixel_written in
// adrg/adrg_extract.h): one bit per pixel of the request's output, its
// pages touched for writing here (a 24th of the output's bytes at most), so
// that the engines' first mark of each does not fault it in twice, mapped
// for the read of the word and copied for its store.  False after "Failed
// to allocate Memory for raster image data".
inline bool arc_written_alloc(const import_request& rq, held_block<uint64_t>* mask) {
  const uint64_t pixels = static_cast<uint64_t>(rq.size_x > 0 ? rq.size_x : 0) *
                          static_cast<uint64_t>(rq.size_y > 0 ? rq.size_y : 0);
  const size_t words = static_cast<size_t>((pixels + 63) / 64);
  if (mask->alloc(words)) {
    std::memset(mask->p, 0, words * sizeof(uint64_t));
    return true;
  }
  iError("Failed to allocate Memory for raster image data");
  return false;
}

// The samples of the request's output that no image gave (their bits clear
// in the written mask).
inline int64_t arc_samples_empty(const import_request& rq, const uint64_t* written) {
  const int64_t total = static_cast<int64_t>(rq.size_x) * rq.size_y;
  int64_t filled = 0;
  const int64_t words = total / 64;
  for (int64_t w = 0; w < words; ++w) filled += __builtin_popcountll(written[w]);
  for (int64_t at = words * 64; at < total; ++at) filled += arc_pixel_written(written, at);
  return total - filled;
}

// The corners of the request (ARC_CORNER_...) whose output pixel an engine
// has written: the first and last column of the first (southern) and last
// (northern) row of the image buffer.  A corner is found when its pixel was
// read from an image, whatever colour it holds there (a black corner of the
// map is found); it is missing when no image gave it.  Each output pixel is
// sampled at its centre, so whether a piece's edges equal the request's
// says nothing about whether a corner pixel was read; the mask does.
inline int32_t arc_corners_written(const import_request& rq, const uint64_t* written) {
  if (!written || rq.size_x < 1 || rq.size_y < 1) return 0;
  auto at = [&rq](int32_t col, int32_t row) { return static_cast<int64_t>(row) * rq.size_x + col; };
  const int32_t east = rq.size_x - 1, north = rq.size_y - 1;
  int32_t mask = 0;
  if (arc_pixel_written(written, at(0, 0))) mask |= ARC_CORNER_SW;
  if (arc_pixel_written(written, at(0, north))) mask |= ARC_CORNER_NW;
  if (arc_pixel_written(written, at(east, north))) mask |= ARC_CORNER_NE;
  if (arc_pixel_written(written, at(east, 0))) mask |= ARC_CORNER_SE;
  return mask;
}

// The failure of an import: shows `message` (when given), makes the
// start-up directory current, frees the disc description, releases the
// product's headers and resets the request (ADRI keeps the image output
// type, see arc_reset_request).  Answers 0.
inline int16_t arc_import_failed(const char* message, CDROM** cd, arc_set* set, arc_product product,
                                 import_request* rq) {
  if (message) iError("%s", message);
  iSetDir(&startup_dir);
  *cd = cdrom_free(*cd);
  arc_release_headers(set, product);
  arc_reset_request(rq, product == ARC_ADRI);
  return 0;
}

// The end of a successful area loop: back to the set's home directory, the
// status display ended, the disc description freed and the product's
// headers released.  Answers 1.
inline int16_t arc_area_done(CDROM** cd, arc_set* set, arc_product product, import_request* rq) {
  iChangeDir(&set->home_spec.dir);
  iStatusEnd();
  rq->first_file = nullptr;
  *cd = cdrom_free(*cd);
  arc_release_headers(set, product);
  return 1;
}

// Asks for the transmittal header of the first disc ("Choose
// transh01.thf file"), makes its directory current (file_enter_input) and
// records it as the request's first file and as *thf_spec.  Answers false
// after a message: `cancelled_message` when no file was chosen.
inline bool arc_first_input(held_block<FILE_SPEC>* first, FILE_SPEC* thf_spec, import_request* rq,
                            const char* cancelled_message) {
  char prompt[] = "Choose transh01.thf file";
  int32_t cancelled = 0;
  first->reset(
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "transh01.thf", "thf"));
  if (!first->p) {
    iError("%s", cancelled_message);
    return false;
  }
  if (!file_enter_input(first->p)) return false;
  rq->first_file = first->p;
  *thf_spec = *first->p;
  return true;
}

// Names the request's output ("<stem>.<extension>", `extension`) and hands
// the image to the product's output stage `save`; true when it was saved.
inline bool arc_save_named(import_request* rq, const char* stem, const char* extension,
                           int16_t (*save)(import_request*)) {
  save_stage_name(rq, stem, extension);
  return save(rq) == 1;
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

// ---------------------------------------------------------------------------
// Overview imports (arc_overview.cpp).

// What an overview import needs of its product beyond the family readers:
// the engine call that fills the request's whole grid (rq->south, west,
// spacing, size, image) from the overview image `img` of file `spec` (a
// polar ADRG overview is the family's own), and the output stage.
struct arc_overview_product {
  arc_product product;
  int16_t (*extract)(import_request* rq, const FILE_SPEC* spec, const AD_IMG* img,
                     const char* title, int64_t* count);
  int16_t (*save)(import_request* rq);
};

// The overview import: asks for the product directory, reads its headers,
// lets the user choose a rectangle (when there are several) and imports its
// overview image clipped to the rectangle, one pixel per overview pixel.
int16_t arc_overview_import(import_request* rq, arc_set* set, const arc_overview_product& p);

// ---------------------------------------------------------------------------
// The front doors' frame: the set and request of one front-door call, freed
// when it ends.
template <class Set>
struct arc_door_records {
  Set* set = static_cast<Set*>(iAlloc(sizeof(Set)));
  import_request* request = static_cast<import_request*>(iAlloc(sizeof(import_request)));
  arc_door_records() = default;
  arc_door_records(const arc_door_records&) = delete;
  arc_door_records& operator=(const arc_door_records&) = delete;
  ~arc_door_records() {
    iFree(set);
    iFree(request);
  }
  bool ok() const {
    if (set && request) return true;
    iError("Unable to allocate memory for the import.");
    return false;
  }
};

// An area front door: a new set (initialised by `init`) and request built
// from `area`, then `import`.  1 for success and for an area the user
// cancelled, 0 on failure.
template <class Set, class Init, class Import>
int32_t arc_area_door(aoi_params* area, Init init, Import import) {
  arc_door_records<Set> r;
  if (!r.ok()) return 0;
  init(r.set);
  if (!area) return 0;
  if (area->cancelled == 1) return 1;
  iSaveAreaToIni(area, area->extraction);
  if (import_request_geo(area, r.request, 0) != 1) return 0;
  return import(r.request, r.set) == 1 ? 1 : 0;
}

// A front door of a whole-image import (overview, legend): "Failed to
// import Overview Image" on failure, but for a disc of the other product,
// whose refusal has said all.
template <class Set, class Init, class Import>
int32_t arc_image_door(Init init, Import import) {
  arc_door_records<Set> r;
  if (!r.ok()) return 0;
  init(r.set);
  if (import(r.request, r.set) == 1) return 1;
  if (!r.set->refused) iError("Failed to import Overview Image");
  return 0;
}
