// DTED disc layout: the cell header records, text lines, the area list
// (coverage and first cell), and opening the area list and the cells.
//
// UHL, user header label (80 bytes of text):
//   offset width  field
//      0     3    "UHL" sentinel
//      3     1    fixed "1"
//      4     7    longitude of origin DDDMMSS
//     11     1    its hemisphere, E or W
//     12     7    latitude of origin DDDMMSS
//     19     1    its hemisphere, N or S
//     20     4    longitude interval, tenths of a second
//     24     4    latitude interval, tenths of a second
//     28     4    absolute vertical accuracy, metres, or "NA"
//     32     3    security code
//     35    12    unique reference (producers pad it with blanks or NULs)
//     47     4    number of longitude lines (profiles)
//     51     4    number of latitude points per profile
//     55     1    multiple accuracy flag
//     56    24    reserved
// Fields are read by column; the counts and intervals must be four digits
// and not zero, the angles seven digits with minutes and seconds below 60.
//
// DSI, data set identification (648 bytes): "DSI" sentinel, listed only.
// ACC, accuracy description (2700 bytes): "ACC" sentinel, then
//      3     4    absolute horizontal accuracy, metres, or "NA"
//      7     4    absolute vertical accuracy
//     11     4    relative horizontal accuracy
//     15     4    relative vertical accuracy
//
// Area list "text/onc.dir", lines of text, columns from 0:
//   longitude line: four blanks, hemisphere letter at 4 ("E" east, other
//                   letters west), degrees of the west edge at 5-7; columns
//                   4-7 name the longitude directory ("E012")
//   latitude line:  nine blanks, hemisphere letter at 9 ("N" north, other
//                   letters south), degrees of the south edge at 10-11,
//                   level digit at 15; columns 9-11 name the cell ("N34")
// Latitude lines follow the longitude line of their column; other lines are
// ignored, as are lines whose degrees are not digits or lie off the globe.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/iface.h"
#include "elevation/dted.h"
#include "elevation/dted_internal.h"
#include "elevation/input_file.h"
#include "lib/geodesy.h"

