// CAC disc identification, coverage, zone and segment geometry, segment
// files and palette (layouts in rpf/cac_disc.h).
#include "rpf/cac_disc.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/iface.h"
#include "core/text.h"

namespace {

// A stream closed when the holder goes.
struct stream_holder {
  FILE* f = nullptr;
  stream_holder() = default;
  explicit stream_holder(FILE* file) : f(file) {}
  // Copies are deleted so exactly one holder closes each stream.
  stream_holder(const stream_holder&) = delete;
  stream_holder& operator=(const stream_holder&) = delete;
  ~stream_holder() {
    if (f) std::fclose(f);
  }
};

// Discs whose PA zones are known from their identifier rather than read
// from their coverage file. PAs beyond the listed ones take zone 0.
struct zone_table_row {
  const char* cd_id;
  int32_t zone_count;
  // Only the first zone_count entries are used.
  int8_t zones[2];
};
// Matched against the first SZ_CAC_CD_ID bytes of the disc ID; a disc listed here never has its
// zone bytes read from cd_covrg.dat.
const zone_table_row kZoneTable[] = {
    {"CD-1990-A-MAP3-00000", 2, {2, 3}}, {"CD-1990-A-MAP3-00001", 2, {2, 3}},
    {"CD-1990-A-MAP3-00002", 2, {2, 3}}, {"CD-1990-B-MAP3-00000", 1, {3, 0}},
    {"CD-1991-B-MAP3-10001", 2, {3, 2}}, {"CD-1991-A-MAP3-10003", 2, {3, 2}},
    {"CD-1991-A-MAP3-10004", 1, {4, 0}},
};

// Indexed by the map scale digit 0 to 5; cac_scale_factor gives 0 outside that range.
const int32_t kScaleFactor[6] = {40, 20, 8, 4, 2, 1};
// Segment columns per 180 degrees at the coarsest factor, one per zone; multiplied by the scale
// factor in cac_pixel_sizes and cac_segment_name.
const int32_t kZoneColumns[CAC_ZONES] = {190, 152, 190, 152, 190};
constexpr int32_t ROWS_PER_180 = 195;

// Lower bounds of zones 1 to 4 (zone k runs from bound k to bound k + 1).
const double kZoneBounds[CAC_ZONES + 1] = {-90.0,       -51.69230769, -31.38461538,
                                           31.38461538, 51.69230769,  90.0};

const double PI = 4.0 * std::atan(1.0);
double rad(double degrees) { return degrees * PI / 180.0; }
double deg(double radians) { return radians * 180.0 / PI; }

// Changes into `name` relative to the current directory, in any letter case.
bool enter(const char* name) {
  DIRECTORY dir{};
  return text_copy(dir.path, name) && iSetDir(&dir) == 1;
}

// The system's error number after a failed call, or `otherwise` when the
// call left none.
int error_or(int otherwise) { return errno != 0 ? errno : otherwise; }

// Opens a product file in the current directory for reading: found in any
// letter case, refused when it is not a regular file (a FIFO would block
// the open). NULL when it is absent or cannot be opened; *err (when given)
// then holds the reason.
FILE* open_product_file(const char* name, int* err = nullptr) {
  int ignored;
  if (!err) err = &ignored;
  char found[MAX_OPEN_PATH + 1];
  // errno is cleared before each call whose failure is reported, so error_or can tell a fresh
  // error number from a stale one.
  errno = 0;
  if (!path_resolve(name, found, sizeof found)) {
    *err = error_or(ENOENT);
    return nullptr;
  }
  struct stat st;
  if (stat(found, &st) != 0) {
    *err = error_or(ENOENT);
    return nullptr;
  }
  // A directory reports EISDIR and any other non-regular entry EINVAL; only a regular file reaches
  // the open.
  if (!S_ISREG(st.st_mode)) {
    *err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  errno = 0;
  FILE* file = file_fopen(found, "rb");
  if (!file) *err = error_or(EIO);
  return file;
}

// A PA name names a directory below "map<digit>": it must not be empty, lead
// elsewhere or hold control characters.
bool usable_pa_name(const char* name) {
  // Besides "", "." and "..", the loop turns away names such as "a/b" that would lead out of the
  // map directory.
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\' || std::iscntrl(static_cast<unsigned char>(*c))) return false;
  return true;
}

// Changes into the root, then into "id". Messages through iError; `why`
// (when given) receives the directory that could not be entered and why.
bool enter_id_directory(const FILE_SPEC* spec, cac_read_failure* why = nullptr) {
  errno = 0;
  // `why` gets the root path on the first failure and root + "/id" on the second, each with the
  // errno the failed change left, or ENOENT.
  if (iSetDir(&spec->dir) != 1) {
    if (why) *why = cac_read_failure{spec->dir.path, error_or(ENOENT)};
    iError("Error changing directories.");
    return false;
  }
  errno = 0;
  if (!enter("id")) {
    if (why) *why = cac_read_failure{std::string(spec->dir.path) + "/id", error_or(ENOENT)};
    iError("Error changing directories. %s", "id");
    return false;
  }
  return true;
}

// Run before coverage is read, so a failed read leaves a record with no PAs rather than stale
// ones.
void clear_pas(cac_cd_info* info) {
  info->pa_count = 0;
  std::memset(info->pa_name, 0, sizeof info->pa_name);
  std::memset(info->pa_zone, 0, sizeof info->pa_zone);
  std::memset(info->pa_bounds, 0, sizeof info->pa_bounds);
}

// Division rounded toward minus infinity: floor_div(-7, 2) is -4 where -7 / 2 is -3, so pixel -1
// falls in segment -1, not 0.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// ---- identification and coverage ----

int16_t cac_read_cd_id(const FILE_SPEC* spec, cac_cd_info* info, cac_read_failure* why) {
  // Files are opened relative to the id directory entered here, which stays current afterwards.
  if (!enter_id_directory(spec, why)) return 0;
  const char* name = "cd_id.dat";
  const std::string path = std::string(spec->dir.path) + "/id/" + name;
  int err = 0;
  stream_holder file(open_product_file(name, &err));
  if (!file.f) {
    if (why) *why = cac_read_failure{path, err};
    iError("Error opening %s file...", name);
    return 0;
  }
  char text[SZ_CAC_CD_ID];
  errno = 0;
  // A short file leaves no stream error, so why.err is 0 and cac_check_cd reports it as short; a
  // read error gives errno or EIO.
  if (std::fread(text, 1, SZ_CAC_CD_ID, file.f) != SZ_CAC_CD_ID) {
    if (why) *why = cac_read_failure{path, std::ferror(file.f) ? error_or(EIO) : 0};
    iError("Error reading %s", name);
    return 0;
  }
  std::memcpy(info->cd_id, text, SZ_CAC_CD_ID);
  // cd_id must hold SZ_CAC_CD_ID + 1 bytes so the ID can be used as text.
  info->cd_id[SZ_CAC_CD_ID] = '\0';
  return 1;
}

int16_t cac_read_coverage(const FILE_SPEC* spec, cac_cd_info* info) {
  clear_pas(info);
  if (!enter_id_directory(spec)) return 0;
  const char* name = "cd_covrg.dat";
  stream_holder file(open_product_file(name));
  if (!file.f) {
    iError("Error opening cd_covrg.dat file...");
    return 0;
  }
  uint8_t count_bytes[SZ_CAC_PA_COUNT];
  if (std::fread(count_bytes, 1, sizeof count_bytes, file.f) != sizeof count_bytes) {
    iNote("Error reading Numer of PAs from %s...", name);
    return 0;
  }
  // Only the second byte of the count field is the PA count; more than CAC_MAX_PA is refused
  // before any array is filled.
  const int32_t count = count_bytes[1];
  if (count > CAC_MAX_PA) {
    iError("cd_covrg.dat lists %ld PAs; a CAC disc holds at most %ld", static_cast<long>(count),
           static_cast<long>(CAC_MAX_PA));
    return 0;
  }
  // Reading goes into a copy, so *info changes only when the whole file has read; on failure it
  // keeps just the cleared PAs.
  cac_cd_info read = *info;
  for (int32_t k = 0; k < count; ++k) {
    uint8_t record[SZ_CAC_PA_RECORD];
    // Each PA record is its name followed by four big-endian 32-bit signed bounds in units of
    // CAC_BOUND_UNIT, stored at bound indexes 0 to 3 in file order.
    if (std::fread(record, 1, SZ_CAC_PA_NAME, file.f) != SZ_CAC_PA_NAME) {
      iError("Error reading  PA name from CD_COVRG.DAT file");
      return 0;
    }
    std::memcpy(read.pa_name[k], record, SZ_CAC_PA_NAME);
    read.pa_name[k][SZ_CAC_PA_NAME] = '\0';
    if (!usable_pa_name(read.pa_name[k])) {
      iError("PA %ld of cd_covrg.dat has no usable directory name", static_cast<long>(k + 1));
      return 0;
    }
    uint8_t* bounds = record + SZ_CAC_PA_NAME;
    if (std::fread(bounds, 1, 4 * SZ_CAC_PA_BOUND, file.f) != 4 * SZ_CAC_PA_BOUND) {
      iError("Error reading  SI from CD_COVRG.DAT file...");
      return 0;
    }
    for (int b = 0; b < 4; ++b) {
      const int32_t units = static_cast<int32_t>(get_be32(bounds + b * SZ_CAC_PA_BOUND));
      read.pa_bounds[k][b] = units * CAC_BOUND_UNIT;
    }
  }
  read.pa_count = count;

  // The lookup reads cd_id, so cac_read_cd_id must have filled it first, as cac_check_cd does.
  const zone_table_row* known = nullptr;
  for (const zone_table_row& row : kZoneTable)
    if (std::memcmp(read.cd_id, row.cd_id, SZ_CAC_CD_ID) == 0) known = &row;
  if (known) {
    for (int32_t k = 0; k < count; ++k)
      read.pa_zone[k] = k < known->zone_count ? known->zones[k] : 0;
  } else if (count > 0) {
    // Otherwise one zone byte per PA follows all the PA records; a zero count reads none and
    // succeeds with no PAs.
    uint8_t zones[CAC_MAX_PA];
    if (std::fread(zones, 1, static_cast<size_t>(count), file.f) != static_cast<size_t>(count)) {
      iError("Error reading the PA zones from CD_COVRG.DAT file...");
      return 0;
    }
    for (int32_t k = 0; k < count; ++k) {
      if (zones[k] >= CAC_ZONES) {
        iError("PA %s of cd_covrg.dat has zone %d; zones run from 0 to 4", read.pa_name[k],
               zones[k]);
        return 0;
      }
      read.pa_zone[k] = static_cast<int8_t>(zones[k]);
    }
  }
  *info = read;
  return 1;
}

// The order matters: the ID and its scale digit come before coverage, whose zone lookup reads the
// ID. An ID with "MAP" at CAC_CD_ID_MAP_AT and '3' at CAC_CD_ID_SCALE_AT gives scale 3.
int16_t cac_check_cd(const FILE_SPEC* spec, cac_cd_info* info) {
  cac_read_failure why;
  if (cac_read_cd_id(spec, info, &why) != 1) {
    iNote("Could not read CAC CD ID");
    // The path and the reason; a file that is there but short has no
    // system error.
    iNote("  %s: %s", why.name.c_str(),
          why.err != 0 ? std::strerror(why.err) : "shorter than 20 bytes");
    return 0;
  }
  if (std::memcmp(info->cd_id + CAC_CD_ID_MAP_AT, "MAP", 3) != 0) {
    iNote("Not a proper CAC CDROM");
    return 0;
  }
  const char digit = info->cd_id[CAC_CD_ID_SCALE_AT];
  if (digit < '0' || digit > '5') {
    iNote("The CAC CD ID has no map scale digit 0 to 5 at byte 13");
    return 0;
  }
  info->scale = digit - '0';
  if (cac_read_coverage(spec, info) != 1) {
    iNote("Could not read CAC CD coverage");
    return 0;
  }
  return 1;
}

// Takes the parent of the input directory: with '/' separators, "/mnt/cd/id/" loses its trailing
// slash and becomes "/mnt/cd", "id" becomes "." and "/id" becomes "/". A path that does not
// resolve is used as given.
int16_t cac_disc_root(const FILE_SPEC* input, FILE_SPEC* root) {
  char text[SZ_DIRECTORY];
  if (!path_resolve(input->dir.path, text, sizeof text) && !text_copy(text, input->dir.path))
    return 0;
  path_native_separators(text);
  size_t length = std::strlen(text);
  while (length > 1 && text[length - 1] == '/') text[--length] = '\0';
  char* cut = std::strrchr(text, '/');
  if (!cut)
    std::strcpy(text, ".");
  else if (cut == text)
    text[1] = '\0';
  else
    *cut = '\0';
  FILE_SPEC made = *input;
  if (!text_copy(made.dir.path, text)) return 0;
  *root = made;
  return 1;
}

// ---- geometry ----

int16_t cac_zone(double lat, int32_t* zone) {
  *zone = 4;
  // The intervals are half open, so a latitude of exactly 90, or NaN, matches none and keeps the
  // default 4; 40 lies in [31.38, 51.69) and gives zone 3. Always returns 1.
  for (int32_t k = 0; k < CAC_ZONES; ++k)
    if (lat >= kZoneBounds[k] && lat < kZoneBounds[k + 1]) *zone = k;
  return 1;
}

int32_t cac_scale_factor(int32_t scale) {
  return scale >= 0 && scale <= 5 ? kScaleFactor[scale] : 0;
}

int32_t cac_zone_columns(int32_t zone) {
  return zone >= 0 && zone < CAC_ZONES ? kZoneColumns[zone] : 0;
}

// Degrees per pixel: 180 degrees spread over n × 195 segment rows, or n × the zone's columns, each
// CAC_SEGMENT_EDGE pixels; scale 5 (n = 1) gives 180 / 195 / CAC_SEGMENT_EDGE per row. False when
// the scale or zone gives a zero factor.
bool cac_pixel_sizes(int32_t scale, int32_t zone, double* lat_size, double* lon_size) {
  const int32_t n = cac_scale_factor(scale);
  const int32_t e = cac_zone_columns(zone);
  if (n == 0 || e == 0) return false;
  *lat_size = 180.0 / (n * ROWS_PER_180) / CAC_SEGMENT_EDGE;
  *lon_size = 180.0 / (n * e) / CAC_SEGMENT_EDGE;
  return true;
}

// The poles are fixed and the equator is a separate case because the atan divides by sin(lat),
// which is 0 there. Example: lat 60, lon 0 gives u = asin(0.5) = 30 and v = atan(0) + 180 = 180.
void cac_polar_forward(double lat, double lon, double* u, double* v) {
  if (lat == 90.0) {
    *u = 0.0;
    *v = 180.0;
    return;
  }
  if (lat == -90.0) {
    *u = 0.0;
    *v = 0.0;
    return;
  }
  const double phi = rad(lat), lambda = rad(lon);
  *u = deg(std::asin(std::cos(phi) * std::cos(lambda)));
  if (lat == 0.0) {
    *v = lon < 0 ? -90.0 : 90.0;
  } else {
    *v = deg(std::atan(-std::cos(phi) * std::sin(lambda) / std::sin(phi)));
    if (lat > 0) *v += 180.0;
  }
}

bool cac_geo_to_segment(double lat, double lon, int32_t scale, int32_t zone,
                        cac_source_pixel* out) {
  double lat_size, lon_size;
  if (!cac_pixel_sizes(scale, zone, &lat_size, &lon_size)) return false;
  double y = lat, x = lon;
  if (cac_polar_zone(zone)) cac_polar_forward(lat, lon, &y, &x);
  // Written as negated comparisons so NaN is refused too; the bound also keeps the floors within
  // int64 before conversion.
  if (!(std::fabs(y) <= 1000.0) || !(std::fabs(x) <= 1000.0)) return false;
  const int64_t row = static_cast<int64_t>(std::floor(y / lat_size));
  const int64_t col = static_cast<int64_t>(std::floor(x / lon_size));
  const int64_t seg_row = floor_div(row, CAC_SEGMENT_EDGE);
  const int64_t seg_col = floor_div(col, CAC_SEGMENT_EDGE);
  out->seg_row = static_cast<int32_t>(seg_row);
  out->seg_col = static_cast<int32_t>(seg_col);
  // Rows inside a segment count downward: pixel row -1 lies in segment row floor_div(-1,
  // CAC_SEGMENT_EDGE) = -1, is CAC_SEGMENT_EDGE - 1 within it, and comes out as row 0.
  out->row = CAC_SEGMENT_EDGE - 1 - static_cast<int32_t>(row - seg_row * CAC_SEGMENT_EDGE);
  out->col = static_cast<int32_t>(col - seg_col * CAC_SEGMENT_EDGE);
  return true;
}

// Row 0, column 0 gives 162018001. cac_segment_row_col inverts this for rows -9001 to 8999:
// 162018001 % 18001 = 9001 gives row 0, and 162018001 / 18001 = 9000 gives column 0.
int64_t cac_segment_number(int32_t row, int32_t col) {
  return static_cast<int64_t>(col) * 18001 + row + 162018001;
}

bool cac_segment_row_col(int64_t number, int32_t* row, int32_t* col) {
  // A name holds 10 digits; rows take 18001 numbers per column.
  if (number < 0 || number > 9999999999LL) return false;
  *row = static_cast<int32_t>(number % 18001) - 9001;
  *col = static_cast<int32_t>(number / 18001) - 9000;
  return true;
}

// Gives the segment corner at row and column times the segment's extent in degrees; in polar zones
// that position is mapped back through cac_polar_inverse.
bool cac_segment_to_geo(int32_t zone, int32_t scale, int32_t row, int32_t col, double* lat,
                        double* lon) {
  double lat_size, lon_size;
  if (!cac_pixel_sizes(scale, zone, &lat_size, &lon_size)) return false;
  const double y = row * (lat_size * CAC_SEGMENT_EDGE);
  const double x = col * (lon_size * CAC_SEGMENT_EDGE);
  if (cac_polar_zone(zone)) {
    cac_polar_inverse(y, x, zone, lat, lon);
  } else {
    *lat = y;
    *lon = x;
  }
  return true;
}

// Inverse of cac_polar_forward: u 30, v 180 gives lat asin(cos 30) = 60 and lambda atan(0) = 0.
// The result is wrapped into [-180, 180).
void cac_polar_inverse(double u, double v, int32_t zone, double* lat, double* lon) {
  const double cu = std::cos(rad(u));
  *lat = deg(std::asin(-cu * std::cos(rad(v))));
  double lambda;
  if (u == 0.0) {
    // The rotated equator runs through both poles along 90 and -90.
    const bool west = v < 0 || (zone == 4 && v > 180);
    lambda = west ? -90.0 : 90.0;
  } else {
    lambda = deg(std::atan(cu * std::sin(rad(v)) / std::sin(rad(u))));
    if (u < 0) lambda += 180.0;
  }
  if (lambda >= 180.0) lambda -= 360.0;
  if (lambda < -180.0) lambda += 360.0;
  *lon = lambda;
}

// Takes a sign, degrees, minutes and a five-character seconds field with at most one point:
// "+451230.50" gives 45 + 12/60 + 30.5/3600 = 45.2084722. Degrees are capped at 90 with 2 digits
// and 180 with 3, both in the field and in the total, so "+900001.00" is refused.
bool cac_read_dms(const char* text, int32_t degree_digits, double* degrees) {
  if (degree_digits != 2 && degree_digits != 3) return false;
  // sign, degrees, 2 digits of minutes, 5 characters of seconds
  const size_t length = 1 + static_cast<size_t>(degree_digits) + 2 + 5;
  if (std::strlen(text) != length || (text[0] != '+' && text[0] != '-')) return false;
  for (size_t i = 1; i < length - 5; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  int points = 0;
  for (size_t i = length - 5; i < length; ++i) {
    if (text[i] == '.')
      ++points;
    else if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  if (points > 1) return false;
  char sign = 0;
  double d = 0, m = 0, sec = 0;
  const int fields = degree_digits == 2 ? std::sscanf(text, "%c%2lf%2lf%5lf", &sign, &d, &m, &sec)
                                        : std::sscanf(text, "%c%3lf%2lf%5lf", &sign, &d, &m, &sec);
  if (fields != 4) return false;
  if (d > (degree_digits == 2 ? 90.0 : 180.0) || m >= 60.0 || sec >= 60.0) return false;
  const double value = d + m / 60.0 + sec / 3600.0;
  if (value > (degree_digits == 2 ? 90.0 : 180.0)) return false;
  *degrees = sign == '-' ? -value : value;
  return true;
}

bool cac_angle_code(double degrees, int32_t* code) {
  if (!(degrees >= -180.0 && degrees <= 180.0)) return false;
  // Rounds to the nearest bound unit, the unit cac_read_coverage multiplies by; the range test
  // also refuses NaN.
  const double units = std::round(degrees / CAC_BOUND_UNIT);
  *code = units >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(units);
  return true;
}

bool cac_segment_name(int32_t row, int32_t col, int32_t zone, int32_t scale, char* row_dir,
                      char* file_name) {
  const int64_t m = static_cast<int64_t>(cac_zone_columns(zone)) * cac_scale_factor(scale);
  // m is 0 for an unknown zone or scale. The wrap maps col into [-m, m): with m 190, col 190 gives
  // floor_div(380, 380) = 1 and 190 - 380 = -190, and col -191 gives -1 and 189.
  if (m == 0) return false;
  // Columns run once round the world, [-M, M).
  const int64_t wrapped = floor_div(static_cast<int64_t>(col) + m, 2 * m) * -2 * m + col;
  // Rows lie within +-90 degrees, that is within 3900 rows at the finest scale.
  if (row <= -100000 || row >= 100000) return false;
  char text[16];
  // "R", a sign digit ('1' when negative) and five digits of magnitude; the range check keeps this
  // to 7 characters, so copying 8 bytes takes the terminator too: row -12 gives "R100012".
  std::snprintf(text, sizeof text, "R%c%05ld", row < 0 ? '1' : '0',
                static_cast<long>(row < 0 ? -row : row));
  std::memcpy(row_dir, text, 8);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%010lld",
                static_cast<long long>(cac_segment_number(row, static_cast<int32_t>(wrapped))));
  // The 8.3 name: the first 8 digits, the last 2 and the zone digit.
  std::memcpy(file_name, digits, 8);
  // Row 0, column 0, zone 2 gives the digits "0162018001" and the name "01620180.012".
  file_name[8] = '.';
  file_name[9] = digits[8];
  file_name[10] = digits[9];
  file_name[11] = static_cast<char>('0' + zone);
  file_name[12] = '\0';
  return true;
}

// ---- segments and palette ----

int16_t cac_enter_pa(const FILE_SPEC* root, const cac_cd_info* info, const char* what) {
  // On success the current directory is the PA directory under map<scale>; segment and palette
  // opens use names relative to it, so this must run first. An out-of-range pa_current gives the
  // empty name, which is refused.
  if (iSetDir(&root->dir) != 1) {
    iError("Error changing directories.");
    return 0;
  }
  char map_dir[16];
  std::snprintf(map_dir, sizeof map_dir, "map%ld", static_cast<long>(info->scale));
  // Only the wording of the PA message depends on `what`.
  const bool segments = std::strcmp(what, "open segment") == 0;
  if (!enter(map_dir)) {
    iError("Error changing directories.(%s) %s", what, map_dir);
    return 0;
  }
  const int32_t k = info->pa_current;
  const char* pa = k >= 0 && k < info->pa_count ? info->pa_name[k] : "";
  if (!usable_pa_name(pa) || !enter(pa)) {
    if (segments)
      iError("Error changing directories.(open segment %s", pa);
    else
      iError("Error changing directories.(%s) %s", what, pa);
    return 0;
  }
  return 1;
}

// Absent, with no message, when no name can be built or the path does not resolve; an error when
// the entry exists but is not a regular file or will not open. `relative` is filled before the
// lookup so it names the path even when absent. On success the caller owns *file.
int cac_open_segment(const cac_cd_info* info, int32_t row, int32_t col, FILE** file,
                     std::string* relative) {
  *file = nullptr;
  if (relative) relative->clear();
  char row_dir[8], name[13];
  if (!cac_segment_name(row, col, info->zone, info->scale, row_dir, name))
    return CAC_SEGMENT_ABSENT;
  char path[32], found[MAX_OPEN_PATH + 1];
  std::snprintf(path, sizeof path, "%s/%s", row_dir, name);
  if (relative) *relative = path;
  if (!path_resolve(path, found, sizeof found)) return CAC_SEGMENT_ABSENT;
  struct stat st;
  if (stat(found, &st) != 0 || !S_ISREG(st.st_mode)) {
    iError("Segment file %s is not a regular file", path);
    return CAC_SEGMENT_ERROR;
  }
  *file = file_fopen(found, "rb");
  if (!*file) {
    iError("Error opening segment file %s", path);
    return CAC_SEGMENT_ERROR;
  }
  return CAC_SEGMENT_OPEN;
}

int16_t read_compressed_segment(FILE* file, uint8_t* codebook, uint8_t* indexes) {
  // The stream is closed on every return, so callers must not close it after handing it over.
  stream_holder closing(file);
  if (std::fread(codebook, 1, SZ_CAC_CODEBOOK, file) != SZ_CAC_CODEBOOK) {
    iNote("Error reading segment codebook");
    return 0;
  }
  if (std::fread(indexes, 1, SZ_CAC_INDEXES, file) != SZ_CAC_INDEXES) {
    iNote("Error reading compressed segment");
    return 0;
  }
  return 1;
}

int16_t cac_read_palette(const FILE_SPEC* root, const cac_cd_info* info, uint8_t* palette) {
  if (cac_enter_pa(root, info, "palette read") != 1) return 0;
  const char* name = "palette.dat";
  stream_holder file(open_product_file(name));
  if (!file.f) {
    iError("Error opening palette file(%s)...", name);
    return 0;
  }
  uint8_t bytes[SZ_CAC_PALETTE_FILE];
  if (std::fread(bytes, 1, sizeof bytes, file.f) != sizeof bytes) {
    iError("Error reading palette file...");
    return 0;
  }
  // The output holds 769 bytes: 0 at index 0, then three 256-byte planes taken from 2-byte pairs:
  // the first from the even bytes from 512 on, the second from the odd bytes below 512, the third
  // from the odd bytes from 513 on. The file must therefore hold at least 1024 bytes.
  palette[0] = 0;
  for (int i = 0; i < 256; ++i) {
    palette[1 + i] = bytes[512 + 2 * i];
    palette[257 + i] = bytes[2 * i + 1];
    palette[513 + i] = bytes[513 + 2 * i];
  }
  return 1;
}

// ---- segment pixels ----

uint8_t cac_pixel(int32_t row, int32_t col, const uint8_t* codebook, const uint8_t* indexes) {
  // Each row of 4×4 blocks takes 256 index bytes, four per block for its 2×2 quadrants, and each
  // codebook entry is a 2×2 cell in row order. Row 5, column 6: index 256 + 4 + 0 + 1 = 261, then
  // byte 2 of that entry.
  const int32_t entry =
      indexes[(row / 4) * 256 + (col / 4) * 4 + 2 * ((row / 2) % 2) + (col / 2) % 2];
  return codebook[entry * 4 + 2 * (row % 2) + col % 2];
}

// Writes every pixel in the layout cac_pixel reads, one codebook entry per quadrant; `image` must
// hold CAC_SEGMENT_EDGE × CAC_SEGMENT_EDGE bytes.
void cac_decompress(const uint8_t* codebook, const uint8_t* indexes, uint8_t* image) {
  constexpr int32_t blocks = CAC_SEGMENT_EDGE / 4;
  for (int32_t b = 0; b < blocks; ++b)
    for (int32_t k = 0; k < blocks; ++k)
      for (int32_t q = 0; q < 4; ++q) {
        // Quadrant q: 0 upper left, 1 upper right, 2 lower left, 3 lower right.
        const uint8_t* entry = codebook + indexes[b * 256 + k * 4 + q] * 4;
        const int32_t top = 4 * b + 2 * (q / 2), left = 4 * k + 2 * (q % 2);
        for (int32_t p = 0; p < 4; ++p)
          image[(top + p / 2) * CAC_SEGMENT_EDGE + left + p % 2] = entry[p];
      }
}

int cac_expand_segment(const FILE_SPEC* root, const cac_cd_info* info, int32_t row, int32_t col,
                       uint8_t* image) {
  // The segment name is relative, so the PA is entered first; an absent segment passes through as
  // CAC_SEGMENT_ABSENT.
  if (cac_enter_pa(root, info, "open segment") != 1) return CAC_SEGMENT_ERROR;
  FILE* file = nullptr;
  const int opened = cac_open_segment(info, row, col, &file);
  if (opened != CAC_SEGMENT_OPEN) return opened;
  held_block<uint8_t> codebook, indexes;
  if (!codebook.alloc(SZ_CAC_CODEBOOK) || !indexes.alloc(SZ_CAC_INDEXES)) {
    // Closed here only because the stream has not yet been handed to read_compressed_segment,
    // which closes it itself on both of its outcomes.
    std::fclose(file);
    iError("Error allocating space for codebook");
    return CAC_SEGMENT_ERROR;
  }
  if (read_compressed_segment(file, codebook.p, indexes.p) != 1) {
    iError("Error reading codebook and compressed segment %ld %ld", static_cast<long>(row),
           static_cast<long>(col));
    return CAC_SEGMENT_ERROR;
  }
  cac_decompress(codebook.p, indexes.p, image);
  return CAC_SEGMENT_OPEN;
}

// trunc(v + 0.5) rounds half up for positive values, so x from above -1.5 to below 0.5 gives
// column 0; y is flipped, so y 0.2 gives row 255, and x 10.6 gives column 11. NaN fails the range
// test.
uint8_t cac_inten(double x, double y, const uint8_t* codebook, const uint8_t* indexes) {
  const double col = std::trunc(x + 0.5);
  const double row = 255.0 - std::trunc(y + 0.5);
  if (!(col >= 0 && col <= 255 && row >= 0 && row <= 255)) {
    // Positions beyond what the message's numbers hold show as -1.
    auto shown = [](double v) { return std::fabs(v) < 2147483647.0 ? static_cast<long>(v) : -1L; };
    iError("cac_inten \nx1=%ld, y1=%ld,\nNc=%ld,Nr=%ld", shown(col), shown(row), 256L, 256L);
    return 0;
  }
  return cac_pixel(static_cast<int32_t>(row), static_cast<int32_t>(col), codebook, indexes);
}
