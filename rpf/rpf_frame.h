// Records of a parsed RPF frame file that the frame-file parser fills and the
// frame-coverage export reads: the attributes of each areal coverage
// sequence and the polygon of each area.
#pragma once
#include <cstdint>

// The RPF attributes of one area. Texts hold their width plus a terminator
// and are empty when the frame file does not give them; numbers are 0 when
// not given. Each entry names the attribute id / parameter id it comes from.
struct rpf_area_attributes {
  char currency_date[9];        // 1/1, YYYYMMDD
  char production_date[9];      // 2/1
  char significant_date[9];     // 3/1
  char map_series[11];          // 4/1, data series designation
  char map_code[9];             // 4/2, map designation
  char old_horiz_datum[5];      // 4/3, old horizontal datum code
  char edition[8];              // 4/4, edition identifier
  char projection_code[3];      // 5/1
  float proj_parm_a;            // 5/2
  float proj_parm_b;            // 5/3
  float proj_parm_c;            // 5/4
  float proj_parm_d;            // 5/5
  char vert_datum[5];           // 6/1, vertical datum code
  char horiz_datum[5];          // 7/1, horizontal datum code
  int32_t vert_abs_accuracy;    // 8/1
  uint16_t vert_abs_units;      // 8/2
  int32_t horiz_abs_accuracy;   // 9/1
  uint16_t horiz_abs_units;     // 9/2
  int32_t vert_rel_accuracy;    // 10/1
  uint16_t vert_rel_units;      // 10/2
  int32_t horiz_rel_accuracy;   // 11/1
  uint16_t horiz_rel_units;     // 11/2
  char ellipsoid_code[4];       // 12/1
  char sounding_datum[5];       // 13/1
  uint16_t nav_code;            // 14/1, navigation system code
  char grid_code[3];            // 15/1
  float east_mag_change;        // 16/1, easterly annual magnetic change
  uint16_t east_mag_units;      // 16/2
  float west_mag_change;        // 17/1, westerly annual magnetic change
  uint16_t west_mag_units;      // 17/2
  float grid_north_angle;       // 18/1, grid north to magnetic north angle
  uint16_t grid_north_units;    // 18/2
  float grid_convergence;       // 19/1, grid convergence angle
  uint16_t grid_convergence_units;  // 19/2
  double max_elevation;         // 20/1, highest known elevation
  uint16_t max_elevation_units; // 20/2
  double max_elevation_lat;     // 20/3, its latitude in degrees
  double max_elevation_lon;     // 20/4, its longitude in degrees
  char legend_file[13];         // 21/1, legend file name
  char image_source[13];        // 22/1
  int32_t gsd;                  // 22/2, ground sample distance
};

// The parser's name for the same record.
using rpf_attributes = rpf_area_attributes;

// The polygon of one area: `count` vertices, latitudes and longitudes in
// degrees.
struct rpf_areal_polygon {
  int32_t count;
  double* lat;
  double* lon;
};

// A parsed frame file: the fields the frame-coverage export relies on. The
// frame-file parser owns and fills it (and carries its other sections here
// too). When `has_attributes` is 1, `areal_attrs` and `areal_cov` each hold
// `num_areals` entries in area order: area 0 is the frame's own
// quadrilateral (northwest, northeast, southeast, southwest corners), areas
// 1 on are the explicit areal coverage polygons. With `has_attributes` 0 the
// frame holds no areas.
struct rpf_frame_file {
  int32_t has_attributes;
  rpf_area_attributes* areal_attrs;
  int32_t num_areals;
  rpf_areal_polygon* areal_cov;
};
