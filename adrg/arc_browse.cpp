// Listings ("browse") of ADRG and ADRI products: the transmittal header,
// general information, source (ADRG) and quality files, as the caller's
// browse_select flags choose.  Each entry asks for the product directory,
// reads what the chosen listings need, shows one list per listing through
// iShowList, releases everything and returns to the start-up directory.
#include <cstdio>
#include <cstring>

#include "adrg/arc.h"
#include "adrg/arc_util.h"

namespace {

int16_t show(TEXT_LIST* list, const char* title) {
  if (!list) return 0;
  iShowList(title, list);
  text_list_free(list);
  return 1;
}

// One listing step: read with `read`, list with `list`, or report `error`.
int16_t browse_step(arc_set* set, arc_product product, int16_t (*read)(arc_set*, arc_product),
                    TEXT_LIST* (*list)(arc_set*, arc_product), const int16_t& loaded,
                    const char* title, const char* error) {
  if (read(set, product) == 1) return show(list(set, product), title);
  if (loaded != 1 && !set->refused) iError("%s", error);
  return 0;
}

TEXT_LIST* list_thf(arc_set* set, arc_product) { return arc_list_thf(set); }

}  // namespace

int16_t arc_browse(browse_select* select, arc_product product) {
  auto* set = static_cast<arc_set*>(iAlloc(sizeof(arc_set)));
  if (!set) {
    iError("Unable to allocate memory for the header set.");
    iSetDir(&startup_dir);
    return 0;
  }
  arc_set_init(set);

  char prompt[] = "Choose transh01.thf file";
  int32_t cancelled = 0;
  FILE_SPEC* spec =
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "transh01.thf", "thf");
  if (!spec) {
    CDROM* none = nullptr;
    arc_browse_abort(product == ARC_ADRG ? "ADRG Browse Cancelled" : "ADRI Browse Cancelled", set,
                     &none, product);
    iFree(set);
    return 0;
  }
  set->thf.thf_spec = *spec;
  set->listing = 1;

  // Each chosen listing in turn; a flag counts only when it is exactly 1,
  // the "all" flag chooses every listing (as for the DGIWG and CRP
  // products), and ADRI has no source listing.  A disc of the other
  // product ends the listings at the first, which has said so.
  const bool all = select->all == 1;
  bool ok = true;
  iProcessEvents();
  if (all || select->thf == 1) ok &= arc_browse_thf(set, product) == 1;
  iProcessEvents();
  if (!set->refused && (all || select->gen == 1)) ok &= arc_browse_gen(set, product) == 1;
  iProcessEvents();
  if (!set->refused && product == ARC_ADRG && (all || select->sou == 1))
    ok &= adrg_browse_sou(static_cast<adrg_set*>(set)) == 1;
  iProcessEvents();
  if (!set->refused && (all || select->qal == 1)) ok &= arc_browse_qal(set, product) == 1;
  iProcessEvents();

  arc_release_headers(set, product);
  iFree(set);
  iFree(spec);
  iSetDir(&startup_dir);
  iProcessEvents();
  return ok ? 1 : 0;
}

int16_t adrg_browse(browse_select* select) { return arc_browse(select, ARC_ADRG); }

int16_t arc_browse_thf(arc_set* set, arc_product product) {
  return browse_step(set, product, arc_read_thf, list_thf, set->thf_loaded,
                     "Transmittal Header File Listing", "Error on read of THF");
}

int16_t arc_browse_gen(arc_set* set, arc_product product) {
  return browse_step(set, product, arc_read_gen, arc_list_gen, set->gen_loaded,
                     "General Information File Listing", "Error on read of GEN");
}

int16_t arc_browse_qal(arc_set* set, arc_product product) {
  return browse_step(set, product, arc_read_qal, arc_list_qal, set->qal_loaded,
                     "Quality Information File Listing", "Error on read of QAL");
}

int16_t adrg_browse_thf(adrg_set* set) { return arc_browse_thf(set, ARC_ADRG); }

int16_t adrg_browse_gen(adrg_set* set) { return arc_browse_gen(set, ARC_ADRG); }

int16_t adrg_browse_qal(adrg_set* set) { return arc_browse_qal(set, ARC_ADRG); }

int16_t adrg_browse_sou(adrg_set* set) {
  if (adrg_read_sou(set) != 1) {
    if (!(set->gen_records && set->gen_records->sou_read == 1) && !set->refused)
      iError("Error on read of SOU");
    return 0;
  }
  int d = 1;
  for (gen_file* g = set->gen_records; g; g = g->next, ++d) {
    char title[64];
    // A data set whose GEN counts source files that are not on the disc has
    // been noted by the reader ("No source file ..."); saying so again as an
    // error would only repeat it.  One whose GEN counts none is reported by
    // the listing.
    if (!g->sou_list && g->gen_r1.NOS > 0) continue;
    std::snprintf(title, sizeof title, "Source Information File Listing for DR #%d", d);
    show(adrg_list_sou(g->sou_list), title);
  }
  return 1;
}

int16_t arc_browse_abort(const char* message, arc_set* set, CDROM** holder, arc_product product) {
  if (message) iError("%s", message);
  iSetDir(&startup_dir);
  if (holder && *holder) *holder = cdrom_free(*holder);
  if (set) arc_release_headers(set, product);
  return 0;
}

int16_t adrg_browse_abort(const char* message, adrg_set* set, CDROM** holder) {
  return arc_browse_abort(message, set, holder, ARC_ADRG);
}
