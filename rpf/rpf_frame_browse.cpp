// The RPF frame-file listing ("RPF FRAMEFILE") and the console's attribute
// and colour-table files.
//
// The NITF file and image subheaders are listed field by field as they
// stand in the file (fixed-width texts; widths below). Each field is read
// only when the file holds all of it: a header that ends early lists the
// fields before the end and then says the file is short.
//
// NITF 2.0 image subheader, as listed:
//   IM 2, IID 10, IDATIM 14, TGTID 17, ITITLE 80, ISCLAS 1, ISCODE 40,
//   ISCTLH 40, ISREL 40, ISCAUT 20, ISCTLN 20, ISDWNG 6, ISDEVT 40 (only
//   after the downgrade "999998"), ENCRYP 1, ISORCE 42, NROWS 8, NCOLS 8,
//   PVTYPE 3, IREP 8, ICAT 8, ABPP 2, PJUST 1, ICORDS 1, IGEOLO 4 x (7 + 8)
//   (not with ICORDS "N"), NICOM 1, NICOM x 80 comment bytes, IC 2, COMRAT 4
//   (not with IC "NC" or "NM"), NBANDS 1, per band: IREPBAND 2, ISUBCAT 6,
//   IFC 1, IMFLT 3, NLUTS 1, NELUT 5 (only when NLUTS > 0; listed as two
//   fields, "image num" its first 2 characters and "image lut count" its
//   last 3), NLUTS x NELUT LUT bytes; ISYNC 1, IMODE 1, NBPR 4, NBPC 4, NPPBH 4, NPPBV 4, NBPP 2,
//   IDLVL 3, IALVL 3, ILOC 5 + 5, IMAG 4, UDIDL 5 and that many bytes,
//   IXSHDL 5.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/outfile.h"
#include "core/settings.h"
#include "core/text.h"
#include "rpf/rpf_browse.h"
#include "rpf/rpf_read.h"

namespace {

long L(int64_t v) { return static_cast<long>(v); }

// Decimal value of a fixed-width number field (blanks around the digits
// allowed); -1 when it is not a number.
int64_t field_value(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return -1;
  int64_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < INT64_C(1) << 40)
    v = v * 10 + (text[i++] - '0');
  while (i < text.size() && text[i] == ' ') ++i;
  return i == text.size() ? v : -1;
}

// Reads the fixed-width fields of a header one after another. A field is
// read only when the file holds all of it; otherwise the reader is `short_`
// from then on and every later read fails.
struct FieldReader {
  rpf_file file;
  int64_t at = 0;
  bool short_ = false;

  bool field(size_t width, std::string* out) {
    if (short_ || at < 0 || at > file.size || static_cast<int64_t>(width) > file.size - at) {
      short_ = true;
      return false;
    }
    out->assign(width, '\0');
    if (!rpf_read(&file, at, &(*out)[0], width)) {
      short_ = true;
      return false;
    }
    out->resize(std::strlen(out->c_str()));  // a NUL in the field ends its text
    at += static_cast<int64_t>(width);
    return true;
  }
  bool skip(int64_t bytes) {
    if (short_ || bytes < 0 || bytes > file.size - at) {
      short_ = true;
      return false;
    }
    at += bytes;
    return true;
  }
};

// Appends "label value" for one field read; false when the file ends first.
bool list_field(FieldReader* r, TEXT_LIST* lines, const char* label, size_t width,
                std::string* value) {
  if (!r->field(width, value)) return false;
  if (lines) text_list_addf(lines, "%s %s", label, value->c_str());
  return true;
}

void say_short(TEXT_LIST* lines, const FieldReader& r, const char* what) {
  if (lines)
    text_list_addf(lines, "File %s is short: it ends inside the %s", r.file.path.c_str(), what);
}

// The fields of the NITF file header from the file type to the header
// length: listing label, width, attribute-file key (none: not written).
struct NitfField {
  const char* label;
  size_t width;
  const char* key;
};
const NitfField kNitfFields[] = {
    {"file type and version", 9, nullptr},
    {"compliance level", 2, nullptr},
    {"system type", 4, "NITF_System_Type"},
    {"originating station id", 10, "NITF_Station_ID"},
    {"date and time", 14, "NITF_Date_Time"},
    {"file title", 80, "NITF_Title"},
    {"security classification", 1, "NITF_Classification"},
    {"code words", 40, "NITF_Codewords"},
    {"file control and handling", 40, "NITF_Control"},
    {"release instructions", 40, "NITF_Releasibility"},
    {"release authority", 20, "NITF_Release_Authority"},
    {"control number", 20, "NITF_Control_Num"},
    {"security downgrade", 6, "NITF_Security_Downgrade_Int"},
    {"message copy number", 5, nullptr},
    {"number of copies", 5, nullptr},
    {"encryption", 1, nullptr},
    {"originator's name", 27, "NITF_Originator_Name"},
    {"originator's phone number", 18, "NITF_Originator_Phone"},
    {"file length", 12, nullptr},
    {"header length", 6, nullptr},
};
constexpr size_t kDowngradeField = 12;  // followed by the event after "999998"
constexpr size_t kHeaderLengthField = 19;

