// RPF colour and grey tables, colour converters and colour matching
// (component layouts in rpf_read.h).
#include <cmath>
#include <cstring>
#include <vector>

#include "core/iface.h"
#include "rpf/rpf_read.h"

namespace {

// The record id of a grey table: one byte per entry, which load_table copies into red, green and
// blue.
constexpr uint16_t RPF_GREY_TABLE = 3;

// One colour/grey offset record of the colormap subsection.
struct ColorRecord {
  uint16_t id;
  uint32_t records;
  uint32_t table_offset;  // from the colormap subsection
};

// Reads the id at byte 0, the record count at byte 2 and the table offset at byte 9 of a record;
// bytes 6 to 8 are not read.
ColorRecord color_record(uint8_t endian, const uint8_t* r) {
  return ColorRecord{rpf_u16(endian, r), rpf_u32(endian, r + 2), rpf_u32(endian, r + 9)};
}

// Loads the table of `rec` (at `colormap` + its offset) into `table` (4
// bytes per colour, the rest zeroed) and finds its darkest colour. Answers
// 0 after a message when it has more than 256 colours or is not all in the
// file.
int16_t load_table(rpf_file* file, int32_t colormap, const ColorRecord& rec, int32_t number,
                   uint8_t* table, int32_t* colors, uint8_t* darkest) {
  // Checked before the buffer is sized, so the 4-byte writes below stay within RPF_MAX_COLORS
  // entries.
  if (rec.records > static_cast<uint32_t>(RPF_MAX_COLORS)) {
    iError("Colour table %ld of frame file %s has %lu entries, more than 256",
           static_cast<long>(number), file->path.c_str(), static_cast<unsigned long>(rec.records));
    return 0;
  }
  const bool grey = rec.id == RPF_GREY_TABLE;
  const size_t element = grey ? 1 : 4;
  std::vector<uint8_t> raw(rec.records * element);
  if (!rpf_read(file, static_cast<int64_t>(colormap) + rec.table_offset, raw.data(), raw.size()))
    return 0;
  // Entries past rec.records stay zero, so the caller's table holds nothing from an earlier frame.
  std::memset(table, 0, RPF_COLOR_TABLE_BYTES);
  double best = 1e20;
  uint8_t dark = 0;
  for (uint32_t i = 0; i < rec.records; ++i) {
    uint8_t* c = table + 4 * i;
    if (grey) {
      c[0] = c[1] = c[2] = raw[i];
    } else {
      std::memcpy(c, &raw[4 * i], 4);
    }
    // The darkest colour is the one closest to black; the strict < keeps the first of equal ones
    // (black at 5 and at 9 gives 5), and an empty table gives 0.
    const double d = std::sqrt(double(c[0]) * c[0] + double(c[1]) * c[1] + double(c[2]) * c[2]);
    if (d < best) {
      best = d;
      dark = static_cast<uint8_t>(i);
    }
  }
  *colors = static_cast<int32_t>(rec.records);
  *darkest = dark;
  return 1;
}

}  // namespace

