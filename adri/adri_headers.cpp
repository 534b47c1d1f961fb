// The ARC family's header readers, coverage and listings, named for ADRI.
#include "adri/adri.h"

// Every wrapper in this file hands the job to the shared ARC routine and passes ARC_ADRI so that
// routine follows the ADRI branch.
int16_t adri_set_init(adri_set* set) { return arc_set_init(set); }

int16_t adri_read_headers(adri_set* set) {
  // The source header is read as optional (ARC_SOU_OPTIONAL).
  return arc_read_headers(set, ARC_ADRI, ARC_SOU_OPTIONAL);
}

// read_next_dataset calls this before it reads the headers again from the same directory.
void adri_release_headers(adri_set* set) { arc_release_headers(set, ARC_ADRI); }

int16_t adri_read_thf(adri_set* set) { return arc_read_thf(set, ARC_ADRI); }

// Unlike the GEN and QAL listings, the THF listing takes no product code.
TEXT_LIST* adri_list_thf(adri_set* set) { return arc_list_thf(set); }

int16_t adri_read_gen(adri_set* set) { return arc_read_gen(set, ARC_ADRI); }

TEXT_LIST* adri_list_gen(adri_set* set) { return arc_list_gen(set, ARC_ADRI); }

int16_t adri_read_qal(adri_set* set) { return arc_read_qal(set, ARC_ADRI); }

TEXT_LIST* adri_list_qal(adri_set* set) { return arc_list_qal(set, ARC_ADRI); }

// The import code passes nullptr for cd and treats a null result as failure.
CDROM* adri_build_cdrom(CDROM* cd, adri_set* set) { return arc_build_cdrom(cd, set, ARC_ADRI); }

int16_t adri_browse(browse_select* select) { return arc_browse(select, ARC_ADRI); }

int16_t adri_browse_thf(adri_set* set) { return arc_browse_thf(set, ARC_ADRI); }

int16_t adri_browse_gen(adri_set* set) { return arc_browse_gen(set, ARC_ADRI); }

int16_t adri_browse_qal(adri_set* set) { return arc_browse_qal(set, ARC_ADRI); }

int16_t adri_browse_abort(const char* message, adri_set* set, CDROM** holder) {
  return arc_browse_abort(message, set, holder, ARC_ADRI);
}
