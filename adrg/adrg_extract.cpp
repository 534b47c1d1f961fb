// ADRG area extraction: the sampler, the colour cube and the engine for the
// images of the non-polar zones.
#include "adrg/adrg_extract.h"

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "adrg/adrg_extract_core.h"

namespace {

// Positions within this distance of the grid's edge count as on it.
constexpr double EDGE_EPS = 1e-6;

}  // namespace

bool arc_locate(double x, double y, int32_t nc, int32_t nr, int32_t mode, arc_position* at) {
  if (mode == 0) {
    const double fx = std::trunc(x + 0.5), fy = std::trunc(y + 0.5);
    if (fx >= 0 && fy >= 0 && fx < nc && fy < nr) {
      at->i00 = static_cast<int64_t>(fy) * nc + static_cast<int64_t>(fx);
      at->nearest = true;
      return true;
    }
    iError("inter_inten \nx1=%ld, y1=%ld,\nNc=%ld,Nr=%ld", std::isfinite(fx) ? static_cast<long>(fx) : -1L,
           std::isfinite(fy) ? static_cast<long>(fy) : -1L, static_cast<long>(nc),
           static_cast<long>(nr));
    return false;
  }
  // Bilinear: floor, then a position on the last column or row (up to
  // rounding) takes that sample with its outer neighbour at weight 0.
  if (x < 0 && x > -EDGE_EPS) x = 0;
  if (y < 0 && y > -EDGE_EPS) y = 0;
  if (x > nc - 1 && x < nc - 1 + EDGE_EPS) x = nc - 1;
  if (y > nr - 1 && y < nr - 1 + EDGE_EPS) y = nr - 1;
  if (!(x >= 0 && y >= 0 && x <= nc - 1 && y <= nr - 1) || nc < 1 || nr < 1) {
    iError("inter_inten \nx1=%ld, y1=%ld,\nNc-1=%ld,Nr-1=%ld",
           std::isfinite(x) ? static_cast<long>(std::floor(x)) : -1L,
           std::isfinite(y) ? static_cast<long>(std::floor(y)) : -1L, static_cast<long>(nc - 1),
           static_cast<long>(nr - 1));
    return false;
  }
  const int32_t X = static_cast<int32_t>(std::floor(x));
  const int32_t Y = static_cast<int32_t>(std::floor(y));
  const int32_t X1 = X + 1 < nc ? X + 1 : X;
  const int32_t Y1 = Y + 1 < nr ? Y + 1 : Y;
  at->nearest = false;
  at->i00 = static_cast<int64_t>(Y) * nc + X;
  at->i10 = static_cast<int64_t>(Y) * nc + X1;
  at->i01 = static_cast<int64_t>(Y1) * nc + X;
  at->i11 = static_cast<int64_t>(Y1) * nc + X1;
  at->fx = x - X;
  at->fy = y - Y;
  return true;
}

int32_t arc_sample(const uint8_t* data, const arc_position& at) {
  if (at.nearest) return data[at.i00];
  const double p00 = data[at.i00], p10 = data[at.i10], p01 = data[at.i01], p11 = data[at.i11];
  const double a = p10 - p00, b = p01 - p00, c = (p11 + p00) - (p01 + p10);
  double value = std::trunc(p00 + a * at.fx + b * at.fy + c * at.fx * at.fy + 0.5);
  if (value < 0) value = 0;
  if (value > 255) value = 255;
  return static_cast<int32_t>(value);
}

int32_t inter_inten(double x, double y, const uint8_t* data, int32_t nc, int32_t nr, int32_t mode) {
  arc_position at;
  return arc_locate(x, y, nc, nr, mode, &at) ? arc_sample(data, at) : 0;
}

uint8_t adrg_cube_index(int32_t red, int32_t green, int32_t blue) {
  if (red == 0 && green == 0 && blue == 0) return 0;
  return static_cast<uint8_t>(1 + 36 * (red * 6 / 256) + 6 * (green * 6 / 256) + blue * 6 / 256);
}

namespace {

const arc_seam_messages kAreaMessages = {
    {"Insufficient Memory for top red buffer", "Insufficient Memory for top green buffer",
     "Insufficient Memory for top blue buffer"},
    {"Insufficient Memory for left red buffer", "Insufficient Memory for left green buffer",
     "Insufficient Memory for left blue buffer"},
    {"Insufficient Memory for lastline red buffer", "Insufficient Memory for lastline green buffer",
     "Insufficient Memory for lastline blue buffer"},
    {"Insufficient Global Memory for red", "Insufficient Global Memory for grn",
     "Insufficient Global Memory for blu"},
};

// The ADRG area engine: geographic output grid, three bands, writes only
// pixels that are still black.
struct area_engine : arc_geo_grid {
  bool skip_outside = false;
  arc_seams* seams;
  int32_t interp, image_type;
  int64_t* count;
  const char* title;
  uint8_t* buffer;

