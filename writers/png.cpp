// PNG writer on libpng.
//
// File written (libpng lays out the chunks):
//   signature, IHDR (width cols, height rows, bit depth 8, colour type 3/2/0,
//   no interlace, default compression and filter), PLTE (indexed only:
//   ncolors entries, each component = 16-bit palette component / 257),
//   IDAT (rows north first), IEND.
//
// libpng writes through png_sink_data into an OUT_SINK and reports errors by
// calling png_error_handler, which shows the text and leaves through the
// library's longjmp back to the setjmp point in png_write_layout. That
// function therefore holds only trivially destructible locals whose values
// are fixed before setjmp, so nothing is skipped or lost by the jump; the
// caller releases everything it made.
#include "writers/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "core/outfile.h"
#include "writers/writers.h"

namespace {

// Shows a library error and abandons the write (never returns).
void png_error_handler(png_structp png, png_const_charp message) {
  iError("%s", message);
  png_longjmp(png, 1);
}

// libpng's output: bytes into the sink ("Write Error", as libpng's own
// stream output says, when they cannot all be written); a flush empties a
// stream's buffer.
void png_sink_data(png_structp png, png_bytep data, size_t length) {
  if (!sink_write(static_cast<OUT_SINK*>(png_get_io_ptr(png)), data, length))
    png_error(png, "Write Error");
}

void png_sink_flush(png_structp png) {
  OUT_SINK* sink = static_cast<OUT_SINK*>(png_get_io_ptr(png));
  if (sink->stream != nullptr) std::fflush(sink->stream);
}

// Shows a library warning; the write goes on.
void png_warning_handler(png_structp, png_const_charp message) { iNote("%s", message); }

// PNG colour type and bytes per pixel for a raster the format can hold;
// false for any other raster (elevation data, 4-bit or 16-bit samples, an
// indexed raster without a usable palette, no data).
bool png_layout(const RASTER* raster, int* color_type, int* bytes_per_pixel) {
  if (raster == nullptr || raster->data_matrix == nullptr || raster->cols <= 0 || raster->rows <= 0)
    return false;
  switch (raster->color_type) {
    case COLOR_INDIRECT:
      if (raster->bits != 8 || raster->palette == nullptr || raster->palette->ncolors < 1 ||
          raster->palette->ncolors > MAX_COLOR)
        return false;
      *color_type = PNG_COLOR_TYPE_PALETTE;
      *bytes_per_pixel = 1;
      return true;
    case COLOR_RGB:
      if (raster->bits != 24) return false;
      *color_type = PNG_COLOR_TYPE_RGB;
      *bytes_per_pixel = 3;
      return true;
    case COLOR_GREY:
      if (raster->bits != 8) return false;
      *color_type = PNG_COLOR_TYPE_GRAY;
      *bytes_per_pixel = 1;
      return true;
    default:
      return false;
  }
}

// Writes the whole PNG into the sink. Answers 0, ST_NO_MEMORY when a
// library structure cannot be made, or ST_WRITE_FAILED after a library error
// (its text already shown). The structures are destroyed on every path.
int32_t png_write_layout(OUT_SINK* sink, const RASTER* raster, int color_type,
                         int bytes_per_pixel) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_handler,
                                            png_warning_handler);
  if (png == nullptr) {
    iError("Can not create the PNG output structure.");
    return ST_NO_MEMORY;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    iError("Can not create the PNG info structure.");
    png_destroy_write_struct(&png, nullptr);
    return ST_NO_MEMORY;
  }
  // Everything below may leave through png_error_handler and land here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return ST_WRITE_FAILED;
  }

  png_set_write_fn(png, sink, png_sink_data, png_sink_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster->cols),
               static_cast<png_uint_32>(raster->rows), 8, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    // png_set_PLTE copies the entries into the info structure.
    png_color plte[MAX_COLOR];
    const PALETTE* palette = raster->palette;
    for (int i = 0; i < palette->ncolors; ++i) {
      plte[i].red = static_cast<png_byte>(palette->entries[i].r / 257);
      plte[i].green = static_cast<png_byte>(palette->entries[i].g / 257);
      plte[i].blue = static_cast<png_byte>(palette->entries[i].b / 257);
    }
    png_set_PLTE(png, info, plte, palette->ncolors);
  }
  png_write_info(png, info);

  // RASTER rows are stored south first; PNG rows run north first.
  const size_t row_bytes = static_cast<size_t>(raster->cols) * bytes_per_pixel;
  for (int32_t j = 0; j < raster->rows; ++j) {
    png_bytep row = raster->data_matrix + row_bytes * static_cast<size_t>(raster->rows - 1 - j);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

// The library's default limits on the header's width and height; it refuses
// a larger image when it writes the header.
bool png_holds(int64_t cols, int64_t rows) {
  return cols <= PNG_USER_WIDTH_MAX && rows <= PNG_USER_HEIGHT_MAX;
}

int32_t png_write_sink(const RASTER* raster, OUT_SINK* sink) {
  int color_type = 0;
  int bytes_per_pixel = 0;
  if (!png_layout(raster, &color_type, &bytes_per_pixel)) {
    iError("PNG output not valid for this type of data");
    return ST_NOT_VALID;
  }
  return png_write_layout(sink, raster, color_type, bytes_per_pixel);
}

int32_t raster_to_png(RASTER* raster, FILE_SPEC spec) {
  int color_type = 0;
  int bytes_per_pixel = 0;
  if (!png_layout(raster, &color_type, &bytes_per_pixel)) {
    iError("PNG output not valid for this type of data");
    return ST_NOT_VALID;
  }
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("Can not open the PNG output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  int32_t status = png_write_sink(raster, &sink);
  if (status == 0 && !out_file_finish(&file)) {
    iError("Error writing the PNG output file \"%s\": %s", spec.name, std::strerror(errno));
    status = ST_WRITE_FAILED;
  }
  if (status != 0) out_file_discard(&file);
  return status;
}
