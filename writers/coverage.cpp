// Frame-coverage export of an RPF product (MIF/MID, or polygon shapefile
// with a dBASE table).
//
// Shapefile record of one area (after the 100-byte header of shape3d_io.h):
//   record header   2 x int32 BE  record number (1-based), content length in words
//   shape type      int32 LE      5 (polygon)
//   box             4 x float64   x min, y min, x max, y max of the area
//   parts, points   2 x int32     1, n + 1
//   part start      int32         0
//   points          (n + 1) x 2 x float64  (longitude, latitude), clockwise,
//                                 the first vertex repeated at the end
// Content length: 24 + 8 x (n + 1) words (64 for a quadrilateral).
// The index entry: offset and content length in words, int32 BE each.
#include "writers/coverage.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/iface.h"
#include "core/outfile.h"
#include "core/raster.h"
#include "writers/out_sink.h"
#include "writers/shape3d_io.h"

namespace {

enum ColumnKind { TEXT, REAL, INTEGER };

struct Column {
  const char* label;  // the label as the program holds it
  ColumnKind kind;
  int width;         // text width; numbers: 22 (real) or 11 (integer)
  int mid_decimals;  // decimals of a real in the MID row
};

constexpr int REAL_DECIMALS = 10;
constexpr int INTEGER_WIDTH = 11;

// The 41 attribute columns in file order.
constexpr Column kColumns[COVERAGE_COLUMNS] = {
    {"Curr Date", TEXT, 8, 0},      {"Prod Date", TEXT, 8, 0},      {"Sig Date", TEXT, 8, 0},
    {"Map Series", TEXT, 10, 0},    {"Map Code", TEXT, 8, 0},       {"OldHDatCod", TEXT, 4, 0},
    {"Edition ID", TEXT, 7, 0},     {"Proj Code", TEXT, 2, 0},      {"ProjParmA", REAL, 22, 10},
    {"ProjParmB", REAL, 22, 10},    {"ProjParmC", REAL, 22, 10},    {"ProjParmD", REAL, 22, 10},
    {"VerDatmCod", TEXT, 4, 0},     {"HorDatmCod", TEXT, 4, 0},     {"VerAbsAcc", INTEGER, 11, 0},
    {"VerAbsAccU", INTEGER, 11, 0}, {"HorAbsAcc", INTEGER, 11, 0},  {"HorAbsAccU", INTEGER, 11, 0},
    {"VerRelAcc", INTEGER, 11, 0},  {"VerRelAccU", INTEGER, 11, 0}, {"HorRelAcc", INTEGER, 11, 0},
    {"HorRelAccU", INTEGER, 11, 0}, {"EllipsCode", TEXT, 3, 0},     {"SoundDatCd", TEXT, 4, 0},
    {"Nav Code", INTEGER, 11, 0},   {"Grid Code", TEXT, 2, 0},      {"EstMagACh", REAL, 22, 6},
    {"EstMagAChU", INTEGER, 11, 0}, {"WstMagACh", REAL, 22, 6},     {"WstMagAChU", INTEGER, 11, 0},
    {"GridNorth", REAL, 22, 6},     {"GridNorthU", INTEGER, 11, 0}, {"GridConv", REAL, 22, 6},
    {"GridConvU", INTEGER, 11, 0},  {"MaxElev", REAL, 22, 6},       {"MaxElevUn", INTEGER, 11, 0},
    {"MaxElevLat", REAL, 22, 10},   {"MaxElevLon", REAL, 22, 10},   {"LegendNam", TEXT, 12, 0},
    {"ImagSource", TEXT, 12, 0},    {"GSD", INTEGER, 11, 0},
};

constexpr int columns_record_length() {
  int n = 1 + INTEGER_WIDTH;  // deletion flag and REC_NUM
  for (const Column& c : kColumns) n += c.width;
  return n;
}
static_assert(columns_record_length() == COVERAGE_DBF_RECORD, "column widths must add up to 515");
static_assert(dbf_header_length(COVERAGE_DBF_FIELDS) == COVERAGE_DBF_HEADER, "42 descriptors");

// One column's value for an area; `present` false means absent.
struct Value {
  bool present;
  std::string text;
  double number;
};

std::string fixed_text(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

#define TEXT_OF(field) fixed_text(field, sizeof(field))

// The 41 values of an area, with the presence rules of their groups.
std::vector<Value> area_values(const rpf_area_attributes& a) {
  std::vector<Value> v(COVERAGE_COLUMNS, Value{false, std::string(), 0.0});
  auto text = [&v](int col, const std::string& s, bool present) {
    v[static_cast<size_t>(col)] = Value{present, present ? s : std::string(), 0.0};
  };
  auto number = [&v](int col, double x, bool present) {
    v[static_cast<size_t>(col)] = Value{present, std::string(), present ? x : 0.0};
  };
  std::string s;
  s = TEXT_OF(a.currency_date);
  text(0, s, !s.empty());
  s = TEXT_OF(a.production_date);
  text(1, s, !s.empty());
  s = TEXT_OF(a.significant_date);
  text(2, s, !s.empty());
  bool series = a.map_series[0] != '\0';
  text(3, TEXT_OF(a.map_series), series);
  text(4, TEXT_OF(a.map_code), series);
  text(5, TEXT_OF(a.old_horiz_datum), series);
  text(6, TEXT_OF(a.edition), series);
  bool proj = a.projection_code[0] != '\0';
  text(7, TEXT_OF(a.projection_code), proj);
  number(8, a.proj_parm_a, proj);
  number(9, a.proj_parm_b, proj);
  number(10, a.proj_parm_c, proj);
  number(11, a.proj_parm_d, proj);
  s = TEXT_OF(a.vert_datum);
  text(12, s, !s.empty());
  s = TEXT_OF(a.horiz_datum);
  text(13, s, !s.empty());
  const int32_t acc[4] = {a.vert_abs_accuracy, a.horiz_abs_accuracy, a.vert_rel_accuracy,
                          a.horiz_rel_accuracy};
  const uint16_t acc_units[4] = {a.vert_abs_units, a.horiz_abs_units, a.vert_rel_units,
                                 a.horiz_rel_units};
  for (int i = 0; i < 4; ++i) {
    number(14 + 2 * i, acc[i], acc[i] != 0);
    number(15 + 2 * i, acc_units[i], acc[i] != 0);
  }
  s = TEXT_OF(a.ellipsoid_code);
  text(22, s, !s.empty());
  s = TEXT_OF(a.sounding_datum);
  text(23, s, !s.empty());
  number(24, a.nav_code, a.nav_code != 0);
  s = TEXT_OF(a.grid_code);
  text(25, s, !s.empty());
  const float angle[4] = {a.east_mag_change, a.west_mag_change, a.grid_north_angle,
                          a.grid_convergence};
  const uint16_t angle_units[4] = {a.east_mag_units, a.west_mag_units, a.grid_north_units,
                                   a.grid_convergence_units};
  for (int i = 0; i < 4; ++i) {
    number(26 + 2 * i, angle[i], angle[i] != 0.0f);
    number(27 + 2 * i, angle_units[i], angle[i] != 0.0f);
  }
  bool elev = a.max_elevation_lat != 0.0;
  number(34, a.max_elevation, elev);
  number(35, a.max_elevation_units, elev);
  number(36, a.max_elevation_lat, elev);
  number(37, a.max_elevation_lon, elev);
  s = TEXT_OF(a.legend_file);
  text(38, s, !s.empty());
  bool source = a.image_source[0] != '\0';
  text(39, TEXT_OF(a.image_source), source);
  number(40, a.gsd, source);
  return v;
}

// A MID text: quoted, a quote inside doubled, line ends turned into blanks
// so that a row stays one line.
std::string mid_quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"')
      q += "\"\"";
    else if (c == '\n' || c == '\r')
      q += ' ';
    else
      q += c;
  }
  return q + "\"";
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  return std::string(big.data(), static_cast<size_t>(n));
}

