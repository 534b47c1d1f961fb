// DXF mesh writer (output format "DXF Mesh", extension "dxf").
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"
#include "writers/out_sink.h"

// Writes an ENTITIES section with two triangular 3DFACEs per grid cell on
// layer TERRAIN, each sample's vertex at the centre of its pixel. The
// raster must be elevation data that passed writer_raster_ok.
void dxf_write(const RASTER* raster, OUT_SINK* sink);

// Writes the raster to the file named by spec in spec's directory (made
// current): 0, ST_NOT_VALID (not elevation data, or malformed; no file is
// created), ST_OPEN_FAILED or ST_WRITE_FAILED (partial file removed), each
// failure with its message shown.
int32_t raster_to_dxf(RASTER* raster, FILE_SPEC spec);