// The six segment groups: count label, segment word, data length label,
// widths of the subheader and data lengths.
struct NitfGroup {
  const char* count_label;
  const char* word;
  const char* length_label;
  size_t sub_width, data_width;
};
const NitfGroup kNitfGroups[6] = {
    {"number of images", "image", "image length", 6, 10},
    {"number of symbols", "symbol", "symbol length", 4, 6},
    {"number of labels", "label", "label length", 4, 3},
    {"number of text files", "text", "text length", 4, 5},
    {"number of data extensions", "dataext", "dataext length", 4, 9},
    {"number of reserved extensions", "resext", "resext length", 4, 7},
};

// Writes one attribute-file line; failures are caught when the file is
// finished.
void put(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void put(FILE* f, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, format, ap);
  va_end(ap);
}

// Fixed-size text of an attribute field.
template <size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The chart-update lists are kept for CADRG frames named as updated ones.
bool updated_frame(const rpf_frame_file* f) {
  return f->type == RPF_CADRG && std::strlen(f->entry.filename) > 9 && f->entry.filename[9] > '1';
}

bool image_frame(const rpf_frame_file* f) { return f->type == RPF_CADRG || f->type == RPF_CIB; }

// Writes the attribute file of a parsed frame to `out`.
void write_attributes(const rpf_frame_file* f, FILE* out) {
  rpf_list_nitf_header(f->entry.directory, f->entry.filename, nullptr, out, nullptr);
  put(out, "RPFHDR_Classification = %c\n", f->head.class_ ? f->head.class_ : ' ');
  put(out, "RPFHDR_Country_Code = %s\n", f->head.country);
  put(out, "RPFHDR_Release_Mark = %s\n", f->head.release);
  put(out, "RPFATT_Num_Areals = %ld\n", L(f->num_areals));
  for (int32_t r = 0; r < f->num_areals; ++r) {
    const rpf_area_attributes& a = f->areal_attrs[r];
    const long n = L(r);
    auto text = [&](const char* key, const std::string& v) {
      if (!v.empty()) put(out, "RPFATT_%s = %s %ld\n", key, v.c_str(), n);
    };
    text("Currency_Date", text_of(a.currency_date));
    text("Production_Date", text_of(a.production_date));
    text("Significant_Date", text_of(a.significant_date));
    text("Chart_Series_Code", text_of(a.map_series));
    text("Map_Designation_Code", text_of(a.map_code));
    text("Old_Horizontal_Datum_Code", text_of(a.old_horiz_datum));
    text("Edition_Identifier", text_of(a.edition));
    text("Projection_Code", text_of(a.projection_code));
    if (a.proj_parm_a != 0) {
      put(out, "RPFATT_Parameter_A = %.10lf %ld\n", static_cast<double>(a.proj_parm_a), n);
      put(out, "RPFATT_Parameter_B = %.10lf %ld\n", static_cast<double>(a.proj_parm_b), n);
      put(out, "RPFATT_Parameter_C = %.10lf %ld\n", static_cast<double>(a.proj_parm_c), n);
      put(out, "RPFATT_Parameter_D = %.10lf %ld\n", static_cast<double>(a.proj_parm_d), n);
    }
    text("Vertical_Datum_Code", text_of(a.vert_datum));
    text("Horizontal_Datum_Code", text_of(a.horiz_datum));
    const struct {
      const char* key;
      int32_t value;
      uint16_t units;
    } accuracies[4] = {{"Vertical_Absolute_Accuracy", a.vert_abs_accuracy, a.vert_abs_units},
                       {"Horizontal_Absolute_Accuracy", a.horiz_abs_accuracy, a.horiz_abs_units},
                       {"Vertical_Relative_Accuracy", a.vert_rel_accuracy, a.vert_rel_units},
                       {"Horizontal_Relative_Accuracy", a.horiz_rel_accuracy, a.horiz_rel_units}};
    for (const auto& acc : accuracies) {
      if (acc.value == 0) continue;
      put(out, "RPFATT_%s = %ld %ld\n", acc.key, L(static_cast<uint32_t>(acc.value)), n);
      put(out, "RPFATT_%s_Units = %d %ld\n", acc.key, acc.units, n);
    }
    text("Ellipsoid_Code", text_of(a.ellipsoid_code));
    text("Sounding_Datum_Code", text_of(a.sounding_datum));
    if (a.nav_code != 0) put(out, "RPFATT_Navigation_Systems_Code = %d %ld\n", a.nav_code, n);
    text("Grid_Code", text_of(a.grid_code));
    const struct {
      const char* key;
      bool ten_decimals;
      float value;
      uint16_t units;
    } angles[4] = {{"Easterly_Annual_Magnetic_Change", true, a.east_mag_change, a.east_mag_units},
                   {"Westerly_Annual_Magnetic_Change", true, a.west_mag_change, a.west_mag_units},
                   {"Grid_North-Magnetic_Angle", true, a.grid_north_angle, a.grid_north_units},
                   {"Grid_Convergence", false, a.grid_convergence, a.grid_convergence_units}};
    for (const auto& g : angles) {
      if (g.value == 0) continue;
      if (g.ten_decimals)
        put(out, "RPFATT_%s = %.10lf %ld\n", g.key, static_cast<double>(g.value), n);
      else
        put(out, "RPFATT_%s = %lf %ld\n", g.key, static_cast<double>(g.value), n);
      put(out, "RPFATT_%s_Units = %d %ld\n", g.key, g.units, n);
    }
    if (a.max_elevation_lat != 0) {
      put(out, "RPFATT_Highest_Known_Elevation_Latitude = %.10lf %ld\n", a.max_elevation_lat, n);
      put(out, "RPFATT_Highest_Known_Elevation_Longitude = %.10lf %ld\n", a.max_elevation_lon, n);
      put(out, "RPFATT_Highest_Known_Elevation = %.10lf %ld\n", a.max_elevation, n);
      put(out, "RPFATT_Highest_Known_Elevation_Units = %ld %ld\n", L(a.max_elevation_units), n);
    }
    text("Legend_File_Name", text_of(a.legend_file));
    if (a.image_source[0] != '\0') {
      put(out, "RPFATT_Image_Source = %s %ld\n", text_of(a.image_source).c_str(), n);
      put(out, "RPFATT_Ground_Sample_Distance = %ld %ld\n", L(static_cast<uint32_t>(a.gsd)), n);
    }
    if (r > 0 && f->areal_cov) {
      const rpf_areal_polygon& p = f->areal_cov[r];
      put(out, "RPFACOV_NumVerts = %ld %ld\n", L(p.count), n);
      for (int32_t k = 0; k < p.count; ++k) {
        put(out, "RPFACOV_Lat = %.10lf %ld %ld\n", p.lat[k], L(k), n);
        put(out, "RPFACOV_Lon = %.10lf %ld %ld\n", p.lon[k], L(k), n);
      }
    }
  }
}

