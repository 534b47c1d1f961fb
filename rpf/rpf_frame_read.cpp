// RPF frame-file parser (component layouts in rpf_read.h).
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "rpf/rpf_read.h"

namespace {

// ---------------------------------------------------------------------------
// Attribute values: where each (attribute id, parameter id) goes in an
// rpf_area_attributes record and how it is stored.

enum AttrKind : uint8_t { ATTR_TEXT, ATTR_U16, ATTR_U32, ATTR_F32, ATTR_F64 };

struct AttrField {
  uint16_t id;
  uint8_t param;
  AttrKind kind;
  size_t offset;  // in rpf_area_attributes
  size_t width;   // bytes read
};

// Widths checked against the record's fields at compile time: a text field
// holds its width and a terminator, a number field the number read.
template <size_t Field, size_t Width>
constexpr size_t text_width() {
  static_assert(Field == Width + 1, "text field holds its width and a terminator");
  return Width;
}
template <size_t Field, size_t Width>
constexpr size_t number_width() {
  static_assert(Field == Width, "number field holds the number read");
  return Width;
}
#define ATTR_TEXT_FIELD(id, param, member, width)                \
  {                                                              \
    id, param, ATTR_TEXT, offsetof(rpf_area_attributes, member), \
        text_width<sizeof(rpf_area_attributes::member), width>() \
  }
#define ATTR_NUMBER_FIELD(id, param, kind, member, width)          \
  {                                                                \
    id, param, kind, offsetof(rpf_area_attributes, member),        \
        number_width<sizeof(rpf_area_attributes::member), width>() \
  }

const AttrField kAttrFields[] = {
    ATTR_TEXT_FIELD(1, 1, currency_date, 8),
    ATTR_TEXT_FIELD(2, 1, production_date, 8),
    ATTR_TEXT_FIELD(3, 1, significant_date, 8),
    ATTR_TEXT_FIELD(4, 1, map_series, 10),
    ATTR_TEXT_FIELD(4, 2, map_code, 8),
    ATTR_TEXT_FIELD(4, 3, old_horiz_datum, 4),
    ATTR_TEXT_FIELD(4, 4, edition, 7),
    ATTR_TEXT_FIELD(5, 1, projection_code, 2),
    ATTR_NUMBER_FIELD(5, 2, ATTR_F32, proj_parm_a, 4),
    ATTR_NUMBER_FIELD(5, 3, ATTR_F32, proj_parm_b, 4),
    ATTR_NUMBER_FIELD(5, 4, ATTR_F32, proj_parm_c, 4),
    ATTR_NUMBER_FIELD(5, 5, ATTR_F32, proj_parm_d, 4),
    ATTR_TEXT_FIELD(6, 1, vert_datum, 4),
    ATTR_TEXT_FIELD(7, 1, horiz_datum, 4),
    ATTR_NUMBER_FIELD(8, 1, ATTR_U32, vert_abs_accuracy, 4),
    ATTR_NUMBER_FIELD(8, 2, ATTR_U16, vert_abs_units, 2),
    ATTR_NUMBER_FIELD(9, 1, ATTR_U32, horiz_abs_accuracy, 4),
    ATTR_NUMBER_FIELD(9, 2, ATTR_U16, horiz_abs_units, 2),
    ATTR_NUMBER_FIELD(10, 1, ATTR_U32, vert_rel_accuracy, 4),
    ATTR_NUMBER_FIELD(10, 2, ATTR_U16, vert_rel_units, 2),
    ATTR_NUMBER_FIELD(11, 1, ATTR_U32, horiz_rel_accuracy, 4),
    ATTR_NUMBER_FIELD(11, 2, ATTR_U16, horiz_rel_units, 2),
    ATTR_TEXT_FIELD(12, 1, ellipsoid_code, 3),
    ATTR_TEXT_FIELD(13, 1, sounding_datum, 4),
    ATTR_NUMBER_FIELD(14, 1, ATTR_U16, nav_code, 2),
    ATTR_TEXT_FIELD(15, 1, grid_code, 2),
    ATTR_NUMBER_FIELD(16, 1, ATTR_F32, east_mag_change, 4),
    ATTR_NUMBER_FIELD(16, 2, ATTR_U16, east_mag_units, 2),
    ATTR_NUMBER_FIELD(17, 1, ATTR_F32, west_mag_change, 4),
    ATTR_NUMBER_FIELD(17, 2, ATTR_U16, west_mag_units, 2),
    ATTR_NUMBER_FIELD(18, 1, ATTR_F32, grid_north_angle, 4),
    ATTR_NUMBER_FIELD(18, 2, ATTR_U16, grid_north_units, 2),
    ATTR_NUMBER_FIELD(19, 1, ATTR_F32, grid_convergence, 4),
    ATTR_NUMBER_FIELD(19, 2, ATTR_U16, grid_convergence_units, 2),
    ATTR_NUMBER_FIELD(20, 1, ATTR_F64, max_elevation, 8),
    ATTR_NUMBER_FIELD(20, 2, ATTR_U16, max_elevation_units, 2),
    ATTR_NUMBER_FIELD(20, 3, ATTR_F64, max_elevation_lat, 8),
    ATTR_NUMBER_FIELD(20, 4, ATTR_F64, max_elevation_lon, 8),
    ATTR_TEXT_FIELD(21, 1, legend_file, 12),
    ATTR_TEXT_FIELD(22, 1, image_source, 12),
    ATTR_NUMBER_FIELD(22, 2, ATTR_U32, gsd, 4),
};
#undef ATTR_TEXT_FIELD
#undef ATTR_NUMBER_FIELD

constexpr uint16_t ATTR_CHART_UPDATE = 24;

const AttrField* attr_field(uint16_t id, uint8_t param) {
  for (const AttrField& f : kAttrFields)
    if (f.id == id && f.param == param) return &f;
  return nullptr;
}

// Stores a value read for `field` into `attrs`.
void store_attr(const AttrField& field, uint8_t endian, const uint8_t* value,
                rpf_area_attributes* attrs) {
  uint8_t* dest = reinterpret_cast<uint8_t*>(attrs) + field.offset;
  switch (field.kind) {
    case ATTR_TEXT:
      std::memcpy(dest, value, field.width);
      dest[field.width] = '\0';
      break;
    case ATTR_U16: {
      const uint16_t v = rpf_u16(endian, value);
      std::memcpy(dest, &v, 2);
      break;
    }
    case ATTR_U32: {
      const uint32_t v = rpf_u32(endian, value);
      std::memcpy(dest, &v, 4);
      break;
    }
    case ATTR_F32: {
      const float v = rpf_f32(endian, value);
      std::memcpy(dest, &v, 4);
      break;
    }
    case ATTR_F64: {
      const double v = rpf_f64(endian, value);
      std::memcpy(dest, &v, 8);
      break;
    }
  }
}

// A heap copy of `n` characters, terminated; NULL when memory is exhausted.
char* heap_text(const char* text, size_t n) {
  char* t = static_cast<char*>(iAlloc(n + 1));
  if (t) std::memcpy(t, text, n);
  return t;
}

// Product type from the governing standard number; `current` when unknown.
rpf_type type_from_standard(const char* standard, rpf_type current) {
  if (std::strlen(standard) >= 11) {
    if (standard[9] == '4' && standard[10] == '1') return RPF_CIB;
    if (standard[9] == '3' && standard[10] == '8') return RPF_CADRG;
    if (standard[9] == '4' && standard[10] == '4') return RPF_CDTED;
  }
  if (std::strncmp(standard, "RDTED", 5) == 0) return RPF_RDTED;
  return current;
}

// The frame's own coverage quadrilateral: northwest, northeast, southeast,
// southwest.
int16_t frame_polygon(const rpf_frame_file* f, rpf_areal_polygon* poly) {
  poly->lat = static_cast<double*>(iAllocArray(4, sizeof(double)));
  poly->lon = static_cast<double*>(iAllocArray(4, sizeof(double)));
  if (poly->lat == nullptr || poly->lon == nullptr) return 0;
  const rpf_coverage& c = f->cover;
  const double lat[4] = {c.nw_lat, c.ne_lat, c.se_lat, c.sw_lat};
  const double lon[4] = {c.nw_lon, c.ne_lon, c.se_lon, c.sw_lon};
  std::memcpy(poly->lat, lat, sizeof lat);
  std::memcpy(poly->lon, lon, sizeof lon);
  poly->count = 4;
  return 1;
}

// Reads the attribute section subheader (141) and the attribute offset
// records (142) into *table, SZ_FRAME_ATTR_RECORD bytes each. Answers 1; 0
// after the message.
int16_t read_attribute_table(rpf_file* file, int32_t loc141, int32_t loc142,
                             std::vector<uint8_t>* table) {
  uint8_t h[SZ_FRAME_ATTR_HEADER];
  if (!rpf_read(file, loc141, h, sizeof h)) return 0;
  const uint16_t records = rpf_u16(file->endian, h);
  if (loc142 < 0) {
    iError("Can't find ATTRIBUTE_SECTION in Frame file");
    return 0;
  }
  table->resize(static_cast<size_t>(records) * SZ_FRAME_ATTR_RECORD);
  return rpf_read(file, loc142, table->data(), table->size());
}

// The number of areal coverage sequences the offset records name: one more
// than the highest sequence number, at least 1 (the frame's own).
int32_t count_areals(const std::vector<uint8_t>& table, uint16_t records) {
  int32_t areals = 1;
  for (uint16_t i = 0; i < records; ++i) {
    const int32_t seq = table[i * SZ_FRAME_ATTR_RECORD + 3];
    if (seq + 1 > areals) areals = seq + 1;
  }
  return areals;
}

// Allocates the chart-update lists (room for every record) of a CADRG frame
// named as an updated one, then the attributes and polygons of `areals`
// sequences, and sets num_areals. Answers 1; 0 after the message.
int16_t allocate_attributes(const rpf_file* file, rpf_frame_file* f, uint16_t records,
                            int32_t areals) {
  if (rpf_updated_frame(f) && records > 0) {
    f->chum_dates = static_cast<char**>(iAllocArray(records, sizeof(char*)));
    f->chum_descriptions = static_cast<char**>(iAllocArray(records, sizeof(char*)));
    if (f->chum_dates == nullptr || f->chum_descriptions == nullptr) {
      iError("Out of memory reading the attributes of frame file %s", file->path.c_str());
      return 0;
    }
  }
  f->areal_attrs = static_cast<rpf_area_attributes*>(
      iAllocArray(static_cast<size_t>(areals), sizeof(rpf_area_attributes)));
  f->areal_cov = static_cast<rpf_areal_polygon*>(
      iAllocArray(static_cast<size_t>(areals), sizeof(rpf_areal_polygon)));
  if (f->areal_attrs == nullptr || f->areal_cov == nullptr) {
    iError("Out of memory reading the attributes of frame file %s", file->path.c_str());
    return 0;
  }
  f->num_areals = areals;
  return 1;
}

// Reads the chart-update value of parameter `param` at `at`: the subframes
// it names (4), a date (3) or a description (6); the last two only into
// lists allocate_attributes made. Answers 1; 0 when a read fails (after its
// message) or memory is exhausted.
int16_t read_chart_update(rpf_file* file, rpf_frame_file* f, uint8_t param, int64_t at) {
  const uint8_t e = file->endian;
  if (param == 4) {
    uint8_t n[2];
    if (!rpf_read(file, at, n, 2)) return 0;
    std::vector<uint8_t> numbers(static_cast<size_t>(rpf_u16(e, n)) * 2);
    if (!rpf_read(file, at + 2, numbers.data(), numbers.size())) return 0;
    for (size_t k = 0; k < numbers.size(); k += 2) {
      const uint16_t sub = rpf_u16(e, numbers.data() + k);
      // Only the 36 subframes of a frame can be named.
      if (sub < RPF_SUBFRAMES * RPF_SUBFRAMES)
        f->chummed[sub / RPF_SUBFRAMES][sub % RPF_SUBFRAMES] = 1;
    }
  } else if (param == 3 && f->chum_dates) {
    char date[8];
    if (!rpf_read(file, at, date, sizeof date)) return 0;
    if ((f->chum_dates[f->chum_date_count] = heap_text(date, sizeof date)) == nullptr) return 0;
    ++f->chum_date_count;
  } else if (param == 6 && f->chum_descriptions) {
    uint8_t n[2];
    if (!rpf_read(file, at, n, 2)) return 0;
    std::string text(rpf_u16(e, n), '\0');
    if (!rpf_read(file, at + 2, &text[0], text.size())) return 0;
    char*& slot = f->chum_descriptions[f->chum_description_count];
    if ((slot = heap_text(text.data(), text.size())) == nullptr) return 0;
    ++f->chum_description_count;
  }
  return 1;
}

// Reads the value of each offset record (at its offset from the attribute
// subsection at loc142) into its sequence's attributes or the chart
// updates; attributes without a field are passed over. Answers 1; 0 as
// read_chart_update.
int16_t read_attribute_values(rpf_file* file, rpf_frame_file* f, const std::vector<uint8_t>& table,
                              uint16_t records, int32_t loc142) {
  const uint8_t e = file->endian;
  for (uint16_t i = 0; i < records; ++i) {
    const uint8_t* rec = table.data() + static_cast<size_t>(i) * SZ_FRAME_ATTR_RECORD;
    const uint16_t id = rpf_u16(e, rec);
    const uint8_t param = rec[2];
    const uint8_t seq = rec[3];
    const int64_t at = static_cast<int64_t>(loc142) + rpf_u32(e, rec + 4);
    if (id == ATTR_CHART_UPDATE) {
      if (!read_chart_update(file, f, param, at)) return 0;
      continue;
    }
    const AttrField* field = attr_field(id, param);
    if (field == nullptr) continue;  // an attribute this record has no field for
    uint8_t value[16];
    if (!rpf_read(file, at, value, field->width)) return 0;
    store_attr(*field, e, value, &f->areal_attrs[seq]);
  }
  return 1;
}

// Reads the explicit polygon at `at` (vertex count, then latitude and
// longitude per vertex) into *poly; *next receives the offset after it.
// Answers 1; 0 after the message.
int16_t read_areal_polygon(rpf_file* file, int64_t at, rpf_areal_polygon* poly, int64_t* next) {
  const uint8_t e = file->endian;
  uint8_t n[2];
  if (!rpf_read(file, at, n, 2)) return 0;
  const uint16_t count = rpf_u16(e, n);
  std::vector<uint8_t> vertices(static_cast<size_t>(count) * 16);
  if (!rpf_read(file, at + 2, vertices.data(), vertices.size())) return 0;
  *next = at + 2 + static_cast<int64_t>(vertices.size());
  if (count > 0) {
    poly->lat = static_cast<double*>(iAllocArray(count, sizeof(double)));
    poly->lon = static_cast<double*>(iAllocArray(count, sizeof(double)));
    if (poly->lat == nullptr || poly->lon == nullptr) {
      iError("Out of memory reading the attributes of frame file %s", file->path.c_str());
      return 0;
    }
  }
  for (uint16_t k = 0; k < count; ++k) {
    poly->lat[k] = rpf_f64(e, vertices.data() + k * 16);
    poly->lon[k] = rpf_f64(e, vertices.data() + k * 16 + 8);
  }
  poly->count = count;
  return 1;
}

// Areal coverage: the frame's quadrilateral for sequence 0, then the
// explicit polygons (143) of sequences 1 on (a sequence the file gives no
// polygon for has no vertices). Answers 1; 0 after the message.
int16_t read_areal_coverage(rpf_file* file, rpf_frame_file* f, int32_t loc143) {
  if (!frame_polygon(f, &f->areal_cov[0])) {
    iError("Out of memory reading the attributes of frame file %s", file->path.c_str());
    return 0;
  }
  if (f->num_areals <= 1 || loc143 < 0) return 1;
  uint8_t ah[SZ_FRAME_AREAL_HEADER];
  if (!rpf_read(file, loc143, ah, sizeof ah)) return 0;
  int64_t at = static_cast<int64_t>(loc143) + rpf_u32(file->endian, ah);
  for (int32_t a = 1; a < f->num_areals; ++a)
    if (!read_areal_polygon(file, at, &f->areal_cov[a], &at)) return 0;
  return 1;
}

// Reads the attribute section (141/142) and the explicit areal coverage
// polygons (143) of a frame.
int16_t read_attributes(rpf_file* file, rpf_frame_file* f, int32_t loc141, int32_t loc142,
                        int32_t loc143) {
  f->has_attributes = 1;
  std::vector<uint8_t> table;
  if (!read_attribute_table(file, loc141, loc142, &table)) return 0;
  const uint16_t records = static_cast<uint16_t>(table.size() / SZ_FRAME_ATTR_RECORD);
  if (!allocate_attributes(file, f, records, count_areals(table, records))) return 0;
  if (!read_attribute_values(file, f, table, records, loc142)) return 0;
  return read_areal_coverage(file, f, loc143);
}

// Reads the subframe offsets: all stored back to back when the frame has
// no mask, else from the mask subsection.
int16_t read_offsets(rpf_file* file, rpf_frame_file* f, uint32_t mask_offset, int32_t loc138) {
  for (int32_t r = 0; r < RPF_SUBFRAMES; ++r)
    for (int32_t c = 0; c < RPF_SUBFRAMES; ++c) f->subframe_offsets[r][c] = -1;
  const int32_t rows = f->img.vert_subframes, cols = f->img.horiz_subframes;
  if (f->all_subframes) {
    // Bytes of one stored subframe: 16-bit elevations, 12-bit VQ codes or
    // one-byte pixels.
    int64_t size = f->compressed ? static_cast<int64_t>(RPF_VQ_SUBFRAME_BYTES)
                                 : static_cast<int64_t>(RPF_TILE_SAMPLES);
    if (f->type == RPF_RDTED) size = 2 * static_cast<int64_t>(RPF_TILE_SAMPLES);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        f->subframe_offsets[r][c] = static_cast<int32_t>((cols * r + c) * size);
    return 1;
  }
  if (loc138 < 0) {
    iError("Can't find MASK_SUBSECTION section in Frame file");
    return 0;
  }
  std::vector<uint8_t> table(static_cast<size_t>(rows * cols) * 4);
  if (!rpf_read(file, static_cast<int64_t>(loc138) + mask_offset, table.data(), table.size()))
    return 0;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const uint32_t v = rpf_u32(file->endian, table.data() + (r * cols + c) * 4);
      // 0xFFFFFFFF marks a subframe that is not stored; an offset beyond
      // what an int32 holds lies past the end of the file.
      f->subframe_offsets[r][c] = v == 0xFFFFFFFFu                       ? -1
                                  : v > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX
                                                                         : static_cast<int32_t>(v);
    }
  return 1;
}

