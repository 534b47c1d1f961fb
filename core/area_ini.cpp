// Area defaults for the area dialog, read from the ini file.
#include <cstring>
#include "core/iface.h"
#include "core/ini.h"
#include "core/request.h"

namespace {

// Reads "system" and sets area->system: DD 0, DMS 1, UTM 5, MGRS 2; any
// other text leaves it. Answers the text read in `system` (6 bytes).
void read_system(FILE* stream, const char* section, aoi_params* area, char* system) {
  // The buffer holds five characters and a terminator, enough for "MGRS". The caller's later
  // choices can go by this text even where area->system was left as it was.
  ini_get(stream, section, "system", "DD", system, 6);
  if (std::strcmp(system, "DD") == 0)
    area->system = AOI_SYSTEM_DD;
  else if (std::strcmp(system, "DMS") == 0)
    area->system = AOI_SYSTEM_DMS;
  else if (std::strcmp(system, "UTM") == 0)
    area->system = AOI_SYSTEM_UTM;
  else if (std::strcmp(system, "MGRS") == 0)
    area->system = AOI_SYSTEM_MGRS;
}

// Every field here comes from the "Tolvane" section, whichever section read_system was given by
// other callers.
void read_extents(FILE* stream, aoi_params* area) {
  char system[6];
  read_system(stream, "Tolvane", area, system);
  ini_get(stream, "Tolvane", "top", "31.0", area->top, sizeof area->top);
  ini_get(stream, "Tolvane", "bottom", "30.0", area->bottom, sizeof area->bottom);
  // This tests area->system, not the text just read. So a system text outside the four known names
  // keeps the earlier system, and that earlier system decides whether left and right are read;
  // with MGRS they keep whatever they held.
  if (area->system != AOI_SYSTEM_MGRS) {
    ini_get(stream, "Tolvane", "left", "-90.0", area->left, sizeof area->left);
    ini_get(stream, "Tolvane", "right", "-90.0", area->right, sizeof area->right);
  }
}

}  // namespace

void ini_read_cpzie(FILE* stream, aoi_params* area) {
  if (!area) return;
  bool tolvane = ini_has_section(stream, "Tolvane") != 0;
  bool velder = ini_has_section(stream, "Velder") != 0;
  // With neither section the empty name matches the first header of any.
  const char* section = "";
  // With both sections present the choice comes from iIniSection: 1 picks "Velder", any other
  // value picks "Tolvane".
  if (tolvane && velder) {
    int32_t which = 0;
    iIniSection(&which);
    section = which == 1 ? "Velder" : "Tolvane";
  } else if (tolvane) {
    section = "Tolvane";
  } else if (velder) {
    section = "Velder";
  }
  char system[6];
  read_system(stream, section, area, system);
  // The branch goes by the text read, so an unknown system reads no center at all. UTM puts the
  // northing in centerlat and the easting in centerlon, and MGRS fills only centerlon with the
  // whole coordinate.
  if (std::strcmp(system, "DD") == 0 || std::strcmp(system, "DMS") == 0) {
    ini_get(stream, section, "centerlat", "30.0", area->centerlat, sizeof area->centerlat);
    ini_get(stream, section, "centerlon", "-90.0", area->centerlon, sizeof area->centerlon);
  } else if (std::strcmp(system, "UTM") == 0) {
    ini_get(stream, section, "centernorthing", "3322576.", area->centerlat, sizeof area->centerlat);
    ini_get(stream, section, "centereasting", "210590.", area->centerlon, sizeof area->centerlon);
  } else if (std::strcmp(system, "MGRS") == 0) {
    ini_get(stream, section, "centercoord", "16RBU1059022576", area->centerlon,
            sizeof area->centerlon);
  }
  ini_get(stream, section, "zoom", "1.0", area->zoom, sizeof area->zoom);
  ini_get(stream, section, "sizex", "128", area->sizex, sizeof area->sizex);
  ini_get(stream, section, "sizey", "128", area->sizey, sizeof area->sizey);
  if (area->system == AOI_SYSTEM_UTM)
    ini_get(stream, section, "utm_zone", "16N", area->utm_zone, sizeof area->utm_zone);
}

// Zoom and zone come from "Tolvane" even when a "Velder" section exists.
void ini_read_gez(FILE* stream, aoi_params* area) {
  if (!area) return;
  read_extents(stream, area);
  ini_get(stream, "Tolvane", "zoom", "1.0", area->zoom, sizeof area->zoom);
  if (area->system == AOI_SYSTEM_UTM)
    ini_get(stream, "Tolvane", "utm_zone", "16N", area->utm_zone, sizeof area->utm_zone);
}

// Like ini_read_gez, but it reads the pixel size where that reads the zoom.
void ini_read_geie(FILE* stream, aoi_params* area) {
  if (!area) return;
  read_extents(stream, area);
  ini_get(stream, "Tolvane", "sizex", "128", area->sizex, sizeof area->sizex);
  ini_get(stream, "Tolvane", "sizey", "128", area->sizey, sizeof area->sizey);
  if (area->system == AOI_SYSTEM_UTM)
    ini_get(stream, "Tolvane", "utm_zone", "16N", area->utm_zone, sizeof area->utm_zone);
}
