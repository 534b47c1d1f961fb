// The coordinate library: coordinate texts, the error record, Transverse
// Mercator / UTM, UPS, MGRS, the area-of-interest conversion, ARC zones and
// polar transforms, coordinate-entry conversions, geocentric coordinates and
// the resampling kernels.
//
// Conventions: the coordinate routines answer 1 for success and 0 for
// failure and leave the reason in `coord_error`; they never print. The
// projections work in radians, the text readers in degrees. The ellipsoid is
// passed as semi-major axis `a` (metres) and inverse flattening `rf`. A
// southern UTM or UPS grid position handed to an inverse is a negative
// northing (its absolute value is used, with the southern false northing).
#pragma once
#include <cstddef>
#include <cstdint>

struct aoi_params;
struct import_request;

// ---------------------------------------------------------------------------
// The error record (one static instance for the whole run)
// ---------------------------------------------------------------------------

struct coord_error_record {
  int32_t initialised;  // 1 once coord_error_reset has run
  int32_t count;        // errors recorded since the last reset
  int32_t mark;         // count remembered by coord_error_mark
  int32_t code;         // code word; bits 0xE000 hold the severity
  int32_t error_class;  // class word; bits 0x1F00 hold the class
  int32_t line;         // source line of the reporting site
  int32_t saved_errno;  // errno when the class word is 256, else 0
  char file[64];        // reporting unit: dec_dms, ridmslib, gridlib, riunflow
  char message[64];     // message, with " : " and later notes appended
  char routine[256];    // routine, with " : " and later notes appended
};
extern coord_error_record coord_error;

// Class and code words of the library's reporters.
constexpr int32_t COORD_CLASS_TEXT = 1280;
constexpr int32_t COORD_CODE_TEXT = 0x6000;
constexpr int32_t COORD_CLASS_UNDERFLOW = 768;
constexpr int32_t COORD_CODE_UNDERFLOW = 0x4000;

// append != 0 records a new error (count + 1); append == 0 adds a note
// (" : " and the texts) to the message and routine fields when they fit.
// Texts that do not fit their fields are stored as empty texts.
void coord_error_set(int append, const char* routine, const char* message, int32_t class_word,
                     int32_t code_word, int32_t line, const char* file);
void coord_error_reset();
int32_t coord_error_mark();      // remembers and answers the error count
int coord_error_unchanged();     // 1 when the count still equals the mark
int32_t coord_error_class();     // class word & 0x1F00
int32_t coord_error_severity();  // (int16)(code word & 0xE000) >> 12

// ---------------------------------------------------------------------------
// Coordinate texts (degrees)
// ---------------------------------------------------------------------------

// One coordinate text to decimal degrees: "45 30 15.5 N", "N45 30 15.5",
// "-45.5", "S 45.5", "45.5S", packed "0453015.5". Up to three numbers
// (degrees, minutes, seconds); the last hemisphere letter or negative number
// sets the sign. A number ends at white space, a letter or the end of the
// text. Answers 1, or 0 with the reason recorded and *degrees untouched.
int decodeDMS(const char* text, double* degrees);

// Both texts through decodeDMS, latitude first. 1 when both read, else 0.
int decodeLatLon(const char* lat_text, const char* lon_text, double* lat, double* lon);

// Packed DDDMMSS.ss (negative for south or west) to decimal degrees.
void packed_dms_to_deg(double packed, double* degrees);

// Bytes a deg_to_dms_text buffer needs for any latitude or longitude.
constexpr size_t DMS_TEXT_SIZE = 21;

// Writes "%.0lf %.0lf %.3lf" (degrees, minutes, seconds) of `degrees` into
// `text` (text_size bytes). Answers 1; 0 with an empty text when the value is
// not finite or the text does not fit.
int deg_to_dms_text(double degrees, char* text, size_t text_size);

// First character that is not white space; NULL for a NULL or blank text.
const char* skip_blanks(const char* text);

// Splits an angle in radians (pi taken as 3.14159) into whole degrees, whole
// minutes and seconds; hemisphere gets " N ", " S " (latitudes) or " E ",
// " W " (kind 2, longitudes) and a terminator.
void dms_hemisphere_text(int16_t kind, double radians, int32_t* degrees, int32_t* minutes,
                         double* seconds, char hemisphere[4]);

