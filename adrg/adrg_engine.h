// Pieces shared by the ADRG engines (area and polar; not part of the public
// interface): the reading of a three-plane tile, the start of an engine,
// and the store of one row of samples into the output.
#pragma once
#include <algorithm>
#include <cstdint>

#include "adrg/adrg_extract.h"
#include "adrg/arc_tile_walk.h"

// Samples and stores the pixels c0 .. c1 of one row of an ADRG engine:
// column c goes to index where(c) of the output buffer (negative: the pixel
// is skipped), unless that pixel is already filled (any byte non-zero: a
// black pixel may still be filled by the next image or disc).  With a
// written mask, a pixel it does not mark is known to hold the 0 its buffer
// came with (every non-zero store is marked), so the pixel is stored
// without being read: a fresh output page is then touched once, by the
// store, not first mapped for the read and then copied for the store.  The
// three bands are sampled at the axes xs[c - c0] and y, nearest or bilinear
// (Nearest must be mode == 0), into three bytes (Rgb) or a colour-cube
// index; a position outside the grid shows its message and stores black.
// Each stored pixel is counted, and each one sampled from inside the grid
// also in adrg_pixels_read and, when the grid's tile is stored, in
// `written`.  Polls before each pixel when `poll`.  Answers 0 after
// "Process Canceled" or a failed progress report.
template <bool Nearest, bool Rgb, class Where>
int16_t adrg_store_row(uint8_t* buffer, uint64_t* written, int32_t c0, int32_t c1,
                       const arc_axis* xs, const arc_axis& y, const arc_grid& g, int32_t mode,
                       arc_progress& progress, arc_pass pass, bool poll, Where where) {
  // The rows of the three bands the samples come from, the row's position
  // and the progress count, held here for the length of the row (stores
  // through `buffer` could otherwise change them for all the compiler knows).
  const bool row_inside = y.inside;
  const int64_t above = row_inside ? static_cast<int64_t>(y.i0) * g.nc : 0;
  const int64_t below = row_inside ? static_cast<int64_t>(y.i1) * g.nc : 0;
  const uint8_t* const r0 = g.data[0] + above;
  const uint8_t* const g0 = g.data[1] + above;
  const uint8_t* const b0 = g.data[2] + above;
  const uint8_t* const r1 = g.data[0] + below;
  const uint8_t* const g1 = g.data[1] + below;
  const uint8_t* const b1 = g.data[2] + below;
  const double fy = y.f;
  // The written mask a word at a time: the word of the pixels being
  // visited, as loaded (for the test), and the marks gathered for it, stored
  // when the row moves on to another word and at the end.  A pixel is
  // visited once in a row's pass, so the loaded word needs none of the marks
  // gathered since.
  const bool marking = written && g.stored;
  int64_t word = -1;
  uint64_t word_value = 0, word_marks = 0;
  int64_t counted = progress.counted, next = progress.next;
  const int64_t every = progress.every;
  int64_t read = 0;
  auto done = [&](int16_t result) {
    if (word_marks) written[word] |= word_marks;
    progress.counted = counted;
    progress.next = next;
    adrg_pixels_read += read;
    return result;
  };
  for (int32_t c = c0; c <= c1; ++c) {
    if (poll && iStatusCheck() != 1) return done(arc_cancelled());
    const int64_t at = where(c);
    if (at < 0) continue;
    uint8_t* px = Rgb ? buffer + 3 * at : buffer + at;
    const uint64_t bit = uint64_t{1} << (at & 63);
    if (written && (at >> 6) != word) {
      if (word_marks) written[word] |= word_marks;
      word = at >> 6;
      word_value = written[word];
      word_marks = 0;
    }
    if ((!written || (word_value & bit)) && (px[0] != 0 || (Rgb && (px[1] != 0 || px[2] != 0))))
      continue;
    const arc_axis& x = xs[c - c0];
    int32_t red = 0, green = 0, blue = 0;
    if (x.inside && row_inside) {
      ++read;
      if (marking) word_marks |= bit;
      const int32_t i0 = x.i0;
      if (Nearest) {
        red = r0[i0];
        green = g0[i0];
        blue = b0[i0];
      } else {
        const int32_t i1 = x.i1;
        const double fx = x.f;
        red = arc_bilinear(r0[i0], r0[i1], r1[i0], r1[i1], fx, fy);
        green = arc_bilinear(g0[i0], g0[i1], g1[i0], g1[i1], fx, fy);
        blue = arc_bilinear(b0[i0], b0[i1], b1[i0], b1[i1], fx, fy);
      }
    } else {
      arc_outside_message(x, y, g.nc, g.nr, mode);
    }
    if (++counted == next && every > 0) {
      next += every;
      if (!arc_progress_report(counted, progress.size_x, progress.size_y, progress.title, pass))
        return done(0);
    }
    if (Rgb) {
      px[0] = static_cast<uint8_t>(red);
      px[1] = static_cast<uint8_t>(green);
      px[2] = static_cast<uint8_t>(blue);
    } else {
      px[0] = adrg_cube_index(red, green, blue);
    }
  }
  return done(1);
}

