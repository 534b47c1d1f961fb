// The DTED fractal import: the cells are sampled on a coarse grid at about
// the posts' spacing, laid on every H-th row and column of a square grid of
// 2^n + 1 samples a side, and the samples between them are filled in by
// midpoint displacement; the output is cut from the square's south-west
// corner.
//
// Where the coarse grid has no elevation (void posts, cells missing from
// every disc) the midpoint displacement would average the null value into
// made-up elevations. Such coarse samples take the value of a valid
// neighbour while the grid is filled in, so that their neighbours stay
// plausible, and afterwards every output sample whose interpolation would
// use one of them is set back to null. A coarse sample without elevation
// is told by its mark (DTED_EMPTY), never by its value: a post at the
// user's null value (sea level for a null value of 0) is an elevation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/alloc.h"
#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dted.h"
#include "elevation/dted_internal.h"
#include "elevation/elev_import.h"
#include "lib/geodesy.h"

namespace {

// The smallest 2^n + 1 that a count c (at least 1) is raised to: with k the
// whole part of log2(c), 2^k + 1 when c is 2^k or 2^k + 1, else
// 2^(k + 1) + 1. Counts 5 and 6 become 5 and 9.
int64_t raise_count(int64_t c) {
  if (c < 1) c = 1;
  int64_t power = 1;  // 2^k, the largest power of two not above c
  while (power * 2 <= c) power *= 2;
  return (c == power || c == power + 1) ? power + 1 : 2 * power + 1;
}

// Blocks from iAlloc, freed when the call ends.
struct blocks {
  void* held[4] = {nullptr, nullptr, nullptr, nullptr};
  ~blocks() {
    for (void* b : held) iFree(b);
  }
  void release(int i) {
    iFree(held[i]);
    held[i] = nullptr;
  }
};

// The steps after the walk (the stand-ins for coarse samples without
// elevation, the infill, the nulls set back, the cut of the output) run
// under a progress report of their own, "DTED Area Import": `total`
// samples to go through in all, "%ld Percent Complete" each time `every`
// more are done and when all are. On a large square they take seconds.
struct fill_progress {
  int64_t done;
  int64_t total;
  int64_t every;
  int64_t next;
};

// Counts `samples` more done, reporting when due. False when the user
// cancelled.
bool progress_add(fill_progress* p, int64_t samples) {
  p->done += samples;
  if (p->done < p->next) return true;
  // Each time `every` more are done, and once when all are.
  p->next =
      p->done >= p->total ? INT64_MAX : std::min(p->total, (p->done / p->every + 1) * p->every);
  char text[64];
  std::snprintf(text, sizeof text, "%ld Percent Complete",
                static_cast<long>(std::min<int64_t>(100, p->done * 100 / p->total)));
  return iStatusUpdate("DTED Area Import", text) == 1;
}

// progress_add as fractal_infill_reported calls it.
int16_t report_infill(void* progress, int64_t samples) {
  return progress_add(static_cast<fill_progress*>(progress), samples) ? 1 : 0;
}

// Gives every null sample of a side x side grid the value of its nearest
// valid sample (in grid steps), marking them in `was_null`; *any_valid
// tells whether the grid has a valid sample. Answers 1; 0 when the user
// cancelled, or after "Failed to allocate Memory for fractal data".
int16_t stand_in_nulls(int16_t* grid, int64_t side, int16_t null_value, uint8_t* was_null,
                       bool* any_valid, fill_progress* progress) {
  const size_t n = static_cast<size_t>(side * side);
  held_block<int64_t> held;
  held_block<uint8_t> not_reached;  // 1 = not yet reached
  if (!held.alloc(n) || !not_reached.alloc(n)) {
    iError("Failed to allocate Memory for fractal data");
    return 0;
  }
  int64_t* const queue = held.p;
  uint8_t* const reached = not_reached.p;
  size_t head = 0, tail = 0;
  for (size_t i = 0; i < n; ++i) {
    was_null[i] = grid[i] == null_value;
    if (!was_null[i]) queue[tail++] = static_cast<int64_t>(i);
    if ((i + 1) % static_cast<size_t>(side) == 0 && !progress_add(progress, side)) return 0;
  }
  *any_valid = tail > 0;
  std::copy(was_null, was_null + n, reached);
  while (head < tail) {
    const int64_t i = queue[head++];
    const int64_t r = i / side, c = i % side;
    const int64_t next[4] = {r > 0 ? i - side : -1, r + 1 < side ? i + side : -1,
                             c > 0 ? i - 1 : -1, c + 1 < side ? i + 1 : -1};
    for (int64_t j : next) {
      if (j < 0 || !reached[static_cast<size_t>(j)]) continue;
      reached[static_cast<size_t>(j)] = 0;
      grid[j] = grid[i];
      queue[tail++] = j;
    }
    if (head % static_cast<size_t>(side) == 0 && !progress_add(progress, side)) return 0;
  }
  return 1;
}

// The squares of a fractal import: the post square's side (posts of the
// area raised to 2^n + 1), the output's square G (its size raised alike),
// the step H between coarse samples on it and the coarse side Sc.
struct squares {
  int64_t Sp;
  int64_t G;
  int64_t H;
  int64_t Sc;
};

// The squares of the request's area at the disc's posting (lat_interval,
// tenths of a second, at the centre latitude's longitude factor). False,
// without a message, when the posting or the post counts are out of range.
bool fractal_squares(const import_request* rq, int32_t lat_interval, squares* sq) {
  // 1.-3. Posting, post counts and the square post grid side.
  int32_t factor = 0;
  if (dted_lon_factor(rq->center_y, &factor) != 1 || lat_interval <= 0) return false;
  const double px = static_cast<double>(factor) * lat_interval / 36000.0;
  const double py = lat_interval / 36000.0;
  const double count_y = std::round((rq->north - rq->south) / py) + 1;
  const double count_x = std::round((rq->east - rq->west) / px) + 1;
  if (!(count_x >= 1 && count_y >= 1 && count_x < 1e9 && count_y < 1e9)) return false;
  sq->Sp = std::max(raise_count(static_cast<int64_t>(count_x)),
                    raise_count(static_cast<int64_t>(count_y)));
  // 4.-5. The output's square G, the step H between coarse samples and the
  // coarse side Sc.
  sq->G = std::max(raise_count(rq->size_x), raise_count(rq->size_y));
  sq->H = std::max<int64_t>(1, (sq->G - 1) / (sq->Sp - 1));
  sq->Sc = (sq->G - 1) / sq->H + 1;
  return true;
}

// Whether the squares fit: the size governor holds for the square of posts
// read from the cells (the output itself was checked against it before),
// the output format holds the output, and the memory holds the most the
// import has at once: the G x G square (2 bytes a sample) all along, first
// with the coarse grid and what filling its voids takes (2 bytes a sample,
// a mark, a place in the queue of 8 bytes and a flag: 12 bytes), which are
// freed before the output image is allocated beside the square. Answers 1;
// 0 after "DTED Fractal Import Exceeded Output File Limit"; or
// DTED_IMPORT_REFUSED after the format's or the memory's own refusal,
// which says all there is to say.
int16_t squares_fit(const import_request* rq, const squares& sq) {
  if (settings.output_limit != -1 && sq.Sp * sq.Sp > settings.output_limit) {
    iError("DTED Fractal Import Exceeded Output File Limit");
    return 0;
  }
  if (!iOutputFormatHolds(rq->size_x, rq->size_y)) return DTED_IMPORT_REFUSED;
  const double square = static_cast<double>(sq.G) * static_cast<double>(sq.G) * sizeof(int16_t);
  const double coarse = static_cast<double>(sq.Sc) * static_cast<double>(sq.Sc) * 12;
  char square_text[96], coarse_text[96];
  std::snprintf(square_text, sizeof square_text,
                "the fractal import's working grid of %lld x %lld samples",
                static_cast<long long>(sq.G), static_cast<long long>(sq.G));
  std::snprintf(coarse_text, sizeof coarse_text,
                "the coarse grid of %lld x %lld samples and the filling of its voids",
                static_cast<long long>(sq.Sc), static_cast<long long>(sq.Sc));
  if (!iMemoryFitsWorking(rq->size_x, rq->size_y, sizeof(int16_t), square, square_text, coarse,
                          coarse_text))
    return DTED_IMPORT_REFUSED;
  return 1;
}

// Resamples the cells onto the coarse grid (Sc x Sc samples H output
// spacings apart from the area's south-west post, null everywhere), disc
// after disc under its own progress report, the corner report telling about
// the output's corners. accuracy receives the walk's. Answers 1; 0 after a
// message, or when the walk stopped.
int16_t walk_coarse(const dted_bounds* coverage, import_request* rq, const squares& sq,
                    int16_t* coarse, int16_t null_value, int32_t level, double accuracy[4]) {
  if (!elev_status_start("DTED Area Import")) return 0;
  const double coarse_dx = sq.H * rq->spacing_x, coarse_dy = sq.H * rq->spacing_y;
  double coarse_min = 1e20, coarse_max = -1e20;
  int64_t counter = 0;
  dted_walk walk = dted_walk_of_request(rq, coarse, level, null_value, "DTED Area Import",
                                        "Choose dmed. file", &counter);
  const int32_t side = static_cast<int32_t>(sq.Sc);
  walk.grid = elev_grid{coarse,    side,      side,        rq->south,  rq->west,
                        coarse_dx, coarse_dy, &coarse_min, &coarse_max};
  walk.north = rq->south + (sq.Sc - 1) * coarse_dy;
  walk.east = rq->west + (sq.Sc - 1) * coarse_dx;
  // The corner report tells about the output's corners, which lie on or
  // between coarse samples (the coarse grid may reach past the area).
  walk.out_cols = rq->size_x;
  walk.out_rows = rq->size_y;
  walk.step = static_cast<int32_t>(sq.H);
  const int32_t shift = rq->west < -180 ? -1 : (rq->east > 180 ? 1 : 0);
  const int16_t walked = dted_walk_discs(&rq->first_file, coverage, shift, &walk);
  for (int a = 0; a < 4; ++a) accuracy[a] = walk.accuracy[a];
  iStatusEnd();
  if (walked != 1) return 0;
  if (walk.cells_read == 0) {
    iError("No DTED cell of the area could be read");
    return 0;
  }
  return 1;
}

// Lays the coarse samples on every H-th row and column of the G x G square
// `fine`, a null one standing in for by its nearest valid neighbour
// (marked in was_null; *any_valid tells whether any coarse sample is
// valid). Answers as stand_in_nulls.
int16_t place_coarse(int16_t* coarse, const squares& sq, int16_t null_value, uint8_t* was_null,
                     bool* any_valid, int16_t* fine, fill_progress* progress) {
  const size_t side = static_cast<size_t>(sq.G);
  if (stand_in_nulls(coarse, sq.Sc, null_value, was_null, any_valid, progress) != 1) return 0;
  for (size_t k = 0; k < static_cast<size_t>(sq.Sc); ++k) {
    for (size_t l = 0; l < static_cast<size_t>(sq.Sc); ++l)
      fine[k * sq.H * side + l * sq.H] = coarse[k * sq.Sc + l];
    if (!progress_add(progress, sq.Sc)) return 0;
  }
  return 1;
}

// Sets back to null, around every coarse sample without elevation (every
// one when none has), all samples of `fine` strictly between it and its
// neighbouring coarse rows and columns, and the sample itself. False when
// the user cancelled.
bool null_around_voids(int16_t* fine, const squares& sq, const uint8_t* was_null, bool any_valid,
                       int16_t null_value, fill_progress* progress) {
  const int64_t G = sq.G, H = sq.H, Sc = sq.Sc;
  for (int64_t k = 0; k < Sc; ++k) {
    for (int64_t l = 0; l < Sc; ++l) {
      if (any_valid && !was_null[k * Sc + l]) continue;
      const int64_t r_from = std::max<int64_t>(0, (k - 1) * H + 1),
                    r_to = std::min(G - 1, (k + 1) * H - 1);
      const int64_t c_from = std::max<int64_t>(0, (l - 1) * H + 1),
                    c_to = std::min(G - 1, (l + 1) * H - 1);
      for (int64_t r = r_from; r <= r_to; ++r)
        for (int64_t c = c_from; c <= c_to; ++c) fine[r * G + c] = null_value;
      fine[k * H * G + l * H] = null_value;
    }
    if (!progress_add(progress, H * G)) return false;
  }
  return true;
}

// The request's image (size_x x size_y) cut from the south-west corner of
// the G x G square `fine`, with its value range over the samples that are
// not null. Answers 1; 0 when the user cancelled, or after "Failed to
// allocate Memory for raster image data" (the request then holds no
// image).
int16_t cut_output(import_request* rq, const int16_t* fine, const squares& sq, int16_t null_value,
                   fill_progress* progress) {
  const size_t side = static_cast<size_t>(sq.G);
  const size_t cols = static_cast<size_t>(rq->size_x), rows = static_cast<size_t>(rq->size_y);
  auto* image = static_cast<int16_t*>(iAllocArray(cols * rows, sizeof(int16_t)));
  if (!image) {
    iError("Failed to allocate Memory for raster image data");
    return 0;
  }
  rq->min_value = 1e20;
  rq->max_value = -1e20;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      const int16_t v = fine[r * side + c];
      image[r * cols + c] = v;
      if (v == null_value) continue;
      if (v < rq->min_value) rq->min_value = v;
      if (v > rq->max_value) rq->max_value = v;
    }
    if (!progress_add(progress, rq->size_x)) {
      iFree(image);
      return 0;
    }
  }
  rq->image = image;
  return 1;
}

