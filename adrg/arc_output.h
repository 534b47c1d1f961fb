// Output stage of the ARC imports: wraps the request's image buffer in a
// RASTER with the product's header values and palette, hands it to the
// output step (iSaveRaster) and destroys it.
//
// Result convention: int16_t 1 saved and disposed (the request no longer
// holds the buffer), 0 after a message through iError; the buffer then
// stays with the request alone, whose reset frees it.
#pragma once
#include <cstdint>

#include "core/raster.h"
#include "lib/request.h"

// Accuracy values of every ARC output: the double nearest to 360 / 200192.
constexpr double ARC_ACCURACY = 360.0 / 200192.0;

// Header defaults of an ADRG raster: producer "KAVO", WGS 84, coord_code 3,
// 24-bit RGB for image type 0, 8-bit indexed otherwise.  Answers 0.
int32_t adrg_raster_header(RASTER* raster, int32_t image_type);
// Header defaults of an ADRI raster: producer "USAF", coord_code 7, 8-bit
// grey (color_type 3; adri_save_raster then sets 0 for its grey ramp).
int32_t adri_raster_header(RASTER* raster);

// The ADRG colour cube (217 colours, entry 1 + 36 r + 6 g + b of levels
// (j + 0.5) x 256 / 6 x 257) and the ADRI grey ramp (256 greys) into a new
// palette; 0 or the status of palette_construct.
int32_t adrg_cube_palette(PALETTE** handle);
int32_t adri_grey_palette(PALETTE** handle);

int16_t adrg_save_raster(import_request* request);
int16_t adri_save_raster(import_request* request);
