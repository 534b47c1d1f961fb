// Where the ARC engines sample: the position in the source image of each
// output pixel, the tiles a piece of the output needs, and the sampler that
// reads a grid of samples at such a position.  Every engine (ADRG area and
// polar, ADRI area) takes its positions from here; the output grid itself
// (extents, pixel spacing, size) is set by arc_prepare_request
// (adrg/arc_import.cpp) and the overview import (adrg/arc_overview.cpp).
//
// Every position is a pixel's centre.  Source positions are counted in
// samples: column u from the centre of the image's western column, row v
// from the centre of its northern row, so that sample (i, j) of the image,
// the pixel from LSO + i x 360 / ARV to LSO + (i + 1) x 360 / ARV, sits at
// u = i, v = j.  Output pixels are sampled at their centres too:
//
//   geographic grid (arc_geo_grid)   grid_west and grid_south are the outer
//                                    edges of the grid; output column c has
//                                    its centre at longitude grid_west +
//                                    (c + 0.5) x spacing_x, row r (from the
//                                    south) at latitude grid_south +
//                                    (r + 0.5) x spacing_y;
//                                    u = (lon - lam0) x ARV / 360 - 0.5,
//                                    v = (phi0 - lat) x BRV / 360 - 0.5
//   polar grid (arc_polar_grid)      output pixel (c, r) has its centre at
//                                    polar grid point (c + 0.5 + x0,
//                                    r + 0.5 + y0): u = (c + 0.5 + x0) x
//                                    step_x - 0.5, and v alike
//
// With the same pixel size on both sides (zoom 1) these are the positions
// of the pixels' corners as well; at any other zoom only centres agree with
// where the writers place the pixels.
//
// The sampler (arc_axis_at) turns a position into the samples it reads:
// nearest takes trunc(pos + 0.5), bilinear the two samples around pos.
#pragma once
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "adrg/a_tiles.h"
#include "adrg/arc.h"
#include "lib/geodesy.h"

// The passes of the tile walk (adrg/arc_tile_walk.h): the grid a position is
// sampled in.
enum arc_pass : int { ARC_PASS_INTERIOR = 0, ARC_PASS_TOP = 1, ARC_PASS_LEFT = 2 };

// ---------------------------------------------------------------------------
// The sampler.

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

