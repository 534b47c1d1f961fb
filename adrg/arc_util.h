// Helpers shared by the ADRG and ADRI header readers and listings (not part
// of the public interface: include adrg/arc.h for that).
#pragma once
#include <cstddef>
#include <cstdint>

#include "adrg/arc.h"

// How a requested subfield is stored in its record.
enum arc_kind : uint8_t {
  ARC_TEXT,  // char array; a longer value is cut to the array
  ARC_NAME,  // char array naming a file or directory; a longer value is refused
  ARC_INT,   // int32_t
  ARC_REAL,  // double
};

// One subfield request of a table-driven field read: the label, how the
// value is stored, and where (offset and size within the record).
struct arc_sub {
  const char *label;
  arc_kind kind;
  size_t offset;
  size_t size;
};

#define ARC_SUB(rec, member, label, kind) \
  arc_sub { label, kind, offsetof(rec, member), sizeof(static_cast<rec *>(nullptr)->member) }
#define ARC_TXT(rec, member, label) ARC_SUB(rec, member, label, ARC_TEXT)
#define ARC_NAM(rec, member, label) ARC_SUB(rec, member, label, ARC_NAME)
#define ARC_INT(rec, member, label) ARC_SUB(rec, member, label, ARC_INT)
#define ARC_DBL(rec, member, label) ARC_SUB(rec, member, label, ARC_REAL)

enum : int { ARC_MAX_SUBS = 48 };

template <size_t N>
constexpr int arc_count(const arc_sub (&)[N]) {
  return static_cast<int>(N);
}

// Allocates n zero-filled records in one block (iAlloc), each linked to the
// next through its `next` member; null when n < 1 or memory is exhausted.
template <typename T>
T *arc_alloc_chain(int32_t n) {
  if (n < 1) return nullptr;
  auto *items = static_cast<T *>(iAlloc(sizeof(T) * static_cast<size_t>(n)));
  if (!items) return nullptr;
  for (int32_t i = 0; i + 1 < n; ++i) items[i].next = &items[i + 1];
  return items;
}

// Reads the subfields `subs[0..n)` of occurrence `occ` of field `tag` of
// record `rec` of the open file `file` (on set.cdf_list) into the record at
// `dst`, converting each value to the kind of its member.  A subfield the
// file does not hold leaves its member untouched (zero in a fresh record).
// Answers the number of subfields found (0 after "isoExtractSUBF failure"
// has been shown), or -1 when a file or directory name was longer than its
// member (message shown, member left empty).
int arc_extract(arc_set &set, const char *file, int16_t rec, const char *tag, int16_t occ,
                void *dst, const arc_sub *subs, int n);

// Checks the result of arc_extract for a field the reader cannot do
// without: none found shows "%s: record %d holds no %s field".  Answers
// false when the field is missing or a value was refused.
bool arc_required(int found, const char *file, int rec, const char *tag);

// The same for the fifteen SPR subfields into `spr`.
int arc_extract_spr(arc_set &set, const char *file, int16_t rec, arc_spr *spr);

// Copies `src` into `dst` of `size` bytes, cutting it to fit; answers false
// when it had to be cut.
bool arc_copy_text(char *dst, size_t size, const char *src);

// Checks a count read from a file against 0 .. max; shows
// "%s holds %s %ld, outside 0 to %ld" and answers false when outside.
bool arc_count_ok(const char *file, const char *label, int32_t value, int32_t max);

// Checks the tile counts of a raster parameter field: NFL and NFC within
// 0 .. ARC_MAX_TILE_ROWS, and with a tile index map both at least 1 and
// their product at most ARC_MAX_TILES.  Message shown on false.
bool arc_spr_ok(const char *file, const arc_spr &spr);

// True when the SPR field announces a tile index map (TIF begins with 'Y').
bool arc_has_tim(const arc_spr &spr);

// Reads the tile index map of the current record of `cfp` (the record whose
// SPR field was read last) into a new holder.  The entries are checked: a
// tile number must lie in 0 .. NFL x NFC.  `what` names the record in the
// allocation messages ("gen_r2", "gen_r3", "sou_r2").  Answers the holder,
// or null after a message.
tag_tim_rec *arc_read_tim(arc_set &set, CDF *cfp, const char *file, const arc_spr &spr,
                          const char *what);

// Frees a tile index map holder and its array.
void arc_free_tim(tag_tim_rec **tim);

// Reads the RCI field of record `rec` of the open file `cfp` as 21-character
// points (11 longitude, 10 latitude characters).  Answers 1 with the points
// chained in *out (none when the field is shorter than one point) and their
// number in *count; 0 when the record has no RCI field or it cannot be read.
int16_t arc_read_rci(arc_set &set, CDF *cfp, const char *file, int16_t rec, arc_rci **out,
                     int32_t *count, const char *alloc_message);

// Frees a chain of RCI points.
void arc_free_rci(arc_rci **points);

// Decimal degrees of a signed degrees-minutes-seconds text (the text itself
// is left unchanged).
double arc_dms(const char *text);

// Appends one listing line formatted without a length bound.
void arc_line(TEXT_LIST *list, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Appends the fifteen SPR lines of a general information or source listing
// (integers with one blank after the value).
void arc_list_spr(TEXT_LIST *list, const arc_spr &spr);

// Directory stack use of one reader: pushes into the data set directory
// `name` when it exists and remembers whether any push happened, so that
// the stack is disposed of only when something was pushed.
struct arc_dirs {
  bool pushed = false;
  void push(const char *name);
  void dispose();
};
