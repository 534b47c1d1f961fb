// ARC/INFO ASCII and float grid writer.
//
// Header lines, in order:
//   "ncols %ld", "nrows %ld", "xllcorner %.10lf", "yllcorner %.10lf",
//   "cellsize %.10lf", "ycellsize %.10lf", "nodata_value -32767",
//   and for the float grid "byteorder LSBFIRST" or "byteorder MSBFIRST".
// Unequal cells: the ASCII grid has "dx %.10lf" and "dy %.10lf" in place of
// the two cell size lines; the float grid header ends with "xdim %.10lf" and
// "ydim %.10lf".
// xllcorner and yllcorner are the outer south-west corner of the grid.
// ASCII body: each sample "%ld " with lines of at most 80 characters; each
// row starts a new line unless the row before filled its line exactly.
// Float body: cols x rows float32 in host order, north row first.
#include "writers/arcgrid.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/iface.h"

namespace {

bool host_is_little_endian() {
  const uint16_t one = 1;
  uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Whether the two cell sizes are one: equal to a relative 1e-9, since a
// spacing computed as (east - west) / (cols - 1) differs from the same
// spacing in y in its last bits.
bool square_cells(double width, double height) {
  return std::fabs(width - height) <= 1e-9 * std::fmax(std::fabs(width), std::fabs(height));
}

}  // namespace

void arcgrid_write(const RASTER* raster, OUT_SINK* header, OUT_SINK* data, int32_t float_grid) {
  const raster_grid grid = raster_outer_grid(raster);
  sink_printf(header, "ncols %ld\n", static_cast<long>(raster->cols));
  sink_printf(header, "nrows %ld\n", static_cast<long>(raster->rows));
  sink_printf(header, "xllcorner %.10lf\n", grid.west);
  sink_printf(header, "yllcorner %.10lf\n", grid.south);
  // Readers take "cellsize" for both directions and pass over
  // "ycellsize": an ASCII grid of unequal cells names them "dx" and "dy"
  // instead, and a float grid header adds "xdim" and "ydim" at its end.
  const bool square = square_cells(raster->pixel_width, raster->pixel_height);
  if (square || float_grid) {
    sink_printf(header, "cellsize %.10lf\n", raster->pixel_width);
    sink_printf(header, "ycellsize %.10lf\n", raster->pixel_height);
  } else {
    sink_printf(header, "dx %.10lf\n", raster->pixel_width);
    sink_printf(header, "dy %.10lf\n", raster->pixel_height);
  }
  sink_printf(header, "nodata_value -32767\n");
  // The float grid's header carries both sizes ("xdim", "ydim"): it is the
  // format to recommend for unequal cells.
  if (!square && float_grid)
    iNote("Warning: X cellsize not = Y cellsize will cause problems in ARC/INFO");
  else if (!square)
    iNote(
        "Warning: X cellsize not = Y cellsize will cause problems in ARC/INFO\n"
        "Recommend use the ARC/INFO Float Grid format");

  const size_t cols = static_cast<size_t>(raster->cols);
  if (float_grid) {
    sink_printf(header, host_is_little_endian() ? "byteorder LSBFIRST\n" : "byteorder MSBFIRST\n");
    if (!square) {
      sink_printf(header, "xdim %.10lf\n", raster->pixel_width);
      sink_printf(header, "ydim %.10lf\n", raster->pixel_height);
    }
    std::vector<float> row(cols);
    for (int32_t j = 0; j < raster->rows && !data->failed; ++j) {
      const size_t first = static_cast<size_t>(raster->rows - 1 - j) * cols;
      for (size_t k = 0; k < cols; ++k) row[k] = raster_sample(raster, first + k);
      sink_write(data, row.data(), 4 * cols);
    }
    return;
  }
  for (int32_t j = 0; j < raster->rows && !header->failed; ++j) {
    const size_t first = static_cast<size_t>(raster->rows - 1 - j) * cols;
    int32_t line_length = 0;
    for (size_t k = 0; k < cols; ++k) {
      char text[16];
      const int32_t length = std::snprintf(text, sizeof text, "%ld",
                                           static_cast<long>(raster_sample(raster, first + k)));
      line_length += length + 1;
      if (line_length > ARCGRID_LINE) {
        sink_printf(header, "\n");
        line_length = length + 1;
      }
      sink_printf(header, "%s ", text);
    }
    if (line_length != ARCGRID_LINE) sink_printf(header, "\n");
  }
}

void arcgrid_float_names(const char* name, std::string* header, std::string* data) {
  *header = name_with_extension(name, "hdr");
  *data = name_with_extension(name, "fil");
}

int32_t raster_to_arcgrid(RASTER* raster, FILE_SPEC spec, int32_t float_grid) {
  if (!writer_raster_ok(raster, ACCEPT_DATA)) {
    iError("ARC/Info Grid output not valid for this type of data");
    return ST_NOT_VALID;
  }
  if (!float_grid) {
    OUT_FILE file;
    if (!out_file_open_spec(&file, &spec, "w")) {
      iError("Can not open the ARC/INFO Grid output file name.");
      out_file_report_failure(&file);
      return ST_OPEN_FAILED;
    }
    OUT_SINK sink = sink_to_stream(file.stream);
    arcgrid_write(raster, &sink, &sink, 0);
    return sink_finish_file(&sink, &file, "Can not write the ARC/INFO Grid output file.");
  }

  std::string header_name, data_name;
  arcgrid_float_names(spec.name, &header_name, &data_name);
  if (data_name.size() >= sizeof spec.name || header_name.size() >= sizeof spec.name) {
    iError("Can not open the ARC/INFO Grid header file name.");
    return ST_OPEN_FAILED;
  }
  // Both files are created by name in spec's directory, never elsewhere.
  OUT_FILE header_file, data_file;
  if (!iSetDir(&spec.dir) || !out_file_open(&header_file, header_name.c_str(), "w")) {
    iError("Can not open the ARC/INFO Grid header file name.");
    out_file_report_failure(&header_file);
    return ST_OPEN_FAILED;
  }
  std::strcpy(spec.type, "fil");
  if (!out_file_open(&data_file, data_name.c_str(), "wb")) {
    out_file_discard(&header_file);
    iError("Can not open the ARC/INFO Grid output file name.");
    out_file_report_failure(&data_file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK header = sink_to_stream(header_file.stream);
  OUT_SINK data = sink_to_stream(data_file.stream);
  arcgrid_write(raster, &header, &data, 1);
  int32_t status =
      sink_finish_file(&data, &data_file, "Can not write the ARC/INFO Grid output file.");
  if (status != 0) {
    out_file_discard(&header_file);
    return status;
  }
  status = sink_finish_file(&header, &header_file, "Can not write the ARC/INFO Grid header file.");
  if (status != 0) out_file_discard(&data_file);
  return status;
}
