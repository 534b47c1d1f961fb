// ADRI area extraction.
#include "adri/adri_extract.h"

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "adrg/adrg_extract.h"
#include "adrg/adrg_extract_core.h"
#include "adri/ai_tiles.h"

double adri_inter_inten(double x, double y, const uint8_t* data, int32_t nc, int32_t nr,
                        int32_t mode) {
  if (mode == 0) return inter_inten(x, y, data, nc, nr, 0);
  arc_position at;
  if (!arc_locate(x, y, nc, nr, 1, &at)) return 0;
  double p00 = data[at.i00], p10 = data[at.i10], p01 = data[at.i01], p11 = data[at.i11];
  if (p00 == 0 && p10 == 0) {  // an empty upper row takes the lower row
    p00 = p01;
    p10 = p11;
  }
  if (p01 == 0 && p11 == 0) {  // an empty lower row takes the upper row
    p01 = p00;
    p11 = p10;
  }
  if (p00 == 0 && p01 == 0) {  // an empty left column takes the right column
    p00 = p10;
    p01 = p11;
  }
  if (p10 == 0 && p11 == 0) {  // an empty right column takes the left column
    p10 = p00;
    p11 = p01;
  }
  const double a = p10 - p00, b = p01 - p00, c = (p11 + p00) - (p01 + p10);
  double value = std::trunc(p00 + a * at.fx + b * at.fy + c * at.fx * at.fy + 0.5);
  if (value < 0) value = 0;
  if (value > 255) value = 255;
  return value;
}

namespace {

constexpr const char* kAdriTitle = "ADRI Area Import";

const arc_seam_messages kAdriMessages = {
    {"Insufficient Memory for top buffer", nullptr, nullptr},
    {"Insufficient Memory for top buffer", nullptr, nullptr},
    {"Insufficient Memory for lastline buffer", nullptr, nullptr},
    {"Insufficient Global Memory for abp", nullptr, nullptr},
};

// The ADRI engine: one grey band; each pass keeps to its window of the grid
// so that the passes of neighbouring tiles never sample the same pixel.
struct adri_engine : arc_geo_grid {
  bool skip_outside = false;
  arc_seams* seams;
  int32_t interp;
  int64_t* count;
  uint8_t* buffer;

  int16_t cancelled() {
    iError("Process Canceled");
    return 0;
  }
  int16_t read(int fd, int32_t n) {
    if (get_adri_tile(fd, n, seams->tile[0].p) == 1) return 1;
    iError("Error in get_adri_tile function");
    return 0;
  }
  bool poll(arc_pass pass) const { return pass != ARC_PASS_LEFT; }
  int16_t pixel(int32_t c, int32_t r, double x, double y, const arc_grid& g, arc_pass pass) {
    const double x_end = pass == ARC_PASS_INTERIOR ? 127 : (pass == ARC_PASS_TOP ? 128 : 1);
    const double y_end = pass == ARC_PASS_TOP ? 1 : 127;
    if (!(x >= 0 && x < x_end && y >= 0 && y < y_end)) return 1;
    const double value = adri_inter_inten(x, y, g.data[0], g.nc, g.nr, interp);
    if (value == 0) return 1;
    buffer[static_cast<int64_t>(r) * size_x + c] = static_cast<uint8_t>(value);
    return arc_progress(count, size_x, size_y, kAdriTitle, pass) ? 1 : 0;
  }
};

// R(v): v rounded half away from zero.
double round_half_away(double v) { return v >= 0 ? std::trunc(v + 0.5) : -std::trunc(-v + 0.5); }

}  // namespace

int16_t adri_extract_area(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                          double clip_north, double clip_west, double clip_east, double grid_south,
                          double grid_west, double spacing_y, double spacing_x, int32_t size_x,
                          int32_t size_y, int32_t interp, const char*, int64_t* pixel_count,
                          uint8_t* buffer, int16_t* first_call) {
  arc_engine_end done;  // every return below ends the status display
  if (!arc_image_usable(image_spec, img, true) ||
      !adrg_output_usable(size_x, size_y, buffer, pixel_count) || !first_call)
    return 0;
  if (!(spacing_x > 0) || !(spacing_y > 0)) {
    iError("Invalid output pixel spacing %g x %g", spacing_x, spacing_y);
    return 0;
  }
  done.fd = iFileOpen(image_spec, O_RDONLY);
  if (done.fd < 0) return 0;

  const double lam0 = arc_wrapped_origin(*img, clip_west, clip_east);
  const double phi0 = img->origin_lat;
  const double arv = img->arv, brv = img->brv;
  const double tc0 = std::trunc(((clip_west - lam0) * arv / 360 - 1) / ARC_TILE_EDGE);
  const double tr0 = std::trunc(((phi0 - clip_north) * brv / 360 - 1) / ARC_TILE_EDGE);
  if (!(tc0 >= 0 && tc0 < img->tile_cols && tr0 >= 0 && tr0 < img->tile_rows)) {
    iError("Computed tile is out of range!");
    return 0;
  }
  double ntc = round_half_away((clip_east - lam0) * arv / 360 / ARC_TILE_EDGE) - tc0 + 1;
  double ntr = round_half_away((phi0 - clip_south) * brv / 360 / ARC_TILE_EDGE) - tr0 + 1;
  if (!(ntc <= img->tile_cols - tc0)) ntc = img->tile_cols - tc0;
  if (!(ntr <= img->tile_rows - tr0)) ntr = img->tile_rows - tr0;
  if (ntc < 0) ntc = 0;
  if (ntr < 0) ntr = 0;

  arc_seams seams;
  if (!seams.alloc(1, ntc > 0 ? static_cast<int32_t>(ntc) : 1, kAdriMessages)) return 0;
  if (*first_call == 1) {
    std::memset(buffer, 0, static_cast<size_t>(size_x) * static_cast<size_t>(size_y));
    *first_call = 0;
  }
  if (iStatusCheck() != 1) {
    iError("Process Canceled");
    return 0;
  }
  adri_engine e;
  e.seams = &seams;
  e.lam0 = lam0;
  e.phi0 = phi0;
  e.arv = arv;
  e.brv = brv;
  e.grid_south = grid_south;
  e.grid_west = grid_west;
  e.spacing_y = spacing_y;
  e.spacing_x = spacing_x;
  e.size_x = size_x;
  e.size_y = size_y;
  e.clip_interior = true;
  e.clip_south = clip_south;
  e.clip_north = clip_north;
  e.interp = interp;
  e.count = pixel_count;
  e.buffer = buffer;
  return arc_walk_tiles(e, seams, done.fd, *img, static_cast<int32_t>(tc0),
                        static_cast<int32_t>(tr0), static_cast<int32_t>(ntc),
                        static_cast<int32_t>(ntr));
}
