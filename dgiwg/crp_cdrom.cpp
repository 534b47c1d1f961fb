// CRP coverage tree: the data sets of a transmittal with their series, then
// the image and source lists of the one data set an import extracts from.
#include <cstring>

#include "core/text.h"
#include "dgiwg/crp.h"

namespace dgiwg {

namespace {

// First stage of one data set: corners, name, series suffix (the PRT text
// after its first four characters) and the series read from its text.
bool init_dr(DG_DR* dr, dgiwg_header_set* set, const dg_fdr* fdr) {
  dg_dr_describe(dr, set, fdr);
  text_copy_cut(dr->suffix, sizeof dr->suffix, std::strlen(fdr->PRT) > 4 ? fdr->PRT + 4 : "");
  dr->series = static_cast<dg_series*>(iAlloc(sizeof(dg_series)));
  if (!dr->series) {
    iError("Memory allocation for the coverage failed!");
    return false;
  }
  return crp_read_gen_one(set, dr->number, &dr->series->ZNA, &dr->series->SCA, &dr->series->BRV) ==
         1;
}

}  // namespace

cdrom* crp_cdrom_build(cdrom* cd, dgiwg_header_set* set) {
  if (set->thf_read != 1) {
    iError("The header files of the disc have not been read.");
    return dg_cdrom_free(cd);
  }
  cd = dg_cdrom_begin(cd, set);
  if (!cd) return nullptr;
  DG_DR** link = &cd->dr;
  const dg_fdr* fdr = set->thf.r1.tag_fdr;
  for (int32_t i = 1; i <= set->thf.r1.NOF && fdr; ++i, fdr = fdr->next) {
    DG_DR* dr = dg_cdrom_append(&link, i);
    if (!dr || !init_dr(dr, set, fdr)) return dg_cdrom_free(cd);
  }
  return cd;
}

int16_t crp_cdrom_fill(cdrom* cd, const dgiwg_header_set* set, int32_t n) {
  DG_DR* dr = cd ? cd->dr : nullptr;
  while (dr && dr->number != n) dr = dr->next;
  const dg_fdr* fdr = n >= 1 && n <= set->thf.r1.NOF ? &set->thf.r1.tag_fdr[n - 1] : nullptr;
  if (!dr || !fdr || !set->gen) {
    iError("The coverage holds no CRP data set %ld", static_cast<long>(n));
    return 0;
  }
  // A second fill replaces the lists of the first.
  dr->images = dg_img_free(dr->images);
  dr->sources = dg_src_free(dr->sources);
  DG_DR* next = dr->next;
  dg_series* series = dr->series;
  const int16_t number = dr->number;
  const int16_t ok = dg_dr_build(dr, set, fdr, set->gen);
  dr->next = next;
  dr->series = series;
  dr->number = number;
  return ok;
}

}  // namespace dgiwg
