// ADRG polar extraction: the engine for the images of the polar zones 9 and
// 18, whose pixels lie on the polar grid about the image origin.
#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "adrg/adrg_extract.h"
#include "adrg/adrg_extract_core.h"
#include "lib/geodesy.h"

namespace {

const arc_seam_messages kPolarMessages = {
    {"Insufficient Memory for top red buffer", "Insufficient Memory for top green buffer",
     "Insufficient Memory for top blue buffer"},
    {"Insufficient Memory for left red buffer", "Insufficient Memory for left green buffer",
     "Insufficient Memory for left blue buffer"},
    {"Insufficient Memory for lastline red buffer", "Insufficient Memory for lastline green buffer",
     "Insufficient Memory for lastline blue buffer"},
    {"Insufficient Memory for red buffer", "Insufficient Memory for green buffer",
     "Insufficient Memory for blue buffer"},
};

struct polar_engine : adrg_tile_reader {
  bool skip_outside = true;
  double origin[2];  // latitude, longitude of the polar reference
  double out_scale;  // output pixels per 360 degrees
  double x0, y0, step_x, step_y;
  double clip_south, clip_north, clip_west, clip_east;
  int shift;
  int32_t size_x, size_y, interp, image_type;
  uint8_t* buffer;
  arc_progress progress;

  polar_engine(int64_t* count, int32_t columns, int32_t rows, const char* title)
      : size_x(columns), size_y(rows), progress(count, columns, rows, title) {}
  bool rows(double va, double vb, arc_pass, int32_t* r0, int32_t* r1) const {
    return arc_index_range(va / step_y - y0, vb / step_y - y0, size_y, r0, r1);
  }
  bool cols(double ua, double ub, int32_t* c0, int32_t* c1) const {
    return arc_index_range(ua / step_x - x0, ub / step_x - x0, size_x, c0, c1);
  }
  double u(int32_t c) const { return (c + x0) * step_x; }
  double v(int32_t r) const { return (r + y0) * step_y; }
  bool poll(arc_pass) const { return true; }
  // Only pixels whose latitude and longitude lie in the clip rectangle are
  // written; output row r is buffer row size_y - 1 - r.
  int16_t row(int32_t r, int32_t c0, int32_t c1, const arc_axis* xs, const arc_axis& y,
              const arc_grid& g, arc_pass pass, bool poll) {
    const int64_t first = static_cast<int64_t>(size_y - 1 - r) * size_x;
    auto where = [this, r, first](int32_t c) -> int64_t {
      const double grid[2] = {c + x0, r + y0};
      double geo[2];
      polar_to_geo(grid, geo, origin, out_scale);
      double lon = geo[1];
      if (shift == -1 && lon > 0) lon -= 360;
      if (shift == 1 && lon < 0) lon += 360;
      if (!(geo[0] >= clip_south && geo[0] <= clip_north && lon >= clip_west && lon <= clip_east))
        return -1;
      return first + c;
    };
    return adrg_store_row(buffer, c0, c1, xs, y, g, interp, image_type, progress, pass, poll,
                          where);
  }
};

}  // namespace

int16_t adrg_extract_polar(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                           double clip_north, double clip_west, double clip_east, double polar_x0,
                           double polar_y0, double step_x, double step_y, int32_t size_x,
                           int32_t size_y, int32_t interp, int32_t image_type,
                           int64_t* pixel_count, const char* title, uint8_t* buffer,
                           int16_t first_call) {
  char status_title[256];
  arc_engine_end done;  // every return ends the status display once started
  if (!adrg_engine_start(&done, title, first_call, status_title, sizeof status_title, image_spec,
                         img, size_x, size_y, buffer, pixel_count, step_x, step_y, true))
    return 0;

  const int shift = clip_west < -180 ? -1 : (clip_east > 180 ? 1 : 0);
  const double origin[2] = {img->origin_lat, img->origin_lon};
  double box[4];
  polar_bbox(clip_north, clip_south, clip_west, clip_east, box, origin, img->brv);
  arc_tile_range t;
  t.tc0 = std::trunc((box[0] - 1) / ARC_TILE_EDGE);
  t.tr0 = std::trunc((box[2] - 1) / ARC_TILE_EDGE);
  t.ntc = std::trunc((box[1] + 1) / ARC_TILE_EDGE) - t.tc0 + 1;
  t.ntr = std::trunc((box[3] + 1) / ARC_TILE_EDGE) - t.tr0 + 1;
  if (!(t.ntc <= img->tile_cols)) t.ntc = img->tile_cols;
  if (!(t.ntr <= img->tile_rows)) t.ntr = img->tile_rows;
  if (!(t.ntc >= 0)) t.ntc = 0;
  if (!(t.ntr >= 0)) t.ntr = 0;
  // The first tile may lie before the image (the loop skips such tiles);
  // keep it within what an int32 holds.
  if (!(std::fabs(t.tc0) < 1e9 && std::fabs(t.tr0) < 1e9)) {
    iError("Computed tile is out of range!");
    return 0;
  }

  polar_engine e(pixel_count, size_x, size_y, status_title);
  e.origin[0] = origin[0];
  e.origin[1] = origin[1];
  e.out_scale = img->brv / step_y;
  e.x0 = polar_x0;
  e.y0 = polar_y0;
  e.step_x = step_x;
  e.step_y = step_y;
  e.clip_south = clip_south;
  e.clip_north = clip_north;
  e.clip_west = clip_west;
  e.clip_east = clip_east;
  e.shift = shift;
  e.interp = interp;
  e.image_type = image_type;
  e.buffer = buffer;
  const size_t bytes =
      static_cast<size_t>(size_x) * static_cast<size_t>(size_y) * (image_type == 0 ? 3 : 1);
  return arc_extract(e, done.fd, *img, t, 3, kPolarMessages, &first_call, bytes, false);
}
