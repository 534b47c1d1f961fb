// General information files of ADRG ("%s.gen") and ADRI ("%s.GEN"), one per
// data set in the data set's subdirectory: reader, release and listing.
//
// Records read (ISO 8211 field: subfields):
//   record 1        001: RTY RID   DRF: NSH NSV NOZ NOS
//   record 2        001: RTY RID   DSI: PRT NAM   OVI: STR ARV BRV LSO PSO
//                   SPR: NUL .. PVB BAD TIF       TIM when TIF is "Y"
//   record 3 + k    001: RTY RID   DSI: PRT NAM
//   (k < NOZ)       GEN: STR LOD LAD UNIloa SWO SWA NWO NWA NEO NEA SEO SEA
//                        SCA ZNA PSP IMR ARV BRV LSO PSO TXT
//                   SPR: as record 2                TIM when TIF is "Y"
// NSH, NSV, NOZ and NOS size later allocations and are range-checked here.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "adrg/arc.h"
#include "adrg/arc_util.h"
#include "core/files.h"
#include "core/settings.h"

namespace {

// Whether a folder of that name (in any letter case) is there, entered or
// not.
bool folder_is_there(const char* name) {
  struct stat info;
  return file_stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

const iso_sub kId1[] = {ISO_TXT(gen_rec1, RTY, "RTY"), ISO_TXT(gen_rec1, RID, "RID")};
const iso_sub kDrf[] = {ISO_INT(gen_rec1, NSH, "NSH"), ISO_INT(gen_rec1, NSV, "NSV"),
                        ISO_INT(gen_rec1, NOZ, "NOZ"), ISO_INT(gen_rec1, NOS, "NOS")};
const iso_sub kId2[] = {ISO_TXT(gen_rec2, RTY, "RTY"), ISO_TXT(gen_rec2, RID, "RID")};
const iso_sub kDsi2[] = {ISO_TXT(gen_rec2, PRT, "PRT"), ISO_TXT(gen_rec2, NAM, "NAM")};
const iso_sub kOvi[] = {ISO_INT(gen_rec2, STR, "STR"), ISO_INT(gen_rec2, ARV, "ARV"),
                        ISO_INT(gen_rec2, BRV, "BRV"), ISO_TXT(gen_rec2, LSO, "LSO"),
                        ISO_TXT(gen_rec2, PSO, "PSO")};
const iso_sub kId3[] = {ISO_TXT(gen_rec3, RTY, "RTY"), ISO_TXT(gen_rec3, RID, "RID")};
const iso_sub kDsi3[] = {ISO_TXT(gen_rec3, PRT, "PRT"), ISO_TXT(gen_rec3, NAM, "NAM")};
const iso_sub kGen[] = {ISO_INT(gen_rec3, STR, "STR"), ISO_DBL(gen_rec3, LOD, "LOD"),
                        ISO_DBL(gen_rec3, LAD, "LAD"), ISO_INT(gen_rec3, UNIloa, "UNIloa"),
                        ISO_TXT(gen_rec3, SWO, "SWO"), ISO_TXT(gen_rec3, SWA, "SWA"),
                        ISO_TXT(gen_rec3, NWO, "NWO"), ISO_TXT(gen_rec3, NWA, "NWA"),
                        ISO_TXT(gen_rec3, NEO, "NEO"), ISO_TXT(gen_rec3, NEA, "NEA"),
                        ISO_TXT(gen_rec3, SEO, "SEO"), ISO_TXT(gen_rec3, SEA, "SEA"),
                        ISO_INT(gen_rec3, SCA, "SCA"), ISO_INT(gen_rec3, ZNA, "ZNA"),
                        ISO_DBL(gen_rec3, PSP, "PSP"), ISO_TXT(gen_rec3, IMR, "IMR"),
                        ISO_INT(gen_rec3, ARV, "ARV"), ISO_INT(gen_rec3, BRV, "BRV"),
                        ISO_TXT(gen_rec3, LSO, "LSO"), ISO_TXT(gen_rec3, PSO, "PSO"),
                        ISO_TXT(gen_rec3, TXT, "TXT")};

// Reads the open GEN file `file` into `g`; answers false after a message.
bool read_gen_file(arc_set& set, CDF* cfp, const char* file, gen_file& g) {
  iso_extract(&set.cdf_list, file, 1, "001", 1, &g.gen_r1, kId1, iso_count(kId1));
  if (!iso_required(iso_extract(&set.cdf_list, file, 1, "DRF", 1, &g.gen_r1, kDrf, iso_count(kDrf)),
                    file, 1, "DRF"))
    return false;
  const gen_rec1& r1 = g.gen_r1;
  if (!iso_count_ok(file, "DRF->NSH", r1.NSH, ARC_MAX_ACCURACY) ||
      !iso_count_ok(file, "DRF->NSV", r1.NSV, ARC_MAX_ACCURACY) ||
      !iso_count_ok(file, "DRF->NOZ", r1.NOZ, ARC_MAX_IMAGES) ||
      !iso_count_ok(file, "DRF->NOS", r1.NOS, ARC_MAX_SOURCES))
    return false;

  gen_rec2& r2 = g.gen_r2;
  iso_extract(&set.cdf_list, file, 2, "001", 1, &r2, kId2, iso_count(kId2));
  iso_extract(&set.cdf_list, file, 2, "DSI", 1, &r2, kDsi2, iso_count(kDsi2));
  if (!iso_required(iso_extract(&set.cdf_list, file, 2, "OVI", 1, &r2, kOvi, iso_count(kOvi)), file,
                    2, "OVI") ||
      !iso_required(arc_extract_spr(set, file, 2, &r2.spr), file, 2, "SPR") ||
      !arc_spr_ok(file, r2.spr))
    return false;
  if (iso_spr_has_tim(r2.spr)) {
    r2.tag_tim = iso_read_tim(&set.cdf_list, cfp, file, r2.spr.NFL, r2.spr.NFC, "gen_r2");
    if (!r2.tag_tim) return false;
  }

  if (r1.NOZ > 0) {
    g.gen_r3 = iso_alloc_records<gen_rec3>(r1.NOZ);
    if (!g.gen_r3) {
      iError("gen_r3 == NULL");
      return false;
    }
  }
  for (int32_t k = 0; k < r1.NOZ; ++k) {
    gen_rec3& r3 = g.gen_r3[k];
    auto rec = static_cast<int16_t>(k + 3);
    iso_extract(&set.cdf_list, file, rec, "001", 1, &r3, kId3, iso_count(kId3));
    iso_extract(&set.cdf_list, file, rec, "DSI", 1, &r3, kDsi3, iso_count(kDsi3));
    if (!iso_required(iso_extract(&set.cdf_list, file, rec, "GEN", 1, &r3, kGen, iso_count(kGen)),
                      file, rec, "GEN") ||
        !iso_required(arc_extract_spr(set, file, rec, &r3.spr), file, rec, "SPR") ||
        !arc_spr_ok(file, r3.spr))
      return false;
    if (!iSetFileSpecCwd(&r3.img_spec, r3.spr.BAD, "IMG")) return false;
    if (iso_spr_has_tim(r3.spr)) {
      r3.tag_tim = iso_read_tim(&set.cdf_list, cfp, file, r3.spr.NFL, r3.spr.NFC, "gen_r3");
      if (!r3.tag_tim) return false;
    }
  }
  return true;
}

// Frees what one gen_file holds (not the record itself).
void free_gen_parts(gen_file& g) {
  iso_free_tim(&g.gen_r2.tag_tim);
  if (g.gen_r3) {
    for (gen_rec3* r3 = g.gen_r3; r3; r3 = r3->next) iso_free_tim(&r3->tag_tim);
    iFree(g.gen_r3);
    g.gen_r3 = nullptr;
  }
}

int16_t read_gen(arc_set& set, arc_product product) {
  if (set.thf_loaded != 1) {
    iProcessEvents();
    int16_t ok = arc_read_thf(&set, product);
    if (ok != 1) {
      if (!set.refused) iError("Error on read of THF");
      return 0;
    }
  }
  // A re-read replaces an earlier chain; source data hang from it too.
  for (gen_file* g = set.gen_records; g; g = g->next) sou_free(&g->sou_list);
  gen_free(&set.gen_records);
  set.gen_loaded = 0;

  const int32_t count = set.thf.r1.NOF;
  if (count > 0) {
    set.gen_records = iso_alloc_records<gen_file>(count);
    if (!set.gen_records) {
      iError("Failed to allocate memory for gen_file.");
      return 0;
    }
  }

  arc_dirs dirs;
  bool ok = true;
  const thf_fdr* fdr = count > 0 ? set.thf.r1.tag_fdr : nullptr;
  for (gen_file* g = set.gen_records; ok && g && fdr; g = g->next, fdr = fdr->next) {
    iSaveDir();
    char gen_name[32], ovr_name[32];
    std::snprintf(gen_name, sizeof gen_name, product == ARC_ADRG ? "%s.gen" : "%s.GEN", fdr->NAM);
    std::snprintf(ovr_name, sizeof ovr_name, product == ARC_ADRG ? "%s.ovr" : "%s.OVR", fdr->NAM);
    // Without its folder the data set's files are looked for where the
    // disc's root is. A folder that is there but that the user may not
    // enter is not passed over so: the GEN file is opened through it, and
    // the open fails with the system's reason.
    std::string gen_path = gen_name;
    if (!dirs.push(fdr->NAM) && folder_is_there(fdr->NAM))
      gen_path = std::string(fdr->NAM) + "/" + gen_name;
    if (!iSetFileSpecCwd(&g->gen_spec, gen_name, "GEN") ||
        !iSetFileSpecCwd(&g->ovr_spec, ovr_name, "OVR")) {
      ok = false;
      iRestoreDir();
      break;
    }
    CDF* cfp = nullptr;
    if (isoOpen(&set.cdf_list, gen_path.c_str(), &cfp) != 0) {
      iError("Error on isoOpen  of GEN file.");
      iRestoreDir();
      // An ADRI data set without its GEN file is left out (reported above);
      // an ADRG product needs every one.
      if (product == ARC_ADRI) continue;
      ok = false;
      break;
    }
    g->gen_opened = 1;
    if (!read_gen_file(set, cfp, gen_path.c_str(), *g)) ok = false;
    isoClose(&set.cdf_list, &cfp);
    iRestoreDir();
  }
  dirs.dispose();
  if (!ok) {
    gen_free(&set.gen_records);
    return 0;
  }
  set.gen_loaded = 1;
  return 1;
}

void list_data_set(TEXT_LIST* list, const gen_file& g, int number) {
  const gen_rec1& r1 = g.gen_r1;
  const gen_rec2& r2 = g.gen_r2;
  text_list_addf(list, "%-15.15s%s%d%s", "Comment Header", "GENERAL INFORMATION FILE #", number,
                 " -- .GEN");
  text_list_addf(list, "%-15.15s%s", "Comment Header", "DATA_SET_DESCRIPTION_RECORD");
  text_list_addf(list, "%-15.15s%s", "001->RTY", r1.RTY);
  text_list_addf(list, "%-15.15s%s", "001->RID", r1.RID);
  text_list_addf(list, "%-15.15s%ld ", "DRF->NSH", static_cast<long>(r1.NSH));
  text_list_addf(list, "%-15.15s%ld", "DRF->NSV", static_cast<long>(r1.NSV));
  text_list_addf(list, "%-15.15s%ld ", "DRF->NOZ", static_cast<long>(r1.NOZ));
  text_list_addf(list, "%-15.15s%ld ", "DRF->NOS", static_cast<long>(r1.NOS));
  text_list_addf(list, "%-15.15s%s", "Comment Header", "OVERVIEW_RECORD");
  text_list_addf(list, "%-15.15s%s", "001->RTY", r2.RTY);
  text_list_addf(list, "%-15.15s%s", "001->RID", r2.RID);
  text_list_addf(list, "%-15.15s%s", "DSI->PRT", r2.PRT);
  text_list_addf(list, "%-15.15s%s", "DSI->NAM", r2.NAM);
  text_list_addf(list, "%-15.15s%ld ", "OVI->STR", static_cast<long>(r2.STR));
  text_list_addf(list, "%-15.15s%ld ", "OVI->ARV", static_cast<long>(r2.ARV));
  text_list_addf(list, "%-15.15s%ld ", "OVI->BRV", static_cast<long>(r2.BRV));
  text_list_addf(list, "%-15.15s%s", "OVI->LSO", r2.LSO);
  text_list_addf(list, "%-15.15s%s", "OVI->PSO", r2.PSO);
  iso_list_spr(list, r2.spr);
  int n = 1;
  for (const gen_rec3* r3 = g.gen_r3; r3; r3 = r3->next, ++n) {
    text_list_addf(list, "%-15.15s%s %d", "Comment Header", "GENERAL_INFORMATION_RECORD", n);
    text_list_addf(list, "%-15.15s%s", "001->RTY", r3->RTY);
    text_list_addf(list, "%-15.15s%s", "001->RID", r3->RID);
    text_list_addf(list, "%-15.15s%s", "DSI->PRT", r3->PRT);
    text_list_addf(list, "%-15.15s%s", "DSI->NAM", r3->NAM);
    text_list_addf(list, "%-15.15s%ld ", "GEN->STR", static_cast<long>(r3->STR));
    text_list_addf(list, "%-15.15s%lf", "GEN->LOD", r3->LOD);
    text_list_addf(list, "%-15.15s%lf", "GEN->LAD", r3->LAD);
    text_list_addf(list, "%-15.15s%ld ", "GEN->UNIloa", static_cast<long>(r3->UNIloa));
    text_list_addf(list, "%-15.15s%s", "GEN->SWO", r3->SWO);
    text_list_addf(list, "%-15.15s%s", "GEN->SWA", r3->SWA);
    text_list_addf(list, "%-15.15s%s", "GEN->NWO", r3->NWO);
    text_list_addf(list, "%-15.15s%s", "GEN->NWA", r3->NWA);
    text_list_addf(list, "%-15.15s%s", "GEN->NEO", r3->NEO);
    text_list_addf(list, "%-15.15s%s", "GEN->NEA", r3->NEA);
    text_list_addf(list, "%-15.15s%s", "GEN->SEO", r3->SEO);
    text_list_addf(list, "%-15.15s%s", "GEN->SEA", r3->SEA);
    text_list_addf(list, "%-15.15s%ld ", "GEN->SCA", static_cast<long>(r3->SCA));
    text_list_addf(list, "%-15.15s%ld ", "GEN->ZNA", static_cast<long>(r3->ZNA));
    text_list_addf(list, "%-15.15s%lf", "GEN->PSP", r3->PSP);
    text_list_addf(list, "%-15.15s%s", "GEN->IMR", r3->IMR);
    text_list_addf(list, "%-15.15s%ld ", "GEN->ARV", static_cast<long>(r3->ARV));
    text_list_addf(list, "%-15.15s%ld ", "GEN->BRV", static_cast<long>(r3->BRV));
    text_list_addf(list, "%-15.15s%s", "GEN->LSO", r3->LSO);
    text_list_addf(list, "%-15.15s%s", "GEN->PSO", r3->PSO);
    text_list_addf(list, "%-15.15s%s", "GEN->TXT", r3->TXT);
    iso_list_spr(list, r3->spr);
  }
  text_list_addf(list, "%-15.15s%s", "Comment Header", "END OF GENERAL INFORMATION FILE DATA");
  text_list_addf(list, " ");
}

TEXT_LIST* list_gen(arc_set& set, arc_product product) {
  if (set.gen_loaded != 1) {
    iError("GEN file data was not found!");
    return nullptr;
  }
  TEXT_LIST* list = text_list_new();
  if (!list) return nullptr;
  const thf_fdr* fdr = set.thf.r1.NOF > 0 ? set.thf.r1.tag_fdr : nullptr;
  if (product == ARC_ADRG && settings.browse_ext) {
    char dir[SZ_DIRECTORY] = {0};
    iDirToStr(&set.thf.thf_spec.dir, dir, sizeof dir);
    for (const gen_file* g = set.gen_records; g && fdr; g = g->next, fdr = fdr->next) {
      long scale = g->gen_r3 ? static_cast<long>(g->gen_r3->SCA) : 0L;
      text_list_addf(list, "ADRG %ld %s %lf %lf %lf %lf", scale, dir, arc_dms(fdr->SWA),
                     arc_dms(fdr->NEA), arc_dms(fdr->SWO), arc_dms(fdr->NEO));
    }
    return list;
  }
  int number = 1;
  for (const gen_file* g = set.gen_records; g; g = g->next, ++number) {
    // An ADRI data set whose GEN file did not open is left out; the others
    // keep their numbers.
    if (product == ARC_ADRI && !g->gen_opened) continue;
    list_data_set(list, *g, number);
  }
  return list;
}

}  // namespace

int16_t arc_read_gen(arc_set* set, arc_product product) { return read_gen(*set, product); }

int16_t adrg_read_gen(adrg_set* set) { return read_gen(*set, ARC_ADRG); }

int16_t gen_free(gen_file** head) {
  for (gen_file* g = *head; g; g = g->next) free_gen_parts(*g);
  iFree(*head);
  *head = nullptr;
  return 1;
}

TEXT_LIST* arc_list_gen(arc_set* set, arc_product product) { return list_gen(*set, product); }

TEXT_LIST* adrg_list_gen(adrg_set* set) { return list_gen(*set, ARC_ADRG); }
