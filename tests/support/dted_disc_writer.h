// A DTED disc written for the tests: cells written by GDAL's DTED driver
// (gdal_translate -of DTED) from rasters of posts computed by a formula, in
// the disc layout the readers expect (dmed, text/onc.dir with CRLF line
// ends, text/read.me, dted/e012/n34.dt1). Nothing here uses the readers.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace dtedw {

// The elevation (metres) the writer gives the post at (lat, lon): smooth,
// not bilinear between posts, with negative values in places.
double elevation(double lat, double lon);

// Posts of a cell: points per profile (along a meridian) and profiles
// (along a parallel), by level and the latitude of the cell's south edge.
int points_per_profile(int level);
int profiles(int level, int lat);

struct Cell {
  int lat = 34;  // south edge, degrees
  int lon = 12;  // west edge, degrees
  // Void posts (-32767) as (profile from the west, point from the south).
  std::vector<std::pair<int, int>> voids;
};

struct Disc {
  int level = 0;
  std::vector<Cell> cells;
  // Names as a CD-ROM shows them: DMED;1, TEXT/ONC.DIR;1, DTED/E012/N34.DT0;1.
  bool upper_case = false;
  // Keep the header records as GDAL writes them (NUL bytes in several
  // fields); by default NULs become blanks, as in cells made by producers.
  bool gdal_header = false;
  // The read-me text: CR LF line ends, a line of three letters, an empty
  // line, a line of 130 characters, and a last line without a line end.
  std::string readme = "DTED TEST DISC\r\nABC\r\n\r\n" + std::string(100, '=') +
                       std::string(30, '-') + "\r\nLast line without a line end";
};

// Longitude directory and latitude name of a cell in lower case ("e012",
// "n34"), and the path of its file below the disc root as written.
std::string lon_dir(int lon);
std::string lat_name(int lat);
std::string cell_path(const Disc& disc, const Cell& cell);

// The area list text: a title line, then per longitude column (west to
// east) a longitude line and its latitude lines, all ending in CR LF.
std::string onc_dir_text(const Disc& disc);

// Writes the disc into `dir` (made if missing). Answers false with the
// reason in *error (when given) when a folder can not be made, a file can
// not be written ("cannot write FILE: REASON", a cell too), or GDAL is
// missing or fails ("gdal_translate could not make CELL: " and its own
// words); the cells written are then removed, none left cut short, and
// GDAL's scratch folder (in $TMPDIR, else /tmp) with them.
bool write_disc(const std::string& dir, const Disc& disc, std::string* error);

// The disc written once for every test process of this build: a directory
// below $OSTRAND_TEST_TMP named by `tag`, the disc's description and the
// test program's build, made by the first process that asks (written aside,
// then renamed into place). Answers its path, or "" with *error.
std::string shared_disc(const std::string& tag, const Disc& disc, std::string* error);

}  // namespace dtedw