namespace {

constexpr size_t UHL_SENTINEL = 0, UHL_LON = 4, UHL_LON_HEMI = 11, UHL_LAT = 12, UHL_LAT_HEMI = 19,
                 UHL_LON_INTERVAL = 20, UHL_LAT_INTERVAL = 24, UHL_VERTICAL_ACCURACY = 28,
                 UHL_SECURITY = 32, UHL_REFERENCE = 35, UHL_LON_COUNT = 47, UHL_LAT_COUNT = 51,
                 UHL_MULTIPLE = 55, UHL_RESERVED = 56;
static_assert(3 + 1 + 7 + 1 + 7 + 1 + 4 + 4 + 4 + 3 + 12 + 4 + 4 + 1 + 24 == SZ_DTED_UHL,
              "UHL field widths add up to 80");
static_assert(UHL_RESERVED + 24 == SZ_DTED_UHL && UHL_VERTICAL_ACCURACY + 4 == UHL_SECURITY &&
                  UHL_SECURITY + 3 == UHL_REFERENCE && UHL_REFERENCE + 12 == UHL_LON_COUNT &&
                  UHL_LAT_COUNT + 4 == UHL_MULTIPLE,
              "UHL offsets follow the field widths");

constexpr size_t ACC_FIELDS = 3;  // first of the four 4-character accuracies

// Columns of the area list.
constexpr size_t ONC_LON_HEMI = 4, ONC_LON_DEGREES = 5, ONC_LON_NAME_WIDTH = 4;
constexpr size_t ONC_LAT_HEMI = 9, ONC_LAT_DEGREES = 10, ONC_LAT_NAME_WIDTH = 3, ONC_LEVEL = 15;
constexpr int32_t ONC_LINE = 100;  // line buffer: 99 characters and the terminator

// The value of `width` decimal digits at `text`; false when one is not a digit.
bool digits_value(const char* text, size_t width, int32_t* value) {
  int32_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// A packed DDDMMSS angle of seven digits, at most `limit` degrees.
bool packed_angle(const char* text, int32_t limit, double* degrees) {
  int32_t d, m, s;
  if (!digits_value(text, 3, &d) || !digits_value(text + 3, 2, &m) ||
      !digits_value(text + 5, 2, &s) || m >= 60 || s >= 60 || d > limit ||
      (d == limit && (m | s) != 0))
    return false;
  packed_dms_to_deg(d * 10000.0 + m * 100.0 + s, degrees);
  return true;
}

bool blanks(const char* line, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (line[i] != ' ') return false;
  return true;
}

// Enters the subdirectory `name` of the current directory (any letter case).
// Changes into `name` below the current directory. The windowed program's
// iStrToDir only converts the text, so the change is made here.
bool enter(const char* name) {
  DIRECTORY here;
  return iStrToDir(name, &here) == 1 && iSetDir(&here) == 1;
}

}  // namespace

// ---- cell header records ----

int16_t dted_uhl_parse(const char* record, dted_uhl* uhl, char* reason, size_t capacity) {
  auto fail = [&](const char* why) -> int16_t {
    if (reason && capacity) std::snprintf(reason, capacity, "%s", why);
    return 0;
  };
  if (std::memcmp(record + UHL_SENTINEL, "UHL", 3) != 0) return fail("no UHL record");
  dted_uhl u{};
  if (!packed_angle(record + UHL_LON, 180, &u.lon_origin) ||
      (record[UHL_LON_HEMI] != 'E' && record[UHL_LON_HEMI] != 'W'))
    return fail("bad longitude of origin");
  if (!packed_angle(record + UHL_LAT, 90, &u.lat_origin) ||
      (record[UHL_LAT_HEMI] != 'N' && record[UHL_LAT_HEMI] != 'S'))
    return fail("bad latitude of origin");
  if (record[UHL_LON_HEMI] == 'W') u.lon_origin = -u.lon_origin;
  if (record[UHL_LAT_HEMI] == 'S') u.lat_origin = -u.lat_origin;
  if (!digits_value(record + UHL_LON_INTERVAL, 4, &u.lon_interval) || u.lon_interval == 0 ||
      !digits_value(record + UHL_LAT_INTERVAL, 4, &u.lat_interval) || u.lat_interval == 0)
    return fail("bad posting interval");
  if (!digits_value(record + UHL_LON_COUNT, 4, &u.lon_count) || u.lon_count < 2 ||
      !digits_value(record + UHL_LAT_COUNT, 4, &u.lat_count) || u.lat_count < 2)
    return fail("bad number of profiles or points");
  *uhl = u;
  return 1;
}

int64_t dted_cell_bytes(const dted_uhl* uhl) {
  const int64_t record =
      2 * static_cast<int64_t>(uhl->lat_count) + SZ_DTED_RECORD_HEAD + SZ_DTED_RECORD_TAIL;
  return static_cast<int64_t>(DTED_DATA_OFFSET) + record * uhl->lon_count;
}

void dted_acc_parse(const char* record, double accuracy[4]) {
  for (int k = 0; k < 4; ++k) {
    const char* field = record + ACC_FIELDS + 4 * k;
    // Blanks around the digits are allowed ("  12", "12  "); "NA" and
    // anything else without a number give -1.
    size_t first = 0, last = 4;
    while (first < last && field[first] == ' ') ++first;
    while (last > first && field[last - 1] == ' ') --last;
    int32_t value;
    accuracy[k] = last > first && digits_value(field + first, last - first, &value) ? value : -1.0;
  }
}

void dted_samples_decode(const uint8_t* bytes, int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint16_t word = get_be16(bytes + 2 * i);
    const int16_t magnitude = static_cast<int16_t>(word & 0x7FFF);
    samples[i] = (word & 0x8000) ? static_cast<int16_t>(-magnitude) : magnitude;
  }
}

// ---- text lines ----

