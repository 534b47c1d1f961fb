// The RPF table-of-contents listing ("RPF TOC") and the frame-area listing
// ("RPF FRAMEAREA") with its coverage export.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "core/text.h"
#include "rpf/rpf_browse.h"
#include "rpf/rpf_import.h"
#include "rpf/rpf_ljpeg.h"
#include "rpf/rpf_read.h"
#include "writers/coverage.h"

namespace {

long L(int64_t v) { return static_cast<long>(v); }

// The directory of the table of contents as text, one trailing '/' removed;
// false after a message when it does not fit.
bool toc_directory(const FILE_SPEC& spec, std::string* out) {
  char dir[SZ_DIRECTORY];
  if (!iDirToStr(&spec.dir, dir, static_cast<int32_t>(sizeof dir))) {
    iError("Input directory name too long: %s", spec.dir.path);
    return false;
  }
  *out = dir;
  if (out->size() > 1 && out->back() == '/') out->pop_back();
  return true;
}

void list_entry(const rpf_toc_entry& e, TEXT_LIST* lines) {
  const long n = L(e.boundary_id);
  text_list_addf(lines, "entries[%02ld].type         %s", n, e.type);
  text_list_addf(lines, "entries[%02ld].compression  %s", n, e.compression);
  text_list_addf(lines, "entries[%02ld].scale        %s", n, e.scale);
  text_list_addf(lines, "entries[%02ld].zone         %s", n, e.zone);
  text_list_addf(lines, "entries[%02ld].producer     %s", n, e.producer);
  text_list_addf(lines, "entries[%02ld].nw lat,lon   %lf %lf", n, e.nw_lat, e.nw_lon);
  text_list_addf(lines, "entries[%02ld].sw lat,lon   %lf %lf", n, e.sw_lat, e.sw_lon);
  text_list_addf(lines, "entries[%02ld].ne lat,lon   %lf %lf", n, e.ne_lat, e.ne_lon);
  text_list_addf(lines, "entries[%02ld].se lat,lon   %lf %lf", n, e.se_lat, e.se_lon);
  text_list_addf(lines, "entries[%02ld].resol v,h    %lf %lf", n, e.resol_v, e.resol_h);
  text_list_addf(lines, "entries[%02ld].interval v,h %.10lf %.10lf", n, e.interval_v, e.interval_h);
  // Pixels per 90 and per 360 degrees.
  text_list_addf(lines, "entries[%02ld].interval v,h %lf %lf", n, 90.0 / e.interval_v,
                 360.0 / e.interval_h);
  text_list_addf(lines, "entries[%02ld].frames v,h   %ld %ld", n, L(e.frames_v), L(e.frames_h));
  if (e.frames == nullptr) return;
  for (int32_t r = 0; r < e.frames_v; ++r)
    for (int32_t c = 0; c < e.frames_h; ++c) {
      const rpf_frame_entry& f = e.frames[r][c];
      if (!f.present) continue;
      text_list_addf(lines, "entries[%02ld].frames[%02ld][%02ld].filename %s%s georef %s", n, L(r),
                     L(c), f.directory ? f.directory : "", f.filename, f.georef);
    }
}

// ---------------------------------------------------------------------------
// Frame area.

// Brings the corner longitudes of the entries next to the area when it or
// they cross the date line: `f` starts at the area's wrap value (-1 west of
// -180, +1 east of 180, else 0); a non-polar entry that crosses the date
// line sets it by the side of the area's west, one with a corner inside the
// area's longitudes clears it; then -1 takes 360 from the entry's positive
// corner longitudes and +1 adds 360 to its negative ones.
void adjust_longitudes(rpf_toc* toc, bool polar, double west, double east, int wrap) {
  int f = wrap;
  for (int32_t i = 0; i < toc->count; ++i) {
    rpf_toc_entry& e = toc->entries[i];
    if (rpf_polar_zone(e.zone) != polar || e.non_geo) continue;
    if (!polar && e.sw_lon > 0 && e.ne_lon < 0) f = west > 0 ? 1 : west < 0 ? -1 : f;
    if ((e.sw_lon >= west && e.sw_lon <= east) || (e.ne_lon >= west && e.ne_lon <= east)) f = 0;
    double* lons[4] = {&e.nw_lon, &e.sw_lon, &e.ne_lon, &e.se_lon};
    for (double* lon : lons) {
      if (f == -1 && *lon > 0) *lon -= 360.0;
      if (f == 1 && *lon < 0) *lon += 360.0;
    }
  }
}

struct Area {
  double south, north, west, east;
};

// The area request with which the import looks up the grid entry of a
// geographic `type` series over the area: its zone is the ARC zone of the
// area's middle latitude (for CDTED the longitude factor's digit), polar in
// the zones "9" and "J". An area whose middle latitude is not a number has
// no zone: no entry matches the empty text.
rpf_area_request series_area_request(const std::string& series, rpf_type type, const Area& a) {
  rpf_area_request request{};
  request.series = series.c_str();
  request.set_index = -1;
  const double middle = (a.south + a.north) / 2;
  int32_t zone_number = 0;
  if (rpf_zone(middle, request.zone_text, &zone_number))
    rpf_series_zone(type, middle, request.zone_text);
  request.polar = rpf_polar_zone(request.zone_text) ? 1 : 0;
  return request;
}

// A frame's rectangle in the table (degrees; pixels in a non-geographic
// rectangle), its last pixel row and column included.
struct frame_rect {
  double top, bottom, west, east;
};

// How far a frame of a rectangle reaches, in the rectangle's intervals: v
// north-south, h east-west. An image frame spans 1536 pixels a side; a
// CDTED frame 1200 post intervals north-south and rpf_cdted_columns
// east-west (h 0 when the rectangle's zone is no longitude factor: the
// import skips its frames), its last posts the first posts of the frames
// east and south of it (shared_edges).
struct frame_span {
  double v, h;
  bool shared_edges;
};

frame_span rectangle_span(const rpf_toc_entry& e, bool cdted) {
  if (!cdted) return frame_span{RPF_FRAME_EDGE, RPF_FRAME_EDGE, false};
  return frame_span{RPF_CDTED_POSTS - 1, static_cast<double>(rpf_cdted_columns(e)), true};
}

// The rectangle of frame (r, c) of `e`, spanning `span`. A frame whose
// edges are shared reaches one interval further east and south. Outside
// the polar zones the longitudes of a geographic rectangle's frame are
// brought next to the area across the date line as adjust_longitudes does,
// `h` carrying the wrap value from frame to frame.
frame_rect frame_rectangle(const rpf_toc_entry& e, int32_t r, int32_t c, const frame_span& span,
                           bool polar, const Area& a, int* h) {
  const double sv = span.v, sh = span.h;
  const double reach_v = span.shared_edges ? 0.0 : e.interval_v;
  const double reach_h = span.shared_edges ? 0.0 : e.interval_h;
  frame_rect fr{e.nw_lat - sv * r * e.interval_v, e.nw_lat - sv * (r + 1) * e.interval_v + reach_v,
                e.nw_lon + sh * c * e.interval_h, e.nw_lon + sh * (c + 1) * e.interval_h - reach_h};
  if (!polar && !e.non_geo) {
    if (fr.west > 0 && fr.east < 0) *h = a.west > 0 ? 1 : a.west < 0 ? -1 : *h;
    if ((fr.west >= a.west && fr.west <= a.east) || (fr.east >= a.west && fr.east <= a.east))
      *h = 0;
    if (*h == -1) {
      if (fr.west > 0) fr.west -= 360.0;
      if (fr.east > 0) fr.east -= 360.0;
    } else if (*h == 1) {
      if (fr.west < 0) fr.west += 360.0;
      if (fr.east < 0) fr.east += 360.0;
    }
  }
  return fr;
}

// The corners of the area (1 south-west, 2 north-west, 4 north-east, 8
// south-east) that the frame at `fr` reaches.
int area_corners(const frame_rect& fr, const Area& a) {
  const double s = std::max(fr.bottom, a.south), n = std::min(fr.top, a.north);
  const double w = std::max(fr.west, a.west), x = std::min(fr.east, a.east);
  int corners = 0;
  if (w == a.west && s == a.south) corners |= 1;
  if (w == a.west && n == a.north) corners |= 2;
  if (x == a.east && n == a.north) corners |= 4;
  if (x == a.east && s == a.south) corners |= 8;
  return corners;
}

// Lists the attributes of a parsed frame under its path, or with `streams`
// open exports its coverage to them.
void show_frame(rpf_frame_file* f, int form, FILE* streams[3]) {
  if (streams[0]) {
    coverage_write(streams[0], streams[1], streams[2], f, form);
    return;
  }
  TEXT_LIST* lines = text_list_new();
  if (!lines) return;
  text_list_addf(lines, "head.filename:      %s", f->head.filename);
  rpf_list_attributes(f, lines);
  const std::string title = std::string(f->entry.directory) + f->entry.filename;
  iShowList(title.c_str(), lines);
  text_list_free(lines);
}

// Reads the frame of `cell` (at `fr`), adds the corners of the area it
// reaches to *corners and shows it. Answers 1; 0 when the frame cannot be
// read whole (it is passed over, its message shown); -1 after a message
// when memory is exhausted (the walk stops).
int list_area_frame(const rpf_frame_entry& cell, const frame_rect& fr, const Area& a, int form,
                    FILE* streams[3], int* corners) {
  rpf_frame_file* f = static_cast<rpf_frame_file*>(iAlloc(sizeof(rpf_frame_file)));
  const size_t dlen = cell.directory ? std::strlen(cell.directory) : 0;
  char* dir = f ? static_cast<char*>(iAlloc(dlen + 1)) : nullptr;
  if (dir == nullptr) {
    iError("Error on malloc of ffile->entry.directory");
    iFree(f);
    return -1;
  }
  if (dlen) std::memcpy(dir, cell.directory, dlen);
  f->entry.directory = dir;
  std::memcpy(f->entry.filename, cell.filename, sizeof f->entry.filename);
  const int16_t parsed = parse_frame_file(f);
  if (parsed) {
    *corners |= area_corners(fr, a);
    show_frame(f, form, streams);
  }
  rpf_free_frame(f);
  iFree(f);
  return parsed ? 1 : 0;
}

// The frame-area walk of one table (see rpf_frame_area_browse).
int16_t walk_frames(rpf_toc* toc, const std::string& series, bool non_geo, const Area& a, int form,
                    FILE* streams[3]) {
  const rpf_type type = rpf_series_type(toc, series.c_str());
  // A non-geographic series is not looked up and is not polar.
  bool polar = false;
  if (!non_geo) {
    const rpf_area_request request = series_area_request(series, type, a);
    // The import's lookup of the series' grid entry in that zone reports a
    // table without one ("Entry for zone ... not found"); the walk goes on
    // all the same and needs no index.
    rpf_grid_entry(toc, request);
    polar = request.polar != 0;
  }
  const int wrap = a.west < -180.0 ? -1 : a.east > 180.0 ? 1 : 0;
  if (!non_geo) adjust_longitudes(toc, polar, a.west, a.east, wrap);

  int corners = 0;
  int16_t result = 1;
  bool found_any = false;
  for (int32_t k = 0; k < toc->count; ++k) {
    const rpf_toc_entry& e = toc->entries[k];
    if (series != e.scale) continue;
    if (!(e.nw_lat >= a.south && e.se_lat <= a.north && e.se_lon >= a.west && e.nw_lon <= a.east))
      continue;
    found_any = true;
    if (e.frames == nullptr) continue;
    const frame_span span = rectangle_span(e, type == RPF_CDTED && !e.non_geo);
    int h = wrap;
    for (int32_t r = 0; r < e.frames_v; ++r) {
      for (int32_t c = 0; c < e.frames_h; ++c) {
        const rpf_frame_entry& cell = e.frames[r][c];
        if (!cell.present) continue;
        if (span.h == 0) {
          iNote("Skipping frame file %s%s: its boundary rectangle's zone %s is no longitude factor",
                cell.directory ? cell.directory : "", cell.filename, e.zone);
          continue;
        }
        const frame_rect fr = frame_rectangle(e, r, c, span, polar, a, &h);
        // In the polar zones every frame of the rectangle is taken.
        if (!polar && !non_geo &&
            !(fr.top >= a.south && fr.bottom <= a.north && fr.east >= a.west && fr.west <= a.east))
          continue;
        // A frame that cannot be read whole is passed over (its message shown).
        const int listed = list_area_frame(cell, fr, a, form, streams, &corners);
        if (listed < 0) return 0;
        if (listed == 0) result = 0;
      }
    }
    if (non_geo || corners == 15) break;
  }
  if (!found_any) {
    iError("Area does not fall within this CDROM");
    return 0;
  }
  return result;
}

// Reads the table of contents in the directory of `spec` into `toc`
// (zero-filled first); *dir receives the directory text. False after a
// message (toc then holds the header as far as it was read, no entries). A
// CAC disc is refused with the word that lists it (*dir then empty).
bool read_toc(const FILE_SPEC& spec, std::string* dir, rpf_toc* toc) {
  std::memset(toc, 0, sizeof *toc);
  if (!toc_directory(spec, dir)) return false;
  if (rpf_cac_disc(dir->c_str())) {
    dir->clear();
    return import_wrong_product("CAC", "RPF", 1) != 0;
  }
  int32_t count = 0;
  toc->entries = parsetoc(dir->c_str(), toc, &count);
  toc->count = toc->entries ? count : 0;
  return toc->entries != nullptr;
}

}  // namespace

