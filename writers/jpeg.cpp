// JPEG writer on libjpeg, with the rendering of elevation data.
//
// The library reports errors through its error manager's error_exit; ours
// shows the library's text through iError and longjmps back to the setjmp
// point in jpeg_write_stream, which then destroys the compression object and
// answers a status: the process is never ended. jpeg_write_stream holds only
// trivially destructible locals whose values are fixed before setjmp (or are
// volatile), so the jump skips nothing.
#include "writers/jpeg.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

#include "core/iface.h"
#include "core/outfile.h"
#include "writers/writers.h"

namespace {

struct JpegError {
  jpeg_error_mgr mgr;  // first member: the library hands back its address
  jmp_buf jump;
};

// Shows the library's error text and abandons the write (never returns).
void jpeg_error_exit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  iError("%s", text);
  JpegError* error = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(error->jump, 1);
}

// Library warnings and trace messages go to the user as notes.
void jpeg_output_message(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  iNote("%s", text);
}

// A palette counts as grey when its entries 0..9 have equal components.
bool palette_is_grey(const PALETTE* palette) {
  for (int i = 0; i < 10; ++i) {
    const PAL_COLOR& c = palette->entries[i];
    if (c.r != c.g || c.g != c.b) return false;
  }
  return true;
}

// The raster that is compressed: the caller's, or the rendering of its
// elevation data, with what the rows need.
struct JpegSource {
  const RASTER* raster;
  bool grey;               // one component
  int bytes_per_pixel;     // in the source rows: 1 or 3
  const PALETTE* palette;  // indexed sources: colours of the indices
};

// Fills one scanline from RASTER row `row` (south-first numbering).
void jpeg_fill_row(const JpegSource& src, int32_t row, JSAMPLE* line) {
  const size_t cols = static_cast<size_t>(src.raster->cols);
  const uint8_t* in =
      src.raster->data_matrix + cols * static_cast<size_t>(src.bytes_per_pixel) * row;
  if (src.palette == nullptr) {
    std::memcpy(line, in, cols * static_cast<size_t>(src.bytes_per_pixel));
    return;
  }
  for (size_t x = 0; x < cols; ++x) {
    const PAL_COLOR& c = src.palette->entries[in[x]];
    if (src.grey) {
      line[x] = static_cast<JSAMPLE>(c.r / 257);
    } else {
      line[3 * x] = static_cast<JSAMPLE>(c.r / 257);
      line[3 * x + 1] = static_cast<JSAMPLE>(c.g / 257);
      line[3 * x + 2] = static_cast<JSAMPLE>(c.b / 257);
    }
  }
}

// The library's destination: compressed bytes into an OUT_SINK through a
// buffer of 4096 bytes, as its own stream destination does; a sink that
// refuses bytes, or a stream whose flush fails, is the library's "Output
// file write error".
constexpr size_t kJpegBuffer = 4096;

struct JpegSinkDestination {
  jpeg_destination_mgr mgr;  // first member: the library hands back its address
  OUT_SINK* sink;
  JOCTET buffer[kJpegBuffer];
};

void jpeg_sink_init(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegSinkDestination*>(cinfo->dest);
  dest->mgr.next_output_byte = dest->buffer;
  dest->mgr.free_in_buffer = kJpegBuffer;
}

