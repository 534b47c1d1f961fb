// Universal Polar Stereographic projection and the Military Grid Reference
// System: band and zone geometry, 100 km square lettering, MGRS texts to
// positions and back, and the text front ends of the area conversion.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/geodesy.h"
#include "lib/grid_internal.h"

using grid::DEG;
using grid::DEG_3_14159;

namespace {

constexpr double UPS_K0 = 0.994;
// Accepted distance of a converted point outside its band or zone.
constexpr double MGRS_TOLERANCE = 1.56e-07;  // radians, about 1 m
constexpr double GRID_TOLERANCE = 3.14159265358979323846 / 180.0 * 0.032 / 3600.0;

// Letters as numbers, A = 1 ... Z = 26.
constexpr int32_t L_A = 1, L_B = 2, L_C = 3, L_D = 4, L_E = 5, L_H = 8, L_I = 9, L_J = 10, L_L = 12,
                  L_M = 13, L_N = 14, L_O = 15, L_P = 16, L_R = 18, L_S = 19, L_U = 21, L_V = 22,
                  L_W = 23, L_X = 24, L_Y = 25, L_Z = 26;

char letter_char(int32_t letter) { return static_cast<char>('A' + letter - 1); }

// Band and zone exceptions of Norway (band V) and Svalbard (band X): zone
// edges in degrees of longitude.
struct zone_exception {
  int32_t band, zone, west, east;
};
const zone_exception ZONE_EXCEPTIONS[] = {
    {L_V, 31, 0, 3},  {L_V, 32, 3, 12},  {L_X, 31, 0, 9},
    {L_X, 33, 9, 21}, {L_X, 35, 21, 33}, {L_X, 37, 33, 42},
};

// UPS lettering, one row per polar zone letter.
struct ups_row {
  int32_t zone_letter, first_column, last_column;
  double false_easting, false_northing;
  int32_t last_row;
};
const ups_row UPS_ROWS[] = {
    {L_A, L_J, L_Z, 800000.0, 800000.0, L_Z},
    {L_B, L_A, L_R, 2000000.0, 800000.0, L_Z},
    {L_Y, L_J, L_Z, 800000.0, 1300000.0, L_P},
    {L_Z, L_A, L_J, 2000000.0, 1300000.0, L_P},
};

const ups_row* find_ups_row(int32_t zone_letter) {
  for (const ups_row& row : UPS_ROWS)
    if (row.zone_letter == zone_letter) return &row;
  return nullptr;
}

bool ups_column_forbidden(int32_t letter) {
  return letter == L_D || letter == L_E || letter == L_M || letter == L_N || letter == L_V ||
         letter == L_W || letter == L_I || letter == L_O;
}

// Constants of the polar stereographic projection.
struct ups_constants {
  double e2, e, C0;
};
ups_constants ups_derive(double a, double rf) {
  ups_constants u;
  double b = a * (rf - 1.0) / rf;
  u.e2 = (a * a - b * b) / (a * a);
  u.e = std::sqrt(u.e2);
  u.C0 = 2.0 * a / std::sqrt(1.0 - u.e2) * std::pow((1.0 - u.e) / (1.0 + u.e), u.e / 2.0);
  return u;
}

}  // namespace

void ups_forward(double a, double rf, double lat, double lon, double* northing, double* easting) {
  ups_constants u = ups_derive(a, rf);
  double phi = std::fabs(lat);
  double es = u.e * std::sin(phi);
  double R = u.C0 * UPS_K0 * std::tan(3.14159 / 4.0 - phi / 2.0) *
             std::pow((1.0 + es) / (1.0 - es), u.e / 2.0);
  if (lat >= 0)
    *northing = 2000000.0 - R * std::cos(lon);
  else
    *northing = 2000000.0 + R * std::cos(lon);
  *easting = 2000000.0 + R * std::sin(lon);
}

