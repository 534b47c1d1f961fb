#include "support/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "support/gdal_oracle.h"
#include "support/testutil.h"

namespace placement {

namespace {

// A point within this many source pixels of a pixel edge is a true tie for
// nearest sampling: either pixel is right.
constexpr double kTie = 1e-6;

// Bilinear values may differ from the reference by this many levels (the
// rounding of the output to whole levels, and of halves either way).
constexpr double kBilinearLevels = 1.0;

// Pixels the misregistration search looks at, at most.
constexpr size_t kSearchPixels = 400;

}  // namespace

bool read_rasters(const std::vector<std::string>& paths, std::vector<Raster>* out,
                  std::string* error) {
  out->clear();
  const std::string dir = testutil::make_temp_dir("gdal_dump");
  const std::string dump = dir + "/dump.bin";
  std::vector<std::string> words = {"dump", dump};
  words.insert(words.end(), paths.begin(), paths.end());
  std::string text;
  if (gdal_oracle::run(words, &text, true) != 0) {
    *error = "python3-gdal could not dump the rasters: " + text;
    return false;
  }
  const std::string bytes = testutil::read_file(dump);
  size_t at = 0;
  for (const std::string& path : paths) {
    const size_t eol = bytes.find('\n', at);
    if (eol == std::string::npos) {
      *error = "short dump of " + path;
      return false;
    }
    std::istringstream head(bytes.substr(at, eol - at));
    at = eol + 1;
    std::string key;
    head >> key;
    if (key != "raster") {
      *error = "GDAL cannot read " + path + ": " + head.str();
      return false;
    }
    Raster r;
    head >> r.width >> r.height >> r.bands;
    std::string first;
    head >> first;
    if (first != "none") {
      r.has_geotransform = true;
      r.gt[0] = std::strtod(first.c_str(), nullptr);
      for (int k = 1; k < 6; ++k) head >> r.gt[k];
    }
    if (!head || r.width < 1 || r.height < 1 || r.bands < 1) {
      *error = "unexpected dump header of " + path + ": " + head.str();
      return false;
    }
    const size_t count = static_cast<size_t>(r.width) * r.height * r.bands;
    if (bytes.size() - at < count * sizeof(double)) {
      *error = "short dump of " + path;
      return false;
    }
    r.values.resize(count);
    std::memcpy(r.values.data(), bytes.data() + at, count * sizeof(double));
    at += count * sizeof(double);
    out->push_back(std::move(r));
  }
  return true;
}

bool read_raster(const std::string& path, Raster* out, std::string* error) {
  std::vector<Raster> all;
  if (!read_rasters({path}, &all, error)) return false;
  *out = std::move(all[0]);
  return true;
}

Grid Grid::of_raster(const Raster& source) {
  Grid g;
  g.width = source.width;
  g.height = source.height;
  g.bands = source.bands;
  if (source.has_geotransform) {
    g.x0 = source.gt[0];
    g.dx = source.gt[1];
    g.y0 = source.gt[3];
    g.dy = source.gt[5];
  } else {  // GDAL's pixel and line coordinates
    g.x0 = 0;
    g.dx = 1;
    g.y0 = 0;
    g.dy = 1;
  }
  auto held = std::make_shared<Raster>(source);
  g.value = [held](int band, int col, int row) { return held->at(band, col, row); };
  return g;
}

Grid Grid::of_posts(int width, int height, int bands, double first_x, double first_y, double dx,
                    double dy, std::function<double(int band, int col, int row)> value) {
  Grid g;
  g.width = width;
  g.height = height;
  g.bands = bands;
  g.dx = dx;
  g.dy = dy;
  g.x0 = first_x - dx / 2;
  g.y0 = first_y - dy / 2;
  g.value = std::move(value);
  return g;
}

bool Grid::sample(Sampling sampling, int band, double x, double y, double* out) const {
  const double p = (x - x0) / dx, l = (y - y0) / dy;  // pixel and line
  if (!(p >= 0 && p <= width && l >= 0 && l <= height) || band < 0 || band >= bands) return false;
  if (sampling == Sampling::Nearest) {
    const int col = std::min(static_cast<int>(p), width - 1);
    const int row = std::min(static_cast<int>(l), height - 1);
    *out = value(band, col, row);
    return true;
  }
  // Between the centres around the point, the outermost centres repeated.
  auto axis = [](double at, int n, int* i0, int* i1, double* f) {
    const double c = at - 0.5;
    const double lo = std::floor(c);
    *f = c - lo;
    *i0 = std::clamp(static_cast<int>(lo), 0, n - 1);
    *i1 = std::clamp(static_cast<int>(lo) + 1, 0, n - 1);
  };
  int c0, c1, r0, r1;
  double fx, fy;
  axis(p, width, &c0, &c1, &fx);
  axis(l, height, &r0, &r1, &fy);
  const double top = value(band, c0, r0) * (1 - fx) + value(band, c1, r0) * fx;
  const double bottom = value(band, c0, r1) * (1 - fx) + value(band, c1, r1) * fx;
  *out = top * (1 - fy) + bottom * fy;
  return true;
}

Check check_of(const Grid& source, Sampling sampling) {
  Check how;
  how.sampling = sampling;
  how.pixel_x = source.dx;
  how.pixel_y = source.dy;
  how.expected = [source, sampling](int band, double x, double y, double* value) {
    return source.sample(sampling, band, x, y, value);
  };
  return how;
}

Report check(const Raster& output, const Grid& source, Sampling sampling) {
  return check(output, check_of(source, sampling));
}

namespace {

// One compared output pixel: its centre and its samples.
struct Seen {
  int col, row;
  double x, y;
};

// The largest difference over the bands between the output pixel and the
// source at (x, y); negative when the source has no data there.
double difference(const Raster& out, const Check& how, const Seen& s, double x, double y) {
  double worst = 0;
  for (int b = 0; b < out.bands; ++b) {
    double want;
    if (!how.expected(b, x, y, &want)) return -1;
    worst = std::max(worst, std::fabs(out.at(b, s.col, s.row) - want));
  }
  return worst;
}

// How badly the source shifted by (sx, sy) source pixels explains the
// pixels `seen`: nearest, the number that differ; bilinear, the sum of
// their differences beyond the rounding to whole levels.  No data counts
// as the worst.
double misfit(const Raster& out, const Check& how, const std::vector<Seen>& seen, double sx,
              double sy) {
  double total = 0;
  for (const Seen& s : seen) {
    const double d = difference(out, how, s, s.x + sx * how.pixel_x, s.y + sy * how.pixel_y);
    if (how.sampling == Sampling::Nearest)
      total += d != 0 ? 1 : 0;
    else
      total += d < 0 ? 255 : std::max(0.0, d - 0.5 - 1e-6);
  }
  return total;
}

// The shift about (cx, cy), over +-reach in steps, that fits best: the
// centre of the shifts whose misfit is the smallest.  Answers that misfit.
double best_shift(const Raster& out, const Check& how, const std::vector<Seen>& seen, double cx,
                  double cy, double reach, double step, double* bx, double* by) {
  const int n = static_cast<int>(std::lround(reach / step));
  double least = INFINITY, sum_x = 0, sum_y = 0;
  long ties = 0;
  for (int j = -n; j <= n; ++j)
    for (int i = -n; i <= n; ++i) {
      const double sx = cx + i * step, sy = cy + j * step;
      const double m = misfit(out, how, seen, sx, sy);
      if (m < least) {
        least = m;
        sum_x = sum_y = 0;
        ties = 0;
      }
      if (m == least) {
        sum_x += sx;
        sum_y += sy;
        ++ties;
      }
    }
  *bx = sum_x / ties;
  *by = sum_y / ties;
  return least;
}

std::string values_at(const Raster& out, int col, int row) {
  std::string text = "(";
  for (int b = 0; b < out.bands; ++b) {
    char v[32];
    std::snprintf(v, sizeof v, "%s%g", b ? ", " : "", out.at(b, col, row));
    text += v;
  }
  return text + ")";
}

std::string expected_at(const Check& how, int bands, double x, double y) {
  std::string text = "(";
  for (int b = 0; b < bands; ++b) {
    double want = 0;
    how.expected(b, x, y, &want);
    char v[32];
    std::snprintf(v, sizeof v, "%s%g", b ? ", " : "", want);
    text += v;
  }
  return text + ")";
}

}  // namespace

Report check(const Raster& output, const Check& how) {
  Report r;
  if (!how.expected) {
    r.error = "no expected values given";
    return r;
  }
  if (!how.position && !output.has_geotransform) {
    r.error = "the output has no geotransform and no position function was given";
    return r;
  }
  const double* gt = output.gt;
  auto centre = [&](int col, int row, double* x, double* y) {
    if (how.position) {
      how.position(col, row, x, y);
      return;
    }
    *x = gt[0] + (col + 0.5) * gt[1] + (row + 0.5) * gt[2];
    *y = gt[3] + (col + 0.5) * gt[4] + (row + 0.5) * gt[5];
  };
  std::vector<Seen> seen;
  for (int row = 0; row < output.height; ++row)
    for (int col = 0; col < output.width; ++col) {
      bool zero = true;
      for (int b = 0; b < output.bands && zero; ++b) zero = output.at(b, col, row) == 0;
      if (zero) {
        ++r.black;
        if (how.skip_black) continue;
      }
      Seen s{col, row, 0, 0};
      centre(col, row, &s.x, &s.y);
      const double d = difference(output, how, s, s.x, s.y);
      if (d < 0) {
        ++r.outside;
        continue;
      }
      ++r.compared;
      seen.push_back(s);
      bool right = how.sampling == Sampling::Nearest ? d == 0 : d <= kBilinearLevels + 1e-9;
      // Nearest: a point on an edge may take the pixel on either side.
      for (int j = -1; j <= 1 && !right && how.sampling == Sampling::Nearest; ++j)
        for (int i = -1; i <= 1 && !right; ++i)
          right = difference(output, how, s, s.x + i * kTie * how.pixel_x,
                             s.y + j * kTie * how.pixel_y) == 0;
      if (right) continue;
      ++r.wrong;
      r.largest = std::max(r.largest, d);
      if (r.first.empty()) {
        char text[160];
        std::snprintf(text, sizeof text, "pixel (%d, %d) at (%.10g, %.10g) holds ", col, row, s.x,
                      s.y);
        r.first = text + values_at(output, col, row) + ", the source " +
                  expected_at(how, output.bands, s.x, s.y);
      }
    }
  if (seen.empty()) return r;
  // Misregistration: a coarse search over +-4 source pixels, then a fine one
  // about its best, on pixels spread evenly over the output.
  std::vector<Seen> sample;
  const size_t stride = std::max<size_t>(1, seen.size() / kSearchPixels);
  for (size_t k = 0; k < seen.size(); k += stride) sample.push_back(seen[k]);
  // Nearest output fits over a range of shifts (at zoom 1, up to a whole
  // pixel): when no shift fits better than none, it is reported as none.
  double cx, cy;
  const double coarse = best_shift(output, how, sample, 0, 0, 4, 0.25, &cx, &cy);
  const double fine =
      best_shift(output, how, sample, cx, cy, 0.25, 1.0 / 32, &r.shift_x, &r.shift_y);
  if (misfit(output, how, sample, 0, 0) <= std::min(coarse, fine)) r.shift_x = r.shift_y = 0;
  return r;
}

std::string Report::describe() const {
  if (!error.empty()) return "placement check failed: " + error;
  char text[320];
  std::snprintf(text, sizeof text,
                "%ld of %ld pixels differ from the source at their centres (largest by %g "
                "levels); misregistration %+.3f, %+.3f source pixels (columns, rows); %ld "
                "black, %ld outside the source",
                wrong, compared, largest, shift_x, shift_y, black, outside);
  std::string line = text;
  if (!first.empty()) line += "; first: " + first;
  return line;
}

}  // namespace placement
