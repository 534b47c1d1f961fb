// Header sets: initialisation, reading every header file of a product
// directory in one step, and releasing what was read.
#include <cstring>

#include "adrg/arc.h"
#include "adrg/arc_util.h"

int16_t arc_set_init(arc_set* set) {
  if (!iGetDir(&set->home_spec.dir)) {
    iError("failed to retrieve startup directory");
    return 0;
  }
  set->thf.thf_spec = set->home_spec;
  set->thf.patch_spec = set->home_spec;
  set->cdf_list = nullptr;
  return 1;
}

int16_t adrg_set_init(adrg_set* set) { return arc_set_init(set); }

namespace {

// True when every data set holds a record for each source file its general
// information file counts (NOS).
bool arc_every_source_read(const arc_set* set) {
  for (const gen_file* g = set->gen_records; g; g = g->next) {
    int32_t held = 0;
    for (const sou_file* s = g->sou_list; s; s = s->next) ++held;
    if (held < g->gen_r1.NOS) return false;
  }
  return true;
}

}  // namespace

int16_t arc_read_headers(arc_set* set, arc_product product, int16_t sources) {
  arc_set_init(set);
  if (arc_read_thf(set, product) != 1) {
    if (set->thf_loaded != 1 && !set->refused) iError("Error on read of THF");
    return 0;
  }
  if (arc_read_gen(set, product) != 1) {
    if (set->gen_loaded != 1) iError("Error on read of GEN");
    return 0;
  }
  if (product == ARC_ADRI) return 1;  // ADRI has no source files
  const int16_t sources_read = adrg_read_sou(static_cast<adrg_set*>(set));
  // A data set may come without its source files (the reader has noted
  // each); an import that needs them (legends) fails as for a file that
  // does not read.
  if (sources_read == 1 && sources == ARC_SOU_REQUIRED && !arc_every_source_read(set)) {
    iError("Error on read of SOU");
    return 0;
  }
  if (sources_read != 1) {
    const bool held = set->gen_records && set->gen_records->sou_read == 1;
    if (sources == ARC_SOU_REQUIRED) {
      if (!held) iError("Error on read of SOU");
      return 0;
    }
    // Only legends need the source files: without them an area or overview
    // import goes on, with no source records in its coverage.
    for (gen_file* g = set->gen_records; g; g = g->next) {
      sou_free(&g->sou_list);
      g->sou_read = 0;
    }
    iNote("Error on read of SOU");
  }
  return 1;
}

int16_t adrg_read_headers(adrg_set* set, int16_t sources) {
  return arc_read_headers(set, ARC_ADRG, sources);
}

void arc_release_headers(arc_set* set, arc_product product) {
  if (thf_free(&set->thf) != 1) iError("Error on release of THF");
  iProcessEvents();
  set->thf_loaded = 0;
  for (gen_file* g = set->gen_records; g; g = g->next) {
    // ADRI has no source data to free.
    if (product == ARC_ADRG && sou_free(&g->sou_list) != 1) iError("Error on release of SOU");
    g->sou_read = 0;
  }
  iProcessEvents();
  if (gen_free(&set->gen_records) != 1) iError("Error on release of GEN");
  iProcessEvents();
  set->gen_loaded = 0;
  if (qal_free(&set->qal) != 1) iError("Error on release of QAL");
  iProcessEvents();
  set->qal_loaded = 0;
}

void adrg_release_headers(adrg_set* set) { arc_release_headers(set, ARC_ADRG); }
