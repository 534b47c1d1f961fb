// Fuzz target: the four DGIWG header readers (transmittal header, general
// information, source and quality files) together, with the coverage tree
// and the listings built from them, over a fuzzed product directory. The
// input holds several files (see fuzzsupport::split_files), e.g.
// "TRANSH01.THF", "ABCDEF/ABCDEF01.GEN", "ABCDEF/ABCDEF01.QAL",
// "ABCDEF/ABCDEF01.SOU"; the first file whose name ends in ".THF" (in any
// letter case) is the transmittal header, else "TRANSH01.THF". The readers
// run once through the whole-transmittal read and once each on their own
// from a fresh set; afterwards no ISO 8211 file may be open, the directory
// stack must be empty and the current directory unchanged.
#include <cstdio>
#include <string>

#include "core/iface.h"
#include "core/list.h"
#include "core/settings.h"
#include "dgiwg/dgiwg.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace dgiwg;

void drop(TEXT_LIST* list) {
  if (list != nullptr) text_list_free(list);
}

// A fresh set in the current directory for the transmittal header `thf`.
dgiwg_header_set* new_set(const std::string& thf) {
  auto* set = static_cast<dgiwg_header_set*>(iAlloc(sizeof(dgiwg_header_set)));
  if (set == nullptr) return nullptr;
  dgiwg_init_set(set);
  std::snprintf(set->start_spec.name, sizeof set->start_spec.name, "%s", thf.c_str());
  set->thf.thf_spec = set->start_spec;
  return set;
}

// Everything read: the tree, walked as the imports walk it, and the lists.
void use(dgiwg_header_set* set) {
  cdrom* tree = dg_cdrom_build(nullptr, set);
  if (tree != nullptr) {
    long cells = 0;
    for (const DG_DR* dr = tree->dr; dr; dr = dr->next)
      for (const DG_IMG* img = dr->images; img; img = img->next)
        if (img->TSI && img->NFL > 0 && img->NFC > 0)
          cells += img->TSI[static_cast<size_t>(img->NFL) * img->NFC - 1];
    (void)cells;
    dg_cdrom_free(tree);
  }
  drop(dgiwg_list_thf(set));
  drop(dgiwg_list_gen(set));
  drop(dgiwg_list_qal(set));
  TEXT_LIST* sources = text_list_new();
  for (const gen_file* g = set->gen; g; g = g->next)
    dgiwg_list_sou(sources, set->thf.product_type, g->sou);
  drop(sources);
}

void read_disc(const std::string& dir, const std::string& thf) {
  fuzzsupport::enter(dir);
  if (dgiwg_header_set* set = new_set(thf)) {
    if (dgiwg_read_headers(set) == 1) use(set);
    fuzzsupport::release_set(set, dgiwg_release_headers);
  }
  // The later readers on their own read what they need first.
  if (dgiwg_header_set* set = new_set(thf)) {
    dgiwg_read_qal(set);
    dgiwg_read_sou(set);
    use(set);
    fuzzsupport::release_set(set, dgiwg_release_headers);
  }
}

}  // namespace

OSTRAND_FUZZ_TARGET(dgiwg_headers) {
  fuzzsupport::KeepCwd keep;
  settings.status_lines = 0;
  read_disc(fuzzsupport::scratch_disc("dgiwg_headers", data, size),
            fuzzsupport::thf_name(data, size));
  return 0;
}
