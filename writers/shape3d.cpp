// 3D shapefile writer.
//
// The one .shp record (from byte 100):
//   record header  2 x int32 BE  record number 1, content length in words
//   shape type     int32 LE      31 (MultiPatch)
//   box            4 x float64   x min, y min, x max, y max of the points
//   parts          int32         rows - 1
//   points         int32         (rows - 1) x cols x 2
//   part starts    int32 each    2 x cols x r
//   part types     int32 each    0 (triangle strip)
//   points         2 x float64 each, part by part
//   z range        2 x float64   smallest and largest z written
//   z values       float64 each, in point order
// No m values follow. Each sample's point is the centre of its pixel,
// (west + (c + 0.5) x pixel_width, north - (k + 0.5) x pixel_height) for
// row k from the north and column c: where the GeoTIFF and the USGS DEM of
// the same raster place that sample as GDAL reads them. Part r runs west to
// east through the centres of rows r and r + 1 counted from the north,
// alternating between them, with those rows' samples as z (the RASTER
// stores its southern row first). The boxes of the file header and the
// record are the points' extent: half a pixel inside the raster's edges.
// The .shx holds the same header and one entry (offset 50, content length).
#include "writers/shape3d.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/iface.h"
#include "core/outfile.h"

static_assert(SHAPE3D_DBF_HEADER == dbf_header_length(SHAPE3D_DBF_FIELDS), "four descriptors");
static_assert(SHAPE3D_DBF_RECORD == 1 + SHAPE3D_DBF_FIELDS * SHAPE3D_DBF_WIDTH,
              "four 80-byte fields");

namespace {

const char* const kFormatName = "3D Shapefile";

// Sizes of the record, in bytes, as 64-bit numbers to check them.
struct Layout {
  int64_t parts;
  int64_t points;
  int64_t content_bytes;  // after the 8-byte record header
};

Layout layout_of(int64_t cols, int64_t rows) {
  Layout l;
  l.parts = rows - 1;
  l.points = l.parts * cols * 2;
  l.content_bytes = 4 + 32 + 4 + 4 + 8 * l.parts + 16 * l.points + 16 + 8 * l.points;
  return l;
}

Layout layout_of(const RASTER* r) { return layout_of(r->cols, r->rows); }

// The sample of row `north_row` counted from the north, column c.
int16_t sample(const RASTER* r, int32_t north_row, int32_t c) {
  size_t stored = static_cast<size_t>(r->rows - 1 - north_row);
  int16_t v;
  std::memcpy(
      &v, r->data_matrix + 2 * (stored * static_cast<size_t>(r->cols) + static_cast<size_t>(c)), 2);
  return v;
}

// The point of row `north_row` counted from the north, column c: the
// centre of that pixel. Every use computes a coordinate from the same
// expression, so a point shared by two strips and the box agree exactly.
double point_x(const RASTER* r, int32_t c) {
  return raster_outer_grid(r).west + (c + 0.5) * r->pixel_width;
}
double point_y(const RASTER* r, int32_t north_row) {
  return raster_outer_grid(r).north - (north_row + 0.5) * r->pixel_height;
}

// x min, y min, x max, y max of the points written.
void point_box(const RASTER* r, double box[4]) {
  const double x0 = point_x(r, 0), x1 = point_x(r, r->cols - 1);
  const double y0 = point_y(r, 0), y1 = point_y(r, r->rows - 1);
  box[0] = std::min(x0, x1);
  box[1] = std::min(y0, y1);
  box[2] = std::max(x0, x1);
  box[3] = std::max(y0, y1);
}

// The smallest and largest z written, null cells included, so that the
// header's and the record's z range bound every point.
void z_range(const RASTER* r, double out[2]) {
  double zmin = sample(r, 0, 0), zmax = zmin;
  for (int32_t k = 0; k < r->rows; ++k)
    for (int32_t c = 0; c < r->cols; ++c) {
      double z = sample(r, k, c);
      if (z < zmin) zmin = z;
      if (z > zmax) zmax = z;
    }
  out[0] = zmin;
  out[1] = zmax;
}

void put_buffer(FILE* fp, const std::vector<uint8_t>& buf) {
  std::fwrite(buf.data(), 1, buf.size(), fp);
}

// Takes back every file of the export.
void discard(OUT_FILE files[3]) {
  for (int i = 0; i < 3; ++i) out_file_discard(&files[i]);
}

}  // namespace