void upstgp(double a, double rf, double* lat, double* lon, double northing, double easting) {
  ups_constants u = ups_derive(a, rf);
  double e2 = u.e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
  double c2 = e2 / 2.0 + 5.0 * e4 / 24.0 + e6 / 12.0 + 13.0 * e8 / 360.0;
  double c4 = 7.0 * e4 / 48.0 + 29.0 * e6 / 240.0 + 811.0 * e8 / 11520.0;
  double c6 = 7.0 * e6 / 120.0 + 81.0 * e8 / 1120.0;
  double c8 = 4279.0 * e8 / 161280.0;
  double s = -1.0;  // north grid
  if (northing < 0) {
    s = 1.0;
    northing = std::fabs(northing);
  }
  double dn = northing - 2000000.0, de = easting - 2000000.0;
  if (unflow(&dn, 2)) coord_error_set(0, "upstgp", "del northing", 0, 0, 0, nullptr);
  if (unflow(&de, 2)) coord_error_set(0, "upstgp", "del easting", 0, 0, 0, nullptr);
  double phi, lambda;
  if (dn != 0.0 || de != 0.0) {
    lambda = std::atan2(de, s * dn);
    double R = std::fabs(de) > std::fabs(dn) ? std::fabs(de / std::sin(lambda))
                                             : std::fabs(dn / std::cos(lambda));
    double t = R / (u.C0 * UPS_K0);
    double chi = 3.14159265358979323846 / 2.0 - 2.0 * std::atan(t);
    phi = chi + c2 * std::sin(2 * chi) + c4 * std::sin(4 * chi) + c6 * std::sin(6 * chi) +
          c8 * std::sin(8 * chi);
  } else {
    phi = 3.14159265358979323846 / 2.0;
    lambda = s < 0 ? 3.14159265358979323846 : 0.0;
  }
  *lat = -s * phi;
  *lon = lambda;
}

void mgrs_band_bounds(int32_t* band, double lat, int32_t zone, double* band_south,
                      double* band_north, double* zone_east, double* zone_west) {
  if (*band <= 0) {
    int32_t b = trunc_long((lat + 80.0 * DEG_3_14159) / (8.0 * DEG_3_14159)) + 3;
    if (b > 8) ++b;
    if (b > 14) ++b;
    // Held within the lettering: C (south of 80 S) to X.
    if (b > L_X) b = L_X;
    if (b < L_C) b = L_C;
    *band = b;
  }
  int32_t b = *band;
  double south = 8.0 * b - 104.0;
  if (b > 8) south -= 8.0;
  if (b > 14) south -= 8.0;
  *band_south = south * DEG_3_14159;
  *band_north = (south + (b == L_X ? 12.0 : 8.0)) * DEG_3_14159;
  double west = 6.0 * zone - 186.0, east = 6.0 * zone - 180.0;
  for (const zone_exception& ex : ZONE_EXCEPTIONS) {
    if (ex.band == b && ex.zone == zone) {
      west = ex.west;
      east = ex.east;
    }
  }
  *zone_west = west * DEG_3_14159;
  *zone_east = east * DEG_3_14159;
}

void mgrs_square_set(int32_t zone, int32_t* first_column, int32_t* last_column,
                     double* false_northing, int32_t ellipsoid_code, int32_t lettering) {
  if (zone <= 0) return;
  int32_t set = zone % 6;
  if (set == 0) set = 6;
  if (set == 1 || set == 4) {
    *first_column = L_A;
    *last_column = L_H;
  } else if (set == 2 || set == 5) {
    *first_column = L_J;
    *last_column = L_R;
  } else {
    *first_column = L_S;
    *last_column = L_Z;
  }
  bool older;
  if (ellipsoid_code == 11)
    older = lettering == 2;
  else if (ellipsoid_code == 5)
    older = !(zone >= 47 && zone <= 55);
  else
    older = ellipsoid_code == 4 || ellipsoid_code == 6;
  bool odd = set % 2 == 1;
  if (older)
    *false_northing = odd ? 1000000.0 : 500000.0;
  else
    *false_northing = odd ? 0.0 : 1500000.0;
}

