// Source files of ADRG data sets ("PPPPPPNN.sou", NN = 01 .. NOS, in the
// data set's subdirectory): reader, release and listing.
//
// Records read (ISO 8211 field: subfields):
//   record 1          001: RTY RID     SGF: NST NLI NIN
//                     SOR: PRT URF EDN NAM DAT COU SCA GRD SQU UNIsqu PCI
//                          UNIpci WPC NST ELL ELC DVR VDCdvr SDA VDCsda DAG
//                          DCD SRN RAT UNIrat RTW UNIrtw GMA UNIgma GCA
//                          UNIgca HKE UNIhke LON LAT (UNIgma also as UNIGMA)
//                     RCI: raw, 21-character points (11 lon + 10 lat)
//                     PRR: PRN PCO PAA PAB PAC PAE XOO YOO
//                     QSR: QSS QOD DAT QLE
//                     INS, occurrence i for inset i (1..NIN): INT SCA NAM
//                          NTL TTL NVL TVL NTR TTR NVR TVR NRL TRL NSL TSL
//                          NRR TRR NSR TSR
//                     CPY: CPZ
//   record 1 + l      001: RTY RID     LGI: NAM STR    SPR    TIM when TIF "Y"
//   (l = 1..NLI)
//   record NLI + 2    001: RTY RID     NCD: 8 reals    SDC: 14    MPC: 20
// The SGF, INS, LGI and CPY tables and the metric support coefficients are
// the ones the DGIWG source files share (core/iso8211_sou.h).
#include <cstdio>
#include <cstring>

#include "adrg/arc.h"
#include "adrg/arc_util.h"

