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

enum arc_product { ADRG, ADRI };

const arc_sub k001[] = {ARC_TXT(qal_001, RTY, "RTY"), ARC_TXT(qal_001, RID, "RID")};
const arc_sub kQsr[] = {ARC_TXT(qal_qsr, QSS, "QSS"), ARC_TXT(qal_qsr, QOD, "QOD"),
                        ARC_TXT(qal_qsr, DAT, "DAT"), ARC_TXT(qal_qsr, QLE, "QLE")};
const arc_sub kQup[] = {ARC_TXT(qal_qup, EDN, "EDN"), ARC_TXT(qal_qup, DAT, "DAT"),
                        ARC_INT(qal_qup, REC, "REC"), ARC_INT(qal_qup, REV, "REV"),
                        ARC_TXT(qal_qup, SRC, "SRC"), ARC_TXT(qal_qup, SPA, "SPA")};
const arc_sub kAsh[] = {
    {"AAH", ARC_INT, offsetof(qal_acc, value) + 0 * sizeof(int32_t), sizeof(int32_t)},
    {"UNIaah", ARC_INT, offsetof(qal_acc, value) + 1 * sizeof(int32_t), sizeof(int32_t)},
    {"APH", ARC_INT, offsetof(qal_acc, value) + 2 * sizeof(int32_t), sizeof(int32_t)},
    {"UNIaph", ARC_INT, offsetof(qal_acc, value) + 3 * sizeof(int32_t), sizeof(int32_t)}};
const arc_sub kAsv[] = {
    {"AAV", ARC_INT, offsetof(qal_acc, value) + 0 * sizeof(int32_t), sizeof(int32_t)},
    {"UNIaav", ARC_INT, offsetof(qal_acc, value) + 1 * sizeof(int32_t), sizeof(int32_t)},
    {"APV", ARC_INT, offsetof(qal_acc, value) + 2 * sizeof(int32_t), sizeof(int32_t)},
    {"UNIapv", ARC_INT, offsetof(qal_acc, value) + 3 * sizeof(int32_t), sizeof(int32_t)}};

// Reads one accuracy record (horizontal: tag "ASH", vertical: "ASV").
bool read_accuracy(arc_set &set, CDF *cfp, const char *file, int16_t rec, const char *tag,
                   const arc_sub *subs, qal_001 &id, qal_acc &acc, arc_rci **points,
                   const char *alloc_message) {
  arc_extract(set, file, rec, "001", 1, &id, k001, arc_count(k001));
  arc_extract(set, file, rec, tag, 1, &acc, subs, 4);
  int32_t count = 0;
  if (!arc_read_rci(set, cfp, file, rec, points, &count, alloc_message)) {
    iError("%s: accuracy record %d has no readable RCI field", file, rec);
    return false;
  }
  return true;
}

bool read_qal_file(arc_set &set, CDF *cfp, const char *file, const gen_rec1 &g, qal_file &q) {
  // A quality file describes at least one region of each kind.
  if (g.NSH < 1 || g.NSV < 1) {
    iError("%s: the data set lists %ld horizontal and %ld vertical accuracy records", file,
           static_cast<long>(g.NSH), static_cast<long>(g.NSV));
    return false;
  }
  q.r1 = static_cast<qal_r1 *>(iAlloc(sizeof(qal_r1)));
  if (!q.r1) {
    iError("ptr_qal_file->r1 == NULL");
    return false;
  }
  arc_extract(set, file, 1, "001", 1, &q.r1->tag_001, k001, arc_count(k001));
  arc_extract(set, file, 1, "QSR", 1, &q.r1->tag_qsr, kQsr, arc_count(kQsr));
  arc_extract(set, file, 1, "QUP", 1, &q.r1->tag_qup, kQup, arc_count(kQup));

  if (g.NSH > 0) {
    q.r2 = arc_alloc_chain<qal_r2>(g.NSH);
    if (!q.r2) {
      iError("ptr_qal_file->r2 == NULL");
      return false;
    }
  }
  for (int32_t i = 0; i < g.NSH; ++i) {
    qal_r2 &r = q.r2[i];
    if (!read_accuracy(set, cfp, file, static_cast<int16_t>(i + 2), "ASH", kAsh, r.tag_001,
                       r.tag_ash, &r.tag_rci, "Failed to allocate memory for qal_r2->tag_rci"))
      return false;
  }
  if (g.NSV > 0) {
    q.r3 = arc_alloc_chain<qal_r3>(g.NSV);
    if (!q.r3) {
      iError("ptr_qal_file->r3 == NULL");
      return false;
    }
  }
  for (int32_t i = 0; i < g.NSV; ++i) {
    qal_r3 &r = q.r3[i];
    if (!read_accuracy(set, cfp, file, static_cast<int16_t>(g.NSH + 2 + i), "ASV", kAsv,
                       r.tag_001, r.tag_asv, &r.tag_rci,
                       "Failed to allocate memory for qal_r3->tag_rci"))
      return false;
  }
  return true;
}

