// The empty-sample mark of the bathymetric imports, their progress count
// and the order of their land fills.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dted.h"
#include "elevation/elev_import.h"
#include "elevation/input_file.h"
#include "elevation/landfill.h"

int16_t bathy_round(double value) {
  const double r = std::round(value);
  return static_cast<int16_t>(
      std::min<double>(BATHY_VALUE_MAX, std::max<double>(BATHY_VALUE_MIN, r)));
}

void bathy_image_clear(int16_t* image, size_t count) {
  if (image) std::fill(image, image + count, BATHY_EMPTY);
}

int16_t bathy_count(int64_t* filled, int32_t cols, int32_t rows, const char* title) {
  ++*filled;
  const int64_t step = 5 * static_cast<int64_t>(cols);
  if (step <= 0 || *filled % step != 0) return 1;
  const int64_t total = static_cast<int64_t>(cols) * rows;
  char text[64];
  std::snprintf(text, sizeof text, "%ld Percent Complete",
                static_cast<long>(total > 0 ? *filled * 100 / total : 100));
  return iStatusUpdate(title ? title : "", text) == 1 ? 1 : 0;
}

void bathy_image_finish(import_request* request) {
  if (!request || !request->image || request->size_x < 1 || request->size_y < 1) return;
  auto* image = static_cast<int16_t*>(request->image);
  const size_t count = static_cast<size_t>(request->size_x) * static_cast<size_t>(request->size_y);
  std::replace(image, image + count, BATHY_EMPTY, BATHY_EMPTY_SAVED);
  if (request->min_value > request->max_value) {
    request->min_value = BATHY_EMPTY_SAVED;
    request->max_value = BATHY_EMPTY_SAVED;
  }
}

namespace {

// Whether the marker file "addetop5.txt" opens for reading in the current
// directory. One that is there but that the system cannot look at or open
// is noted with the system's reason (one that is no regular file has had
// its message from the open).
bool etopo5_marker_opens(void) {
  const char* name = "addetop5.txt";
  if (FILE* marker = file_fopen(name, "r")) {
    std::fclose(marker);
    return true;
  }
  int reason = 0;
  if (elev_why_unopened(name, &reason) == ELEV_UNREADABLE && reason != 0)
    iNote("The marker file addetop5.txt in %s cannot be opened%s; no ETOPO5 land fill is offered",
          startup_dir.path, file_open_reason(reason).c_str());
  return false;
}

}  // namespace

bool etopo5_enabled(void) {
  if (settings.add_etopo5 == 1) return true;
  // The console answers the ETOPO5 question with "-addet" itself, so there
  // the marker could only enable a step that the answer then declines: it
  // is not looked at, and nothing is said about it.
  if (console_front_end()) return false;
  DIRECTORY here;
  const bool have_here = iGetDir(&here) == 1;
  const bool found = iSetDir(&startup_dir) == 1 && etopo5_marker_opens();
  if (have_here) iSetDir(&here);
  return found;
}

void bathy_note_fill_sources(void) {
  if (!settings.cd_list) return;
  const char* names[2] = {settings.add_dted != 0 ? "dmed" : nullptr,
                          settings.add_etopo5 == 1 ? "etopo5.dat" : nullptr};
  if (!names[0] && !names[1]) return;
  iSetDir(&startup_dir);
  for (const name_node* node = settings.cd_list; node; node = node->next) {
    if (!node->name || std::strcmp(node->name, "END_OF_INPUT") == 0) continue;
    FILE_SPEC spec{};
    if (std::strlen(node->name) >= sizeof spec.dir.path) continue;  // no directory of this run
    std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", node->name);
    path_native_separators(spec.dir.path);
    for (const char* name : names) {
      if (!name) continue;
      std::snprintf(spec.name, sizeof spec.name, "%s", name);
      file_note_input_spec(&spec);
    }
  }
}

int16_t bathy_land_fills(import_request* request, int64_t* filled, const char* title) {
  const int64_t total = static_cast<int64_t>(request->size_x) * request->size_y;
  if (*filled < total && iGetAddDted() != 0) {
    iSetDir(&startup_dir);
    const int16_t result = dted_land_fill(request, filled);
    if (result != 1) return result;
  } else if (*filled >= total && settings.add_dted != 0) {
    // The cells hold every sample: the DTED discs given in the console are
    // not read, and are named (the windowed program asks for none).
    dted_walk_skip_unused(true);
  }
  if (*filled < total && etopo5_enabled() && iGetAddEtopo5() != 0) {
    iSetDir(&startup_dir);
    const int16_t result = etopo5_fill(request, filled, BATHY_EMPTY, title);
    if (result != 1) return result;
  }
  return 1;
}

int16_t bathy_area_held(const import_request* rq) {
  if (!rq || !rq->image || rq->size_x < 1 || rq->size_y < 1) return import_read_any(0);
  const int64_t total = static_cast<int64_t>(rq->size_x) * rq->size_y;
  const int64_t empty = elev_empty_samples(rq, BATHY_EMPTY);
  if (!import_read_any(total - empty)) return 0;
  import_note_empty(empty, total, std::to_string(BATHY_EMPTY_SAVED).c_str());
  return 1;
}
