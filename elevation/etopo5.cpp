// The ETOPO5 land fill: the empty samples of a bathymetric image filled by
// bilinear interpolation in the global 5-minute grid "etopo5.dat" (layout
// in elevation/landfill.h).
//
// The grid is read two rows at a time over the columns of the area, one
// seek and one read per row; the band between two grid rows fills the
// output rows that lie between their latitudes. An area that crosses the
// 0/360 meridian (longitudes are taken east, 0 to 360) is filled in a pass
// per side, each pass reading only its own columns.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/bytes.h"
#include "core/iface.h"
#include "elevation/input_file.h"
#include "elevation/landfill.h"

namespace {

// Positions closer than this (in grid samples or output pixels) to a whole
// index are taken as on it.
constexpr double ON_SAMPLE = 1e-6;

double snap(double v) {
  const double r = std::round(v);
  return std::fabs(v - r) <= ON_SAMPLE ? r : v;
}

// Passes over an area wider than this (degrees) would only repeat the globe.
constexpr double WIDEST_AREA = 1080;

// One pass: the longitudes a..b (0 <= a <= b <= 360, east) of the grid,
// which the output shows at a + offset..b + offset.
struct pass_span {
  double a, b, offset;
};

// The request's grid, the file and what the fill counts.
struct fill_state {
  FILE* file;
  const char* path;
  int16_t* image;
  int32_t cols, rows;
  double south, west, dx, dy;
  int16_t empty;
  int64_t* filled;
  double* value_min;
  double* value_max;
  const char* title;
};

// Reads `count` samples of grid row r from column c0 into `out`; column
// 4320 is column 0 of the row. Answers false when the file cannot be read.
bool read_row(FILE* file, int32_t r, int32_t c0, int32_t count, int16_t* out) {
  const int32_t inside = std::min(count, ETOPO5_COLUMNS - c0);
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
  const long at = (static_cast<long>(r) * ETOPO5_COLUMNS + c0) * 2;
  if (std::fseek(file, at, SEEK_SET) != 0 ||
      std::fread(bytes.data(), 2, static_cast<size_t>(inside), file) != static_cast<size_t>(inside))
    return false;
  if (inside < count) {  // the wrap sample at 360
    const long start = static_cast<long>(r) * ETOPO5_COLUMNS * 2;
    if (std::fseek(file, start, SEEK_SET) != 0 ||
        std::fread(bytes.data() + static_cast<size_t>(inside) * 2, 2, 1, file) != 1)
      return false;
  }
  for (int32_t k = 0; k < count; ++k)
    out[k] = static_cast<int16_t>(get_be16(bytes.data() + static_cast<size_t>(k) * 2));
  return true;
}

// Result of fill_pass for a file that cannot be read (after its message).
constexpr int16_t PASS_UNREADABLE = -1;

// One pass over the grid rows of the area. Answers 1, 0 after a cancel, or
// PASS_UNREADABLE.
int16_t fill_pass(const fill_state& s, const pass_span& span, int32_t r0, int32_t r1) {
  const int32_t c0 = static_cast<int32_t>(std::floor(snap(span.a * ETOPO5_PER_DEGREE)));
  const int32_t c1 = static_cast<int32_t>(std::ceil(snap(span.b * ETOPO5_PER_DEGREE)));
  const int32_t m = c1 - c0 + 1;
  std::vector<int16_t> buffer(static_cast<size_t>(m) * 2);

  const double j_low = (span.a + span.offset - s.west) / s.dx;
  const double j_high = (span.b + span.offset - s.west) / s.dx;
  const int32_t j0 = static_cast<int32_t>(std::max(0.0, std::ceil(j_low - ON_SAMPLE)));
  const int32_t j1 = static_cast<int32_t>(std::min(s.cols - 1.0, std::floor(j_high + ON_SAMPLE)));

  for (int32_t r = r0; r <= r1; ++r) {
    int16_t* south_row = buffer.data() + static_cast<size_t>((r - r0) % 2) * m;
    const int16_t* north_row = buffer.data() + static_cast<size_t>((r - r0 + 1) % 2) * m;
    if (!read_row(s.file, r, c0, m, south_row)) {
      iError("The ETOPO5 file %s cannot be read", s.path);
      return PASS_UNREADABLE;
    }
    if (r == r0) continue;
    // The band between grid rows r - 1 (north) and r.
    const double lat_south = 90.0 - static_cast<double>(r) / ETOPO5_PER_DEGREE;
    const double lat_north = 90.0 - static_cast<double>(r - 1) / ETOPO5_PER_DEGREE;
    const double i_low = std::max(0.0, std::ceil((lat_south - s.south) / s.dy - ON_SAMPLE));
    const double i_high =
        std::min(s.rows - 1.0, std::floor((lat_north - s.south) / s.dy + ON_SAMPLE));
    for (double di = i_low; di <= i_high; ++di) {
      const int32_t i = static_cast<int32_t>(di);
      const double y = s.south + i * s.dy;
      const double v = std::min(1.0, std::max(0.0, snap((90.0 - y) * ETOPO5_PER_DEGREE - (r - 1))));
      int16_t* out = s.image + static_cast<size_t>(i) * static_cast<size_t>(s.cols);
      for (int32_t j = j0; j <= j1; ++j) {
        if (out[j] == s.empty) {
          const double p = snap((s.west + j * s.dx - span.offset) * ETOPO5_PER_DEGREE);
          // Only the pass whose columns hold the point fills it.
          if (!(p >= c0 && p <= c1)) continue;
          const int32_t c = std::min(static_cast<int32_t>(std::floor(p)) - c0, m - 1);
          const double u = p - (c0 + c);
          const int32_t ce = std::min(c + 1, m - 1);
          const double z_nw = north_row[c], z_ne = north_row[ce];
          const double z_sw = south_row[c], z_se = south_row[ce];
          const double z =
              z_nw + (z_ne - z_nw) * u + (z_sw - z_nw) * v + (z_se + z_nw - z_ne - z_sw) * u * v;
          out[j] = bathy_round(z);
          if (bathy_count(s.filled, s.cols, s.rows, s.title) != 1) return 0;
        }
        if (out[j] != s.empty) {
          *s.value_min = std::min(*s.value_min, static_cast<double>(out[j]));
          *s.value_max = std::max(*s.value_max, static_cast<double>(out[j]));
        }
      }
    }
  }
  return 1;
}

}  // namespace

