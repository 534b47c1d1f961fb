// Grey enhancement of 8-bit imagery: linear stretch, standard-deviation
// stretch and a clipped normalising stretch.  Each maps the grey level of
// every pixel through a 256-entry table into a new RASTER with a 256-level
// grey palette; the input is left unchanged.
#include <cmath>
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"

namespace {

struct enhance_names {
  const char* construct_failed;
  const char* alloc_failed;
};

const enhance_names stretch_names = {
    "Unable to construct the output raster in stretch raster.",
    "Unable to allocate the space for the output raster in stretch raster."};
const enhance_names normalize_names = {
    "Unable to construct the output raster in normalize raster.",
    "Unable to allocate the space for the output raster in normalize raster."};

// The input must be an 8-bit raster of one byte per pixel with its data.
bool input_usable(const RASTER* in) {
  if (in != nullptr && in->bits == 8 && in->cols > 0 && in->rows > 0 &&
      in->data_matrix != nullptr && in->color_type != COLOR_RGB && in->color_type != COLOR_DATA)
    return true;
  iError("Only 8-bit grey or indexed rasters can be enhanced.");
  return false;
}

// Histogram of the grey levels: the byte itself, or for an indexed raster the
// low 8 bits of the red component of the palette entry it indexes.
void level_histogram(const RASTER* in, int64_t hist[256]) {
  uint8_t level_of[256];
  for (int32_t i = 0; i < 256; ++i)
    level_of[i] = (in->color_type == COLOR_INDIRECT && in->palette != nullptr)
                      ? static_cast<uint8_t>(in->palette->entries[i].r & 0xFF)
                      : static_cast<uint8_t>(i);
  std::memset(hist, 0, 256 * sizeof(int64_t));
  const int64_t n = static_cast<int64_t>(in->cols) * in->rows;
  for (int64_t p = 0; p < n; ++p) ++hist[level_of[in->data_matrix[p]]];
}

uint8_t level_at(const RASTER* in, int64_t p) {
  const uint8_t byte = in->data_matrix[p];
  if (in->color_type == COLOR_INDIRECT && in->palette != nullptr)
    return static_cast<uint8_t>(in->palette->entries[byte].r & 0xFF);
  return byte;
}

// The ramp from lo to hi: 0 below lo, 255 from hi up, 255 (m + 1) / (hi - lo)
// at lo + m in between.  Bounds may lie outside 0..255 (the standard-
// deviation stretch); only the entries 0..255 are made.
void ramp_table(int64_t lo, int64_t hi, int32_t table[256]) {
  for (int64_t j = 0; j < 256; ++j) {
    if (j < lo)
      table[j] = 0;
    else if (j >= hi)
      table[j] = 255;
    else
      table[j] = static_cast<int32_t>(255 * (j - lo + 1) / (hi - lo));
  }
}

// A bound from floating point, truncated toward zero and kept well inside
// the 64-bit range (NaN counts as 0).
int64_t bound_of(double v) {
  if (std::isnan(v)) return 0;
  if (v > 1e12) return static_cast<int64_t>(1e12);
  if (v < -1e12) return static_cast<int64_t>(-1e12);
  return static_cast<int64_t>(v);
}

// Builds the output RASTER with the input's product header, its own data
// matrix and a 256-level grey palette, and maps every pixel through the table.
int32_t make_output(const RASTER* in, RASTER** out, const int32_t table[256],
                    const enhance_names& names) {
  if (raster_construct(nullptr, out) != 0) {
    iError("%s", names.construct_failed);
    return -1;
  }
  RASTER* r = *out;
  r->color_type = COLOR_INDIRECT;
  r->bits = in->bits;
  r->num_type = in->num_type;
  std::memcpy(r->producer, in->producer, sizeof r->producer);
  r->projection = in->projection;
  r->vert_units = in->vert_units;
  r->coord_code = in->coord_code;
  r->datum = in->datum;
  r->datum_aux = in->datum_aux;
  std::memcpy(r->accuracy, in->accuracy, sizeof r->accuracy);
  r->west = in->west;
  r->east = in->east;
  r->south = in->south;
  r->north = in->north;
  r->center_x = in->center_x;
  r->center_y = in->center_y;
  r->scale = in->scale;
  r->cols = in->cols;
  r->rows = in->rows;
  r->pixel_width = in->pixel_width;
  r->pixel_height = in->pixel_height;

  const int64_t n = static_cast<int64_t>(in->cols) * in->rows;
  r->data_matrix = static_cast<uint8_t*>(rlib_alloc(static_cast<size_t>(n)));
  if (r->data_matrix == nullptr) {
    iError("%s", names.alloc_failed);
    return -1;
  }
  if (palette_construct(nullptr, &r->palette) != 0) {
    iError("Unable to construct palette.");
    return -1;
  }
  r->palette->ncolors = MAX_COLOR;
  for (int32_t i = 0; i < MAX_COLOR; ++i) {
    const uint16_t grey = static_cast<uint16_t>(i * 257);
    r->palette->entries[i] = PAL_COLOR{grey, grey, grey};
  }
  for (int64_t p = 0; p < n; ++p) r->data_matrix[p] = static_cast<uint8_t>(table[level_at(in, p)]);
  return 0;
}

}  // namespace

