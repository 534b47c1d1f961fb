// Transverse Mercator and UTM: forward and inverse projections, the UTM text
// front end, and the small numeric and fixed-width text routines the grid
// code shares.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/geodesy.h"
#include "lib/grid_internal.h"

namespace grid {

// Derives the semi-minor axis b = a(rf - 1)/rf, the squared first and second eccentricities, n =
// (a - b)/(a + b), and the five meridian-arc coefficients as series in n. For a = 6378137 and rf =
// 298.257223563, b is about 6356752.314.
ellipsoid derive(double a, double rf) {
  ellipsoid el;
  el.a = a;
  el.b = a * (rf - 1.0) / rf;
  el.e2 = (a * a - el.b * el.b) / (a * a);
  el.ep2 = (a * a - el.b * el.b) / (el.b * el.b);
  double n = (a - el.b) / (a + el.b);
  el.n = n;
  double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
  el.A = a * (1.0 - n + 5.0 / 4.0 * (n2 - n3) + 81.0 / 64.0 * (n4 - n5));
  el.B = 3.0 / 2.0 * a * (n - n2 + 7.0 / 8.0 * (n3 - n4) + 55.0 / 64.0 * n5);
  el.C = 15.0 / 16.0 * a * (n2 - n3 + 3.0 / 4.0 * (n4 - n5));
  el.D = 35.0 / 48.0 * a * (n3 - n4 + 11.0 / 16.0 * n5);
  el.E = 315.0 / 512.0 * a * (n4 - n5);
  return el;
}

// The series is zero at phi = 0 and odd in phi, so southern latitudes give negative arcs.
// tm_forward scales it by K0, and utmtgp inverts it iteratively.
double meridian_arc(const ellipsoid& el, double phi) {
  return el.A * phi - el.B * std::sin(2 * phi) + el.C * std::sin(4 * phi) -
         el.D * std::sin(6 * phi) + el.E * std::sin(8 * phi);
}

// Only the characters of a decimal number are collected, so "inf" and "0x10" fail. strtod must end
// exactly where that span ends, which refuses "1e" and "--5". Anything after the trailing blanks,
// as in "12 34", also fails. Leading blanks are only spaces and tabs; trailing ones may include CR
// and LF.
int read_number(const char* text, double* value) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  while ((*p >= '0' && *p <= '9') || *p == '.' || *p == '+' || *p == '-' || *p == 'e' || *p == 'E')
    ++p;
  const char* stop = p;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  if (*p != '\0' || stop == start) return 0;
  char* end = nullptr;
  double v = strtod(start, &end);
  if (end != stop || !std::isfinite(v)) return 0;
  *value = v;
  return 1;
}

void text_error(const char* routine, const char* message, int line) {
  coord_error_set(1, routine, message, COORD_CLASS_TEXT, COORD_CODE_TEXT, line, "gridlib");
}

}  // namespace grid

using grid::DEG;
using grid::DEG_3_14159;

