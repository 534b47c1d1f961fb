// IT import: the front door, the import main with its scale pick list and
// output grid, and the area import across maps and discs.
//
// The request is in UTM metres on the International 1924 ellipsoid (x =
// easting, y = northing); its utm_zone is negative for the southern
// hemisphere. The output grid's outer north-west corner is (west, north);
// pixel (c, r), r counted from the southern row, has its centre at
// (west + (c + 0.5) dx, north - rows dy + (r + 0.5) dy).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/iface.h"
#include "core/save_stage.h"
#include "dgiwg/dg_import.h"
#include "dgiwg/dg_zone.h"
#include "dgiwg/it_product.h"
#include "lib/geodesy.h"

namespace {

constexpr double kIntl1924A = 6378388.0;
constexpr double kIntl1924Rf = 297.0;

struct it_scale {
  const char* name;
  double factor;  // pixel size in metres at zoom 1
};
const it_scale kScales[] = {{"1:2,000,000", 478}, {"1:500,000", 50}, {"1:200,000", 20},
                            {"1:100,000", 10},    {"1:50,000", 4},   {"1:25,000", 2.5}};
constexpr int32_t kScaleCount = sizeof kScales / sizeof kScales[0];

// Corner bits of the corner-map report.
enum : int32_t { CORNER_SW = 1, CORNER_NW = 2, CORNER_NE = 4, CORNER_SE = 8, CORNERS_ALL = 15 };

// Whether the area as typed lies south of the equator: the latitude that
// chooses the request's zone (the centre, or the south-west corner), the
// hemisphere letter of a UTM entry.
bool area_southern(const aoi_params* area) {
  const bool cpzie = area->extraction == EXTRACT_CPZIE;
  double lat = 0, lon = 0;
  switch (area->system) {
    case AOI_SYSTEM_DD:
    case AOI_SYSTEM_DMS:
      return decodeDMS(cpzie ? area->centerlat : area->bottom, &lat) && lat < 0;
    case AOI_SYSTEM_UTM: {
      int32_t zone = 0;
      int south = 0;
      return utm_zone_text(area->utm_zone, "it_entry", &zone, &south) && south != 0;
    }
    case AOI_SYSTEM_MGRS:
      return decodeMGRS(kIntl1924A, kIntl1924Rf, cpzie ? area->centerlon : area->bottom, &lat,
                        &lon) &&
             lat < 0;
    default:
      return false;
  }
}

// A grid position of zone `from` in zone `to`, both of the request's
// hemisphere, through latitude and longitude on the International 1924
// ellipsoid (about each zone's true meridian).
void to_zone(int32_t from, int32_t to, bool south, double northing, double easting,
             double* to_northing, double* to_easting) {
  dgiwg::dg_to_zone({kIntl1924A, kIntl1924Rf}, south ? -from : from, south ? -to : to, northing,
                    easting, to_northing, to_easting);
}

// Outer box {x min, x max, y min, y max} of a map from its directory
// header: the corners' extremes, reaching one pixel further east and south
// so that the last column and row are inside.
void map_box(const it_header& h, double pixel, double box[4]) {
  box[0] = box[2] = 1e20;
  box[1] = box[3] = -1e20;
  for (const it_point& p : h.EdgeCoordinates) {
    box[0] = std::fmin(box[0], p.easting);
    box[1] = std::fmax(box[1], p.easting);
    box[2] = std::fmin(box[2], p.northing);
    box[3] = std::fmax(box[3], p.northing);
  }
  box[1] += pixel;
  box[2] -= pixel;
}

// Overlap of two boxes that share more than an edge.
bool overlaps(const double a[4], const double b[4]) {
  return a[0] < b[1] && a[1] > b[0] && a[2] < b[3] && a[3] > b[2];
}

// The box of a map of another zone, seen in the request's zone.
void box_in_zone(const double box[4], int32_t from, int32_t to, bool south, double out[4]) {
  out[0] = out[2] = 1e20;
  out[1] = out[3] = -1e20;
  const double xs[2] = {box[0], box[1]}, ys[2] = {box[2], box[3]};
  for (double x : xs)
    for (double y : ys) {
      double n, e;
      to_zone(from, to, south, y, x, &n, &e);
      out[0] = std::fmin(out[0], e);
      out[1] = std::fmax(out[1], e);
      out[2] = std::fmin(out[2], n);
      out[3] = std::fmax(out[3], n);
    }
}

// When none of the maps of the chosen scale lies in the request's zone but
// their System texts name another zone, the request is taken into the first
// such zone (the output then lies in the maps' zone). Maps whose text names
// no zone count as lying in the request's zone.
void align_zone(import_request* rq, const it_directory_entry* list, double factor) {
  const int32_t zone = std::abs(rq->utm_zone);
  const bool south = rq->utm_zone < 0;
  int32_t other = 0;
  for (const it_directory_entry* e = list; e; e = e->next) {
    if (static_cast<double>(e->header.ResolutionMeters) != factor) continue;
    const int32_t z = it_map_zone(&e->header);
    if (z == 0 || z == zone) return;
    if (other == 0) other = z;
  }
  if (other == 0) return;
  if (rq->extraction == EXTRACT_CPZIE) {
    to_zone(zone, other, south, rq->center_y, rq->center_x, &rq->center_y, &rq->center_x);
  } else {
    const double box[4] = {rq->west, rq->east, rq->south, rq->north};
    double moved[4];
    box_in_zone(box, zone, other, south, moved);
    rq->west = moved[0];
    rq->east = moved[1];
    rq->south = moved[2];
    rq->north = moved[3];
  }
  rq->utm_zone = south ? -other : other;
  iNote("The area is taken in UTM zone %ld, the zone of the IT maps", static_cast<long>(other));
}

void reset_request(import_request* rq) {
  request_clear_import(rq);
  iFree(rq->first_file);
  rq->first_file = nullptr;
}

}  // namespace