static void ups_letters(int32_t zone_letter, int32_t* first_column, int32_t* last_column,
                        double* false_easting, double* false_northing, int32_t* last_row) {
  const ups_row* row = find_ups_row(zone_letter);
  if (row == nullptr) return;
  *first_column = row->first_column;
  *last_column = row->last_column;
  *false_easting = row->false_easting;
  *false_northing = row->false_northing;
  *last_row = row->last_row;
}

void ups_letters_north(int32_t zone_letter, int32_t* first_column, int32_t* last_column,
                       double* false_easting, double* false_northing, int32_t* last_row) {
  if (zone_letter == L_Y || zone_letter == L_Z)
    ups_letters(zone_letter, first_column, last_column, false_easting, false_northing, last_row);
}

void ups_letters_south(int32_t zone_letter, int32_t* first_column, int32_t* last_column,
                       double* false_easting, double* false_northing, int32_t* last_row) {
  if (zone_letter == L_A || zone_letter == L_B)
    ups_letters(zone_letter, first_column, last_column, false_easting, false_northing, last_row);
}

int text_splice(char* text, size_t capacity, int n, int* length) {
  if (n < 0 || *length < 0 || static_cast<size_t>(*length) + static_cast<size_t>(n) + 1 > capacity)
    return 0;
  memmove(text + n, text, static_cast<size_t>(*length));
  *length += n;
  text[*length] = '\0';
  return 1;
}

int grid_to_mgrs(int16_t kind, double a, double rf, double lat, int32_t zone, double northing,
                 double easting, char* mgrs, char* zone_text, int32_t ellipsoid_code,
                 int32_t lettering) {
  (void)a;
  (void)rf;
  mgrs[0] = '\0';
  zone_text[0] = '\0';
  if (!std::isfinite(northing) || !std::isfinite(easting) || !std::isfinite(lat)) return 0;
  // A southern position may come as a negative northing: its absolute
  // value is the grid northing.
  double n_r = round_double(std::fabs(northing));
  double e_r = round_double(easting);
  int32_t first_letter, column, row;
  char head[3];
  if (kind == 1) {
    if (zone < 1 || zone > 60) return 0;
    if (lat < -80.5 * DEG || lat > 84.5 * DEG) return 0;
    int32_t first = 0, last = 0;
    double fn = 0.0;
    mgrs_square_set(zone, &first, &last, &fn, ellipsoid_code, lettering);
    int32_t band = 0;
    double bs, bn, ze, zw;
    mgrs_band_bounds(&band, lat, zone, &bs, &bn, &ze, &zw);
    first_letter = band;
    if (n_r == 10000000.0) n_r = 9999999.0;
    double v = std::fmod(n_r, 2000000.0) - fn;
    if (v < 0) v += 2000000.0;
    row = trunc_long((v + 0.1) / 100000.0) + 1;
    if (row > 8) ++row;
    if (row > 14) ++row;
    if (zone == 31 && band == L_V && e_r == 500000.0) e_r = 499999.0;
    column = first + trunc_long((e_r + 0.1) / 100000.0) - 1;
    if (first == L_J && column > 14) ++column;
    if (column < first || column > last || row < L_A || row > L_V) return 0;
    snprintf(head, sizeof head, "%02d", static_cast<int>(zone));
    memcpy(zone_text, head, 3);
  } else if (kind == 2 || kind == 3) {
    bool north = kind == 2;
    first_letter = north ? (e_r < 2000000.0 ? L_Y : L_Z) : (e_r < 2000000.0 ? L_A : L_B);
    const ups_row* ups = find_ups_row(first_letter);
    double v = n_r - ups->false_northing;
    if (v < 0) return 0;
    row = trunc_long((v + 0.1) / 100000.0) + 1;
    if (row > 8) ++row;
    if (row > 14) ++row;
    double de = e_r - ups->false_easting;
    if (de < 0) return 0;
    column = ups->first_column + trunc_long((de + 0.1) / 100000.0);
    if (e_r < 2000000.0) {
      if (column > 12) column += 3;
      if (column > 21) column += 2;
    } else {
      if (column > 3) column += 2;
      if (column > 8) column += 1;
      if (column > 12) column += 3;
    }
    if (column > ups->last_column || row > ups->last_row) return 0;
    head[0] = head[1] = ' ';
    zone_text[0] = north ? 'N' : 'S';
    zone_text[1] = 'P';
    zone_text[2] = '\0';
  } else {
    return 0;
  }
  long e_digits =
      static_cast<long>(round_double(e_r - trunc_double((e_r + 0.1) / 100000.0) * 100000.0));
  long n_digits =
      static_cast<long>(round_double(n_r - trunc_double((n_r + 0.1) / 100000.0) * 100000.0));
  if (e_digits < 0 || e_digits > 99999 || n_digits < 0 || n_digits > 99999) {
    zone_text[0] = '\0';
    return 0;
  }
  // 16 characters and the terminator.
  snprintf(mgrs, 17, "%c%c%c%c%c%05ld%05ld ", head[0], head[1], letter_char(first_letter),
           letter_char(column), letter_char(row), e_digits, n_digits);
  return 1;
}

