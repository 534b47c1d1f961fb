// DBDB5 cells: their names, the header and sample records, and the
// bilinear resampling of one cell into an output grid (layout in
// elevation/dbdb5.h).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/iface.h"
#include "elevation/dbdb5.h"
#include "elevation/input_file.h"
#include "elevation/landfill.h"

namespace {

// Positions closer than this (in samples or output pixels) to a whole
// index are taken as on it, so that a sample on a cell's edge line stays
// inside the cell whatever the rounding of the arithmetic before.
constexpr double ON_SAMPLE = 1e-6;

double snap(double v) {
  const double r = std::round(v);
  return std::fabs(v - r) <= ON_SAMPLE ? r : v;
}

// More cells than a globe holds several times over: no area asks for them.
constexpr int64_t MAX_CELLS = 4 * 72 * 36;

int64_t cell_count64(double south, double north, double west, double east) {
  if (!std::isfinite(south) || !std::isfinite(north) || !std::isfinite(west) ||
      !std::isfinite(east) || south > north || west > east)
    return 0;
  // Origins of coordinates far beyond the globe do not fit 32 bits.
  if (std::fabs(south) > 1e6 || std::fabs(north) > 1e6 || std::fabs(west) > 1e6 ||
      std::fabs(east) > 1e6)
    return MAX_CELLS + 1;
  const int64_t across = (int64_t{dbdb5_cell_origin(east)} - dbdb5_cell_origin(west)) / 5 + 1;
  const int64_t up = (int64_t{dbdb5_cell_origin(north)} - dbdb5_cell_origin(south)) / 5 + 1;
  return across * up;
}

// The leading integer of a blank-separated word; false when it has none or
// it does not fit 32 bits.
bool word_number(const char* word, int32_t* value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word, &end, 10);
  if (end == word || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// One sample field of 8 characters as an elevation (the negated depth,
// truncated towards zero); DBDB5_MISSING when it holds no usable number.
int16_t field_sample(const char* field) {
  char text[SZ_DBDB5_FIELD + 1];
  std::memcpy(text, field, SZ_DBDB5_FIELD);
  text[SZ_DBDB5_FIELD] = '\0';
  char* end = nullptr;
  const double depth = std::strtod(text, &end);
  if (end == text || depth == DBDB5_FILE_MISSING || !std::isfinite(depth) ||
      !(std::fabs(depth) < 32768.0))
    return DBDB5_MISSING;
  return static_cast<int16_t>(std::trunc(-depth));
}

// A position for a message: its whole part, or -1 when that does not fit.
long message_index(double v) { return std::fabs(v) < 2e9 ? static_cast<long>(v) : -1L; }

}  // namespace

int32_t dbdb5_cell_origin(double x) {
  if (x > 0) return static_cast<int32_t>(5 * std::ceil(x / 5) - 5);
  return static_cast<int32_t>(-5 * std::ceil(std::fabs(x) / 5));
}

int32_t dbdb5_cell_count(double south, double north, double west, double east) {
  return static_cast<int32_t>(std::min(cell_count64(south, north, west, east), MAX_CELLS + 1));
}

int16_t dbdb5_cell_names(double south, double north, double west, double east, const char* suffix,
                         char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  out[0] = '\0';
  const int64_t count = cell_count64(south, north, west, east);
  if (count == 0) return 1;
  if (count > MAX_CELLS) return 0;
  if (!suffix) suffix = "";
  size_t used = 0;
  for (long lat = dbdb5_cell_origin(south); lat <= dbdb5_cell_origin(north); lat += 5) {
    for (long lon = dbdb5_cell_origin(west); lon <= dbdb5_cell_origin(east); lon += 5) {
      const long band = lon < -180 ? lon + 360 : (lon >= 180 ? lon - 360 : lon);
      const int n = std::snprintf(out + used, capacity - used, "%c%03ld%s%c%02ld.db5%s ",
                                  band >= 0 ? 'e' : 'w', std::labs(band), "/", lat >= 0 ? 'n' : 's',
                                  std::labs(lat), suffix);
      if (n < 0 || static_cast<size_t>(n) >= capacity - used) {
        out[0] = '\0';
        return 0;
      }
      used += static_cast<size_t>(n);
    }
  }
  return 1;
}

FILE* dbdb5_open_cell(const DIRECTORY* root, const char* entry) {
  if (!root || !entry || std::strlen(entry) < 6) return nullptr;
  if (iSetDir(root) != 1) iError("Error changing directories.");
  char band[5];
  std::memcpy(band, entry, 4);
  band[4] = '\0';
  DIRECTORY dir;
  // iStrToDir only converts the text in the windowed program: change too.
  if (iStrToDir(band, &dir) != 1 || iSetDir(&dir) != 1)
    iError("Error changing directories. %s", band);
  return elev_open_input(entry + 5);
}

int16_t dbdb5_read_header(FILE* cell, dbdb5_header* header, int32_t* rows_held, char* reason,
                          size_t capacity) {
  auto refuse = [reason, capacity](const char* why) -> int16_t {
    if (reason && capacity) std::snprintf(reason, capacity, "%s", why);
    return 0;
  };
  char record[SZ_DBDB5_RECORD + 1];
  if (!cell || std::fseek(cell, 0, SEEK_SET) != 0 ||
      std::fread(record, 1, SZ_DBDB5_RECORD, cell) != SZ_DBDB5_RECORD)
    return refuse("the file is shorter than its header record");
  record[SZ_DBDB5_RECORD] = '\0';
  // Seven blank-separated numbers; a NUL ends the record's text.
  int32_t numbers[DBDB5_HEADER_NUMBERS];
  int32_t found = 0;
  const char* p = record;
  while (found < DBDB5_HEADER_NUMBERS) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    if (!word_number(p, &numbers[found]))
      return refuse("the header holds a word that is not a whole number");
    ++found;
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  if (found < DBDB5_HEADER_NUMBERS) return refuse("the header holds fewer than seven numbers");
  dbdb5_header h{};
  h.south = numbers[0];
  h.west = numbers[1];
  h.north = numbers[2];
  h.east = numbers[3];
  h.spacing = numbers[4];
  h.columns = numbers[5];
  h.rows = numbers[6];
  if (h.spacing <= 0) return refuse("the sample spacing is not positive");
  if (h.columns < 2 || h.rows < 2) return refuse("the cell holds fewer than two columns or rows");
  if (static_cast<int64_t>(h.columns) * h.rows > DBDB5_MAX_SAMPLES)
    return refuse("the header's sample counts are impossible");
  if (h.west >= 180) h.west -= 360;
  if (h.east > 180) h.east -= 360;

  // The samples the file holds: whole rows only.
  if (std::fseek(cell, 0, SEEK_END) != 0) return refuse("the file cannot be measured");
  const long length = std::ftell(cell);
  if (length < 0) return refuse("the file cannot be measured");
  const int64_t fields = (static_cast<int64_t>(length) - static_cast<int64_t>(SZ_DBDB5_RECORD)) /
                         static_cast<int64_t>(SZ_DBDB5_FIELD);
  *header = h;
  *rows_held = static_cast<int32_t>(std::min<int64_t>(h.rows, fields / h.columns));
  return 1;
}

int16_t dbdb5_read_cell(FILE* cell, int32_t columns, int32_t rows, int16_t* samples) {
  if (!cell || columns < 1 || rows < 0 || !samples ||
      static_cast<int64_t>(columns) * rows > DBDB5_MAX_SAMPLES)
    return 0;
  if (std::fseek(cell, static_cast<long>(SZ_DBDB5_RECORD), SEEK_SET) != 0) return 0;
  // A row at a time: the fields of one row, then its samples.
  std::vector<char> text(static_cast<size_t>(columns) * SZ_DBDB5_FIELD);
  for (int32_t r = 0; r < rows; ++r) {
    if (std::fread(text.data(), 1, text.size(), cell) != text.size()) return 0;
    int16_t* row = samples + static_cast<size_t>(r) * static_cast<size_t>(columns);
    for (int32_t c = 0; c < columns; ++c) row[c] = field_sample(text.data() + c * SZ_DBDB5_FIELD);
  }
  return 1;
}

void dbdb5_fill_empty(int16_t* samples, int32_t n) {
  if (samples && n > 0) std::fill(samples, samples + n, BATHY_EMPTY_SAVED);
}

double inter_short(double x, double y, const int16_t* s, int32_t* ix, int32_t* iy, double coef[4],
                   int32_t columns, int32_t rows, int32_t mode) {
  const double none = std::nan("");
  if (mode == 0) {
    const double nx = std::trunc(x + 0.5), ny = std::trunc(y + 0.5);
    if (!(nx >= 0 && ny >= 0 && nx < columns && ny < rows)) {
      iError("inter_short x1,y1 %ld %ld\n", message_index(nx), message_index(ny));
      return none;
    }
    *ix = static_cast<int32_t>(nx);
    *iy = static_cast<int32_t>(ny);
    const int16_t v = s[static_cast<size_t>(*iy) * columns + *ix];
    return v == DBDB5_MISSING ? none : v;
  }
  if (!(x >= 0 && y >= 0 && x <= columns - 1 && y <= rows - 1) || columns < 2 || rows < 2) {
    iError("inter_short x1,y1 %ld %ld\n", message_index(x), message_index(y));
    return none;
  }
  // The square below and west of the point; on the last column or row the
  // one before it, at fraction 1.
  const int32_t px = std::min(static_cast<int32_t>(x), columns - 2);
  const int32_t py = std::min(static_cast<int32_t>(y), rows - 2);
  const double fx = x - px, fy = y - py;
  if (px == *ix && py == *iy) return coef[0] + coef[1] * fx + coef[2] * fy + coef[3] * fx * fy;
  const size_t at = static_cast<size_t>(py) * columns + px;
  const int16_t z00 = s[at], z10 = s[at + 1], z01 = s[at + columns], z11 = s[at + columns + 1];
  const double a = z10 - z00, b = z01 - z00, c = z00 + z11 - z01 - z10;
  if (z00 == DBDB5_MISSING || z10 == DBDB5_MISSING || z01 == DBDB5_MISSING ||
      z11 == DBDB5_MISSING) {
    // A missing sample may not take part; one whose weight is 0 does not.
    if ((z00 == DBDB5_MISSING && fx < 1 && fy < 1) || (z10 == DBDB5_MISSING && fx > 0 && fy < 1) ||
        (z01 == DBDB5_MISSING && fx < 1 && fy > 0) || (z11 == DBDB5_MISSING && fx > 0 && fy > 0))
      return none;
    return z00 + a * fx + b * fy + c * fx * fy;  // not cached: other points need the missing one
  }
  *ix = px;
  *iy = py;
  coef[0] = z00;
  coef[1] = a;
  coef[2] = b;
  coef[3] = c;
  return z00 + a * fx + b * fy + c * fx * fy;
}

int16_t dbdb5_grid_cell(FILE* cell, double window_south, double window_north, double window_west,
                        double window_east, double grid_south, double grid_west, double dy,
                        double dx, double* value_min, double* value_max, int32_t cols, int32_t rows,
                        int64_t* filled, const char* title, int16_t* image, const char* cell_name) {
  const char* name = cell_name ? cell_name : "";
  auto damaged = [name](const char* why) -> int16_t {
    iError("DBDB5 cell %s cannot be read: %s", name, why);
    return DBDB5_CELL_DAMAGED;
  };
  if (!cell || !image || !filled || !value_min || !value_max || cols < 1 || rows < 1 || !(dx > 0) ||
      !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) {
    iError("DBDB5 cell %s: no grid to fill", name);
    return 0;
  }

  // 1. Header, and the rows the file holds.
  dbdb5_header h;
  int32_t held = 0;
  char reason[64];
  if (!dbdb5_read_header(cell, &h, &held, reason, sizeof reason)) return damaged(reason);
  if (held < h.rows) {
    if (held < 2) return damaged("the file holds fewer than two rows of samples");
    iError("DBDB5 cell %s is cut short: it holds %ld of its %ld rows of samples", name,
           static_cast<long>(held), static_cast<long>(h.rows));
  }
  // Across the 180-degree meridian the window's longitudes run on past 180
  // (or below -180): the cell's edges are moved into the same frame.
  double cell_west = h.west;
  if (window_west < -180 && cell_west > 0) cell_west -= 360;
  if (window_east > 180 && cell_west < 0) cell_west += 360;
  const double cell_south = h.south;
  const double step = h.spacing / 60.0;

  // 2. The samples.
  const size_t count = static_cast<size_t>(h.columns) * static_cast<size_t>(held);
  held_block<int16_t> owned(static_cast<int16_t*>(iAllocArray(count, sizeof(int16_t))));
  int16_t* samples = owned.p;
  if (!samples) {
    iError("Insufficient Memory for dbdb5 data");
    return 0;
  }
  if (!dbdb5_read_cell(cell, h.columns, held, samples))
    return damaged("a sample record cannot be read");

  // 3. The output samples inside the window.
  const double i_first = std::max(0.0, std::ceil((window_south - grid_south) / dy - ON_SAMPLE));
  const double i_last =
      std::min(rows - 1.0, std::floor((window_north - grid_south) / dy + ON_SAMPLE));
  const double j_first = std::max(0.0, std::ceil((window_west - grid_west) / dx - ON_SAMPLE));
  const double j_last =
      std::min(cols - 1.0, std::floor((window_east - grid_west) / dx + ON_SAMPLE));
  if (!(i_first <= i_last) || !(j_first <= j_last)) return 1;  // NaN included
  const int32_t i0 = static_cast<int32_t>(i_first), i1 = static_cast<int32_t>(i_last);
  const int32_t j0 = static_cast<int32_t>(j_first), j1 = static_cast<int32_t>(j_last);

  // 4.-5. Row by row from the south, each from the west.
  int32_t cached_x = -1, cached_y = -1;
  double coef[4] = {0, 0, 0, 0};
  for (int32_t i = i0; i <= i1; ++i) {
    const double fy = snap((grid_south + i * dy - cell_south) / step);
    if (!(fy >= 0 && fy <= held - 1)) continue;
    int16_t* row = image + static_cast<size_t>(i) * static_cast<size_t>(cols);
    for (int32_t j = j0; j <= j1; ++j) {
      if (row[j] != BATHY_EMPTY) continue;
      const double fx = snap((grid_west + j * dx - cell_west) / step);
      if (!(fx >= 0 && fx <= h.columns - 1)) continue;
      const double v = inter_short(fx, fy, samples, &cached_x, &cached_y, coef, h.columns, held, 1);
      if (std::isnan(v)) continue;
      row[j] = bathy_round(v);
      *value_min = std::min(*value_min, static_cast<double>(row[j]));
      *value_max = std::max(*value_max, static_cast<double>(row[j]));
      if (bathy_count(filled, cols, rows, title) != 1) return 0;
    }
  }
  return 1;
}