// Finds the colour/grey header, colormap and converter sections, then loads either the first table
// with codes unchanged (index 0) or converter `index`'s target table with codes through it;
// *colors is 0 until everything was read.
int16_t Parse_clut(const rpf_frame_file* frame, uint8_t* table, int32_t index, int32_t* map,
                   int32_t* colors, uint8_t* darkest) {
  *colors = 0;
  rpf_file file;
  if (!rpf_open(&file, frame->entry.directory, frame->entry.filename)) {
    iError("Can't open %s", file.path.c_str());
    return 0;
  }
  // rpf_u16 and rpf_u32 below read with the parsed header's byte order.
  file.endian = frame->head.endian;
  const uint8_t e = file.endian;
  rpf_location loc[3] = {
      {RPF_LOC_COLOR_HEADER, -1}, {RPF_LOC_COLORMAP, -1}, {RPF_LOC_CONVERTER, -1}};
  if (!rpf_find_sections(&file, frame->head.locphysloc, loc, 3)) return 0;
  if (loc[0].location < 0) {
    iError("Can't find color/gray section subheader (ID=134) location");
    return 0;
  }
  uint8_t counts[SZ_FRAME_COLOR_HEADER];
  if (!rpf_read(&file, loc[0].location, counts, sizeof counts)) return 0;
  // The header's first byte counts the colour/grey records, its second the converters.
  const uint8_t records = counts[0], converters = counts[1];
  if (loc[1].location < 0) {
    iError("Can't find colormap subsection location ID=135");
    return 0;
  }
  const int32_t colormap = loc[1].location;
  std::vector<uint8_t> offsets(static_cast<size_t>(records) * SZ_FRAME_COLOR_RECORD);
  if (!rpf_read(&file, static_cast<int64_t>(colormap) + SZ_FRAME_COLORMAP_HEADER, offsets.data(),
                offsets.size()))
    return 0;

  // Built here and copied to the caller only when everything was read.
  uint8_t new_table[RPF_COLOR_TABLE_BYTES];
  int32_t new_map[RPF_MAX_COLORS];
  int32_t n = 0;
  uint8_t dark = 0;
  if (index == 0) {
    // The frame's first colour/grey table, pixel codes unchanged.
    if (records == 0) {
      iError("Frame file %s has no colour or grey table", file.path.c_str());
      return 0;
    }
    if (!load_table(&file, colormap, color_record(e, offsets.data()), 0, new_table, &n, &dark))
      return 0;
    for (int32_t i = 0; i < RPF_MAX_COLORS; ++i) new_map[i] = i;
  } else {
    // The target table of converter `index`, pixel codes through it.
    if (index < 0 || index > converters || loc[2].location < 0) {
      iError("Color converter %ld not found in frame file %s", static_cast<long>(index),
             file.path.c_str());
      return 0;
    }
    const int64_t converter = loc[2].location;
    uint8_t rec[SZ_FRAME_CONVERTER_RECORD];
    if (!rpf_read(&file,
                  converter + SZ_FRAME_CONVERTER_HEADER +
                      static_cast<int64_t>(index - 1) * SZ_FRAME_CONVERTER_RECORD,
                  rec, sizeof rec))
      return 0;
    const uint32_t entries = rpf_u32(e, rec + 2);
    const uint32_t table_offset = rpf_u32(e, rec + 6);
    // The target table's record lies at this offset from the colormap subsection, like
    // table_offset.
    const uint32_t target = rpf_u32(e, rec + 14);
    uint8_t target_rec[SZ_FRAME_COLOR_RECORD];
    if (!rpf_read(&file, static_cast<int64_t>(colormap) + target, target_rec, sizeof target_rec))
      return 0;
    if (!load_table(&file, colormap, color_record(e, target_rec), index, new_table, &n, &dark))
      return 0;
    if (entries > static_cast<uint32_t>(RPF_MAX_COLORS)) {
      iError("Color converter %ld of frame file %s has %lu entries, more than 256",
             static_cast<long>(index), file.path.c_str(), static_cast<unsigned long>(entries));
      return 0;
    }
    std::vector<uint8_t> values(entries * 4);
    if (!rpf_read(&file, converter + table_offset, values.data(), values.size())) return 0;
    // Codes the converter does not cover (the transparent code) go to the
    // entry after the last colour.
    for (int32_t i = 0; i < RPF_MAX_COLORS; ++i) new_map[i] = n;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t v = rpf_u32(e, values.data() + 4 * i);
      // Every mapped code thus names a colour of the loaded table.
      if (v >= static_cast<uint32_t>(n)) {
        iError("Color converter %ld of frame file %s names colour %lu of a table of %ld",
               static_cast<long>(index), file.path.c_str(), static_cast<unsigned long>(v),
               static_cast<long>(n));
        return 0;
      }
      new_map[i] = static_cast<int32_t>(v);
    }
  }
  // Copied only here, so a failure anywhere above leaves the caller's table and map as they were.
  std::memcpy(table, new_table, sizeof new_table);
  std::memcpy(map, new_map, sizeof new_map);
  *colors = n;
  *darkest = dark;
  return 1;
}

// For each colour of `second`, the closest colour of `reference` by squared RGB distance, searched
// from the entry after the previous match and wrapping round; an exact match stops the search. Two
// tables in the same order thus cost one step per colour. Ties go to the first found in that
// order, not the lowest index.
int32_t rpf_match_colors(const uint8_t* reference, const uint8_t* second, int32_t* map, int32_t n) {
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* c = second + 4 * i;
    double best = 1e20;
    int32_t best_index = start;
    int32_t k = start;
    for (int32_t step = 0; step < n; ++step) {
      const uint8_t* r = reference + 4 * k;
      const double dr = int(c[0]) - int(r[0]), dg = int(c[1]) - int(r[1]),
                   db = int(c[2]) - int(r[2]);
      const double d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        best_index = k;
      }
      // Wraps to the table's start: with n = 4, k = 3 goes to 0.
      k = k + 1 == n ? 0 : k + 1;
      if (d == 0) break;
    }
    map[i] = best_index;
    // After an exact match the next search starts one past it; after a full loop without one, k is
    // back at `start`.
    start = k;
  }
  return n;
}
