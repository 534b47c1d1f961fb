// Sun raster writer (output format "Sun Raster", extension "srs").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

// Size of the Sun raster header and of its 8-bit colour map.
constexpr int32_t SZ_SUN_HEADER = 32;
constexpr int32_t SZ_SUN_COLORMAP = 768;

// Stores the eight header values big-endian, in this order, at buffer[0..31].
void sun_header_pack(uint8_t* buffer, int32_t magic, int32_t width, int32_t height, int32_t depth,
                     int32_t length, int32_t type, int32_t map_type, int32_t map_length);

// Writes an indexed, grey or RGB raster as a Sun raster to the sink: header,
// 768-byte colour map for 8-bit output, rows north first padded with 255 to a
// width that is a multiple of 4. The raster must have passed writer_raster_ok.
void sun_write(const RASTER* raster, OUT_SINK* sink);

// Writes the raster to the file named by spec. Answers 0; ST_NOT_VALID for
// elevation data or a malformed raster (no file is created); ST_OPEN_FAILED
// when the file cannot be created; ST_WRITE_FAILED when a write fails (the
// partial file is removed). Each failure has shown its message.
int32_t raster_to_sun(RASTER* raster, FILE_SPEC spec);
