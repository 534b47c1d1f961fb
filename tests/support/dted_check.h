// The DTED side of the placement check (support/placement.h): the cells of
// a source as GDAL reads them, GDAL's value between their posts, and the
// check of an elevation output against them, nulls included.
//
// GDAL puts post i of a cell at the centre of its pixel i; a value between
// posts is the bilinear interpolation of the four surrounding pixel
// centres, computed here independently of the import.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/placement.h"

namespace dtedcheck {

// One cell as GDAL reads it.
struct Cell {
  std::string path;
  int width = 0, height = 0;
  double gt[6] = {0, 0, 0, 0, 0, 0};  // GDAL geotransform (pixel corners)
  std::vector<int16_t> posts;         // row 0 at the north
  int16_t at(int col, int row) const { return posts[static_cast<size_t>(row) * width + col]; }
};

// The value GDAL's DTED driver reads for a void post.
constexpr int16_t VOID_POST = -32767;

// The cells of a source together.
struct Source {
  std::vector<Cell> cells;
  // GDAL's pixel-centre bilinear value at (lat, lon); a longitude beyond
  // the 180-degree meridian is taken on the other side. False when no cell
  // holds the point between its posts, or a void post takes part.
  bool bilinear(double lat, double lon, double* value) const;

 private:
  enum class Found { outside, value, missing };
  static Found at_cell(const Cell& c, double lat, double lon, double* value);
};

// Reads the cells through GDAL; false with *error when it fails.
bool read_source(const std::vector<std::string>& paths, Source* source, std::string* error);

// Every pixel of a geographic elevation output against the source at its
// centre: within 1 metre of GDAL's bilinear value where the source has one,
// `null_value` where it has none (a void post or no cell takes part).
placement::Report check(const placement::Raster& output, const Source& source, double null_value);

// Pixels of band 1 that do not hold `null_value`.
long values_in(const placement::Raster& output, double null_value);

// Every vertex (x, y, z) of every geometry of a vector file as OGR reads
// it; false with *error when OGR cannot open it.
bool read_vertices(const std::string& path, std::vector<std::array<double, 3>>* vertices,
                   std::string* error);

}  // namespace dtedcheck