// Module state between coverage_open and coverage_close.
struct Export {
  bool open = false;
  int form = COVERAGE_MIF;
  bool failed = false;           // a write of the export failed
  double box[4] = {0, 0, 0, 0};  // x min, y min, x max, y max over every area
  int32_t records = 0;           // areas written
  long dbf_pos = 0;              // start of the table header
  uint8_t month = 0, day = 0, year = 0;
};

Export g_export;

// The output files of the export in progress (MIF two, shapefile three);
// their streams are the ones handed to the caller.
struct ExportFiles {
  OUT_FILE file[3];
};
std::unique_ptr<ExportFiles> g_files;

void reset_box(double box[4]) {
  box[0] = box[1] = 1.0e20;
  box[2] = box[3] = -1.0e20;
}

void widen_box(double box[4], double x, double y) {
  if (x < box[0]) box[0] = x;
  if (y < box[1]) box[1] = y;
  if (x > box[2]) box[2] = x;
  if (y > box[3]) box[3] = y;
}

// Closes what is open and removes every output file of the export.
void discard_outputs() {
  if (g_files)
    for (OUT_FILE& f : g_files->file) out_file_discard(&f);
  g_files.reset();
  g_export = Export();
}

void write_mif_head(FILE* mif) {
  std::fprintf(mif, "Version 2\n");
  std::fprintf(mif, "Delimiter \",\"\n");
  std::fprintf(mif, "CoordSys Earth Projection 1, 104\n");
  std::fprintf(mif, "Columns %6ld\n", static_cast<long>(COVERAGE_COLUMNS));
  for (const Column& c : kColumns) {
    char name[DBF_NAME_LEN + 1];
    dbf_field_name(name, c.label);
    if (c.kind == TEXT)
      std::fprintf(mif, "     %s char(%d)\n", name, c.width);
    else if (c.kind == REAL)
      std::fprintf(mif, "     %s float\n", name);
    else
      std::fprintf(mif, "     %s integer\n", name);
  }
  std::fprintf(mif, "Data\n");
}

