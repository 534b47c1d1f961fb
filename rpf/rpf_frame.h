// A parsed RPF frame file: the record the frame-file parser fills, the
// subframe readers decode from and the listings and the frame-coverage
// export read, with the attributes of each areal coverage sequence and the
// polygon of each area. The parser, colour-table reader and subframe
// readers are declared in rpf/rpf_read.h.
#pragma once
#include <cstdint>

#include "rpf/rpf_header.h"
#include "rpf/rpf_toc.h"

// The RPF attributes of one area. Texts hold their width plus a terminator
// and are empty when the frame file does not give them; numbers are 0 when
// not given. Each entry names the attribute id / parameter id it comes from.
struct rpf_area_attributes {
  char currency_date[9];            // 1/1, YYYYMMDD
  char production_date[9];          // 2/1
  char significant_date[9];         // 3/1
  char map_series[11];              // 4/1, data series designation
  char map_code[9];                 // 4/2, map designation
  char old_horiz_datum[5];          // 4/3, old horizontal datum code
  char edition[8];                  // 4/4, edition identifier
  char projection_code[3];          // 5/1
  float proj_parm_a;                // 5/2
  float proj_parm_b;                // 5/3
  float proj_parm_c;                // 5/4
  float proj_parm_d;                // 5/5
  char vert_datum[5];               // 6/1, vertical datum code
  char horiz_datum[5];              // 7/1, horizontal datum code
  int32_t vert_abs_accuracy;        // 8/1
  uint16_t vert_abs_units;          // 8/2
  int32_t horiz_abs_accuracy;       // 9/1
  uint16_t horiz_abs_units;         // 9/2
  int32_t vert_rel_accuracy;        // 10/1
  uint16_t vert_rel_units;          // 10/2
  int32_t horiz_rel_accuracy;       // 11/1
  uint16_t horiz_rel_units;         // 11/2
  char ellipsoid_code[4];           // 12/1
  char sounding_datum[5];           // 13/1
  uint16_t nav_code;                // 14/1, navigation system code
  char grid_code[3];                // 15/1
  float east_mag_change;            // 16/1, easterly annual magnetic change
  uint16_t east_mag_units;          // 16/2
  float west_mag_change;            // 17/1, westerly annual magnetic change
  uint16_t west_mag_units;          // 17/2
  float grid_north_angle;           // 18/1, grid north to magnetic north angle
  uint16_t grid_north_units;        // 18/2
  float grid_convergence;           // 19/1, grid convergence angle
  uint16_t grid_convergence_units;  // 19/2
  double max_elevation;             // 20/1, highest known elevation
  uint16_t max_elevation_units;     // 20/2
  double max_elevation_lat;         // 20/3, its latitude in degrees
  double max_elevation_lon;         // 20/4, its longitude in degrees
  char legend_file[13];             // 21/1, legend file name
  char image_source[13];            // 22/1
  int32_t gsd;                      // 22/2, ground sample distance
};

// The parser's name for the same record.
using rpf_attributes = rpf_area_attributes;

// Subframes per frame side (6 x 6 of 256 x 256 pixels in an image frame).
constexpr int32_t RPF_SUBFRAMES = 6;

// Coverage section: corners in degrees, resolutions in metres, intervals in
// degrees per pixel, in file order.
struct rpf_coverage {
  double nw_lat, nw_lon, sw_lat, sw_lon, ne_lat, ne_lon, se_lat, se_lon;
  double resol_v, resol_h, interval_v, interval_h;
};

// Compression section.
struct rpf_compression {
  uint16_t algorithm;
  uint16_t noff_recs;       // compression lookup offset records
  uint16_t nparm_off_recs;  // compression parameter offset records
};

// One compression lookup record: a table of `records` codes of `values`
// values of `bit_length` bits, at `phys_offset` from the lookup subsection.
struct rpf_lookup_record {
  uint16_t id;
  uint32_t records;
  uint16_t values;
  uint16_t bit_length;
  uint32_t phys_offset;
};

// One compression parameter offset record (CDTED).
struct rpf_comp_param {
  uint16_t id;
  uint32_t rec_off;  // from the parameter subsection
};

// Image description subheader.
struct rpf_image_description {
  uint16_t spectral_groups, subframe_tables, spectral_tables, spectral_lines;
  uint16_t horiz_subframes, vert_subframes;
  uint32_t output_cols, output_rows;  // pixels per subframe row and column
};

// The polygon of one area: `count` vertices, latitudes and longitudes in
// degrees.
struct rpf_areal_polygon {
  int32_t count;
  double* lat;
  double* lon;
};

// A parsed frame file. The caller allocates it zero-filled, sets
// entry.directory (its own iAlloc'd heap copy, ending in '/' or empty) and
// entry.filename, then calls parse_frame_file; rpf_free_frame releases what
// the record holds.
//
// When `has_attributes` is 1, `areal_attrs` and `areal_cov` each hold
// `num_areals` entries in area order: area 0 is the frame's own
// quadrilateral (northwest, northeast, southeast, southwest corners), areas
// 1 on are the explicit areal coverage polygons (a polygon the file does not
// give has no vertices). With `has_attributes` 0 the frame holds no areas.
struct rpf_frame_file {
  rpf_frame_entry entry;  // directory and file name of the frame
  rpf_header head;        // the frame's RPF header; head.endian is its byte order
  rpf_type type;          // from the governing standard number
  rpf_coverage cover;
  rpf_compression compr;
  int32_t lookup_loc;        // compression lookup subsection (VQ)
  rpf_lookup_record lut[4];  // one per block row
  int32_t huffman_loc;       // CDTED: the 16 Huffman code-length counts
  rpf_comp_param* comp;      // CDTED: compr.nparm_off_recs records
  int32_t subframe_offsets[RPF_SUBFRAMES][RPF_SUBFRAMES];  // from loc_data; -1 missing
  int32_t loc_data;                                        // spatial data subsection
  rpf_image_description img;
  int32_t has_attributes;
  rpf_area_attributes* areal_attrs;
  int32_t num_areals;
  rpf_areal_polygon* areal_cov;
  uint8_t all_subframes;                          // 1 when the frame has no subframe mask
  int32_t NITF_hdr_len;                           // offset of the RPF header in the file
  int32_t chummed[RPF_SUBFRAMES][RPF_SUBFRAMES];  // subframes a chart update names
  char** chum_dates;                              // chart-update dates (8 characters each)
  int32_t chum_date_count;
  char** chum_descriptions;  // chart-update descriptions
  int32_t chum_description_count;
  int32_t compressed;  // 1 when the frame has a compression section
};
