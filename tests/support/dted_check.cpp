/*
 * Reads DTED cells through the placement readers into a Source of int16 posts with their
 * geotransforms, interpolates between posts at pixel centres, and checks an elevation output
 * against that value or the null. read_source must fill the Source before check or
 * Source::bilinear is used. check hands placement::check a callback that calls Source::bilinear at
 * each output pixel centre. values_in counts the non-null pixels of an output, and read_vertices
 * parses the vertex lines the gdal_oracle helper prints for a vector file.
 */
#include "support/dted_check.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "support/gdal_oracle.h"

namespace dtedcheck {

bool read_source(const std::vector<std::string>& paths, Source* source, std::string* error) {
  std::vector<placement::Raster> rasters;
  if (!placement::read_rasters(paths, &rasters, error)) return false;
  // cells is cleared only after every raster was read, so a failed read leaves an earlier Source
  // as it was; a later band or geotransform refusal leaves it partly filled.
  source->cells.clear();
  for (size_t k = 0; k < rasters.size(); ++k) {
    const placement::Raster& r = rasters[k];
    // The first path without a geotransform or with more than one band ends the read.
    if (!r.has_geotransform || r.bands != 1) {
      *error = paths[k] + " is not a cell GDAL reads";
      return false;
    }
    Cell c;
    c.path = paths[k];
    c.width = r.width;
    c.height = r.height;
    std::copy(r.gt, r.gt + 6, c.gt);
    // Truncating to int16 brings the void value -32767, read as a double, back exactly.
    for (double v : r.values) c.posts.push_back(static_cast<int16_t>(v));
    source->cells.push_back(std::move(c));
  }
  return true;
}

bool Source::bilinear(double lat, double lon, double* value) const {
  // The shifts try the longitude as given, then 360 degrees west, then east, so 181 is found in a
  // cell at -179. The first cell that holds the point decides: a void post there answers false
  // without trying other cells or shifts.
  for (double shift : {0.0, -360.0, 360.0})
    for (const Cell& c : cells) {
      const Found found = at_cell(c, lat, lon + shift, value);
      if (found != Found::outside) return found == Found::value;
    }
  return false;
}

Source::Found Source::at_cell(const Cell& c, double lat, double lon, double* value) {
  // Pixel-centre coordinates: post i at gt0 + (i + 0.5) x gt1.
  double u = (lon - c.gt[0]) / c.gt[1] - 0.5;
  // gt[5] is negative for north-up cells, so v grows southwards; with gt3 = 35 and gt5 = -1/120,
  // lat 34.99 gives v = 1.2 - 0.5 = 0.7.
  double v = (lat - c.gt[3]) / c.gt[5] - 0.5;
  const double tol = 1e-6;
  // Points up to tol beyond the outermost post centres still count as inside and are clamped next;
  // anything further is left to another cell.
  if (u < -tol || v < -tol || u > c.width - 1 + tol || v > c.height - 1 + tol)
    return Found::outside;
  u = std::clamp(u, 0.0, c.width - 1.0);
  v = std::clamp(v, 0.0, c.height - 1.0);
  // Snapping a near-whole coordinate makes the neighbouring post's weight exactly zero, so a void
  // one step away does not make an on-post point missing.
  if (std::fabs(u - std::round(u)) < tol) u = std::round(u);
  if (std::fabs(v - std::round(v)) < tol) v = std::round(v);
  // Capping at width-2 keeps i+1 inside the cell; at the last post, u = width-1 gives i = width-2
  // and fx = 1.
  const int i = std::min(static_cast<int>(std::floor(u)), c.width - 2);
  const int j = std::min(static_cast<int>(std::floor(v)), c.height - 2);
  const double fx = u - i, fy = v - j;
  const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  const int16_t z[4] = {c.at(i, j), c.at(i + 1, j), c.at(i, j + 1), c.at(i + 1, j + 1)};
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    // Zero-weight posts are skipped before the void test, so only contributing posts can make the
    // value missing.
    if (w[k] == 0) continue;
    if (z[k] == VOID_POST) return Found::missing;
    sum += w[k] * z[k];
  }
  *value = sum;
  return Found::value;
}

placement::Report check(const placement::Raster& output, const Source& source, double null_value) {
  placement::Check how;
  how.sampling = placement::Sampling::Bilinear;
  // The pixel size comes from the first cell; with no cells, placement's own defaults stay.
  if (!source.cells.empty()) {
    how.pixel_x = source.cells[0].gt[1];
    how.pixel_y = source.cells[0].gt[5];
  }
  // Where the source has no value the output must hold the null: expected
  // as a value, so that such pixels are compared too.
  how.expected = [&source, null_value](int, double x, double y, double* value) {
    // x is the longitude and y the latitude, hence the swapped order; returning true always means
    // no pixel is left out of the comparison.
    if (!source.bilinear(y, x, value)) *value = null_value;
    return true;
  };
  return placement::check(output, how);
}

long values_in(const placement::Raster& output, double null_value) {
  long n = 0;
  for (int row = 0; row < output.height; ++row)
    for (int col = 0; col < output.width; ++col) n += output.at(0, col, row) != null_value;
  return n;
}

bool read_vertices(const std::string& path, std::vector<std::array<double, 3>>* vertices,
                   std::string* error) {
  std::string out;
  const int status = gdal_oracle::run({"vertices", path}, &out);
  // The reply must begin with "ok"; that first line is then skipped, and each later line that
  // parses as three numbers becomes a vertex.
  if (status != 0 || out.rfind("ok", 0) != 0) {
    *error = "OGR cannot read " + path + ": " + out;
    return false;
  }
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  vertices->clear();
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::array<double, 3> p{};
    if (words >> p[0] >> p[1] >> p[2]) vertices->push_back(p);
  }
  return true;
}

}  // namespace dtedcheck
