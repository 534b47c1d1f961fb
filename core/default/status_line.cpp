// The console's progress line: whether one is open, and its end (see
// status_line.h).
#include "core/default/status_line.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A progress line written and not yet ended.
bool status_line_open = false;

void end_status_line_at_exit() { status_line_end(); }

}  // namespace

void status_line_opened(void) {
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(end_status_line_at_exit) == 0;
  status_line_open = true;
}

void status_line_closed(void) { status_line_open = false; }

void status_line_end(void) {
  if (!status_line_open) return;
  status_line_open = false;
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
