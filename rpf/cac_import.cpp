// CAC import: front door, import main, area import across product areas and
// discs, and the output stage. The engine is in rpf/cac_extract.cpp.
#include "rpf/cac_import.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "core/settings.h"
#include "lib/geodesy.h"
#include "rpf/rpf_import.h"

namespace {

// A PA that covers every longitude (-180 up to the largest stored bound)
// holds the request's longitudes on whatever side of 180 degrees they lie.
constexpr double FULL_CIRCLE = 360.0 - 2 * CAC_BOUND_UNIT;

// Corner bits of the corner-map report.
enum { CORNER_SW = 1, CORNER_NW = 2, CORNER_NE = 4, CORNER_SE = 8, CORNERS_ALL = 15 };

// A failure of the area import: the message, then the request cleared of
// what the import put in it. Answers 0.
int16_t cac_area_fail(const char* message, import_request* rq) {
  iError("%s", message);
  request_clear_import(rq);
  return 0;
}

// A refusal of the import main: the message (through iNote), then back to
// the start-up directory.
int16_t refuse(const char* message) {
  iNote("%s", message);
  iSetDir(&startup_dir);
  return 0;
}

int16_t fail_quietly() {
  iSetDir(&startup_dir);
  return 0;
}

// Shifts a longitude by the dateline direction: with -1 a positive value
// loses 360 degrees, with +1 a negative one gains 360.
double shifted(double lon, int dateline) {
  if (dateline == -1 && lon > 0) return lon - 360;
  if (dateline == 1 && lon < 0) return lon + 360;
  return lon;
}

void corner_report(char* out, size_t size, int32_t mask) {
  auto mark = [mask](int32_t bit) { return (mask & bit) ? 'X' : 'O'; };
  std::snprintf(out, size,
                "Not all corners have been found%s%1c %1c  X = data, O = no data%s%1c %1c", "\n",
                mark(CORNER_NW), mark(CORNER_NE), "\n", mark(CORNER_SW), mark(CORNER_SE));
}

// The corners found so far: a corner counts once a segment has written the
// output pixel at that corner of the area, whatever its value (`written`
// has the image's layout, southern row first).
int32_t corners_read(const uint8_t* written, int32_t cols, int32_t rows) {
  const size_t last_row = static_cast<size_t>(rows - 1) * cols;
  int32_t mask = 0;
  if (written[0]) mask |= CORNER_SW;
  if (written[cols - 1]) mask |= CORNER_SE;
  if (written[last_row]) mask |= CORNER_NW;
  if (written[last_row + cols - 1]) mask |= CORNER_NE;
  return mask;
}

}  // namespace

const char* cac_rpf_disc_word(const FILE_SPEC* root) {
  char found[MAX_OPEN_PATH + 1];
  if (path_resolve((std::string(root->dir.path) + "/id/cd_id.dat").c_str(), found, sizeof found))
    return nullptr;
  return rpf_disc_word(root->dir.path);
}

int32_t cac_entry(aoi_params* area) {
  held_block<import_request> rq(static_cast<import_request*>(iAlloc(sizeof(import_request))));
  if (!rq.p) {
    iError("Unable to allocate memory for the import.");
    return 0;
  }
  if (!area) return 0;
  if (area->cancelled == 1) return 1;
  iSaveAreaToIni(area, area->extraction);
  if (import_request_geo(area, rq.p, 0) != 1) return 0;
  return cac_import(rq.p, 1);
}

namespace {

// Asks for the first disc's cd_id.dat (from rq->first_file, else from no
// earlier input) and makes *input the disc's root: the parent of its id
// directory. Answers 1; 0 after a message (or a cancel), the start-up
// directory current again unless the first allocation failed.
int16_t choose_first_disc(const import_request* rq, held_block<FILE_SPEC>* input) {
  held_block<FILE_SPEC> start;
  if (!rq->first_file) {
    start.reset(static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC))));
    if (!start.p) {
      iError("Unable to allocate memory for the import.");
      return 0;
    }
  }
  int32_t cancelled = 0;
  char prompt[] = "Choose cd_id.dat file";
  input->reset(iNextInput(rq->first_file ? rq->first_file : start.p, nullptr, &cancelled, nullptr,
                          prompt, "id", "cd_id.dat", "dat"));
  if (!input->p) return fail_quietly();
  if (!cac_disc_root(input->p, input->p)) {
    iError("Input directory name too long: %s", input->p->dir.path);
    return fail_quietly();
  }
  return 1;
}

