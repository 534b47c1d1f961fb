// DTED: the disc layout (area list, read-me text, cell files), the cell
// reader with its bilinear resampling, the walk over the cells and discs of
// an area, the bilinear and fractal imports with their save stage, and the
// listings.
//
// Disc layout, relative to the disc root (the directory of the file "dmed"
// that iNextInput answers):
//   text/onc.dir        the area list
//   text/read.me        the read-me text
//   dted/e012/n34.dt1   the level-1 cell whose south-west corner is 34 N,
//                       12 E: a directory per longitude column ("e" or "w"
//                       and three digits), a file per cell ("n" or "s" and
//                       two digits, ".dt" and the level digit)
// Every name is found in any letter case and with a ";1" suffix.
//
// Results: readers and imports answer int16_t 1 for success and 0 for
// failure, after their message (iError or iNote); dted_grid_cell also
// answers DTED_CELL_DAMAGED for a cell it could not use.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files.h"
#include "core/request.h"
#include "elevation/output_grid.h"

// ---------------------------------------------------------------------------
// Cell file layout
// ---------------------------------------------------------------------------

// Header records at the start of every cell file, then the data records.
constexpr size_t SZ_DTED_UHL = 80;
constexpr size_t SZ_DTED_DSI = 648;
constexpr size_t SZ_DTED_ACC = 2700;
constexpr size_t DTED_DATA_OFFSET = SZ_DTED_UHL + SZ_DTED_DSI + SZ_DTED_ACC;
static_assert(DTED_DATA_OFFSET == 3428, "the data records start at byte 3428");
// A data record: 8-byte head, the points, a 4-byte checksum.
constexpr size_t SZ_DTED_RECORD_HEAD = 8;
constexpr size_t SZ_DTED_RECORD_TAIL = 4;

// The value of a post without elevation (all sixteen bits set).
constexpr int16_t DTED_VOID = -32767;

// The mark of an image sample that no cell has given a value, while an
// import runs: the cell reader never writes it (the posts other than voids
// lie within -32766 to 32767), so a sample is empty by this mark and never
// by its value, whatever null value the user chose (a null value of 0 and
// a post at sea level included). The saved image holds the null value in
// its place (dted_finish_empty).
constexpr int16_t DTED_EMPTY = INT16_MIN;

// West, east, south and north edges in degrees: a disc's coverage or the
// bounds of a cell's posts.
struct dted_bounds {
  double west;
  double east;
  double south;
  double north;
};

// The fields of a cell's user header label that the readers use.
struct dted_uhl {
  double lon_origin;     // longitude of the first profile, degrees (west negative)
  double lat_origin;     // latitude of the first point of a profile, degrees
  int32_t lon_interval;  // between profiles, tenths of a second
  int32_t lat_interval;  // between points, tenths of a second
  int32_t lon_count;     // profiles (longitude lines), at least 2
  int32_t lat_count;     // points per profile, at least 2
};

// Reads and checks the UHL in the first 80 bytes of `record`. Answers 1 with
// *uhl filled; 0 with `reason` (capacity bytes) naming the field that failed
// (*uhl untouched). No message is shown.
int16_t dted_uhl_parse(const char* record, dted_uhl* uhl, char* reason, size_t capacity);

// Bytes a cell of this header needs: the header records and every profile.
int64_t dted_cell_bytes(const dted_uhl* uhl);

// The four accuracies of an ACC record (absolute horizontal, absolute
// vertical, relative horizontal, relative vertical): the decimal value of
// bytes 3-6, 7-10, 11-14, 15-18; -1.0 for "NA" or a field that holds no
// number.
void dted_acc_parse(const char* record, double accuracy[4]);

// Converts `count` big-endian sign-and-magnitude samples to host values:
// 0x8005 gives -5, 0xFFFF gives -32767 (DTED_VOID), 0x8000 gives 0.
void dted_samples_decode(const uint8_t* bytes, int16_t* samples, size_t count);

// ---------------------------------------------------------------------------
// Disc layout
// ---------------------------------------------------------------------------

