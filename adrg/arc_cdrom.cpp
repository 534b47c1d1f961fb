// Disc coverage structure: a CDROM with one AD_DR per distribution
// rectangle, built from a header set, its image lookup and the rectangle and
// legend pick lists.
#include <cstdio>
#include <cstring>

#include "adrg/arc.h"
#include "adrg/arc_util.h"
#include "core/text.h"
#include "lib/geodesy.h"

namespace {

// Copies a tile index map of rows x cols entries; answers false when the
// copy cannot be allocated.
bool copy_tim(int32_t** out, const tag_tim_rec* tim, const arc_spr& spr) {
  *out = nullptr;
  // Without a tile index, or when the SPR says it has none, the image keeps a null map and
  // building goes on; only a failed allocation answers false.
  if (!tim || !tim->TSI || !iso_spr_has_tim(spr)) return true;
  // One int32 entry per tile, rows times columns; for example 3 rows by 4 columns gives 12
  // entries, 48 bytes.
  size_t entries = static_cast<size_t>(spr.NFL) * static_cast<size_t>(spr.NFC);
  *out = static_cast<int32_t*>(iAlloc(entries * sizeof(int32_t)));
  if (!*out) {
    iError("Memory allocation for the tile index map failed!");
    return false;
  }
  std::memcpy(*out, tim->TSI, entries * sizeof(int32_t));
  return true;
}

// Fills the parts of an image node that every kind of image has.
bool fill_image(AD_IMG& img, const FILE_SPEC& spec, const arc_spr& spr, const tag_tim_rec* tim) {
  img.spec = spec;
  text_copy_cut(img.name, sizeof img.name, spec.name);
  img.nul = spr.NUL;
  img.nus = spr.NUS;
  img.nll = spr.NLL;
  img.nls = spr.NLS;
  img.tile_rows = spr.NFL;
  img.tile_cols = spr.NFC;
  // The tile map is copied last, so on a false answer every other field of the node is already
  // filled.
  return copy_tim(&img.tim, tim, spr);
}

AD_IMG* new_image() { return static_cast<AD_IMG*>(iAlloc(sizeof(AD_IMG))); }

// Each node's tile map is freed with it; a null list does nothing.
void free_images(AD_IMG* img) {
  while (img) {
    AD_IMG* next = img->next;
    iFree(img->tim);
    iFree(img);
    img = next;
  }
}

void free_sources(AD_SRC* src) {
  while (src) {
    AD_SRC* next = src->next;
    free_images(src->images);
    iFree(src->polygon);
    iFree(src);
    src = next;
  }
}

// Frees every rectangle with its overview, images and sources, then the test patch, and resets the
// count and heads so the CDROM can be filled again.
void free_contents(CDROM& cd) {
  AD_DR* dr = cd.drs;
  while (dr) {
    AD_DR* next = dr->next;
    free_images(dr->overview);
    free_images(dr->images);
    free_sources(dr->sources);
    iFree(dr);
    dr = next;
  }
  cd.drs = nullptr;
  cd.dr_count = 0;
  free_images(cd.test_patch);
  cd.test_patch = nullptr;
}

// Builds the source nodes of a rectangle with their legend images; answers
// false when a node cannot be allocated (what was built stays linked).
bool fill_sources(AD_DR& dr, const gen_file& g) {
  // `link` always points at the last next field, so sources are appended in file order.
  AD_SRC** link = &dr.sources;
  for (const sou_file* s = g.sou_list; s; s = s->next) {
    auto* src = static_cast<AD_SRC*>(iAlloc(sizeof(AD_SRC)));
    // Linked before it is filled, so a later failure still leaves it reachable by free_contents.
    if (!src) return false;
    *link = src;
    link = &src->next;
    src->spec = s->spec;
    src->number = s->number;
    src->nst = s->r1.NST;
    src->nli = s->r1.NLI;
    src->nin = s->r1.NIN;
    text_copy_cut(src->prt, sizeof src->prt, s->r1.PRT);
    text_copy_cut(src->urf, sizeof src->urf, s->r1.URF);
    text_copy_cut(src->edn, sizeof src->edn, s->r1.EDN);
    src->scale = s->r1.SCA;
    text_copy_cut(src->dcd, sizeof src->dcd, s->r1.DCD);
    text_copy_cut(src->pco, sizeof src->pco, s->r1.PCO);
    std::memcpy(src->params, s->r3.params, sizeof src->params);
    // A polygon whose allocation fails is reported and the source node is kept without one, its
    // vertex count not set from the file.
    if (s->vertex_count > 0 && s->vertices) {
      size_t bytes = sizeof(arc_vertex) * static_cast<size_t>(s->vertex_count);
      src->polygon = static_cast<arc_vertex*>(iAlloc(bytes));
      if (src->polygon) {
        std::memcpy(src->polygon, s->vertices, bytes);
        src->vertex_count = s->vertex_count;
      } else {
        iError("Error allocating pointer to chart polygon coordinate array");
      }
    }
    AD_IMG** img_link = &src->images;
    for (const sou_r2* l = s->r2; l; l = l->next) {
      AD_IMG* img = new_image();
      if (!img) return false;
      *img_link = img;
      img_link = &img->next;
      // Legend images take scale factors of 1.
      img->arv = img->brv = 1;
      if (!fill_image(*img, l->spec, l->spr, l->tag_tim)) return false;
      // The two-character legend code comes from the name's seventh and eighth characters; when
      // the name is six characters or shorter both become zero.
      img->code[0] = img->name[6] ? img->name[6] : '\0';
      img->code[1] = img->name[6] ? img->name[7] : '\0';
    }
  }
  return true;
}

// Fills one rectangle from its FDR item and general information record;
// answers false when building must stop (allocation failure).
bool fill_rectangle(AD_DR& dr, const arc_set& set, const thf_fdr& fdr, gen_file& g,
                    arc_product product) {
  // Every rectangle records the transmittal header file's spec, not a file of its own.
  dr.spec = set.thf.thf_spec;
  text_copy_cut(dr.name, sizeof dr.name, fdr.NAM);
  dr.west = arc_dms(fdr.SWO);
  dr.south = arc_dms(fdr.SWA);
  dr.east = arc_dms(fdr.NEO);
  dr.north = arc_dms(fdr.NEA);
  dr.image_count = g.gen_r1.NOZ;
  dr.source_count = g.gen_r1.NOS;

  dr.overview = new_image();
  if (!dr.overview) return false;
  AD_IMG& ovr = *dr.overview;
  ovr.arv = g.gen_r2.ARV;
  ovr.brv = g.gen_r2.BRV;
  ovr.origin_lon = arc_dms(g.gen_r2.LSO);
  ovr.origin_lat = arc_dms(g.gen_r2.PSO);
  if (g.gen_r3 && (g.gen_r3->ZNA == 9 || g.gen_r3->ZNA == 18))
    ovr.zone = static_cast<int16_t>(g.gen_r3->ZNA);
  if (!fill_image(ovr, g.ovr_spec, g.gen_r2.spr, g.gen_r2.tag_tim)) return false;

  // A data set without image records keeps one empty image node.
  dr.images = new_image();
  if (!dr.images) return false;
  AD_IMG* img = dr.images;
  for (const gen_rec3* r3 = g.gen_r3; r3; r3 = r3->next) {
    img->arv = r3->ARV;
    img->brv = r3->BRV;
    img->scale = r3->SCA;
    img->origin_lon = arc_dms(r3->LSO);
    img->origin_lat = arc_dms(r3->PSO);
    img->zone = static_cast<int16_t>(r3->ZNA);
    if (!fill_image(*img, r3->img_spec, r3->spr, r3->tag_tim)) return false;
    // A next node is allocated only when another record follows, so the chain has one node per
    // image record and never fewer than one.
    if (r3->next) {
      img->next = new_image();
      if (!img->next) return false;
      img = img->next;
    }
  }

  // For ADRI the general information record's source chain pointer is cleared and no source nodes
  // are built.
  if (product == ARC_ADRI) {
    g.sou_list = nullptr;
    return true;
  }
  return fill_sources(dr, g);
}

CDROM* build_cdrom(CDROM* cd, arc_set& set, arc_product product) {
  if (!cd) {
    cd = cdrom_alloc();
    if (!cd) return nullptr;
  } else {
    // A reused structure is emptied first; its name is then overwritten.
    free_contents(*cd);
  }
  text_copy_cut(cd->name, sizeof cd->name, set.thf.r1.URF);

  AD_DR** link = &cd->drs;
  // Rectangles pair GEN records with FDR items in step, so building stops at the shorter of the
  // two chains.
  const thf_fdr* fdr = set.thf.r1.NOF > 0 ? set.thf.r1.tag_fdr : nullptr;
  int32_t position = 0;
  for (gen_file* g = set.gen_records; g && fdr; g = g->next, fdr = fdr->next) {
    // Positions count from 1, so rectangle number 0 is free for the test patch that
    // adrg_find_image looks up.
    ++position;
    // ADRI rectangles exist only for data sets with image records; the
    // others keep their position numbers, so numbers can have gaps.
    if (product == ARC_ADRI && !g->gen_r3) continue;
    auto* dr = static_cast<AD_DR*>(iAlloc(sizeof(AD_DR)));
    if (!dr) break;
    *link = dr;
    link = &dr->next;
    ++cd->dr_count;
    dr->number = static_cast<int16_t>(position);
    if (!fill_rectangle(*dr, set, *fdr, *g, product)) break;
  }

  cd->test_patch = new_image();
  if (cd->test_patch) {
    AD_IMG& tp = *cd->test_patch;
    tp.arv = tp.brv = 1;
    arc_spr spr = set.thf.r3.spr;
    // Clearing TIF makes copy_tim skip the tile map.
    spr.TIF[0] = '\0';  // the test patch never carries a map copy
    fill_image(tp, set.thf.patch_spec, spr, nullptr);
  }
  return cd;
}

// The rectangle at 0-based list position `index`, or null.
AD_DR* rectangle_at(CDROM* cd, int32_t index) {
  AD_DR* dr = cd->drs;
  for (int32_t i = 0; dr && i < index; ++i) dr = dr->next;
  // A negative index leaves the loop at the head, so it must be rejected here.
  return index < 0 ? nullptr : dr;
}

}  // namespace

