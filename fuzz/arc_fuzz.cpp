// Fuzz target: the ADRG and ADRI header readers (transmittal header, general
// information, source and quality files), the listings and the coverage
// built from them, over a fuzzed product directory. The input holds several
// files (see fuzzsupport::split_files), e.g. "transh01.thf",
// "ABCDEF01/ABCDEF01.GEN", "ABCDEF01/ABCDEF01.QAL", "ABCDEF01/ABCDEF01.SOU".
// Both products' readers run over the same directory; afterwards no ISO 8211
// file may be open and the directory stack must be empty.
#include <unistd.h>

#include <cstring>
#include <string>

#include "adrg/arc.h"
#include "adri/adri.h"
#include "core/files.h"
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

void check_released(const arc_set* set) {
  if (set->cdf_list != nullptr) fuzzsupport::fail("a header file was left open");
  if (dir_tree_first != nullptr || dir_tree_last != nullptr)
    fuzzsupport::fail("the directory stack was left with entries");
}

void read_adrg(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) fuzzsupport::fail("cannot change into the scratch directory");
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
  adrg_release_headers(set);
  check_released(set);
  iFree(set);
}

void read_adri(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) fuzzsupport::fail("cannot change into the scratch directory");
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
  adri_release_headers(set);
  check_released(set);
  iFree(set);
}

}  // namespace

OSTRAND_FUZZ_TARGET(arc) {
  fuzzsupport::KeepCwd keep;
  const std::string& dir = fuzzsupport::scratch_dir("arc");
  fuzzsupport::write_files(dir, data, size);
  read_adrg(dir);
  read_adri(dir);
  return 0;
}
