// ADRG import mains: the area import over rectangles, zone images and discs,
// and the whole-image legend and overview imports.  The pieces they share
// with ADRI are in adrg/arc_import.h.
//
// Result convention: int16_t 1 imported and handed to the output stage, 0
// failure (message shown through iError; the current directory is then the
// start-up directory and everything the import held is released).
#pragma once
#include <cstdint>

#include "adrg/arc.h"
#include "core/request.h"

// Area import.
int16_t adrg_import(import_request* request, adrg_set* set);
int16_t adrg_area_import(adrg_set* set, CDROM** cd, import_request* request);

// Legend and overview imports (whole images).
int16_t adrg_legend_import(import_request* request, adrg_set* set);
// The whole legend image, pixel for pixel, into `buffer` (tile_cols x 128
// by tile_rows x 128 pixels, zero-filled by the caller); first_call 1 starts
// the status display.
int16_t adrg_legend_extract(const FILE_SPEC* image_spec, const AD_IMG* img, int32_t interp,
                            int32_t image_type, int64_t* pixel_count, const char* title,
                            uint8_t* buffer, int16_t first_call);
int16_t adrg_overview_import(import_request* request, adrg_set* set);
