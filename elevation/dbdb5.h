// DBDB5: the bathymetric grid at 5-minute spacing, delivered as text cells
// of 5 x 5 degrees under one root directory, and its import.
//
// Tree, relative to the root (the directory of the file "bath" that
// iNextInput answers):
//   e010/n45.db5   the cell from 45 N to 50 N and 10 E to 15 E: a directory
//                  per 5-degree longitude band ("e" or "w" and three digits
//                  of its west edge), a file per cell ("n" or "s" and two
//                  digits of its south edge, ".db5"; ";1" appended when the
//                  root file's name carries one)
// Every name is also found in any letter case and with a ";1" suffix.
//
// Cell file (text):
//   offset  width  field
//      0     80    header record: seven integers separated by blanks:
//                  south, west, north, east edge (whole degrees), sample
//                  spacing (minutes), samples per row (columns), rows
//     80     8 n   the columns x rows samples, each a decimal depth in
//                  metres (positive down) in a field of 8 characters, 10
//                  fields to an 80-character record, the last record
//                  padded; rows from the south, each from west to east
// Sample (r, c) lies at (south + r x spacing / 60, west + c x spacing / 60):
// samples are points. In memory a sample is the negated depth truncated
// towards zero (an elevation, negative below sea level); DBDB5_MISSING
// there marks a sample without a depth (the file's -10.0), a value no depth
// gives, so that a real elevation of 10 (a field of -10.4) stays real.
//
// Results: readers and imports answer int16_t 1 for success and 0 for
// failure or a cancel; dbdb5_grid_cell also answers DBDB5_CELL_DAMAGED for
// a cell it could not use (after its message).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/files.h"
#include "core/request.h"

// ---------------------------------------------------------------------------
// Cell file layout
// ---------------------------------------------------------------------------

constexpr size_t SZ_DBDB5_RECORD = 80;  // header and sample records
constexpr size_t SZ_DBDB5_FIELD = 8;    // one sample
constexpr size_t DBDB5_FIELDS_PER_RECORD = 10;
static_assert(SZ_DBDB5_FIELD * DBDB5_FIELDS_PER_RECORD == SZ_DBDB5_RECORD,
              "ten sample fields fill a record");
constexpr int32_t DBDB5_HEADER_NUMBERS = 7;

// More samples than any cell holds (a cell of 5 degrees at 5 minutes holds
// 61 x 61): a header that counts more is refused.
constexpr int64_t DBDB5_MAX_SAMPLES = int64_t{1} << 22;

// A cell sample in memory that holds no depth.
constexpr int16_t DBDB5_MISSING = INT16_MIN;
// The file's number for a sample without a depth.
constexpr double DBDB5_FILE_MISSING = -10.0;

// Cells are 5 degrees square; a cell list entry ("e010/n45.db5;1 ") takes
// at most this many characters for any cell of the globe.
constexpr int32_t DBDB5_CELL_DEGREES = 5;
constexpr size_t SZ_DBDB5_CELL_ENTRY = 16;

// Result of dbdb5_grid_cell besides 1 (done) and 0 (cancelled).
constexpr int16_t DBDB5_CELL_DAMAGED = -1;

// The header record's numbers. Longitudes are reduced into the globe: a
// west edge of 180 or more, or an east edge above 180, is taken 360 lower.
struct dbdb5_header {
  int32_t spacing;  // minutes between samples
  int32_t south;    // degrees
  int32_t north;
  int32_t west;
  int32_t east;
  int32_t columns;  // samples per row
  int32_t rows;     // rows of samples
};

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

// The south-west corner (degrees) of the cell holding coordinate x: a
// coordinate on a multiple of 5 belongs to the cell on its side towards 0,
// and 0 to the cell above it (5 gives 0, -5 gives -5, 0 gives 0).
int32_t dbdb5_cell_origin(double x);

// The number of cells covering the area (degrees); 0 for an area whose west
// edge lies east of its east edge or whose south edge lies north of its
// north edge, and for an area of no finite extent.
int32_t dbdb5_cell_count(double south, double north, double west, double east);

// Writes the entries of the cells covering the area into `out` (capacity
// bytes): latitudes from the south in the outer loop, longitudes from the
// west inside; each entry is the band directory, "/", the file name and
// `suffix`, then one blank. Longitude bands beyond the 180-degree meridian
// are named on the other side. Answers 1; 0 (out empty) when the list does
// not fit, which SZ_DBDB5_CELL_ENTRY x dbdb5_cell_count bytes always do.
int16_t dbdb5_cell_names(double south, double north, double west, double east, const char* suffix,
                         char* out, size_t capacity);

// Changes into the root directory, then into the entry's band directory
// (its first four characters; "Error changing directories." / "Error
// changing directories. %s" through iError when a change fails, and the
// open is still tried), and opens the file named after the entry's fifth
// character for binary reading. Answers the stream; NULL without a message
// when the file is missing, after '"PATH" is not a regular file.' when it
// is no regular file (elev_open_input).
FILE* dbdb5_open_cell(const DIRECTORY* root, const char* entry);

