// DGIWG quality files (QAL), one per data set.
//
// Records read (ISO 8211 field: subfields):
//   record 1   001: RTY RID
//              QSR: QSS QOD DAT (type 2: CDV10) QLE
//              QUP (ASRP) or QUV: EDN DAT1 DAT2 REC REV SRC DAT3 SPA DAT4 DAT5,
//                   the dates labelled "DAT" (ASRP, SRG: all five take the
//                   first), "CDV07" "CDV24" "CDV22" "CDV20" "CDV21" (type 2)
//                   or "DAT1" .. "DAT5"
//              CPT: STR SCR (ASRP, SRG)
//              COL: CBD CCD CR1 CR2 CR3 FRM NSR NSG NSB, each COL field
//                   with all its repetitions: one field per colour or one
//                   repeating field, whichever the file holds
//              QOI: OQI (type 2)
//   "HOR" k    001: RTY RID   ASH: AAH UNIaah APH UNIaph
//              RCI: outline points of 20 characters, longitude and latitude
//                   10 each, seconds of arc (ASRP only)
//   "VER" k    001: RTY RID   ASV: AAV UNIaav APV UNIapv   RCI (ASRP only)
// SRG has no accuracy records. The colours (at least one, at most
// DG_MAX_COLOURS) and, for ASRP, the outlines are required. Of the NSH and
// NSV accuracy records the data set's GEN file counts, those present are
// read; a data set without a quality file is read without one (a note).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dgiwg/dg_util.h"

