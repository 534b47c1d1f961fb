// ADRG legend import: a whole legend image, chosen from a list, pixel for
// pixel through the ADRG output stage.
#include <fcntl.h>

#include <cstdio>

#include "adrg/a_tiles.h"
#include "adrg/adrg_extract.h"
#include "adrg/adrg_import.h"
#include "adrg/arc_import.h"
#include "adrg/arc_output.h"
#include "core/iface.h"
#include "core/save_stage.h"

namespace {

// Percentage of the legend extraction; restarts at 0 on every first call.
long legend_percent = 0;

}  // namespace

int16_t adrg_legend_extract(const FILE_SPEC* image_spec, const AD_IMG* img, int32_t interp,
                            int32_t image_type, int64_t* pixel_count, const char* title,
                            uint8_t* buffer, int16_t first_call) {
  // The status title is copied into a local buffer because iStatusUpdate needs the same title on
  // every update, and the caller's `title` may be null, which gives an empty title.
  char status_title[256], text[64];
  if (first_call == 1) legend_percent = 0;
  std::snprintf(status_title, sizeof status_title, "%s", title ? title : "");
  std::snprintf(text, sizeof text, "%ld Percent Complete", legend_percent);
  if (first_call == 1 && iStatusStart(status_title, text) != 1) {
    iError("Failed to create Status dialog!");
    return 0;
  }
  // Every return from here on, success included, ends the status display, frees whichever colour
  // planes were allocated and closes the file once it opened.
  struct release {
    int fd = -1;
    uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    ~release() {
      iStatusEnd();
      for (uint8_t* p : planes) iFree(p);
      if (fd >= 0) iFileClose(fd);
    }
  } r;
  auto fail = [](const char* message) {
    iError("%s", message);
    return static_cast<int16_t>(0);
  };
  if (!image_spec || !img || !buffer || !pixel_count) return fail("No legend image to extract");
  r.fd = iFileOpen(image_spec, O_RDONLY);
  if (r.fd < 0) return 0;
  const int32_t cols = img->tile_cols, rows = img->tile_rows;
  if (cols <= 0 || rows <= 0) return fail("Computed tile is out of range!");
  const int64_t W = static_cast<int64_t>(cols) * ARC_TILE_EDGE;
  const int64_t H = static_cast<int64_t>(rows) * ARC_TILE_EDGE;
  const char* plane_messages[3] = {"Insufficient Global Memory for red",
                                   "Insufficient Global Memory for grn",
                                   "Insufficient Global Memory for blu"};
  for (int b = 0; b < 3; ++b) {
    r.planes[b] = static_cast<uint8_t*>(iAlloc(ARC_TILE_PLANE));
    if (!r.planes[b]) return fail(plane_messages[b]);
  }
  // The buffer comes zero-filled from iAlloc: it is not cleared again.
  if (iStatusCheck() != 1) return fail("Process Canceled");
  // Tile row s fills buffer rows from the bottom up. The status check before each row, tile, line
  // and pixel lets a cancel stop the work within one pixel.
  for (int32_t s = 0; s < rows; ++s) {
    if (iStatusCheck() != 1) return fail("Process Canceled");
    for (int32_t c = 0; c < cols; ++c) {
      if (iStatusCheck() != 1) return fail("Process Canceled");
      // Maps the tile's column and row through the tile index map (if any) to the tile's number in
      // the file.
      const int32_t n = get_tile_number(cols, rows, img->tim, c, s);
      if (get_tile(r.fd, n, r.planes[0], r.planes[1], r.planes[2]) != 1)
        return fail("Error in get_tile function");
      for (int32_t v = 0; v < ARC_TILE_EDGE; ++v) {
        if (iStatusCheck() != 1) return fail("Process Canceled");
        // The rows are flipped. With rows 2, H is 256, and s 1, v 5 lands on y = 255 - 133 = 122.
        const int64_t y = H - 1 - (static_cast<int64_t>(s) * ARC_TILE_EDGE + v);
        for (int32_t u = 0; u < ARC_TILE_EDGE; ++u) {
          if (iStatusCheck() != 1) return fail("Process Canceled");
          const int64_t at = y * W + static_cast<int64_t>(c) * ARC_TILE_EDGE + u;
          // Image type 0 stores three bytes (red, green, blue) per pixel; any other type stores
          // one byte.
          uint8_t* px = image_type == 0 ? buffer + 3 * at : buffer + at;
          // Only pixels that are still black are written; any non-zero pixel keeps its value.
          if (px[0] != 0 || (image_type == 0 && (px[1] != 0 || px[2] != 0))) continue;
          int32_t value[3];
          for (int b = 0; b < 3; ++b)
            value[b] = inter_inten(u, v, r.planes[b], ARC_TILE_EDGE, ARC_TILE_EDGE, interp);
          ++*pixel_count;
          // Progress is reported once every five image rows' worth of pixels. With W = H = 256,
          // the first report comes at 1280 pixels and shows 1280 * 100 / 65536 = 1 percent.
          if (*pixel_count % (W * 5) == 0) {
            legend_percent = static_cast<long>(*pixel_count * 100 / (H * W));
            std::snprintf(text, sizeof text, "%ld Percent Complete", legend_percent);
            if (iStatusUpdate(status_title, text) != 1) return fail("Status Update Failed!");
          }
          if (image_type == 0) {
            for (int b = 0; b < 3; ++b) px[b] = static_cast<uint8_t>(value[b]);
          } else {
            // A one-byte image gets the index that adrg_cube_index picks for the three band
            // values.
            px[0] = adrg_cube_index(value[0], value[1], value[2]);
          }
        }
      }
    }
  }
  return 1;
}