void free_qal_parts(qal_file &q) {
  iFree(q.r1);
  q.r1 = nullptr;
  for (qal_r2 *r = q.r2; r; r = r->next) arc_free_rci(&r->tag_rci);
  iFree(q.r2);
  q.r2 = nullptr;
  for (qal_r3 *r = q.r3; r; r = r->next) arc_free_rci(&r->tag_rci);
  iFree(q.r3);
  q.r3 = nullptr;
}

int16_t read_qal(arc_set &set, arc_product product) {
  if (set.thf_loaded != 1) {
    iProcessEvents();
    int16_t ok = product == ADRG ? adrg_read_thf(static_cast<adrg_set *>(&set))
                                 : adri_read_thf(static_cast<adri_set *>(&set));
    if (ok != 1) {
      if (set.thf_loaded != 1) iError("Error on read of THF");
      if (set.gen_records) set.gen_records->sou_read = 0;
      return 0;
    }
  }
  if (set.gen_loaded != 1) {
    iProcessEvents();
    int16_t ok = product == ADRG ? adrg_read_gen(static_cast<adrg_set *>(&set))
                                 : adri_read_gen(static_cast<adri_set *>(&set));
    if (ok != 1) {
      if (set.gen_loaded != 1) iError("Error on read of GEN");
      if (set.gen_records) set.gen_records->sou_read = 0;
      return 0;
    }
  }
  qal_free(&set.qal);  // a re-read replaces an earlier one
  set.qal_loaded = 0;

  const int32_t count = set.thf.r1.NOF;
  if (count > 0) {
    set.qal = arc_alloc_chain<qal_file>(count);
    if (!set.qal) {
      iError("Failed to allocate memory for qal_file.");
      return 0;
    }
  }

  arc_dirs dirs;
  bool ok = true;
  const thf_fdr *fdr = count > 0 ? set.thf.r1.tag_fdr : nullptr;
  const gen_file *g = set.gen_records;
  for (qal_file *q = set.qal; ok && q && fdr && g; q = q->next, fdr = fdr->next, g = g->next) {
    // An ADRI data set whose GEN file did not open gives no record counts:
    // its quality file is left out like a missing one.
    if (!g->gen_opened) continue;
    iSaveDir();
    dirs.push(fdr->NAM);
    char name[32];
    std::snprintf(name, sizeof name, product == ADRG ? "%s.qal" : "%s.QAL", fdr->NAM);
    if (!iSetFileSpecCwd(&q->qal_spec, name, "QAL")) {
      ok = false;
      iRestoreDir();
      break;
    }
    CDF *cfp = nullptr;
    if (isoOpen(&set.cdf_list, name, &cfp) != 0) {
      // A data set without its quality file is left out of the listing.
      if (product == ADRG) iError("Error on iso_open of QAL file.");
      iRestoreDir();
      continue;
    }
    ok = read_qal_file(set, cfp, name, g->gen_r1, *q);
    isoClose(&set.cdf_list, &cfp);
    iRestoreDir();
  }
  dirs.dispose();
  if (!ok) {
    qal_free(&set.qal);
    return 0;
  }
  set.qal_loaded = 1;
  return 1;
}

void list_accuracy(TEXT_LIST *list, const char *heading, int n, const qal_001 &id,
                   const char *const labels[4], const qal_acc &acc, const arc_rci *points,
                   bool blank_after_point) {
  arc_line(list, "%-15.15s%s %d", "Comment Header", heading, n);
  arc_line(list, "%-15.15s%s", "001->RTY", id.RTY);
  arc_line(list, "%-15.15s%s", "001->RID", id.RID);
  for (int i = 0; i < 4; ++i)
    arc_line(list, "%-15.15s%ld ", labels[i], static_cast<long>(acc.value[i]));
  for (const arc_rci *p = points; p; p = p->next) {
    // Horizontal points carry one blank after the value, vertical ones none.
    if (blank_after_point) {
      arc_line(list, "%-15.15s%s ", "RCI->LON", p->LON);
      arc_line(list, "%-15.15s%s ", "RCI->LAT", p->LAT);
    } else {
      arc_line(list, "%-15.15s%s", "RCI->LON", p->LON);
      arc_line(list, "%-15.15s%s", "RCI->LAT", p->LAT);
    }
  }
}

