#include "support/dted_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "support/testutil.h"

namespace dtedcheck {

namespace {

// Writes, per file, a line "file <width> <height> <gt x6> <nodata or none>
// <driver>" and appends the band as float64 little-endian to the data file.
const char* const kReadScript = R"PY(
import sys, struct
from osgeo import gdal
gdal.UseExceptions()
out = open(sys.argv[1], 'wb')
for path in sys.argv[2:]:
    try:
        ds = gdal.Open(path)
    except Exception as e:
        print('error', str(e).replace('\n', ' '))
        continue
    b = ds.GetRasterBand(1)
    gt = ds.GetGeoTransform(can_return_null=True)
    nd = b.GetNoDataValue()
    print('file', ds.RasterXSize, ds.RasterYSize,
          *(repr(v) for v in (gt if gt else (0, 0, 0, 0, 0, 0))),
          1 if gt else 0, repr(nd) if nd is not None else 'none', ds.GetDriver().ShortName)
    out.write(b.ReadRaster(buf_type=gdal.GDT_Float64))
out.close()
)PY";

struct Read {
  bool ok = false;
  std::string error, driver;
  int width = 0, height = 0;
  std::array<double, 6> gt{};
  bool has_gt = false, has_nodata = false;
  double nodata = 0;
  std::vector<double> values;
};

std::vector<Read> read_with_gdal(const std::vector<std::string>& paths, std::string* error) {
  std::vector<Read> result;
  const std::string dir = testutil::make_temp_dir("dtedcheck");
  const std::string script = dir + "/read.py", data = dir + "/data.bin";
  testutil::write_file(script, kReadScript);
  std::string cmd = "/usr/bin/python3 " + testutil::shell_quote(script) + " " + testutil::shell_quote(data);
  for (const std::string& p : paths) cmd += " " + testutil::shell_quote(p);
  std::string out;
  if (testutil::run_command(cmd + " 2>/dev/null", &out) != 0) {
    *error = "python3-gdal did not run: " + out;
    return result;
  }
  const std::string bytes = testutil::read_file(data);
  size_t at = 0;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    Read r;
    if (key == "error") {
      std::getline(words, r.error);
      result.push_back(r);
      continue;
    }
    if (key != "file") continue;
    int has_gt = 0;
    std::string nodata;
    words >> r.width >> r.height;
    for (double& v : r.gt) words >> v;
    words >> has_gt >> nodata >> r.driver;
    r.has_gt = has_gt != 0;
    r.has_nodata = nodata != "none";
    if (r.has_nodata) r.nodata = std::stod(nodata);
    const size_t n = static_cast<size_t>(r.width) * r.height;
    if (at + 8 * n > bytes.size()) {
      *error = "short data from python3-gdal";
      return {};
    }
    r.values.resize(n);
    std::memcpy(r.values.data(), bytes.data() + at, 8 * n);
    at += 8 * n;
    r.ok = true;
    result.push_back(std::move(r));
  }
  testutil::run_command("rm -rf " + testutil::shell_quote(dir), nullptr);
  return result;
}

}  // namespace

bool read_source(const std::vector<std::string>& paths, Source* source, std::string* error) {
  std::vector<Read> reads = read_with_gdal(paths, error);
  if (reads.size() != paths.size()) {
    if (error->empty()) *error = "GDAL read " + std::to_string(reads.size()) + " of the cells";
    return false;
  }
  source->cells.clear();
  for (size_t k = 0; k < reads.size(); ++k) {
    if (!reads[k].ok || !reads[k].has_gt) {
      *error = paths[k] + ": " + reads[k].error;
      return false;
    }
    Cell c;
    c.path = paths[k];
    c.width = reads[k].width;
    c.height = reads[k].height;
    c.gt = reads[k].gt;
    if (reads[k].has_nodata) c.nodata = reads[k].nodata;
    for (double v : reads[k].values) c.posts.push_back(static_cast<int16_t>(v));
    source->cells.push_back(std::move(c));
  }
  return true;
}

bool Source::bilinear(double lat, double lon, double* value) const {
  // A longitude beyond the 180-degree meridian is the cell's on the other side.
  for (double shift : {0.0, -360.0, 360.0})
    for (const Cell& c : cells) {
      const Found found = at_cell(c, lat, lon + shift, value);
      if (found != Found::outside) return found == Found::value;
    }
  return false;
}

Source::Found Source::at_cell(const Cell& c, double lat, double lon, double* value) {
  {
    // Pixel-centre coordinates: post i at gt0 + (i + 0.5) x gt1.
    double u = (lon - c.gt[0]) / c.gt[1] - 0.5;
    double v = (lat - c.gt[3]) / c.gt[5] - 0.5;
    const double tol = 1e-6;
    if (u < -tol || v < -tol || u > c.width - 1 + tol || v > c.height - 1 + tol) return Found::outside;
    u = std::fmin(std::fmax(u, 0.0), c.width - 1.0);
    v = std::fmin(std::fmax(v, 0.0), c.height - 1.0);
    if (std::fabs(u - std::round(u)) < tol) u = std::round(u);
    if (std::fabs(v - std::round(v)) < tol) v = std::round(v);
    const int i = std::min(static_cast<int>(std::floor(u)), c.width - 2);
    const int j = std::min(static_cast<int>(std::floor(v)), c.height - 2);
    const double fx = u - i, fy = v - j;
    const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const int16_t z[4] = {c.at(i, j), c.at(i + 1, j), c.at(i, j + 1), c.at(i + 1, j + 1)};
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
      if (w[k] == 0) continue;
      if (z[k] == c.nodata) return Found::missing;
      sum += w[k] * z[k];
    }
    *value = sum;
    return Found::value;
  }
}

Grid read_grid(const std::string& path) {
  Grid g;
  std::vector<Read> reads = read_with_gdal({path}, &g.error);
  if (reads.size() != 1 || !reads[0].ok) {
    if (reads.size() == 1) g.error = reads[0].error;
    return g;
  }
  Read& r = reads[0];
  g.ok = true;
  g.driver = r.driver;
  g.width = r.width;
  g.height = r.height;
  g.has_gt = r.has_gt;
  g.gt = r.gt;
  g.has_nodata = r.has_nodata;
  g.nodata = r.nodata;
  g.values = std::move(r.values);
  return g;
}

Placement check_placement(const Grid& out, const Source& source, double tolerance,
                          double null_value) {
  Placement p;
  for (int row = 0; row < out.height; ++row)
    for (int col = 0; col < out.width; ++col) {
      ++p.pixels;
      const double got = out.at(col, row);
      double want;
      char text[200];
      if (!source.bilinear(out.lat(row), out.lon(col), &want)) {
        if (got == null_value) {
          ++p.nulls;
          continue;
        }
        std::snprintf(text, sizeof text, "pixel (%d, %d) at %.6f N %.6f E holds %g where the source has no value",
                      col, row, out.lat(row), out.lon(col), got);
      } else {
        const double diff = std::fabs(got - want);
        if (got != null_value && diff > p.worst) p.worst = diff;
        if (got != null_value && diff <= tolerance) continue;
        std::snprintf(text, sizeof text, "pixel (%d, %d) at %.6f N %.6f E holds %g, GDAL reads %.3f",
                      col, row, out.lat(row), out.lon(col), got, want);
      }
      if (p.mismatches++ == 0) p.first = text;
    }
  return p;
}

}  // namespace dtedcheck
