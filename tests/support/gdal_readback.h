// Reads a file back through GDAL (python3-gdal), an independent reader of
// the formats the writers produce: size, bands, sample type, geotransform,
// nodata, coordinate system name, colour table and every pixel.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace gdal_readback {

struct Raster {
  bool ok = false;
  std::string error;   // GDAL's message when !ok
  std::string driver;  // short name, e.g. "AAIGrid"
  int width = 0, height = 0, bands = 0;
  std::string type;  // sample type of band 1, e.g. "Int16"
  bool has_geotransform = false;
  std::array<double, 6> geotransform{};
  bool has_nodata = false;
  double nodata = 0;
  std::string crs;  // name of the coordinate system, or ""
  bool crs_geographic = false;
  // Colour table of band 1 as r, g, b triples (empty when there is none).
  std::vector<std::array<int, 3>> colours;
  // pixels[band][row * width + col], row 0 at the top (north).
  std::vector<std::vector<double>> pixels;

  double at(int band, int col, int row) const { return pixels[band][size_t(row) * width + col]; }
};

// Opens the file with GDAL and reads everything.
Raster read(const std::string& path);

// One vector feature read through OGR: the points of its geometry's
// exterior ring (x, y, z), as stored.
struct Feature {
  std::vector<std::array<double, 3>> points;
};

// All features of all layers of a vector file (e.g. DXF); `ok` false when
// OGR could not open it.
std::vector<Feature> read_features(const std::string& path, bool* ok);

}  // namespace gdal_readback
