// Fuzz target: the DBDB5 cell reader and gridding over a fuzzed cell file.
// The header is read on its own, then the cell is gridded into a small
// output grid laid over the header's extents (or over a fixed cell when the
// header does not read), and the grid is checked: every sample written is
// counted, and lies within the value range the gridding reports.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dbdb5.h"
#include "elevation/landfill.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int32_t kCols = 16, kRows = 12;

double clamp(double v, double lo, double hi) { return std::fmin(hi, std::fmax(lo, v)); }

}  // namespace

OSTRAND_FUZZ_TARGET(dbdb5_cell) {
  fuzzsupport::KeepCwd keep;
  settings.status_lines = 0;
  const std::string path = fuzzsupport::scratch_file("dbdb5_cell", "n45.db5", data, size);
  FILE* cell = std::fopen(path.c_str(), "rb");
  if (!cell) fuzzsupport::fail("cannot open the scratch file");

  dbdb5_header h{};
  int32_t held = 0;
  char reason[64];
  double south = 45, north = 50, west = 10, east = 15;
  if (dbdb5_read_header(cell, &h, &held, reason, sizeof reason) == 1) {
    if (held < 0 || held > h.rows) fuzzsupport::fail("more rows held than the header counts");
    south = clamp(h.south, -90, 90);
    north = clamp(h.north, -90, 90);
    west = clamp(h.west, -540, 540);
    east = clamp(h.east, -540, 540);
    if (!(south < north)) north = south + 1;
    if (!(west < east)) east = west + 1;
  }
  std::vector<int16_t> image(static_cast<size_t>(kCols) * kRows, BATHY_EMPTY);
  double vmin = 1e20, vmax = -1e20;
  int64_t filled = 0;
  const double dx = (east - west) / (kCols - 1), dy = (north - south) / (kRows - 1);
  const int16_t result =
      dbdb5_grid_cell(cell, south, north, west, east, south, west, dy, dx, &vmin, &vmax, kCols,
                      kRows, &filled, "DBDB5 Area Import", image.data(), "e010/n45.db5");
  std::fclose(cell);
  if (result != 1 && result != 0 && result != DBDB5_CELL_DAMAGED)
    fuzzsupport::fail("an unexpected result from the gridding");
  fuzzsupport::check_grid(image.data(), image.size(), BATHY_EMPTY, vmin, vmax, filled);
  return 0;
}
