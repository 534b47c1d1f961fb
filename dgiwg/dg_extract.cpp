// Extraction engines of the ASRP, USRP and SRG imports: the source pixels of
// one image into the output pixels they cover, nearest pixel, through the
// image's colour map.
//
// Every output pixel of the clipped area is visited once: its centre gives
// the source column floor((x - x0) kx) and row floor((y0 - y) ky). As the
// centres are ordered, the output columns (rows) that take their pixels from
// one tile column (tile row) form one run, so each tile (each SRG row) is
// read once and only the pixels it feeds are visited. A pixel is stored
// only where the output has none yet (the written mask, so that no colour
// index, 0 included, is ever taken for "empty").
//
// The polar engine walks the same way: on the polar grid about the image's
// origin both the output pixels and the source pixels lie on linear grids
// (output pixel (c, r) from the top at polar point (bx + c + 0.5, by + r +
// 0.5), source pixel (floor(x kx), floor(y ky)) of polar point (x, y));
// only the test that a pixel's centre lies in the clipped latitudes and
// longitudes is not.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dgiwg/dg_import.h"
#include "lib/geodesy.h"

namespace dgiwg {

namespace {

// Where the output pixels lie in the units an engine works in: column c's
// centre at west + (c + 0.5) sx, buffer row r's (the southern row first) at
// south + (r + 0.5) sy.
struct out_frame {
  double west, south, sx, sy;
};

out_frame frame_of(const dg_output& out) { return {out.west, out.south, out.sx, out.sy}; }

// The output columns and rows of the clip, with their source columns and
// rows (-1 outside the image).
struct pixel_span {
  int32_t first = 0, last = -1;  // output indices, inclusive
  std::vector<int64_t> source;   // source index of each, first .. last
};

// Output indices whose centre lies in lo <= v < hi (hi_open) or lo < v <=
// hi (otherwise), for centres origin + (k + 0.5) step, k in 0 .. n - 1.
void span_of(double origin, double step, int32_t n, double lo, double hi, bool hi_open,
             pixel_span* span) {
  int64_t a = static_cast<int64_t>(std::floor((lo - origin) / step - 0.5)) - 1;
  int64_t b = static_cast<int64_t>(std::ceil((hi - origin) / step - 0.5)) + 1;
  a = std::max<int64_t>(a, 0);
  b = std::min<int64_t>(b, static_cast<int64_t>(n) - 1);
  auto inside = [&](int64_t k) {
    const double v = origin + (static_cast<double>(k) + 0.5) * step;
    return hi_open ? (v >= lo && v < hi) : (v > lo && v <= hi);
  };
  while (a <= b && !inside(a)) ++a;
  while (b >= a && !inside(b)) --b;
  span->first = static_cast<int32_t>(a);
  span->last = static_cast<int32_t>(b);
}

// Source indices floor((centre - origin) k) (columns) or floor((origin -
// centre) k) (rows), -1 outside first .. last, the pixels holding data.
void sources_of(pixel_span* span, double out_origin, double step, double src_origin, double k,
                bool southward, int64_t first, int64_t last) {
  span->source.clear();
  for (int32_t i = span->first; i <= span->last; ++i) {
    const double v = out_origin + (static_cast<double>(i) + 0.5) * step;
    const double f = southward ? (src_origin - v) * k : (v - src_origin) * k;
    const double s = std::floor(f);
    span->source.push_back(s >= static_cast<double>(first) && s <= static_cast<double>(last)
                               ? static_cast<int64_t>(s)
                               : -1);
  }
}

// The status display and the progress count of the engines.
class progress {
 public:
  progress(dg_output* out, const char* title) : out_(out), title_(title) {}
  // Starts the display on the first call of an import; false after a
  // message.
  bool start() {
    format();
    if (out_->status_started) return true;
    if (iStatusStart(title_, text_) != 1) {
      iError("Failed to create Status dialog!");
      return false;
    }
    out_->status_started = true;
    return true;
  }
  bool check() {
    if (iStatusCheck() == 1) return true;
    iError("Process Canceled");
    return false;
  }
  // Counts one written pixel; every 5 output rows' worth reports the
  // percentage. False after a message.
  bool count() {
    const int64_t total = static_cast<int64_t>(out_->size_x) * out_->size_y;
    const int64_t every = 5 * static_cast<int64_t>(out_->size_x);
    if (++out_->pixels % every != 0) return true;
    out_->percent = static_cast<int32_t>(out_->pixels * 100 / total);
    format();
    if (iStatusUpdate(title_, text_) == 1) return true;
    iError("Status Update Failed!");
    return false;
  }