// Reads the disc at `root` into a new *info. An RPF disc (no CAC
// identification id/cd_id.dat, a table of contents RPF/A.TOC) is refused
// with the word that reads it. Answers 1; 0 after a message, the start-up
// directory current again.
int16_t read_disc(const FILE_SPEC* root, held_block<cac_cd_info>* info) {
  if (const char* word = cac_rpf_disc_word(root)) {
    import_wrong_product(word, "CAC", 0);
    return fail_quietly();
  }
  info->reset(static_cast<cac_cd_info*>(iAlloc(sizeof(cac_cd_info))));
  if (!info->p) {
    iError("Unable to allocate memory for the import.");
    return fail_quietly();
  }
  if (cac_check_cd(root, info->p) != 1) return fail_quietly();
  return 1;
}

// The centre of an extents request, the latitude zone of the centre into
// *zone, and the checks of zone, zoom and extents. Answers 1; 0 after a
// message, the start-up directory current again.
int16_t choose_centre_and_zone(import_request* rq, int32_t* zone) {
  rq->interpolation = 0;
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1.0;
  if (rq->extraction != EXTRACT_CPZIE) {
    rq->center_y = (rq->south + rq->north) / 2;
    rq->center_x = (rq->west + rq->east) / 2;
  }
  *zone = 4;
  cac_zone(rq->center_y, zone);
  if (cac_polar_zone(*zone) && rq->extraction == EXTRACT_CPZIE) {
    iStatusEnd();
    return refuse("Polar CAC must use geographic extents only");
  }
  if (!(rq->zoom > 0) || !std::isfinite(rq->zoom)) {
    iError("Invalid zoom factor %g", rq->zoom);
    return fail_quietly();
  }
  if (rq->extraction != EXTRACT_CPZIE && !(rq->north > rq->south && rq->east > rq->west)) {
    iError("The area's north must lie north of its south and its east east of its west");
    return fail_quietly();
  }
  return 1;
}

// The pixel sizes of the disc's scale in `zone` (into *info) and the output
// spacings (degrees) at the request's zoom, which is then 1. Answers 1; 0
// after a message, the start-up directory current again.
int16_t output_spacing(cac_cd_info* info, import_request* rq, int32_t zone, double* spacing_x,
                       double* spacing_y) {
  if (!cac_pixel_sizes(info->scale, zone, &info->lat_pixel_size, &info->lon_pixel_size))
    return fail_quietly();
  *spacing_y = info->lat_pixel_size / rq->zoom;
  *spacing_x = info->lon_pixel_size / rq->zoom;
  rq->zoom = 1.0;
  rq->projection = REQUEST_PROJ_ARC;
  return 1;
}

// The output size: a GEZ request's from its extents; every extents request
// needs two pixels a side (its spacing divides by size - 1), a centre point
// one; then the size limit and, for GEZ, the user's confirmation. Answers
// 1; 0 after a message, the start-up directory current again.
int16_t size_output(import_request* rq, double spacing_x, double spacing_y) {
  if (rq->extraction == EXTRACT_GEZ) {
    rq->size_y = request_gez_size(rq->north - rq->south, spacing_y);
    rq->size_x = request_gez_size(rq->east - rq->west, spacing_x);
  }
  const int32_t min_size = rq->extraction == EXTRACT_CPZIE ? 1 : 2;
  if (rq->size_x < min_size || rq->size_y < min_size) {
    iError("Invalid output size %ld x %ld pixels", static_cast<long>(rq->size_x),
           static_cast<long>(rq->size_y));
    return fail_quietly();
  }
  const int64_t pixels = static_cast<int64_t>(rq->size_x) * rq->size_y;
  if (settings.output_limit != -1 && pixels > settings.output_limit) {
    iStatusEnd();
    return refuse("CAC Import Exceeded Output File Limit");
  }
  if (rq->extraction == EXTRACT_GEZ && iConfirmSize(rq->size_y, rq->size_x) == 0) {
    iStatusEnd();
    return refuse("CAC Import Cancelled");
  }
  return 1;
}