FILE* etopo5_open(const FILE_SPEC* spec) {
  if (!spec) return nullptr;
  if (iSetDir(&spec->dir) != 1) iError("Error changing directories.");
  return elev_open_input(spec->name);
}

int16_t etopo5_fill(import_request* rq, int64_t* filled, int16_t empty, const char* title) {
  if (!rq || !rq->image || !filled || rq->size_x < 1 || rq->size_y < 1) return 0;
  double south = rq->south, north = rq->north, west = rq->west, east = rq->east;
  const double dx = rq->spacing_x, dy = rq->spacing_y;
  if (!(dx > 0) || !(dy > 0) || !std::isfinite(west) || !std::isfinite(east) ||
      !std::isfinite(south) || !std::isfinite(north))
    return 0;
  // From here on a grid that gives nothing (more) ends the fill with 1: the
  // import keeps the samples it has, and notes those left empty.
  if (west < 0) {
    west += 360;
    east += 360;
  }

  // The file.
  char prompt[] = "Choose etopo5.dat file";
  int32_t cancelled = 0;
  FILE_SPEC* spec =
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "etopo5.dat", "dat");
  if (!spec) return 1;
  iFree(rq->first_file);
  rq->first_file = spec;
  FILE* file = etopo5_open(spec);
  if (!file) {
    // (A file that is there but no regular file has had its message.) A
    // grid that is there but cannot be opened (one the user may not read,
    // one the system cannot look at) is named as a missing one is, with the
    // system's reason.
    int reason = 0;
    const elev_unopened why = elev_why_unopened(spec->name, &reason);
    if (why == ELEV_ABSENT)
      iNote("No ETOPO5 grid %s in %s", spec->name, spec->dir.path);
    else if (why == ELEV_UNREADABLE)
      iNote("The ETOPO5 grid %s in %s cannot be opened%s", spec->name, spec->dir.path,
            file_open_reason(reason).c_str());
    return 1;
  }
  struct closer {
    FILE* f;
    ~closer() { std::fclose(f); }
  } owned{file};
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  if (length < SZ_ETOPO5_FILE) {
    iError("The ETOPO5 file %s holds %lld bytes, not the %lld of the global grid", spec->name,
           static_cast<long long>(length), static_cast<long long>(SZ_ETOPO5_FILE));
    return 1;
  }
  if (east - west > WIDEST_AREA) {
    iError("The area is too wide for the ETOPO5 grid");
    return 1;
  }

  // Grid rows from the north edge to the south edge, within the grid; at
  // least two, so that an area on one grid row has a band.
  int32_t r0 =
      static_cast<int32_t>(std::max(0.0, std::floor(snap((90 - north) * ETOPO5_PER_DEGREE))));
  int32_t r1 = static_cast<int32_t>(
      std::min(ETOPO5_ROWS - 1.0, std::ceil(snap((90 - south) * ETOPO5_PER_DEGREE))));
  if (r0 > ETOPO5_ROWS - 1 || r1 < 0 || r0 > r1) return 1;  // the area lies beyond the grid
  if (r0 == r1) {
    if (r1 < ETOPO5_ROWS - 1)
      ++r1;
    else
      --r0;
  }

  fill_state s{file,           spec->name, static_cast<int16_t*>(rq->image),
               rq->size_x,     rq->size_y, rq->south,
               west,           dx,         dy,
               empty,          filled,     &rq->min_value,
               &rq->max_value, title};
  // One pass per turn of the globe that the area reaches.
  const int64_t k_first = static_cast<int64_t>(std::floor(west / 360));
  const int64_t k_last = std::max(k_first, static_cast<int64_t>(std::ceil(east / 360)) - 1);
  for (int64_t k = k_first; k <= k_last; ++k) {
    const double offset = 360.0 * static_cast<double>(k);
    const pass_span span{std::max(west, offset) - offset, std::min(east, offset + 360) - offset,
                         offset};
    if (span.a > span.b) continue;
    const int16_t result = fill_pass(s, span, r0, r1);
    if (result == PASS_UNREADABLE) return 1;
    if (result != 1) return 0;
  }
  return 1;
}
