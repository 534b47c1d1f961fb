// Colour-model conversions between RASTER records: elevation data to palette
// indices with hill shading, RGB to indices, indices to RGB or to another
// palette, and plain copies.
//
// Indexed outputs of 4 and 1 bits hold 2 and 8 pixels per byte, packed in
// pixel order (p = row x cols + column) as the data size cols x rows x bits / 8
// counts them: 2 per byte with the first index in the high nibble, 8 per byte
// with the first index in bit 7.  Pixels beyond the last whole byte have no
// place and are not written.
#include <cmath>
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"

namespace {

// Only these three packings are read and written; the converters refuse any other depth as an
// unsupported case.
bool indexed_bits(int32_t bits) { return bits == 1 || bits == 4 || bits == 8; }

int64_t pixel_count(const RASTER* r) {
  return r->cols > 0 && r->rows > 0 ? static_cast<int64_t>(r->cols) * r->rows : 0;
}

// Index of pixel p of an indexed raster of 1, 4 or 8 bits; 0 beyond the data.
uint8_t index_at(const RASTER* r, int64_t p) {
  const int64_t bytes = raster_data_bytes(r);
  if (r->bits == 8) return p < bytes ? r->data_matrix[p] : 0;
  // With 4 bits, pixel 5 is in byte 2, slot 1, shift 0, which is the low nibble. With 1 bit, pixel
  // 3 is bit 4 of byte 0.
  const int32_t per_byte = 8 / r->bits;
  const int64_t at = p / per_byte;
  if (at >= bytes) return 0;
  const int32_t slot = static_cast<int32_t>(p % per_byte);
  const int32_t shift = 8 - r->bits * (slot + 1);
  return static_cast<uint8_t>((r->data_matrix[at] >> shift) & ((1 << r->bits) - 1));
}

// Stores the index of pixel p into an indexed raster of 1, 4 or 8 bits.
void put_index(RASTER* r, int64_t bytes, int64_t p, int32_t index) {
  // bytes is the output's data size, given by the caller; places beyond it are skipped without a
  // message.
  if (r->bits == 8) {
    if (p < bytes) r->data_matrix[p] = static_cast<uint8_t>(index);
    return;
  }
  const int32_t per_byte = 8 / r->bits;
  const int64_t at = p / per_byte;
  if (at >= bytes) return;
  const int32_t slot = static_cast<int32_t>(p % per_byte);
  const int32_t shift = 8 - r->bits * (slot + 1);
  // The mask covers only this pixel's bits, so the other pixels in the byte are kept. An index
  // wider than the depth loses its high bits: 0x1A at 4 bits in slot 0 stores 0xA.
  const int32_t mask = ((1 << r->bits) - 1) << shift;
  const int32_t value = (index << shift) & mask;
  r->data_matrix[at] = static_cast<uint8_t>((r->data_matrix[at] & ~mask) | value);
}

void check_data(const RASTER* in, const RASTER* out) {
  // Missing data is handed to rlib_fatal rather than answered with an error code.
  if (in->data_matrix == nullptr) rlib_fatal("in_data data is null");
  if (out->data_matrix == nullptr) rlib_fatal("out_data data is null");
}

// The output must hold a place for every input pixel.
bool output_fits(const RASTER* in, const RASTER* out) {
  // Pixel counts are compared, not bytes, so a 1-bit output with as many pixels as an 8-bit input
  // passes.
  if (pixel_count(out) >= pixel_count(in)) return true;
  rlib_error("in_data > out_data");
  return false;
}

int32_t usage_of(const render_info* info) { return info != nullptr ? info->palette_usage : 0; }

// Gives the output a palette when it has none.
int32_t ensure_palette(RASTER* out) {
  if (out->palette != nullptr) return 0;
  return palette_construct(nullptr, &out->palette);
}

// Progress between rows: ST_CANCELLED when the hook asks to stop.
int32_t row_progress(const char* text, int32_t row, int32_t rows) {
  // Reports on every tenth row only, so row 50 of 200 gives 25 percent. On cancel it resets the
  // display to "Ready", and the conversion returns ST_CANCELLED with the output only partly
  // written.
  if (row % 10 != 0) return 0;
  const int32_t percent = static_cast<int32_t>(static_cast<double>(row) / rows * 100.0);
  if (xform_progress(text, percent) != 0) {
    xform_progress("Ready", 0);
    return ST_CANCELLED;
  }
  return 0;
}

// Arithmetic shift right of a signed value (floor division by 2^n).
int32_t asr(int64_t value, int n) {
  // A negative value is handled by shifting its magnitude, so the result is the floor: -3 shifted
  // by 1 gives -((3 - 1) >> 1) - 1 = -2, the floor of -1.5.
  return static_cast<int32_t>(value >= 0 ? value >> n : -((-value - 1) >> n) - 1);
}

int32_t clamp255(int32_t v) { return v < 0 ? 0 : (v >= 255 ? 255 : v); }

// memcpy reads a 16-bit sample in host byte order at any alignment of the data buffer.
int16_t sample_at(const uint8_t* data, int64_t p) {
  int16_t v;
  std::memcpy(&v, data + 2 * p, sizeof v);
  return v;
}

}  // namespace

