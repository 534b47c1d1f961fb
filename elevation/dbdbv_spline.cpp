// The point sampler of a DBDBV set by bicubic splines: natural cubic
// splines along the rows of the finest complete cell around the point,
// then along the column of their values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "elevation/dbdbv.h"
#include "lib/geodesy.h"

namespace {

// A cell's samples at one resolution, released when it goes.
struct cell_read {
  double* samples = nullptr;
  int32_t found = 0;
  ~cell_read() { dbdbv_free_cache(samples); }
};

// Reads the cell with south-west corner (lat, lon) at `minutes`; false
// after a message when the set cannot be read there.
bool read_cell(dbdbv_set* set, double lat, double lon, double minutes, cell_read* cell) {
  return dbdbv_get_cell(set, lat, &lon, minutes, &cell->samples, &cell->found) == 1;
}

bool complete(const double* samples, size_t count) {
  return std::none_of(samples, samples + count, [](double v) { return std::isnan(v); });
}

// The natural cubic spline through (0, y[0]) .. (count - 1, y[count - 1])
// at x (beyond the last knot: the last piece carried on).
double spline_at(const std::vector<double>& y, double x) {
  const int32_t count = static_cast<int32_t>(y.size());
  // The spline kernels take vectors indexed from 1.
  std::vector<double> knots(y.size() + 1), values(y.size() + 1), second(y.size() + 1);
  for (int32_t k = 1; k <= count; ++k) {
    knots[k] = k - 1;
    values[k] = y[k - 1];
  }
  spline_derivs(knots.data(), values.data(), count, 1e30, 1e30, second.data());
  double v = 0;
  splint(knots.data(), values.data(), second.data(), count, x, &v);
  return v;
}

}  // namespace

int16_t dbdbv_spline_depth(dbdbv_set* set, double lat, double lon, double* depth) {
  if (!set || !depth || !std::isfinite(lat) || !std::isfinite(lon) || lat < -90 || lat >= 90)
    return 0;
  // The set's resolutions, finest first.
  std::vector<double> minutes;
  for (int32_t d = 0; d < set->resolutions; ++d) minutes.push_back(set->keys[d] / 10000.0);
  std::sort(minutes.begin(), minutes.end());

  const double phi = std::floor(lat), lambda = std::floor(lon);
  for (double r : minutes) {
    cell_read cell;
    if (!read_cell(set, phi, lambda, r, &cell)) return 0;
    const int32_t n = static_cast<int32_t>(std::trunc(60 / r + 0.1));
    const size_t nn = static_cast<size_t>(n) * n;
    if (!cell.found || !complete(cell.samples, nn)) continue;

    // The cell's grid, extended north and east by its neighbours' first
    // row and column where the set holds them whole at this resolution
    // (beyond 90 N there is no row).
    cell_read east, north, north_east;
    if (!read_cell(set, phi, lambda + 1, r, &east)) return 0;
    if (phi + 1 < 90 && !read_cell(set, phi + 1, lambda, r, &north)) return 0;
    std::vector<double> east_column, north_row;
    if (east.found)
      for (int32_t i = 0; i < n; ++i)
        east_column.push_back(east.samples[static_cast<size_t>(i) * n]);
    if (north.found) north_row.assign(north.samples, north.samples + n);
    const bool has_east = east.found && complete(east_column.data(), east_column.size());
    const bool has_north = north.found && complete(north_row.data(), north_row.size());
    if (has_east && has_north) {
      if (!read_cell(set, phi + 1, lambda + 1, r, &north_east)) return 0;
      if (north_east.found && !std::isnan(north_east.samples[0]))
        north_row.push_back(north_east.samples[0]);
    }
    const int32_t rows = n + (has_north ? 1 : 0);
    auto row_of = [&](int32_t i) {
      if (i == n) return north_row;
      std::vector<double> row(cell.samples + static_cast<size_t>(i) * n,
                              cell.samples + static_cast<size_t>(i + 1) * n);
      if (has_east) row.push_back(east_column[static_cast<size_t>(i)]);
      return row;
    };

    const double s = r / 60;
    const double x = (lon - lambda) / s, y = (lat - phi) / s;
    double v;
    const double xi = std::round(x), yi = std::round(y);
    if (std::fabs(x - xi) < 1e-9 && std::fabs(y - yi) < 1e-9 && static_cast<int32_t>(yi) < rows &&
        static_cast<size_t>(xi) < row_of(static_cast<int32_t>(yi)).size()) {
      // On a sample: the sample itself.
      v = row_of(static_cast<int32_t>(yi))[static_cast<size_t>(xi)];
    } else {
      std::vector<double> column;
      for (int32_t i = 0; i < rows; ++i) column.push_back(spline_at(row_of(i), x));
      v = spline_at(column, y);
    }
    // Land higher than 5 m is no depth: it answers -10, the land mark.
    *depth = v < -5 ? -10 : v;
    return 1;
  }
  return 0;
}
