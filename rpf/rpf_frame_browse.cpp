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
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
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
  bool failed = false;  // a read failed after its own message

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

// One field of a fixed run of header fields: listing label, width in
// characters.
struct ListField {
  const char* label;
  size_t width;
};

// Lists a fixed run of fields one after another, *value holding the last
// one read; false when the file ends first.
template <size_t N>
bool list_fields(FieldReader* r, TEXT_LIST* lines, const ListField (&fields)[N],
                 std::string* value) {
  for (const ListField& f : fields)
    if (!list_field(r, lines, f.label, f.width, value)) return false;
  return true;
}

void say_short(TEXT_LIST* lines, const FieldReader& r, const char* what) {
  if (lines)
    text_list_addf(lines, "File %s is short: it ends inside the %s", r.file.path.c_str(), what);
}

// Opens the file of a parsed frame, in the frame's byte order; false after
// the message.
bool open_frame(const rpf_frame_file* f, rpf_file* file) {
  if (!rpf_open_frame(file, f->entry.directory, f->entry.filename)) return false;
  file->endian = f->head.endian;
  return true;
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

// The fixed runs of the image subheader's fields: up to the security
// downgrade (an event follows "999998"), up to the coordinate system
// (corners follow unless it is "N"), one band's fields (listed with the band
// number; look-up tables follow when the last, the table count, is above
// 0), and from the sync code to the user-defined data length.
const ListField kImageSecurityFields[] = {
    {"image im", 2},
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
    {"image downgrade", 6},
};
const ListField kImageLayoutFields[] = {
    {"image encription", 1},  {"image source", 42},        {"image number rows", 8},
    {"image number cols", 8}, {"image pv type", 3},        {"image irep", 8},
    {"image icat", 8},        {"image bits per pixel", 2}, {"image justification", 1},
    {"image icords", 1},
};
const ListField kImageBandFields[] = {
    {"image irep", 2},  {"image isubcat", 6}, {"image ifc", 1},
    {"image imflt", 3}, {"image nluts", 1},
};
const ListField kImageBlockFields[] = {
    {"image isync", 1}, {"image imode", 1}, {"image nbpr", 4}, {"image nbpc", 4},
    {"image nppbh", 4}, {"image nppbv", 4}, {"image nbpp", 2}, {"image idlvl", 3},
    {"image ialvl", 3}, {"image row", 5},   {"image col", 5},  {"image imag", 4},
    {"image udidl", 5},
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

// The attributes of one areal sequence, in the order the attribute file and
// the listing both give them. Each row names its attribute-file key (after
// "RPFATT_") and its listing label; a row is given only when its value is
// set (a text not empty, a number not 0).
enum AreaAttrKind {
  AREA_TEXT,          // text
  AREA_PROJECTION,    // the four projection parameters, when A is not 0
  AREA_ACCURACY,      // 32-bit accuracy and its units
  AREA_CODE,          // 16-bit code
  AREA_ANGLE,         // angle and its units (ten decimals in the file)
  AREA_ANGLE_SIX,     // angle and its units (six decimals in the file)
  AREA_ELEVATION,     // highest known elevation, when its latitude is not 0
  AREA_IMAGE_SOURCE,  // image source and ground sample distance
};
struct AreaAttr {
  AreaAttrKind kind;
  const char* key;    // attribute-file key
  const char* label;  // listing label
  size_t value;       // offset of the value in rpf_area_attributes
  size_t text_size;   // bytes of a text row's field
  size_t units;       // offset of the 16-bit units of an accuracy or angle
};

// A member's offset, its type (Have) checked at compile time to be the one
// the row reads (Want).
template <class Want, class Have>
constexpr size_t typed_offset(size_t offset) {
  static_assert(std::is_same<Want, Have>::value, "attribute row reads its member's type");
  return offset;
}
#define AREA_MEMBER(type, m) \
  typed_offset<type, decltype(rpf_area_attributes::m)>(offsetof(rpf_area_attributes, m))
#define AREA_TEXT_ROW(key, label, m) \
  { AREA_TEXT, key, label, offsetof(rpf_area_attributes, m), sizeof(rpf_area_attributes::m), 0 }
#define AREA_NUMBER_ROW(kind, type, key, label, m, units) \
  { kind, key, label, AREA_MEMBER(type, m), 0, AREA_MEMBER(uint16_t, units) }
#define AREA_CODE_ROW(key, label, m) \
  { AREA_CODE, key, label, AREA_MEMBER(uint16_t, m), 0, 0 }
#define AREA_GROUP_ROW(kind, key, label) \
  { kind, key, label, 0, 0, 0 }

const AreaAttr kAreaAttrs[] = {
    AREA_TEXT_ROW("Currency_Date", "Currency Date", currency_date),
    AREA_TEXT_ROW("Production_Date", "Production Date", production_date),
    AREA_TEXT_ROW("Significant_Date", "Significant Date", significant_date),
    AREA_TEXT_ROW("Chart_Series_Code", "Map Series Code", map_series),
    AREA_TEXT_ROW("Map_Designation_Code", "Map Code", map_code),
    AREA_TEXT_ROW("Old_Horizontal_Datum_Code", "Old Datum Code", old_horiz_datum),
    AREA_TEXT_ROW("Edition_Identifier", "Edition ID", edition),
    AREA_TEXT_ROW("Projection_Code", "Projection Code", projection_code),
    AREA_GROUP_ROW(AREA_PROJECTION, "Parameter", "Projection Parameters"),
    AREA_TEXT_ROW("Vertical_Datum_Code", "Vertical Datum Code", vert_datum),
    AREA_TEXT_ROW("Horizontal_Datum_Code", "Horizontal Datum Code", horiz_datum),
    AREA_NUMBER_ROW(AREA_ACCURACY, int32_t, "Vertical_Absolute_Accuracy",
                    "Vertical Absolute Accuracy", vert_abs_accuracy, vert_abs_units),
    AREA_NUMBER_ROW(AREA_ACCURACY, int32_t, "Horizontal_Absolute_Accuracy",
                    "Horizontal Absolute Accuracy", horiz_abs_accuracy, horiz_abs_units),
    AREA_NUMBER_ROW(AREA_ACCURACY, int32_t, "Vertical_Relative_Accuracy",
                    "Vertical Relative Accuracy", vert_rel_accuracy, vert_rel_units),
    AREA_NUMBER_ROW(AREA_ACCURACY, int32_t, "Horizontal_Relative_Accuracy",
                    "Horizontal Relative Accuracy", horiz_rel_accuracy, horiz_rel_units),
    AREA_TEXT_ROW("Ellipsoid_Code", "Ellipsoid Code", ellipsoid_code),
    AREA_TEXT_ROW("Sounding_Datum_Code", "Sounding Datum Code", sounding_datum),
    AREA_CODE_ROW("Navigation_Systems_Code", "Navigation Code", nav_code),
    AREA_TEXT_ROW("Grid_Code", "Grid Code", grid_code),
    AREA_NUMBER_ROW(AREA_ANGLE, float, "Easterly_Annual_Magnetic_Change",
                    "Eastward Magnetic Annual Change", east_mag_change, east_mag_units),
    AREA_NUMBER_ROW(AREA_ANGLE, float, "Westerly_Annual_Magnetic_Change",
                    "Westward Magnetic Annual Change", west_mag_change, west_mag_units),
    AREA_NUMBER_ROW(AREA_ANGLE, float, "Grid_North-Magnetic_Angle", "Grid North", grid_north_angle,
                    grid_north_units),
    AREA_NUMBER_ROW(AREA_ANGLE_SIX, float, "Grid_Convergence", "Grid Convergence", grid_convergence,
                    grid_convergence_units),
    AREA_GROUP_ROW(AREA_ELEVATION, "Highest_Known_Elevation", "Max Elevation"),
    AREA_TEXT_ROW("Legend_File_Name", "Legend File Name", legend_file),
    AREA_GROUP_ROW(AREA_IMAGE_SOURCE, "Image_Source", "Image Source"),
};
#undef AREA_MEMBER
#undef AREA_TEXT_ROW
#undef AREA_NUMBER_ROW
#undef AREA_CODE_ROW
#undef AREA_GROUP_ROW

// The value of type T at `offset` in an attribute record.
template <class T>
T member_at(const rpf_area_attributes& a, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const char*>(&a) + offset, sizeof v);
  return v;
}

// The text of a text row: its field up to the terminator.
std::string row_text(const AreaAttr& row, const rpf_area_attributes& a) {
  const char* field = reinterpret_cast<const char*>(&a) + row.value;
  return std::string(field, strnlen(field, row.text_size));
}

// Whether the attribute file and the listing give `row` of `a`.
bool area_attr_set(const AreaAttr& row, const rpf_area_attributes& a) {
  switch (row.kind) {
    case AREA_TEXT:
      return !row_text(row, a).empty();
    case AREA_PROJECTION:
      return a.proj_parm_a != 0;
    case AREA_ACCURACY:
      return member_at<int32_t>(a, row.value) != 0;
    case AREA_CODE:
      return member_at<uint16_t>(a, row.value) != 0;
    case AREA_ANGLE:
    case AREA_ANGLE_SIX:
      return member_at<float>(a, row.value) != 0;
    case AREA_ELEVATION:
      return a.max_elevation_lat != 0;
    case AREA_IMAGE_SOURCE:
      return a.image_source[0] != '\0';
  }
  return false;
}

// Writes the attribute-file lines of a set row of areal sequence n.
void put_area_attr(FILE* out, const AreaAttr& row, const rpf_area_attributes& a, long n) {
  switch (row.kind) {
    case AREA_TEXT:
      put(out, "RPFATT_%s = %s %ld\n", row.key, row_text(row, a).c_str(), n);
      break;
    case AREA_PROJECTION:
      put(out, "RPFATT_%s_A = %.10lf %ld\n", row.key, static_cast<double>(a.proj_parm_a), n);
      put(out, "RPFATT_%s_B = %.10lf %ld\n", row.key, static_cast<double>(a.proj_parm_b), n);
      put(out, "RPFATT_%s_C = %.10lf %ld\n", row.key, static_cast<double>(a.proj_parm_c), n);
      put(out, "RPFATT_%s_D = %.10lf %ld\n", row.key, static_cast<double>(a.proj_parm_d), n);
      break;
    case AREA_ACCURACY:
      put(out, "RPFATT_%s = %ld %ld\n", row.key,
          L(static_cast<uint32_t>(member_at<int32_t>(a, row.value))), n);
      put(out, "RPFATT_%s_Units = %d %ld\n", row.key, member_at<uint16_t>(a, row.units), n);
      break;
    case AREA_CODE:
      put(out, "RPFATT_%s = %d %ld\n", row.key, member_at<uint16_t>(a, row.value), n);
      break;
    case AREA_ANGLE:
    case AREA_ANGLE_SIX: {
      const double angle = member_at<float>(a, row.value);
      if (row.kind == AREA_ANGLE)
        put(out, "RPFATT_%s = %.10lf %ld\n", row.key, angle, n);
      else
        put(out, "RPFATT_%s = %lf %ld\n", row.key, angle, n);
      put(out, "RPFATT_%s_Units = %d %ld\n", row.key, member_at<uint16_t>(a, row.units), n);
      break;
    }
    case AREA_ELEVATION:
      put(out, "RPFATT_%s_Latitude = %.10lf %ld\n", row.key, a.max_elevation_lat, n);
      put(out, "RPFATT_%s_Longitude = %.10lf %ld\n", row.key, a.max_elevation_lon, n);
      put(out, "RPFATT_%s = %.10lf %ld\n", row.key, a.max_elevation, n);
      put(out, "RPFATT_%s_Units = %ld %ld\n", row.key, L(a.max_elevation_units), n);
      break;
    case AREA_IMAGE_SOURCE:
      put(out, "RPFATT_%s = %s %ld\n", row.key, text_of(a.image_source).c_str(), n);
      put(out, "RPFATT_Ground_Sample_Distance = %ld %ld\n", L(static_cast<uint32_t>(a.gsd)), n);
      break;
  }
}

// Appends the listing lines of a set row of areal sequence n.
void list_area_attr(TEXT_LIST* lines, const AreaAttr& row, const rpf_area_attributes& a, long n) {
  switch (row.kind) {
    case AREA_TEXT:
      text_list_addf(lines, "%s [%ld] %s", row.label, n, row_text(row, a).c_str());
      break;
    case AREA_PROJECTION:
      text_list_addf(lines, "%s [%ld] A %.10lf B %.10lf", row.label, n,
                     static_cast<double>(a.proj_parm_a), static_cast<double>(a.proj_parm_b));
      text_list_addf(lines, "                          C %.10lf D %.10lf",
                     static_cast<double>(a.proj_parm_c), static_cast<double>(a.proj_parm_d));
      break;
    case AREA_ACCURACY:
      text_list_addf(lines, "%s [%ld] %ld", row.label, n,
                     L(static_cast<uint32_t>(member_at<int32_t>(a, row.value))));
      text_list_addf(lines, "%s Units [%ld] %d", row.label, n, member_at<uint16_t>(a, row.units));
      break;
    case AREA_CODE:
      text_list_addf(lines, "%s [%ld] %d", row.label, n, member_at<uint16_t>(a, row.value));
      break;
    case AREA_ANGLE:
    case AREA_ANGLE_SIX:
      text_list_addf(lines, "%s [%ld] %lf", row.label, n,
                     static_cast<double>(member_at<float>(a, row.value)));
      text_list_addf(lines, "%s Units [%ld] %d", row.label, n, member_at<uint16_t>(a, row.units));
      break;
    case AREA_ELEVATION:
      text_list_addf(lines, "%s [%ld] Lat %lf Lon %lf Ht %lf Units %ld", row.label, n,
                     a.max_elevation_lat, a.max_elevation_lon, a.max_elevation,
                     L(a.max_elevation_units));
      break;
    case AREA_IMAGE_SOURCE:
      text_list_addf(lines, "%s %s", row.label, text_of(a.image_source).c_str());
      text_list_addf(lines, "Ground Sample Distance %ld", L(static_cast<uint32_t>(a.gsd)));
      break;
  }
}

// Writes the attribute-file lines of explicit areal polygon n.
void put_areal_polygon(FILE* out, const rpf_areal_polygon& p, long n) {
  put(out, "RPFACOV_NumVerts = %ld %ld\n", L(p.count), n);
  for (int32_t k = 0; k < p.count; ++k) {
    put(out, "RPFACOV_Lat = %.10lf %ld %ld\n", p.lat[k], L(k), n);
    put(out, "RPFACOV_Lon = %.10lf %ld %ld\n", p.lon[k], L(k), n);
  }
}

// Writes the attribute file of a parsed frame to `out`: the NITF keys, the
// RPF header's security fields, then each areal sequence's attributes and
// (from sequence 1 on) its polygon.
void write_attributes(const rpf_frame_file* f, FILE* out) {
  rpf_list_nitf_header(f->entry.directory, f->entry.filename, nullptr, out, nullptr);
  put(out, "RPFHDR_Classification = %c\n", f->head.class_ ? f->head.class_ : ' ');
  put(out, "RPFHDR_Country_Code = %s\n", f->head.country);
  put(out, "RPFHDR_Release_Mark = %s\n", f->head.release);
  put(out, "RPFATT_Num_Areals = %ld\n", L(f->num_areals));
  for (int32_t r = 0; r < f->num_areals; ++r) {
    const rpf_area_attributes& a = f->areal_attrs[r];
    for (const AreaAttr& row : kAreaAttrs)
      if (area_attr_set(row, a)) put_area_attr(out, row, a, L(r));
    if (r > 0 && f->areal_cov) put_areal_polygon(out, f->areal_cov[r], L(r));
  }
}

enum OutputKind { ATTRIBUTE_FILE, COLOUR_TABLE_FILE };

// The message of an output of the frame-file modes that cannot be written;
// the listing then fails (exit status 1), as a failed save does.
bool cannot_write(OutputKind kind, const std::string& path) {
  if (kind == ATTRIBUTE_FILE)
    std::printf("Error cannot open RPF attributes file %s\n", path.c_str());
  else
    std::printf("Error cannot open RPF color table file %s\n", path.c_str());
  std::fflush(stdout);
  return false;
}

// Opens an output of the frame-file modes; false after the message. A
// relative path counts from the start-up directory, as every output name
// does, not from the frame's directory on the disc.
bool open_or_fail(OUT_FILE* f, const std::string& path, OutputKind kind) {
  if (!iSetDir(&startup_dir) || !out_file_open(f, path.c_str(), "w"))
    return cannot_write(kind, path);
  return true;
}

// Finishes an output of the frame-file modes: a file that cannot be
// completed is removed and fails the listing like one that cannot be created.
bool finish_or_fail(OUT_FILE* f, const std::string& path, OutputKind kind) {
  return out_file_finish(f) || cannot_write(kind, path);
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
  if (!open_or_fail(&out, path, ATTRIBUTE_FILE)) return 0;
  write_attributes(f, out.stream);
  return finish_or_fail(&out, path, ATTRIBUTE_FILE) ? 1 : 0;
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
  if (!open_or_fail(&out, path, COLOUR_TABLE_FILE)) return 0;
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
  return finish_or_fail(&out, path, COLOUR_TABLE_FILE) ? 1 : 0;
}

// The coverage section's lines.
void list_coverage(const rpf_coverage& c, TEXT_LIST* lines) {
  text_list_addf(lines, "cover.nw lat,lon    %lf %lf", c.nw_lat, c.nw_lon);
  text_list_addf(lines, "cover.sw lat,lon    %lf %lf", c.sw_lat, c.sw_lon);
  text_list_addf(lines, "cover.ne lat,lon    %lf %lf", c.ne_lat, c.ne_lon);
  text_list_addf(lines, "cover.se lat,lon    %lf %lf", c.se_lat, c.se_lon);
  text_list_addf(lines, "cover.resol v,h     %lf %lf", c.resol_v, c.resol_h);
  text_list_addf(lines, "cover.interval v,h  %.10lf %.10lf", c.interval_v, c.interval_h);
}

// The compression section of a compressed frame: its counts, the CDTED
// parameter records or the image frame's lookup records, then the image
// description.
void list_compression(const rpf_frame_file* f, TEXT_LIST* lines) {
  text_list_addf(lines, "compr.algorithm      %d", f->compr.algorithm);
  text_list_addf(lines, "compr.noff_recs      %d", f->compr.noff_recs);
  text_list_addf(lines, "compr.nparm_off_recs %d", f->compr.nparm_off_recs);
  if (f->type == RPF_CDTED && f->comp) {
    for (uint16_t i = 0; i < f->compr.nparm_off_recs; ++i) {
      text_list_addf(lines, "comp[%02ld].id         %d ", L(i), f->comp[i].id);
      text_list_addf(lines, "comp[%02ld].rec_off    %ld", L(i), L(f->comp[i].rec_off));
    }
  } else if (rpf_image_frame(f)) {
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

// The spatial data location and the subframe offsets (one for a CDTED
// frame, else six rows of six).
void list_subframe_offsets(const rpf_frame_file* f, TEXT_LIST* lines) {
  text_list_addf(lines, "loc_data            %ld", L(f->loc_data));
  text_list_addf(lines, "all_subframes       %ld", L(f->all_subframes));
  text_list_add(lines, 0, "subframe indices", 0);
  if (f->type == RPF_CDTED) {
    text_list_addf(lines, "%6ld", L(f->subframe_offsets[0][0]));
    return;
  }
  for (int r = 0; r < RPF_SUBFRAMES; ++r) {
    const int32_t* o = f->subframe_offsets[r];
    text_list_addf(lines, "%7ld %7ld %7ld %7ld %7ld %7ld", L(o[0]), L(o[1]), L(o[2]), L(o[3]),
                   L(o[4]), L(o[5]));
  }
}

// The chart updates of an updated frame: the subframes they name, their
// dates and their descriptions (in lines of 80 characters).
void list_chart_updates(const rpf_frame_file* f, TEXT_LIST* lines) {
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
void list_colour_table(const rpf_frame_file* f, TEXT_LIST* lines) {
  uint8_t table[RPF_COLOR_TABLE_BYTES];
  int32_t map[RPF_MAX_COLORS];
  int32_t colours = 0;
  uint8_t darkest = 0;
  if (!Parse_clut(f, table, 0, map, &colours, &darkest)) return;
  for (int32_t i = 0; i < colours; ++i)
    text_list_addf(lines, "pal[%03ld] R %03ld G %03ld B %03ld", L(i), L(table[4 * i]),
                   L(table[4 * i + 1]), L(table[4 * i + 2]));
}

// The listing mode's lines after the two NITF subheaders.
void list_frame(const rpf_frame_file* f, TEXT_LIST* lines) {
  rpf_list_rpf_header(f->head, f->NITF_hdr_len, 0, lines);
  list_coverage(f->cover, lines);
  rpf_list_locations(f, lines);
  if (f->compressed) list_compression(f, lines);
  list_subframe_offsets(f, lines);
  rpf_list_attributes(f, lines);
  if (rpf_updated_frame(f)) list_chart_updates(f, lines);
  list_colour_table(f, lines);
  rpf_list_color_conversions(f, lines);
}

// The NITF file header's fields from the file type to the header length
// (with the downgrading event after "999998"); with `atts` also their
// attribute-file keys. *subheader, when given, receives the header length.
void list_file_fields(FieldReader* r, TEXT_LIST* lines, FILE* atts, int64_t* subheader) {
  std::string value;
  for (size_t i = 0; i < sizeof kNitfFields / sizeof kNitfFields[0]; ++i) {
    const NitfField& field = kNitfFields[i];
    if (!list_field(r, lines, field.label, field.width, &value)) return;
    if (atts && field.key) put(atts, "%s = %s\n", field.key, value.c_str());
    if (i == kDowngradeField && field_value(value) == 999998 &&
        !list_field(r, lines, "downgrading event", 40, &value))
      return;
    if (i == kHeaderLengthField && subheader) *subheader = field_value(value);
  }
}

// The six segment groups: each count, then each segment's subheader and
// data lengths. A count that is no number (in a NITF file) ends the
// listing: false, *subheader then -1.
bool list_segment_groups(FieldReader* r, TEXT_LIST* lines, bool bare, int64_t* subheader) {
  std::string value;
  for (const NitfGroup& g : kNitfGroups) {
    if (r->short_ || !list_field(r, lines, g.count_label, 3, &value)) break;
    int64_t n = field_value(value);
    if (n < 0 && bare) n = 0;
    if (n < 0) {
      text_list_addf(lines, "%s is not a number", g.count_label);
      if (subheader) *subheader = -1;
      return false;
    }
    // Without an image there is no image subheader to list.
    if (&g == &kNitfGroups[0] && n == 0 && subheader) *subheader = -1;
    for (int64_t k = 0; k < n && !r->short_; ++k) {
      std::string sub, len;
      if (!r->field(g.sub_width, &sub)) break;
      text_list_addf(lines, "%s [%ld] subheader length %s", g.word, L(k), sub.c_str());
      if (!r->field(g.data_width, &len)) break;
      text_list_addf(lines, "%s [%ld] %s %s", g.word, L(k), g.length_label, len.c_str());
    }
  }
  return true;
}

// The four corner coordinates of the image subheader.
bool list_image_corners(FieldReader* r, TEXT_LIST* lines) {
  for (int k = 0; k < 4; ++k) {
    std::string lat, lon;
    if (!r->field(7, &lat)) return false;
    text_list_addf(lines, "image igeolo lat [%ld] %s", L(k), lat.c_str());
    if (!r->field(8, &lon)) return false;
    text_list_addf(lines, "image igeolo lon [%ld] %s", L(k), lon.c_str());
  }
  return true;
}

// Lists a one-character count field into *count; false when the file ends
// first or, after saying so, when the count is not a number.
bool list_count(FieldReader* r, TEXT_LIST* lines, const char* label, int64_t* count) {
  std::string v;
  if (!list_field(r, lines, label, 1, &v)) return false;
  *count = field_value(v);
  if (*count >= 0) return true;
  text_list_addf(lines, "%s is not a number", label);
  return false;
}

// The `luts` look-up tables of band b: their entry count, whose 5
// characters list as two fields, then every entry; false when the listing
// ends here.
bool list_band_luts(FieldReader* r, TEXT_LIST* lines, int64_t b, int64_t luts) {
  std::string head, tail;
  if (!r->field(2, &head)) return false;
  text_list_addf(lines, "image num %s", head.c_str());
  if (!r->field(3, &tail)) return false;
  text_list_addf(lines, "image lut count %s", tail.c_str());
  const int64_t entries = head.size() == 2 ? field_value(head + tail) : -1;
  if (entries < 0) return false;
  if (luts * entries > r->file.size - r->at) return r->skip(luts * entries);
  std::vector<uint8_t> bytes(static_cast<size_t>(luts * entries));
  if (!rpf_read(&r->file, r->at, bytes.data(), bytes.size())) {
    r->failed = true;
    return false;
  }
  r->at += static_cast<int64_t>(bytes.size());
  for (int64_t t = 0; t < luts; ++t)
    for (int64_t e = 0; e < entries; ++e)
      text_list_addf(lines, "image lut [%ld][%ld][%ld] %ld", L(b), L(t), L(e),
                     L(bytes[t * entries + e]));
  return true;
}

// The band count, then each band's fields and look-up tables; false when
// the listing ends here.
bool list_image_bands(FieldReader* r, TEXT_LIST* lines) {
  int64_t bands = 0;
  if (!list_count(r, lines, "image nbands", &bands)) return false;
  std::string v;
  for (int64_t b = 0; b < bands; ++b) {
    for (const ListField& f : kImageBandFields) {
      if (!r->field(f.width, &v)) return false;
      text_list_addf(lines, "%s [%ld] %s", f.label, L(b), v.c_str());
    }
    const int64_t luts = field_value(v);
    if (luts > 0 && !list_band_luts(r, lines, b, luts)) return false;
  }
  return true;
}

// The image subheader's fields from r->at; false when the listing ends
// early. r->short_ and r->failed tell why: short_ when the file ends,
// failed when a look-up table's bytes could not be read (the reader's
// message shown), neither when a count is no number.
bool list_image_fields(FieldReader* r, TEXT_LIST* lines) {
  std::string v;
  if (!list_fields(r, lines, kImageSecurityFields, &v)) return false;
  if (field_value(v) == 999998 && !list_field(r, lines, "image downgrading event", 40, &v))
    return false;
  if (!list_fields(r, lines, kImageLayoutFields, &v)) return false;
  if (v != "N" && !list_image_corners(r, lines)) return false;
  int64_t comments = 0;
  if (!list_count(r, lines, "image num image comments", &comments)) return false;
  if (!r->skip(comments * 80)) return false;  // 80 characters per comment
  if (!list_field(r, lines, "image ic", 2, &v)) return false;
  if (v != "NC" && v != "NM" && !list_field(r, lines, "image comrat", 4, &v)) return false;
  if (!list_image_bands(r, lines)) return false;
  if (!list_fields(r, lines, kImageBlockFields, &v)) return false;
  const int64_t udidl = field_value(v);
  if (udidl > 0) {
    text_list_addf(lines, "image udid location %ld", L(r->at));
    if (!r->skip(udidl)) return false;
  }
  return list_field(r, lines, "image ixshdl", 5, &v);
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
  if (!rpf_open_frame(&r.file, directory, name)) return 0;
  // A bare RPF file has no NITF header: its first bytes are listed as the
  // header's fields all the same (counts that are no numbers read as 0), up
  // to the tag, which then is not "RPFHDR". The attribute file gets no
  // NITF keys from it.
  char magic[4] = {0, 0, 0, 0};
  const bool bare =
      r.file.size < 4 || !rpf_read(&r.file, 0, magic, 4) || std::memcmp(magic, "NITF", 4) != 0;
  if (bare && atts) return 1;
  if (lines) text_list_add(lines, 0, "NITF Header       ", 0);
  list_file_fields(&r, lines, atts, subheader);
  if (atts) return r.short_ ? 0 : 1;
  if (!list_segment_groups(&r, lines, bare, subheader)) return 0;
  std::string value, tag;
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
  if (!rpf_open_frame(&r.file, directory, name)) return 0;
  r.at = offset;
  text_list_add(lines, 0, "Image Subheader", 0);
  list_image_fields(&r, lines);
  if (r.failed) return 0;
  if (r.short_) {
    say_short(lines, r, "image subheader");
    return 0;
  }
  return 1;
}

int16_t rpf_list_locations(const rpf_frame_file* f, TEXT_LIST* lines) {
  rpf_file file;
  if (!open_frame(f, &file)) return 0;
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
    for (const AreaAttr& row : kAreaAttrs)
      if (area_attr_set(row, a)) list_area_attr(lines, row, a, n);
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
  if (!open_frame(f, &file)) return 0;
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