int32_t stretch_raster(const RASTER* in, RASTER** out) {
  if (!input_usable(in)) return -1;
  int64_t hist[256];
  level_histogram(in, hist);
  int64_t lo = 255, hi = 0;
  for (int32_t level = 0; level < 256; ++level)
    if (hist[level] != 0) {
      if (level < lo) lo = level;
      if (level > hi) hi = level;
    }
  int32_t table[256];
  ramp_table(lo, hi, table);
  return make_output(in, out, table, stretch_names);
}

int32_t normalize_raster(const RASTER* in, RASTER** out) {
  if (!input_usable(in)) return -1;
  int64_t hist[256];
  level_histogram(in, hist);
  const int64_t n = static_cast<int64_t>(in->cols) * in->rows;
  const int64_t low_cut = static_cast<int64_t>(n * 2.0 / 100.0);
  const int64_t high_cut = static_cast<int64_t>(n * 1.0 / 100.0);
  int64_t lo = 0, hi = 255, sum = 0;
  for (int32_t level = 0; level < 256; ++level) {
    sum += hist[level];
    if (sum > low_cut) {
      lo = level;
      break;
    }
  }
  sum = 0;
  for (int32_t level = 255; level >= 0; --level) {
    sum += hist[level];
    if (sum > high_cut) {
      hi = level;
      break;
    }
  }
  int32_t table[256];
  ramp_table(lo, hi, table);
  return make_output(in, out, table, normalize_names);
}

int32_t stddev_stretch_raster(const RASTER* in, RASTER** out, double k) {
  if (!input_usable(in)) return -1;
  int64_t hist[256];
  level_histogram(in, hist);
  // Sums in exact integer arithmetic: n x sumsq - sum^2 is then never
  // negative, and a single pixel (n - 1 = 0) has a deviation of 0.
  const int64_t n = static_cast<int64_t>(in->cols) * in->rows;
  __int128 sum = 0, sumsq = 0;
  for (int32_t level = 0; level < 256; ++level) {
    sum += static_cast<__int128>(hist[level]) * level;
    sumsq += static_cast<__int128>(hist[level]) * level * level;
  }
  const double mean = static_cast<double>(sum) / static_cast<double>(n);
  double sd = 0.0;
  if (n > 1) {
    const __int128 numerator = static_cast<__int128>(n) * sumsq - sum * sum;
    const double variance =
        static_cast<double>(numerator) / (static_cast<double>(n - 1) * static_cast<double>(n));
    if (variance > 0.0) sd = std::sqrt(variance);
  }
  int32_t table[256];
  ramp_table(bound_of(mean - sd * k), bound_of(mean + sd * k), table);
  return make_output(in, out, table, stretch_names);
}
