// The DTED cell reader: one cell's posts resampled bilinearly into a grid.
//
// Data records follow the header records (byte 3428), one per longitude
// line (profile) from west to east:
//   offset  width  field
//      0      1    sentinel 0xAA
//      1      3    data block count
//      4      2    longitude count
//      6      2    latitude count
//      8     2n    the n points from south to north: 16-bit big-endian,
//                  sign and magnitude; all bits set marks a void
//    8+2n     4    checksum
// Only the sample words are read; each profile the grid needs is read with
// one seek and one read, and two profiles are held at a time.
//
// Posts are points: post (i, j) of a cell lies at (longitude of origin +
// i x longitude interval, latitude of origin + j x latitude interval). A
// grid sample between posts is their bilinear interpolation, the same value
// a reader that puts each post at its pixel's centre interpolates there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "elevation/dted.h"

namespace {

// Positions closer than this to a whole grid index (in samples) are taken
// as on it, so that a sample on a cell's edge stays inside the cell.
constexpr double ON_POST = 1e-6;

// Post positions are taken to a millionth of a post: a grid aligned on the
// posts then reads them exactly, and a sample half-way between posts gets
// exactly their mean, whatever the rounding of the arithmetic before.
double snap(double v) { return std::round(v * 1e6) / 1e6; }

// A post position u in [0, count - 1] as the lower post of its pair (at
// most count - 2) and the fraction towards the next one.
void post_pair(double u, int32_t count, int32_t* lower, double* fraction) {
  u = std::min(std::max(snap(u), 0.0), static_cast<double>(count - 1));
  int32_t p = static_cast<int32_t>(std::floor(u));
  if (p > count - 2) p = count - 2;
  *lower = p;
  *fraction = u - p;
}

// Owns the work arrays of one call.
struct work_arrays {
  void* blocks[4] = {nullptr, nullptr, nullptr, nullptr};
  ~work_arrays() {
    for (void* b : blocks) iFree(b);
  }
};

// Reads the header records of the cell and checks them against the bytes
// the file holds; the accuracies of its ACC record go to `accuracy` once
// the records are there. Answers NULL when the cell can be read, else why
// not (a literal, or `reason` of `capacity` bytes). No message is shown.
const char* read_header_records(FILE* cell, dted_uhl* uhl, double accuracy[4], char* reason,
                                size_t capacity) {
  char header[DTED_DATA_OFFSET];
  if (std::fseek(cell, 0, SEEK_SET) != 0 ||
      std::fread(header, 1, sizeof header, cell) != sizeof header)
    return "the file is shorter than its header records";
  if (!dted_uhl_parse(header, uhl, reason, capacity)) return reason;
  if (std::memcmp(header + SZ_DTED_UHL, "DSI", 3) != 0) return "no DSI record";
  if (std::memcmp(header + SZ_DTED_UHL + SZ_DTED_DSI, "ACC", 3) != 0) return "no ACC record";
  dted_acc_parse(header + SZ_DTED_UHL + SZ_DTED_DSI, accuracy);
  if (std::fseek(cell, 0, SEEK_END) != 0) return "the file cannot be measured";
  const long length = std::ftell(cell);
  if (length < 0 || length < dted_cell_bytes(uhl))
    return "the file is shorter than its header says";
  return nullptr;
}

// The grid samples that the clip and the cell's posts both hold: columns
// c0 to c1 and rows r0 to r1, whole.
struct sample_window {
  int32_t c0, c1;
  int32_t r0, r1;
};

// The window of grid samples inside both the clip (degrees) and the cell's
// posts. False when they share none (NaN positions included).
bool shared_samples(const dted_uhl& uhl, double clip_south, double clip_north, double clip_west,
                    double clip_east, const elev_grid& g, sample_window* win) {
  const double dlon = uhl.lon_interval / 36000.0, dlat = uhl.lat_interval / 36000.0;
  const double lon_last = uhl.lon_origin + (uhl.lon_count - 1) * dlon;
  const double lat_last = uhl.lat_origin + (uhl.lat_count - 1) * dlat;
  const double x_low = std::max(clip_west, uhl.lon_origin), x_high = std::min(clip_east, lon_last);
  const double y_low = std::max(clip_south, uhl.lat_origin),
               y_high = std::min(clip_north, lat_last);
  const double c_first = std::max(0.0, std::ceil((x_low - g.west) / g.dx - ON_POST));
  const double c_last = std::min(g.cols - 1.0, std::floor((x_high - g.west) / g.dx + ON_POST));
  const double r_first = std::max(0.0, std::ceil((y_low - g.south) / g.dy - ON_POST));
  const double r_last = std::min(g.rows - 1.0, std::floor((y_high - g.south) / g.dy + ON_POST));
  if (!(c_first <= c_last) || !(r_first <= r_last)) return false;
  *win = sample_window{static_cast<int32_t>(c_first), static_cast<int32_t>(c_last),
                       static_cast<int32_t>(r_first), static_cast<int32_t>(r_last)};
  return true;
}

// For each row r0..r1 of the window, the lower point of its pair (lower[])
// and the fraction towards the next (fy[]), in work.blocks[0] and [1].
// False when they cannot be allocated (no message).
bool pair_rows(const dted_uhl& uhl, const elev_grid& g, const sample_window& win,
               work_arrays* work, int32_t** lower, double** fy) {
  const size_t row_count = static_cast<size_t>(win.r1 - win.r0 + 1);
  *lower = static_cast<int32_t*>(work->blocks[0] = iAllocArray(row_count, sizeof(int32_t)));
  *fy = static_cast<double*>(work->blocks[1] = iAllocArray(row_count, sizeof(double)));
  if (!*lower || !*fy) return false;
  const double dlat = uhl.lat_interval / 36000.0;
  for (int32_t r = win.r0; r <= win.r1; ++r) {
    const double v = (g.south + r * g.dy - uhl.lat_origin) / dlat;
    post_pair(v, uhl.lat_count, &(*lower)[r - win.r0], &(*fy)[r - win.r0]);
  }
  return true;
}

// Points j0 to j0 + points - 1 of the cell's profiles, two held at a time
// (by parity of their index), each read with one seek and one read.
struct profile_reader {
  FILE* cell;
  int32_t j0;
  size_t points;
  long record_bytes;
  int16_t* profiles;  // 2 x points samples
  uint8_t* bytes;     // points x 2 bytes
  int32_t held[2];    // the profile in each slot, -1 none

