// What the bathymetric imports (DBDB5, DBDBV) share: the mark of an output
// sample that holds no value yet, and the fills of such samples with land
// elevations from DTED discs and from the ETOPO5 global grid.
//
// Empty samples. While an import runs, its image (int16, row 0 at the
// south) holds BATHY_EMPTY where no value has been written. No reader
// produces that value (every value written is kept within -32767 to
// 32767), so every real value, a depth of 10 m or a land elevation of
// 10 m included, is told apart from an empty sample, and each step writes
// only samples that are still empty. Just before the raster is saved,
// bathy_image_finish turns the marks into BATHY_EMPTY_SAVED, the value a
// saved bathymetric raster gives a sample without data.
//
// A bathymetric import then runs:
//   bathy_image_clear(image, cols x rows)    every sample empty
//   ... its own cells, counting with bathy_count ...
//   bathy_land_fills(request, &filled, title)
//   bathy_area_held(request)                 some sample holds a value
//   bathy_image_finish(request)              marks become 10
//   ... the save stage ...
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/files.h"
#include "core/request.h"

// ---------------------------------------------------------------------------
// Empty samples
// ---------------------------------------------------------------------------

constexpr int16_t BATHY_EMPTY = INT16_MIN;
constexpr int16_t BATHY_EMPTY_SAVED = 10;
// The range every value written into a bathymetric image is kept in.
constexpr int16_t BATHY_VALUE_MIN = -32767;
constexpr int16_t BATHY_VALUE_MAX = 32767;

// `value` rounded half away from zero and kept within BATHY_VALUE_MIN to
// BATHY_VALUE_MAX (never BATHY_EMPTY). `value` must not be NaN.
int16_t bathy_round(double value);

// Sets `count` samples to BATHY_EMPTY.
void bathy_image_clear(int16_t* image, size_t count);

// Counts one sample written: adds 1 to *filled and, each time it reaches a
// multiple of 5 x cols, reports "%ld Percent Complete" of cols x rows
// through iStatusUpdate under `title`. Answers 1 to go on, 0 when the user
// cancelled.
int16_t bathy_count(int64_t* filled, int32_t cols, int32_t rows, const char* title);

// Turns every BATHY_EMPTY of request->image (size_x x size_y) into
// BATHY_EMPTY_SAVED. The request's value range covers the values written;
// when no sample holds one, it becomes BATHY_EMPTY_SAVED to
// BATHY_EMPTY_SAVED, the only value the raster holds.
void bathy_image_finish(import_request* request);

// ---------------------------------------------------------------------------
// Import main steps
// ---------------------------------------------------------------------------

// Asks for the product's directory: the file "bath" (iNextInput with
// `prompt`; the next "-cd" word in the console), whose FILE_SPEC, made
// absolute, becomes the request's first-file FILE_SPEC. Answers 1; 0
// when none was chosen (no message) or its directory is not found (after a
// message).
int16_t bathy_choose_root(import_request* request, const char* prompt);

// Notes the land fills' sources that the console's "-cd" words still to
// come may name as inputs of the run, before anything is read: in each
// word's directory the file "dmed" when "-adddt" is given and "etopo5.dat"
// when "-addet" is, found as the fills would find them from the start-up
// directory. A fill may find nothing left to fill and never open its
// source; no output may replace it all the same. Nothing happens without
// such words (the windowed program asks for each source when it is
// needed). The start-up directory is then current.
void bathy_note_fill_sources(void);

// The output grid of posts `base_spacing` / zoom degrees apart: bilinear,
// the centre of GEZ and GEIE areas, the size of a GEZ area (both edges
// included), the size governor (`limit_message` through iNote), the
// confirmation of a GEZ size (`cancel_message`), the extents and spacings,
// and the image with every sample empty and the value range cleared. The
// zoom becomes 1 and the projection code 7. Answers 1; 0 after a message.
int16_t bathy_output_grid(import_request* request, double base_spacing, const char* limit_message,
                          const char* cancel_message);

// The save stage: the request's image as a RASTER with the product's
// header (`header`), its grid declared by its outer corners (each sample
// the centre of its pixel), handed to iSaveRaster with `extension`. With
// `destroy` the raster and the image are then freed. Answers 1 when saved;
// 0 after a message, the image then still the request's.
struct RASTER;
int16_t bathy_save_raster(import_request* request, int16_t destroy, int32_t (*header)(RASTER*),
                          const char* extension);

// The end of an import main: refused when no sample of the area holds a
// value (bathy_area_held, after its message), else the first-file
// FILE_SPEC freed, the output named "image.<extension>" (save_stage_name),
// the empty marks finished (bathy_image_finish) and the raster saved by
// `save` with `destroy`. Answers 1 when saved; 0 after a message, with the
// cleanup of a failed import (elev_import_failed).
int16_t bathy_save_area(import_request* request, int16_t destroy, const char* extension,
                        int16_t (*save)(import_request*, int16_t));

