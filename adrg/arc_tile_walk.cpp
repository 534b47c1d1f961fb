// Progress reports and output checks of the ARC engines.
#include "adrg/arc_tile_walk.h"

#include <chrono>

namespace {

// When the front end last heard from an engine (one import runs at a time).
std::chrono::steady_clock::time_point last_heard;

}  // namespace

// Stamps the time the pulse counts from; each progress report calls this, and so does the
// arc_progress constructor when an engine starts.
void arc_status_heard() { last_heard = std::chrono::steady_clock::now(); }

bool arc_status_pulse(const arc_progress& progress, arc_pass pass) {
  // Seconds since the last stamp. Below ARC_PULSE_SECONDS (0.5) the pulse returns at once, without
  // polling the front end.
  const std::chrono::duration<double> quiet = std::chrono::steady_clock::now() - last_heard;
  if (quiet.count() < ARC_PULSE_SECONDS) return true;
  if (iStatusCheck() != 1) {
    arc_cancelled();
    return false;
  }
  // Resending the progress so far also stamps the clock, so the next pulse waits another half
  // second.
  return arc_progress_report(progress.counted, progress.size_x, progress.size_y, progress.title,
                             pass);
}

bool arc_progress_report(int64_t counted, int32_t size_x, int32_t size_y, const char* title,
                         arc_pass pass) {
  // The product is taken in 64 bits, so a large output cannot overflow it. For example, 5000
  // pixels counted of 100 x 100 gives 50 percent. An empty size reports 0.
  const int64_t total = static_cast<int64_t>(size_x) * size_y;
  const long percent = total > 0 ? static_cast<long>(counted * 100 / total) : 0;
  arc_status_heard();
  char text[64];
  // Only the left seam pass sends the lower-case text.
  if (pass == ARC_PASS_LEFT)
    std::snprintf(text, sizeof text, "%ld percent complete", percent);
  else
    std::snprintf(text, sizeof text, "%ld Percent Complete", percent);
  if (iStatusUpdate(title, text) != 1) {
    iError("Status Update Failed!");
    return false;
  }
  return true;
}

bool arc_output_usable(int32_t size_x, int32_t size_y, const uint8_t* buffer,
                       const int64_t* pixel_count) {
  // Rejects sizes under one pixel and null buffer or count pointers.
  if (size_x < 1 || size_y < 1 || !buffer || !pixel_count) {
    iError("Invalid output image of %ld x %ld pixels", static_cast<long>(size_x),
           static_cast<long>(size_y));
    return false;
  }
  return true;
}
