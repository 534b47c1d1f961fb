// The area of interest as the user typed it (aoi_params) and the numeric
// request an area front door builds from it (import_request).
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/files.h"
#include "core/raster.h"

// Widths of the aoi_params texts (terminator included).
constexpr size_t SZ_AOI_COORD = 21;
constexpr size_t SZ_AOI_UTM_ZONE = 4;
constexpr size_t SZ_AOI_ZOOM = 11;
constexpr size_t SZ_AOI_SIZE = 6;

// Extraction types.
enum { EXTRACT_CPZIE = 0, EXTRACT_GEZ = 1, EXTRACT_GEIE = 2 };
// Coordinate systems of the aoi_params texts (3 and 4 are not used).
enum { AOI_SYSTEM_DD = 0, AOI_SYSTEM_DMS = 1, AOI_SYSTEM_MGRS = 2, AOI_SYSTEM_UTM = 5 };

struct aoi_params {
  char top[SZ_AOI_COORD];          // north edge: latitude, UTM northing, or upper-left MGRS corner
  char bottom[SZ_AOI_COORD];       // south edge: latitude, UTM northing, or lower-right MGRS corner
  char left[SZ_AOI_COORD];         // west edge: longitude or UTM easting
  char right[SZ_AOI_COORD];        // east edge: longitude or UTM easting
  char centerlat[SZ_AOI_COORD];    // centre latitude or UTM northing
  char centerlon[SZ_AOI_COORD];    // centre longitude, UTM easting or MGRS text
  char utm_zone[SZ_AOI_UTM_ZONE];  // zone number and hemisphere letter N/S (0 for UPS)
  char zoom[SZ_AOI_ZOOM];          // zoom factor
  char sizex[SZ_AOI_SIZE];         // output width in pixels
  char sizey[SZ_AOI_SIZE];         // output height in pixels
  int32_t extraction;              // EXTRACT_CPZIE, EXTRACT_GEZ, EXTRACT_GEIE
  int32_t system;                  // AOI_SYSTEM_*
  int16_t cancelled;               // 1: the user cancelled; the front door does nothing
  int32_t interpolation;           // the front end's interpolation choice
  int32_t image_output;            // the front end's image output type choice
};

// Grids of a result (projection field); the output stages copy the code into
// the raster's coord_code.  REQUEST_PROJ_NONE marks a plain pixel image with
// no map grid at all (an ADRG legend).
enum {
  REQUEST_PROJ_UTM = RASTER_GRID_UTM,
  REQUEST_PROJ_ARC = RASTER_GRID_ARC,
  REQUEST_PROJ_POLAR = RASTER_GRID_POLAR,
  REQUEST_PROJ_NONE = RASTER_GRID_NONE
};

// All fields zero after allocation (iAlloc).
struct import_request {
  FILE_SPEC* first_file;  // the product's first input file (from iNextInput)
  double west;            // degrees, or minimum easting (metres)
  double east;
  double south;  // degrees, or minimum northing
  double north;
  double center_y;   // centre latitude or northing
  double center_x;   // centre longitude or easting
  double spacing_x;  // output pixel spacing (degrees or metres per pixel)
  double spacing_y;
  int32_t size_x;    // output width in pixels
  int32_t size_y;    // output height in pixels
  int32_t utm_zone;  // UTM zone (0 UPS)
  double zoom;
  double min_value;       // smallest sample value of an elevation import
  double max_value;       // largest sample value
  int32_t projection;     // REQUEST_PROJ_*
  void* toc_entry;        // RPF table-of-contents entry chosen beforehand, or NULL
  int32_t interpolation;  // interpolation code
  int32_t image_output;   // 0 24-bit RGB, 1 8-bit indexed
  int32_t extraction;     // copied from aoi_params
  void* image;            // output image buffer (the RASTER takes it)
  char base_name[257];    // output base name such as "image.adr"
  char extension[7];      // product extension such as "adr"
};

// Places the output grid of a centre-point request (EXTRACT_CPZIE): size_x
// by size_y samples spaced dx by dy (degrees or metres) about (center_x,
// center_y). West and south lie half the grid's width and height from the
// centre; east and north are the far ends of that span, one spacing less
// for an even size, so that the centre falls on a sample. The spacings
// become dx and dy. Nothing else changes.
void request_centre_extents(import_request* rq, double dx, double dy);

// The number of output samples along `extent` at `spacing` (both degrees,
// metres or pixels) as a GEZ request counts them: extent / spacing rounded
// half away from zero, plus one. Answers 0 when that is no usable size
// (below 1, above INT32_MAX, not a number).
int32_t request_gez_size(double extent, double spacing);

// Whether the request's area (a centre point's point, the others' extents)
// meets the geographic rectangle south..north, west..east (degrees): in
// the rectangle's longitudes or a turn of 360 degrees away, a rectangle
// across the 180-degree meridian (west > 0, east < 0) running on past 180,
// one round the whole parallel holding every longitude.
bool request_meets_rectangle(const import_request& rq, double south, double north, double west,
                             double east);

// Clears what an import put in the request when it gives up: the image is
// released, and the interpolation, image output (back to 1, indexed),
// extraction, base name and extension are reset. The first-file record
// stays with whoever owns it.
void request_clear_import(import_request* rq);