// Header fields of a bathymetric raster: those of every elevation raster
// (elev_raster_header) with producer `producer` and each accuracy 1/720.
// Answers 0.
int32_t bathy_raster_header(RASTER* raster, const char* producer);

// ---------------------------------------------------------------------------
// Land fills
// ---------------------------------------------------------------------------

// The two land fills of a bathymetric import, for the samples still empty
// after its own cells (*filled below size_x x size_y):
//   - DTED, when iGetAddDted answers non-zero (dted_land_fill);
//   - ETOPO5, when the step is enabled (etopo5_enabled) and iGetAddEtopo5
//     answers non-zero (etopo5_fill with `title`).
// The start-up directory is made current before each. A fill that finds no
// source fills nothing and the next one runs. When the cells left no sample
// empty and "-adddt" is given, the DTED discs of the console's words are
// passed over with a note that names each (dted_walk_skip_unused). Answers 1; the failing
// fill's result otherwise (a cancel).
int16_t bathy_land_fills(import_request* request, int64_t* filled, const char* title);

// What the area import left in request->image: 1 when some sample holds a
// value, after a note of how many stayed empty when any did ("No data for
// %lld of the %lld samples of the area: they hold 10"); 0 when none
// does, after "No pixel of the area could be read from the product."
// (iError).
int16_t bathy_area_held(const import_request* request);

// Fills empty samples of request->image from DTED cells: asks for a disc
// ("dmed", the next "-cd" word in the console), and resamples the cells
// that the request's area and the disc share by the DTED reader's bilinear
// resampling (a sample whose interpolation would use a void post stays
// empty), disc after disc with the corner report between discs (every
// disc's coverage taken in the area's frame of longitudes), under the
// title "DBDB5 Area Import". A disc whose area list or first cell cannot
// be read (after a message), or that does not hold the area ("Defined area
// not on this CD-ROM" through iNote), adds nothing and the corner report
// asks for the next. The request's value range is widened by the values
// written and *filled counts them. A cell missing or damaged is skipped
// (the damaged one after its message). The request's first-file FILE_SPEC
// then names the last disc (the old one freed). Answers 1 when the discs
// offered were read, none offered included (the import keeps what it has);
// 0 when the user cancelled or memory ran out. The current directory is
// then undefined.
int16_t dted_land_fill(import_request* request, int64_t* filled);

// The ETOPO5 grid: "etopo5.dat", 2160 rows of 4320 big-endian int16
// elevations (metres), no header. Row r lies at latitude 90 - r / 12 (row
// 0 at 90 N), column c at longitude c / 12 east (column 0 at 0 E); sample
// (r, c) is at byte (r x 4320 + c) x 2. Samples are points.
constexpr int32_t ETOPO5_ROWS = 2160;
constexpr int32_t ETOPO5_COLUMNS = 4320;
constexpr int32_t ETOPO5_PER_DEGREE = 12;
constexpr int64_t SZ_ETOPO5_FILE = int64_t{ETOPO5_ROWS} * ETOPO5_COLUMNS * 2;
static_assert(ETOPO5_COLUMNS == 360 * ETOPO5_PER_DEGREE && ETOPO5_ROWS == 180 * ETOPO5_PER_DEGREE,
              "the grid covers the globe at 5 minutes");

// Whether the ETOPO5 step of a bathymetric import may run: the "-addet"
// setting is 1, or, in the windowed program, the marker file
// "addetop5.txt" opens for reading in the start-up directory. A marker
// that is there but does not open is noted with the system's reason. The
// console, whose ETOPO5 question answers "-addet", never looks at the
// marker. The current directory is left as it was.
bool etopo5_enabled(void);

// Changes into the FILE_SPEC's directory ("Error changing
// directories." through iError when that fails, and the open is still
// tried) and opens its file for binary reading. Answers the stream, or NULL
// when the file is missing (no message) or no regular file (after its
// message, elev_open_input).
FILE* etopo5_open(const FILE_SPEC* spec);

// Fills the samples of request->image that hold `empty` by bilinear
// interpolation between the ETOPO5 samples around them. Asks for the file
// ("etopo5.dat", the next "-cd" word in the console); its FILE_SPEC
// replaces the request's first-file FILE_SPEC (the old one freed). A
// sample is written only when it still holds `empty`; the request's value
// range is widened by every sample of the area that does not (written now
// or before), and *filled counts the samples written, reporting progress
// under `title`. Samples south of the grid's last row stay as they are.
// Answers 1 when done, and also when the grid gives nothing (more): no
// file chosen, none there ("No ETOPO5 grid %s in %s" through iNote), no
// regular file, a file shorter than the grid ("The ETOPO5 file %s holds
// %lld bytes, not the %lld of the global grid"), one that cannot be read
// or an area too wide for it; the import then keeps what it has. 0 when
// the user cancelled. The current directory is then the file's.
int16_t etopo5_fill(import_request* request, int64_t* filled, int16_t empty, const char* title);