void shape3d_multipatch_write(FILE* shp, FILE* shx, const RASTER* raster) {
  const RASTER* r = raster;
  Layout l = layout_of(r);
  long offset = std::ftell(shp);
  shape3d_put_int32(shx, static_cast<int32_t>(offset / 2), 1);
  shape3d_put_int32(shp, 1, 1);
  shape3d_put_int32(shp, static_cast<int32_t>(l.content_bytes / 2), 1);
  shape3d_put_int32(shp, SHAPE_MULTIPATCH, 0);
  double box[4];
  point_box(r, box);
  for (double v : box) shape3d_put_double(shp, v);
  shape3d_put_int32(shp, static_cast<int32_t>(l.parts), 0);
  shape3d_put_int32(shp, static_cast<int32_t>(l.points), 0);

  std::vector<uint8_t> buf;
  buf.resize(static_cast<size_t>(l.parts) * 4);
  for (int32_t p = 0; p < l.parts; ++p)
    put_le32(&buf[4 * static_cast<size_t>(p)], static_cast<uint32_t>(2 * r->cols * p));
  put_buffer(shp, buf);
  std::fill(buf.begin(), buf.end(), 0);  // part type 0: triangle strip
  put_buffer(shp, buf);

  // Points, one strip at a time.
  buf.resize(static_cast<size_t>(r->cols) * 32);
  for (int32_t p = 0; p < l.parts; ++p) {
    const double y = point_y(r, p), y2 = point_y(r, p + 1);
    for (int32_t c = 0; c < r->cols; ++c) {
      const double x = point_x(r, c);
      uint8_t* q = &buf[32 * static_cast<size_t>(c)];
      put_le_f64(q, x);
      put_le_f64(q + 8, y);
      put_le_f64(q + 16, x);
      put_le_f64(q + 24, y2);
    }
    put_buffer(shp, buf);
  }

  double zrange[2];
  z_range(r, zrange);
  shape3d_put_double(shp, zrange[0]);
  shape3d_put_double(shp, zrange[1]);

  buf.resize(static_cast<size_t>(r->cols) * 16);
  for (int32_t p = 0; p < l.parts; ++p) {
    for (int32_t c = 0; c < r->cols; ++c) {
      put_le_f64(&buf[16 * static_cast<size_t>(c)], sample(r, p, c));
      put_le_f64(&buf[16 * static_cast<size_t>(c) + 8], sample(r, p + 1, c));
    }
    put_buffer(shp, buf);
  }
  shape3d_put_int32(shx, static_cast<int32_t>(l.content_bytes / 2), 1);
}

int shape3d_dbf_lengths(uint8_t* version, uint8_t* month, uint8_t* day, uint8_t* year,
                        uint32_t* record_count, uint16_t* header_length) {
  *version = 3;
  *record_count = 1;
  *header_length = SHAPE3D_DBF_HEADER;
  // A failed date leaves the date bytes zero; the other header fields are set.
  *month = *day = *year = 0;
  const int result = dbf_today(month, day, year);
  if (result != DBF_OK) *month = *day = *year = 0;
  return result;
}

