// 3D shapefile writer: an elevation RASTER as a terrain surface, one
// MultiPatch shape (type 31) of rows - 1 triangle strips in a .shp, its
// index (.shx) and a dBASE table (.dbf) with the four accuracy values.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/raster.h"
#include "writers/dbf.h"
#include "writers/shape3d_io.h"
#include "writers/writers.h"

// The table: four C fields of 80 bytes.
constexpr int SHAPE3D_DBF_FIELDS = 4;
constexpr int SHAPE3D_DBF_WIDTH = 80;
constexpr int SHAPE3D_DBF_HEADER = 161;  // 32 x 4 + 33
constexpr int SHAPE3D_DBF_RECORD = 321;  // 1 + 4 x 80

// raster_to_shape3d (writers.h) writes <name>.shp, <name>.shx and
// <name>.dbf (name = the file record's name up to its last '.') into the
// file record's directory, which becomes current. → 0; ST_NOT_VALID
// (nothing created) for a raster other than 16-bit elevation data of at
// least 2 x 2 samples, or too large for the format; ST_OPEN_FAILED when a
// file cannot be created; ST_WRITE_FAILED when a write fails. On failure no
// output file is left behind.

// The .shp, .shx and .dbf names for the chosen name `name` (no folder):
// its text up to its last '.' (all of it without one) followed by each
// extension; empty when that text is empty (".shp" names no stem).
std::vector<std::string> shape3d_file_names(const std::string& name);

// Writes the index entry's offset, the MultiPatch record, then the entry's
// content length. The raster must have passed the writer's checks.
void shape3d_multipatch_write(FILE* shp, FILE* shx, const RASTER* raster);

// The table header's values: version 3, today's date (dbf_today; all three
// bytes 0 when the date cannot be read), record count 1 and header length
// 32 x 4 + 33 = 161. → the dbf_today result (1 or DBF_BAD_DATE); the other
// values are set either way.
int shape3d_dbf_lengths(uint8_t* version, uint8_t* month, uint8_t* day, uint8_t* year,
                        uint32_t* record_count, uint16_t* header_length);

// Writes the table: header, descriptors and the one record, showing "Can't
// write DBF file header", "Can't write DBF file definitions" or "Can't write
// DBF file record" on failure. → 1, or 0 after a message.
int shape3d_dbf_write(FILE* dbf, const RASTER* raster);