int geo_to_mgrs(double a, double rf, double lat, double lon, int32_t* zone, double* northing,
                double* easting, char* mgrs, char* zone_text, int32_t ellipsoid_code,
                int32_t lettering) {
  const double deg = 4.0 * std::atan(1.0) / 180.0;
  int16_t kind;
  if (lat < -80.0 * deg) {
    kind = 3;
  } else if (lat > 84.0 * deg) {
    kind = 2;
  } else {
    kind = 1;
    geo_to_utm(a, rf, lat, lon, zone, northing, easting, 0);
    if (lat - 4.85e-10 > 56.0 * deg && *zone >= 31 && *zone <= 37) {
      int32_t changed = *zone;
      if (lat <= 64.0 * deg) {
        if (changed == 31 || changed == 32) changed = lon < 3.0 * deg ? 31 : 32;
      } else if (lat - 4.85e-10 > 72.0 * deg) {
        changed = 31;
        if (lon > 9.0 * deg) changed = 33;
        if (lon > 21.0 * deg) changed = 35;
        if (lon > 33.0 * deg) changed = 37;
      }
      if (changed != *zone) {
        *zone = changed;
        geo_to_utm(a, rf, lat, lon, zone, northing, easting, 1);
      }
    }
  }
  if (kind != 1) {
    ups_forward(a, rf, lat, lon, northing, easting);
    *zone = 0;
  }
  return grid_to_mgrs(kind, a, rf, lat, *zone, *northing, *easting, mgrs, zone_text, ellipsoid_code,
                      lettering);
}

