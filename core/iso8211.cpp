// ISO 8211 files: open, records, directory, field descriptions.
//
// Every record starts with a 24-byte leader, except the records that follow
// a record with leader identifier "R" (they reuse its leader and directory
// and hold only a field area). The leader as read here:
//
//   offset width meaning
//      0     5   record length, decimal, blanks read as zeros; 0: computed
//                from the last directory entry
//      5     1   interchange level ("3" in a DDR draws a warning)
//      6     1   leader identifier: "L" the DDR, "D" a data record, "R" a data
//                record whose leader and directory the following records reuse
//      7     3   (not read)
//     10     2   field control length (not read)
//     12     5   base address of the field area, decimal, blanks as zeros
//     17     3   (not read)
//     20     1   size of the field length in a directory entry, 1-9
//     21     1   size of the field position, 1-9
//     22     1   (reserved)
//     23     1   size of the field tag, 1-7
//
// The directory runs from byte 24 to the field terminator at base - 1:
// (base - 25) / (size_tag + size_len + size_pos) entries of tag, length and
// position (decimal, the position relative to the field area at base).
//
// A DDR field (data descriptive field):
//
//   bytes 0-5   field controls; the first two read as a number (the type)
//   then        field name, ended by a field (0x1E) or unit (0x1F) terminator
//   then        subfield labels separated by "!", optionally preceded by "*"
//               (a repeating field), ended by 0x1F
//   then        format controls up to the field terminator, e.g.
//               (A(3),2(A(1),R(7)))
//
// Every number is checked before use: a leader or directory with other
// characters than digits, sizes of 0, a base below 25, a record that cannot
// hold its own leader and directory, and fields that run past the end of the
// file are refused with a message.
#include "core/iso8211.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/iso8211_internal.h"

