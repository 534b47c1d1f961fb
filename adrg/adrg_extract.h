// Extraction engines of the ARC imports: they fill the part of an output
// image that one source image covers, reading the image tile by tile.
//
//   adrg_extract_area   ADRG images of the zones 1 to 8 and 10 to 17
//   adrg_extract_polar  ADRG images of the polar zones 9 and 18
//   adri_extract_area   ADRI images (adri/adri_extract.h)
//
// Output buffers hold size_y rows of size_x pixels, the southernmost row
// first; 24-bit pixels are three bytes red, green, blue, 8-bit pixels an
// index into the ADRG colour cube (1 + 36 r + 6 g + b for the levels
// trunc(value x 6 / 256); 0 for black).
//
// The output buffer comes zero-filled from its caller (iAlloc); the engines
// never clear it, so that one import can fill it image after image.
//
// Result convention: int16_t 1 done, 0 failure or cancel (the reason shown
// through iError before returning).  A failure leaves the pixels written so
// far in the buffer.
#pragma once
#include <cstdint>

#include "adrg/arc.h"

// The written mask of an import: one bit per output pixel, bit at % 64 of
// word at / 64 for the pixel at index `at` of the buffer (row x size_x +
// column), set once an engine has sampled that pixel from a tile the image
// stores, inside the image's data.  A black pixel read from an image is as
// written as any other (an ADRG pixel of value 0 or an ADRI sample 0 is
// data); a pixel of a tile the image does not store, of the tile padding
// beyond the image's data, or outside every image, is not.  The caller
// allocates ((size_x x size_y + 63) / 64 words, zero-filled), hands the same
// mask to every engine call that fills the buffer from its zero fill on (the
// ADRG engines take a pixel it does not mark for one still 0) and frees it.
inline bool arc_pixel_written(const uint64_t* written, int64_t at) {
  return (written[at >> 6] >> (at & 63)) & 1u;
}
inline void arc_mark_written(uint64_t* written, int64_t at) {
  written[at >> 6] |= uint64_t{1} << (at & 63);
}
// Marks the pixels first .. last (first <= last) a mask word at a time.
inline void arc_mark_run(uint64_t* written, int64_t first, int64_t last) {
  const int64_t w0 = first >> 6, w1 = last >> 6;
  const uint64_t head = ~uint64_t{0} << (first & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - (last & 63));
  if (w0 == w1) {
    written[w0] |= head & tail;
    return;
  }
  written[w0] |= head;
  for (int64_t w = w0 + 1; w < w1; ++w) written[w] = ~uint64_t{0};
  written[w1] |= tail;
}

// Sample of a grid of nc x nr bytes (row by row) at position (x, y) in
// samples from its first column and row.  mode 0 takes the nearest sample,
// any other mode interpolates bilinearly between the four samples around the
// position, rounding half up.  A position on the grid's last column or row
// is sampled there (the neighbour beyond it has weight 0).  A position
// outside the grid shows "inter_inten \nx1=%ld, y1=%ld,\nNc=%ld,Nr=%ld"
// (bilinear: "...Nc-1=%ld,Nr-1=%ld") and answers 0.
int32_t inter_inten(double x, double y, const uint8_t* data, int32_t nc, int32_t nr, int32_t mode);

// Output pixels the ADRG engines have sampled from inside an image since the
// import set it to 0 (pixels outside every image are stored black and not
// counted): an import that read nothing is refused (import_read_any).
extern int64_t adrg_pixels_read;

// The 8-bit colour-cube index of a colour (0 for black).
inline uint8_t adrg_cube_index(int32_t red, int32_t green, int32_t blue) {
  if (red == 0 && green == 0 && blue == 0) return 0;
  return static_cast<uint8_t>(1 + 36 * (red * 6 / 256) + 6 * (green * 6 / 256) + blue * 6 / 256);
}

// Fills, for every output pixel that is still black, the pixels of the
// piece clip_south .. clip_north, clip_west .. clip_east (degrees) that
// image `img` (file `image_spec`) covers.  (grid_west, grid_south) is the outer
// south-west corner of the output grid: output column c has its centre at
// longitude grid_west + (c + 0.5) x spacing_x, row r (from the south) at
// latitude grid_south + (r + 0.5) x spacing_y, and each pixel is sampled
// there, the source's pixels holding their values at their centres.  interp 0
// nearest, else bilinear; image_type 0 24-bit, else 8-bit.  *pixel_count
// counts the sampled pixels of the whole import (progress every 5 x size_x).
// first_call 1 starts the status display.  The status display is ended on
// every return.  Only pixels whose centres lie in the piece and in the
// image's data (its lines NUL to NLL and samples NLS to NUS, see
// arc_image_data) are the image's: the tile padding beyond is never written
// or marked, and a pixel between the last data sample and the data's edge
// takes that sample.  A piece that ends at the request's last column or
// first row (where the request's own grid puts its edge samples) within the
// data also takes the output's last column or row (arc_geo_grid::clip).  A
// pixel is taken while all its bytes are 0; with a written mask (see
// arc_pixel_written) each pixel sampled from a stored tile is also marked
// there, so that the corners are judged by what was read.
int16_t adrg_extract_area(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                          double clip_north, double clip_west, double clip_east, double grid_south,
                          double grid_west, double spacing_y, double spacing_x, int32_t size_x,
                          int32_t size_y, int32_t interp, int32_t image_type, int64_t* pixel_count,
                          const char* title, uint8_t* buffer, int16_t first_call,
                          uint64_t* written = nullptr);

// The polar form: output pixel (c, r) has its centre at the polar grid point
// (c + 0.5 + polar_x0, r + 0.5 + polar_y0) at the output scale BRV / step_y
// about the image origin, that is at the source position
// ((c + 0.5 + polar_x0) x step_x, (r + 0.5 + polar_y0) x step_y) counted from
// the image's outer corner.  Only pixels whose centres' latitude and
// longitude lie inside the clip rectangle are written; output row r is
// stored in buffer row size_y - 1 - r.
int16_t adrg_extract_polar(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                           double clip_north, double clip_west, double clip_east, double polar_x0,
                           double polar_y0, double step_x, double step_y, int32_t size_x,
                           int32_t size_y, int32_t interp, int32_t image_type, int64_t* pixel_count,
                           const char* title, uint8_t* buffer, int16_t first_call,
                           uint64_t* written = nullptr);
