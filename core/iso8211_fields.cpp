// Table-driven reading of ISO 8211 header records.
#include "core/iso8211_fields.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text.h"

namespace {

bool is_int_code(int16_t t) { return t == ISO_FMT_I || t == ISO_FMT_C; }
// R and S are both parsed with isoAtof into val.R, so either one may fill a real member or be
// rounded into an integer member.
bool is_real_code(int16_t t) { return t == ISO_FMT_R || t == ISO_FMT_S; }

// Reads a decimal real whose exponent may be written with 'D'.
double text_to_real(const char* text) {
  // Every 'D' or 'd' becomes 'E', so "1.5D3" reads as 1500; text that strtod cannot parse gives 0.
  std::string s(text);
  for (char& c : s)
    if (c == 'D' || c == 'd') c = 'E';
  return std::strtod(s.c_str(), nullptr);
}

int32_t text_to_int(const char* text) {
  // errno is reset so that an ERANGE from strtol is seen. Text out of the int32_t range gives 0
  // rather than a clamped value, and non-numeric text also gives 0.
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (errno != 0 || v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

int32_t real_to_int(double v) {
  // The negated test also rejects NaN, which fails both comparisons. Values within the range are
  // rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3.
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return static_cast<int32_t>(std::lround(v));
}

// Stores the value of one found entry into its member.  Answers false when a
// name did not fit.
bool store(const subs& e, const iso_sub& sub, char* rec) {
  // The offset comes from offsetof through ISO_SUB, so the table must describe the type of the
  // record at rec.
  char* member = rec + sub.offset;
  switch (sub.kind) {
    case ISO_KIND_TEXT:
    case ISO_KIND_NAME: {
      // 40 bytes hold any %ld of an int32_t and any %g output.
      char number[40];
      // A text entry whose val.A is null stores an empty text.
      const char* text = "";
      if (is_int_code(e.type)) {
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(e.val.I));
        text = number;
      } else if (is_real_code(e.type)) {
        std::snprintf(number, sizeof number, "%g", e.val.R);
        text = number;
      } else if (e.val.A) {
        text = e.val.A;
      }
      // Trailing blanks are removed first, so padding does not count against the width. When
      // text_copy_cut answers false, the whole member is zeroed, so a refused name leaves it empty
      // rather than cut.
      if (sub.kind == ISO_KIND_NAME) {
        // A fixed-width name is padded with blanks that are no part of it.
        std::string name(text);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (text_copy_cut(member, sub.size, name.c_str())) return true;
        std::memset(member, 0, sub.size);
        return false;
      }
      // Here the answer of text_copy_cut is ignored: a longer text is kept cut and still counts as
      // stored.
      text_copy_cut(member, sub.size, text);
      return true;
    }
    case ISO_KIND_INT: {
      int32_t v = 0;
      if (is_int_code(e.type))
        v = e.val.I;
      else if (is_real_code(e.type))
        v = real_to_int(e.val.R);
      else if (e.val.A)
        v = text_to_int(e.val.A);
      // memcpy writes into a char buffer at any offset without needing int32_t alignment; the same
      // holds for the double below.
      std::memcpy(member, &v, sizeof v);
      return true;
    }
    case ISO_KIND_REAL: {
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
  // A kind outside the four stores nothing and is not counted as a refused name.
  return true;
}

}  // namespace

int iso_extract(CDF** open_files, const char* file, int16_t rec, const char* tag, int16_t occ,
                void* dst, const iso_sub* subs_wanted, int n) {
  // n also bounds the fixed req array, so a table of more than ISO_MAX_SUBS entries is turned away
  // with 0 and no message.
  if (n <= 0 || n > ISO_MAX_SUBS) return 0;
  subs req[ISO_MAX_SUBS];
  // Zeroing leaves every label terminated and every unmatched val.A null.
  std::memset(req, 0, sizeof req);
  for (int i = 0; i < n; ++i) {
    std::snprintf(req[i].label, sizeof req[i].label, "%s", subs_wanted[i].label);
    // -1 marks "not found"; an entry still at -1 after the lookup leaves its member untouched.
    req[i].type = -1;
  }
  int16_t count = static_cast<int16_t>(n);
  int16_t err = 0, rec_out = 0, status = 0;
  int found = isoExtractSUBF(open_files, file, rec, tag, occ, &count, req, &err, &rec_out, &status);
  // After a failed lookup, isoFreeSUBF over all n entries finds only entries with null texts and
  // frees nothing.
  if (found <= 0) {
    iError("isoExtractSUBF failure");
    isoFreeSUBF(req, static_cast<int16_t>(n));
    return 0;
  }
  bool names_ok = true;
  char* base = static_cast<char*>(dst);
  for (int i = 0; i < n; ++i) {
    // A refused name does not stop the loop: every later member is still stored, and the result
    // becomes -1.
    if (req[i].type < 0) continue;
    if (!store(req[i], subs_wanted[i], base)) {
      iError("%s: %s->%s is too long", file, tag, subs_wanted[i].label);
      names_ok = false;
    }
  }
  // Only texts of types A, B and X are freed; converted numbers are not pointers anymore.
  isoFreeSUBF(req, static_cast<int16_t>(n));
  return names_ok ? found : -1;
}

int iso_occurrences(CDF** open_files, const char* file, int16_t rec, const char* tag) {
  // A fetch of no bytes of field 1 moves to the record and reads its
  // directory.
  char field_tag[8] = {0};
  char none[1];
  int32_t length = 0, offset = 0;
  int16_t err = 0, rec_out = 0, field_out = 0, off_err = 0;
  CDF* cfp = isoGetField(open_files, nullptr, file, rec, 1, field_tag, &length, &offset, none, &err,
                         &rec_out, &field_out, &off_err);
  // rec_out is compared because the fetch may land on another record. isoReadDir fills cfp->dir
  // and cfp->ndir, which the count reads.
  if (!cfp || err != 0 || rec_out != rec || isoReadDir(cfp) != 0) {
    iError("%s: record %d cannot be read", file, rec);
    return -1;
  }
  int count = 0;
  // Only three characters are compared, so the count gives the valid occ values 1..count for
  // iso_extract.
  for (int i = 0; i < cfp->ndir; ++i)
    if (std::strncmp(cfp->dir[i].tag, tag, 3) == 0) ++count;
  return count;
}

bool iso_required(int found, const char* file, int rec, const char* tag) {
  // A found value of -1 answers false with no message here, because iso_extract has already
  // reported the refused name.
  if (found == 0) iError("%s: record %d holds no %s field", file, rec, tag);
  return found > 0;
}

bool iso_count_ok(const char* file, const char* label, int32_t value, int32_t max) {
  // Both bounds are inclusive: with max 10, the values 0 and 10 pass, while -1 and 11 fail.
  if (value >= 0 && value <= max) return true;
  iError("%s holds %s %ld, outside 0 to %ld", file, label, static_cast<long>(value),
         static_cast<long>(max));
  return false;
}

tag_tim_rec* iso_read_tim(CDF** open_files, CDF* cfp, const char* file, int32_t rows, int32_t cols,
                          const char* what) {
  auto* tim = static_cast<tag_tim_rec*>(iAlloc(sizeof(tag_tim_rec)));
  if (!tim) {
    iError("%s->tag_tim == NULL", what);
    return nullptr;
  }
  // The product is formed in size_t so it cannot overflow int32_t; 3 x 4 gives 12 entries.
  size_t entries = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  tim->TSI = static_cast<int32_t*>(iAlloc(entries * sizeof(int32_t)));
  if (!tim->TSI) {
    iError("%s->tag_tim->TSI == NULL", what);
    iso_free_tim(&tim);
    return nullptr;
  }
  // A first_field of 1 makes isoGetTIM scan fields from the first until it meets the tag TIM.
  if (isoGetTIM(open_files, cfp, tim->TSI, static_cast<int16_t>(rows), static_cast<int16_t>(cols),
                1) != 0) {
    iError("%s: the tile index map could not be read", file);
    iso_free_tim(&tim);
    return nullptr;
  }
  // A stored tile number counts tiles from 1; there are at most rows x cols.
  for (size_t i = 0; i < entries; ++i) {
    // With 12 entries, the numbers 0 to 12 are accepted. Any other number discards the whole map.
    if (tim->TSI[i] < 0 || static_cast<size_t>(tim->TSI[i]) > entries) {
      iError("%s: tile index map holds an invalid tile number", file);
      iso_free_tim(&tim);
      return nullptr;
    }
  }
  return tim;
}

void iso_free_tim(tag_tim_rec** tim) {
  // A null holder is left alone; nulling *tim afterwards keeps a second call harmless.
  if (!*tim) return;
  iFree((*tim)->TSI);
  iFree(*tim);
  *tim = nullptr;
}

int16_t iso_read_groups(CDF** open_files, CDF* cfp, const char* file, int16_t rec, const char* tag,
                        int32_t group_bytes, int32_t max_groups, std::vector<char>* bytes,
                        int32_t* count) {
  *count = 0;
  // Outputs are emptied first, so every 0 answer leaves no bytes and no groups.
  bytes->clear();
  // The directory in cfp belongs only to its current record, so another rec cannot be looked up in
  // it.
  if (!cfp || cfp->record_no != rec || group_bytes < 1) return 0;
  int field = -1;
  const size_t tag_len = std::strlen(tag);
  for (int i = 0; i < cfp->ndir; ++i) {
    // All of the tag's characters are compared, unlike the three in iso_occurrences, and only the
    // first match is used.
    if (std::strncmp(cfp->dir[i].tag, tag, tag_len) == 0) {
      field = i;
      break;
    }
  }
  if (field < 0) return 0;
  int32_t length = cfp->dir[field].length;
  if (length < 1) return 0;
  // The last byte of a field is its terminator.
  const int32_t groups = (length - 1) / group_bytes;
  if (groups > max_groups) {
    iError("%s: %s field of record %d holds too many points", file, tag, rec);
    return 0;
  }
  // One byte more than the field leaves the bytes NUL-terminated.
  std::vector<char> buf(static_cast<size_t>(length) + 1, '\0');
  char tag_out[8] = {0};
  int32_t got = length, offset = 0;
  int16_t err = 0, rec_out = 0, field_out = 0, offset_status = 0;
  CDF* res = isoGetField(open_files, cfp, file, rec, static_cast<int16_t>(field + 1), tag_out, &got,
                         &offset, buf.data(), &err, &rec_out, &field_out, &offset_status);
  // The directory index is 0-based and field numbers start at 1, hence field + 1. Fewer bytes than
  // the whole groups fails, leaving *bytes empty.
  if (!res || field_out != field + 1 || got < groups * group_bytes) return 0;
  bytes->swap(buf);
  *count = groups;
  return 1;
}
