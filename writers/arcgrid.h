// ARC/INFO ASCII grid and float grid writer (output formats "ARC/INFO ASCII
// Grid" and "ARC/INFO Float Grid", extension "fil").
#pragma once

#include <cstdint>
#include <string>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

// Longest line of the ASCII grid body, blanks included.
constexpr int32_t ARCGRID_LINE = 80;

// Writes header lines 1 to 7 (and "byteorder" when `float_grid`) to `header`
// and the samples, north row first, as text to the same sink (ASCII grid) or
// as host-order floats to `data` (float grid). The lower-left corner is the
// grid's outer south-west corner (raster_outer_grid), so that readers place
// the grid where the other georeferenced outputs put it. The raster must be
// elevation data that passed writer_raster_ok.
void arcgrid_write(const RASTER* raster, OUT_SINK* header, OUT_SINK* data, int32_t float_grid);

// The float grid's header and data file names for the chosen name `name`
// (no folder): its last extension replaced by "hdr" and by "fil", or those
// appended ("grid" and "grid.fil" give "grid.hdr" and "grid.fil").
void arcgrid_float_names(const char* name, std::string* header, std::string* data);

// Writes the raster into spec's directory: flag 0 an ASCII grid under the
// name as given, flag 1 a header "<base>.hdr" and samples "<base>.fil".
// Answers 0, ST_NOT_VALID (not elevation data, or malformed; nothing is
// created), ST_OPEN_FAILED (nothing left behind) or ST_WRITE_FAILED (the
// files are removed), each failure with its message shown.
int32_t raster_to_arcgrid(RASTER* raster, FILE_SPEC spec, int32_t float_grid);
