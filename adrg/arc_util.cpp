// Helpers shared by the ADRG and ADRI header readers and listings.
#include "adrg/arc_util.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Values of a subfield request entry, by the format code the ISO 8211 reader
// found for it (A 0, I 1, R 2, S 3, C 4, B 5, X 6; -1 not found).

namespace {

enum : int16_t { F_A = 0, F_I = 1, F_R = 2, F_S = 3, F_C = 4, F_B = 5, F_X = 6 };

bool is_int_code(int16_t t) { return t == F_I || t == F_C; }
bool is_real_code(int16_t t) { return t == F_R || t == F_S; }

// Reads a decimal real whose exponent may be written with 'D'.
double text_to_real(const char *text) {
  std::string s(text);
  for (char &c : s)
    if (c == 'D' || c == 'd') c = 'E';
  return std::strtod(s.c_str(), nullptr);
}

int32_t text_to_int(const char *text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (errno != 0 || v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

int32_t real_to_int(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return static_cast<int32_t>(std::lround(v));
}

// Stores the value of one found entry into its member.  Answers false when a
// name did not fit.
bool store(const subs &e, const arc_sub &sub, char *rec) {
  char *member = rec + sub.offset;
  switch (sub.kind) {
    case ARC_TEXT:
    case ARC_NAME: {
      char number[40];
      const char *text = "";
      if (is_int_code(e.type)) {
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(e.val.I));
        text = number;
      } else if (is_real_code(e.type)) {
        std::snprintf(number, sizeof number, "%g", e.val.R);
        text = number;
      } else if (e.val.A) {
        text = e.val.A;
      }
      if (sub.kind == ARC_NAME) {
        // A fixed-width name is padded with blanks that are no part of it.
        std::string name(text);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (arc_copy_text(member, sub.size, name.c_str())) return true;
        std::memset(member, 0, sub.size);
        return false;
      }
      arc_copy_text(member, sub.size, text);
      return true;
    }
    case ARC_INT: {
      int32_t v = 0;
      if (is_int_code(e.type))
        v = e.val.I;
      else if (is_real_code(e.type))
        v = real_to_int(e.val.R);
      else if (e.val.A)
        v = text_to_int(e.val.A);
      std::memcpy(member, &v, sizeof v);
      return true;
    }
    case ARC_REAL: {
      double v = 0.0;
      if (is_real_code(e.type))
        v = e.val.R;
      else if (is_int_code(e.type))
        v = e.val.I;
      else if (e.val.A)
        v = text_to_real(e.val.A);
      std::memcpy(member, &v, sizeof v);
      return true;
    }
  }
  return true;
}

}  // namespace

int arc_extract(arc_set &set, const char *file, int16_t rec, const char *tag, int16_t occ,
                void *dst, const arc_sub *subs_wanted, int n) {
  if (n <= 0 || n > ARC_MAX_SUBS) return 0;
  subs req[ARC_MAX_SUBS];
  std::memset(req, 0, sizeof req);
  for (int i = 0; i < n; ++i) {
    std::snprintf(req[i].label, sizeof req[i].label, "%s", subs_wanted[i].label);
    req[i].type = -1;
  }
  int16_t count = static_cast<int16_t>(n);
  int16_t err = 0, rec_out = 0, status = 0;
  int found = isoExtractSUBF(&set.cdf_list, file, rec, tag, occ, &count, req, &err, &rec_out,
                             &status);
  if (found <= 0) {
    iError("isoExtractSUBF failure");
    isoFreeSUBF(req, static_cast<int16_t>(n));
    return 0;
  }
  bool names_ok = true;
  char *base = static_cast<char *>(dst);
  for (int i = 0; i < n; ++i) {
    if (req[i].type < 0) continue;
    if (!store(req[i], subs_wanted[i], base)) {
      iError("%s: %s->%s is too long", file, tag, subs_wanted[i].label);
      names_ok = false;
    }
  }
  isoFreeSUBF(req, static_cast<int16_t>(n));
  return names_ok ? found : -1;
}

bool arc_required(int found, const char *file, int rec, const char *tag) {
  if (found == 0) iError("%s: record %d holds no %s field", file, rec, tag);
  return found > 0;
}

int arc_extract_spr(arc_set &set, const char *file, int16_t rec, arc_spr *spr) {
  static const arc_sub kSpr[] = {
      ARC_INT(arc_spr, NUL, "NUL"), ARC_INT(arc_spr, NUS, "NUS"), ARC_INT(arc_spr, NLL, "NLL"),
      ARC_INT(arc_spr, NLS, "NLS"), ARC_INT(arc_spr, NFL, "NFL"), ARC_INT(arc_spr, NFC, "NFC"),
      ARC_INT(arc_spr, PNC, "PNC"), ARC_INT(arc_spr, PNL, "PNL"), ARC_INT(arc_spr, COD, "COD"),
      ARC_INT(arc_spr, ROD, "ROD"), ARC_INT(arc_spr, POR, "POR"), ARC_INT(arc_spr, PCB, "PCB"),
      ARC_INT(arc_spr, PVB, "PVB"), ARC_NAM(arc_spr, BAD, "BAD"), ARC_TXT(arc_spr, TIF, "TIF"),
  };
  return arc_extract(set, file, rec, "SPR", 1, spr, kSpr, 15);
}

bool arc_copy_text(char *dst, size_t size, const char *src) {
  if (size == 0) return false;
  size_t len = std::strlen(src);
  bool fits = len < size;
  if (!fits) len = size - 1;
  std::memcpy(dst, src, len);
  dst[len] = '\0';
  return fits;
}

bool arc_count_ok(const char *file, const char *label, int32_t value, int32_t max) {
  if (value >= 0 && value <= max) return true;
  iError("%s holds %s %ld, outside 0 to %ld", file, label, static_cast<long>(value),
         static_cast<long>(max));
  return false;
}

bool arc_has_tim(const arc_spr &spr) { return spr.TIF[0] == 'Y'; }

bool arc_spr_ok(const char *file, const arc_spr &spr) {
  if (!arc_count_ok(file, "SPR->NFL", spr.NFL, ARC_MAX_TILE_ROWS)) return false;
  if (!arc_count_ok(file, "SPR->NFC", spr.NFC, ARC_MAX_TILE_ROWS)) return false;
  if (!arc_has_tim(spr)) return true;
  if (spr.NFL < 1 || spr.NFC < 1 ||
      static_cast<int64_t>(spr.NFL) * spr.NFC > static_cast<int64_t>(ARC_MAX_TILES)) {
    iError("%s holds a tile index map of %ld by %ld tiles", file, static_cast<long>(spr.NFL),
           static_cast<long>(spr.NFC));
    return false;
  }
  return true;
}

tag_tim_rec *arc_read_tim(arc_set &set, CDF *cfp, const char *file, const arc_spr &spr,
                          const char *what) {
  auto *tim = static_cast<tag_tim_rec *>(iAlloc(sizeof(tag_tim_rec)));
  if (!tim) {
    iError("%s->tag_tim == NULL", what);
    return nullptr;
  }
  size_t entries = static_cast<size_t>(spr.NFL) * static_cast<size_t>(spr.NFC);
  tim->TSI = static_cast<int32_t *>(iAlloc(entries * sizeof(int32_t)));
  if (!tim->TSI) {
    iError("%s->tag_tim->TSI == NULL", what);
    arc_free_tim(&tim);
    return nullptr;
  }
  if (isoGetTIM(&set.cdf_list, cfp, tim->TSI, static_cast<int16_t>(spr.NFL),
                static_cast<int16_t>(spr.NFC), 1) != 0) {
    iError("%s: the tile index map could not be read", file);
    arc_free_tim(&tim);
    return nullptr;
  }
  // A stored tile number counts tiles from 1; there are at most NFL x NFC.
  for (size_t i = 0; i < entries; ++i) {
    if (tim->TSI[i] < 0 || static_cast<size_t>(tim->TSI[i]) > entries) {
      iError("%s: tile index map holds an invalid tile number", file);
      arc_free_tim(&tim);
      return nullptr;
    }
  }
  return tim;
}

void arc_free_tim(tag_tim_rec **tim) {
  if (!*tim) return;
  iFree((*tim)->TSI);
  iFree(*tim);
  *tim = nullptr;
}

int16_t arc_read_rci(arc_set &set, CDF *cfp, const char *file, int16_t rec, arc_rci **out,
                     int32_t *count, const char *alloc_message) {
  *out = nullptr;
  *count = 0;
  if (!cfp || cfp->record_no != rec) return 0;
  int field = -1;
  for (int i = 0; i < cfp->ndir; ++i) {
    if (std::strncmp(cfp->dir[i].tag, "RCI", 3) == 0) {
      field = i;
      break;
    }
  }
  if (field < 0) return 0;
  int32_t length = cfp->dir[field].length;
  if (length < 1) return 0;
  int32_t points = (length - 1) / 21;
  if (points > ARC_MAX_VERTICES) {
    iError("%s: RCI field of record %d holds too many points", file, rec);
    return 0;
  }
  std::vector<char> buf(static_cast<size_t>(length) + 1, '\0');
  char tag_out[8] = {0};
  int32_t got = length, offset = 0;
  int16_t err = 0, rec_out = 0, field_out = 0, offset_status = 0;
  CDF *res = isoGetField(&set.cdf_list, cfp, file, rec, static_cast<int16_t>(field + 1),
                         tag_out, &got, &offset, buf.data(), &err, &rec_out, &field_out,
                         &offset_status);
  if (!res || field_out != field + 1 || got < points * 21) return 0;

  arc_rci *first = nullptr, **link = &first;
  for (int32_t p = 0; p < points; ++p) {
    auto *pt = static_cast<arc_rci *>(iAlloc(sizeof(arc_rci)));
    if (!pt) {
      iError("%s", alloc_message);
      arc_free_rci(&first);
      return 0;
    }
    const char *group = buf.data() + p * 21;
    std::memcpy(pt->LON, group, 11);
    std::memcpy(pt->LAT, group + 11, 10);
    *link = pt;
    link = &pt->next;
  }
  *out = first;
  *count = points;
  return 1;
}

void arc_free_rci(arc_rci **points) {
  arc_rci *p = *points;
  while (p) {
    arc_rci *next = p->next;
    iFree(p);
    p = next;
  }
  *points = nullptr;
}

double arc_dms(const char *text) {
  char copy[64];
  arc_copy_text(copy, sizeof copy, text);
  double deg = 0.0;
  dms_text_to_deg(copy, &deg);
  return deg;
}

void arc_line(TEXT_LIST *list, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  va_copy(ap2, ap);
  int len = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string line;
  if (len > 0) {
    line.resize(static_cast<size_t>(len) + 1);
    std::vsnprintf(&line[0], line.size(), format, ap2);
    line.resize(static_cast<size_t>(len));
  }
  va_end(ap2);
  text_list_add(list, 0, line.c_str(), 0);
}

void arc_list_spr(TEXT_LIST *list, const arc_spr &s) {
  const struct {
    const char *label;
    int32_t value;
  } lines[] = {{"SPR->NUL", s.NUL}, {"SPR->NUS", s.NUS}, {"SPR->NLL", s.NLL},
               {"SPR->NLS", s.NLS}, {"SPR->NFL", s.NFL}, {"SPR->NFC", s.NFC},
               {"SPR->PNC", s.PNC}, {"SPR->PNL", s.PNL}, {"SPR->COD", s.COD},
               {"SPR->ROD", s.ROD}, {"SPR->POR", s.POR}, {"SPR->PCB", s.PCB},
               {"SPR->PVB", s.PVB}};
  for (const auto &l : lines) arc_line(list, "%-15.15s%ld ", l.label, static_cast<long>(l.value));
  arc_line(list, "%-15.15s%s", "SPR->BAD", s.BAD);
  arc_line(list, "%-15.15s%s", "SPR->TIF", s.TIF);
}

void arc_dirs::push(const char *name) {
  FILE_SPEC where;
  std::memset(&where, 0, sizeof where);
  iPushDir(name, &where);
  if (where.dir.path[0] != '\0') pushed = true;
}

void arc_dirs::dispose() {
  if (pushed) iDisposeDir();
  pushed = false;
}
