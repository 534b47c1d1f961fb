// Test-side writer of CRP discs: the transmittal header text, one data set
// text per data set and its 8-bit palette TIFF image, pixels and colours
// from a formula. Written independently of the CRP readers.
//
// Layout (below the disc directory):
//   transh01.thf (or the name Disc::thf gives, e.g. "TRANSH01.THF;1")
//   CRP/<NAM[0:2]>/<lon band>/<lat band>/<NAM>.txt and <BAD>
// Corners and origins are written in seconds of arc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crpw {

// Pixels per 360 degrees along a parallel at 1:1,000,000 in ARC zones 1 ..
// 9 (10 .. 18 alike), and along a meridian.
int32_t zone_arv(int zone);
constexpr int32_t kBrv = 400384;

struct DataSet {
  std::string name = "AB000001";  // NAM
  std::string prt = "CRP ONC";    // series suffix "ONC"
  int zone = 1;                   // ZNA; ARV from the zone, BRV 400384
  int32_t scale = 1000000;        // SCA
  double lso = 10, pso = 20;      // image origin (north-west corner), degrees
  int width = 2048, height = 2048;
  int rows_per_strip = 200;     // strips; the last one short when it does not divide
  int palette = 0;              // colour formula
  bool sixteen_bit_map = true;  // colour map values x 257 (else 0 .. 255)
  std::string bad = "IMAGE01.TIF";
  // Lines added to the text as they stand (e.g. decoys of whole-key match).
  std::string extra_text;
  bool write_text = true;  // false: the data set's text is missing (its image is written)

  int32_t arv() const { return zone_arv(zone); }
  double east() const { return lso + width * 360.0 / arv(); }
  double south() const { return pso - height * 360.0 / kBrv; }
};

struct Disc {
  std::vector<DataSet> sets;
  std::string thf_extra;             // lines added to the transmittal header
  std::string thf = "transh01.thf";  // the transmittal header's file name
};

// Pixel value of (col, row) of an image with colour formula `palette`:
// values 0 .. 99 only, so that two palettes fit one colour table.
uint8_t pixel(const DataSet& set, int col, int row);
// Colour (0 .. 255 each) of value `v` in palette `palette`.
void colour(int palette, int v, int rgb[3]);

// Directory of a data set below the disc: "CRP/AB/e01000/n1500".
std::string data_set_dir(const DataSet& set);

// Writes the whole disc into `dir`; false with the reason in *error (when
// given): a folder that can not be made, or "cannot write FILE: REASON",
// the file that failed removed.
bool write_disc(const std::string& dir, const Disc& disc, std::string* error);
// The data set text alone (for damaging it).
std::string data_set_text(const DataSet& set, int number);
std::string thf_text(const Disc& disc);
// Writes one image TIFF; false with "cannot write FILE: REASON" in *error,
// the file removed.
bool write_image(const std::string& path, const DataSet& set, std::string* error);

}  // namespace crpw
