// RPF import: front door, import main, zone and series routines, output
// stage and clean-up. The area import is in rpf/rpf_extract.cpp.
#include "rpf/rpf_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "core/settings.h"
#include "lib/extent_text.h"
#include "lib/geodesy.h"
#include "rpf/rpf_read.h"

namespace {

// Accuracy values of an RPF raster.
constexpr double RPF_ACCURACY = 0.0017982736572890025;

// Releases what the import put in the request: the image and the input
// FILE_SPEC record; resets the fields an import sets.
void rpf_reset_request(import_request* rq) {
  request_clear_import(rq);
  iFree(rq->first_file);
  rq->first_file = nullptr;
}

int16_t rpf_free_state(rpf_toc* toc, import_request* rq) {
  rpf_reset_request(rq);
  rpf_free_toc(toc);
  return 1;
}

// A failure of the import main: the message (when there is one), back to
// the start-up directory, everything released. Answers 0.
int16_t rpf_error_exit(const char* message, rpf_toc* toc, import_request* rq) {
  if (message) iError("%s", message);
  iSetDir(&startup_dir);
  rpf_free_state(toc, rq);
  return 0;
}

// The extents of a rectangle from its four corners: south, north, west
// and east, as the table gives them.
struct entry_extents {
  double south, north, west, east;
  explicit entry_extents(const rpf_toc_entry& e)
      : south(std::min(e.sw_lat, e.se_lat)),
        north(std::max(e.nw_lat, e.ne_lat)),
        west(std::min(e.nw_lon, e.sw_lon)),
        east(std::max(e.ne_lon, e.se_lon)) {}
};

// The extents of the geographic rectangles of a series ("34.375 to 40 N,
// 100 to 93.85 W", several joined by "; "), for a message that says what
// the disc covers; "" when the table has none.
std::string series_coverage(const rpf_toc* toc, const char* series) {
  std::string covers;
  for (int32_t i = 0; i < toc->count; ++i) {
    const rpf_toc_entry& e = toc->entries[i];
    if (e.non_geo || std::strncmp(e.scale, series, 8) != 0) continue;
    const entry_extents x(e);
    covers += (covers.empty() ? "" : "; ") + extent_text(x.south, x.north, x.west, x.east);
  }
  return covers;
}

// The zones of the geographic rectangles of a series ("2", "2, 3"), in
// table order, when the request's area (a centre point's point, the
// others' extents) meets one of them, in their longitudes or a turn of 360
// degrees away; "" when it meets none.
std::string series_zones(const rpf_toc* toc, const char* series, const import_request& rq) {
  std::string zones;
  bool meets = false;
  for (int32_t i = 0; i < toc->count; ++i) {
    const rpf_toc_entry& e = toc->entries[i];
    if (e.non_geo || std::strncmp(e.scale, series, 8) != 0) continue;
    const std::string zone(1, e.zone[0]);
    if (zones.find(zone) == std::string::npos) zones += (zones.empty() ? "" : ", ") + zone;
    const entry_extents x(e);
    meets = meets || request_meets_rectangle(rq, x.south, x.north, x.west, x.east);
  }
  return meets ? zones : std::string();
}

bool elevation_type(rpf_type t) { return t == RPF_CDTED || t == RPF_RDTED; }

// The product extension of a type's output.
const char* product_extension(rpf_type t) {
  static const char* const kExt[] = {"cad", "cib", "cde", "rde"};
  return kExt[t >= RPF_CADRG && t <= RPF_RDTED ? t : 0];
}

// A pick list of `rows` titled `title`; the chosen row's index, or -1 when
// the user stopped.
int32_t pick(const char* title, const std::vector<std::string>& rows) {
  static list_choice choice;
  std::memset(&choice, 0, sizeof choice);
  std::snprintf(choice.title, sizeof choice.title, "%s", title);
  choice.rows = text_list_new();
  if (!choice.rows) return -1;
  for (const std::string& row : rows) text_list_add(choice.rows, 0, row.c_str(), 0);
  choice.index = 0;
  const int16_t answer = iListSelect(&choice);
  text_list_free(choice.rows);
  choice.rows = nullptr;
  if (answer != 1 || choice.stop == 1 || choice.index < 0 ||
      choice.index >= static_cast<int32_t>(rows.size()))
    return -1;
  return choice.index;
}

}  // namespace

