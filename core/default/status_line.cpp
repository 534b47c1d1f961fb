// The console's progress line: whether one is open, the percentage it last
// reported, and its end (see status_line.h).
#include "core/default/status_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/settings.h"

namespace {

// A progress line written and not yet ended.
bool status_line_open = false;
// The percentage of the pass's last report; -1 when none.
long status_percent = -1;

void end_status_line_at_exit() { status_line_end(); }

}  // namespace

void status_time_of_day(char* text, int capacity) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::snprintf(text, static_cast<size_t>(capacity), "%2d:%2d:%2d", local.tm_hour, local.tm_min,
                local.tm_sec);
}

void status_pass_started(void) { status_percent = -1; }

void status_line_print(const char* progress) {
  if (!progress) progress = "";
  long percent = -1;
  char word[16];
  if (std::sscanf(progress, "%ld %15s", &percent, word) == 2 &&
      (std::strcmp(word, "Percent") == 0 || std::strcmp(word, "percent") == 0))
    status_percent = percent;
  if (!settings.status_lines) return;
  char now[32];
  status_time_of_day(now, sizeof now);
  std::printf("%s, Current Time:  %s\r", progress, now);
  std::fflush(stdout);
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(end_status_line_at_exit) == 0;
  status_line_open = true;
}

void status_pass_finished(void) {
  if (status_percent < 0 || status_percent >= 100) return;
  status_line_print("100 Percent Complete");
}

void status_line_closed(void) { status_line_open = false; }

void status_line_end(void) {
  if (!status_line_open) return;
  status_line_open = false;
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
