// The DBDB5 import: front door, import main, area import over the cells
// with the land fills, and save stage.
//
// Output grid: sample (j, i) of the image (row 0 at the south) lies at
// (west + j x spacing x, south + i x spacing y), on the request's posts; a
// GEZ request of 10..11 N at zoom 1 gives 13 rows, both edges included.
// The raster saved declares the outer corners of that grid (each sample is
// the centre of its pixel): west - spacing x / 2 and south - spacing y / 2,
// east and north cols and rows pixels further.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"
#include "core/settings.h"
#include "elevation/dbdb5.h"
#include "elevation/landfill.h"
#include "lib/geodesy.h"

namespace {

// The request of the DBDB5 front door: static, reused by every import.
import_request dbdb5_request;

// The base sample spacing: 5 minutes.
constexpr double BASE_SPACING = 1.0 / 12;

const char* const TITLE = "DBDB5 Area Import";

// Sizes of the output grid from the spacing (GEZ), checked. Answers false
// after a message.
bool derive_size(import_request* rq, double dx, double dy) {
  if (rq->extraction == EXTRACT_GEZ) {
    const double sy = std::round((rq->north - rq->south) / dy) + 1;
    const double sx = std::round((rq->east - rq->west) / dx) + 1;
    if (!(sx >= 1 && sy >= 1 && sx <= INT32_MAX && sy <= INT32_MAX)) {
      iError("The area gives an output of %g x %g samples", sx, sy);
      return false;
    }
    rq->size_x = static_cast<int32_t>(sx);
    rq->size_y = static_cast<int32_t>(sy);
  }
  // Extents divide by size - 1; a centre point needs one sample.
  const int32_t least = rq->extraction == EXTRACT_GEIE ? 2 : 1;
  if (rq->size_x < least || rq->size_y < least) {
    iError("Invalid output size %ld x %ld samples", static_cast<long>(rq->size_x),
           static_cast<long>(rq->size_y));
    return false;
  }
  return true;
}

// Extents and spacings of the output grid.
void place_grid(import_request* rq, double dx, double dy) {
  if (rq->extraction == EXTRACT_CPZIE) {
    rq->west = rq->center_x - rq->size_x * dx / 2;
    rq->east = rq->center_x + rq->size_x * dx / 2 - (rq->size_x % 2 == 0 ? dx : 0);
    rq->south = rq->center_y - rq->size_y * dy / 2;
    rq->north = rq->center_y + rq->size_y * dy / 2 - (rq->size_y % 2 == 0 ? dy : 0);
    rq->spacing_x = dx;
    rq->spacing_y = dy;
    return;
  }
  rq->spacing_x = rq->size_x > 1 ? (rq->east - rq->west) / (rq->size_x - 1) : dx;
  rq->spacing_y = rq->size_y > 1 ? (rq->north - rq->south) / (rq->size_y - 1) : dy;
}

}  // namespace

int16_t dbdb5_import_entry(aoi_params* area) {
  if (!area) return 0;
  if (area->cancelled == 1) return 1;
  iSaveAreaToIni(area, area->extraction);
  // Refilled from the record; a specification left by a failed import is
  // where the next one starts looking.
  FILE_SPEC* last_input = dbdb5_request.first_file;
  iFree(dbdb5_request.image);
  dbdb5_request = import_request{};
  dbdb5_request.first_file = last_input;
  if (import_request_geo(area, &dbdb5_request, 0) != 1) return 0;
  return dbdb5_import(&dbdb5_request, 1);
}

