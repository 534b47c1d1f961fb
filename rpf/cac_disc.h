// CAC discs: identification and coverage files, the record built from them,
// the zone and segment geometry (with the rotated grid of the two polar
// zones), segment file names, segment reading and the palette.
//
// A CAC disc holds one map scale cut into segments of 256 x 256 pixels. The
// segments form a grid of latitude rows and longitude columns whose size
// depends on the scale digit and on one of five latitude zones; the polar
// zones 0 and 4 lay the same grid over rotated coordinates. The disc is
// divided into product areas (PA), each a directory below "map<digit>" with
// its own palette and segment files:
//
//   id/cd_id.dat                         disc identifier (20 bytes)
//   id/cd_covrg.dat                      PAs, their bounds and zones
//   map<digit>/<PA>/palette.dat          2048 bytes of colours
//   map<digit>/<PA>/R0nnnnn/dddddddd.ddz segment files (R1nnnnn south of row 0)
//
// Names are found in any letter case (and with a ";1" suffix) by the
// resolver of core/files.h.
//
// Result convention: int16_t 1 success, 0 failure after a message that the
// function has shown itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files.h"

// ---------------------------------------------------------------------------
// cd_id.dat: 20 bytes of text.
//   offset  width  meaning
//   0       10     series and edition, e.g. "CD-1990-A-"
//   10      3      "MAP" on a CAC disc
//   13      1      scale digit "0" to "5"
//   14      6      disc number
// ---------------------------------------------------------------------------
constexpr size_t SZ_CAC_CD_ID = 20;
constexpr size_t CAC_CD_ID_MAP_AT = 10;
constexpr size_t CAC_CD_ID_SCALE_AT = 13;

// ---------------------------------------------------------------------------
// cd_covrg.dat, every number big-endian:
//   offset          width  type    meaning
//   0               2      uint16  PA count n (only the low byte counts)
//   2 + 24k         8      chars   name of PA k (no terminator)
//   10 + 24k        4      int32   west longitude, units of 180 / 2^31 degrees
//   14 + 24k        4      int32   east longitude
//   18 + 24k        4      int32   south latitude
//   22 + 24k        4      int32   north latitude
//   2 + 24n + k     1      int8    latitude zone of PA k, 0 to 4 (not read
//                                  for the discs of the built-in zone table)
// ---------------------------------------------------------------------------
constexpr size_t SZ_CAC_PA_COUNT = 2;
constexpr size_t SZ_CAC_PA_NAME = 8;
constexpr size_t SZ_CAC_PA_BOUND = 4;
constexpr size_t SZ_CAC_PA_RECORD = 24;
static_assert(SZ_CAC_PA_NAME + 4 * SZ_CAC_PA_BOUND == SZ_CAC_PA_RECORD,
              "a PA record is its name and four bounds");
// Degrees per unit of a stored bound.
constexpr double CAC_BOUND_UNIT = 180.0 / 2147483648.0;

// The record holds at most this many PAs; a disc that lists more is refused.
constexpr int32_t CAC_MAX_PA = 5;

// Segments: 256 x 256 pixels; a codebook of 256 entries of 2 x 2 pixels,
// then four codebook numbers for each 4 x 4 block (64 x 64 blocks).
constexpr int32_t CAC_SEGMENT_EDGE = 256;
constexpr size_t SZ_CAC_CODEBOOK = 1024;
constexpr size_t SZ_CAC_INDEXES = 16384;
static_assert(SZ_CAC_CODEBOOK == 256 * 4, "256 entries of 2 x 2 pixels");
static_assert(SZ_CAC_INDEXES == 64 * 64 * 4, "four entries per 4 x 4 block");

// palette.dat: 2048 bytes; colour i has green at byte 2i + 1, red at byte
// 512 + 2i and blue at byte 513 + 2i. The palette buffer holds 0, then the
// 256 reds, the 256 greens and the 256 blues.
constexpr size_t SZ_CAC_PALETTE_FILE = 2048;
constexpr size_t SZ_CAC_PALETTE = 769;
static_assert(SZ_CAC_PALETTE == 1 + 3 * 256, "a leading 0 and three colour planes");

// One disc in use (allocated zero-filled).
struct cac_cd_info {
  char cd_id[SZ_CAC_CD_ID + 1];  // text of cd_id.dat
  int32_t scale;                 // scale digit 0 to 5
  int32_t zone;                  // latitude zone of the current request (0 to 4)
  int32_t pa_count;              // 0 to CAC_MAX_PA
  int32_t pa_current;            // index of the PA being imported
  char pa_name[CAC_MAX_PA][SZ_CAC_PA_NAME + 1];
  int8_t pa_zone[CAC_MAX_PA];
  double pa_bounds[CAC_MAX_PA][4];  // west, east, south, north (degrees)
  double lat_pixel_size;            // degrees per pixel, set by the import and the listing
  double lon_pixel_size;
};