void list_quality_file(TEXT_LIST *list, const qal_file &q) {
  static const char *const kAshLabels[4] = {"ASH->AAH", "ASH->UNIaah", "ASH->APH", "ASH->UNIaph"};
  static const char *const kAsvLabels[4] = {"ASV->AAV", "ASV->UNIaav", "ASV->APV", "ASV->UNIapv"};
  const qal_r1 &r1 = *q.r1;
  arc_line(list, "%-15.15s%s", "Comment Header", "QUALITY_RECORD");
  arc_line(list, "%-15.15s%s", "001->RTY", r1.tag_001.RTY);
  arc_line(list, "%-15.15s%s", "001->RID", r1.tag_001.RID);
  arc_line(list, "%-15.15s%s", "QSR->QSS", r1.tag_qsr.QSS);
  arc_line(list, "%-15.15s%s", "QSR->QOD", r1.tag_qsr.QOD);
  arc_line(list, "%-15.15s%s", "QSR->DAT", r1.tag_qsr.DAT);
  arc_line(list, "%-15.15s%s", "QSR->QLE", r1.tag_qsr.QLE);
  arc_line(list, "%-15.15s%s", "QUP->EDN", r1.tag_qup.EDN);
  arc_line(list, "%-15.15s%s", "QUP->DAT", r1.tag_qup.DAT);
  arc_line(list, "%-15.15s%ld ", "QUP->REC", static_cast<long>(r1.tag_qup.REC));
  arc_line(list, "%-15.15s%ld ", "QUP->REV", static_cast<long>(r1.tag_qup.REV));
  arc_line(list, "%-15.15s%s", "QUP->SRC", r1.tag_qup.SRC);
  arc_line(list, "%-15.15s%s", "QUP->SPA", r1.tag_qup.SPA);
  int n = 1;
  for (const qal_r2 *r = q.r2; r; r = r->next, ++n)
    list_accuracy(list, "HORIZONTAL_ACCURACY_RECORD", n, r->tag_001, kAshLabels, r->tag_ash,
                  r->tag_rci, true);
  n = 1;
  for (const qal_r3 *r = q.r3; r; r = r->next, ++n)
    list_accuracy(list, "VERTICAL_ACCURACY_RECORD", n, r->tag_001, kAsvLabels, r->tag_asv,
                  r->tag_rci, false);
}

TEXT_LIST *list_qal(arc_set &set, arc_product product) {
  if (set.qal_loaded != 1 || !set.qal) {
    iError("QAL file data was not found!");
    return nullptr;
  }
  TEXT_LIST *list = text_list_new();
  if (!list) return nullptr;
  if (product == ADRG) {
    // The ADRG listing shows the first data set's quality file only.
    arc_line(list, "%-15.15s%s", "Comment Header", "QUALITY FILE -- .QAL");
    if (set.qal->r1) list_quality_file(list, *set.qal);
  } else {
    int n = 1;
    for (const qal_file *q = set.qal; q; q = q->next, ++n) {
      if (!q->r1) continue;
      arc_line(list, "%-15.15s%s%d%s", "Comment Header", "QUALITY FILE #", n, " -- .QAL");
      list_quality_file(list, *q);
    }
  }
  arc_line(list, "%-15.15s%s", "Comment Header", "END OF QUALITY FILE DATA");
  arc_line(list, " ");
  return list;
}

}  // namespace

int16_t adrg_read_qal(adrg_set *set) { return read_qal(*set, ADRG); }

int16_t adri_read_qal(adri_set *set) { return read_qal(*set, ADRI); }

int16_t qal_free(qal_file **head) {
  for (qal_file *q = *head; q; q = q->next) free_qal_parts(*q);
  iFree(*head);
  *head = nullptr;
  return 1;
}

TEXT_LIST *adrg_list_qal(adrg_set *set) { return list_qal(*set, ADRG); }

TEXT_LIST *adri_list_qal(adri_set *set) { return list_qal(*set, ADRI); }
