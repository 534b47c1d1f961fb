// Test-side writer of IT files, written from the file layout alone and
// independent of the reader: an optional 54-byte preamble with the agency
// name, the map directory, and per map its header, tag list, tile table and
// tiles coded as runs, deltas or raw 5-bit values. Pixels come from a
// formula (it_pixel) so that tests can compute what an import must give.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace itw {

enum class Coding { Runs, Delta, Raw, Mixed };  // Mixed: tile k takes code k mod 3

struct Map {
  std::string sheet_number = "IT-1";
  std::string sheet_name = "Test sheet";
  std::string system = "UTM32";
  int16_t version = 1;  // 1: column-order tile table; anything else row order
  int16_t release[3] = {1, 2, 3};
  int16_t year = 1996;
  int16_t microns = 40;
  float resolution = 4.0f;  // metres per pixel
  // Tile size; with tile_tag false no tag 1 is written and the reader must
  // take 213 x 160.
  int16_t tile_width = 16, tile_height = 12;
  bool tile_tag = true;
  int16_t tiles_x = 3, tiles_y = 2;
  // North-west corner of pixel (0, 0), metres (kept to hundredths).
  double west = 500000.0, north = 6200000.0;
  // Frame points {northing, easting} in metres; none: no frame.
  std::vector<std::array<double, 2>> frame;
  // Colours; entry 0 is a background that no pixel uses.
  std::vector<std::array<uint8_t, 3>> palette;
  int seed = 0;  // varies the pixel formula between maps
  Coding coding = Coding::Mixed;
  int run_width = 3;
  // Tags written before the tile-size tag: {code, length, offset}.
  std::vector<std::array<int32_t, 3>> extra_tags;
  int16_t data_checksum = 111, header_checksum = -222;
};

struct File {
  bool agency_preamble = false;  // 54 bytes with "Kort- og Matrikelstyrelsen" at 23
  std::vector<Map> maps;
  // write() makes a directory of the file's name, which no reader can open
  // as a file (an entry of a "-cd" list that cannot be opened).
  bool unopenable = false;
};

// The palette index of image pixel (col, row) of a map: 1..colours-1 (0
// for a palette of the background alone).
int it_pixel(const Map& map, int col, int row);

// A palette of n colours: entry 0 black, the others from `seed`.
std::vector<std::array<uint8_t, 3>> make_palette(int n, int seed);

// Coded tile bytes of `pixels` (width x height, row by row) in one coding.
std::vector<uint8_t> code_tile(const std::vector<uint8_t>& pixels, Coding coding, int run_width);

// Where things lie in a built file.
struct Layout {
  uint32_t directory = 0;                           // first directory entry
  std::vector<uint32_t> map_offsets;                // per map
  std::vector<uint32_t> table_offsets;              // per map, absolute
  std::vector<std::vector<uint32_t>> tile_offsets;  // per map, tile k's bytes, absolute
};

std::string build(const File& file, Layout* layout = nullptr);
// Writes the file (creating the directories of `path` that are missing).
// False when it can not be written, with "cannot write PATH: REASON" in
// *error when it is given, and no file cut short left.
bool write(const std::string& path, const File& file, Layout* layout = nullptr,
           std::string* error = nullptr);

// EdgeCoordinates of a map as written, {northing, easting} metres, corner 0..3.
std::array<std::array<double, 2>, 4> edges(const Map& map);

}  // namespace itw
