// Helpers shared by the ADRG and ADRI header readers and listings (not part
// of the public interface: include adrg/arc.h for that).  The table-driven
// field reads themselves are core's (core/iso8211_fields.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "adrg/arc.h"
#include "core/iso8211_fields.h"

// Reads the fifteen SPR subfields of record `rec` into `spr`; answers as
// iso_extract.
int arc_extract_spr(arc_set& set, const char* file, int16_t rec, arc_spr* spr);

// Checks the tile counts of a raster parameter field: NFL and NFC within
// 0 .. ARC_MAX_TILE_ROWS, and with a tile index map both at least 1 and
// their product at most ARC_MAX_TILES.  Message shown on false.
bool arc_spr_ok(const char* file, const arc_spr& spr);

// Reads the RCI field of record `rec` of the open file `cfp` as point groups
// (SZ_RCI_POINT characters: SZ_RCI_LON of longitude, SZ_RCI_LAT of
// latitude).  Answers 1 with the points chained in *out (none when the field is shorter than one
// point) and their number in *count; 0 when the record has no RCI field or it cannot be read.
int16_t arc_read_rci(arc_set& set, CDF* cfp, const char* file, int16_t rec, arc_rci** out,
                     int32_t* count, const char* alloc_message);

// Frees a chain of RCI points.
void arc_free_rci(arc_rci** points);

// Decimal degrees of a signed degrees-minutes-seconds text (the text itself
// is left unchanged).
double arc_dms(const char* text);

// Directory stack use of one reader: pushes into the data set directory
// `name` when it exists and remembers whether any push happened, so that
// the stack is disposed of only when something was pushed. push answers
// whether it entered the directory.
struct arc_dirs {
  bool pushed = false;
  bool push(const char* name);
  void dispose();
};
