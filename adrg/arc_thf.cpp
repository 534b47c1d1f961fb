// Transmittal header files of ADRG ("transh01.thf") and ADRI
// ("TRANSH01.THF"): reader, release and listing.
//
// Records read (ISO 8211 field, occurrence: subfields):
//   record 1  001: RTY RID            VDR: VOO NOF URF EDN DAT
//             FDR, 1..NOF: NAM STR PRT SWO SWA NEO NEA   (one per data set)
//   record 2  001: RTY RID            QSR: QSS QOD DAT QLE   QUV: SRC DAT SPA
//   record 3  001: RTY RID            CPS, 1..18 (those present): PNM PIR PIG PIB
//             CPT: STR SCR            SPR: NUL .. PVB BAD TIF
//   record 4  001: RTY RID
// NOF and the FDR occurrences are required: a file without them names no
// data sets and is refused.
#include <cstring>

#include "adrg/arc.h"
#include "adrg/arc_util.h"
#include "core/text.h"

namespace {

const iso_sub kId1[] = {ISO_TXT(thf_r1, RTY, "RTY"), ISO_TXT(thf_r1, RID, "RID")};
const iso_sub kVdr[] = {ISO_TXT(thf_r1, VOO, "VOO"), ISO_INT(thf_r1, NOF, "NOF"),
                        ISO_TXT(thf_r1, URF, "URF"), ISO_INT(thf_r1, EDN, "EDN"),
                        ISO_TXT(thf_r1, DAT, "DAT")};
const iso_sub kFdr[] = {ISO_NAM(thf_fdr, NAM, "NAM"), ISO_INT(thf_fdr, STR, "STR"),
                        ISO_TXT(thf_fdr, PRT, "PRT"), ISO_TXT(thf_fdr, SWO, "SWO"),
                        ISO_TXT(thf_fdr, SWA, "SWA"), ISO_TXT(thf_fdr, NEO, "NEO"),
                        ISO_TXT(thf_fdr, NEA, "NEA")};
const iso_sub kId2[] = {ISO_TXT(thf_r2, RTY, "RTY"), ISO_TXT(thf_r2, RID, "RID")};
const iso_sub kQsr[] = {ISO_TXT(thf_r2, QSS, "QSS"), ISO_TXT(thf_r2, QOD, "QOD"),
                        ISO_TXT(thf_r2, QSR_DAT, "DAT"), ISO_TXT(thf_r2, QLE, "QLE")};
const iso_sub kQuv[] = {ISO_TXT(thf_r2, SRC, "SRC"), ISO_TXT(thf_r2, QUV_DAT, "DAT"),
                        ISO_TXT(thf_r2, SPA, "SPA")};
const iso_sub kId3[] = {ISO_TXT(thf_r3, RTY, "RTY"), ISO_TXT(thf_r3, RID, "RID")};
const iso_sub kCps[] = {ISO_TXT(thf_cps, PNM, "PNM"), ISO_INT(thf_cps, PIR, "PIR"),
                        ISO_INT(thf_cps, PIG, "PIG"), ISO_INT(thf_cps, PIB, "PIB")};
const iso_sub kCpt[] = {ISO_INT(thf_r3, STR, "STR"), ISO_TXT(thf_r3, SCR, "SCR")};
const iso_sub kId4[] = {ISO_TXT(thf_r4, RTY, "RTY"), ISO_TXT(thf_r4, RID, "RID")};

// Reads the open file into set.thf; answers false after a message.
bool read_records(arc_set& set, const char* file) {
  thf_file& thf = set.thf;
  iso_extract(&set.cdf_list, file, 1, "001", 1, &thf.r1, kId1, iso_count(kId1));

  // The data-set count is required: without it the file names nothing.
  thf.r1.NOF = -1;
  iso_extract(&set.cdf_list, file, 1, "VDR", 1, &thf.r1, kVdr, iso_count(kVdr));
  if (thf.r1.NOF == -1) {
    thf.r1.NOF = 0;
    iError("%s holds no data-set count (VDR->NOF)", file);
    return false;
  }
  if (!iso_count_ok(file, "VDR->NOF", thf.r1.NOF, ARC_MAX_DATA_SETS)) {
    thf.r1.NOF = 0;
    return false;
  }
  if (thf.r1.NOF > 0) {
    thf.r1.tag_fdr = iso_alloc_records<thf_fdr>(thf.r1.NOF);
    if (!thf.r1.tag_fdr) {
      iError("Memory allocation for thf_r1->tag_fdr failed!");
      return false;
    }
  }
  for (int32_t i = 0; i < thf.r1.NOF; ++i) {
    thf_fdr* item = &thf.r1.tag_fdr[i];
    int found = iso_extract(&set.cdf_list, file, 1, "FDR", static_cast<int16_t>(i + 1), item, kFdr,
                            iso_count(kFdr));
    if (found < 0) return false;
    if (found == 0 || item->NAM[0] == '\0') {
      iError("%s holds no data set description (FDR) number %ld", file, static_cast<long>(i + 1));
      return false;
    }
  }

  iso_extract(&set.cdf_list, file, 2, "001", 1, &thf.r2, kId2, iso_count(kId2));
  iso_extract(&set.cdf_list, file, 2, "QSR", 1, &thf.r2, kQsr, iso_count(kQsr));
  iso_extract(&set.cdf_list, file, 2, "QUV", 1, &thf.r2, kQuv, iso_count(kQuv));

  iso_extract(&set.cdf_list, file, 3, "001", 1, &thf.r3, kId3, iso_count(kId3));
  thf.r3.tag_cps = iso_alloc_records<thf_cps>(THF_PATCH_ENTRIES);
  if (!thf.r3.tag_cps) {
    iError("Memory allocation for thf_r3->tag_cps failed!");
    return false;
  }
  // Eighteen entries are kept whatever the file holds. The entries are
  // optional: those the file has are read, the others stay empty (a disc
  // may describe fewer test patches, or none).
  // (A record 3 that cannot be read has been reported; the reads below
  // decide.)
  const int patches = iso_occurrences(&set.cdf_list, file, 3, "CPS");
  for (int16_t k = 0; k < THF_PATCH_ENTRIES && k < patches; ++k)
    iso_extract(&set.cdf_list, file, 3, "CPS", static_cast<int16_t>(k + 1), &thf.r3.tag_cps[k],
                kCps, iso_count(kCps));
  iso_extract(&set.cdf_list, file, 3, "CPT", 1, &thf.r3, kCpt, iso_count(kCpt));
  if (arc_extract_spr(set, file, 3, &thf.r3.spr) < 0) return false;
  // No tile index map is read for the test patch: only its tile counts,
  // which the coverage copies, must be in range.
  if (!iso_count_ok(file, "SPR->NFL", thf.r3.spr.NFL, ARC_MAX_TILE_ROWS) ||
      !iso_count_ok(file, "SPR->NFC", thf.r3.spr.NFC, ARC_MAX_TILE_ROWS))
    return false;
  text_copy_cut(thf.patch_spec.name, sizeof thf.patch_spec.name, thf.r3.spr.BAD);

  iso_extract(&set.cdf_list, file, 4, "001", 1, &thf.r4, kId4, iso_count(kId4));
  return true;
}

// Reads the transmittal header `file` of the current directory, naming the
// test patch `patch` until the file gives its name.  On failure the record
// arrays are released, thf_loaded is 0 and 0 is answered.
int16_t read_thf(arc_set& set, const char* file, const char* patch) {
  set.thf_loaded = 0;
  iSetFileSpecCwd(&set.thf.thf_spec, file, "THF");
  iSetFileSpecCwd(&set.thf.patch_spec, patch, "CPH");

  // A file that does not open leaves the records as they were.
  CDF* cfp = nullptr;
  if (isoOpen(&set.cdf_list, file, &cfp) != 0) {
    iError("Error on isoOpen  of THF.");
    return 0;
  }
  thf_free(&set.thf);  // a re-read replaces what an earlier read left
  std::memset(&set.thf.r1, 0, sizeof set.thf.r1);
  std::memset(&set.thf.r2, 0, sizeof set.thf.r2);
  std::memset(&set.thf.r3, 0, sizeof set.thf.r3);
  std::memset(&set.thf.r4, 0, sizeof set.thf.r4);
  bool ok = read_records(set, file);
  if (isoClose(&set.cdf_list, &cfp) != 0) iError("Error in closing the THF.");
  if (!ok) {
    thf_free(&set.thf);
    set.thf.r1.NOF = 0;
    return 0;
  }
  set.thf_loaded = 1;
  return 1;
}

TEXT_LIST* list_thf(arc_set& set) {
  if (set.thf_loaded != 1) {
    iError("THF data was not found!");
    return nullptr;
  }
  TEXT_LIST* list = text_list_new();
  if (!list) return nullptr;
  const thf_file& t = set.thf;
  text_list_addf(list, "%-15.15s%s", "Comment Header", "TRANSMITTAL HEADER FILE -- TRANSH01.THF");
  text_list_addf(list, "%-15.15s%s", "Comment Header", "TRANSMITTAL_DESCRIPTION_RECORD");
  text_list_addf(list, "%-15.15s%s", "001->RTY", t.r1.RTY);
  text_list_addf(list, "%-15.15s%s", "001->RID", t.r1.RID);
  text_list_addf(list, "%-15.15s%s", "VDR->VOO", t.r1.VOO);
  text_list_addf(list, "%-15.15s%ld", "VDR->NOF", static_cast<long>(t.r1.NOF));
  text_list_addf(list, "%-15.15s%s", "VDR->URF", t.r1.URF);
  text_list_addf(list, "%-15.15s%ld", "VDR->EDN", static_cast<long>(t.r1.EDN));
  text_list_addf(list, "%-15.15s%s", "VDR->DAT", t.r1.DAT);
  int n = 1;
  for (const thf_fdr* f = t.r1.NOF > 0 ? t.r1.tag_fdr : nullptr; f; f = f->next, ++n) {
    text_list_addf(list, "%-15.15s%s %.2d", "Comment Header", "For Distribution Rectangle Number",
                   n);
    text_list_addf(list, "%-15.15s%s", "FDR->NAM", f->NAM);
    text_list_addf(list, "%-15.15s%ld", "FDR->STR", static_cast<long>(f->STR));
    text_list_addf(list, "%-15.15s%s", "FDR->PRT", f->PRT);
    text_list_addf(list, "%-15.15s%s", "FDR->SWO", f->SWO);
    text_list_addf(list, "%-15.15s%s", "FDR->SWA", f->SWA);
    text_list_addf(list, "%-15.15s%s", "FDR->NEO", f->NEO);
    text_list_addf(list, "%-15.15s%s", "FDR->NEA", f->NEA);
  }
  text_list_addf(list, "%-15.15s%s", "Comment Header", "SECURITY_AND_UPDATE_RECORD");
  text_list_addf(list, "%-15.15s%s", "001->RTY", t.r2.RTY);
  text_list_addf(list, "%-15.15s%s", "001->RID", t.r2.RID);
  text_list_addf(list, "%-15.15s%s", "QSR->QSS", t.r2.QSS);
  text_list_addf(list, "%-15.15s%s", "QSR->QOD", t.r2.QOD);
  text_list_addf(list, "%-15.15s%s", "QSR->DAT", t.r2.QSR_DAT);
  text_list_addf(list, "%-15.15s%s", "QSR->QLE", t.r2.QLE);
  text_list_addf(list, "%-15.15s%s", "QUV->SRC", t.r2.SRC);
  text_list_addf(list, "%-15.15s%s", "QUV->DAT", t.r2.QUV_DAT);
  text_list_addf(list, "%-15.15s%s", "QUV->SPA", t.r2.SPA);
  text_list_addf(list, "%-15.15s%s", "Comment Header", "TEST_PATCH_DATA_RECORD");
  text_list_addf(list, "%-15.15s%s", "001->RTY", t.r3.RTY);
  text_list_addf(list, "%-15.15s%s", "001->RID", t.r3.RID);
  int k = 0;
  for (const thf_cps* c = t.r3.tag_cps; c; c = c->next, ++k) {
    text_list_addf(list, "CPS[%2.2d]->PNM   %s", k, c->PNM);
    text_list_addf(list, "CPS[%2.2d]->PIR   %ld ", k, static_cast<long>(c->PIR));
    text_list_addf(list, "CPS[%2.2d]->PIG   %ld ", k, static_cast<long>(c->PIG));
    text_list_addf(list, "CPS[%2.2d]->PIB   %ld ", k, static_cast<long>(c->PIB));
  }
  text_list_addf(list, "%-15.15s%ld", "CPT->STR", static_cast<long>(t.r3.STR));
  text_list_addf(list, "%-15.15s%s", "CPT->SCR", t.r3.SCR);
  iso_list_spr(list, t.r3.spr, false);
  text_list_addf(list, "%-15.15s%s", "Comment Header", "TRANSMITTAL_FILENAMES_RECORD");
  text_list_addf(list, "%-15.15s%s", "001->RTY", t.r4.RTY);
  text_list_addf(list, "%-15.15s%s", "001->RID", t.r4.RID);
  text_list_addf(list, "%-15.15s%s", "Comment Header", "END OF TRANSMITTAL HEADER FILE DATA");
  text_list_addf(list, " ");
  return list;
}

// The other ARC product when the header's data sets name it and not
// `product` (each FDR's PRT, blanks after the word ignored); null when the
// disc is of `product` or names neither.
const char* held_product(const thf_file& thf, arc_product product) {
  const char* asked = product == ARC_ADRG ? "ADRG" : "ADRI";
  const char* other = product == ARC_ADRG ? "ADRI" : "ADRG";
  auto names = [](const char* prt, const char* word) {
    const size_t n = std::strlen(word);
    if (std::strncmp(prt, word, n) != 0) return false;
    for (const char* rest = prt + n; *rest; ++rest)
      if (*rest != ' ') return false;
    return true;
  };
  bool named_other = false;
  for (const thf_fdr* f = thf.r1.NOF > 0 ? thf.r1.tag_fdr : nullptr; f; f = f->next) {
    if (names(f->PRT, asked)) return nullptr;
    named_other = named_other || names(f->PRT, other);
  }
  return named_other ? other : nullptr;
}

}  // namespace

int16_t arc_read_thf(arc_set* set, arc_product product) {
  set->refused = 0;
  const int16_t read = product == ARC_ADRG ? read_thf(*set, "transh01.thf", "testpa01.cph")
                                           : read_thf(*set, "TRANSH01.THF", "TESTPA01.CPH");
  if (read != 1) return read;
  const char* held = held_product(set->thf, product);
  if (!held) return 1;
  thf_free(&set->thf);
  set->thf.r1.NOF = 0;
  set->thf_loaded = 0;
  set->refused = 1;
  return import_wrong_product(held, product == ARC_ADRG ? "ADRG" : "ADRI", set->listing);
}

int16_t adrg_read_thf(adrg_set* set) { return arc_read_thf(set, ARC_ADRG); }

int16_t thf_free(thf_file* thf) {
  iFree(thf->r1.tag_fdr);
  thf->r1.tag_fdr = nullptr;
  iFree(thf->r3.tag_cps);
  thf->r3.tag_cps = nullptr;
  return 1;
}

TEXT_LIST* arc_list_thf(arc_set* set) { return list_thf(*set); }

TEXT_LIST* adrg_list_thf(adrg_set* set) { return list_thf(*set); }