enum OutputKind { ATTRIBUTE_FILE, COLOUR_TABLE_FILE };

// Ends the program with status -1 after the message of an output of the
// frame-file modes that cannot be written.
[[noreturn]] void cannot_write(OutputKind kind, const std::string& path) {
  if (kind == ATTRIBUTE_FILE)
    std::printf("Error cannot open RPF attributes file %s\n", path.c_str());
  else
    std::printf("Error cannot open RPF color table file %s\n", path.c_str());
  std::fflush(stdout);
  std::exit(-1);
}

// Opens an output of the frame-file modes, or ends the program.
void open_or_end(OUT_FILE* f, const std::string& path, OutputKind kind) {
  if (!out_file_open(f, path.c_str(), "w")) cannot_write(kind, path);
}

// Finishes an output of the frame-file modes: a file that cannot be
// completed is removed and ends the program like one that cannot be created.
void finish_or_end(OUT_FILE* f, const std::string& path, OutputKind kind) {
  if (!out_file_finish(f)) cannot_write(kind, path);
}

// "-rpfatts": the attribute file <path>/<header file name>att.
int16_t attribute_file(const rpf_frame_file* f) {
  if (!f->has_attributes) return 1;
  std::string name = text_of(f->head.filename);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // The name comes from the file: one that would lead elsewhere is refused.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." ||
      name == "..") {
    iError("RPF attributes file name \"%s\" of frame file %s is not a file name", name.c_str(),
           f->entry.filename);
    return 0;
  }
  std::string path = settings.rpf_atts_path;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name + "att";
  if (path.size() > MAX_OPEN_PATH) {
    iError("RPF attributes file name %s is too long", path.c_str());
    return 0;
  }
  OUT_FILE out;
  open_or_end(&out, path, ATTRIBUTE_FILE);
  write_attributes(f, out.stream);
  finish_or_end(&out, path, ATTRIBUTE_FILE);
  return 1;
}

// "-rpfclut": the colour tables of the frame in the file at the path.
int16_t colour_table_file(const rpf_frame_file* f) {
  const long kind = f->type == RPF_CADRG ? 3 : f->type == RPF_CIB ? 1 : 0;
  // Everything is read before the file is created.
  struct Table {
    uint8_t colours[RPF_COLOR_TABLE_BYTES];
    int32_t map[RPF_MAX_COLORS];
    int32_t count;
  };
  std::vector<Table> tables(f->type == RPF_CADRG ? 3 : 1);
  for (size_t k = 0; k < tables.size(); ++k) {
    uint8_t darkest = 0;
    if (!Parse_clut(f, tables[k].colours, static_cast<int32_t>(k), tables[k].map, &tables[k].count,
                    &darkest))
      return 0;
  }
  const std::string path = settings.rpf_atts_path;
  OUT_FILE out;
  open_or_end(&out, path, COLOUR_TABLE_FILE);
  for (const Table& t : tables) {
    put(out.stream, "%ld %ld\n", L(t.count), kind);
    for (int32_t i = 0; i < t.count; ++i)
      put(out.stream, "%ld %ld %ld\n", L(t.colours[4 * i]), L(t.colours[4 * i + 1]),
          L(t.colours[4 * i + 2]));
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    put(out.stream, "CCT %ld %ld\n", L(tables[0].count), L(k));
    for (int32_t i = 0; i < tables[0].count; ++i) put(out.stream, "%ld\n", L(tables[k].map[i]));
  }
  finish_or_end(&out, path, COLOUR_TABLE_FILE);
  return 1;
}

