// UTM positions between zones, shared by the USRP, SRG and IT imports.
//
// The coordinate library's forward UTM series takes a zone's central
// meridian as (6 zone - 183) x 3.14159 / 180 radians, a little west of the
// true one (a metre at 15 E, 16 m in zone 60), while its inverse is exact.
// The library stays as it is (stored files and other callers rely on it);
// a position that goes from one zone into another through latitude and
// longitude takes its forward step here, about the true meridian, so that
// it lands where it lies.
#pragma once
#include <cstdint>

namespace dgiwg {

// An ellipsoid: semi-major axis in metres, inverse flattening.
struct dg_ellipsoid {
  double a, rf;
};

// UTM northing and easting (metres) of (lat, lon) radians in zone `zone`
// (1 .. 60), about the zone's true central meridian. Northings south of the
// equator carry the false northing of 10,000 km.
void dg_utm_forward(const dg_ellipsoid& e, double lat, double lon, int32_t zone, double* northing,
                    double* easting);

// A UTM position of zone `from` (negative: southern, northings from the
// false northing) in zone `to` (likewise), metres.
void dg_to_zone(const dg_ellipsoid& e, int32_t from, int32_t to, double northing, double easting,
                double* to_northing, double* to_easting);

}  // namespace dgiwg