 private:
  void format() {
    std::snprintf(text_, sizeof text_, "%ld Percent Complete", static_cast<long>(out_->percent));
  }
  dg_output* out_;
  const char* title_;
  char text_[48] = {};
};

// The engine's common frame: the spans of the clip on the output and the
// image, the status display and the image file. ok() false after a message.
class engine_run {
 public:
  engine_run(const FILE_SPEC* spec, const dg_source_grid& grid, const dg_clip& clip, dg_output* out,
             const out_frame& frame, const char* title)
      : out_(out), progress_(out, title) {
    if (!progress_.start()) return;
    span_of(frame.west, frame.sx, out->size_x, clip.west, clip.east, true, &cols_);
    span_of(frame.south, frame.sy, out->size_y, clip.south, clip.north, false, &rows_);
    sources_of(&cols_, frame.west, frame.sx, grid.x0, grid.kx, false, grid.first_col,
               std::min(grid.last_col, grid.cols - 1));
    sources_of(&rows_, frame.south, frame.sy, grid.y0, grid.ky, true, grid.first_row,
               std::min(grid.last_row, grid.rows - 1));
    if (cols_.first > cols_.last || rows_.first > rows_.last) {
      ok_ = true;  // nothing of this image in the output
      empty_ = true;
      return;
    }
    ok_ = !spec || dg_image_open(spec, &file_) == 1;  // no spec: the caller reads the image
  }
  ~engine_run() {
    dg_image_close(&file_);
    iStatusEnd();
    out_->status_started = false;
  }
  bool ok() const { return ok_; }
  bool empty() const { return empty_; }
  const pixel_span& cols() const { return cols_; }
  const pixel_span& rows() const { return rows_; }
  const dg_image_file& file() const { return file_; }
  progress& status() { return progress_; }

  // Stores source pixel value `v` at output (c, r) unless written; false
  // after a message.
  bool store(int32_t c, int32_t r, uint8_t v, const dg_colour_map& map) {
    const int64_t at = static_cast<int64_t>(r) * out_->size_x + c;
    dg_touch_row(out_->written, out_->size_x, r, out_->rows_touched);
    if (out_->written[at]) return true;
    const int32_t index = map.index[v];
    if (index < 0) return true;  // a value the colour table does not name
    if (!progress_.count()) return false;
    out_->image[at] = static_cast<uint8_t>(index);
    out_->written[at] = 1;
    return true;
  }

