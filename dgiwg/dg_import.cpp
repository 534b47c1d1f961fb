// ASRP, USRP and SRG imports: the front door, the import main with its scale
// pick list and output grid, and the area import across data sets and
// discs.
//
// ASRP works in degrees on the ARC zone grid (WGS 84); USRP and SRG in UTM
// metres on the product's own ellipsoid (its sources' ELC: International
// 1924 for "INT" and "EUR", WGS 84 otherwise), in the UTM zone of the
// product's images (the area is taken into that zone when it was typed in
// another).
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "core/text.h"
#include "dgiwg/dg_import.h"
#include "dgiwg/dg_zone.h"
#include "lib/geodesy.h"

namespace dgiwg {

namespace {

const char kTitle[] = "DGIWG Area Import";

// Pixels along a parallel for 360 degrees at 1:1,000,000, by (zone - 1) mod
// 9 (the last: the polar zones 9 and 18); along a meridian every zone has
// 400384.
const int32_t kZonePixels[9] = {369664, 302592, 245760, 199168, 163328,
                                137216, 110080, 82432,  400384};
constexpr int32_t kMeridianPixels = 400384;

constexpr double kWgs84A = 6378137.0, kWgs84Rf = 298.257223563;
constexpr double kIntlA = 6378388.0, kIntlRf = 297.0;

bool geographic(int32_t type) {
  return type == DG_ASRP || type == DG_ASRP_CDV || type == DG_ASRP_5;
}
bool polar_zone(int32_t zone) { return zone == 9 || zone == 18; }

// The pixel count of a table value at scale factor f: rounded, then raised
// to a multiple of 512.
double zone_count(double table_value, double f) {
  double n = std::round(table_value * f);
  const double rest = std::fmod(n, 512.0);
  if (rest != 0) n += 512.0 - rest;
  return n;
}

dg_ellipsoid ellipsoid_of(const dgiwg_header_set* set) {
  return dgiwg_international(set) ? dg_ellipsoid{kIntlA, kIntlRf} : dg_ellipsoid{kWgs84A, kWgs84Rf};
}

// The box {west, east, south, north} of the rectangle of degrees in UTM zone
// `zone` (negative: southern): the extremes of its corners and edge
// midpoints.
void utm_box(const dg_ellipsoid& e, int32_t zone, double west, double south, double east,
             double north, double box[4]) {
  box[0] = box[2] = 1e300;
  box[1] = box[3] = -1e300;
  const double lons[3] = {west, (west + east) / 2, east};
  const double lats[3] = {south, (south + north) / 2, north};
  for (double lon : lons)
    for (double lat : lats) {
      double n = 0, x = 0;
      dg_utm_forward(e, lat * M_PI / 180, lon * M_PI / 180, std::abs(zone), &n, &x);
      if (zone > 0 && lat < 0) n -= 10000000.0;
      if (zone < 0 && lat >= 0) n += 10000000.0;
      box[0] = std::fmin(box[0], x);
      box[1] = std::fmax(box[1], x);
      box[2] = std::fmin(box[2], n);
      box[3] = std::fmax(box[3], n);
    }
}

}  // namespace

namespace {

// The output size of a request: at least min_size pixels each way, within
// the "-govsize" limit (none when limit_message is null) and, for GEZ,
// confirmed by the user. 1; 0 after a message.
int16_t output_size_ok(const import_request* rq, int32_t min_size, const char* limit_message,
                       const char* cancel_message) {
  if (rq->size_x < min_size || rq->size_y < min_size) {
    iError("Invalid output size %ld x %ld pixels", static_cast<long>(rq->size_x),
           static_cast<long>(rq->size_y));
    return 0;
  }
  const int64_t pixels = static_cast<int64_t>(rq->size_x) * rq->size_y;
  if (limit_message && settings.output_limit != -1 && pixels > settings.output_limit) {
    iStatusEnd();
    iError("%s", limit_message);
    return 0;
  }
  if (rq->extraction == EXTRACT_GEZ && iConfirmSize(rq->size_y, rq->size_x) == 0) {
    iStatusEnd();
    iError("%s", cancel_message);
    return 0;
  }
  return 1;
}

// The output grid of a polar request (GEZ or GEIE) from the polar pixel
// size p (degrees at zoom 1, the image origin `origin` {latitude,
// longitude}): GEZ takes its size from the area's box on the polar grid at
// 360 / p x zoom pixels per 360 degrees; both spacings become the polar
// spacing. 1; 0 after a message.
int16_t polar_request_grid(import_request* rq, double p, const double origin[2]) {
  if (rq->extraction == EXTRACT_GEZ) {
    if (!(rq->zoom > 0) || !std::isfinite(rq->zoom)) {
      iError("Invalid zoom factor %g", rq->zoom);
      return 0;
    }
    p /= rq->zoom;
  }
  if (!(rq->west < rq->east && rq->south < rq->north && rq->south >= -90 && rq->north <= 90 &&
        std::isfinite(rq->east - rq->west))) {
    iError("The area's extents are empty or reversed");
    return 0;
  }
  if (rq->extraction == EXTRACT_GEZ) {
    double box[4];
    polar_bbox(rq->north, rq->south, rq->west, rq->east, box, origin, 360.0 / p);
    const double sx = std::round(box[1] - box[0]) + 1, sy = std::round(box[3] - box[2]) + 1;
    if (!(sx <= INT32_MAX && sy <= INT32_MAX)) {
      iError("The area gives an output of %g x %g pixels", sx, sy);
      return 0;
    }
    rq->size_x = static_cast<int32_t>(sx);
    rq->size_y = static_cast<int32_t>(sy);
  }
  if (output_size_ok(rq, 1, "DGIWG Import Exceeded Output File Limit", "DGIWG Import Cancelled") !=
      1)
    return 0;
  rq->spacing_x = rq->spacing_y = p;
  return 1;
}

}  // namespace

void dg_note_empty(const dg_output& out, const import_request* rq) {
  int64_t total = static_cast<int64_t>(out.size_x) * out.size_y;
  int64_t empty = total - out.pixels;
  if (out.polar) {
    // Longitudes move by 360 degrees when the area reaches past -180 or 180.
    const int shift = rq->west < -180 ? -1 : rq->east > 180 ? 1 : 0;
    total = empty = 0;
    for (int32_t r = 0; r < out.size_y; ++r)
      for (int32_t c = 0; c < out.size_x; ++c) {
        const double point[2] = {c + 0.5 + out.polar_bx, (out.size_y - 1 - r) + 0.5 + out.polar_by};
        double geo[2];
        polar_to_geo(point, geo, out.polar_origin, out.polar_pixels);
        double lon = geo[1];
        if (shift == -1 && lon > 0) lon -= 360;
        if (shift == 1 && lon < 0) lon += 360;
        if (!(geo[0] >= rq->south && geo[0] <= rq->north && lon >= rq->west && lon <= rq->east))
          continue;
        ++total;
        empty += out.written[static_cast<int64_t>(r) * out.size_x + c] == 0;
      }
  }
  import_note_empty(empty, total, "colour index 0");
}

int32_t dg_corners_read(const dg_output& out) {
  return dg_corners_with_data(out.size_x, out.size_y, [&out](int32_t col, int32_t row) {
    return out.written[static_cast<int64_t>(row) * out.size_x + col] != 0;
  });
}

int16_t dg_request_grid(import_request* rq, double px, double py, const char* limit_message,
                        const char* cancel_message) {
  const bool cpzie = rq->extraction == EXTRACT_CPZIE;
  const bool gez = rq->extraction == EXTRACT_GEZ;
  if (cpzie || gez) {
    if (!(rq->zoom > 0) || !std::isfinite(rq->zoom)) {
      iError("Invalid zoom factor %g", rq->zoom);
      return 0;
    }
    px /= rq->zoom;
    py /= rq->zoom;
  }
  if (!cpzie && !(rq->west < rq->east && rq->south < rq->north &&
                  std::isfinite(rq->east - rq->west) && std::isfinite(rq->north - rq->south))) {
    iError("The area's extents are empty or reversed");
    return 0;
  }
  if (gez) {
    const double sy = std::round((rq->north - rq->south) / py) + 1;
    const double sx = std::round((rq->east - rq->west) / px) + 1;
    if (!(sx <= INT32_MAX && sy <= INT32_MAX)) {
      iError("The area gives an output of %g x %g pixels", sx, sy);
      return 0;
    }
    rq->size_x = static_cast<int32_t>(sx);
    rq->size_y = static_cast<int32_t>(sy);
  }
  // Extents divide by size - 1.
  if (output_size_ok(rq, cpzie ? 1 : 2, limit_message, cancel_message) != 1) return 0;
  if (cpzie) {
    request_centre_extents(rq, px, py);
  } else {
    rq->spacing_x = (rq->east - rq->west) / (rq->size_x - 1);
    rq->spacing_y = (rq->north - rq->south) / (rq->size_y - 1);
  }
  return 1;
}

int16_t dg_import_state::fail(const char* message) {
  if (message) iError("%s", message);
  iSetDir(&startup_dir);
  cleanup();
  return 0;
}

void dg_import_state::cleanup() {
  if (tree) tree = dg_cdrom_free(tree);
  if (set) dgiwg_release_headers(set);
  if (rq) {
    iFree(rq->image);
    rq->image = nullptr;
  }
  iFree(colours);
  colours = nullptr;
  iFree(written);
  written = nullptr;
  iFree(rows_touched);
  rows_touched = nullptr;
}

FILE_SPEC* dg_ask_thf(const FILE_SPEC* start, const char* note, int32_t* cancelled,
                      const char* mount, const char* thf_name) {
  char prompt[] = "Choose .thf file";
  FILE_SPEC* spec = iNextInput(start, note, cancelled, mount, prompt, nullptr, thf_name, "thf");
  if (!spec || !thf_name) return spec;
  // An answer naming the file itself: its directory and its name as the
  // disc spells it.
  char found[SZ_DIRECTORY];
  struct stat st;
  if (path_resolve(spec->dir.path, found, sizeof found) != 1 || stat(found, &st) != 0 ||
      !S_ISREG(st.st_mode))
    return spec;
  const std::string path = found;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIRECTORY here;
  if (!text_copy(spec->name, name.c_str()) || iStrToDir(dir.c_str(), &here) != 1) return spec;
  spec->dir = here;
  return spec;
}

FILE_SPEC* dg_import_state::choose_thf(const char* thf_name) {
  int32_t cancelled = 0;
  FILE_SPEC* chosen = dg_ask_thf(nullptr, nullptr, &cancelled, nullptr, thf_name);
  if (!chosen) {
    fail("DGIWG Import Cancelled");
    return nullptr;
  }
  rq->first_file = chosen;
  return chosen;
}

void dg_request_from_area(const aoi_params* area, import_request* rq) {
  rq->interpolation = area->interpolation;
  rq->image_output = area->image_output;
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1.0;
  if (rq->extraction != EXTRACT_CPZIE) {
    rq->center_y = (rq->south + rq->north) / 2;
    rq->center_x = (rq->west + rq->east) / 2;
  }
}

int16_t dg_import_state::allocate() {
  // The image and its written mask.
  if (!iOutputMemoryFits(rq->size_x, rq->size_y, 2)) return fail(nullptr);
  const size_t pixels = static_cast<size_t>(rq->size_x) * static_cast<size_t>(rq->size_y);
  colours = static_cast<dg_colour_table*>(iAlloc(sizeof(dg_colour_table)));
  rq->image = iAllocArray(static_cast<size_t>(rq->size_x), static_cast<size_t>(rq->size_y));
  written = static_cast<uint8_t*>(iAllocArray(pixels, 1));
  rows_touched = static_cast<uint8_t*>(iAllocArray(static_cast<size_t>(rq->size_y), 1));
  if (!colours || !rq->image || !written || !rows_touched)
    return fail("Failed to allocate Memory for raster image data");
  // All come zero-filled (nothing written): clearing them again would
  // touch every page of a large output before the first pixel is read.
  out = dg_output{};
  out.image = static_cast<uint8_t*>(rq->image);
  out.written = written;
  out.rows_touched = rows_touched;
  out.size_x = rq->size_x;
  out.size_y = rq->size_y;
  out.west = rq->west;
  out.south = rq->north - rq->size_y * rq->spacing_y;
  out.sx = rq->spacing_x;
  out.sy = rq->spacing_y;
  return 1;
}

int16_t dg_enter_thf_dir(const FILE_SPEC& thf) {
  if (iSetDir(&thf.dir) == 1) return 1;
  const int err = errno;
  iError("Failed to change directory");
  iError("  %s: %s", thf.dir.path, std::strerror(err));
  return 0;
}

int16_t dg_next_disc(import_request* rq, int32_t mask, const char* mount, const char* thf_name,
                     FILE_SPEC* next) {
  iSetDir(&startup_dir);
  auto mark = [mask](int32_t bit) { return (mask & bit) ? 'X' : 'O'; };
  char note[160];
  std::snprintf(note, sizeof note,
                "Not all corners have been found%s%1c %1c  X = data, O = no data%s%1c %1c", "\n",
                mark(CORNER_NW), mark(CORNER_NE), "\n", mark(CORNER_SW), mark(CORNER_SE));
  int32_t cancelled = 0;
  FILE_SPEC* chosen = dg_ask_thf(rq->first_file, note, &cancelled, mount, thf_name);
  if (!chosen) {
    if (cancelled != 1) return -1;
    return 0;  // keep what has been read
  }
  *next = *chosen;
  *rq->first_file = *chosen;
  iFree(chosen);
  return 1;
}

int32_t dg_run_entry(aoi_params* area,
                     int16_t (*import)(aoi_params*, import_request*, dgiwg_header_set*)) {
  if (!area) return 0;
  auto* set = static_cast<dgiwg_header_set*>(iAlloc(sizeof(dgiwg_header_set)));
  auto* rq = static_cast<import_request*>(iAlloc(sizeof(import_request)));
  int32_t result = 0;
  if (!set || !rq) {
    iError("Unable to allocate memory for the import.");
  } else if (area->cancelled != 1) {
    dgiwg_init_set(set);
    iSaveAreaToIni(area, area->extraction);
    result = import(area, rq, set) == 1 ? 1 : 0;
  }
  if (rq) {
    iFree(rq->image);
    iFree(rq->first_file);
  }
  iFree(rq);
  iFree(set);
  return result;
}

namespace {

// The scale pick list: one row per distinct scale of the data sets' first
// images, in order of appearance; no question when there is one. 1 with
// *scale; 0 when the user stopped or no data set has a scale.
int16_t select_scale(const cdrom* tree, int32_t* scale) {
  std::vector<int32_t> scales;
  for (const DG_DR* dr = tree->dr; dr; dr = dr->next) {
    const int32_t s = dr->images ? dr->images->SCA : 0;
    if (s <= 0) continue;
    bool seen = false;
    for (int32_t t : scales) seen = seen || t == s;
    if (!seen) scales.push_back(s);
  }
  if (scales.empty()) {
    iError("No DGIWG data set of this disc has a scale");
    return 0;
  }
  if (scales.size() == 1) {
    *scale = scales[0];
    return 1;
  }
  list_choice choice;
  std::memset(&choice, 0, sizeof choice);
  std::snprintf(choice.title, sizeof choice.title, "%s", "DGIWG Scale Selection");
  choice.rows = text_list_new();
  if (!choice.rows) return 0;
  for (int32_t s : scales) text_list_addf(choice.rows, "Scale 1/%ld", static_cast<long>(s));
  const int16_t answer = iListSelect(&choice);
  text_list_free(choice.rows);
  if (answer != 1 || choice.stop == 1 || choice.index < 0 ||
      choice.index >= static_cast<int32_t>(scales.size()))
    return 0;
  *scale = scales[static_cast<size_t>(choice.index)];
  return 1;
}

// The first image of the first data set of scale `scale`.
const DG_IMG* first_image_of_scale(const cdrom* tree, int32_t scale) {
  for (const DG_DR* dr = tree->dr; dr; dr = dr->next)
    if (dr->images && dr->images->SCA == scale) return dr->images;
  return nullptr;
}

// Takes a UTM request of zone `from` into zone `to` (both signed by
// hemisphere).
void request_to_zone(const dg_ellipsoid& e, import_request* rq, int32_t from, int32_t to) {
  if (from == to) return;
  if (rq->extraction == EXTRACT_CPZIE) {
    dg_to_zone(e, from, to, rq->center_y, rq->center_x, &rq->center_y, &rq->center_x);
  } else {
    double box[4] = {1e300, -1e300, 1e300, -1e300};
    const double xs[2] = {rq->west, rq->east}, ys[2] = {rq->south, rq->north};
    for (double x : xs)
      for (double y : ys) {
        double n, ea;
        dg_to_zone(e, from, to, y, x, &n, &ea);
        box[0] = std::fmin(box[0], ea);
        box[1] = std::fmax(box[1], ea);
        box[2] = std::fmin(box[2], n);
        box[3] = std::fmax(box[3], n);
      }
    rq->west = box[0];
    rq->east = box[1];
    rq->south = box[2];
    rq->north = box[3];
  }
  iNote("The area is taken in UTM zone %ld, the zone of the DGIWG images",
        static_cast<long>(std::abs(to)));
}

// The import under the word `asked` ("ASRP", "USRP" or "SRG"): the
// product the transmittal header names among the three is read, with a
// note when it is not the word's; a disc of another product (CRP, ADRG,
// ADRI) fails once its transmittal header is read.
int16_t dgiwg_import(aoi_params* area, import_request* rq, dgiwg_header_set* set,
                     const char* asked) {
  dg_import_state st;
  st.set = set;
  st.rq = rq;

  FILE_SPEC* chosen = st.choose_thf(nullptr);
  if (!chosen) return 0;
  if (dg_enter_thf_dir(*chosen) != 1) return st.fail(nullptr);
  set->start_spec = *chosen;
  set->thf.thf_spec = *chosen;
  if (dgiwg_read_headers(set, asked) != 1) return st.fail(nullptr);
  const int32_t type = set->thf.product_type;
  if (type != DG_ASRP && type != DG_ASRP_CDV && type != DG_ASRP_5 && type != DG_USRP &&
      type != DG_SRG)
    return st.fail("This transmittal holds no ASRP, USRP or SRG product");
  const std::string held = dgiwg_held_product(set);
  if (held != asked) iNote("The disc holds %s: it is read as %s.", held.c_str(), held.c_str());
  st.tree = dg_cdrom_build(nullptr, set);
  if (!st.tree) return st.fail(nullptr);

  const bool geo = geographic(type);
  const dg_ellipsoid e = ellipsoid_of(set);
  if (geo ? import_request_geo(area, rq, 0) != 1
          : import_request_utm(area, rq, dgiwg_international(set) ? 1 : 0) != 1)
    return st.fail(nullptr);
  dg_request_from_area(area, rq);
  if (rq->zoom > 0 && 1.0 / rq->zoom >= 16)
    return st.fail("DGIWG data cannot be read at a zoom of 1/16 or less");

  int32_t scale = 0;
  if (select_scale(st.tree, &scale) != 1) return st.fail(nullptr);
  const DG_IMG* img = first_image_of_scale(st.tree, scale);
  if (!img) return st.fail("Failed to locate DG_IMG Data structure requested");
  const double f = 1000000.0 / scale;

  int32_t zone = 0;
  double px = 0, py = 0;
  if (geo) {
    if (arc_zone(rq->center_y, &zone) != 1 || zone < 1)
      return st.fail("The area lies outside the ARC zones");
    if (polar_zone(zone) && rq->extraction == EXTRACT_CPZIE)
      return st.fail("Polar DGIWG and Center Point not valid");
    rq->projection = polar_zone(zone) ? REQUEST_PROJ_POLAR : REQUEST_PROJ_ARC;
    px = 360.0 / zone_count(kZonePixels[(zone - 1) % 9], f);
    py = 360.0 / zone_count(kMeridianPixels, f);
  } else {
    // The images' zone, southern zones negative; the area, converted in
    // the zone of its south-west corner or centre, is taken into it.
    zone = img->ZNA;
    if (zone == 0 || std::abs(zone) > 60) return st.fail("The DGIWG image names no UTM zone");
    if (!(img->LOD > 0) || !(img->LAD > 0)) return st.fail("The DGIWG image has no pixel size");
    // The area's northings count as the images' zone does (southern zones
    // from 10,000 km below the equator).
    const int32_t from = zone < 0 ? -std::abs(rq->utm_zone) : std::abs(rq->utm_zone);
    if (from == 0) return st.fail("A USRP or SRG area must lie in a UTM zone");
    request_to_zone(e, rq, from, zone);
    rq->utm_zone = zone;
    rq->projection = REQUEST_PROJ_UTM;
    px = img->LOD;
    py = img->LAD;
  }
  const bool polar = geo && polar_zone(zone);
  const double origin[2] = {img->PSO, img->LSO};
  if (polar ? polar_request_grid(rq, py, origin) != 1
            : dg_request_grid(rq, px, py, "DGIWG Import Exceeded Output File Limit",
                              "DGIWG Import Cancelled") != 1)
    return st.fail(nullptr);

  if (st.allocate() != 1) return 0;
  cdrom* tree = st.tree;
  st.tree = nullptr;  // the area import frees it
  if (dgiwg_area_import(set, &tree, rq, zone, scale, st.colours, &st.out) != 1)
    return st.fail("Unable to get the DGIWG data.");
  if (!import_read_any(st.out.pixels)) return st.fail(nullptr);
  dg_note_empty(st.out, rq);

  const char* ext = geo ? "asr" : type == DG_USRP ? "usr" : "srg";
  std::snprintf(rq->extension, sizeof rq->extension, "%s", ext);
  std::snprintf(rq->base_name, sizeof rq->base_name, "image.%s", ext);
  if (dgiwg_output(set, rq, st.colours, 1) != 1) return st.fail("Failed to save image.");
  st.cleanup();
  return 1;
}

}  // namespace

bool dgiwg_international(const dgiwg_header_set* set) {
  // The first source read: a data set that is not on the disc has none.
  const char* elc = "";
  const gen_file* g = set->gen;
  while (g && !(g->sou && g->sou->r1)) g = g->next;
  if (g) elc = g->sou->r1->ELC;
  return std::strncmp(elc, "INT", 3) == 0 || std::strncmp(elc, "EUR", 3) == 0;
}

const DG_IMG* dg_locate(const cdrom* tree, int16_t number, int32_t key) {
  for (const DG_DR* dr = tree ? tree->dr : nullptr; dr; dr = dr->next) {
    if (dr->number != number) continue;
    for (const DG_IMG* img = dr->images; img; img = img->next)
      if (img->ZNA == key) return img;
    break;
  }
  iError("Failed to locate DG_IMG Data structure requested");
  return nullptr;
}

int16_t dg_area_fail(cdrom** tree, const char* message) {
  if (message) iError("%s", message);
  iStatusEnd();
  iSetDir(&startup_dir);
  *tree = dg_cdrom_free(*tree);
  return 0;
}

int16_t dg_area_done(cdrom** tree) {
  iSetDir(&startup_dir);
  iStatusEnd();
  *tree = dg_cdrom_free(*tree);
  return 1;
}

namespace {

// What the area import carries from data set to data set and from disc to
// disc.
struct area_pass {
  dgiwg_header_set* set;
  import_request* rq;
  dg_colour_table* colours;
  dg_output* out;
  int32_t type;
  bool geo;
  bool polar;  // on the polar grid of ARC zone 9 or 18
  dg_ellipsoid e;
  int32_t zone;  // the ARC zone, or the UTM zone (negative south)
  // The output grid's outer box, or the request's degrees for an output on
  // the polar grid.
  dg_area area;
  long found;  // images read into the output
};

// The pass of an area import of the output `out` (its grid set) in zone
// `zone`: the area's box and its wrap.
area_pass begin_pass(dgiwg_header_set* set, import_request* rq, int32_t zone,
                     dg_colour_table* colours, dg_output* out) {
  area_pass p{};
  p.set = set;
  p.rq = rq;
  p.colours = colours;
  p.out = out;
  p.type = set->thf.product_type;
  p.geo = geographic(p.type);
  p.e = ellipsoid_of(set);
  p.polar = p.geo && polar_zone(zone);
  p.zone = zone;
  p.area = dg_area::of_output(*out);
  if (p.polar) {
    p.area.box[0] = rq->west;
    p.area.box[1] = rq->east;
    p.area.box[2] = rq->south;
    p.area.box[3] = rq->north;
  }
  if (p.geo) p.area.wrap_from_extents();
  return p;
}

// The rectangle {west, east, south, north} of data set `dr` in the
// request's units; a geographic data set across 180 degrees sets the wrap.
void data_set_rect(area_pass& p, const DG_DR* dr, double rect[4]) {
  if (!p.geo) {
    utm_box(p.e, p.zone, dr->SWO, dr->SWA, dr->NEO, dr->NEA, rect);
    return;
  }
  double w = dr->SWO, ea = dr->NEO;
  if (!p.polar) p.area.wrap_across(w, ea);
  rect[0] = p.area.wrapped(w);
  rect[1] = p.area.wrapped(ea);
  if (p.polar && ea - w >= 360) {  // a cap holds every longitude, the area's too
    rect[0] = p.area.box[0];
    rect[1] = p.area.box[1];
  }
  rect[2] = dr->SWA;
  rect[3] = dr->NEA;
}

// The images of data set `dr` to read: the one of the area's zone (the UTM
// zone of the data set's first image for USRP and SRG); outside the polar
// zones an ASRP data set's images of other ARC zones follow, each sampled
// on its own grid, so that an area across a zone boundary is filled. False
// after dg_locate's message.
bool images_to_read(const area_pass& p, const cdrom* tree, const DG_DR* dr,
                    std::vector<const DG_IMG*>* images) {
  if (p.geo && !p.polar) {
    for (const DG_IMG* i = dr->images; i; i = i->next)
      if (i->ZNA == p.zone) images->push_back(i);
    for (const DG_IMG* i = dr->images; i; i = i->next)
      if (i->ZNA != p.zone && i->ZNA >= 1 && i->ZNA <= 18 && !polar_zone(i->ZNA))
        images->push_back(i);
  }
  if (images->empty()) {
    const DG_IMG* located = dg_locate(tree, dr->number, p.geo ? p.zone : dr->images->ZNA);
    if (!located) return false;
    images->push_back(located);
  }
  return true;
}

// Reads polar image `img` (ARV and BRV above 0), which covers its data
// set's rectangle `rect`, into the output on the polar grid, and sets the
// request's centre to the box's corner the header carries. False after a
// message.
bool read_polar_image(area_pass& p, const DG_IMG* img, const double rect[4],
                      const dg_colour_map& map) {
  const double* area = p.area.box;
  const dg_clip clip = p.area.clip(rect);
  ++p.found;
  // Source pixels per output pixel, and the area's box on the polar
  // grid about this image's origin at the output's scale.
  const double kx = p.rq->spacing_x * img->ARV / 360.0, ky = p.rq->spacing_y * img->BRV / 360.0;
  const double pixels = img->BRV / kx;
  const double origin[2] = {img->PSO, img->LSO};
  double box[4];
  polar_bbox(area[3], area[2], area[0], area[1], box, origin, pixels);
  if (dgiwg_extract_polar(&img->img_spec, img, clip, box[0], box[2], kx, ky, map, p.out, kTitle) !=
      1) {
    iError("Unable to get the DGIWG data.");
    return false;
  }
  if (!p.out->polar) {
    p.out->polar = true;
    p.out->polar_bx = box[0];
    p.out->polar_by = box[2];
    p.out->polar_origin[0] = origin[0];
    p.out->polar_origin[1] = origin[1];
    p.out->polar_pixels = pixels;
  }
  // The header carries the position of the box's corner.
  const double corner[2] = {box[0], box[2]};
  double corner_geo[2];
  polar_to_geo(corner, corner_geo, origin, pixels);
  p.rq->center_y = corner_geo[0];
  p.rq->center_x = corner_geo[1];
  return true;
}

// The source grid of image `img` (outside the polar zones; ARV and BRV
// above 0 for a geographic image) in the request's units: degrees on the
// ARC grid, or UTM metres of the image's zone.
void source_grid(const area_pass& p, const DG_IMG* img, dg_source_grid* grid) {
  if (p.geo) {
    grid->x0 = p.area.wrapped(img->LSO);
    grid->y0 = img->PSO;
    grid->kx = img->ARV / 360.0;
    grid->ky = img->BRV / 360.0;
  } else if (p.type == DG_SRG) {
    double n = 0, x = 0;
    dg_utm_forward(p.e, img->PSO * M_PI / 180, img->LSO * M_PI / 180, std::abs(img->ZNA), &n, &x);
    if (img->ZNA < 0 && img->PSO >= 0) n += 10000000.0;
    if (img->ZNA > 0 && img->PSO < 0) n -= 10000000.0;
    grid->x0 = x;
    grid->y0 = n;
    grid->kx = 1 / img->LOD;
    grid->ky = 1 / img->LAD;
  } else {
    grid->x0 = img->LSO;
    grid->y0 = img->PSO;
    grid->kx = 1 / img->LOD;
    grid->ky = 1 / img->LAD;
  }
  grid->cols = p.type == DG_SRG ? img->PNC : static_cast<int64_t>(img->NFC) * DG_TILE_EDGE;
  grid->rows = p.type == DG_SRG ? img->PNL : static_cast<int64_t>(img->NFL) * DG_TILE_EDGE;
  dg_data_window(img, grid);
}

// Reads image `img` of another UTM zone than the area's, within its data
// set's rectangle `rect`: its outline (corners and edge midpoints, a pixel
// wider for the edges' curvature) in the area's zone; each output pixel is
// taken into the image's zone. An image the area does not reach is passed
// over when it is a `further` one of its data set. False after a message.
bool read_other_zone_image(area_pass& p, const DG_IMG* img, const dg_source_grid& grid,
                           const double rect[4], bool further, const dg_colour_map& map) {
  const int32_t from = img->ZNA;
  double box[4] = {1e300, -1e300, 1e300, -1e300};
  for (double fx : {0.0, 0.5, 1.0})
    for (double fy : {0.0, 0.5, 1.0}) {
      double n_out = 0, x_out = 0;
      dg_to_zone(p.e, from, p.zone, grid.y0 - fy * grid.rows / grid.ky,
                 grid.x0 + fx * grid.cols / grid.kx, &n_out, &x_out);
      box[0] = std::fmin(box[0], x_out - p.out->sx);
      box[1] = std::fmax(box[1], x_out + p.out->sx);
      box[2] = std::fmin(box[2], n_out - p.out->sy);
      box[3] = std::fmax(box[3], n_out + p.out->sy);
    }
  if (!p.area.meets(box)) {
    if (further) return true;
    iError("Area  does not fall within the ZDR");
    return false;
  }
  dg_clip clip = p.area.clip(box);
  clip.narrow(rect);
  ++p.found;
  const int32_t to = p.zone;
  const dg_ellipsoid e = p.e;
  const dg_to_image to_image = [e, from, to](double x, double y, double* xi, double* yi) {
    dg_to_zone(e, to, from, y, x, yi, xi);
  };
  if (dgiwg_extract_reprojected(&img->img_spec, img, p.type == DG_SRG, grid, clip, to_image, map,
                                p.out, kTitle) != 1) {
    iError("Unable to get the DGIWG data.");
    return false;
  }
  return true;
}

// Reads image `img` on the output's own grid (its zone's), within its data
// set's rectangle `rect`. An image the area does
// not reach is passed over when it is a `further` one of its data set (an
// ASRP image of another zone). False after a message.
bool read_zone_image(area_pass& p, const DG_IMG* img, const dg_source_grid& grid,
                     const double rect[4], bool further, const dg_colour_map& map) {
  const double* area = p.area.box;
  const double image_rect[4] = {grid.x0, grid.x0 + grid.cols / grid.kx,
                                grid.y0 - grid.rows / grid.ky, grid.y0};
  // Spelled out rather than !p.area.meets: a NaN edge (an origin or pixel
  // size read as NaN) fails none of these comparisons but would fail meets.
  if (area[0] >= image_rect[1] || area[1] <= image_rect[0] || area[2] >= image_rect[3] ||
      area[3] <= image_rect[2]) {
    if (further) return true;
    iError("Area  does not fall within the ZDR");
    return false;
  }
  // Samples beyond the data set's rectangle (UTM products: the box of its
  // corners and edge midpoints in the zone) are none of its data.
  dg_clip clip = p.area.clip(image_rect);
  clip.narrow(rect);
  ++p.found;
  const FILE_SPEC* spec = &img->img_spec;
  const int16_t ok = p.type == DG_SRG
                         ? srg_extract_rows(spec, img, grid, clip, map, p.out, kTitle)
                         : dgiwg_extract_tiles(spec, img, grid, clip, map, p.out, kTitle);
  if (ok != 1) {
    iError("Unable to get the DGIWG data.");
    return false;
  }
  return true;
}

// Reads image `img` of a data set with rectangle `rect` and quality record
// `qal` (its colours) into the output; `further` as read_zone_image. False
// after a message.
bool read_image(area_pass& p, const DG_IMG* img, const qal_file* qal, const double rect[4],
                bool further) {
  if (p.type != DG_SRG && img->PCB != 0 && !img->TSI) {
    iError("VANU cannot extract RLE data without Tile Index Map");
    return false;
  }
  if (p.type == DG_SRG ? !(img->PNC > 0 && img->PNL > 0) : !(img->NFC > 0 && img->NFL > 0)) {
    iError("The DGIWG image holds no pixels");
    return false;
  }
  dg_colour_map map;
  dgiwg_unique_colors(qal, p.colours, &map);
  if (p.geo && !(img->ARV > 0 && img->BRV > 0)) {
    iError("The DGIWG image has no pixel size");
    return false;
  }
  if (p.polar) return read_polar_image(p, img, rect, map);
  dg_source_grid grid;
  source_grid(p, img, &grid);
  if (!p.geo && img->ZNA != p.zone) return read_other_zone_image(p, img, grid, rect, further, map);
  return read_zone_image(p, img, grid, rect, further, map);
}

// Reads the data sets of scale `scale` on the disc of `tree` that the area
// meets into the output. False after a message.
bool read_data_sets(area_pass& p, const cdrom* tree, int32_t scale) {
  const qal_file* qal = p.set->qal;
  for (const DG_DR* dr = tree->dr; dr; dr = dr->next, qal = qal ? qal->next : nullptr) {
    if (!dr->images || dr->images->SCA != scale) continue;
    double rect[4];
    data_set_rect(p, dr, rect);
    if (!p.area.meets(rect)) continue;
    std::vector<const DG_IMG*> images;
    if (!images_to_read(p, tree, dr, &images)) return false;
    for (size_t n = 0; n < images.size(); ++n)
      if (!read_image(p, images[n], qal, rect, n > 0)) return false;
  }
  return true;
}

// Reads the headers of the next disc's transmittal `thf` into the set and
// builds its tree into *tree (the last disc's tree and headers released).
// False after a message, also when the disc holds a product other than
// `type`.
bool read_next_disc(dgiwg_header_set* set, cdrom** tree, const FILE_SPEC& thf, int32_t type) {
  const std::string asked = dgiwg_held_product(set);
  *tree = dg_cdrom_free(*tree);
  dgiwg_release_headers(set);
  if (dg_enter_thf_dir(thf) != 1) return false;
  set->start_spec = thf;
  set->thf.thf_spec = thf;
  if (dgiwg_read_headers(set, asked.c_str()) != 1) return false;
  if (set->thf.product_type != type) {
    iError("The next disc holds another DGIWG product");
    return false;
  }
  *tree = dg_cdrom_build(nullptr, set);
  return *tree != nullptr;
}

}  // namespace

int16_t dgiwg_area_import(dgiwg_header_set* set, cdrom** tree, import_request* rq, int32_t zone,
                          int32_t scale, dg_colour_table* colours, dg_output* out) {
  area_pass pass = begin_pass(set, rq, zone, colours, out);
  FILE_SPEC thf = set->thf.thf_spec;
  for (;;) {  // one pass per disc
    if (!read_data_sets(pass, *tree, scale)) return dg_area_fail(tree, nullptr);
    // Every data set of the disc has been read: the corners found are
    // those whose output pixel holds data.
    const int32_t mask = dg_corners_read(*out);
    if (mask == CORNERS_ALL) break;
    if (pass.found == 0) return dg_area_fail(tree, "Area  does not fall within this Dataset");

    // Corners are missing: ask for the next disc.
    const int16_t more = dg_next_disc(rq, mask, "Mount next DGIWG CD-ROM", nullptr, &thf);
    if (more < 0) return dg_area_fail(tree, nullptr);
    if (more == 0) break;  // keep what has been read
    if (!read_next_disc(set, tree, thf, pass.type)) return dg_area_fail(tree, nullptr);
  }
  return dg_area_done(tree);
}

namespace {
int16_t asrp_import(aoi_params* area, import_request* rq, dgiwg_header_set* set) {
  return dgiwg_import(area, rq, set, "ASRP");
}
int16_t usrp_import(aoi_params* area, import_request* rq, dgiwg_header_set* set) {
  return dgiwg_import(area, rq, set, "USRP");
}
int16_t srg_import(aoi_params* area, import_request* rq, dgiwg_header_set* set) {
  return dgiwg_import(area, rq, set, "SRG");
}
}  // namespace

int32_t asrp_entry(aoi_params* area) { return dg_run_entry(area, asrp_import); }
int32_t usrp_entry(aoi_params* area) { return dg_run_entry(area, usrp_import); }
int32_t srg_entry(aoi_params* area) { return dg_run_entry(area, srg_import); }

}  // namespace dgiwg

namespace dgiwg {

void dg_arc_spacing(int32_t zone, double scale, double* px, double* py) {
  const double f = 1000000.0 / scale;
  *px = 360.0 / zone_count(kZonePixels[(zone - 1) % 9], f);
  *py = 360.0 / zone_count(kMeridianPixels, f);
}

}  // namespace dgiwg
