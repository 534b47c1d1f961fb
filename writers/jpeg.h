// JPEG writer (output format 18, "JPEG", extension "jpg").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

// Writes a baseline JPEG with the quality of iGetJpegQuality, north row
// first: three RGB components for RGB rasters and indexed rasters with a
// coloured palette, one grey component for grey rasters and indexed rasters
// whose palette entries 0..9 are all grey. Elevation data (COLOR_DATA,
// 16-bit) is first rendered into an 8-bit indexed raster with the raster's
// own LUT or the built-in one, the default palette and hill shading
// (scale 5.0 for the product extension "dte", 25.0 otherwise; "dte" also
// stretches the built-in LUT to the data's range, "dbd" and "dbv" keep it as
// built), and written grey when the palette usage setting is 2.
// Answers 0 after a complete file; ST_NOT_VALID for a raster it cannot hold
// (before a file is made); ST_OPEN_FAILED when the file cannot be created;
// ST_NO_MEMORY; ST_CANCELLED when the rendering was stopped; ST_WRITE_FAILED
// after a library error. Every message has been shown through iError; on
// failure no output file is left. The RASTER is left as it was given (no LUT
// is attached to it).
int32_t raster_to_jpeg(RASTER* raster, FILE_SPEC spec, const char* product_ext);

// The JPEG itself, into a sink (a file's stream or memory): the same checks,
// rendering and results; the sink is the caller's to finish.
int32_t jpeg_write_sink(RASTER* raster, const char* product_ext, OUT_SINK* sink);