// Indexes into cac_cd_info::pa_bounds.
enum { CAC_WEST = 0, CAC_EAST = 1, CAC_SOUTH = 2, CAC_NORTH = 3 };

// Latitude zones 0 to 4; 0 and 4 are polar.
constexpr int32_t CAC_ZONES = 5;
inline bool cac_polar_zone(int32_t zone) { return zone == 0 || zone == 4; }

// ---- identification and coverage ----

// Reads the disc whose root directory is spec->dir into *info: identifier,
// scale digit, PAs with bounds and zones. Messages through iNote: "Could not
// read CAC CD ID" (followed by a line with the path and the system's
// reason), "Not a proper CAC CDROM", "Could not read CAC CD coverage"
// (after the reader's own message), or the reason a scale digit is refused.
// Answers 1 or 0.
int16_t cac_check_cd(const FILE_SPEC* spec, cac_cd_info* info);
// Why cac_read_cd_id failed: the path it could not enter, open or read and
// the system's error number (0 when the file was there but too short).
struct cac_read_failure {
  std::string name;
  int err = 0;
};
// Reads the 20 bytes of id/cd_id.dat below the root into info->cd_id.
// Messages through iError; when `why` is given it receives the path and the
// reason of a failure.
int16_t cac_read_cd_id(const FILE_SPEC* spec, cac_cd_info* info, cac_read_failure* why = nullptr);
// Reads id/cd_covrg.dat below the root: the PAs' names, bounds and zones
// (from the built-in table for the discs it lists). More than CAC_MAX_PA
// PAs, a zone byte outside 0 to 4 or a PA name that cannot name a directory
// of the disc is refused with a message. On failure the record's PA fields
// are left zero. The file is closed in every case.
int16_t cac_read_coverage(const FILE_SPEC* spec, cac_cd_info* info);

// The disc root of an input FILE_SPEC whose directory is the disc's
// "id" directory (as iNextInput and the file choosers give it): the parent
// of that directory, as it exists on disc. Answers 1, or 0 (no message) when
// the text does not fit.
int16_t cac_disc_root(const FILE_SPEC* input, FILE_SPEC* root);

// ---- geometry ----

// Zone of a latitude (degrees): 0 [-90, -51.69230769), 1 [.., -31.38461538),
// 2 [.., 31.38461538), 3 [.., 51.69230769), 4 [51.69230769, 90) and every
// latitude outside the table (90 included). Answers 1.
int16_t cac_zone(double lat, int32_t* zone);

// Scale factor N of a scale digit (40, 20, 8, 4, 2, 1); 0 for another digit.
int32_t cac_scale_factor(int32_t scale);
// Segment columns per 180 degrees at N = 1 by zone (190, 152, 190, 152, 190);
// 0 for another zone.
int32_t cac_zone_columns(int32_t zone);
// Degrees of latitude and of longitude spanned by one pixel (a 256th of a
// segment); false when the digit or the zone is outside the tables.
bool cac_pixel_sizes(int32_t scale, int32_t zone, double* lat_size, double* lon_size);

// The rotated coordinates (u, v) of the polar zones, degrees in and out:
// u = asin(cos lat cos lon), v = atan(-cos lat sin lon / sin lat), plus 180
// north of the equator; the north pole is (0, 180), the south pole (0, 0).
void cac_polar_forward(double lat, double lon, double* u, double* v);

// The source pixel that contains a position.
struct cac_source_pixel {
  int32_t seg_row;  // segment row: row 0 starts at the equator (or u = 0)
  int32_t seg_col;  // segment column: column 0 starts at longitude 0 (or v = 0)
  int32_t row;      // pixel row in the segment, 0 at its northern edge
  int32_t col;      // pixel column in the segment, 0 at its western edge
};
// Finds the segment and pixel whose area holds (lat, lon) in `zone` (in a
// polar zone through cac_polar_forward): a pixel covers [k, k + 1) pixel
// sizes from the grid origin in each direction. Answers false for a position
// that is not finite or lies beyond 1000 degrees.
bool cac_geo_to_segment(double lat, double lon, int32_t scale, int32_t zone, cac_source_pixel* out);

// Segment number (c + 9000) x 18001 + (r + 9001).
int64_t cac_segment_number(int32_t row, int32_t col);
// The row and column of a segment number, the inverse of
// cac_segment_number. False for a number outside the 10 digits of a name.
bool cac_segment_row_col(int64_t number, int32_t* row, int32_t* col);

// South-west corner (degrees) of segment (row, col): row x segment latitude
// span, col x segment longitude span, and in a polar zone those rotated
// coordinates taken back through cac_polar_inverse. False for a digit or
// zone outside the tables.
bool cac_segment_to_geo(int32_t zone, int32_t scale, int32_t row, int32_t col, double* lat,
                        double* lon);