// Underflow check of a coordinate offset: kind 1 geographic (below 2e-10),
// kind 2 grid (below 1e-4). An underflow (an exact zero included) sets the
// value to 0.0, is recorded, and answers 1; otherwise 0.
int unflow(double* value, int kind);

// GEOREF letters and minutes from a ten-byte DMS record (see georef_from_dms
// in dec_dms.cpp for the layouts). Answers 0.
int georef_from_dms(const uint8_t in[10], int32_t out[6]);

// Splits degrees into degrees, minutes, seconds and milliseconds rounded by
// mode: 0 (and below) whole degrees, 1 tens of minutes, 2 minutes, 3 tens of
// seconds, 4 seconds, 5 tenths, 6 hundredths, 7 and above milliseconds.
// Answers the signed degrees; all zero for |degrees| of 32767 and more or a
// value that is not finite.
int16_t deg_to_dms_round(double degrees, int mode, int16_t* deg_out, int16_t* min_out,
                         int16_t* sec_out, int16_t* msec_out);

// ---------------------------------------------------------------------------
// Small routines shared by the grid code
// ---------------------------------------------------------------------------

double trunc_double(double x);
int32_t trunc_long(double x);   // saturates at the int32 range; NaN gives 0
double round_double(double x);  // halves away from zero
int32_t round_long(double x);   // halves away from zero; saturates like trunc_long
int32_t mod_or_zero(int32_t a, int32_t b);
int char_code(char c);
int blank_compare(const char* s1, size_t len1, const char* s2, size_t len2);
void blank_copy(char* dst, size_t dst_len, const char* src, size_t src_len);

// ---------------------------------------------------------------------------
// Transverse Mercator and UTM (radians)
// ---------------------------------------------------------------------------

// Forward projection. zone_given != 1: the zone is chosen from the longitude
// (pi taken as 3.14159) and limited to 1..60; zone_given == 1: *zone is used.
// Southern latitudes get the false northing of 10000000.
void geo_to_utm(double a, double rf, double lat, double lon, int32_t* zone, double* northing,
                double* easting, int32_t zone_given);
// The same into the zone passed in (limited to 1..60 unless zone_given == 1).
void geo_to_utm_zone(double a, double rf, double lat, double lon, int32_t* zone, double* northing,
                     double* easting, int32_t zone_given);
// Inverse projection; a negative northing is southern.
void utmtgp(double a, double rf, double* lat, double* lon, int32_t zone, double northing,
            double easting);

// Reads a zone text: one or two digits (0..60) followed by the hemisphere
// letter N or S (either case). Answers 1 with *zone and *south set; 0 with
// the reason recorded (routine `routine`, unit gridlib) and outputs untouched.
int utm_zone_text(const char* text, const char* routine, int32_t* zone, int* south);

// UTM (zone 1..60) or UPS (zone 0) texts to degrees. Answers 1 when no error
// was recorded during the conversion (an underflow counts), else 0; the
// outputs are written in the second case, not when a text is missing or bad.
int decodeUTM(double a, double rf, const char* northing_text, const char* easting_text,
              const char* zone_text, double* lat, double* lon);

// ---------------------------------------------------------------------------
// UPS and MGRS (radians)
// ---------------------------------------------------------------------------

// Letters are numbered A = 1 ... Z = 26.
constexpr int32_t MGRS_TEXT_SIZE = 21;      // buffer for an MGRS text (17 bytes are written)
constexpr int32_t MGRS_ZONE_TEXT_SIZE = 3;  // "33", "NP", "SP"

void ups_forward(double a, double rf, double lat, double lon, double* northing, double* easting);
void upstgp(double a, double rf, double* lat, double* lon, double northing, double easting);

// Band (3 = C ... 24 = X) and its edges, zone edges (radians, pi as 3.14159).
// *band <= 0 is computed from the latitude.
void mgrs_band_bounds(int32_t* band, double lat, int32_t zone, double* band_south,
                      double* band_north, double* zone_east, double* zone_west);
void mgrs_square_set(int32_t zone, int32_t* first_column, int32_t* last_column,
                     double* false_northing, int32_t ellipsoid_code, int32_t lettering);
void ups_letters_north(int32_t zone_letter, int32_t* first_column, int32_t* last_column,
                       double* false_easting, double* false_northing, int32_t* last_row);