  // Profile i's points, read when not held. NULL when the read fails.
  const int16_t* profile(int32_t i) {
    int16_t* slot = profiles + (i & 1) * points;
    if (held[i & 1] == i) return slot;
    const long offset = static_cast<long>(DTED_DATA_OFFSET) + record_bytes * i +
                        static_cast<long>(SZ_DTED_RECORD_HEAD) + 2L * j0;
    if (std::fseek(cell, offset, SEEK_SET) != 0 || std::fread(bytes, 2, points, cell) != points)
      return nullptr;
    dted_samples_decode(bytes, slot, points);
    held[i & 1] = i;
    return slot;
  }
};

// How the samples are counted and reported.
struct sample_count {
  int16_t null_value;  // the value of a sample not yet written
  int64_t* counter;    // samples written, shared with the caller
  const char* title;   // progress title
};

// Fills the window of `g` column by column, west to east: each sample
// still null gets the bilinear value of its four posts unless a void one
// takes part, counted with its progress report; every sample that is not
// null widens the grid's value range. Answers 1; 0 when the user cancelled; DTED_CELL_DAMAGED
// when a profile cannot be read (no message).
int16_t resample_columns(const dted_uhl& uhl, const elev_grid& g, const sample_window& win,
                         const int32_t* lower, const double* fy, profile_reader* reader,
                         const sample_count& out) {
  const double dlon = uhl.lon_interval / 36000.0;
  const int64_t total = static_cast<int64_t>(g.cols) * g.rows;
  const int64_t report_every = 5 * static_cast<int64_t>(g.cols);
  for (int32_t c = win.c0; c <= win.c1; ++c) {
    int32_t p;
    double fx;
    post_pair((g.west + c * g.dx - uhl.lon_origin) / dlon, uhl.lon_count, &p, &fx);
    const int16_t* west = reader->profile(p);
    const int16_t* east = west ? reader->profile(p + 1) : nullptr;
    if (!west || !east) return DTED_CELL_DAMAGED;
    for (int32_t r = win.r0; r <= win.r1; ++r) {
      int16_t& sample = g.image[static_cast<size_t>(r) * static_cast<size_t>(g.cols) + c];
      if (sample == out.null_value) {
        const size_t q = static_cast<size_t>(lower[r - win.r0] - reader->j0);
        const double f = fy[r - win.r0];
        const int16_t z00 = west[q], z01 = west[q + 1], z10 = east[q], z11 = east[q + 1];
        // A void post may not take part; one whose weight is zero does not.
        const bool uses_void =
            (z00 == DTED_VOID && fx < 1 && f < 1) || (z10 == DTED_VOID && fx > 0 && f < 1) ||
            (z01 == DTED_VOID && fx < 1 && f > 0) || (z11 == DTED_VOID && fx > 0 && f > 0);
        if (uses_void) continue;
        const double z =
            z00 + (z10 - z00) * fx + (z01 - z00) * f + (z11 + z00 - z01 - z10) * fx * f;
        sample = static_cast<int16_t>(std::min(32767.0, std::max(-32768.0, std::round(z))));
        ++*out.counter;
        if (*out.counter % report_every == 0) {
          char text[64];
          std::snprintf(text, sizeof text, "%ld Percent Complete",
                        static_cast<long>(*out.counter * 100 / total));
          if (iStatusUpdate(out.title ? out.title : "", text) != 1) return 0;
        }
      }
      if (sample != out.null_value) {
        if (sample < *g.value_min) *g.value_min = sample;
        if (sample > *g.value_max) *g.value_max = sample;
      }
    }
  }
  return 1;
}

}  // namespace