// The table header, and with `descriptors` the field descriptors after it.
void write_table_head(FILE* dbf, uint32_t record_count, bool descriptors) {
  dbf_field_def fields[COVERAGE_DBF_FIELDS];
  coverage_dbf_fields(fields);
  if (dbf_write_header(dbf, 3, g_export.month, g_export.day, g_export.year, COVERAGE_DBF_HEADER,
                       COVERAGE_DBF_RECORD, record_count) != DBF_OK) {
    iError("Can't write DBF file header");
    g_export.failed = true;
  } else if (descriptors && dbf_write_fields(dbf, COVERAGE_DBF_FIELDS, fields) != DBF_OK) {
    iError("Can't write DBF file definitions");
    g_export.failed = true;
  }
}

// The ring of an area as (x, y) = (longitude, latitude), clockwise, closed.
void area_ring(const rpf_areal_polygon& poly, std::vector<double>& xs, std::vector<double>& ys) {
  size_t n = static_cast<size_t>(poly.count);
  xs.assign(poly.lon, poly.lon + n);
  ys.assign(poly.lat, poly.lat + n);
  double twice_area = 0.0;  // positive for a counter-clockwise ring
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    twice_area += xs[i] * ys[j] - xs[j] * ys[i];
  }
  if (twice_area > 0.0) {
    std::reverse(xs.begin(), xs.end());
    std::reverse(ys.begin(), ys.end());
  }
  xs.push_back(xs[0]);
  ys.push_back(ys[0]);
}

void write_polygon(FILE* shp, FILE* shx, FILE* dbf, const rpf_areal_polygon& poly,
                   const rpf_area_attributes& attrs) {
  std::vector<double> xs, ys;
  area_ring(poly, xs, ys);
  double box[4];
  reset_box(box);
  for (size_t i = 0; i < xs.size(); ++i) {
    widen_box(box, xs[i], ys[i]);
    widen_box(g_export.box, xs[i], ys[i]);
  }
  long start = std::ftell(shp);
  int64_t content_words = 24 + 8 * static_cast<int64_t>(xs.size());
  if (start < 0 || (start + 8) / 2 + content_words > INT32_MAX) {
    g_export.failed = true;
    return;
  }
  shape3d_put_int32(shx, static_cast<int32_t>(start / 2), 1);
  shape3d_put_int32(shp, g_export.records + 1, 1);
  shape3d_put_int32(shp, static_cast<int32_t>(content_words), 1);
  shape3d_put_int32(shp, SHAPE_POLYGON, 0);
  for (double b : box) shape3d_put_double(shp, b);
  shape3d_put_int32(shp, 1, 0);
  shape3d_put_int32(shp, static_cast<int32_t>(xs.size()), 0);
  shape3d_put_int32(shp, 0, 0);
  for (size_t i = 0; i < xs.size(); ++i) {
    shape3d_put_double(shp, xs[i]);
    shape3d_put_double(shp, ys[i]);
  }
  shape3d_put_int32(shx, static_cast<int32_t>(content_words), 1);

  char record[COVERAGE_DBF_RECORD];
  coverage_dbf_record(record, g_export.records + 1, &attrs);
  if (dbf_write_record(dbf, record, COVERAGE_DBF_RECORD) != DBF_OK) {
    iError("Can't write DBF file record");
    g_export.failed = true;
  }
  ++g_export.records;
}