int16_t rpf_zone(double latitude, char* zone_text, int32_t* zone) {
  int32_t arc = 0;
  if (!(latitude >= -90 && latitude <= 90) || !arc_zone(latitude, &arc)) return 0;
  // ARC zones 1..9 north, 10..18 south ("A".."H", "J": no "I").
  static const char kSouth[] = "ABCDEFGHJ";
  const char c = arc <= 9 ? static_cast<char>('0' + arc) : kSouth[arc - 10];
  zone_text[0] = c;
  zone_text[1] = '\0';
  *zone = arc <= 9 ? arc : 64 - c;
  return 1;
}

bool rpf_polar_zone(const char* zone_text) { return zone_text[0] == '9' || zone_text[0] == 'J'; }

rpf_type rpf_series_type(const rpf_toc* toc, const char* series) {
  for (int32_t i = 0; i < toc->count; ++i)
    if (std::strcmp(toc->entries[i].scale, series) == 0)
      return rpf_product_type(toc->entries[i].type, toc->type);
  return toc->type;
}

void rpf_series_zone(rpf_type type, double latitude, char* zone_text) {
  if (type != RPF_CDTED) return;
  int32_t factor = 0;
  dted_lon_factor(latitude, &factor);
  // One digit: 1, 2, 3, 4 or 6.
  zone_text[0] = static_cast<char>('0' + factor % 10);
  zone_text[1] = '\0';
}

int32_t rpf_grid_entry(const rpf_toc* toc, const rpf_area_request& area) {
  for (int32_t i = 0; i < toc->count; ++i) {
    const rpf_toc_entry& e = toc->entries[i];
    bool match;
    if (area.non_geo)
      match = i == area.set_index && std::strncmp(e.scale, area.series, 8) == 0;
    else if (area.polar)
      match = std::strcmp(e.scale, area.series) == 0 && e.zone[0] == area.zone_text[0];
    else
      match = std::strncmp(e.scale, area.series, 8) == 0 && e.zone[0] == area.zone_text[0] &&
              !e.non_geo;
    if (match) return i;
  }
  iError("Entry for zone %s scale %s not found", area.zone_text, area.series);
  return -1;
}

rpf_toc_answer rpf_ask_toc(import_request* rq, const char* note, const char* mount_question,
                           char* dir) {
  FILE_SPEC* start = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
  if (!start) return RPF_TOC_NO_MEMORY;
  iSetFileSpecCwd(start, nullptr, "toc");
  int32_t cancelled = 0;
  char prompt[] = "Choose RPF/A.TOC file";
  FILE_SPEC* answer =
      iNextInput(start, note, &cancelled, mount_question, prompt, "rpf", "A.TOC", "toc");
  iFree(start);
  if (!answer) return RPF_TOC_NONE;
  iFree(rq->first_file);
  rq->first_file = answer;
  if (!iDirToStr(&answer->dir, dir, SZ_DIRECTORY)) return RPF_TOC_DIR_TOO_LONG;
  const size_t dir_length = std::strlen(dir);
  if (dir_length > 1 && (dir[dir_length - 1] == '/' || dir[dir_length - 1] == '\\'))
    dir[dir_length - 1] = '\0';
  return RPF_TOC_CHOSEN;
}

