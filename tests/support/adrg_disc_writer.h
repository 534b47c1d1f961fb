// Test-side writer of ADRG and ADRI discs (product directories).
//
// Writes, from a plain description, everything a product directory holds:
//
//   transh01.thf                 transmittal header: records 1 (VDR, FDR per
//                                data set), 2 (QSR, QUV), 3 (test patch), 4
//   NAME/                        one directory per data set (optional)
//     NAME.gen                   general information: record 1 (DRF),
//                                record 2 (overview), one record per image
//     NAME.ovr                   overview image
//     PPPPPPZZ.img               zone images (ZZ = zone number)
//     NAME.qal                   quality file (NSH + NSV accuracy records)
//     PPPPPPNN.sou               ADRG source files (legend and metric
//                                support records), NN = 01, 02, ...
//     PPPPPPCC.lNN               ADRG legend images (CC = legend code)
//
// Image files: an ISO 8211 preamble padded so that the tiles start at byte
// 2048 (ADRG) or 512 (ADRI); then tiles of 128 x 128 pixels, ADRG as three
// planes (red, green, blue) of 16384 bytes, ADRI as one grey plane, stored in
// row order or in the order a tile index map (TIM) gives.  Every pixel is
// computed from the latitude and longitude of its centre (rgb_at, grey_at),
// so any imported pixel can be predicted.
//
// The writer is built on the test-side ISO 8211 writer and shares no code
// with the readers it tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace adrgw {

enum class Product { ADRG, ADRI };

struct Image {
  int zone = 1;  // ARC zone 1..18 (9 and 18 polar)
  // Optional geometry; left at 0 tiles the image covers its data set's part
  // of the zone, with the data set's north-west corner (or the zone edge) as
  // origin.  Polar images are squares about the pole.
  double west = 0, north = 0;
  int tile_rows = 0, tile_cols = 0;
  bool tim = false;                         // write a tile index map (TIF "Y")
  bool shuffle = false;                     // with a map: store the tiles in reverse order
  std::vector<std::pair<int, int>> absent;  // (row, col) tiles not stored (map 0)
  bool tim_blanks = false;                  // hostile: blanks in place of the map's leading zeros
  int nfl_override = -1;                    // hostile: SPR NFL written as this number
  bool write_file = true;                   // write the image file itself
  int black_nw = 0;                         // the north-west black_nw x black_nw pixels are 0
  std::string file;                         // file name; empty: PPPPPPZZ.IMG (ZZ the zone)
};

struct Legend {
  std::string code = "EL";  // two characters, the 7th and 8th of the file name
  int tile_rows = 1, tile_cols = 1;
  bool tim = false;
};

struct Source {
  std::vector<Legend> legends;
  // Chart polygon corners (longitude, latitude); empty: the data set's corners.
  std::vector<std::pair<double, double>> polygon;
  int insets = 0;
  std::string gma_unit_label = "UNIgma";  // label of the GMA unit in the SOR field
  int gma_unit = 2;
};

struct DataSet {
  std::string name = "ABCDEF01";                    // first six characters: the data set prefix
  double west = 0, south = 0, east = 6, north = 5;  // degrees
  std::vector<Image> images = {Image{}};
  std::vector<Source> sources = {Source{}};  // ADRG only
  bool write_gen = true;
  bool write_qal = true;
  bool write_overview = true;
  bool write_sources = true;
  int nsh = 1, nsv = 1;                // accuracy records of the quality file
  int nsh_written = -1;                // hostile: DRF NSH written as this number
  std::string qle = "NO LIMITATIONS";  // quality QSR QLE text
  int truncate_gen = -1;               // hostile: cut the GEN file to this many bytes
  bool qal_rci_empty = false;          // hostile: accuracy regions without points
};

struct Disc {
  Product product = Product::ADRG;
  bool upper_case = true;           // file and directory names in upper case (else lower)
  bool subdirs = true;              // one directory per data set
  int scale = 50000000;             // scale denominator of every zone image
  std::string volume = "ADRGTEST";  // VDR URF
  std::vector<DataSet> sets = {DataSet{}};
  bool test_patch_image = false;  // write the test patch image file
  std::string thf_qle = "THF QUALITY";
  bool omit_nof = false;          // hostile: VDR without NOF
  int fdr_written = -1;           // hostile: write only this many FDR fields
  int cps_written = 18;           // test patch (CPS) fields written
  bool test_patch_tif_y = false;  // hostile: test patch SPR with TIF "Y", NFL 0, no map
  // Zone images take their pixels from their own row and column
  // (pattern_rgb, pattern_grey), a value that changes at every pixel, in
  // place of the geographic formula (overviews keep the formula).
  bool pattern = false;
};

// Writes the disc into `dir` (created when missing).  Answers false and sets
// *error when a file cannot be written or the description is inconsistent.
bool write_disc(const std::string& dir, const Disc& disc, std::string* error = nullptr);

// The sample disc of the README's main job and the end-to-end tests: two
// data sets (the second with images in zones 1 and 2) at 1:50,000,000, where
// a zone-1 pixel is 360/7680 degrees wide.
Disc sample_disc(Product product);

// An ADRG polar cap: one data set north of 80 degrees, one zone-9 image, at
// 1:20,000,000.
Disc polar_cap_disc();

// Writes source file `number` (from 1) of data set `set` of the disc, as
// write_disc does, into `dir` (used to add a source file to a product that
// another tool wrote).
bool write_source_file(const std::string& dir, const Disc& disc, int set, int number,
                       std::string* error = nullptr);

// ---- expected values ----

struct Rgb {
  uint8_t r, g, b;
};

// Colour (ADRG) and grey (ADRI) of a pixel whose centre lies at (lat, lon),
// in degrees.  Never 0 in any band, so absent tiles (black) stand out.
Rgb rgb_at(double lat, double lon);
uint8_t grey_at(double lat, double lon);

// Colour and grey of pixel (row, col) of a zone image of a disc written with
// `pattern`.  Never 0 in any band.
Rgb pattern_rgb(int row, int col);
uint8_t pattern_grey(int row, int col);

// Pixels per 360 degrees of a zone at a scale: ARV along a parallel (polar
// zones: the meridian count) and BRV along a meridian, both raised to a
// multiple of 512.
int32_t zone_arv(int zone, int scale);
int32_t zone_brv(int scale);

// Geometry of one image as the writer lays it out.
struct Layout {
  int zone = 0;
  int32_t arv = 0, brv = 0;
  double origin_lon = 0, origin_lat = 0;  // upper-left corner of the first pixel
  int tile_rows = 0, tile_cols = 0;
  std::string file;  // file name as written
};

// Layout of image `index` of data set `set` of the disc (index -1: the
// data set's overview).
Layout image_layout(const Disc& disc, int set, int index);

// Latitude and longitude of the centre of pixel (row, col) of an image.
std::pair<double, double> pixel_center(const Layout& layout, double row, double col);

// Signed degrees-minutes-seconds texts as the header files hold them:
// "+DDDMMSS.SS" (longitude) and "+DDMMSS.SS" (latitude).
std::string dms_lon(double degrees);
std::string dms_lat(double degrees);

}  // namespace adrgw