// The extents of a centre-point request; the spacings of an extents
// request.
void place_output(import_request* rq, double spacing_x, double spacing_y) {
  if (rq->extraction == EXTRACT_CPZIE) {
    request_centre_extents(rq, spacing_x, spacing_y);
  } else {
    rq->spacing_x = (rq->east - rq->west) / (rq->size_x - 1);
    rq->spacing_y = (rq->north - rq->south) / (rq->size_y - 1);
  }
}

// The request's image, all 0 (as iAlloc gives it), once the memory for it
// and the area import's written mask is known to be there. Answers 1; 0
// after a message, the start-up directory current again.
int16_t allocate_image(import_request* rq) {
  if (!iOutputMemoryFits(rq->size_x, rq->size_y, 2)) return fail_quietly();
  rq->image = iAllocArray(static_cast<size_t>(rq->size_x), static_cast<size_t>(rq->size_y));
  if (!rq->image) {
    iError("Failed to allocate Memory for raster image data");
    return fail_quietly();
  }
  return 1;
}

// The area import across discs, then the save. Answers 1 after the save;
// 0 after a message, the start-up directory current again.
int16_t import_and_save(cac_cd_info* info, import_request* rq, int16_t destroy) {
  held_block<uint8_t> palette(static_cast<uint8_t*>(iAlloc(SZ_CAC_PALETTE)));
  if (!palette.p) {
    iError("Error allocating space for palette.");
    return fail_quietly();
  }
  if (cac_area_import(info, rq, palette.p) != 1) return refuse("Unable to get the CAC data.");
  save_stage_name(rq, "image", "cac");
  if (cac_output(info, rq, palette.p, destroy) != 1) return fail_quietly();
  return 1;
}

// The import main's steps (see cac_import, which releases the image after
// a failure).
int16_t import_steps(import_request* rq, int16_t destroy) {
  held_block<FILE_SPEC> input;
  if (!choose_first_disc(rq, &input)) return 0;
  // The request names the disc's root while the import runs.
  struct first_file_restore {
    import_request* rq;
    FILE_SPEC* original;
    ~first_file_restore() { rq->first_file = original; }
  } restore_first{rq, rq->first_file};
  rq->first_file = input.p;

  held_block<cac_cd_info> info;
  if (!read_disc(input.p, &info)) return 0;
  int32_t zone = 0;
  if (!choose_centre_and_zone(rq, &zone)) return 0;
  double spacing_x = 0, spacing_y = 0;
  if (!output_spacing(info.p, rq, zone, &spacing_x, &spacing_y)) return 0;
  if (!size_output(rq, spacing_x, spacing_y)) return 0;
  place_output(rq, spacing_x, spacing_y);
  if (!allocate_image(rq)) return 0;
  return import_and_save(info.p, rq, destroy);
}

}  // namespace

int16_t cac_import(import_request* rq, int16_t destroy) {
  const int16_t result = import_steps(rq, destroy);
  if (result != 1) {
    iFree(rq->image);
    rq->image = nullptr;
  }
  return result;
}