void ups_letters_south(int32_t zone_letter, int32_t* first_column, int32_t* last_column,
                       double* false_easting, double* false_northing, int32_t* last_row);

// MGRS text to position and grid numbers. The text is read, never written.
// zone_text gets the two zone characters (or "NP"/"SP") and a terminator.
// *error is 0 on success, 1 on error (outputs then hold what the steps before
// the failure wrote). A text "99" sets *zone to 99 without a position.
void mgrs_to_geo(const char* text, char* zone_text, int32_t ellipsoid_code, int32_t lettering,
                 double a, double rf, double* lat, double* lon, int32_t* zone, double* northing,
                 double* easting, int32_t* error);

// Grid numbers to the 16-character MGRS text (and terminator); kind 1 UTM,
// 2 north polar, 3 south polar. Answers 1; 0 with empty texts when the
// numbers lie outside the lettering.
int grid_to_mgrs(int16_t kind, double a, double rf, double lat, int32_t zone, double northing,
                 double easting, char* mgrs, char* zone_text, int32_t ellipsoid_code,
                 int32_t lettering);
// Position to zone (0 polar), grid numbers and MGRS text. Answers as
// grid_to_mgrs.
int geo_to_mgrs(double a, double rf, double lat, double lon, int32_t* zone, double* northing,
                double* easting, char* mgrs, char* zone_text, int32_t ellipsoid_code,
                int32_t lettering);
// Grid numbers (zone 1..60, or 0 for UPS) to position and MGRS text.
void utm_to_geo_mgrs(double a, double rf, double* lat, double* lon, int32_t zone, double northing,
                     double easting, char* mgrs, char* zone_text, int32_t ellipsoid_code,
                     int32_t lettering, int32_t* error);

// Text front ends; degrees for decodeMGRS. 1 on success.
int decodeMGRS(double a, double rf, const char* text, double* lat, double* lon);
int decodeMGRSUTM(double a, double rf, const char* text, double* northing, double* easting,
                  int32_t* zone);
// Latitude/longitude texts to UTM (or UPS beyond 80 degrees, zone 0).
// Answers 1; 0 with the reason recorded and the outputs untouched.
int decodeLatLonUTM(double a, double rf, const char* lat_text, const char* lon_text,
                    double* northing, double* easting, int32_t* zone);

// Moves text[0..*length) right by n and adds n to *length; text[0..n) keep
// their old characters. Answers 0 (text untouched) when *length + n + 1
// bytes do not fit in `capacity`.
int text_splice(char* text, size_t capacity, int n, int* length);

// ---------------------------------------------------------------------------
// Area-of-interest conversion
// ---------------------------------------------------------------------------

// Fill the request from the area texts: geographic degrees, or UTM metres.
// Ellipsoid flag 0 WGS 84, any other International 1924. The texts that the
// extraction type needs must read (latitudes within 90 degrees, longitudes
// within 360) and the extents must run south to north and west to east;
// otherwise the reason is shown with iError and the result is 0, with the
// request's numbers left as they were (only `extraction` is copied).
// Answers 1 on success.
int16_t import_request_geo(const aoi_params* aoi, import_request* request, int32_t ellipsoid);
int16_t import_request_utm(const aoi_params* aoi, import_request* request, int32_t ellipsoid);
// Checks the area texts as import_request_geo reads them, without a request
// and without a message: 1 when the area can be used; 0 with the reason (the
// text import_request_geo would show, one line) in `why`, `capacity` bytes.
// A latitude beyond 90 degrees, a longitude beyond 360, and extents that do
// not run south to north and west to east are refused like unreadable texts.
int16_t import_request_check(const aoi_params* aoi, char* why, size_t capacity);

// ---------------------------------------------------------------------------
// ARC zones, polar transforms and DTED longitude bands (degrees)
// ---------------------------------------------------------------------------

// ARC zone (1..18) of a latitude; 0 with *zone = 0 outside -90..90.
int16_t arc_zone(double lat, int32_t* zone);
// DTED longitude-interval factor (1, 2, 3, 4, 6); 0 with *factor = 0 for
// |latitude| above 90.
int16_t dted_lon_factor(double lat, int32_t* factor);

