// ADRI products: the ARC family's header readers, coverage and listings
// named for ADRI (adrg/arc.h describes each), the import mains, the output
// stage and the front doors the programs' dispatchers call for the data
// type words ADRI and ADRIOVERVIEW.
//
// Result convention as adrg/arc.h: int16_t 1 success, 0 failure after a
// message; the front doors answer int32_t 1 or 0.
#pragma once
#include <cstdint>

#include "adrg/arc.h"
#include "core/raster.h"
#include "core/request.h"

struct adri_set : arc_set {};

// Header sets, readers, listings and coverage (ADRI reads no source files).
int16_t adri_set_init(adri_set* set);
int16_t adri_read_headers(adri_set* set);
void adri_release_headers(adri_set* set);
int16_t adri_read_thf(adri_set* set);
TEXT_LIST* adri_list_thf(adri_set* set);
int16_t adri_read_gen(adri_set* set);
TEXT_LIST* adri_list_gen(adri_set* set);
int16_t adri_read_qal(adri_set* set);
TEXT_LIST* adri_list_qal(adri_set* set);
CDROM* adri_build_cdrom(CDROM* cd, adri_set* set);

// Listings ("-browse ADRI").
int16_t adri_browse(browse_select* select);
int16_t adri_browse_thf(adri_set* set);
int16_t adri_browse_gen(adri_set* set);
int16_t adri_browse_qal(adri_set* set);
int16_t adri_browse_abort(const char* message, adri_set* set, CDROM** holder);

// Import mains: the area import (adri_area_import is its loop over
// rectangles and data sets) and the overview import.
int16_t adri_import(import_request* request, adri_set* set);
int16_t adri_area_import(adri_set* set, CDROM** cd, import_request* request);
int16_t adri_overview_import(import_request* request, adri_set* set);

// Output stage.  Header defaults of an ADRI raster: producer "USAF", the
// geographic grid code, 8-bit grey (color_type COLOR_GREY; adri_save_raster
// makes it indexed by its grey ramp).  Answers 0.
int32_t adri_raster_header(RASTER* raster);
// The grey ramp (256 greys, entry i of level i x 257) into a new palette; 0
// or the status of palette_construct.
int32_t adri_grey_palette(PALETTE** handle);
int16_t adri_save_raster(import_request* request);

// Front doors (see adrg/adrg_doors.h).
int32_t adri_import_entry(aoi_params* area);
int32_t adri_overview_entry(void);
