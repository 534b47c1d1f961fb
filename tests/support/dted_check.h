// The oracle of the DTED tests: DTED cells and elevation outputs as GDAL
// (python3-gdal) reads them, and the placement check "every output pixel
// holds what GDAL reads from the source at that pixel's centre".
//
// GDAL puts post i of a cell at the centre of its pixel i; a value between
// posts is the bilinear interpolation of the four surrounding pixel
// centres, computed here independently of the import.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dtedcheck {

// One cell as GDAL reads it.
struct Cell {
  std::string path;
  int width = 0, height = 0;
  std::array<double, 6> gt{};  // GDAL geotransform (pixel corners)
  double nodata = -32767;
  std::vector<int16_t> posts;  // row 0 at the north
  int16_t at(int col, int row) const { return posts[static_cast<size_t>(row) * width + col]; }
};

// The cells of a source together.
struct Source {
  std::vector<Cell> cells;
  // GDAL's pixel-centre bilinear value at (lat, lon). False when no cell
  // holds the point between its posts, or a post that takes part is nodata.
  bool bilinear(double lat, double lon, double* value) const;

 private:
  enum class Found { outside, value, missing };
  static Found at_cell(const Cell& c, double lat, double lon, double* value);
};

// Reads the cells with python3-gdal; false with *error when it fails.
bool read_source(const std::vector<std::string>& paths, Source* source, std::string* error);

// A raster output as GDAL reads it (band 1).
struct Grid {
  bool ok = false;
  std::string error;
  std::string driver;
  int width = 0, height = 0;
  bool has_gt = false;
  std::array<double, 6> gt{};
  bool has_nodata = false;
  double nodata = 0;
  std::vector<double> values;  // row 0 at the north
  double at(int col, int row) const { return values[static_cast<size_t>(row) * width + col]; }
  // Centre of pixel (col, row) by the geotransform.
  double lon(int col) const { return gt[0] + (col + 0.5) * gt[1]; }
  double lat(int row) const { return gt[3] + (row + 0.5) * gt[5]; }
};

Grid read_grid(const std::string& path);

// The placement check over every pixel: where the source has a value, the
// pixel must hold it within `tolerance`; where it has none, `null_value`.
struct Placement {
  long pixels = 0;      // compared
  long nulls = 0;       // of them null where the source has no value
  long mismatches = 0;  // pixels that fail
  double worst = 0;     // largest difference where both have a value
  std::string first;    // the first failing pixel, described
};
Placement check_placement(const Grid& out, const Source& source, double tolerance,
                          double null_value);

}  // namespace dtedcheck