// Reads one line of at most size - 1 characters into `buffer` (always
// terminated). Line feed, form feed and carriage return end a line and are
// not stored; met before the first stored character they are skipped (and
// counted against the size). Answers buffer, or NULL at end of file when no
// character was stored.
char* dtGetLine(char* buffer, int32_t size, FILE* stream);

// Changes into the disc root, then "text", and opens "onc.dir" for reading.
// Answers the stream, or NULL after "Error changing directories." /
// "Error changing directories. %s" / "dtFileOpenOncdir failed" (iError),
// the last followed by ": " and the system's reason when the area list is
// there but cannot be looked at or opened.
FILE* dtFileOpenOncdir(const FILE_SPEC* root);

// Changes into the disc root, "dted" and the longitude directory, and opens
// "<lat_name>.dt<level>" for binary reading. A directory that cannot be
// entered is reported ("Error changing directories. %s") and the open is
// still tried; a missing cell answers NULL without a message (callers skip
// it); one that is no regular file NULL after its message; one that the
// system cannot look at or open NULL without one (elev_open_input).
FILE* dtFileOpenCell(const FILE_SPEC* root, const char* lon_dir, const char* lat_name,
                     int32_t level);
// The full path of that cell, "ROOT/dted/<lon_dir>/<lat_name>.dt<level>",
// that messages name.
std::string dted_cell_path(const FILE_SPEC* root, const char* lon_dir, const char* lat_name,
                           int32_t level);

// The disc's coverage from the area list: the south-west corners listed,
// widened by one degree to the north and east. With `shift` -1 every listed
// longitude above 0 is taken 360 degrees lower, with +1 every one below 0
// 360 degrees higher (a request across the 180-degree meridian). Answers 1;
// 0 after "Error opening dted onc.dir text file" (iNote), or after "The dted
// onc.dir text file lists no cells" when it names none. *coverage is
// written only on success.
int16_t dted_coverage_shifted(const FILE_SPEC* root, int32_t shift, dted_bounds* coverage);
int16_t dted_coverage(const FILE_SPEC* root, dted_bounds* coverage);

// The latitude interval (tenths of a second) and level of the first cell
// that the area list names and that can be read: a listed cell that is
// missing, has no level digit, or whose header fails its checks is passed
// over (the walk names a missing cell of an area). Answers 1; 0 after a
// message (iNote): the area list does not open or names no cell, or no
// listed cell can be read (the message then tells why the first listed
// cell cannot: "Error opening DTED file e012 n34.dt1" when it is missing).
// The outputs are written only on success.
int16_t dted_probe_cell(const FILE_SPEC* root, int32_t* lat_interval, int32_t* level);

// Reads the UHL of an open cell and rewinds it. Answers 1 with the bounds of
// the cell's posts; 0 (bounds untouched) when the header is short or fails
// its checks, with `reason` set as dted_uhl_parse sets it.
int16_t dted_parse_uhl(FILE* cell, dted_bounds* bounds, char* reason, size_t capacity);

// ---------------------------------------------------------------------------
// Cell reader
// ---------------------------------------------------------------------------

// Results of dted_grid_cell besides 1 (read) and 0 (stop).
constexpr int16_t DTED_CELL_DAMAGED = -1;

// Resamples one cell into a grid of 16-bit elevations by bilinear
// interpolation between its posts.
//
// The grid: cols x rows samples, row-major, row 0 at the south; sample
// (c, r) lies at (grid_west + c x dx, grid_south + r x dy) degrees. A sample
// is written only when it lies within the clip (south, north, west, east,
// degrees), within the cell's posts (never beyond its last profile or point:
// samples between two cells are read from the cell that holds them both
// sides), and still holds `null_value`; a sample whose interpolation would
// use a void post stays as it is. Written values are rounded half away from
// zero.
//
// *grid_min and *grid_max are widened by every sample of the cell's part of
// the grid that is not null (written now or before). accuracy receives the
// cell's four accuracies (dted_acc_parse). *counter counts the samples
// written (shared by every cell of an import); each time it reaches a
// multiple of 5 x cols, "%ld Percent Complete" of cols x rows goes to
// iStatusUpdate under `title`.
//
// The stream is read from its start and stays open. Answers 1 when the cell
// was read; 0 when the user cancelled (no message) or memory ran out
// ("Insufficient Global Memory for dted data"); DTED_CELL_DAMAGED when the
// header fails its checks, the file is shorter than its header says or a
// read fails (message through iError naming `cell_name`; samples written
// before a failed read are correct values and stay).
int16_t dted_grid_cell(FILE* cell, double clip_south, double clip_north, double clip_west,
                       double clip_east, double grid_south, double grid_west, double dy, double dx,
                       double* grid_min, double* grid_max, double accuracy[4], int32_t cols,
                       int32_t rows, int64_t* counter, int16_t null_value, const char* title,
                       int16_t* grid, const char* cell_name);