double it_scale_factor(int32_t choice) {
  return choice >= 1 && choice <= kScaleCount ? kScales[choice - 1].factor : 0;
}

int32_t it_select_scale(void) {
  static list_choice choice;
  std::memset(&choice, 0, sizeof choice);
  std::snprintf(choice.title, sizeof choice.title, "%s", "IT Map Scale Selection");
  choice.index = 0;
  choice.rows = text_list_new();
  if (!choice.rows) return 0;
  for (const it_scale& s : kScales) {
    char row[32];
    std::snprintf(row, sizeof row, "%s", s.name);
    text_list_add(choice.rows, 0, row, 0);
  }
  const int16_t answer = iListSelect(&choice);
  text_list_free(choice.rows);
  choice.rows = nullptr;
  if (answer != 1 || choice.stop == 1 || choice.index < 0 || choice.index >= kScaleCount) return 0;
  return choice.index + 1;
}

int16_t it_area_import(it_directory_entry** list, import_request* rq, double factor,
                       it_output_grid* grid) {
  const int32_t zone = std::abs(rq->utm_zone);
  const bool south = rq->utm_zone < 0;
  // The request's outer box: the grid's edges.
  const double area[4] = {grid->west, grid->west + grid->size_x * grid->spacing_x, grid->south,
                          rq->north};
  FILE_SPEC current = *rq->first_file;
  int32_t mask = 0;
  int16_t first_call = 1;
  long maps_used = 0;
  auto fail = [&]() -> int16_t {
    iError("Unable to get the IT data.");
    iSetDir(&startup_dir);
    return 0;
  };

  it_directory_entry* cursor = *list;
  for (;;) {  // one pass per disc
    for (; cursor; cursor = cursor->next) {
      const it_header& h = cursor->header;
      if (static_cast<double>(h.ResolutionMeters) != factor) continue;
      double box[4];
      map_box(h, factor, box);
      const int32_t map_zone = it_map_zone(&h);
      if (map_zone != 0 && map_zone != zone) {
        double seen[4];
        box_in_zone(box, map_zone, zone, south, seen);
        if (!overlaps(area, seen)) continue;
        iError("IT map %s lies in UTM zone %ld, the area in zone %ld", it_sheet_text(h).text,
               static_cast<long>(map_zone), static_cast<long>(zone));
        return fail();
      }
      if (!overlaps(area, box)) continue;
      const double clip[4] = {std::fmax(area[0], box[0]), std::fmin(area[1], box[1]),
                              std::fmax(area[2], box[2]), std::fmin(area[3], box[3])};
      if (it_file_import(&current, cursor, clip, grid, "IT Area Import", &first_call) != 1)
        return fail();
      ++maps_used;
    }
    // Every map of the disc has been read: the corners found are those
    // whose output pixel a map wrote.
    mask =
        dgiwg::dg_corners_with_data(grid->size_x, grid->size_y, [grid](int32_t col, int32_t row) {
          return grid->filled[static_cast<int64_t>(row) * grid->size_x + col] != 0;
        });
    if (mask == CORNERS_ALL) break;

    // Corners are missing: ask for the next disc.
    first_call = 0;
    iSetDir(&startup_dir);
    auto mark = [mask](int32_t bit) { return (mask & bit) ? 'X' : 'O'; };
    char note[160];
    std::snprintf(note, sizeof note,
                  "Not all corners have been found%s%1c %1c  X = data, O = no data%s%1c %1c", "\n",
                  mark(CORNER_NW), mark(CORNER_NE), "\n", mark(CORNER_SW), mark(CORNER_SE));
    char prompt[] = "Choose .it file";
    int32_t cancelled = 0;
    FILE_SPEC* next = iNextInput(&current, note, &cancelled, "Mount next IT CD-ROM", prompt,
                                 nullptr, nullptr, "it");
    if (!next) {
      if (cancelled != 1) return fail();
      break;  // keep what has been read
    }
    current = *next;
    iFree(next);
    it_free_file(list);
    int16_t ok = 0;
    *list = it_read_file(&current, &ok);
    if (!ok) return fail();
    cursor = *list;
  }
  iSetDir(&startup_dir);
  iStatusEnd();
  if (maps_used == 0) {
    iError("No IT map of the chosen scale covers the area");
    return fail();
  }
  return 1;
}

