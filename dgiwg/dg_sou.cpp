// DGIWG source files (SOU), NOS per data set.
//
// Records read (ISO 8211 field: subfields), in file order:
//   "SOU"      001: RTY RID
//              SGF: NST NLI NIN
//              SOR: PRT URF EDN NAM DAT1 DAT2 COU SCA GRD SQU UNIsqu PCI
//                   UNIpci WPC NST ELL ELC DVR VDCdvr SDA VDCsda DAG DCD HKE
//                   UNIhke LON LAT; the dates are labelled "DAT" (both: ASRP
//                   and SRG), "CDV" and "CDV27" (type 2) or "DAT1" and "DAT2"
//              RCI: outline points of 21 characters, longitude in the first
//                   10, latitude in the last 10 (not SRG)
//              PRR: PRN PCO PAA PAB PAC PAE XOR YOR
//              QSR: QSS QOD DAT (type 2: CDV10) QLE
//              INS: INT SCA NAM NTL TTL .. NSR TSR, the k-th for inset k
//              CPY: CPZ
//   "LEG" i    001: RTY RID   LGI: NAM STR   SPR   TIM when TIF is "Y"
//   then       001: RTY RID   NCD, SDC, MPC (ASRP), the metric support
//              record (not SRG)
//   then       001: RTY RID   SUP: TRY TRI TXT per text, the supplemental
//              text record, when the file holds one (not SRG)
// Outlines, LON, LAT and PAA .. PAE are seconds of arc for ASRP. The source
// record with SGF, SOR and (not SRG) RCI, the legend records with their SPR
// fields and the metric support record are required; NLI and NIN may not
// exceed the legend records and INS fields the file holds. The SGF, INS,
// LGI and CPY tables and the metric support coefficients are the ones the
// ARC source files share (core/iso8211_sou.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dgiwg/dg_util.h"

namespace dgiwg {

namespace {

const iso_sub kId[] = {ISO_TXT(sou_r1, RTY, "RTY"), ISO_INT(sou_r1, RID, "RID")};
const iso_sub kLegId[] = {ISO_TXT(sou_r2, RTY, "RTY"), ISO_INT(sou_r2, RID, "RID")};
const iso_sub kMsdId[] = {ISO_TXT(sou_r3, RTY, "RTY"), ISO_INT(sou_r3, RID, "RID")};
const iso_sub kSupId[] = {ISO_TXT(sou_r4, RTY, "RTY"), ISO_INT(sou_r4, RID, "RID")};
const iso_sub kSup[] = {ISO_TXT(sup_text, TRY, "TRY"), ISO_TXT(sup_text, TRI, "TRI"),
                        ISO_TXT(sup_text, TXT, "TXT")};

// The supplemental text record `rec`: one text per SUP field.
bool read_supplement(const dg_iso_file& file, int16_t rec, sou_r4* r4) {
  dg_extract(file, rec, "001", 1, r4, kSupId, iso_count(kSupId));
  const int32_t count = dg_count_fields(file, rec, "SUP");
  if (count <= 0) return true;
  r4->texts = iso_alloc_records<sup_text>(count);
  if (!r4->texts) {
    iError("ptr_sou_file->r4 == NULL");
    return false;
  }
  r4->text_count = count;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) r4->texts[i].prev = &r4->texts[i - 1];
    dg_extract(file, rec, "SUP", static_cast<int16_t>(i + 1), &r4->texts[i], kSup, iso_count(kSup));
  }
  return true;
}

// Reads the legend records of a source.
bool read_legends(const dg_iso_file& file, const std::vector<dg_record>& records, sou_file* sou) {
  const sou_r1& r1 = *sou->r1;
  if (r1.NLI <= 0) return true;
  sou->r2 = iso_alloc_records<sou_r2>(r1.NLI);
  if (!sou->r2) {
    iError("ptr_sou_file->r2 == NULL");
    return false;
  }
  for (int32_t i = 0; i < r1.NLI; ++i) {
    sou_r2& leg = sou->r2[i];
    const int16_t rec = dg_find_record(records, "LEG", i + 1);
    dg_extract(file, rec, "001", 1, &leg, kLegId, iso_count(kLegId));
    dg_extract(file, rec, "LGI", 1, &leg, iso_sou_lgi<sou_r2>, iso_count(iso_sou_lgi<sou_r2>));
    if (!dg_read_spr(file, rec, &leg.spr) ||
        iSetFileSpecCwd(&leg.leg_spec, leg.spr.BAD, "L??") != 1)
      return false;
    if (iso_spr_has_tim(leg.spr)) {
      leg.tag_tim = dg_read_tim(file, rec, leg.spr, "sou_r2");
      if (!leg.tag_tim) return false;
    }
  }
  return true;
}

