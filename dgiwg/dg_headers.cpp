// Reading and releasing all header files of one DGIWG transmittal, and the
// kind of a transmittal header.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/files.h"
#include "core/iso8211.h"
#include "dgiwg/crp.h"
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

enum class thf_kind { iso8211, crp_text, other };

// What the transmittal header file `name` is, from its first bytes: an ISO
// 8211 file opens with its leader (five digits of record length, the leader
// identifier "L" at byte 6); a CRP header is text with a VDR section and a
// data set whose product is CRP. Read quietly: a file that is missing or no
// regular file is left to the reader.
thf_kind thf_kind_of(const char* name) {
  std::string head;
  if (!file_read_head(name, 4096, &head)) return thf_kind::other;
  if (iso8211_leader(head)) return thf_kind::iso8211;
  crp_text text;
  crp_text_parse(name, head, &text);
  bool vdr = false, crp = false;
  for (const crp_section& section : text.sections) {
    vdr = vdr || section.name == "VDR";
    if (section.name.compare(0, 3, "FDR") == 0)
      for (const crp_key& key : section.keys)
        crp = crp || (key.key == "PRT" && key.value.compare(0, 3, "CRP") == 0);
  }
  return vdr && crp ? thf_kind::crp_text : thf_kind::other;
}

}  // namespace

int16_t dgiwg_thf_kind_holds(dgiwg_header_set* set, const char* asked, int16_t listing) {
  const bool crp_asked = std::strcmp(asked, "CRP") == 0;
  switch (thf_kind_of(set->thf.thf_spec.name)) {
    case thf_kind::crp_text:
      return crp_asked ? 1 : import_wrong_product("CRP", asked, listing);
    case thf_kind::iso8211:
      if (!crp_asked) return 1;
      if (dgiwg_read_thf(set) != 1) return 0;
      return dgiwg_holds(set, asked, listing);
    case thf_kind::other:
      break;
  }
  return 1;
}

int16_t dgiwg_read_headers(dgiwg_header_set* set, const char* asked) {
  dgiwg_init_set(set);
  if (iStatusStart(kTitle, "") != 1) return 0;
  if (iStatusUpdate(kTitle, "THF files") != 1) return 0;
  if (asked && dgiwg_thf_kind_holds(set, asked, 0) != 1) return read_failed(set, 1, nullptr);
  if (dgiwg_read_thf(set) != 1) return read_failed(set, set->thf_read, "Error on read of THF");
  // A disc of another product is refused before its other files are read.
  if (asked && dgiwg_holds(set, asked, 0) != 1) return read_failed(set, 1, nullptr);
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
