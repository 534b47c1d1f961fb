// RPF area import across frames and discs, and the extraction of one frame
// into the output grid (placement rules in rpf/rpf_import.h).
//
// Each frame is placed by a linear map from output column and row to its
// own sample coordinates (x east, y south, in frame samples): outside the
// polar zones from the sample's longitude and latitude, in them from its
// place in the boundary rectangle's polar plane. The map decides which
// output samples a frame reaches and which of its subframes are read; only
// those are read and decoded.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/iface.h"
#include "lib/geodesy.h"
#include "rpf/rpf_import.h"
#include "rpf/rpf_ljpeg.h"
#include "rpf/rpf_read.h"

// Bilinear elevation in a grid whose rows lie `stride` samples apart (see
// rpf_elev).
int16_t rpf_elev_stride(double x, double y, const int16_t* samples, int32_t stride, int32_t columns,
                        int32_t rows);

namespace {

constexpr int32_t SUB = RPF_SUBFRAME_EDGE;
// A sample this close (in frame samples) to a frame's edge counts as inside
// it, so that rounding never leaves a sample between two frames.
constexpr double EDGE_SLACK = 1e-6;

enum { CORNER_SW = 1, CORNER_NW = 2, CORNER_NE = 4, CORNER_SE = 8, CORNERS_ALL = 15 };

// How a frame's samples are taken: the pixel whose area holds the point,
// the nearest post, or bilinear between posts.
enum class Sampling { Area, NearestPost, BilinearPost };

Sampling sampling_of(rpf_type t) {
  return t == RPF_CDTED   ? Sampling::BilinearPost
         : t == RPF_RDTED ? Sampling::NearestPost
                          : Sampling::Area;
}

// The output grid: sample positions of column c and of row t (from the
// north).
struct out_grid {
  bool posts;
  double west, north, south, dx, dy;
  int32_t cols, rows;
  double lon(int32_t c) const { return posts ? west + c * dx : west + (c + 0.5) * dx; }
  double lat(int32_t t) const {
    return posts ? south + (rows - 1 - t) * dy : north - (t + 0.5) * dy;
  }
};

// A frame's samples in the output: width x height samples, and the linear
// maps from output column / row to sample x / y.
struct frame_map {
  int32_t width = 0, height = 0;
  Sampling sampling = Sampling::Area;
  std::vector<double> x, y;  // per output column / row
  // Whether a coordinate lies in the frame: in a pixel (area), within half
  // a post of a post (nearest), or between the first and last posts
  // (bilinear); EDGE_SLACK wider on both sides.
  static bool inside(double v, Sampling s, double size) {
    switch (s) {
      case Sampling::Area:
        return v >= -EDGE_SLACK && v < size + EDGE_SLACK;
      case Sampling::NearestPost:
        return v >= -0.5 - EDGE_SLACK && v < size - 0.5 + EDGE_SLACK;
      case Sampling::BilinearPost:
        return v >= -EDGE_SLACK && v <= size - 1 + EDGE_SLACK;
    }
    return false;
  }
  // Whole sample index of a coordinate inside the frame.
  static int32_t index(double v, Sampling s, int32_t size) {
    const double r = s == Sampling::NearestPost ? std::floor(v + 0.5) : std::floor(v);
    return static_cast<int32_t>(std::min<double>(std::max<double>(r, 0), size - 1));
  }
};

// Where a frame lies: its first sample's position (image frames: the outer
// north-west corner; elevation frames: the north-west post) and intervals.
struct frame_place {
  double lat0, lon0, iv, ih;
  int32_t width, height;
};

// Everything the walk over frames shares.
struct walk_state {
  import_request* rq;
  const rpf_area_request* area;
  out_grid grid;
  rpf_type type;
  bool elevation;
  // Colours: the first image frame's table is the output's.
  uint8_t* table;
  int32_t* colors;
  bool have_reference = false;
  uint8_t fill = 0;
  // Progress.
  const char* title;
  bool started = false;
  int64_t written = 0;
  int64_t next_report = 0;
  // Corners of the area found (CORNER_*): outside the polar zones the
  // output's corner samples that hold data (corner_samples), in them the
  // corners that lie in a frame read.
  int32_t mask = 0;
  long frames_read = 0;
  bool cancelled = false;  // "Process Canceled" or a refused progress update
  // Polar: output pixels whose centre lies within the area.
  std::vector<uint8_t> inside;
  // Output samples a frame has reached (by stored position). Kept apart
  // from the samples' values: a pixel of the fill colour or of index 0 that
  // a frame gave is not empty. An elevation of RPF_NO_DATA is the product's
  // own void, no data wherever it comes from: such a sample stays empty
  // (elevation_empty) though a frame reached it.
  std::vector<uint8_t> taken;
  // Sample longitude range (non-polar), for the date line.
  double lon_first = 0, lon_last = 0, lat_first = 0, lat_last = 0;
};

// Progress after a subframe; false (after the message) when the user
// cancelled.
bool progress(walk_state& w) {
  if (iStatusCheck() == 0) {
    iError("Process Canceled");
    w.cancelled = true;
    return false;
  }
  const int64_t step = 5 * static_cast<int64_t>(w.grid.cols);
  if (w.written >= w.next_report) {
    const int64_t total = static_cast<int64_t>(w.grid.cols) * w.grid.rows;
    char text[48];
    std::snprintf(text, sizeof text, "%ld Percent Complete",
                  static_cast<long>(w.written * 100 / total));
    if (iStatusUpdate(w.title, text) != 1) {
      iError("Status Update Failed!");
      w.cancelled = true;
      return false;
    }
    w.next_report = (w.written / step + 1) * step;
  }
  return true;
}

// Column (or row) runs of the output that fall in one subframe: for each
// subframe index k, the output indices [first, last] whose sample index lies
// in it. `index` holds the sample index per output index, -1 outside.
std::vector<std::pair<int32_t, int32_t>> runs_of(const std::vector<int32_t>& index,
                                                 int32_t subframes) {
  std::vector<std::pair<int32_t, int32_t>> runs(subframes, {-1, -2});
  for (int32_t i = 0; i < static_cast<int32_t>(index.size()); ++i) {
    if (index[i] < 0) continue;
    const int32_t k = index[i] / SUB;
    if (k >= subframes) continue;
    if (runs[k].first < 0) runs[k].first = i;
    runs[k].second = i;
  }
  return runs;
}

// The nearest colour of `reference` (n colours) for each of `m` colours of
// `second`: the first of equal distances.
void nearest_colors(const uint8_t* reference, int32_t n, const uint8_t* second, int32_t m,
                    int32_t* out) {
  for (int32_t i = 0; i < m; ++i) {
    long best = -1;
    for (int32_t k = 0; k < n; ++k) {
      long d = 0;
      for (int j = 0; j < 3; ++j) {
        const long e = long(second[4 * i + j]) - long(reference[4 * k + j]);
        d += e * e;
      }
      if (best < 0 || d < best) {
        best = d;
        out[i] = k;
      }
    }
  }
}

// The frame's colour map into the output's colours: each pixel code takes
// the colour the frame shows for it (through the chosen table, and its
// converter for a reduced table), matched onto the first frame's table.
// The first frame read sets that table and the fill. False when the frame's
// table cannot be read (its message shown).
bool frame_colors(walk_state& w, const rpf_frame_file& f, int32_t* map) {
  uint8_t own[RPF_COLOR_TABLE_BYTES];
  int32_t own_map[RPF_MAX_COLORS];
  int32_t n = 0;
  uint8_t dark = 0;
  if (!Parse_clut(&f, own, w.area->color_choice, own_map, &n, &dark)) return false;
  if (!w.have_reference) {
    std::memcpy(w.table, own, RPF_COLOR_TABLE_BYTES);
    *w.colors = n;
    w.fill = w.type == RPF_CADRG ? dark : 0;
    std::memcpy(map, own_map, sizeof own_map);
    w.have_reference = true;
    // The output starts as fill. No frame has written to it before the
    // first frame's colours, and it comes zero-filled: a fill of 0 (CIB)
    // is there already.
    if (w.fill != 0)
      std::memset(w.rq->image, w.fill, static_cast<size_t>(w.grid.cols) * w.grid.rows);
    return true;
  }
  int32_t match[RPF_MAX_COLORS] = {};
  if (n == *w.colors)
    rpf_match_colors(w.table, own, match, n);
  else
    nearest_colors(w.table, *w.colors, own, n, match);
  // Codes without a colour of their own (beyond a converter) keep the
  // output's entry after its last colour.
  const int32_t none = *w.colors < RPF_MAX_COLORS ? *w.colors : 0;
  for (int32_t code = 0; code < RPF_MAX_COLORS; ++code)
    map[code] = own_map[code] >= 0 && own_map[code] < n ? match[own_map[code]] : none;
  return true;
}

// A subframe that cannot be read ends the frame: the note names it; what
// the frame gave so far stays (and counts as read).
bool skip_rest(walk_state& w, const std::string& path, int32_t sr, int32_t sc, bool read_any) {
  iNote("Skipping the rest of frame file %s: subframe %ld, %ld cannot be read", path.c_str(),
        static_cast<long>(sr), static_cast<long>(sc));
  if (read_any) ++w.frames_read;
  return true;
}

std::string frame_path(const rpf_frame_file& f) {
  return std::string(f.entry.directory ? f.entry.directory : "") + f.entry.filename;
}

// Where each output column and row falls in a frame: the frame's sample
// index (x per output column, y per output row), -1 outside the frame.
struct sample_index {
  std::vector<int32_t> x, y;
};

// The sample index of each output coordinate `v` along one axis of a frame
// `size` samples across, -1 outside it; false when none lies inside.
bool index_axis(const std::vector<double>& v, Sampling s, int32_t size,
                std::vector<int32_t>* index) {
  index->assign(v.size(), -1);
  bool any = false;
  for (size_t i = 0; i < v.size(); ++i)
    if (frame_map::inside(v[i], s, size)) {
      (*index)[i] = frame_map::index(v[i], s, size);
      any = true;
    }
  return any;
}

// The sample indices of the output's columns and rows in the frame of map
// `m`; false when no column or no row falls in it.
bool index_samples(const frame_map& m, sample_index* at) {
  const bool any_x = index_axis(m.x, m.sampling, m.width, &at->x);
  const bool any_y = index_axis(m.y, m.sampling, m.height, &at->y);
  return any_x && any_y;
}

// A sample is the product's data only where its position lies inside the
// boundary rectangle of its entry `e`: a frame at the rectangle's edge
// reaches beyond it, and its samples there are not written (they stay
// empty for a later rectangle or disc), mark no corner and count as empty.
// Clears the sample index of the output columns and rows outside the
// rectangle (its longitudes shifted by `shift`, as the frame's); false when
// none is left on either axis. A non-geographic set is its frames; a polar
// rectangle is its frames' square in its plane.
//
// A sample position exactly on the rectangle's east or south edge (within
// EDGE_SLACK) takes the pixel or post inside the rectangle, as on its west
// and north edges, never the frame's first one beyond it: its index in the
// frame of map `m` is the last before that edge.
bool clip_to_rectangle(const walk_state& w, const rpf_toc_entry& e, double shift,
                       const frame_map& m, sample_index* at) {
  if (e.non_geo || w.area->polar) return true;
  const Sampling s = sampling_of(w.type);
  double east = e.se_lon;
  if (east < e.nw_lon) east += 360;  // a rectangle across the date line
  // The rectangle in samples: pixels, or posts (bilinear posts: both edges'
  // posts are the rectangle's).
  const double posts = s == Sampling::BilinearPost ? 1 : 0;
  const double width = (east - e.nw_lon) / e.interval_h + posts;
  const double height = (e.nw_lat - e.se_lat) / e.interval_v + posts;
  const double west = e.nw_lon + shift;
  // Keeps index `i` (in the frame, `v` along the axis there) of a position
  // `r` along the rectangle's axis of `size` samples; false outside it.
  auto clip = [s](double r, double size, double v, int32_t frame_size, int32_t* i) {
    if (!frame_map::inside(r, s, size)) return false;
    // The far edge: pixels end at `size`, nearest posts' reach at size -
    // 0.5; bilinear posts reach the last post, which is the rectangle's.
    const double far = s == Sampling::Area ? size : size - 0.5;
    if (s != Sampling::BilinearPost && r > far - EDGE_SLACK) {
      // The rectangle's last sample (index size - 1 along its axis: a
      // pixel by its west or north edge, a post by its place) lies at
      // v + (size - 1 - r) in the frame, a whole index, since a frame's
      // samples lie on the rectangle's grid. v comes from the frame's own
      // corner and r from the rectangle's, each rounded its own way (in a
      // frame after the first they differ by whole frames), so the sum may
      // fall just short of that index: it is taken to the nearest one,
      // where a floor would take the sample before it.
      const double last = std::round(v + (size - 1 - r));
      if (!(last >= 0 && last < frame_size)) return false;
      *i = static_cast<int32_t>(last);
    }
    return true;
  };
  bool any_x = false, any_y = false;
  for (int32_t c = 0; c < w.grid.cols; ++c) {
    if (at->x[c] < 0) continue;
    if (clip((w.grid.lon(c) - west) / e.interval_h, width, m.x[c], m.width, &at->x[c]))
      any_x = true;
    else
      at->x[c] = -1;
  }
  for (int32_t t = 0; t < w.grid.rows; ++t) {
    if (at->y[t] < 0) continue;
    if (clip((e.nw_lat - w.grid.lat(t)) / e.interval_v, height, m.y[t], m.height, &at->y[t]))
      any_y = true;
    else
      at->y[t] = -1;
  }
  return any_x && any_y;
}

// Shows the progress dialog before the first frame's samples are written;
// false (after the message, the walk cancelled) when it cannot be shown.
bool start_progress(walk_state& w) {
  if (w.started) return true;
  if (iStatusStart(w.title, "0 Percent Complete") != 1) {
    iError("Failed to create Status dialog!");
    w.cancelled = true;
    return false;
  }
  w.started = true;
  return true;
}

// Whether an output elevation is still empty: no frame reached it, or the
// frame that did gave the void RPF_NO_DATA (a later frame or disc fills it).
bool elevation_empty(uint8_t taken, int16_t sample) { return !taken || sample == RPF_NO_DATA; }

// Writes elevation `v` into an empty output sample and marks it reached
// (`taken`). A value other than RPF_NO_DATA is data: it is counted
// (w.written counts the samples holding data, each once) and widens the
// request's range.
void store_elevation(walk_state& w, int16_t* sample, uint8_t* taken, int16_t v) {
  *sample = v;
  *taken = 1;
  if (v == RPF_NO_DATA) return;
  ++w.written;
  w.rq->min_value = std::min<double>(w.rq->min_value, v);
  w.rq->max_value = std::max<double>(w.rq->max_value, v);
}

// A CDTED frame: its elevations decoded whole, then every empty output
// sample inside it interpolated between its posts. A frame that cannot be
// read is skipped after a note. Answers false only when the import must
// stop.
bool extract_cdted(walk_state& w, rpf_frame_file& f, const frame_map& m, const sample_index& at,
                   const std::string& path) {
  const out_grid& g = w.grid;
  // The decoded image is RPF_CDTED_POSTS square: a map wider or taller
  // would index past it.
  if (m.width < 1 || m.height < 1 || m.width > RPF_CDTED_POSTS || m.height > RPF_CDTED_POSTS) {
    iNote("Skipping frame file %s: %ld x %ld posts do not fit its %ld x %ld elevations",
          path.c_str(), static_cast<long>(m.width), static_cast<long>(m.height),
          static_cast<long>(RPF_CDTED_POSTS), static_cast<long>(RPF_CDTED_POSTS));
    return true;
  }
  uint8_t counts[LJPEG_COUNTS], values[LJPEG_MAX_VALUES];
  int32_t n = 0;
  std::vector<int16_t> posts(RPF_CDTED_SAMPLES);
  if (!get_rpf_jpeg_table(&f, counts, &n, values) ||
      !get_rpf_jpeg_tile(&f, counts, values, n, posts.data())) {
    iNote("Skipping frame file %s: its elevations cannot be read", path.c_str());
    return true;
  }
  int16_t* out = static_cast<int16_t*>(w.rq->image);
  for (int32_t t = 0; t < g.rows; ++t) {
    if (at.y[t] < 0) continue;
    const size_t stored = static_cast<size_t>(g.rows - 1 - t) * g.cols;
    int16_t* row = out + stored;
    uint8_t* taken = w.taken.data() + stored;
    const double y = std::min<double>(std::max<double>(m.y[t], 0), m.height - 1);
    for (int32_t c = 0; c < g.cols; ++c) {
      if (at.x[c] < 0 || !elevation_empty(taken[c], row[c])) continue;
      const double x = std::min<double>(std::max<double>(m.x[c], 0), m.width - 1);
      // The frame's image is 1201 samples wide whatever part of it the
      // frame's longitudes use.
      store_elevation(w, &row[c], &taken[c],
                      rpf_elev_stride(x, y, posts.data(), RPF_CDTED_POSTS, m.width, m.height));
    }
    // A frame at a high zoom fills many rows: progress row by row.
    if (!progress(w)) return false;
  }
  ++w.frames_read;
  return true;
}

// The output columns [c0, c1] and rows [t0, t1] (rows from the north) that
// subframe (sr, sc) reaches.
struct tile_run {
  int32_t sr, sc, c0, c1, t0, t1;
};

// Copies the posts of an RDTED subframe (`posts`, SUB x SUB) into the empty
// output samples of its run, with progress row by row (a subframe at a high
// zoom fills many rows). False when the user cancelled.
bool put_rdted_tile(walk_state& w, const int16_t* posts, const sample_index& at,
                    const tile_run& k) {
  const out_grid& g = w.grid;
  int16_t* out = static_cast<int16_t*>(w.rq->image);
  for (int32_t t = k.t0; t <= k.t1; ++t) {
    if (at.y[t] < 0) continue;
    const size_t stored = static_cast<size_t>(g.rows - 1 - t) * g.cols;
    int16_t* row = out + stored;
    uint8_t* taken = w.taken.data() + stored;
    const int16_t* src = posts + static_cast<size_t>(at.y[t] - k.sr * SUB) * SUB - k.sc * SUB;
    for (int32_t c = k.c0; c <= k.c1; ++c) {
      if (at.x[c] < 0 || !elevation_empty(taken[c], row[c])) continue;
      store_elevation(w, &row[c], &taken[c], src[at.x[c]]);
    }
    if (!progress(w)) return false;
  }
  return true;
}

// Copies the pixels of an image subframe (`tile`, SUB x SUB) into the
// output pixels of its run that no frame has written (polar: only those
// inside the area), with progress row by row. `codes`: the tile holds the
// frame's codes, which `map` turns into output colours; otherwise it holds
// output colours. False when the user cancelled.
bool put_image_tile(walk_state& w, const uint8_t* tile, bool codes, const int32_t* map,
                    const sample_index& at, const tile_run& k) {
  const out_grid& g = w.grid;
  const uint8_t* inside = w.area->polar != 0 ? w.inside.data() : nullptr;
  uint8_t* out = static_cast<uint8_t*>(w.rq->image);
  for (int32_t t = k.t0; t <= k.t1; ++t) {
    if (at.y[t] < 0) continue;
    const size_t stored = static_cast<size_t>(g.rows - 1 - t) * g.cols;
    uint8_t* row = out + stored;
    uint8_t* taken = w.taken.data() + stored;
    const uint8_t* src = tile + static_cast<size_t>(at.y[t] - k.sr * SUB) * SUB - k.sc * SUB;
    const uint8_t* in = inside ? inside + static_cast<size_t>(t) * g.cols : nullptr;
    // Counted here and added once per row: the bytes written could alias
    // the walk's count, which would then be kept in memory pixel by pixel.
    int64_t written = 0;
    for (int32_t c = k.c0; c <= k.c1; ++c) {
      if (at.x[c] < 0 || taken[c] || (in && !in[c])) continue;
      const uint8_t v = src[at.x[c]];
      row[c] = codes ? static_cast<uint8_t>(map[v] & 0xFF) : v;
      taken[c] = 1;
      ++written;
    }
    w.written += written;
    if (!progress(w)) return false;
  }
  return true;
}

// An image frame's colours: its colour map into the output's colours (`map`,
// RPF_MAX_COLORS) and the lookup table of its compressed codes (`lut`).
// False after a note when either cannot be read (the frame is skipped).
bool frame_lookup(walk_state& w, const rpf_frame_file& f, const std::string& path, int32_t* map,
                  std::vector<uint8_t>* lut) {
  if (!frame_colors(w, f, map)) {
    iNote("Skipping frame file %s: its colours cannot be read", path.c_str());
    return false;
  }
  lut->assign(RPF_LUT_BYTES, 0);
  if (!get_rpf_lut(&f, lut->data(), map)) {
    iNote("Skipping frame file %s: its colour codes cannot be read", path.c_str());
    return false;
  }
  return true;
}

// An image or RDTED frame, subframe by subframe: only the stored subframes
// that output samples fall in are read. A subframe that cannot be read ends
// the frame after a note. Answers false only when the import must stop.
bool extract_subframes(walk_state& w, rpf_frame_file& f, const sample_index& at,
                       const std::string& path) {
  const int32_t sub_cols = std::min<int32_t>(f.img.horiz_subframes, RPF_SUBFRAMES);
  const int32_t sub_rows = std::min<int32_t>(f.img.vert_subframes, RPF_SUBFRAMES);
  const auto col_runs = runs_of(at.x, sub_cols);
  const auto row_runs = runs_of(at.y, sub_rows);
  int32_t map[RPF_MAX_COLORS];
  std::vector<uint8_t> lut;
  if (w.type != RPF_RDTED && !frame_lookup(w, f, path, map, &lut)) return true;
  std::vector<uint8_t> tile(RPF_TILE_SAMPLES);
  std::vector<int16_t> posts(w.type == RPF_RDTED ? RPF_TILE_SAMPLES : 0);
  bool read_any = false;
  for (int32_t sr = 0; sr < sub_rows; ++sr) {
    if (row_runs[sr].first < 0) continue;
    for (int32_t sc = 0; sc < sub_cols; ++sc) {
      if (col_runs[sc].first < 0) continue;
      const int32_t offset = f.subframe_offsets[sr][sc];
      if (offset == -1) continue;  // not stored: its samples stay empty
      const tile_run k{
          sr, sc, col_runs[sc].first, col_runs[sc].second, row_runs[sr].first, row_runs[sr].second};
      if (w.type == RPF_RDTED) {
        if (!get_rpf_rdted_tile(&f, offset, posts.data(), RPF_NO_DATA))
          return skip_rest(w, path, sr, sc, read_any);
        if (!put_rdted_tile(w, posts.data(), at, k)) return false;
      } else {
        if (!get_rpf_image_tile(&f, offset, lut.data(), tile.data(), 1, w.fill))
          return skip_rest(w, path, sr, sc, read_any);
        // VQ tiles hold output colours already (through the translated
        // codebooks); uncompressed ones hold the frame's codes.
        if (!put_image_tile(w, tile.data(), !f.compressed, map, at, k)) return false;
      }
      read_any = true;
      if (!progress(w)) return false;
    }
  }
  if (read_any) ++w.frames_read;
  return true;
}

// Writes one frame's samples into the output through its map `m`. Answers
// false only when the import must stop (cancel, no memory); a frame that
// cannot be read is skipped after a note.
bool extract_frame(walk_state& w, rpf_frame_file& f, const frame_map& m, const rpf_toc_entry& e,
                   double shift) {
  sample_index at;
  if (!index_samples(m, &at) || !clip_to_rectangle(w, e, shift, m, &at)) return true;
  if (!start_progress(w)) return false;
  const std::string path = frame_path(f);
  if (w.type == RPF_CDTED) return extract_cdted(w, f, m, at, path);
  return extract_subframes(w, f, at, path);
}

// The frame's place from the table of contents: its cell of the boundary
// rectangle (non-geographic sets in frame pixels).
frame_place toc_place(const rpf_toc_entry& e, int32_t row, int32_t col, rpf_type type,
                      int32_t cdted_cols) {
  frame_place p{};
  if (e.non_geo) {
    p = frame_place{static_cast<double>(e.frames_v - row) * RPF_FRAME_EDGE,
                    static_cast<double>(col) * RPF_FRAME_EDGE,
                    1.0,
                    1.0,
                    RPF_FRAME_EDGE,
                    RPF_FRAME_EDGE};
  } else if (type == RPF_CDTED) {
    p = frame_place{e.nw_lat - static_cast<double>(row) * (RPF_CDTED_POSTS - 1) * e.interval_v,
                    e.nw_lon + static_cast<double>(col) * cdted_cols * e.interval_h,
                    e.interval_v,
                    e.interval_h,
                    cdted_cols + 1,
                    RPF_CDTED_POSTS};
  } else {
    p = frame_place{e.nw_lat - static_cast<double>(row) * RPF_FRAME_EDGE * e.interval_v,
                    e.nw_lon + static_cast<double>(col) * RPF_FRAME_EDGE * e.interval_h,
                    e.interval_v,
                    e.interval_h,
                    RPF_FRAME_EDGE,
                    RPF_FRAME_EDGE};
  }
  return p;
}

// The samples a frame holds, from its kind and never from its boundary
// rectangle: a CDTED frame's posts (RPF_CDTED_POSTS rows; of its columns
// the first `cdted_cols` + 1, the rest belonging to the next frame east),
// the subframes of any other frame (at most 6 x 6 of 256 x 256, as the
// parser accepts them).
void frame_samples(rpf_type type, const rpf_frame_file& f, int32_t cdted_cols, int32_t* width,
                   int32_t* height) {
  if (type == RPF_CDTED) {
    *width = cdted_cols + 1;
    *height = RPF_CDTED_POSTS;
    return;
  }
  *width = f.img.horiz_subframes * static_cast<int32_t>(f.img.output_cols);
  *height = f.img.vert_subframes * static_cast<int32_t>(f.img.output_rows);
}

// The longitude shift (0, +360 or -360) that brings a frame's longitudes
// [west, east] onto the output's samples; false when none does, or when the
// frame's latitudes [south, north] miss them.
bool overlap_shift(const walk_state& w, double west, double east, double south, double north,
                   double slack_lon, double slack_lat, double* shift) {
  if (!(north + slack_lat >= w.lat_last && south - slack_lat <= w.lat_first)) return false;
  for (double s : {0.0, 360.0, -360.0}) {
    if (w.area->non_geo && s != 0) break;
    if (west + s - slack_lon <= w.lon_last && east + s + slack_lon >= w.lon_first) {
      *shift = s;
      return true;
    }
  }
  return false;
}

// The map of a non-polar frame at `place` shifted by `shift` degrees.
frame_map geographic_map(const walk_state& w, const frame_place& place, double shift) {
  frame_map m;
  m.width = place.width;
  m.height = place.height;
  m.sampling = sampling_of(w.type);
  m.x.resize(w.grid.cols);
  m.y.resize(w.grid.rows);
  const double origin = place.lon0 + shift;
  for (int32_t c = 0; c < w.grid.cols; ++c) m.x[c] = (w.grid.lon(c) - origin) / place.ih;
  for (int32_t t = 0; t < w.grid.rows; ++t) m.y[t] = (place.lat0 - w.grid.lat(t)) / place.iv;
  return m;
}

// Polar: the output grid's origin (the minimum corner of the area's box)
// in the polar plane of rectangle `e`, in output pixels. The planes of two
// rectangles about one pole differ by a shift: the place, in e's plane, of
// the reference of the output's plane (0, 0 for the rectangle that gave
// the grid).
void polar_origin(const walk_state& w, const rpf_toc_entry& e, double* x0, double* y0) {
  const double plane[2] = {w.area->plane_lat, w.area->plane_lon};
  const double ref[2] = {e.nw_lat, e.nw_lon};
  double shift[2];
  geo_to_polar(plane, shift, ref, 360.0 / w.grid.dx);
  *x0 = w.area->box_x0 + shift[0];
  *y0 = w.area->box_y0 + shift[1];
}

// The map of a polar frame (row, col) of entry `e` whose plane holds the
// output's origin at (x0, y0) output pixels.
frame_map polar_map(const walk_state& w, const rpf_toc_entry& e, int32_t row, int32_t col,
                    double x0, double y0) {
  frame_map m;
  m.width = m.height = RPF_FRAME_EDGE;
  m.sampling = Sampling::Area;
  m.x.resize(w.grid.cols);
  m.y.resize(w.grid.rows);
  for (int32_t c = 0; c < w.grid.cols; ++c)
    m.x[c] = (x0 + c + 0.5) * w.grid.dx / e.interval_h - static_cast<double>(col) * RPF_FRAME_EDGE;
  for (int32_t t = 0; t < w.grid.rows; ++t)
    m.y[t] = (y0 + t + 0.5) * w.grid.dy / e.interval_v - static_cast<double>(row) * RPF_FRAME_EDGE;
  return m;
}

// Polar: the corners of the area that frame (row, col) of `e` holds.
int32_t polar_corners(const walk_state& w, const rpf_toc_entry& e, int32_t row, int32_t col) {
  const double ref[2] = {e.nw_lat, e.nw_lon};
  const import_request& rq = *w.rq;
  const struct {
    double lat, lon;
    int32_t bit;
  } corners[4] = {{rq.south, rq.west, CORNER_SW},
                  {rq.north, rq.west, CORNER_NW},
                  {rq.north, rq.east, CORNER_NE},
                  {rq.south, rq.east, CORNER_SE}};
  int32_t bits = 0;
  for (const auto& k : corners) {
    const double geo[2] = {k.lat, k.lon};
    double p[2];
    geo_to_polar(geo, p, ref, 360.0);
    const double x = p[0] / e.interval_h - static_cast<double>(col) * RPF_FRAME_EDGE;
    const double y = p[1] / e.interval_v - static_cast<double>(row) * RPF_FRAME_EDGE;
    if (x >= 0 && x <= RPF_FRAME_EDGE && y >= 0 && y <= RPF_FRAME_EDGE) bits |= k.bit;
  }
  return bits;
}

// True when a frame's coverage is the parser's stand-in for a frame without
// a coverage section.
bool no_coverage(const rpf_coverage& c) {
  return c.nw_lat == 1536.0 && c.nw_lon == 0.0 && c.se_lat == 0.0 && c.se_lon == 1536.0 &&
         c.interval_v == 1.0 && c.interval_h == 1.0;
}

// Reads and extracts frame (row, col) of entry `e` when it reaches the
// output. Answers false only when the import must stop.
bool walk_frame(walk_state& w, const rpf_toc_entry& e, int32_t row, int32_t col) {
  const rpf_frame_entry& cell = e.frames[row][col];
  if (!cell.present) return true;
  const bool polar = w.area->polar != 0;
  int32_t cdted_cols = RPF_CDTED_POSTS - 1;
  if (w.type == RPF_CDTED) {
    cdted_cols = rpf_cdted_columns(e);
    if (cdted_cols == 0) {
      iNote("Skipping frame file %s%s: its boundary rectangle's zone %s is no longitude factor",
            cell.directory ? cell.directory : "", cell.filename, e.zone);
      return true;
    }
  }
  const frame_place toc = toc_place(e, row, col, w.type, cdted_cols);
  double shift = 0;
  double origin_x = 0, origin_y = 0;  // polar: the output's origin in e's plane
  if (polar) {
    // The frame's square against the area's box, in rectangle pixels.
    polar_origin(w, e, &origin_x, &origin_y);
    const double x0 = origin_x * w.grid.dx / e.interval_h,
                 x1 = (origin_x + w.grid.cols) * w.grid.dx / e.interval_h;
    const double y0 = origin_y * w.grid.dy / e.interval_v,
                 y1 = (origin_y + w.grid.rows) * w.grid.dy / e.interval_v;
    if (x1 < static_cast<double>(col) * RPF_FRAME_EDGE ||
        x0 > static_cast<double>(col + 1) * RPF_FRAME_EDGE ||
        y1 < static_cast<double>(row) * RPF_FRAME_EDGE ||
        y0 > static_cast<double>(row + 1) * RPF_FRAME_EDGE)
      return true;
  } else {
    const Sampling s = sampling_of(w.type);
    const double lo = s == Sampling::NearestPost ? -0.5 : 0.0;
    const double hi_x = s == Sampling::Area          ? toc.width
                        : s == Sampling::NearestPost ? toc.width - 0.5
                                                     : toc.width - 1.0;
    const double hi_y = s == Sampling::Area          ? toc.height
                        : s == Sampling::NearestPost ? toc.height - 0.5
                                                     : toc.height - 1.0;
    if (!overlap_shift(w, toc.lon0 + lo * toc.ih, toc.lon0 + hi_x * toc.ih,
                       toc.lat0 - hi_y * toc.iv, toc.lat0 - lo * toc.iv, toc.ih, toc.iv, &shift))
      return true;
  }

  // Parse the frame.
  struct frame_holder {
    rpf_frame_file f{};
    ~frame_holder() { rpf_free_frame(&f); }
  } holder;
  rpf_frame_file& f = holder.f;
  const char* dir = cell.directory ? cell.directory : "";
  f.entry.directory = static_cast<char*>(iAlloc(std::strlen(dir) + 1));
  if (!f.entry.directory) {
    iError("Insufficient Global Memory for rpf tile");
    w.cancelled = true;
    return false;
  }
  std::memcpy(f.entry.directory, dir, std::strlen(dir) + 1);
  std::memcpy(f.entry.filename, cell.filename, sizeof f.entry.filename);
  f.type = w.type;
  if (!parse_frame_file(&f)) {
    iNote("Skipping frame file %s%s", dir, cell.filename);
    return true;
  }
  if (f.type != w.type) {
    iNote("Skipping frame file %s%s: it is not a frame of the series' product", dir, cell.filename);
    return true;
  }

  frame_map m;
  if (polar) {
    m = polar_map(w, e, row, col, origin_x, origin_y);
    w.mask |= polar_corners(w, e, row, col);
  } else {
    // The frame's own coverage, unless it has none (then its cell of the
    // table) or the set is non-geographic.
    frame_place place = toc;
    if (!e.non_geo && !no_coverage(f.cover)) {
      place.lat0 = f.cover.nw_lat;
      place.lon0 = f.cover.nw_lon;
      place.iv = f.cover.interval_v;
      place.ih = f.cover.interval_h;
    }
    frame_samples(w.type, f, cdted_cols, &place.width, &place.height);
    if (!(place.iv > 0) || !(place.ih > 0) || !std::isfinite(place.iv) ||
        !std::isfinite(place.ih) || !std::isfinite(place.lat0) || !std::isfinite(place.lon0) ||
        place.width < 1 || place.height < 1) {
      iNote("Skipping frame file %s%s: its coverage is not usable", dir, cell.filename);
      return true;
    }
    if (!overlap_shift(w, place.lon0 - place.ih, place.lon0 + (place.width + 1) * place.ih,
                       place.lat0 - (place.height + 1) * place.iv, place.lat0 + place.iv, 0, 0,
                       &shift))
      return true;
    m = geographic_map(w, place, shift);
  }
  return extract_frame(w, f, m, e, shift);
}

// An entry of the series that may reach the output: the scale matches and,
// in the polar zones, the zone; outside them it is not polar and its
// rectangle overlaps the area.
bool entry_matches(const walk_state& w, const rpf_toc& toc, int32_t i) {
  const rpf_toc_entry& e = toc.entries[i];
  const rpf_area_request& a = *w.area;
  if (!e.frames || e.frames_v < 1 || e.frames_h < 1) return false;
  if (a.non_geo) return std::strncmp(e.scale, a.series, 8) == 0 && e.non_geo && i == a.set_index;
  if (std::strcmp(e.scale, a.series) != 0 || e.non_geo) return false;
  const bool polar_entry = rpf_polar_zone(e.zone);
  if (a.type == RPF_CDTED) {
    if (a.polar) return false;
  } else if (polar_entry != (a.polar != 0)) {
    return false;
  }
  if (a.polar) return e.zone[0] == a.zone_text[0];
  double east = e.se_lon;
  if (east < e.nw_lon) east += 360;  // a rectangle across the date line
  double shift;
  return overlap_shift(w, e.nw_lon, east, e.se_lat, e.nw_lat, e.interval_h, e.interval_v, &shift);
}

// Elevation frames hold posts of a geographic grid, which have no place in
// a rectangle without geographic corners (a set in frame pixels, as the
// table makes a rectangle whose corners lie beyond +-150 / +-400 degrees):
// such a rectangle is skipped with a note.
bool placeable(const walk_state& w, const rpf_toc_entry& e, int32_t index) {
  if (!w.elevation || !e.non_geo) return true;
  iNote(
      "Skipping boundary rectangle %ld (%s %s): its corners are not geographic, so its "
      "elevation frames cannot be placed",
      static_cast<long>(index), e.scale, e.type);
  return false;
}

// Outside the polar zones a corner of the area is found when the output
// sample at that corner (first or last row and column) holds data: a frame
// wrote it, an image pixel whatever its value, an elevation other than the
// void RPF_NO_DATA. (Whether a frame's rectangle reaches the corner says
// nothing of a subframe that is not stored, a frame that could not be read
// or a void post.)
void corner_samples(walk_state& w) {
  if (w.area->polar) return;
  const int32_t cols = w.grid.cols, rows = w.grid.rows;
  // Stored rows run from the south.
  const struct {
    int32_t col, stored_row, bit;
  } corners[4] = {{0, 0, CORNER_SW},
                  {0, rows - 1, CORNER_NW},
                  {cols - 1, rows - 1, CORNER_NE},
                  {cols - 1, 0, CORNER_SE}};
  for (const auto& k : corners) {
    const size_t at = static_cast<size_t>(k.stored_row) * cols + k.col;
    const bool data =
        w.elevation ? !elevation_empty(w.taken[at], static_cast<const int16_t*>(w.rq->image)[at])
                    : w.taken[at] != 0;
    if (data) w.mask |= k.bit;
  }
}

void corner_report(char* out, size_t size, int32_t mask) {
  auto mark = [mask](int32_t bit) { return (mask & bit) ? 'X' : 'O'; };
  std::snprintf(out, size,
                "Not all corners have been found%s%1c %1c  X = data, O = no data%s%1c %1c", "\n",
                mark(CORNER_NW), mark(CORNER_NE), "\n", mark(CORNER_SW), mark(CORNER_SE));
}

// Polar: marks in w.inside the output pixels whose centre lies within the
// area's latitudes and longitudes. A centre's longitude (-180 to 180) is
// taken 360 degrees east when it lies west of the area, 360 degrees west
// when it lies east of it: an area from -210 to -150 holds 170. A pass over
// the whole output: the progress report starts here and the user may
// cancel between rows. False when the report cannot be shown or the user
// cancelled (the message shown).
bool mark_inside(walk_state& w) {
  if (!start_progress(w)) return false;
  const import_request& rq = *w.rq;
  const double ref[2] = {w.area->plane_lat, w.area->plane_lon};
  const double scale = 360.0 / rq.spacing_x;
  w.inside.assign(static_cast<size_t>(rq.size_x) * rq.size_y, 0);
  for (int32_t t = 0; t < rq.size_y; ++t) {
    uint8_t* in = w.inside.data() + static_cast<size_t>(t) * rq.size_x;
    for (int32_t c = 0; c < rq.size_x; ++c) {
      const double p[2] = {w.area->box_x0 + c + 0.5, w.area->box_y0 + t + 0.5};
      double geo[2];
      polar_to_geo(p, geo, ref, scale);
      double lon = geo[1];
      if (lon < rq.west)
        lon += 360;
      else if (lon > rq.east)
        lon -= 360;
      in[c] = geo[0] >= rq.south && geo[0] <= rq.north && lon >= rq.west && lon <= rq.east;
    }
    if (!progress(w)) return false;
  }
  return true;
}

// After a success with samples of the area left empty, a note of how many:
// the samples no frame wrote (polar: of those inside the area), by the
// written mask and never by an image pixel's value; elevations also where a
// frame gave the void. They hold the fill.
void note_empty(const walk_state& w) {
  const size_t n = static_cast<size_t>(w.grid.cols) * w.grid.rows;
  int64_t total = static_cast<int64_t>(n), empty = 0;
  const int32_t fill = w.elevation ? RPF_NO_DATA : w.fill;
  if (w.area->polar) {
    // w.inside holds rows from the north, w.taken stored rows from the south.
    total = 0;
    for (int32_t t = 0; t < w.grid.rows; ++t) {
      const uint8_t* in = w.inside.data() + static_cast<size_t>(t) * w.grid.cols;
      const uint8_t* taken =
          w.taken.data() + static_cast<size_t>(w.grid.rows - 1 - t) * w.grid.cols;
      for (int32_t c = 0; c < w.grid.cols; ++c) {
        total += in[c];
        empty += in[c] && !taken[c];
      }
    }
  } else {
    // Each sample is counted once, as it first takes data (an image pixel as
    // it is marked in the mask, an elevation as it takes a value other than
    // the void).
    empty = total - w.written;
  }
  import_note_empty(empty, total, std::to_string(fill).c_str());
}

// Reads the next disc's table of contents into `toc`. False when the user
// declined or no further disc could be read.
enum class NextDisc { Read, Stop, Unreadable };
NextDisc next_disc(walk_state& w, rpf_toc* toc) {
  iSetDir(&startup_dir);
  char report[160];
  corner_report(report, sizeof report, w.mask);
  char dir[SZ_DIRECTORY];
  // The report is the note of the question, shown by it and nowhere else.
  switch (rpf_ask_toc(w.rq, report, "Mount next RPF CD-ROM", dir)) {
    case RPF_TOC_CHOSEN:
      break;
    case RPF_TOC_NO_MEMORY:
    case RPF_TOC_NONE:
      return NextDisc::Stop;
    case RPF_TOC_DIR_TOO_LONG:
      return NextDisc::Unreadable;
  }
  rpf_free_toc(toc);
  int32_t count = 0;
  rpf_toc next{};
  next.entries = parsetoc(dir, &next, &count);
  if (!next.entries) return NextDisc::Unreadable;
  toc->entries = next.entries;
  toc->count = count;
  return NextDisc::Read;
}

}  // namespace

