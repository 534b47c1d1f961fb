// Reading and releasing all header files of one DGIWG transmittal.
#include "dgiwg/dg_util.h"

namespace dgiwg {

namespace {

const char kTitle[] = "Reading Header Data";

// Ends a status report that a failed reader leaves open.
int16_t read_failed(const dgiwg_header_set* set, int16_t flag, const char* message) {
  if (flag != 1 && set->cancelled != 1) iError("%s", message);
  iStatusEnd();
  return 0;
}

}  // namespace

int16_t dgiwg_read_headers(dgiwg_header_set* set) {
  dgiwg_init_set(set);
  if (iStatusStart(kTitle, "") != 1) return 0;
  if (iStatusUpdate(kTitle, "THF files") != 1) return 0;
  if (dgiwg_read_thf(set) != 1) return read_failed(set, set->thf_read, "Error on read of THF");
  if (iStatusUpdate(kTitle, "GEN files") != 1 || iStatusCheck() != 1) return 0;
  if (dgiwg_read_gen(set) != 1) return read_failed(set, set->gen_read, "Error on read of GEN");
  if (iStatusUpdate(kTitle, "SOU files") != 1 || iStatusCheck() != 1) return 0;
  if (dgiwg_read_sou(set) != 1)
    return read_failed(set, set->gen ? set->gen->sou_read : 0, "Error on read of SOU");
  if (iStatusUpdate(kTitle, "QAL files") != 1 || iStatusCheck() != 1) return 0;
  if (dgiwg_read_qal(set) != 1) return read_failed(set, set->qal_read, "Error on read of QAL");
  if (iStatusCheck() != 1) return 0;
  iStatusEnd();
  return 1;
}

void dgiwg_release_headers(dgiwg_header_set* set) {
  if (dgiwg_release_thf(&set->thf) != 1) iError("Error on release of THF");
  set->thf_read = 0;
  iProcessEvents();
  for (gen_file* g = set->gen; g; g = g->next) {
    if (dgiwg_release_sou(&g->sou) != 1) iError("Error on release of SOU");
    g->sou_read = 0;
  }
  iProcessEvents();
  if (dgiwg_release_gen(&set->gen) != 1) iError("Error on release of GEN");
  set->gen_read = 0;
  iProcessEvents();
  if (dgiwg_release_qal(&set->qal) != 1) iError("Error on release of QAL");
  set->qal_read = 0;
  iProcessEvents();
}

}  // namespace dgiwg
