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
//
// Which product the disc holds is decided from record 1 before the rest is
// read: a disc whose data sets name another product (the other ARC product,
// or ASRP, USRP or SRG, whose headers have no record 3) is refused by name,
// and so is a CRP disc, whose transmittal header is a text file.
#include <cctype>
#include <cstring>
#include <string>

#include "adrg/arc.h"
#include "adrg/arc_util.h"
#include "core/files.h"
#include "core/iso8211.h"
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

// The product word that the first word of a data set's product text
// (PRT) names, when it is one of the products read from ISO 8211 headers;
// null otherwise.
const char* product_named(const char* prt) {
  static const char* const kWords[] = {"ADRG", "ADRI", "ASRP", "USRP", "SRG"};
  std::string word;
  for (const char* c = prt; std::isalnum(static_cast<unsigned char>(*c)); ++c)
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  for (const char* known : kWords)
    if (word == known) return known;
  return nullptr;
}

// The product the header's data sets name when it is not `product`: the
// other ARC product, ASRP, USRP or SRG (the first named); null when a data
// set names `product` or none names a product of that list (the readers
// then judge the disc).
const char* held_product(const thf_file& thf, arc_product product) {
  const char* asked = product == ARC_ADRG ? "ADRG" : "ADRI";
  const char* held = nullptr;
  for (const thf_fdr* f = thf.r1.NOF > 0 ? thf.r1.tag_fdr : nullptr; f; f = f->next) {
    const char* named = product_named(f->PRT);
    if (named && std::strcmp(named, asked) == 0) return nullptr;
    if (!held) held = named;
  }
  return held;
}

// Reads the open file into set.thf; answers false after a message. When
// the data sets of record 1 name another product, *held becomes its word
// and false is answered at once, with no message and nothing more read.
bool read_records(arc_set& set, const char* file, arc_product product, const char** held) {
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
  *held = held_product(thf, product);
  if (*held) return false;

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
// arrays are released, thf_loaded is 0 and 0 is answered; *held is then
// the word of another product the data sets name (no message shown), else
// null (message shown).
int16_t read_thf(arc_set& set, const char* file, const char* patch, arc_product product,
                 const char** held) {
  *held = nullptr;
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
  bool ok = read_records(set, file, product, held);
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

// Whether `file` (current directory) is a CRP transmittal header: a text
// file, not an ISO 8211 one (five digits and the leader identifier "L" at
// byte 6), with a VDR section and a data set whose product text (PRT) is
// CRP. Read quietly: a file that is missing or no regular file is left to
// the reader.
bool crp_text_header(const char* file) {
  std::string head;
  if (!file_read_head(file, 4096, &head) || iso8211_leader(head)) return false;
  bool vdr = false, crp = false;
  size_t at = 0;
  while (at < head.size()) {
    size_t end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    size_t first = head.find_first_not_of(" \t", at);
    if (first < end) {
      const std::string line = head.substr(first, end - first);
      vdr = vdr || line.compare(0, 4, "[VDR") == 0;
      if (line.compare(0, 3, "PRT") == 0) {
        const size_t value = line.find_first_not_of(" \t", 3);
        if (value != std::string::npos && line[value] == '=') {
          const size_t word = line.find_first_not_of(" \t", value + 1);
          crp = crp || (word != std::string::npos && line.compare(word, 3, "CRP") == 0);
        }
      }
    }
    at = end + 1;
  }
  return vdr && crp;
}

// Refuses the disc of product `held` for the ARC product asked: the records
// are released, `refused` becomes 1, and the shared message names the word
// that reads the disc (for a listing, the word of the listing that shows
// it). Answers 0.
int16_t refuse_disc(arc_set* set, arc_product product, const char* held) {
  thf_free(&set->thf);
  set->thf.r1.NOF = 0;
  set->thf_loaded = 0;
  set->refused = 1;
  return import_wrong_product(set->listing ? import_listing_word(held) : held,
                              product == ARC_ADRG ? "ADRG" : "ADRI", set->listing);
}

}  // namespace

int16_t arc_read_thf(arc_set* set, arc_product product) {
  set->refused = 0;
  const char* file = product == ARC_ADRG ? "transh01.thf" : "TRANSH01.THF";
  if (crp_text_header(file)) return refuse_disc(set, product, "CRP");
  const char* held = nullptr;
  const int16_t read = read_thf(*set, file, product == ARC_ADRG ? "testpa01.cph" : "TESTPA01.CPH",
                                product, &held);
  if (read == 1) return 1;
  return held ? refuse_disc(set, product, held) : 0;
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
