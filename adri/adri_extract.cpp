// ADRI area extraction.
#include "adri/adri_extract.h"

#include "adrg/adrg_extract.h"
#include "adrg/arc_tile_walk.h"
#include "adri/ai_tiles.h"

namespace {

// The ADRI sample at the axes (x, y): nearest as inter_inten; bilinear with
// an empty (all-zero) row or column of the four neighbours taking the
// values of the other one.  A position outside shows its message and
// answers 0.
double adri_sample_at(const uint8_t* data, int32_t nc, int32_t nr, const arc_axis& x,
                      const arc_axis& y, int32_t mode) {
  if (!x.inside || !y.inside) {
    arc_outside_message(x, y, nc, nr, mode);
    return 0;
  }
  if (mode == 0) return arc_sample_at(data, nc, x, y, 0);
  const uint8_t* row0 = data + static_cast<int64_t>(y.i0) * nc;
  const uint8_t* row1 = data + static_cast<int64_t>(y.i1) * nc;
  double p00 = row0[x.i0], p10 = row0[x.i1], p01 = row1[x.i0], p11 = row1[x.i1];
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
  return arc_bilinear(p00, p10, p01, p11, x.f, y.f);
}

}  // namespace

double adri_inter_inten(double x, double y, const uint8_t* data, int32_t nc, int32_t nr,
                        int32_t mode) {
  // Nearest reads as inter_inten does; any other mode is bilinear.
  const int32_t m = mode == 0 ? 0 : 1;
  return adri_sample_at(data, nc, nr, arc_axis_at(x, nc, m), arc_axis_at(y, nr, m), m);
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
// so that the passes of neighbouring tiles never sample the same pixel.  A
// grid that ends with the image's last sample column or row has no later
// pass beyond it: its window takes its last position too, where the walk
// puts the outer half of the image's last pixels.
struct adri_engine : arc_geo_grid {
  bool skip_outside = false;
  arc_seams* seams = nullptr;
  int32_t interp;
  uint8_t* buffer;
  uint64_t* written;
  arc_progress progress;

  adri_engine(int64_t* count, int32_t columns, int32_t rows)
      : progress(count, columns, rows, kAdriTitle) {}
  int16_t read(int fd, int32_t n) {
    if (get_adri_tile(fd, n, seams->tile[0].p) == 1) return 1;
    iError("Error in get_adri_tile function");
    return 0;
  }
  bool poll(arc_pass pass) const { return pass != ARC_PASS_LEFT; }
  int16_t row(int32_t r, int32_t c0, int32_t c1, const arc_axis* xs, const arc_axis& y,
              const arc_grid& g, arc_pass pass, bool poll) {
    const double x_end = pass == ARC_PASS_INTERIOR ? 127 : (pass == ARC_PASS_TOP ? 128 : 1);
    const double y_end = pass == ARC_PASS_TOP ? 1 : 127;
    const bool x_last = g.last_col, y_last = g.last_row;
    auto in_x = [x_end, x_last](double pos) {
      return pos >= 0 && (pos < x_end || (x_last && pos <= x_end));
    };
    const int64_t first = static_cast<int64_t>(r) * size_x;
    uint8_t* out = buffer + first;
    // The pass's window and the grid's inside are ranges of positions, and
    // positions grow with the column: the columns sampled, ca .. cb, and
    // those marked written, ma .. mb, are each one run of the row.
    int32_t ca = c0, cb = c1;
    if (y.pos >= 0 && (y.pos < y_end || (y_last && y.pos <= y_end))) {
      while (ca <= cb && !in_x(xs[ca - c0].pos)) ++ca;
      while (cb >= ca && !in_x(xs[cb - c0].pos)) --cb;
    } else {
      ca = c1 + 1;  // the row lies outside the pass
    }
    int32_t ma = ca, mb = cb;
    if (g.stored && written && y.inside) {
      while (ma <= mb && !xs[ma - c0].inside) ++ma;
      while (mb >= ma && !xs[mb - c0].inside) --mb;
    } else {
      ma = mb + 1;  // nothing to mark
    }
    for (int32_t c = c0; c <= c1; ++c) {
      if (poll && iStatusCheck() != 1) return arc_cancelled();
      if (c < ca || c > cb) continue;
      const double value = adri_sample_at(g.data[0], g.nc, g.nr, xs[c - c0], y, interp);
      if (value == 0) continue;
      out[c] = static_cast<uint8_t>(value);
      if (!progress.step(pass)) return 0;
    }
    if (ma <= mb) arc_mark_run(written, first + ma, first + mb);
    return 1;
  }
};

}  // namespace

int16_t adri_extract_area(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                          double clip_north, double clip_west, double clip_east, double grid_south,
                          double grid_west, double spacing_y, double spacing_x, int32_t size_x,
                          int32_t size_y, int32_t interp, const char*, int64_t* pixel_count,
                          uint8_t* buffer, int16_t* first_call, uint64_t* written) {
  arc_engine_end done;  // every return below ends the status display
  if (!arc_image_usable(image_spec, img, true) ||
      !arc_output_usable(size_x, size_y, buffer, pixel_count) || !first_call ||
      !arc_engine_open(&done, image_spec, spacing_x, spacing_y, false))
    return 0;

  const double lam0 = arc_wrapped_origin(*img, clip_west, clip_east);
  arc_tile_range t;
  if (!arc_area_tiles(*img, lam0, clip_south, clip_north, clip_west, clip_east,
                      ARC_REACH_NEAREST_TILE, &t))
    return 0;

  adri_engine e(pixel_count, size_x, size_y);
  e.place(lam0, *img, grid_south, grid_west, spacing_y, spacing_x, size_x, size_y);
  e.clip(arc_image_data(*img), clip_south, clip_north, clip_west, clip_east);
  e.interp = interp;
  e.buffer = buffer;
  e.written = written;
  *first_call = 0;
  return arc_run_engine(e, done.fd, *img, t, 1, kAdriMessages, true);
}