// Reads the compression lookup records of a VQ frame.
int16_t read_lookup(rpf_file* file, rpf_frame_file* f, int32_t loc131, int32_t loc132) {
  if (loc132 >= 0) {
    f->lookup_loc = loc132;
  } else {
    iNote("Warning: Can't find compr. lookup subsection in FrameFile: Using alternate computation");
    f->lookup_loc = loc131 > INT32_MAX - 10 ? INT32_MAX : loc131 + 10;
  }
  uint8_t b[SZ_FRAME_LOOKUP_HEADER + 4 * SZ_FRAME_LOOKUP_RECORD];
  if (!rpf_read(file, f->lookup_loc, b, sizeof b)) return 0;
  for (int t = 0; t < 4; ++t) {
    const uint8_t* r = b + SZ_FRAME_LOOKUP_HEADER + t * SZ_FRAME_LOOKUP_RECORD;
    rpf_lookup_record& l = f->lut[t];
    l.id = rpf_u16(file->endian, r);
    l.records = rpf_u32(file->endian, r + 2);
    l.values = rpf_u16(file->endian, r + 6);
    l.bit_length = rpf_u16(file->endian, r + 8);
    l.phys_offset = rpf_u32(file->endian, r + 10);
    if (l.records != 4096 || l.values != 4 || l.bit_length != 8) {
      iError("Bad VQ info in compression record");
      return 0;
    }
    // The codebooks are read later, one per frame: check that they are there.
    if (static_cast<int64_t>(f->lookup_loc) + l.phys_offset +
            static_cast<int64_t>(RPF_LUT_BYTES / 4) >
        file->size) {
      iError("Compression lookup table %ld of frame file %s lies beyond its end",
             static_cast<long>(t), file->path.c_str());
      return 0;
    }
  }
  return 1;
}

