// Fuzz target: the CAC identification and coverage readers, the palette
// reader and the segment decoder behind the import's engine, and the
// listing, over a fuzzed disc. The input holds several files (see
// fuzzsupport::split_files): "ID/CD_ID.DAT", "ID/CD_COVRG.DAT",
// "PALETTE.DAT" and segment files "R0nnnnnn/dddddddd.ddz". Once the
// coverage has been read, every PA directory "map<digit>/<PA>" is made a
// link to the input's root, so each PA finds the palette and the segments
// there; the engine then samples a 24 x 24 grid over each PA's bounds.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "rpf/cac_import.h"

namespace {

constexpr int32_t GRID = 24;

void sample_pa(const FILE_SPEC& root, cac_cd_info* info, int32_t k) {
  info->pa_current = k;
  info->zone = info->pa_zone[k];
  std::vector<uint8_t> palette(SZ_CAC_PALETTE);
  cac_read_palette(&root, info, palette.data());
  const double* b = info->pa_bounds[k];
  const double west = b[CAC_WEST];
  const double east = b[CAC_EAST] < west ? b[CAC_EAST] + 360 : b[CAC_EAST];
  const double south = b[CAC_SOUTH], north = b[CAC_NORTH];
  if (!(east > west && north > south)) return;
  const cac_grid grid{west, north, (east - west) / GRID, (north - south) / GRID, GRID, GRID};
  const cac_box area{west, east, south, north};
  std::vector<uint8_t> image(GRID * GRID), written(GRID * GRID);
  int64_t counter = 0;
  cac_extract_area(&root, info, area, grid, &counter, image.data(), written.data());
  if (counter > GRID * GRID) fuzzsupport::fail("more pixels written than the grid holds");
}

}  // namespace

OSTRAND_FUZZ_TARGET(cac_disc) {
  fuzzsupport::KeepCwd keep;
  const std::string& dir = fuzzsupport::scratch_disc("cac_disc", data, size);
  FILE_SPEC root{};
  std::snprintf(root.dir.path, sizeof root.dir.path, "%s", dir.c_str());
  cac_cd_info info{};
  if (cac_check_cd(&root, &info) != 1) return 0;
  if (info.pa_count < 0 || info.pa_count > CAC_MAX_PA)
    fuzzsupport::fail("PA count beyond the record");

  const std::string map = dir + "/map" + std::to_string(info.scale);
  mkdir(map.c_str(), 0700);
  for (int32_t k = 0; k < info.pa_count; ++k)
    symlink(dir.c_str(), (map + "/" + info.pa_name[k]).c_str());
  for (int32_t k = 0; k < info.pa_count; ++k) sample_pa(root, &info, k);

  FILE_SPEC id = root;
  std::snprintf(id.dir.path, sizeof id.dir.path, "%s/ID", dir.c_str());
  std::snprintf(id.name, sizeof id.name, "%s", "cd_id.dat");
  const int32_t browse_ext = settings.browse_ext;
  for (int32_t ext : {0, 1}) {
    settings.browse_ext = ext;
    cac_browse(id);
  }
  settings.browse_ext = browse_ext;
  return 0;
}
