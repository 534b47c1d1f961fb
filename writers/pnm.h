// PNM writer (output format "PNM", extension "pnm").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

// True when the PNM writer can write this raster: indexed (8-bit, or 4-bit
// with number type 1), RGB or grey, well formed.
bool pnm_raster_ok(const RASTER* raster);

// Writes "P6" (RGB, indexed through its palette) or "P5" (grey) with rows
// north first. The raster must have passed pnm_raster_ok.
void pnm_write(const RASTER* raster, OUT_SINK* sink);

// Writes the raster to the file named by spec: 0, ST_NOT_VALID (elevation
// data or a malformed raster; no file is created), ST_OPEN_FAILED or
// ST_WRITE_FAILED (partial file removed), each failure with its message.
int32_t raster_to_pnm(RASTER* raster, FILE_SPEC spec);
