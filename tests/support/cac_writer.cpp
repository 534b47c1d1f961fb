/*
 * Writes a test CAC disc (identification and coverage files, a palette per product area, and
 * segment files) and computes, from the same formulas, the palette index a reader must give at any
 * point. The geometry functions turn latitude and longitude into global pixel rows and columns,
 * rotating first in the polar zones 0 and 4; segments_of samples a box through them to pick
 * segments, segment_path names each one and segment_bytes fills it from entry_of and
 * codebook_value. formula_pixel and expected_index undo that same layout, so a test's expectation
 * shares no code with the reader.
 */
#include "cac_writer.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "testutil.h"

namespace cacw {

namespace {

const double kPi = 3.14159265358979323846;

bool put(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return testutil::put_file(path, bytes.data(), bytes.size(), error);
}

// Most significant byte first, negatives as two's complement: 1 gives 00 00 00 01, -1 gives FF FF
// FF FF.
void put_be32(std::vector<uint8_t>* out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int shift : {24, 16, 8, 0}) out->push_back(static_cast<uint8_t>(v >> shift));
}

// 180 degrees is 2^31 units, so 90 gives 1073741824; +180 rounds to 2^31, which does not fit and
// is clamped to INT32_MAX, while -180 is exactly INT32_MIN.
int32_t bound_units(double degrees) {
  const double units = std::round(degrees / 180.0 * 2147483648.0);
  if (units >= 2147483647.0) return 2147483647;
  if (units <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(units);
}

// Rounds toward minus infinity, unlike integer division: floor_div(-1, 256) is -1, so pixel -1
// lies in segment -1, not 0.
int64_t floor_div(int64_t a, int64_t b) {
  return static_cast<int64_t>(std::floor(static_cast<double>(a) / b));
}

// Segment columns run once round the world: [-M, M), M = E x N. A column
// beyond names (and holds) the segment a world away.
int64_t wrap_column(int64_t col, int digit, int zone) {
  // With digit 3 (N = 4) and zone 2 (E = 190), M is 760: column 760 becomes -760 and -761 becomes
  // 759.
  const int64_t m = static_cast<int64_t>(zone_columns(zone)) * scale_factor(digit);
  if (col >= m) return col - 2 * m;
  if (col < -m) return col + 2 * m;
  return col;
}

// Pixel formula: each segment has its own codebook (256 entries of 2 x 2
// pixels) and its own pattern of entries over the 4 x 4 blocks, so that
// every pixel differs from its eight neighbours.
int entry_of(int64_t seg_row, int64_t seg_col, int block_row, int block_col, int quadrant,
             int salt) {
  // C++ % keeps the sign of a negative sum (southern or western segments), so 256 is added and the
  // remainder taken again: -3 becomes 253.
  return static_cast<int>(
      ((block_row * 5 + block_col * 3 + quadrant * 67 + seg_row * 11 + seg_col * 13 + salt * 29) %
           256 +
       256) %
      256);
}

int codebook_value(int64_t seg_row, int64_t seg_col, int entry, int position, int salt) {
  // The added 1 keeps every codebook value in 1 to 255, never 0.
  return 1 +
         static_cast<int>(
             ((entry * 4 + position * 37 + seg_row * 7 + seg_col * 19 + salt * 53) % 255 + 255) %
             255);
}

// The segment file: codebook, then the entries of every block's quadrants.
std::vector<uint8_t> segment_bytes(int64_t seg_row, int64_t seg_col, int salt) {
  // 1024 codebook bytes (256 entries of 4 values), then one entry index per quadrant of each 4 x 4
  // block: 64 x 64 blocks x 4 = 16384, block row b first.
  std::vector<uint8_t> bytes(1024 + 16384);
  for (int e = 0; e < 256; ++e)
    for (int q = 0; q < 4; ++q)
      bytes[e * 4 + q] = static_cast<uint8_t>(codebook_value(seg_row, seg_col, e, q, salt));
  for (int b = 0; b < 64; ++b)
    for (int k = 0; k < 64; ++k)
      for (int q = 0; q < 4; ++q)
        bytes[1024 + b * 256 + k * 4 + q] =
            static_cast<uint8_t>(entry_of(seg_row, seg_col, b, k, q, salt));
  return bytes;
}

std::vector<uint8_t> palette_bytes() {
  // Bytes not set below keep 0xEE; green goes to the odd bytes of the first 512, red to byte 512 +
  // 2i and blue to 513 + 2i, so red and blue of colour i overlap colour i + 1's pair.
  std::vector<uint8_t> bytes(2048, 0xEE);
  for (int i = 0; i < 256; ++i) {
    const std::array<int, 3> c = palette_colour(i);
    bytes[512 + 2 * i] = static_cast<uint8_t>(c[0]);
    bytes[2 * i + 1] = static_cast<uint8_t>(c[1]);
    bytes[513 + 2 * i] = static_cast<uint8_t>(c[2]);
  }
  return bytes;
}

// The segments (row, column) that hold a point of the box, found by
// sampling it at an eighth of a segment (the polar rotation stretches
// distances by less than 2.6 within the polar zones).
std::set<std::pair<int64_t, int64_t>> segments_of(const Box& box, int digit, int zone) {
  std::set<std::pair<int64_t, int64_t>> found;
  // 256 pixels make a segment, so step is an eighth of a segment in degrees, taken from the finer
  // of the two pixel sizes.
  const double step = std::fmin(lat_pixel(digit), lon_pixel(digit, zone)) * 256 / 8;
  const int64_t ny = static_cast<int64_t>(std::ceil((box.north - box.south) / step)) + 1;
  const int64_t nx = static_cast<int64_t>(std::ceil((box.east - box.west) / step)) + 1;
  // One sample more than the ceiling needs, with fmin clamping, so the north and east edges
  // themselves are always sampled.
  for (int64_t a = 0; a <= ny; ++a) {
    const double lat = std::fmin(box.south + a * step, box.north);
    for (int64_t b = 0; b <= nx; ++b) {
      const double lon = std::fmin(box.west + b * step, box.east);
      double y, x;
      grid_position(lat, lon, digit, zone, &y, &x);
      found.insert({floor_div(static_cast<int64_t>(std::floor(y)), 256),
                    wrap_column(floor_div(static_cast<int64_t>(std::floor(x)), 256), digit, zone)});
    }
  }
  return found;
}

}  // namespace

int scale_factor(int digit) {
  // Digits outside 0 to 5 answer 0.
  static const int n[6] = {40, 20, 8, 4, 2, 1};
  return digit >= 0 && digit <= 5 ? n[digit] : 0;
}

// Zones 1 and 3 have 152 columns; every other zone number, 0, 2 and 4 included, has 190.
int zone_columns(int zone) { return zone == 1 || zone == 3 ? 152 : 190; }

// Digit 3: 180 / (4 x 195) / 256, about 0.000901 degrees.
double lat_pixel(int digit) { return 180.0 / (scale_factor(digit) * 195) / 256; }

double lon_pixel(int digit, int zone) {
  return 180.0 / (scale_factor(digit) * zone_columns(zone)) / 256;
}

void polar_forward(double lat, double lon, double* u, double* v) {
  // The poles are answered directly since cos(p) there is not exactly zero in floating point; the
  // north pole maps to (0, 180), the south to (0, 0).
  if (lat == 90) {
    *u = 0;
    *v = 180;
    return;
  }
  if (lat == -90) {
    *u = 0;
    *v = 0;
    return;
  }
  const double p = lat * kPi / 180, l = lon * kPi / 180;
  *u = std::asin(std::cos(p) * std::cos(l)) * 180 / kPi;
  // At the equator sin(p) is 0, so v is set by the side of longitude 0, with lon 0 taking 90.
  if (lat == 0) {
    *v = lon < 0 ? -90 : 90;
    return;
  }
  *v = std::atan(-std::cos(p) * std::sin(l) / std::sin(p)) * 180 / kPi + (lat > 0 ? 180 : 0);
}

void grid_position(double lat, double lon, int digit, int zone, double* y, double* x) {
  double a = lat, b = lon;
  if (zone == 0 || zone == 4) polar_forward(lat, lon, &a, &b);
  *y = a / lat_pixel(digit);
  *x = b / lon_pixel(digit, zone);
}

std::string segment_path(int row, int col, int zone, int digit) {
  col = static_cast<int>(wrap_column(col, digit, zone));
  char dir[16], number[24], path[48];
  // Rows south of 0 take "R1" and their absolute value: row -3 gives "R100003", row 12 "R000012".
  std::snprintf(dir, sizeof dir, "R%d%05d", row < 0 ? 1 : 0, row < 0 ? -row : row);
  // Row 0, column 0: 9000 x 18001 + 9001 = 162018001, padded to "0162018001"; its first eight
  // digits name the file and the last two plus the zone digit form the extension, "01620180.012"
  // in zone 2.
  std::snprintf(number, sizeof number, "%010lld",
                static_cast<long long>((static_cast<int64_t>(col) + 9000) * 18001 + (row + 9001)));
  std::snprintf(path, sizeof path, "%s/%.8s.%.2s%d", dir, number, number + 8, zone);
  return path;
}

int formula_pixel(int64_t s, int64_t j, int salt) {
  const int64_t seg_row = floor_div(s, 256), seg_col = floor_div(j, 256);
  // s counts northward but segment bytes start at the north edge: s = 0 is row 255 of segment row
  // 0.
  const int row = 255 - static_cast<int>(s - seg_row * 256);  // from the segment's north edge
  const int col = static_cast<int>(j - seg_col * 256);
  // row / 4 and col / 4 pick the block, bit 1 of each the quadrant, bit 0 the pixel within the
  // entry, mirroring segment_bytes; s = 0, j = 0 gives block (63, 0), quadrant 2, position 2.
  const int entry =
      entry_of(seg_row, seg_col, row / 4, col / 4, 2 * ((row / 2) % 2) + (col / 2) % 2, salt);
  return codebook_value(seg_row, seg_col, entry, 2 * (row % 2) + col % 2, salt);
}

int expected_index(double lat, double lon, int digit, int zone, int salt) {
  double y, x;
  grid_position(lat, lon, digit, zone, &y, &x);
  const int64_t j = static_cast<int64_t>(std::floor(x));
  const int64_t col = floor_div(j, 256);
  return formula_pixel(static_cast<int64_t>(std::floor(y)),
                       j + (wrap_column(col, digit, zone) - col) * 256, salt);
}

std::array<int, 3> palette_colour(int i) { return {i, (i * 3 + 1) % 256, 255 - i}; }

// Byte 13 of the default "CD-1995-A-MAP3-00007" is '3'; identifiers of 13 characters or fewer
// answer -1.
int scale_digit(const Disc& disc) { return disc.cd_id.size() > 13 ? disc.cd_id[13] - '0' : -1; }

std::vector<uint8_t> coverage_bytes(const Disc& disc) {
  // A zero byte, the PA count, then per PA 8 name bytes and four bounds; the zone bytes, when
  // written, follow all records: one PA makes 2 + 24 + 1 = 27 bytes.
  std::vector<uint8_t> bytes = {0, static_cast<uint8_t>(disc.pas.size())};
  for (const ProductArea& pa : disc.pas) {
    for (size_t i = 0; i < 8; ++i)
      bytes.push_back(i < pa.name.size() ? static_cast<uint8_t>(pa.name[i]) : 0);
    put_be32(&bytes, bound_units(pa.bounds.west));
    put_be32(&bytes, bound_units(pa.bounds.east));
    put_be32(&bytes, bound_units(pa.bounds.south));
    put_be32(&bytes, bound_units(pa.bounds.north));
  }
  if (disc.write_zone_bytes)
    for (const ProductArea& pa : disc.pas) bytes.push_back(static_cast<uint8_t>(pa.zone));
  return bytes;
}

bool write_disc(const std::string& root, const Disc& disc, std::string* error) {
  std::string ignored;
  // A local sink lets the helpers below always store a reason.
  if (!error) error = &ignored;
  if (!testutil::make_folders(root + "/ID", error)) return false;
  std::vector<uint8_t> id(disc.cd_id.begin(), disc.cd_id.end());
  // The identifier is padded with spaces or cut to exactly 20 bytes.
  id.resize(20, ' ');
  if (!put(root + "/ID/CD_ID.DAT", id, error) ||
      !put(root + "/ID/CD_COVRG.DAT", coverage_bytes(disc), error))
    return false;
  const int digit = scale_digit(disc);
  for (const ProductArea& pa : disc.pas) {
    const std::string dir = root + "/MAP" + std::to_string(digit) + "/" + pa.name;
    if (!testutil::make_folders(dir, error) || !put(dir + "/PALETTE.DAT", palette_bytes(), error))
      return false;
    // A PA without segments still gets its directory and palette.
    if (!pa.segments) continue;
    for (const auto& seg : segments_of(pa.coverage_set ? pa.coverage : pa.bounds, digit, pa.zone)) {
      const std::string path =
          dir + "/" +
          segment_path(static_cast<int>(seg.first), static_cast<int>(seg.second), pa.zone, digit);
      // The segment's row directory is made before its file is written.
      if (!testutil::make_folders(path.substr(0, path.rfind('/')), error) ||
          !put(path, segment_bytes(seg.first, seg.second, pa.salt), error))
        return false;
    }
  }
  return true;
}

}  // namespace cacw
