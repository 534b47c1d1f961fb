// Front doors of the ADRG imports.
#include "adrg/adrg_doors.h"

#include "adrg/adrg_import.h"
#include "adrg/arc_import.h"

// The only door that takes the caller's area request; all three build the same header set with
// adrg_set_init.
int32_t adrg_import_entry(aoi_params* area) {
  return arc_area_door<adrg_set>(area, adrg_set_init, adrg_import);
}

// The overview and legend doors take no request and differ only in the import they pass.
int32_t adrg_overview_entry(void) {
  return arc_image_door<adrg_set>(adrg_set_init, adrg_overview_import);
}

int32_t adrg_legend_entry(void) {
  return arc_image_door<adrg_set>(adrg_set_init, adrg_legend_import);
}