// Reads and checks the header record of an open cell and measures the
// file. Answers 1 with *header filled and *rows_held the rows of samples
// the file holds in full (at most header->rows); 0 with `reason` (capacity
// bytes) naming what failed, the outputs untouched. No message is shown.
int16_t dbdb5_read_header(FILE* cell, dbdb5_header* header, int32_t* rows_held, char* reason,
                          size_t capacity);

// Reads the first `rows` rows of samples (columns per row) into `samples`
// (row 0 the southern row). A field of -10.0, one that holds no number, a
// number outside the 16-bit range or one that is not finite becomes
// DBDB5_MISSING. Answers
// 1; 0 when the file cannot be read that far (samples then undefined).
int16_t dbdb5_read_cell(FILE* cell, int32_t columns, int32_t rows, int16_t* samples);

// Sets the first n samples of `samples` to 10, the value of a sample
// without data in a saved bathymetric raster (none when n is 0 or less).
void dbdb5_fill_empty(int16_t* samples, int32_t n);

// Resamples one cell bilinearly into the output grid.
//
// The grid: cols x rows samples, row-major, row 0 at the south; sample
// (i, j) lies at (grid_south + i x dy, grid_west + j x dx). Only samples
// within the window (the part of the cell inside the request, degrees) and
// within the cell's samples are considered (the cell's edge lines
// included), and of them only those that hold BATHY_EMPTY (elevation/
// landfill.h): a sample written before, by this cell or another, is never
// changed. A sample whose interpolation would use a missing cell sample
// stays empty. Written values are rounded half away from zero.
//
// *value_min and *value_max are widened by every value written; *filled
// counts the samples written (shared by every cell and fill of an import),
// and each time it reaches a multiple of 5 x cols, "%ld Percent Complete"
// of cols x rows goes to iStatusUpdate under `title`.
//
// The stream is read from its start and stays open. Answers 1 when the cell
// was read; 0 when the user cancelled (no message) or memory ran out
// ("Insufficient Memory for dbdb5 data"); DBDB5_CELL_DAMAGED when the
// header fails its checks or the file cannot be read (message through
// iError naming `cell_name`). A file cut short is read as far as it holds
// whole rows, after a message.
int16_t dbdb5_grid_cell(FILE* cell, double window_south, double window_north, double window_west,
                        double window_east, double grid_south, double grid_west, double dy,
                        double dx, double* value_min, double* value_max, int32_t cols, int32_t rows,
                        int64_t* filled, const char* title, int16_t* image, const char* cell_name);

// The value of a cell's samples at (x, y), in sample units (x along a row
// from the western column, y from the southern row). Mode 0 takes the
// nearest sample; any other mode interpolates bilinearly between the four
// samples around the point (the last column and row included: a point on
// them uses the square below or west of it). The square's coefficients are
// cached in (*ix, *iy) and coef[4] between calls ((-1, -1) caches nothing).
// Answers NaN where a missing sample takes part with a weight other than
// 0, and NaN after "inter_short x1,y1 %ld %ld\n" (iError) for a point
// outside the samples.
double inter_short(double x, double y, const int16_t* samples, int32_t* ix, int32_t* iy,
                   double coef[4], int32_t columns, int32_t rows, int32_t mode);

// ---------------------------------------------------------------------------
// Import
// ---------------------------------------------------------------------------

// Front door of both dispatchers: nothing (answer 1) for a cancelled area;
// otherwise offers the area to the ini file, fills the static request from
// the record (WGS 84) and runs dbdb5_import with the destroy flag 1.
int16_t dbdb5_import_entry(aoi_params* area);

// The import main: asks for the root ("bath"), derives the output grid of
// posts 5 minutes / zoom apart, checks and allocates it, runs the area
// import and saves the raster. Answers 1 when the raster was saved; 0
// otherwise (after a message, except when no root was chosen), the
// start-up directory then current.
int16_t dbdb5_import(import_request* request, int16_t destroy);

// Grids every cell of the request's area into request->image (all
// BATHY_EMPTY on entry) under its own progress report, then runs the DTED
// and ETOPO5 land fills for the samples still empty. Answers 1; 0 after a
// cancel or a failed fill (the report then ended).
int16_t dbdb5_area_import(import_request* request);

// Whether every cell of the request's area is there: opens each cell of its
// list (dbdb5_cell_names under the first-file FILE_SPEC's directory, ";1"
// names when that file's name carries a version), reads its header and
// closes it. Answers 1 at the first cell that does not open or whose header
// cannot be read; -1 when every cell opens; 0 when the request names no
// directory or the list cannot be built (after a message). No other
// message is shown; the current directory is then a band directory.
int16_t dbdb5_check_cells(const import_request* request);

// Header fields of a DBDB5 raster: producer "KAVO", geographic, metres,
// coordinate code 7, WGS 84, accuracies 1/720, 16-bit elevation data.
// Answers 0.
struct RASTER;
int32_t dbdb5_raster_header(struct RASTER* raster);

// The save stage: the request's image as a RASTER whose grid is declared by
// its outer corners (each sample the centre of its pixel), handed to
// iSaveRaster with the extension "dbd". With `destroy` the raster and the
// image are then freed. Answers 1 when saved; 0 after a message, the image
// then still the request's.
int16_t dbdb5_save_raster(import_request* request, int16_t destroy);
