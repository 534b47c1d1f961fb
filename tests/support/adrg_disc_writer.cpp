// Test-side writer of ADRG and ADRI discs; see adrg_disc_writer.h.
#include "adrg_disc_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iso8211_writer.h"
#include "testutil.h"

namespace adrgw {

using iso8211w::Ddr;
using iso8211w::FieldDesc;
using iso8211w::fixed;
using iso8211w::num;
using iso8211w::Record;
using iso8211w::var;

namespace {

// Tile edge in pixels: tiles are 128 x 128, and it is the PNC/PNL value written to every SPR
// field.
constexpr int kTile = 128;
constexpr double kPi = 3.14159265358979323846;

// Pixels per 360 degrees at 1:1,000,000 along a parallel, by (zone - 1) % 9;
// the last entry (the polar zones) is also the meridian count.
const int32_t kZonePixels[9] = {369664, 302592, 245760, 199168, 163328,
                                137216, 110080, 82432,  400384};

// Rounds to the nearest integer, then raises it to the next multiple of 512. Example: 369664 at
// 1:20,000,000 is 18483.2, which gives 18483; 18483 % 512 = 51, so 461 is added to reach 18944.
int32_t raise_to_512(double pixels) {
  auto v = static_cast<int32_t>(std::llround(pixels));
  if (v % 512 != 0) v += 512 - v % 512;
  return v;
}

// Zones 9 (north) and 18 (south) are the polar caps, which use the pole-centred grid instead of
// latitude/longitude rows.
bool polar(int zone) { return zone == 9 || zone == 18; }

// Latitude interval of a non-polar zone.
void zone_lats(int zone, double* lo, double* hi) {
  // Northern zones take [kEdges[z-1], kEdges[z]]. Southern zones 10..17 mirror them, so zone 10 is
  // -32..0 and zone 17 is -80..-76. Zone 9 and any other value fall to the cap branches below.
  static const double kEdges[9] = {0, 32, 48, 56, 64, 68, 72, 76, 80};
  if (zone >= 1 && zone <= 8) {
    *lo = kEdges[zone - 1];
    *hi = kEdges[zone];
  } else if (zone >= 10 && zone <= 17) {
    *lo = -kEdges[zone - 9];
    *hi = -kEdges[zone - 10];
  } else if (zone == 9) {
    *lo = 80;
    *hi = 90;
  } else {
    *lo = -90;
    *hi = -80;
  }
}

// The cast to unsigned char keeps toupper/tolower defined for bytes above 127. Every character
// follows disc.upper_case.
std::string cased(const Disc& disc, std::string name) {
  for (char& c : name)
    c = static_cast<char>(disc.upper_case ? std::toupper(static_cast<unsigned char>(c))
                                          : std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The value a DMS text reads back as (what a reader sees of an origin).
double dms_value(const std::string& text) {
  // Skips the sign character and reads the rest as one number DDDMMSS.ss. Example: "+313000.00"
  // gives 313000, so d = 31, m = 30, s = 0, and the result is 31.5.
  double v = std::atof(text.c_str() + 1);
  double d = std::floor(v / 10000);
  v -= d * 10000;
  double m = std::floor(v / 100);
  double s = v - m * 100;
  double deg = d + m / 60 + s / 3600;
  return text[0] == '-' ? -deg : deg;
}

// Rounds once to hundredths of a second, so a carry moves into minutes and degrees instead of
// printing 60. Example: 31.5 gives 11340000 hundredths, so d = 31, rest = 180000, m = 30, and the
// text is "+313000.00". deg_digits pads the degrees: 3 for longitude (11 characters), 2 for
// latitude (10 characters).
std::string dms(double degrees, int deg_digits) {
  char sign = degrees < 0 ? '-' : '+';
  double a = std::fabs(degrees);
  long hundredths = std::lround(a * 360000.0);  // of a second
  long d = hundredths / 360000;
  long rest = hundredths % 360000;
  long m = rest / 6000;
  long s100 = rest % 6000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c%0*ld%02ld%02ld.%02ld", sign, deg_digits, d, m, s100 / 100,
                s100 % 100);
  return buf;
}

// Inverse polar transform about the pole: pole-relative grid (X, Y) to
// latitude and longitude; north: X = r sin(lon), Y = r cos(lon); south:
// X = r sin(lon), Y = -r cos(lon) (rows grow away from the 180 meridian).
std::pair<double, double> polar_geo(bool north, double k, double X, double Y) {
  // The distance from the pole in pixels, divided by k (pixels per degree), is the colatitude. The
  // pole itself is given longitude 0.
  double r = std::hypot(X, Y);
  double lat = north ? 90 - r / k : r / k - 90;
  double lon = (X == 0 && Y == 0) ? 0 : std::atan2(X, north ? Y : -Y) * 180 / kPi;
  return {lat, lon};
}

// Plan of one image file: its layout, which grid tiles are stored and in what order, and the
// overrides written into its SPR and TIM fields.
struct Planned {
  Layout layout;
  bool tim = false;
  // 0 marks a tile left out of the file. Any other value is the tile's 1-based position in
  // `stored`.
  std::vector<int32_t> tsi;                 // tile number per (row, col), row order
  std::vector<std::pair<int, int>> stored;  // tiles in file order
  bool tim_blanks = false;
  // Value written as NFL in SPR; it may differ from the real row count.
  int nfl_written = 0;
  // False leaves the image file unwritten while its GEN record is still produced.
  bool write = true;
  int black_nw = 0;  // the north-west black_nw x black_nw pixels are 0
};

// The working scale is disc.scale times scale_factor. The overview passes 4.0, so it has a quarter
// of the pixels per degree. Origins are passed through their DMS text and read back, so the layout
// holds exactly what a reader parses from GEN.
Layout layout_of(const Disc& disc, const DataSet& ds, const Image& img, double scale_factor,
                 const std::string& file) {
  Layout l;
  l.zone = img.zone;
  l.file = file;
  const double scale = disc.scale * scale_factor;
  if (polar(img.zone)) {
    // Polar caps use the meridian count both ways, and the grid is square and centred on the pole.
    l.arv = l.brv = zone_brv(static_cast<int>(scale));
    const bool north = img.zone == 9;
    const double k = l.brv / 360.0;
    // Degrees from the pole to the far edge of the data set. A southern set with north = -80
    // reaches 10.
    const double reach = north ? 90 - ds.south : 90 + ds.north;  // degrees from the pole
    int tiles = img.tile_rows > 0 ? img.tile_rows
                                  : std::max(1, static_cast<int>(std::ceil(2 * reach * k / kTile)));
    l.tile_rows = l.tile_cols = tiles;
    // With 9 tiles, half = 576, so the corner lies 576 pixels left of and above the pole.
    double half = tiles * kTile / 2.0;
    // Upper-left corner: pole-relative (-half, -half); rows grow with Y.
    auto geo = polar_geo(north, k, -half, -half);
    l.origin_lat = dms_value(dms_lat(geo.first));
    l.origin_lon = dms_value(dms_lon(geo.second));
    return l;
  }
  l.arv = zone_arv(img.zone, static_cast<int>(scale));
  l.brv = zone_brv(static_cast<int>(scale));
  double lo, hi;
  zone_lats(img.zone, &lo, &hi);
  // The data set is clipped to the zone's latitude band, so each zone image covers only its own
  // part of the set.
  double north = std::min(ds.north, hi), south = std::max(ds.south, lo);
  double west = ds.west, east = ds.east;
  if (img.tile_rows > 0) {
    // An image with explicit tile counts uses its own north-west corner, not the data set's.
    north = img.north;
    west = img.west;
    l.tile_rows = img.tile_rows;
    l.tile_cols = img.tile_cols;
  } else {
    // The 1e-9 keeps a float error from adding a tile when the extent is an exact multiple.
    // Example at 1:1,000,000 (brv 400384), 28..32 degrees: 4*400384/360/128 ≈ 34.8, which gives 35
    // rows.
    l.tile_rows =
        std::max(1, static_cast<int>(std::ceil((north - south) * l.brv / 360.0 / kTile - 1e-9)));
    l.tile_cols =
        std::max(1, static_cast<int>(std::ceil((east - west) * l.arv / 360.0 / kTile - 1e-9)));
  }
  l.origin_lat = dms_value(dms_lat(north));
  l.origin_lon = dms_value(dms_lon(west));
  return l;
}

// Visits tiles row by row. Absent tiles are honoured only with a TIM; without one, every tile is
// stored. Example, 2x2 with (0,1) absent: stored is (0,0),(1,0),(1,1) and tsi is 1,0,2,3. With
// shuffle the order reverses, giving tsi 3,0,2,1.
Planned plan(const Layout& layout, const Image& img) {
  Planned p;
  p.layout = layout;
  p.tim = img.tim;
  p.tim_blanks = img.tim_blanks;
  p.write = img.write_file;
  p.black_nw = img.black_nw;
  p.nfl_written = img.nfl_override >= 0 ? img.nfl_override : layout.tile_rows;
  const int rows = layout.tile_rows, cols = layout.tile_cols;
  p.tsi.assign(static_cast<size_t>(rows) * cols, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      bool absent = img.tim && std::find(img.absent.begin(), img.absent.end(),
                                         std::make_pair(r, c)) != img.absent.end();
      if (!absent) p.stored.push_back({r, c});
    }
  if (img.tim && img.shuffle) std::reverse(p.stored.begin(), p.stored.end());
  for (size_t i = 0; i < p.stored.size(); ++i)
    p.tsi[static_cast<size_t>(p.stored[i].first) * cols + p.stored[i].second] =
        static_cast<int32_t>(i + 1);
  return p;
}

// One five-digit TSI per grid cell, in row order. With tim_blanks, leading zeros become spaces but
// the last digit stays, so 0 is written as "    0" and 12 as "   12".
std::string tim_text(const Planned& p) {
  std::string out;
  for (int32_t n : p.tsi) {
    std::string digits = num(n, 5);
    if (p.tim_blanks)
      for (size_t i = 0; i + 1 < digits.size() && digits[i] == '0'; ++i) digits[i] = ' ';
    out += digits;
  }
  return out;
}

// Subfields follow kSpr's order. The second and third hold the last column and last row index of
// the full tile grid. NFL comes from nfl_written. PVB is 8 bits. BAD is the image file name,
// padded to 12. TIF is Y exactly when a TIM field follows.
std::string spr_text(const Planned& p, const std::string& bad) {
  const Layout& l = p.layout;
  return num(0, 6) + num(l.tile_cols * kTile - 1, 6) + num(l.tile_rows * kTile - 1, 6) + num(0, 6) +
         num(p.nfl_written, 3) + num(l.tile_cols, 3) + num(kTile, 6) + num(kTile, 6) + "0" + "1" +
         "0" + "0" + "8" + fixed(bad, 12) + (p.tim ? "Y" : "N");
}

// Pixel values of one tile: three planes (ADRG) or one (ADRI).
std::string tile_bytes(const Layout& l, int tile_row, int tile_col, bool grey, int legend_index,
                       bool pattern, int black_nw) {
  // Band-sequential output: every red byte of the tile, then green, then blue; ADRI writes only
  // the first plane.
  const size_t plane = kTile * kTile;
  std::string out(grey ? plane : 3 * plane, '\0');
  for (int v = 0; v < kTile; ++v)
    for (int u = 0; u < kTile; ++u) {
      const int row = tile_row * kTile + v, col = tile_col * kTile + u;
      const size_t at = static_cast<size_t>(v) * kTile + u;
      // Pixels left at 0. Every other branch yields 1..255, so 0 appears nowhere else.
      if (row < black_nw && col < black_nw) continue;  // black in every band
      // Legend images encode the pixel row, column and legend number, each folded into 1..255.
      if (legend_index >= 0) {                         // legend images are not geographic
        out[at] = static_cast<char>(1 + row % 255);
        out[plane + at] = static_cast<char>(1 + col % 255);
        out[2 * plane + at] = static_cast<char>(1 + legend_index % 255);
        continue;
      }
      // Pattern values depend only on the pixel row and column, not on geography.
      if (pattern) {
        const Rgb c = pattern_rgb(row, col);
        out[at] = static_cast<char>(grey ? pattern_grey(row, col) : c.r);
        if (!grey) {
          out[plane + at] = static_cast<char>(c.g);
          out[2 * plane + at] = static_cast<char>(c.b);
        }
        continue;
      }
      // Geographic images are coloured by the centre of each pixel. A reader's georeferencing can
      // then be checked by recomputing rgb_at/grey_at from its own coordinates.
      auto geo = pixel_center(l, row, col);
      if (grey) {
        out[at] = static_cast<char>(grey_at(geo.first, geo.second));
      } else {
        Rgb c = rgb_at(geo.first, geo.second);
        out[at] = static_cast<char>(c.r);
        out[plane + at] = static_cast<char>(c.g);
        out[2 * plane + at] = static_cast<char>(c.b);
      }
    }
  return out;
}

// An image file: an ISO 8211 record whose PAD field pushes the pixel field
// (SCN) to byte `data_start`.
std::string image_file(const Planned& p, bool grey, int legend_index, size_t data_start,
                       bool pattern = false) {
  Ddr ddr;
  ddr.fields = {{"000", "0000;&", "GEO_DATA_FILE", "", ""},
                {"001", "1000;&", "RECORD_ID_FIELD", "RTY!RID", "(A(3),A(2))"},
                {"PAD", "1000;&", "PADDING_FIELD", "PAD", "(A)"},
                {"SCN", "2000;&", "PIXEL_FIELD", "*PIX", "(A(1))"}};
  // Tiles are concatenated in file order (`stored`), which differs from grid order when shuffled.
  std::string pixels;
  for (const auto& t : p.stored)
    pixels += tile_bytes(p.layout, t.first, t.second, grey, legend_index, pattern, p.black_nw);
  Record rec;
  rec.map.size_len = 9;
  rec.map.size_pos = 6;
  rec.zero_length = true;
  const std::string head = iso8211w::ddr_bytes(ddr);
  // Three directory entries, each of 3 tag + 9 size + 6 position digits (matching size_len and
  // size_pos), plus the field terminator.
  const size_t dir_len = 3 * (3 + 9 + 6) + 1;
  // 24 is the record leader. "IMG01" and its terminator make 6, and PAD adds its own terminator.
  const size_t fixed_part = head.size() + 24 + dir_len + 6 /* "IMG01" FT */ + 1 /* PAD FT */;
  // Example: if the fixed part is 600 bytes and data_start is 2048, PAD holds 1448 spaces. When
  // the fixed part is already longer, PAD is empty and the pixels start later.
  size_t pad = data_start > fixed_part ? data_start - fixed_part : 0;
  rec.fields = {{"001", "IMG01"}, {"PAD", std::string(pad, ' ')}, {"SCN", pixels}};
  return head + iso8211w::record_bytes(rec);
}

// Bundles the disc, the output folder and an optional error sink. Each member returns false on
// failure, after fail() or iso8211w::write_file has set *error.
struct Writer {
  const Disc& disc;
  std::string dir;
  std::string* error;
  bool adrg() const { return disc.product == Product::ADRG; }

  // `error` may be null; the false result is still returned.
  bool fail(const std::string& what) {
    if (error) *error = what;
    return false;
  }
  bool put(const std::string& path, const std::string& bytes) {
    return iso8211w::write_file(path, bytes, error);
  }
  // The data set's folder in *d, made when missing; false after the failure.
  bool set_dir(const DataSet& ds, std::string* d) {
    *d = disc.subdirs ? dir + "/" + cased(disc, ds.name) : dir;
    // Without subdirs the folder is `dir` itself, and nothing is created. With subdirs a failed
    // make_folders passes its reason to fail().
    std::string why;
    return !disc.subdirs || testutil::make_folders(*d, &why) || fail(why);
  }

  bool write_thf();
  bool write_data_set(int index);
  bool write_gen(const DataSet& ds, const std::string& d, const std::vector<Planned>& images,
                 const Planned& overview);
  bool write_qal(const DataSet& ds, const std::string& d);
  bool write_sou(const DataSet& ds, const std::string& d, int number, const Source& src);
};

const FieldDesc kId = {"001", "1000;&", "RECORD_ID_FIELD", "RTY!RID", "(A(3),A(2))"};
// Shared by the test patch, overview, image and legend records, all filled by spr_text.
const FieldDesc kSpr = {"SPR", "1600;&", "DATA_SET_PARAMETERS_FIELD",
                        "NUL!NUS!NLL!NLS!NFL!NFC!PNC!PNL!COD!ROD!POR!PCB!PVB!BAD!TIF",
                        "(4I(6),2I(3),2I(6),5I(1),A(12),A(1))"};
const FieldDesc kBdf = {"BDF", "2600;&", "BAND_ID_FIELD", "*BID!WS1!WS2", "(A(5),I(5),I(5))"};
const FieldDesc kTim = {"TIM", "2100;&", "TILE_INDEX_MAP_FIELD", "*TSI", "(I(5))"};
// A variable-width subfield that ends its field is closed by the field
// terminator alone (no unit terminator), as producers write it.
const FieldDesc kQsr = {"QSR", "1000;&", "SECURITY_AND_RELEASE_FIELD", "QSS!QOD!DAT!QLE",
                        "(A(1),A(1),A(12),A)"};
const FieldDesc kRci = {"RCI", "2600;&", "REGION_COORDINATE_INFORMATION_FIELD", "*LON!LAT",
                        "(A(11),A(10))"};

// Band names padded to five characters. Each num(0, 10) fills both five-digit WS1 and WS2 with
// zeros.
std::string bdf_text() {
  return std::string("Red  ") + num(0, 10) + "Green" + num(0, 10) + "Blue " + num(0, 10);
}

// Writes TRANSH01.THF as four records: VTH01 (volume and one FDR per data set), LCF01 (security
// and up-to-dateness), TPA01 (test patches and their SPR/BDF), and TFN01 (file names). The test
// patch image is written afterwards when asked for.
bool Writer::write_thf() {
  Ddr ddr;
  ddr.fields = {
      {"000", "0000;&", "TRANSMITTAL_HEADER_FILE", "", ""},
      kId,
      {"VDR", "1600;&", "TRANSMITTAL_HEADER_FIELD",
       disc.omit_nof ? "MSD!VOO!ADR!NOV!SQN!URF!EDN!DAT" : "MSD!VOO!ADR!NOV!SQN!NOF!URF!EDN!DAT",
       disc.omit_nof ? "(A(1),A(200),A(1),I(1),I(1),A(16),I(3),A(12))"
                     : "(A(1),A(200),A(1),I(1),I(1),I(3),A(16),I(3),A(12))"},
      {"FDR", "1600;&", "DATA_SET_DESCRIPTION_FIELD", "NAM!STR!PRT!SWO!SWA!NEO!NEA",
       "(A(8),I(1),A(4),A(11),A(10),A(11),A(10))"},
      kQsr,
      {"QUV", "1000;&", "VOLUME_UP_TO_DATENESS_FIELD", "SRC!DAT!SPA", "(A(100),A(12),A(20))"},
      {"CPS", "1600;&", "TEST_PATCH_IDENTIFIER_FIELD", "PNM!DWV!REF!PUR!PIR!PIG!PIB",
       "(A(7),I(6),R(5),R(5),I(3),I(3),I(3))"},
      {"CPT", "1600;&", "TEST_PATCH_INFORMATION_FIELD", "STR!SCR", "(I(1),A(100))"},
      kSpr,
      kBdf,
      {"VFF", "1000;&", "TRANSMITTAL_FILENAMES_FIELD", "VFF", "(A(51))"}};
  const char* prt = adrg() ? "ADRG" : "ADRI";
  Record r1;
  r1.fields.push_back({"001", "VTH01"});
  // MSD, VOO (200 characters), ADR, NOV = 1 and SQN = 1. NOF follows only when its label and
  // format are in the DDR, so data and description stay aligned.
  std::string vdr = " " + fixed("VOLUME ORIGINATOR", 200) + " " + "1" + "1";
  if (!disc.omit_nof) vdr += num(static_cast<long>(disc.sets.size()), 3);
  vdr += fixed(disc.volume, 16) + num(1, 3) + fixed("19940101", 12);
  r1.fields.push_back({"VDR", vdr});
  // With fdr_written negative every data set gets an FDR. Otherwise the counter, advanced only in
  // that case, stops after fdr_written of them.
  int fdr = 0;
  for (const DataSet& ds : disc.sets)
    if (disc.fdr_written < 0 || fdr++ < disc.fdr_written)
      r1.fields.push_back({"FDR", fixed(ds.name, 8) + "3" + fixed(prt, 4) + dms_lon(ds.west) +
                                      dms_lat(ds.south) + dms_lon(ds.east) + dms_lat(ds.north)});
  Record r2;
  r2.fields = {{"001", "LCF01"},
               {"QSR", "U" + std::string(" ") + fixed("19940101", 12) + disc.thf_qle},
               {"QUV", fixed("MILITARY SPECIFICATION", 100) + fixed("19900222", 12) +
                           fixed("MIL-A-89007", 20)}};
  Record r3;
  r3.fields.push_back({"001", "TPA01"});
  // Eighteen test patches: black, white, then grey steps.
  for (int p = 0; p < disc.cps_written; ++p) {
    // Patch 0 is 0, patch 1 is 255, and patch p ≥ 2 is 15p; for example, p = 17 gives 255.
    const int v = p == 0 ? 0 : p == 1 ? 255 : 15 * p;
    const std::string name = p == 0 ? "Black" : p == 1 ? "White" : "Grey" + num(p, 2);
    r3.fields.push_back({"CPS", fixed(name, 7) + num(0, 6) + "  1.0" + "  1.0" + num(v, 3) +
                                    num(v, 3) + num(v, 3)});
  }
  r3.fields.push_back({"CPT", "3" + fixed("TEST PATCH", 100)});
  Image tp_img;
  tp_img.tile_rows = tp_img.tile_cols = 1;
  Layout tp_layout;
  tp_layout.tile_rows = tp_layout.tile_cols = 1;
  tp_layout.arv = tp_layout.brv = 1;
  Planned tp = plan(tp_layout, tp_img);
  // The test patch SPR then claims a TIM with NFL 0.
  if (disc.test_patch_tif_y) {
    tp.tim = true;
    tp.nfl_written = 0;
  }
  // The same cased name goes into the SPR BAD subfield and onto the written file, so the two
  // match.
  const std::string tp_name = cased(disc, "TESTPA01.CPH");
  r3.fields.push_back({"SPR", spr_text(tp, tp_name)});
  r3.fields.push_back({"BDF", bdf_text()});
  Record r4;
  r4.fields = {{"001", "TFN01"}, {"VFF", fixed(cased(disc, "TRANSH01.THF"), 51)}};
  if (!put(dir + "/" + cased(disc, "TRANSH01.THF"), iso8211w::file_bytes(ddr, {r1, r2, r3, r4})))
    return false;
  if (disc.test_patch_image) {
    Layout l;
    l.tile_rows = l.tile_cols = 1;
    Planned img = plan(l, tp_img);
    // Written at the same data offset as the data set images: 2048 for ADRG, 512 for ADRI.
    if (!put(dir + "/" + tp_name, image_file(img, !adrg(), 0, adrg() ? 2048 : 512))) return false;
  }
  return true;
}

// Writes NAME.GEN: DSS01 with the DRF counts, OVV01 describing the .OVR overview, then one GIN01
// per zone image, each with its own SPR, BDF and optional TIM.
bool Writer::write_gen(const DataSet& ds, const std::string& d, const std::vector<Planned>& images,
                       const Planned& overview) {
  Ddr ddr;
  ddr.fields = {
      {"000", "0000;&", "GENERAL_INFORMATION_FILE", "", ""},
      kId,
      {"DRF", "1100;&", "DATA_SET_DESCRIPTION_FIELD", "NSH!NSV!NOZ!NOS", "(4I(2))"},
      {"DSI", "1000;&", "DATA_SET-ID_FIELD", "PRT!NAM", "(A(4),A(8))"},
      {"OVI", "1600;&", "OVERVIEW_INFORMATION_FIELD", "STR!ARV!BRV!LSO!PSO",
       "(I(1),I(8),I(8),A(11),A(10))"},
      {"GEN", "1600;&", "GENERAL_INFORMATION_FIELD",
       "STR!LOD!LAD!UNIloa!SWO!SWA!NWO!NWA!NEO!NEA!SEO!SEA!SCA!ZNA!PSP!IMR!ARV!BRV!LSO!PSO!TXT",
       "(I(1),2R(6),I(3),A(11),A(10),A(11),A(10),A(11),A(10),A(11),A(10),I(9),I(2),R(5),A(1),"
       "2I(8),A(11),A(10),A(64))"},
      kSpr,
      kBdf,
      kTim};
  const std::string prt = adrg() ? "ADRG" : "ADRI";
  // Only ADRG counts source graphics; ADRI always writes NOS 0.
  const int nos = adrg() ? static_cast<int>(ds.sources.size()) : 0;
  std::vector<Record> recs;
  Record r1;
  r1.fields = {{"001", "DSS01"},
               {"DRF", num(ds.nsh_written >= 0 ? ds.nsh_written : ds.nsh, 2) + num(ds.nsv, 2) +
                           num(static_cast<long>(images.size()), 2) + num(nos, 2)}};
  recs.push_back(r1);
  Record r2;
  const Layout& o = overview.layout;
  r2.fields = {
      {"001", "OVV01"},
      {"DSI", prt + fixed(ds.name, 8)},
      {"OVI", "3" + num(o.arv, 8) + num(o.brv, 8) + dms_lon(o.origin_lon) + dms_lat(o.origin_lat)},
      {"SPR", spr_text(overview, o.file)},
      {"BDF", bdf_text()}};
  if (overview.tim) r2.fields.push_back({"TIM", tim_text(overview)});
  recs.push_back(r2);
  for (const Planned& p : images) {
    const Layout& l = p.layout;
    Record r;
    r.fields = {
        {"001", "GIN01"},
        {"DSI", prt + fixed(ds.name, 8)},
        {"GEN", "3" + std::string("0099.9") + "0099.9" + num(16, 3) + dms_lon(ds.west) +
                    dms_lat(ds.south) + dms_lon(ds.west) + dms_lat(ds.north) + dms_lon(ds.east) +
                    dms_lat(ds.north) + dms_lon(ds.east) + dms_lat(ds.south) + num(disc.scale, 9) +
                    num(l.zone, 2) + "100.0" + "N" + num(l.arv, 8) + num(l.brv, 8) +
                    dms_lon(l.origin_lon) + dms_lat(l.origin_lat) + fixed("", 64)},
        {"SPR", spr_text(p, l.file)},
        {"BDF", bdf_text()}};
    if (p.tim) r.fields.push_back({"TIM", tim_text(p)});
    recs.push_back(r);
  }
  std::string bytes = iso8211w::file_bytes(ddr, recs);
  // Truncation applies only when the limit is shorter than the file, giving readers a cut-off GEN.
  if (ds.truncate_gen >= 0 && static_cast<size_t>(ds.truncate_gen) < bytes.size())
    bytes.resize(static_cast<size_t>(ds.truncate_gen));
  return put(d + "/" + cased(disc, ds.name + ".GEN"), bytes);
}

// Longitude then latitude for each point. dms_lon gives 11 characters and dms_lat 10, matching
// RCI's (A(11),A(10)); for example, 12 degrees east becomes "+0120000.00".
std::string polygon_text(const std::vector<std::pair<double, double>>& pts) {
  std::string out;
  for (const auto& p : pts) out += dms_lon(p.first) + dms_lat(p.second);
  return out;
}

// Counter-clockwise from the south-west: SW, NW, NE, SE.
std::vector<std::pair<double, double>> corners(const DataSet& ds) {
  return {{ds.west, ds.south}, {ds.west, ds.north}, {ds.east, ds.north}, {ds.east, ds.south}};
}

// Writes NAME.QAL: one QUA01 record, then nsh ACH01 and nsv ACV01 records. Their accuracy values
// grow with the index, so each record has different numbers. With qal_rci_empty the RCI fields are
// present but empty.
bool Writer::write_qal(const DataSet& ds, const std::string& d) {
  Ddr ddr;
  ddr.fields = {{"000", "0000;&", "QUALITY_FILE", "", ""},
                kId,
                kQsr,
                {"QUP", "1600;&", "UP_TO_DATENESS_FIELD", "EDN!DAT!REC!REV!SRC!SPA",
                 "(A(3),A(12),I(2),I(2),A(100),A(20))"},
                {"ASH", "1600;&", "HORIZONTAL_ACCURACY_FIELD", "AAH!UNIaah!APH!UNIaph",
                 "(I(5),I(3),I(5),I(3))"},
                {"ASV", "1600;&", "VERTICAL_ACCURACY_FIELD", "AAV!UNIaav!APV!UNIapv",
                 "(I(5),I(3),I(5),I(3))"},
                kRci};
  std::vector<Record> recs;
  Record r1;
  r1.fields = {{"001", "QUA01"},
               {"QSR", "U " + fixed("19940101", 12) + ds.qle},
               {"QUP", "001" + fixed("19940101", 12) + num(1, 2) + num(2, 2) +
                           fixed("SOURCE OF UPDATE", 100) + fixed("SPA", 20)}};
  recs.push_back(r1);
  for (int i = 0; i < ds.nsh; ++i) {
    Record r;
    r.fields = {{"001", "ACH01"},
                {"ASH", num(50 + i, 5) + num(1, 3) + num(25 + i, 5) + num(1, 3)},
                {"RCI", ds.qal_rci_empty ? "" : polygon_text(corners(ds))}};
    recs.push_back(r);
  }
  for (int i = 0; i < ds.nsv; ++i) {
    Record r;
    r.fields = {{"001", "ACV01"},
                {"ASV", num(30 + i, 5) + num(1, 3) + num(15 + i, 5) + num(1, 3)},
                {"RCI", ds.qal_rci_empty ? "" : polygon_text(corners(ds))}};
    recs.push_back(r);
  }
  return put(d + "/" + cased(disc, ds.name + ".QAL"), iso8211w::file_bytes(ddr, recs));
}

bool Writer::write_sou(const DataSet& ds, const std::string& d, int number, const Source& src) {
  static const char* const kInsCorners[] = {"NTL", "TTL", "NVL", "TVL", "NTR", "TTR", "NVR", "TVR",
                                            "NRL", "TRL", "NSL", "TSL", "NRR", "TRR", "NSR", "TSR"};
  std::string ins_labels = "INT!SCA!NAM";
  for (const char* c : kInsCorners) ins_labels += std::string("!") + c;
  // The label after GMA comes from the source, so the DDR carries whatever unit label the test
  // chooses.
  std::string sor_labels =
      "PRT!URF!EDN!NAM!DAT!COU!SCA!GRD!SQU!UNIsqu!PCI!UNIpci!WPC!NST!ELL!ELC!DVR!VDCdvr!SDA!"
      "VDCsda!DAG!DCD!SRN!RAT!UNIrat!RTW!UNIrtw!GMA!" +
      src.gma_unit_label + "!GCA!UNIgca!HKE!UNIhke!LON!LAT";
  Ddr ddr;
  ddr.fields = {
      {"000", "0000;&", "SOURCE_GRAPHIC_FILE", "", ""},
      kId,
      {"SGF", "1100;&", "SOURCE_GRAPHIC_FIELD", "NST!NLI!NIN", "(3I(2))"},
      {"SOR", "1600;&", "SOURCE_FIELD", sor_labels,
       "(A(10),A(20),A(7),A,A(12),A(2),I(9),A(7),I(5),I(3),I(5),I(3),I(1),I(1),A(15),A(3),"
       "A(20),A(4),A(20),A(4),A(20),A(3),A(18),R(10),I(3),R(10),I(3),R(10),I(3),R(10),I(3),"
       "I(5),I(3),A(11),A(10))"},
      kRci,
      {"PRR", "1600;&", "PROJECTION_FIELD", "PRN!PCO!PAA!PAB!PAC!PAE!XOO!YOO",
       "(A(20),A(2),A(11),A(11),A(11),A(11),A(11),A(10))"},
      kQsr,
      {"INS", "1600;&", "INSET_FIELD", ins_labels, "(A(3),I(9),A(20),8(A(11),A(10)))"},
      {"CPY", "1000;&", "COPYRIGHT_FIELD", "CPZ", "(A)"},
      {"LGI", "1600;&", "LEGEND_FIELD", "NAM!STR", "(A(10),I(1))"},
      kSpr,
      kBdf,
      kTim,
      {"NCD", "1600;&", "NATIONAL_COORDINATES_FIELD", "TSF!GSF!TTT!GTT!NSF!ESF!NTT!ETT",
       "(8R(12))"},
      {"SDC", "1600;&", "SOURCE_DIGITIZING_FIELD",
       "AX1!AX2!AX3!AX4!AX5!AX6!AX7!BX1!BX2!BX3!BX4!BX5!BX6!BX7", "(14R(12))"},
      {"MPC", "1600;&", "MAP_PROJECTION_FIELD",
       "CX1!CX2!CX3!CX4!CX5!CX6!CX7!CX8!CX9!CXA!DX1!DX2!DX3!DX4!DX5!DX6!DX7!DX8!DX9!DXA",
       "(20R(12))"}};
  // File names take the first six characters of the data set name, so write_data_set requires
  // names of 8.
  const std::string prefix = ds.name.substr(0, 6);
  char nn[16];
  // Source number as two digits; 1 gives "01" and the file PREFIX01.SOU.
  std::snprintf(nn, sizeof nn, "%02d", number % 100);
  std::vector<Record> recs;
  Record r1;
  r1.fields.push_back({"001", "SOU01"});
  r1.fields.push_back(
      {"SGF", num(1, 2) + num(static_cast<long>(src.legends.size()), 2) + num(src.insets, 2)});
  char real[32];
  // "     1.500", ten characters to fit R(10).
  std::snprintf(real, sizeof real, "%10.3f", 1.5);
  std::string sor = fixed("ADRG", 10) + fixed("URF" + std::string(nn), 20) + fixed("1", 7) +
                    var("SOURCE GRAPHIC " + std::string(nn)) + fixed("19940101", 12) +
                    fixed("US", 2) + num(disc.scale, 9) + fixed("GRD", 7) + num(1, 5) + num(1, 3) +
                    num(2, 5) + num(1, 3) + num(1, 1) + num(1, 1) + fixed("WGS 84", 15) +
                    fixed("WGE", 3) + fixed("MSL", 20) + fixed("V1", 4) + fixed("SDA", 20) +
                    fixed("V2", 4) + fixed("WORLD GEODETIC", 20) + fixed("WGE", 3) +
                    fixed("SRN", 18) + real + num(1, 3) + real + num(1, 3) + real +
                    num(src.gma_unit, 3) + real + num(3, 3) + num(4, 5) + num(1, 3) +
                    dms_lon(ds.west) + dms_lat(ds.north);
  r1.fields.push_back({"SOR", sor});
  r1.fields.push_back({"RCI", polygon_text(src.polygon.empty() ? corners(ds) : src.polygon)});
  r1.fields.push_back({"PRR", fixed("GEOGRAPHIC", 20) + fixed("GE", 2) + dms_lon(0) + dms_lon(0) +
                                  dms_lon(0) + dms_lon(0) + dms_lon(0) + dms_lat(0)});
  r1.fields.push_back({"QSR", "U " + fixed("19940101", 12) + ds.qle});
  for (int i = 0; i < src.insets; ++i) {
    // Inset i (from 0) is named "IN<i+1>" with scale 1,000,000 x (i+1). Its eight corners all
    // repeat one point, i degrees north-east of the set's south-west corner.
    std::string ins = fixed("IN" + std::to_string(i + 1), 3) + num(1000000 * (i + 1), 9) +
                      fixed("INSET " + std::to_string(i + 1), 20);
    for (int c = 0; c < 8; ++c) ins += dms_lon(ds.west + i) + dms_lat(ds.south + i);
    r1.fields.push_back({"INS", ins});
  }
  r1.fields.push_back({"CPY", "COPYRIGHT NOTICE"});
  recs.push_back(r1);
  int li = 0;
  // Each legend gets an LGD01 record and its own image file PREFIX + code + ".Lnn". nn counts from
  // 01, and the legend index goes into the pixel values.
  for (const Legend& leg : src.legends) {
    Image img;
    img.tim = leg.tim;
    Layout l;
    l.tile_rows = leg.tile_rows;
    l.tile_cols = leg.tile_cols;
    l.arv = l.brv = 1;
    char ln[16];
    std::snprintf(ln, sizeof ln, "%02d", (li + 1) % 100);
    l.file = cased(disc, prefix + leg.code + ".L" + ln);
    Planned p = plan(l, img);
    Record r;
    r.fields = {{"001", "LGD01"},
                {"LGI", fixed("LEGEND" + std::string(ln), 10) + "1"},
                {"SPR", spr_text(p, l.file)},
                {"BDF", bdf_text()}};
    if (p.tim) r.fields.push_back({"TIM", tim_text(p)});
    recs.push_back(r);
    if (!put(d + "/" + l.file, image_file(p, false, li, 2048))) return false;
    ++li;
  }
  Record msd;
  msd.fields.push_back({"001", "MSD01"});
  int k = 0;
  // One counter runs through NCD (8 values), SDC (14) and MPC (20), so the values go 0.25, 1.25, …
  // 41.25 without repeats; "%12.4f" fits R(12).
  for (int count : {8, 14, 20}) {
    std::string text;
    for (int i = 0; i < count; ++i, ++k) {
      char v[32];
      std::snprintf(v, sizeof v, "%12.4f", k + 0.25);
      text += v;
    }
    msd.fields.push_back({count == 8 ? "NCD" : count == 14 ? "SDC" : "MPC", text});
  }
  recs.push_back(msd);
  return put(d + "/" + cased(disc, prefix + nn + ".SOU"), iso8211w::file_bytes(ddr, recs));
}

// Order: plan the zone images and the overview, write GEN, the images, the overview, QAL, then SOU
// (ADRG only), each under its flag. The first failure stops the rest.
bool Writer::write_data_set(int index) {
  const DataSet& ds = disc.sets[static_cast<size_t>(index)];
  // Required because file names use a six-character prefix and DSI/FDR use fixed(name, 8).
  if (ds.name.size() != 8) return fail("data set names have 8 characters: " + ds.name);
  std::string d;
  if (!set_dir(ds, &d)) return false;
  const bool grey = !adrg();
  // Data offset of image files: 2048 for ADRG, 512 for ADRI.
  const size_t start = adrg() ? 2048 : 512;
  std::vector<Planned> images;
  for (size_t i = 0; i < ds.images.size(); ++i) {
    Layout l = image_layout(disc, index, static_cast<int>(i));
    images.push_back(plan(l, ds.images[i]));
  }
  Layout ol = image_layout(disc, index, -1);
  // The overview uses a default Image and no pattern, so its tiles follow the geographic formula.
  Image ovr_img;
  Planned overview = plan(ol, ovr_img);
  if (ds.write_gen && !write_gen(ds, d, images, overview)) return false;
  for (const Planned& p : images)
    if (p.write && !put(d + "/" + p.layout.file, image_file(p, grey, -1, start, disc.pattern)))
      return false;
  if (ds.write_overview && !put(d + "/" + ol.file, image_file(overview, grey, -1, start)))
    return false;
  if (ds.write_qal && !write_qal(ds, d)) return false;
  if (adrg() && ds.write_sources)
    for (size_t s = 0; s < ds.sources.size(); ++s)
      if (!write_sou(ds, d, static_cast<int>(s + 1), ds.sources[s])) return false;
  return true;
}

}  // namespace

// Indexes sets[0].images[0] directly, so a default Disc must already hold a data set with one
// image. The set covers every longitude from 80 degrees to the pole in zone 9.
Disc polar_cap_disc() {
  Disc polar;
  polar.scale = 20000000;
  polar.sets[0].name = "POLARN01";
  polar.sets[0].west = -180;
  polar.sets[0].east = 180;
  polar.sets[0].south = 80;
  polar.sets[0].north = 90;
  polar.sets[0].images[0].zone = 9;
  return polar;
}

// The second set's latitudes 28..36 span zones 1 (up to 32) and 2 (from 32). Each image is clipped
// to its band, and only the zone 2 image uses a TIM.
Disc sample_disc(Product product) {
  Disc disc;
  disc.product = product;
  DataSet first;
  first.name = "ABCDEF01";
  first.west = 0;
  first.east = 12;
  first.south = 20;
  first.north = 31;
  DataSet second;
  second.name = "GHIJKL01";
  second.west = 12;
  second.east = 18;
  second.south = 28;
  second.north = 36;
  Image z1, z2;
  z1.zone = 1;
  z2.zone = 2;
  z2.tim = true;
  second.images = {z1, z2};
  disc.sets = {first, second};
  return disc;
}

// Creates the root folder, writes the THF, then each data set in order. A failure returns at once,
// and files already written stay on disc.
bool write_disc(const std::string& dir, const Disc& disc, std::string* error) {
  Writer w{disc, dir, error};
  std::string why;
  if (!testutil::make_folders(dir, &why)) return w.fail(why);
  if (!w.write_thf()) return false;
  for (size_t i = 0; i < disc.sets.size(); ++i)
    if (!w.write_data_set(static_cast<int>(i))) return false;
  return true;
}

// `number` is 1-based. vector::at throws std::out_of_range for a bad set or source. The file goes
// straight into `dir`, ignoring disc.subdirs.
bool write_source_file(const std::string& dir, const Disc& disc, int set, int number,
                       std::string* error) {
  Writer w{disc, dir, error};
  const DataSet& ds = disc.sets.at(static_cast<size_t>(set));
  return w.write_sou(ds, dir, number, ds.sources.at(static_cast<size_t>(number - 1)));
}

// The formula's column of a longitude, the same for lon and lon + 360 (the
// tiles of an image that ends at 180 degrees run on beyond it).
static long formula_column(double lon) {
  // Shifts by 180, wraps into [0, 360), then counts 16 columns per degree. -180 gives 0; 190 and
  // -170 both give 10 degrees, that is column 160.
  return static_cast<long>(
      std::floor((lon + 180.0 - 360.0 * std::floor((lon + 180.0) / 360.0)) * 16.0));
}

Rgb rgb_at(double lat, double lon) {
  const long x = formula_column(lon);
  // Rows of 1/16 degree counted up from the south pole, so -90 gives 0.
  const long y = static_cast<long>(std::floor((lat + 90.0) * 16.0));
  // Each channel is 1..255, never 0, since x and y are not negative.
  return Rgb{static_cast<uint8_t>(1 + x % 255), static_cast<uint8_t>(1 + y % 255),
             static_cast<uint8_t>(1 + (3 * x + 5 * y) % 255)};
}

Rgb pattern_rgb(int row, int col) {
  return Rgb{static_cast<uint8_t>(1 + (7 * col + 3 * row) % 255),
             static_cast<uint8_t>(1 + (2 * col + 9 * row) % 255),
             static_cast<uint8_t>(1 + (5 * col + 5 * row + 40) % 255)};
}

uint8_t pattern_grey(int row, int col) {
  return static_cast<uint8_t>(1 + (7 * col + 5 * row) % 255);
}

uint8_t grey_at(double lat, double lon) {
  const long x = formula_column(lon);
  const long y = static_cast<long>(std::floor((lat + 90.0) * 16.0));
  return static_cast<uint8_t>(1 + (x + y) % 255);
}

// (zone - 1) % 9 lets southern zones 10..17 reuse entries 0..7 and zone 18 use the polar entry.
// Example: zone 10 at 1:1,000,000 gives 369664, already a multiple of 512.
int32_t zone_arv(int zone, int scale) {
  return raise_to_512(kZonePixels[(zone - 1) % 9] * (1e6 / scale));
}

// Meridian pixels are the same for every zone and depend only on scale.
int32_t zone_brv(int scale) { return raise_to_512(kZonePixels[8] * (1e6 / scale)); }

// Index -1 selects the overview. It takes the first image's zone, and the zeroed tile counts make
// layout_of size it from the data set extent at four times the scale. Otherwise the name is prefix
// + two-digit zone + ".IMG" (for example, GHIJKL02.IMG) unless the image names its own file.
Layout image_layout(const Disc& disc, int set, int index) {
  const DataSet& ds = disc.sets[static_cast<size_t>(set)];
  const std::string prefix = ds.name.substr(0, 6);
  if (index < 0) {
    Image first = ds.images.empty() ? Image{} : ds.images.front();
    first.tile_rows = first.tile_cols = 0;
    return layout_of(disc, ds, first, 4.0, cased(disc, ds.name + ".OVR"));
  }
  const Image& img = ds.images[static_cast<size_t>(index)];
  char name[64];
  std::snprintf(name, sizeof name, "%s%02d.IMG", prefix.c_str(), img.zone % 100);
  return layout_of(disc, ds, img, 1.0, cased(disc, img.file.empty() ? name : img.file));
}

std::pair<double, double> pixel_center(const Layout& l, double row, double col) {
  // +0.5 selects the centre of the pixel, not its corner.
  const double x = col + 0.5, y = row + 0.5;
  if (polar(l.zone)) {
    const bool north = l.zone == 9;
    const double k = l.brv / 360.0;
    const double lam0 = l.origin_lon * kPi / 180;
    // The origin is turned back into pole-relative X0/Y0 with the same conventions as polar_geo,
    // so pixel offsets add directly; rows grow with Y.
    const double r0 = north ? k * (90 - l.origin_lat) : k * (90 + l.origin_lat);
    const double X0 = r0 * std::sin(lam0);
    const double Y0 = north ? r0 * std::cos(lam0) : -r0 * std::cos(lam0);
    return polar_geo(north, k, X0 + x, Y0 + y);
  }
  // Each row moves 360/brv degrees south and each column 360/arv degrees east. At brv 400384 a row
  // is about 0.0009 degrees.
  return {l.origin_lat - y * 360.0 / l.brv, l.origin_lon + x * 360.0 / l.arv};
}

std::string dms_lon(double degrees) { return dms(degrees, 3); }

std::string dms_lat(double degrees) { return dms(degrees, 2); }

}  // namespace adrgw
