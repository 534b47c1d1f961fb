// VRML 2.0 writer (output format "VRML", extension "wrl").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

// Mean earth radius in metres used for the spacings of geographic grids.
constexpr double VRML_EARTH_RADIUS = 6371007.180918476;

// Grid spacings in metres along a row (x) and from row to row (z): from
// degrees at the raster's centre latitude for geographic rasters
// (projection 0), the pixel sizes themselves for every other projection.
void vrml_spacings(const RASTER* raster, double* dx, double* dz);

// Writes the world: light, grey material, an ElevationGrid of the heights
// (elevation data only), four viewpoints and an examine navigation. The
// raster must have passed writer_raster_ok.
void vrml_write(const RASTER* raster, OUT_SINK* sink);

// Asks iGetVrmlProjection first: an answer of -1 (cancel) returns
// ST_CANCELLED and creates no file. Then writes the raster to the file named
// by spec: 0, ST_NOT_VALID (malformed raster, no file created),
// ST_OPEN_FAILED or ST_WRITE_FAILED (partial file removed), each failure
// with its message shown.
int32_t raster_to_vrml(RASTER* raster, FILE_SPEC spec);
