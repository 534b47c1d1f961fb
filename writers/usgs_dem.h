// USGS DEM writer (output format "DEM", extension "dem").
#pragma once

#include <cstdint>
#include <string>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

// Logical record block of the format.
constexpr int32_t SZ_DEM_BLOCK = 1024;

// Writes value in the D form: %E with a two-digit exponent whose letter is
// D, right-aligned with blanks in `width` characters (24.15: zero is three
// blanks and 0.000000000000000D+00). `buffer` holds at least 64 bytes.
void dem_put_real(OUT_SINK* sink, char* buffer, double value, int32_t width, int32_t precision);
// The same in the E form (12.6: 3.0 is 3.000000E+00).
void dem_put_real_e(OUT_SINK* sink, char* buffer, double value, int32_t width, int32_t precision);

// Writes record A and one record B per column, coordinates in arc-seconds.
// `name` is the output file's name for record A. Corners and profile starts
// are the outermost sample centres, half a pixel inside the grid's outer
// edges (raster_outer_grid). The raster must have passed dem_raster_ok.
void dem_write(const RASTER* raster, const char* name, OUT_SINK* sink);

// True for geographic (projection 0, on a map grid) elevation data with
// positive pixel sizes. UTM grids are refused: readers expect their posts on multiples of
// the spacing, which an arbitrary raster does not meet.
bool dem_raster_ok(const RASTER* raster);

// The name of the DEM file written for the chosen name `name` (no folder):
// its last extension replaced by "dem", or ".dem" appended ("out" and
// "out.txt" give "out.dem").
std::string dem_file_name(const char* name);

// Names the file dem_file_name of spec's name, creates it in spec's directory and writes the
// raster: 0, ST_NOT_VALID (see dem_raster_ok; no file is created), ST_OPEN_FAILED or
// ST_WRITE_FAILED (an earlier file of the name kept), each failure with its message.
int32_t raster_to_dem(RASTER* raster, FILE_SPEC spec);
