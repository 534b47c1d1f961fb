// Quality files of ADRG ("%s.qal") and ADRI ("%s.QAL"), one per data set in
// the data set's subdirectory: reader, release and listing.
//
// Records read (ISO 8211 field: subfields), NSH and NSV from the data set's
// general information record 1:
//   record 1                       001: RTY RID   QSR: QSS QOD DAT QLE
//                                  QUP: EDN DAT REC REV SRC SPA
//   records 2 .. NSH + 1           001: RTY RID   ASH: AAH UNIaah APH UNIaph
//                                  RCI: raw, 21-character points
//   records NSH + 2 .. NSH+NSV+1   001: RTY RID   ASV: AAV UNIaav APV UNIapv
//                                  RCI: raw
#include <cstdio>
#include <cstring>

#include "adrg/arc.h"
#include "adrg/arc_util.h"

namespace {

// Each table maps ISO 8211 subfield names to offsets in a record struct. iso_extract uses a table
// to fill one field of one record.
const iso_sub k001[] = {ISO_TXT(qal_001, RTY, "RTY"), ISO_TXT(qal_001, RID, "RID")};
const iso_sub kQsr[] = {ISO_TXT(qal_qsr, QSS, "QSS"), ISO_TXT(qal_qsr, QOD, "QOD"),
                        ISO_TXT(qal_qsr, DAT, "DAT"), ISO_TXT(qal_qsr, QLE, "QLE")};
const iso_sub kQup[] = {ISO_TXT(qal_qup, EDN, "EDN"), ISO_TXT(qal_qup, DAT, "DAT"),
                        ISO_INT(qal_qup, REC, "REC"), ISO_INT(qal_qup, REV, "REV"),
                        ISO_TXT(qal_qup, SRC, "SRC"), ISO_TXT(qal_qup, SPA, "SPA")};
// The four subfields land in consecutive int32 slots 0..3 of qal_acc::value, the order in which
// list_accuracy prints them beside its labels.
const iso_sub kAsh[] = {
    {"AAH", ISO_KIND_INT, offsetof(qal_acc, value) + 0 * sizeof(int32_t), sizeof(int32_t)},
    {"UNIaah", ISO_KIND_INT, offsetof(qal_acc, value) + 1 * sizeof(int32_t), sizeof(int32_t)},
    {"APH", ISO_KIND_INT, offsetof(qal_acc, value) + 2 * sizeof(int32_t), sizeof(int32_t)},
    {"UNIaph", ISO_KIND_INT, offsetof(qal_acc, value) + 3 * sizeof(int32_t), sizeof(int32_t)}};
const iso_sub kAsv[] = {
    {"AAV", ISO_KIND_INT, offsetof(qal_acc, value) + 0 * sizeof(int32_t), sizeof(int32_t)},
    {"UNIaav", ISO_KIND_INT, offsetof(qal_acc, value) + 1 * sizeof(int32_t), sizeof(int32_t)},
    {"APV", ISO_KIND_INT, offsetof(qal_acc, value) + 2 * sizeof(int32_t), sizeof(int32_t)},
    {"UNIapv", ISO_KIND_INT, offsetof(qal_acc, value) + 3 * sizeof(int32_t), sizeof(int32_t)}};

// Reads one accuracy record (horizontal: tag "ASH", vertical: "ASV").
bool read_accuracy(arc_set& set, CDF* cfp, const char* file, int16_t rec, const char* tag,
                   const iso_sub* subs, qal_001& id, qal_acc& acc, arc_rci** points,
                   const char* alloc_message) {
  // Results of iso_extract are not checked; only an unreadable RCI field makes the record fail.
  iso_extract(&set.cdf_list, file, rec, "001", 1, &id, k001, iso_count(k001));
  iso_extract(&set.cdf_list, file, rec, tag, 1, &acc, subs, 4);
  int32_t count = 0;
  if (!arc_read_rci(set, cfp, file, rec, points, &count, alloc_message)) {
    iError("%s: accuracy record %d has no readable RCI field", file, rec);
    return false;
  }
  return true;
}

bool read_qal_file(arc_set& set, CDF* cfp, const char* file, const gen_rec1& g, qal_file& q) {
  // A quality file describes at least one region of each kind.
  if (g.NSH < 1 || g.NSV < 1) {
    iError("%s: the data set lists %ld horizontal and %ld vertical accuracy records", file,
           static_cast<long>(g.NSH), static_cast<long>(g.NSV));
    return false;
  }
  // r1 and the r2/r3 blocks belong to q from here on. On any failure the caller frees them through
  // qal_free, so partial reads are not undone here.
  q.r1 = static_cast<qal_r1*>(iAlloc(sizeof(qal_r1)));
  if (!q.r1) {
    iError("ptr_qal_file->r1 == NULL");
    return false;
  }
  iso_extract(&set.cdf_list, file, 1, "001", 1, &q.r1->tag_001, k001, iso_count(k001));
  iso_extract(&set.cdf_list, file, 1, "QSR", 1, &q.r1->tag_qsr, kQsr, iso_count(kQsr));
  iso_extract(&set.cdf_list, file, 1, "QUP", 1, &q.r1->tag_qup, kQup, iso_count(kQup));

  if (g.NSH > 0) {
    q.r2 = iso_alloc_records<qal_r2>(g.NSH);
    if (!q.r2) {
      iError("ptr_qal_file->r2 == NULL");
      return false;
    }
  }
  // Horizontal records start at record 2: with NSH = 3 they are records 2, 3 and 4.
  for (int32_t i = 0; i < g.NSH; ++i) {
    qal_r2& r = q.r2[i];
    if (!read_accuracy(set, cfp, file, static_cast<int16_t>(i + 2), "ASH", kAsh, r.tag_001,
                       r.tag_ash, &r.tag_rci, "Failed to allocate memory for qal_r2->tag_rci"))
      return false;
  }
  if (g.NSV > 0) {
    q.r3 = iso_alloc_records<qal_r3>(g.NSV);
    if (!q.r3) {
      iError("ptr_qal_file->r3 == NULL");
      return false;
    }
  }
  for (int32_t i = 0; i < g.NSV; ++i) {
    qal_r3& r = q.r3[i];
    // Vertical records follow the horizontal ones: with NSH = 3 and NSV = 2 they are records 5 and
    // 6.
    if (!read_accuracy(set, cfp, file, static_cast<int16_t>(g.NSH + 2 + i), "ASV", kAsv, r.tag_001,
                       r.tag_asv, &r.tag_rci, "Failed to allocate memory for qal_r3->tag_rci"))
      return false;
  }
  return true;
}

// Each record's RCI point list is freed through the next links before its block goes. Every
// pointer is then cleared, so a second call on the same file frees nothing twice.
void free_qal_parts(qal_file& q) {
  iFree(q.r1);
  q.r1 = nullptr;
  for (qal_r2* r = q.r2; r; r = r->next) arc_free_rci(&r->tag_rci);
  iFree(q.r2);
  q.r2 = nullptr;
  for (qal_r3* r = q.r3; r; r = r->next) arc_free_rci(&r->tag_rci);
  iFree(q.r3);
  q.r3 = nullptr;
}

// THF and then GEN are read on demand, since NOF, the data set names and NSH/NSV come from them.
// Either failure clears sou_read on the GEN records and returns 0 before any quality data is
// touched.
int16_t read_qal(arc_set& set, arc_product product) {
  if (set.thf_loaded != 1) {
    iProcessEvents();
    int16_t ok = arc_read_thf(&set, product);
    if (ok != 1) {
      // A read the user refused stays silent.
      if (set.thf_loaded != 1 && !set.refused) iError("Error on read of THF");
      if (set.gen_records) set.gen_records->sou_read = 0;
      return 0;
    }
  }
  if (set.gen_loaded != 1) {
    iProcessEvents();
    int16_t ok = arc_read_gen(&set, product);
    if (ok != 1) {
      if (set.gen_loaded != 1) iError("Error on read of GEN");
      if (set.gen_records) set.gen_records->sou_read = 0;
      return 0;
    }
  }
  // The loaded flag is cleared here, so any failure below leaves no quality data marked as loaded.
  qal_free(&set.qal);  // a re-read replaces an earlier one
  set.qal_loaded = 0;

  // One qal_file per data set, NOF in all. With NOF of 0, set.qal stays null and the loop does
  // nothing, yet loading still succeeds; list_qal then reports that no data was found.
  const int32_t count = set.thf.r1.NOF;
  if (count > 0) {
    set.qal = iso_alloc_records<qal_file>(count);
    if (!set.qal) {
      iError("Failed to allocate memory for qal_file.");
      return 0;
    }
  }

  arc_dirs dirs;
  bool ok = true;
  const thf_fdr* fdr = count > 0 ? set.thf.r1.tag_fdr : nullptr;
  const gen_file* g = set.gen_records;
  // The quality, THF directory and GEN lists are walked in step. The walk ends at the shortest
  // list or at the first fatal failure.
  for (qal_file* q = set.qal; ok && q && fdr && g; q = q->next, fdr = fdr->next, g = g->next) {
    // An ADRI data set whose GEN file did not open gives no record counts:
    // its quality file is left out like a missing one.
    if (!g->gen_opened) continue;
    // Every path through the body restores the directory saved here before it continues or ends
    // the loop.
    iSaveDir();
    dirs.push(fdr->NAM);
    char name[32];
    // The name is cut to 31 characters if NAM is longer. ADRG and ADRI differ only in the
    // extension's case.
    std::snprintf(name, sizeof name, product == ARC_ADRG ? "%s.qal" : "%s.QAL", fdr->NAM);
    // Failing to build the file spec is fatal for the whole read, unlike a missing or unopenable
    // file.
    if (!iSetFileSpecCwd(&q->qal_spec, name, "QAL")) {
      ok = false;
      iRestoreDir();
      break;
    }
    CDF* cfp = nullptr;
    char on_disc[SZ_DIRECTORY];
    if (!path_resolve(name, on_disc, sizeof on_disc)) {
      // A data set without its quality file is left out of the listing; the
      // file is optional, so its absence is one note (ADRI: none).
      if (product == ARC_ADRG)
        iNote("No quality file %s: data set %s has no quality information", name, fdr->NAM);
      iRestoreDir();
      continue;
    }
    if (isoOpen(&set.cdf_list, name, &cfp) != 0) {
      // One that is there but cannot be opened is left out the same way.
      if (product == ARC_ADRG) iError("Error on iso_open of QAL file.");
      iRestoreDir();
      continue;
    }
    // A failed read ends the loop, but only after the file is closed and the directory restored.
    ok = read_qal_file(set, cfp, name, g->gen_r1, *q);
    isoClose(&set.cdf_list, &cfp);
    iRestoreDir();
  }
  dirs.dispose();
  // On failure the whole list is freed, including data sets already read, so a partial result is
  // never kept.
  if (!ok) {
    qal_free(&set.qal);
    return 0;
  }
  set.qal_loaded = 1;
  return 1;
}

// Each line carries a label padded or cut to 15 characters, then its value. Numeric values get a
// trailing blank.
void list_accuracy(TEXT_LIST* list, const char* heading, int n, const qal_001& id,
                   const char* const labels[4], const qal_acc& acc, const arc_rci* points,
                   bool blank_after_point) {
  text_list_addf(list, "%-15.15s%s %d", "Comment Header", heading, n);
  text_list_addf(list, "%-15.15s%s", "001->RTY", id.RTY);
  text_list_addf(list, "%-15.15s%s", "001->RID", id.RID);
  for (int i = 0; i < 4; ++i)
    text_list_addf(list, "%-15.15s%ld ", labels[i], static_cast<long>(acc.value[i]));
  for (const arc_rci* p = points; p; p = p->next) {
    // Horizontal points carry one blank after the value, vertical ones none.
    if (blank_after_point) {
      text_list_addf(list, "%-15.15s%s ", "RCI->LON", p->LON);
      text_list_addf(list, "%-15.15s%s ", "RCI->LAT", p->LAT);
    } else {
      text_list_addf(list, "%-15.15s%s", "RCI->LON", p->LON);
      text_list_addf(list, "%-15.15s%s", "RCI->LAT", p->LAT);
    }
  }
}

// q.r1 is dereferenced unchecked; both callers skip files whose r1 is null.
void list_quality_file(TEXT_LIST* list, const qal_file& q) {
  static const char* const kAshLabels[4] = {"ASH->AAH", "ASH->UNIaah", "ASH->APH", "ASH->UNIaph"};
  static const char* const kAsvLabels[4] = {"ASV->AAV", "ASV->UNIaav", "ASV->APV", "ASV->UNIapv"};
  const qal_r1& r1 = *q.r1;
  text_list_addf(list, "%-15.15s%s", "Comment Header", "QUALITY_RECORD");
  text_list_addf(list, "%-15.15s%s", "001->RTY", r1.tag_001.RTY);
  text_list_addf(list, "%-15.15s%s", "001->RID", r1.tag_001.RID);
  text_list_addf(list, "%-15.15s%s", "QSR->QSS", r1.tag_qsr.QSS);
  text_list_addf(list, "%-15.15s%s", "QSR->QOD", r1.tag_qsr.QOD);
  text_list_addf(list, "%-15.15s%s", "QSR->DAT", r1.tag_qsr.DAT);
  text_list_addf(list, "%-15.15s%s", "QSR->QLE", r1.tag_qsr.QLE);
  text_list_addf(list, "%-15.15s%s", "QUP->EDN", r1.tag_qup.EDN);
  text_list_addf(list, "%-15.15s%s", "QUP->DAT", r1.tag_qup.DAT);
  text_list_addf(list, "%-15.15s%ld ", "QUP->REC", static_cast<long>(r1.tag_qup.REC));
  text_list_addf(list, "%-15.15s%ld ", "QUP->REV", static_cast<long>(r1.tag_qup.REV));
  text_list_addf(list, "%-15.15s%s", "QUP->SRC", r1.tag_qup.SRC);
  text_list_addf(list, "%-15.15s%s", "QUP->SPA", r1.tag_qup.SPA);
  int n = 1;
  for (const qal_r2* r = q.r2; r; r = r->next, ++n)
    list_accuracy(list, "HORIZONTAL_ACCURACY_RECORD", n, r->tag_001, kAshLabels, r->tag_ash,
                  r->tag_rci, true);
  // Vertical records are numbered from 1 again, separately from the horizontal ones.
  n = 1;
  for (const qal_r3* r = q.r3; r; r = r->next, ++n)
    list_accuracy(list, "VERTICAL_ACCURACY_RECORD", n, r->tag_001, kAsvLabels, r->tag_asv,
                  r->tag_rci, false);
}

TEXT_LIST* list_qal(arc_set& set, arc_product product) {
  // The list head is checked as well as the flag, because a zero NOF sets the flag with no list.
  if (set.qal_loaded != 1 || !set.qal) {
    iError("QAL file data was not found!");
    return nullptr;
  }
  TEXT_LIST* list = text_list_new();
  if (!list) return nullptr;
  if (product == ARC_ADRG) {
    // The ADRG listing shows the first data set's quality file only.
    text_list_addf(list, "%-15.15s%s", "Comment Header", "QUALITY FILE -- .QAL");
    // If the first data set had no quality file, the ADRG listing holds only its headers.
    if (set.qal->r1) list_quality_file(list, *set.qal);
  } else {
    int n = 1;
    // Files are numbered by data set position, and the count advances past missing ones: with the
    // second absent, the listing shows #1 and #3.
    for (const qal_file* q = set.qal; q; q = q->next, ++n) {
      if (!q->r1) continue;
      text_list_addf(list, "%-15.15s%s%d%s", "Comment Header", "QUALITY FILE #", n, " -- .QAL");
      list_quality_file(list, *q);
    }
  }
  text_list_addf(list, "%-15.15s%s", "Comment Header", "END OF QUALITY FILE DATA");
  text_list_addf(list, " ");
  return list;
}

}  // namespace

int16_t arc_read_qal(arc_set* set, arc_product product) { return read_qal(*set, product); }

int16_t adrg_read_qal(adrg_set* set) { return read_qal(*set, ARC_ADRG); }

// A null head frees nothing. The call always answers 1 and leaves the head null.
int16_t qal_free(qal_file** head) {
  for (qal_file* q = *head; q; q = q->next) free_qal_parts(*q);
  iFree(*head);
  *head = nullptr;
  return 1;
}

TEXT_LIST* arc_list_qal(arc_set* set, arc_product product) { return list_qal(*set, product); }

TEXT_LIST* adrg_list_qal(adrg_set* set) { return list_qal(*set, ARC_ADRG); }
