// The output grid of the elevation imports (DTED, DBDB5, DBDBV): zoom and
// centre, sizes from the spacing for GEZ requests, the checks of the size,
// then extents and spacings for every type; and the grid as the cell
// readers write into it.
#pragma once
#include <cstdint>

#include "core/request.h"

// An image the cell readers write into: cols x rows samples, row 0 at the
// south, sample (c, r) at (west + c x dx, south + r x dy) degrees. The
// readers widen *value_min and *value_max by the values they meet.
struct elev_grid {
  int16_t* image;
  int32_t cols, rows;
  double south, west;  // the first sample's position (degrees)
  double dx, dy;       // spacing (degrees)
  double* value_min;
  double* value_max;
};

// The grid of a request's image `image`: size_x x size_y samples from its
// south and west edges at its spacings, with the request's value range.
elev_grid elev_grid_of_request(import_request* rq, int16_t* image);

// The zoom and centre of a request: the zoom of a GEIE area becomes 1, and
// a GEZ or GEIE area's centre the middle of its extents. False after
// "Invalid zoom factor %g" (iError) when the zoom is no positive finite
// number.
bool elev_zoom_centre(import_request* rq);

// Sizes of the output grid from the spacing (dx, dy at the request's zoom)
// for GEZ requests, and the least size each type needs (extents divide by
// size - 1: two samples each way; a centre point needs one). False after a
// message ("Invalid output size %ld x %ld pixels" for too few).
bool elev_grid_size(import_request* rq, double dx, double dy);

// Extents and spacings of the output grid: a centre point gets the
// spacing as given, extents the spacing their size gives.
void elev_grid_place(import_request* rq, double dx, double dy);

// The output grid of posts dx, dy apart (degrees, at the request's zoom):
// the zoom becomes 1 and the projection code 7, then the sizes
// (elev_grid_size), the size governor (iStatusEnd, then `limit_message`
// through iNote), the confirmation of a GEZ size (iStatusEnd, then
// `cancel_message` through iNote when refused), and the extents and
// spacings (elev_grid_place). False after a message.
bool elev_grid_lay_out(import_request* rq, double dx, double dy, const char* limit_message,
                       const char* cancel_message);