int16_t rpf_toc_browse(FILE_SPEC spec) {
  std::string dir;
  rpf_toc toc;
  if (!read_toc(spec, &dir, &toc) && dir.empty()) return 0;
  const int16_t result = toc.entries ? 1 : 0;

  TEXT_LIST* lines = text_list_new();
  if (lines == nullptr) {
    rpf_free_toc(&toc);
    return 0;
  }
  if (!settings.browse_ext) {
    rpf_list_rpf_header(toc.head, toc.NITF_hdr_len, 1, lines);
    for (int32_t i = 0; i < toc.count; ++i) list_entry(toc.entries[i], lines);
  } else {
    // The disc's root: the parent of its RPF directory.
    char root[SZ_DIRECTORY];
    if (!rpf_disc_root(dir.c_str(), root, sizeof root)) root[0] = '\0';
    for (int32_t i = 0; i < toc.count; ++i) {
      const rpf_toc_entry& e = toc.entries[i];
      if (std::strncmp(e.scale, "OVERVIEW", 8) == 0 || std::strstr(e.scale, "LGD") != nullptr)
        continue;
      text_list_addf(lines, "%s %s %s %lf %lf %lf %lf", e.type, e.scale, root, e.sw_lat, e.nw_lat,
                     e.nw_lon, e.ne_lon);
    }
  }
  rpf_free_toc(&toc);
  iShowList("RGPF TOC", lines);
  text_list_free(lines);
  return result;
}

