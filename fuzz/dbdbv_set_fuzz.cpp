// Fuzz target: the DBDBV file set reader and cell sampling over a fuzzed
// set. The input is a several-file input (fuzz_support.h) of "descrip",
// "index" and "data0" as they stand, and "master" given sparse: 8-byte
// entries of a little-endian entry number and the 4 bytes stored there;
// the target lays them into a master file of one block per descriptor
// record, every other entry -1. The set is opened and walked over the
// degree around the first entry's cell at every resolution into a small
// grid, which is checked: every sample written is counted and lies within
// the value range reported; the spline point sampler answers finite depths
// there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dbdbv.h"
#include "elevation/landfill.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int32_t kCells = DBDBV_MASTER_ROWS * DBDBV_MASTER_COLUMNS;
constexpr int32_t kSide = 13;

}  // namespace

OSTRAND_FUZZ_TARGET(dbdbv_set) {
  fuzzsupport::KeepCwd keep;
  settings.status_lines = 0;
  const std::string& dir = fuzzsupport::scratch_dir("dbdbv_set");
  fuzzsupport::clear_dir(dir);
  std::string sparse;
  size_t descriptors = 1;
  for (const auto& [name, bytes] : fuzzsupport::split_files(data, size)) {
    if (name == "master") {
      sparse = bytes;
      continue;
    }
    if (name != "descrip" && name != "index" && name != "data0") continue;
    if (name == "descrip")
      descriptors = std::max<size_t>(1, std::min<size_t>(4, bytes.size() / 140));
    fuzzsupport::scratch_file("dbdbv_set", name.c_str(),
                              reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // The master file, and the cell of its first entry.
  std::string master(descriptors * static_cast<size_t>(SZ_DBDBV_MASTER_BLOCK), '\xff');
  int32_t first_cell = (10 + 90) * 360 + 20;
  for (size_t at = 0; at + 8 <= sparse.size() && at < 8 * 64; at += 8) {
    uint32_t entry = 0;
    for (int b = 3; b >= 0; --b) entry = entry << 8 | static_cast<uint8_t>(sparse[at + b]);
    entry %= static_cast<uint32_t>(descriptors * kCells);
    if (at == 0) first_cell = static_cast<int32_t>(entry % kCells);
    master.replace(entry * 4, 4, sparse, at + 4, 4);
  }
  fuzzsupport::scratch_file("dbdbv_set", "master", reinterpret_cast<const uint8_t*>(master.data()),
                            master.size());

  DIRECTORY d{};
  std::snprintf(d.path, sizeof d.path, "%s", dir.c_str());
  dbdbv_set* set = dbdbv_open(&d);
  if (!set) return 0;
  const double lat = first_cell / DBDBV_MASTER_COLUMNS - 90,
               lon = first_cell % DBDBV_MASTER_COLUMNS;
  std::vector<int16_t> image(static_cast<size_t>(kSide) * kSide, BATHY_EMPTY);
  double vmin = 1e20, vmax = -1e20;
  int64_t filled = 0;
  dbdbv_target t{};
  t.image = image.data();
  t.cols = t.rows = kSide;
  t.south = lat - 0.1;
  t.west = lon - 0.1;
  t.dx = t.dy = 1.2 / (kSide - 1);
  t.empty = BATHY_EMPTY;
  t.value_min = &vmin;
  t.value_max = &vmax;
  t.filled = &filled;
  t.title = "DBDBV Area Import";
  const int16_t result = dbdbv_walk(set, t.south, lat + 1.1, t.west, lon + 1.1, 3, true, &t);
  // The spline point sampler inside the cell and in its last strip.
  for (const double f : {0.37, 0.995}) {
    double depth = 0;
    const int16_t sampled = dbdbv_spline_depth(set, lat + f, lon + f, &depth);
    if (sampled == 1 && !std::isfinite(depth)) fuzzsupport::fail("a spline depth not finite");
  }
  dbdbv_close(set);
  if (result != 0 && result != 1) fuzzsupport::fail("an unexpected result from the walk");
  const int64_t written =
      fuzzsupport::check_grid(image.data(), image.size(), BATHY_EMPTY, vmin, vmax, filled);
  if (t.counts[5] != written)
    fuzzsupport::fail("the resolution counts differ from the samples written");
  return 0;
}