// The listing mode's lines after the two NITF subheaders.
void list_frame(const rpf_frame_file* f, TEXT_LIST* lines) {
  rpf_list_rpf_header(f->head, f->NITF_hdr_len, 0, lines);

  const rpf_coverage& c = f->cover;
  text_list_addf(lines, "cover.nw lat,lon    %lf %lf", c.nw_lat, c.nw_lon);
  text_list_addf(lines, "cover.sw lat,lon    %lf %lf", c.sw_lat, c.sw_lon);
  text_list_addf(lines, "cover.ne lat,lon    %lf %lf", c.ne_lat, c.ne_lon);
  text_list_addf(lines, "cover.se lat,lon    %lf %lf", c.se_lat, c.se_lon);
  text_list_addf(lines, "cover.resol v,h     %lf %lf", c.resol_v, c.resol_h);
  text_list_addf(lines, "cover.interval v,h  %.10lf %.10lf", c.interval_v, c.interval_h);

  rpf_list_locations(f, lines);

  if (f->compressed) {
    text_list_addf(lines, "compr.algorithm      %d", f->compr.algorithm);
    text_list_addf(lines, "compr.noff_recs      %d", f->compr.noff_recs);
    text_list_addf(lines, "compr.nparm_off_recs %d", f->compr.nparm_off_recs);
    if (f->type == RPF_CDTED && f->comp) {
      for (uint16_t i = 0; i < f->compr.nparm_off_recs; ++i) {
        text_list_addf(lines, "comp[%02ld].id         %d ", L(i), f->comp[i].id);
        text_list_addf(lines, "comp[%02ld].rec_off    %ld", L(i), L(f->comp[i].rec_off));
      }
    } else if (image_frame(f)) {
      for (int t = 0; t < 4; ++t) {
        const rpf_lookup_record& l = f->lut[t];
        text_list_addf(lines, "lut[%1ld].id           %d ", L(t), l.id);
        text_list_addf(lines, "lut[%1ld].records      %ld", L(t), L(l.records));
        text_list_addf(lines, "lut[%1ld].values       %d ", L(t), l.values);
        text_list_addf(lines, "lut[%1ld].bit_length   %d ", L(t), l.bit_length);
        text_list_addf(lines, "lut[%1ld].phys_offset  %ld", L(t), L(l.phys_offset));
      }
    }
    const rpf_image_description& i = f->img;
    text_list_addf(lines, "img.spectral_groups %d ", i.spectral_groups);
    text_list_addf(lines, "img.subframe_tables %d ", i.subframe_tables);
    text_list_addf(lines, "img.spectral_tables %d ", i.spectral_tables);
    text_list_addf(lines, "img.spectral_lines  %d ", i.spectral_lines);
    text_list_addf(lines, "img.horiz_subframes %d ", i.horiz_subframes);
    text_list_addf(lines, "img.vert_subframes  %d ", i.vert_subframes);
    text_list_addf(lines, "img.output_cols     %ld", L(i.output_cols));
    text_list_addf(lines, "img.output_rows     %ld", L(i.output_rows));
  }

  text_list_addf(lines, "loc_data            %ld", L(f->loc_data));
  text_list_addf(lines, "all_subframes       %ld", L(f->all_subframes));
  text_list_add(lines, 0, "subframe indices", 0);
  if (f->type == RPF_CDTED) {
    text_list_addf(lines, "%6ld", L(f->subframe_offsets[0][0]));
  } else {
    for (int r = 0; r < RPF_SUBFRAMES; ++r) {
      const int32_t* o = f->subframe_offsets[r];
      text_list_addf(lines, "%7ld %7ld %7ld %7ld %7ld %7ld", L(o[0]), L(o[1]), L(o[2]), L(o[3]),
                     L(o[4]), L(o[5]));
    }
  }

  rpf_list_attributes(f, lines);

  if (updated_frame(f)) {
    text_list_add(lines, 0, "chummed subframe numbers", 0);
    for (int r = 0; r < RPF_SUBFRAMES; ++r) {
      const int32_t* u = f->chummed[r];
      text_list_addf(lines, "%6ld %6ld %6ld %6ld %6ld %6ld", L(u[0]), L(u[1]), L(u[2]), L(u[3]),
                     L(u[4]), L(u[5]));
    }
    text_list_add(lines, 0, "chum date description", 0);
    for (int32_t i = 0; i < f->chum_date_count; ++i) text_list_add(lines, 0, f->chum_dates[i], 0);
    text_list_add(lines, 0, "chum description", 0);
    for (int32_t i = 0; i < f->chum_description_count; ++i) {
      const std::string d = f->chum_descriptions[i];
      for (size_t at = 0; at < d.size(); at += 80)
        text_list_add(lines, 0, d.substr(at, 80).c_str(), 0);
    }
  }

  // The colour table; an elevation frame has none, and the reader says so
  // (its message names the missing colour/grey section).
  uint8_t table[RPF_COLOR_TABLE_BYTES];
  int32_t map[RPF_MAX_COLORS];
  int32_t colours = 0;
  uint8_t darkest = 0;
  if (Parse_clut(f, table, 0, map, &colours, &darkest)) {
    for (int32_t i = 0; i < colours; ++i)
      text_list_addf(lines, "pal[%03ld] R %03ld G %03ld B %03ld", L(i), L(table[4 * i]),
                     L(table[4 * i + 1]), L(table[4 * i + 2]));
  }
  rpf_list_color_conversions(f, lines);
}

}  // namespace

