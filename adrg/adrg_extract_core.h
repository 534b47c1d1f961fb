// The tile walk shared by the ARC extraction engines (not part of the public
// interface: see adrg/adrg_extract.h and adri/adri_extract.h).
//
// An engine reads the tiles of its piece once each, north to south and west
// to east, and samples three grids per tile and band:
//
//   pass       source rows            source columns         grid
//   interior   TR*128 .. TR*128+127   TC*128 .. TC*128+127   the tile, 128 x 128
//   top seam   TR*128-1 .. TR*128     TC*128-1 .. TC*128+127  top buffer, 129 x 2
//   left seam  TR*128 .. TR*128+127   TC*128-1 .. TC*128      left buffer, 2 x 128
//
// The seam buffers carry the edge samples of the neighbouring tiles:
//   top[0]          the sample diagonally up-left of the tile
//   top[1 + k]      sample k of the source row above the tile
//   top[129]        the left neighbour's last sample of the tile's first row
//   top[130 + k]    sample k of the tile's first row
//   left[2k]        the left neighbour's last sample of row k
//   left[2k + 1]    the tile's first sample of row k
//   lastline[1 + i*128 + k]  sample k of the last row of the tile in piece
//                   column i of the tile row above
// For the first tile row and column of a piece the tile's own first row or
// column stands in for the missing neighbour.
#pragma once
#include <fcntl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "adrg/a_tiles.h"
#include "adrg/adrg_extract.h"
#include "adrg/arc.h"
#include "core/iface.h"

enum arc_pass : int { ARC_PASS_INTERIOR = 0, ARC_PASS_TOP = 1, ARC_PASS_LEFT = 2 };

// Tolerance, in output pixels, of the pass ranges: a pixel that lands on a
// source sample up to rounding error is taken by the pass of that sample.
constexpr double ARC_RANGE_EPS = 1e-7;

// One grid handed to the sampler: a band's samples, size and the source
// position of its first sample.
struct arc_grid {
  const uint8_t* data[3];
  int32_t nc, nr;
  double u0, v0;
};

// A block from iAlloc, freed when the holder goes.
struct arc_block {
  uint8_t* p = nullptr;
  arc_block() = default;
  arc_block(const arc_block&) = delete;
  arc_block& operator=(const arc_block&) = delete;
  ~arc_block() { iFree(p); }
  bool alloc(size_t bytes) {
    p = static_cast<uint8_t*>(iAlloc(bytes));
    return p != nullptr;
  }
};

// Allocation messages of one engine, per buffer kind and band.
struct arc_seam_messages {
  const char* top[3];
  const char* left[3];
  const char* lastline[3];
  const char* plane[3];
};

// Tile planes and seam buffers of one extraction (bands 1 or 3).
struct arc_seams {
  int bands = 0;
  int32_t ntc = 0;
  arc_block tile[3], top[3], left[3], lastline[3];
  uint8_t corner[3] = {0, 0, 0};  // top[0] of the next tile of the row

  // Allocates every buffer, in the order top, left, lastline, tile planes;
  // answers false after the message of the first that fails.
  bool alloc(int band_count, int32_t piece_tile_cols, const arc_seam_messages& m) {
    bands = band_count;
    ntc = piece_tile_cols;
    const size_t line = static_cast<size_t>(ntc) * ARC_TILE_EDGE + 1;
    for (int b = 0; b < bands; ++b)
      if (!top[b].alloc(2 * (ARC_TILE_EDGE + 1))) return fail(m.top[b]);
    for (int b = 0; b < bands; ++b)
      if (!left[b].alloc(2 * ARC_TILE_EDGE)) return fail(m.left[b]);
    for (int b = 0; b < bands; ++b)
      if (!lastline[b].alloc(line)) return fail(m.lastline[b]);
    for (int b = 0; b < bands; ++b)
      if (!tile[b].alloc(ARC_TILE_PLANE)) return fail(m.plane[b]);
    return true;
  }
  static bool fail(const char* message) {
    iError("%s", message);
    return false;
  }