// ---------------------------------------------------------------------------
// The walk over the cells of an area, disc after disc
// ---------------------------------------------------------------------------

// The corner mask of a walk with every corner of the area found.
constexpr int32_t DTED_ALL_CORNERS = 15;

// What a walk fills and how. The caller sets every field above `accuracy`;
// the walk keeps the rest.
struct dted_walk {
  // The grid the cells are resampled into (see dted_grid_cell), its value
  // range widened by the cells' samples.
  elev_grid grid;
  // The area to read, degrees.
  double south;
  double north;
  double west;
  double east;
  // The output whose corner samples the corner report tells about: out_cols
  // x out_rows samples, sample (c, r) taking its value from the grid samples
  // around (c / step, r / step). 0 in all three: the grid itself.
  int32_t out_cols;
  int32_t out_rows;
  int32_t step;
  int32_t level;       // cell level from the probe (file names ".dt<level>");
                       // -1: not known yet, probed on the next disc
  int16_t null_value;  // samples holding it are empty
  const char* title;   // progress title
  const char* prompt;  // prompt of the next-disc question
  int64_t* counter;    // samples written, shared with the caller
  // Kept by the walk.
  double accuracy[4];   // largest of each accuracy over the last disc's cells (-1.0 none)
  int32_t corner_mask;  // 1 south-west, 2 north-west, 4 north-east, 8 south-east
  int32_t cells_read;   // cells resampled over all discs
};

// The walk of a request's own grid: its image `grid` (size_x x size_y from
// its south and west edges at its spacings), its area, and its value range
// widened; the caller gives the level, the empty value, the titles and
// the counter.
dted_walk dted_walk_of_request(import_request* request, int16_t* grid, int32_t level,
                               int16_t null_value, const char* title, const char* prompt,
                               int64_t* counter);

// Reads the cells of one disc that the area and the coverage share, in rows
// from the south and, in each row, from the west; a cell missing from the
// disc is skipped, a damaged one skipped after its message. Resets the
// accuracies first. Nothing is read while the level is not known. Answers
// 1, or 0 when dted_grid_cell stopped (cancel, memory).
int16_t dted_walk_disc(const FILE_SPEC* root, const dted_bounds* coverage, dted_walk* walk);

// The corner bits of the output samples at the corners of the area (first
// and last row and column) that hold data: a sample holds data when every
// grid sample its value comes from is not null. 1 south-west, 2 north-west,
// 4 north-east, 8 south-east.
int32_t dted_walk_corners(const dted_walk* walk);

// The walk over every disc: this disc, then, while the corner mask
// (dted_walk_corners after each disc) is not 15, the corner report and the
// next disc from iNextInput (file name "dmed"), whose FILE_SPEC replaces
// *root (the old one freed). The coverage of a later disc is read with
// `shift` (dted_coverage_shifted), and its level probed while the walk's is
// not known; a disc that cannot be read adds nothing. A cancelled or
// exhausted input ends the walk normally. Answers 1, or 0 when a disc's walk
// stopped. The current directory is then undefined.
int16_t dted_walk_discs(FILE_SPEC** root, const dted_bounds* coverage, int32_t shift,
                        dted_walk* walk);

