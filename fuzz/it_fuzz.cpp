// Fuzz target: the IT reader, tile decoder and per-map engine over a fuzzed
// IT file. The directory is read and listed; for each of the first maps the
// tag list and tile table are read, the first tiles decoded on their own,
// and the map imported into a small output grid laid over its corners.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/iface.h"
#include "dgiwg/it_product.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int kMaxMaps = 4;
constexpr int kMaxTiles = 16;
// A tile size read from the file can ask for up to 2^30 pixels; such a
// buffer is allowed to the import but not to a fuzzing run.
constexpr int64_t kMaxTilePixels = 1 << 20;
constexpr int32_t kCols = 16, kRows = 12;

void decode_tiles(int fd, const it_map& map) {
  std::vector<uint8_t> tile(static_cast<size_t>(map.TileWidth) * map.TileHeight);
  const int64_t tiles = static_cast<int64_t>(map.header.NumTilesX) * map.header.NumTilesY;
  for (int64_t k = 0; k < tiles && k < kMaxTiles; ++k) {
    const uint32_t length = map.TileTable[k + 1] - map.TileTable[k];
    std::vector<uint8_t> coded(length);
    if (it_read_at(fd, static_cast<uint64_t>(map.map_offset) + map.TileTable[k], coded.data(),
                   length))
      get_IT_tile(coded.data(), length, static_cast<int32_t>(tile.size()), tile.data());
  }
}

// The map's corners' box as the grid and the clip.
void import_map(const FILE_SPEC& spec, const it_directory_entry& entry) {
  double box[4] = {1e20, -1e20, 1e20, -1e20};
  for (const it_point& p : entry.header.EdgeCoordinates) {
    box[0] = std::fmin(box[0], p.easting);
    box[1] = std::fmax(box[1], p.easting);
    box[2] = std::fmin(box[2], p.northing);
    box[3] = std::fmax(box[3], p.northing);
  }
  if (!(box[1] > box[0] && box[3] > box[2])) return;
  static it_output_grid grid;
  static uint8_t image[kCols * kRows], filled[kCols * kRows];
  std::memset(&grid, 0, sizeof grid);
  std::memset(filled, 0, sizeof filled);
  grid.west = box[0];
  grid.south = box[2];
  grid.spacing_x = (box[1] - box[0]) / kCols;
  grid.spacing_y = (box[3] - box[2]) / kRows;
  grid.size_x = kCols;
  grid.size_y = kRows;
  grid.image = image;
  grid.filled = filled;
  int16_t first_call = 1;
  it_file_import(&spec, &entry, box, &grid, "IT Area Import", &first_call);
}

}  // namespace

OSTRAND_FUZZ_TARGET(it) {
  fuzzsupport::KeepCwd keep;
  fuzzsupport::scratch_file("it", "map.it", data, size);
  const std::string& dir = fuzzsupport::scratch_dir("it");
  fuzzsupport::enter(dir);
  FILE_SPEC spec{};
  if (dir.size() >= sizeof spec.dir.path) return 0;
  std::strcpy(spec.dir.path, dir.c_str());
  std::strcpy(spec.name, "map.it");

  int16_t ok = 0;
  it_directory_entry* list = it_read_file(&spec, &ok);
  if (ok != 1 && list != nullptr) fuzzsupport::fail("a failed directory read kept entries");
  text_list_free(it_listing_lines(list));
  int maps = 0;
  for (const it_directory_entry* e = list; e && maps < kMaxMaps; e = e->next, ++maps) {
    const int fd = open("map.it", O_RDONLY);
    it_map* map = it_read_tiles(fd, e);
    const bool small =
        map && static_cast<int64_t>(map->TileWidth) * map->TileHeight <= kMaxTilePixels;
    if (small) decode_tiles(fd, *map);
    it_free_tiles(&map);
    close(fd);
    if (small) import_map(spec, *e);
  }
  it_free_file(&list);
  return 0;
}