boolean jpeg_sink_empty(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegSinkDestination*>(cinfo->dest);
  if (!sink_write(dest->sink, dest->buffer, kJpegBuffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->mgr.next_output_byte = dest->buffer;
  dest->mgr.free_in_buffer = kJpegBuffer;
  return TRUE;
}

void jpeg_sink_term(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegSinkDestination*>(cinfo->dest);
  const size_t count = kJpegBuffer - dest->mgr.free_in_buffer;
  if (count > 0 && !sink_write(dest->sink, dest->buffer, count)) ERREXIT(cinfo, JERR_FILE_WRITE);
  FILE* stream = dest->sink->stream;
  if (stream != nullptr && (std::fflush(stream) != 0 || std::ferror(stream)))
    ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Compresses the source into the sink. `line` holds one scanline.
// Answers 0, or ST_WRITE_FAILED after a library error (already shown).
int32_t jpeg_write_stream(OUT_SINK* sink, const JpegSource& src, JSAMPLE* line, int quality) {
  JpegSinkDestination dest;
  dest.mgr.init_destination = jpeg_sink_init;
  dest.mgr.empty_output_buffer = jpeg_sink_empty;
  dest.mgr.term_destination = jpeg_sink_term;
  dest.sink = sink;
  jpeg_compress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_error_exit;
  error.mgr.output_message = jpeg_output_message;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    return ST_WRITE_FAILED;
  }
  jpeg_create_compress(&cinfo);
  cinfo.dest = &dest.mgr;
  cinfo.image_width = static_cast<JDIMENSION>(src.raster->cols);
  cinfo.image_height = static_cast<JDIMENSION>(src.raster->rows);
  cinfo.input_components = src.grey ? 1 : 3;
  cinfo.in_color_space = src.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // RASTER rows are stored south first; the JPEG starts with the north row.
  for (int32_t i = 0; i < src.raster->rows; ++i) {
    jpeg_fill_row(src, src.raster->rows - 1 - i, line);
    JSAMPROW rows[1] = {line};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Flushes the destination and reports a failed write as an error.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 0;
}

// What the rendering of elevation data makes; released by jpeg_render_free.
struct JpegRender {
  RASTER* raster = nullptr;
  render_info* info = nullptr;
  LUT* lut = nullptr;
  PALETTE* palette = nullptr;
};

void jpeg_render_free(JpegRender* r) {
  if (r->raster != nullptr) raster_destruct(nullptr, 1, 1, &r->raster);
  if (r->info != nullptr) render_info_destruct(nullptr, 1, &r->info);
  if (r->lut != nullptr) lut_destruct(nullptr, 1, 1, &r->lut);
  if (r->palette != nullptr) palette_destruct(nullptr, 1, 1, &r->palette);
}

// Renders an elevation raster into r->raster (8-bit indexed, with a copy of
// the default palette). Answers 0, ST_NO_MEMORY or the rendering's failure
// (ST_CANCELLED when stopped), each shown. The source keeps the LUT it had:
// a copy that the rendering attaches to a source without one is released.
int32_t jpeg_render(RASTER* source, const char* product_ext, JpegRender* r) {
  if (raster_construct(nullptr, &r->raster) != 0 || r->raster == nullptr) {
    iError("Can't allocate space for JPEG raster_xform data");
    return ST_NO_MEMORY;
  }
  r->raster->cols = source->cols;
  r->raster->rows = source->rows;
  r->raster->data_matrix = static_cast<uint8_t*>(
      iAllocArray(static_cast<size_t>(source->cols), static_cast<size_t>(source->rows)));
  if (r->raster->data_matrix == nullptr) {
    iError("Can't allocate space for JPEG raster_xform data");
    return ST_NO_MEMORY;
  }
  if (render_info_construct(nullptr, &r->info) != 0 || lut_construct(nullptr, &r->lut) != 0 ||
      palette_construct(nullptr, &r->palette) != 0) {
    iError("Can't allocate space for JPEG raster_xform data");
    return ST_NO_MEMORY;
  }
  const bool dted = std::strcmp(product_ext, "dte") == 0;
  r->info->scale = dted ? 5.0 : 25.0;
  r->info->factor = 10.0;
  r->info->shade_dx = -1;
  r->info->shade_dy = 1;
  r->info->palette_usage = iGetPaletteUsage();
  if (dted) {
    r->lut->fit_range = 1;
    // The table has no scale of its own: the shading scale above is the
    // one the lookup reads.
  } else if (std::strcmp(product_ext, "dbd") == 0 || std::strcmp(product_ext, "dbv") == 0) {
    r->lut->fit_range = 0;
  }

  const bool had_lut = source->lut != nullptr;
  const int32_t status = raster_data_to_indirect(source, r->raster, r->info, r->lut, r->palette);
  if (!had_lut && source->lut != nullptr) lut_destruct(nullptr, 1, 1, &source->lut);
  if (status == ST_CANCELLED) {
    iError("Process Canceled");
    return status;
  }
  if (status != 0) {
    iError("Unable to render the elevation data for the JPEG output.");
    return status;
  }
  return 0;
}

// The rasters the writer takes: 24-bit RGB, 8-bit grey, 8-bit indexed with
// a palette, 16-bit elevation data.
bool jpeg_raster_ok(const RASTER* raster) {
  return raster != nullptr && raster->data_matrix != nullptr && raster->cols > 0 &&
         raster->rows > 0 &&
         ((raster->color_type == COLOR_RGB && raster->bits == 24) ||
          (raster->color_type == COLOR_GREY && raster->bits == 8) ||
          (raster->color_type == COLOR_INDIRECT && raster->bits == 8 &&
           raster->palette != nullptr) ||
          (raster->color_type == COLOR_DATA && raster->bits == 16));
}

}  // namespace

// The library's largest image; it refuses a larger one when the write starts.
bool jpeg_holds(int64_t cols, int64_t rows) {
  return cols <= JPEG_MAX_DIMENSION && rows <= JPEG_MAX_DIMENSION;
}

int32_t jpeg_write_sink(RASTER* raster, const char* product_ext, OUT_SINK* sink) {
  if (!jpeg_raster_ok(raster)) {
    iError("JPEG output not valid for this type of data");
    return ST_NOT_VALID;
  }

  JpegRender render;
  JpegSource src{raster, false, 1, nullptr};
  if (raster->color_type == COLOR_DATA) {
    const int32_t status = jpeg_render(raster, product_ext != nullptr ? product_ext : "", &render);
    if (status != 0) {
      jpeg_render_free(&render);
      return status;
    }
    src.raster = render.raster;
    src.palette = render.raster->palette;
    src.grey = iGetPaletteUsage() == 2 || palette_is_grey(src.palette);
  } else if (raster->color_type == COLOR_INDIRECT) {
    src.palette = raster->palette;
    src.grey = palette_is_grey(src.palette);
  } else if (raster->color_type == COLOR_RGB) {
    src.bytes_per_pixel = 3;
  } else {
    src.grey = true;
  }

  JSAMPLE* line =
      static_cast<JSAMPLE*>(iAllocArray(static_cast<size_t>(raster->cols), src.grey ? 1 : 3));
  if (line == nullptr) {
    iError("Can't allocate space for JPEG raster_xform data");
    jpeg_render_free(&render);
    return ST_NO_MEMORY;
  }
  const int32_t status = jpeg_write_stream(sink, src, line, iGetJpegQuality());
  iFree(line);
  jpeg_render_free(&render);
  return status;
}

int32_t raster_to_jpeg(RASTER* raster, FILE_SPEC spec, const char* product_ext) {
  if (!jpeg_raster_ok(raster)) {
    iError("JPEG output not valid for this type of data");
    return ST_NOT_VALID;
  }
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "wb")) {
    iError("Can not open the JPEG output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  int32_t status = jpeg_write_sink(raster, product_ext, &sink);
  if (status == 0 && !out_file_finish(&file)) {
    iError("Error writing the JPEG output file \"%s\"", spec.name);
    status = ST_WRITE_FAILED;
  }
  if (status != 0) out_file_discard(&file);
  return status;
}