// Reads the CDTED compression parameters and finds the Huffman table.
int16_t read_parameters(rpf_file* file, rpf_frame_file* f, int32_t loc133) {
  if (loc133 < 0) {
    iNote("Warning: Can't find compr. parameter subsection in FrameFile");
    return 0;
  }
  const uint16_t n = f->compr.nparm_off_recs;
  std::vector<uint8_t> b(SZ_FRAME_PARAM_HEADER + static_cast<size_t>(n) * SZ_FRAME_PARAM_RECORD);
  if (!rpf_read(file, loc133, b.data(), b.size())) return 0;
  f->comp = static_cast<rpf_comp_param*>(iAllocArray(n ? n : 1, sizeof(rpf_comp_param)));
  if (f->comp == nullptr) {
    iError("Out of memory reading frame file %s", file->path.c_str());
    return 0;
  }
  f->huffman_loc = -1;
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* r = b.data() + SZ_FRAME_PARAM_HEADER + i * SZ_FRAME_PARAM_RECORD;
    f->comp[i].id = rpf_u16(file->endian, r);
    f->comp[i].rec_off = rpf_u32(file->endian, r + 2);
    if (f->comp[i].id == 1 && f->huffman_loc < 0) {
      const int64_t at = static_cast<int64_t>(loc133) + f->comp[i].rec_off + 7;
      // The 16 counts must be in the file.
      if (at + 16 > file->size || at > INT32_MAX) {
        iError("Compression parameter record of frame file %s lies beyond its end",
               file->path.c_str());
        return 0;
      }
      f->huffman_loc = static_cast<int32_t>(at);
    }
  }
  if (f->huffman_loc < 0) {
    iError("Compression param ID 1 not found");
    return 0;
  }
  return 1;
}

