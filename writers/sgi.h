// SGI image writer (output format "SGI RGB", extension "rgb").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

constexpr int32_t SZ_SGI_HEADER = 512;
// The header's sizes are unsigned 16-bit.
constexpr int32_t SGI_MAX_SIZE = 65535;

struct sgi_header {
  int16_t magic;              // 474
  int16_t storage;            // 0 verbatim
  int16_t bytes_per_channel;  // 1
  int16_t dimension;          // 3 colour, 2 grey
  uint16_t xsize;
  uint16_t ysize;
  uint16_t zsize;  // channels
  int32_t pixmin;
  int32_t pixmax;
  int32_t dummy;
  char image_name[80];
  int32_t colormap;
  int32_t dummy2;  // not written
  int16_t dummy3;  // not written
};

// Write a value big-endian to the sink; true when it was written.
bool sgi_put_short(OUT_SINK* sink, uint16_t value);
bool sgi_put_long(OUT_SINK* sink, uint32_t value);

// Writes the raster as an uncompressed SGI image: colour (RGB, or indexed
// with a colour palette) as three planes, grey (grey, or indexed with a grey
// palette) as one; each plane bottom row first. `name` goes into the header,
// cut to 79 characters. The raster must have passed writer_raster_ok and
// hold at most SGI_MAX_SIZE columns and rows.
void sgi_write(const RASTER* raster, const char* name, OUT_SINK* sink);

// Writes the raster to the file named by spec: 0, ST_NOT_VALID (elevation
// data, a malformed raster, or more than 65535 columns or rows; no file is
// created), ST_OPEN_FAILED or ST_WRITE_FAILED (partial file removed), each
// failure with its message shown.
int32_t raster_to_sgi(RASTER* raster, FILE_SPEC spec);
