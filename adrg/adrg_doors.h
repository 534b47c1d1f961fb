// Front doors of the ADRG imports: the entry points the programs'
// dispatchers call for the data type words ADRG, ADRGOVERVIEW and
// ADRGLEGEND (ADRI's are in adri/adri.h).  Each allocates a header set and
// an import request, runs the import main and frees both.  Result: 1
// success (also for an area request the user cancelled), 0 failure.
#pragma once
#include <cstdint>

#include "core/request.h"

int32_t adrg_import_entry(aoi_params* area);
int32_t adrg_overview_entry(void);
int32_t adrg_legend_entry(void);
