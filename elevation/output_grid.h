// The output grid of the elevation imports (DTED, DBDB5, DBDBV): sizes from
// the spacing for GEZ requests, then extents and spacings for every type.
#pragma once
#include "core/request.h"

// Sizes of the output grid from the spacing (dx, dy at the request's zoom)
// for GEZ requests, and the least size each type needs (extents divide by
// size - 1: two samples each way; a centre point needs one). False after a
// message ("Invalid output size %ld x %ld pixels" for too few).
bool elev_grid_size(import_request* rq, double dx, double dy);

// Extents and spacings of the output grid: a centre point gets the
// spacing as given, extents the spacing their size gives.
void elev_grid_place(import_request* rq, double dx, double dy);
