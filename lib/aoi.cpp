// Area-of-interest conversion: the texts of an aoi_params record become the
// numbers of an import_request, in geographic degrees or in UTM metres.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/iface.h"
#include "lib/geodesy.h"
#include "lib/grid_internal.h"
#include "core/request.h"

namespace {

struct ellipsoid_axes {
  double a, rf;
};

ellipsoid_axes choose_ellipsoid(int32_t flag) {
  if (flag == 0) return {6378137.0, 298.257223563};  // WGS 84
  return {6378388.0, 297.0};                         // International 1924
}

// The numbers a conversion builds before they are stored in the request, so
// that a failed conversion leaves the request as it was.
struct area_numbers {
  double west = 0, east = 0, south = 0, north = 0, center_y = 0, center_x = 0;
  int32_t utm_zone = 0;
  bool has_extents = false, has_center = false, has_zone = false;
};

// Smallest and largest of a set of corner values, starting at +-1e20.
struct extent {
  double low = 1e20, high = -1e20;
  void add(double v) {
    if (v < low) low = v;
    if (v > high) high = v;
  }
};

// The extents of the request: y (latitude or northing) and x (longitude or
// easting) ranges of the corners.
void set_extents(area_numbers* n, const extent& y, const extent& x) {
  n->south = y.low;
  n->north = y.high;
  n->west = x.low;
  n->east = x.high;
  n->has_extents = true;
}

// The conversions below say why an area cannot be used in `why` (one line,
// the text of a message); the public functions show it or hand it on.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
  char text[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

void cannot_read(const char* label, const char* text, std::string* why) {
  *why = printed("Cannot read the %s text \"%s\" of the area of interest", label, text);
}

// One latitude or longitude text in degrees. A latitude beyond 90 degrees or
// a longitude beyond 360 is no coordinate: read, but out of range. With
// `why` null a failure is quiet.
bool read_angle(const char* text, const char* label, bool latitude, double* degrees,
                std::string* why) {
  const double limit = latitude ? 90.0 : 360.0;
  double v = 0.0;
  if (!decodeDMS(text, &v) || !std::isfinite(v)) {
    if (why) cannot_read(label, text, why);
    return false;
  }
  if (!(std::fabs(v) <= limit)) {
    if (why)
      *why = printed("The %s %.10g of the area of interest lies beyond %g degrees of %s", label, v,
                     limit, latitude ? "latitude" : "longitude");
    return false;
  }
  *degrees = v;
  return true;
}

// A latitude/longitude pair; says why the text that fails cannot be used
// when `required`, else fails quietly.
bool read_lat_lon(const char* lat_text, const char* lat_label, const char* lon_text,
                  const char* lon_label, bool required, double* lat, double* lon,
                  std::string* why) {
  double phi = 0.0, lambda = 0.0;
  if (!read_angle(lat_text, lat_label, true, &phi, required ? why : nullptr) ||
      !read_angle(lon_text, lon_label, false, &lambda, required ? why : nullptr))
    return false;
  *lat = phi;
  *lon = lambda;
  return true;
}

// The zone text of a UTM entry.
bool read_zone(const aoi_params* aoi, int32_t* zone, std::string* why) {
  int south = 0;
  if (!utm_zone_text(aoi->utm_zone, "import_request", zone, &south)) {
    cannot_read("UTM zone", aoi->utm_zone, why);
    return false;
  }
  return true;
}

// A UTM northing/easting pair to degrees. decodeUTM answers 0 also when an
// offset underflows (a point on the central meridian) and then still writes
// its outputs: only unwritten outputs mean an unreadable text.
bool read_utm(double a, double rf, const char* n_text, const char* n_label, const char* e_text,
              const char* e_label, const char* zone_text, bool required, double* lat, double* lon,
              std::string* why) {
  double value;
  if (!grid::read_number(n_text, &value)) {
    if (required) cannot_read(n_label, n_text, why);
    return false;
  }
  if (!grid::read_number(e_text, &value)) {
    if (required) cannot_read(e_label, e_text, why);
    return false;
  }
  double phi = NAN, lambda = NAN;
  decodeUTM(a, rf, n_text, e_text, zone_text, &phi, &lambda);
  if (!std::isfinite(phi) || !std::isfinite(lambda)) {
    if (required) cannot_read(n_label, n_text, why);
    return false;
  }
  *lat = phi;
  *lon = lambda;
  return true;
}

// One MGRS text through mgrs_to_geo; the zone 99 marker is no position.
bool read_mgrs(double a, double rf, const char* text, const char* label, double* lat, double* lon,
               double* northing, double* easting, int32_t* zone, std::string* why) {
  double phi = 0, lambda = 0, n = 0, e = 0;
  int32_t z = 0, error = 1;
  const char* p = text;
  while (*p == ' ') ++p;
  char zone_text[MGRS_ZONE_TEXT_SIZE];
  if (*p != '\0') mgrs_to_geo(p, zone_text, 0, 0, a, rf, &phi, &lambda, &z, &n, &e, &error);
  if (error || z == 99) {
    cannot_read(label, text, why);
    return false;
  }
  *lat = phi / grid::DEG;
  *lon = lambda / grid::DEG;
  *northing = n;
  *easting = e;
  *zone = z;
  return true;
}

// Zoom and output sizes: the leading number of each text; a text without one
// leaves its field zero.
void read_zoom_and_sizes(const aoi_params* aoi, import_request* request) {
  double zoom = 0.0;
  if (sscanf(aoi->zoom, "%lf", &zoom) == 1 && std::isfinite(zoom)) request->zoom = zoom;
  const char* sizes[2] = {aoi->sizex, aoi->sizey};
  int32_t* fields[2] = {&request->size_x, &request->size_y};
  for (int i = 0; i < 2; ++i) {
    char* end = nullptr;
    long v = strtol(sizes[i], &end, 10);
    if (end != sizes[i] && v >= INT32_MIN && v <= INT32_MAX) *fields[i] = static_cast<int32_t>(v);
  }
}

// The extents of an extents-based request must run south to north and west
// to east: every import divides them into its output grid, and a reversed
// pair would give negative pixel sizes (or, for an image size, an image laid
// backwards that still reports success). An extents-and-size request also
// needs room for its pixels; an extents-and-zoom one may be a single line.
// An area across 180 degrees of longitude is written with an east edge
// above 180.
bool extents_in_order(const area_numbers& n, int32_t extraction, bool degrees, std::string* why) {
  if (extraction == EXTRACT_CPZIE || !n.has_extents) return true;
  const bool strict = extraction == EXTRACT_GEIE;
  const char* relation = strict ? "below" : "at or below";
  if (strict ? !(n.south < n.north) : !(n.south <= n.north)) {
    *why = printed("The bottom %.10g of the area of interest must lie %s its top %.10g", n.south,
                   relation, n.north);
    return false;
  }
  if (strict ? !(n.west < n.east) : !(n.west <= n.east)) {
    *why =
        printed("The left %.10g of the area of interest must lie %s its right %.10g%s", n.west,
                strict ? "west of" : "at or west of", n.east,
                degrees ? " (an area across 180 degrees takes a right longitude above 180)" : "");
    return false;
  }
  return true;
}

void store(const area_numbers& n, import_request* request) {
  if (n.has_extents) {
    request->west = n.west;
    request->east = n.east;
    request->south = n.south;
    request->north = n.north;
  }
  if (n.has_center) {
    request->center_y = n.center_y;
    request->center_x = n.center_x;
  }
  if (n.has_zone) request->utm_zone = n.utm_zone;
}

// Projects a position (degrees) into a given grid: UPS for zone 0, else the
// UTM zone. `southern` chooses the false northing of every point, so that
// the northings of one area run on across the equator.
void project_into(double a, double rf, int32_t zone, bool southern, double lat, double lon,
                  double* northing, double* easting) {
  double phi = lat * grid::DEG, lambda = lon * grid::DEG;
  if (zone == 0) {
    ups_forward(a, rf, phi, lambda, northing, easting);
    return;
  }
  int32_t z = zone;
  geo_to_utm(a, rf, phi, lambda, &z, northing, easting, 1);
  if (southern && phi >= 0) *northing += 10000000.0;
  if (!southern && phi < 0) *northing -= 10000000.0;
}

// One corner of an extents entry: its y (latitude or northing) and x
// (longitude or easting) texts with their labels.
struct corner_text {
  const char *y, *y_label, *x, *x_label;
};

// The corners (top, left), (top, right), (bottom, right), (bottom, left)
// of an entry, in that order.
void corner_texts(const aoi_params* aoi, corner_text corners[4]) {
  corners[0] = {aoi->top, "top", aoi->left, "left"};
  corners[1] = {aoi->top, "top", aoi->right, "right"};
  corners[2] = {aoi->bottom, "bottom", aoi->right, "right"};
  corners[3] = {aoi->bottom, "bottom", aoi->left, "left"};
}

// The last steps of both conversions: checks the order of the extents
// (degrees: of latitudes and longitudes), then stores the numbers and the
// zoom and sizes in `request`. → 1, or 0 with the reason in `why`, the
// numbers of `request` left as they were.
int16_t finish_request(const area_numbers& n, const aoi_params* aoi, import_request* request,
                       bool degrees, std::string* why) {
  if (!extents_in_order(n, aoi->extraction, degrees, why)) return 0;
  store(n, request);
  read_zoom_and_sizes(aoi, request);
  return 1;
}

// import_request_geo without its message: 0 with the reason in `why`.
int16_t convert_geo(const aoi_params* aoi, import_request* request, int32_t ellipsoid,
                    std::string* why) {
  ellipsoid_axes el = choose_ellipsoid(ellipsoid);
  request->extraction = aoi->extraction;
  bool cpzie = aoi->extraction == EXTRACT_CPZIE;
  area_numbers n;
  switch (aoi->system) {
    case AOI_SYSTEM_DD:
    case AOI_SYSTEM_DMS: {
      // All three pairs are converted whatever the extraction type; the
      // ones it does not use may be empty.
      n.has_extents =
          read_lat_lon(aoi->bottom, "bottom", aoi->left, "left", !cpzie, &n.south, &n.west, why) &&
          read_lat_lon(aoi->top, "top", aoi->right, "right", !cpzie, &n.north, &n.east, why);
      if (!cpzie && !n.has_extents) return 0;
      n.has_center = read_lat_lon(aoi->centerlat, "centre latitude", aoi->centerlon,
                                  "centre longitude", cpzie, &n.center_y, &n.center_x, why);
      if (cpzie && !n.has_center) return 0;
      break;
    }
    case AOI_SYSTEM_MGRS: {
      double northing, easting;
      int32_t zone;
      if (cpzie) {
        if (!read_mgrs(el.a, el.rf, aoi->centerlon, "centre MGRS", &n.center_y, &n.center_x,
                       &northing, &easting, &zone, why))
          return 0;
        n.has_center = true;
      } else {
        extent lat, lon;
        double phi, lambda;
        if (!read_mgrs(el.a, el.rf, aoi->top, "top", &phi, &lambda, &northing, &easting, &zone,
                       why))
          return 0;
        lat.add(phi);
        lon.add(lambda);
        if (!read_mgrs(el.a, el.rf, aoi->bottom, "bottom", &phi, &lambda, &northing, &easting,
                       &zone, why))
          return 0;
        lat.add(phi);
        lon.add(lambda);
        set_extents(&n, lat, lon);
      }
      break;
    }
    case AOI_SYSTEM_UTM: {
      if (!read_zone(aoi, &n.utm_zone, why)) return 0;
      n.has_zone = true;
      if (cpzie) {
        if (!read_utm(el.a, el.rf, aoi->centerlat, "centre northing", aoi->centerlon,
                      "centre easting", aoi->utm_zone, true, &n.center_y, &n.center_x, why))
          return 0;
        n.has_center = true;
      } else {
        corner_text corners[4];
        corner_texts(aoi, corners);
        extent lat, lon;
        for (const corner_text& c : corners) {
          double phi, lambda;
          if (!read_utm(el.a, el.rf, c.y, c.y_label, c.x, c.x_label, aoi->utm_zone, true, &phi,
                        &lambda, why))
            return 0;
          lat.add(phi);
          lon.add(lambda);
        }
        set_extents(&n, lat, lon);
      }
      break;
    }
    default:
      return 1;
  }
  return finish_request(n, aoi, request, true, why);
}

// The area of a UTM request entered in degrees (decimal or DMS). A centre
// point takes its own zone; the corners all go into the zone of the
// bottom-left one. → false with the reason for a text that cannot be used.
bool utm_area_from_lat_lon(const aoi_params* aoi, const ellipsoid_axes& el, bool cpzie,
                           area_numbers* n, std::string* why) {
  if (cpzie) {
    double lat, lon;
    if (!read_lat_lon(aoi->centerlat, "centre latitude", aoi->centerlon, "centre longitude", true,
                      &lat, &lon, why))
      return false;
    decodeLatLonUTM(el.a, el.rf, aoi->centerlat, aoi->centerlon, &n->center_y, &n->center_x,
                    &n->utm_zone);
    n->has_center = n->has_zone = true;
    return true;
  }
  // The area keeps one grid: the zone of the bottom-left corner, and every
  // corner is projected into it.
  double lat[4], lon[4];
  corner_text corners[4];
  corner_texts(aoi, corners);
  for (int i = 0; i < 4; ++i)
    if (!read_lat_lon(corners[i].y, corners[i].y_label, corners[i].x, corners[i].x_label, true,
                      &lat[i], &lon[i], why))
      return false;
  double northing, easting;
  decodeLatLonUTM(el.a, el.rf, aoi->bottom, aoi->left, &northing, &easting, &n->utm_zone);
  bool southern = lat[3] < 0;
  extent ns, es;
  for (int i = 0; i < 4; ++i) {
    project_into(el.a, el.rf, n->utm_zone, southern, lat[i], lon[i], &northing, &easting);
    ns.add(northing);
    es.add(easting);
  }
  set_extents(n, ns, es);
  n->has_zone = true;
  return true;
}

// The area of a UTM request entered as MGRS references: a centre, or the
// top (north-west) and bottom (south-east) corners, as given. A top corner
// in another zone is projected into the bottom corner's zone, keeping the
// MGRS sign of the northing. → false with the reason for a reference that
// does not read or corners in grids that cannot be joined.
bool utm_area_from_mgrs(const aoi_params* aoi, const ellipsoid_axes& el, bool cpzie,
                        area_numbers* n, std::string* why) {
  double lat, lon;
  if (cpzie) {
    if (!read_mgrs(el.a, el.rf, aoi->centerlon, "centre MGRS", &lat, &lon, &n->center_y,
                   &n->center_x, &n->utm_zone, why))
      return false;
    n->has_center = n->has_zone = true;
    return true;
  }
  double top_lat, top_lon, top_n, top_e;
  int32_t top_zone;
  if (!read_mgrs(el.a, el.rf, aoi->top, "top", &top_lat, &top_lon, &top_n, &top_e, &top_zone, why))
    return false;
  if (!read_mgrs(el.a, el.rf, aoi->bottom, "bottom", &lat, &lon, &n->south, &n->east, &n->utm_zone,
                 why))
    return false;
  if (top_zone != n->utm_zone) {
    bool southern = n->south < 0;
    if (top_zone == 0 || n->utm_zone == 0 || southern != (top_n < 0)) {
      *why = "The corners of the area of interest lie in different grid zones";
      return false;
    }
    int32_t z = n->utm_zone;
    geo_to_utm(el.a, el.rf, top_lat * grid::DEG, top_lon * grid::DEG, &z, &top_n, &top_e, 1);
    if (southern) top_n = -top_n;
  }
  n->north = top_n;
  n->west = top_e;
  n->has_extents = n->has_zone = true;
  return true;
}

// The area of a UTM request entered as zone, northings and eastings, taken
// as typed (the hemisphere letter is not applied). The texts the extraction
// type uses must read; the others are kept when they do. → false with the
// reason for a zone or a used text that does not read.
bool utm_area_from_numbers(const aoi_params* aoi, bool cpzie, area_numbers* n, std::string* why) {
  if (!read_zone(aoi, &n->utm_zone, why)) return false;
  n->has_zone = true;
  const char* texts[6] = {aoi->bottom, aoi->top,       aoi->left,
                          aoi->right,  aoi->centerlat, aoi->centerlon};
  const char* labels[6] = {"bottom", "top", "left", "right", "centre northing", "centre easting"};
  double values[6] = {0, 0, 0, 0, 0, 0};
  bool read[6];
  for (int i = 0; i < 6; ++i) {
    read[i] = grid::read_number(texts[i], &values[i]) != 0;
    bool required = cpzie ? i >= 4 : i < 4;
    if (required && !read[i]) {
      cannot_read(labels[i], texts[i], why);
      return false;
    }
  }
  n->has_extents = read[0] && read[1] && read[2] && read[3];
  n->south = values[0];
  n->north = values[1];
  n->west = values[2];
  n->east = values[3];
  n->has_center = read[4] && read[5];
  n->center_y = values[4];
  n->center_x = values[5];
  return true;
}

// import_request_utm without its message: 0 with the reason in `why`.
int16_t convert_utm(const aoi_params* aoi, import_request* request, int32_t ellipsoid,
                    std::string* why) {
  ellipsoid_axes el = choose_ellipsoid(ellipsoid);
  request->extraction = aoi->extraction;
  bool cpzie = aoi->extraction == EXTRACT_CPZIE;
  area_numbers n;
  bool read;
  switch (aoi->system) {
    case AOI_SYSTEM_DD:
    case AOI_SYSTEM_DMS:
      read = utm_area_from_lat_lon(aoi, el, cpzie, &n, why);
      break;
    case AOI_SYSTEM_MGRS:
      read = utm_area_from_mgrs(aoi, el, cpzie, &n, why);
      break;
    case AOI_SYSTEM_UTM:
      read = utm_area_from_numbers(aoi, cpzie, &n, why);
      break;
    default:
      return 1;
  }
  if (!read) return 0;
  return finish_request(n, aoi, request, false, why);
}

// Runs a conversion and shows its reason when it fails.
int16_t converted(int16_t (*convert)(const aoi_params*, import_request*, int32_t, std::string*),
                  const aoi_params* aoi, import_request* request, int32_t ellipsoid) {
  std::string why;
  const int16_t result = convert(aoi, request, ellipsoid, &why);
  if (result != 1) iError("%s", why.c_str());
  return result;
}

}  // namespace

int16_t import_request_geo(const aoi_params* aoi, import_request* request, int32_t ellipsoid) {
  return converted(convert_geo, aoi, request, ellipsoid);
}

int16_t import_request_utm(const aoi_params* aoi, import_request* request, int32_t ellipsoid) {
  return converted(convert_utm, aoi, request, ellipsoid);
}

int16_t import_request_check(const aoi_params* aoi, char* why, size_t capacity) {
  import_request scratch;
  std::memset(&scratch, 0, sizeof scratch);
  std::string reason;
  if (convert_geo(aoi, &scratch, 0, &reason) == 1) return 1;
  if (capacity > 0) std::snprintf(why, capacity, "%s", reason.c_str());
  return 0;
}
