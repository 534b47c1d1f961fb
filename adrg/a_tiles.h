// Tile reading of ADRG and ADRI image files.
//
// An image file holds square tiles of 128 x 128 pixels after a header that
// is never read here:
//
//   ADRG   offset 2048 + (n - 1) x 49152   tile n: red, green, blue planes
//                                           of 16384 bytes each
//   ADRI   offset  512 + (n - 1) x 16384   tile n: one grey plane
//
// A plane is 128 rows of 128 one-byte samples, row by row, the first row at
// the tile's top (northern) edge and the first sample of a row at its left
// (western) edge.  Tiles are numbered from 1; number 0 is a tile that is not
// stored and reads as black.  Offsets are computed in 64 bits.
//
// Result convention: int16_t 1 success, 0 failure (message shown where the
// failure was found).
#pragma once
#include <cstdint>

constexpr int32_t ARC_TILE_EDGE = 128;
constexpr int32_t ARC_TILE_PLANE = ARC_TILE_EDGE * ARC_TILE_EDGE;  // bytes of one plane
constexpr int64_t ADRG_TILE_START = 2048;
constexpr int64_t ADRG_TILE_BYTES = 3 * ARC_TILE_PLANE;
constexpr int64_t ADRI_TILE_START = 512;
constexpr int64_t ADRI_TILE_BYTES = ARC_TILE_PLANE;
static_assert(ADRG_TILE_BYTES == 49152, "an ADRG tile is three 16384-byte planes");

// Number of the tile at (col, row) of an image of tile_cols x tile_rows
// tiles: the tile index map's entry row x tile_cols + col when the image has
// a map (tim not null), else row x tile_cols + col + 1.  Answers 0 when the
// row or column lies outside the image or the map marks the tile absent.
int32_t get_tile_number(int32_t tile_cols, int32_t tile_rows, const int32_t* tim, int32_t col,
                        int32_t row);

// Reads ADRG tile `tile` of the open image file `fd` into the three planes
// (16384 bytes each).  Tile 0 zero-fills the planes without reading.
// Answers 1; 0 when the tile cannot be read: a plane that lies wholly beyond
// the end of the file shows "ERROR -- EOF found reading red band!" (green,
// blue), a read error "ERROR on read!"; a plane cut short by the end of the
// file, a negative tile number or a closed file fail without a message.
// Planes after the failing one are left unread.
int16_t get_tile(int fd, int32_t tile, uint8_t* red, uint8_t* green, uint8_t* blue);

// Reads `bytes` at the 64-bit `offset` of `fd` into `buffer`.  Answers 1
// when all were read; 0 after `eof_message` when the file ends before the
// first byte, without a message when it ends inside, after "ERROR on read!"
// on a read error.
int16_t arc_read_plane(int fd, int64_t offset, uint8_t* buffer, int32_t bytes,
                       const char* eof_message);