char* rpf_select_series(const rpf_toc* toc, int32_t* non_geo) {
  std::vector<std::string> rows;
  std::vector<int32_t> first;  // entry of each row
  for (int32_t i = 0; i < toc->count; ++i) {
    const std::string scale = toc->entries[i].scale;
    bool seen = false;
    for (const std::string& r : rows) seen |= r == scale;
    if (!seen) {
      rows.push_back(scale);
      first.push_back(i);
    }
  }
  if (rows.empty()) return nullptr;
  int32_t k = 0;
  if (rows.size() > 1 && (k = pick("RPF Map Series", rows)) < 0) return nullptr;
  char* text = static_cast<char*>(iAlloc(rows[k].size() + 1));
  if (!text) return nullptr;
  std::memcpy(text, rows[k].c_str(), rows[k].size() + 1);
  *non_geo = toc->entries[first[k]].non_geo;
  return text;
}

int32_t rpf_select_nongeo(const rpf_toc* toc) {
  std::vector<std::string> rows;
  std::vector<int32_t> index;
  for (int32_t i = 0; i < toc->count; ++i) {
    const rpf_toc_entry& e = toc->entries[i];
    if (!e.non_geo) continue;
    const char* name =
        e.frames_v > 0 && e.frames_h > 0 && e.frames && e.frames[0] ? e.frames[0][0].filename : "";
    rows.push_back(std::string(e.scale) + " " + name);
    index.push_back(i);
  }
  if (rows.empty()) return -1;
  if (rows.size() == 1) return index[0];
  const int32_t k = pick("RPF Non Geo Series", rows);
  return k < 0 ? -1 : index[k];
}

namespace {

// The front door of the word that asks for image product `asked` (CADRG or
// CIB).
int32_t rpf_product_entry(aoi_params* area, rpf_type asked) {
  if (!area) return 0;
  if (area->cancelled == 1) return 1;
  rpf_toc* toc = static_cast<rpf_toc*>(iAlloc(sizeof(rpf_toc)));
  import_request* rq = static_cast<import_request*>(iAlloc(sizeof(import_request)));
  int16_t result = 0;
  if (!toc || !rq) {
    iError("Unable to allocate memory for the import.");
  } else {
    iSaveAreaToIni(area, area->extraction);
    if (import_request_geo(area, rq, 0) == 1) result = rpf_import(rq, toc, asked);
  }
  if (rq) rpf_reset_request(rq);
  if (toc) rpf_free_toc(toc);
  iFree(rq);
  iFree(toc);
  return result;
}

// Whether the table of contents holds CADRG series and CIB series.
void held_image_products(const rpf_toc& toc, bool* cadrg, bool* cib) {
  *cadrg = *cib = false;
  for (int32_t i = 0; i < toc.count; ++i) {
    const rpf_type t = rpf_product_type(toc.entries[i].type, toc.type);
    *cadrg = *cadrg || t == RPF_CADRG;
    *cib = *cib || t == RPF_CIB;
  }
}

}  // namespace

int32_t rpf_cadrg_entry(aoi_params* area) { return rpf_product_entry(area, RPF_CADRG); }

int32_t rpf_cib_entry(aoi_params* area) { return rpf_product_entry(area, RPF_CIB); }

const char* rpf_disc_word(const char* root) {
  char dir[MAX_OPEN_PATH + 1], found[MAX_OPEN_PATH + 1];
  if (!path_resolve((std::string(root) + "/RPF").c_str(), dir, sizeof dir) ||
      !path_resolve((std::string(dir) + "/A.TOC").c_str(), found, sizeof found))
    return nullptr;
  rpf_toc toc{};
  int32_t count = 0;
  toc.entries = parsetoc(dir, &toc, &count);
  if (!toc.entries) return nullptr;
  toc.count = count;
  bool cadrg = false, cib = false;
  held_image_products(toc, &cadrg, &cib);
  rpf_free_toc(&toc);
  return cib && !cadrg ? "CIB" : "CADRG";
}

