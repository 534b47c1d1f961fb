// Sun raster writer.
//
// File layout (all header integers signed 32-bit big-endian):
//   0  4  magic 0x59a66a95
//   4  4  width: cols rounded up to a multiple of 4
//   8  4  height: rows
//  12  4  depth: 24 for RGB, else 8
//  16  4  length: width x height x depth / 8
//  20  4  type 1 (standard)
//  24  4  map type: 1 (equal RGB) for depth 8; 0 (none) for depth 24, whose
//           readers refuse an equal-RGB map of length 0
//  28  4  map length: 768 for depth 8, else 0
//  32 768 colour map (depth 8): 256 red, 256 green, 256 blue bytes
//  then   rows, north row first, width pixels each; RGB pixels as B, G, R
#include "writers/sun.h"

#include <vector>

#include "core/iface.h"
#include "writers/writers.h"

static_assert(8 * 4 == SZ_SUN_HEADER && 3 * 256 == SZ_SUN_COLORMAP, "Sun header and map sizes");

namespace {

constexpr int32_t SUN_MAGIC = 0x59a66a95;

// The smallest multiple of 4 not below cols.
// Computed in 64 bits: the caller checks that the result fits the header.
int64_t sun_width(int64_t cols) {
  int64_t width = cols;
  if (width % 2 != 0) width += 1;
  width += width % 4;
  return width;
}

}  // namespace

void sun_header_pack(uint8_t* buffer, int32_t magic, int32_t width, int32_t height, int32_t depth,
                     int32_t length, int32_t type, int32_t map_type, int32_t map_length) {
  const int32_t values[8] = {magic, width, height, depth, length, type, map_type, map_length};
  for (int i = 0; i < 8; ++i) put_be32(buffer + 4 * i, static_cast<uint32_t>(values[i]));
}

void sun_write(const RASTER* raster, OUT_SINK* sink) {
  const int32_t cols = raster->cols;
  const int32_t rows = raster->rows;
  const bool rgb = raster->color_type == COLOR_RGB;
  const int32_t depth = rgb ? 24 : 8;
  const int32_t width = static_cast<int32_t>(sun_width(cols));
  const int32_t length = static_cast<int32_t>(int64_t(width) * rows * depth / 8);

  uint8_t header[SZ_SUN_HEADER];
  sun_header_pack(header, SUN_MAGIC, width, rows, depth, length, 1, rgb ? 0 : 1,
                  rgb ? 0 : SZ_SUN_COLORMAP);
  sink_write(sink, header, sizeof header);

  if (!rgb) {
    // Grey ramp, with the palette's colours over its first ncolors entries.
    uint8_t map[SZ_SUN_COLORMAP];
    for (int i = 0; i < 256; ++i) map[i] = map[256 + i] = map[512 + i] = static_cast<uint8_t>(i);
    if (raster->color_type == COLOR_INDIRECT) {
      const PALETTE* palette = raster->palette;
      int ncolors = palette->ncolors < 256 ? palette->ncolors : 256;
      for (int i = 0; i < ncolors; ++i) {
        map[i] = palette_byte(palette->entries[i].r);
        map[256 + i] = palette_byte(palette->entries[i].g);
        map[512 + i] = palette_byte(palette->entries[i].b);
      }
    }
    sink_write(sink, map, sizeof map);
  }

  const size_t pixel_bytes = static_cast<size_t>(depth / 8);
  std::vector<uint8_t> row(static_cast<size_t>(width) * pixel_bytes, 255);
  const uint8_t* data = raster_bytes(raster);
  const size_t source_bytes = static_cast<size_t>(cols) * pixel_bytes;
  for (int32_t j = 0; j < rows && !sink->failed; ++j) {
    const uint8_t* source = data + static_cast<size_t>(rows - 1 - j) * source_bytes;
    if (rgb) {
      for (int32_t k = 0; k < cols; ++k) {
        row[3 * k] = source[3 * k + 2];
        row[3 * k + 1] = source[3 * k + 1];
        row[3 * k + 2] = source[3 * k];
      }
    } else {
      std::memcpy(row.data(), source, source_bytes);
    }
    sink_write(sink, row.data(), row.size());
  }
}

// The header's length field must hold width x height x 3.
bool sun_holds(int64_t cols, int64_t rows) {
  return static_cast<double>(sun_width(cols)) * static_cast<double>(rows) * 3 <= INT32_MAX;
}

int32_t raster_to_sun(RASTER* raster, FILE_SPEC spec) {
  if (!writer_raster_ok(raster, ACCEPT_IMAGES) || !sun_holds(raster->cols, raster->rows)) {
    iError("SUN RASTER output not valid for this type of data");
    return ST_NOT_VALID;
  }
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("Can not open the SUN RASTER output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  sun_write(raster, &sink);
  return sink_finish_file(&sink, &file, "Can not write the SUN RASTER output file.");
}