// As arc_axis_at, for a grid whose last sample is also read up to `half`
// (0 or 0.5) samples beyond it: a position there takes the last sample.
inline arc_axis arc_axis_within(double pos, int32_t n, int32_t mode, double half) {
  if (half > 0 && n >= 1 && pos > n - 1 && pos <= n - 1 + half + ARC_EDGE_EPS) pos = n - 1;
  return arc_axis_at(pos, n, mode);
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
inline int32_t arc_sample_at(const uint8_t* data, int32_t nc, const arc_axis& x, const arc_axis& y,
                             int32_t mode) {
  const uint8_t* row0 = data + static_cast<int64_t>(y.i0) * nc;
  if (mode == 0) return row0[x.i0];
  const uint8_t* row1 = data + static_cast<int64_t>(y.i1) * nc;
  return arc_bilinear(row0[x.i0], row0[x.i1], row1[x.i0], row1[x.i1], x.f, y.f);
}

// ---------------------------------------------------------------------------
// Output pixels between two source positions.

// Tolerance, in output pixels, of the pass ranges: a pixel that lands on a
// source sample up to rounding error is taken by the pass of that sample.
constexpr double ARC_RANGE_EPS = 1e-7;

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

// Narrows the index range first .. last to lo .. hi; false when nothing is
// left.
inline bool arc_index_within(int32_t lo, int32_t hi, int32_t* first, int32_t* last) {
  if (*first < lo) *first = lo;
  if (*last > hi) *last = hi;
  return *first <= *last;
}

// ---------------------------------------------------------------------------
// The samples of an image that hold its product's data: columns col0 ..
// col1 and rows row0 .. row1, counted from the image's first sample.  An
// image's tiles are whole (128 x 128) and may reach beyond its data; the
// raster parameters say where the data lie: lines NUL to NLL, samples NLS
// to NUS.  Parameters that give no range within the tiles (all 0, as some
// producers write them, or beyond the tiles) leave the whole tiles.
struct arc_data_window {
  int32_t col0, col1, row0, row1;
};

inline arc_data_window arc_image_data(const AD_IMG& img) {
  const int64_t cols = static_cast<int64_t>(img.tile_cols) * ARC_TILE_EDGE;
  const int64_t rows = static_cast<int64_t>(img.tile_rows) * ARC_TILE_EDGE;
  const bool given = (img.nus > 0 || img.nll > 0) && img.nls >= 0 && img.nls <= img.nus &&
                     img.nus < cols && img.nul >= 0 && img.nul <= img.nll && img.nll < rows;
  if (given) return {img.nls, img.nus, img.nul, img.nll};
  return {0, static_cast<int32_t>(cols - 1), 0, static_cast<int32_t>(rows - 1)};
}

// Positions within this distance (in samples) of a data window's edge count
// as inside it.
constexpr double ARC_DATA_EPS = 1e-7;

// Edges within this fraction of a source sample of each other count as one
// (a rectangle's corners are given to a hundredth of an arc second).
constexpr double ARC_EDGE_MATCH = 0.01;

// ---------------------------------------------------------------------------
// The geographic output grid of the area engines (ADRG and ADRI), from its
// outer south-west corner (grid_south, grid_west).  After clip() every pass
// keeps to the output pixels whose centres lie in the piece and in the
// image's data (data_c0 .. data_c1, data_r0 .. data_r1): what lies beyond,
// the tile padding included, is not the image's to write.
struct arc_geo_grid {
  double lam0 = 0, phi0 = 0, arv = 1, brv = 1;
  double grid_south = 0, grid_west = 0, spacing_y = 1, spacing_x = 1;
  int32_t size_x = 0, size_y = 0;
  int32_t data_c0 = 0, data_c1 = INT32_MAX, data_r0 = 0, data_r1 = INT32_MAX;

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

  // Keeps every pass to the output pixels whose centres lie in the piece
  // south .. north, west .. east (degrees, in the frame of lam0) and in the
  // image's data window.  A piece whose east edge is the request's last
  // sample column (grid_west + (size_x - 1) x spacing_x, where the request's
  // own grid puts it) and lies within the data also takes the output's last
  // column, whose centre lies half a pixel beyond: an area that ends
  // exactly at the data's edge still has its last column and its corners
  // there; the south edge and the request's first sample row alike.
  void clip(const arc_data_window& data, double south, double north, double west, double east) {
    const double data_east = lam0 + (data.col1 + 1.0) * 360.0 / arv;
    const double data_south = phi0 - (data.row1 + 1.0) * 360.0 / brv;
    const double last_col = grid_west + (size_x - 1) * spacing_x;
    const double first_row = grid_south + spacing_y;
    const double tol_x = ARC_EDGE_MATCH * 360.0 / arv, tol_y = ARC_EDGE_MATCH * 360.0 / brv;
    if (std::fabs(east - last_col) <= tol_x && east <= data_east + tol_x)
      east = grid_west + size_x * spacing_x;
    else
      east = std::min(east, data_east);
    if (std::fabs(south - first_row) <= tol_y && south >= data_south - tol_y)
      south = grid_south;
    else
      south = std::max(south, data_south);
    west = std::max(west, lam0 + data.col0 * 360.0 / arv);
    north = std::min(north, phi0 - data.row0 * 360.0 / brv);
    if (!arc_index_range((west - grid_west) / spacing_x - 0.5, (east - grid_west) / spacing_x - 0.5,
                         size_x, &data_c0, &data_c1) ||
        !arc_index_range((south - grid_south) / spacing_y - 0.5,
                         (north - grid_south) / spacing_y - 0.5, size_y, &data_r0, &data_r1)) {
      data_c0 = data_r0 = 1;  // nothing to write
      data_c1 = data_r1 = 0;
    }
  }

  // Output rows whose centres lie between the centres of the source rows va
  // and vb, columns between the source columns ua and ub, within the data
  // (false when none).
  bool rows(double va, double vb, arc_pass, int32_t* r0, int32_t* r1) const {
    const double phi_a = phi0 - (va + 0.5) * 360.0 / brv, phi_b = phi0 - (vb + 0.5) * 360.0 / brv;
    return arc_index_range((phi_b - grid_south) / spacing_y - 0.5,
                           (phi_a - grid_south) / spacing_y - 0.5, size_y, r0, r1) &&
           arc_index_within(data_r0, data_r1, r0, r1);
  }
  bool cols(double ua, double ub, int32_t* c0, int32_t* c1) const {
    const double lam_a = lam0 + (ua + 0.5) * 360.0 / arv, lam_b = lam0 + (ub + 0.5) * 360.0 / arv;
    return arc_index_range((lam_a - grid_west) / spacing_x - 0.5,
                           (lam_b - grid_west) / spacing_x - 0.5, size_x, c0, c1) &&
           arc_index_within(data_c0, data_c1, c0, c1);
  }
  // The source position of the centre of output column c and row r.
  double u(int32_t c) const {
    return (grid_west + (c + 0.5) * spacing_x - lam0) * arv / 360.0 - 0.5;
  }
  double v(int32_t r) const {
    return (phi0 - (grid_south + (r + 0.5) * spacing_y)) * brv / 360.0 - 0.5;
  }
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

// ---------------------------------------------------------------------------
// The polar output grid of the ADRG polar engine: the polar grid at the
// output scale out_scale (output pixels per 360 degrees) about the image
// origin, whose point (x0, y0) is the outer corner of output pixel (0, 0).
// Only pixels whose centres' latitude and longitude lie in the clip
// rectangle are written (longitudes
// moved by 360 degrees as `shift` says: -1 west, 1 east).
struct arc_polar_grid {
  double origin[2];  // latitude, longitude of the polar reference
  double out_scale;
  double x0, y0, step_x, step_y;
  double clip_south, clip_north, clip_west, clip_east;
  int shift;
  int32_t size_x, size_y;

  bool rows(double va, double vb, arc_pass, int32_t* r0, int32_t* r1) const {
    return arc_index_range((va + 0.5) / step_y - y0 - 0.5, (vb + 0.5) / step_y - y0 - 0.5, size_y,
                           r0, r1);
  }
  bool cols(double ua, double ub, int32_t* c0, int32_t* c1) const {
    return arc_index_range((ua + 0.5) / step_x - x0 - 0.5, (ub + 0.5) / step_x - x0 - 0.5, size_x,
                           c0, c1);
  }
  double u(int32_t c) const { return (c + 0.5 + x0) * step_x - 0.5; }
  double v(int32_t r) const { return (r + 0.5 + y0) * step_y - 0.5; }
  // True when the centre of output pixel (c, r) lies in the clip rectangle.
  bool in_clip(int32_t c, int32_t r) const {
    const double grid[2] = {c + 0.5 + x0, r + 0.5 + y0};
    double geo[2];
    polar_to_geo(grid, geo, origin, out_scale);
    double lon = geo[1];
    if (shift == -1 && lon > 0) lon -= 360;
    if (shift == 1 && lon < 0) lon += 360;
    return geo[0] >= clip_south && geo[0] <= clip_north && lon >= clip_west && lon <= clip_east;
  }
};

// ---------------------------------------------------------------------------
// The tiles a piece needs: first column and row, and how many of each.  The
// counts may reach beyond the image; the walk skips or clamps them as its
// engine says.
struct arc_tile_range {
  double tc0 = 0, tr0 = 0, ntc = 0, ntr = 0;
};

// The tiles of a piece of an area engine, in the image whose origin
// longitude lies at lam0: from the tile one sample west and north of the
// piece's north-west corner to the tile one sample east and south of its
// south-east corner (ADRG), or to the tile nearest its south-east corner
// (ADRI: counts rounded half away from zero, kept within the image from the
// first tile).  Answers false after "Computed tile is out of range!" when
// the first tile is not in the image.
enum arc_tile_reach { ARC_REACH_ONE_SAMPLE, ARC_REACH_NEAREST_TILE };
bool arc_area_tiles(const AD_IMG& img, double lam0, double clip_south, double clip_north,
                    double clip_west, double clip_east, arc_tile_reach reach, arc_tile_range* t);

// The tiles of a piece of the polar engine: those of the piece's bounding
// box on the image's polar grid, widened by one sample.  Answers false after
// "Computed tile is out of range!" when the first tile lies beyond what an
// int32 holds.
bool arc_polar_tiles(const AD_IMG& img, double clip_south, double clip_north, double clip_west,
                     double clip_east, arc_tile_range* t);