  int16_t cancelled() {
    iError("Process Canceled");
    return 0;
  }
  int16_t read(int fd, int32_t n) {
    if (get_tile(fd, n, seams->tile[0].p, seams->tile[1].p, seams->tile[2].p) == 1) return 1;
    iError("Error in get_tile function");
    return 0;
  }
  bool poll(arc_pass pass) const { return pass != ARC_PASS_LEFT; }
  int16_t pixel(int32_t c, int32_t r, double x, double y, const arc_grid& g, arc_pass pass) {
    return adrg_sample_store(buffer, size_x, size_y, static_cast<int64_t>(r) * size_x + c, x, y,
                             g, interp, image_type, count, title, pass);
  }
};

}  // namespace

int16_t adrg_sample_store(uint8_t* buffer, int32_t size_x, int32_t size_y, int64_t at, double x,
                          double y, const arc_grid& g, int32_t interp, int32_t image_type,
                          int64_t* count, const char* title, arc_pass pass) {
  uint8_t* px = image_type == 0 ? buffer + 3 * at : buffer + at;
  if (px[0] != 0 || (image_type == 0 && (px[1] != 0 || px[2] != 0))) return 1;
  // One position for the three bands (and at most one message).
  arc_position where;
  const bool inside = arc_locate(x, y, g.nc, g.nr, interp, &where);
  const int32_t red = inside ? arc_sample(g.data[0], where) : 0;
  const int32_t green = inside ? arc_sample(g.data[1], where) : 0;
  const int32_t blue = inside ? arc_sample(g.data[2], where) : 0;
  if (!arc_progress(count, size_x, size_y, title, pass)) return 0;
  if (image_type == 0) {
    px[0] = static_cast<uint8_t>(red);
    px[1] = static_cast<uint8_t>(green);
    px[2] = static_cast<uint8_t>(blue);
  } else {
    px[0] = adrg_cube_index(red, green, blue);
  }
  return 1;
}

bool adrg_output_usable(int32_t size_x, int32_t size_y, const uint8_t* buffer,
                        const int64_t* pixel_count) {
  if (size_x < 1 || size_y < 1 || !buffer || !pixel_count) {
    iError("Invalid output image of %ld x %ld pixels", static_cast<long>(size_x),
           static_cast<long>(size_y));
    return false;
  }
  return true;
}

int16_t adrg_extract_area(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                          double clip_north, double clip_west, double clip_east, double grid_south,
                          double grid_west, double spacing_y, double spacing_x, int32_t size_x,
                          int32_t size_y, int32_t interp, int32_t image_type,
                          int64_t* pixel_count, const char* title, uint8_t* buffer,
                          int16_t first_call) {
  char status_title[256];
  if (!arc_status_begin(title, first_call, status_title, sizeof status_title)) return 0;
  arc_engine_end done;  // every return below ends the status display
  if (!arc_image_usable(image_spec, img, true) ||
      !adrg_output_usable(size_x, size_y, buffer, pixel_count))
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
  double ntc = std::trunc(((clip_east - lam0) * arv / 360 + 1) / ARC_TILE_EDGE) - tc0 + 1;
  double ntr = std::trunc(((phi0 - clip_south) * brv / 360 + 1) / ARC_TILE_EDGE) - tr0 + 1;
  if (!(ntc <= img->tile_cols)) ntc = img->tile_cols;
  if (!(ntr <= img->tile_rows)) ntr = img->tile_rows;
  if (ntc < 0) ntc = 0;
  if (ntr < 0) ntr = 0;

  arc_seams seams;
  if (!seams.alloc(3, static_cast<int32_t>(ntc) > 0 ? static_cast<int32_t>(ntc) : 1, kAreaMessages))
    return 0;
  if (first_call == 1)
    std::memset(buffer, 0,
                static_cast<size_t>(size_x) * static_cast<size_t>(size_y) * (image_type == 0 ? 3 : 1));
  if (iStatusCheck() != 1) {
    iError("Process Canceled");
    return 0;
  }
  area_engine e;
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
  e.interp = interp;
  e.image_type = image_type;
  e.count = pixel_count;
  e.title = status_title;
  e.buffer = buffer;
  return arc_walk_tiles(e, seams, done.fd, *img, static_cast<int32_t>(tc0),
                        static_cast<int32_t>(tr0), static_cast<int32_t>(ntc),
                        static_cast<int32_t>(ntr));
}