int32_t rpf_cdted_columns(const rpf_toc_entry& e) {
  const int32_t f = e.zone[0] - '0';
  if (f < 1 || f > 6 || (RPF_CDTED_POSTS - 1) % f != 0) return 0;
  return (RPF_CDTED_POSTS - 1) / f;
}

int16_t rpf_elev(double x, double y, const int16_t* samples, int32_t columns, int32_t rows,
                 int32_t bilinear) {
  if (!bilinear) {
    if (!(x >= -0.5 && x < columns - 0.5 && y >= -0.5 && y < rows - 0.5)) return RPF_NO_DATA;
    return samples[static_cast<size_t>(std::floor(y + 0.5)) * columns +
                   static_cast<size_t>(std::floor(x + 0.5))];
  }
  return rpf_elev_stride(x, y, samples, columns, columns, rows);
}

// Bilinear between the four posts around (x, y) of a grid of `columns` x
// `rows` posts whose rows lie `stride` samples apart; the last post row and
// column are reached (the cell before them is used with weight 1 on them).
int16_t rpf_elev_stride(double x, double y, const int16_t* samples, int32_t stride, int32_t columns,
                        int32_t rows) {
  if (!(x >= 0 && x <= columns - 1 && y >= 0 && y <= rows - 1) || columns < 1 || rows < 1)
    return RPF_NO_DATA;
  const int32_t c = std::min<int32_t>(static_cast<int32_t>(x), std::max<int32_t>(columns - 2, 0));
  const int32_t r = std::min<int32_t>(static_cast<int32_t>(y), std::max<int32_t>(rows - 2, 0));
  const int32_t c1 = std::min<int32_t>(c + 1, columns - 1), r1 = std::min<int32_t>(r + 1, rows - 1);
  const double fx = x - c, fy = y - r;
  const int16_t z00 = samples[static_cast<size_t>(r) * stride + c],
                z10 = samples[static_cast<size_t>(r) * stride + c1];
  const int16_t z01 = samples[static_cast<size_t>(r1) * stride + c],
                z11 = samples[static_cast<size_t>(r1) * stride + c1];
  if (z00 == RPF_NO_DATA || z10 == RPF_NO_DATA || z01 == RPF_NO_DATA || z11 == RPF_NO_DATA) {
    // Next to a post without data: the nearest post.
    const int32_t nc = fx < 0.5 ? c : c1, nr = fy < 0.5 ? r : r1;
    return samples[static_cast<size_t>(nr) * stride + nc];
  }
  const double v =
      z00 * (1 - fx) * (1 - fy) + z10 * fx * (1 - fy) + z01 * (1 - fx) * fy + z11 * fx * fy;
  return static_cast<int16_t>(round_double(v));
}