namespace {

// The reference being read: a copy of the caller's text from its first
// non-blank character (the caller's text is never written), and its first
// letter.
struct mgrs_text {
  char buf[24] = {0};
  int length = 0;            // characters in buf
  int first_pos = -1;        // position of the first letter in buf
  int32_t first_letter = 0;  // band or polar zone letter, A = 1
};

// What mgrs_to_geo was given: its settings and the outputs its steps
// write as they go.
struct mgrs_call {
  int32_t ellipsoid_code, lettering;
  double a, rf;
  char* zone_text;
  double *lat, *lon;  // radians
  int32_t* zone;
  double *northing, *easting;  // metres
};

// The 100 km square a reference names: its south-west corner in grid
// metres and, on the UTM grid, the zone and the band's bounds (radians).
struct mgrs_square {
  double grid_n = 0.0, grid_e = 0.0;
  double band_south = 0.0, band_north = 0.0, zone_east = 0.0, zone_west = 0.0;
  int32_t zone = 0;
};

enum class square_found { refused, band_only, square };

// Copies `text` from its first non-blank character (looked for in the
// first 20) into `t`. → false when there is none, or when more than 15
// characters follow it.
bool mgrs_copy_text(const char* text, mgrs_text* t) {
  int start = -1;
  for (int i = 0; i < 20 && text[i] != '\0'; ++i) {
    if (text[i] != ' ') {
      start = i;
      break;
    }
  }
  if (start < 0) return false;
  size_t text_len = strnlen(text + start, 16);
  if (text_len < 1 || text_len > 15) return false;
  memcpy(t->buf, text + start, text_len);
  t->length = static_cast<int>(text_len);
  return true;
}

// Checks the characters of `t`: capitals and digits only; one letter, which
// ends the text, or three in a row; all of them within the first five
// characters and none an I or an O. Sets first_pos and first_letter.
// → false for a text that breaks the rule.
bool mgrs_check_letters(mgrs_text* t) {
  const char* buf = t->buf;
  const int length = t->length;
  for (int i = 0; i < length; ++i)
    if (!((buf[i] >= 'A' && buf[i] <= 'Z') || (buf[i] >= '0' && buf[i] <= '9'))) return false;

  int letters = 0, first_pos = -1, prev = -1;
  for (int i = 0; i < length; ++i) {
    if (buf[i] < 'A' || buf[i] > 'Z') continue;
    if (i >= 5 || buf[i] == 'I' || buf[i] == 'O') return false;
    if (prev >= 0 && i != prev + 1) return false;
    if (first_pos < 0) first_pos = i;
    prev = i;
    if (++letters > 3) return false;
  }
  if (letters == 0 || letters == 2) return false;
  // A lone band or zone letter must end the text: its square letters would
  // otherwise be read from digits.
  if (letters == 1 && first_pos != length - 1) return false;
  t->first_pos = first_pos;
  t->first_letter = buf[first_pos] - 'A' + 1;
  return true;
}

// Reads the zone digits, band letter and square letters of a UTM
// reference, padding a one-digit zone to two. Writes zone_text and zone,
// lat/lon at the band's south-west corner and northing/easting of that
// corner as it goes. → band_only for a zone and band alone, square with the
// square's corner in `sq`, refused for a text that names none.
square_found mgrs_utm_square(mgrs_text* t, const mgrs_call& c, mgrs_square* sq) {
  char* buf = t->buf;
  if (t->first_pos != 1 && t->first_pos != 2) return square_found::refused;
  if (t->first_pos == 1) {
    if (!text_splice(buf, sizeof t->buf, 1, &t->length)) return square_found::refused;
    buf[0] = ' ';
    if (t->length > 15) return square_found::refused;
  }
  int32_t z = 0;
  for (int i = 0; i < 2; ++i) {
    if (buf[i] == ' ') continue;
    if (buf[i] < '0' || buf[i] > '9') return square_found::refused;
    z = z * 10 + (buf[i] - '0');
  }
  c.zone_text[0] = buf[0];
  c.zone_text[1] = buf[1];
  c.zone_text[2] = '\0';
  if (z < 1 || z > 60) return square_found::refused;
  if (t->first_letter == L_X && (z == 32 || z == 34 || z == 36)) return square_found::refused;
  *c.zone = z;
  sq->zone = z;
  int32_t band = t->first_letter;
  mgrs_band_bounds(&band, 0.0, z, &sq->band_south, &sq->band_north, &sq->zone_east, &sq->zone_west);
  *c.lat = sq->band_south;
  *c.lon = sq->zone_west;
  int32_t zz = z;
  geo_to_utm(c.a, c.rf, sq->band_south, sq->zone_west, &zz, c.northing, c.easting, 1);
  double base_n, base_e;
  geo_to_utm(c.a, c.rf, sq->band_south, (6.0 * z - 183.0) * DEG_3_14159, &zz, &base_n, &base_e, 1);
  double base = round_double(trunc_double(base_n / 100000.0) * 100000.0);
  double scaled_base = std::fmod(base, 2000000.0);
  int32_t first = 0, last = 0;
  double fn = 0.0;
  mgrs_square_set(z, &first, &last, &fn, c.ellipsoid_code, c.lettering);
  if (t->length == 3) return square_found::band_only;
  int32_t column = buf[3] - 'A' + 1, row = buf[4] - 'A' + 1;
  if (column < first || column > last || row > L_V) return square_found::refused;
  double grid_n = (row - 1) * 100000.0 + fn;
  if (row > L_I) grid_n -= 100000.0;
  if (row > L_O) grid_n -= 100000.0;
  if (round_double(grid_n) >= 2000000.0) grid_n -= 2000000.0;
  grid_n = round_double(grid_n) - scaled_base;
  if (grid_n < 0) grid_n += 2000000.0;
  sq->grid_n = round_double(grid_n + base);
  sq->grid_e = (column - first + 1) * 100000.0;
  if (first == L_J && column > L_O) sq->grid_e -= 100000.0;
  return square_found::square;
}

// Reads the zone letter and square letters of a UPS reference. Writes zone
// (0), zone_text ("NP" or "SP"), lat/lon at the zone's reference point and
// northing/easting of that point as it goes. → band_only for a zone letter
// alone, square with the square's corner in `sq`, refused for a text that
// names none.
square_found mgrs_ups_square(mgrs_text* t, const mgrs_call& c, mgrs_square* sq) {
  char* buf = t->buf;
  const int32_t first_letter = t->first_letter;
  if (t->first_pos != 0) return square_found::refused;
  if (!text_splice(buf, sizeof t->buf, 2, &t->length)) return square_found::refused;
  buf[0] = buf[1] = ' ';
  if (t->length > 15) return square_found::refused;
  bool north = first_letter == L_Y || first_letter == L_Z;
  *c.zone = 0;
  c.zone_text[0] = north ? 'N' : 'S';
  c.zone_text[1] = 'P';
  c.zone_text[2] = '\0';
  double ref_lat = (north ? 84.0 : -80.0) * DEG_3_14159;
  double ref_lon = 3.14159 / 2.0;
  if (first_letter == L_Y || first_letter == L_A) ref_lon = -ref_lon;
  *c.lat = ref_lat;
  *c.lon = ref_lon;
  ups_forward(c.a, c.rf, ref_lat, ref_lon, c.northing, c.easting);
  const ups_row* ups = find_ups_row(first_letter);
  if (t->length == 3) return square_found::band_only;
  int32_t column = buf[3] - 'A' + 1, row = buf[4] - 'A' + 1;
  if (column < ups->first_column || column > ups->last_column) return square_found::refused;
  if (ups_column_forbidden(column) || row > ups->last_row) return square_found::refused;
  double grid_n = (row - 1) * 100000.0 + ups->false_northing;
  if (row > L_I) grid_n -= 100000.0;
  if (row > L_O) grid_n -= 100000.0;
  double grid_e = (column - ups->first_column) * 100000.0 + ups->false_easting;
  if (ups->first_column == L_A) {
    if (column > L_C) grid_e -= 200000.0;
    if (column > L_I) grid_e -= 100000.0;
    if (column > L_M) grid_e -= 300000.0;
  } else {
    if (column > L_L) grid_e -= 300000.0;
    if (column > L_U) grid_e -= 200000.0;
  }
  sq->grid_n = grid_n;
  sq->grid_e = grid_e;
  return square_found::square;
}

// Writes easting and northing (metres, the northing times `sign`): the
// square's corner plus the digits after the square letters, half easting
// and half northing. → false for an odd number of digits, the square's
// corner then written.
bool mgrs_add_digits(const mgrs_text& t, const mgrs_square& sq, double sign, const mgrs_call& c) {
  *c.easting = sq.grid_e;
  *c.northing = sq.grid_n * sign;
  if (t.length == 5) return true;
  int digits = t.length - 5;
  if (digits % 2 != 0) return false;
  int half = digits / 2;
  double e_digits = 0.0, n_digits = 0.0;
  for (int i = 0; i < half; ++i) {
    e_digits = e_digits * 10.0 + (t.buf[5 + i] - '0');
    n_digits = n_digits * 10.0 + (t.buf[5 + half + i] - '0');
  }
  double scale = std::pow(10.0, 5 - half);
  *c.northing = (n_digits * scale + sq.grid_n) * sign;
  *c.easting = e_digits * scale + sq.grid_e;
  return true;
}

// Converts northing/easting back to lat/lon (radians) and checks that the
// position lies in the band and zone, or the polar area, that the letters
// name, MGRS_TOLERANCE beyond its edges allowed. → false when it does not
// (lat/lon are written all the same).
bool mgrs_position_in_area(int32_t first_letter, bool polar, const mgrs_square& sq,
                           const mgrs_call& c) {
  double phi = 0.0, lambda = 0.0;
  if (!polar) {
    utmtgp(c.a, c.rf, &phi, &lambda, sq.zone, *c.northing, *c.easting);
    *c.lat = phi;
    *c.lon = lambda;
    double widen = MGRS_TOLERANCE / std::cos(phi);
    if (phi < sq.band_south - MGRS_TOLERANCE || phi > sq.band_north + MGRS_TOLERANCE) return false;
    if (lambda < sq.zone_west - widen || lambda > sq.zone_east + widen) return false;
  } else {
    upstgp(c.a, c.rf, &phi, &lambda, *c.northing, *c.easting);
    *c.lat = phi;
    *c.lon = lambda;
    if (first_letter >= L_Y) {
      if (phi < 84.0 * DEG_3_14159 - MGRS_TOLERANCE) return false;
    } else {
      if (phi > -80.0 * DEG_3_14159 + MGRS_TOLERANCE) return false;
    }
  }
  return true;
}

}  // namespace