// Both rasters must share colour and number type. An output that is too small is fatal here,
// whereas the converters answer -1. The number of bytes copied is the input's raster_data_bytes.
int32_t raster_copy(const RASTER* in, RASTER* out) {
  if (in->color_type != out->color_type) {
    rlib_error("Data types vanu match for raster_copy.");
    return -1;
  }
  if (in->num_type != out->num_type) {
    rlib_error("Number types vanu match for raster_copy.");
    return -1;
  }
  check_data(in, out);
  const int64_t bytes = raster_data_bytes(in);
  if (pixel_count(out) < pixel_count(in) || raster_data_bytes(out) < bytes)
    rlib_fatal("in_data > out_data");
  if (bytes > 0) std::memcpy(out->data_matrix, in->data_matrix, static_cast<size_t>(bytes));
  return 0;
}

// Builds a table from input index to target index, installs the target palette as the output's and
// rewrites every pixel through the table.
int32_t indirect_to_indirect(const RASTER* in, RASTER* out, PALETTE* target,
                             const render_info* info) {
  if (in->color_type != out->color_type) {
    rlib_error("Data types vanu match for indirect_to_indirect.");
    return -1;
  }
  if (in->num_type != out->num_type) {
    rlib_error("Number types vanu match for indirect_to_indirect.");
    return -1;
  }
  if (in->palette == nullptr) {
    rlib_error("The input raster should have had a palette.");
    return -1;
  }
  if (target == nullptr || !indexed_bits(in->bits) || !indexed_bits(out->bits)) {
    rlib_error("Unsupported case in raster_xform.");
    return -1;
  }
  check_data(in, out);
  if (!output_fits(in, out)) return -1;

  const int32_t usage = usage_of(info);
  // n is capped so that the map and the palette loops stay within MAX_COLOR entries.
  const int32_t n = in->palette->ncolors < MAX_COLOR ? in->palette->ncolors : MAX_COLOR;
  uint8_t map[MAX_COLOR] = {};

  // Native usage keeps the input's own colours. With n at most 32, pal_gen fills a target of 216 -
  // n colours, the count then becomes 216 and the input's colours start at 215 - n, so with n = 16
  // index i becomes i + 199. With more than 32 colours they replace the target's first n entries
  // and the indices are kept.
  if (usage == PAL_USE_NATIVE) {
    int32_t offset = 0;
    if (n <= 32) {
      target->levels_r = target->levels_g = target->levels_b = 5;
      target->ncolors = static_cast<uint16_t>(216 - n);
      pal_gen(target);
      target->ncolors = 216;
      offset = 215 - n;
    }
    for (int32_t i = 0; i < n; ++i) target->entries[offset + i] = in->palette->entries[i];
    for (int32_t i = 0; i < MAX_COLOR; ++i) map[i] = static_cast<uint8_t>(i + offset);
    if (out->palette == nullptr) {
      int32_t status = palette_construct(nullptr, &out->palette);
      if (status != 0) {
        rlib_error("Pallette_construct failed");
        return status;
      }
    }
  } else {
    // Other usages map each input colour to the nearest target entry. Map slots past n stay 0, so
    // indices beyond the input palette become 0.
    for (int32_t i = 0; i < n; ++i) {
      uint16_t found = 0;
      if (pal_nearest_color(target, usage, in->palette->entries[i], &found) != 0)
        rlib_fatal("Pal_nearest_color failed");
      map[i] = static_cast<uint8_t>(found);
    }
    // Any existing output palette is destroyed and a fresh one made before the target is copied
    // into it.
    if (out->palette != nullptr) palette_destruct(nullptr, 1, 1, &out->palette);
    int32_t status = palette_construct(nullptr, &out->palette);
    if (status != 0) {
      rlib_error("palette_construct failed");
      return status;
    }
  }
  *out->palette = *target;

  const int64_t pixels = pixel_count(in);
  const int64_t out_bytes = raster_data_bytes(out);
  for (int64_t p = 0; p < pixels; ++p) put_index(out, out_bytes, p, map[index_at(in, p)]);
  return 0;
}