char* dtGetLine(char* buffer, int32_t size, FILE* stream) {
  if (!buffer || size < 1 || !stream) return nullptr;
  int32_t stored = 0, read = 0;
  int c = EOF;
  while (read < size - 1 && (c = std::fgetc(stream)) != EOF) {
    ++read;
    if (c == '\n' || c == '\f' || c == '\r') {
      if (stored == 0) continue;  // line ends before any text are skipped
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return stored == 0 && c == EOF ? nullptr : buffer;
}

// ---- opening ----

FILE* dtFileOpenOncdir(const FILE_SPEC* root) {
  if (!root || iSetDir(&root->dir) != 1) {
    iError("Error changing directories.");
    return nullptr;
  }
  if (!enter("text")) {
    iError("Error changing directories. %s", "text");
    return nullptr;
  }
  FILE* stream = elev_open_input("onc.dir");
  if (!stream) {
    // An area list that is there but that the system cannot look at or
    // open is named with the system's reason.
    int reason = 0;
    elev_why_unopened("onc.dir", &reason);
    iError("dtFileOpenOncdir failed%s", file_open_reason(reason).c_str());
  }
  return stream;
}

FILE* dtFileOpenCell(const FILE_SPEC* root, const char* lon_dir, const char* lat_name,
                     int32_t level) {
  if (!root || !lon_dir || !lat_name) return nullptr;
  if (iSetDir(&root->dir) != 1) iError("Error changing directories. %s", root->dir.path);
  if (!enter("dted")) iError("Error changing directories. %s", "dted");
  if (!enter(lon_dir)) iError("Error changing directories. %s", lon_dir);
  char name[32];
  std::snprintf(name, sizeof name, "%s.dt%ld", lat_name, static_cast<long>(level));
  return elev_open_input(name);
}

std::string dted_cell_path(const FILE_SPEC* root, const char* lon_dir, const char* lat_name,
                           int32_t level) {
  return std::string(root->dir.path, strnlen(root->dir.path, SZ_DIRECTORY)) + "/dted/" + lon_dir +
         "/" + lat_name + ".dt" + std::to_string(level);
}

// ---- the area list ----

bool dted_onc_line(const char* line, dted_onc_entry* entry) {
  const size_t length = std::strlen(line);
  *entry = dted_onc_entry{};
  int32_t degrees;
  if (length > ONC_LAT_DEGREES + 1 && blanks(line, ONC_LAT_HEMI)) {
    // A row is named by its south edge: N00 to N89, and S01 to S90 (S90
    // runs from 90 S to 89 S).
    const bool north = line[ONC_LAT_HEMI] == 'N';
    if (!std::isalpha(static_cast<unsigned char>(line[ONC_LAT_HEMI])) ||
        !digits_value(line + ONC_LAT_DEGREES, 2, &degrees) || degrees > (north ? 89 : 90))
      return false;
    entry->kind = DTED_ONC_LATITUDE;
    entry->degrees = north ? degrees : -degrees;
    std::memcpy(entry->name, line + ONC_LAT_HEMI, ONC_LAT_NAME_WIDTH);
    entry->level = length > ONC_LEVEL ? line[ONC_LEVEL] : '\0';
    return true;
  }
  if (length > ONC_LON_DEGREES + 2 && blanks(line, ONC_LON_HEMI)) {
    if (!std::isalpha(static_cast<unsigned char>(line[ONC_LON_HEMI])) ||
        !digits_value(line + ONC_LON_DEGREES, 3, &degrees) || degrees > 180)
      return false;
    entry->kind = DTED_ONC_LONGITUDE;
    entry->degrees = line[ONC_LON_HEMI] == 'E' ? degrees : -degrees;
    std::memcpy(entry->name, line + ONC_LON_HEMI, ONC_LON_NAME_WIDTH);
    return true;
  }
  return false;
}

int16_t dted_coverage_shifted(const FILE_SPEC* root, int32_t shift, dted_bounds* coverage) {
  FILE* stream = dtFileOpenOncdir(root);
  if (!stream) {
    iNote("Error opening dted onc.dir text file");
    return 0;
  }
  dted_bounds b{180, -180, 90, -90};
  bool any_latitude = false, any_longitude = false;
  char line[ONC_LINE];
  while (dtGetLine(line, ONC_LINE, stream)) {
    dted_onc_entry entry;
    if (!dted_onc_line(line, &entry)) continue;
    double v = entry.degrees;
    if (entry.kind == DTED_ONC_LATITUDE) {
      any_latitude = true;
      b.south = std::fmin(b.south, v);
      b.north = std::fmax(b.north, v);
    } else {
      if (shift == -1 && v > 0) v -= 360;
      if (shift == 1 && v < 0) v += 360;
      any_longitude = true;
      b.west = std::fmin(b.west, v);
      b.east = std::fmax(b.east, v);
    }
  }
  std::fclose(stream);
  if (!any_latitude || !any_longitude) {
    iNote("The dted onc.dir text file lists no cells");
    return 0;
  }
  // The names are the south-west corners of one-degree cells.
  b.north += 1;
  b.east += 1;
  *coverage = b;
  return 1;
}

int16_t dted_coverage(const FILE_SPEC* root, dted_bounds* coverage) {
  return dted_coverage_shifted(root, 0, coverage);
}

int16_t dted_listed_cells(const FILE_SPEC* root, std::vector<dted_listed_cell>* cells) {
  FILE* stream = dtFileOpenOncdir(root);
  if (!stream) {
    iNote("Error opening dted onc.dir text file");
    return 0;
  }
  char lon_dir[8] = "";
  char line[ONC_LINE];
  while (dtGetLine(line, ONC_LINE, stream)) {
    dted_onc_entry entry;
    if (!dted_onc_line(line, &entry)) continue;
    if (entry.kind == DTED_ONC_LONGITUDE) {
      std::snprintf(lon_dir, sizeof lon_dir, "%s", entry.name);
      lon_dir[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lon_dir[0])));
      continue;
    }
    if (lon_dir[0] == '\0') continue;  // a row before any column names no cell
    dted_listed_cell cell{};
    std::snprintf(cell.lon_dir, sizeof cell.lon_dir, "%s", lon_dir);
    std::snprintf(cell.lat_name, sizeof cell.lat_name, "%s", entry.name);
    cell.lat_name[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(cell.lat_name[0])));
    cell.level = std::isdigit(static_cast<unsigned char>(entry.level)) ? entry.level - '0' : -1;
    cells->push_back(cell);
  }
  std::fclose(stream);
  if (cells->empty()) {
    iNote("The dted onc.dir text file lists no cells");
    return 0;
  }
  return 1;
}

