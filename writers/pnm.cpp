// PNM writer: a binary pixmap ("P6") or greymap ("P5").
//
//   "P6\n" or "P5\n"
//   "<cols> <rows>\n"
//   "255\n"
//   rows, north row first: cols x 3 bytes R, G, B (P6) or cols bytes (P5)
//
// Indexed rasters are written as the colours of their palette. A 4-bit
// indexed raster holds its pixels packed two to a byte, high nibble first,
// rows following each other without alignment.
#include "writers/pnm.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/iface.h"

bool pnm_raster_ok(const RASTER* raster) {
  if (writer_raster_ok(raster, ACCEPT_IMAGES)) return true;
  if (raster == nullptr || raster->magic != RASTER_MAGIC || raster->color_type != COLOR_INDIRECT ||
      raster->bits != 4 || raster->num_type != NUM_TYPE_4BIT || raster->palette == nullptr ||
      raster->data_matrix == nullptr || raster->cols <= 0 || raster->rows <= 0)
    return false;
  return true;
}

void pnm_write(const RASTER* raster, OUT_SINK* sink) {
  const bool grey = raster->color_type == COLOR_GREY;
  sink_printf(sink, grey ? "P5\n" : "P6\n");
  sink_printf(sink, "%ld %ld\n", static_cast<long>(raster->cols), static_cast<long>(raster->rows));
  sink_printf(sink, "255\n");

  const size_t cols = static_cast<size_t>(raster->cols);
  const uint8_t* data = raster_bytes(raster);
  std::vector<uint8_t> row(3 * cols);
  // The bytes of each palette colour, worked out once for all pixels.
  uint8_t colour[MAX_COLOR][3] = {};
  if (raster->color_type == COLOR_INDIRECT)
    for (int32_t k = 0; k < MAX_COLOR; ++k) {
      const auto& entry = raster->palette->entries[k];
      colour[k][0] = palette_byte(entry.r);
      colour[k][1] = palette_byte(entry.g);
      colour[k][2] = palette_byte(entry.b);
    }
  for (int32_t i = 0; i < raster->rows && !sink->failed; ++i) {
    const size_t m = static_cast<size_t>(raster->rows - 1 - i);
    if (raster->color_type == COLOR_RGB) {
      sink_write(sink, data + 3 * m * cols, 3 * cols);
    } else if (grey) {
      sink_write(sink, data + m * cols, cols);
    } else {
      uint8_t* out = row.data();
      if (raster->bits == 4) {
        for (size_t k = 0; k < cols; ++k) {
          const size_t p = m * cols + k;
          const uint8_t index =
              static_cast<uint8_t>(p % 2 == 0 ? data[p / 2] >> 4 : data[p / 2] & 15);
          std::memcpy(out + 3 * k, colour[index], 3);
        }
      } else {
        const uint8_t* in = data + m * cols;
        for (size_t k = 0; k < cols; ++k) std::memcpy(out + 3 * k, colour[in[k]], 3);
      }
      sink_write(sink, row.data(), 3 * cols);
    }
  }
}

int32_t raster_to_pnm(RASTER* raster, FILE_SPEC spec) {
  if (!pnm_raster_ok(raster)) {
    iError("PNM output not valid for this type of data");
    return ST_NOT_VALID;
  }
  // Rows go out in blocks of a megabyte rather than one or two writes a
  // row (the block outlives the stream; without it the stream keeps its
  // own buffer).
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new (std::nothrow) char[kBlock]);
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("Can not open the PNM output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  if (block) std::setvbuf(file.stream, block.get(), _IOFBF, kBlock);
  OUT_SINK sink = sink_to_stream(file.stream);
  pnm_write(raster, &sink);
  return sink_finish_file(&sink, &file, "Can not write the PNM output file.");
}