void rpf_list_rpf_header(const rpf_header& h, int32_t nitf_hdr_len, int16_t toc, TEXT_LIST* lines) {
  text_list_addf(lines, "head.endian:        %x", h.endian);
  text_list_addf(lines, "hdr_sec_len:        %ld", L(h.hdr_sec_len));
  text_list_addf(lines, "head.filename:      %s", h.filename);
  text_list_addf(lines, "head.new:           %ld", L(h.new_flag));
  text_list_addf(lines, "head.standard_num:  %s", h.standard_num);
  text_list_addf(lines, "head.standard_date: %s", h.standard_date);
  text_list_addf(lines, "head.class:         %c", h.class_ ? h.class_ : ' ');
  text_list_addf(lines, "head.country:       %s", h.country);
  text_list_addf(lines, "head.release:       %s", h.release);
  if (toc) {
    text_list_addf(lines, "head.locphysloc:    %ld", L(h.locphysloc));
    text_list_addf(lines, "head.loclogloc:     %ld", L(h.loclogloc));
    text_list_addf(lines, "head.NITF_hdr_len   %ld\n", L(nitf_hdr_len));
  } else {
    text_list_addf(lines, "head.physloc:       %ld", L(h.locphysloc));
    text_list_addf(lines, "head.logloc:        %ld", L(h.loclogloc));
    text_list_addf(lines, "NITF_hdr_len:       %ld", L(nitf_hdr_len));
  }
}

int16_t rpf_list_nitf_header(const char* directory, const char* name, TEXT_LIST* lines, FILE* atts,
                             int64_t* subheader) {
  if (subheader) *subheader = -1;
  FieldReader r;
  if (!rpf_open(&r.file, directory, name)) {
    iError("Can't open frame file %s", r.file.path.c_str());
    return 0;
  }
  // A bare RPF file has no NITF header: its first bytes are listed as the
  // header's fields all the same (counts that are no numbers read as 0), up
  // to the tag, which then is not "RPFHDR". The attribute file gets no
  // NITF keys from it.
  char magic[4] = {0, 0, 0, 0};
  const bool bare =
      r.file.size < 4 || !rpf_read(&r.file, 0, magic, 4) || std::memcmp(magic, "NITF", 4) != 0;
  if (bare && atts) return 1;
  if (lines) text_list_add(lines, 0, "NITF Header       ", 0);
  std::string value;
  for (size_t i = 0; i < sizeof kNitfFields / sizeof kNitfFields[0]; ++i) {
    const NitfField& field = kNitfFields[i];
    if (!list_field(&r, lines, field.label, field.width, &value)) break;
    if (atts && field.key) put(atts, "%s = %s\n", field.key, value.c_str());
    if (i == kDowngradeField && field_value(value) == 999998 &&
        !list_field(&r, lines, "downgrading event", 40, &value))
      break;
    if (i == kHeaderLengthField && subheader) *subheader = field_value(value);
  }
  if (atts) return r.short_ ? 0 : 1;
  for (const NitfGroup& g : kNitfGroups) {
    if (r.short_ || !list_field(&r, lines, g.count_label, 3, &value)) break;
    int64_t n = field_value(value);
    if (n < 0 && bare) n = 0;
    if (n < 0) {
      text_list_addf(lines, "%s is not a number", g.count_label);
      if (subheader) *subheader = -1;
      return 0;
    }
    // Without an image there is no image subheader to list.
    if (&g == &kNitfGroups[0] && n == 0 && subheader) *subheader = -1;
    for (int64_t k = 0; k < n && !r.short_; ++k) {
      std::string sub, len;
      if (!r.field(g.sub_width, &sub)) break;
      text_list_addf(lines, "%s [%ld] subheader length %s", g.word, L(k), sub.c_str());
      if (!r.field(g.data_width, &len)) break;
      text_list_addf(lines, "%s [%ld] %s %s", g.word, L(k), g.length_label, len.c_str());
    }
  }
  std::string tag;
  if (!r.short_ && list_field(&r, lines, "user defined header data length", 5, &value) &&
      list_field(&r, lines, "length user defined header data overflow", 3, &value) &&
      list_field(&r, lines, "user defined header data", 6, &tag)) {
    if (tag != "RPFHDR") {
      iError("nitf header: registered data tag is not RPFHDR");
      if (subheader) *subheader = -1;
      return bare ? 1 : 0;  // a bare file is a frame file all the same
    }
    list_field(&r, lines, "user defined header data length", 5, &value);
  }
  if (r.short_) {
    say_short(lines, r, "NITF header");
    if (subheader) *subheader = -1;
    return 0;
  }
  return 1;
}

