// CAC import and listing: the front door of the data type word "CAC", the
// import main, the area import across product areas and discs, the two
// extraction engines, the output stage, and the listing of browse type "CAC".
//
// Placement: the output is a latitude/longitude grid whose (west, north) is
// the request's, with pixel (c, t) (t counted from the north) sampled at its
// centre (west + (c + 0.5) x spacing x, north - (t + 0.5) x spacing y). Each
// sample takes the source pixel whose area holds it (cac_geo_to_segment); the
// image is stored with its southern row first. Which pixels a segment has
// written is kept apart from their values (a written mask of the same
// layout): a pixel of palette index 0 read from a segment holds data.
//
// Result convention: int16_t 1 success, 0 failure after a message.
#pragma once
#include <cstdint>

#include "core/files.h"
#include "core/request.h"
#include "rpf/cac_disc.h"

struct RASTER;

// Front door: builds a WGS 84 request from the area (nothing when it is
// cancelled: answers 1) and runs cac_import. Answers cac_import's result.
int32_t cac_entry(aoi_params* area);

// The data type word of an RPF image product ("CADRG" or "CIB", as
// rpf_disc_word) when the disc whose root is `root` is an RPF disc and no
// CAC one: it has no id/cd_id.dat and has an RPF/A.TOC (any letter case).
// NULL otherwise; no message.
const char* cac_rpf_disc_word(const FILE_SPEC* root);

// The import main: asks for the first disc's cd_id.dat, derives the output
// grid from the disc's scale and the area's latitude zone, imports and
// saves. `destroy` 1: the raster and its image are freed after the save.
// Answers 1 after a successful save, else 0; the start-up directory is
// current after a failure.
int16_t cac_import(import_request* rq, int16_t destroy);

// The walk over discs: every product area (PA) of a disc that overlaps the
// request in its zone is imported; while corners of the request are still
// missing the next disc is asked for. rq->first_file is the current disc's
// root. A walk that leaves pixels without data says how many ("No data for
// %lld of the %lld samples of the area: they hold colour index 0").
// Answers 1 when the walk ended (a cancelled disc request included), 0
// after a failure (the request then reset, its image released).
int16_t cac_area_import(cac_cd_info* info, import_request* rq, uint8_t* palette);

// A rectangle in degrees.
struct cac_box {
  double west, east, south, north;
};

// The output grid of an import: outer north-west corner, spacings (degrees)
// and size.
struct cac_grid {
  double west, north;
  double dx, dy;
  int32_t cols, rows;
};

// The engine: samples every output pixel whose centre lies in `area`
// (closed) and that no segment has written yet (`written` 0) from the
// current PA's segments; in the polar zones 0 and 4 through the rotated grid
// (cac_geo_to_segment). Each pixel it stores gets its `written` byte set
// (`written` has the image's layout). *counter counts the pixels written
// over the whole import and drives the progress report. A segment without
// a file is skipped with a note naming it (its pixels stay empty); a
// segment that exists but cannot be read fails. Answers 1, or 0 after a
// message.
//
// `rows_ready` (one byte per output row from the north, or NULL) marks the
// rows of `written` already set up: a row not yet marked is written with 0
// before its first visit, and then marked. A mask fresh from the allocator
// thus faults once per page (a write), not twice (a read mapping the zero
// page, then the write copying it), and no clear of the whole mask delays
// the start of the walk or a cancel.
int16_t cac_extract_area(const FILE_SPEC* root, cac_cd_info* info, const cac_box& area,
                         const cac_grid& grid, int64_t* counter, uint8_t* image, uint8_t* written,
                         uint8_t* rows_ready = nullptr);

// The output stage: a RASTER over the request's image with the CAC header
// values and the disc's palette, handed to iSaveRaster with "cac". Answers
// 1 after the save; 0 after a message, the image then still the request's.
int16_t cac_output(const cac_cd_info* info, import_request* rq, const uint8_t* palette,
                   int16_t destroy);
// Header values of a CAC raster: 8-bit indexed, producer = disc identifier,
// geographic WGS 84, accuracies from the pixel sizes. Answers 0.
int32_t cac_raster_header(const cac_cd_info* info, RASTER* raster);

// The listing ("browse" CAC) of the disc whose id directory holds the file
// of `spec`: scale, identifier and every PA's name, zone, bounds and pixel
// sizes, or with "-browseext" one line per PA. Answers 1 when it was shown,
// 0 after the reader's message. An RPF disc is refused at once ("The disc
// holds RPF TOC, not CAC: use -browse RPF TOC").
int16_t cac_browse(FILE_SPEC spec);