namespace {

// ---- leader layout ----

struct LeaderSlot {
  int offset;
  int width;
};
constexpr int SZ_LEADER = 24;
constexpr LeaderSlot LD_REC_LEN{0, 5};
constexpr LeaderSlot LD_LEVEL{5, 1};
constexpr LeaderSlot LD_ID{6, 1};
constexpr LeaderSlot LD_UNUSED1{7, 3};
constexpr LeaderSlot LD_FIELD_CONTROL_LEN{10, 2};
constexpr LeaderSlot LD_BASE{12, 5};
constexpr LeaderSlot LD_UNUSED2{17, 3};
constexpr LeaderSlot LD_SIZE_LEN{20, 1};
constexpr LeaderSlot LD_SIZE_POS{21, 1};
constexpr LeaderSlot LD_RESERVED{22, 1};
constexpr LeaderSlot LD_SIZE_TAG{23, 1};
static_assert(LD_REC_LEN.width + LD_LEVEL.width + LD_ID.width + LD_UNUSED1.width +
                      LD_FIELD_CONTROL_LEN.width + LD_BASE.width + LD_UNUSED2.width +
                      LD_SIZE_LEN.width + LD_SIZE_POS.width + LD_RESERVED.width +
                      LD_SIZE_TAG.width ==
                  SZ_LEADER,
              "leader slots add up to 24 bytes");

// Widest tag an ISO_DIR_ENTRY or ISO_FIELD_DESC holds.
constexpr int MAX_TAG = 7;
// Smallest base: a leader, no directory entry and the directory's terminator.
constexpr int32_t MIN_BASE = SZ_LEADER + 1;
// Field controls before the field name of a DDR field.
constexpr int32_t SZ_FIELD_CONTROLS = 6;

constexpr char UT = 0x1f;  // unit terminator
constexpr char FT = 0x1e;  // field terminator

// ---- low-level reading ----

long file_position(int fd) { return static_cast<long>(lseek(fd, 0, SEEK_CUR)); }

// Reads up to `count` bytes at file position `pos`; answers the bytes read
// (fewer at the end of the file, -1 on a seek or read error). The file
// position ends after the last byte read.
long read_at(int fd, int64_t pos, char* buf, size_t count) {
  if (pos < 0 || lseek(fd, static_cast<off_t>(pos), SEEK_SET) == static_cast<off_t>(-1)) return -1;
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, buf + got, count - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

// Decimal value of `width` characters; blanks read as zeros when
// `blanks_as_zero`. False when another character is met.
bool parse_decimal(const char* text, int width, bool blanks_as_zero, int64_t* value) {
  int64_t v = 0;
  for (int i = 0; i < width; ++i) {
    char c = text[i];
    if (c == ' ' && blanks_as_zero) c = '0';
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

int entry_size(int16_t size_tag, int16_t size_len, int16_t size_pos) {
  return size_tag + size_len + size_pos;
}

// Everything isoNextDR reads, plus the leader identifier isoOpen checks.
// The outputs are written only when the record is accepted, except
// *rec_start, which moves to the new record in any case.
int next_record(int32_t fd, int32_t* rec_start, int32_t* rec_len, int32_t* base, int16_t* size_tag,
                int16_t* size_len, int16_t* size_pos, int16_t* reuse, char* leader_id) {
  int64_t start = static_cast<int64_t>(*rec_start) + *rec_len;
  if (start > INT32_MAX) {
    iError("ISO 8211 record beyond the readable size at file position %ld",
           static_cast<long>(start));
    return -1;
  }
  *rec_start = static_cast<int32_t>(start);
  if (lseek(fd, static_cast<off_t>(start), SEEK_SET) == static_cast<off_t>(-1)) {
    std::printf("The file is a point %ld\n", file_position(fd));
    std::fflush(stdout);
    return -1;
  }

  if (*reuse != 0) {
    // A record after an "R" record: no leader, only a field area.
    if (*reuse > 0) {
      *rec_len -= *base;
      *reuse = -1;
    }
    if (leader_id) *leader_id = 'D';
    return 0;
  }

  char leader[SZ_LEADER];
  long got = read_at(fd, start, leader, sizeof leader);
  char id = got == SZ_LEADER ? leader[LD_ID.offset] : '\0';
  if (got != SZ_LEADER || (id != 'L' && id != 'D' && id != 'R')) {
    std::printf("The file is a point %ld\n", file_position(fd));
    std::fflush(stdout);
    return -1;
  }

  int64_t length = 0, base_address = 0, n_len = 0, n_pos = 0, n_tag = 0;
  bool ok = parse_decimal(leader + LD_REC_LEN.offset, LD_REC_LEN.width, true, &length) &&
            parse_decimal(leader + LD_BASE.offset, LD_BASE.width, true, &base_address) &&
            parse_decimal(leader + LD_SIZE_LEN.offset, LD_SIZE_LEN.width, false, &n_len) &&
            parse_decimal(leader + LD_SIZE_POS.offset, LD_SIZE_POS.width, false, &n_pos) &&
            parse_decimal(leader + LD_SIZE_TAG.offset, LD_SIZE_TAG.width, false, &n_tag);
  // The sizes must be at least one digit (a size of 0 would make entries
  // without a tag or a number), tags must fit the 8-byte tag texts, and the
  // base must leave room for the leader and the directory's terminator; the
  // entry count must fit its 16-bit field.
  int esize = static_cast<int>(n_tag + n_len + n_pos);
  if (ok)
    ok = n_len >= 1 && n_pos >= 1 && n_tag >= 1 && n_tag <= MAX_TAG && base_address >= MIN_BASE &&
         (base_address - MIN_BASE) / esize <= INT16_MAX;
  // A stated length must hold the leader and directory (a shorter one would
  // make the next record start inside this one).
  if (ok && length != 0 && length < base_address) ok = false;
  if (!ok) {
    iError("Bad ISO 8211 leader at file position %ld", static_cast<long>(start));
    return -1;
  }
  if (id == 'L' && leader[LD_LEVEL.offset] == '3')
    iNote("*** Warning: Level 3 file being accessed !");

  if (length == 0) {
    // Length from the last directory entry, the one that ends just before
    // the directory's terminator at base - 1.
    int64_t entry_pos = start + base_address - 1 - esize;
    char entry[3 * 9 + 1];
    int64_t last_len = 0, last_pos = 0;
    if (entry_pos < start + SZ_LEADER ||
        read_at(fd, entry_pos, entry, static_cast<size_t>(esize)) != esize ||
        !parse_decimal(entry + n_tag, static_cast<int>(n_len), true, &last_len) ||
        !parse_decimal(entry + n_tag + n_len, static_cast<int>(n_pos), true, &last_pos)) {
      iNote("Read Error -- isoNextDR");
      return -1;
    }
    length = base_address + last_len + last_pos;
    if (length > INT32_MAX || start + length > INT32_MAX) {
      iError("Bad ISO 8211 leader at file position %ld", static_cast<long>(start));
      return -1;
    }
    lseek(fd, static_cast<off_t>(start + SZ_LEADER), SEEK_SET);
  }
  // Records that reuse this one's leader are its field area: it must not be
  // empty, or every following record would sit at the same place.
  if (id == 'R' && length <= base_address) {
    iError("Bad ISO 8211 leader at file position %ld", static_cast<long>(start));
    return -1;
  }

  *rec_len = static_cast<int32_t>(length);
  *base = static_cast<int32_t>(base_address);
  *size_len = static_cast<int16_t>(n_len);
  *size_pos = static_cast<int16_t>(n_pos);
  *size_tag = static_cast<int16_t>(n_tag);
  *reuse = id == 'R' ? 1 : 0;
  if (leader_id) *leader_id = id;
  return 0;
}

// ---- field descriptions ----

void free_field_descs(CDF* cfp) {
  for (int i = 0; i < cfp->nfdesc; ++i) {
    iFree(cfp->fdesc[i].name);
    iFree(cfp->fdesc[i].subs);
  }
  iFree(cfp->fdesc);
  cfp->fdesc = nullptr;
  cfp->nfdesc = 0;
}

// Closes the descriptor (when open) and frees everything the CDF holds and
// the record itself. Answers the close result.
int release_cdf(CDF* cfp) {
  int result = 0;
  if (cfp->fd >= 0) result = close(cfp->fd);
  free_field_descs(cfp);
  iFree(cfp->dir);
  iFree(cfp);
  return result == 0 ? 0 : -1;
}

int16_t format_code(char c, bool* known) {
  static const char kCodes[] = "AIRSCBX";  // ISO_FMT_A .. ISO_FMT_X in order
  const char* p = std::strchr(kCodes, c);
  *known = c != '\0' && p != nullptr;
  return *known ? static_cast<int16_t>(p - kCodes) : 0;
}

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_punct(int c) { return c > 0 && c < 128 && std::ispunct(c); }

// Decimal digits at text[*i] onward (at least one expected by the caller);
// values above `cap` read as `cap`.
long read_count(const char* text, size_t n, size_t* i, long cap) {
  long v = 0;
  while (*i < n && is_digit(text[*i])) {
    v = v * 10 + (text[*i] - '0');
    if (v > cap) v = cap;
    ++*i;
  }
  return v;
}

// Parses the format controls `text` (n bytes) into the (type, width) pairs of
// desc->subs[0 .. nsub-1], one pass:
//  1. each element starts with count 1 and width 1;
//  2. punctuation is skipped (the opening "(", commas, stray parentheses);
//  3. digits give the count;
//  4. a "(" after the count: followed by a digit, the field's repeat becomes
//     the count and the count that number; otherwise a group begins (its
//     subfields repeat count - 1 more times when it closes);
//  5. a format letter A I R S C B X (another letter gives A after a message;
//     a non-letter fails the parse);
//  6. "(" and digits give the width;
//  7. a next character other than ")" ends the subfield: "," (or the end of
//     the text) as unit-terminated (-1), any other c as ended by c (-(c+1));
//  8. closing ")"s: the last ")" of an element without a width of its own
//     makes it unit-terminated, as the I in (A,I);
//  9. the pair fills count subfields;
// 10. a closed group is repeated.
// Subfields beyond the labels are not stored. 0, or -1 after a message.
int parse_formats(const char* text, size_t n, ISO_FIELD_DESC* desc) {
  auto at = [&](size_t j) -> int { return j < n ? static_cast<unsigned char>(text[j]) : 0; };
  const int nsub = desc->nsub;
  size_t i = 0;
  int k = 0, depth = 0, group_start = 0;
  long group_reps = 0;
  while (i < n && k < nsub) {
    long count = 1, width = 1;
    while (i < n && is_punct(at(i))) ++i;
    if (i >= n) break;
    if (is_digit(at(i))) count = read_count(text, n, &i, INT16_MAX);
    if (at(i) == '(') {
      ++i;
      if (is_digit(at(i))) {
        desc->repeat = static_cast<int16_t>(count);
        count = read_count(text, n, &i, INT16_MAX);
      } else {
        group_reps = count - 1;
        count = 1;
        group_start = k;
        ++depth;
      }
    }
    int c = at(i);
    if (!is_letter(c)) {
      iError("Error-- non-alpha char. found in format -- %c", c);
      return -1;
    }
    bool known = false;
    int16_t type = format_code(static_cast<char>(c), &known);
    if (!known) iError("Error-- unknown format char = %c", c);
    ++i;
    if (at(i) == '(') {
      ++i;
      ++depth;
      if (is_digit(at(i))) width = read_count(text, n, &i, INT16_MAX);
    }
    if (at(i) != ')') {
      width = (i >= n || at(i) == ',') ? -1 : -(at(i) + 1);
      if (i < n) ++i;
    }
    while (at(i) == ')') {
      if (depth == 0 && at(i - 1) != ')') width = -1;
      --depth;
      ++i;
    }
    for (long r = 0; r < count && k < nsub; ++r, ++k) {
      desc->subs[k].type = type;
      desc->subs[k].width = static_cast<int16_t>(width);
    }
    if (depth <= 0 && group_reps > 0) {
      const int group_end = k;
      for (long r = 0; r < group_reps && k < nsub; ++r)
        for (int j = group_start; j < group_end && k < nsub; ++j, ++k) {
          desc->subs[k].type = desc->subs[j].type;
          desc->subs[k].width = desc->subs[j].width;
        }
      depth = 0;
      group_reps = 0;
    }
  }
  return 0;
}

// Builds one field description from the bytes of a DDR field. Labels keep
// their first 7 characters. 0, or -1 after a message.
int parse_field_desc(const char* data, size_t n, ISO_FIELD_DESC* desc) {
  // Type: the first two field-control characters as a decimal number.
  desc->type = 0;
  for (size_t i = 0; i < 2 && i < n; ++i) {
    if (data[i] == ' ' && desc->type == 0) continue;
    if (!is_digit(data[i])) break;
    desc->type = static_cast<int16_t>(desc->type * 10 + (data[i] - '0'));
  }

  size_t p = n < static_cast<size_t>(SZ_FIELD_CONTROLS) ? n : SZ_FIELD_CONTROLS;
  size_t name_start = p;
  while (p < n && data[p] != FT && data[p] != UT) ++p;
  desc->name = iso8211::copy_text(data + name_start, p - name_start);
  if (!desc->name) {
    iError("Error allocating memory for an ISO 8211 field description");
    return -1;
  }
  // No label part: the name ends the field.
  if (p >= n || data[p] == FT || p + 1 >= n || data[p + 1] == FT) return 0;

  size_t q = p + 1;
  if (data[q] == '*') {
    desc->repeat = -1;
    ++q;
  }
  size_t labels_start = q;
  long bangs = 0;
  while (q < n && data[q] != UT && data[q] != FT) {
    if (data[q] == '!') ++bangs;
    ++q;
  }
  if (bangs + 1 > INT16_MAX) {
    iError("Too many subfield labels in ISO 8211 field %s", desc->tag);
    return -1;
  }
  desc->nsub = static_cast<int16_t>(bangs + 1);
  desc->subs = static_cast<ISO_SUBF_DESC*>(
      iAllocArray(static_cast<size_t>(desc->nsub), sizeof(ISO_SUBF_DESC)));
  if (!desc->subs) {
    iError("Error allocating memory for an ISO 8211 field description");
    return -1;
  }
  int k = 0;
  size_t label_len = 0;
  for (size_t j = labels_start; j < q; ++j) {
    if (data[j] == '!') {
      ++k;
      label_len = 0;
    } else if (label_len < sizeof desc->subs[k].label - 1) {
      desc->subs[k].label[label_len++] = data[j];
    }
  }

  // Format controls: after the labels' terminator up to the field's end.
  if (q >= n || data[q] != UT) return 0;
  size_t fmt_start = q + 1, fmt_end = fmt_start;
  while (fmt_end < n && data[fmt_end] != FT) ++fmt_end;
  return parse_formats(data + fmt_start, fmt_end - fmt_start, desc);
}

// Rewinds to the DDR: the CDF then reads as freshly opened (record 0).
int rewind_to_ddr(CDF* cfp) {
  cfp->rec_start = 0;
  cfp->rec_len = 0;
  cfp->record_no = 0;
  cfp->reuse = 0;
  return isoNextDR(cfp->fd, &cfp->rec_start, &cfp->rec_len, &cfp->base, &cfp->size_tag,
                   &cfp->size_len, &cfp->size_pos, &cfp->reuse);
}

// Moves cfp to data record d_rec and reads the directories the record needs.
int seek_record(CDF* cfp, int16_t d_rec) {
  if (d_rec < cfp->record_no && rewind_to_ddr(cfp) != 0) return -1;
  while (cfp->record_no < d_rec) {
    if (isoNextDR(cfp->fd, &cfp->rec_start, &cfp->rec_len, &cfp->base, &cfp->size_tag,
                  &cfp->size_len, &cfp->size_pos, &cfp->reuse) != 0)
      return -1;
    ++cfp->record_no;
    // An "R" record's directory serves the records after it; any other
    // record's directory is needed only when it is the one asked for.
    bool need_dir = cfp->reuse == 1 || (cfp->record_no == d_rec && cfp->reuse == 0);
    if (need_dir && isoReadDir(cfp) != 0) return -1;
  }
  return 0;
}

CDF* find_by_name(CDF* list, const char* name) {
  for (CDF* c = list; c; c = c->next)
    if (std::strcmp(c->name, name) == 0) return c;
  for (CDF* c = list; c; c = c->next)
    if (std::strstr(c->name, name)) return c;
  return nullptr;
}

void unlink_cdf(CDF** list, CDF* cfp, bool* found) {
  *found = false;
  if (!list) return;
  for (CDF** link = list; *link; link = &(*link)->next) {
    if (*link == cfp) {
      *link = cfp->next;
      cfp->next = nullptr;
      *found = true;
      return;
    }
  }
}

}  // namespace

namespace iso8211 {

bool field_in_file(const CDF* cfp, int index) {
  if (index < 0 || index >= cfp->ndir) return false;
  struct stat st;
  if (fstat(cfp->fd, &st) != 0) return false;
  const ISO_DIR_ENTRY& e = cfp->dir[index];
  const int64_t area = static_cast<int64_t>(cfp->rec_start) + (cfp->reuse == -1 ? 0 : cfp->base);
  return area + e.position + e.length <= static_cast<int64_t>(st.st_size);
}

char* copy_text(const char* text, size_t length) {
  char* out = static_cast<char*>(iAlloc(length + 1));
  if (!out) return nullptr;
  size_t i = 0;
  for (; i < length && text[i] != '\0'; ++i) out[i] = text[i];
  out[i] = '\0';
  return out;
}

}  // namespace iso8211

int isoNextDR(int32_t fd, int32_t* rec_start, int32_t* rec_len, int32_t* base, int16_t* size_tag,
              int16_t* size_len, int16_t* size_pos, int16_t* reuse) {
  return next_record(fd, rec_start, rec_len, base, size_tag, size_len, size_pos, reuse, nullptr);
}

int isoReadDir(CDF* cfp) {
  // A record without a leader keeps the directory of the "R" record before it.
  if (cfp->reuse == -1) return 0;
  iFree(cfp->dir);
  cfp->dir = nullptr;
  cfp->ndir = 0;

  const int esize = entry_size(cfp->size_tag, cfp->size_len, cfp->size_pos);
  const int count = (cfp->base - MIN_BASE) / esize;
  if (count <= 0) return 0;
  const long saved = file_position(cfp->fd);
  const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(esize);
  iso8211::Block raw(bytes);
  ISO_DIR_ENTRY* dir =
      static_cast<ISO_DIR_ENTRY*>(iAllocArray(static_cast<size_t>(count), sizeof(ISO_DIR_ENTRY)));
  if (!raw.data() || !dir) {
    iFree(dir);
    iError("Error allocating memory for an ISO 8211 directory");
    return -1;
  }
  int64_t at = static_cast<int64_t>(cfp->rec_start) + SZ_LEADER;
  bool ok = read_at(cfp->fd, at, raw.data(), bytes) == static_cast<long>(bytes);
  for (int i = 0; ok && i < count; ++i) {
    const char* e = raw.data() + static_cast<size_t>(i) * static_cast<size_t>(esize);
    int64_t length = 0, position = 0;
    std::memcpy(dir[i].tag, e, static_cast<size_t>(cfp->size_tag));
    ok = parse_decimal(e + cfp->size_tag, cfp->size_len, true, &length) &&
         parse_decimal(e + cfp->size_tag + cfp->size_len, cfp->size_pos, true, &position);
    dir[i].length = static_cast<int32_t>(length);
    dir[i].position = static_cast<int32_t>(position);
  }
  lseek(cfp->fd, static_cast<off_t>(saved), SEEK_SET);
  if (!ok) {
    iFree(dir);
    iError("Bad ISO 8211 directory at file position %ld", static_cast<long>(at));
    return -1;
  }
  cfp->dir = dir;
  cfp->ndir = static_cast<int16_t>(count);
  return 0;
}

int isoOpen(CDF** list, const char* name, CDF** cfp) {
  if (cfp) *cfp = nullptr;
  if (!list || !name || !cfp) return -1;
  errno = 0;
  int fd = std::strlen(name) < sizeof(CDF::name) ? file_open(name, O_RDONLY) : -1;
  if (fd < 0) {
    // A file that is there but that the system cannot look at or open is
    // named with the system's reason; a missing one as it always was.
    const std::string reason = file_open_reason(errno);
    iError("Error opening file \"%s\"%s\nAborting\"", name, reason.c_str());
    return -1;
  }
  CDF* c = static_cast<CDF*>(iAlloc(sizeof(CDF)));
  if (!c) {
    close(fd);
    iError("Error allocating memory for cfp");
    return -1;
  }
  c->fd = fd;
  std::strcpy(c->name, name);
  c->next = *list;
  *list = c;
  c->record_no = 0;
  c->reuse = 0;
  c->rec_start = 0;
  c->rec_len = 0;

  // A failure from here on unlinks, closes and frees the half-built CDF.
  auto fail = [&]() {
    bool found = false;
    unlink_cdf(list, c, &found);
    release_cdf(c);
    return -1;
  };

  char leader_id = '\0';
  if (next_record(c->fd, &c->rec_start, &c->rec_len, &c->base, &c->size_tag, &c->size_len,
                  &c->size_pos, &c->reuse, &leader_id) != 0)
    return fail();
  if (leader_id != 'L') {
    iError("Bad ISO 8211 file \"%s\": no data descriptive record", name);
    return fail();
  }
  if (isoReadDir(c) != 0) return fail();

  c->fdesc = static_cast<ISO_FIELD_DESC*>(
      iAllocArray(static_cast<size_t>(c->ndir > 0 ? c->ndir : 1), sizeof(ISO_FIELD_DESC)));
  if (!c->fdesc) {
    iError("Error allocating memory for an ISO 8211 field description");
    return fail();
  }
  for (int i = 0; i < c->ndir; ++i) {
    const ISO_DIR_ENTRY& e = c->dir[i];
    ISO_FIELD_DESC* d = &c->fdesc[i];
    c->nfdesc = static_cast<int16_t>(i + 1);  // so that a failure frees this one too
    std::memcpy(d->tag, e.tag, sizeof d->tag);
    const int64_t at = static_cast<int64_t>(c->rec_start) + c->base + e.position;
    if (!iso8211::field_in_file(c, i)) {
      iError("ISO 8211 field %s beyond the end of file \"%s\"", e.tag, name);
      return fail();
    }
    iso8211::Block bytes(static_cast<size_t>(e.length) + 1);
    if (!bytes.data()) {
      iError("Error allocating memory for an ISO 8211 field description");
      return fail();
    }
    if (read_at(c->fd, at, bytes.data(), static_cast<size_t>(e.length)) != e.length) {
      iError("ISO 8211 field %s beyond the end of file \"%s\"", e.tag, name);
      return fail();
    }
    if (parse_field_desc(bytes.data(), static_cast<size_t>(e.length), d) != 0) return fail();
  }
  *cfp = c;
  return 0;
}

int isoClose(CDF** list, CDF** cfp) {
  if (!cfp || !*cfp) return -1;
  CDF* c = *cfp;
  bool found = false;
  unlink_cdf(list, c, &found);
  if (!found) iNote("***** Error-- couldn't find CDF pointer on linked list!");
  int result = release_cdf(c);
  if (result != 0) iError("Error closing file");
  *cfp = nullptr;
  return result;
}

CDF* isoGetField(CDF** list, CDF* cfp, const char* name, int16_t d_rec, int16_t tag_num, char* tag,
                 int32_t* length, int32_t* offset, char* buf, int16_t* err, int16_t* rec_out,
                 int16_t* tag_out, int16_t* off_err) {
  *err = 0;
  *rec_out = 0;
  *tag_out = 0;
  *off_err = 0;
  static const char kBlankTag[8] = "       ";

  if (!cfp) {
    cfp = find_by_name(list ? *list : nullptr, name);
    if (!cfp) {
      iError("***** %s not in CDF list!\n\tDoing isoOpen!\n", name);
      if (isoOpen(list, name, &cfp) != 0) {
        iError("Error on Open\n");
        *err = 1;
        return nullptr;
      }
    }
  }
  if (d_rec < 1) {
    iError("isoGetField error d_rec < 1");
    *err = 1;
    return nullptr;
  }
  if (seek_record(cfp, d_rec) != 0) {
    *rec_out = cfp->record_no;
    std::memcpy(tag, kBlankTag, sizeof kBlankTag);
    iError("isoGetField error from isoNextDR");
    *err = 1;
    // The record position is unknown after a failed step: start again from
    // the DDR on the next request.
    rewind_to_ddr(cfp);
    return nullptr;
  }
  *rec_out = d_rec;
  if (tag_num < 1) {
    iError("isoGetField error tag_num < 1");
    *err = 1;
    return nullptr;
  }
  if (tag_num > cfp->ndir) {
    *tag_out = cfp->ndir;
    std::memcpy(tag, kBlankTag, sizeof kBlankTag);
    iError("isoGetField error tag_num > n_fields");
    *err = 1;
    return nullptr;
  }
  const ISO_DIR_ENTRY& e = cfp->dir[tag_num - 1];
  *tag_out = tag_num;
  std::memcpy(tag, e.tag, sizeof e.tag);
  if (*offset < -1) {
    *off_err = 2;
    iError("isoGetField error offset < -1");
    *err = 1;
    return nullptr;
  }
  if (*length < 0) {
    iError("isoGetField error length < 0");
    *err = 1;
    return nullptr;
  }

  // The field area starts at base, or at the record start for a record
  // without a leader of its own.
  const int64_t area = static_cast<int64_t>(cfp->rec_start) + (cfp->reuse == -1 ? 0 : cfp->base);
  const int64_t field_start = area + e.position;
  const int64_t field_end = field_start + e.length;
  int64_t from;
  if (*offset >= 0) {
    if (*offset > e.length) {
      *off_err = 1;
      iError("isoGetField error offset > field length");
      *err = 1;
      return nullptr;
    }
    from = field_start + *offset;
  } else {
    // Continue where the previous read of this field ended, never past it.
    from = file_position(cfp->fd);
    if (from < field_start || from > field_end) {
      *off_err = 1;
      iError("isoGetField error offset -1 outside the field");
      *err = 1;
      return nullptr;
    }
  }
  const int64_t want = std::min<int64_t>(*length, field_end - from);
  if (read_at(cfp->fd, from, buf, static_cast<size_t>(want)) != want) {
    iError("isoGetField error, field %s beyond the end of file \"%s\"", e.tag, cfp->name);
    *err = 1;
    return nullptr;
  }
  *length = static_cast<int32_t>(want);
  return cfp;
}

bool iso8211_leader(const std::string& head) {
  if (head.size() < 24 || head[6] != 'L') return false;
  for (size_t k = 0; k < 5; ++k)
    if (!std::isdigit(static_cast<unsigned char>(head[k]))) return false;
  return true;
}
