// Test-side CAC disc writer, written from the disc layout alone and
// independent of the readers in rpf/: identification and coverage files,
// palettes and vector-quantised segment files whose pixels come from a
// formula, so that the colour an import must give at any latitude and
// longitude can be computed here (expected_index) without the reader.
//
// Disc layout written (upper-case names, as CD-ROMs show them):
//   ID/CD_ID.DAT, ID/CD_COVRG.DAT, MAP<d>/<PA>/PALETTE.DAT,
//   MAP<d>/<PA>/R0nnnnn/dddddddd.ddz (R1nnnnn for rows south of row 0).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cacw {

// A rectangle in degrees.
struct Box {
  double south = 0, north = 0, west = 0, east = 0;
};

struct ProductArea {
  std::string name;  // 8 characters on disc (shorter names are padded with NULs)
  Box bounds;        // stored in units of 180 / 2^31 degrees
  int zone = 2;      // 0 to 4
  int salt = 0;      // variant of the pixel formula for this PA's segments
  // The segments written: every segment that holds a point of this box
  // (bounds when unset); no segments when `segments` is false.
  bool segments = true;
  bool coverage_set = false;
  Box coverage;
};

struct Disc {
  std::string cd_id = "CD-1995-A-MAP3-00007";  // 20 characters
  std::vector<ProductArea> pas;
  bool write_zone_bytes = true;  // the zone bytes after the PA records
};

// Writes the disc below `root` (made when missing). False with *error set on
// failure.
bool write_disc(const std::string& root, const Disc& disc, std::string* error);

// The bytes of ID/CD_COVRG.DAT for the disc (for tests that damage them).
std::vector<uint8_t> coverage_bytes(const Disc& disc);

// Scale digit of a disc identifier (byte 13).
int scale_digit(const Disc& disc);

// ---- the geometry, from the disc layout ----

int scale_factor(int digit);  // N: 40, 20, 8, 4, 2, 1
int zone_columns(int zone);   // E: 190, 152, 190, 152, 190
double lat_pixel(int digit);  // degrees of latitude per pixel
double lon_pixel(int digit, int zone);

// The rotated coordinates of the polar zones (degrees).
void polar_forward(double lat, double lon, double* u, double* v);

// Grid position of (lat, lon) in a zone: pixel units north of the equator
// (or of u = 0) and east of longitude 0 (or of v = 0).
void grid_position(double lat, double lon, int digit, int zone, double* y, double* x);

// Relative path of a segment's file below its PA directory.
std::string segment_path(int row, int col, int zone, int digit);

// ---- the formula ----

// Value of the source pixel in global pixel row `s` (counted northward from
// the grid origin, the pixel [s, s + 1)) and column `j`, for a PA of `salt`:
// always 1 to 255.
int formula_pixel(int64_t s, int64_t j, int salt);
// The palette index an import must give at (lat, lon): the formula at the
// pixel whose area holds the position.
int expected_index(double lat, double lon, int digit, int zone, int salt);
// Colour i of every palette written: {red, green, blue}.
std::array<int, 3> palette_colour(int i);

}  // namespace cacw