namespace {

// The scale on the central meridian: every forward term is multiplied by it and every inverse term
// divided by its powers.
constexpr double K0 = 0.9996;

// Transverse Mercator series (forward) about the central meridian cm.
void tm_forward(const grid::ellipsoid& el, double phi, double lon, double cm, double* northing,
                double* easting) {
  // A longitude offset below 2e-10 rad becomes exactly 0, so a point on the central meridian gets
  // easting 500000. The underflow is recorded, but this routine ignores the answer.
  double dl = lon - cm;
  unflow(&dl, 1);
  double s = std::sin(phi), c = std::cos(phi);
  double t = s / c, t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  double h2 = el.ep2 * c * c, h4 = h2 * h2, h6 = h4 * h2, h8 = h4 * h4;
  double nu = el.a / std::sqrt(1.0 - el.e2 * s * s);
  double c3 = c * c * c, c5 = c3 * c * c, c7 = c5 * c * c;

  double T1 = K0 * grid::meridian_arc(el, phi);
  double T2 = K0 * nu * s * c / 2.0;
  double T3 = K0 * nu * s * c3 * (5.0 - t2 + 9.0 * h2 + 4.0 * h4) / 24.0;
  double T4 = K0 * nu * s * c5 *
              (61.0 - 58.0 * t2 + t4 + 270.0 * h2 - 330.0 * t2 * h2 + 445.0 * h4 + 324.0 * h6 -
               680.0 * t2 * h4 + 88.0 * h8 - 600.0 * t2 * h6 - 192.0 * t2 * h8) /
              720.0;
  double T5 = K0 * nu * s * c7 * (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6) / 40320.0;
  double dl2 = dl * dl;
  // Horner form in dl squared: the northing is even in dl and the easting odd, so points mirrored
  // across the central meridian share a northing and have eastings symmetric about 500000.
  double n = T1 + dl2 * (T2 + dl2 * (T3 + dl2 * (T4 + dl2 * T5)));
  // Southern latitudes get the false northing so their northings stay positive.
  if (phi < 0) n += 10000000.0;

  double T6 = K0 * nu * c;
  double T7 = K0 * nu * c3 * (1.0 - t2 + h2) / 6.0;
  double T8 = K0 * nu * c5 *
              (5.0 - 18.0 * t2 + t4 + 14.0 * h2 - 58.0 * t2 * h2 + 13.0 * h4 + 4.0 * h6 -
               64.0 * t2 * h4 - 24.0 * t2 * h6) /
              120.0;
  double T9 = K0 * nu * c7 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6) / 5040.0;
  *northing = n;
  *easting = 500000.0 + dl * (T6 + dl2 * (T7 + dl2 * (T8 + dl2 * T9)));
}

int32_t limit_zone(int32_t zone) { return zone > 60 ? 60 : (zone < 1 ? 1 : zone); }

}  // namespace

void geo_to_utm(double a, double rf, double lat, double lon, int32_t* zone, double* northing,
                double* easting, int32_t zone_given) {
  grid::ellipsoid el = grid::derive(a, rf);
  // The zone comes from truncating lon/6 degrees + 31. For 9 degrees east, 32.5 gives zone 32 with
  // central meridian 6*32 - 183 = 9 degrees. For -180 degrees, 1 gives zone 1, and +180 gives 61,
  // limited to 60.
  if (zone_given != 1) *zone = limit_zone(trunc_long(lon / DEG_3_14159 / 6.0 + 31.0));
  tm_forward(el, lat, lon, (6.0 * *zone - 183.0) * DEG_3_14159, northing, easting);
}

void geo_to_utm_zone(double a, double rf, double lat, double lon, int32_t* zone, double* northing,
                     double* easting, int32_t zone_given) {
  grid::ellipsoid el = grid::derive(a, rf);
  // The caller's zone is kept but held in 1..60 unless zone_given is 1, so a zone of 0 becomes 1
  // here.
  if (zone_given != 1) *zone = limit_zone(*zone);
  tm_forward(el, lat, lon, (6.0 * *zone - 183.0) * DEG_3_14159, northing, easting);
}

