// Fuzz target: the ASRP, USRP and SRG imports behind the front door over a
// fuzzed product directory (a several-file input, see
// fuzzsupport::split_files, as for dgiwg_headers: "TRANSH01.THF",
// "ABCDEF/ABCDEF01.GEN", ..., "ABCDEF/ABCDEF01.IMG"). The headers are read
// and the coverage tree built; every image of every data set (at most
// four) is then extracted through its colours into a small output grid laid
// over the image, as the area import does. Afterwards no file may be open,
// the directory stack must be empty and the current directory unchanged.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "dgiwg/dg_import.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace dgiwg;

constexpr int kMaxImages = 4;
constexpr int32_t kCols = 16, kRows = 12;
// Images of more pixels are skipped: a fuzzed count may ask for 2^31 tiles.
constexpr int64_t kMaxSourcePixels = int64_t{1} << 24;

void extract(const dgiwg_header_set* set, const DG_IMG* img, const qal_file* qal,
             dg_colour_table* colours) {
  const int32_t type = set->thf.product_type;
  dg_source_grid grid;
  if (type == DG_SRG) {
    if (!(img->LOD > 0 && img->LAD > 0)) return;
    grid.kx = 1 / img->LOD;
    grid.ky = 1 / img->LAD;
    grid.cols = img->PNC;
    grid.rows = img->PNL;
  } else if (type == DG_USRP) {
    if (!(img->LOD > 0 && img->LAD > 0)) return;
    grid.x0 = img->LSO;
    grid.y0 = img->PSO;
    grid.kx = 1 / img->LOD;
    grid.ky = 1 / img->LAD;
    grid.cols = static_cast<int64_t>(img->NFC) * DG_TILE_EDGE;
    grid.rows = static_cast<int64_t>(img->NFL) * DG_TILE_EDGE;
  } else {
    if (!(img->ARV > 0 && img->BRV > 0)) return;
    grid.x0 = img->LSO;
    grid.y0 = img->PSO;
    grid.kx = img->ARV / 360.0;
    grid.ky = img->BRV / 360.0;
    grid.cols = static_cast<int64_t>(img->NFC) * DG_TILE_EDGE;
    grid.rows = static_cast<int64_t>(img->NFL) * DG_TILE_EDGE;
  }
  if (grid.cols <= 0 || grid.rows <= 0 || grid.cols * grid.rows > kMaxSourcePixels) return;
  if (type != DG_SRG && img->PCB != 0 && !img->TSI) return;  // refused by the area import
  const double w = grid.cols / grid.kx, h = grid.rows / grid.ky;
  if (!std::isfinite(grid.x0) || !std::isfinite(grid.y0) || !std::isfinite(w) || !std::isfinite(h))
    return;
  static uint8_t image[kCols * kRows];
  static uint8_t written[kCols * kRows];
  std::fill(image, image + kCols * kRows, 0);
  std::fill(written, written + kCols * kRows, 0);
  dg_output out;
  out.image = image;
  out.written = written;
  out.size_x = kCols;
  out.size_y = kRows;
  out.west = grid.x0;
  out.south = grid.y0 - h;
  out.sx = w / kCols;
  out.sy = h / kRows;
  dg_colour_map map;
  dgiwg_unique_colors(qal, colours, &map);
  const dg_clip clip{grid.x0, grid.y0 - h, grid.x0 + w, grid.y0};
  if (type == DG_SRG)
    srg_extract_rows(&img->img_spec, img, grid, clip, map, &out, "DGIWG Area Import");
  else
    dgiwg_extract_tiles(&img->img_spec, img, grid, clip, map, &out, "DGIWG Area Import");
  if (out.pixels > static_cast<int64_t>(kCols) * kRows)
    fuzzsupport::fail("a pixel was written twice");
}

}  // namespace

OSTRAND_FUZZ_TARGET(dgiwg_import) {
  fuzzsupport::KeepCwd keep;
  settings.status_lines = 0;
  const std::string& dir = fuzzsupport::scratch_disc("dgiwg_import", data, size);
  const std::string thf = fuzzsupport::thf_name(data, size);
  fuzzsupport::enter(dir);
  auto* set = static_cast<dgiwg_header_set*>(iAlloc(sizeof(dgiwg_header_set)));
  auto* colours = static_cast<dg_colour_table*>(iAlloc(sizeof(dg_colour_table)));
  if (set && colours) {
    dgiwg_init_set(set);
    std::snprintf(set->start_spec.name, sizeof set->start_spec.name, "%s", thf.c_str());
    set->thf.thf_spec = set->start_spec;
    if (dgiwg_read_headers(set) == 1) {
      if (cdrom* tree = dg_cdrom_build(nullptr, set)) {
        int images = 0;
        const qal_file* qal = set->qal;
        for (const DG_DR* dr = tree->dr; dr; dr = dr->next, qal = qal ? qal->next : nullptr)
          for (const DG_IMG* img = dr->images; img && images < kMaxImages;
               img = img->next, ++images)
            extract(set, img, qal, colours);
        dg_cdrom_free(tree);
      }
    }
    fuzzsupport::release_set(set, dgiwg_release_headers);
  } else {
    iFree(set);
  }
  iFree(colours);
  return 0;
}
