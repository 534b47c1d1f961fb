// Areas on the sample discs of the windowed program's product tests, with
// cs2cs as the oracle for the UTM products' corners.
#pragma once
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/dgiwg_disc_writer.h"
#include "support/it_writer.h"
#include "support/testutil.h"

namespace product_areas {

inline std::string num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

// cs2cs's answer for the point (x, y) from `from` to `to`: x, y; none when
// it cannot be run.
inline std::vector<double> cs2cs(const std::string& from, const std::string& to, double x,
                                 double y) {
  std::string out;
  if (testutil::run_command(
          "echo " + num(x) + " " + num(y) + " | cs2cs " + from + " +to " + to + " -f %.10f",
          &out) != 0)
    return {};
  std::istringstream words(out);
  double a = 0, b = 0;
  if (!(words >> a >> b)) return {};
  return {a, b};
}

inline std::string utm(int zone, const char* ellipsoid) {
  return "+proj=utm +zone=" + std::to_string(zone) + " +ellps=" + ellipsoid;
}
inline std::string longlat(const char* ellipsoid) {
  return std::string("+proj=longlat +ellps=") + ellipsoid;
}

// (latitude, longitude) of a UTM position of a northern zone.
inline std::vector<double> utm_to_geographic(int zone, double easting, double northing,
                                             const char* ellipsoid = "WGS84") {
  std::vector<double> v = cs2cs(utm(zone, ellipsoid), longlat(ellipsoid), easting, northing);
  if (v.size() == 2) std::swap(v[0], v[1]);
  return v;
}

// (easting, northing) of a point in UTM zone `zone` north.
inline std::vector<double> geographic_to_utm(int zone, double lat, double lon) {
  return cs2cs(longlat("WGS84"), utm(zone, "WGS84"), lon, lat);
}

// An area (top, bottom, left, right in degrees) over the middle of the
// first image of an ASRP, USRP or SRG sample disc: 10 to 90 % of its
// columns, 15 to 85 % of its rows. False when cs2cs gives no answer.
inline bool dgiwg_area(const dgiwgw::Disc& disc, dgiwgw::Product product, double area[4]) {
  const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
  if (product == dgiwgw::Product::ASRP) {
    const double w = l.cols * 360.0 / l.arv, h = l.rows * 360.0 / l.brv;
    area[0] = l.pso - 0.15 * h;
    area[1] = l.pso - 0.85 * h;
    area[2] = l.lso + 0.1 * w;
    area[3] = l.lso + 0.9 * w;
    return true;
  }
  double e0 = l.lso, n0 = l.pso;
  if (product == dgiwgw::Product::SRG) {
    const std::vector<double> origin = geographic_to_utm(l.zone, l.pso, l.lso);
    if (origin.size() != 2) return false;
    e0 = origin[0];
    n0 = origin[1];
  }
  const std::vector<double> sw =
      utm_to_geographic(l.zone, e0 + 0.1 * l.cols * l.lod, n0 - 0.85 * l.rows * l.lad);
  const std::vector<double> ne =
      utm_to_geographic(l.zone, e0 + 0.9 * l.cols * l.lod, n0 - 0.15 * l.rows * l.lad);
  if (sw.size() != 2 || ne.size() != 2) return false;
  area[0] = ne[0];
  area[1] = sw[0];
  area[2] = sw[1];
  area[3] = ne[1];
  return true;
}

// Writes an IT file of one framed map of zone 32 (International 1924), its
// frame from easting 500004 to 500376 and northing 6199816 to 6200000, at
// 4 m (the "1:50,000" scale). False when it cannot be written.
inline bool write_framed_it_map(const std::string& path) {
  itw::File it;
  it.agency_preamble = true;
  itw::Map map;
  map.tiles_x = 6;
  map.tiles_y = 4;
  map.frame = {{6200000, 500004}, {6200000, 500376}, {6199816, 500376}, {6199816, 500004}};
  it.maps = {map};
  return itw::write(path, it);
}

}  // namespace product_areas