// Steps 11 to 14 under their own progress report: the coarse samples
// (work.held[0]) laid on the G x G square (work.held[1]), null ones
// standing in for by a neighbour (marked in work.held[2]), the infill
// between them with the fractal dimension D, the nulls set back around the
// coarse samples without elevation, and the output cut from the square
// into the request (the coarse grid and the marks freed first). Answers 1;
// 0 when the user cancelled, or after a message.
int16_t fill_square(import_request* rq, const squares& sq, int16_t null_value, double D,
                    blocks* work) {
  auto* coarse = static_cast<int16_t*>(work->held[0]);
  auto* fine = static_cast<int16_t*>(work->held[1]);
  auto* was_null = static_cast<uint8_t*>(work->held[2]);
  if (!elev_status_start("DTED Area Import")) return 0;
  const int64_t output = static_cast<int64_t>(rq->size_x) * rq->size_y;
  // The stand-ins go through the coarse samples twice (marks, then
  // neighbours) and the placement once, the infill fills the others of the
  // square, the nulls go through a square's width per coarse row and the
  // cut through the output.
  const int64_t coarse_samples = sq.Sc * sq.Sc, square_samples = sq.G * sq.G;
  fill_progress progress{
      0, 3 * coarse_samples + (square_samples - coarse_samples) + sq.Sc * sq.H * sq.G + output,
      5 * sq.G, 5 * sq.G};
  auto stop = [](int16_t result) {
    iStatusEnd();
    return result;
  };
  bool any_valid = false;
  if (place_coarse(coarse, sq, null_value, was_null, &any_valid, fine, &progress) != 1)
    return stop(0);
  // Midpoint displacement between the known samples, which stay; back to
  // null around every coarse sample without elevation.
  if (any_valid && fractal_infill_reported(static_cast<int32_t>(sq.H), 5 - (3 - D), 3 - D, fine,
                                           static_cast<int32_t>(sq.G), static_cast<int32_t>(sq.G),
                                           0, report_infill, &progress) != 1)
    return stop(0);
  if (!null_around_voids(fine, sq, was_null, any_valid, null_value, &progress)) return stop(0);
  work->release(0);
  work->release(2);
  return stop(cut_output(rq, fine, sq, null_value, &progress));
}

}  // namespace