int16_t rpf_list_image_subheader(const char* directory, const char* name, int64_t offset,
                                 TEXT_LIST* lines) {
  FieldReader r;
  if (!rpf_open(&r.file, directory, name)) {
    iError("Can't open frame file %s", r.file.path.c_str());
    return 0;
  }
  r.at = offset;
  text_list_add(lines, 0, "Image Subheader", 0);
  std::string v;
  // Fields up to the one that decides what follows.
  auto fields = [&](std::initializer_list<std::pair<const char*, size_t>> list) {
    for (const auto& f : list)
      if (!list_field(&r, lines, f.first, f.second, &v)) return false;
    return true;
  };
  auto run = [&]() -> bool {
    if (!fields({{"image im", 2},
                 {"image iid", 10},
                 {"image idatim", 14},
                 {"image tgtid", 17},
                 {"image title", 80},
                 {"image classification", 1},
                 {"image code words", 40},
                 {"image control", 40},
                 {"image release", 40},
                 {"image authority", 20},
                 {"image control number", 20},
                 {"image downgrade", 6}}))
      return false;
    if (field_value(v) == 999998 && !list_field(&r, lines, "image downgrading event", 40, &v))
      return false;
    if (!fields({{"image encription", 1},
                 {"image source", 42},
                 {"image number rows", 8},
                 {"image number cols", 8},
                 {"image pv type", 3},
                 {"image irep", 8},
                 {"image icat", 8},
                 {"image bits per pixel", 2},
                 {"image justification", 1},
                 {"image icords", 1}}))
      return false;
    if (v != "N") {
      for (int k = 0; k < 4; ++k) {
        std::string lat, lon;
        if (!r.field(7, &lat)) return false;
        text_list_addf(lines, "image igeolo lat [%ld] %s", L(k), lat.c_str());
        if (!r.field(8, &lon)) return false;
        text_list_addf(lines, "image igeolo lon [%ld] %s", L(k), lon.c_str());
      }
    }
    if (!list_field(&r, lines, "image num image comments", 1, &v)) return false;
    const int64_t comments = field_value(v);
    if (comments < 0) {
      text_list_add(lines, 0, "image num image comments is not a number", 0);
      return true;
    }
    if (!r.skip(comments * 80)) return false;  // 80 characters per comment
    if (!list_field(&r, lines, "image ic", 2, &v)) return false;
    if (v != "NC" && v != "NM" && !list_field(&r, lines, "image comrat", 4, &v)) return false;
    if (!list_field(&r, lines, "image nbands", 1, &v)) return false;
    const int64_t bands = field_value(v);
    if (bands < 0) {
      text_list_add(lines, 0, "image nbands is not a number", 0);
      return true;
    }
    for (int64_t b = 0; b < bands; ++b) {
      const std::pair<const char*, size_t> band[5] = {{"image irep", 2},
                                                      {"image isubcat", 6},
                                                      {"image ifc", 1},
                                                      {"image imflt", 3},
                                                      {"image nluts", 1}};
      for (const auto& f : band) {
        if (!r.field(f.second, &v)) return false;
        text_list_addf(lines, "%s [%ld] %s", f.first, L(b), v.c_str());
      }
      const int64_t luts = field_value(v);
      if (luts <= 0) continue;
      // The look-up tables of a band follow its own entry count, whose 5
      // characters list as two fields.
      std::string head, tail;
      if (!r.field(2, &head)) return false;
      text_list_addf(lines, "image num %s", head.c_str());
      if (!r.field(3, &tail)) return false;
      text_list_addf(lines, "image lut count %s", tail.c_str());
      const int64_t entries = head.size() == 2 ? field_value(head + tail) : -1;
      if (entries < 0) return true;
      if (luts * entries > r.file.size - r.at) return r.skip(luts * entries);
      std::vector<uint8_t> bytes(static_cast<size_t>(luts * entries));
      if (!rpf_read(&r.file, r.at, bytes.data(), bytes.size())) return false;
      r.at += static_cast<int64_t>(bytes.size());
      for (int64_t t = 0; t < luts; ++t)
        for (int64_t e = 0; e < entries; ++e)
          text_list_addf(lines, "image lut [%ld][%ld][%ld] %ld", L(b), L(t), L(e),
                         L(bytes[t * entries + e]));
    }
    if (!fields({{"image isync", 1},
                 {"image imode", 1},
                 {"image nbpr", 4},
                 {"image nbpc", 4},
                 {"image nppbh", 4},
                 {"image nppbv", 4},
                 {"image nbpp", 2},
                 {"image idlvl", 3},
                 {"image ialvl", 3},
                 {"image row", 5},
                 {"image col", 5},
                 {"image imag", 4},
                 {"image udidl", 5}}))
      return false;
    const int64_t udidl = field_value(v);
    if (udidl > 0) {
      text_list_addf(lines, "image udid location %ld", L(r.at));
      if (!r.skip(udidl)) return false;
    }
    return list_field(&r, lines, "image ixshdl", 5, &v);
  };
  run();
  if (r.short_) {
    say_short(lines, r, "image subheader");
    return 0;
  }
  return 1;
}

int16_t rpf_list_locations(const rpf_frame_file* f, TEXT_LIST* lines) {
  rpf_file file;
  if (!rpf_open(&file, f->entry.directory, f->entry.filename)) {
    iError("Can't open frame file %s", file.path.c_str());
    return 0;
  }
  file.endian = f->head.endian;
  uint8_t h[SZ_RPF_LOC_HEADER];
  const int64_t at = f->head.locphysloc;
  if (at + static_cast<int64_t>(sizeof h) > file.size || !rpf_read(&file, at, h, sizeof h))
    return 0;
  const uint16_t records = rpf_u16(file.endian, h + 6);
  for (uint16_t i = 0; i < records; ++i) {
    uint8_t rec[SZ_RPF_LOC_RECORD];
    const int64_t rat = at + static_cast<int64_t>(SZ_RPF_LOC_HEADER + i * SZ_RPF_LOC_RECORD);
    if (rat + static_cast<int64_t>(sizeof rec) > file.size) {
      text_list_addf(lines, "Location section of %s is short: %ld of %ld records",
                     file.path.c_str(), L(i), L(records));
      return 0;
    }
    if (!rpf_read(&file, rat, rec, sizeof rec)) return 0;
    text_list_addf(lines, "Location id %ld phys_index %ld", L(rpf_u16(file.endian, rec)),
                   L(rpf_u32(file.endian, rec + 6)));
  }
  return 1;
}

