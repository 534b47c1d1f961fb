// Fuzz target: the ADRG and ADRI header readers (transmittal header, general
// information, source and quality files), the listings and the coverage
// built from them, over a fuzzed product directory. The input holds several
// files (see fuzzsupport::split_files), e.g. "transh01.thf",
// "ABCDEF01/ABCDEF01.GEN", "ABCDEF01/ABCDEF01.QAL", "ABCDEF01/ABCDEF01.SOU".
// Both products' readers run over the same directory; afterwards no ISO 8211
// file may be open and the directory stack must be empty.
#include <cstring>
#include <string>

#include "adrg/arc.h"
#include "adri/adri.h"
#include "core/iface.h"
#include "core/list.h"
#include "fuzz/fuzz_support.h"

namespace {

void drop(TEXT_LIST* list) {
  if (list != nullptr) text_list_free(list);
}

// Walks the coverage as the imports do: the test patch, each rectangle's
// overview, its zone images and its sources' legends.
void walk(CDROM* cd) {
  if (cd == nullptr) return;
  cdrom_check(cd);
  AD_IMG* img = nullptr;
  adrg_find_image(cd, 0, 0, 0, nullptr, &img);
  for (AD_DR* dr = cd->drs; dr != nullptr; dr = dr->next) {
    adrg_find_image(cd, dr->number, 0, 0, nullptr, &img);
    for (AD_IMG* zone = dr->images; zone != nullptr; zone = zone->next)
      if (zone->zone != 0) adrg_find_image(cd, dr->number, zone->zone, 0, nullptr, &img);
    for (AD_SRC* src = dr->sources; src != nullptr; src = src->next)
      for (AD_IMG* legend = src->images; legend != nullptr; legend = legend->next)
        adrg_find_image(cd, dr->number, 0, src->number, legend->code, &img);
  }
}

void read_adrg(const std::string& dir) {
  fuzzsupport::enter(dir);
  adrg_set* set = static_cast<adrg_set*>(iAlloc(sizeof(adrg_set)));
  if (set == nullptr) return;
  adrg_set_init(set);
  if (adrg_read_headers(set, ARC_SOU_OPTIONAL) == 1) {
    adrg_read_qal(set);
    drop(adrg_list_thf(set));
    drop(adrg_list_gen(set));
    drop(adrg_list_qal(set));
    if (set->gen_records != nullptr) drop(adrg_list_sou(set->gen_records->sou_list));
    CDROM* cd = adrg_build_cdrom(nullptr, set);
    walk(cd);
    cdrom_free(cd);
  }
  fuzzsupport::release_set(set, adrg_release_headers);
}

void read_adri(const std::string& dir) {
  fuzzsupport::enter(dir);
  adri_set* set = static_cast<adri_set*>(iAlloc(sizeof(adri_set)));
  if (set == nullptr) return;
  adri_set_init(set);
  if (adri_read_headers(set) == 1) {
    adri_read_qal(set);
    drop(adri_list_thf(set));
    drop(adri_list_gen(set));
    drop(adri_list_qal(set));
    CDROM* cd = adri_build_cdrom(nullptr, set);
    walk(cd);
    cdrom_free(cd);
  }
  fuzzsupport::release_set(set, adri_release_headers);
}

}  // namespace

OSTRAND_FUZZ_TARGET(arc) {
  fuzzsupport::KeepCwd keep;
  const std::string& dir = fuzzsupport::scratch_disc("arc", data, size);
  read_adrg(dir);
  read_adri(dir);
  return 0;
}