// Inverse of cac_polar_forward for zone 0 or 4: lat = asin(-cos u cos v),
// lon = atan(cos u sin v / sin u), plus 180 where u < 0; on u = 0 the
// longitude is 90, or -90 where v < 0 (and in zone 4 also where v > 180).
// The longitude is brought into [-180, 180).
void cac_polar_inverse(double u, double v, int32_t zone, double* lat, double* lon);

// Degrees of a sign/degrees/minutes/seconds text: a sign '+' or '-', then
// `degree_digits` (2 for a latitude, 3 for a longitude) characters of
// degrees, 2 of minutes and 5 of seconds, e.g. "-1230715.50" with 3 degree
// digits is -(123 + 7 / 60 + 15.5 / 3600). False (no message) when the text
// does not follow that form or a field is out of range (degrees beyond 90
// or 180, minutes or seconds of 60 or more).
bool cac_read_dms(const char* text, int32_t degree_digits, double* degrees);
// The 32-bit angle code of a coverage file bound: degrees / 180 x 2^31,
// rounded; 180 itself takes the largest code. False outside [-180, 180].
bool cac_angle_code(double degrees, int32_t* code);
// Row directory ("R0" and 5 digits of the row, "R1" and 5 digits of -row
// south of row 0) and 8.3 file name (first 8 digits of the 10-digit segment
// number, ".", its last 2 digits and the zone digit) of a segment. The column
// is first brought into [-M, M), M = columns per 180 degrees x N. Buffers of
// at least 8 and 13 bytes. False for a digit or zone outside the tables.
bool cac_segment_name(int32_t row, int32_t col, int32_t zone, int32_t scale, char* row_dir,
                      char* file_name);

// ---- segments and palette ----

// Makes the current PA's directory (map<digit>/<PA> below the root) current.
// `what` names the caller in the messages: "open segment" or "palette read".
int16_t cac_enter_pa(const FILE_SPEC* root, const cac_cd_info* info, const char* what);

// Result of cac_open_segment and cac_expand_segment.
enum { CAC_SEGMENT_ERROR = 0, CAC_SEGMENT_OPEN = 1, CAC_SEGMENT_ABSENT = 2 };
// Opens segment (row, col) of the current PA, relative to the PA's directory,
// which must be current (cac_enter_pa). CAC_SEGMENT_OPEN with *file set;
// CAC_SEGMENT_ABSENT (no message) when no such file or row directory
// exists, a link to nothing included; CAC_SEGMENT_ERROR after a message
// when it exists but is not a regular file or cannot be opened.
// `relative`, when given, receives the file's path below the PA's directory
// ("R0nnnnn/dddddddd.ddz"), or "" when the segment has no name.
int cac_open_segment(const cac_cd_info* info, int32_t row, int32_t col, FILE** file,
                     std::string* relative = nullptr);
// Reads the codebook (1024 bytes) and the indexes (16384 bytes) and closes
// the file in every case. 0 after "Error reading segment codebook" or "Error
// reading compressed segment" (iNote) when the file is short.
int16_t read_compressed_segment(FILE* file, uint8_t* codebook, uint8_t* indexes);
// Reads palette.dat of the current PA into the 769-byte buffer (0, reds,
// greens, blues). Messages through iError; the buffer is untouched on failure.
int16_t cac_read_palette(const FILE_SPEC* root, const cac_cd_info* info, uint8_t* palette);

// Pixel (row from the north 0-255, column from the west 0-255) of a segment.
uint8_t cac_pixel(int32_t row, int32_t col, const uint8_t* codebook, const uint8_t* indexes);
// Expands a whole segment into `image` (256 x 256 bytes, northern row
// first): every 4 x 4 block in index order, each of its four quadrant
// entries filling its 2 x 2 pixels, as cac_pixel maps them.
void cac_decompress(const uint8_t* codebook, const uint8_t* indexes, uint8_t* image);
// Reads segment (row, col) of the current PA of the disc at `root` and
// expands it into `image` (256 x 256 bytes, northern row first) with
// cac_decompress. CAC_SEGMENT_OPEN when the image is filled;
// CAC_SEGMENT_ABSENT (no message) when the segment has no file;
// CAC_SEGMENT_ERROR after a message ("Error allocating space for codebook",
// "Error reading codebook and compressed segment %ld %ld" with the row and
// column, or the directory and open messages). `image` is untouched unless
// it is filled; the PA's directory is left current.
int cac_expand_segment(const FILE_SPEC* root, const cac_cd_info* info, int32_t row, int32_t col,
                       uint8_t* image);
// Pixel at x (column) and y (row counted from the southern edge), reals:
// column = trunc(x + 0.5), row = 255 - trunc(y + 0.5). Outside the segment it
// shows "cac_inten \nx1=%ld, y1=%ld,\nNc=%ld,Nr=%ld" (iError) and gives 0.
uint8_t cac_inten(double x, double y, const uint8_t* codebook, const uint8_t* indexes);