int shape3d_dbf_write(FILE* dbf, const RASTER* raster) {
  static const char* const kNames[SHAPE3D_DBF_FIELDS] = {"ABS_HOR", "ABS_VER", "REL_HOR",
                                                         "REL_VER"};
  // accuracy[] holds relative horizontal, absolute horizontal, relative
  // vertical, absolute vertical.
  static const int kAccuracy[SHAPE3D_DBF_FIELDS] = {1, 3, 0, 2};
  dbf_field_def fields[SHAPE3D_DBF_FIELDS];
  std::memset(fields, 0, sizeof fields);
  for (int i = 0; i < SHAPE3D_DBF_FIELDS; ++i) {
    dbf_field_name(fields[i].name, kNames[i]);
    fields[i].type = 'C';
    fields[i].length = SHAPE3D_DBF_WIDTH;
  }
  uint8_t version, month, day, year;
  uint32_t record_count;
  uint16_t header_length;
  shape3d_dbf_lengths(&version, &month, &day, &year, &record_count, &header_length);
  if (dbf_write_header(dbf, version, month, day, year, header_length, SHAPE3D_DBF_RECORD,
                       record_count) != DBF_OK) {
    iError("Can't write DBF file header");
    return 0;
  }
  if (dbf_write_fields(dbf, SHAPE3D_DBF_FIELDS, fields) != DBF_OK) {
    iError("Can't write DBF file definitions");
    return 0;
  }
  char record[SHAPE3D_DBF_RECORD];
  record[0] = ' ';
  for (int i = 0; i < SHAPE3D_DBF_FIELDS; ++i) {
    char text[400];
    int len = std::snprintf(text, sizeof text, "%.5lf", raster->accuracy[kAccuracy[i]]);
    char* field = record + 1 + SHAPE3D_DBF_WIDTH * i;
    // A value too wide for its field is '*'-filled rather than cut.
    if (len < 0 || len > SHAPE3D_DBF_WIDTH)
      std::memset(field, '*', SHAPE3D_DBF_WIDTH);
    else
      dbf_put_text(field, SHAPE3D_DBF_WIDTH, text);
  }
  if (dbf_write_record(dbf, record, SHAPE3D_DBF_RECORD) != DBF_OK) {
    iError("Can't write DBF file record");
    return 0;
  }
  return 1;
}

// Counts and lengths are 32-bit in the format: the points must fit their
// count and the .shp must stay below 2^31 words.  The point count is checked
// first, in doubles, so the record's sizes cannot overflow.
bool shape3d_holds(int64_t cols, int64_t rows) {
  if ((static_cast<double>(rows) - 1) * static_cast<double>(cols) * 2 > INT32_MAX) return false;
  const Layout l = layout_of(cols, rows);
  return (SZ_SHAPE_HEADER + 8 + l.content_bytes) / 2 <= INT32_MAX;
}

std::vector<std::string> shape3d_file_names(const std::string& name) {
  const std::string stem = name.substr(0, name.rfind('.'));
  if (stem.empty()) return {};
  return {stem + ".shp", stem + ".shx", stem + ".dbf"};
}

int32_t raster_to_shape3d(RASTER* raster, FILE_SPEC spec) {
  const RASTER* r = raster;
  const bool valid = r && r->color_type == COLOR_DATA && r->bits == 16 && r->data_matrix &&
                     r->rows >= 2 && r->cols >= 2 && shape3d_holds(r->cols, r->rows);
  if (!valid) {
    iError("%s output not valid for this type of data", kFormatName);
    return ST_NOT_VALID;
  }

  const std::vector<std::string> names =
      shape3d_file_names(std::string(spec.name, strnlen(spec.name, sizeof spec.name)));
  // Any name the file system takes: a stem too long for its extensions is
  // refused by the open, which names the file and the reason.
  if (names.empty() || !iSetDir(&spec.dir)) {
    iError("Can not open the %s output file name.", kFormatName);
    return ST_OPEN_FAILED;
  }
  OUT_FILE files[3];
  for (int i = 0; i < 3; ++i) {
    if (!out_file_open(&files[i], names[i].c_str(), "wb")) {
      iError("Can not open the %s output file name.", kFormatName);
      out_file_report_failure(&files[i]);
      discard(files);
      return ST_OPEN_FAILED;
    }
  }
  FILE* shp = files[0].stream;
  FILE* shx = files[1].stream;
  FILE* dbf = files[2].stream;

  double box[4];
  point_box(r, box);
  double zrange[2];
  z_range(r, zrange);
  shape3d_header_write(shp, SHAPE_MULTIPATCH, box, zrange);
  shape3d_header_write(shx, SHAPE_MULTIPATCH, box, zrange);
  bool ok = shape3d_dbf_write(dbf, r) == 1;
  shape3d_multipatch_write(shp, shx, r);
  for (FILE* fp : {shp, shx})
    if (!shape3d_patch_length(fp)) ok = false;
  for (int i = 0; i < 3; ++i)
    if (!out_file_finish(&files[i])) ok = false;
  if (!ok) {
    iError("Unable to write the %s output files.", kFormatName);
    discard(files);
    return ST_WRITE_FAILED;
  }
  return 0;
}