int32_t rgb_to_indirect(const RASTER* in, RASTER* out, const PALETTE* palette,
                        const render_info* info) {
  if (in->color_type != COLOR_RGB) {
    rlib_error("The input raster should have contained COLOR_RGB.");
    return -1;
  }
  if (out->color_type != COLOR_INDIRECT) {
    rlib_error("The output raster should have been set to receive COLOR_INDIRECT.");
    return -1;
  }
  if (palette == nullptr || in->bits != 24 || !indexed_bits(out->bits)) {
    rlib_error("Unsupported case in raster_xform.");
    return -1;
  }
  check_data(in, out);
  if (!output_fits(in, out)) return -1;
  // The given palette is copied into the output's palette, and the nearest-colour lookups go
  // against that copy.
  if (ensure_palette(out) != 0) rlib_fatal("Out of memory");
  *out->palette = *palette;

  const int32_t usage = usage_of(info);
  const int64_t out_bytes = raster_data_bytes(out);
  for (int32_t row = 0; row < in->rows; ++row) {
    for (int32_t col = 0; col < in->cols; ++col) {
      const int64_t p = static_cast<int64_t>(row) * in->cols + col;
      const uint8_t* px = in->data_matrix + 3 * p;
      // Each 8-bit channel is widened by a shift, so 255 becomes 0xFF00, not 0xFFFF.
      const PAL_COLOR color{static_cast<uint16_t>(px[0] << 8), static_cast<uint16_t>(px[1] << 8),
                            static_cast<uint16_t>(px[2] << 8)};
      uint16_t found = 0;
      if (pal_nearest_color(out->palette, usage, color, &found) != 0) {
        rlib_error("Error getting nearest palette color");
        return -1;
      }
      put_index(out, out_bytes, p, found);
    }
    int32_t status = row_progress("Computing the image.", row, in->rows);
    if (status != 0) return status;
  }
  xform_progress("Ready", 0);
  return 0;
}

