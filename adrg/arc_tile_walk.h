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
//
// Which output pixels a pass covers and where each samples is the engine's
// grid (adrg/arc_sampling.h); what it stores is the engine's own.
#pragma once
#include <fcntl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "adrg/a_tiles.h"
#include "adrg/arc.h"
#include "adrg/arc_sampling.h"
#include "core/iface.h"

// One grid handed to the sampler: a band's samples, size and the source
// position of its first sample, whether the tile whose passes sample it is
// stored in the image (a tile that is not reads as black, and the pixels
// sampled from it stay unwritten), and whether the grid ends with the
// image's last sample column or row (its pass then also takes the outer
// half of the image's last pixels, no later pass lying beyond).
struct arc_grid {
  const uint8_t* data[3];
  int32_t nc, nr;
  double u0, v0;
  bool stored;
  bool last_col, last_row;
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
  held_block<uint8_t> tile[3], top[3], left[3], lastline[3];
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

// "Process Canceled": the answer of an engine the user cancelled.
inline int16_t arc_cancelled() {
  iError("Process Canceled");
  return 0;
}

// ---------------------------------------------------------------------------
// Progress of an engine.

// Sends the progress of `counted` pixels of size_x x size_y: "%ld Percent
// Complete" (in the left seam pass "%ld percent complete").  Answers false
// after "Status Update Failed!".
bool arc_progress_report(int64_t counted, int32_t size_x, int32_t size_y, const char* title,
                         arc_pass pass);

// Notes that the front end has just heard from the engine (a report sent,
// or an engine starting): the pulse below counts from here.
void arc_status_heard();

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
      : count(pixel_count),
        counted(*pixel_count),
        size_x(columns),
        size_y(rows),
        title(status_title) {
    arc_status_heard();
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

// Keeps the front end answering while an engine works between two progress
// reports: pixels it skips or does not store, tiles that give few output
// pixels, a slow disc.  Once ARC_PULSE_SECONDS have passed since the front
// end last heard from the engine, polls for a cancel and sends the progress
// so far again (the windowed program takes a press of Cancel while it shows
// a report).  Answers false after "Process Canceled" or a failed report.
constexpr double ARC_PULSE_SECONDS = 0.5;
bool arc_status_pulse(const arc_progress& progress, arc_pass pass);

// ---------------------------------------------------------------------------
// The engine contract.  An engine handed to arc_walk_tiles and
// arc_run_engine supplies:
//   bool skip_outside                 tiles outside the image are skipped
//   int32_t interp, size_x            sampler mode, output columns
//   uint8_t* buffer                   the output (zero-filled by the caller)
//   arc_progress progress             the progress count and reports
//   arc_seams* seams                  set by arc_run_engine
//   int16_t read(fd, tile number)     reads into seams->tile (message on 0)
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
// arc_engine_checked<E>() states each of them at compile time, so that an
// engine that misses one, or takes other arguments, is refused by name.
template <class E>
constexpr bool arc_engine_checked() {
  using std::declval;
  using std::is_invocable_r_v;
  using std::is_same_v;
  static_assert(is_same_v<decltype(declval<E&>().skip_outside), bool>,
                "an engine has bool skip_outside");
  static_assert(is_same_v<decltype(declval<E&>().interp), int32_t> &&
                    is_same_v<decltype(declval<E&>().size_x), int32_t>,
                "an engine has int32_t interp and size_x");
  static_assert(is_same_v<decltype(declval<E&>().buffer), uint8_t*>,
                "an engine has uint8_t* buffer");
  static_assert(is_same_v<decltype(declval<E&>().progress), arc_progress>,
                "an engine has arc_progress progress");
  static_assert(is_same_v<decltype(declval<E&>().seams), arc_seams*>,
                "an engine has arc_seams* seams");
  static_assert(is_invocable_r_v<int16_t, decltype(&E::read), E&, int, int32_t>,
                "an engine has int16_t read(int fd, int32_t tile)");
  static_assert(
      is_invocable_r_v<bool, decltype(&E::rows), const E&, double, double, arc_pass, int32_t*,
                       int32_t*>,
      "an engine has bool rows(double va, double vb, arc_pass, int32_t*, int32_t*) const");
  static_assert(
      is_invocable_r_v<bool, decltype(&E::cols), const E&, double, double, int32_t*, int32_t*>,
      "an engine has bool cols(double ua, double ub, int32_t*, int32_t*) const");
  static_assert(is_invocable_r_v<double, decltype(&E::u), const E&, int32_t> &&
                    is_invocable_r_v<double, decltype(&E::v), const E&, int32_t>,
                "an engine has double u(int32_t c) const and double v(int32_t r) const");
  static_assert(is_invocable_r_v<bool, decltype(&E::poll), const E&, arc_pass>,
                "an engine has bool poll(arc_pass) const");
  static_assert(is_invocable_r_v<int16_t, decltype(&E::row), E&, int32_t, int32_t, int32_t,
                                 const arc_axis*, const arc_axis&, const arc_grid&, arc_pass, bool>,
                "an engine has int16_t row(int32_t r, int32_t c0, int32_t c1, const arc_axis* xs, "
                "const arc_axis& y, const arc_grid&, arc_pass, bool poll)");
  return true;
}

// Walks the tiles TR0 .. TR0 + ntr - 1, TC0 .. TC0 + ntc - 1 of the open
// image `fd` through the engine `e`.  Answers 1 after the last tile, 0
// after a message.
template <class Engine>
int16_t arc_walk_tiles(Engine& e, arc_seams& s, int fd, const AD_IMG& img, int32_t tc0, int32_t tr0,
                       int32_t ntc, int32_t ntr) {
  static_assert(arc_engine_checked<Engine>());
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
      if (!arc_status_pulse(e.progress, ARC_PASS_INTERIOR)) return 0;
      int32_t n = get_tile_number(img.tile_cols, img.tile_rows, img.tim, TC, TR);
      if (!e.read(fd, n)) return 0;
      s.prepare(i, j);
      const double top_row = static_cast<double>(TR) * E;
      const double left_col = static_cast<double>(TC) * E;
      // The image's last sample column and row are the centres of its last
      // pixels: the outer half of those pixels (up to the image's east and
      // south edges) belongs to them too.  In the image's last tile column
      // and row the passes whose grids end with the tile's last column or
      // row reach it, those samples repeated.
      const double east_half = TC == img.tile_cols - 1 ? 0.5 : 0;
      const double south_half = TR == img.tile_rows - 1 ? 0.5 : 0;
      const struct {
        arc_pass pass;
        double va, vb, ua, ub;
        const held_block<uint8_t>* grid;
        int32_t nc, nr;
        double x_half, y_half;  // reach beyond the grid's last column and row
      } passes[3] = {
          {ARC_PASS_INTERIOR, top_row, top_row + E - 1 + south_half, left_col,
           left_col + E - 1 + east_half, s.tile, E, E, east_half, south_half},
          {ARC_PASS_TOP, top_row - 1, top_row, left_col - 1, left_col + E - 1 + east_half, s.top,
           E + 1, 2, east_half, 0},
          {ARC_PASS_LEFT, top_row, top_row + E - 1 + south_half, left_col - 1, left_col, s.left, 2,
           E, 0, south_half},
      };
      for (const auto& p : passes) {
        int32_t r0, r1, c0, c1;
        if (!e.rows(p.va, p.vb, p.pass, &r0, &r1) || !e.cols(p.ua, p.ub, &c0, &c1)) continue;
        arc_grid g{
            {p.grid[0].p, s.bands > 1 ? p.grid[1].p : nullptr, s.bands > 2 ? p.grid[2].p : nullptr},
            p.nc,
            p.nr,
            p.ua,
            p.va,
            n != 0,
            p.x_half > 0,
            p.y_half > 0};
        const double x_half = p.x_half, y_half = p.y_half;
        if (columns)
          for (int32_t c = c0; c <= c1; ++c)
            columns[c - c0] = arc_axis_within(e.u(c) - g.u0, g.nc, e.interp, x_half);
        const bool poll = e.poll(p.pass);
        for (int32_t r = r0; r <= r1; ++r) {
          if (poll && iStatusCheck() != 1) return arc_cancelled();
          // A row takes microseconds: the clock is read every 16th row.
          if ((r - r0) % 16 == 0 && !arc_status_pulse(e.progress, p.pass)) return 0;
          const arc_axis y = arc_axis_within(e.v(r) - g.v0, g.nr, e.interp, y_half);
          if (columns) {
            if (!e.row(r, c0, c1, columns.get(), y, g, p.pass, poll)) return 0;
            continue;
          }
          for (int32_t c = c0; c <= c1; ++c) {
            const arc_axis x = arc_axis_within(e.u(c) - g.u0, g.nc, e.interp, x_half);
            if (!e.row(r, c, c, &x, y, g, p.pass, poll)) return 0;
          }
        }
      }
      s.carry(i);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Checks, status and clean-up of an engine.

// Checks the image parameters an engine divides by or indexes with; answers
// false after a message naming the image.
inline bool arc_image_usable(const FILE_SPEC* spec, const AD_IMG* img, bool need_arv) {
  if (!spec || !img) {
    iError("No image to extract from");
    return false;
  }
  if (img->brv <= 0 || (need_arv && img->arv <= 0) || img->tile_rows <= 0 || img->tile_cols <= 0) {
    iError("Image %s has unusable raster parameters (ARV %ld, BRV %ld, %ld x %ld tiles)", img->name,
           static_cast<long>(img->arv), static_cast<long>(img->brv),
           static_cast<long>(img->tile_cols), static_cast<long>(img->tile_rows));
    return false;
  }
  return true;
}

// Checks the output description an engine was given; false after a message.
bool arc_output_usable(int32_t size_x, int32_t size_y, const uint8_t* buffer,
                       const int64_t* pixel_count);

// Status title of an engine ("%s" of the caller's title) and, on the first
// call of an import, the start of the status display.  Answers false after
// "Failed to create Status dialog!".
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
// arc_output_usable: the output steps (the pixel spacing of an area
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

// Runs an engine over its tiles, after its checks and tile range: allocates
// the seam buffers (`bands` 1 or 3, messages `m`); shows "Process Canceled"
// and fails when `check_cancel` and the user has cancelled; and walks the
// tiles of `t`.  The output buffer is not cleared here: it comes zero-filled
// from its caller, and clearing it again would hold the import (and the
// user's Cancel) for as long as the pages of a large output take to touch.
// Answers as arc_walk_tiles.
template <class Engine>
int16_t arc_run_engine(Engine& e, int fd, const AD_IMG& img, const arc_tile_range& t, int bands,
                       const arc_seam_messages& m, bool check_cancel) {
  static_assert(arc_engine_checked<Engine>());
  arc_seams seams;
  if (!seams.alloc(bands, t.ntc > 0 ? static_cast<int32_t>(t.ntc) : 1, m)) return 0;
  if (check_cancel && iStatusCheck() != 1) {
    iError("Process Canceled");
    return 0;
  }
  e.seams = &seams;
  return arc_walk_tiles(e, seams, fd, img, static_cast<int32_t>(t.tc0), static_cast<int32_t>(t.tr0),
                        static_cast<int32_t>(t.ntc), static_cast<int32_t>(t.ntr));
}
