// ADRG polar extraction: the engine for the images of the polar zones 9 and
// 18, whose pixels lie on the polar grid about the image origin.
#include "adrg/adrg_extract.h"

#include "adrg/adrg_engine.h"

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

// The ADRG polar engine: polar output grid, three bands, writes only pixels
// in the clip rectangle and in the image's data that are still black
// (marking those it read in the written mask); output row r is buffer row
// size_y - 1 - r.
struct polar_engine : adrg_data_grid<arc_polar_grid>, adrg_tile_reader {
  bool skip_outside = true;
  int32_t interp, image_type;
  uint8_t* buffer;
  uint64_t* written;
  arc_progress progress;

  polar_engine(int64_t* count, int32_t columns, int32_t rows, const char* title)
      : progress(count, columns, rows, title) {
    size_x = columns;
    size_y = rows;
  }
  bool poll(arc_pass) const { return true; }
  // Whether the centre of output pixel (c, r) lies in the image's data: its
  // source position within half a sample of the data samples.
  bool in_data(int32_t c, int32_t r) const {
    const double x = arc_polar_grid::u(c), y = arc_polar_grid::v(r);
    return x >= data.col0 - 0.5 - ARC_DATA_EPS && x <= data.col1 + 0.5 + ARC_DATA_EPS &&
           y >= data.row0 - 0.5 - ARC_DATA_EPS && y <= data.row1 + 0.5 + ARC_DATA_EPS;
  }
  int16_t row(int32_t r, int32_t c0, int32_t c1, const arc_axis* xs, const arc_axis& y,
              const arc_grid& g, arc_pass pass, bool poll) {
    const int64_t first = static_cast<int64_t>(size_y - 1 - r) * size_x;
    auto where = [this, r, first](int32_t c) -> int64_t {
      return in_data(c, r) && in_clip(c, r) ? first + c : -1;
    };
    return adrg_store_row(buffer, written, c0, c1, xs, y, g, interp, image_type, progress, pass,
                          poll, where);
  }
};

}  // namespace

int16_t adrg_extract_polar(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                           double clip_north, double clip_west, double clip_east, double polar_x0,
                           double polar_y0, double step_x, double step_y, int32_t size_x,
                           int32_t size_y, int32_t interp, int32_t image_type, int64_t* pixel_count,
                           const char* title, uint8_t* buffer, int16_t first_call,
                           uint64_t* written) {
  char status_title[256];
  arc_engine_end done;  // every return ends the status display once started
  if (!adrg_engine_start(&done, title, first_call, status_title, sizeof status_title, image_spec,
                         img, size_x, size_y, buffer, pixel_count, step_x, step_y, true))
    return 0;

  arc_tile_range t;
  if (!arc_polar_tiles(*img, clip_south, clip_north, clip_west, clip_east, &t)) return 0;

  polar_engine e(pixel_count, size_x, size_y, status_title);
  e.origin[0] = img->origin_lat;
  e.origin[1] = img->origin_lon;
  e.out_scale = img->brv / step_y;
  e.x0 = polar_x0;
  e.y0 = polar_y0;
  e.step_x = step_x;
  e.step_y = step_y;
  e.data = arc_image_data(*img);
  e.clip_south = clip_south;
  e.clip_north = clip_north;
  e.clip_west = clip_west;
  e.clip_east = clip_east;
  e.shift = clip_west < -180 ? -1 : (clip_east > 180 ? 1 : 0);
  e.interp = interp;
  e.image_type = image_type;
  e.buffer = buffer;
  e.written = written;
  return arc_run_engine(e, done.fd, *img, t, 3, kPolarMessages, false);
}
