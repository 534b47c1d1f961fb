// DGIWG general information files (GEN), one per data set.
//
// Records read (ISO 8211 field: subfields), found by the RTY of their 001
// field wherever they stand in the file:
//   "DSS"      001: RTY RID
//              DRF: NSH NSV NOZ NOS (SRG: NSV; NSH 0, NOZ 1, NOS 1)
//   "GIN" k    001: RTY RID (the k-th GIN record for image k)
//   (k <= NOZ) DSI: PRT NAM
//              GEN: STR ZNA SWO SWA NEO NEA SCA PSP IMR LSO PSO TXT, then
//                   ARV BRV (ASRP) or LOD LAD UNIloa (USRP, SRG)
//              SPR: NUL NUS NLL NLS NFL NFC PNC PNL COD ROD POR PCB PVB BAD TIF
//              BDF: BID WS1 WS2, up to three repetitions
//              TIM: TSI, NFL x NFC entries (required when TIF is "Y")
// Corners are seconds of arc; LSO and PSO too for ASRP and SRG (USRP: metres).
// DSS, DRF, the GIN records with their GEN and SPR fields are required; NOZ
// may not exceed the GIN records the file holds. A data set whose GEN file
// is not on the disc is skipped (one note), so that a transmittal naming
// data sets of other discs reads the ones this disc holds.
#include <cstdio>
#include <cstring>
#include <vector>

#include "dgiwg/dg_util.h"

