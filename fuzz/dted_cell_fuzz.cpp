// Fuzz target: the DTED cell reader. The input is a cell file; its header
// is read (dted_parse_uhl) and the cell resampled into a small grid laid
// over its posts at a spacing unlike theirs, reaching past its edges.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dted.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int32_t SIDE = 23;
constexpr int16_t NULL_VALUE = -32767;

}  // namespace

OSTRAND_FUZZ_TARGET(dted_cell) {
  settings.status_lines = 0;
  const std::string path = fuzzsupport::scratch_file("dted_cell", "cell.dt1", data, size);
  FILE* cell = std::fopen(path.c_str(), "rb");
  if (!cell) return 0;
  dted_bounds b{12, 13, 34, 35};
  char reason[64];
  dted_parse_uhl(cell, &b, reason, sizeof reason);
  const double dx = (b.east - b.west) / (SIDE - 3), dy = (b.north - b.south) / (SIDE - 3);
  static int16_t grid[SIDE * SIDE];
  for (int16_t& v : grid) v = NULL_VALUE;
  double lo = 1e20, hi = -1e20, accuracy[4];
  int64_t counter = 0;
  const int16_t result = dted_grid_cell(cell, b.south, b.north, b.west, b.east, b.south - dy,
                                        b.west - dx, dy, dx, &lo, &hi, accuracy, SIDE, SIDE,
                                        &counter, NULL_VALUE, "DTED Area Import", grid, "cell");
  std::fclose(cell);
  if (result != 1 && result != 0 && result != DTED_CELL_DAMAGED)
    fuzzsupport::fail("unknown result");
  fuzzsupport::check_grid(grid, SIDE * SIDE, NULL_VALUE, lo, hi, counter);
  return 0;
}
