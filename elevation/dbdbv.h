// DBDBV: the bathymetric database of variable resolution. For every 1 x 1
// degree cell it may hold grids at 5.0, 2.0, 1.0 and 0.5 minutes, in a set
// of four files in one directory (the directory of the file "bath" that
// iNextInput answers).
//
// descrip: one record per resolution, at most DBDBV_MAX_RESOLUTIONS
//   offset  width  type    field
//      0      4    int32   resolution key: minutes x 10000 (50000 = 5.0')
//      4    132    text    data file name (not used: every grid is in data0)
//    136      2    int16   scale: a sample divided by it is a depth (m)
//    138      2            not interpreted
// master: one block per resolution of 181 x 360 int32 entries; entry
//   (lat + 90) x 360 + lon is the cell whose south-west corner is (lat,
//   lon), lat -90..90, lon 0..359 east: the offset of its record in index,
//   or -1 when the set has no grid for it at the block's resolution.
// index: packed records
//      0      4    int32   resolution key
//      4      2    uint16  cell number (not used)
//      6      4    int32   offset of the cell's samples in data0
//     10      1    uint8   descriptor record (0-based) of the resolution
//   The file's first word is the byte-order mark: 50000 (the first record's
//   key) in the set's byte order.
// data0: a cell at r minutes holds n x n int16 samples, n = 60 / r (12, 30,
//   60, 120), rows from the south, each from the west; 32767 marks a
//   missing sample. Sample (i, j) lies at (lat + i r / 60, lon + j r / 60):
//   samples are points, and a cell's north and east edge lines are its
//   neighbours' first row and column.
//
// Every number of the set is in the byte order of the index's mark; the
// descriptor keys are checked to read as resolutions in that order, and each
// index record's key against the resolution asked for.
//
// Results: readers and imports answer int16_t 1 for success and 0 for
// failure or a cancel (after a message, except where said).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/files.h"
#include "core/request.h"
#include "elevation/output_grid.h"

constexpr size_t SZ_DBDBV_DESCRIP = 140;
constexpr size_t SZ_DBDBV_DATA_NAME = 132;
static_assert(4 + SZ_DBDBV_DATA_NAME + 2 + 2 == SZ_DBDBV_DESCRIP, "descriptor record fields");
constexpr size_t SZ_DBDBV_INDEX = 11;
static_assert(4 + 2 + 4 + 1 == SZ_DBDBV_INDEX, "index record fields");
constexpr int32_t DBDBV_MASTER_ROWS = 181, DBDBV_MASTER_COLUMNS = 360;
constexpr int64_t SZ_DBDBV_MASTER_BLOCK = int64_t{DBDBV_MASTER_ROWS} * DBDBV_MASTER_COLUMNS * 4;
static_assert(SZ_DBDBV_MASTER_BLOCK == 260640, "a master block is 181 x 360 int32");
constexpr int32_t DBDBV_MAX_RESOLUTIONS = 4;
constexpr int32_t DBDBV_MARK = 50000;
constexpr int16_t DBDBV_MISSING_SAMPLE = 32767;
// The data path ("<directory>/data0") holds at most this many characters.
constexpr size_t DBDBV_MAX_DATA_PATH = 131;

// The resolutions an import walks, coarsest first (minutes); count [k + 1]
// of an import's counts is for resolution k, count [5] the total.
constexpr double DBDBV_RESOLUTIONS[DBDBV_MAX_RESOLUTIONS] = {5.0, 2.0, 1.0, 0.5};
constexpr int32_t DBDBV_COUNTS = 6;

// An open set: its files, and what opening it read and checked.
struct dbdbv_set {
  FILE* descrip;
  char data_path[DBDBV_MAX_DATA_PATH + 1];
  FILE* data[DBDBV_MAX_RESOLUTIONS];  // only data[0] ("data0") is used
  FILE* index;
  FILE* master;
  int16_t swap;                         // 1: the set is big-endian
  int32_t resolutions;                  // descriptor records
  int32_t keys[DBDBV_MAX_RESOLUTIONS];  // their resolution keys
  int16_t scales[DBDBV_MAX_RESOLUTIONS];
  int32_t blocks[DBDBV_MAX_RESOLUTIONS];  // master block of each; -2 not yet looked up, -1 none
  int64_t index_size, master_size;
};

// Opens the set in `dir`: "index", "master" and "descrip" ("Unable to open
// %s!\n" for each that does not open, with ": " and the system's reason
// after the "!" when one is there that cannot be looked at or opened),
// checks the index's byte-order mark
// and reads the descriptor records. Answers the set, or NULL after a
// message when a file does not open, the mark or a descriptor key is not
// one of a set, there are no or more than four descriptor records, the
// master file holds fewer blocks than there are records, or the data path
// is too long. "data0" is opened on first use.
dbdbv_set* dbdbv_open(const DIRECTORY* dir);

// Closes every file of the set and frees it; NULL is accepted.
void dbdbv_close(dbdbv_set* set);

// The byte-order flag (1 = big-endian) and the resolutions (minutes) of the
// descriptor records in file order, into room for DBDBV_MAX_RESOLUTIONS.
// Answers 1.
int16_t dbdbv_read_resolutions(const dbdbv_set* set, int16_t* swap, double* resolutions,
                               int32_t* count);