// Reads the source record `rec` of the open file: its identifier and the
// SGF and SOR fields (with the date labels of product `type`), NLI and NIN
// checked against their limits and against the LEG records and INS fields
// the file holds. False after a message.
bool read_source_record(const dg_iso_file& file, const std::vector<dg_record>& records, int16_t rec,
                        int32_t type, sou_r1& r1) {
  const char* name = file.name();
  dg_extract(file, rec, "001", 1, &r1, kId, iso_count(kId));
  const iso_sub* sor = type == DG_ASRP_CDV                   ? kDgSorCdv
                       : (type == DG_ASRP || type == DG_SRG) ? kDgSorDat
                                                             : kDgSorDat12;
  if (!dg_extract_required(file, rec, "SGF", 1, &r1, iso_sou_sgf<sou_r1>,
                           iso_count(iso_sou_sgf<sou_r1>)) ||
      !dg_extract_required(file, rec, "SOR", 1, &r1, sor, iso_count(kDgSorDat)))
    return false;
  if (!iso_count_ok(name, "SGF->NLI", r1.NLI, DG_MAX_LEGENDS) ||
      !iso_count_ok(name, "SGF->NIN", r1.NIN, DG_MAX_INSETS))
    return false;
  const int32_t legends = dg_count_records(records, "LEG");
  const int32_t insets = dg_count_fields(file, rec, "INS");
  if (r1.NLI > legends || r1.NIN > insets) {
    iError("%s holds NLI %ld and NIN %ld but %ld LEG records and %ld INS fields", name,
           static_cast<long>(r1.NLI), static_cast<long>(r1.NIN), static_cast<long>(legends),
           static_cast<long>(insets));
    return false;
  }
  return true;
}

// Reads the outline (RCI field) of source record `rec` into the source's
// points and the record's chain, in degrees when `seconds`. False after a
// message.
bool read_outline(const dg_iso_file& file, int16_t rec, bool seconds, sou_file* sou) {
  constexpr int32_t kGroup = 21;  // 10 characters of longitude, 1, 10 of latitude
  std::vector<dg_point> points;
  bool failed = false;
  if (!dg_read_outline(file, rec, kGroup, seconds, &points)) return false;
  sou->r1->tag_rci =
      dg_outline_chain(points, "Failed to allocate memory for sou_r1->tag_rci", &failed);
  if (failed) return false;
  if (!points.empty()) {
    sou->rci = static_cast<dg_point*>(iAllocArray(points.size(), sizeof(dg_point)));
    if (!sou->rci) {
      iError("Failed to allocate memory for rci");
      return false;
    }
    std::memcpy(sou->rci, points.data(), points.size() * sizeof(dg_point));
    sou->n_rci = static_cast<int16_t>(points.size());
  }
  return true;
}

// Reads the metric support record that follows source record `rec` and its
// legends (not for SRG; USRP without coefficients) and the supplemental
// text record that may follow it. False after a message.
bool read_metric_support(const dg_iso_file& file, const std::vector<dg_record>& records,
                         int16_t rec, int32_t type, sou_file* sou) {
  const size_t at = static_cast<size_t>(rec) + static_cast<size_t>(sou->r1->NLI);
  if (at >= records.size()) {
    iError("%s holds no metric support record", file.name());
    return false;
  }
  const int16_t msd = records[at].number;
  sou->r3 = static_cast<sou_r3*>(iAlloc(sizeof(sou_r3)));
  sou->r4 = static_cast<sou_r4*>(iAlloc(sizeof(sou_r4)));
  if (!sou->r3 || !sou->r4) {
    iError(!sou->r3 ? "ptr_sou_file->r3 == NULL" : "ptr_sou_file->r4 == NULL");
    return false;
  }
  dg_extract(file, msd, "001", 1, sou->r3, kMsdId, iso_count(kMsdId));
  if (type != DG_USRP)
    iso_sou_read_coefficients(file.list(), file.name(), msd, sou->r3->coefficients);
  if (at + 1 < records.size() && !read_supplement(file, records[at + 1].number, sou->r4))
    return false;
  return true;
}