void mgrs_to_geo(const char* text, char* zone_text, int32_t ellipsoid_code, int32_t lettering,
                 double a, double rf, double* lat, double* lon, int32_t* zone, double* northing,
                 double* easting, int32_t* error) {
  *error = 1;  // cleared on every successful exit
  if (text == nullptr) return;
  mgrs_text t;
  if (!mgrs_copy_text(text, &t)) return;
  if (t.length == 2 && t.buf[0] == '9' && t.buf[1] == '9') {
    *zone = 99;
    *error = 0;
    return;
  }
  if (!mgrs_check_letters(&t)) return;

  const mgrs_call c = {ellipsoid_code, lettering, a,      rf, zone_text, lat, lon,
                       zone,           northing,  easting};
  const int32_t first_letter = t.first_letter;
  double sign = first_letter < L_N ? -1.0 : 1.0;
  bool polar =
      first_letter == L_A || first_letter == L_B || first_letter == L_Y || first_letter == L_Z;
  mgrs_square sq;
  const square_found found = polar ? mgrs_ups_square(&t, c, &sq) : mgrs_utm_square(&t, c, &sq);
  if (found == square_found::refused) return;
  if (found == square_found::band_only) {
    *error = 0;
    return;
  }
  if (!mgrs_add_digits(t, sq, sign, c)) return;
  if (!mgrs_position_in_area(first_letter, polar, sq, c)) return;
  *error = 0;
}