int16_t rpf_frame_area_browse(FILE_SPEC spec) {
  std::string dir;
  rpf_toc toc;
  if (!read_toc(spec, &dir, &toc)) return 0;
  int32_t non_geo = 0;
  char* chosen = rpf_select_series(&toc, &non_geo);
  if (chosen == nullptr) {
    iError("Error getting Map Scale");
    rpf_free_toc(&toc);
    return 0;
  }
  const std::string series = chosen;
  iFree(chosen);
  if (non_geo) iError("RPF Frame Area Browsing does not work on Non Geographic Scales.");
  const Area area{settings.frame_area[0], settings.frame_area[1], settings.frame_area[2],
                  settings.frame_area[3]};

  int form = -1;
  if (settings.rpf_atts_mif)
    form = COVERAGE_MIF;
  else if (settings.rpf_atts_shp)
    form = COVERAGE_SHAPE;
  FILE* streams[3] = {nullptr, nullptr, nullptr};
  if (form >= 0 &&
      coverage_open(settings.rpf_atts_path, form, &streams[0], &streams[1], &streams[2]) != 0) {
    rpf_free_toc(&toc);
    return 0;
  }
  int16_t result = walk_frames(&toc, series, non_geo != 0, area, form, streams);
  if (form >= 0 && coverage_close(streams[0], streams[1], streams[2], form) != 0) result = 0;
  rpf_free_toc(&toc);
  return result;
}
