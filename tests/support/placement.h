// Placement check of an import: does every output pixel hold what the
// source holds at that pixel's centre?
//
// The rule every import follows: a raster's (west, north) is the outer
// north-west corner of its grid, output pixel (col, row) (row 0 at the top)
// has its centre at (west + (col + 0.5) x pixel width, north - (row + 0.5) x
// pixel height), and the import samples the source there in GDAL's
// pixel-centre model: a source pixel's value sits at its centre; nearest
// takes the source pixel that contains the point, bilinear interpolates
// between the four source centres around it.
//
// Typical use, an image product that GDAL reads (an ADRG disc):
//
//   placement::Raster src, out;
//   ASSERT_TRUE(placement::read_raster(disc + "/ABCDEF01.GEN", &src, &error)) << error;
//   ... run ostrandc with "-outt 5" (GeoTIFF) into out.tif ...
//   ASSERT_TRUE(placement::read_raster(dir + "/out.tif", &out, &error)) << error;
//   placement::Report r = placement::check(out, placement::Grid::of_raster(src),
//                                          placement::Sampling::Bilinear);
//   EXPECT_TRUE(r.ok()) << r.describe();
//
// Other sources:
//   - a product GDAL cannot read, or one written by a test-side writer whose
//     pixels come from a formula: build a Grid with a value function of
//     (band, col, row) and the source's geotransform;
//   - an elevation product whose samples sit at posts: Grid::of_posts places
//     the grid so that each post is a pixel centre (first post minus half a
//     spacing is the outer corner), which is where GDAL puts them too;
//   - anything else: fill a Check with an Expected function giving the
//     expected value at a position (geographic degrees or UTM metres, in the
//     output's coordinates), and the source pixel size used for ties, the
//     misregistration search and the report;
//   - an output without a georeference (a polar zone): give Check::position,
//     the source-coordinate position of each output pixel's centre.
//
// The report measures the misregistration: the shift, in source pixels,
// that best explains the output (0, 0 for a correct import; +0.5 in x means
// the output shows the source half a pixel east of where it should).  A
// bilinear output gives it to 1/32 pixel; a nearest one only within about
// half a pixel, since every shift across a pixel's width explains it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace placement {

// A raster as GDAL reads it: size, geotransform and every sample.
struct Raster {
  int width = 0, height = 0, bands = 0;
  bool has_geotransform = false;
  double gt[6] = {0, 0, 0, 0, 0, 0};  // GDAL's: x0, dx, 0, y0, 0, dy
  std::vector<double> values;         // band after band, rows from the top
  double at(int band, int col, int row) const {
    return values[(static_cast<size_t>(band) * height + row) * width + col];
  }
};

// Reads `path` through GDAL (tests/support/gdal_oracle.py dump).
// False with the reason in *error when GDAL is missing or cannot read it.
bool read_raster(const std::string& path, Raster* out, std::string* error);

// Several at once (one interpreter start): out[i] is paths[i].
bool read_rasters(const std::vector<std::string>& paths, std::vector<Raster>* out,
                  std::string* error);

enum class Sampling { Nearest, Bilinear };

// A source grid in GDAL's pixel-centre model: pixel (col, row) covers x0 +
// col x dx .. x0 + (col + 1) x dx and y0 + row x dy .. y0 + (row + 1) x dy
// (dy < 0 when row 0 is the northern row); its value sits at its centre.
struct Grid {
  int width = 0, height = 0, bands = 0;
  double x0 = 0, y0 = 0, dx = 1, dy = -1;
  std::function<double(int band, int col, int row)> value;

  // A GDAL-read raster (copied into the grid).
  static Grid of_raster(const Raster& source);
  // Posts: sample (col, row) at (first_x + col x dx, first_y + row x dy).
  static Grid of_posts(int width, int height, int bands, double first_x, double first_y, double dx,
                       double dy, std::function<double(int band, int col, int row)> value);

  // The value of `band` at (x, y): nearest, the pixel that contains the
  // point; bilinear, between the four centres around it, the outermost
  // centres repeated beyond them (GDAL's bilinear resampling at the edge).
  // False when the point lies outside the grid.
  bool sample(Sampling sampling, int band, double x, double y, double* value) const;
};

// The expected value of output band `band` at (x, y), in the coordinates
// the output's pixel centres are given in; false where the source has no
// data (the pixel is not compared).
using Expected = std::function<bool(int band, double x, double y, double* value)>;

// The centre of output pixel (col, row), row 0 at the top, in the
// coordinates of Expected.
using Position = std::function<void(int col, int row, double* x, double* y)>;

struct Check {
  Sampling sampling = Sampling::Nearest;
  Expected expected;
  // A source pixel's size in the coordinates of Expected (signed: dy < 0
  // when source rows run south).  Nearest accepts either pixel within
  // 1e-6 pixel of a point on an edge (a true tie); the misregistration is
  // measured in these units.
  double pixel_x = 1, pixel_y = -1;
  // When empty: the centre from the output's geotransform.
  Position position;
  // Pixels that are 0 in every band are counted and not compared (the
  // parts of a polar output outside the request stay black).
  bool skip_black = false;
};

struct Report {
  long compared = 0;   // output pixels compared with the source
  long wrong = 0;      // of them, not what the source holds at the centre
  long black = 0;      // 0 in every band (compared unless skip_black)
  long outside = 0;    // centre where the source has no data (not compared)
  double largest = 0;  // largest difference, in levels, of a wrong pixel
  // Misregistration: the shift, in source pixels along the source's columns
  // and rows, at which the source best explains the output.
  double shift_x = 0, shift_y = 0;
  std::string first;  // the first wrong pixel, described
  std::string error;  // the check could not run

  bool ok() const { return error.empty() && compared > 0 && wrong == 0; }
  // One line: counts, largest difference, misregistration, first wrong pixel.
  std::string describe() const;
};

// Checks every pixel of `output` against `how`.  The output must have a
// geotransform unless `how.position` is given.  Nearest: each band equals
// the expected value (either of two pixels at a true tie).  Bilinear: each
// band lies within 1 level of it.
Report check(const Raster& output, const Check& how);

// The usual case: an output in the coordinates of a source grid.
Report check(const Raster& output, const Grid& source, Sampling sampling);

// The Check of a source grid (for setting position or skip_black).
Check check_of(const Grid& source, Sampling sampling);

}  // namespace placement