namespace {

// The state of the walk over discs of one area import.
struct disc_walk {
  int dateline;                     // -1 / +1: longitudes are taken across 180 degrees (shifted())
  bool first_disc = true;           // the disc in use is the first
  bool palette_read = false;        // the first disc's palette has been read
  bool disc_read = true;            // false while the disc in use could not be read (it said why)
  int64_t counter = 0;              // output pixels written
  uint8_t* written = nullptr;       // 1 where a segment has written the output pixel
  std::vector<uint8_t> rows_ready;  // rows of `written` set up (cac_extract_area)
  cac_grid grid;
  // The grid's outer east and south edges: the last column's and the
  // southern row's pixels reach one spacing beyond the request's labels.
  double grid_east, grid_south;
};

// The walk's start for the request.
disc_walk start_walk(const import_request* rq) {
  disc_walk w;
  w.dateline = rq->west < -180 ? -1 : (rq->east > 180 ? 1 : 0);
  w.grid = cac_grid{rq->west, rq->north, rq->spacing_x, rq->spacing_y, rq->size_x, rq->size_y};
  w.grid_east = w.grid.west + w.grid.cols * w.grid.dx;
  w.grid_south = w.grid.north - w.grid.rows * w.grid.dy;
  return w;
}

// The bounds of PA k in the request's longitudes into *pa (a PA across 180
// degrees sets *dateline by the request's west). Answers whether the PA
// overlaps the request in the request's zone, the request reaching east and
// south to the centres of the grid's last column and row (which lie beyond
// its east and south edges, perhaps in a PA the request does not reach).
bool pa_overlaps(const cac_cd_info* info, int32_t k, const import_request* rq,
                 const disc_walk& w, int* dateline, cac_box* pa) {
  const double* b = info->pa_bounds[k];
  if (b[CAC_WEST] > 0 && b[CAC_EAST] < 0) {
    if (rq->west > 0) *dateline = 1;
    if (rq->west < 0) *dateline = -1;
  }
  pa->west = shifted(b[CAC_WEST], *dateline);
  pa->east = shifted(b[CAC_EAST], *dateline);
  if (b[CAC_EAST] - b[CAC_WEST] >= FULL_CIRCLE) {
    // Every longitude: the request's and the grid's beyond them.
    pa->west = -HUGE_VAL;
    pa->east = HUGE_VAL;
  }
  pa->south = b[CAC_SOUTH];
  pa->north = b[CAC_NORTH];
  const double east = std::fmax(rq->east, w.grid_east - 0.5 * w.grid.dx);
  const double south = std::fmin(rq->south, w.grid_south + 0.5 * w.grid.dy);
  return south <= pa->north && rq->north >= pa->south && rq->west <= pa->east &&
         east >= pa->west && info->pa_zone[k] == info->zone;
}

// Imports every PA of the disc in use (when it could be read) that
// overlaps the request, reading the palette from the first disc's first
// such PA; *found tells whether one did. Answers 1; 0 after a message, the
// status ended and the request reset.
int16_t import_disc_pas(cac_cd_info* info, import_request* rq, uint8_t* palette, disc_walk* w,
                        bool* found) {
  for (int32_t k = 0; w->disc_read && k < info->pa_count; ++k) {
    cac_box pa;
    if (!pa_overlaps(info, k, rq, *w, &w->dateline, &pa)) continue;
    *found = true;
    info->pa_current = k;
    if (w->first_disc && !w->palette_read) {
      if (cac_read_palette(rq->first_file, info, palette) != 1) {
        iStatusEnd();
        return cac_area_fail("Cannot read CAC Palette", rq);
      }
      w->palette_read = true;
    }
    // The PA's rectangle within the grid's outer edges (the last column's
    // and the southern row's pixels reach one spacing beyond the request's
    // east and south): a sample beyond the PA's rectangle is not its data,
    // even where its segment holds pixels there.
    const cac_box clip{std::fmax(rq->west, pa.west), std::fmin(w->grid_east, pa.east),
                       std::fmax(w->grid_south, pa.south), std::fmin(rq->north, pa.north)};
    const int16_t ok =
        cac_extract_area(rq->first_file, info, clip, w->grid, &w->counter,
                         static_cast<uint8_t*>(rq->image), w->written, w->rows_ready.data());
    if (ok != 1) {
      iStatusEnd();
      return cac_area_fail("Unable to get the CAC data.", rq);
    }
  }
  return 1;
}

enum next_disc_result { NEXT_DISC, NO_MORE_DISCS, NEXT_DISC_FAILED };

// Asks for the next disc, naming the corners still missing (`mask`), and
// reads it into *info; a disc that cannot be read holds nothing for the
// area: *info keeps the last disc read and w->disc_read is false. Answers
// NEXT_DISC; NO_MORE_DISCS when none is given (what was imported stays and
// is saved); NEXT_DISC_FAILED after a message, the request reset.
next_disc_result ask_next_disc(cac_cd_info* info, import_request* rq, int32_t mask, disc_walk* w) {
  w->first_disc = false;
  iSetDir(&startup_dir);
  char report[160];
  corner_report(report, sizeof report, mask);
  int32_t cancelled = 0;
  char prompt[] = "Choose cd_id.dat file";
  FILE_SPEC* answer = iNextInput(rq->first_file, report, &cancelled, "Mount next CAC CD-ROM",
                                 prompt, "id", "cd_id.dat", "dat");
  if (cancelled == 1 || !answer) {
    iFree(answer);
    return NO_MORE_DISCS;
  }
  if (!cac_disc_root(answer, answer)) {
    iFree(answer);
    iStatusEnd();
    iError("Input directory name too long");
    cac_area_fail("Unable to get the CAC data.", rq);
    return NEXT_DISC_FAILED;
  }
  *rq->first_file = *answer;
  iFree(answer);
  const cac_cd_info last_read = *info;
  w->disc_read = cac_check_cd(rq->first_file, info) == 1;
  if (!w->disc_read) *info = last_read;
  return NEXT_DISC;
}

}  // namespace