void utm_to_geo_mgrs(double a, double rf, double* lat, double* lon, int32_t zone, double northing,
                     double easting, char* mgrs, char* zone_text, int32_t ellipsoid_code,
                     int32_t lettering, int32_t* error) {
  *error = 1;
  mgrs[0] = '\0';
  zone_text[0] = '\0';
  int16_t kind;
  double phi = 0.0, lambda = 0.0;
  if (zone > 0 && zone <= 60) {
    if (round_double(northing) == -10000000.0) northing += 0.001;
    utmtgp(a, rf, &phi, &lambda, zone, northing, easting);
    *lat = phi;
    *lon = lambda;
    if (!(phi <= 84.0 * DEG + GRID_TOLERANCE && phi >= -80.0 * DEG - GRID_TOLERANCE)) return;
    if ((zone == 32 || zone == 34 || zone == 36) && phi >= 72.0 * DEG) return;
    int32_t band = 0;
    double bs, bn, ze, zw;
    mgrs_band_bounds(&band, phi, zone, &bs, &bn, &ze, &zw);
    double widen = GRID_TOLERANCE / std::cos(phi);
    if (lambda < zw - widen || lambda > ze + widen) {
      if (std::fabs(phi - bn) <= GRID_TOLERANCE) {
        if (++band > L_X) return;
      } else if (std::fabs(phi - bs) <= GRID_TOLERANCE) {
        if (--band < L_C) return;
      } else {
        return;
      }
      mgrs_band_bounds(&band, phi, zone, &bs, &bn, &ze, &zw);
      if (lambda < zw - widen || lambda > ze + widen) return;
    }
    kind = 1;
  } else if (zone == 0) {
    upstgp(a, rf, &phi, &lambda, northing, easting);
    *lat = phi;
    *lon = lambda;
    kind = phi >= 0 ? 2 : 3;
    if (kind == 2 && phi < 84.0 * DEG - GRID_TOLERANCE) return;
    if (kind == 3 && phi > -80.0 * DEG + GRID_TOLERANCE) return;
  } else {
    return;
  }
  if (!grid_to_mgrs(kind, a, rf, phi, zone, northing, easting, mgrs, zone_text, ellipsoid_code,
                    lettering))
    return;
  *error = 0;
}