int16_t dted_grid_cell(FILE* cell, double clip_south, double clip_north, double clip_west,
                       double clip_east, double grid_south, double grid_west, double dy, double dx,
                       double* grid_min, double* grid_max, double accuracy[4], int32_t cols,
                       int32_t rows, int64_t* counter, int16_t null_value, const char* title,
                       int16_t* grid, const char* cell_name) {
  const char* name = cell_name ? cell_name : "";
  auto damaged = [name](const char* why) -> int16_t {
    iError("DTED cell %s cannot be read: %s", name, why);
    return DTED_CELL_DAMAGED;
  };
  if (!cell || !grid || !counter || !grid_min || !grid_max || cols < 1 || rows < 1 || !(dx > 0) ||
      !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) {
    iError("DTED cell %s: no grid to fill", name);
    return 0;
  }

  // 1. Header records, checked against the bytes the file holds.
  dted_uhl uhl;
  char reason[64];
  if (const char* why = read_header_records(cell, &uhl, accuracy, reason, sizeof reason))
    return damaged(why);

  // 2. The grid samples that the clip and the cell's posts both hold.
  const elev_grid g{grid, cols, rows, grid_south, grid_west, dx, dy, grid_min, grid_max};
  sample_window win;
  if (!shared_samples(uhl, clip_south, clip_north, clip_west, clip_east, g, &win)) return 1;

  // 3. Each row's pair of points and fraction; the points to read.
  work_arrays work;
  int32_t* lower = nullptr;
  double* fy = nullptr;
  if (!pair_rows(uhl, g, win, &work, &lower, &fy)) {
    iError("Insufficient Global Memory for dted data");
    return 0;
  }
  const int32_t j0 = lower[0], j1 = lower[win.r1 - win.r0] + 1;
  const size_t points = static_cast<size_t>(j1 - j0 + 1);

  // 4. Two profiles, by parity of their index, and the bytes of one.
  auto* profiles = static_cast<int16_t*>(work.blocks[2] = iAllocArray(2 * points, sizeof(int16_t)));
  auto* bytes = static_cast<uint8_t*>(work.blocks[3] = iAllocArray(points, 2));
  if (!profiles || !bytes) {
    iError("Insufficient Global Memory for dted data");
    return 0;
  }
  const long record_bytes =
      2L * uhl.lat_count + static_cast<long>(SZ_DTED_RECORD_HEAD + SZ_DTED_RECORD_TAIL);
  profile_reader reader{cell, j0, points, record_bytes, profiles, bytes, {-1, -1}};

  // 5. Column by column, west to east.
  const sample_count out{null_value, counter, title};
  const int16_t result = resample_columns(uhl, g, win, lower, fy, &reader, out);
  if (result == DTED_CELL_DAMAGED) return damaged("a profile cannot be read");
  return result;
}