namespace {

// The steps of the import main. Each answers 1 to go on, or 0 after
// rpf_error_exit (its message shown, the state released, back in the
// start-up directory) unless its contract says otherwise.

// The centre of an extents request and the ARC zone of that centre
// (area->zone_text); checks the zoom (GEIE: 1) and the extents.
int16_t centre_and_zone(import_request* rq, rpf_toc* toc, rpf_area_request* area) {
  if (rq->extraction != EXTRACT_CPZIE) {
    rq->center_y = (rq->south + rq->north) / 2;
    rq->center_x = (rq->west + rq->east) / 2;
  }
  int32_t zone = 0;
  if (!rpf_zone(rq->center_y, area->zone_text, &zone))
    return rpf_error_exit("The area's centre is not a latitude", toc, rq);
  if (rpf_polar_zone(area->zone_text) && rq->extraction == EXTRACT_CPZIE)
    return rpf_error_exit("Polar CADRG and Center Point not valid", toc, rq);
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1.0;
  if (!(rq->zoom > 0) || !std::isfinite(rq->zoom))
    return rpf_error_exit("Invalid zoom factor", toc, rq);
  if (rq->extraction != EXTRACT_CPZIE &&
      !(rq->north > rq->south && rq->east > rq->west && std::isfinite(rq->north - rq->south) &&
        std::isfinite(rq->east - rq->west)))
    return rpf_error_exit(
        "The area's north must lie north of its south and its east east of its west", toc, rq);
  return 1;
}

// The word of an image product.
const char* product_word(rpf_type t) { return t == RPF_CIB ? "CIB" : "CADRG"; }

// Asks for the disc's A.TOC and reads it into toc->entries and toc->count.
// When no file was chosen: 0 without a message, back in the start-up
// directory, nothing released. A CAC disc is refused with the word that
// reads it (`asked`: the image product the user asked for).
int16_t read_first_toc(import_request* rq, rpf_toc* toc, rpf_type asked) {
  char dir[SZ_DIRECTORY];
  switch (rpf_ask_toc(rq, nullptr, nullptr, dir)) {
    case RPF_TOC_CHOSEN:
      break;
    case RPF_TOC_NO_MEMORY:
      return rpf_error_exit("Unable to allocate memory for the import.", toc, rq);
    case RPF_TOC_NONE:
      iSetDir(&startup_dir);
      return 0;
    case RPF_TOC_DIR_TOO_LONG:
      return rpf_error_exit("Input directory name too long", toc, rq);
  }
  if (rpf_cac_disc(dir)) {
    import_wrong_product("CAC", product_word(asked), 0);
    return rpf_error_exit(nullptr, toc, rq);
  }
  int32_t count = 0;
  toc->entries = parsetoc(dir, toc, &count);
  if (!toc->entries) return rpf_error_exit(nullptr, toc, rq);
  toc->count = count;
  return 1;
}

// The image set of a non-geographic series (area->set_index, -1 for a
// geographic series), chosen among the table's non-geographic entries.
int16_t choose_image_set(rpf_toc* toc, import_request* rq, rpf_area_request* area) {
  area->set_index = -1;
  if (area->non_geo) {
    area->set_index = rpf_select_nongeo(toc);
    if (area->set_index < 0) return rpf_error_exit("Error getting Map Scale", toc, rq);
    area->polar = 0;
  }
  return 1;
}

// The product of the chosen series (not of the table's first rectangle),
// the zone its rectangles are looked up in (CDTED: the longitude factor of
// the centre) and whether the area is polar. Polar RDTED is refused. An
// image series of the other image product than the word `asked` is read
// as its own product, with a note that says so; elevation series are read
// under either word without one.
int16_t product_and_zone(rpf_toc* toc, import_request* rq, rpf_area_request* area, rpf_type asked) {
  area->type = rpf_series_type(toc, area->series);
  if ((area->type == RPF_CADRG || area->type == RPF_CIB) && area->type != asked)
    iNote("The disc holds %s: it is read as %s.", product_word(area->type),
          product_word(area->type));
  rpf_series_zone(area->type, rq->center_y, area->zone_text);
  if (!area->non_geo) area->polar = rpf_polar_zone(area->zone_text) ? 1 : 0;
  if (area->polar && area->type == RPF_RDTED)
    return rpf_error_exit("RDTED frames of the polar zones cannot be imported", toc, rq);
  return 1;
}

// False after iStatusEnd and rpf_error_exit when the output's samples
// exceed the output limit.
int16_t within_output_limit(import_request* rq, rpf_toc* toc) {
  const int64_t pixels = static_cast<int64_t>(rq->size_x) * rq->size_y;
  if (settings.output_limit != -1 && pixels > settings.output_limit) {
    iStatusEnd();
    return rpf_error_exit("RPF Import Exceeded Output File Limit", toc, rq);
  }
  return 1;
}

// The grid of a non-geographic image set: the whole set of `entry` in frame
// pixels (spacing 1, zoom 1), its size noted and checked against the output
// limit.
int16_t image_set_grid(import_request* rq, rpf_toc* toc, const rpf_toc_entry& entry,
                       const char* series) {
  const char* name = entry.frames_v > 0 && entry.frames_h > 0 ? entry.frames[0][0].filename : "";
  rq->size_x = entry.frames_h * RPF_FRAME_EDGE;
  rq->size_y = entry.frames_v * RPF_FRAME_EDGE;
  iNote("The size for %s %s will be %ld %ld", series, name, static_cast<long>(rq->size_x),
        static_cast<long>(rq->size_y));
  rq->west = 0;
  rq->east = rq->size_x;
  rq->south = 0;
  rq->north = rq->size_y;
  rq->center_x = rq->east / 2;
  rq->center_y = rq->north / 2;
  rq->zoom = 1.0;
  rq->spacing_x = rq->spacing_y = 1.0;
  if (rq->size_x < 1 || rq->size_y < 1)
    return rpf_error_exit("The image set holds no frames", toc, rq);
  return within_output_limit(rq, toc);
}

// The box (x min, x max, y min, y max) of the area in the polar plane about
// `ref` at `px` pixels per 360 degrees. polar_bbox takes the meridians
// -180, -90, 0, 90 and 180 that lie within the area's longitudes as the
// outline's extremes: an area reaching beyond -180 or 180 degrees goes to
// it brought within -180 .. 180, in two pieces when it crosses 180.
void polar_area_box(const import_request& rq, const double ref[2], double px, double box[4]) {
  double west = rq.west, east = rq.east;
  if (east - west >= 360) {
    west = -180;
    east = 180;
  }
  const double turns = std::floor((west + 180) / 360);
  west -= 360 * turns;
  east -= 360 * turns;
  polar_bbox(rq.north, rq.south, west, std::min(east, 180.0), box, ref, px);
  if (east <= 180) return;
  double rest[4];
  polar_bbox(rq.north, rq.south, -180, east - 360, rest, ref, px);
  for (int i = 0; i < 4; i += 2) {
    box[i] = std::min(box[i], rest[i]);
    box[i + 1] = std::max(box[i + 1], rest[i + 1]);
  }
}

// Polar: the area's box in the polar plane of `entry` at `px` pixels per
// 360 degrees. Its minimum corner goes to area->box_x0 / box_y0 and becomes
// the request's centre, the entry's north-west corner to area->plane_lat /
// plane_lon; a GEZ request takes its size from the box.
void polar_grid(import_request* rq, const rpf_toc_entry& entry, double px, rpf_area_request* area) {
  const double ref[2] = {entry.nw_lat, entry.nw_lon};
  double box[4];
  polar_area_box(*rq, ref, px, box);
  area->box_x0 = box[0];
  area->box_y0 = box[2];
  area->plane_lat = entry.nw_lat;
  area->plane_lon = entry.nw_lon;
  if (rq->extraction == EXTRACT_GEZ) {
    rq->size_x = request_gez_size(box[1] - box[0], 1.0);
    rq->size_y = request_gez_size(box[3] - box[2], 1.0);
  }
  // The centre of the raster: the polar box's minimum corner.
  const double corner[2] = {box[0], box[2]};
  double geo[2];
  polar_to_geo(corner, geo, ref, px);
  rq->center_y = geo[0];
  rq->center_x = geo[1];
}

// The request's spacing at `dx` x `dy` degrees per output sample; a centre
// point request also gets its extents around the centre, the others keep
// theirs (polar: the spacing itself, else the extents over size - 1).
void grid_spacing(import_request* rq, bool polar, double dx, double dy) {
  if (rq->extraction == EXTRACT_CPZIE) {
    request_centre_extents(rq, dx, dy);
  } else if (polar) {
    rq->spacing_x = dx;
    rq->spacing_y = dy;
  } else {
    rq->spacing_x = (rq->east - rq->west) / (rq->size_x - 1);
    rq->spacing_y = (rq->north - rq->south) / (rq->size_y - 1);
  }
}

// The geographic (or polar) grid of `entry`'s pixel intervals at the
// request's zoom: the size (GEZ from the extents or the polar box), checked
// against the output limit and confirmed (GEZ), then the spacing.
int16_t geographic_grid(import_request* rq, rpf_toc* toc, const rpf_toc_entry& entry,
                        rpf_area_request* area) {
  if (!(entry.interval_h > 0) || !(entry.interval_v > 0) || !std::isfinite(entry.interval_h) ||
      !std::isfinite(entry.interval_v))
    return rpf_error_exit("The boundary rectangle of the series has no pixel intervals", toc, rq);
  const double px = 360.0 / entry.interval_h * rq->zoom;
  const double py = 90.0 / entry.interval_v * rq->zoom;
  const double dx = 360.0 / px;
  double dy = 90.0 / py;
  if (area->polar) {
    polar_grid(rq, entry, px, area);
    dy = dx;
  } else if (rq->extraction == EXTRACT_GEZ) {
    rq->size_y = request_gez_size(rq->north - rq->south, dy);
    rq->size_x = request_gez_size(rq->east - rq->west, dx);
  }
  // Extents divide by size - 1; a centre point or a polar grid needs one.
  const int32_t min_size = rq->extraction == EXTRACT_CPZIE || area->polar ? 1 : 2;
  if (rq->size_x < min_size || rq->size_y < min_size)
    return rpf_error_exit("Invalid output size", toc, rq);
  if (!within_output_limit(rq, toc)) return 0;
  if (rq->extraction == EXTRACT_GEZ && iConfirmSize(rq->size_y, rq->size_x) == 0) {
    iStatusEnd();
    return rpf_error_exit("RPF Import Cancelled", toc, rq);
  }
  grid_spacing(rq, area->polar != 0, dx, dy);
  return 1;
}

// The output image into rq->image: size_x x size_y samples of 1 byte (image
// products) or 2 (elevations). 0 also after the memory check's own message.
int16_t allocate_image(import_request* rq, rpf_toc* toc, rpf_type type) {
  const size_t bytes = elevation_type(type) ? 2 : 1;
  if (!iOutputMemoryFits(rq->size_x, rq->size_y, static_cast<int64_t>(bytes))) {
    iStatusEnd();
    return rpf_error_exit(nullptr, toc, rq);
  }
  rq->image = iAllocArray3(static_cast<size_t>(rq->size_x), static_cast<size_t>(rq->size_y), bytes);
  if (!rq->image) return rpf_error_exit("Failed to allocate Memory for raster image data", toc, rq);
  return 1;
}

// The colour table of a CADRG output as the user chooses it (0 216
// colours, 1 32, 2 16; anything else 0); 0 for the other products.
int32_t colour_table_choice(rpf_type type) {
  int32_t choice = 0;
  if (type == RPF_CADRG) iGetRpfColorTable(&choice);
  if (choice < 0 || choice > 2) choice = 0;
  return choice;
}

}  // namespace