// Reads the coverage section at loc130; a frame without one covers the
// non-geographic 1536-pixel square. Answers 1; 0 after the message.
int16_t read_coverage(rpf_file* file, rpf_frame_file* f, int32_t loc130) {
  if (loc130 < 0) {
    f->cover = rpf_coverage{1536.0, 0.0, 0.0, 0.0, 1536.0, 1536.0, 0.0, 1536.0, 1.0, 1.0, 1.0, 1.0};
    return 1;
  }
  uint8_t b[SZ_FRAME_COVERAGE];
  if (!rpf_read(file, loc130, b, sizeof b)) return 0;
  double* v[12] = {&f->cover.nw_lat,  &f->cover.nw_lon,     &f->cover.sw_lat,
                   &f->cover.sw_lon,  &f->cover.ne_lat,     &f->cover.ne_lon,
                   &f->cover.se_lat,  &f->cover.se_lon,     &f->cover.resol_v,
                   &f->cover.resol_h, &f->cover.interval_v, &f->cover.interval_h};
  for (int i = 0; i < 12; ++i) *v[i] = rpf_f64(file->endian, b + 8 * i);
  return 1;
}

// Reads the compression section at loc131 (none: the frame is not
// compressed) with an image frame's lookup records, then a CDTED frame's
// compression parameters; loc13x is the lookup subsection of an image
// frame, the parameter subsection of a CDTED one. Answers 1; 0 after the
// message.
int16_t read_compression(rpf_file* file, rpf_frame_file* f, int32_t loc131, int32_t loc13x) {
  f->compressed = loc131 >= 0 ? 1 : 0;
  if (f->compressed) {
    uint8_t b[SZ_FRAME_COMPRESSION];
    if (!rpf_read(file, loc131, b, sizeof b)) return 0;
    f->compr.algorithm = rpf_u16(file->endian, b);
    f->compr.noff_recs = rpf_u16(file->endian, b + 2);
    f->compr.nparm_off_recs = rpf_u16(file->endian, b + 4);
    if (rpf_image_frame(f) && !read_lookup(file, f, loc131, loc13x)) return 0;
  }
  if (f->type == RPF_CDTED && !read_parameters(file, f, loc13x)) return 0;
  return 1;
}

