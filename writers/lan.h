// ERDAS 7.4 LAN writer and reader (output format "ERDAS LAN", extension "lan").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

constexpr int32_t SZ_LAN_HEADER = 128;
constexpr int32_t SZ_LAN_BLOCK = 128;

// Map types written in the header, as GDAL and ERDAS read them.
constexpr int16_t LAN_MAP_GEOGRAPHIC = 0;
constexpr int16_t LAN_MAP_UTM = 1;
// Map type of geographic files from earlier releases, read as geographic.
constexpr int16_t LAN_MAP_OLD_GEOGRAPHIC = 100;
// Any other projection: a code that readers take as unknown.  A raster on
// no map grid (raster_has_map_grid false) gets it with the map position and
// cell sizes left 0.
constexpr int16_t LAN_MAP_OTHER = 99;

// The header in memory.
struct lan_header {
  char magic[8];      // "HEAD74" (or "HEADER"), NUL-terminated
  int16_t pack_type;  // 0 8-bit, 1 4-bit, 2 16-bit samples
  int16_t band_count;
  int32_t columns;
  int32_t lines;
  int32_t start_x;
  int32_t start_y;
  int16_t map_type;  // LAN_MAP_*
  int16_t class_count;
  int16_t area_unit;
  float pixel_area;
  float map_x;  // map x of the centre of the first pixel
  float map_y;  // map y of the centre of the first pixel
  float cell_x;
  float cell_y;
};

// Clears the 128 bytes, writes "HEAD74" and the fields little-endian.
void lan_header_pack(uint8_t* buffer, const lan_header* header);
// Reads the fields back; the five floats are big-endian unless the mark is
// "HEAD74".
void lan_header_unpack(const uint8_t* buffer, lan_header* header);
// Block 0 of a colour file: bytes 96..127 into text (33 bytes, terminated);
// block k >= 1: its 128 bytes into table (768 bytes) at (k - 1) x 128.
// Indexes above 6 are ignored.
void lan_block_copy(const uint8_t* block, char* text, uint8_t* table, int32_t index);

// Writes the raster as a LAN file to the sink (header, then for each line
// from north to south each band in turn). The raster must have passed
// writer_raster_ok.
void lan_write(const RASTER* raster, OUT_SINK* sink);

// Writes the raster to the file named by spec: 0, ST_NOT_VALID (malformed
// raster, no file created), ST_OPEN_FAILED or ST_WRITE_FAILED (partial file
// removed), each failure with its message shown.
int32_t raster_to_lan(RASTER* raster, FILE_SPEC spec);

// Reads the LAN file named by spec (and, for a single 8-bit band, its colour
// file of the same name with extension "rnb") into the raster given, whose
// data matrix (if any) is replaced. Answers 0; ST_OPEN_FAILED when a file cannot
// be opened, ST_BAD_DATA for a header the reader cannot use (a bad mark or
// size, 2 bands, 16-bit multi-band), ST_NOT_VALID for 4-bit files,
// ST_READ_FAILED for a short file, ST_NO_MEMORY. On failure the raster holds
// no data matrix; the message has been shown.
int32_t lan_to_raster(RASTER* raster, FILE_SPEC spec);