int16_t rpf_import(import_request* rq, rpf_toc* toc, rpf_type asked) {
  rpf_area_request area{};
  if (!centre_and_zone(rq, toc, &area) || !read_first_toc(rq, toc, asked)) return 0;
  held_block<char> hold(rpf_select_series(toc, &area.non_geo));
  char* series = hold.p;
  if (!series) return rpf_error_exit("Error getting Map Scale", toc, rq);
  area.series = series;
  if (!choose_image_set(toc, rq, &area) || !product_and_zone(toc, rq, &area, asked)) return 0;
  area.entry_index = rpf_grid_entry(toc, area);
  if (area.entry_index < 0) {
    if (area.non_geo) return rpf_error_exit(nullptr, toc, rq);
    const std::string covers = series_coverage(toc, series);
    if (covers.empty()) return rpf_error_exit("The area is not on this disc.", toc, rq);
    // The table pads the series to its field ("1:500K      ").
    std::string name = series;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // An area on the series' rectangles lies in a zone of which the disc
    // holds none (rectangles labelled with another zone than their
    // latitudes'): it is told the zones the disc holds. An area off them is
    // told what they cover.
    const std::string zones = series_zones(toc, series, *rq);
    if (!zones.empty())
      iError("The disc holds no %s frames of zone %s; its %s frames are of zone%s %s.",
             name.c_str(), area.zone_text, name.c_str(), zones.size() > 1 ? "s" : "",
             zones.c_str());
    else
      iError("The area is not on this disc, whose %s frames cover %s.", name.c_str(),
             covers.c_str());
    return rpf_error_exit(nullptr, toc, rq);
  }

  const rpf_toc_entry& entry = toc->entries[area.entry_index];
  if (area.non_geo ? !image_set_grid(rq, toc, entry, series)
                   : !geographic_grid(rq, toc, entry, &area))
    return 0;
  rq->projection = area.polar ? REQUEST_PROJ_POLAR : REQUEST_PROJ_ARC;
  if (!allocate_image(rq, toc, area.type)) return 0;
  std::vector<uint8_t> table(RPF_COLOR_TABLE_BYTES, 0);
  area.color_choice = colour_table_choice(area.type);

  int32_t colors = 0;
  if (rpf_area_import(toc, rq, area, table.data(), &colors) != 1)
    return rpf_error_exit("Unable to get the RPF data.", toc, rq);
  save_stage_name(rq, "image", product_extension(area.type));
  if (rpf_output(rq, table.data(), colors, area.type) != 1) {
    // Where the save left us is not where the output went.
    return rpf_error_exit("Failed to save image.", toc, rq);
  }
  rpf_free_state(toc, rq);
  return 1;
}