// Reads the image description subheader at loc136 and checks the subframe
// counts and sizes; *mask_offset receives the subframe mask table offset.
// Answers 1; 0 after the message.
int16_t read_image_description(rpf_file* file, rpf_frame_file* f, int32_t loc136,
                               uint32_t* mask_offset) {
  const uint8_t e = file->endian;
  uint8_t img[SZ_FRAME_IMAGE];
  if (!rpf_read(file, loc136, img, sizeof img)) return 0;
  uint16_t* counts[6] = {&f->img.spectral_groups, &f->img.subframe_tables, &f->img.spectral_tables,
                         &f->img.spectral_lines,  &f->img.horiz_subframes, &f->img.vert_subframes};
  for (int i = 0; i < 6; ++i) *counts[i] = rpf_u16(e, img + 2 * i);
  f->img.output_cols = rpf_u32(e, img + 12);
  f->img.output_rows = rpf_u32(e, img + 16);
  *mask_offset = rpf_u32(e, img + 20);
  f->all_subframes = *mask_offset == 0xFFFFFFFFu ? 1 : 0;
  if (f->img.horiz_subframes > RPF_SUBFRAMES || f->img.vert_subframes > RPF_SUBFRAMES) {
    iError("Frame file %s has %ld x %ld subframes; a frame holds at most 6 x 6", file->path.c_str(),
           static_cast<long>(f->img.horiz_subframes), static_cast<long>(f->img.vert_subframes));
    return 0;
  }
  // The image and RDTED subframe readers decode 256 x 256 samples.
  if (f->type != RPF_CDTED &&
      (f->img.output_cols != RPF_SUBFRAME_EDGE || f->img.output_rows != RPF_SUBFRAME_EDGE)) {
    iError("Frame file %s has subframes of %lu x %lu pixels, not 256 x 256", file->path.c_str(),
           static_cast<unsigned long>(f->img.output_cols),
           static_cast<unsigned long>(f->img.output_rows));
    return 0;
  }
  return 1;
}

}  // namespace

