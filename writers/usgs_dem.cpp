// USGS DEM writer: fixed-width text without line ends.
//
// Record A (1024 bytes; byte positions from 1):
//     1-140  file name, blank-padded
//   141-144  "KAVO"
//   145-168  level 3, pattern 1, reference system 0 (geographic), zone 0 (4 x I6)
//   169-528  15 projection parameters, 0 (15 x D24.15)
//   529-546  ground unit 3 (arc-seconds), elevation unit (2 metres, 1 feet),
//            polygon sides 4 (3 x I6)
//   547-738  corners SW, NW, NE, SE as x, y (8 x D24.15)
//   739-786  minimum and maximum elevation (2 x D24.15)
//   787-810  angle 0 (D24.15)
//   811-816  accuracy code 0 (I6)
//   817-852  resolution x, y, z (3 x E12.6)
//   853-864  profile rows 1 and columns cols (2 x I6)
//   865-890  blanks
//   891-892  horizontal datum (I2): 1 NAD 27, 2 WGS 72, 3 WGS 84; blank for
//            other datums (readers take a blank as NAD 27)
//   893-1024 blanks
// Record B, one per column west to east, starting on a 1024-byte boundary:
//     1-12   1 and column number from 1 (2 x I6)
//    13-24   rows and 1 (2 x I6)
//    25-72   x, y of the first (southern) sample (2 x D24.15)
//    73-96   local datum 0 (D24.15)
//    97-144  column minimum and maximum (2 x D24.15)
//   145-     the column's samples south to north (I6 each), then blanks up to
//            the next 1024-byte boundary
#include "writers/usgs_dem.h"

#include <string>
#include <vector>

#include "core/iface.h"

static_assert(140 + 4 + 4 * 6 + 15 * 24 + 3 * 6 + 8 * 24 + 2 * 24 + 24 + 6 + 3 * 12 + 2 * 6 + 160 ==
                  SZ_DEM_BLOCK,
              "DEM record A fields add up to 1024");

namespace {

// Formats with %E, keeps two exponent digits, swaps the exponent letter and
// right-aligns the text in width characters.
void dem_put_form(OUT_SINK* sink, char* buffer, double value, int32_t width, int32_t precision,
                  char letter) {
  int length = std::snprintf(buffer, 64, "%.*E", static_cast<int>(precision), value);
  if (length < 0 || length >= 64) length = 0;
  buffer[length] = '\0';
  char* e = std::strchr(buffer, 'E');
  if (e != nullptr) {
    *e = letter;
    // A three-digit exponent whose first digit is 0 loses that digit.
    char* digits = e + 2;
    if (std::strlen(digits) == 3 && digits[0] == '0') std::memmove(digits, digits + 1, 3);
  }
  length = static_cast<int>(std::strlen(buffer));
  if (length < width) sink_fill(sink, ' ', static_cast<uint64_t>(width - length));
  sink_write(sink, buffer, static_cast<size_t>(length));
}

// Horizontal datum code of record A for the raster's datum, 0 for none.
long dem_datum_code(int32_t datum) {
  switch (datum) {
    case RASTER_DATUM_WGS84:
      return 3;
    case RASTER_DATUM_WGS72:
      return 2;
    case RASTER_DATUM_NAD27:
      return 1;
    default:
      return 0;
  }
}

void dem_put_int(OUT_SINK* sink, long value) { sink_printf(sink, "%6ld", value); }

// Pads with blanks up to the next multiple of the block size.
void dem_pad(OUT_SINK* sink) {
  const uint64_t rest = sink->written % SZ_DEM_BLOCK;
  if (rest != 0) sink_fill(sink, ' ', SZ_DEM_BLOCK - rest);
}

}  // namespace

void dem_put_real(OUT_SINK* sink, char* buffer, double value, int32_t width, int32_t precision) {
  dem_put_form(sink, buffer, value, width, precision, 'D');
}

void dem_put_real_e(OUT_SINK* sink, char* buffer, double value, int32_t width, int32_t precision) {
  dem_put_form(sink, buffer, value, width, precision, 'E');
}