// adrg_store_row for the mode and image type (0 24-bit, else 8-bit) of an
// engine.
template <class Where>
int16_t adrg_store_row(uint8_t* buffer, uint64_t* written, int32_t c0, int32_t c1,
                       const arc_axis* xs, const arc_axis& y, const arc_grid& g, int32_t mode,
                       int32_t image_type, arc_progress& progress, arc_pass pass, bool poll,
                       Where where) {
  if (mode == 0)
    return image_type == 0 ? adrg_store_row<true, true>(buffer, written, c0, c1, xs, y, g, mode,
                                                        progress, pass, poll, where)
                           : adrg_store_row<true, false>(buffer, written, c0, c1, xs, y, g, mode,
                                                         progress, pass, poll, where);
  return image_type == 0 ? adrg_store_row<false, true>(buffer, written, c0, c1, xs, y, g, mode,
                                                       progress, pass, poll, where)
                         : adrg_store_row<false, false>(buffer, written, c0, c1, xs, y, g, mode,
                                                        progress, pass, poll, where);
}

// The output grid of an ADRG engine (arc_geo_grid or arc_polar_grid) with
// its source positions kept to the image's data window: a pixel whose centre
// lies between the last data sample and the edge of the data samples that
// sample, bilinear too, never the tile padding beyond.
template <class Grid>
struct adrg_data_grid : Grid {
  arc_data_window data{};
  double u(int32_t c) const {
    return std::clamp(Grid::u(c), static_cast<double>(data.col0), static_cast<double>(data.col1));
  }
  double v(int32_t r) const {
    return std::clamp(Grid::v(r), static_cast<double>(data.row0), static_cast<double>(data.row1));
  }
};

// Tile reading of the ADRG engines (three planes).
struct adrg_tile_reader {
  arc_seams* seams = nullptr;
  int16_t read(int fd, int32_t n) {
    if (get_tile(fd, n, seams->tile[0].p, seams->tile[1].p, seams->tile[2].p) == 1) return 1;
    iError("Error in get_tile function");
    return 0;
  }
};

// The start of an ADRG engine (area, or polar when `polar`): the status
// title and display (arc_status_begin; a display that fails to start is not
// ended), the checks of the image and the output description, and the open
// (arc_engine_open with the output steps).  Answers false after a message.
inline bool adrg_engine_start(arc_engine_end* done, const char* title, int16_t first_call,
                              char* status_title, size_t title_size, const FILE_SPEC* image_spec,
                              const AD_IMG* img, int32_t size_x, int32_t size_y,
                              const uint8_t* buffer, const int64_t* pixel_count, double step_x,
                              double step_y, bool polar) {
  if (!arc_status_begin(title, first_call, status_title, title_size)) {
    done->end_status = false;
    return false;
  }
  return arc_image_usable(image_spec, img, !polar) &&
         arc_output_usable(size_x, size_y, buffer, pixel_count) &&
         arc_engine_open(done, image_spec, step_x, step_y, polar);
}