// After a walk that found every corner (or in place of a walk that
// `none_read` says was not needed at all), in the console: when the "-cd"
// words still to come hold "END_OF_INPUT", the DTED discs end there and
// the word after it belongs to the next step (a land or sea fill). Takes
// the words up to and including "END_OF_INPUT" through iNextInput, each
// disc after the note "The DTED disc %s is not read: the corners of the
// area hold data without it"; without "END_OF_INPUT" and with `none_read`,
// the next word alone, the disc a walk would have read first and found
// every corner on, is taken after that note. The start-up directory is
// then current when a word was taken. Nothing happens without such words
// (the windowed program asks for each disc instead).
void dted_walk_skip_unused(bool none_read);

// ---------------------------------------------------------------------------
// Imports
// ---------------------------------------------------------------------------

// Front door of both dispatchers: nothing (answer 1) for a cancelled area;
// otherwise offers the area to the ini file, fills the static request from
// the record (WGS 84) and runs dted_import with the destroy flag 1.
int16_t dted_import_entry(aoi_params* area);

// The import main: asks for the disc ("dmed"), derives the output grid,
// checks it, runs the bilinear or fractal import and saves the raster.
// Answers 1 when the raster was saved, 0 otherwise (after a message, except
// when no disc was chosen; a cancelled question ends it with "DTED Import
// Cancelled"); on failure the start-up directory is current and the
// request holds no image.
int16_t dted_import(import_request* request, int16_t destroy);

// Result of the area imports when the user cancelled a question (the
// 'NO DATA' value, the fractal dimension): no failure, no message shown.
constexpr int16_t DTED_IMPORT_CANCELLED = 2;
// Result of the area imports when the output was refused before anything
// was read (too large for the memory, or for the output format): the
// refusal's message says all there is to say, and none follows it.
constexpr int16_t DTED_IMPORT_REFUSED = 3;

// The bilinear area import into a new image (request->image), with its own
// progress report. `coverage` is the first disc's (shifted). When
// iGetAddDbdbv answers non-zero, the samples the cells leave null or at 0
// (sea level) are then filled from DBDBV (dbdbv_sea_fill with
// iGetMinResolution, the set the next input; the request's first-file
// FILE_SPEC then names it); without that fill an area where no cell
// could be read fails. Answers 1; DTED_IMPORT_CANCELLED when the 'NO DATA'
// question was cancelled; DTED_IMPORT_REFUSED when the output was refused
// (after its message); 0 after a message or a cancel of the progress
// report, with the image freed and the report ended.
int16_t dted_area_import(const dted_bounds* coverage, import_request* request, double accuracy[4],
                         int32_t level);

// The fractal import: the cells sampled on a coarse grid at about the posts'
// spacing, filled in by midpoint displacement (fractal_infill; seed it with
// fractal_seed for a repeatable result) to the request's grid. Posts the
// coarse grid misses (voids, no cell) leave null every sample whose
// interpolation would use them. Answers as dted_area_import, and
// DTED_IMPORT_CANCELLED also when the fractal dimension was cancelled.
int16_t dted_fractal_import(const dted_bounds* coverage, import_request* request,
                            double accuracy[4], int32_t lat_interval, int32_t level);

// Header fields of a DTED raster: producer "KAVO", geographic, metres,
// coordinate code 7, WGS 84, the accuracies, 16-bit elevation data.
// Answers 0.
struct RASTER;
int32_t dted_raster_header(struct RASTER* raster, const double accuracy[4]);

// The save stage: the request's image as a RASTER with the request's
// extents (the outer posts; raster_outer_grid places the pixels about
// them), handed to iSaveRaster with the extension "dte". Answers 1 when saved; 0
// after a message, the image then still the request's.
int16_t dted_save_raster(import_request* request, const double accuracy[4], int16_t destroy);

// ---------------------------------------------------------------------------
// Listings
// ---------------------------------------------------------------------------

// The area list (mode 0) or the read-me text (mode 1) of the disc at `root`,
// or with the extents option one summary line "DTED <level> <path> <south>
// <north> <west> <east>". Answers 1 when listed; 0 after a message (a text
// that is there but cannot be looked at or opened is named with the
// system's reason).
int16_t dted_browse_text(FILE_SPEC root, int32_t mode);

// The UHL, DSI and ACC records of one cell as lines of at most 80
// characters. Answers 1 when listed; 0 after a message (as for the text).
int16_t dted_browse_cell(FILE_SPEC root, const char* lon_dir, const char* lat_name);