  // Fills the seam buffers for tile (i, j) of the piece from its planes.
  void prepare(int32_t i, int32_t j) {
    const int E = ARC_TILE_EDGE;
    for (int b = 0; b < bands; ++b) {
      const uint8_t* T = tile[b].p;
      uint8_t* L = lastline[b].p;
      uint8_t* left_b = left[b].p;
      uint8_t* top_b = top[b].p;
      if (j == 0 && i == 0) L[0] = T[0];
      if (j == 0)
        for (int k = 0; k < E; ++k) L[1 + i * E + k] = T[k];
      if (i == 0)
        for (int k = 0; k < E; ++k) left_b[2 * k] = T[k * E];
      // The up-left neighbour: the sample saved before the tile to the left
      // replaced its part of the line; the first column repeats its own.
      top_b[0] = i == 0 ? L[1] : corner[b];
      top_b[E + 1] = left_b[0];
      for (int k = 0; k < E; ++k) {
        top_b[1 + k] = L[1 + i * E + k];
        top_b[E + 2 + k] = T[k];
        left_b[2 * k + 1] = T[k * E];
      }
    }
  }

  // Carries the tile's last row and column forward to the next tiles.
  void carry(int32_t i) {
    const int E = ARC_TILE_EDGE;
    for (int b = 0; b < bands; ++b) {
      const uint8_t* T = tile[b].p;
      uint8_t* L = lastline[b].p;
      corner[b] = L[1 + i * E + E - 1];
      for (int k = 0; k < E; ++k) {
        L[1 + i * E + k] = T[(E - 1) * E + k];
        left[b].p[2 * k] = T[k * E + E - 1];
      }
    }
  }
};

// First and last output index of a pass from the positions (in output
// pixels) of its two edges, limited to 0 .. size - 1.  Answers false when no
// index lies in the range.
inline bool arc_index_range(double lo, double hi, int32_t size, int32_t* first, int32_t* last) {
  double a = std::ceil(lo - ARC_RANGE_EPS);
  double b = std::floor(hi + ARC_RANGE_EPS);
  if (!(a <= b)) return false;  // also false for NaN
  if (a < 0) a = 0;
  if (b > size - 1) b = size - 1;
  if (a > b) return false;
  *first = static_cast<int32_t>(a);
  *last = static_cast<int32_t>(b);
  return true;
}

// Where one output column (or row) falls on an axis of a grid of n samples,
// as the sampler of mode `mode` (0 nearest, else bilinear) locates it:
//   pos      the position handed to the sampler, in samples from the first
//   at       nearest: trunc(pos + 0.5); bilinear: pos, moved onto the first
//            or last sample when within ARC_EDGE_EPS of it
//   inside   `at` lies on the grid
//   i0, i1   nearest: i0 the sample; bilinear: floor(at) and the sample
//            after it (i0 again on the last sample)
//   f        bilinear: at - i0
// A pixel's position is its column's and its row's; the engines work out a
// column once per pass and a row once per grid row.
struct arc_axis {
  double pos, at, f;
  int32_t i0, i1;
  bool inside;
};

// Positions within this distance of the grid's edge count as on it.
constexpr double ARC_EDGE_EPS = 1e-6;

inline arc_axis arc_axis_at(double pos, int32_t n, int32_t mode) {
  arc_axis a;
  a.pos = pos;
  a.f = 0;
  a.i0 = a.i1 = 0;
  if (mode == 0) {
    a.at = std::trunc(pos + 0.5);
    a.inside = a.at >= 0 && a.at < n;
    if (a.inside) a.i0 = a.i1 = static_cast<int32_t>(a.at);
    return a;
  }
  double x = pos;
  if (x < 0 && x > -ARC_EDGE_EPS) x = 0;
  if (x > n - 1 && x < n - 1 + ARC_EDGE_EPS) x = n - 1;
  a.at = x;
  a.inside = x >= 0 && x <= n - 1 && n >= 1;
  if (a.inside) {
    a.i0 = static_cast<int32_t>(std::floor(x));
    a.i1 = a.i0 + 1 < n ? a.i0 + 1 : a.i0;
    a.f = x - a.i0;
  }
  return a;
}

// The "inter_inten" message of a position outside a grid of nc x nr.
void arc_outside_message(const arc_axis& x, const arc_axis& y, int32_t nc, int32_t nr,
                         int32_t mode);

