// Tile reading of ADRG image files (and the plane reader ADRI shares).
#include "adrg/a_tiles.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/iface.h"

int32_t get_tile_number(int32_t tile_cols, int32_t tile_rows, const int32_t* tim, int32_t col,
                        int32_t row) {
  if (row < 0 || col < 0 || row >= tile_rows || col >= tile_cols) return 0;
  int64_t n = static_cast<int64_t>(row) * tile_cols + col + 1;
  if (n > INT32_MAX) return 0;
  return tim ? tim[n - 1] : static_cast<int32_t>(n);
}

int16_t arc_read_plane(int fd, int64_t offset, uint8_t* buffer, int32_t bytes,
                       const char* eof_message) {
  int32_t done = 0;
  while (done < bytes) {
    ssize_t got = pread(fd, buffer + done, static_cast<size_t>(bytes - done),
                        static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      iError("ERROR on read!");
      return 0;
    }
    if (got == 0) {
      // The end of the file before the plane is reported; a plane cut short
      // fails quietly (the caller reports the tile it could not read).
      if (done == 0) iError("%s", eof_message);
      return 0;
    }
    done += static_cast<int32_t>(got);
  }
  return 1;
}

int16_t get_tile(int fd, int32_t tile, uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (tile == 0) {
    std::memset(red, 0, ARC_TILE_PLANE);
    std::memset(green, 0, ARC_TILE_PLANE);
    std::memset(blue, 0, ARC_TILE_PLANE);
    return 1;
  }
  if (tile < 0 || fd < 0) return 0;  // no such position in the file
  int64_t offset = ADRG_TILE_START + (static_cast<int64_t>(tile) - 1) * ADRG_TILE_BYTES;
  // The three planes follow each other in the file: one read for all of
  // them, and plane by plane (with the messages) when it comes back short.
  struct iovec planes[3] = {{red, ARC_TILE_PLANE}, {green, ARC_TILE_PLANE}, {blue, ARC_TILE_PLANE}};
  if (preadv(fd, planes, 3, static_cast<off_t>(offset)) == ADRG_TILE_BYTES) return 1;
  if (!arc_read_plane(fd, offset, red, ARC_TILE_PLANE, "ERROR -- EOF found reading red band!"))
    return 0;
  if (!arc_read_plane(fd, offset + ARC_TILE_PLANE, green, ARC_TILE_PLANE,
                      "ERROR -- EOF found reading green band!"))
    return 0;
  return arc_read_plane(fd, offset + 2 * ARC_TILE_PLANE, blue, ARC_TILE_PLANE,
                        "ERROR -- EOF found reading blue band!");
}
