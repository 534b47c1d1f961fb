// Vista Pro DEM writer (output format "Vista Pro", extension "dem").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

constexpr int32_t SZ_VISTA_HEADER = 2048;
// Null height of the format: padding samples and stored nulls (-32767).
constexpr int16_t VISTA_NULL = -32768;

struct vista_header {
  char title[33];
  char name[33];
  char comment[66];
  int32_t numbers[7];
  uint8_t reserved[888];
  uint8_t colours[256][4];  // 0, red, green, blue
};

// Packs the record into a 2048-byte block: the three texts (32, 32 and 64
// bytes, NUL-padded), numbers[0..4] big-endian from byte 128, 16 zero bytes,
// numbers[5..6], the first 852 bytes of reserved, then the 256 colours from
// byte 1024. Every byte of the block is written.
void vista_header_pack(uint8_t* block, const vista_header* header);
// The reverse; the texts come back NUL-terminated.
void vista_header_unpack(const uint8_t* block, vista_header* header);

// Row width W and row count H of the file: the size rounded up to
// 256 x k + 2 (1..256 give 258, 257..512 give 514).
int32_t vista_padded(int32_t size);

// Writes header and rows (south row first, little-endian, padded with
// VISTA_NULL to W x H samples). `name` goes into the header, cut to 32
// characters. The raster must be elevation data that passed writer_raster_ok.
void vista_write(const RASTER* raster, const char* name, OUT_SINK* sink);

// Writes the raster to the file named by spec: 0, ST_NOT_VALID (not
// elevation data or malformed; no file is created), ST_OPEN_FAILED or
// ST_WRITE_FAILED (partial file removed), each failure with its message.
int32_t raster_to_vista(RASTER* raster, FILE_SPEC spec);