// The bilinear sample between four neighbours at fractions (fx, fy),
// rounded half up (value + 0.5 truncated) and kept to 0 .. 255.
inline int32_t arc_bilinear(double p00, double p10, double p01, double p11, double fx, double fy) {
  const double a = p10 - p00, b = p01 - p00, c = (p11 + p00) - (p01 + p10);
  const double value = p00 + a * fx + b * fy + c * fx * fy + 0.5;
  // Below 0 (or not a number) truncates to 0 at most, 255 and above to 255
  // at least; in between the conversion truncates.
  if (!(value >= 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<int32_t>(value);
}

// The sample of a grid (nc samples a row) at a position inside it.
inline int32_t arc_sample_at(const uint8_t* data, int32_t nc, const arc_axis& x,
                             const arc_axis& y, int32_t mode) {
  const uint8_t* row0 = data + static_cast<int64_t>(y.i0) * nc;
  if (mode == 0) return row0[x.i0];
  const uint8_t* row1 = data + static_cast<int64_t>(y.i1) * nc;
  return arc_bilinear(row0[x.i0], row0[x.i1], row1[x.i0], row1[x.i1], x.f, y.f);
}

// "Process Canceled": the answer of an engine the user cancelled.
inline int16_t arc_cancelled() {
  iError("Process Canceled");
  return 0;
}

// Walks the tiles TR0 .. TR0 + ntr - 1, TC0 .. TC0 + ntc - 1 of the open
// image `fd` through the engine `e`, which supplies:
//   bool skip_outside                 tiles outside the image are skipped
//   int32_t interp, size_x            sampler mode, output columns
//   int16_t read(fd, tile number)     reads into seams.tile (message on 0)
//   bool rows(Va, Vb, pass, &r0, &r1) output rows between source rows
//   bool cols(Ua, Ub, &c0, &c1)       output columns between source columns
//   double u(c), v(r)                 source position of an output pixel
//   bool poll(pass)                   iStatusCheck per row and pixel
//   int16_t row(r, c0, c1, xs, y, grid, pass, poll)
//                                     samples and stores the pixels c0 .. c1
//                                     of row r at the column axes xs[c - c0]
//                                     and the row axis y, polling before
//                                     each pixel when `poll` (0: failure or
//                                     cancel, message shown)
// Answers 1 after the last tile, 0 after a message.
template <class Engine>
int16_t arc_walk_tiles(Engine& e, arc_seams& s, int fd, const AD_IMG& img, int32_t tc0,
                       int32_t tr0, int32_t ntc, int32_t ntr) {
  const int E = ARC_TILE_EDGE;
  // The column axes of a pass, worked out once for all its rows; without
  // room for them each pixel works out its own.
  std::unique_ptr<arc_axis[]> columns(new (std::nothrow) arc_axis[e.size_x]);
  for (int32_t j = 0; j < ntr; ++j) {
    const int32_t TR = tr0 + j;
    if (e.skip_outside && (TR < 0 || TR >= img.tile_rows)) continue;
    if (iStatusCheck() != 1) return arc_cancelled();
    for (int32_t i = 0; i < ntc; ++i) {
      const int32_t TC = tc0 + i;
      if (e.skip_outside && (TC < 0 || TC >= img.tile_cols)) continue;
      if (iStatusCheck() != 1) return arc_cancelled();
      int32_t n = get_tile_number(img.tile_cols, img.tile_rows, img.tim, TC, TR);
      if (!e.read(fd, n)) return 0;
      s.prepare(i, j);
      const double top_row = static_cast<double>(TR) * E;
      const double left_col = static_cast<double>(TC) * E;
      const struct {
        arc_pass pass;
        double va, vb, ua, ub;
        const arc_block* grid;
        int32_t nc, nr;
      } passes[3] = {
          {ARC_PASS_INTERIOR, top_row, top_row + E - 1, left_col, left_col + E - 1, s.tile, E, E},
          {ARC_PASS_TOP, top_row - 1, top_row, left_col - 1, left_col + E - 1, s.top, E + 1, 2},
          {ARC_PASS_LEFT, top_row, top_row + E - 1, left_col - 1, left_col, s.left, 2, E},
      };
      for (const auto& p : passes) {
        int32_t r0, r1, c0, c1;
        if (!e.rows(p.va, p.vb, p.pass, &r0, &r1) || !e.cols(p.ua, p.ub, &c0, &c1)) continue;
        arc_grid g{{p.grid[0].p, s.bands > 1 ? p.grid[1].p : nullptr,
                    s.bands > 2 ? p.grid[2].p : nullptr},
                   p.nc, p.nr, p.ua, p.va};
        if (columns)
          for (int32_t c = c0; c <= c1; ++c)
            columns[c - c0] = arc_axis_at(e.u(c) - g.u0, g.nc, e.interp);
        const bool poll = e.poll(p.pass);
        for (int32_t r = r0; r <= r1; ++r) {
          if (poll && iStatusCheck() != 1) return arc_cancelled();
          const arc_axis y = arc_axis_at(e.v(r) - g.v0, g.nr, e.interp);
          if (columns) {
            if (!e.row(r, c0, c1, columns.get(), y, g, p.pass, poll)) return 0;
            continue;
          }
          for (int32_t c = c0; c <= c1; ++c) {
            const arc_axis x = arc_axis_at(e.u(c) - g.u0, g.nc, e.interp);
            if (!e.row(r, c, c, &x, y, g, p.pass, poll)) return 0;
          }
        }
      }
      s.carry(i);
    }
  }
  return 1;
}

// Sends the progress of `counted` pixels of size_x x size_y: "%ld Percent
// Complete" (in the left seam pass "%ld percent complete").  Answers false
// after "Status Update Failed!".
bool arc_progress_report(int64_t counted, int32_t size_x, int32_t size_y, const char* title,
                         arc_pass pass);

// The progress count shared by the engines: counts one pixel per step and
// reports at every multiple of 5 x size_x; step() answers false after the
// report failed.  The count is kept here while the engine runs (so that the
// pixel loop holds it in a register) and stored back when the engine ends.
struct arc_progress {
  int64_t* count;
  int64_t counted;
  int64_t every, next;  // pixels between reports; the count of the next one
  int32_t size_x, size_y;
  const char* title;

  arc_progress(int64_t* pixel_count, int32_t columns, int32_t rows, const char* status_title)
      : count(pixel_count), counted(*pixel_count), size_x(columns), size_y(rows),
        title(status_title) {
    every = 5 * static_cast<int64_t>(size_x);
    next = 0;
    if (every <= 0) return;  // no reports
    const int64_t rest = counted % every;
    next = counted - rest + (rest < 0 ? 0 : every);  // the first multiple above the count
  }
  arc_progress(const arc_progress&) = delete;
  arc_progress& operator=(const arc_progress&) = delete;
  ~arc_progress() { *count = counted; }
  bool step(arc_pass pass) {
    if (++counted != next || every <= 0) return true;
    next += every;
    return arc_progress_report(counted, size_x, size_y, title, pass);
  }
};

// Checks the image parameters an engine divides by or indexes with; answers
// false after a message naming the image.
inline bool arc_image_usable(const FILE_SPEC* spec, const AD_IMG* img, bool need_arv) {
  if (!spec || !img) {
    iError("No image to extract from");
    return false;
  }
  if (img->brv <= 0 || (need_arv && img->arv <= 0) || img->tile_rows <= 0 ||
      img->tile_cols <= 0) {
    iError("Image %s has unusable raster parameters (ARV %ld, BRV %ld, %ld x %ld tiles)",
           img->name, static_cast<long>(img->arv), static_cast<long>(img->brv),
           static_cast<long>(img->tile_cols), static_cast<long>(img->tile_rows));
    return false;
  }
  return true;
}

// Samples and stores the pixels c0 .. c1 of one row of an ADRG engine:
// column c goes to index where(c) of the output buffer (negative: the pixel
// is skipped), unless that pixel is already filled (any byte non-zero).  The
// three bands are sampled at the axes xs[c - c0] and y, nearest or bilinear
// (Nearest must be mode == 0), into three bytes (Rgb) or a colour-cube
// index; a position outside the grid shows its message and stores black.
// Each stored pixel is counted.  Polls before each pixel when `poll`.
// Answers 0 after "Process Canceled" or a failed progress report.
template <bool Nearest, bool Rgb, class Where>
int16_t adrg_store_row(uint8_t* buffer, int32_t c0, int32_t c1, const arc_axis* xs,
                       const arc_axis& y, const arc_grid& g, int32_t mode,
                       arc_progress& progress, arc_pass pass, bool poll, Where where) {
  // The rows of the three bands the samples come from, the row's position
  // and the progress count, held here for the length of the row (stores
  // through `buffer` could otherwise change them for all the compiler knows).
  const bool row_inside = y.inside;
  const int64_t above = row_inside ? static_cast<int64_t>(y.i0) * g.nc : 0;
  const int64_t below = row_inside ? static_cast<int64_t>(y.i1) * g.nc : 0;
  const uint8_t* const r0 = g.data[0] + above;
  const uint8_t* const g0 = g.data[1] + above;
  const uint8_t* const b0 = g.data[2] + above;
  const uint8_t* const r1 = g.data[0] + below;
  const uint8_t* const g1 = g.data[1] + below;
  const uint8_t* const b1 = g.data[2] + below;
  const double fy = y.f;
  int64_t counted = progress.counted, next = progress.next;
  const int64_t every = progress.every;
  auto done = [&](int16_t result) {
    progress.counted = counted;
    progress.next = next;
    return result;
  };
  for (int32_t c = c0; c <= c1; ++c) {
    if (poll && iStatusCheck() != 1) return done(arc_cancelled());
    const int64_t at = where(c);
    if (at < 0) continue;
    uint8_t* px = Rgb ? buffer + 3 * at : buffer + at;
    if (px[0] != 0 || (Rgb && (px[1] != 0 || px[2] != 0))) continue;
    const arc_axis& x = xs[c - c0];
    int32_t red = 0, green = 0, blue = 0;
    if (x.inside && row_inside) {
      const int32_t i0 = x.i0;
      if (Nearest) {
        red = r0[i0];
        green = g0[i0];
        blue = b0[i0];
      } else {
        const int32_t i1 = x.i1;
        const double fx = x.f;
        red = arc_bilinear(r0[i0], r0[i1], r1[i0], r1[i1], fx, fy);
        green = arc_bilinear(g0[i0], g0[i1], g1[i0], g1[i1], fx, fy);
        blue = arc_bilinear(b0[i0], b0[i1], b1[i0], b1[i1], fx, fy);
      }
    } else {
      arc_outside_message(x, y, g.nc, g.nr, mode);
    }
    if (++counted == next && every > 0) {
      next += every;
      if (!arc_progress_report(counted, progress.size_x, progress.size_y, progress.title, pass))
        return done(0);
    }
    if (Rgb) {
      px[0] = static_cast<uint8_t>(red);
      px[1] = static_cast<uint8_t>(green);
      px[2] = static_cast<uint8_t>(blue);
    } else {
      px[0] = adrg_cube_index(red, green, blue);
    }
  }
  return done(1);
}

// adrg_store_row for the mode and image type (0 24-bit, else 8-bit) of an
// engine.
template <class Where>
int16_t adrg_store_row(uint8_t* buffer, int32_t c0, int32_t c1, const arc_axis* xs,
                       const arc_axis& y, const arc_grid& g, int32_t mode, int32_t image_type,
                       arc_progress& progress, arc_pass pass, bool poll, Where where) {
  if (mode == 0)
    return image_type == 0
               ? adrg_store_row<true, true>(buffer, c0, c1, xs, y, g, mode, progress, pass, poll, where)
               : adrg_store_row<true, false>(buffer, c0, c1, xs, y, g, mode, progress, pass, poll, where);
  return image_type == 0
             ? adrg_store_row<false, true>(buffer, c0, c1, xs, y, g, mode, progress, pass, poll, where)
             : adrg_store_row<false, false>(buffer, c0, c1, xs, y, g, mode, progress, pass, poll, where);
}

// Checks the output description an engine was given; false after a message.
bool adrg_output_usable(int32_t size_x, int32_t size_y, const uint8_t* buffer,
                        const int64_t* pixel_count);

// The geographic output grid of the area engines (ADRG and ADRI): output
// column c at longitude grid_west + c x spacing_x, row r at latitude
// grid_south + r x spacing_y; source column u = (lon - lam0) x arv / 360,
// row v = (phi0 - lat) x brv / 360.  With clip_interior the interior pass
// keeps to the latitudes clip_south .. clip_north.
struct arc_geo_grid {
  double lam0 = 0, phi0 = 0, arv = 1, brv = 1;
  double grid_south = 0, grid_west = 0, spacing_y = 1, spacing_x = 1;
  int32_t size_x = 0, size_y = 0;
  bool clip_interior = false;
  double clip_south = 0, clip_north = 0;

  // The grid of an image whose origin longitude lies at lam0.
  void place(double origin_lon, const AD_IMG& img, double south, double west, double step_y,
             double step_x, int32_t columns, int32_t rows) {
    lam0 = origin_lon;
    phi0 = img.origin_lat;
    arv = img.arv;
    brv = img.brv;
    grid_south = south;
    grid_west = west;
    spacing_y = step_y;
    spacing_x = step_x;
    size_x = columns;
    size_y = rows;
  }

  bool rows(double va, double vb, arc_pass pass, int32_t* r0, int32_t* r1) const {
    double phi_a = phi0 - va * 360.0 / brv, phi_b = phi0 - vb * 360.0 / brv;
    if (clip_interior && pass == ARC_PASS_INTERIOR) {
      if (phi_b < clip_south) phi_b = clip_south;
      if (phi_a > clip_north) phi_a = clip_north;
    }
    return arc_index_range((phi_b - grid_south) / spacing_y, (phi_a - grid_south) / spacing_y,
                           size_y, r0, r1);
  }
  bool cols(double ua, double ub, int32_t* c0, int32_t* c1) const {
    const double lam_a = lam0 + ua * 360.0 / arv, lam_b = lam0 + ub * 360.0 / arv;
    return arc_index_range((lam_a - grid_west) / spacing_x, (lam_b - grid_west) / spacing_x,
                           size_x, c0, c1);
  }
  double u(int32_t c) const { return (grid_west + c * spacing_x - lam0) * arv / 360.0; }
  double v(int32_t r) const { return (phi0 - (grid_south + r * spacing_y)) * brv / 360.0; }
};

// The image origin's longitude moved by 360 degrees to the side of the
// piece: west when the piece lies west of -180 (or the origin is east of 0
// and the piece starts west of 0), east when it reaches beyond 180.
inline double arc_wrapped_origin(const AD_IMG& img, double clip_west, double clip_east) {
  int shift = clip_west < -180 ? -1 : (clip_east > 180 ? 1 : 0);
  if (img.origin_lon > 0 && clip_west < 0) shift = -1;
  double lam0 = img.origin_lon;
  if (shift == -1 && lam0 > 0) lam0 -= 360;
  if (shift == 1 && lam0 < 0) lam0 += 360;
  return lam0;
}

// Status title of an ADRG engine ("%s" of the caller's title) and, on the
// first call of an import, the start of the status display.  Answers false
// after "Failed to create Status dialog!".
inline bool arc_status_begin(const char* title, int16_t first_call, char* status_title,
                             size_t size) {
  std::snprintf(status_title, size, "%s", title ? title : "");
  if (first_call != 1) return true;
  char text[64];
  std::snprintf(text, sizeof text, "%ld Percent Complete", 0L);
  if (iStatusStart(status_title, text) == 1) return true;
  iError("Failed to create Status dialog!");
  return false;
}

// Clean-up of every engine return: ends the status display (unless it
// could not be started) and closes the image file when it was opened.
struct arc_engine_end {
  int fd = -1;
  bool end_status = true;
  arc_engine_end() = default;
  arc_engine_end(const arc_engine_end&) = delete;
  arc_engine_end& operator=(const arc_engine_end&) = delete;
  ~arc_engine_end() {
    if (end_status) iStatusEnd();
    if (fd >= 0) iFileClose(fd);
  }
};

// The checks and the open of an engine, after arc_image_usable and
// adrg_output_usable: the output steps (the pixel spacing of an area
// engine, the polar step of the polar engine) must be positive, and the
// image file must open; its handle goes to done->fd.  Answers false after a
// message.
inline bool arc_engine_open(arc_engine_end* done, const FILE_SPEC* image_spec, double step_x,
                            double step_y, bool polar) {
  if (!(step_x > 0) || !(step_y > 0)) {
    if (polar)
      iError("Invalid polar step %g x %g", step_x, step_y);
    else
      iError("Invalid output pixel spacing %g x %g", step_x, step_y);
    return false;
  }
  done->fd = iFileOpen(image_spec, O_RDONLY);
  return done->fd >= 0;
}

// The tiles an engine walks: first column and row, and how many of each.
struct arc_tile_range {
  double tc0 = 0, tr0 = 0, ntc = 0, ntr = 0;
};

// The first tile of a piece of an area engine, in the image whose origin
// longitude lies at lam0: the tile one sample west and north of the piece's
// north-west corner.  Answers false after "Computed tile is out of range!"
// when that tile is not in the image.
inline bool arc_geo_first_tile(const AD_IMG& img, double lam0, double clip_west,
                               double clip_north, arc_tile_range* t) {
  t->tc0 = std::trunc(((clip_west - lam0) * img.arv / 360 - 1) / ARC_TILE_EDGE);
  t->tr0 = std::trunc(((img.origin_lat - clip_north) * img.brv / 360 - 1) / ARC_TILE_EDGE);
  if (t->tc0 >= 0 && t->tc0 < img.tile_cols && t->tr0 >= 0 && t->tr0 < img.tile_rows) return true;
  iError("Computed tile is out of range!");
  return false;
}

// The rest of an engine after its checks and tile range: allocates the
// seam buffers (`bands` 1 or 3, messages `m`); when *first_call is 1 zeroes
// the `bytes` of the output and clears the flag; shows "Process Canceled"
// and fails when `check_cancel` and the user has cancelled; and walks the
// tiles of `t`.
template <class Engine>
int16_t arc_extract(Engine& e, int fd, const AD_IMG& img, const arc_tile_range& t, int bands,
                    const arc_seam_messages& m, int16_t* first_call, size_t bytes,
                    bool check_cancel) {
  arc_seams seams;
  if (!seams.alloc(bands, t.ntc > 0 ? static_cast<int32_t>(t.ntc) : 1, m)) return 0;
  if (*first_call == 1) {
    std::memset(e.buffer, 0, bytes);
    *first_call = 0;
  }
  if (check_cancel && iStatusCheck() != 1) {
    iError("Process Canceled");
    return 0;
  }
  e.seams = &seams;
  return arc_walk_tiles(e, seams, fd, img, static_cast<int32_t>(t.tc0), static_cast<int32_t>(t.tr0),
                        static_cast<int32_t>(t.ntc), static_cast<int32_t>(t.ntr));
}

// Tile reading of the ADRG engines (three planes).
struct adrg_tile_reader {
  arc_seams* seams = nullptr;
  int16_t read(int fd, int32_t n) {
    if (get_tile(fd, n, seams->tile[0].p, seams->tile[1].p, seams->tile[2].p) == 1) return 1;
    iError("Error in get_tile function");
    return 0;
  }
};

// The start of an ADRG engine (area, or polar when `polar`): the status
// title and display (arc_status_begin; a display that fails to start is not
// ended), the checks of the image and the output description, and the open
// (arc_engine_open with the output steps).  Answers false after a message.
inline bool adrg_engine_start(arc_engine_end* done, const char* title, int16_t first_call,
                              char* status_title, size_t title_size, const FILE_SPEC* image_spec,
                              const AD_IMG* img, int32_t size_x, int32_t size_y,
                              const uint8_t* buffer, const int64_t* pixel_count, double step_x,
                              double step_y, bool polar) {
  if (!arc_status_begin(title, first_call, status_title, title_size)) {
    done->end_status = false;
    return false;
  }
  return arc_image_usable(image_spec, img, !polar) &&
         adrg_output_usable(size_x, size_y, buffer, pixel_count) &&
         arc_engine_open(done, image_spec, step_x, step_y, polar);
}