namespace {

const iso_sub kId[] = {ISO_TXT(sou_r1, RTY, "RTY"), ISO_TXT(sou_r1, RID, "RID")};
const iso_sub kSor[] = {
    ISO_TXT(sou_r1, PRT, "PRT"), ISO_TXT(sou_r1, URF, "URF"), ISO_TXT(sou_r1, EDN, "EDN"),
    ISO_TXT(sou_r1, NAM, "NAM"), ISO_TXT(sou_r1, DAT, "DAT"), ISO_TXT(sou_r1, COU, "COU"),
    ISO_INT(sou_r1, SCA, "SCA"), ISO_TXT(sou_r1, GRD, "GRD"), ISO_INT(sou_r1, SQU, "SQU"),
    ISO_INT(sou_r1, UNIsqu, "UNIsqu"), ISO_INT(sou_r1, PCI, "PCI"),
    ISO_INT(sou_r1, UNIpci, "UNIpci"), ISO_INT(sou_r1, WPC, "WPC"), ISO_INT(sou_r1, NST2, "NST"),
    ISO_TXT(sou_r1, ELL, "ELL"), ISO_TXT(sou_r1, ELC, "ELC"), ISO_TXT(sou_r1, DVR, "DVR"),
    ISO_TXT(sou_r1, VDCdvr, "VDCdvr"), ISO_TXT(sou_r1, SDA, "SDA"),
    ISO_TXT(sou_r1, VDCsda, "VDCsda"), ISO_TXT(sou_r1, DAG, "DAG"), ISO_TXT(sou_r1, DCD, "DCD"),
    ISO_TXT(sou_r1, SRN, "SRN"), ISO_DBL(sou_r1, RAT, "RAT"), ISO_INT(sou_r1, UNIrat, "UNIrat"),
    ISO_DBL(sou_r1, RTW, "RTW"), ISO_INT(sou_r1, UNIrtw, "UNIrtw"), ISO_DBL(sou_r1, GMA, "GMA"),
    ISO_INT(sou_r1, UNIgma, "UNIgma"), ISO_DBL(sou_r1, GCA, "GCA"),
    ISO_INT(sou_r1, UNIgca, "UNIgca"), ISO_INT(sou_r1, HKE, "HKE"),
    ISO_INT(sou_r1, UNIhke, "UNIhke"), ISO_TXT(sou_r1, LON, "LON"), ISO_TXT(sou_r1, LAT, "LAT"),
    // Some producers spell the unit of GMA in capitals; either spelling
    // fills it (a file holds one of them).
    ISO_INT(sou_r1, UNIgma, "UNIGMA")};
const iso_sub kPrr[] = {ISO_TXT(sou_r1, PRN, "PRN"), ISO_TXT(sou_r1, PCO, "PCO"),
                        ISO_TXT(sou_r1, PAA, "PAA"), ISO_TXT(sou_r1, PAB, "PAB"),
                        ISO_TXT(sou_r1, PAC, "PAC"), ISO_TXT(sou_r1, PAE, "PAE"),
                        ISO_TXT(sou_r1, XOO, "XOO"), ISO_TXT(sou_r1, YOO, "YOO")};
const iso_sub kQsr[] = {ISO_TXT(sou_r1, QSS, "QSS"), ISO_TXT(sou_r1, QOD, "QOD"),
                        ISO_TXT(sou_r1, QSR_DAT, "DAT"), ISO_TXT(sou_r1, QLE, "QLE")};
const iso_sub kLegId[] = {ISO_TXT(sou_r2, RTY, "RTY"), ISO_TXT(sou_r2, RID, "RID")};
const iso_sub kMsdId[] = {ISO_TXT(sou_r3, RTY, "RTY"), ISO_TXT(sou_r3, RID, "RID")};

// Reads the records of the open source file `file` into `s`; answers false
// (message shown where one is due) on a refused value or a missing RCI.
bool read_sou_records(arc_set& set, CDF* cfp, const char* file, sou_file& s) {
  sou_r1& r1 = s.r1;
  iso_extract(&set.cdf_list, file, 1, "001", 1, &r1, kId, iso_count(kId));
  if (!iso_required(iso_extract(&set.cdf_list, file, 1, "SGF", 1, &r1, iso_sou_sgf<sou_r1>,
                                iso_count(iso_sou_sgf<sou_r1>)),
                    file, 1, "SGF"))
    return false;
  if (!iso_count_ok(file, "SGF->NLI", r1.NLI, ARC_MAX_LEGENDS) ||
      !iso_count_ok(file, "SGF->NIN", r1.NIN, ARC_MAX_INSETS))
    return false;
  iso_extract(&set.cdf_list, file, 1, "SOR", 1, &r1, kSor, iso_count(kSor));

  // The chart polygon from the raw RCI field of record 1.
  int32_t points = 0;
  if (!arc_read_rci(set, cfp, file, 1, &r1.tag_rci, &points,
                    "Failed to allocate memory for sou_r1->tag_rci"))
    return false;
  s.vertex_count = points;
  if (points > 0) {
    s.vertices = static_cast<arc_vertex*>(iAlloc(sizeof(arc_vertex) * static_cast<size_t>(points)));
    if (!s.vertices) {
      iError("Failed to allocate memory for rci");
      return false;
    }
    int v = 0;
    for (const arc_rci* p = r1.tag_rci; p; p = p->next, ++v) {
      s.vertices[v].lon = arc_dms(p->LON);
      s.vertices[v].lat = arc_dms(p->LAT);
    }
  }

  iso_extract(&set.cdf_list, file, 1, "PRR", 1, &r1, kPrr, iso_count(kPrr));
  iso_extract(&set.cdf_list, file, 1, "QSR", 1, &r1, kQsr, iso_count(kQsr));
  if (!iso_sou_read_insets(&set.cdf_list, file, 1, r1.NIN, &r1.tag_ins)) return false;
  iso_extract(&set.cdf_list, file, 1, "CPY", 1, &r1, iso_sou_cpy<sou_r1>,
              iso_count(iso_sou_cpy<sou_r1>));

  if (r1.NLI > 0) {
    s.r2 = iso_alloc_records<sou_r2>(r1.NLI);
    if (!s.r2) {
      iError("ptr_sou_file->r2 == NULL");
      return false;
    }
  }
  for (int32_t l = 0; l < r1.NLI; ++l) {
    sou_r2& leg = s.r2[l];
    auto rec = static_cast<int16_t>(l + 2);
    iso_extract(&set.cdf_list, file, rec, "001", 1, &leg, kLegId, iso_count(kLegId));
    iso_extract(&set.cdf_list, file, rec, "LGI", 1, &leg, iso_sou_lgi<sou_r2>,
                iso_count(iso_sou_lgi<sou_r2>));
    if (!iso_required(arc_extract_spr(set, file, rec, &leg.spr), file, rec, "SPR") ||
        !arc_spr_ok(file, leg.spr))
      return false;
    if (!iSetFileSpecCwd(&leg.spec, leg.spr.BAD, "L??")) return false;
    if (iso_spr_has_tim(leg.spr)) {
      leg.tag_tim = iso_read_tim(&set.cdf_list, cfp, file, leg.spr.NFL, leg.spr.NFC, "sou_r2");
      if (!leg.tag_tim) return false;
    }
  }

  auto msd = static_cast<int16_t>(r1.NLI + 2);
  iso_extract(&set.cdf_list, file, msd, "001", 1, &s.r3, kMsdId, iso_count(kMsdId));
  iso_sou_read_coefficients(&set.cdf_list, file, msd, s.r3.params);
  return true;
}

enum class sou_read_result { read, missing, failed };

// Reads source file `number` of the data set with the six-character
// `prefix`; the current directory is the data set's.  A file that is not on
// the disc is no error (a data set may come without its source files, as
// other producers write them): it is noted once and answers `missing`, the
// record left for the caller to drop.  `failed` after a message.  The
// current directory is unchanged on return.
sou_read_result read_sou_file(arc_set& set, arc_dirs& dirs, const char* prefix, int number,
                              sou_file& s) {
  s.number = static_cast<int16_t>(number);
  DIRECTORY here;
  std::memset(&here, 0, sizeof here);
  iGetDir(&here);
  char stem[24], file[32];
  std::snprintf(stem, sizeof stem, "%s%02d", prefix, number);
  std::snprintf(file, sizeof file, "%s.sou", stem);
  dirs.push(stem);
  CDF* cfp = nullptr;
  sou_read_result result = sou_read_result::failed;
  char on_disc[SZ_DIRECTORY];
  if (iSetFileSpecCwd(&s.spec, file, "SOU") == 0) {
    // reported
  } else if (!path_resolve(file, on_disc, sizeof on_disc)) {
    iNote("No source file %s: data set %s01 has no source information", file, prefix);
    result = sou_read_result::missing;
  } else if (isoOpen(&set.cdf_list, file, &cfp) != 0) {
    iError("Error opening source file");
  } else {
    if (read_sou_records(set, cfp, file, s)) result = sou_read_result::read;
    isoClose(&set.cdf_list, &cfp);
  }
  iSetDir(&here);
  return result;
}

void free_sou_parts(sou_file& s) {
  iFree(s.vertices);
  s.vertices = nullptr;
  arc_free_rci(&s.r1.tag_rci);
  iFree(s.r1.tag_ins);
  s.r1.tag_ins = nullptr;
  if (s.r2) {
    for (sou_r2* l = s.r2; l; l = l->next) iso_free_tim(&l->tag_tim);
    iFree(s.r2);
    s.r2 = nullptr;
  }
}

}  // namespace

