// ARC/INFO 5.0 lattice writer.
//
// Header (100 bytes):
//    0 4 9993 (int32 BE)          4 4 1000 (int32 BE)
//    8 4 record length cols x 2 (int32 BE)
//   12 12 zero
//   24 4 file length cols x rows x 2 + 50 (int32 BE)
//   28 4 columns (int32 BE)      32 4 rows (int32 BE)
//   36 4 west (float BE)         40 4 south (float BE)  (the grid's outer edges)
//   44 4 x cell size (float BE)  48 4 y cell size (float BE)
//   52 4 minimum (float LE)      56 4 maximum (float LE)
//   60 40 zero
// The minimum and maximum are the only little-endian fields; files in use
// carry them so, and the decoder reads them the same way.
// Then rows x cols float32 big-endian samples, north row first; nulls
// (-32767) are written as they are.
#include "writers/lattice.h"

#include <vector>

#include "core/iface.h"
#include "writers/writers.h"

static_assert(3 * 4 + 12 + 3 * 4 + 6 * 4 + 40 == SZ_LATTICE_HEADER,
              "lattice header fields add up to 100");

void lattice_header_pack(uint8_t* buffer, const lattice_header* header) {
  std::memset(buffer, 0, SZ_LATTICE_HEADER);
  put_be32(buffer + 0, static_cast<uint32_t>(header->file_code));
  put_be32(buffer + 4, static_cast<uint32_t>(header->version));
  put_be32(buffer + 8, static_cast<uint32_t>(header->record_length));
  put_be32(buffer + 24, static_cast<uint32_t>(header->file_length));
  put_be32(buffer + 28, static_cast<uint32_t>(header->columns));
  put_be32(buffer + 32, static_cast<uint32_t>(header->rows));
  put_be_f32(buffer + 36, header->west);
  put_be_f32(buffer + 40, header->south);
  put_be_f32(buffer + 44, header->cell_x);
  put_be_f32(buffer + 48, header->cell_y);
  put_le_f32(buffer + 52, header->min_value);
  put_le_f32(buffer + 56, header->max_value);
}

lattice_header* lattice_header_unpack(const uint8_t* buffer, lattice_header* header) {
  header->file_code = static_cast<int32_t>(get_be32(buffer + 0));
  header->version = static_cast<int32_t>(get_be32(buffer + 4));
  header->record_length = static_cast<int32_t>(get_be32(buffer + 8));
  header->file_length = static_cast<int32_t>(get_be32(buffer + 24));
  header->columns = static_cast<int32_t>(get_be32(buffer + 28));
  header->rows = static_cast<int32_t>(get_be32(buffer + 32));
  header->west = get_be_f32(buffer + 36);
  header->south = get_be_f32(buffer + 40);
  header->cell_x = get_be_f32(buffer + 44);
  header->cell_y = get_be_f32(buffer + 48);
  header->min_value = get_le_f32(buffer + 52);
  header->max_value = get_le_f32(buffer + 56);
  return header;
}

void lattice_write(const RASTER* raster, OUT_SINK* sink) {
  const raster_grid grid = raster_outer_grid(raster);
  const lattice_header header{9993,
                              1000,
                              raster->cols * 2,
                              static_cast<int32_t>(int64_t(raster->cols) * raster->rows * 2 + 50),
                              raster->cols,
                              raster->rows,
                              static_cast<float>(grid.west),
                              static_cast<float>(grid.south),
                              static_cast<float>(raster->pixel_width),
                              static_cast<float>(raster->pixel_height),
                              static_cast<float>(raster->min_value),
                              static_cast<float>(raster->max_value)};
  uint8_t buffer[SZ_LATTICE_HEADER];
  lattice_header_pack(buffer, &header);
  sink_write(sink, buffer, sizeof buffer);

  const size_t cols = static_cast<size_t>(raster->cols);
  std::vector<uint8_t> row(4 * cols);
  for (int32_t i = 0; i < raster->rows && !sink->failed; ++i) {
    const size_t first = static_cast<size_t>(raster->rows - 1 - i) * cols;
    for (size_t k = 0; k < cols; ++k)
      put_be_f32(&row[4 * k], static_cast<float>(raster_sample(raster, first + k)));
    sink_write(sink, row.data(), row.size());
  }
}

// The file length in 16-bit words must fit its int32 field.
bool lattice_holds(int64_t cols, int64_t rows) {
  return static_cast<double>(cols) * static_cast<double>(rows) * 2 + 50 <= INT32_MAX;
}

int32_t raster_to_lattice(RASTER* raster, FILE_SPEC spec) {
  if (!writer_raster_ok(raster, ACCEPT_DATA) || !lattice_holds(raster->cols, raster->rows)) {
    iError("LATTICE output not valid for this type of data");
    return ST_NOT_VALID;
  }
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("Can not open the LATTICE output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  lattice_write(raster, &sink);
  return sink_finish_file(&sink, &file, "Can not write the LATTICE output file.");
}
