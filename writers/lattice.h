// ARC/INFO 5.0 lattice writer (output format "ARC/INFO 5.0 Lattice", "lat").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

constexpr int32_t SZ_LATTICE_HEADER = 100;

struct lattice_header {
  int32_t file_code;      // 9993
  int32_t version;        // 1000
  int32_t record_length;  // cols x 2: one row of floats in 16-bit words
  int32_t file_length;    // cols x rows x 2 + 50: the file in 16-bit words
  int32_t columns;
  int32_t rows;
  float west;
  float south;
  float cell_x;
  float cell_y;
  float min_value;
  float max_value;
};

// Clears the 100 bytes and encodes the twelve values: every field big-endian
// except the minimum and maximum (bytes 52..59), which are little-endian.
void lattice_header_pack(uint8_t* buffer, const lattice_header* header);
// Decodes the same values from the same places and byte orders.
lattice_header* lattice_header_unpack(const uint8_t* buffer, lattice_header* header);

// Writes the header and the samples as big-endian floats, north row first.
// The raster must be elevation data that passed writer_raster_ok.
void lattice_write(const RASTER* raster, OUT_SINK* sink);

// Writes the raster to the file named by spec: 0, ST_NOT_VALID (not
// elevation data, malformed, or too large for the 32-bit file length; no
// file is created), ST_OPEN_FAILED or ST_WRITE_FAILED (partial file
// removed), each failure with its message shown.
int32_t raster_to_lattice(RASTER* raster, FILE_SPEC spec);