namespace {

// Why one listed cell cannot be probed (a missing level digit, a cell that
// does not open, a header that fails its checks), as the message that
// reports it; "" when its UHL was read into *uhl.
std::string probe_one(const FILE_SPEC* root, const dted_listed_cell& c, dted_uhl* uhl) {
  char text[160];
  if (c.level < 0) {
    std::snprintf(text, sizeof text, "The dted onc.dir text file gives no level for %s %s",
                  c.lon_dir, c.lat_name);
    return text;
  }
  FILE* cell = dtFileOpenCell(root, c.lon_dir, c.lat_name, c.level);
  if (!cell) {
    int reason = 0;
    elev_why_unopened(dted_cell_path(root, c.lon_dir, c.lat_name, c.level).c_str(), &reason);
    std::snprintf(text, sizeof text, "Error opening DTED file %s %s.dt%ld%s", c.lon_dir, c.lat_name,
                  static_cast<long>(c.level), file_open_reason(reason).c_str());
    return text;
  }
  char record[SZ_DTED_UHL];
  char reason[64] = "short header";
  const bool ok = std::fread(record, 1, sizeof record, cell) == sizeof record &&
                  dted_uhl_parse(record, uhl, reason, sizeof reason);
  std::fclose(cell);
  if (ok) return "";
  std::snprintf(text, sizeof text, "Error reading DTED file %s %s.dt%ld: %s", c.lon_dir,
                c.lat_name, static_cast<long>(c.level), reason);
  return text;
}

}  // namespace

int16_t dted_probe_cell(const FILE_SPEC* root, int32_t* lat_interval, int32_t* level) {
  std::vector<dted_listed_cell> cells;
  if (!dted_listed_cells(root, &cells)) return 0;
  // The first listed cell that can be read stands for the disc: a disc
  // that lacks its first cell (or holds it damaged) still gives the areas
  // of the cells it has. The walk names each missing cell of an area.
  std::string first_failure;
  for (const dted_listed_cell& c : cells) {
    dted_uhl uhl;
    const std::string failure = probe_one(root, c, &uhl);
    if (failure.empty()) {
      *lat_interval = uhl.lat_interval;
      *level = c.level;
      return 1;
    }
    if (first_failure.empty()) first_failure = failure;
  }
  // No listed cell can be read: the first one's failure is the disc's.
  iNote("%s", first_failure.c_str());
  return 0;
}

int16_t dted_parse_uhl(FILE* cell, dted_bounds* bounds, char* reason, size_t capacity) {
  if (reason && capacity) std::snprintf(reason, capacity, "short header");
  if (!cell || std::fseek(cell, 0, SEEK_SET) != 0) return 0;
  char record[SZ_DTED_UHL];
  const bool read = std::fread(record, 1, sizeof record, cell) == sizeof record;
  std::rewind(cell);
  dted_uhl uhl;
  if (!read || !dted_uhl_parse(record, &uhl, reason, capacity)) return 0;
  bounds->west = uhl.lon_origin;
  bounds->south = uhl.lat_origin;
  bounds->east = uhl.lon_origin + (uhl.lon_count - 1) * (uhl.lon_interval / 36000.0);
  bounds->north = uhl.lat_origin + (uhl.lat_count - 1) * (uhl.lat_interval / 36000.0);
  return 1;
}
