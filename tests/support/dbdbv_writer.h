// A DBDBV file set written for the tests: "descrip", "master", "index" and
// "data0" in one directory (and an empty "bath", the file the user chooses),
// little- or big-endian. Nothing here uses the readers.
//
// Depths come from one plane per resolution, so that a bilinear value
// between a resolution's samples is the plane's value, and an output shows
// which resolution gave it: at resolution index k (5.0, 2.0, 1.0, 0.5
// minutes) the depth at (lat, lon), lon taken within -180 to 180, is
//     depth(k, lat, lon) = 1000 (k + 1) + 60 lat + 30 lon   metres,
// stored as depth x scale (the scale 2 keeps half-metre depths whole).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dbdbvw {

constexpr double kResolutions[4] = {5.0, 2.0, 1.0, 0.5};
constexpr int16_t kMissing = 32767;

double depth(int k, double lat, double lon);
// Samples per row of a cell at resolution index k (12, 30, 60, 120).
int samples(int k);

struct Cell {
  int lat = 10, lon = 20;  // south-west corner, whole degrees (lon -180..359)
  int k = 0;               // resolution index
  // Samples (row from the south, column from the west) in place of the
  // plane's, as stored (kMissing: no depth).
  std::map<std::pair<int, int>, int16_t> stored;
};

struct Set {
  std::vector<Cell> cells;
  bool big_endian = false;
  int16_t scale = 2;
  // Descriptor records (resolution indices), in file order.
  std::vector<int> resolutions = {0, 1, 2, 3};
};

// The stored sample (i, j) of a cell: the plane's depth x scale, or the
// override.
int16_t stored_sample(const Set& set, const Cell& cell, int i, int j);

// The files' bytes, by name ("descrip", "master", "index", "data0").
std::map<std::string, std::string> set_files(const Set& set);

// Writes the set (and an empty "bath") into `dir`, made if missing;
// answers `dir`.
std::string write_set(const std::string& dir, const Set& set);

// The depth GDAL should find, given as rasters GDAL reads on its own (ESRI
// .hdr labelled float32, NODATA kNoData): "<base>_<k>.bil/.hdr" per
// resolution index listed, each holding that resolution's samples between
// the bounds (degrees, widened to whole samples; longitudes may run past
// 180 and wrap), kNoData where no cell of that resolution holds one.
constexpr double kNoData = -99999;
void write_ehdr(const std::string& base, const Set& set, double south, double north, double west,
                double east);

}  // namespace dbdbvw
