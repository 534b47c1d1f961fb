// Tile reading of ADRI image files.
#include "adri/ai_tiles.h"

#include <cstring>

#include "core/iface.h"

int16_t get_adri_tile(int fd, int32_t tile, uint8_t* grey) {
  if (tile == 0) {
    std::memset(grey, 0, ARC_TILE_PLANE);
    return 1;
  }
  if (tile < 0 || fd < 0) return 0;  // no such position in the file
  int64_t offset = ADRI_TILE_START + (static_cast<int64_t>(tile) - 1) * ADRI_TILE_BYTES;
  return arc_read_plane(fd, offset, grey, ARC_TILE_PLANE, "ERROR -- EOF found reading tile!");
}
