// ADRG products written by an independent producer: GDAL's ADRG driver
// (gdal_translate -of ADRG) writes TRANSH01.THF, <NAME>.GEN and <NAME>.IMG
// from a 3-band Byte georeferenced TIFF made here with python3-gdal. Also
// gdalinfo's and gdallocationinfo's report of the same files, as the oracle.
#pragma once
#include <string>

namespace gdal_adrg_fixture {

// The source image: cols x rows pixels, 3 Byte bands, WGS 84 geographic,
// upper-left corner (west, north) in degrees, square pixels of `pixel`
// degrees. Band b (1-based) holds source_value(b, x, y) at column x, row y
// (row 0 at the north edge).
struct Source {
  int cols = 300;
  int rows = 200;
  double west = 10.0;
  double north = 45.5;
  double pixel = 0.001;
};

int source_value(int band, int x, int y);

// Writes the source TIFF into `dir` and translates it into an ADRG product
// named `name` (8 characters, e.g. "ABCDEF01") in the same directory.
// Answers "" on success, else what failed with the tools' output.
std::string make_product(const std::string& dir, const Source& src,
                         const std::string& name = "ABCDEF01");

// What gdalinfo reports of a GEN file.
struct Report {
  std::string nam;                    // ADRG_NAM
  long sca = 0;                       // ADRG_SCA
  long zna = 0;                       // ADRG_ZNA
  double origin_x = 0, origin_y = 0;  // "Origin = (x,y)"
  double pixel_x = 0, pixel_y = 0;    // "Pixel Size = (x,y)"
  int size_x = 0, size_y = 0;         // "Size is x, y"
  int block_x = 0, block_y = 0;       // "Block=XxY" of band 1
};

// Runs gdalinfo on `path`; "" on success, else the failure with its output.
std::string gdalinfo_report(const std::string& path, Report* out);

// gdallocationinfo's value of `band` at pixel (x, y) of `path`; -1 when it
// cannot be read.
int gdal_pixel(const std::string& path, int band, int x, int y);

}  // namespace gdal_adrg_fixture
