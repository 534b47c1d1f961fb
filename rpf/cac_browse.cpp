// The CAC listing: boundary information of a disc.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/iface.h"
#include "core/list.h"
#include "core/settings.h"
#include "rpf/cac_import.h"

namespace {

// "<label>: <value>    degrees = <d>    min <m>    sec <s>", degrees keeping
// the sign of the value (so -0.75 shows 0 degrees, 45 minutes).
std::string bound_line(const char* label, double value) {
  // Example: 12.5125 gives 12 degrees, 0.5125 × 60 = 30.75 so 30 minutes, and 0.75 × 60 = 45
  // seconds.
  const long degrees = static_cast<long>(std::trunc(value));
  const double fraction = value - degrees;
  const long minutes = static_cast<long>(std::trunc(std::fabs(fraction) * 60));
  const double seconds = (std::fabs(fraction * 60) - minutes) * 60;
  char text[160];
  std::snprintf(text, sizeof text, "%s: %13.8lf    degrees = %4ld    min %4ld    sec %lf", label,
                value, degrees, minutes, seconds);
  return text;
}

}  // namespace

// Works on the parent directory of `spec` from cac_disc_root, reads ID and coverage through
// cac_check_cd, builds the list and shows it; returns 1 when shown and 0 on any failure, freeing
// the record and the list on each path.
int16_t cac_browse(FILE_SPEC spec) {
  FILE_SPEC root;
  if (!cac_disc_root(&spec, &root)) {
    iError("Input directory name too long: %s", spec.dir.path);
    return 0;
  }
  // An RPF disc is refused with the word of its listing.
  if (cac_rpf_disc_word(&root)) return import_wrong_product("RPF TOC", "CAC", 1);
  cac_cd_info* info = static_cast<cac_cd_info*>(iAlloc(sizeof(cac_cd_info)));
  if (!info) {
    iError("Unable to allocate memory for the listing.");
    return 0;
  }
  if (cac_check_cd(&root, info) != 1) {
    iFree(info);
    return 0;
  }
  TEXT_LIST* lines = text_list_new();
  if (!lines) {
    iFree(info);
    return 0;
  }
  // A failed addition is remembered rather than stopping the listing, so every line is tried and
  // the list is discarded once at the end.
  bool added = true;
  auto add = [&](const std::string& line) {
    added = text_list_add(lines, 0, line.c_str(), 0) == 1 && added;
  };
  char text[160];
  // settings.browse_ext chooses the one-line-per-PA form below instead of the labelled blocks.
  if (!settings.browse_ext) {
    std::snprintf(text, sizeof text, "Map Scale:  %ld", static_cast<long>(info->scale));
    add(text);
    std::snprintf(text, sizeof text, "CD ID:  %s", info->cd_id);
    add(text);
    add(" ");
    for (int32_t k = 0; k < info->pa_count; ++k) {
      const double* b = info->pa_bounds[k];
      std::snprintf(text, sizeof text, "PA Name: %s", info->pa_name[k]);
      add(text);
      std::snprintf(text, sizeof text, "ZONE:  %ld", static_cast<long>(info->pa_zone[k]));
      add(text);
      add(bound_line(" westlon", b[CAC_WEST]));
      add(bound_line(" eastlon", b[CAC_EAST]));
      add(bound_line("southlat", b[CAC_SOUTH]));
      add(bound_line("northlat", b[CAC_NORTH]));
      // Pixel sizes depend on the PA's zone, so they are computed again for each PA into the
      // shared record.
      cac_pixel_sizes(info->scale, info->pa_zone[k], &info->lat_pixel_size, &info->lon_pixel_size);
      std::snprintf(text, sizeof text, "LAT_PIXEL_SIZE:  %.10lf", info->lat_pixel_size);
      add(text);
      std::snprintf(text, sizeof text, "LON_PIXEL_SIZE:  %.10lf", info->lon_pixel_size);
      add(text);
      add(" ");
    }
  } else {
    // One line per PA: "CAC", the scale, the disc root, then the south, north, west and east
    // bounds.
    const std::string head = "CAC " + std::to_string(info->scale) + " " + root.dir.path;
    for (int32_t k = 0; k < info->pa_count; ++k) {
      const double* b = info->pa_bounds[k];
      std::snprintf(text, sizeof text, " %lf %lf %lf %lf", b[CAC_SOUTH], b[CAC_NORTH], b[CAC_WEST],
                    b[CAC_EAST]);
      add(head + text);
    }
  }
  char title[64];
  // Built before info is freed, since it reads cd_id from it.
  std::snprintf(title, sizeof title, "Boundary info for %s", info->cd_id);
  iFree(info);
  // Only a list to which every line was added is shown.
  if (!added) {
    text_list_free(lines);
    iError("Unable to allocate memory for the listing.");
    return 0;
  }
  iShowList(title, lines);
  text_list_free(lines);
  return 1;
}
