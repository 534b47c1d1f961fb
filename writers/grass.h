// GRASS raster writer: a RASTER as a raster map of the GRASS database
// layout under base/location (base = the file record's directory,
// location = its name): cellhd/<map> (cell header), cell/<map> (cell
// values) and colr/<map> (colour table). An RGB raster gives three maps,
// <map>_red, <map>_grn and <map>_blu. The map name is the file record's
// type, offered to the cell-prefix setting.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files.h"
#include "core/raster.h"

// The cell header of one map.
struct grass_cell_head {
  int32_t format;      // bytes per cell - 1: 1 for elevation data, 0 otherwise
  int32_t compressed;  // 0: rows stored plain
  int32_t rows;
  int32_t cols;
  int32_t proj;  // 3 latitude-longitude, 1 UTM, 99 other, 0 unreferenced
  int32_t zone;
  double ew_res;  // pixel width
  double ns_res;  // pixel height
  double north;
  double south;
  double east;
  double west;
};

// Row modes of grass_put_data.
constexpr int GRASS_MODE_COMPRESSED = 2;  // run-length rows, row addresses kept
constexpr int GRASS_MODE_PLAIN = 3;       // rows written one after the other
constexpr int GRASS_MODE_FIXED = 4;       // fixed-length rows, each at its own offset

// Kinds of coordinate text.
constexpr int GRASS_NORTHING = 0;    // latitude with N or S
constexpr int GRASS_EASTING = 1;     // longitude with E or W
constexpr int GRASS_RESOLUTION = 2;  // an angle without letter

// The formats of the coordinate texts of a latitude-longitude cell header.
extern const char* const grass_coord_formats[3];  // "dd:mm:ss{N|S}", ...

// Writes the map(s). → 0; ST_NOT_VALID for a raster it cannot hold (nothing
// created); ST_OPEN_FAILED when the directory text, the map name or a file
// is unusable; ST_WRITE_FAILED when a write fails (the cell files of the map
// are then removed). Every failure is shown through iError.
int32_t raster_to_grass(RASTER* raster, FILE_SPEC spec);

// Writes <location_path>/cellhd/<map>. → 0, or -1 after "Unable to create
// header file for [%s]" with the map name.
int grass_cellhd_create(const char* location_path, const char* map, const grass_cell_head* head);

// Writes the header lines; with `with_format` also the format and compressed
// lines.
void grass_cellhd_write(FILE* fp, const grass_cell_head* head, int with_format);

// The text of a northing, easting or resolution for the cell header: with
// proj 3 a degree text ("45:30N", "0:15W", "0:00:30"), otherwise "%.8lf"
// without trailing zeros ("4250", "12.5").
std::string grass_format_coord(double value, int kind, int proj);

// Degrees, minutes, seconds and letter ('N', 'S', 'E', 'W', or '\0' for a
// resolution) of an angle in degrees.
void grass_split_angle(double value, int kind, int32_t* degrees, int32_t* minutes, double* seconds,
                       char* letter);

// Writes one row of `cols` values: grass_put_data with first column 0 and
// count cols. → 1, or -1 when writing failed.
int grass_put_row(FILE* fp, const int32_t* values, int32_t row, int mode, int32_t rows,
                  int32_t cols, int32_t width, int64_t* row_addresses);

// Writes `count` values of a row from `first_col`, each as its magnitude
// big-endian in *width bytes with the top bit of the first byte set for a
// negative value (mode 2: one byte n, then runs of a count byte and an
// n-byte value, or the plain n-byte values when the runs would not be
// shorter; *width grows to n). → 1 written, 0 nothing to do (row outside
// 0..rows - 1 or count below 1), -1 after a message on failure.
int grass_put_data(FILE* fp, const int32_t* values, int32_t row, int32_t first_col, int32_t count,
                   int mode, int32_t rows, int32_t cols, int32_t* width, int64_t* row_addresses);
