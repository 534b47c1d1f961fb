// ADRG and ADRI import mains and their shared pieces: the ARC output grid,
// request reset and the corner map of a partly found area.
//
// Result convention: int16_t 1 imported and handed to the output stage, 0
// failure (message shown through iError; the current directory is then the
// start-up directory and everything the import held is released).
#pragma once
#include <cstdint>

#include "adrg/arc.h"
#include "lib/request.h"

// Pixels per 360 degrees of the ARC grid at scale 1:scale and zoom `zoom`:
// *along_parallel from the zone's pixel count, *along_meridian from the
// meridian count, both raised to a multiple of 512 before the zoom.
// Answers false after a message when the scale or zoom gives no grid.
bool arc_zone_grid(int32_t zone, int32_t scale, double zoom, double* along_parallel,
                   double* along_meridian);

// nearest(x): x rounded to the nearest integer, halves away from zero.
double arc_nearest(double x);

// corner_mask bits: which corners of the request have been covered.
enum : int32_t { ARC_CORNER_SW = 1, ARC_CORNER_NW = 2, ARC_CORNER_NE = 4, ARC_CORNER_SE = 8 };

// Shows the corner map through iNote when the console's "-cd" list has run
// out (iNextInput then shows no note itself).
void arc_note_corners_if_exhausted(bool list_was_empty, const char* corners);

// Area imports.
int16_t adrg_import(import_request* request, adrg_set* set);
int16_t adrg_area_import(adrg_set* set, CDROM** cd, import_request* request);
int16_t adri_import(import_request* request, adri_set* set);
int16_t adri_area_import(adri_set* set, CDROM** cd, import_request* request);

// Legend and overview imports (whole images).
int16_t adrg_legend_import(import_request* request, adrg_set* set);
int16_t adrg_legend_extract(const FILE_SPEC* image_spec, const AD_IMG* img, int32_t interp,
                            int32_t image_type, int64_t* pixel_count, const char* title,
                            uint8_t* buffer, int16_t first_call);
int16_t adrg_overview_import(import_request* request, adrg_set* set);
int16_t adri_overview_import(import_request* request, adri_set* set);