// Positions are {latitude, longitude} in degrees and {x, y} in pixels,
// relative to the reference {latitude, longitude}; S pixels per 360 degrees.
void geo_to_polar(const double geo[2], double grid[2], const double ref[2], double S);
void polar_to_geo(const double grid[2], double geo[2], const double ref[2], double S);
// Box {x min, x max, y min, y max} of the rectangle in the polar grid.
void polar_bbox(double north, double south, double west, double east, double box[4],
                const double ref[2], double S);

// ---------------------------------------------------------------------------
// Coordinate-entry conversions (WGS 84) and geocentric coordinates
// ---------------------------------------------------------------------------

// Every text buffer of these conversions holds at least GEO_TEXT_SIZE bytes.
constexpr size_t GEO_TEXT_SIZE = 21;

int16_t convDD(char* lat_text, char* lon_text, char* northing_text, char* easting_text,
               char* zone_text, char* mgrs_text);
int16_t convDMS(char* lat_text, char* lon_text, char* northing_text, char* easting_text,
                char* zone_text, char* mgrs_text);
int16_t convUTM(const char* northing_text, const char* easting_text, const char* zone_text,
                int32_t format, char* lat_text, char* lon_text, char* mgrs_text);
int16_t convMGRS(char* mgrs_text, int32_t format, char* lat_text, char* lon_text,
                 char* northing_text, char* easting_text, char* zone_text);

int geodetic_to_geocentric(double a, double e2, double lat, double lon, double height, double* x,
                           double* y, double* z);
int geocentric_to_geodetic(double a, double e2, double x, double y, double z, double* lat,
                           double* lon, double* height);

// ---------------------------------------------------------------------------
// Resampling kernels
// ---------------------------------------------------------------------------

// Noise table: standard normal quantiles of 64 equal-probability bins of the
// upper half of the distribution, to 4 decimals.
extern const double fractal_noise_table[64];

// The kernel's own 15-bit generator (values 0..32767), the same sequence on
// every platform.
void fractal_srand(uint32_t seed);
int32_t fractal_rand();
// Seeds the noise source as its first use does (with fractal_time()): the
// generator is seeded, 100 values are dropped, the word and counter restart.
void fractal_seed(uint32_t seed);
// Next noise value (seeds with fractal_time() on the first call).
double fractal_noise();
int64_t fractal_time();  // seconds since the epoch

// Midpoint displacement infill of a row-major grid (rows x columns) whose
// known values lie at every multiple of `step` in both directions. Values
// are clamped to the int16 range.
void fractal_infill(int32_t step, double sigma, double H, int16_t* grid, int32_t rows,
                    int32_t columns, int32_t addition);
// fractal_infill with a report of its progress: after each row of samples
// it fills, `report` (when not NULL) receives `context` and how many
// samples that row filled; an answer other than 1 stops the infill there,
// the grid then filled in part. The samples and the noise drawn are those
// of fractal_infill. Answers 1 when the grid is filled, 0 when stopped.
int16_t fractal_infill_reported(int32_t step, double sigma, double H, int16_t* grid, int32_t rows,
                                int32_t columns, int32_t addition,
                                int16_t (*report)(void* context, int64_t samples), void* context);

// Normal equations: normal[m x m] += A^T A, rhs[m] += A^T obs (A is count x m).
void lsq_accumulate(const double* design, const double* observations, double* normal, double* rhs,
                    int32_t count, int32_t m);
// Gauss-Jordan inversion in place with full pivoting. Answers 1; 0 after the
// message "The matrix is rank deficient, n = %ld, rank = %ld" (matrix then
// partly eliminated) or when its work arrays cannot be allocated.
int16_t lsq_invert(double* matrix, int32_t n);

// Cubic spline over 1-based vectors x[1..n], y[1..n]; a slope above 9.9e29
// makes that end natural.
void spline_derivs(const double* x, const double* y, int32_t n, double first_slope,
                   double last_slope, double* second);
// Spline value at x; two coinciding knots give the message "Bad xa input to
// routine splint" and the value y[lo].
void splint(const double* x, const double* y, const double* second, int32_t n, double at,
            double* value);
// 1-based vector for indices low..high; NULL (after "allocation failure in
// vector()") when it cannot be allocated or high < low - 1.
double* vector(int32_t low, int32_t high);
void free_vector(double* v, int32_t low, int32_t high);
