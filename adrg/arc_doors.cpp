// Front doors of the ARC imports.
#include "adrg/arc_doors.h"

#include "adrg/adrg_import.h"
#include "core/iface.h"
#include "lib/geodesy.h"

namespace {

// The set and request of one front-door call, freed when it ends.
template <class Set>
struct door_records {
  // Both records are allocated when the object is made and freed by the destructor on every return
  // path.
  Set* set = static_cast<Set*>(iAlloc(sizeof(Set)));
  import_request* request = static_cast<import_request*>(iAlloc(sizeof(import_request)));
  ~door_records() {
    iFree(set);
    iFree(request);
  }
  bool ok() const {
    if (set && request) return true;
    // Allocation failure is reported once here.
    iError("Unable to allocate memory for the import.");
    return false;
  }
};

template <class Set, class Init, class Import>
int32_t area_door(aoi_params* area, Init init, Import import) {
  door_records<Set> r;
  if (!r.ok()) return 0;
  init(r.set);
  // The set is initialised before the area is checked; a null area answers 0.
  if (!area) return 0;
  // A cancelled area counts as success without importing.
  if (area->cancelled == 1) return 1;
  // The area is saved before the request is built from it.
  iSaveAreaToIni(area, area->extraction);
  if (import_request_geo(area, r.request, 0) != 1) return 0;
  return import(r.request, r.set) == 1 ? 1 : 0;
}

template <class Set, class Init, class Import>
int32_t plain_door(Init init, Import import) {
  door_records<Set> r;
  if (!r.ok()) return 0;
  init(r.set);
  // No area is asked for here: the request goes to the import as allocated.
  if (import(r.request, r.set) == 1) return 1;
  iError("Failed to import Overview Image");
  return 0;
}

}  // namespace

int32_t adrg_import_entry(aoi_params* area) {
  return area_door<adrg_set>(area, adrg_set_init, adrg_import);
}

int32_t adri_import_entry(aoi_params* area) {
  return area_door<adri_set>(area, adri_set_init, adri_import);
}

int32_t adrg_overview_entry(void) { return plain_door<adrg_set>(adrg_set_init, adrg_overview_import); }

int32_t adrg_legend_entry(void) { return plain_door<adrg_set>(adrg_set_init, adrg_legend_import); }

int32_t adri_overview_entry(void) { return plain_door<adri_set>(adri_set_init, adri_overview_import); }