int16_t rpf_list_attributes(const rpf_frame_file* f, TEXT_LIST* lines) {
  if (!f->has_attributes || f->areal_attrs == nullptr) return 1;
  text_list_addf(lines, "Num Areals = %ld", L(f->num_areals));
  for (int32_t r = 0; r < f->num_areals; ++r) {
    const rpf_area_attributes& a = f->areal_attrs[r];
    const long n = L(r);
    auto text = [&](const char* label, const std::string& v) {
      if (!v.empty()) text_list_addf(lines, "%s [%ld] %s", label, n, v.c_str());
    };
    text("Currency Date", text_of(a.currency_date));
    text("Production Date", text_of(a.production_date));
    text("Significant Date", text_of(a.significant_date));
    text("Map Series Code", text_of(a.map_series));
    text("Map Code", text_of(a.map_code));
    text("Old Datum Code", text_of(a.old_horiz_datum));
    text("Edition ID", text_of(a.edition));
    text("Projection Code", text_of(a.projection_code));
    if (a.proj_parm_a != 0) {
      text_list_addf(lines, "Projection Parameters [%ld] A %.10lf B %.10lf", n,
                     static_cast<double>(a.proj_parm_a), static_cast<double>(a.proj_parm_b));
      text_list_addf(lines, "                          C %.10lf D %.10lf",
                     static_cast<double>(a.proj_parm_c), static_cast<double>(a.proj_parm_d));
    }
    text("Vertical Datum Code", text_of(a.vert_datum));
    text("Horizontal Datum Code", text_of(a.horiz_datum));
    const struct {
      const char* label;
      int32_t value;
      uint16_t units;
    } accuracies[4] = {{"Vertical Absolute Accuracy", a.vert_abs_accuracy, a.vert_abs_units},
                       {"Horizontal Absolute Accuracy", a.horiz_abs_accuracy, a.horiz_abs_units},
                       {"Vertical Relative Accuracy", a.vert_rel_accuracy, a.vert_rel_units},
                       {"Horizontal Relative Accuracy", a.horiz_rel_accuracy, a.horiz_rel_units}};
    for (const auto& acc : accuracies) {
      if (acc.value == 0) continue;
      text_list_addf(lines, "%s [%ld] %ld", acc.label, n, L(static_cast<uint32_t>(acc.value)));
      text_list_addf(lines, "%s Units [%ld] %d", acc.label, n, acc.units);
    }
    text("Ellipsoid Code", text_of(a.ellipsoid_code));
    text("Sounding Datum Code", text_of(a.sounding_datum));
    if (a.nav_code != 0) text_list_addf(lines, "Navigation Code [%ld] %d", n, a.nav_code);
    text("Grid Code", text_of(a.grid_code));
    const struct {
      const char* label;
      float value;
      uint16_t units;
    } angles[4] = {{"Eastward Magnetic Annual Change", a.east_mag_change, a.east_mag_units},
                   {"Westward Magnetic Annual Change", a.west_mag_change, a.west_mag_units},
                   {"Grid North", a.grid_north_angle, a.grid_north_units},
                   {"Grid Convergence", a.grid_convergence, a.grid_convergence_units}};
    for (const auto& g : angles) {
      if (g.value == 0) continue;
      text_list_addf(lines, "%s [%ld] %lf", g.label, n, static_cast<double>(g.value));
      text_list_addf(lines, "%s Units [%ld] %d", g.label, n, g.units);
    }
    if (a.max_elevation_lat != 0)
      text_list_addf(lines, "Max Elevation [%ld] Lat %lf Lon %lf Ht %lf Units %ld", n,
                     a.max_elevation_lat, a.max_elevation_lon, a.max_elevation,
                     L(a.max_elevation_units));
    text("Legend File Name", text_of(a.legend_file));
    if (a.image_source[0] != '\0') {
      text_list_addf(lines, "Image Source %s", text_of(a.image_source).c_str());
      text_list_addf(lines, "Ground Sample Distance %ld", L(static_cast<uint32_t>(a.gsd)));
    }
    if (f->areal_cov) {
      const rpf_areal_polygon& p = f->areal_cov[r];
      text_list_addf(lines, "Num explicit areal vertices [%ld] %ld", n, L(p.count));
      for (int32_t k = 0; k < p.count; ++k)
        text_list_addf(lines, "areal_cov[%ld] lat,lon [%ld]  %.10lf %.10lf", n, L(k), p.lat[k],
                       p.lon[k]);
    }
  }
  return 1;
}

