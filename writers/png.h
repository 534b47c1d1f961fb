// PNG writer (output format 15, "PNG", extension "png").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

// Writes an 8-bit indexed (colour type 3, one PLTE entry per palette colour),
// 24-bit RGB (colour type 2) or 8-bit grey (colour type 0) RASTER as a PNG
// file, north row first. Answers 0 after a complete file; ST_NOT_VALID
// ("PNG output not valid for this type of data") for any other raster,
// before a file is made; ST_OPEN_FAILED when the file cannot be created;
// ST_NO_MEMORY when the library's structures cannot be made; ST_WRITE_FAILED
// after a library error or a failed write. Every message has been shown
// through iError; on failure no output file is left behind. The RASTER is
// not changed.
int32_t raster_to_png(RASTER* raster, FILE_SPEC spec);

// The PNG itself, into a sink (a file's stream or memory): the same checks
// and results, with ST_WRITE_FAILED ("Write Error") for a sink that refuses
// bytes; the sink is the caller's to finish.
int32_t png_write_sink(const RASTER* raster, OUT_SINK* sink);
