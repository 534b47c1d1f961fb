// Independent readers for the end-to-end tests of ostrandc: what GDAL (and,
// for the formats GDAL does not read, ImageMagick or a raw VRT) sees in the
// files the program wrote.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// One file as GDAL opened it.
struct Seen {
  bool ok = false;
  std::string error;   // GDAL's message when !ok
  std::string driver;  // short name, e.g. "GTiff"
  int width = 0, height = 0;
  bool has_geotransform = false;
  std::array<double, 6> geotransform{};
  // Kind of the coordinate system GDAL gives the file: "geographic",
  // "projected", "local", or "" for none.
  std::string crs;
  // Every pixel as red, green, blue bytes, rows from the top: colour tables
  // expanded, a grey band repeated in all three.
  std::string rgb;
};

// Opens every file in one python3-gdal run; the map is keyed by path.
std::map<std::string, Seen> read_all(const std::vector<std::string>& paths);

// Writes, next to a VANU raster file, a raw GDAL VRT that reads its pixels
// (8-bit indexed with the file's palette block, or 24-bit RGB; rows stored
// from the south) with the geotransform of its header (west, north, pixel
// sizes).  Answers the VRT's path, or "" with *error set when the header is
// not one of those two kinds or the file size disagrees with it.
std::string vanu_vrt(const std::string& path, int* cols, int* rows, std::string* error);

// ImageMagick's width and height of a file ("identify"); false when it
// cannot read it.
bool identify_size(const std::string& path, int* width, int* height);

}  // namespace e2e
