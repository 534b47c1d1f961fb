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

bool polar_zone(const char* zone) {
  return std::strcmp(zone, "9") == 0 || std::strcmp(zone, "J") == 0;
}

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
    if (polar_zone(e.zone) != polar || e.non_geo) continue;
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

// The frame-area walk of one table (see rpf_frame_area_browse).
int16_t walk_frames(rpf_toc* toc, const std::string& series, bool non_geo, const std::string& zone,
                    const Area& a, int form, FILE* streams[3]) {
  const bool polar = polar_zone(zone.c_str());
  const int wrap = a.west < -180.0 ? -1 : a.east > 180.0 ? 1 : 0;
  int32_t check = -1;
  for (int32_t i = 0; i < toc->count && check < 0; ++i) {
    const rpf_toc_entry& e = toc->entries[i];
    if (std::strncmp(e.scale, series.c_str(), 8) == 0 && (non_geo || zone == e.zone)) check = i;
  }
  if (non_geo && toc->count > 0) check = 0;
  if (check < 0) iError("Entry for zone %s scale %s not found", zone.c_str(), series.c_str());
  if (!non_geo) adjust_longitudes(toc, polar, a.west, a.east, wrap);

  int corners = 0;
  int16_t result = 1;
  bool found_any = false;
  for (int32_t k = 0; k < toc->count; ++k) {
    rpf_toc_entry& e = toc->entries[k];
    if (series != e.scale) continue;
    if (!(e.nw_lat >= a.south && e.se_lat <= a.north && e.se_lon >= a.west && e.nw_lon <= a.east))
      continue;
    found_any = true;
    if (e.frames == nullptr) continue;
    const double sv = 1536.0, sh = 1536.0;
    int h = wrap;
    for (int32_t r = 0; r < e.frames_v; ++r) {
      for (int32_t c = 0; c < e.frames_h; ++c) {
        const rpf_frame_entry& cell = e.frames[r][c];
        if (!cell.present) continue;
        // The frame's rectangle in the table, its last pixel row and column
        // included.
        double top = e.nw_lat - sv * r * e.interval_v;
        double bottom = e.nw_lat - sv * (r + 1) * e.interval_v + e.interval_v;
        double west = e.nw_lon + sh * c * e.interval_h;
        double east = e.nw_lon + sh * (c + 1) * e.interval_h - e.interval_h;
        if (!polar && !e.non_geo) {
          if (west > 0 && east < 0) h = a.west > 0 ? 1 : a.west < 0 ? -1 : h;
          if ((west >= a.west && west <= a.east) || (east >= a.west && east <= a.east)) h = 0;
          if (h == -1) {
            if (west > 0) west -= 360.0;
            if (east > 0) east -= 360.0;
          } else if (h == 1) {
            if (west < 0) west += 360.0;
            if (east < 0) east += 360.0;
          }
        }
        // In the polar zones every frame of the rectangle is taken.
        if (!polar && !non_geo &&
            !(top >= a.south && bottom <= a.north && east >= a.west && west <= a.east))
          continue;
        rpf_frame_file* f = static_cast<rpf_frame_file*>(iAlloc(sizeof(rpf_frame_file)));
        const size_t dlen = cell.directory ? std::strlen(cell.directory) : 0;
        char* dir = f ? static_cast<char*>(iAlloc(dlen + 1)) : nullptr;
        if (dir == nullptr) {
          iError("Error on malloc of ffile->entry.directory");
          iFree(f);
          return 0;
        }
        if (dlen) std::memcpy(dir, cell.directory, dlen);
        f->entry.directory = dir;
        std::memcpy(f->entry.filename, cell.filename, sizeof f->entry.filename);
        // A frame that cannot be read whole is passed over (its message shown).
        if (parse_frame_file(f)) {
          const double s = std::max(bottom, a.south), n = std::min(top, a.north);
          const double w = std::max(west, a.west), x = std::min(east, a.east);
          if (w == a.west && s == a.south) corners |= 1;
          if (w == a.west && n == a.north) corners |= 2;
          if (x == a.east && n == a.north) corners |= 4;
          if (x == a.east && s == a.south) corners |= 8;
          if (streams[0]) {
            coverage_write(streams[0], streams[1], streams[2], f, form);
          } else {
            TEXT_LIST* lines = text_list_new();
            if (lines) {
              text_list_addf(lines, "head.filename:      %s", f->head.filename);
              rpf_list_attributes(f, lines);
              const std::string title = std::string(f->entry.directory) + f->entry.filename;
              iShowList(title.c_str(), lines);
              text_list_free(lines);
            }
          }
        } else {
          result = 0;
        }
        rpf_free_frame(f);
        iFree(f);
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
// message (toc then holds the header as far as it was read, no entries).
bool read_toc(const FILE_SPEC& spec, std::string* dir, rpf_toc* toc) {
  std::memset(toc, 0, sizeof *toc);
  if (!toc_directory(spec, dir)) return false;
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
  // An area whose middle latitude is not a number has no zone: no entry
  // matches the empty text.
  char zone_text[2] = "";
  int32_t zone_number = 0;
  rpf_zone((area.south + area.north) / 2, zone_text, &zone_number);
  const std::string zone = zone_text;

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
  int16_t result = walk_frames(&toc, series, non_geo != 0, zone, area, form, streams);
  if (form >= 0 && coverage_close(streams[0], streams[1], streams[2], form) != 0) result = 0;
  rpf_free_toc(&toc);
  return result;
}
