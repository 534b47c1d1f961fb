// ADRG area extraction: the engine for the images of the non-polar zones.
#include "adrg/adrg_extract.h"

#include "adrg/adrg_engine.h"

namespace {

// One message per band (red, green, blue) for each buffer kind; the engine runs with three bands,
// and a failed allocation shows the message of its kind and band.
const arc_seam_messages kAreaMessages = {
    {"Insufficient Memory for top red buffer", "Insufficient Memory for top green buffer",
     "Insufficient Memory for top blue buffer"},
    {"Insufficient Memory for left red buffer", "Insufficient Memory for left green buffer",
     "Insufficient Memory for left blue buffer"},
    {"Insufficient Memory for lastline red buffer", "Insufficient Memory for lastline green buffer",
     "Insufficient Memory for lastline blue buffer"},
    {"Insufficient Global Memory for red", "Insufficient Global Memory for grn",
     "Insufficient Global Memory for blu"},
};

// The ADRG area engine: geographic output grid kept to the piece and the
// image's data, three bands, writes only pixels that are still black, and
// marks those it read in the written mask.
struct area_engine : adrg_data_grid<arc_geo_grid>, adrg_tile_reader {
  // With this false, a tile beyond the image is still walked: get_tile_number answers 0 for it,
  // and get_tile fills its planes with zeros.
  bool skip_outside = false;
  int32_t interp, image_type;
  uint8_t* buffer;
  uint64_t* written;
  arc_progress progress;

  // The progress count is loaded from *count here and stored back when the engine goes, on every
  // return.
  area_engine(int64_t* count, int32_t columns, int32_t rows, const char* title)
      : progress(count, columns, rows, title) {}
  // The left seam pass neither polls per row nor per pixel; the interior and top passes do both.
  bool poll(arc_pass pass) const { return pass != ARC_PASS_LEFT; }
  int16_t row(int32_t r, int32_t c0, int32_t c1, const arc_axis* xs, const arc_axis& y,
              const arc_grid& g, arc_pass pass, bool poll) {
    // Row r from the south is buffer row r; with size_x 500, pixel (7, 2) goes to 2 x 500 + 7 =
    // 1007, so no index is negative and no pixel is skipped.
    const int64_t first = static_cast<int64_t>(r) * size_x;
    return adrg_store_row(buffer, written, c0, c1, xs, y, g, interp, image_type, progress, pass,
                          poll, [first](int32_t c) { return first + c; });
  }
};

}  // namespace

int64_t adrg_pixels_read = 0;

int16_t adrg_extract_area(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                          double clip_north, double clip_west, double clip_east, double grid_south,
                          double grid_west, double spacing_y, double spacing_x, int32_t size_x,
                          int32_t size_y, int32_t interp, int32_t image_type, int64_t* pixel_count,
                          const char* title, uint8_t* buffer, int16_t first_call,
                          uint64_t* written) {
  char status_title[256];
  arc_engine_end done;  // every return ends the status display once started
  if (!adrg_engine_start(&done, title, first_call, status_title, sizeof status_title, image_spec,
                         img, size_x, size_y, buffer, pixel_count, spacing_x, spacing_y, false))
    return 0;

  // Example: origin longitude 170 with clip_west -175 gives lam0 -190, so source columns of the
  // piece stay positive without wrapping.
  const double lam0 = arc_wrapped_origin(*img, clip_west, clip_east);
  arc_tile_range t;
  if (!arc_area_tiles(*img, lam0, clip_south, clip_north, clip_west, clip_east,
                      ARC_REACH_ONE_SAMPLE, &t))
    return 0;

  area_engine e(pixel_count, size_x, size_y, status_title);
  e.place(lam0, *img, grid_south, grid_west, spacing_y, spacing_x, size_x, size_y);
  // Set before clip, which takes it, and before the walk, whose u and v clamp to it.
  e.data = arc_image_data(*img);
  e.clip(e.data, clip_south, clip_north, clip_west, clip_east);
  e.interp = interp;
  e.image_type = image_type;
  e.buffer = buffer;
  e.written = written;
  return arc_run_engine(e, done.fd, *img, t, 3, kAreaMessages, true);
}