namespace dgiwg {

namespace {

const iso_sub kId[] = {ISO_TXT(qal_id, RTY, "RTY"), ISO_INT(qal_id, RID, "RID")};
#define QUP_FIELDS(D1, D2, D3, D4, D5)                                                            \
  {                                                                                               \
    ISO_INT(qal_qup, EDN, "EDN"), ISO_TXT(qal_qup, DAT1, D1), ISO_TXT(qal_qup, DAT2, D2),         \
        ISO_INT(qal_qup, REC, "REC"), ISO_INT(qal_qup, REV, "REV"), ISO_TXT(qal_qup, SRC, "SRC"), \
        ISO_TXT(qal_qup, DAT3, D3), ISO_TXT(qal_qup, SPA, "SPA"), ISO_TXT(qal_qup, DAT4, D4),     \
        ISO_TXT(qal_qup, DAT5, D5)                                                                \
  }
const iso_sub kQupDat[] = QUP_FIELDS("DAT", "DAT", "DAT", "DAT", "DAT");
const iso_sub kQupCdv[] = QUP_FIELDS("CDV07", "CDV24", "CDV22", "CDV20", "CDV21");
const iso_sub kQupDat5[] = QUP_FIELDS("DAT1", "DAT2", "DAT3", "DAT4", "DAT5");
#undef QUP_FIELDS
const iso_sub kCpt[] = {ISO_INT(qal_r1, STR, "STR"), ISO_TXT(qal_r1, SCR, "SCR")};
const iso_sub kQoi[] = {ISO_TXT(qal_r1, OQI, "OQI")};
const iso_sub kAsh[] = {ISO_INT(qal_ash, AAH, "AAH"), ISO_TXT(qal_ash, UNIaah, "UNIaah"),
                        ISO_INT(qal_ash, APH, "APH"), ISO_TXT(qal_ash, UNIaph, "UNIaph")};
const iso_sub kAsv[] = {ISO_INT(qal_asv, AAV, "AAV"), ISO_TXT(qal_asv, UNIaav, "UNIaav"),
                        ISO_INT(qal_asv, APV, "APV"), ISO_TXT(qal_asv, UNIapv, "UNIapv")};

// The colours of record 1: every repetition of every COL field, in order.
bool read_colours(const dg_iso_file& file, qal_r1* r1) {
  const int32_t fields = dg_count_fields(file, 1, "COL");
  if (fields <= 0) {
    iError("%s: record 1 holds no COL field", file.name());
    return false;
  }
  std::vector<qal_color> colours;
  for (int32_t f = 0; f < fields; ++f) {
    dg_reps reps;
    const int32_t left = DG_MAX_COLOURS - static_cast<int32_t>(colours.size());
    if (reps.read(file, 1, "COL", static_cast<int16_t>(f + 1), left) < 0) return false;
    for (int32_t r = 0; r < reps.count(); ++r) {
      qal_color c{};
      dg_subs_text(reps.get(r, "CBD"), c.CBD, sizeof c.CBD);
      c.CCD = dg_subs_int(reps.get(r, "CCD"));
      c.CR1 = dg_subs_int(reps.get(r, "CR1"));
      c.CR2 = dg_subs_int(reps.get(r, "CR2"));
      c.CR3 = dg_subs_int(reps.get(r, "CR3"));
      dg_subs_text(reps.get(r, "FRM"), c.FRM, sizeof c.FRM);
      c.NSR = dg_subs_int(reps.get(r, "NSR"));
      c.NSG = dg_subs_int(reps.get(r, "NSG"));
      c.NSB = dg_subs_int(reps.get(r, "NSB"));
      colours.push_back(c);
    }
  }
  if (colours.empty()) {
    iError("%s: the COL fields of record 1 hold no colour", file.name());
    return false;
  }
  r1->colors = iso_alloc_records<qal_color>(static_cast<int32_t>(colours.size()));
  if (!r1->colors) {
    iError("Failed to allocate memory for the colours of %s", file.name());
    return false;
  }
  for (size_t i = 0; i < colours.size(); ++i) {
    qal_color* next = r1->colors[i].next;
    r1->colors[i] = colours[i];
    r1->colors[i].next = next;
    r1->colors[i].prev = i > 0 ? &r1->colors[i - 1] : nullptr;
  }
  r1->color_count = static_cast<int32_t>(colours.size());
  return true;
}

// The quality record (record 1).
bool read_quality(const dg_iso_file& file, int32_t type, qal_r1* r1) {
  dg_extract(file, 1, "001", 1, &r1->tag_001, kId, iso_count(kId));
  const bool cdv = type == DG_ASRP_CDV;
  dg_extract(file, 1, "QSR", 1, &r1->tag_qsr, cdv ? kDgQsrCdv<qal_qsr> : kDgQsrDat<qal_qsr>,
             iso_count(kDgQsrDat<qal_qsr>));
  const iso_sub* qup = cdv ? kQupCdv : (type == DG_ASRP || type == DG_SRG) ? kQupDat : kQupDat5;
  dg_extract(file, 1, type == DG_ASRP ? "QUP" : "QUV", 1, &r1->tag_qup, qup, iso_count(kQupDat));
  r1->STR = -1;
  if (type == DG_ASRP || type == DG_SRG) dg_extract(file, 1, "CPT", 1, r1, kCpt, iso_count(kCpt));
  if (!read_colours(file, r1)) return false;
  if (cdv) dg_extract(file, 1, "QOI", 1, r1, kQoi, iso_count(kQoi));
  return true;
}

// The `count` accuracy records whose RTY is `rty`, each with its accuracy
// field `tag` (read by `table` into the member `acc`) and, but for USRP,
// its outline.
template <typename Rec, typename Acc, size_t N>
bool read_accuracy(const dg_iso_file& file, const std::vector<dg_record>& records, int32_t type,
                   int32_t count, const char* rty, const char* tag, const iso_sub (&table)[N],
                   Acc Rec::*acc, Rec** out, const char* alloc_message, const char* rci_message) {
  if (count <= 0) return true;
  *out = iso_alloc_records<Rec>(count);
  if (!*out) {
    iError("%s", alloc_message);
    return false;
  }
  constexpr int32_t kGroup = 20;  // 10 characters of longitude, 10 of latitude
  for (int32_t k = 0; k < count; ++k) {
    Rec& r = (*out)[k];
    const int16_t rec = dg_find_record(records, rty, k + 1);
    dg_extract(file, rec, "001", 1, &r.tag_001, kId, iso_count(kId));
    dg_extract(file, rec, tag, 1, &(r.*acc), table, iso_count(table));
    if (type == DG_USRP) continue;
    std::vector<dg_point> points;
    bool failed = false;
    if (!dg_read_outline(file, rec, kGroup, dg_arc_seconds(type), &points)) return false;
    r.tag_rci = dg_outline_chain(points, rci_message, &failed);
    if (failed) return false;
  }
  return true;
}

// Reads the open quality file of one data set; false after a message.
bool read_file(const dg_iso_file& file, int32_t type, const gen_file* gen, qal_file* qal) {
  const char* name = file.name();
  std::vector<dg_record> records;
  if (!dg_index_records(file, &records)) return false;
  if (records.empty()) {
    iError("%s holds no quality record", name);
    return false;
  }
  qal->r1 = static_cast<qal_r1*>(iAlloc(sizeof(qal_r1)));
  if (!qal->r1) {
    iError("ptr_qal_file->r1 == NULL");
    return false;
  }
  if (!read_quality(file, type, qal->r1)) return false;
  if (type == DG_SRG) return true;
  // The accuracy records are descriptive: of the NSH and NSV the GEN file
  // counts, those the file holds are read.
  const int32_t hor = std::min(gen->NSH, dg_count_records(records, "HOR"));
  const int32_t ver = std::min(gen->NSV, dg_count_records(records, "VER"));
  return read_accuracy(file, records, type, hor, "HOR", "ASH", kAsh, &qal_r2::tag_ash, &qal->r2,
                       "ptr_qal_file->r2 == NULL",
                       "Failed to allocate memory for qal_r2->tag_rci") &&
         read_accuracy(file, records, type, ver, "VER", "ASV", kAsv, &qal_r3::tag_asv, &qal->r3,
                       "ptr_qal_file->r3 == NULL", "Failed to allocate memory for qal_r3->tag_rci");
}

void free_quality(qal_file* qal) {
  if (qal->r1) iFree(qal->r1->colors);
  iFree(qal->r1);
  qal->r1 = nullptr;
  for (qal_r2* r = qal->r2; r; r = r->next) iFree(r->tag_rci);
  iFree(qal->r2);
  qal->r2 = nullptr;
  for (qal_r3* r = qal->r3; r; r = r->next) iFree(r->tag_rci);
  iFree(qal->r3);
  qal->r3 = nullptr;
}

}  // namespace

int16_t dgiwg_read_qal(dgiwg_header_set* set) {
  if (!dg_read_prerequisites(set, true)) return 0;
  dgiwg_release_qal(&set->qal);
  set->qal_read = 0;
  const int32_t type = set->thf.product_type;
  const int32_t count = set->thf.r1.NOF;
  if (count > 0) {
    set->qal = iso_alloc_records<qal_file>(count);
    if (!set->qal) {
      iError("Failed to allocate memory for qal_file.");
      return 0;
    }
  }
  bool ok = true;
  const dg_fdr* fdr = set->thf.r1.tag_fdr;
  const gen_file* gen = set->gen;
  for (qal_file* qal = set->qal; ok && qal && fdr && gen;
       qal = qal->next, fdr = fdr->next, gen = gen->next) {
    if (fdr->absent) continue;  // noted by the GEN reader
    char file_name[SZ_DG_NAMES + 8];
    dg_file_name(type, fdr, ".qal", file_name, sizeof file_name);
    if (!dg_data_set_has_file(set, fdr, file_name)) {
      // The quality record stays empty: the listing shows its fields empty,
      // the import reads the pixel values as grey levels.
      iNote("Data set %s has no quality file %s: it is read without colours and accuracy records",
            fdr->NAM, file_name);
      continue;
    }
    ok = dg_read_data_set_file(
        set, fdr, file_name, "QAL", &qal->qal_spec, "Error on iso_open of QAL file.",
        [&](const dg_iso_file& file) { return read_file(file, type, gen, qal); });
  }
  if (!ok) {
    dgiwg_release_qal(&set->qal);
    return 0;
  }
  set->qal_read = 1;
  return 1;
}

int16_t dgiwg_release_qal(qal_file** qal) {
  for (qal_file* q = *qal; q; q = q->next) free_quality(q);
  iFree(*qal);
  *qal = nullptr;
  return 1;
}

}  // namespace dgiwg
