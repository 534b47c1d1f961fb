// Fuzz target: the ADRG and ADRI tile readers and extraction engines over a
// fuzzed product directory with its image files (input made of several
// files, see fuzzsupport::split_files). The headers are read and the
// coverage built as for an import; then every image of the coverage (zone
// images, overviews, legends) is sampled into a small output grid laid over
// its extents, nearest and bilinear, 24-bit and 8-bit. The geometry and the
// tile index map come from the fuzzed headers, the tiles from the fuzzed
// image files.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "adrg/a_tiles.h"
#include "adrg/adrg_extract.h"
#include "adrg/arc.h"
#include "adrg/arc_import.h"
#include "adri/adri.h"
#include "adri/adri_extract.h"
#include "adri/ai_tiles.h"
#include "core/files.h"
#include "core/iface.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int32_t kCols = 12;
constexpr int32_t kRows = 10;
constexpr int kMaxImages = 6;

// The output grid over an image's extents, kept inside the globe; false
// when the extents give no grid.
bool grid_over(const AD_IMG& img, const AD_DR& dr, arc_extents* e) {
  if (!arc_image_extents(img, dr, arc_polar_zone(img.zone), e)) return false;
  e->west = std::fmax(e->west, -180.0);
  e->east = std::fmin(e->east, 180.0);
  e->south = std::fmax(e->south, -90.0);
  e->north = std::fmin(e->north, 90.0);
  return std::isfinite(e->west) && std::isfinite(e->east) && std::isfinite(e->south) &&
         std::isfinite(e->north) && e->east > e->west && e->north > e->south;
}

void sample_adrg(const AD_IMG& img, const AD_DR& dr) {
  arc_extents e;
  if (!grid_over(img, dr, &e)) return;
  const double spacing_x = (e.east - e.west) / (kCols - 1);
  const double spacing_y = (e.north - e.south) / (kRows - 1);
  static uint8_t buffer[kCols * kRows * 3];
  for (int32_t interp = 0; interp <= 1; ++interp) {
    for (int32_t image_type = 0; image_type <= 1; ++image_type) {
      int64_t count = 0;
      if (!arc_polar_zone(img.zone)) {
        adrg_extract_area(&img.spec, &img, e.south, e.north, e.west, e.east, e.south, e.west,
                          spacing_y, spacing_x, kCols, kRows, interp, image_type, &count,
                          "ADRG Area Import", buffer, 1);
      } else {
        // Polar grid points spread over the image's pixels.
        const double step = std::fmax(1.0, img.tile_cols * 128.0 / kCols);
        adrg_extract_polar(&img.spec, &img, e.south, e.north, e.west, e.east, 0, 0, step, step,
                           kCols, kRows, interp, image_type, &count, "ADRG Area Import", buffer, 1);
      }
    }
  }
}

void sample_adri(const AD_IMG& img, const AD_DR& dr) {
  arc_extents e;
  if (!grid_over(img, dr, &e)) return;
  const double spacing_x = (e.east - e.west) / (kCols - 1);
  const double spacing_y = (e.north - e.south) / (kRows - 1);
  static uint8_t buffer[kCols * kRows];
  for (int32_t interp = 0; interp <= 1; ++interp) {
    int64_t count = 0;
    int16_t first_call = 1;
    iStatusStart("ADRI Area Import", "");
    adri_extract_area(&img.spec, &img, e.south, e.north, e.west, e.east, e.south, e.west, spacing_y,
                      spacing_x, kCols, kRows, interp, "ADRI Area Import", &count, buffer,
                      &first_call);
  }
}

template <typename Sample>
void sample_coverage(CDROM* cd, Sample sample) {
  if (cd == nullptr) return;
  int images = 0;
  for (AD_DR* dr = cd->drs; dr != nullptr; dr = dr->next) {
    if (dr->overview != nullptr && images++ < kMaxImages) sample(*dr->overview, *dr);
    for (AD_IMG* img = dr->images; img != nullptr; img = img->next)
      if (images++ < kMaxImages) sample(*img, *dr);
    for (AD_SRC* src = dr->sources; src != nullptr; src = src->next)
      for (AD_IMG* img = src->images; img != nullptr; img = img->next)
        if (images++ < kMaxImages) sample(*img, *dr);
  }
}

// The tile readers on their own, over the first image of the directory.
void read_tiles(const std::string& dir) {
  for (const char* name : {"ABCDEF01.IMG", "ABCDEF01/ABCDEF01.IMG"}) {
    int fd = file_open((dir + "/" + name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    static uint8_t planes[4][ARC_TILE_PLANE];
    for (int32_t tile : {0, 1, 2, -1, INT32_MAX}) {
      get_tile(fd, tile, planes[0], planes[1], planes[2]);
      get_adri_tile(fd, tile, planes[3]);
    }
    close(fd);
  }
}

}  // namespace

OSTRAND_FUZZ_TARGET(arc_tiles) {
  fuzzsupport::KeepCwd keep;
  const std::string& dir = fuzzsupport::scratch_disc("arc_tiles", data, size);
  read_tiles(dir);

  fuzzsupport::enter(dir);
  if (adrg_set* set = static_cast<adrg_set*>(iAlloc(sizeof(adrg_set)))) {
    if (adrg_read_headers(set, ARC_SOU_OPTIONAL) == 1) {
      CDROM* cd = adrg_build_cdrom(nullptr, set);
      sample_coverage(cd, sample_adrg);
      cdrom_free(cd);
    }
    fuzzsupport::release_set(set, adrg_release_headers);
  }

  fuzzsupport::enter(dir);
  if (adri_set* set = static_cast<adri_set*>(iAlloc(sizeof(adri_set)))) {
    if (adri_read_headers(set) == 1) {
      CDROM* cd = adri_build_cdrom(nullptr, set);
      sample_coverage(cd, sample_adri);
      cdrom_free(cd);
    }
    fuzzsupport::release_set(set, adri_release_headers);
  }
  return 0;
}
