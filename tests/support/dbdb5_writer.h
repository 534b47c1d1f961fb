// A DBDB5 tree written for the tests: a root directory with the file
// "bath" (or "bath;1"), a directory per 5-degree longitude band ("e010",
// "w005") and a text cell per 5-degree square ("n45.db5"): an 80-character
// header record of seven integers, then the depths in fields of 8
// characters, 10 to an 80-character record, the southern row first. Nothing
// here uses the readers.
//
// Depths come from one plane over the globe, so that every cell's samples
// form a plane in (row, column), neighbouring cells agree on their shared
// edge lines and a bilinear value anywhere is the plane's value: the
// elevation (negated depth, truncated towards zero) of the sample at global
// index (R, C) = (latitude x 12, longitude x 12) is
//     elevation(R, C) = -(6000 + 5 R + 3 C),
// written as a depth with ".5" added where R + C is odd (truncation drops
// it). C is taken within -2160 to 2159, so that the cells on both sides of
// the 180-degree meridian agree on the column there (the plane breaks
// across it). Samples can be overridden, e.g. with "   -10.0" (no depth).
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dbdb5w {

// The plane's elevation at global sample indices (R, C), and at a position
// in degrees (not necessarily on a sample).
double elevation(double lat, double lon);
int elevation_at(int R, int C);

struct Cell {
  int south = 45;  // degrees, a multiple of 5
  int west = 10;   // degrees, a multiple of 5 (-180 to 175)
  // Field texts (8 characters) by global sample index (R, C), in place of
  // the plane's.
  std::map<std::pair<int, int>, std::string> fields;
  // The header record in place of the one the cell's numbers give (padded
  // with blanks to 80 characters), and the file cut after this many bytes
  // (negative: not cut).
  std::string header;
  long cut = -1;
};

struct Tree {
  std::vector<Cell> cells;
  // Names as a CD-ROM shows them: "bath;1", "E010/N45.DB5;1".
  bool cdrom_names = false;
};

// The field text of a depth ("%8.1f").
std::string field(double depth);
// An 8-character field that marks a sample without a depth.
inline const char* kMissing = "   -10.0";

// Band directory ("e010", "w005") and file name ("n45.db5", "s05.db5") of
// the cell with south-west corner (south, west), in lower case.
std::string band_dir(int west);
std::string file_name(int south);

// The whole text of a cell file (header, records, cut).
std::string cell_text(const Cell& cell);

// Writes the tree into `dir` (made if missing); answers the path of the
// root directory's "bath" file.
std::string write_tree(const std::string& dir, const Tree& tree);

// The same samples as a raster GDAL reads on its own (an ESRI .hdr
// labelled file), so that GDAL, not this writer, says where each sample
// lies: "<base>.bil" holds the elevations (int16, little-endian, the
// northern row first) of every sample between the bounds (degrees, widened
// to whole samples; longitudes may run past 180 and wrap), kNoData where
// no cell holds the sample or the field holds no depth; "<base>.hdr" puts
// the upper-left sample's centre on its position, 5 minutes apart.
constexpr int kNoData = -32768;
void write_ehdr(const std::string& base, const Tree& tree, double south, double north, double west,
                double east);

}  // namespace dbdb5w