CDROM* cdrom_alloc() {
  auto* cd = static_cast<CDROM*>(iAlloc(sizeof(CDROM)));
  if (!cd) iError("Memory allocation for CDROM structure failed!");
  return cd;
}

CDROM* arc_build_cdrom(CDROM* cd, arc_set* set, arc_product product) {
  return build_cdrom(cd, *set, product);
}

CDROM* adrg_build_cdrom(CDROM* cd, adrg_set* set) { return build_cdrom(cd, *set, ARC_ADRG); }

CDROM* cdrom_free(CDROM* cd) {
  if (!cd) return nullptr;
  free_contents(*cd);
  iFree(cd);
  // Answers null so a caller can clear its pointer in the same statement, as arc_browse_abort
  // does.
  return nullptr;
}

// Accepts every structure; answers 1 without looking at it.
int16_t cdrom_check(const CDROM*) { return 1; }

FILE_SPEC* adrg_find_image(CDROM* cd, int16_t dr_number, int16_t zone, int16_t source,
                           const char* code, AD_IMG** out) {
  *out = nullptr;
  if (!cd) return nullptr;
  // Number 0 selects the test patch; the other look-ups find the rectangle by its number, not its
  // list position.
  if (dr_number == 0) {
    *out = cd->test_patch;
    return cd->test_patch ? &cd->test_patch->spec : nullptr;
  }
  AD_DR* dr = cd->drs;
  while (dr && dr->number != dr_number) dr = dr->next;
  AD_IMG* found = nullptr;
  // A nonzero zone picks the image of that zone; otherwise source 0 picks the overview, and any
  // other source number picks that source's legend image whose two-character code matches, which a
  // null code never does.
  if (dr && zone != 0) {
    for (found = dr->images; found && found->zone != zone;) found = found->next;
  } else if (dr && source == 0) {
    found = dr->overview;
  } else if (dr) {
    AD_SRC* src = dr->sources;
    while (src && src->number != source) src = src->next;
    if (!src) {
      iError("Failed to locate AD_SRC Data structure requested");
      return nullptr;
    }
    for (found = src->images; found; found = found->next)
      if (code && found->code[0] == code[0] && found->code[1] == code[1]) break;
  }
  if (!found) {
    iError("Failed to locate AD_IMG Data structure requested");
    return nullptr;
  }
  *out = found;
  return &found->spec;
}

