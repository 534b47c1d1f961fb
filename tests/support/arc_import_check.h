// Helpers for the ARC import tests: reading the PNM files ostrandc writes,
// and a GDAL-written ADRG disc.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace arcimp {

// A PNM image (P5 grey or P6 colour) as read back from a file.
struct Pnm {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> data;  // rows top (north) first
  const uint8_t* at(int col, int row) const {
    return data.data() + (static_cast<size_t>(row) * width + col) * channels;
  }
};

// Reads a binary PNM; false when the file is not one.
bool read_pnm(const std::string& path, Pnm* out);

// Formats a coordinate for "-parm" with all the digits a double needs.
std::string num(double value);

// A one-rectangle zone-1 ADRG disc written by GDAL's ADRG writer from an RGB
// image of `cols` x `rows` pixels (values 1 to 255 from a formula, but 0 in
// every band in the north-west black_nw x black_nw pixels) at the 1:250 000
// grid (ARV 1478656, BRV 1601536) with origin (lso, pso), and the source
// file GDAL leaves out unless `without_source`.
// Answers false (message in *error) when GDAL is missing or fails.
bool write_gdal_disc(const std::string& dir, int cols, int rows, double lso, double pso,
                     std::string* error, int black_nw = 0, bool without_source = false);

constexpr double kGdalArv = 1478656, kGdalBrv = 1601536;

}  // namespace arcimp

#include "support/adrg_disc_writer.h"

namespace arcimp {

// A data set of the disc writer named `name` over the rectangle, with one
// image in each of `zones` and one source file (an ADRI disc writes none).
adrgw::DataSet data_set(const std::string& name, double west, double south, double east,
                        double north, const std::vector<int>& zones = {1});

// How an imported image agrees with the writer's formula: exact, what the
// placement check (support/placement.h) accepts at the pixel's centre (the
// source pixel that contains it, or the bilinear value there within 1
// level); near, equal to one of the eight neighbours of that pixel or within
// the range of their values; far, neither; black (no data) where the disc
// has data.
struct Agreement {
  long exact = 0, near = 0, far = 0, black = 0;
  long total() const { return exact + near + far + black; }
};

// Compares a PNM of a geographic import with the pixels of the first
// non-polar image of `disc` whose data set holds each output pixel's
// centre; positions no data set holds are skipped.  The import's west and
// south (its last row's) edges and spacing place the grid: the north edge
// lies at south + (rows - 1) x sy, and pixel c of row t (from the top) has
// its centre at (west + (c + 0.5) x sx, north - (t + 0.5) x sy).  The
// source pixel expected is the one that contains the centre.
Agreement compare_geographic(const Pnm& img, const adrgw::Disc& disc, double west, double south,
                             double sx, double sy);

// The same against one image of the writer (a zone image or, layout index
// -1, an overview), for every pixel of the PNM.
Agreement compare_image(const Pnm& img, const adrgw::Layout& layout, bool grey, double west,
                        double south, double sx, double sy);

// The same for a polar import from image (set, index) at one output pixel
// per source pixel: output pixel (c, r), r from the top, has its centre at
// polar position (x0 + c + 0.5, y0 + r + 0.5), inside source pixel
// (x0 + c, y0 + r) rounded down.
Agreement compare_polar(const Pnm& img, const adrgw::Disc& disc, int set, int index, double x0,
                        double y0);

}  // namespace arcimp
