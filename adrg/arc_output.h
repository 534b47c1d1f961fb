// Output stage of the ARC imports: wraps the request's image buffer in a
// RASTER with the product's header values and palette, hands it to the
// output step (iSaveRaster) and destroys it.  ADRI's header and palette are
// in adri/adri.h.
//
// Result convention: int16_t 1 saved and disposed (the request no longer
// holds the buffer), 0 after a message through iError; the buffer then
// stays with the request alone, whose reset frees it.
#pragma once
#include <cstdint>

#include "core/raster.h"
#include "core/request.h"

// Accuracy values of every ARC output: the double nearest to 360 / 200192.
constexpr double ARC_ACCURACY = 360.0 / 200192.0;

// Header values every ARC raster shares: the producer, geographic
// coordinates in metres on WGS 84, `coord_code`, and the accuracy values.
void arc_common_header(RASTER* raster, const char* producer, int32_t coord_code);

// What the output stage needs of a product: its file extension, the header
// defaults of its rasters (image_type: the request's image output type) with
// the message shown when they cannot be set, and the palette of its 8-bit
// images.  A header that sets color_type COLOR_RGB makes a 24-bit raster
// without a palette.
struct arc_output_product {
  const char* extension;
  int32_t (*header)(RASTER* raster, int32_t image_type);
  const char* header_message;
  int32_t (*palette)(PALETTE** handle);
};

// The output stage itself: the request's extents, centre (a CPZIE request's
// own, else the middle of the extents), grid, size, spacing and image into a
// raster with the product's header and palette, handed to iSaveRaster.
int16_t arc_save_raster(import_request* request, const arc_output_product& product);

// Header defaults of an ADRG raster: producer "KAVO", WGS 84, the RPF grid
// code (the request's grid replaces it), 24-bit RGB for image type 0, 8-bit
// indexed otherwise.  Answers 0.
int32_t adrg_raster_header(RASTER* raster, int32_t image_type);

// The ADRG colour cube (217 colours, entry 1 + 36 r + 6 g + b of levels
// (j + 0.5) x 256 / 6 x 257) into a new palette; 0 or the status of
// palette_construct.
int32_t adrg_cube_palette(PALETTE** handle);

int16_t adrg_save_raster(import_request* request);