void utmtgp(double a, double rf, double* lat, double* lon, int32_t zone, double northing,
            double easting) {
  grid::ellipsoid el = grid::derive(a, rf);
  double false_northing = 0.0;
  // The hemisphere travels as the sign. For a northing of -9000000 the absolute value 9000000
  // minus 10000000 gives a negative arc, which yields a southern latitude.
  if (northing < 0) {
    false_northing = 10000000.0;
    northing = std::fabs(northing);
  }
  double M = (northing - false_northing) / K0;
  auto rho_of = [&](double p) {
    double s = std::sin(p);
    return el.a * (1.0 - el.e2) / std::pow(1.0 - el.e2 * s * s, 1.5);
  };
  // Footpoint latitude: the start is the arc divided by the meridian radius at the equator. Each
  // of the five passes adds the arc residual divided by the meridian radius at the current
  // estimate, which is the slope of the arc.
  double phi = M / rho_of(0.0);
  for (int i = 0; i < 5; ++i) phi += (M - grid::meridian_arc(el, phi)) / rho_of(phi);

  double s = std::sin(phi), c = std::cos(phi);
  double rho = rho_of(phi);
  double nu = el.a / std::sqrt(1.0 - el.e2 * s * s);
  double t = std::tan(phi), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  double h2 = el.ep2 * c * c, h4 = h2 * h2, h6 = h4 * h2, h8 = h4 * h4;
  double dx = easting - 500000.0;
  // An easting within 1e-4 m of 500000 is zeroed and recorded, and " : del easting" is appended as
  // a note. decodeUTM therefore answers 0 for such a point even though it writes the position.
  if (unflow(&dx, 2)) coord_error_set(0, "utmtgp", "del easting", 0, 0, 0, nullptr);

  double k2 = K0 * K0, k3 = k2 * K0, k4 = k2 * k2, k5 = k4 * K0, k6 = k4 * k2, k7 = k6 * K0,
         k8 = k4 * k4;
  double nu3 = nu * nu * nu, nu5 = nu3 * nu * nu, nu7 = nu5 * nu * nu;
  double T10 = t / (2.0 * rho * nu * k2);
  double T11 = t * (5.0 + 3.0 * t2 + h2 - 4.0 * h4 - 9.0 * t2 * h2) / (24.0 * rho * nu3 * k4);
  double T12 = t *
               (61.0 + 90.0 * t2 + 46.0 * h2 + 45.0 * t4 - 252.0 * t2 * h2 - 3.0 * h4 + 100.0 * h6 -
                66.0 * t2 * h4 - 90.0 * t4 * h2 + 88.0 * h8 + 225.0 * t4 * h4 + 84.0 * t2 * h6 -
                192.0 * t2 * h8) /
               (720.0 * rho * nu5 * k6);
  double T13 = t * (1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t6) / (40320.0 * rho * nu7 * k8);
  double dx2 = dx * dx;
  *lat = phi - dx2 * T10 + dx2 * dx2 * T11 - dx2 * dx2 * dx2 * T12 + dx2 * dx2 * dx2 * dx2 * T13;

  double T14 = 1.0 / (nu * c * K0);
  double T15 = (1.0 + 2.0 * t2 + h2) / (6.0 * nu3 * c * k3);
  double T16 = (5.0 + 6.0 * h2 + 28.0 * t2 - 3.0 * h4 + 8.0 * t2 * h2 + 24.0 * t4 - 4.0 * h6 +
                4.0 * t2 * h4 + 24.0 * t2 * h6) /
               (120.0 * nu5 * c * k5);
  double T17 = (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t6) / (5040.0 * nu7 * c * k7);
  *lon = (6.0 * zone - 183.0) * DEG + dx * T14 - dx2 * dx * T15 + dx2 * dx2 * dx * T16 -
         dx2 * dx2 * dx2 * dx * T17;
}

// Trailing blanks (space, tab, CR, LF) are trimmed and leading spaces skipped. What remains must
// be two or three characters: digits, then N/S in either case. " 33n " gives zone 33 north, "0S"
// gives zone 0 south, and "061N" fails on length.
int utm_zone_text(const char* text, const char* routine, int32_t* zone, int* south) {
  char message[128];
  size_t len = text != nullptr ? strlen(text) : 0;
  while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t' || text[len - 1] == '\r' ||
                     text[len - 1] == '\n'))
    --len;
  size_t first = 0;
  while (first < len && text[first] == ' ') ++first;
  // One or two digits and the hemisphere letter.
  bool ok = len >= first + 2 && len <= first + 3;
  int32_t value = 0;
  // The loop stops before the last character, which is the hemisphere letter checked afterwards.
  for (size_t i = first; ok && i + 1 < len; ++i) {
    if (text[i] < '0' || text[i] > '9')
      ok = false;
    else
      value = value * 10 + (text[i] - '0');
  }
  char letter = ok ? text[len - 1] : '\0';
  if (!ok || value > 60 || !(letter == 'N' || letter == 'S' || letter == 'n' || letter == 's')) {
    // Only the first 40 characters of the text go into the message.
    snprintf(message, sizeof message, "Invalid zone specification %.40s", text ? text : "");
    grid::text_error(routine, message, __LINE__);
    return 0;
  }
  *zone = value;
  *south = letter == 'S' || letter == 's';
  return 1;
}

