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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "adrg/a_tiles.h"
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

// Walks the tiles TR0 .. TR0 + ntr - 1, TC0 .. TC0 + ntc - 1 of the open
// image `fd` through the engine `e`, which supplies:
//   bool skip_outside                 tiles outside the image are skipped
//   int16_t read(fd, tile number)     reads into seams.tile (message on 0)
//   bool rows(Va, Vb, pass, &r0, &r1) output rows between source rows
//   bool cols(Ua, Ub, &c0, &c1)       output columns between source columns
//   double u(c), v(r)                 source position of an output pixel
//   bool poll(pass)                   iStatusCheck per row and pixel
//   int16_t pixel(c, r, x, y, grid, pass)  samples and stores (0: failure)
// Answers 1 after the last tile, 0 after a message.
template <class Engine>
int16_t arc_walk_tiles(Engine& e, arc_seams& s, int fd, const AD_IMG& img, int32_t tc0,
                       int32_t tr0, int32_t ntc, int32_t ntr) {
  const int E = ARC_TILE_EDGE;
  for (int32_t j = 0; j < ntr; ++j) {
    const int32_t TR = tr0 + j;
    if (e.skip_outside && (TR < 0 || TR >= img.tile_rows)) continue;
    if (iStatusCheck() != 1) return e.cancelled();
    for (int32_t i = 0; i < ntc; ++i) {
      const int32_t TC = tc0 + i;
      if (e.skip_outside && (TC < 0 || TC >= img.tile_cols)) continue;
      if (iStatusCheck() != 1) return e.cancelled();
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
        const bool poll = e.poll(p.pass);
        for (int32_t r = r0; r <= r1; ++r) {
          if (poll && iStatusCheck() != 1) return e.cancelled();
          const double y = e.v(r) - g.v0;
          for (int32_t c = c0; c <= c1; ++c) {
            if (poll && iStatusCheck() != 1) return e.cancelled();
            if (!e.pixel(c, r, e.u(c) - g.u0, y, g, p.pass)) return 0;
          }
        }
      }
      s.carry(i);
    }
  }
  return 1;
}

// The 64-bit progress step shared by the engines: counts one pixel and, at
// every multiple of 5 x size_x, sends the percentage ("%ld Percent Complete",
// in the left seam pass "%ld percent complete").  Answers false after
// "Status Update Failed!".
inline bool arc_progress(int64_t* count, int32_t size_x, int32_t size_y, const char* title,
                         arc_pass pass) {
  ++*count;
  const int64_t step = 5 * static_cast<int64_t>(size_x);
  if (step <= 0 || *count % step != 0) return true;
  const int64_t total = static_cast<int64_t>(size_x) * size_y;
  const long percent = total > 0 ? static_cast<long>(*count * 100 / total) : 0;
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

// Where the sampler reads a grid of nc x nr samples for position (x, y):
// the nearest sample, or the four around it with the fractions (bilinear).
struct arc_position {
  bool nearest = true;
  int64_t i00 = 0, i10 = 0, i01 = 0, i11 = 0;
  double fx = 0, fy = 0;
};

// The position step of inter_inten (mode 0 nearest, else bilinear): false
// after the "inter_inten" message when (x, y) lies outside the grid.
bool arc_locate(double x, double y, int32_t nc, int32_t nr, int32_t mode, arc_position* at);
// The sample of one band's grid at a located position.
int32_t arc_sample(const uint8_t* data, const arc_position& at);

// Samples the three bands at (x, y) of the grid and stores the pixel at
// index `at` of an ADRG output buffer unless it is already filled (any byte
// non-zero); counts it and reports progress.  Answers 0 after "Status Update
// Failed!".
int16_t adrg_sample_store(uint8_t* buffer, int32_t size_x, int32_t size_y, int64_t at, double x,
                          double y, const arc_grid& g, int32_t interp, int32_t image_type,
                          int64_t* count, const char* title, arc_pass pass);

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

// Clean-up of every engine return: ends the status display and closes the
// image file when it was opened.
struct arc_engine_end {
  int fd = -1;
  arc_engine_end() = default;
  arc_engine_end(const arc_engine_end&) = delete;
  arc_engine_end& operator=(const arc_engine_end&) = delete;
  ~arc_engine_end() {
    iStatusEnd();
    if (fd >= 0) iFileClose(fd);
  }
};