int16_t rpf_area_import(rpf_toc* toc, import_request* rq, const rpf_area_request& area,
                        uint8_t* table, int32_t* colors) {
  walk_state w;
  w.rq = rq;
  w.area = &area;
  w.type = area.type;
  w.elevation = area.type == RPF_CDTED || area.type == RPF_RDTED;
  w.table = table;
  *colors = 0;
  w.colors = colors;
  w.title = area.polar ? "RPF Polar Area Import" : "RPF Area Import";
  rq->min_value = 1e20;
  rq->max_value = -1e20;
  w.grid = out_grid{w.elevation,   rq->west,      rq->north,  rq->south,
                    rq->spacing_x, rq->spacing_y, rq->size_x, rq->size_y};
  w.lon_first = w.grid.lon(0);
  w.lon_last = w.grid.lon(w.grid.cols - 1);
  w.lat_first = w.grid.lat(0);
  w.lat_last = w.grid.lat(w.grid.rows - 1);
  if (w.elevation) {
    int16_t* out = static_cast<int16_t*>(rq->image);
    std::fill(out, out + static_cast<size_t>(rq->size_x) * rq->size_y, RPF_NO_DATA);
  }
  w.taken.assign(static_cast<size_t>(rq->size_x) * rq->size_y, 0);
  if (area.polar && !mark_inside(w)) {
    if (w.started) iStatusEnd();
    return 0;
  }

  bool first_disc = true;
  for (;;) {
    bool found = false;
    for (int32_t i = 0; i < toc->count && w.mask != CORNERS_ALL; ++i) {
      if (!entry_matches(w, *toc, i)) continue;
      found = true;
      const rpf_toc_entry& e = toc->entries[i];
      if (!placeable(w, e, i)) continue;
      for (int32_t row = 0; row < e.frames_v; ++row)
        for (int32_t col = 0; col < e.frames_h; ++col)
          if (!walk_frame(w, e, row, col)) {
            if (w.started) iStatusEnd();
            return 0;
          }
      corner_samples(w);
      if (area.non_geo) break;
    }
    if (!found) {
      if (first_disc) {
        if (w.started) iStatusEnd();
        iError("Area does not fall within this CDROM");
        return 0;
      }
      // A later disc without the area: what earlier discs gave stays.
      iNote("Area does not fall within this CDROM");
    }
    if (area.non_geo || w.mask == CORNERS_ALL) break;
    first_disc = false;
    const NextDisc next = next_disc(w, toc);
    if (next == NextDisc::Stop) break;
  }
  if (w.started) iStatusEnd();
  iSetDir(&startup_dir);
  if (w.frames_read == 0) {
    iError("No frame of the series holds data of the area");
    return 0;
  }
  // Frames were read, yet none held a pixel of the output grid (a polar
  // frame placed away from the area), or every elevation they gave was void.
  if (!import_read_any(w.written)) return 0;
  note_empty(w);
  return 1;
}
