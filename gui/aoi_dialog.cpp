// The area-of-interest dialog 101: pre-filled from vanu.ini, it takes the
// area of an import in decimal degrees, degrees-minutes-seconds, UTM or
// MGRS, converts the entries when the user switches units, and checks them
// before the record goes to the product's front door.
//
// The record is the dialog's application data. Its close box is Cancel, and
// only OK with entries that pass every check leaves the record uncancelled,
// so the front door never sees texts nobody checked.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/ini.h"
#include "core/request.h"
#include "gui/gui.h"
#include "gui/resources.h"
#include "lib/geodesy.h"

namespace {

constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84Rf = 298.257223563;

// The limits the request builder accepts: latitudes within 90 degrees,
// longitudes within 360 (areas across the date line run past 180); UTM
// northings and eastings of the zone grids; sizes and zoom as the console
// checks them.
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 360.0;
constexpr double kMaxNorthing = 10000000.0;
constexpr double kMaxEasting = 1000000.0;
constexpr double kMinZoom = 0.00001;
constexpr long kMinSize = 2, kMaxSize = 99999;

// ---- the record's fields and the edits that show them ----

// The record field an edit shows and its width (terminator included).
char* field_of(aoi_params* area, int32_t edit, size_t* size) {
  char* text = nullptr;
  size_t width = SZ_AOI_COORD;
  switch (edit) {
    case CTL_AOI_CENTER_LAT:
      text = area->centerlat;
      break;
    case CTL_AOI_CENTER_LON:
      text = area->centerlon;
      break;
    case CTL_AOI_TOP:
      text = area->top;
      break;
    case CTL_AOI_LEFT:
      text = area->left;
      break;
    case CTL_AOI_RIGHT:
      text = area->right;
      break;
    case CTL_AOI_BOTTOM:
      text = area->bottom;
      break;
    case CTL_AOI_ZONE:
    case CTL_AOI_CENTER_ZONE:
      text = area->utm_zone;
      width = SZ_AOI_UTM_ZONE;
      break;
    case CTL_AOI_ZOOM:
      text = area->zoom;
      width = SZ_AOI_ZOOM;
      break;
    case CTL_AOI_SIZE_X:
      text = area->sizex;
      width = SZ_AOI_SIZE;
      break;
    case CTL_AOI_SIZE_Y:
      text = area->sizey;
      width = SZ_AOI_SIZE;
      break;
    default:
      break;
  }
  if (size) *size = width;
  return text;
}

const char* field_of(const aoi_params* area, int32_t edit) {
  return field_of(const_cast<aoi_params*>(area), edit, nullptr);
}

// Every edit an extraction has, in the order they are taken: the texts of
// all units (a units switch converts them all).
std::vector<int32_t> extraction_edits(int32_t extraction) {
  switch (extraction) {
    case EXTRACT_CPZIE:
      return {CTL_AOI_CENTER_LAT, CTL_AOI_CENTER_LON, CTL_AOI_ZOOM,
              CTL_AOI_SIZE_X,     CTL_AOI_SIZE_Y,     CTL_AOI_CENTER_ZONE};
    case EXTRACT_GEZ:
      return {CTL_AOI_TOP, CTL_AOI_BOTTOM, CTL_AOI_LEFT, CTL_AOI_RIGHT, CTL_AOI_ZOOM, CTL_AOI_ZONE};
    case EXTRACT_GEIE:
      return {CTL_AOI_TOP,    CTL_AOI_BOTTOM, CTL_AOI_LEFT, CTL_AOI_RIGHT,
              CTL_AOI_SIZE_X, CTL_AOI_SIZE_Y, CTL_AOI_ZONE};
    default:
      return {};
  }
}

// The edits the extraction reads in these units: each is required.
std::vector<int32_t> used_edits(int32_t extraction, int32_t units) {
  const bool mgrs = units == AOI_SYSTEM_MGRS, utm = units == AOI_SYSTEM_UTM;
  std::vector<int32_t> edits;
  if (extraction == EXTRACT_CPZIE) {
    edits.push_back(CTL_AOI_CENTER_LON);
    if (!mgrs) edits.push_back(CTL_AOI_CENTER_LAT);
    edits.insert(edits.end(), {CTL_AOI_ZOOM, CTL_AOI_SIZE_X, CTL_AOI_SIZE_Y});
    if (utm) edits.push_back(CTL_AOI_CENTER_ZONE);
    return edits;
  }
  if (extraction != EXTRACT_GEZ && extraction != EXTRACT_GEIE) return edits;
  edits = {CTL_AOI_TOP, CTL_AOI_BOTTOM};
  if (!mgrs) edits.insert(edits.end(), {CTL_AOI_LEFT, CTL_AOI_RIGHT});
  if (extraction == EXTRACT_GEZ)
    edits.push_back(CTL_AOI_ZOOM);
  else
    edits.insert(edits.end(), {CTL_AOI_SIZE_X, CTL_AOI_SIZE_Y});
  if (utm) edits.push_back(CTL_AOI_ZONE);
  return edits;
}

// The label an edit has in these units (string table texts), for messages.
std::string label_of(int32_t edit, int32_t units) {
  int32_t string_id = 0;
  const bool utm = units == AOI_SYSTEM_UTM, mgrs = units == AOI_SYSTEM_MGRS;
  switch (edit) {
    case CTL_AOI_TOP:
      string_id = mgrs ? 27 : utm ? 9 : 1;
      break;
    case CTL_AOI_LEFT:
      string_id = utm ? 11 : 3;
      break;
    case CTL_AOI_RIGHT:
      string_id = utm ? 13 : 5;
      break;
    case CTL_AOI_BOTTOM:
      string_id = mgrs ? 29 : utm ? 15 : 7;
      break;
    case CTL_AOI_CENTER_LAT:
      string_id = utm ? 23 : 19;
      break;
    case CTL_AOI_CENTER_LON:
      string_id = mgrs ? 31 : utm ? 25 : 21;
      break;
    case CTL_AOI_ZONE:
    case CTL_AOI_CENTER_ZONE:
      string_id = 17;
      break;
    case CTL_AOI_ZOOM:
      return "Zoom";
    case CTL_AOI_SIZE_X:
      return "Image X";
    case CTL_AOI_SIZE_Y:
      return "Image Y";
    default:
      return "";
  }
  char text[64];
  return tk_res_get_str(string_id, text, sizeof text) ? text : "";
}

// Radio button of units, and units of a radio button (-1: none).
int32_t radio_of(int32_t units) {
  switch (units) {
    case AOI_SYSTEM_DD:
      return CTL_AOI_DD;
    case AOI_SYSTEM_DMS:
      return CTL_AOI_DMS;
    case AOI_SYSTEM_UTM:
      return CTL_AOI_UTM;
    case AOI_SYSTEM_MGRS:
      return CTL_AOI_MGRS;
    default:
      return -1;
  }
}

int32_t units_of(int32_t radio) {
  switch (radio) {
    case CTL_AOI_DD:
      return AOI_SYSTEM_DD;
    case CTL_AOI_DMS:
      return AOI_SYSTEM_DMS;
    case CTL_AOI_UTM:
      return AOI_SYSTEM_UTM;
    case CTL_AOI_MGRS:
      return AOI_SYSTEM_MGRS;
    default:
      return -1;
  }
}

// Takes the texts of `edits` into the record. A text longer than its field
// is refused (error box naming the field; answers false) rather than cut
// into another value; the record may then hold some of the texts.
bool take_edits(tk_win win, aoi_params* area, const std::vector<int32_t>& edits) {
  for (int32_t edit : edits) {
    size_t size = 0;
    char* field = field_of(area, edit, &size);
    std::string text(256, '\0');
    if (!tk_vobj_get_title(tk_win_get_ctl(win, edit), &text[0], text.size())) text[0] = '\0';
    text.resize(std::strlen(text.c_str()));
    if (text.size() + 1 > size) {
      iError("%s is too long: at most %ld characters", label_of(edit, area->system).c_str(),
             static_cast<long>(size - 1));
      return false;
    }
    std::memcpy(field, text.c_str(), text.size() + 1);
  }
  return true;
}

// ---- reading the entries ----

// The whole text as one finite decimal number (blanks around it allowed).
bool read_number(const char* text, double* value) {
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// A latitude or longitude in the units DD or DMS.
bool read_angle(const char* text, int32_t units, double* degrees) {
  if (units == AOI_SYSTEM_DD) return read_number(text, degrees);
  double v = 0.0;
  if (!decodeDMS(text, &v) || !std::isfinite(v)) return false;
  *degrees = v;
  return true;
}

// The zone text: one or two digits from 1 to 60 and N or S.
bool read_zone(const char* text) {
  size_t length = std::strlen(text);
  if (length < 2 || length > 3) return false;
  int32_t zone = 0;
  for (size_t i = 0; i + 1 < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    zone = zone * 10 + (text[i] - '0');
  }
  return zone >= 1 && zone <= 60 && (text[length - 1] == 'N' || text[length - 1] == 'S');
}

// Checks one entry by what its field holds in these units; false after an
// error box naming the field.
bool check_entry(const aoi_params* area, int32_t edit) {
  const int32_t units = area->system;
  const char* text = field_of(area, edit);
  const std::string label = label_of(edit, units);
  double value = 0.0;
  switch (edit) {
    case CTL_AOI_ZOOM:
      if (read_number(text, &value) && value >= kMinZoom) return true;
      iError("%s must be a number of at least 0.00001", label.c_str());
      return false;
    case CTL_AOI_SIZE_X:
    case CTL_AOI_SIZE_Y: {
      errno = 0;
      char* end = nullptr;
      long size = std::strtol(text, &end, 10);
      while (end && (*end == ' ' || *end == '\t')) ++end;
      if (end != text && *end == '\0' && errno != ERANGE && size >= kMinSize && size <= kMaxSize)
        return true;
      iError("%s must be a whole number of pixels from 2 to 99999", label.c_str());
      return false;
    }
    case CTL_AOI_ZONE:
    case CTL_AOI_CENTER_ZONE:
      if (read_zone(text)) return true;
      iError("%s must be a UTM zone from 1 to 60 followed by N or S", label.c_str());
      return false;
    default:
      break;
  }
  const bool latitude = edit == CTL_AOI_TOP || edit == CTL_AOI_BOTTOM || edit == CTL_AOI_CENTER_LAT;
  switch (units) {
    case AOI_SYSTEM_DD:
    case AOI_SYSTEM_DMS: {
      const double limit = latitude ? kMaxLatitude : kMaxLongitude;
      if (read_angle(text, units, &value) && std::fabs(value) <= limit) return true;
      iError("%s must be a %s from %g to %g degrees%s", label.c_str(),
             latitude ? "latitude" : "longitude", -limit, limit,
             units == AOI_SYSTEM_DMS ? " (degrees, minutes, seconds)" : "");
      return false;
    }
    case AOI_SYSTEM_UTM: {
      const double limit = latitude ? kMaxNorthing : kMaxEasting;
      if (read_number(text, &value) && value >= 0.0 && value <= limit) return true;
      iError("%s must be a number of metres from 0 to %.0f", label.c_str(), limit);
      return false;
    }
    case AOI_SYSTEM_MGRS: {
      double lat = 0.0, lon = 0.0;
      if (decodeMGRS(kWgs84A, kWgs84Rf, text, &lat, &lon) && std::isfinite(lat) &&
          std::isfinite(lon))
        return true;
      iError("%s must be an MGRS coordinate", label.c_str());
      return false;
    }
    default:
      return false;
  }
}

// ---- converting the entries ----

// A text of the conversions (they write up to GEO_TEXT_SIZE bytes).
struct geo_text {
  char text[GEO_TEXT_SIZE] = "";
  geo_text() = default;
  explicit geo_text(const char* from) { std::snprintf(text, sizeof text, "%s", from); }
};

// Copies a converted text into a record field; false when it does not fit.
bool put(char* field, size_t size, const char* text) {
  if (std::strlen(text) + 1 > size) return false;
  std::memcpy(field, text, std::strlen(text) + 1);
  return true;
}

// Converts one point of the area between units: its latitude (or northing)
// field, its longitude (or easting) field and its MGRS field. Conversions
// from DD, DMS and MGRS also write the zone they find into `zone`.
bool convert_point(char* lat, char* lon, char* mgrs, char* zone, int32_t from, int32_t to) {
  // A point not entered yet has nothing to convert: the units just change.
  const bool empty = from == AOI_SYSTEM_MGRS ? mgrs[0] == '\0' : lat[0] == '\0' && lon[0] == '\0';
  if (empty) return true;
  geo_text northing, easting, zone_text, mgrs_text, lat_text, lon_text;
  bool ok = true;
  if (from == AOI_SYSTEM_DD || from == AOI_SYSTEM_DMS) {
    auto conv = from == AOI_SYSTEM_DD ? convDD : convDMS;
    if (to == AOI_SYSTEM_DD || to == AOI_SYSTEM_DMS) {
      // Rewritten in place: DD as DMS, DMS as decimal degrees.
      geo_text in_lat(lat), in_lon(lon);
      ok = conv(in_lat.text, in_lon.text, northing.text, easting.text, zone_text.text,
                mgrs_text.text) == 1;
      ok = ok && put(lat, SZ_AOI_COORD, in_lat.text) && put(lon, SZ_AOI_COORD, in_lon.text);
    } else {
      geo_text in_lat(lat), in_lon(lon);
      ok = conv(in_lat.text, in_lon.text, northing.text, easting.text, zone_text.text,
                mgrs_text.text) == 1;
      if (ok && to == AOI_SYSTEM_UTM)
        ok = put(lat, SZ_AOI_COORD, northing.text) && put(lon, SZ_AOI_COORD, easting.text);
      if (ok && to == AOI_SYSTEM_MGRS) ok = put(mgrs, SZ_AOI_COORD, mgrs_text.text);
    }
    if (!ok) {
      iError("Cannot convert the point \"%s\", \"%s\" to the new units", lat, lon);
      return false;
    }
    put(zone, SZ_AOI_UTM_ZONE, zone_text.text);  // zones are at most "60S"
    return true;
  }
  if (from == AOI_SYSTEM_UTM) {
    geo_text in_north(lat), in_east(lon), in_zone(zone);
    const int32_t form = to == AOI_SYSTEM_DMS ? 1 : 0;
    if (convUTM(in_north.text, in_east.text, in_zone.text, form, lat_text.text, lon_text.text,
                mgrs_text.text) != 1)
      return false;  // "Error in convUTM" has been shown
    if (to == AOI_SYSTEM_MGRS) return put(mgrs, SZ_AOI_COORD, mgrs_text.text);
    return put(lat, SZ_AOI_COORD, lat_text.text) && put(lon, SZ_AOI_COORD, lon_text.text);
  }
  if (from == AOI_SYSTEM_MGRS) {
    geo_text in_mgrs(mgrs);
    const int32_t form = to == AOI_SYSTEM_DMS ? 1 : 0;
    if (convMGRS(in_mgrs.text, form, lat_text.text, lon_text.text, northing.text, easting.text,
                 zone_text.text) != 1)
      return false;  // "Error in convMGRS" has been shown
    if (to == AOI_SYSTEM_UTM)
      ok = put(lat, SZ_AOI_COORD, northing.text) && put(lon, SZ_AOI_COORD, easting.text);
    else
      ok = put(lat, SZ_AOI_COORD, lat_text.text) && put(lon, SZ_AOI_COORD, lon_text.text);
    put(zone, SZ_AOI_UTM_ZONE, zone_text.text);  // zones are at most "60S"
    return ok;
  }
  return false;
}

// ---- what the user typed ----

// The texts as the user typed them, in the units they were typed in: a
// switch converts from these (not from a conversion of them), and a switch
// back to these units shows them again exactly. They hold until the user
// edits a text; `shown` is what the dialog last filled in, which tells an
// edit apart.
struct typed_area {
  tk_win dialog = TK_NO_WIN;
  int32_t units = -1;
  aoi_params typed;
  aoi_params shown;
};
typed_area typed_texts;

// True when the area's texts that the units show (the zoom and image size
// aside, which no switch converts) are the same in both records.
bool same_texts(const aoi_params& a, const aoi_params& b, int32_t units) {
  for (int32_t edit : used_edits(a.extraction, units))
    if (edit != CTL_AOI_ZOOM && edit != CTL_AOI_SIZE_X && edit != CTL_AOI_SIZE_Y &&
        std::strcmp(field_of(&a, edit), field_of(&b, edit)) != 0)
      return false;
  return true;
}

// Removes the zeros that end the decimals of the number that ends at
// `end` in `text` (and the point when no decimal is left).
void trim_decimals(std::string* text, size_t end) {
  const size_t begin = text->find_last_not_of("0123456789.", end == 0 ? 0 : end - 1);
  const size_t start = begin == std::string::npos ? 0 : begin + 1;
  const size_t point = text->find('.', start);
  if (point == std::string::npos || point >= end) return;
  size_t cut = end;
  while (cut > point + 1 && (*text)[cut - 1] == '0') --cut;
  if (cut == point + 1) cut = point;
  text->erase(cut, end - cut);
}

// A converted latitude or longitude, northing or easting as the units show
// it: decimal degrees to 7 decimals (about a centimetre), the seconds of
// D M S and UTM metres to 3 (as they are converted), without the zeros
// that end the decimals.
void round_for_units(char* field, int32_t units) {
  std::string text = field;
  if (text.empty()) return;
  if (units == AOI_SYSTEM_DD) {
    double value = 0.0;
    if (!read_number(field, &value)) return;
    char rounded[GEO_TEXT_SIZE];
    std::snprintf(rounded, sizeof rounded, "%.7f", value);
    text = rounded;
    if (std::strtod(rounded, nullptr) == 0.0) text = "0";
  }
  if (units == AOI_SYSTEM_DD || units == AOI_SYSTEM_DMS || units == AOI_SYSTEM_UTM)
    trim_decimals(&text, text.size());
  if (text.size() < SZ_AOI_COORD) std::memcpy(field, text.c_str(), text.size() + 1);
}

// ---- layout ----

struct label_edit {
  int32_t label, edit;
};
const label_edit kPairs[] = {
    {CTL_AOI_CENTER_LAT_LABEL, CTL_AOI_CENTER_LAT},
    {CTL_AOI_CENTER_LON_LABEL, CTL_AOI_CENTER_LON},
    {CTL_AOI_TOP_LABEL, CTL_AOI_TOP},
    {CTL_AOI_LEFT_LABEL, CTL_AOI_LEFT},
    {CTL_AOI_RIGHT_LABEL, CTL_AOI_RIGHT},
    {CTL_AOI_BOTTOM_LABEL, CTL_AOI_BOTTOM},
    {CTL_AOI_ZONE_LABEL, CTL_AOI_ZONE},
    {CTL_AOI_CENTER_ZONE_LABEL, CTL_AOI_CENTER_ZONE},
};

// The edits shown for these units and extraction (the rest are hidden).
std::vector<int32_t> shown_edits(int32_t units, int32_t extraction) {
  const bool cpzie = extraction == EXTRACT_CPZIE;
  switch (units) {
    case AOI_SYSTEM_DD:
    case AOI_SYSTEM_DMS:
      if (cpzie) return {CTL_AOI_CENTER_LAT, CTL_AOI_CENTER_LON};
      return {CTL_AOI_TOP, CTL_AOI_LEFT, CTL_AOI_RIGHT, CTL_AOI_BOTTOM};
    case AOI_SYSTEM_UTM:
      if (cpzie) return {CTL_AOI_CENTER_LAT, CTL_AOI_CENTER_LON, CTL_AOI_CENTER_ZONE};
      return {CTL_AOI_TOP, CTL_AOI_LEFT, CTL_AOI_RIGHT, CTL_AOI_BOTTOM, CTL_AOI_ZONE};
    case AOI_SYSTEM_MGRS:
      if (cpzie) return {CTL_AOI_CENTER_LON};
      return {CTL_AOI_TOP, CTL_AOI_BOTTOM};
    default:
      return {};
  }
}

void set_label(tk_win win, int32_t label, int32_t string_id) {
  char text[64];
  if (tk_res_get_str(string_id, text, sizeof text))
    tk_vobj_set_title(tk_win_get_ctl(win, label), text);
}

// Labels of the edits by units; false for units the dialog does not know.
bool set_labels(tk_win win, int32_t units) {
  switch (units) {
    case AOI_SYSTEM_DD:
    case AOI_SYSTEM_DMS:
      set_label(win, CTL_AOI_TOP_LABEL, 1);
      set_label(win, CTL_AOI_LEFT_LABEL, 3);
      set_label(win, CTL_AOI_RIGHT_LABEL, 5);
      set_label(win, CTL_AOI_BOTTOM_LABEL, 7);
      set_label(win, CTL_AOI_CENTER_LAT_LABEL, 19);
      set_label(win, CTL_AOI_CENTER_LON_LABEL, 21);
      return true;
    case AOI_SYSTEM_UTM:
      set_label(win, CTL_AOI_TOP_LABEL, 9);
      set_label(win, CTL_AOI_LEFT_LABEL, 11);
      set_label(win, CTL_AOI_RIGHT_LABEL, 13);
      set_label(win, CTL_AOI_BOTTOM_LABEL, 15);
      set_label(win, CTL_AOI_CENTER_LAT_LABEL, 23);
      set_label(win, CTL_AOI_CENTER_LON_LABEL, 25);
      return true;
    case AOI_SYSTEM_MGRS:
      set_label(win, CTL_AOI_TOP_LABEL, 27);
      set_label(win, CTL_AOI_BOTTOM_LABEL, 29);
      set_label(win, CTL_AOI_CENTER_LON_LABEL, 31);
      return true;
    default:
      return false;
  }
}

// Shows the record's texts of the extraction in their edits.
void refill_edits(tk_win win, aoi_params* area) {
  for (int32_t edit : extraction_edits(area->extraction)) {
    if ((edit == CTL_AOI_ZONE || edit == CTL_AOI_CENTER_ZONE) && area->system != AOI_SYSTEM_UTM)
      continue;
    size_t size = 0;
    const char* field = field_of(area, edit, &size);
    tk_vobj_set_title(tk_win_get_ctl(win, edit), std::string(field, strnlen(field, size)).c_str());
  }
}

}  // namespace

void aoi_dialog_open(aoi_params* area, int32_t mode) {
  if (!area) return;
  tk_fsys_set_dir_startup();
  if (FILE* ini = ini_open("r")) {
    switch (mode) {
      case EXTRACT_CPZIE:
        ini_read_cpzie(ini, area);
        break;
      case EXTRACT_GEZ:
        ini_read_gez(ini, area);
        break;
      case EXTRACT_GEIE:
        ini_read_geie(ini, area);
        break;
      default:
        break;
    }
    std::fclose(ini);
  }
  area->extraction = mode;
  // Nothing is imported unless OK accepts the entries.
  area->cancelled = 1;
  if (tk_dlg_create_res(W_MODAL, DLG_AOI, DLG_101_handler, area) == TK_NO_WIN)
    tk_dm_post_error("Failed to create resource dialog!");
}

long DLG_101_handler(tk_win win, tk_event* ev) {
  aoi_params* area = static_cast<aoi_params*>(tk_vobj_get_data(win));
  if (!area) return 0;
  switch (ev->type) {
    case EV_CREATE:
      typed_texts = typed_area{};  // nothing typed in this dialog yet
      aoi_check_radio(win, radio_of(area->system), CTL_AOI_DD, CTL_AOI_MGRS);
      DLG_101_init(win, area->system);
      break;
    case EV_DESTROY:
      help_forget_window(win);
      break;
    case EV_CLOSE:
      area->cancelled = 1;
      tk_vobj_destroy(win);
      break;
    case EV_CONTROL: {
      const int32_t id = ev->ctl.id;
      if (id == CTL_OK) {
        // The entries are checked on a copy: the record changes only when
        // they pass.
        aoi_params entered = *area;
        if (take_edits(win, &entered, used_edits(entered.extraction, entered.system)) &&
            aoi_validate(&entered)) {
          *area = entered;
          area->cancelled = 0;
          tk_vobj_destroy(win);
        }
      } else if (id == CTL_CANCEL) {
        area->cancelled = 1;
        tk_vobj_destroy(win);
      } else if (units_of(id) >= 0) {
        aoi_check_radio(win, id, CTL_AOI_DD, CTL_AOI_MGRS);
        // The units already chosen: the entries stay as typed.
        if (units_of(id) != area->system) DLG_101_init(win, units_of(id));
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

void DLG_101_init(tk_win win, int32_t units) {
  aoi_params* area = static_cast<aoi_params*>(tk_vobj_get_data(win));
  if (!area) return;
  const int32_t previous = area->system;
  area->system = units;
  if (units != previous && radio_of(units) >= 0 && radio_of(previous) >= 0 &&
      aoi_convert_units(win, area, previous) != 1) {
    area->system = previous;
    aoi_check_radio(win, radio_of(previous), CTL_AOI_DD, CTL_AOI_MGRS);
    return;
  }
  if (!set_labels(win, units)) {
    tk_dm_post_error("Unrecognized control in \"DLG_101_init\"");
    return;
  }
  const std::vector<int32_t> shown = shown_edits(units, area->extraction);
  for (const label_edit& pair : kPairs) {
    bool visible = false;
    for (int32_t edit : shown) visible = visible || edit == pair.edit;
    tk_vobj_set_visible(tk_win_get_ctl(win, pair.label), visible);
    tk_vobj_set_visible(tk_win_get_ctl(win, pair.edit), visible);
  }
  DLG_101_enable(win, area->extraction);
  refill_edits(win, area);
}

void DLG_101_enable(tk_win win, int32_t extraction) {
  const bool zoom = extraction == EXTRACT_CPZIE || extraction == EXTRACT_GEZ;
  const bool image = extraction == EXTRACT_CPZIE || extraction == EXTRACT_GEIE;
  for (int32_t id : {CTL_AOI_ZOOM_GROUP, CTL_AOI_ZOOM_LABEL, CTL_AOI_ZOOM})
    tk_vobj_set_enabled(tk_win_get_ctl(win, id), zoom);
  for (int32_t id : {CTL_AOI_IMAGE_GROUP, CTL_AOI_SIZE_X_LABEL, CTL_AOI_SIZE_X,
                     CTL_AOI_SIZE_Y_LABEL, CTL_AOI_SIZE_Y})
    tk_vobj_set_enabled(tk_win_get_ctl(win, id), image);
}

int16_t aoi_convert_units(tk_win win, aoi_params* area, int32_t previous) {
  aoi_params converted = *area;
  // The texts are named in the units they were typed in.
  converted.system = previous;
  if (!take_edits(win, &converted, extraction_edits(converted.extraction))) return 0;
  if (typed_texts.dialog != win || typed_texts.units < 0 ||
      !same_texts(converted, typed_texts.shown, previous)) {
    typed_texts.dialog = win;
    typed_texts.units = previous;
    typed_texts.typed = converted;
  }
  const int32_t from = typed_texts.units, to = area->system;
  // The entries other than the area (zoom, image size) stay as they stand.
  aoi_params source = converted;
  for (int32_t edit : {CTL_AOI_CENTER_LAT, CTL_AOI_CENTER_LON, CTL_AOI_TOP, CTL_AOI_BOTTOM,
                       CTL_AOI_LEFT, CTL_AOI_RIGHT, CTL_AOI_ZONE}) {
    size_t size = 0;
    char* field = field_of(&source, edit, &size);
    std::memcpy(field, field_of(&typed_texts.typed, edit), size);
  }
  converted = source;
  converted.system = to;
  bool ok = true;
  if (from != to) {
    std::vector<char*> rounded;
    if (converted.extraction == EXTRACT_CPZIE) {
      ok = convert_point(converted.centerlat, converted.centerlon, converted.centerlon,
                         converted.utm_zone, from, to);
      rounded = {converted.centerlat, converted.centerlon};
    } else {
      // Upper-left, then lower-right corner: the lower-right zone stays.
      ok = convert_point(converted.top, converted.left, converted.top, converted.utm_zone, from,
                         to) &&
           convert_point(converted.bottom, converted.right, converted.bottom, converted.utm_zone,
                         from, to);
      rounded = {converted.top, converted.left, converted.bottom, converted.right};
    }
    if (to != AOI_SYSTEM_MGRS)
      for (char* field : rounded) round_for_units(field, to);
  }
  if (!ok) return 0;
  *area = converted;
  typed_texts.shown = converted;
  return 1;
}

int16_t aoi_validate(const aoi_params* area) {
  if (!area) return 0;
  const std::vector<int32_t> edits = used_edits(area->extraction, area->system);
  for (int32_t edit : edits) {
    if (field_of(area, edit)[0] == '\0') {
      iError("Some required fields are empty");
      return 0;
    }
  }
  const bool utm = area->system == AOI_SYSTEM_UTM;
  if (utm) {
    const char* zone = area->utm_zone;
    const size_t length = strnlen(zone, SZ_AOI_UTM_ZONE);
    if (length == 0 || (zone[length - 1] != 'N' && zone[length - 1] != 'S')) {
      iError("UTM zone must end with N or S");
      return 0;
    }
  }
  for (int32_t edit : edits)
    if (!check_entry(area, edit)) return 0;
  if (area->extraction != EXTRACT_GEZ && area->extraction != EXTRACT_GEIE) return 1;

  // The order of the bounds (equal values fail).
  double top = 0, bottom = 0, left = 0, right = 0;
  switch (area->system) {
    case AOI_SYSTEM_DD:
    case AOI_SYSTEM_DMS:
    case AOI_SYSTEM_UTM: {
      const int32_t units = utm ? AOI_SYSTEM_DD : area->system;
      read_angle(area->top, units, &top);
      read_angle(area->bottom, units, &bottom);
      read_angle(area->left, units, &left);
      read_angle(area->right, units, &right);
      if (!(top > bottom)) {
        iError(utm ? "Top Y less then Bottom Y" : "Top lat less then Bottom lat");
        return 0;
      }
      if (!(right > left)) {
        iError(utm ? "Right X less then Left X" : "Right lon less then Left lon");
        return 0;
      }
      return 1;
    }
    case AOI_SYSTEM_MGRS:
      decodeMGRS(kWgs84A, kWgs84Rf, area->top, &top, &left);
      decodeMGRS(kWgs84A, kWgs84Rf, area->bottom, &bottom, &right);
      if (!(bottom < top)) {
        iError("Top coordinate less then Bottom coordinate");
        return 0;
      }
      if (!(right > left)) {
        iError("Right coordinate less then Left coordinate");
        return 0;
      }
      return 1;
    default:
      return 0;
  }
}

void aoi_check_radio(tk_win win, int32_t id, int32_t first, int32_t last) {
  std::vector<tk_win> group;
  for (int32_t button = first; button <= last; ++button)
    group.push_back(tk_win_get_ctl(win, button));
  tk_ctl_check_radio_button(tk_win_get_ctl(win, id), group.data(), static_cast<int>(group.size()));
}
