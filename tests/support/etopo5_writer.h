// An ETOPO5 grid written for the tests: "etopo5.dat", 2160 rows of 4320
// big-endian int16 elevations (row 0 at 90 N, column 0 at 0 E, 5 minutes
// apart), written sparse: only the regions asked for hold the formula's
// values, the rest reads as 0. Beside it "etopo5.vrt" describes the same
// bytes to GDAL (a raw raster whose pixel centres are the grid's samples),
// so that GDAL reads the grid independently of the fill under test.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace etopo5w {

constexpr int kRows = 2160, kColumns = 4320;

// The elevation written at grid row r, column c: a plane that jumps where
// column 4319 meets column 0, so that a fill across 0 degrees shows which
// columns it took.
int value(int r, int c);

struct Region {
  int row_first, row_last, col_first, col_last;  // inclusive, within the grid
};

// Writes `dir`/etopo5.dat with the regions filled and `dir`/etopo5.vrt;
// with `length` >= 0 the file is cut to that many bytes. Answers the path
// of etopo5.dat.
std::string write_grid(const std::string& dir, const std::vector<Region>& regions,
                       long length = -1);

// Samples of a written grid as GDAL reads them through etopo5.vrt, by (row,
// column): windows of rows r0..r1 over the column ranges given.
struct GdalPosts {
  std::map<std::pair<int, int>, double> at;
  // False with *error when GDAL cannot read them.
  bool read(const std::string& dir, int r0, int r1, const std::vector<std::pair<int, int>>& columns,
            std::string* error);
  // GDAL's bilinear value at (lat, lon) between the four samples around it
  // (longitudes east or west, column 4320 being column 0); false when a
  // sample with a weight was not read.
  bool bilinear(double lat, double lon, double* value) const;
};

}  // namespace etopo5w