int32_t raster_data_to_indirect(RASTER* in, RASTER* out, const render_info* info, const LUT* lut,
                                const PALETTE* palette) {
  if (palette == nullptr) rlib_fatal("raster_data_to_indirect called with a null default palette");
  if (in->color_type != COLOR_DATA || in->bits != 16 || !indexed_bits(out->bits) ||
      info == nullptr || (in->lut == nullptr && lut == nullptr)) {
    rlib_error("Unsupported case in raster_xform.");
    return -1;
  }
  check_data(in, out);
  if (!output_fits(in, out)) return -1;

  // The palette's colour cube is followed by its greys: levels 6, 6, 6 with first_gray 0 put the
  // first grey at index 216.
  const int32_t cube =
      static_cast<int32_t>(palette->levels_r) * palette->levels_g * palette->levels_b;
  const int32_t grey0 = cube + palette->first_gray;
  // A grey ramp without hill shading needs no look-up table, so the table check below is skipped
  // in that mode.
  const bool grey_mode =
      info->palette_usage == PAL_USE_GREYS && info->shade_dx == 0 && info->shade_dy == 0;

  // When the input raster has no table of its own, it gets an rlib_alloc copy of the given one,
  // which stays on the raster after this call. With fit_range, the first segment reaches down to a
  // negative minimum and the second up to a positive maximum.
  if (in->lut == nullptr) {
    in->lut = static_cast<LUT*>(rlib_alloc(sizeof(LUT)));
    if (in->lut == nullptr) return ST_NO_MEMORY;
    *in->lut = *lut;
    if (in->lut->fit_range) {
      if (in->min_value < 0) in->lut->segments[0].lo = in->min_value;
      if (in->max_value > 0) in->lut->segments[1].hi = in->max_value;
    }
  }
  // A table that cannot be looked up would fail at every pixel: refuse it once.
  if (!grey_mode && lut_check(in->lut) != 0) {
    rlib_error("The lut data read in is incorrect.");
    return ST_BAD_DATA;
  }

  if (out->palette == nullptr) {
    int32_t status = palette_construct(nullptr, &out->palette);
    if (status != 0) {
      rlib_error("palette_construct failed");
      return status;
    }
  }
  *out->palette = *palette;

  const int32_t ncolors = palette->ncolors < MAX_COLOR ? palette->ncolors : MAX_COLOR;
  const double range = in->max_value - in->min_value;
  // A range that is zero, negative, NaN or infinite counts as flat, so it is never divided by.
  const bool flat = !(range > 0.0) || !std::isfinite(range);
  const int32_t rows = in->rows, cols = in->cols;
  const int64_t out_bytes = raster_data_bytes(out);
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t col = 0; col < cols; ++col) {
      const int64_t p = static_cast<int64_t>(row) * cols + col;
      const int32_t sample = sample_at(in->data_matrix, p);
      int32_t index = 0;
      if (grey_mode) {
        // A flat raster (max = min) has one grey: the first of the ramp.
        double level = flat ? grey0 : grey0 + (sample - in->min_value) * (ncolors - grey0) / range;
        // The negated tests also catch NaN, which the first one turns into ncolors - 1.
        if (!(level < ncolors - 1)) level = ncolors - 1;
        if (!(level > 0)) level = 0;
        index = static_cast<int32_t>(level);
      } else {
        // Border pixels, and pixels whose neighbour lies outside the raster,
        // are rendered flat.
        int32_t shade = 0;
        // The neighbour lies shade_dx columns and shade_dy rows away, and shade is its sample
        // minus this one: with shade_dx 1, an east neighbour of 120 and a sample of 100 give 20.
        const int64_t nrow = static_cast<int64_t>(row) + info->shade_dy;
        const int64_t ncol = static_cast<int64_t>(col) + info->shade_dx;
        if (col > 0 && col < cols - 1 && row > 0 && row < rows - 1 && nrow >= 0 && nrow < rows &&
            ncol >= 0 && ncol < cols)
          shade = sample_at(in->data_matrix, nrow * cols + ncol) - sample;
        int16_t found = 0;
        // A failed look-up gives the index just before the first grey, or 0 when the greys start
        // at 0.
        if (lut_lookup(in->lut, palette, sample, shade, info, &found) != 0)
          index = grey0 > 0 ? grey0 - 1 : 0;
        else
          index = found;
      }
      put_index(out, out_bytes, p, index);
    }
    int32_t status = row_progress("Computing the image.", row, rows);
    if (status != 0) return status;
  }
  xform_progress("Ready", 0);
  return 0;
}

int32_t indirect_to_rgb(const RASTER* in, RASTER* out) {
  if (in->color_type != COLOR_INDIRECT) {
    rlib_error("The input raster should have contained COLOR_INDIRECT.");
    return -1;
  }
  if (out->color_type != COLOR_RGB) {
    rlib_error("The output raster should have been set to receive COLOR_RGB.");
    return -1;
  }
  if (in->palette == nullptr) {
    rlib_error("The input raster should have had a palette.");
    return -1;
  }
  if (!indexed_bits(in->bits) || out->bits != 24) {
    rlib_error("Unsupported case in raster_xform.");
    return -1;
  }
  check_data(in, out);
  if (!output_fits(in, out)) return -1;

  for (int32_t row = 0; row < in->rows; ++row) {
    for (int32_t col = 0; col < in->cols; ++col) {
      const int64_t p = static_cast<int64_t>(row) * in->cols + col;
      // Each 16-bit channel is divided by 257: 65535 gives 255, but 0xFF00 from rgb_to_indirect
      // gives 254.
      const PAL_COLOR& c = in->palette->entries[index_at(in, p)];
      uint8_t* px = out->data_matrix + 3 * p;
      px[0] = static_cast<uint8_t>(c.r / 257);
      px[1] = static_cast<uint8_t>(c.g / 257);
      px[2] = static_cast<uint8_t>(c.b / 257);
    }
    int32_t status = row_progress("Converting the image.", row, in->rows);
    if (status != 0) return status;
  }
  xform_progress("Ready", -1);
  return 0;
}