namespace dgiwg {

namespace {

const iso_sub kId[] = {ISO_TXT(gen_file, RTY, "RTY"), ISO_INT(gen_file, RID, "RID")};
const iso_sub kDrfSrg[] = {ISO_INT(gen_file, NSV, "NSV")};
const iso_sub kId2[] = {ISO_TXT(gen_r2, RTY, "RTY"), ISO_INT(gen_r2, RID, "RID")};

bool arc_product(int32_t type) {
  return type == DG_ASRP || type == DG_ASRP_CDV || type == DG_ASRP_5;
}

// The band entries of an image record: up to three BDF repetitions.
void read_bands(const dg_iso_file& file, int16_t rec, gen_r2* img) {
  dg_reps bands;
  if (bands.read(file, rec, "BDF", 1, DG_BANDS * 64) < 0) return;
  for (int32_t b = 0; b < DG_BANDS && b < bands.count(); ++b) {
    dg_subs_text(bands.get(b, "BID"), img->BDF[b].BID, sizeof img->BDF[b].BID);
    img->BDF[b].WS1 = dg_subs_int(bands.get(b, "WS1"));
    img->BDF[b].WS2 = dg_subs_int(bands.get(b, "WS2"));
  }
}

// Reads image record `rec` into `img`; false after a message.
bool read_image(const dg_iso_file& file, int16_t rec, int32_t type, const char* stem, gen_r2* img) {
  dg_extract(file, rec, "001", 1, img, kId2, iso_count(kId2));
  dg_extract(file, rec, "DSI", 1, img, kDgDsi, iso_count(kDgDsi));
  const bool arc = arc_product(type);
  if (!(arc ? dg_extract_required(file, rec, "GEN", 1, img, kDgGenArc, iso_count(kDgGenArc))
            : dg_extract_required(file, rec, "GEN", 1, img, kDgGenUtm, iso_count(kDgGenUtm))) ||
      !dg_read_spr(file, rec, &img->spr))
    return false;
  char name[SZ_DG_NAMES + 8];
  if (type == DG_SRG)
    std::snprintf(name, sizeof name, "%s.IMG", stem);
  else
    std::snprintf(name, sizeof name, "%s", img->spr.BAD);
  if (iSetFileSpecCwd(&img->img_spec, name, "IMG") != 1) return false;
  read_bands(file, rec, img);
  if (iso_spr_has_tim(img->spr)) {
    img->tag_tim = dg_read_tim(file, rec, img->spr, "gen_r2");
    if (!img->tag_tim) return false;
  }
  img->SWO /= DG_SECONDS;
  img->SWA /= DG_SECONDS;
  img->NEO /= DG_SECONDS;
  img->NEA /= DG_SECONDS;
  if (type != DG_USRP) {
    img->LSO /= DG_SECONDS;
    img->PSO /= DG_SECONDS;
  }
  return true;
}

// Reads the open GEN file of one data set; false after a message.
bool read_file(const dg_iso_file& file, int32_t type, const char* stem, gen_file* gen) {
  const char* name = file.name();
  std::vector<dg_record> records;
  if (!dg_index_records(file, &records)) return false;
  const int16_t dss = dg_find_record(records, "DSS", 1);
  if (dss == 0) {
    iError("%s holds no DSS record", name);
    return false;
  }
  dg_extract(file, dss, "001", 1, gen, kId, iso_count(kId));
  if (type == DG_SRG) {
    if (!dg_extract_required(file, dss, "DRF", 1, gen, kDrfSrg, iso_count(kDrfSrg))) return false;
    gen->NSH = 0;
    gen->NOZ = 1;
    gen->NOS = 1;
  } else if (!dg_extract_required(file, dss, "DRF", 1, gen, kDgDrf, iso_count(kDgDrf))) {
    return false;
  }
  const int32_t images = dg_count_records(records, "GIN");
  if (!iso_count_ok(name, "DRF->NSH", gen->NSH, DG_MAX_ACCURACY) ||
      !iso_count_ok(name, "DRF->NSV", gen->NSV, DG_MAX_ACCURACY) ||
      !iso_count_ok(name, "DRF->NOZ", gen->NOZ, DG_MAX_IMAGES) ||
      !iso_count_ok(name, "DRF->NOS", gen->NOS, DG_MAX_SOURCES))
    return false;
  if (gen->NOZ > images) {
    iError("%s holds NOZ %ld but %ld GIN records", name, static_cast<long>(gen->NOZ),
           static_cast<long>(images));
    return false;
  }
  if (gen->NOZ > 0) {
    gen->r2 = iso_alloc_records<gen_r2>(gen->NOZ);
    if (!gen->r2) {
      iError("gen_r2 == NULL");
      return false;
    }
  }
  for (int32_t k = 0; k < gen->NOZ; ++k)
    if (!read_image(file, dg_find_record(records, "GIN", k + 1), type, stem, &gen->r2[k]))
      return false;
  return true;
}

// Frees what one gen_file holds (not its source list).
void free_images(gen_file* gen) {
  for (gen_r2* img = gen->r2; img; img = img->next) iso_free_tim(&img->tag_tim);
  iFree(gen->r2);
  gen->r2 = nullptr;
}

}  // namespace

int16_t dgiwg_read_gen(dgiwg_header_set* set) {
  if (!dg_read_prerequisites(set, false)) return 0;
  dg_find_asrp_layouts(set);
  // A re-read replaces an earlier list (and the source lists hanging from it).
  for (gen_file* g = set->gen; g; g = g->next) dgiwg_release_sou(&g->sou);
  dgiwg_release_gen(&set->gen);
  set->gen_read = 0;

  const int32_t type = set->thf.product_type;
  const int32_t count = set->thf.r1.NOF;
  if (count > 0) {
    set->gen = iso_alloc_records<gen_file>(count);
    if (!set->gen) {
      iError("Failed to allocate memory for gen_file.");
      return 0;
    }
  }
  bool ok = true;
  int32_t present = 0;
  dg_fdr* fdr = set->thf.r1.tag_fdr;
  for (gen_file* gen = set->gen; ok && gen && fdr; gen = gen->next, fdr = fdr->next) {
    char file_name[SZ_DG_NAMES + 8], dir[SZ_DG_NAMES], stem[SZ_DG_NAMES];
    dgiwg_data_set_names(type, fdr, dir, stem);
    dg_file_name(type, fdr, ".gen", file_name, sizeof file_name);
    // A data set the transmittal names but the disc does not hold (on
    // another disc of the set, say) is left out: its records stay empty, so
    // it offers no scale and no image, and the other data sets are read.
    fdr->absent = dg_data_set_has_file(set, fdr, file_name) ? 0 : 1;
    if (fdr->absent) {
      iNote("Data set %s is skipped: the disc holds no general information file %s", fdr->NAM,
            file_name);
      continue;
    }
    ++present;
    ok = dg_read_data_set_file(
        set, fdr, file_name, "GEN", &gen->gen_spec, "Error on isoOpen  of GEN file.",
        [&](const dg_iso_file& file) { return read_file(file, type, stem, gen); });
  }
  if (ok && count > 0 && present == 0) {
    iError("No data set of the transmittal is on the disc");
    ok = false;
  }
  if (!ok) {
    dgiwg_release_gen(&set->gen);
    return 0;
  }
  set->gen_read = 1;
  return 1;
}

int16_t dgiwg_release_gen(gen_file** gen) {
  for (gen_file* g = *gen; g; g = g->next) free_images(g);
  iFree(*gen);
  *gen = nullptr;
  return 1;
}

}  // namespace dgiwg
