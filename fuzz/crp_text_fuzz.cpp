// Fuzz target: the CRP header text readers. The input is one text that
// serves as the transmittal header ("transh01.thf") and, once that has been
// read, as the data set text of each of its first four data sets (written
// into the data set's band directory), so one input can hold the sections
// of both. The general information, source and quality readers run over
// every data set, then the coverage tree and the listings are built from
// what was read; afterwards the directory stack must be empty and the
// current directory unchanged.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/iface.h"
#include "core/list.h"
#include "dgiwg/crp.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace dgiwg;

void make_dirs(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0777);
  mkdir(path.c_str(), 0777);
}

void drop(TEXT_LIST* list) {
  if (list != nullptr) text_list_free(list);
}

}  // namespace

OSTRAND_FUZZ_TARGET(crp_text) {
  const std::string& dir = fuzzsupport::scratch_dir("crp_text");
  fuzzsupport::clear_dir(dir);
  fuzzsupport::scratch_file("crp_text", "transh01.thf", data, size);
  fuzzsupport::KeepCwd keep;
  fuzzsupport::enter(dir);
  iGetDir(&startup_dir);
  fuzzsupport::KeepCwd inside;

  auto* set = static_cast<dgiwg_header_set*>(iAlloc(sizeof(dgiwg_header_set)));
  if (set == nullptr) return 0;
  dgiwg_init_set(set);
  std::snprintf(set->thf.thf_spec.name, sizeof set->thf.thf_spec.name, "%s", "transh01.thf");
  if (crp_read_thf(set) == 1) {
    for (int32_t i = 0; i < set->thf.r1.NOF && i < 4; ++i) {
      const dg_fdr& fdr = set->thf.r1.tag_fdr[i];
      const std::string where = dir + "/" + crp_data_set_dir(&fdr);
      make_dirs(where);
      fuzzsupport::write_file(where + "/" + fdr.NAM + ".txt", data, size);
    }
    if (crp_read_sou(set, -1) == 1 && crp_read_qal(set, -1) == 1) {
      drop(dgiwg_list_thf(set));
      drop(dgiwg_list_gen(set));
      drop(dgiwg_list_qal(set));
      TEXT_LIST* sources = text_list_new();
      for (const gen_file* g = set->gen; g && sources; g = g->next)
        dgiwg_list_sou(sources, set->thf.product_type, g->sou);
      drop(sources);
    }
    cdrom* tree = crp_cdrom_build(nullptr, set);
    if (tree != nullptr && set->thf.r1.NOF > 0) {
      dgiwg_release_headers(set);
      std::snprintf(set->thf.thf_spec.name, sizeof set->thf.thf_spec.name, "%s", "transh01.thf");
      if (crp_read_sou(set, 1) == 1) crp_cdrom_fill(tree, set, 1);
    }
    dg_cdrom_free(tree);
  }
  fuzzsupport::release_set(set, dgiwg_release_headers);
  if (!inside.unchanged()) fuzzsupport::fail("the current directory was left changed");
  return 0;
}
