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
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "elevation/dbdb5.h"
#include "elevation/elev_import.h"
#include "elevation/input_file.h"
#include "elevation/landfill.h"

namespace {

// The request of the DBDB5 front door: static, reused by every import.
import_request dbdb5_request;

// The base sample spacing: 5 minutes.
constexpr double BASE_SPACING = 1.0 / 12;

const char* const TITLE = "DBDB5 Area Import";

// The entries of the cells covering the request's area ("e010/n45.db5 ",
// with ";1" when the first file's name carries a version), in the order of
// dbdb5_cell_names. False after a message when the list cannot be built.
bool area_cells(const import_request* rq, std::vector<std::string>* entries) {
  const char* suffix = std::strchr(rq->first_file->name, ';') ? ";1" : "";
  const int32_t count = dbdb5_cell_count(rq->south, rq->north, rq->west, rq->east);
  std::vector<char> list(SZ_DBDB5_CELL_ENTRY * static_cast<size_t>(count) + 1);
  if (dbdb5_cell_names(rq->south, rq->north, rq->west, rq->east, suffix, list.data(),
                       list.size()) != 1) {
    iError("The area spans more DBDB5 cells than the globe holds");
    return false;
  }
  char* cursor = list.data();
  while (char* entry = std::strtok(cursor, " ")) {
    cursor = nullptr;
    entries->push_back(entry);
  }
  return true;
}

}  // namespace

int16_t dbdb5_import_entry(aoi_params* area) {
  return elev_import_entry(area, &dbdb5_request, dbdb5_import);
}

int16_t dbdb5_import(import_request* rq, int16_t destroy) {
  // 1. The root directory: that of the file "bath".
  if (bathy_choose_root(rq, "Choose bath file") != 1) return elev_import_failed(rq);
  // 2.-9. The output grid of posts 5 minutes / zoom apart.
  if (bathy_output_grid(rq, BASE_SPACING, "DBDB5 Import Exceeded Output File Limit",
                        "DBDB5 Import Cancelled") != 1)
    return elev_import_failed(rq);
  // 10. Cells and fills.
  if (dbdb5_area_import(rq) != 1) {
    iNote("Unable to get the DBDB5 data.");
    return elev_import_failed(rq);
  }
  // 11.-12. Save.
  return bathy_save_area(rq, destroy, "dbd", dbdb5_save_raster);
}

int16_t dbdb5_area_import(import_request* rq) {
  if (!rq || !rq->image || !rq->first_file || rq->size_x < 1 || rq->size_y < 1) return 0;
  const int32_t cols = rq->size_x, rows = rq->size_y;
  const double dx = rq->spacing_x / rq->zoom, dy = rq->spacing_y / rq->zoom;

  std::vector<std::string> cells;
  if (!area_cells(rq, &cells)) return 0;

  if (!elev_status_start(TITLE)) return 0;
  auto stop = [](int16_t result) -> int16_t {
    iStatusEnd();
    return result;
  };

  int64_t filled = 0;
  for (const std::string& name : cells) {
    const char* entry = name.c_str();
    FILE* cell = dbdb5_open_cell(&rq->first_file->dir, entry);
    if (!cell) {
      // A cell that is not there is land, or lies off the set. One that is
      // there but cannot be opened (one the user may not read, one the
      // system cannot look at) leaves its samples empty: the user is told
      // which file it is and the system's reason. (One that is no
      // regular file has had its message from the open.) The open left the
      // cell's band directory current.
      int reason = 0;
      if (elev_why_unopened(entry + 5, &reason) == ELEV_UNREADABLE)
        iNote("DBDB5 cell %s cannot be opened%s", entry, file_open_reason(reason).c_str());
      continue;
    }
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
    const int16_t result =
        dbdb5_grid_cell(cell, window_south, window_north, window_west, window_east, rq->south,
                        rq->west, dy, dx, &rq->min_value, &rq->max_value, cols, rows, &filled,
                        TITLE, static_cast<int16_t*>(rq->image), entry);
    std::fclose(cell);
    if (result == 0) return stop(0);
  }

  const int16_t filled_land = bathy_land_fills(rq, &filled, TITLE);
  if (filled_land != 1) return stop(filled_land);
  return stop(1);
}

int16_t dbdb5_check_cells(const import_request* rq) {
  if (!rq || !rq->first_file) return 0;
  std::vector<std::string> cells;
  if (!area_cells(rq, &cells)) return 0;
  for (const std::string& entry : cells) {
    FILE* cell = dbdb5_open_cell(&rq->first_file->dir, entry.c_str());
    if (!cell) return 1;
    dbdb5_header header;
    int32_t rows_held = 0;
    char reason[64];
    const int16_t read = dbdb5_read_header(cell, &header, &rows_held, reason, sizeof reason);
    std::fclose(cell);
    if (read != 1) return 1;
  }
  return -1;
}

int32_t dbdb5_raster_header(RASTER* raster) { return bathy_raster_header(raster, "KAVO"); }

int16_t dbdb5_save_raster(import_request* rq, int16_t destroy) {
  return bathy_save_raster(rq, destroy, dbdb5_raster_header, "dbd");
}
