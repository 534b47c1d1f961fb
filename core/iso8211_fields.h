// Table-driven reading of ISO 8211 header records into fixed-width records.
//
// A product's header reader describes each field it reads as a table of
// subfield requests: the subfield's label, how its value is stored and where
// in the reader's record (offset and size of the member):
//
//   static const iso_sub kVdr[] = {
//       ISO_TXT(thf_r1, VOO, "VOO"), ISO_INT(thf_r1, NOF, "NOF"), ...};
//   iso_extract(&open_files, file, 1, "VDR", 1, &r1, kVdr, iso_count(kVdr));
//
// One isoExtractSUBF call fills the whole table, each value converted to the
// kind of its member.  Beside it: the checks a reader makes of what it read
// (a required field, a count within its range), the tile index map of a
// record (TIM field) and the fixed-width point groups of a raw field (RCI).
//
// Result conventions as in core/iso8211.h: messages go out through iError
// where the failure is found.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/iface.h"
#include "core/iso8211.h"

// How a requested subfield is stored in its record.
enum iso_kind : uint8_t {
  ISO_KIND_TEXT,  // char array; a longer value is cut to the array
  ISO_KIND_NAME,  // char array naming a file or directory; a longer value is refused
  ISO_KIND_INT,   // int32_t
  ISO_KIND_REAL,  // double
};

// One subfield request of a table-driven field read.
struct iso_sub {
  const char* label;
  iso_kind kind;
  size_t offset;  // of the member within the record
  size_t size;    // of the member
};

#define ISO_SUB(rec, member, label, kind) \
  iso_sub { label, kind, offsetof(rec, member), sizeof(static_cast<rec*>(nullptr)->member) }
#define ISO_TXT(rec, member, label) ISO_SUB(rec, member, label, ISO_KIND_TEXT)
#define ISO_NAM(rec, member, label) ISO_SUB(rec, member, label, ISO_KIND_NAME)
#define ISO_INT(rec, member, label) ISO_SUB(rec, member, label, ISO_KIND_INT)
#define ISO_DBL(rec, member, label) ISO_SUB(rec, member, label, ISO_KIND_REAL)

// Most requests one table may hold.
enum : int { ISO_MAX_SUBS = 48 };

template <size_t N>
constexpr int iso_count(const iso_sub (&)[N]) {
  static_assert(N <= ISO_MAX_SUBS, "a request table holds at most ISO_MAX_SUBS entries");
  return static_cast<int>(N);
}

// Reads the subfields `subs[0..n)` of occurrence `occ` of field `tag` of
// record `rec` of the file `file` on the list *open_files into the record at
// `dst`, converting each value to the kind of its member.  A subfield the
// file does not hold leaves its member untouched (zero in a fresh record).
// Answers the number of subfields found (0 after "isoExtractSUBF failure"
// has been shown), or -1 when a name was longer than its member ("%s:
// %s->%s is too long" shown, member left empty).
int iso_extract(CDF** open_files, const char* file, int16_t rec, const char* tag, int16_t occ,
                void* dst, const iso_sub* subs, int n);

// How many times a field tagged `tag` (first 3 characters) occurs in record
// `rec` of the file `file` on the list *open_files: 0 or more, so that a
// reader asks only for the occurrences that are there.  -1 after a message
// when the record cannot be read.
int iso_occurrences(CDF** open_files, const char* file, int16_t rec, const char* tag);

// Checks the result of iso_extract for a field the reader cannot do without:
// none found shows "%s: record %d holds no %s field".  Answers false when the
// field is missing or a value was refused.
bool iso_required(int found, const char* file, int rec, const char* tag);

// Checks a count read from a file against 0 .. max; shows "%s holds %s %ld,
// outside 0 to %ld" and answers false when outside.
bool iso_count_ok(const char* file, const char* label, int32_t value, int32_t max);

// Allocates n zero-filled records in one block (iAlloc), each linked to the
// next through its `next` member; null when n < 1 or memory is exhausted.
template <typename T>
T* iso_alloc_records(int32_t n) {
  if (n < 1) return nullptr;
  auto* items = static_cast<T*>(iAlloc(sizeof(T) * static_cast<size_t>(n)));
  if (!items) return nullptr;
  for (int32_t i = 0; i + 1 < n; ++i) items[i].next = &items[i + 1];
  return items;
}

// A tile index map: rows x cols tile numbers, row by row (entry row * cols +
// column); 0 marks a tile that is not stored.  Holder and array are separate
// blocks.
struct tag_tim_rec {
  int32_t* TSI;
};

// Reads the tile index map (TIM field) of the current record of `cfp` into a
// new holder of rows x cols entries (rows, cols at least 1, checked by the
// caller).  The entries are checked: a tile number must lie in 0 .. rows x
// cols.  `what` names the record in the allocation messages ("%s->tag_tim ==
// NULL", "%s->tag_tim->TSI == NULL").  Answers the holder, or null after a
// message.
tag_tim_rec* iso_read_tim(CDF** open_files, CDF* cfp, const char* file, int32_t rows, int32_t cols,
                          const char* what);

// Frees a tile index map holder and its array; *tim becomes null.
void iso_free_tim(tag_tim_rec** tim);

// An RCI point group of the ARC header files: an 11-character longitude and
// a 10-character latitude, each a signed degrees-minutes-seconds text.
constexpr int32_t SZ_RCI_LON = 11;
constexpr int32_t SZ_RCI_LAT = 10;
constexpr int32_t SZ_RCI_POINT = 21;
static_assert(SZ_RCI_LON + SZ_RCI_LAT == SZ_RCI_POINT, "an RCI point is longitude, latitude");

// Reads the field tagged `tag` of record `rec` of `cfp` (which must be the
// file's current record) raw, as groups of `group_bytes` characters: the
// field's length less its terminator, divided by the group size, gives the
// number of whole groups.  Answers 1 with the field's bytes in *bytes and the
// number of groups in *count (0 when the field is shorter than one group);
// 0 when the record is not current, has no such field or the field cannot
// be read, and 0 after "%s: %s field of record %d holds too many points" when
// it holds more than `max_groups`.
int16_t iso_read_groups(CDF** open_files, CDF* cfp, const char* file, int16_t rec, const char* tag,
                        int32_t group_bytes, int32_t max_groups, std::vector<char>* bytes,
                        int32_t* count);
