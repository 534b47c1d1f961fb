// ADRG area extraction: the sampler, the colour cube and the engine for the
// images of the non-polar zones.
#include "adrg/adrg_extract.h"

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "adrg/adrg_extract_core.h"

void arc_outside_message(const arc_axis& x, const arc_axis& y, int32_t nc, int32_t nr,
                         int32_t mode) {
  // A position that is not a number, or beyond what a long holds, shows -1.
  auto shown = [mode](double at) {
    if (!(std::fabs(at) < 9e18)) return -1L;
    return static_cast<long>(mode == 0 ? at : std::floor(at));
  };
  if (mode == 0)
    iError("inter_inten \nx1=%ld, y1=%ld,\nNc=%ld,Nr=%ld", shown(x.at), shown(y.at),
           static_cast<long>(nc), static_cast<long>(nr));
  else
    iError("inter_inten \nx1=%ld, y1=%ld,\nNc-1=%ld,Nr-1=%ld", shown(x.at), shown(y.at),
           static_cast<long>(nc - 1), static_cast<long>(nr - 1));
}

int32_t inter_inten(double x, double y, const uint8_t* data, int32_t nc, int32_t nr, int32_t mode) {
  const arc_axis ax = arc_axis_at(x, nc, mode), ay = arc_axis_at(y, nr, mode);
  if (ax.inside && ay.inside) return arc_sample_at(data, nc, ax, ay, mode);
  arc_outside_message(ax, ay, nc, nr, mode);
  return 0;
}

bool arc_progress_report(int64_t counted, int32_t size_x, int32_t size_y, const char* title,
                         arc_pass pass) {
  const int64_t total = static_cast<int64_t>(size_x) * size_y;
  const long percent = total > 0 ? static_cast<long>(counted * 100 / total) : 0;
  char text[64];
  if (pass == ARC_PASS_LEFT)
    std::snprintf(text, sizeof text, "%ld percent complete", percent);
  else
    std::snprintf(text, sizeof text, "%ld Percent Complete", percent);
  if (iStatusUpdate(title, text) != 1) {
    iError("Status Update Failed!");
    return false;
  }
  return true;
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
struct area_engine : arc_geo_grid, adrg_tile_reader {
  bool skip_outside = false;
  int32_t interp, image_type;
  uint8_t* buffer;
  arc_progress progress;

  area_engine(int64_t* count, int32_t columns, int32_t rows, const char* title)
      : progress(count, columns, rows, title) {}
  bool poll(arc_pass pass) const { return pass != ARC_PASS_LEFT; }
  int16_t row(int32_t r, int32_t c0, int32_t c1, const arc_axis* xs, const arc_axis& y,
              const arc_grid& g, arc_pass pass, bool poll) {
    const int64_t first = static_cast<int64_t>(r) * size_x;
    return adrg_store_row(buffer, c0, c1, xs, y, g, interp, image_type, progress, pass, poll,
                          [first](int32_t c) { return first + c; });
  }
};

}  // namespace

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
  arc_engine_end done;  // every return ends the status display once started
  if (!adrg_engine_start(&done, title, first_call, status_title, sizeof status_title, image_spec,
                         img, size_x, size_y, buffer, pixel_count, spacing_x, spacing_y, false))
    return 0;

  const double lam0 = arc_wrapped_origin(*img, clip_west, clip_east);
  arc_tile_range t;
  if (!arc_geo_first_tile(*img, lam0, clip_west, clip_north, &t)) return 0;
  t.ntc = std::trunc(((clip_east - lam0) * img->arv / 360 + 1) / ARC_TILE_EDGE) - t.tc0 + 1;
  t.ntr = std::trunc(((img->origin_lat - clip_south) * img->brv / 360 + 1) / ARC_TILE_EDGE) -
          t.tr0 + 1;
  if (!(t.ntc <= img->tile_cols)) t.ntc = img->tile_cols;
  if (!(t.ntr <= img->tile_rows)) t.ntr = img->tile_rows;
  if (t.ntc < 0) t.ntc = 0;
  if (t.ntr < 0) t.ntr = 0;

  area_engine e(pixel_count, size_x, size_y, status_title);
  e.place(lam0, *img, grid_south, grid_west, spacing_y, spacing_x, size_x, size_y);
  e.interp = interp;
  e.image_type = image_type;
  e.buffer = buffer;
  const size_t bytes =
      static_cast<size_t>(size_x) * static_cast<size_t>(size_y) * (image_type == 0 ? 3 : 1);
  return arc_extract(e, done.fd, *img, t, 3, kAreaMessages, &first_call, bytes, true);
}