int16_t adrg_select_dr(CDROM* cd) {
  // The choice persists between calls; title, index and rows are set afresh each time and the rows
  // freed and nulled after the selection.
  static list_choice choice;
  if (!cd) return 0;
  std::snprintf(choice.title, sizeof choice.title, "%s", "ADRG Distribution Rectangle Selection");
  choice.index = 0;
  choice.rows = text_list_new();
  if (!choice.rows) return 0;
  // Whole degrees with halves rounded away from zero, so that a row (and
  // the answer that selects it) reads the same on every platform.
  for (const AD_DR* dr = cd->drs; dr; dr = dr->next)
    text_list_addf(choice.rows, "DR #%d %0.lf to %0.lf and %0.lf to %0.lf", dr->number,
                   round_double(dr->south), round_double(dr->north), round_double(dr->west),
                   round_double(dr->east));
  int16_t answer = iListSelect(&choice);
  text_list_free(choice.rows);
  choice.rows = nullptr;
  // Only an answer of exactly 1 without the stop flag selects a row.
  if (answer != 1 || choice.stop == 1) return 0;
  // With ADRI numbering gaps the row position is not the number itself.
  const AD_DR* dr = rectangle_at(cd, choice.index);
  return dr ? dr->number : 0;
}

int16_t adrg_select_legend(CDROM* cd, int16_t* dr_number, int16_t* source, char code[3]) {
  static list_choice choice;
  if (!cd) return 0;
  std::snprintf(choice.title, sizeof choice.title, "%s", "ADRG Legend Selection");
  choice.index = 0;
  choice.rows = text_list_new();
  if (!choice.rows) return 0;
  // Rows are added rectangle by rectangle, source by source, image by image.
  for (const AD_DR* dr = cd->drs; dr; dr = dr->next) {
    char label[32];
    std::snprintf(label, sizeof label, "%.6s%02ld", dr->name,
                  static_cast<long>(dr->sources ? dr->sources->number : 0));
    for (const AD_SRC* src = dr->sources; src; src = src->next)
      for (const AD_IMG* img = src->images; img; img = img->next)
        text_list_addf(choice.rows, "%s/%s/%s", dr->name, label, img->name);
  }
  int16_t answer = iListSelect(&choice);
  text_list_free(choice.rows);
  choice.rows = nullptr;
  if (answer != 1 || choice.stop == 1) return 0;
  // Walks the same nesting in the same order as the rows were built, so row numbers match the
  // chosen index.
  int32_t row = 0;
  for (const AD_DR* dr = cd->drs; dr; dr = dr->next)
    for (const AD_SRC* src = dr->sources; src; src = src->next)
      for (const AD_IMG* img = src->images; img; img = img->next, ++row)
        if (row == choice.index) {
          *dr_number = dr->number;
          *source = src->number;
          code[0] = img->code[0];
          code[1] = img->code[1];
          // The code is returned as a terminated two-character string.
          code[2] = '\0';
          return 1;
        }
  // An index past the last image selects nothing.
  return 0;
}
