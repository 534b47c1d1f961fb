// Coordinate-entry conversions between decimal degrees, degrees-minutes-
// seconds, UTM and MGRS texts (WGS 84), and geodetic/geocentric coordinates.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "lib/geodesy.h"
#include "lib/grid_internal.h"

namespace {

constexpr double WGS84_A = 6378137.0;
constexpr double WGS84_RF = 298.257223563;
const double DEGREE = 4.0 * std::atan(1.0) / 180.0;

void clear(char* text) {
  if (text != nullptr) text[0] = '\0';
}

void trim_trailing_blanks(char* text) {
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

// Writes a latitude or longitude in the chosen form: 0 decimal degrees,
// any other value degrees-minutes-seconds.
void write_angle(char* text, double degrees, int32_t format) {
  if (format == 0)
    snprintf(text, GEO_TEXT_SIZE, "%.10lf", degrees);
  else
    deg_to_dms_text(degrees, text, GEO_TEXT_SIZE);
}

// Grid numbers and MGRS text of a position in degrees; 0 when the position
// lies outside the earth's coordinates.
int16_t write_grid(double lat, double lon, char* northing_text, char* easting_text, char* zone_text,
                   char* mgrs_text) {
  if (!(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 360.0)) return 0;
  int32_t zone = 0;
  double northing = 0.0, easting = 0.0;
  char mgrs[MGRS_TEXT_SIZE], mgrs_zone[MGRS_ZONE_TEXT_SIZE];
  geo_to_mgrs(WGS84_A, WGS84_RF, lat * DEGREE, lon * DEGREE, &zone, &northing, &easting, mgrs,
              mgrs_zone, 0, 0);
  if (zone != 0) {
    // The projection takes the zone's central meridian with pi as 3.14159,
    // a metre or so west of the true one. Moving the longitude by the same
    // amount projects the point about the true meridian, so that the texts
    // name the position that every other grid tool gives.
    const double meridian = 6.0 * zone - 183.0;  // degrees
    int32_t grid_zone = zone;
    geo_to_utm_zone(WGS84_A, WGS84_RF, lat * DEGREE,
                    lon * DEGREE + meridian * (grid::DEG_3_14159 - DEGREE), &grid_zone, &northing,
                    &easting, 1);
    grid_to_mgrs(1, WGS84_A, WGS84_RF, lat * DEGREE, zone, northing, easting, mgrs, mgrs_zone, 0,
                 0);
  }
  trim_trailing_blanks(mgrs);
  snprintf(northing_text, GEO_TEXT_SIZE, "%.3lf", northing);
  snprintf(easting_text, GEO_TEXT_SIZE, "%.3lf", easting);
  snprintf(zone_text, GEO_TEXT_SIZE, "%ld%s", static_cast<long>(zone), lat >= 0 ? "N" : "S");
  snprintf(mgrs_text, GEO_TEXT_SIZE, "%s", mgrs);
  return 1;
}

}  // namespace

// Decimal degree texts to DMS texts (rewritten in place), UTM and MGRS.
// Empty input clears the outputs (1); an unreadable or out-of-range text
// clears them and answers 0, the input texts unchanged.
int16_t convDD(char* lat_text, char* lon_text, char* northing_text, char* easting_text,
               char* zone_text, char* mgrs_text) {
  clear(northing_text);
  clear(easting_text);
  clear(zone_text);
  clear(mgrs_text);
  if (lat_text[0] == '\0' || lon_text[0] == '\0') return 1;
  double lat = 0.0, lon = 0.0;
  if (!grid::read_number(lat_text, &lat) || !grid::read_number(lon_text, &lon)) return 0;
  if (!write_grid(lat, lon, northing_text, easting_text, zone_text, mgrs_text)) return 0;
  deg_to_dms_text(lat, lat_text, GEO_TEXT_SIZE);
  deg_to_dms_text(lon, lon_text, GEO_TEXT_SIZE);
  return 1;
}

// The same from DMS texts, which are rewritten as "%.10lf" decimal degrees.
int16_t convDMS(char* lat_text, char* lon_text, char* northing_text, char* easting_text,
                char* zone_text, char* mgrs_text) {
  clear(northing_text);
  clear(easting_text);
  clear(zone_text);
  clear(mgrs_text);
  if (lat_text[0] == '\0' || lon_text[0] == '\0') return 1;
  double lat = 0.0, lon = 0.0;
  if (!decodeDMS(lat_text, &lat) || !decodeDMS(lon_text, &lon)) return 0;
  if (!write_grid(lat, lon, northing_text, easting_text, zone_text, mgrs_text)) return 0;
  snprintf(lat_text, GEO_TEXT_SIZE, "%.10lf", lat);
  snprintf(lon_text, GEO_TEXT_SIZE, "%.10lf", lon);
  return 1;
}

int16_t convUTM(const char* northing_text, const char* easting_text, const char* zone_text,
                int32_t format, char* lat_text, char* lon_text, char* mgrs_text) {
  clear(lat_text);
  clear(lon_text);
  clear(mgrs_text);
  if (northing_text[0] == '\0' || easting_text[0] == '\0' || zone_text[0] == '\0') return 1;
  double northing = 0.0, easting = 0.0;
  int32_t zone = 0;
  int south = 0;
  int32_t error = 1;
  double lat = 0.0, lon = 0.0;
  char mgrs[MGRS_TEXT_SIZE], mgrs_zone[MGRS_ZONE_TEXT_SIZE];
  if (grid::read_number(northing_text, &northing) && grid::read_number(easting_text, &easting) &&
      utm_zone_text(zone_text, "convUTM", &zone, &south)) {
    if (south) northing = -std::fabs(northing);
    utm_to_geo_mgrs(WGS84_A, WGS84_RF, &lat, &lon, zone, northing, easting, mgrs, mgrs_zone, 0, 0,
                    &error);
  }
  if (error) {
    iError("Error in convUTM");
    return 0;
  }
  write_angle(lat_text, lat / DEGREE, format);
  write_angle(lon_text, lon / DEGREE, format);
  trim_trailing_blanks(mgrs);
  snprintf(mgrs_text, GEO_TEXT_SIZE, "%s", mgrs);
  return 1;
}

int16_t convMGRS(char* mgrs_text, int32_t format, char* lat_text, char* lon_text,
                 char* northing_text, char* easting_text, char* zone_text) {
  clear(lat_text);
  clear(lon_text);
  clear(northing_text);
  clear(easting_text);
  clear(zone_text);
  if (mgrs_text[0] == '\0') return 1;
  trim_trailing_blanks(mgrs_text);
  double lat = 0.0, lon = 0.0, northing = 0.0, easting = 0.0;
  int32_t zone = 0, error = 1;
  char mgrs_zone[MGRS_ZONE_TEXT_SIZE];
  mgrs_to_geo(mgrs_text, mgrs_zone, 0, 0, WGS84_A, WGS84_RF, &lat, &lon, &zone, &northing, &easting,
              &error);
  if (error) {
    iError("Error in convMGRS");
    return 0;
  }
  write_angle(lat_text, lat / DEGREE, format);
  write_angle(lon_text, lon / DEGREE, format);
  snprintf(northing_text, GEO_TEXT_SIZE, "%.3lf", northing);
  snprintf(easting_text, GEO_TEXT_SIZE, "%.3lf", easting);
  snprintf(zone_text, GEO_TEXT_SIZE, "%ld%s", static_cast<long>(zone), lat >= 0 ? "N" : "S");
  return 1;
}

int geodetic_to_geocentric(double a, double e2, double lat, double lon, double height, double* x,
                           double* y, double* z) {
  double phi = lat * grid::DEG, lambda = lon * grid::DEG;
  double s = std::sin(phi);
  double N = a / std::sqrt(1.0 - e2 * s * s);
  *x = (N + height) * std::cos(phi) * std::cos(lambda);
  *y = (N + height) * std::cos(phi) * std::sin(lambda);
  *z = (N * (1.0 - e2) + height) * s;
  return 0;
}

// Bowring's method with two evaluations. On the polar axis the latitude is
// +-90 (0 at the centre) and the height is taken from that latitude.
int geocentric_to_geodetic(double a, double e2, double x, double y, double z, double* lat,
                           double* lon, double* height) {
  const double tol = 0.001;
  const double to_deg = 1.0 / grid::DEG;
  if (std::fabs(x) < tol && std::fabs(y) < tol)
    *lon = 0.0;
  else if (std::fabs(x) < tol)
    *lon = y > 0 ? 90.0 : -90.0;
  else
    *lon = std::atan2(y, x) * to_deg;
  double p = std::sqrt(x * x + y * y);
  double phi;
  if (std::fabs(x) >= tol || std::fabs(y) >= tol) {
    double b = a * std::sqrt(1.0 - e2);
    double ep2 = e2 / (1.0 - e2);
    double theta = std::atan(a * z / (b * p));
    double st = std::sin(theta), ct = std::cos(theta);
    double tan_phi = (z + ep2 * b * st * st * st) / (p - e2 * a * ct * ct * ct);
    theta = std::atan(std::sqrt(1.0 - e2) * tan_phi);
    st = std::sin(theta);
    ct = std::cos(theta);
    tan_phi = (z + ep2 * b * st * st * st) / (p - e2 * a * ct * ct * ct);
    phi = std::atan(tan_phi);
  } else {
    phi = z > tol ? 90.0 * grid::DEG : (z < -tol ? -90.0 * grid::DEG : 0.0);
  }
  *lat = phi * to_deg;
  double s = std::sin(phi), c = std::cos(phi);
  double N = a / std::sqrt(1.0 - e2 * s * s);
  if (std::fabs(*lat) >= 89.0)
    *height = z / s - N * (1.0 - e2);
  else
    *height = p / c - N;
  return 0;
}