int16_t adrg_legend_import(import_request* rq, adrg_set* set) {
  CDROM* cd = nullptr;
  bool status_running = true;
  // A failed legend import releases everything and goes back to the
  // start-up directory, as the area imports do.
  auto fail = [&](const char* message) {
    if (status_running) iStatusEnd();
    if (message) iError("%s", message);
    iSetDir(&startup_dir);
    cd = cdrom_free(cd);
    adrg_release_headers(set);
    arc_reset_request(rq, false);
    return static_cast<int16_t>(0);
  };
  // The output depth chosen here decides the bytes per pixel of the buffer and the extraction's
  // image type.
  iGetImageDepth(&rq->image_output);
  char prompt[] = "Choose transh01.thf file";
  int32_t cancelled = 0;
  held_block<FILE_SPEC> first(
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "transh01.thf", "thf"));
  if (!first.p) return fail("ADRG Import Cancelled");
  if (!file_enter_input(first.p)) return fail(nullptr);
  set->thf.thf_spec = *first.p;
  // Legend images hang from the source files, so source files must be read here, not only tried.
  if (adrg_read_headers(set, ARC_SOU_REQUIRED) != 1) return fail(nullptr);
  cd = adrg_build_cdrom(nullptr, set);
  if (!cd) return fail(nullptr);
  int16_t dr_number = 0, source = 0;
  char code[3] = {0, 0, 0};
  if (adrg_select_legend(cd, &dr_number, &source, code) != 1) return fail(nullptr);
  // The input specification is no longer needed once the headers and coverage are built.
  first.reset();
  AD_IMG* img = nullptr;
  // Zone 0 with a source number selects that source's legend with the chosen code. The spec lives
  // inside `cd`, so rq->first_file stays valid only until cdrom_free.
  FILE_SPEC* spec = adrg_find_image(cd, dr_number, 0, source, code, &img);
  if (!spec || !img) return fail(nullptr);
  rq->first_file = spec;
  if (img->tile_cols <= 0 || img->tile_rows <= 0) return fail("Computed tile is out of range!");
  // The extents are in pixels, not degrees. With 3 tile columns and 2 tile rows, east is 384 and
  // north is 256.
  rq->west = 0;
  rq->south = 0;
  rq->east = static_cast<double>(img->tile_cols) * ARC_TILE_EDGE;
  rq->north = static_cast<double>(img->tile_rows) * ARC_TILE_EDGE;
  rq->zoom = 1.0;
  rq->spacing_x = img->arv;
  rq->spacing_y = img->brv;
  rq->size_x = img->tile_cols * ARC_TILE_EDGE;
  rq->size_y = img->tile_rows * ARC_TILE_EDGE;
  // A legend is a picture, not a map: its raster says it has no map grid.
  rq->projection = REQUEST_PROJ_NONE;
  if (iConfirmSize(rq->size_y, rq->size_x) == 0) return fail("ADRG Legend Import Cancelled");
  // Three bytes per pixel when image_output is 0, matching the extraction's RGB case. The buffer
  // comes zero-filled, so every pixel starts black and gets written.
  rq->image = iAllocArray3(static_cast<size_t>(rq->size_x), static_cast<size_t>(rq->size_y),
                           rq->image_output == 0 ? 3 : 1);
  if (!rq->image) return fail("Failed to allocate Memory for raster image data");
  // The progress report starts with the work, once every question has been
  // answered.
  iStatusStart("ADRG Legend Import", "  Initializing...");
  iStatusUpdate("Importing ADRG Legend.", "Please Wait.");
  int64_t count = 0;
  if (adrg_legend_extract(spec, img, rq->interpolation, rq->image_output, &count,
                          "ADRG Legend Import", static_cast<uint8_t*>(rq->image), 1) != 1)
    return fail("Unable to get the ADRG data.");
  save_stage_name(rq, "legend", "adr");
  iStatusEnd();
  status_running = false;
  // The raster is saved from the set's home directory, the directory current when the headers were
  // read.
  iChangeDir(&set->home_spec.dir);
  if (adrg_save_raster(rq) != 1) return fail("Failed to save image.");
  // On success, everything is released as on failure, but the current directory stays at the home
  // directory.
  cd = cdrom_free(cd);
  adrg_release_headers(set);
  arc_reset_request(rq, false);
  return 1;
}