int16_t dted_fractal_import(const dted_bounds* coverage, import_request* rq, double accuracy[4],
                            int32_t lat_interval, int32_t level) {
  // 1.-5. The squares of the posts, the output and the coarse grid.
  squares sq;
  if (!fractal_squares(rq, lat_interval, &sq)) return 0;
  const int16_t fit = squares_fit(rq, sq);
  if (fit != 1) return fit;

  // 6. The coarse grid, null everywhere.
  blocks work;
  const size_t coarse_n = static_cast<size_t>(sq.Sc) * static_cast<size_t>(sq.Sc);
  auto* coarse = static_cast<int16_t*>(work.held[0] = iAllocArray(coarse_n, sizeof(int16_t)));
  if (sq.G > INT32_MAX || !coarse) {
    iError("Failed to allocate Memory for fractal subsample data");
    return 0;
  }
  const int16_t null_value = iGetNullValue();
  if (null_value == 32767) return DTED_IMPORT_CANCELLED;  // the windowed answer to a cancel
  std::fill(coarse, coarse + coarse_n, DTED_EMPTY);

  // 7.-9. The cells on the coarse grid, disc after disc.
  if (walk_coarse(coverage, rq, sq, coarse, DTED_EMPTY, level, accuracy) != 1) return 0;

  // 10. The fractal dimension; 0.0 is the windowed answer to a cancel.
  const double D = iGetFractalDimension();
  if (D == 0.0) return DTED_IMPORT_CANCELLED;

  // 11.-14. The square grid with the coarse samples on every H-th row and
  // column, filled in, and the output cut from it.
  const size_t side = static_cast<size_t>(sq.G);
  work.held[1] = iAllocArray(side * side, sizeof(int16_t));
  work.held[2] = iAllocArray(coarse_n, 1);
  if (!work.held[1] || !work.held[2]) {
    iError("Failed to allocate Memory for fractal data");
    return 0;
  }
  if (fill_square(rq, sq, DTED_EMPTY, D, &work) != 1) return 0;
  return dted_finish_empty(rq, null_value);
}