namespace {

// Runs mgrs_to_geo on a text whose leading blanks are skipped; a text of
// blanks only (or none) fails. Outputs start at zero.
int mgrs_front_end(double a, double rf, const char* text, double* lat, double* lon,
                   double* northing, double* easting, int32_t* zone) {
  *lat = *lon = *northing = *easting = 0.0;
  *zone = 0;
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  if (*text == '\0') return 0;
  char zone_text[MGRS_ZONE_TEXT_SIZE];
  int32_t error = 1;
  mgrs_to_geo(text, zone_text, 0, 0, a, rf, lat, lon, zone, northing, easting, &error);
  return 1 - error;
}

}  // namespace

int decodeMGRS(double a, double rf, const char* text, double* lat, double* lon) {
  double phi, lambda, northing, easting;
  int32_t zone;
  int ok = mgrs_front_end(a, rf, text, &phi, &lambda, &northing, &easting, &zone);
  *lat = phi / DEG;
  *lon = lambda / DEG;
  return ok;
}

int decodeMGRSUTM(double a, double rf, const char* text, double* northing, double* easting,
                  int32_t* zone) {
  double phi, lambda;
  return mgrs_front_end(a, rf, text, &phi, &lambda, northing, easting, zone);
}

int decodeLatLonUTM(double a, double rf, const char* lat_text, const char* lon_text,
                    double* northing, double* easting, int32_t* zone) {
  if (lat_text == nullptr) {
    grid::text_error("decodeLatLonUTM", "NULL string passed for latitude", __LINE__);
    return 0;
  }
  if (lon_text == nullptr) {
    grid::text_error("decodeLatLonUTM", "NULL string passed for longitude", __LINE__);
    return 0;
  }
  double lat = 0.0, lon = 0.0;
  if (!decodeDMS(lat_text, &lat)) {
    coord_error_set(0, nullptr, "LATITUDE", 0, 0, 0, nullptr);
    return 0;
  }
  if (!decodeDMS(lon_text, &lon)) {
    coord_error_set(0, nullptr, "LONGITUDE", 0, 0, 0, nullptr);
    return 0;
  }
  lat *= DEG;
  lon *= DEG;
  if (std::fabs(lat) > 80.0 * DEG) {
    ups_forward(a, rf, lat, lon, northing, easting);
    *zone = 0;
  } else {
    geo_to_utm(a, rf, lat, lon, zone, northing, easting, 0);
  }
  return 1;
}
