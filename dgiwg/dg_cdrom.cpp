// DGIWG disc coverage tree: one DG_DR per data set with copies of its images
// (DG_IMG), sources (DG_SRC) and legend images, built from a read header
// set. The copies (tile index maps, outlines) belong to the tree.
#include <cstring>

#include "core/text.h"
#include "dgiwg/dg_util.h"

namespace dgiwg {

namespace {

// An own copy of a tile index map of rows x cols entries (null for none);
// false when it could not be allocated.
bool copy_tsi(const tag_tim_rec* tim, int32_t rows, int32_t cols, int32_t** out) {
  *out = nullptr;
  // A missing map record, a record without entries or a non-positive size is not a failure: *out
  // stays null and true is returned, so only an allocation failure reports false.
  if (!tim || !tim->TSI || rows < 1 || cols < 1) return true;
  // The entry count is multiplied in size_t, so a 40000 x 40000 map gives 1.6e9 entries without
  // int32 overflow; the record must hold at least that many entries for the memcpy below.
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  *out = static_cast<int32_t*>(iAllocArray(n, sizeof(int32_t)));
  if (!*out) {
    iError("Memory allocation for the tile index map of the coverage failed!");
    return false;
  }
  std::memcpy(*out, tim->TSI, n * sizeof(int32_t));
  return true;
}

// Only these six frame fields are shared by both image builders; dg_img_build copies the pixel and
// block fields (PNL, PNC, PCB, PVB) itself.
void copy_spr(DG_IMG* img, const dg_spr& spr) {
  img->NUL = spr.NUL;
  img->NUS = spr.NUS;
  img->NLL = spr.NLL;
  img->NLS = spr.NLS;
  img->NFL = spr.NFL;
  img->NFC = spr.NFC;
}

// Builds a chain of `Node`s from a chain of `Src`s with `fill`; the chain
// starts with one zero node whatever `first` holds. False when a node could
// not be allocated or filled (the nodes made so far stay chained on *head).
template <typename Node, typename Src, typename Fill>
bool build_chain(Node** head, Node* (*make)(), const Src* first, Fill fill) {
  *head = make();
  if (!*head) {
    iError("Memory allocation for the coverage failed!");
    return false;
  }
  Node* node = *head;
  for (const Src* s = first; s; s = s->next) {
    if (!fill(node, s)) return false;
    // Stopping here keeps one node per source with no trailing empty node: three sources give
    // three nodes, and a null `first` leaves only the unfilled head.
    if (!s->next) break;
    node->next = make();
    if (!node->next) {
      iError("Memory allocation for the coverage failed!");
      return false;
    }
    node = node->next;
  }
  return true;
}

}  // namespace

cdrom* dg_cdrom_new() {
  auto* cd = static_cast<cdrom*>(iAlloc(sizeof(cdrom)));
  if (!cd) iError("Memory allocation for TROV structure cdrom failed!");
  return cd;
}

DG_DR* dg_dr_new() { return static_cast<DG_DR*>(iAlloc(sizeof(DG_DR))); }
DG_IMG* dg_img_new() { return static_cast<DG_IMG*>(iAlloc(sizeof(DG_IMG))); }
DG_SRC* dg_src_new() { return static_cast<DG_SRC*>(iAlloc(sizeof(DG_SRC))); }

// Returns 1 when built, 0 on null input or a failed map copy; the scalar fields are set before the
// copy, so a failure still leaves them filled with TSI null.
int16_t dg_img_build(DG_IMG* img, const gen_r2* r2) {
  if (!img || !r2) return 0;
  img->img_spec = r2->img_spec;
  text_copy_cut(img->name, sizeof img->name, r2->img_spec.name);
  img->ARV = r2->ARV;
  img->BRV = r2->BRV;
  img->SCA = r2->SCA;
  img->LSO = r2->LSO;
  img->PSO = r2->PSO;
  copy_spr(img, r2->spr);
  img->PNL = r2->spr.PNL;
  img->PNC = r2->spr.PNC;
  img->PCB = r2->spr.PCB;
  img->PVB = r2->spr.PVB;
  img->ZNA = r2->ZNA;
  img->LOD = r2->LOD;
  img->LAD = r2->LAD;
  img->next = nullptr;
  // The map is copied only when iso_spr_has_tim says the record carries one, sized NFL rows by NFC
  // columns.
  return copy_tsi(iso_spr_has_tim(r2->spr) ? r2->tag_tim : nullptr, r2->spr.NFL, r2->spr.NFC,
                  &img->TSI)
             ? 1
             : 0;
}

// Legend images get fixed values (ARV and BRV of 1, zero origins) in place of the header's; PNL,
// PNC, PCB and PVB are not set here.
int16_t dg_legend_img_build(DG_IMG* img, const sou_r2* r2) {
  if (!img || !r2) return 0;
  img->img_spec = r2->leg_spec;
  text_copy_cut(img->name, sizeof img->name, r2->leg_spec.name);
  img->ARV = img->BRV = 1;
  img->LSO = img->PSO = 0.0;
  copy_spr(img, r2->spr);
  img->next = nullptr;
  return copy_tsi(iso_spr_has_tim(r2->spr) ? r2->tag_tim : nullptr, r2->spr.NFL, r2->spr.NFC,
                  &img->TSI)
             ? 1
             : 0;
}

int16_t dg_src_build(DG_SRC* src, const sou_file* sou) {
  if (!src || !sou) return 0;
  src->src_spec = sou->sou_spec;
  src->number = sou->number;
  src->next = nullptr;
  // The first record is optional; without it the descriptive fields keep their allocated contents.
  if (sou->r1) {
    const sou_r1& r1 = *sou->r1;
    src->NST = r1.NST;
    src->NLI = r1.NLI;
    src->NIN = r1.NIN;
    text_copy_cut(src->PRT, sizeof src->PRT, r1.PRT);
    text_copy_cut(src->URF, sizeof src->URF, r1.URF);
    text_copy_cut(src->EDN, sizeof src->EDN, r1.EDN);
    src->SCA = r1.SCA;
    text_copy_cut(src->DCD, sizeof src->DCD, r1.DCD);
    text_copy_cut(src->PCO, sizeof src->PCO, r1.PCO);
  }
  // The outline is copied only when both a positive count and the coordinate array are present;
  // otherwise outline and point_count are left untouched.
  if (sou->n_rci > 0 && sou->rci) {
    src->outline =
        static_cast<dg_point*>(iAllocArray(static_cast<size_t>(sou->n_rci), sizeof(dg_point)));
    if (!src->outline) {
      iError("Error allocating pointer to chart polygon coordinate array");
      // Failing here returns before the legend chain is built, leaving src->legends unset.
      return 0;
    }
    std::memcpy(src->outline, sou->rci, static_cast<size_t>(sou->n_rci) * sizeof(dg_point));
    src->point_count = sou->n_rci;
  }
  if (sou->r3) std::memcpy(src->coefficients, sou->r3->coefficients, sizeof src->coefficients);
  return build_chain(
             &src->legends, dg_img_new, sou->r2,
             [](DG_IMG* img, const sou_r2* leg) { return dg_legend_img_build(img, leg) == 1; })
             ? 1
             : 0;
}

void dg_dr_describe(DG_DR* dr, const dgiwg_header_set* set, const dg_fdr* fdr) {
  dr->dr_spec = set->thf.thf_spec;
  dr->product_type = set->thf.product_type;
  text_copy_cut(dr->name, sizeof dr->name, fdr->NAM);
  dr->SWO = fdr->SWO;
  dr->SWA = fdr->SWA;
  dr->NEO = fdr->NEO;
  dr->NEA = fdr->NEA;
}

int16_t dg_dr_build(DG_DR* dr, const dgiwg_header_set* set, const dg_fdr* fdr,
                    const gen_file* gen) {
  dg_dr_describe(dr, set, fdr);
  // The counts come from the general header and are narrowed to int16_t; they need not match the
  // number of nodes the chains get.
  dr->image_count = static_cast<int16_t>(gen->NOZ);
  dr->source_count = static_cast<int16_t>(gen->NOS);
  // Images are built first; when they fail, no source chain is built for this data set.
  if (!build_chain(&dr->images, dg_img_new, gen->r2,
                   [](DG_IMG* img, const gen_r2* r2) { return dg_img_build(img, r2) == 1; }))
    return 0;
  return build_chain(&dr->sources, dg_src_new, gen->sou,
                     [](DG_SRC* src, const sou_file* sou) { return dg_src_build(src, sou) == 1; })
             ? 1
             : 0;
}

// On any failure the tree, including a `cd` passed in, is freed and null returned, so the caller
// must drop its old pointer.
cdrom* dg_cdrom_build(cdrom* cd, dgiwg_header_set* set) {
  if (set->thf_read != 1 || set->gen_read != 1) {
    iError("The header files of the disc have not been read.");
    return dg_cdrom_free(cd);
  }
  cd = dg_cdrom_begin(cd, set);
  if (!cd) return nullptr;
  DG_DR** link = &cd->dr;
  const dg_fdr* fdr = set->thf.r1.tag_fdr;
  const gen_file* gen = set->gen;
  // Frame descriptors and general files are walked in step, stopping at NOF or the shorter list:
  // NOF 3 with two general files yields two data sets while dr_count stays 3.
  for (int32_t i = 1; i <= set->thf.r1.NOF && fdr && gen; ++i, fdr = fdr->next, gen = gen->next) {
    DG_DR* dr = dg_cdrom_append(&link, i);
    // The data set is already linked into cd by dg_cdrom_append, so freeing cd also frees a
    // half-built one.
    if (!dr || dg_dr_build(dr, set, fdr, gen) != 1) return dg_cdrom_free(cd);
  }
  return cd;
}

// An existing tree is reused after its old data-set chain is freed and cd->dr reset.
cdrom* dg_cdrom_begin(cdrom* cd, const dgiwg_header_set* set) {
  if (!cd) {
    cd = dg_cdrom_new();
    if (!cd) return nullptr;
  } else {
    cd->dr = dg_dr_free(cd->dr);
  }
  cd->dr_count = static_cast<int16_t>(set->thf.r1.NOF);
  text_copy_cut(cd->name, sizeof cd->name, set->thf.r1.URF);
  return cd;
}

// `*link` points at the next-pointer slot to fill; advancing it to the new node's `next` lets
// repeated calls starting from &cd->dr append in order without walking the list.
DG_DR* dg_cdrom_append(DG_DR*** link, int32_t number) {
  DG_DR* dr = dg_dr_new();
  if (!dr) {
    iError("Memory allocation for the coverage failed!");
    return nullptr;
  }
  **link = dr;
  *link = &dr->next;
  dr->number = static_cast<int16_t>(number);
  return dr;
}

// Each free function walks the whole chain, freeing the copies the nodes own, and returns null so
// callers can write p = dg_..._free(p).
DG_IMG* dg_img_free(DG_IMG* img) {
  while (img) {
    DG_IMG* next = img->next;
    iFree(img->TSI);
    iFree(img);
    img = next;
  }
  return nullptr;
}

DG_SRC* dg_src_free(DG_SRC* src) {
  while (src) {
    DG_SRC* next = src->next;
    iFree(src->outline);
    dg_img_free(src->legends);
    iFree(src);
    src = next;
  }
  return nullptr;
}

DG_DR* dg_dr_free(DG_DR* dr) {
  while (dr) {
    DG_DR* next = dr->next;
    dg_img_free(dr->images);
    dg_src_free(dr->sources);
    iFree(dr->series);
    iFree(dr);
    dr = next;
  }
  return nullptr;
}

// A null tree is accepted; the result is always null.
cdrom* dg_cdrom_free(cdrom* cd) {
  if (!cd) return nullptr;
  dg_dr_free(cd->dr);
  iFree(cd);
  return nullptr;
}

}  // namespace dgiwg