// Header and georeference fields are copied before dispatch, so they reach the output even when
// the conversion fails. The pair of colour types then picks the conversion.
int32_t raster_xform(RASTER* in, RASTER* out, const render_info* info, const LUT* lut,
                     PALETTE* palette) {
  std::memcpy(out->producer, in->producer, sizeof out->producer);
  out->projection = in->projection;
  out->vert_units = in->vert_units;
  out->pixel_width = in->pixel_width;
  out->pixel_height = in->pixel_height;
  out->coord_code = in->coord_code;
  out->center_x = in->center_x;
  out->center_y = in->center_y;
  out->west = in->west;
  out->east = in->east;
  out->south = in->south;
  out->north = in->north;
  out->datum = in->datum;
  out->datum_aux = in->datum_aux;
  std::memcpy(out->accuracy, in->accuracy, sizeof out->accuracy);
  std::memcpy(out->units, in->units, sizeof out->units);
  out->scale = in->scale;
  out->min_value = in->min_value;
  out->max_value = in->max_value;

  const int32_t from = in->color_type, to = out->color_type;
  if (from == COLOR_INDIRECT && to == COLOR_INDIRECT) {
    int32_t status = indirect_to_indirect(in, out, palette, info);
    if (status != 0) rlib_error("Unable to convert the indirect image");
    return status;
  }
  if (from == COLOR_INDIRECT && to == COLOR_RGB) {
    int32_t status = indirect_to_rgb(in, out);
    if (status != 0) rlib_error("Unable to convert image to RGB");
    return status;
  }
  // An indexed input into a data raster relabels the output as indexed and copies the bytes, which
  // still needs matching number types.
  if (from == COLOR_INDIRECT && to == COLOR_DATA) {
    out->color_type = COLOR_INDIRECT;
    return raster_copy(in, out);
  }
  if (from == COLOR_RGB && to == COLOR_INDIRECT) return rgb_to_indirect(in, out, palette, info);
  if (from == COLOR_RGB && to == COLOR_RGB) return raster_copy(in, out);
  // RGB into a data raster answers success and leaves the output's pixels untouched.
  if (from == COLOR_RGB && to == COLOR_DATA) return 0;
  if (from == COLOR_DATA && to == COLOR_INDIRECT)
    return raster_data_to_indirect(in, out, info, lut, palette);
  if (from == COLOR_DATA && to == COLOR_DATA) return raster_copy(in, out);

  // Every other pair has no conversion: that is a failure, not a copy.
  rlib_error("Unsupported case in raster_xform.");
  return -1;
}

// A fixed-point linear transform: the coefficients are scaled by 64, and adding 32 before the
// floor shift rounds to nearest. For 255, 255, 255 the first two outputs are 0 and the third is
// (8176 x 255 + 32) >> 6 = 32576.
void rgb_to_chroma(int32_t a, int32_t b, int32_t c, int32_t* first, int32_t* second,
                   int32_t* third) {
  const int64_t A = a, B = b, C = c;
  *first = asr(1190 * A - 910 * B - 280 * C + 32, 6);
  *second = asr(724 * A + 242 * B - 966 * C + 32, 6);
  *third = asr(1633 * A + 4073 * B + 2470 * C + 32, 6);
}

// The reverse transform is scaled by 2^18, adds 131072 for rounding and then clamps to 0..255: (0,
// 0, 32576) gives (2052 x 32576 + 131072) >> 18 = 255 on each channel.
void chroma_to_rgb(int32_t a, int32_t b, int32_t c, int32_t* first, int32_t* second,
                   int32_t* third) {
  const int64_t A = a, B = b, C = c;
  *first = clamp255(asr(9823 * A + 2400 * B + 2052 * C + 131072, 18));
  *second = clamp255(asr(-7294 * A + 7361 * B + 2052 * C + 131072, 18));
  *third = clamp255(asr(5535 * A - 13725 * B + 2052 * C + 131072, 18));
}