int16_t dbdb5_import(import_request* rq, int16_t destroy) {
  auto fail = [rq]() -> int16_t {
    iFree(rq->image);
    rq->image = nullptr;
    iSetDir(&startup_dir);
    return 0;
  };

  // 1. The root directory: that of the file "bath".
  if (!rq->first_file) {
    rq->first_file = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
    if (!rq->first_file) {
      iError("Unable to allocate memory for the input file specification.");
      return 0;
    }
  }
  rq->first_file->type[0] = '\0';
  iSetDir(&startup_dir);
  char prompt[] = "Choose bath file";
  int32_t cancelled = 0;
  FILE_SPEC* root = iNextInput(rq->first_file, nullptr, &cancelled, nullptr, prompt, nullptr,
                               "bath", rq->first_file->type);
  if (!root) return fail();
  iFree(rq->first_file);
  rq->first_file = root;
  // The root is read by its absolute path: the cells and fills change the
  // current directory.
  if (root->dir.path[0] != '/') iSetDir(&startup_dir);
  if (iSetDir(&root->dir) != 1 || iGetDir(&root->dir) != 1) {
    iError("Input directory %s not found", root->dir.path);
    return fail();
  }

  // 2.-4. Interpolation, zoom, centre and spacing.
  rq->interpolation = 1;
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1;
  if (rq->extraction != EXTRACT_CPZIE) {
    rq->center_y = (rq->south + rq->north) / 2;
    rq->center_x = (rq->west + rq->east) / 2;
  }
  if (!(rq->zoom > 0) || !std::isfinite(rq->zoom)) {
    iError("Invalid zoom factor %g", rq->zoom);
    return fail();
  }
  const double dx = BASE_SPACING / rq->zoom, dy = BASE_SPACING / rq->zoom;
  rq->zoom = 1;
  rq->projection = REQUEST_PROJ_ARC;

  // 5.-8. The output grid, its size checked.
  if (!derive_size(rq, dx, dy)) return fail();
  const int64_t samples = static_cast<int64_t>(rq->size_x) * rq->size_y;
  if (settings.output_limit != -1 && samples > settings.output_limit) {
    iStatusEnd();
    iNote("DBDB5 Import Exceeded Output File Limit");
    return fail();
  }
  if (rq->extraction == EXTRACT_GEZ && iConfirmSize(rq->size_y, rq->size_x) == 0) {
    iStatusEnd();
    iNote("DBDB5 Import Cancelled");
    return fail();
  }
  place_grid(rq, dx, dy);

  // 9. The image, every sample empty.
  iFree(rq->image);
  rq->image = iAllocArray(static_cast<size_t>(samples), sizeof(int16_t));
  if (!rq->image) {
    iError("Failed to allocate Memory for raster image data");
    return fail();
  }
  bathy_image_clear(static_cast<int16_t*>(rq->image), static_cast<size_t>(samples));
  rq->min_value = 1e20;
  rq->max_value = -1e20;

  // 10. Cells and fills.
  if (dbdb5_area_import(rq) != 1) {
    iNote("Unable to get the DBDB5 data.");
    return fail();
  }

  // 11.-12. Save.
  iFree(rq->first_file);
  rq->first_file = nullptr;
  std::snprintf(rq->base_name, sizeof rq->base_name, "%s", "image.dbd");
  std::snprintf(rq->extension, sizeof rq->extension, "%s", "dbd");
  bathy_image_finish(rq);
  if (dbdb5_save_raster(rq, destroy) != 1) return fail();
  return 1;
}

int16_t dbdb5_area_import(import_request* rq) {
  if (!rq || !rq->image || !rq->first_file || rq->size_x < 1 || rq->size_y < 1) return 0;
  const int32_t cols = rq->size_x, rows = rq->size_y;
  const double dx = rq->spacing_x / rq->zoom, dy = rq->spacing_y / rq->zoom;

  // The cell list; ";1" names when the root file's name has a version.
  const char* suffix = std::strchr(rq->first_file->name, ';') ? ";1" : "";
  const int32_t count = dbdb5_cell_count(rq->south, rq->north, rq->west, rq->east);
  const size_t capacity = SZ_DBDB5_CELL_ENTRY * static_cast<size_t>(count) + 1;
  char* list = static_cast<char*>(iAlloc(capacity));
  if (!list) {
    iError("Failed to allocate Memory for the DBDB5 cell list");
    return 0;
  }
  struct release {
    char* p;
    ~release() { iFree(p); }
  } owned{list};
  if (dbdb5_cell_names(rq->south, rq->north, rq->west, rq->east, suffix, list, capacity) != 1) {
    iError("The area spans more DBDB5 cells than the globe holds");
    return 0;
  }

  if (iStatusStart(TITLE, "0 Percent Complete") != 1) {
    iError("Failed to create Status dialog!");
    return 0;
  }
  auto stop = [](int16_t result) -> int16_t {
    iStatusEnd();
    return result;
  };

  int64_t filled = 0;
  char* cursor = list;
  while (char* entry = std::strtok(cursor, " ")) {
    cursor = nullptr;
    FILE* cell = dbdb5_open_cell(&rq->first_file->dir, entry);
    if (!cell) continue;
    dbdb5_header h;
    int32_t held = 0;
    char reason[64];
    if (dbdb5_read_header(cell, &h, &held, reason, sizeof reason) != 1) {
      std::fclose(cell);
      iError("DBDB5 cell %s cannot be read: %s", entry, reason);
      continue;
    }
    // The part of the cell inside the request, in the request's frame of
    // longitudes.
    double west = h.west, east = h.east;
    if (rq->west < -180) {
      if (west > 0) west -= 360;
      if (east > 0) east -= 360;
    }
    if (rq->east > 180) {
      if (west < 0) west += 360;
      if (east < 0) east += 360;
    }
    const double window_south = std::fmax(rq->south, h.south);
    const double window_north = std::fmin(rq->north, h.north);
    const double window_west = std::fmax(west, rq->west);
    const double window_east = std::fmin(east, rq->east);
    const int16_t result = dbdb5_grid_cell(
        cell, window_south, window_north, window_west, window_east, rq->south, rq->west, dy, dx,
        &rq->min_value, &rq->max_value, cols, rows, &filled, TITLE,
        static_cast<int16_t*>(rq->image), entry);
    std::fclose(cell);
    if (result == 0) return stop(0);
  }

  const int16_t filled_land = bathy_land_fills(rq, &filled, TITLE);
  if (filled_land != 1) return stop(filled_land);
  return stop(1);
}