int16_t it_import(import_request* rq, int16_t destroy) {
  it_directory_entry* list = nullptr;
  auto fail = [&](const char* message) -> int16_t {
    if (message) iError("%s", message);
    iSetDir(&startup_dir);
    it_free_file(&list);
    reset_request(rq);
    return 0;
  };

  char prompt[] = "Choose .IT file";
  int32_t cancelled = 0;
  rq->first_file =
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, nullptr, "it");
  if (!rq->first_file) {
    reset_request(rq);
    return 0;
  }
  int16_t ok = 0;
  list = it_read_file(rq->first_file, &ok);
  if (!ok) return fail(nullptr);

  const int32_t choice = it_select_scale();
  if (choice == 0) {
    iStatusEnd();
    return fail("IT Import Cancelled");
  }
  const double factor = it_scale_factor(choice);
  rq->projection = REQUEST_PROJ_UTM;
  if (rq->utm_zone == 0) return fail("An IT area must lie in a UTM zone");
  align_zone(rq, list, factor);
  if (rq->extraction != EXTRACT_CPZIE) {
    rq->center_y = (rq->south + rq->north) / 2;
    rq->center_x = (rq->west + rq->east) / 2;
  }
  if (dgiwg::dg_request_grid(rq, factor, factor, nullptr, "IT Import Cancelled") != 1)
    return fail(nullptr);

  // The image and its written mask.
  if (!iOutputMemoryFits(rq->size_x, rq->size_y, 2)) return fail(nullptr);
  const size_t cols = static_cast<size_t>(rq->size_x), rows = static_cast<size_t>(rq->size_y);
  rq->image = iAllocArray(cols, rows);
  held_block<uint8_t> filled(static_cast<uint8_t*>(iAllocArray(cols, rows)));
  held_block<uint8_t> rows_touched(static_cast<uint8_t*>(iAllocArray(rows, 1)));
  held_block<it_output_grid> holder(static_cast<it_output_grid*>(iAlloc(sizeof(it_output_grid))));
  it_output_grid* grid = holder.p;
  if (!rq->image || !filled.p || !rows_touched.p || !grid)
    return fail("Failed to allocate Memory for raster image data");
  grid->west = rq->west;
  grid->south = rq->north - rq->size_y * rq->spacing_y;
  grid->spacing_x = rq->spacing_x;
  grid->spacing_y = rq->spacing_y;
  grid->size_x = rq->size_x;
  grid->size_y = rq->size_y;
  grid->image = static_cast<uint8_t*>(rq->image);
  grid->filled = filled.p;  // fresh from its allocation, as the image
  grid->rows_touched = rows_touched.p;

  if (it_area_import(&list, rq, factor, grid) != 1) return fail("Unable to get the IT data.");
  if (!import_read_any(grid->written)) return fail(nullptr);
  const int64_t total = static_cast<int64_t>(grid->size_x) * grid->size_y;
  import_note_empty(total - grid->written, total, "colour index 0");
  save_stage_name(rq, "image", "nor");
  if (it_output(rq, grid, destroy) != 1) return fail("Failed to save image.");
  it_free_file(&list);
  reset_request(rq);
  return 1;
}

int32_t it_entry(aoi_params* area) {
  if (!area) return 0;
  import_request* rq = static_cast<import_request*>(iAlloc(sizeof(import_request)));
  if (!rq) {
    iError("Unable to allocate memory for the import.");
    return 0;
  }
  int32_t result = 1;
  if (area->cancelled != 1) {
    iSaveAreaToIni(area, area->extraction);
    if (import_request_utm(area, rq, 1) != 1) {
      result = 0;
    } else {
      rq->interpolation = area->interpolation;
      rq->image_output = area->image_output;
      if (area_southern(area)) rq->utm_zone = -rq->utm_zone;
      result = it_import(rq, 1) == 1 ? 1 : 0;
    }
  }
  iFree(rq->image);
  iFree(rq->first_file);
  iFree(rq);
  return result;
}
