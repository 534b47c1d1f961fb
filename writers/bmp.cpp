// Windows bitmap writer.
//
// File header (14 bytes, little-endian):
//    0 2 "BM"   2 4 file size   6 2 0   8 2 0   10 4 offset of the pixels
// Information header (40 bytes, little-endian):
//   14 4 40   18 4 width W   22 4 height (rows, bottom row first)
//   26 2 planes 1   28 2 bits per pixel 8 or 24   30 4 compression 0
//   34 4 image size rows x W x bytes per pixel   38 4, 42 4 resolutions 0
//   46 4 colours used 0   50 4 colours important 0
// Palette (8-bit files): 256 entries of blue, green, red, 0.
// Rows: bottom (the raster's first, southern) row first, W pixels each,
// where W is cols rounded up to a multiple of 4; the padding pixels are 0.
#include "writers/bmp.h"

#include <vector>

#include "core/iface.h"
#include "writers/writers.h"

static_assert(2 + 4 + 2 + 2 + 4 == SZ_BMP_FILE_HEADER, "BMP file header fields add up to 14");
static_assert(3 * 4 + 2 + 2 + 6 * 4 == SZ_BMP_INFO_HEADER,
              "BMP information header fields add up to 40");

namespace {

// Computed in 64 bits: the caller checks that the result fits the header.
int64_t bmp_width(int64_t cols) { return cols % 4 == 0 ? cols : cols + 4 - cols % 4; }

}  // namespace

void bmp_header_write(const bmp_file_header* file_header, const bmp_info_header* info_header,
                      OUT_SINK* sink) {
  uint8_t bytes[SZ_BMP_FILE_HEADER + SZ_BMP_INFO_HEADER];
  put_le16(bytes + 0, file_header->type);
  put_le32(bytes + 2, file_header->size);
  put_le16(bytes + 6, file_header->reserved1);
  put_le16(bytes + 8, file_header->reserved2);
  put_le32(bytes + 10, file_header->offset);
  uint8_t* info = bytes + SZ_BMP_FILE_HEADER;
  put_le32(info + 0, info_header->size);
  put_le32(info + 4, static_cast<uint32_t>(info_header->width));
  put_le32(info + 8, static_cast<uint32_t>(info_header->height));
  put_le16(info + 12, info_header->planes);
  put_le16(info + 14, info_header->bit_count);
  put_le32(info + 16, info_header->compression);
  put_le32(info + 20, info_header->image_size);
  put_le32(info + 24, static_cast<uint32_t>(info_header->x_resolution));
  put_le32(info + 28, static_cast<uint32_t>(info_header->y_resolution));
  put_le32(info + 32, info_header->colors_used);
  put_le32(info + 36, info_header->colors_important);
  sink_write(sink, bytes, sizeof bytes);

  uint64_t colours = info_header->colors_used;
  if (colours == 0 && info_header->bit_count < 24) colours = uint64_t(1) << info_header->bit_count;
  if (colours > 0 && info_header->palette != nullptr)
    sink_write(sink, info_header->palette, static_cast<size_t>(4 * colours));
}

void bmp_write(const RASTER* raster, OUT_SINK* sink) {
  const bool rgb = raster->color_type == COLOR_RGB;
  const uint32_t pixel_bytes = rgb ? 3 : 1;
  const uint32_t colours = rgb ? 0 : 256;
  const int32_t width = static_cast<int32_t>(bmp_width(raster->cols));
  if (width != raster->cols) iNote("Output width padded to %ld", static_cast<long>(width));

  // Grey ramp, with the palette's colours over its first ncolors entries.
  uint8_t palette[4 * 256];
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    palette[4 * i + 3] = 0;
  }
  if (raster->color_type == COLOR_INDIRECT) {
    int ncolors = raster->palette->ncolors < 256 ? raster->palette->ncolors : 256;
    for (int i = 0; i < ncolors; ++i) {
      palette[4 * i] = palette_byte(raster->palette->entries[i].b);
      palette[4 * i + 1] = palette_byte(raster->palette->entries[i].g);
      palette[4 * i + 2] = palette_byte(raster->palette->entries[i].r);
    }
  }

  const uint32_t image_size = static_cast<uint32_t>(raster->rows) * width * pixel_bytes;
  bmp_file_header file_header{};
  file_header.type = 19778;
  file_header.offset = SZ_BMP_FILE_HEADER + SZ_BMP_INFO_HEADER + 4 * colours;
  file_header.size = file_header.offset + image_size;
  bmp_info_header info_header{};
  info_header.size = SZ_BMP_INFO_HEADER;
  info_header.width = width;
  info_header.height = raster->rows;
  info_header.planes = 1;
  info_header.bit_count = static_cast<uint16_t>(8 * pixel_bytes);
  info_header.image_size = image_size;
  info_header.palette = rgb ? nullptr : palette;
  bmp_header_write(&file_header, &info_header, sink);

  const size_t cols = static_cast<size_t>(raster->cols);
  const uint8_t* data = raster_bytes(raster);
  std::vector<uint8_t> row(static_cast<size_t>(width) * pixel_bytes, 0);
  for (int32_t j = 0; j < raster->rows && !sink->failed; ++j) {
    const uint8_t* source = data + static_cast<size_t>(j) * cols * pixel_bytes;
    if (rgb) {
      for (size_t k = 0; k < cols; ++k) {
        row[3 * k] = source[3 * k + 2];
        row[3 * k + 1] = source[3 * k + 1];
        row[3 * k + 2] = source[3 * k];
      }
    } else {
      std::memcpy(row.data(), source, cols);
    }
    sink_write(sink, row.data(), row.size());
  }
}

// The file size must fit the header's 32-bit field: rows padded to 4
// pixels of 3 bytes, the headers and a 256-colour palette.
bool bmp_holds(int64_t cols, int64_t rows) {
  return static_cast<double>(rows) * static_cast<double>(bmp_width(cols)) * 3 + 1078 <= 0xffffffffu;
}

int32_t raster_to_bmp(RASTER* raster, FILE_SPEC spec) {
  if (!writer_raster_ok(raster, ACCEPT_IMAGES) || !bmp_holds(raster->cols, raster->rows)) {
    iError("BMP output not valid for this type of data");
    return ST_NOT_VALID;
  }
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("Can not open the BMP output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  bmp_write(raster, &sink);
  return sink_finish_file(&sink, &file, "Can not write the BMP output file.");
}
