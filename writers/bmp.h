// Windows bitmap writer (output format "BMP", extension "bmp").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

constexpr int32_t SZ_BMP_FILE_HEADER = 14;
constexpr int32_t SZ_BMP_INFO_HEADER = 40;

struct bmp_file_header {
  uint16_t type;  // "BM", 19778
  uint32_t size;  // whole file in bytes
  uint16_t reserved1;
  uint16_t reserved2;
  uint32_t offset;  // offset of the pixels
};

struct bmp_info_header {
  uint32_t size;  // 40
  int32_t width;
  int32_t height;  // positive: bottom row first
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;
  uint32_t image_size;
  int32_t x_resolution;
  int32_t y_resolution;
  uint32_t colors_used;
  uint32_t colors_important;
  const uint8_t* palette;  // 4-byte entries blue, green, red, 0
};

// Writes the 14-byte and 40-byte headers little-endian, then the palette:
// colors_used entries, or when that is 0, 2^bit_count entries for bit counts
// below 24 and none otherwise.
void bmp_header_write(const bmp_file_header* file_header, const bmp_info_header* info_header,
                      OUT_SINK* sink);

// Writes an indexed, grey (8-bit with palette) or RGB (24-bit) raster as a
// bitmap, bottom row first, each row padded to a multiple of 4 pixels. The
// raster must have passed writer_raster_ok.
void bmp_write(const RASTER* raster, OUT_SINK* sink);

// Writes the raster to the file named by spec: 0, ST_NOT_VALID (elevation
// data or a malformed raster; no file is created), ST_OPEN_FAILED or
// ST_WRITE_FAILED (partial file removed), each failure with its message.
int32_t raster_to_bmp(RASTER* raster, FILE_SPEC spec);
