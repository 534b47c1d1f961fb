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
// use one of them is set back to null.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dted.h"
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

// Gives every null sample of a side x side grid the value of its nearest
// valid sample (in grid steps), marking them in `was_null`. Answers false
// when the grid has no valid sample or the work array cannot be allocated.
bool stand_in_nulls(int16_t* grid, int64_t side, int16_t null_value, uint8_t* was_null) {
  const size_t n = static_cast<size_t>(side * side);
  auto* queue = static_cast<int64_t*>(iAllocArray(n, sizeof(int64_t)));
  if (!queue) return false;
  size_t head = 0, tail = 0;
  for (size_t i = 0; i < n; ++i) {
    was_null[i] = grid[i] == null_value;
    if (!was_null[i]) queue[tail++] = static_cast<int64_t>(i);
  }
  const bool any = tail > 0;
  std::vector<uint8_t> reached(was_null, was_null + n);  // 1 = not yet reached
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
  }
  iFree(queue);
  return any;
}

}  // namespace

int16_t dted_fractal_import(const dted_bounds* coverage, import_request* rq, double accuracy[4],
                            int32_t lat_interval, int32_t level) {
  // 1.-3. Posting, post counts and the square post grid side.
  int32_t factor = 0;
  if (dted_lon_factor(rq->center_y, &factor) != 1 || lat_interval <= 0) return 0;
  const double px = static_cast<double>(factor) * lat_interval / 36000.0;
  const double py = lat_interval / 36000.0;
  const double count_y = std::round((rq->north - rq->south) / py) + 1;
  const double count_x = std::round((rq->east - rq->west) / px) + 1;
  if (!(count_x >= 1 && count_y >= 1 && count_x < 1e9 && count_y < 1e9)) return 0;
  const int64_t Sp = std::max(raise_count(static_cast<int64_t>(count_x)),
                              raise_count(static_cast<int64_t>(count_y)));

  // 4.-5. The output's square G, the step H between coarse samples and the
  // coarse side Sc.
  const int64_t G = std::max(raise_count(rq->size_x), raise_count(rq->size_y));
  const int64_t H = std::max<int64_t>(1, (G - 1) / (Sp - 1));
  const int64_t Sc = (G - 1) / H + 1;
  // The limit holds for the square of posts read from the cells; the
  // output itself was checked against it before (the memory for the G x G
  // square is checked below).
  if (settings.output_limit != -1 && Sp * Sp > settings.output_limit) {
    iError("DTED Fractal Import Exceeded Output File Limit");
    return 0;
  }
  const double coarse_dx = H * rq->spacing_x, coarse_dy = H * rq->spacing_y;

  // The output is what the format must hold; the G x G square and the
  // output image, 2 bytes a sample each, are held together.
  if (!iOutputFormatHolds(rq->size_x, rq->size_y) || !iMemoryFits(G, G, 2 * sizeof(int16_t)))
    return 0;

  // 6. The coarse grid, null everywhere.
  blocks work;
  const size_t coarse_n = static_cast<size_t>(Sc) * static_cast<size_t>(Sc);
  auto* coarse = static_cast<int16_t*>(work.held[0] = iAllocArray(coarse_n, sizeof(int16_t)));
  if (G > INT32_MAX || !coarse) {
    iError("Failed to allocate Memory for fractal subsample data");
    return 0;
  }
  const int16_t null_value = iGetNullValue();
  if (null_value == 32767) return DTED_IMPORT_CANCELLED;  // the windowed answer to a cancel
  std::fill(coarse, coarse + coarse_n, null_value);

  // 7.-9. The cells on the coarse grid, disc after disc.
  if (!elev_status_start("DTED Area Import")) return 0;
  double coarse_min = 1e20, coarse_max = -1e20;
  int64_t counter = 0;
  dted_walk walk = dted_walk_of_request(rq, coarse, level, null_value, "DTED Area Import",
                                        "Choose dmed. file", &counter);
  const int32_t coarse_side = static_cast<int32_t>(Sc);
  walk.grid = elev_grid{coarse,    coarse_side, coarse_side, rq->south,  rq->west,
                        coarse_dx, coarse_dy,   &coarse_min, &coarse_max};
  walk.north = rq->south + (Sc - 1) * coarse_dy;
  walk.east = rq->west + (Sc - 1) * coarse_dx;
  // The corner report tells about the output's corners, which lie on or
  // between coarse samples (the coarse grid may reach past the area).
  walk.out_cols = rq->size_x;
  walk.out_rows = rq->size_y;
  walk.step = static_cast<int32_t>(H);
  const int32_t shift = rq->west < -180 ? -1 : (rq->east > 180 ? 1 : 0);
  const int16_t walked = dted_walk_discs(&rq->first_file, coverage, shift, &walk);
  for (int a = 0; a < 4; ++a) accuracy[a] = walk.accuracy[a];
  iStatusEnd();
  if (walked != 1) return 0;
  if (walk.cells_read == 0) {
    iError("No DTED cell of the area could be read");
    return 0;
  }

  // 10. The fractal dimension; 0.0 is the windowed answer to a cancel.
  const double D = iGetFractalDimension();
  if (D == 0.0) return DTED_IMPORT_CANCELLED;

  // 11. The square grid with the coarse samples on every H-th row and column.
  const size_t side = static_cast<size_t>(G);
  auto* fine = static_cast<int16_t*>(work.held[1] = iAllocArray(side * side, sizeof(int16_t)));
  auto* was_null = static_cast<uint8_t*>(work.held[2] = iAllocArray(coarse_n, 1));
  if (!fine || !was_null) {
    iError("Failed to allocate Memory for fractal data");
    return 0;
  }
  const bool any_valid = stand_in_nulls(coarse, Sc, null_value, was_null);
  for (size_t k = 0; k < static_cast<size_t>(Sc); ++k)
    for (size_t l = 0; l < static_cast<size_t>(Sc); ++l)
      fine[k * H * side + l * H] = coarse[k * Sc + l];

  // 12. Midpoint displacement between the known samples, which stay.
  if (any_valid)
    fractal_infill(static_cast<int32_t>(H), 5 - (3 - D), 3 - D, fine, static_cast<int32_t>(G),
                   static_cast<int32_t>(G), 0);
  // Back to null around every coarse sample without elevation: all samples
  // strictly between it and its neighbouring coarse rows and columns.
  for (int64_t k = 0; k < Sc; ++k)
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
  work.release(0);
  work.release(2);

  // 13.-14. The output from the square's south-west corner.
  const size_t cols = static_cast<size_t>(rq->size_x), rows = static_cast<size_t>(rq->size_y);
  auto* image = static_cast<int16_t*>(iAllocArray(cols * rows, sizeof(int16_t)));
  if (!image) {
    iError("Failed to allocate Memory for raster image data");
    return 0;
  }
  rq->min_value = 1e20;
  rq->max_value = -1e20;
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c) {
      const int16_t v = fine[r * side + c];
      image[r * cols + c] = v;
      if (v == null_value) continue;
      if (v < rq->min_value) rq->min_value = v;
      if (v > rq->max_value) rq->max_value = v;
    }
  rq->image = image;
  return 1;
}