int decodeUTM(double a, double rf, const char* northing_text, const char* easting_text,
              const char* zone_text, double* lat, double* lon) {
  if (northing_text == nullptr || easting_text == nullptr || zone_text == nullptr) {
    grid::text_error("decodeUTM", "NULL specifications encountered\n", __LINE__);
    return 0;
  }
  double northing = 0.0, easting = 0.0;
  char message[128];
  if (!grid::read_number(northing_text, &northing)) {
    snprintf(message, sizeof message, "Invalid northing %.40s", northing_text);
    grid::text_error("decodeUTM", message, __LINE__);
    return 0;
  }
  if (!grid::read_number(easting_text, &easting)) {
    snprintf(message, sizeof message, "Invalid easting %.40s", easting_text);
    grid::text_error("decodeUTM", message, __LINE__);
    return 0;
  }
  int32_t zone = 0;
  int south = 0;
  if (!utm_zone_text(zone_text, "decodeUTM", &zone, &south)) return 0;
  // S forces a negative northing whatever sign was typed. N leaves the typed sign as it is.
  if (south) northing = -std::fabs(northing);
  // The mark is taken after the text checks, so only errors recorded by the projection itself,
  // such as underflows, make the answer 0.
  coord_error_mark();
  double phi = 0.0, lambda = 0.0;
  if (zone == 0)
    upstgp(a, rf, &phi, &lambda, northing, easting);
  else
    utmtgp(a, rf, &phi, &lambda, zone, northing, easting);
  *lat = phi / DEG;
  *lon = lambda / DEG;
  // The outputs were already written, so a 0 here still leaves a position in *lat and *lon.
  return coord_error_unchanged();
}

double trunc_double(double x) { return std::trunc(x); }

// Saturates instead of overflowing the cast: 3e9 gives INT32_MAX, and NaN gives 0.
int32_t trunc_long(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_double(double x) { return x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }

int32_t round_long(double x) { return trunc_long(round_double(x)); }

// A zero divisor answers 0 instead of trapping.
int32_t mod_or_zero(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return 0;  // INT32_MIN % -1 overflows; the remainder is 0 anyway
  return a % b;
}

int char_code(char c) { return static_cast<unsigned char>(c); }

// Fixed-width comparison: the shorter text counts as padded with blanks, so "AB" equals "AB  ".
// Bytes compare unsigned.
int blank_compare(const char* s1, size_t len1, const char* s2, size_t len2) {
  size_t n = len1 > len2 ? len1 : len2;
  for (size_t i = 0; i < n; ++i) {
    int c1 = i < len1 ? static_cast<unsigned char>(s1[i]) : ' ';
    int c2 = i < len2 ? static_cast<unsigned char>(s2[i]) : ' ';
    if (c1 != c2) return c1 < c2 ? -1 : 1;
  }
  return 0;
}

// Copies at most dst_len bytes and fills the rest of dst with blanks, with no terminator. memmove
// allows src and dst to overlap.
void blank_copy(char* dst, size_t dst_len, const char* src, size_t src_len) {
  size_t n = dst_len < src_len ? dst_len : src_len;
  memmove(dst, src, n);
  memset(dst + n, ' ', dst_len - n);
}