int16_t rpf_open_frame(rpf_file* file, const char* directory, const char* name) {
  if (rpf_open(file, directory, name)) return 1;
  iError("Can't open frame file %s", file->path.c_str());
  return 0;
}

int16_t parse_frame_file(rpf_frame_file* f) {
  rpf_file file;
  if (!rpf_open_frame(&file, f->entry.directory, f->entry.filename)) return 0;
  if (!rpf_read_header(&file, &f->head, &f->NITF_hdr_len)) return 0;
  f->type = type_from_standard(f->head.standard_num, f->type);

  enum { L131, L136, L13x, L140, L137, L138, L130, L146, L147, L141, L142, L143, NLOC };
  rpf_location loc[NLOC] = {{RPF_LOC_COMPRESSION, -1},
                            {RPF_LOC_IMAGE, -1},
                            {f->type == RPF_CDTED ? RPF_LOC_COMP_PARAMS : RPF_LOC_LOOKUP, -1},
                            {RPF_LOC_SPATIAL, -1},
                            {RPF_LOC_DISPLAY, -1},
                            {RPF_LOC_MASK, -1},
                            {RPF_LOC_COVERAGE, -1},
                            {RPF_LOC_REPLACE_HEADER, -1},
                            {RPF_LOC_REPLACE, -1},
                            {RPF_LOC_ATTR_HEADER, -1},
                            {RPF_LOC_ATTRIBUTES, -1},
                            {RPF_LOC_AREAL, -1}};
  if (!rpf_find_sections(&file, f->head.locphysloc, loc, NLOC)) return 0;
  if (loc[L136].location < 0) {
    iError("Can't find LOC_IMAGE section in Frame file");
    return 0;
  }
  if (!read_coverage(&file, f, loc[L130].location)) return 0;
  if (!read_compression(&file, f, loc[L131].location, loc[L13x].location)) return 0;
  uint32_t mask_offset = 0;
  if (!read_image_description(&file, f, loc[L136].location, &mask_offset)) return 0;

  if (loc[L137].location < 0) {
    iError("Can't find IMAGE_DISPLAY_PARAM_SUBHEADER section in Frame file");
    return 0;
  }
  uint8_t display[SZ_FRAME_DISPLAY];
  if (!rpf_read(&file, loc[L137].location, display, sizeof display)) return 0;
  f->loc_data = loc[L140].location;
  if (f->loc_data < 0) {
    iError("Can't find SPATIAL_DATA_SUBSECTION section in Frame file");
    return 0;
  }
  if (!read_offsets(&file, f, mask_offset, loc[L138].location)) return 0;

  // Attributes.
  std::memset(f->chummed, 0, sizeof f->chummed);
  f->has_attributes = 0;
  f->num_areals = 0;
  if (loc[L141].location < 0) return 1;
  return read_attributes(&file, f, loc[L141].location, loc[L142].location, loc[L143].location);
}

void rpf_free_frame(rpf_frame_file* f) {
  if (f == nullptr) return;
  iFree(f->entry.directory);
  f->entry.directory = nullptr;
  iFree(f->comp);
  f->comp = nullptr;
  for (int32_t i = 0; i < f->chum_date_count; ++i) iFree(f->chum_dates[i]);
  for (int32_t i = 0; i < f->chum_description_count; ++i) iFree(f->chum_descriptions[i]);
  iFree(f->chum_dates);
  iFree(f->chum_descriptions);
  f->chum_dates = f->chum_descriptions = nullptr;
  f->chum_date_count = f->chum_description_count = 0;
  if (f->areal_cov) {
    for (int32_t i = 0; i < f->num_areals; ++i) {
      iFree(f->areal_cov[i].lat);
      iFree(f->areal_cov[i].lon);
    }
  }
  iFree(f->areal_cov);
  iFree(f->areal_attrs);
  f->areal_cov = nullptr;
  f->areal_attrs = nullptr;
  f->num_areals = 0;
  f->has_attributes = 0;
}