// Reads the open source file of number `sou->number`; false after a message.
bool read_file(const dg_iso_file& file, int32_t type, sou_file* sou) {
  std::vector<dg_record> records;
  if (!dg_index_records(file, &records)) return false;
  const int16_t rec = dg_find_record(records, "SOU", 1);
  if (rec == 0) {
    iError("%s holds no SOU record", file.name());
    return false;
  }
  sou->r1 = static_cast<sou_r1*>(iAlloc(sizeof(sou_r1)));
  if (!sou->r1) {
    iError("ptr_sou_file->r1 == NULL");
    return false;
  }
  sou_r1& r1 = *sou->r1;
  if (!read_source_record(file, records, rec, type, r1)) return false;
  const bool seconds = dg_arc_seconds(type);
  if (seconds) {
    r1.LON /= DG_SECONDS;
    r1.LAT /= DG_SECONDS;
  }
  if (type != DG_SRG && !read_outline(file, rec, seconds, sou)) return false;
  dg_extract(file, rec, "PRR", 1, &r1, kDgPrr, iso_count(kDgPrr));
  if (seconds) {
    r1.PAA /= DG_SECONDS;
    r1.PAB /= DG_SECONDS;
    r1.PAC /= DG_SECONDS;
    r1.PAE /= DG_SECONDS;
  }
  dg_extract(file, rec, "QSR", 1, &r1, type == DG_ASRP_CDV ? kDgQsrCdv<sou_r1> : kDgQsrDat<sou_r1>,
             iso_count(kDgQsrDat<sou_r1>));
  if (!iso_sou_read_insets(file.list(), file.name(), rec, r1.NIN, &r1.tag_ins)) return false;
  dg_extract(file, rec, "CPY", 1, &r1, iso_sou_cpy<sou_r1>, iso_count(iso_sou_cpy<sou_r1>));
  if (!read_legends(file, records, sou)) return false;
  if (type == DG_SRG) return true;
  return read_metric_support(file, records, rec, type, sou);
}

void free_source(sou_file* sou) {
  iFree(sou->rci);
  sou->rci = nullptr;
  if (sou->r1) {
    iFree(sou->r1->tag_rci);
    iFree(sou->r1->tag_ins);
    iFree(sou->r1);
    sou->r1 = nullptr;
  }
  for (sou_r2* leg = sou->r2; leg; leg = leg->next) iso_free_tim(&leg->tag_tim);
  iFree(sou->r2);
  sou->r2 = nullptr;
  iFree(sou->r3);
  sou->r3 = nullptr;
  if (sou->r4) iFree(sou->r4->texts);
  iFree(sou->r4);
  sou->r4 = nullptr;
}

// Reads the source files of one data set that the disc holds, of the NOS
// its GEN file counts: a source file that is missing is left out of the
// list, with one note per data set (the sources describe the charts and
// their legends; the import does without them).
bool read_data_set(dgiwg_header_set* set, const dg_fdr* fdr, gen_file* gen) {
  const int32_t type = set->thf.product_type;
  if (fdr->absent || gen->NOS <= 0) return true;
  std::vector<int16_t> present;
  std::string missing;
  long missing_count = 0;
  for (int32_t k = 1; k <= gen->NOS; ++k) {
    char file_name[SZ_DG_NAMES + 8];
    dg_source_name(type, fdr, k, file_name, sizeof file_name);
    if (dg_data_set_has_file(set, fdr, file_name)) {
      present.push_back(static_cast<int16_t>(k));
    } else if (missing_count++ == 0) {
      missing = file_name;
    }
  }
  if (missing_count == 1)
    iNote("Data set %s has no source file %s: it is read without it", fdr->NAM, missing.c_str());
  else if (missing_count > 1)
    iNote("Data set %s has no source file %s nor %ld further ones: it is read without them",
          fdr->NAM, missing.c_str(), missing_count - 1);
  if (present.empty()) return true;
  gen->sou = iso_alloc_records<sou_file>(static_cast<int32_t>(present.size()));
  if (!gen->sou) {
    iError("sou_file == NULL");
    return false;
  }
  for (size_t i = 0; i < present.size(); ++i) {
    sou_file* sou = &gen->sou[i];
    sou->number = present[i];
    char file_name[SZ_DG_NAMES + 8];
    dg_source_name(type, fdr, sou->number, file_name, sizeof file_name);
    if (!dg_read_data_set_file(set, fdr, file_name, "SOU", &sou->sou_spec,
                               "Error opening source file",
                               [&](const dg_iso_file& file) { return read_file(file, type, sou); }))
      return false;
  }
  return true;
}

}  // namespace

int16_t dgiwg_read_sou(dgiwg_header_set* set) {
  auto fail = [set]() -> int16_t {
    for (gen_file* g = set->gen; g; g = g->next) dgiwg_release_sou(&g->sou);
    if (set->gen) set->gen->sou_read = 0;
    return 0;
  };
  if (!dg_read_prerequisites(set, true)) return fail();
  for (gen_file* g = set->gen; g; g = g->next) dgiwg_release_sou(&g->sou);
  if (set->gen) set->gen->sou_read = 0;
  const dg_fdr* fdr = set->thf.r1.tag_fdr;
  for (gen_file* gen = set->gen; gen && fdr; gen = gen->next, fdr = fdr->next)
    if (!read_data_set(set, fdr, gen)) return fail();
  if (set->gen) set->gen->sou_read = 1;
  return 1;
}

int16_t dgiwg_release_sou(sou_file** sou) {
  for (sou_file* s = *sou; s; s = s->next) free_source(s);
  iFree(*sou);
  *sou = nullptr;
  return 1;
}

}  // namespace dgiwg
