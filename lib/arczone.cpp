// ARC zones, the azimuthal equidistant polar grid of the ARC polar zones, and
// the DTED longitude-interval factor. Degrees throughout.
#include <cmath>

#include "lib/geodesy.h"

namespace {

const double PI = 4.0 * std::atan(1.0);
double rad(double degrees) { return degrees * PI / 180.0; }

// ARC zone intervals, north before south; each row holds the zone and its
// latitude interval with which ends are included.
struct arc_band {
  int32_t zone;
  double low, high;
  bool low_in, high_in;
};
const arc_band ARC_BANDS[] = {
    {1, 0, 32, true, false},     {2, 32, 48, true, false},    {3, 48, 56, true, false},
    {4, 56, 64, true, false},    {5, 64, 68, true, false},    {6, 68, 72, true, false},
    {7, 72, 76, true, false},    {8, 76, 80, true, false},    {9, 80, 90, true, true},
    {10, -32, 0, false, false},  {11, -48, -32, false, true}, {12, -56, -48, false, true},
    {13, -64, -56, false, true}, {14, -68, -64, false, true}, {15, -72, -68, false, true},
    {16, -76, -72, false, true}, {17, -80, -76, false, true}, {18, -90, -80, true, true},
};

struct lon_band {
  double low, high;  // |latitude| interval, low included
  int32_t factor;
};
const lon_band DTED_BANDS[] = {
    {0, 50, 1}, {50, 70, 2}, {70, 75, 3}, {75, 80, 4}, {80, 90, 6},
};

// Distance from the hemisphere's pole in pixels (k pixels per degree).
double pole_distance(double k, double lat, bool north) {
  return k * (north ? 90.0 - lat : 90.0 + lat);
}

}  // namespace

int16_t arc_zone(double lat, int32_t* zone) {
  for (const arc_band& b : ARC_BANDS) {
    bool above = b.low_in ? lat >= b.low : lat > b.low;
    bool below = b.high_in ? lat <= b.high : lat < b.high;
    if (above && below) {
      *zone = b.zone;
      return 1;
    }
  }
  *zone = 0;
  return 0;
}

int16_t dted_lon_factor(double lat, int32_t* factor) {
  double a = std::fabs(lat);
  for (const lon_band& b : DTED_BANDS) {
    bool last = b.high == 90;
    if (a >= b.low && (last ? a <= b.high : a < b.high)) {
      *factor = b.factor;
      return 1;
    }
  }
  *factor = 0;
  return 0;
}

void geo_to_polar(const double geo[2], double grid[2], const double ref[2], double S) {
  double k = S / 360.0;
  bool north = ref[0] > 0;
  double r = pole_distance(k, geo[0], north), r0 = pole_distance(k, ref[0], north);
  double lam = rad(geo[1]), lam0 = rad(ref[1]);
  grid[0] = r * std::sin(lam) - r0 * std::sin(lam0);
  if (north)
    grid[1] = r * std::cos(lam) - r0 * std::cos(lam0);
  else
    grid[1] = r0 * std::cos(lam0) - r * std::cos(lam);
}

void polar_to_geo(const double grid[2], double geo[2], const double ref[2], double S) {
  double k = S / 360.0;
  bool north = ref[0] > 0;
  double r0 = pole_distance(k, ref[0], north), lam0 = rad(ref[1]);
  double X = grid[0] + r0 * std::sin(lam0);
  double Y = north ? -r0 * std::cos(lam0) - grid[1] : r0 * std::cos(lam0) - grid[1];
  double h = std::sqrt(X * X + Y * Y);
  geo[0] = north ? 90.0 - h / k : h / k - 90.0;
  // Longitude from the cosine -Y/h (north) or Y/h (south), held within
  // [-1, 1] against rounding; the sign follows X. At the pole itself (h = 0)
  // the longitude is 0.
  double lon = 0.0;
  if (h > 0) {
    double c = (north ? -Y : Y) / h;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    lon = std::acos(c) * 180.0 / PI;
    if (north ? X < 0 : X <= 0) lon = -lon;
  }
  geo[1] = lon;
}

void polar_bbox(double north, double south, double west, double east, double box[4],
                const double ref[2], double S) {
  box[0] = 1e20;
  box[1] = -1e20;
  box[2] = 1e20;
  box[3] = -1e20;
  auto widen = [&](double lat, double lon) {
    double geo[2] = {lat, lon}, grid[2];
    geo_to_polar(geo, grid, ref, S);
    if (grid[0] < box[0]) box[0] = grid[0];
    if (grid[0] > box[1]) box[1] = grid[0];
    if (grid[1] < box[2]) box[2] = grid[1];
    if (grid[1] > box[3]) box[3] = grid[1];
  };
  widen(north, west);
  widen(north, east);
  widen(south, east);
  widen(south, west);
  // The rectangle's outline reaches its extreme x or y where the parallel
  // farthest from the pole crosses a quarter meridian.
  double far_parallel = south > 0 ? south : north;
  static const double QUARTERS[] = {-180, -90, 0, 90, 180};
  for (double m : QUARTERS)
    if (m > west && m < east) widen(far_parallel, m);
}