int32_t dbdb5_raster_header(RASTER* raster) {
  raster->bits = 16;
  raster->num_type = NUM_TYPE_INT16;
  raster->color_type = COLOR_DATA;
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::snprintf(raster->producer, sizeof raster->producer, "%s", "KAVO");
  raster->projection = 0;
  raster->vert_units = 0;
  raster->coord_code = 7;
  raster->datum = 1;
  raster->datum_aux = 2;
  for (double& a : raster->accuracy) a = 1.0 / 720;
  raster->min_value = 9999999;
  raster->max_value = -9999999;
  return 0;
}

int16_t dbdb5_save_raster(import_request* rq, int16_t destroy) {
  RASTER* raster = nullptr;
  if (!rq || !rq->image || raster_construct(nullptr, &raster) != 0 || !raster) {
    iError("Unable to construct the raster.");
    return 0;
  }
  // Until the output step has run the image is the request's: a failure
  // detaches it before the raster is destroyed.
  auto fail = [&](const char* message) -> int16_t {
    iError("%s", message);
    raster->data_matrix = nullptr;
    raster_destruct(nullptr, 1, 1, &raster);
    return 0;
  };
  dbdb5_raster_header(raster);
  const int64_t row_bytes = 2 * static_cast<int64_t>(rq->size_x);
  if (rq->size_x < 1 || rq->size_y < 1 || row_bytes > INT32_MAX)
    return fail("Unable to construct the raster.");
  // The samples lie on the posts, each the centre of its pixel: the grid's
  // outer corners lie half a spacing beyond the first and last samples,
  // counted from the south row (north is not always the request's north).
  raster->west = rq->west - rq->spacing_x / 2;
  raster->south = rq->south - rq->spacing_y / 2;
  raster->east = raster->west + rq->size_x * rq->spacing_x;
  raster->north = raster->south + rq->size_y * rq->spacing_y;
  if (rq->extraction == EXTRACT_CPZIE) {
    raster->center_x = rq->center_x;
    raster->center_y = rq->center_y;
  } else {
    raster->center_x = (rq->west + rq->east) / 2;
    raster->center_y = (rq->south + rq->north) / 2;
  }
  raster->scale = 1.0;
  raster->coord_code = rq->projection;
  raster->cols = rq->size_x;
  raster->rows = rq->size_y;
  raster->row_bytes = static_cast<int32_t>(row_bytes);
  raster->pixel_width = rq->spacing_x;
  raster->pixel_height = rq->spacing_y;
  raster->min_value = rq->min_value;
  raster->max_value = rq->max_value;
  raster->data_matrix = static_cast<uint8_t*>(rq->image);
  if (iSaveRaster(raster, "dbd", rq->interpolation) != 1)
    return fail("Error on output of raster structure");
  if (!destroy) {
    // The image stays the request's; only the record goes.
    raster->data_matrix = nullptr;
    raster_destruct(nullptr, 1, 1, &raster);
    return 1;
  }
  rq->image = nullptr;  // the raster frees it from here on
  if (raster_destruct(nullptr, 1, 1, &raster) != 0) {
    iError("Error destroying the output raster.");
    return 0;
  }
  return 1;
}