void write_region(FILE* mif, FILE* mid, const rpf_areal_polygon& poly,
                  const rpf_area_attributes& attrs) {
  std::fprintf(mif, "Region %ld\n", 1L);
  std::fprintf(mif, "%ld\n", static_cast<long>(poly.count) + 1);
  for (int32_t i = 0; i < poly.count; ++i)
    std::fprintf(mif, "%lf\t%lf\n", poly.lon[i], poly.lat[i]);
  std::fprintf(mif, "%lf\t%lf\n", poly.lon[0], poly.lat[0]);
  std::string row = coverage_mid_row(&attrs);
  std::fwrite(row.data(), 1, row.size(), mid);
  ++g_export.records;
}

// Stores the overall box over the reset values in a shapefile header.
void patch_box(FILE* fp, const double box[4]) {
  if (std::fseek(fp, SHAPE_BOX_OFFSET, SEEK_SET) != 0) {
    g_export.failed = true;
    return;
  }
  for (int i = 0; i < 4; ++i) shape3d_put_double(fp, box[i]);
}

// Where the file name of `path` starts, after its last directory separator
// (0 without a directory).
size_t file_name_start(const std::string& path) { return path.find_last_of("/\\") + 1; }

}  // namespace

std::string coverage_file_name(const char* name, const char* ext) {
  const std::string path = name ? name : "";
  // The extension is the file name's own, never a directory's.
  const size_t start = file_name_start(path);
  const char* extension = ext[0] == '.' ? ext + 1 : ext;
  return path.substr(0, start) + name_with_extension(path.c_str() + start, extension);
}

void coverage_dbf_fields(dbf_field_def fields[COVERAGE_DBF_FIELDS]) {
  std::memset(fields, 0, sizeof(dbf_field_def) * COVERAGE_DBF_FIELDS);
  dbf_field_name(fields[0].name, "Rec Num");
  fields[0].type = 'N';
  fields[0].length = INTEGER_WIDTH;
  for (int i = 0; i < COVERAGE_COLUMNS; ++i) {
    dbf_field_def& f = fields[i + 1];
    const Column& c = kColumns[i];
    dbf_field_name(f.name, c.label);
    f.type = c.kind == TEXT ? 'C' : 'N';
    f.length = static_cast<int16_t>(c.width);
    f.decimals = c.kind == REAL ? REAL_DECIMALS : 0;
  }
}

void coverage_dbf_record(char record[COVERAGE_DBF_RECORD], int32_t record_number,
                         const rpf_area_attributes* attrs) {
  std::vector<Value> values = area_values(*attrs);
  char* p = record;
  *p++ = ' ';
  dbf_put_number(p, INTEGER_WIDTH, 0, record_number);
  p += INTEGER_WIDTH;
  for (int i = 0; i < COVERAGE_COLUMNS; ++i) {
    const Column& c = kColumns[i];
    const Value& v = values[static_cast<size_t>(i)];
    if (c.kind == TEXT)
      dbf_put_text(p, c.width, v.text.c_str());
    else
      dbf_put_number(p, c.width, c.kind == REAL ? REAL_DECIMALS : 0, v.number);
    p += c.width;
  }
}

std::string coverage_mid_row(const rpf_area_attributes* attrs) {
  std::vector<Value> values = area_values(*attrs);
  std::string row;
  for (int i = 0; i < COVERAGE_COLUMNS; ++i) {
    const Column& c = kColumns[i];
    const Value& v = values[static_cast<size_t>(i)];
    if (v.present) {
      if (c.kind == TEXT)
        row += mid_quote(v.text);
      else if (c.kind == INTEGER)
        row += format("%ld", static_cast<long>(v.number));
      else if (std::isfinite(v.number))
        row += format("%.*lf", c.mid_decimals, v.number);
    }
    row += i + 1 < COVERAGE_COLUMNS ? "," : "\n";
  }
  return row;
}

