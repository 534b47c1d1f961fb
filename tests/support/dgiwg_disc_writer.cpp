// Test-side writer of ASRP, USRP and SRG discs; see dgiwg_disc_writer.h.
#include "dgiwg_disc_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "adrg_disc_writer.h"
#include "iso8211_writer.h"
#include "testutil.h"

namespace dgiwgw {

using iso8211w::Ddr;
using iso8211w::FieldDesc;
using iso8211w::fixed;
using iso8211w::num;
using iso8211w::Record;
using iso8211w::var;

namespace {

// Tiles are 128 x 128 pixels; image sizes, tile maps and legend images are all counted in these.
constexpr int kTile = 128;
constexpr double kPi = 3.14159265358979323846;

// Zones 9 and 18 are handled as squares about a pole: 9 as the north pole and 18 as the south
// pole, as image_layout and image_extent treat them.
bool polar(int zone) { return zone == 9 || zone == 18; }

// A real as the files hold it: sign, digits, `decimals` decimals, right-aligned in
// `width` characters.
std::string real(double v, int width, int decimals) {
  char buf[64];
  // The sign is always written and the text is right-aligned, so real(10, 11, 2) gives "
  // +10.00"; text too long for the width is reported and its leftmost width characters are kept.
  std::snprintf(buf, sizeof buf, "%+*.*f", width, decimals, v);
  std::string s = buf;
  if (static_cast<int>(s.size()) > width) {
    std::fprintf(stderr, "dgiwgw: %s does not fit in %d characters\n", s.c_str(), width);
    s = s.substr(0, static_cast<size_t>(width));
  }
  return s;
}

// The value a real text reads back as.
double reread(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Seconds of arc of a coordinate, as written in R(11) subfields.
std::string seconds(double degrees) { return real(degrees * 3600.0, 11, 2); }

// ---- Transverse Mercator (the grid of the USRP and SRG corners), forward
// and inverse (Snyder's series), on the ellipsoid that the source record's
// ELC names: International 1924 for "INT" and for the datum code "EUR"
// (European 1950 lies on it), WGS 84 for any other code.

struct Ellipsoid {
  double a, f;  // semi-major axis (metres), flattening
};
// International 1924 and WGS 84, each given by semi-major axis and flattening; kK0 is the UTM
// scale factor on the central meridian.
constexpr Ellipsoid kInternational{6378388.0, 1.0 / 297.0};
constexpr Ellipsoid kWgs84{6378137.0, 1.0 / 298.257223563};
constexpr double kK0 = 0.9996;

bool international(const std::string& elc) {
  // Only the first three characters are compared, so any code starting with "INT" or "EUR" selects
  // International 1924 and every other code selects WGS 84.
  return elc.compare(0, 3, "INT") == 0 || elc.compare(0, 3, "EUR") == 0;
}
Ellipsoid ellipsoid_of(const Disc& disc) {
  return international(disc.ellipsoid) ? kInternational : kWgs84;
}

// Distance in metres along the meridian from the equator to latitude phi (radians), as a series in
// the squared eccentricity e2 = f(2 - f).
double meridian_arc(const Ellipsoid& el, double phi) {
  const double e2 = el.f * (2 - el.f), e4 = e2 * e2, e6 = e4 * e2;
  return el.a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                 (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                 (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) -
                 (35 * e6 / 3072) * std::sin(6 * phi));
}

void utm_forward(const Ellipsoid& el, int zone, double lat, double lon, double* easting,
                 double* northing) {
  const double e2 = el.f * (2 - el.f), ep2 = e2 / (1 - e2);
  // The central meridian of a zone is zone x 6 - 183 degrees, e.g. 9 degrees for zone 32.
  const double phi = lat * kPi / 180, lam0 = (zone * 6 - 183) * kPi / 180;
  const double n = el.a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double t = std::tan(phi) * std::tan(phi), c = ep2 * std::cos(phi) * std::cos(phi);
  const double a = (lon * kPi / 180 - lam0) * std::cos(phi);
  const double m = meridian_arc(el, phi);
  *easting = 500000 + kK0 * n *
                          (a + (1 - t + c) * a * a * a / 6 +
                           (5 - 18 * t + t * t + 72 * c - 58 * ep2) * std::pow(a, 5) / 120);
  *northing = kK0 * (m + n * std::tan(phi) *
                             (a * a / 2 + (5 - t + 9 * c + 4 * c * c) * std::pow(a, 4) / 24 +
                              (61 - 58 * t + t * t + 600 * c - 330 * ep2) * std::pow(a, 6) / 720));
  // Southern latitudes get the 10,000,000 m false northing; the easting already carries its
  // 500,000 m false easting.
  if (lat < 0) *northing += 10000000;
}

void utm_inverse(const Ellipsoid& el, int zone, bool south, double easting, double northing,
                 double* lat, double* lon) {
  const double e2 = el.f * (2 - el.f), ep2 = e2 / (1 - e2);
  const double e1 = (1 - std::sqrt(1 - e2)) / (1 + std::sqrt(1 - e2));
  // The caller says which hemisphere applies, and only a southern one has the false northing
  // removed before the footpoint latitude is found.
  const double m = (south ? northing - 10000000 : northing) / kK0;
  const double mu = m / (el.a * (1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256));
  // Footpoint latitude phi1 from the rectifying latitude mu; the series terms below then correct
  // it by powers of the easting distance d.
  const double phi1 = mu + (3 * e1 / 2 - 27 * std::pow(e1, 3) / 32) * std::sin(2 * mu) +
                      (21 * e1 * e1 / 16 - 55 * std::pow(e1, 4) / 32) * std::sin(4 * mu) +
                      (151 * std::pow(e1, 3) / 96) * std::sin(6 * mu);
  const double c1 = ep2 * std::cos(phi1) * std::cos(phi1), t1 = std::tan(phi1) * std::tan(phi1);
  const double n1 = el.a / std::sqrt(1 - e2 * std::sin(phi1) * std::sin(phi1));
  const double r1 = el.a * (1 - e2) / std::pow(1 - e2 * std::sin(phi1) * std::sin(phi1), 1.5);
  const double d = (easting - 500000) / (n1 * kK0);
  const double phi =
      phi1 - (n1 * std::tan(phi1) / r1) *
                 (d * d / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * ep2) * std::pow(d, 4) / 24 +
                  (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * ep2 - 3 * c1 * c1) *
                      std::pow(d, 6) / 720);
  const double lam =
      (d - (1 + 2 * t1 + c1) * std::pow(d, 3) / 6 +
       (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * ep2 + 24 * t1 * t1) * std::pow(d, 5) / 120) /
      std::cos(phi1);
  *lat = phi * 180 / kPi;
  *lon = (zone * 6 - 183) + lam * 180 / kPi;
}

// Inverse ARC polar transform about the pole: pole-relative pixel grid
// (X, Y) to latitude and longitude; north: X = r sin(lon), Y = r cos(lon);
// south: X = r sin(lon), Y = -r cos(lon).
std::pair<double, double> polar_geo(bool north, double k, double X, double Y) {
  double r = std::hypot(X, Y);
  // k is pixels per degree of latitude (BRV/360); r pixels from the pole lie r/k degrees from it.
  double lat = north ? 90 - r / k : r / k - 90;
  // Longitude 0 lies along +Y in the north and along -Y in the south; the pole itself gets
  // longitude 0. Example: north, X = Y = -half gives atan2(-half, -half) = -135 degrees.
  double lon = (X == 0 && Y == 0) ? 0 : std::atan2(X, north ? Y : -Y) * 180 / kPi;
  return {lat, lon};
}

std::string cased(const Disc& disc, std::string name) {
  // Every character of the name is upper- or lower-cased, the extension included, according to the
  // disc.
  for (char& c : name)
    c = static_cast<char>(disc.upper_case ? std::toupper(static_cast<unsigned char>(c))
                                          : std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool is_srg(const Disc& disc) { return disc.product == Product::SRG; }
bool is_asrp(const Disc& disc) { return disc.product == Product::ASRP; }
// "Dated" ASRP is ASRP without CDV; it selects DAT labels, QUP fields and, for the standard
// layout, the "0101" stem.
bool dated_asrp(const Disc& disc) { return is_asrp(disc) && !disc.cdv; }

// Extent of a data set in degrees (west, south, east, north).
struct Extent {
  double west, south, east, north;
};

Extent image_extent(const Disc& disc, const Layout& l) {
  if (disc.product == Product::ASRP) {
    if (polar(l.zone)) {
      // Corners of the square about the pole: the latitude of its edge.
      const double k = l.brv / 360.0, half = l.tile_rows * kTile / 2.0;
      // The edge latitude is the distance from the pole to the middle of a side, so the extent
      // spans all longitudes down to 90 - edge, or up to -90 + edge.
      const double edge = half / k;
      return l.zone == 9 ? Extent{-180, 90 - edge, 180, 90} : Extent{-180, -90, 180, -90 + edge};
    }
    // Non-polar ASRP: LSO and PSO are the west and north edges in degrees, and ARV and BRV are
    // pixels per 360 degrees, so cols x 360 / ARV is the width in degrees.
    return {l.lso, l.pso - l.rows * 360.0 / l.brv, l.lso + l.cols * 360.0 / l.arv, l.pso};
  }
  const Ellipsoid el = ellipsoid_of(disc);
  double lat[4], lon[4];
  double e0, n0;
  int zone = std::abs(l.zone);
  bool south = l.zone < 0;
  // USRP stores its origin as easting and northing, and the zone's sign gives the hemisphere; SRG
  // stores degrees, which are projected here and whose latitude sign sets the hemisphere.
  if (disc.product == Product::USRP) {
    e0 = l.lso;
    n0 = l.pso;
  } else {
    utm_forward(el, zone, l.pso, l.lso, &e0, &n0);
    south = l.pso < 0;
  }
  // LOD and LAD are metres per pixel, so e1 is the east edge and n1 the south edge of the grid.
  const double e1 = e0 + l.cols * l.lod, n1 = n0 - l.rows * l.lad;
  utm_inverse(el, zone, south, e0, n0, &lat[0], &lon[0]);
  utm_inverse(el, zone, south, e1, n0, &lat[1], &lon[1]);
  utm_inverse(el, zone, south, e0, n1, &lat[2], &lon[2]);
  utm_inverse(el, zone, south, e1, n1, &lat[3], &lon[3]);
  // The four grid corners are converted back to degrees and their bounding box is returned, since
  // a UTM rectangle is not a latitude-longitude one.
  return {*std::min_element(lon, lon + 4), *std::min_element(lat, lat + 4),
          *std::max_element(lon, lon + 4), *std::max_element(lat, lat + 4)};
}

Extent set_extent(const Disc& disc, int set) {
  const DataSet& ds = disc.sets[static_cast<size_t>(set)];
  // A data set with any nonzero explicit bound uses its own four values; otherwise the union of
  // its images' extents is taken.
  if (ds.west != 0 || ds.south != 0 || ds.east != 0 || ds.north != 0)
    return {ds.west, ds.south, ds.east, ds.north};
  Extent e{1e9, 1e9, -1e9, -1e9};
  for (size_t i = 0; i < ds.images.size(); ++i) {
    Extent x = image_extent(disc, image_layout(disc, set, static_cast<int>(i)));
    e = {std::min(e.west, x.west), std::min(e.south, x.south), std::max(e.east, x.east),
         std::max(e.north, x.north)};
  }
  // A data set with no images would keep the ±1e9 seed, so it gets a unit square instead.
  if (ds.images.empty()) e = {0, 0, 1, 1};
  return e;
}

// ---- pixel data

struct Planned {
  Layout layout;
  const Image* img = nullptr;
  bool tim = false;
  std::vector<int64_t> tsi;                 // per (row, col), row order: offset + 1, 0 absent
  std::vector<std::pair<int, int>> stored;  // tiles in file order
  std::string pixels;                       // the coded pixel bytes, file order
};

// Codes one run of `count` pixels of `value` into `out`.
void put_run(std::string* out, int pcb, int value, int count) {
  while (count > 0) {
    // PCB 4 packs value and count into one byte (value in the high nibble), so runs stop at 15;
    // PCB 8 uses a count byte and a value byte, up to 255. Example: 20 pixels of 3 at PCB 4 give
    // 0x3F then 0x35.
    const int max = pcb == 4 ? 15 : 255;
    const int n = std::min(count, max);
    if (pcb == 4)
      out->push_back(static_cast<char>((value << 4) | n));
    else {
      out->push_back(static_cast<char>(n));
      out->push_back(static_cast<char>(value));
    }
    count -= n;
  }
}

// Codes a sequence of pixel codes by PCB.
std::string code_pixels(const std::vector<int>& codes, int pcb) {
  std::string out;
  // PCB 0 is uncoded: one byte per pixel code.
  if (pcb == 0) {
    for (int c : codes) out.push_back(static_cast<char>(c));
    return out;
  }
  size_t i = 0;
  while (i < codes.size()) {
    size_t j = i;
    while (j < codes.size() && codes[j] == codes[i]) ++j;
    put_run(&out, pcb, codes[i], static_cast<int>(j - i));
    i = j;
  }
  return out;
}

Planned plan(const Layout& layout, const Image& img, int legend_index) {
  Planned p;
  p.layout = layout;
  p.img = &img;
  p.tim = img.tim;
  // An SRG image without a legend is not tiled: all rows are coded in turn, and no tile map is
  // built.
  if (layout.product == Product::SRG && legend_index < 0) {
    // Rows of PNC pixels, one after the other.
    for (int r = 0; r < layout.rows; ++r) {
      std::vector<int> codes;
      for (int c = 0; c < layout.cols; ++c) codes.push_back(pixel_code(layout, r, c));
      p.pixels += code_pixels(codes, img.pcb);
    }
    return p;
  }
  const int rows = layout.tile_rows, cols = layout.tile_cols;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // Tiles are left out only when the image has a tile index map; without one, every tile is
      // stored.
      bool absent = img.tim && std::find(img.absent.begin(), img.absent.end(),
                                         std::make_pair(r, c)) != img.absent.end();
      if (!absent) p.stored.push_back({r, c});
    }
  // Shuffling reverses the file order, so tile-map entries are no longer in ascending order and a
  // reader must follow the map.
  if (img.tim && img.shuffle) std::reverse(p.stored.begin(), p.stored.end());
  p.tsi.assign(static_cast<size_t>(rows) * cols, 0);
  for (const auto& t : p.stored) {
    std::vector<int> codes;
    for (int v = 0; v < kTile; ++v)
      for (int u = 0; u < kTile; ++u) {
        const int row = t.first * kTile + v, col = t.second * kTile + u;
        // Legend images use a diagonal colour stripe shifted by the legend's index; data images
        // use pixel_code.
        codes.push_back(legend_index >= 0 ? 1 + (row + col + legend_index) % kColours
                                          : pixel_code(layout, row, col));
      }
    // A map entry counts raw tiles from 1 (GDAL's reading); coded tiles
    // differ in length, so their entries are byte offsets plus 1.
    p.tsi[static_cast<size_t>(t.first) * cols + t.second] =
        img.pcb == 0 ? static_cast<int64_t>(p.pixels.size()) / (kTile * kTile) + 1
                     : static_cast<int64_t>(p.pixels.size()) + 1;
    // The tile's bytes are appended after its map entry is taken, so the entry records the offset
    // at which the tile starts.
    p.pixels += code_pixels(codes, img.pcb);
  }
  return p;
}

std::string tim_text(const Planned& p) {
  std::string out;
  // One 9-digit entry per tile in row order; 0 marks a tile that is not stored.
  for (int64_t n : p.tsi) out += num(static_cast<long>(n), 9);
  return out;
}

std::string spr_text(const Planned& p, const std::string& bad, int nfl_written) {
  const Layout& l = p.layout;
  // Untiled SRG images give their whole width and height as PNC and PNL; tiled images give 128.
  const bool rows = l.product == Product::SRG && l.tile_rows == 0;
  const int pvb = p.img->pcb == 4 ? 4 : 8;
  // The subfields follow kSpr's order (NUL, NUS, NLL, NLS, NFL, NFC, PNC, PNL, then COD 0, ROD 1,
  // POR 0, PCB, PVB, BAD, TIF); NUS and NLL are the last data column and row, and PVB is 4 only
  // for PCB 4.
  return num(0, 6) + num(l.data_cols - 1, 6) + num(l.data_rows - 1, 6) + num(0, 6) +
         num(nfl_written >= 0 ? nfl_written : l.tile_rows, 3) + num(l.tile_cols, 3) +
         num(rows ? l.cols : kTile, 6) + num(rows ? l.rows : kTile, 6) + "0" + "1" + "0" +
         num(p.img->pcb, 1) + num(pvb, 1) + fixed(bad, 12) + (p.tim ? "Y" : "N");
}

std::string bdf_text() {
  // Three 5-character band names, each followed by 10 zero digits.
  return std::string("Red  ") + num(0, 10) + "Green" + num(0, 10) + "Blue " + num(0, 10);
}

// An image file: an ISO 8211 record whose PAD field pushes the pixel field
// (SCN) to byte `data_start`.
std::string image_file(const Planned& p, size_t data_start) {
  Ddr ddr;
  ddr.fields = {{"000", "0000;&", "GEO_DATA_FILE", "", ""},
                {"001", "1000;&", "RECORD_ID_FIELD", "RTY!RID", "(A(3),A(2))"},
                {"PAD", "1000;&", "PADDING_FIELD", "PAD", "(A)"},
                {"SCN", "2000;&", "PIXEL_FIELD", "*PIX", "(A(1))"}};
  Record rec;
  rec.map.size_len = 9;
  rec.map.size_pos = 6;
  rec.zero_length = true;
  const std::string head = iso8211w::ddr_bytes(ddr);
  // Three directory entries of tag 3, length 9 and position 6 characters, plus the field
  // terminator: 55 bytes.
  const size_t dir_len = 3 * (3 + 9 + 6) + 1;
  // The fixed part is the DDR, the 24-byte leader, the directory, "IMG01" with its terminator and
  // the PAD terminator; what remains up to data_start becomes blanks in PAD.
  const size_t fixed_part = head.size() + 24 + dir_len + 6 /* "IMG01" FT */ + 1 /* PAD FT */;
  // When the fixed part already reaches past data_start, PAD is empty and the pixels start
  // wherever they fall.
  size_t pad = data_start > fixed_part ? data_start - fixed_part : 0;
  rec.fields = {{"001", "IMG01"}, {"PAD", std::string(pad, ' ')}, {"SCN", p.pixels}};
  return head + iso8211w::record_bytes(rec);
}

const FieldDesc kId = {"001", "1000;&", "RECORD_ID_FIELD", "RTY!RID", "(A(3),A(2))"};
const FieldDesc kSpr = {"SPR", "1600;&", "DATA_SET_PARAMETERS_FIELD",
                        "NUL!NUS!NLL!NLS!NFL!NFC!PNC!PNL!COD!ROD!POR!PCB!PVB!BAD!TIF",
                        "(4I(6),2I(3),2I(6),5I(1),A(12),A(1))"};
const FieldDesc kBdf = {"BDF", "2600;&", "BAND_ID_FIELD", "*BID!WS1!WS2", "(A(5),I(5),I(5))"};
const FieldDesc kTim = {"TIM", "2100;&", "TILE_INDEX_MAP_FIELD", "*TSI", "(I(9))"};

// Carries the disc, the root directory and the optional error string through all the file writers;
// fail stores the message and returns false so callers can return it directly.
struct Writer {
  const Disc& disc;
  std::string dir;
  std::string* error;

  bool fail(const std::string& what) {
    if (error) *error = what;
    return false;
  }
  bool put(std::string path, const std::string& bytes) {
    // Every file the writer puts gets the ";1" version suffix when the disc asks for it.
    if (disc.version_suffix) path += ";1";
    return iso8211w::write_file(path, bytes, error);
  }
  // Directory of data set `set` in *d, made when missing; false after the
  // failure.
  bool set_dir(int set, std::string* d) {
    // Layout index -1 gives only the directory and data start, without touching any image.
    const std::string rel = image_layout(disc, set, -1).dir;
    *d = rel.empty() ? dir : dir + "/" + rel;
    std::string why;
    // On a folder failure, the reason is passed to fail, which records it and returns false.
    return testutil::make_folders(*d, &why) || fail(why);
  }
  // The date label of a record: CDV labels for the CDV ASRP product.
  const char* date(const char* dated, const char* cdv, const char* other) const {
    if (disc.cdv && is_asrp(disc)) return cdv;
    return dated_asrp(disc) || is_srg(disc) ? dated : other;
  }
  const char* prt() const {
    // The product text is 4 characters, so SRG carries a trailing blank.
    return is_asrp(disc) ? "ASRP" : disc.product == Product::USRP ? "USRP" : "SRG ";
  }

  bool write_thf();
  bool write_data_set(int set);
  bool write_gen(int set, const std::string& d, const std::vector<Planned>& images);
  bool write_qal(int set, const std::string& d);
  bool write_sou(int set, const std::string& d, int number);
};

bool Writer::write_thf() {
  const bool cdv = disc.cdv && is_asrp(disc);
  // Data set names take 8 characters (more when a longer one is asked for).
  size_t nam_width = 8;
  for (const DataSet& ds : disc.sets) nam_width = std::max(nam_width, ds.name.size());
  const std::string nam_format = "(A(" + std::to_string(nam_width) + "),I(1),A(4),4R(11))";
  Ddr ddr;
  ddr.fields = {
      {"000", "0000;&", "TRANSMITTAL_HEADER_FILE", "", ""},
      kId,
      {"VDR", "1600;&", "TRANSMITTAL_HEADER_FIELD",
       std::string("MSD!VOO!ADR!NOV!NOF!URF!EDN!") + (cdv ? "CDV07" : "DAT"),
       "(A(1),A(200),A(1),I(1),I(3),A(16),I(3),A(12))"},
      {"FDR", "1600;&", "DATA_SET_DESCRIPTION_FIELD", "NAM!STR!PRT!SWO!SWA!NEO!NEA", nam_format},
      {"QSR", "1000;&", "SECURITY_AND_RELEASE_FIELD",
       std::string("QSS!QOD!") + (cdv ? "CDV10" : "DAT") + "!QLE", "(A(1),A(1),A(12),A)"},
      cdv ? FieldDesc{"QUV", "1000;&", "VOLUME_UP_TO_DATENESS_FIELD",
                      "SRC1!CDV12!SPA1!SRC2!CDV22!SPA2", "(A,A(12),A,A,A(12),A)"}
          : FieldDesc{"QUV", "1000;&", "VOLUME_UP_TO_DATENESS_FIELD", "SRC!DAT!SPA",
                      "(A(20),A(12),A(20))"}};
  Record r1;
  r1.fields.push_back({"001", "THF01"});
  // A negative nof_written means the true data set count; any other value is written as given.
  const long nof = disc.nof_written >= 0 ? disc.nof_written : static_cast<long>(disc.sets.size());
  r1.fields.push_back({"VDR", " " + fixed(disc.originator, 200) + " " + "1" + num(nof, 3) +
                                  fixed(disc.volume, 16) + num(1, 3) + fixed("20010203", 12)});
  for (size_t i = 0; i < disc.sets.size(); ++i) {
    const DataSet& ds = disc.sets[i];
    Extent e = set_extent(disc, static_cast<int>(i));
    // A product_text set on the disc replaces the 4-character code in every FDR field.
    const std::string product = disc.product_text.empty() ? prt() : disc.product_text;
    r1.fields.push_back({"FDR", fixed(ds.name, nam_width) + "4" + fixed(product, 4) +
                                    seconds(e.west) + seconds(e.south) + seconds(e.east) +
                                    seconds(e.north)});
  }
  Record r2;
  r2.fields = {{"001", "LCF01"}, {"QSR", "U " + fixed("20010203", 12) + "THF QUALITY"}};
  // CDV labels take variable-length source and specification subfields around fixed 12-character
  // dates; the other products take 20, 12 and 20 fixed characters.
  if (cdv)
    r2.fields.push_back({"QUV", var("FIRST SOURCE") + fixed("19990101", 12) + var("SPEC ONE") +
                                    var("SECOND SOURCE") + fixed("20000101", 12) + "SPEC TWO"});
  else
    r2.fields.push_back(
        {"QUV", fixed("MILITARY SPEC", 20) + fixed("19990101", 12) + fixed("SPEC ONE", 20)});
  return put(dir + "/" + thf_name(disc), iso8211w::file_bytes(ddr, {r1, r2}));
}

bool Writer::write_gen(int set, const std::string& d, const std::vector<Planned>& images) {
  const DataSet& ds = disc.sets[static_cast<size_t>(set)];
  const bool asrp = is_asrp(disc);
  Ddr ddr;
  ddr.fields = {
      {"000", "0000;&", "GENERAL_INFORMATION_FILE", "", ""},
      kId,
      is_srg(disc)
          ? FieldDesc{"DRF", "1100;&", "DATA_SET_DESCRIPTION_FIELD", "NSV", "(I(2))"}
          : FieldDesc{"DRF", "1100;&", "DATA_SET_DESCRIPTION_FIELD", "NSH!NSV!NOZ!NOS", "(4I(2))"},
      {"DSI", "1000;&", "DATA_SET_ID_FIELD", "PRT!NAM", "(A(4),A(8))"},
      asrp ? FieldDesc{"GEN", "1600;&", "GENERAL_INFORMATION_FIELD",
                       "STR!LOD!LAD!UNIloa!SWO!SWA!NEO!NEA!SCA!ZNA!PSP!IMR!ARV!BRV!LSO!PSO!TXT",
                       "(I(1),2R(6),I(3),4R(11),I(9),I(2),R(5),A(1),2I(8),2R(11),A(64))"}
           : FieldDesc{"GEN", "1600;&", "GENERAL_INFORMATION_FIELD",
                       "STR!LOD!LAD!UNIloa!SWO!SWA!NEO!NEA!SCA!ZNA!PSP!IMR!LSO!PSO!TXT",
                       "(I(1),2R(8),A(3),4R(11),I(9),I(3),R(5),A(1),2R(12),A(64))"},
      kSpr,
      kBdf,
      kTim};
  std::vector<Record> recs;
  Record r1;
  // Each negative *_written field means the count the data set actually has; otherwise the given
  // value is written, even if it differs.
  const long noz = ds.noz_written >= 0 ? ds.noz_written : static_cast<long>(images.size());
  const long nos = ds.nos_written >= 0 ? ds.nos_written : static_cast<long>(ds.sources.size());
  const long nsh = ds.nsh_written >= 0 ? ds.nsh_written : ds.nsh;
  r1.fields = {{"001", "DSS01"},
               {"DRF", is_srg(disc) ? num(ds.nsv, 2)
                                    : num(nsh, 2) + num(ds.nsv, 2) + num(noz, 2) + num(nos, 2)}};
  recs.push_back(r1);
  const std::string stem = data_set_stem(disc, set);
  for (size_t i = 0; i < images.size(); ++i) {
    const Planned& p = images[i];
    const Layout& l = p.layout;
    Extent e = image_extent(disc, l);
    std::string corners = seconds(e.west) + seconds(e.south) + seconds(e.east) + seconds(e.north);
    std::string gen = "4";
    // ASRP writes angles in seconds of arc plus its ARV and BRV; USRP and SRG write LOD and LAD in
    // metres, with LSO and PSO in metres for USRP and in seconds for SRG (degrees x 3600).
    if (asrp) {
      gen += real(0, 6, 1) + real(0, 6, 1) + num(0, 3) + corners + num(p.img->scale, 9) +
             num(l.zone, 2) + "100.0" + "N" + num(l.arv, 8) + num(l.brv, 8) + seconds(l.lso) +
             seconds(l.pso);
    } else {
      const bool srg = is_srg(disc);
      gen += real(l.lod, 8, 2) + real(l.lad, 8, 2) + "MET" + corners + num(p.img->scale, 9) +
             num(l.zone, 3) + "100.0" + "N" +
             (srg ? real(l.lso * 3600, 12, 2) : real(l.lso, 12, 2)) +
             (srg ? real(l.pso * 3600, 12, 2) : real(l.pso, 12, 2));
    }
    gen += fixed("IMAGE " + std::to_string(i + 1), 64);
    Record r;
    r.fields = {{"001", "GIN" + num(static_cast<long>(i + 1), 2)},
                {"DSI", std::string(prt()) + fixed(stem, 8)},
                {"GEN", gen},
                {"SPR", spr_text(p, l.file, i == 0 ? ds.nfl_written : -1)},
                {"BDF", bdf_text()}};
    // A TIM field goes with an image only when it was planned with a map and the data set does not
    // ask to omit it.
    if (p.tim && !ds.omit_tim) r.fields.push_back({"TIM", tim_text(p)});
    recs.push_back(r);
  }
  // The image records come first unless asked otherwise: GDAL finds the
  // image of a transmittal header's data set only in that order.
  if (!disc.dss_first) std::rotate(recs.begin(), recs.begin() + 1, recs.end());
  return put(d + "/" + cased(disc, stem + ".GEN"), iso8211w::file_bytes(ddr, recs));
}

std::string outline_text(const std::vector<std::pair<double, double>>& pts, bool sou) {
  // Source outlines: 10 characters of longitude, 11 of latitude (a blank
  // first); quality outlines: 10 and 10. Seconds of arc.
  std::string out;
  for (const auto& p : pts)
    out += real(p.first * 3600, 10, 1) + (sou ? " " : "") + real(p.second * 3600, 10, 1);
  return out;
}

// USRP source outlines: degrees.
std::string outline_text_degrees(const std::vector<std::pair<double, double>>& pts) {
  std::string out;
  // Five decimals of degrees, with a blank between longitude and latitude.
  for (const auto& p : pts) out += real(p.first, 10, 5) + " " + real(p.second, 10, 5);
  return out;
}

std::vector<std::pair<double, double>> corners_of(const Extent& e) {
  // Corners go south-west, north-west, north-east, south-east, a closed outline in that order.
  return {{e.west, e.south}, {e.west, e.north}, {e.east, e.north}, {e.east, e.south}};
}

bool Writer::write_qal(int set, const std::string& d) {
  const DataSet& ds = disc.sets[static_cast<size_t>(set)];
  const bool cdv = disc.cdv && is_asrp(disc);
  const bool srg = is_srg(disc);
  // One field per colour for SRG (and on request); GDAL reads the colour
  // table of ASRP and USRP from one repeating field only.
  const bool one_field_per_colour = srg || disc.col_per_field;
  std::string col_labels =
      srg ? "CBD!CCD!CR1!CR2!CR3!NSR!NSG!NSB" : "CBD!CCD!CR1!CR2!CR3!FRM!NSR!NSG!NSB";
  std::string col_formats =
      srg ? "(A,I(3),I(3),I(3),I(3),I(3),I(3),I(3))" : "(A,I(3),I(3),I(3),I(3),A,I(3),I(3),I(3))";
  const std::string qup_tag = dated_asrp(disc) ? "QUP" : "QUV";
  // CDV ASRP, dated ASRP and SRG, and USRP each get their own set of date subfields in the
  // up-to-dateness field; the record built below has to match the labels chosen here.
  const std::string qup_labels = cdv ? "EDN!CDV07!CDV24!REC!REV!SRC!CDV22!SPA!CDV20!CDV21"
                                 : (dated_asrp(disc) || srg)
                                     ? "EDN!DAT!REC!REV!SRC!SPA"
                                     : "EDN!DAT1!DAT2!REC!REV!SRC!DAT3!SPA!DAT4!DAT5";
  const std::string qup_formats = (dated_asrp(disc) || srg)
                                      ? "(I(3),A(12),I(2),I(2),A,A)"
                                      : "(I(3),A(12),A(12),I(2),I(2),A,A(12),I(5),A(12),A(12))";
  Ddr ddr;
  ddr.fields = {
      {"000", "0000;&", "QUALITY_FILE", "", ""},
      kId,
      {"QSR", "1000;&", "SECURITY_AND_RELEASE_FIELD",
       std::string("QSS!QOD!") + (cdv ? "CDV10" : "DAT") + "!QLE", "(A(1),A(1),A(12),A)"},
      {qup_tag, "1600;&", "UP_TO_DATENESS_FIELD", qup_labels, qup_formats},
      {"CPT", "1600;&", "COLOUR_PRESENTATION_FIELD", "STR!SCR", "(I(1),A)"},
      {"COL", one_field_per_colour ? "1600;&" : "2600;&", "COLOUR_CODE_ID_FIELD",
       (one_field_per_colour ? "" : "*") + col_labels, col_formats},
      {"QOI", "1000;&", "OTHER_QUALITY_INFORMATION_FIELD", "OQI", "(A)"},
      {"ASH", "1600;&", "HORIZONTAL_ACCURACY_FIELD", "AAH!UNIaah!APH!UNIaph",
       "(I(5),A(3),I(5),A(3))"},
      {"ASV", "1600;&", "VERTICAL_ACCURACY_FIELD", "AAV!UNIaav!APV!UNIapv",
       "(I(5),A(3),I(5),A(3))"},
      {"RCI", "2600;&", "REGION_COORDINATE_INFORMATION_FIELD", "*LON!LAT", "(R(10),R(10))"}};
  std::vector<Record> recs;
  Record r1;
  r1.fields.push_back({"001", "QUA01"});
  r1.fields.push_back({"QSR", "U " + fixed("20010203", 12) + "QUALITY LIMITS"});
  if (dated_asrp(disc) || srg)
    r1.fields.push_back({qup_tag, num(2, 3) + fixed("20010203", 12) + num(3, 2) + num(4, 2) +
                                      var("UPDATE SOURCE") + "SPA TEXT"});
  else
    r1.fields.push_back({qup_tag, num(2, 3) + fixed("20010101", 12) + fixed("20010202", 12) +
                                      num(3, 2) + num(4, 2) + var("UPDATE SOURCE") +
                                      fixed("20010303", 12) + num(1234, 5) + fixed("20010404", 12) +
                                      fixed("20010505", 12)});
  if (dated_asrp(disc) || srg) r1.fields.push_back({"CPT", "1" + std::string("COLOUR SCHEME")});
  if (!ds.omit_col) {
    std::string repeating;
    for (int code = 1; code <= kColours; ++code) {
      const Rgb c = colour_of(code);
      // An entry gives the name, the code and the RGB values; ASRP and USRP then add an "RGB"
      // frame label and repeat the values, as the nine COL labels require.
      std::string entry = var("COLOUR " + std::to_string(code)) + num(code, 3) + num(c.r, 3) +
                          num(c.g, 3) + num(c.b, 3) + (srg ? "" : var("RGB")) + num(c.r, 3) +
                          num(c.g, 3) + num(c.b, 3);
      if (one_field_per_colour)
        r1.fields.push_back({"COL", entry});
      else
        repeating += entry;
    }
    if (!one_field_per_colour) r1.fields.push_back({"COL", repeating});
  }
  // QOI is written only for CDV ASRP, although the DDR describes it for every product.
  if (cdv) r1.fields.push_back({"QOI", "OTHER QUALITY"});
  recs.push_back(r1);
  if (!srg) {
    Extent e = set_extent(disc, set);
    const bool usrp = disc.product == Product::USRP;
    // One HOR record per NSH and one VER record per NSV, with accuracies rising by 1 for each
    // record; SRG writes neither.
    for (int i = 0; i < ds.nsh; ++i) {
      Record r;
      r.fields = {{"001", "HOR" + num(i + 1, 2)},
                  {"ASH", num(50 + i, 5) + "MET" + num(25 + i, 5) + "MET"}};
      // USRP horizontal and vertical records carry no RCI outline; ASRP can also drop it from HOR
      // records on request.
      if (!usrp && !ds.omit_hor_rci)
        r.fields.push_back({"RCI", outline_text(corners_of(e), false)});
      recs.push_back(r);
    }
    for (int i = 0; i < ds.nsv; ++i) {
      Record r;
      r.fields = {{"001", "VER" + num(i + 1, 2)},
                  {"ASV", num(30 + i, 5) + "MET" + num(15 + i, 5) + "MET"}};
      if (!usrp) r.fields.push_back({"RCI", outline_text(corners_of(e), false)});
      recs.push_back(r);
    }
  }
  return put(d + "/" + cased(disc, data_set_stem(disc, set) + ".QAL"),
             iso8211w::file_bytes(ddr, recs));
}

bool Writer::write_sou(int set, const std::string& d, int number) {
  const DataSet& ds = disc.sets[static_cast<size_t>(set)];
  // number is 1-based and counts into the data set's sources; it also names the file through its
  // last two digits.
  const Source& src = ds.sources[static_cast<size_t>(number - 1)];
  const bool srg = is_srg(disc);
  const bool usrp = disc.product == Product::USRP;
  static const char* const kInsCorners[] = {"NTL", "TTL", "NVL", "TVL", "NTR", "TTR", "NVR", "TVR",
                                            "NRL", "TRL", "NSL", "TSL", "NRR", "TRR", "NSR", "TSR"};
  std::string ins_labels = "INT!SCA!NAM";
  for (const char* c : kInsCorners) ins_labels += std::string("!") + c;
  const std::string dates = disc.cdv && is_asrp(disc)   ? "CDV!CDV27!"
                            : (dated_asrp(disc) || srg) ? "DAT!"
                                                        : "DAT1!DAT2!";
  // One date format when the dates label list holds a single DAT, two 12-character dates
  // otherwise, so the SOR text must add the second date in the same cases.
  const std::string date_formats = dates == "DAT!" ? "A(12)," : "A(12),A(12),";
  const std::string units = srg ? "" : "!UNIsqu";
  std::string sor_labels =
      "PRT!URF!EDN!NAM!" + dates + "COU!SCA!GRD!SQU" + units + "!PCI" + (srg ? "" : "!UNIpci") +
      "!WPC!NST!ELL!ELC!DVR!VDCdvr!SDA!VDCsda!DAG!DCD!HKE" + (srg ? "" : "!UNIhke") + "!LON!LAT";
  std::string sor_formats = "(A(10),A(20),A(7),A," + date_formats + "A(2),I(9),A,I(5)," +
                            (srg ? "" : "A(3),") + "I(5)," + (srg ? "" : "A(3),") +
                            "I(1),I(1),A,A(3),A,A(4),A,A(4),A,A(3),I(5)," + (srg ? "" : "A(3),") +
                            "R(11),R(11))";
  Ddr ddr;
  ddr.fields = {
      {"000", "0000;&", "SOURCE_GRAPHIC_FILE", "", ""},
      kId,
      {"SGF", "1100;&", "SOURCE_GRAPHIC_FIELD", "NST!NLI!NIN", "(3I(2))"},
      {"SOR", "1600;&", "SOURCE_FIELD", sor_labels, sor_formats},
      {"RCI", "2600;&", "REGION_COORDINATE_INFORMATION_FIELD", "*LON!LAT", "(R(10),R(11))"},
      {"PRR", "1600;&", "PROJECTION_FIELD", "PRN!PCO!PAA!PAB!PAC!PAE!XOR!YOR",
       "(A(20),A(3),4R(11),2R(12))"},
      {"QSR", "1000;&", "SECURITY_AND_RELEASE_FIELD",
       std::string("QSS!QOD!") + (disc.cdv && is_asrp(disc) ? "CDV10" : "DAT") + "!QLE",
       "(A(1),A(1),A(12),A)"},
      {"INS", "1600;&", "INSET_FIELD", ins_labels, "(A(3),I(9),A(20),8(A(12),A(11)))"},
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
       "(20R(12))"},
      {"SUP", "1600;&", "SUPPLEMENTAL_TEXT_FIELD", "TRY!TRI!TXT", "(A(3),A(3),A)"}};
  const std::string stem = data_set_stem(disc, set);
  char nn[16];
  std::snprintf(nn, sizeof nn, "%02d", number % 100);
  // A negative nli_written means the actual legend count.
  const long nli = ds.nli_written >= 0 ? ds.nli_written : static_cast<long>(src.legends.size());
  // Angles of the source record: seconds of arc for ASRP, degrees otherwise.
  auto angle = [this](double degrees) {
    // ASRP writes seconds in 11 characters; USRP and SRG write degrees with six decimals.
    return is_asrp(disc) ? seconds(degrees) : real(degrees, 11, 6);
  };
  Extent e = set_extent(disc, set);
  // The ellipsoid's name and the horizontal datum agree with the ELC code,
  // on which the corners were worked out.
  const bool intl = international(disc.ellipsoid);
  std::vector<Record> recs;
  Record r1;
  r1.fields.push_back({"001", "SOU01"});
  r1.fields.push_back({"SGF", num(1, 2) + num(nli, 2) + num(src.insets, 2)});
  std::string sor =
      fixed(prt(), 10) + fixed("URF" + std::string(nn), 20) + fixed("EDN1", 7) +
      var("SOURCE CHART " + std::string(nn)) + fixed("19980101", 12) +
      (dates == "DAT!" ? "" : fixed("19990202", 12)) + fixed("FR", 2) + num(250000, 9) +
      var("GRID") + num(5, 5) + (srg ? "" : "MET") + num(6, 5) + (srg ? "" : "MET") + num(1, 1) +
      num(2, 1) + var(intl ? "INTERNATIONAL" : "WGS 84") + fixed(disc.ellipsoid, 3) +
      var("MEAN SEA LEVEL") + fixed("MSL", 4) + var("SOUNDING DATUM") + fixed("SDA", 4) +
      var(intl ? "EUROPEAN 1950" : "WORLD GEODETIC SYSTEM 1984") + fixed(intl ? "EUR" : "WGE", 3) +
      num(7, 5) + (srg ? "" : "MET") + angle(e.west) + angle(e.north);
  r1.fields.push_back({"SOR", sor});
  if (!srg && !ds.omit_sou_rci) {
    // Without an outline of its own, the source outline is the data set extent's four corners.
    auto pts = src.outline.empty() ? corners_of(e) : src.outline;
    r1.fields.push_back({"RCI", usrp ? outline_text_degrees(pts) : outline_text(pts, true)});
  }
  r1.fields.push_back({"PRR", fixed("UTM PROJECTION", 20) + fixed("UT", 3) + angle(1) + angle(2) +
                                  angle(-0.5) + angle(0) + real(500000, 12, 2) + real(0, 12, 2)});
  r1.fields.push_back({"QSR", "U " + fixed("19980101", 12) + "SOURCE QUALITY"});
  for (int i = 0; i < src.insets; ++i) {
    std::string ins = fixed("IN" + std::to_string(i + 1), 3) + num(100000 * (i + 1), 9) +
                      fixed("INSET " + std::to_string(i + 1), 20);
    for (int c = 0; c < 8; ++c) ins += fixed("N" + std::to_string(c), 12) + fixed("T", 11);
    r1.fields.push_back({"INS", ins});
  }
  r1.fields.push_back({"CPY", "COPYRIGHT NOTICE"});
  recs.push_back(r1);
  int li = 0;
  for (const Legend& leg : src.legends) {
    Image img;
    img.tim = leg.tim;
    Layout l;
    // Legend images are always laid out as tiled ASRP-style images of whole tiles, whatever the
    // disc's product.
    l.product = Product::ASRP;
    l.tile_rows = leg.tile_rows;
    l.tile_cols = leg.tile_cols;
    l.rows = leg.tile_rows * kTile;
    l.cols = leg.tile_cols * kTile;
    l.data_rows = l.rows;
    l.data_cols = l.cols;
    char ln[16];
    std::snprintf(ln, sizeof ln, "%02d", (li + 1) % 100);
    // The legend file takes the stem's first 6 characters, the legend code and ".Lnn", where nn
    // counts legends from 01.
    l.file = cased(disc, stem.substr(0, 6) + leg.code + ".L" + ln);
    // Passing the legend index selects the stripe pattern, so each legend's pixels differ.
    Planned p = plan(l, img, li);
    Record r;
    r.fields = {{"001", "LEG" + std::string(ln)},
                {"LGI", fixed("LEGEND" + std::string(ln), 10) + "1"},
                {"SPR", spr_text(p, l.file, -1)},
                {"BDF", bdf_text()}};
    if (p.tim) r.fields.push_back({"TIM", tim_text(p)});
    recs.push_back(r);
    // Legend images take the data start of the data set's first image, so the data set needs at
    // least one image; a write failure stops at once.
    if (!put(d + "/" + l.file, image_file(p, image_layout(disc, set, 0).data_start))) return false;
    ++li;
  }
  if (!srg) {
    Record msd;
    msd.fields.push_back({"001", "MSD01"});
    if (!usrp) {
      int k = 0;
      for (int count : {8, 14, 20}) {
        std::string text;
        // k carries on across the three fields, so NCD holds 0.25 to 7.25, SDC 8.25 to 21.25 and
        // MPC 22.25 to 41.25, each as 12-character reals with four decimals.
        for (int i = 0; i < count; ++i, ++k) text += real(k + 0.25, 12, 4);
        msd.fields.push_back({count == 8 ? "NCD" : count == 14 ? "SDC" : "MPC", text});
      }
    }
    recs.push_back(msd);
    Record sup;
    sup.fields = {{"001", "SUP01"}, {"SUP", "TXT" + std::string("001") + src.supplement}};
    recs.push_back(sup);
  }
  // The SOU name takes at most 6 characters of the stem plus nn; e.g. stem "ABCDEF0101", source 1
  // gives "ABCDEF01.SOU".
  const std::string name = stem.substr(0, std::min<size_t>(6, stem.size())) + nn + ".SOU";
  return put(d + "/" + cased(disc, name), iso8211w::file_bytes(ddr, recs));
}

bool Writer::write_data_set(int set) {
  const DataSet& ds = disc.sets[static_cast<size_t>(set)];
  // SRG writing supports only one data set with one image; anything else is refused before any
  // file of the set is written.
  if (is_srg(disc) && (disc.sets.size() != 1 || ds.images.size() != 1))
    return fail("an SRG disc holds one data set of one image");
  std::string d;
  if (!set_dir(set, &d)) return false;
  std::vector<Planned> images;
  for (size_t i = 0; i < ds.images.size(); ++i)
    images.push_back(plan(image_layout(disc, set, static_cast<int>(i)), ds.images[i], -1));
  // GEN comes first, then the image files (only those with write_file set), then QAL and SOU when
  // enabled; the first failure returns, leaving the files already written in place.
  if (!write_gen(set, d, images)) return false;
  for (const Planned& p : images)
    if (p.img->write_file && !put(d + "/" + p.layout.file, image_file(p, p.layout.data_start)))
      return false;
  if (ds.write_qal && !write_qal(set, d)) return false;
  for (size_t s = 0; ds.write_sou && s < ds.sources.size(); ++s)
    if (!write_sou(set, d, static_cast<int>(s + 1))) return false;
  return true;
}

}  // namespace

std::string thf_name(const Disc& disc) {
  if (!disc.thf.empty()) return disc.thf;
  // An explicit THF name is used as given; otherwise SRG uses the first data set's name plus
  // "01.THF" and the other products use "TRANSH01.THF", cased as the disc asks.
  return is_srg(disc) ? cased(disc, disc.sets.empty() ? "NAME01.THF" : disc.sets[0].name + "01.THF")
                      : cased(disc, "TRANSH01.THF");
}

std::string data_set_stem(const Disc& disc, int set) {
  if (is_srg(disc)) {
    // The transmittal header's stem, then what the data set name holds
    // beyond its length.
    std::string thf = thf_name(disc);
    // The last 4 characters (the extension) are dropped. Example: "SRGTST01.THF" gives "SRGTST01",
    // and a name "SRGT" is no longer than that, so it adds nothing.
    std::string stem = thf.substr(0, thf.size() >= 4 ? thf.size() - 4 : 0);
    const std::string& name = disc.sets[static_cast<size_t>(set)].name;
    return stem + (name.size() > stem.size() ? cased(disc, name.substr(stem.size())) : "");
  }
  const std::string& name = disc.sets[static_cast<size_t>(set)].name;
  // Dated ASRP in the standard layout adds "0101" to the name; every other case adds "01".
  return dated_asrp(disc) && disc.layout == AsrpLayout::Standard ? name + "0101" : name + "01";
}

Layout image_layout(const Disc& disc, int set, int index) {
  const DataSet& ds = disc.sets[static_cast<size_t>(set)];
  Layout l;
  l.product = disc.product;
  const std::string stem = data_set_stem(disc, set);
  // SRG files sit in the root; CDV ASRP uses "ASRP/<name>"; dated ASRP uses the stem unless the
  // name layout is chosen; the rest use the data set name.
  if (is_srg(disc))
    l.dir = "";
  else if (disc.cdv && is_asrp(disc))
    l.dir = cased(disc, "ASRP/" + ds.name);
  else if (dated_asrp(disc) && disc.layout != AsrpLayout::NameDir)
    l.dir = cased(disc, stem);
  else
    l.dir = cased(disc, ds.name);
  // Pixel data starts at byte 8192 in CDV ASRP and SRG image files and at 4096 otherwise;
  // image_file pads to this offset.
  l.data_start = (disc.cdv && is_asrp(disc)) || is_srg(disc) ? 8192 : 4096;
  if (index < 0) return l;
  const Image& img = ds.images[static_cast<size_t>(index)];
  l.zone = img.zone;
  // Image names stay within the 12 characters of the BAD subfield.
  l.file = cased(disc, img.file.empty() ? ds.name + "01.IMG" : img.file);
  if (is_srg(disc)) l.file = cased(disc, stem + ".IMG");
  l.tile_rows = img.tile_rows;
  l.tile_cols = img.tile_cols;
  l.rows = img.tile_rows * kTile;
  l.cols = img.tile_cols * kTile;
  switch (disc.product) {
    case Product::ASRP: {
      // BRV comes from the scale alone; ARV depends on zone and scale except at the poles, where
      // it equals BRV so the polar grid is square.
      l.brv = adrgw::zone_brv(img.scale);
      l.arv = polar(img.zone) ? l.brv : adrgw::zone_arv(img.zone, img.scale);
      double west = img.west, north = img.north;
      if (polar(img.zone)) {
        // A square about the pole; origin = its upper-left corner.
        const bool north_pole = img.zone == 9;
        const double half = img.tile_rows * kTile / 2.0;
        // The origin is the square's upper-left corner, pixel (-half, -half) from the pole, turned
        // into latitude and longitude.
        auto geo = polar_geo(north_pole, l.brv / 360.0, -half, -half);
        west = geo.second;
        north = geo.first;
      } else if (west == 0 && north == 0) {
        west = ds.west;
        north = ds.north;
      }
      // The origin passes through its written text, so the layout holds exactly what the files
      // hold: 10 degrees becomes "+36000.00" and reads back as 10.
      l.lso = reread(seconds(west)) / 3600.0;
      l.pso = reread(seconds(north)) / 3600.0;
      break;
    }
    case Product::USRP:
      l.lod = img.lod;
      l.lad = img.lad;
      l.lso = reread(real(img.west != 0 ? img.west : 500000.0, 12, 2));
      // USRP defaults: easting 500000, and northing 5500000 in the south (negative zone) or
      // 4500000 in the north.
      l.pso =
          reread(real(img.north != 0 ? img.north : (img.zone < 0 ? 5500000.0 : 4500000.0), 12, 2));
      break;
    case Product::SRG:
      l.lod = img.lod;
      l.lad = img.lad;
      // SRG images are untiled, so the tile counts are zeroed and the size comes from the image's
      // own rows and columns.
      l.tile_rows = l.tile_cols = 0;
      l.rows = img.rows;
      l.cols = img.cols;
      l.lso = reread(real((img.west != 0 ? img.west : ds.west) * 3600, 12, 2)) / 3600.0;
      l.pso = reread(real((img.north != 0 ? img.north : ds.north) * 3600, 12, 2)) / 3600.0;
      break;
  }
  // data_rows and data_cols override the pixel extent given in SPR, except for SRG, which always
  // uses the full size.
  l.data_rows = img.data_rows > 0 && !is_srg(disc) ? img.data_rows : l.rows;
  l.data_cols = img.data_cols > 0 && !is_srg(disc) ? img.data_cols : l.cols;
  return l;
}

Disc sample_disc(Product product) {
  Disc disc;
  disc.product = product;
  // The default Disc has to hold at least one data set, one image and one source, since they are
  // indexed here without a check.
  DataSet& ds = disc.sets[0];
  Image& img = ds.images[0];
  ds.sources[0].legends = {Legend{}};
  switch (product) {
    case Product::ASRP:
      img.zone = 2;
      img.west = 10;
      img.north = 40;
      break;
    case Product::USRP:
      img.zone = 32;
      img.west = 500000;
      img.north = 4430000;
      img.lod = img.lad = 25;
      break;
    case Product::SRG:
      disc.thf = "SRGTST01.THF";
      ds.name = "SRGT";
      img.zone = 31;
      img.west = 2.5;
      img.north = 48.75;
      img.lod = img.lad = 20;
      break;
  }
  return disc;
}

// Kinds combine independently and unknown kinds change nothing; the RLE8 kinds also give the image
// a tile map with tile (1, 0) absent and reversed tile order.
void apply_kind(Disc* disc, const std::string& kind) {
  Image& img = disc->sets[0].images[0];
  if (kind == "asrp-cdv") disc->cdv = true;
  if (kind == "asrp-namedir") disc->layout = AsrpLayout::NameDir;
  if (kind == "asrp-stemdir") disc->layout = AsrpLayout::StemDir;
  if (kind == "asrp-polar") {
    img.zone = 9;
    img.tile_rows = img.tile_cols = 4;
  }
  if (kind == "asrp-map") {
    img.tim = img.shuffle = true;
    img.absent = {{0, 1}};
  }
  if (kind == "asrp-rle8" || kind == "usrp-rle8") img.pcb = 8;
  if (kind == "asrp-rle4") img.pcb = 4;
  if (kind == "usrp-rle8" || kind == "asrp-rle8") {
    img.tim = img.shuffle = true;
    img.absent = {{1, 0}};
  }
  if (kind == "usrp-south") {
    img.zone = -33;
    img.north = 6200000;
  }
}

bool write_disc(const std::string& dir, const Disc& disc, std::string* error) {
  Writer w{disc, dir, error};
  std::string why;
  // The root folder is made first, then the transmittal header, then each data set in order; the
  // first failure ends the run with its message in *error.
  if (!testutil::make_folders(dir, &why)) return w.fail(why);
  if (!w.write_thf()) return false;
  for (size_t i = 0; i < disc.sets.size(); ++i)
    if (!w.write_data_set(static_cast<int>(i))) return false;
  return true;
}

int pixel_code(const Layout& l, int row, int col) {
  (void)l;
  // Example: row 5, column 3 gives 1 + (35 + 9 + 1 x 1) mod kColours; codes run from 1 to
  // kColours.
  return 1 + (row * 7 + col * 3 + (row / 5) * (col / 3)) % kColours;
}

Rgb colour_of(int code) {
  // Example: code 1 gives red 37, green 131, blue 242.
  return Rgb{(code * 37) % 256, (code * 91 + 40) % 256, (255 - code * 13) % 256};
}

}  // namespace dgiwgw
