// Loads the committed coordinate reference tables (tests/lib/data/*.csv,
// made by tests/lib/data/make_reference.py with cs2cs and GeoConvert).
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace reference {

using row = std::vector<std::string>;

// A missing file yields no rows rather than an error. Empty lines and lines starting with '#' are
// skipped, and fields are split at every comma with no quoting.
inline std::vector<row> load(const std::string& name) {
  std::ifstream in(std::string(OSTRAND_SOURCE_DIR) + "/tests/lib/data/" + name);
  std::vector<row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    row r;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ',')) r.push_back(field);
    rows.push_back(r);
  }
  return rows;
}

// std::stod skips leading blanks, ignores text after the number and throws when no number starts
// the text.
inline double num(const std::string& s) { return std::stod(s); }

// These are the WGS 84 semi-major axis in metres and its inverse flattening; DEG is radians per
// degree.
constexpr double WGS84_A = 6378137.0;
constexpr double WGS84_RF = 298.257223563;
constexpr double DEG = 0.017453292519943295;

}  // namespace reference