int16_t rpf_output(import_request* rq, const uint8_t* table, int32_t colors, rpf_type type) {
  const bool elevation = elevation_type(type);
  const save_stage stage{product_extension(type), SAVE_CENTRE_POLAR_CORNER, true};
  return save_request_image(rq, stage, [=](RASTER* raster) -> const char* {
    std::memset(raster->producer, 0, sizeof raster->producer);
    std::snprintf(raster->producer, sizeof raster->producer, "%s", "KAVO");
    raster->projection = RASTER_PROJ_GEOGRAPHIC;
    raster->vert_units = RASTER_VERT_METRES;
    raster->datum = RASTER_DATUM_WGS84;
    raster->datum_aux = 2;
    for (double& a : raster->accuracy) a = RPF_ACCURACY;
    if (elevation) {
      raster->bits = 16;
      raster->num_type = NUM_TYPE_INT16;
      raster->color_type = COLOR_DATA;
      return nullptr;
    }
    raster->bits = 8;
    raster->num_type = NUM_TYPE_UINT8;
    raster->color_type = COLOR_INDIRECT;
    PALETTE* p = save_stage_palette(raster, colors);
    if (!p) return "Unable to construct palette.";
    const int32_t n = p->ncolors;
    for (int32_t i = 0; i < n; ++i)
      p->entries[i] = save_colour(table[4 * i], table[4 * i + 1], table[4 * i + 2]);
    // CADRG: black after the last colour (codes without a colour map
    // there), 217 entries whatever the table's count.
    if (type == RPF_CADRG && n < MAX_COLOR) {
      p->entries[n] = PAL_COLOR{0, 0, 0};
      p->ncolors = 217;
    }
    return nullptr;
  });
}
