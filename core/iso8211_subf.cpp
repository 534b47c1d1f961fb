// ISO 8211 subfield extraction: subfields by field tag, occurrence and
// label, typed values, repeating groups, tile index maps and the number
// texts of the header files.
//
// A field's data is walked with its field description: each subfield is
// either of fixed width, or ended by the unit terminator 0x1F (or by another
// delimiter the format names). Every walk is bounded by the field's length
// as the record's directory gives it; buffers are sized from that length.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/iso8211.h"
#include "core/iso8211_internal.h"

namespace {

constexpr char UT = 0x1f;                 // unit terminator
constexpr char FT = 0x1e;                 // field terminator
constexpr int32_t SZ_FIRST_FETCH = 2048;  // bytes of field 1 fetched up front
constexpr int SZ_LABEL_MATCH = 6;         // label characters compared

// Extent of one subfield that starts at `pos` of `data` (n bytes):
// `span` bytes up to the next subfield, `text` bytes of value (the span
// without its delimiter). A delimited subfield without its delimiter ends
// at the last byte of the field data, which does not belong to the value
// (it is the field terminator of a well-formed field).
struct Extent {
  int32_t span;
  int32_t text;
  bool delimited;
};

Extent measure(const ISO_SUBF_DESC& sub, const char* data, int32_t n, int32_t pos) {
  if (sub.width >= 0) return {sub.width, sub.width, false};
  // -1 is the unit terminator; -(c + 1) any other delimiter c.
  const char delimiter = sub.width == -1 ? UT : static_cast<char>(-sub.width - 1);
  if (pos >= n) return {0, 0, true};
  const void* hit = std::memchr(data + pos, delimiter, static_cast<size_t>(n - pos));
  if (hit) {
    int32_t text = static_cast<int32_t>(static_cast<const char*>(hit) - (data + pos));
    return {text + 1, text, true};
  }
  return {n - pos, n - pos - 1, true};
}

bool label_matches(const char* have, const char* want) {
  return std::strncmp(have, want, SZ_LABEL_MATCH) == 0;
}

// Frees the texts a failed lookup stored into entries [0, count) and marks
// them not found: the caller gets no half-filled answer.
void undo_requests(subs* req, int count) {
  for (int i = 0; i < count; ++i) {
    iFree(req[i].type >= 0 ? req[i].val.A : nullptr);
    req[i].val.A = nullptr;
    req[i].type = -1;
  }
}

// The field found by the first steps of both lookups.
struct FoundField {
  CDF* cfp;
  const ISO_FIELD_DESC* desc;
  int index;  // 0-based directory index in the record
  int32_t length;
};

// Fetches field 1 of record d_rec (checking that the record and its
// directory can be read), finds the field description of `tag` and its
// occurrence `occ` in the record's directory, and fetches the whole field
// into *data (owned by the caller, iFree). `who` names the lookup in the
// messages. 0, or -1 after a message with *status set as the lookups
// document.
int find_field(CDF** list, const char* name, int16_t d_rec, const char* tag, int16_t occ,
               int16_t* err, int16_t* rec_out, int16_t* status, const char* who, FoundField* found,
               char** data) {
  *data = nullptr;
  char* first = static_cast<char*>(iAlloc(SZ_FIRST_FETCH));
  if (!first) {
    iError("alloc failed for buf");
    return -1;
  }
  char field_tag[8] = {0};
  int32_t length = SZ_FIRST_FETCH, offset = 0;
  int16_t off_err = 0;
  CDF* cfp = isoGetField(list, nullptr, name, d_rec, 1, field_tag, &length, &offset, first, err,
                         rec_out, status, &off_err);
  if (!cfp || *err != 0 || off_err != 0 || *rec_out != d_rec || *status != 1) {
    iError("%s error from isoGetField", who);
    iFree(first);
    return -1;
  }
  if (isoReadDir(cfp) != 0) {
    iError("%s error from isoGetField", who);
    iFree(first);
    return -1;
  }

  const ISO_FIELD_DESC* desc = nullptr;
  for (int i = 0; i < cfp->nfdesc && !desc; ++i)
    if (std::strncmp(cfp->fdesc[i].tag, tag, 3) == 0) desc = &cfp->fdesc[i];
  if (!desc) {
    *status = 1;
    iError("error, field format not found");
    iFree(first);
    return -1;
  }
  int seen = 0, index = -1;
  for (int i = 0; i < cfp->ndir && index < 0; ++i)
    if (std::strncmp(cfp->dir[i].tag, tag, 3) == 0 && ++seen == occ) index = i;
  if (index < 0) {
    *status = 2;
    if (seen > 0) {
      *status = 3;
      iError("%s error, field tag nth occurance not found in DR directory", who);
    }
    iFree(first);
    return -1;
  }
  *status = 0;

  const int32_t field_len = cfp->dir[index].length;
  if (index == 0 && field_len <= length) {
    // Field 1 came whole with the first fetch.
    *data = first;
  } else {
    iFree(first);
    if (!iso8211::field_in_file(cfp, index)) {
      iError("%s error from isoGetField", who);
      return -1;
    }
    char* whole = static_cast<char*>(iAlloc(static_cast<size_t>(field_len) + 1));
    if (!whole) {
      iError("alloc failed for buf");
      return -1;
    }
    int32_t want = field_len;
    offset = 0;
    int16_t e2 = 0, r2 = 0, t2 = 0, o2 = 0;
    if (!isoGetField(list, cfp, name, d_rec, static_cast<int16_t>(index + 1), field_tag, &want,
                     &offset, whole, &e2, &r2, &t2, &o2) ||
        want != field_len) {
      iError("%s error from isoGetField", who);
      iFree(whole);
      return -1;
    }
    *data = whole;
  }
  *found = {cfp, desc, index, field_len};
  return 0;
}

// Stores the value text of a matched subfield into a request entry.
bool store_text(subs* entry, int16_t type, const char* text, int32_t text_len,
                const char* alloc_message) {
  char* copy = iso8211::copy_text(text, static_cast<size_t>(text_len > 0 ? text_len : 0));
  if (!copy) {
    iError("%s", alloc_message);
    return false;
  }
  entry->val.A = copy;
  entry->type = type;
  return true;
}

// Typed conversion of one entry after a lookup; the texts of converted
// entries are released.
void convert_entry(subs* entry) {
  char* text = entry->val.A;
  if (!text) return;
  switch (entry->type) {
    case ISO_FMT_I: {
      errno = 0;
      long v = std::strtol(text, nullptr, 10);
      if (v > INT32_MAX) v = INT32_MAX;
      if (v < INT32_MIN) v = INT32_MIN;
      iFree(text);
      entry->val.I = static_cast<int32_t>(v);
      break;
    }
    case ISO_FMT_R:
    case ISO_FMT_S: {
      double v = isoAtof(text);
      iFree(text);
      entry->val.R = v;
      break;
    }
    case ISO_FMT_C: {
      uint32_t v = 0;
      for (const char* p = text; *p; ++p) v = (v << 1) | (static_cast<unsigned char>(*p) & 1u);
      iFree(text);
      entry->val.I = static_cast<int32_t>(v);
      break;
    }
    default:
      break;
  }
}

// Digits of one tile index: `width` characters, digits only.
bool tile_number(const char* text, int32_t width, int32_t* value) {
  int64_t v = 0;
  for (int32_t i = 0; i < width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int16_t isoGetSUBF(CDF** list, const char* name, int16_t d_rec, const char* tag, int16_t occ,
                   int16_t* nsubs, subs* req, int16_t* err, int16_t* rec_out, int16_t* status) {
  *err = 0;
  *rec_out = 0;
  *status = 0;
  FoundField f;
  char* data = nullptr;
  if (find_field(list, name, d_rec, tag, occ, err, rec_out, status, "isoGetSUBF", &f, &data) != 0)
    return 0;

  const int n_req = nsubs ? *nsubs : 0;
  int count = 0;
  for (int i = 0; i < n_req; ++i) {
    req[i].type = -1;
    req[i].val.A = nullptr;
    int32_t pos = 0;
    for (int k = 0; k < f.desc->nsub; ++k) {
      const ISO_SUBF_DESC& sub = f.desc->subs[k];
      const Extent x = measure(sub, data, f.length, pos);
      if (label_matches(sub.label, req[i].label)) {
        if (static_cast<int64_t>(pos) + x.span > f.length || (x.delimited && pos >= f.length)) {
          *status = 4;
          iError("isoGetSUBF error, subfield length violation");
          undo_requests(req, i);
          iFree(data);
          return 0;
        }
        if (!store_text(&req[i], sub.type, data + pos, x.text, "alloc failed for subs[i].val.A")) {
          undo_requests(req, i);
          iFree(data);
          return 0;
        }
        ++count;
        break;
      }
      pos += x.span;
    }
  }
  iFree(data);
  return static_cast<int16_t>(count);
}

int16_t isoExtractSUBF(CDF** list, const char* name, int16_t d_rec, const char* tag, int16_t occ,
                       int16_t* nsubs, subs* req, int16_t* err, int16_t* rec_out, int16_t* status) {
  int16_t count = isoGetSUBF(list, name, d_rec, tag, occ, nsubs, req, err, rec_out, status);
  if (count == 0) {
    iError("error from isoGetSUBF");
    return 0;
  }
  for (int i = 0; i < *nsubs; ++i) convert_entry(&req[i]);
  return count;
}

int16_t isoGetMultSUBF(CDF** list, const char* name, int16_t d_rec, const char* tag, int16_t occ,
                       int16_t reps, int16_t* per_rep, subs* req, int16_t* err, int16_t* rec_out,
                       int16_t* status) {
  *err = 0;
  *rec_out = 0;
  *status = 0;
  FoundField f;
  char* data = nullptr;
  if (find_field(list, name, d_rec, tag, occ, err, rec_out, status, "isoGetMultSUBF", &f, &data) !=
      0)
    return 0;

  const int per = per_rep ? *per_rep : 0;
  int count = 0;
  int32_t rep_start = 0;
  for (int r = 0; r < reps; ++r) {
    int32_t pos = rep_start;
    for (int i = 0; i < per; ++i) {
      subs* entry = &req[r * per + i];
      entry->type = -1;
      entry->val.A = nullptr;
      // Each request walks the repetition from its start; the position it
      // leaves (after its match, or after the whole repetition) is where
      // the next repetition starts when it is the repetition's last request.
      pos = rep_start;
      for (int k = 0; k < f.desc->nsub; ++k) {
        const ISO_SUBF_DESC& sub = f.desc->subs[k];
        const Extent x = measure(sub, data, f.length, pos);
        if (label_matches(sub.label, entry->label)) {
          if (static_cast<int64_t>(pos) + x.span >= f.length) {
            *status = 4;
            iError("isoGetMultSUBF error, subfield length violation");
            undo_requests(req, r * per + i);
            iFree(data);
            return 0;
          }
          if (!store_text(entry, sub.type, data + pos, x.text,
                          "alloc failed for subs[n+i].val.A")) {
            undo_requests(req, r * per + i);
            iFree(data);
            return 0;
          }
          ++count;
          pos += x.span;
          break;
        }
        pos += x.span;
      }
    }
    rep_start = pos;
  }
  iFree(data);
  return static_cast<int16_t>(count > INT16_MAX ? INT16_MAX : count);
}

int16_t isoExtractMultSUBF(CDF** list, const char* name, int16_t d_rec, const char* tag,
                           int16_t occ, int16_t reps, int16_t* per_rep, subs* req, int16_t* err,
                           int16_t* rec_out, int16_t* status) {
  int16_t count =
      isoGetMultSUBF(list, name, d_rec, tag, occ, reps, per_rep, req, err, rec_out, status);
  if (count == 0) {
    iError("error from isoGetMultSUBF");
    return 0;
  }
  for (int i = 0; i < reps * *per_rep; ++i) convert_entry(&req[i]);
  return count;
}

int16_t isoFreeSUBF(subs* req, int16_t count) {
  for (int i = 0; req && i < count; ++i) {
    if ((req[i].type == ISO_FMT_A || req[i].type == ISO_FMT_B || req[i].type == ISO_FMT_X) &&
        req[i].val.A)
      iFree(req[i].val.A);
    req[i].type = 0;
    req[i].val.A = nullptr;
  }
  return 1;
}

int isoGetTIM(CDF** list, CDF* cfp, int32_t* tim, int16_t rows, int16_t cols, int16_t first_field) {
  if (!cfp || !tim) {
    iError("isoGetTIM error, no file or no tile index map");
    return -1;
  }
  char tag[8] = {0};
  char head[8];
  int16_t err = 0, rec = 0, field_out = 0, off_err = 0;
  int16_t f = first_field;
  for (;;) {
    int32_t length = 5, offset = 0;
    CDF* got = isoGetField(list, cfp, cfp->name, cfp->record_no, f, tag, &length, &offset, head,
                           &err, &rec, &field_out, &off_err);
    if (field_out != f || !got) return -1;
    if (std::strcmp(tag, "TIM") == 0) break;
    if (f == INT16_MAX) return -1;
    ++f;
  }
  if (rows < 1 || cols < 1) {
    iError("isoGetTIM error, tile index map of %d x %d tiles", rows, cols);
    return -1;
  }
  if (!iso8211::field_in_file(cfp, f - 1)) {
    iError("isoGetTIM error, short TIM field");
    return -1;
  }
  const int32_t field_len = cfp->dir[f - 1].length;
  const int32_t tiles = static_cast<int32_t>(rows) * cols;
  // The field's length counts its terminator, which is no digit: a map of
  // one tile ("00001" + terminator) has digits of width 5, not 6. A field
  // without a terminator is digits only.
  char last = '\0';
  int32_t last_len = 1, last_offset = field_len - 1;
  if (field_len > 0 && !isoGetField(list, cfp, cfp->name, cfp->record_no, f, tag, &last_len,
                                    &last_offset, &last, &err, &rec, &field_out, &off_err)) {
    iError("isoGetTIM error, short TIM field");
    return -1;
  }
  const int32_t width = (field_len - (last == FT ? 1 : 0)) / tiles;
  if (width < 1) {
    iError("isoGetTIM error, TIM field of %ld bytes too short for %d x %d tiles",
           static_cast<long>(field_len), rows, cols);
    return -1;
  }
  const int32_t row_bytes = static_cast<int32_t>(cols) * width;
  iso8211::Block row(static_cast<size_t>(cols) * (static_cast<size_t>(width) + 1));
  if (!row.data()) {
    iError("isoGetTIM error, alloc failed for the row buffer");
    return -1;
  }
  for (int r = 0; r < rows; ++r) {
    int32_t length = row_bytes, offset = r == 0 ? 0 : -1;
    if (!isoGetField(list, cfp, cfp->name, cfp->record_no, f, tag, &length, &offset, row.data(),
                     &err, &rec, &field_out, &off_err) ||
        length != row_bytes) {
      iError("isoGetTIM error, short TIM field");
      return -1;
    }
    for (int c = 0; c < cols; ++c) {
      if (!tile_number(row.data() + static_cast<size_t>(c) * static_cast<size_t>(width), width,
                       &tim[static_cast<size_t>(r) * static_cast<size_t>(cols) + c])) {
        iError("isoGetTIM error, bad digits in the TIM field");
        return -1;
      }
    }
  }
  return 0;
}

double isoAtof(const char* text) {
  if (!text) return 0.0;
  std::string copy(text);
  std::string::size_type d = copy.find('D');
  if (d != std::string::npos) copy[d] = 'E';
  return std::strtod(copy.c_str(), nullptr);
}

double isoAtofN(const char* buf, int n) {
  if (!buf || n <= 0) return 0.0;
  std::string copy(buf, strnlen(buf, static_cast<size_t>(n)));
  double deg = 0.0;
  dms_text_to_deg(copy.c_str(), &deg);
  return deg;
}

int dms_text_to_deg(const char* text, double* deg) {
  *deg = 0.0;
  if (!text) return 0;
  const double sign = text[0] == '-' ? -1.0 : 1.0;
  std::string copy(text);
  for (char& c : copy)
    if (c == ' ' || c == '+') c = '0';
  double v = std::strtod(copy.c_str(), nullptr) * sign;
  const double d = std::trunc(v / 10000.0);
  v -= 10000.0 * d;
  const double m = std::trunc(v / 100.0);
  const double s = v - 100.0 * m;
  *deg = sign * (d + m / 60.0 + s / 3600.0);
  return 0;
}