int16_t adrg_read_sou(adrg_set* set) {
  if (set->thf_loaded != 1) {
    iProcessEvents();
    if (adrg_read_thf(set) != 1) {
      if (set->thf_loaded != 1 && !set->refused) iError("Error on read of THF");
      if (set->gen_records) set->gen_records->sou_read = 0;
      return 0;
    }
  }
  if (set->gen_loaded != 1) {
    iProcessEvents();
    if (adrg_read_gen(set) != 1) {
      if (set->gen_loaded != 1) iError("Error on read of GEN");
      if (set->gen_records) set->gen_records->sou_read = 0;
      return 0;
    }
  }
  if (set->gen_records) set->gen_records->sou_read = 0;

  arc_dirs dirs;
  bool ok = true;
  const thf_fdr* fdr = set->thf.r1.NOF > 0 ? set->thf.r1.tag_fdr : nullptr;
  for (gen_file* g = set->gen_records; ok && g && fdr; g = g->next, fdr = fdr->next) {
    sou_free(&g->sou_list);  // a re-read replaces an earlier one
    const int32_t count = g->gen_r1.NOS;
    if (count > 0) {
      g->sou_list = iso_alloc_records<sou_file>(count);
      if (!g->sou_list) {
        iError("sou_file == NULL");
        ok = false;
        break;
      }
    }
    char prefix[8] = {0}, data_set[16];
    std::memcpy(prefix, fdr->NAM, 6);
    std::snprintf(data_set, sizeof data_set, "%s01", prefix);
    iSaveDir();
    dirs.push(data_set);
    // The records of the files read move to the front of the block; those of
    // missing files are dropped (a data set without any keeps no list).
    int32_t kept = 0;
    for (int32_t k = 0; ok && k < count; ++k) {
      sou_file& s = g->sou_list[kept];
      const sou_read_result r = read_sou_file(*set, dirs, prefix, static_cast<int>(k + 1), s);
      if (r == sou_read_result::failed) ok = false;
      if (r != sou_read_result::read) continue;
      ++kept;
    }
    if (ok && kept < count) {
      for (int32_t k = kept; k < count; ++k) {
        free_sou_parts(g->sou_list[k]);
        g->sou_list[k] = sou_file{};
      }
      if (kept == 0)
        sou_free(&g->sou_list);
      else
        g->sou_list[kept - 1].next = nullptr;
    }
    iRestoreDir();
  }
  dirs.dispose();
  if (!ok) return 0;
  if (set->gen_records) set->gen_records->sou_read = 1;
  return 1;
}

