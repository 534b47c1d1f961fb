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

enum arc_product { ADRG, ADRI };

int16_t show(TEXT_LIST *list, const char *title) {
  if (!list) return 0;
  iShowList(title, list);
  text_list_free(list);
  return 1;
}

int16_t browse(const browse_select *select, arc_product product) {
  auto *set = static_cast<arc_set *>(iAlloc(sizeof(arc_set)));
  if (!set) {
    iError("Unable to allocate memory for the header set.");
    iSetDir(&startup_dir);
    return 0;
  }
  auto *adrg = static_cast<adrg_set *>(set);
  auto *adri = static_cast<adri_set *>(set);
  if (product == ADRG)
    adrg_set_init(adrg);
  else
    adri_set_init(adri);

  char prompt[] = "Choose transh01.thf file";
  int32_t cancelled = 0;
  FILE_SPEC *spec = iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr,
                               "transh01.thf", "thf");
  if (!spec) {
    CDROM *none = nullptr;
    if (product == ADRG)
      adrg_browse_abort("ADRG Browse Cancelled", adrg, &none);
    else
      adri_browse_abort("ADRI Browse Cancelled", adri, &none);
    iFree(set);
    return 0;
  }
  set->thf.thf_spec = *spec;

  // Each chosen listing in turn; a flag counts only when it is exactly 1,
  // and ADRI has no source listing.
  const bool is_adrg = product == ADRG;
  bool ok = true;
  iProcessEvents();
  if (select->thf == 1) ok &= (is_adrg ? adrg_browse_thf(adrg) : adri_browse_thf(adri)) == 1;
  iProcessEvents();
  if (select->gen == 1) ok &= (is_adrg ? adrg_browse_gen(adrg) : adri_browse_gen(adri)) == 1;
  iProcessEvents();
  if (is_adrg && select->sou == 1) ok &= adrg_browse_sou(adrg) == 1;
  iProcessEvents();
  if (select->qal == 1) ok &= (is_adrg ? adrg_browse_qal(adrg) : adri_browse_qal(adri)) == 1;
  iProcessEvents();

  if (product == ADRG)
    adrg_release_headers(adrg);
  else
    adri_release_headers(adri);
  iFree(set);
  iFree(spec);
  iSetDir(&startup_dir);
  iProcessEvents();
  return ok ? 1 : 0;
}

// One listing step: read with `read`, list with `list`, or report `error`.
template <typename Set>
int16_t browse_step(Set *set, int16_t (*read)(Set *), TEXT_LIST *(*list)(Set *),
                    const int16_t &loaded, const char *title, const char *error) {
  if (read(set) == 1) return show(list(set), title);
  if (loaded != 1) iError("%s", error);
  return 0;
}

int16_t browse_abort(const char *message, arc_set *set, CDROM **holder, arc_product product) {
  if (message) iError("%s", message);
  iSetDir(&startup_dir);
  if (holder && *holder) *holder = cdrom_free(*holder);
  if (set) {
    if (product == ADRG)
      adrg_release_headers(static_cast<adrg_set *>(set));
    else
      adri_release_headers(static_cast<adri_set *>(set));
  }
  return 0;
}

}  // namespace

int16_t adrg_browse(browse_select *select) { return browse(select, ADRG); }

int16_t adri_browse(browse_select *select) { return browse(select, ADRI); }

int16_t adrg_browse_thf(adrg_set *set) {
  return browse_step(set, adrg_read_thf, adrg_list_thf, set->thf_loaded,
              "Transmittal Header File Listing", "Error on read of THF");
}

int16_t adrg_browse_gen(adrg_set *set) {
  return browse_step(set, adrg_read_gen, adrg_list_gen, set->gen_loaded,
              "General Information File Listing", "Error on read of GEN");
}

int16_t adrg_browse_qal(adrg_set *set) {
  return browse_step(set, adrg_read_qal, adrg_list_qal, set->qal_loaded,
              "Quality Information File Listing", "Error on read of QAL");
}

int16_t adri_browse_thf(adri_set *set) {
  return browse_step(set, adri_read_thf, adri_list_thf, set->thf_loaded,
              "Transmittal Header File Listing", "Error on read of THF");
}

int16_t adri_browse_gen(adri_set *set) {
  return browse_step(set, adri_read_gen, adri_list_gen, set->gen_loaded,
              "General Information File Listing", "Error on read of GEN");
}

int16_t adri_browse_qal(adri_set *set) {
  return browse_step(set, adri_read_qal, adri_list_qal, set->qal_loaded,
              "Quality Information File Listing", "Error on read of QAL");
}

int16_t adrg_browse_sou(adrg_set *set) {
  if (adrg_read_sou(set) != 1) {
    if (!(set->gen_records && set->gen_records->sou_read == 1)) iError("Error on read of SOU");
    return 0;
  }
  int d = 1;
  for (gen_file *g = set->gen_records; g; g = g->next, ++d) {
    char title[64];
    std::snprintf(title, sizeof title, "Source Information File Listing for DR #%d", d);
    show(adrg_list_sou(g->sou_list), title);  // a data set without sources is reported
  }
  return 1;
}

int16_t adrg_browse_abort(const char *message, adrg_set *set, CDROM **holder) {
  return browse_abort(message, set, holder, ADRG);
}

int16_t adri_browse_abort(const char *message, adri_set *set, CDROM **holder) {
  return browse_abort(message, set, holder, ADRI);
}
