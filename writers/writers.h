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

// The largest outputs of the formats with a size limit: whether the format
// can hold cols x rows pixels.  The writer refuses a larger raster (the
// JPEG and PNG libraries do so as they write); these let the size be
// checked before an import makes the raster.
bool sun_holds(int64_t cols, int64_t rows);      // length field: width x rows x 3 < 2^31
bool bmp_holds(int64_t cols, int64_t rows);      // file size field: 32 bits
bool lattice_holds(int64_t cols, int64_t rows);  // file length: 2^31 16-bit words
bool vista_holds(int64_t cols, int64_t rows);    // padded sizes: 32 bits
bool png_holds(int64_t cols, int64_t rows);      // 1,000,000 a side
bool jpeg_holds(int64_t cols, int64_t rows);     // 65,500 a side
bool shape3d_holds(int64_t cols, int64_t rows);  // points and .shp length: 32 bits
bool sgi_holds(int64_t cols, int64_t rows);      // 65,535 a side