int16_t cac_area_import(cac_cd_info* info, import_request* rq, uint8_t* palette) {
  if (iStatusStart("Extracting CAC data", "0 Percent Complete") != 1) {
    iError("Failed to create Status dialog!");
    return 0;
  }
  cac_zone((rq->south + rq->north) / 2, &info->zone);
  disc_walk w = start_walk(rq);
  held_block<uint8_t> written(
      static_cast<uint8_t*>(iAllocArray(static_cast<size_t>(rq->size_x), rq->size_y)));
  if (!written.p) {
    iStatusEnd();
    return cac_area_fail("Failed to allocate Memory for raster image data", rq);
  }
  w.written = written.p;
  w.rows_ready.assign(static_cast<size_t>(rq->size_y), 0);
  int32_t mask = 0;
  while (mask != CORNERS_ALL) {
    bool found = false;
    if (!import_disc_pas(info, rq, palette, &w, &found)) return 0;
    if (!found && w.first_disc) {
      iStatusEnd();
      return cac_area_fail("Area does not fall within this CDROM", rq);
    }
    // A later disc without the area: what earlier discs gave stays.
    if (!found && w.disc_read) iNote("Area does not fall within this CDROM");
    mask = corners_read(w.written, rq->size_x, rq->size_y);
    if (mask == CORNERS_ALL) break;
    // Corners are missing: the next disc.
    const next_disc_result next = ask_next_disc(info, rq, mask, &w);
    if (next == NEXT_DISC_FAILED) return 0;
    if (next == NO_MORE_DISCS) break;
  }
  iStatusEnd();
  // The count is of the pixels taken from the segments.
  if (!import_read_any(w.counter)) {
    request_clear_import(rq);
    return 0;
  }
  const int64_t total = static_cast<int64_t>(rq->size_x) * rq->size_y;
  import_note_empty(total - w.counter, total, "colour index 0");
  return 1;
}

int32_t cac_raster_header(const cac_cd_info* info, RASTER* raster) {
  raster->bits = 8;
  raster->num_type = NUM_TYPE_UINT8;
  raster->color_type = COLOR_INDIRECT;
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::memcpy(raster->producer, info->cd_id, SZ_CAC_CD_ID);
  raster->projection = RASTER_PROJ_GEOGRAPHIC;
  raster->vert_units = RASTER_VERT_METRES;
  raster->coord_code = REQUEST_PROJ_ARC;
  raster->datum = RASTER_DATUM_WGS84;
  raster->datum_aux = 2;
  raster->accuracy[0] = info->lon_pixel_size;
  raster->accuracy[1] = info->lon_pixel_size;
  raster->accuracy[2] = info->lat_pixel_size;
  raster->accuracy[3] = info->lat_pixel_size;
  return 0;
}

int16_t cac_output(const cac_cd_info* info, import_request* rq, const uint8_t* palette,
                   int16_t destroy) {
  const save_stage stage{"cac", SAVE_CENTRE_MIDDLE, destroy != 0};
  return save_request_image(rq, stage, [info, palette](RASTER* raster) -> const char* {
    cac_raster_header(info, raster);
    // The disc's palette holds its reds, greens and blues one after the
    // other, behind a leading byte.
    PALETTE* p = save_stage_palette(raster, 256);
    if (!p) return "Unable to construct palette.";
    for (int i = 0; i < 256; ++i)
      p->entries[i] = save_colour(palette[1 + i], palette[257 + i], palette[513 + i]);
    return nullptr;
  });
}
