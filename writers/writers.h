// Entries of the export writers, one per output format with a writer.
//
// The writer contract: writer (RASTER, output FILE_SPEC by value) -> 0 on
// success, ST_OPEN_FAILED when the output file cannot be opened ("Can not
// open the <format> output file name."), ST_NOT_VALID when the format cannot
// hold this kind of raster ("<format> output not valid for this type of
// data"), or another ST_* status; every problem is shown by the writer itself
// through iError.  The writer opens its output itself (normally iFileFopen,
// which changes into the file record's directory), and leaves the RASTER
// usable: the output step hands the same raster to the writer of every name.
#pragma once

#include <cstdint>

#include "core/files.h"
#include "core/raster.h"

int32_t raster_to_sun(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_lan(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_tiff(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_geotiff(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_pnm(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_bmp(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_lattice(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_vista(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_mapinfo(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_png(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_tfw(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_vrml(RASTER* raster, FILE_SPEC spec);
// The JPEG writer also receives the product extension of the import ("dte", ...).
int32_t raster_to_jpeg(RASTER* raster, FILE_SPEC spec, const char* product_ext);
// flag 0 ARC/INFO ASCII grid, 1 ARC/INFO float grid.
int32_t raster_to_arcgrid(RASTER* raster, FILE_SPEC spec, int32_t flag);
int32_t raster_to_dxf(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_dem(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_shape3d(RASTER* raster, FILE_SPEC spec);
int32_t raster_to_sgi(RASTER* raster, FILE_SPEC spec);