int16_t sou_free(sou_file** list) {
  if (!*list) return 1;
  for (sou_file* s = *list; s; s = s->next) free_sou_parts(*s);
  iFree(*list);
  *list = nullptr;
  return 1;
}

TEXT_LIST* adrg_list_sou(sou_file* first) {
  if (!first) {
    iError("SOU data was not found!");
    return nullptr;
  }
  TEXT_LIST* list = text_list_new();
  if (!list) return nullptr;
  int n = 1;
  for (const sou_file* s = first; s; s = s->next, ++n) {
    const sou_r1& r = s->r1;
    text_list_addf(list, "%-15.15s%s%d%s", "Comment Header", "SOURCE INFORMATION FILE NUMBER ", n,
                   " -- .SOU");
    text_list_addf(list, "%-15.15s%s", "Comment Header", "SOURCE_RECORD");
    text_list_addf(list, "%-15.15s%s", "001->RTY", r.RTY);
    text_list_addf(list, "%-15.15s%s", "001->RID", r.RID);
    text_list_addf(list, "%-15.15s%ld ", "SGF->NST", static_cast<long>(r.NST));
    text_list_addf(list, "%-15.15s%ld", "SGF->NLI", static_cast<long>(r.NLI));
    text_list_addf(list, "%-15.15s%ld ", "SGF->NIN", static_cast<long>(r.NIN));
    text_list_addf(list, "%-15.15s%s", "SOR->PRT", r.PRT);
    text_list_addf(list, "%-15.15s%s", "SOR->URF", r.URF);
    text_list_addf(list, "%-15.15s%s", "SOR->EDN", r.EDN);
    text_list_addf(list, "%-15.15s%s", "SOR->NAM", r.NAM);
    text_list_addf(list, "%-15.15s%s", "SOR->DAT", r.DAT);
    text_list_addf(list, "%-15.15s%s", "SOR->COU", r.COU);
    text_list_addf(list, "%-15.15s%ld ", "SOR->SCA", static_cast<long>(r.SCA));
    text_list_addf(list, "%-15.15s%s", "SOR->GRD", r.GRD);
    text_list_addf(list, "%-15.15s%ld ", "SOR->SQU", static_cast<long>(r.SQU));
    text_list_addf(list, "%-15.15s%ld ", "SOR->UNIsqu", static_cast<long>(r.UNIsqu));
    text_list_addf(list, "%-15.15s%ld ", "SOR->PCI", static_cast<long>(r.PCI));
    text_list_addf(list, "%-15.15s%ld ", "SOR->UNIpci", static_cast<long>(r.UNIpci));
    text_list_addf(list, "%-15.15s%ld ", "SOR->WPC", static_cast<long>(r.WPC));
    text_list_addf(list, "%-15.15s%ld ", "SOR->NST", static_cast<long>(r.NST2));
    text_list_addf(list, "%-15.15s%s", "SOR->ELL", r.ELL);
    text_list_addf(list, "%-15.15s%s", "SOR->ELC", r.ELC);
    text_list_addf(list, "%-15.15s%s", "SOR->DVR", r.DVR);
    text_list_addf(list, "%-15.15s%s", "SOR->VDCdvr", r.VDCdvr);
    text_list_addf(list, "%-15.15s%s", "SOR->SDA", r.SDA);
    text_list_addf(list, "%-15.15s%s", "SOR->VDCsda", r.VDCsda);
    text_list_addf(list, "%-15.15s%s", "SOR->DAG", r.DAG);
    text_list_addf(list, "%-15.15s%s", "SOR->DCD", r.DCD);
    text_list_addf(list, "%-15.15s%s ", "SOR->SRN", r.SRN);
    text_list_addf(list, "%-15.15s%lf", "SOR->RAT", r.RAT);
    text_list_addf(list, "%-15.15s%ld ", "SOR->UNIrat", static_cast<long>(r.UNIrat));
    text_list_addf(list, "%-15.15s%lf", "SOR->RTW", r.RTW);
    text_list_addf(list, "%-15.15s%ld ", "SOR->UNIrtw", static_cast<long>(r.UNIrtw));
    text_list_addf(list, "%-15.15s%lf", "SOR->GMA", r.GMA);
    text_list_addf(list, "%-15.15s%ld ", "SOR->UNIgma", static_cast<long>(r.UNIgma));
    text_list_addf(list, "%-15.15s%lf", "SOR->GCA", r.GCA);
    text_list_addf(list, "%-15.15s%ld ", "SOR->UNIgca", static_cast<long>(r.UNIgca));
    text_list_addf(list, "%-15.15s%ld ", "SOR->HKE", static_cast<long>(r.HKE));
    text_list_addf(list, "%-15.15s%ld ", "SOR->UNIhke", static_cast<long>(r.UNIhke));
    text_list_addf(list, "%-15.15s%s", "SOR->LON", r.LON);
    text_list_addf(list, "%-15.15s%s", "SOR->LAT", r.LAT);
    for (const arc_rci* p = r.tag_rci; p; p = p->next) {
      text_list_addf(list, "%-15.15s%s", "RCI->LON", p->LON);
      text_list_addf(list, "%-15.15s%s", "RCI->LAT", p->LAT);
    }
    text_list_addf(list, "%-15.15s%s", "PRR->PRN", r.PRN);
    text_list_addf(list, "%-15.15s%s", "PRR->PCO", r.PCO);
    text_list_addf(list, "%-15.15s%s", "PRR->PAA", r.PAA);
    text_list_addf(list, "%-15.15s%s", "PRR->PAB", r.PAB);
    text_list_addf(list, "%-15.15s%s", "PRR->PAC", r.PAC);
    text_list_addf(list, "%-15.15s%s", "PRR->PAE", r.PAE);
    text_list_addf(list, "%-15.15s%s", "PRR->XOO", r.XOO);
    text_list_addf(list, "%-15.15s%s", "PRR->YOO", r.YOO);
    text_list_addf(list, "%-15.15s%s", "QSR->QSS", r.QSS);
    text_list_addf(list, "%-15.15s%s", "QSR->QOD", r.QOD);
    text_list_addf(list, "%-15.15s%s", "QSR->DAT", r.QSR_DAT);
    text_list_addf(list, "%-15.15s%s", "QSR->QLE", r.QLE);
    text_list_addf(list, "%-15.15s%s", "CPY->CPZ", r.CPZ);
    for (const sou_r2* l = s->r2; l; l = l->next) {
      text_list_addf(list, "%-15.15s%s", "Comment Header", "LEGEND_RECORD");
      text_list_addf(list, "%-15.15s%s", "001->RTY", l->RTY);
      text_list_addf(list, "%-15.15s%s", "001->RID", l->RID);
      text_list_addf(list, "%-15.15s%s", "LGI->NAM", l->NAM);
      text_list_addf(list, "%-15.15s%ld ", "LGI->STR", static_cast<long>(l->STR));
      iso_list_spr(list, l->spr);
    }
    text_list_addf(list, "%-15.15s%s", "Comment Header", "METRIC_SUPPORT_DATA_RECORD");
    text_list_addf(list, "%-15.15s%s", "001->RTY", s->r3.RTY);
    text_list_addf(list, "%-15.15s%s", "001->RID", s->r3.RID);
    iso_sou_list_coefficients(list, s->r3.params);
    text_list_addf(list, "%-15.15s%s%d%s", "Comment Header",
                   "END OF SOURCE INFORMATION FILE NUMBER ", n, " -- .SOU");
  }
  return list;
}