int32_t coverage_open(const char* name, int form, FILE** first, FILE** second, FILE** third) {
  FILE* streams[3] = {nullptr, nullptr, nullptr};
  *first = *second = *third = nullptr;
  // One export at a time: a new open starts afresh (the files of one that
  // was never closed go).
  g_files.reset(new (std::nothrow) ExportFiles);
  g_export = Export();
  g_export.form = form;
  static const char* const kMifExt[2] = {".mif", ".mid"};
  static const char* const kShapeExt[3] = {".shp", ".shx", ".dbf"};
  int count = form == COVERAGE_MIF ? 2 : 3;
  const char* const* exts = form == COVERAGE_MIF ? kMifExt : kShapeExt;
  const char* format_name = form == COVERAGE_MIF ? "MIF" : "Shapefile";
  // A name that ends in a folder ("out/", ".", "..") names no file.
  const std::string path = name ? name : "";
  if (!g_files || !name || names_no_file(path.c_str() + file_name_start(path)) ||
      (form != COVERAGE_MIF && form != COVERAGE_SHAPE)) {
    iError("Can not open the %s output file name.", format_name);
    return ST_OPEN_FAILED;
  }
  // Names without a directory land in the start-up directory.
  if (!iSetDir(&startup_dir)) {
    iError("Can not open the %s output file name.", format_name);
    return ST_OPEN_FAILED;
  }
  for (int i = 0; i < count; ++i) {
    std::string path = coverage_file_name(name, exts[i]);
    OUT_FILE& f = g_files->file[i];
    if (!out_file_open(&f, path.c_str(), form == COVERAGE_MIF ? "w" : "wb")) {
      iError("Can not open the %s output file name.", format_name);
      out_file_report_failure(&f);
      discard_outputs();
      return ST_OPEN_FAILED;
    }
    streams[i] = f.stream;
  }
  g_export.open = true;

  if (form == COVERAGE_MIF) {
    write_mif_head(streams[0]);
  } else {
    double box[4];
    reset_box(box);
    reset_box(g_export.box);
    shape3d_header_write(streams[0], SHAPE_POLYGON, box, nullptr);
    shape3d_header_write(streams[1], SHAPE_POLYGON, box, nullptr);
    g_export.dbf_pos = std::ftell(streams[2]);
    // A failed date leaves the date bytes zero; every other header field is set.
    if (dbf_today(&g_export.month, &g_export.day, &g_export.year) != DBF_OK)
      g_export.month = g_export.day = g_export.year = 0;
    write_table_head(streams[2], 1, true);
  }
  *first = streams[0];
  *second = streams[1];
  *third = streams[2];
  return 0;
}

int32_t coverage_write(FILE* first, FILE* second, FILE* third, const rpf_frame_file* frame,
                       int form) {
  if (!g_export.open || !frame || frame->has_attributes != 1) return 0;
  if (!frame->areal_attrs || !frame->areal_cov) return 0;
  if (!first || !second || (form == COVERAGE_SHAPE && !third)) return 0;
  for (int32_t i = 0; i < frame->num_areals; ++i) {
    const rpf_areal_polygon& poly = frame->areal_cov[i];
    // A polygon needs three vertices; fewer (or missing arrays) give no area.
    if (poly.count < 3 || !poly.lat || !poly.lon) continue;
    if (form == COVERAGE_MIF)
      write_region(first, second, poly, frame->areal_attrs[i]);
    else
      write_polygon(first, second, third, poly, frame->areal_attrs[i]);
  }
  return 0;
}

int32_t coverage_close(FILE* first, FILE* second, FILE* third, int form) {
  FILE* streams[3] = {first, second, form == COVERAGE_SHAPE ? third : nullptr};
  if (!g_export.open) {
    for (FILE* fp : streams)
      if (fp) std::fclose(fp);
    return 0;
  }
  if (form == COVERAGE_SHAPE && first && second && third) {
    // An export without areas gets a zero box rather than the reset values.
    double box[4] = {0, 0, 0, 0};
    if (g_export.records > 0) std::memcpy(box, g_export.box, sizeof box);
    for (int i = 0; i < 2; ++i) {
      if (!shape3d_patch_length(streams[i])) g_export.failed = true;
      patch_box(streams[i], box);
    }
    if (std::fseek(third, g_export.dbf_pos, SEEK_SET) != 0)
      g_export.failed = true;
    else
      write_table_head(third, static_cast<uint32_t>(g_export.records), false);
  }
  bool failed = g_export.failed;
  // The files take their names together, or none does: a failed export
  // leaves every earlier file of those names as it was.
  out_group_begin();
  int order[3] = {2, 0, 1};  // the table first, then the main and index files
  for (int k : order) {
    OUT_FILE& f = g_files->file[k];
    if (!streams[k] || f.stream != streams[k]) continue;
    if (!out_file_finish(&f)) failed = true;
  }
  if (!out_group_end(!failed)) failed = true;
  if (failed) {
    iError("Unable to write the frame coverage output files.");
    discard_outputs();
    out_file_report_write_failure();  // the file that failed, and why
    return ST_WRITE_FAILED;
  }
  g_files.reset();  // the finished files stay
  g_export = Export();
  return 0;
}
