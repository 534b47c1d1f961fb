// Byte-level pieces of the ESRI shapefile main (.shp) and index (.shx)
// files, shared by the 3D shapefile writer and the frame-coverage export.
//
// File header, 100 bytes, the same in .shp and .shx:
//   0-3    int32 BE  file code 9994
//   4-23   int32 BE  five zeros
//   24-27  int32 BE  file length in 16-bit words, the header included
//   28-31  int32 LE  version 1000
//   32-35  int32 LE  shape type (5 polygon, 31 MultiPatch)
//   36-67  4 x float64 LE  bounding box: x min, y min, x max, y max
//   68-83  2 x float64 LE  z range (zero when the shapes carry no z)
//   84-99  2 x float64 LE  m range (zero)
// Index entry, 8 bytes: record offset and content length in 16-bit words,
// both int32 BE.
//
// The put functions do not report: stdio keeps the first error, and the
// writers test ferror() and the close before they call a file complete.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int SZ_SHAPE_HEADER = 100;
constexpr int32_t SHAPE_FILE_CODE = 9994;
constexpr int32_t SHAPE_VERSION = 1000;
constexpr int32_t SHAPE_POLYGON = 5;
constexpr int32_t SHAPE_MULTIPATCH = 31;
constexpr long SHAPE_BOX_OFFSET = 36;     // bounding box in the file header
constexpr long SHAPE_LENGTH_OFFSET = 24;  // file length in the file header

// Writes one int32 big-endian (big_endian non-zero) or little-endian.
void shape3d_put_int32(FILE* fp, int32_t value, int big_endian);
// Writes one float64 little-endian.
void shape3d_put_double(FILE* fp, double value);

// Writes the 100-byte file header with file length 0. `box` is x min,
// y min, x max, y max; `zrange` is z min, z max, or null for zeros.
void shape3d_header_write(FILE* fp, int32_t shape_type, const double box[4],
                          const double zrange[2]);

// Stores the file length (end position / 2, in words) at byte 24; leaves the
// stream at its end. → 1, or 0 when a seek failed or the file outgrows the
// 32-bit word count.
int shape3d_patch_length(FILE* fp);