// Reads the cell whose south-west corner is (lat, lon) (whole degrees; a
// longitude is taken modulo 360 and *lon becomes its value in 0..359) at
// `resolution` minutes. With a grid: *found 1 and *samples (the previous
// array freed) n x n depths in metres, row 0 the southern row, NaN where a
// sample is missing. Without (a resolution the set does not list, a cell
// off the globe or marked -1): *found 0, *samples untouched. Answers 1; 0
// after a message when the files cannot be read where they point, a record
// holds another resolution, the scale is 0 or data0 does not open ("can't
// open file %s", with the system's reason when the file is there; *found
// then 0).
int16_t dbdbv_get_cell(dbdbv_set* set, double lat, double* lon, double resolution, double** samples,
                       int32_t* found);

// Frees a sample array of dbdbv_get_cell; NULL is accepted.
void dbdbv_free_cache(double* samples);

// The depth (metres, positive down) of the set at (lat, lon) by bicubic
// splines, a point sampler beside the imports: from the finest resolution
// of the set whose cell holding the point has no missing sample, that
// cell's samples extended by the first row of its northern neighbour and
// the first column of its eastern one where the set holds them whole at
// that resolution (the north-east neighbour's first sample closing the
// corner; no row beyond 90 N), a natural cubic spline along each row at
// the point's longitude, then one along the column of those values at its
// latitude (past the last sample without a neighbour the last piece
// carries on). A point on a sample answers that sample. A depth below -5
// (land higher than 5 m) answers -10. Answers 1 with *depth; 0 when no
// resolution holds a complete cell there (no message) or the set cannot be
// read (after its message), *depth untouched.
int16_t dbdbv_spline_depth(dbdbv_set* set, double lat, double lon, double* depth);

// The value of a grid of doubles (columns x rows, row 0 first) at (x, y) in
// sample units. Mode 0 takes the nearest sample; any other interpolates
// bilinearly between the four samples around the point (a point on the
// last column or row uses the square before it). NaN where a NaN sample
// takes part with a weight other than 0, or the point lies outside.
double inter_dbdbv(double x, double y, const double* grid, int32_t columns, int32_t rows,
                   int32_t mode);

// The output grid the cells are sampled into (image, cols, rows, south,
// west, dx, dy, value_min, value_max), and what the sampling counts.
struct dbdbv_target : elev_grid {
  int16_t empty;  // the value of a sample not yet written
  // Sea fill of a DTED image: samples at 0 (sea level) are taken too, each
  // once (taken[] marks the ones written); only samples that held `empty`
  // add to *filled.
  uint8_t* taken;
  int64_t* filled;
  const char* title;
  int64_t counts[DBDBV_COUNTS];  // [k + 1] by resolution, [5] in all
};

// Samples the cell with south-west corner (lat, lon) at resolution index k
// into the target: every output sample whose position lies in the cell's
// degree square (its edge lines included) and that is still to be written
// gets the bilinear value between the cell's samples and, past its last
// sample line, its east, north and north-east neighbours' first ones, as an
// elevation (negated depth, rounded half away from zero). `lon` is in the
// target's frame of longitudes (it may lie beyond 180). A sample whose
// square has a missing sample with a weight stays as it was. Answers 1; 0
// when the user cancelled or a file could not be read (after a message).
int16_t dbdbv_extract_cell(dbdbv_set* set, int32_t lat, int32_t lon, int32_t k,
                           dbdbv_target* target);

// Walks the target's area (edges in degrees) in 1-degree cells from
// resolution index k0 down to 0 (5.0'), stopping once `stop_when_full` and
// every sample is filled. Answers 1, or 0 as dbdbv_extract_cell.
int16_t dbdbv_walk(dbdbv_set* set, double south, double north, double west, double east, int32_t k0,
                   bool stop_when_full, dbdbv_target* target);

// Front door of both dispatchers: nothing (answer 1) for a cancelled area;
// otherwise offers the area to the ini file, fills the static request from
// the record (WGS 84) and runs dbdbv_import with the destroy flag 1.
int16_t dbdbv_import_entry(aoi_params* area);

// The import main: asks for the set ("bath"), the minimum resolution
// (iGetMinResolution), derives the output grid of posts resolution / zoom
// apart, runs the area import and saves the raster. Answers 1 when the
// raster was saved; 0 otherwise, the start-up directory then current.
int16_t dbdbv_import(import_request* request, int16_t destroy);

// Samples the request's area from the set, finest allowed resolution
// first, notes the counts per resolution, then runs the land fills.
// Answers 1; 0 after a failure or a cancel.
int16_t dbdbv_area_import(import_request* request, double resolution);

// Header fields of a DBDBV raster: producer "NAVY", geographic, metres,
// coordinate code 7, WGS 84, accuracies 1/720, 16-bit data. Answers 0.
struct RASTER;
int32_t dbdbv_raster_header(struct RASTER* raster);

// The save stage (extension "dbv"), as dbdb5_save_raster.
int16_t dbdbv_save_raster(import_request* request, int16_t destroy);

// Sea fill of a DTED import: asks for the set ("bath", the next "-cd" word
// in the console; its FILE_SPEC replaces the request's), and replaces
// the image's samples that hold `empty` (no DTED data) or 0 (sea level)
// with the finest DBDBV value that covers them, each sample once; the
// samples that held `empty` count in *filled. Every resolution from
// `resolution` to 5.0' visits every cell; the counts are noted. Answers 1;
// 0 when no set was chosen or it does not open, the resolution is not one
// of the table, or the user cancelled.
int16_t dbdbv_sea_fill(import_request* request, double resolution, int16_t empty, int64_t* filled);
