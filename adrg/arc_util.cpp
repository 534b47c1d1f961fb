// Helpers shared by the ADRG and ADRI header readers and listings.
#include "adrg/arc_util.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/text.h"

int arc_extract_spr(arc_set& set, const char* file, int16_t rec, arc_spr* spr) {
  // The subfields are read through the iso_spr_subs table; its entry count comes from iso_count.
  return iso_extract(&set.cdf_list, file, rec, "SPR", 1, spr, iso_spr_subs,
                     iso_count(iso_spr_subs));
}

bool arc_spr_ok(const char* file, const arc_spr& spr) {
  // NFC is also held to ARC_MAX_TILE_ROWS, the same limit as NFL.
  if (!iso_count_ok(file, "SPR->NFL", spr.NFL, ARC_MAX_TILE_ROWS)) return false;
  if (!iso_count_ok(file, "SPR->NFC", spr.NFC, ARC_MAX_TILE_ROWS)) return false;
  // Without a tile index map, counts within range are enough.
  if (!iso_spr_has_tim(spr)) return true;
  // The product is taken in 64 bits, so it cannot overflow. For example, NFL 3 and NFC 4 give 12
  // tiles, which are compared with ARC_MAX_TILES.
  if (spr.NFL < 1 || spr.NFC < 1 ||
      static_cast<int64_t>(spr.NFL) * spr.NFC > static_cast<int64_t>(ARC_MAX_TILES)) {
    iError("%s holds a tile index map of %ld by %ld tiles", file, static_cast<long>(spr.NFL),
           static_cast<long>(spr.NFC));
    return false;
  }
  return true;
}

int16_t arc_read_rci(arc_set& set, CDF* cfp, const char* file, int16_t rec, arc_rci** out,
                     int32_t* count, const char* alloc_message) {
  *out = nullptr;
  *count = 0;
  std::vector<char> field;
  int32_t points = 0;
  // On success, field holds `points` groups of SZ_RCI_POINT characters each.
  if (!iso_read_groups(&set.cdf_list, cfp, file, rec, "RCI", SZ_RCI_POINT, ARC_MAX_VERTICES, &field,
                       &points))
    return 0;
  // link always addresses the pointer slot that the next point fills, so points chain in field
  // order without walking the list.
  arc_rci *first = nullptr, **link = &first;
  for (int32_t p = 0; p < points; ++p) {
    auto* pt = static_cast<arc_rci*>(iAlloc(sizeof(arc_rci)));
    if (!pt) {
      iError("%s", alloc_message);
      // Frees the points chained so far; *out and *count keep the empty values set above.
      arc_free_rci(&first);
      return 0;
    }
    // Group p starts at p * SZ_RCI_POINT: longitude first, then latitude at offset SZ_RCI_LON.
    const char* group = field.data() + static_cast<size_t>(p) * SZ_RCI_POINT;
    std::memcpy(pt->LON, group, SZ_RCI_LON);
    std::memcpy(pt->LAT, group + SZ_RCI_LON, SZ_RCI_LAT);
    *link = pt;
    link = &pt->next;
  }
  *out = first;
  *count = points;
  return 1;
}

void arc_free_rci(arc_rci** points) {
  // Each next pointer is saved before its point is freed. *points is then nulled, so the caller
  // holds no freed pointer.
  arc_rci* p = *points;
  while (p) {
    arc_rci* next = p->next;
    iFree(p);
    p = next;
  }
  *points = nullptr;
}

double arc_dms(const char* text) {
  char copy[64];
  // The conversion works on this local copy of up to 64 characters, which leaves the caller's text
  // unchanged.
  text_copy_cut(copy, sizeof copy, text);
  double deg = 0.0;
  dms_text_to_deg(copy, &deg);
  return deg;
}

bool arc_dirs::push(const char* name) {
  FILE_SPEC where;
  // The spec starts zeroed, so an empty path after iPushDir means the push did not happen.
  std::memset(&where, 0, sizeof where);
  iPushDir(name, &where);
  if (where.dir.path[0] == '\0') return false;
  pushed = true;
  return true;
}

void arc_dirs::dispose() {
  // Clearing pushed makes a second dispose do nothing.
  if (pushed) iDisposeDir();
  pushed = false;
}