int16_t rpf_list_color_conversions(const rpf_frame_file* f, TEXT_LIST* lines) {
  rpf_file file;
  if (!rpf_open(&file, f->entry.directory, f->entry.filename)) {
    iError("Can't open frame file %s", file.path.c_str());
    return 0;
  }
  file.endian = f->head.endian;
  const uint8_t e = file.endian;
  rpf_location loc[3] = {
      {RPF_LOC_COLOR_HEADER, -1}, {RPF_LOC_COLORMAP, -1}, {RPF_LOC_CONVERTER, -1}};
  if (!rpf_find_sections(&file, f->head.locphysloc, loc, 3)) return 0;
  if (loc[0].location < 0 || loc[2].location < 0) return 1;
  const int64_t cct = loc[2].location;
  uint8_t counts[SZ_FRAME_COLOR_HEADER], head[SZ_FRAME_CONVERTER_HEADER];
  if (!rpf_read(&file, loc[0].location, counts, sizeof counts) ||
      !rpf_read(&file, cct, head, sizeof head))
    return 0;
  const uint8_t converters = counts[1];
  text_list_add(lines, 0, "Color Conversion Records", 0);
  text_list_addf(lines, "Number of cct records %ld", L(converters));
  text_list_addf(lines, "cct locc %ld loccct %ld", L(loc[1].location), L(loc[2].location));
  text_list_addf(lines, "cct oto %ld orl %ld recl %ld\n", L(rpf_u32(e, head)),
                 L(rpf_u16(e, head + 4)), L(rpf_u16(e, head + 6)));
  // The converter records are read only as far as the file holds them.
  struct Converter {
    uint32_t records, table_offset;
  };
  std::vector<Converter> list;
  int64_t at = cct + static_cast<int64_t>(SZ_FRAME_CONVERTER_HEADER);
  for (uint8_t j = 0; j < converters; ++j) {
    uint8_t rec[SZ_FRAME_CONVERTER_RECORD];
    text_list_addf(lines, "cct[%ld] starthdr %ld", L(j), L(at));
    if (at + static_cast<int64_t>(sizeof rec) > file.size ||
        !rpf_read(&file, at, rec, sizeof rec)) {
      text_list_addf(lines, "Colour converter subsection of %s is short", file.path.c_str());
      return 0;
    }
    at += static_cast<int64_t>(sizeof rec);
    const Converter c{rpf_u32(e, rec + 2), rpf_u32(e, rec + 6)};
    text_list_addf(lines, "cct[%ld] id %ld nrec %ld tbloff %ld src %ld tgt %ld", L(j),
                   L(rpf_u16(e, rec)), L(c.records), L(c.table_offset), L(rpf_u32(e, rec + 10)),
                   L(rpf_u32(e, rec + 14)));
    text_list_addf(lines, "cct[%ld] endhdr %ld", L(j), L(at));
    list.push_back(c);
  }
  for (size_t j = 0; j < list.size(); ++j) {
    const int64_t table = cct + list[j].table_offset;
    text_list_addf(lines, "cct[%ld] loc2pccto %ld", L(j), L(table));
    const int64_t bytes = 4 * static_cast<int64_t>(list[j].records);
    if (table + bytes > file.size) {
      text_list_addf(lines, "Colour converter table %ld of %s is short", L(j), file.path.c_str());
      return 0;
    }
    text_list_addf(lines, "cct[%ld] enddata %ld", L(j), L(table + bytes));
  }
  return 1;
}

int16_t rpf_frame_browse(FILE_SPEC spec) {
  char dir[SZ_DIRECTORY];
  if (!iDirToStr(&spec.dir, dir, static_cast<int32_t>(sizeof dir))) {
    iError("Input directory name too long: %s", spec.dir.path);
    return 0;
  }
  rpf_frame_file* f = static_cast<rpf_frame_file*>(iAlloc(sizeof(rpf_frame_file)));
  std::string directory = dir;
  if (!directory.empty() && directory.back() != '/') directory += '/';
  char* dir_copy = f ? static_cast<char*>(iAlloc(directory.size() + 1)) : nullptr;
  if (dir_copy == nullptr) {
    iError("Error on malloc of ffile->entry.directory");
    iFree(f);
    return 0;
  }
  std::memcpy(dir_copy, directory.c_str(), directory.size() + 1);
  f->entry.directory = dir_copy;
  if (!text_copy(f->entry.filename, spec.name)) {
    iError("Frame file name %s is longer than 12 characters", spec.name);
    rpf_free_frame(f);
    iFree(f);
    return 0;
  }
  // A frame that does not parse is still listed as far as it was read.
  int16_t result = parse_frame_file(f);

  if (settings.rpf_atts) {
    if (result) result = attribute_file(f);
  } else if (settings.rpf_clut) {
    if (result) result = colour_table_file(f);
  } else {
    TEXT_LIST* lines = text_list_new();
    if (lines == nullptr) {
      result = 0;
    } else {
      int64_t subheader = -1;
      if (!rpf_list_nitf_header(f->entry.directory, f->entry.filename, lines, nullptr, &subheader))
        result = 0;
      if (subheader >= 0 &&
          !rpf_list_image_subheader(f->entry.directory, f->entry.filename, subheader, lines))
        result = 0;
      list_frame(f, lines);
      const std::string title = directory + f->entry.filename;
      iShowList(title.c_str(), lines);
      text_list_free(lines);
    }
  }
  rpf_free_frame(f);
  iFree(f);
  return result;
}
