// SGI image writer.
//
// Header (512 bytes, big-endian):
//     0 2 magic 474
//     2 1 storage 0 (verbatim)       3 1 bytes per channel 1
//     4 2 dimension: 3 colour, 2 grey
//     6 2 x size (cols), unsigned    8 2 y size (rows), unsigned
//    10 2 z size: channels 3 or 1
//    12 4 minimum pixel 0   16 4 maximum pixel 255   20 4 dummy 0
//    24 80 image name, NUL-padded (at most 79 characters)
//   104 4 colour map kind 0 (normal)
//   108 404 zero
// Then one plane per channel, each bottom row first, cols bytes per row.
#include "writers/sgi.h"

#include <vector>

#include "core/iface.h"
#include "writers/writers.h"

// The widths from the layout table above must total 512, so a change to either the table or
// SZ_SGI_HEADER fails the build.
static_assert(2 + 1 + 1 + 4 * 2 + 3 * 4 + 80 + 4 + 404 == SZ_SGI_HEADER,
              "SGI header fields add up to 512");

namespace {

// A palette is grey when its entries 0 to 9 have equal components.
bool palette_is_grey(const PALETTE* palette) {
  // Only entries 0 to 9 decide; when each of them has equal components, an indexed raster is
  // written as a single plane taken from each entry's red component.
  for (int i = 0; i < 10; ++i) {
    const auto& entry = palette->entries[i];
    if (entry.r != entry.g || entry.g != entry.b) return false;
  }
  return true;
}

}  // namespace

// sgi_write discards these results; its row loop watches sink->failed instead.
bool sgi_put_short(OUT_SINK* sink, uint16_t value) {
  uint8_t bytes[2];
  put_be16(bytes, value);
  return sink_write(sink, bytes, 2);
}

bool sgi_put_long(OUT_SINK* sink, uint32_t value) {
  uint8_t bytes[4];
  put_be32(bytes, value);
  return sink_write(sink, bytes, 4);
}

void sgi_write(const RASTER* raster, const char* name, OUT_SINK* sink) {
  const bool indexed = raster->color_type == COLOR_INDIRECT;
  const bool grey =
      raster->color_type == COLOR_GREY || (indexed && palette_is_grey(raster->palette));

  sgi_header header{};
  header.magic = 474;
  header.storage = 0;
  header.bytes_per_channel = 1;
  header.dimension = grey ? 2 : 3;
  // These casts truncate: a size of 65536 would become 0, which is why raster_to_sgi checks
  // sgi_holds before calling.
  header.xsize = static_cast<uint16_t>(raster->cols);
  header.ysize = static_cast<uint16_t>(raster->rows);
  header.zsize = grey ? 1 : 3;
  header.pixmin = 0;
  header.pixmax = 255;
  // The zero-initialised header leaves shorter names NUL-padded; longer ones are cut to 79
  // characters, with byte 79 forced to NUL.
  std::strncpy(header.image_name, name, 79);
  header.image_name[79] = '\0';

  sgi_put_short(sink, static_cast<uint16_t>(header.magic));
  // Storage goes in the high byte and bytes per channel in the low one: 0 << 8 | 1 gives 0x0001,
  // written as bytes 0 and 1.
  sgi_put_short(sink, static_cast<uint16_t>(header.storage << 8 | header.bytes_per_channel));
  sgi_put_short(sink, static_cast<uint16_t>(header.dimension));
  sgi_put_short(sink, header.xsize);
  sgi_put_short(sink, header.ysize);
  sgi_put_short(sink, header.zsize);
  sgi_put_long(sink, static_cast<uint32_t>(header.pixmin));
  sgi_put_long(sink, static_cast<uint32_t>(header.pixmax));
  sgi_put_long(sink, static_cast<uint32_t>(header.dummy));
  sink_write(sink, header.image_name, sizeof header.image_name);
  sgi_put_long(sink, static_cast<uint32_t>(header.colormap));
  // 101 zero longs give the 404 bytes that bring the header to 512; dummy2 and dummy3 are never
  // written.
  for (int i = 0; i < 101; ++i) sgi_put_long(sink, 0);

  const size_t cols = static_cast<size_t>(raster->cols);
  const uint8_t* data = raster_bytes(raster);
  std::vector<uint8_t> row(cols);
  // Planes follow one another. For RGB, plane c takes byte 3 x (pixel index) + c: with cols 4, row
  // 1, column 2, green gives 3 x 6 + 1 = 19.
  for (int channel = 0; channel < header.zsize; ++channel) {
    // Rows go out in stored order with no flip: the RASTER keeps its southern row first, which is
    // the format's bottom-first order.
    for (int32_t j = 0; j < raster->rows && !sink->failed; ++j) {
      const size_t first = static_cast<size_t>(j) * cols;
      for (size_t k = 0; k < cols; ++k) {
        if (raster->color_type == COLOR_RGB) {
          row[k] = data[3 * (first + k) + channel];
        } else if (raster->color_type == COLOR_GREY) {
          row[k] = data[first + k];
        } else {
          const auto& entry = raster->palette->entries[data[first + k]];
          row[k] = palette_byte(channel == 0 ? entry.r : channel == 1 ? entry.g : entry.b);
        }
      }
      sink_write(sink, row.data(), cols);
    }
  }
}

bool sgi_holds(int64_t cols, int64_t rows) { return cols <= SGI_MAX_SIZE && rows <= SGI_MAX_SIZE; }

int32_t raster_to_sgi(RASTER* raster, FILE_SPEC spec) {
  // Both checks come before the open, so a refused raster leaves no file.
  if (!writer_raster_ok(raster, ACCEPT_IMAGES) || !sgi_holds(raster->cols, raster->rows)) {
    iError("SGI RGB output not valid for this type of data");
    return ST_NOT_VALID;
  }
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("Can not open the SGI RGB output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  sgi_write(raster, spec.name, &sink);
  return sink_finish_file(&sink, &file, "Can not write the SGI RGB output file.");
}