bool dem_raster_ok(const RASTER* raster) {
  if (!writer_raster_ok(raster, ACCEPT_DATA)) return false;
  return raster->projection == RASTER_PROJ_GEOGRAPHIC && raster_has_map_grid(raster) &&
         raster->pixel_width > 0 && raster->pixel_height > 0;
}

void dem_write(const RASTER* raster, const char* name, OUT_SINK* sink) {
  char buffer[64];
  const double unit = 3600.0;  // arc-seconds per degree
  const int32_t cols = raster->cols;
  const int32_t rows = raster->rows;
  const double dx = raster->pixel_width * unit;
  const double dy = raster->pixel_height * unit;
  // Outermost sample centres.
  const raster_grid grid = raster_outer_grid(raster);
  const double x_west = grid.west * unit + dx / 2;
  const double x_east = x_west + (cols - 1) * dx;
  const double y_south = grid.south * unit + dy / 2;
  const double y_north = y_south + (rows - 1) * dy;

  char name_field[141];
  std::snprintf(name_field, sizeof name_field, "%-140.140s", name);
  sink_write(sink, name_field, 140);
  sink_write(sink, "KAVO", 4);
  dem_put_int(sink, 3);
  dem_put_int(sink, 1);
  dem_put_int(sink, 0);
  dem_put_int(sink, 0);
  for (int i = 0; i < 15; ++i) dem_put_real(sink, buffer, 0.0, 24, 15);
  dem_put_int(sink, 3);
  dem_put_int(sink, raster->vert_units == RASTER_VERT_FEET ? 1 : 2);
  dem_put_int(sink, 4);
  const double corners[8] = {x_west, y_south, x_west, y_north, x_east, y_north, x_east, y_south};
  for (double c : corners) dem_put_real(sink, buffer, c, 24, 15);
  dem_put_real(sink, buffer, raster->min_value, 24, 15);
  dem_put_real(sink, buffer, raster->max_value, 24, 15);
  dem_put_real(sink, buffer, 0.0, 24, 15);
  dem_put_int(sink, 0);
  dem_put_real_e(sink, buffer, dx, 12, 6);
  dem_put_real_e(sink, buffer, dy, 12, 6);
  dem_put_real_e(sink, buffer, 1.0, 12, 6);
  dem_put_int(sink, 1);
  dem_put_int(sink, cols);
  const long datum = dem_datum_code(raster->datum);
  if (datum != 0) {
    sink_fill(sink, ' ', 890 - 864);
    sink_printf(sink, "%2ld", datum);
  }
  dem_pad(sink);

  std::vector<int16_t> column(static_cast<size_t>(rows));
  for (int32_t c = 0; c < cols && !sink->failed; ++c) {
    dem_put_int(sink, 1);
    dem_put_int(sink, c + 1);
    dem_put_int(sink, rows);
    dem_put_int(sink, 1);
    dem_put_real(sink, buffer, x_west + c * dx, 24, 15);
    dem_put_real(sink, buffer, y_south, 24, 15);
    dem_put_real(sink, buffer, 0.0, 24, 15);
    double low = 1.0e20, high = -1.0e20;
    for (int32_t r = 0; r < rows; ++r) {
      column[r] = raster_sample(raster, static_cast<size_t>(r) * cols + c);
      if (column[r] < low) low = column[r];
      if (column[r] > high) high = column[r];
    }
    dem_put_real(sink, buffer, low, 24, 15);
    dem_put_real(sink, buffer, high, 24, 15);
    for (int16_t v : column) dem_put_int(sink, v);
    dem_pad(sink);
  }
}

std::string dem_file_name(const char* name) { return name_with_extension(name, "dem"); }

int32_t raster_to_dem(RASTER* raster, FILE_SPEC spec) {
  if (!dem_raster_ok(raster)) {
    iError("DEM output not valid for this type of data");
    return ST_NOT_VALID;
  }
  const std::string name = dem_file_name(spec.name);
  if (name.size() >= sizeof spec.name) {
    iError("Can not open the DEM file name.");
    return ST_OPEN_FAILED;
  }
  std::strcpy(spec.name, name.c_str());
  // The file is created by name in its own directory, never elsewhere.
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w")) {
    iError("Can not open the DEM file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  dem_write(raster, spec.name, &sink);
  return sink_finish_file(&sink, &file, "Can not write the DEM output file.");
}