 private:
  dg_output* out_;
  progress progress_;
  pixel_span cols_, rows_;
  dg_image_file file_;
  bool ok_ = false;
  bool empty_ = false;
};

// Puts `items` in the order of key_of(item) (0 .. keys - 1), keeping the
// order of items of one key, in time linear in the items and the keys, and
// answers a cancel every 64K items. False after "Process Canceled" (the
// items then in no particular order).
template <typename T, typename Key>
bool sort_by_key(std::vector<T>* items, int64_t keys, Key key_of, progress& status) {
  constexpr size_t kCheckEvery = size_t{1} << 16;
  std::vector<size_t> start(static_cast<size_t>(keys) + 1, 0);
  for (size_t n = 0; n < items->size(); ++n) {
    if (n % kCheckEvery == 0 && !status.check()) return false;
    ++start[static_cast<size_t>(key_of((*items)[n])) + 1];
  }
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<T> sorted(items->size());
  for (size_t n = 0; n < items->size(); ++n) {
    if (n % kCheckEvery == 0 && !status.check()) return false;
    const T& item = (*items)[n];
    sorted[start[static_cast<size_t>(key_of(item))]++] = item;
  }
  items->swap(sorted);
  return true;
}

// First and last position k of `span` whose source index lies in lo .. hi
// (the sources are monotonic); false when none does.
bool run_of(const pixel_span& span, int64_t lo, int64_t hi, int32_t* first, int32_t* last) {
  *first = -1;
  for (size_t k = 0; k < span.source.size(); ++k) {
    const int64_t s = span.source[k];
    if (s < lo || s > hi) {
      if (*first >= 0) break;
      continue;
    }
    if (*first < 0) *first = static_cast<int32_t>(k);
    *last = static_cast<int32_t>(k);
  }
  return *first >= 0;
}

// Lowest and highest valid source index of a span.
bool source_range(const pixel_span& span, int64_t* lo, int64_t* hi) {
  *lo = INT64_MAX;
  *hi = -1;
  for (int64_t s : span.source)
    if (s >= 0) {
      *lo = std::min(*lo, s);
      *hi = std::max(*hi, s);
    }
  return *hi >= 0;
}

// Copies the pixels of the run's image, read in blocks of block_w x block_h
// pixels by `read`, into the output where keep(c, r) (buffer column and row)
// allows: each block that feeds output pixels is read once.
template <typename Keep>
int16_t extract_blocks(engine_run& run, int64_t block_w, int64_t block_h, const dg_block_read& read,
                       const dg_colour_map& map, Keep keep) {
  int64_t c_lo, c_hi, r_lo, r_hi;
  if (!source_range(run.cols(), &c_lo, &c_hi) || !source_range(run.rows(), &r_lo, &r_hi)) return 1;
  if (!run.status().check()) return 0;
  std::vector<uint8_t> block(static_cast<size_t>(block_w * block_h));
  for (int64_t tr = r_lo / block_h; tr <= r_hi / block_h; ++tr) {
    if (!run.status().check()) return 0;
    int32_t ra, rb;
    if (!run_of(run.rows(), tr * block_h, tr * block_h + block_h - 1, &ra, &rb)) continue;
    for (int64_t tc = c_lo / block_w; tc <= c_hi / block_w; ++tc) {
      if (!run.status().check()) return 0;
      int32_t ca, cb;
      if (!run_of(run.cols(), tc * block_w, tc * block_w + block_w - 1, &ca, &cb)) continue;
      bool stored = false;
      if (read(tc, tr, block.data(), &stored) != 1) return 0;
      if (!stored) continue;  // a block the image does not hold: nothing to copy
      // One block may feed many output rows (a large zoom), whose pixels
      // may all be written already: each row answers a cancel.
      for (int32_t k = ra; k <= rb; ++k) {
        if (!run.status().check()) return 0;
        const int32_t r = run.rows().first + k;
        const int64_t j = run.rows().source[static_cast<size_t>(k)] - tr * block_h;
        const uint8_t* line = block.data() + j * block_w;
        for (int32_t m = ca; m <= cb; ++m) {
          const int32_t c = run.cols().first + m;
          if (!keep(c, r)) continue;
          const int64_t i = run.cols().source[static_cast<size_t>(m)] - tc * block_w;
          if (!run.store(c, r, line[i], map)) return 0;
        }
      }
    }
  }
  return 1;
}

// Reads tile (tc, tr) of the run's tiled image.
dg_block_read tile_reader(engine_run& run, const DG_IMG* img) {
  return [&run, img](int64_t tc, int64_t tr, uint8_t* tile, bool* stored) -> int16_t {
    const int64_t offset = dg_tile_index(img->NFC, img->NFL, img->TSI, static_cast<int32_t>(tc),
                                         static_cast<int32_t>(tr), img->PVB);
    if (get_dgiwg_tile(run.file(), offset, img->PCB, img->PVB, tile, stored) == 1) return 1;
    iError("Error in get_dgiwg_tile function");
    return 0;
  };
}

}  // namespace

void dg_data_window(const DG_IMG* img, dg_source_grid* grid) {
  const auto axis = [](int32_t a, int32_t b, int64_t count, int64_t* first, int64_t* last) {
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    if (hi <= 0 || lo < 0 || lo >= count) return;
    *first = lo;
    *last = std::min<int64_t>(hi, count - 1);
  };
  axis(img->NUL, img->NLL, grid->rows, &grid->first_row, &grid->last_row);
  axis(img->NLS, img->NUS, grid->cols, &grid->first_col, &grid->last_col);
}

int16_t dgiwg_extract_tiles(const FILE_SPEC* spec, const DG_IMG* img, const dg_source_grid& grid,
                            const dg_clip& clip, const dg_colour_map& map, dg_output* out,
                            const char* title) {
  engine_run run(spec, grid, clip, out, frame_of(*out), title);
  if (!run.ok()) return 0;
  if (run.empty()) return 1;
  return extract_blocks(run, DG_TILE_EDGE, DG_TILE_EDGE, tile_reader(run, img), map,
                        [](int32_t, int32_t) { return true; });
}

int16_t dgiwg_extract_polar(const FILE_SPEC* spec, const DG_IMG* img, const dg_clip& clip,
                            double bx, double by, double kx, double ky, const dg_colour_map& map,
                            dg_output* out, const char* title) {
  // The output on the polar grid, in output pixels: x = polar x, and rows
  // counted from the south at y = -(polar y), so that the walk of the other
  // engines applies (source row floor(polar y ky) = floor((0 - y) ky)).
  const out_frame frame{bx, -(by + out->size_y), 1.0, 1.0};
  dg_source_grid grid;
  grid.kx = kx;
  grid.ky = ky;
  grid.cols = static_cast<int64_t>(img->NFC) * DG_TILE_EDGE;
  grid.rows = static_cast<int64_t>(img->NFL) * DG_TILE_EDGE;
  dg_data_window(img, &grid);
  const dg_clip whole{frame.west - 1, frame.south - 1, frame.west + out->size_x + 1,
                      frame.south + out->size_y + 1};
  // Which output pixels lie in the clipped latitudes and longitudes. The
  // engine counts rows from the south; the centre of output pixel (c, t),
  // t counted from the top, is polar grid point (bx + c + 0.5, by + t + 0.5)
  // at BRV / kx output pixels per 360 degrees about the image origin.
  // Longitudes move by 360 degrees when the clip reaches past -180 or 180.
  const double origin[2] = {img->PSO, img->LSO};
  const double out_scale = img->BRV / kx;
  const int shift = clip.west < -180 ? -1 : clip.east > 180 ? 1 : 0;
  const int32_t last_row = out->size_y - 1;
  const auto in_clip = [&](int32_t c, int32_t r) {
    const double point[2] = {c + 0.5 + bx, (last_row - r) + 0.5 + by};
    double geo[2];
    polar_to_geo(point, geo, origin, out_scale);
    double lon = geo[1];
    if (shift == -1 && lon > 0) lon -= 360;
    if (shift == 1 && lon < 0) lon += 360;
    return geo[0] >= clip.south && geo[0] <= clip.north && lon >= clip.west && lon <= clip.east;
  };
  engine_run run(spec, grid, whole, out, frame, title);
  if (!run.ok()) return 0;
  if (run.empty()) return 1;
  return extract_blocks(run, DG_TILE_EDGE, DG_TILE_EDGE, tile_reader(run, img), map, in_clip);
}

int16_t dgiwg_extract_reprojected(const FILE_SPEC* spec, const DG_IMG* img, bool by_rows,
                                  const dg_source_grid& grid, const dg_clip& clip,
                                  const dg_to_image& to_image, const dg_colour_map& map,
                                  dg_output* out, const char* title) {
  engine_run run(spec, grid, clip, out, frame_of(*out), title);
  if (!run.ok()) return 0;
  if (run.empty()) return 1;
  if (!run.status().check()) return 0;
  // Each output pixel with the source pixel of its centre, in the order of
  // the tiles (rows) that hold them.
  struct pick {
    int32_t i, j;  // source column and row
    int32_t c, r;  // output column and buffer row
  };
  std::vector<pick> picks;
  const int64_t tile_cols = grid.cols / DG_TILE_EDGE;
  const auto key_of = [by_rows, tile_cols](const pick& p) -> int64_t {
    return by_rows ? p.j : (p.j / DG_TILE_EDGE) * tile_cols + p.i / DG_TILE_EDGE;
  };
  const int64_t keys =
      by_rows ? grid.rows : ((grid.rows + DG_TILE_EDGE - 1) / DG_TILE_EDGE) * tile_cols;
  for (int32_t r = run.rows().first; r <= run.rows().last; ++r) {
    if (!run.status().check()) return 0;
    const double y = out->south + (r + 0.5) * out->sy;
    for (int32_t c = run.cols().first; c <= run.cols().last; ++c) {
      double xi = 0, yi = 0;
      to_image(out->west + (c + 0.5) * out->sx, y, &xi, &yi);
      const double fi = std::floor((xi - grid.x0) * grid.kx);
      const double fj = std::floor((grid.y0 - yi) * grid.ky);
      // Within the grid's pixels of data (the doubles compared first: a
      // NaN or a far position holds no pixel).
      if (!(fi >= 0 && fi < static_cast<double>(grid.cols) && fj >= 0 &&
            fj < static_cast<double>(grid.rows)) ||
          !grid.holds(static_cast<int64_t>(fi), static_cast<int64_t>(fj)))
        continue;
      picks.push_back({static_cast<int32_t>(fi), static_cast<int32_t>(fj), c, r});
    }
  }
  // Grouped by key in time linear in the pixels (a counting sort), a cancel
  // answered as it goes: a comparison sort of a large output's pixels runs
  // for seconds.
  if (!sort_by_key(&picks, keys, key_of, run.status())) return 0;
  std::vector<uint8_t> buffer(by_rows ? static_cast<size_t>(grid.cols) + DG_ROW_SPARE
                                      : static_cast<size_t>(SZ_DG_TILE));
  dg_row_reader reader;
  if (by_rows) dg_row_start(&reader, &run.file(), img->PNC, img->PCB, img->PVB);
  int64_t next_row = 0;  // SRG: the next row the reader gives
  for (size_t k = 0; k < picks.size();) {
    if (!run.status().check()) return 0;
    const int64_t key = key_of(picks[k]);
    bool stored = true;
    if (by_rows) {
      // Coded rows can only be found by decoding the rows before them.
      for (; next_row <= key; ++next_row)
        if (get_dgiwg_row(&reader, buffer.data()) != 1) {
          iError("Error in get_dgiwg_row function");
          return 0;
        }
    } else {
      const int64_t offset = dg_tile_index(img->NFC, img->NFL, img->TSI, picks[k].i / DG_TILE_EDGE,
                                           picks[k].j / DG_TILE_EDGE, img->PVB);
      if (get_dgiwg_tile(run.file(), offset, img->PCB, img->PVB, buffer.data(), &stored) != 1) {
        iError("Error in get_dgiwg_tile function");
        return 0;
      }
    }
    for (; k < picks.size() && key_of(picks[k]) == key; ++k) {
      if (!stored) continue;  // a tile the image does not hold
      const pick& p = picks[k];
      const size_t at =
          by_rows ? static_cast<size_t>(p.i)
                  : static_cast<size_t>((p.j % DG_TILE_EDGE) * DG_TILE_EDGE + p.i % DG_TILE_EDGE);
      if (!run.store(p.c, p.r, buffer[at], map)) return 0;
    }
  }
  return 1;
}

int16_t dg_extract_blocks(const dg_source_grid& grid, const dg_clip& clip, int64_t block_w,
                          int64_t block_h, const dg_block_read& read, const dg_colour_map& map,
                          dg_output* out, const char* title) {
  engine_run run(nullptr, grid, clip, out, frame_of(*out), title);
  if (!run.ok()) return 0;
  if (run.empty()) return 1;
  return extract_blocks(run, block_w, block_h, read, map, [](int32_t, int32_t) { return true; });
}

int16_t srg_extract_rows(const FILE_SPEC* spec, const DG_IMG* img, const dg_source_grid& grid,
                         const dg_clip& clip, const dg_colour_map& map, dg_output* out,
                         const char* title) {
  engine_run run(spec, grid, clip, out, frame_of(*out), title);
  if (!run.ok()) return 0;
  if (run.empty()) return 1;
  int64_t c_lo, c_hi, r_lo, r_hi;
  if (!source_range(run.cols(), &c_lo, &c_hi) || !source_range(run.rows(), &r_lo, &r_hi)) return 1;
  if (!run.status().check()) return 0;
  std::vector<uint8_t> row(static_cast<size_t>(img->PNC) + DG_ROW_SPARE);
  dg_row_reader reader;
  dg_row_start(&reader, &run.file(), img->PNC, img->PCB, img->PVB);
  // Coded rows can only be found by decoding the rows before them.
  for (int64_t j = 0; j <= r_hi; ++j) {
    if (j % 5 == 0 && !run.status().check()) return 0;
    if (get_dgiwg_row(&reader, row.data()) != 1) {
      iError("Error in get_dgiwg_row function");
      return 0;
    }
    if (j < r_lo) continue;
    int32_t ra, rb, ca, cb;
    if (!run_of(run.rows(), j, j, &ra, &rb) || !run_of(run.cols(), c_lo, c_hi, &ca, &cb)) continue;
    for (int32_t k = ra; k <= rb; ++k) {
      if (!run.status().check()) return 0;
      const int32_t r = run.rows().first + k;
      for (int32_t m = ca; m <= cb; ++m) {
        const int64_t i = run.cols().source[static_cast<size_t>(m)];
        if (i < 0) continue;
        if (!run.store(run.cols().first + m, r, row[static_cast<size_t>(i)], map)) return 0;
      }
    }
  }
  return 1;
}

}  // namespace dgiwg
