// The status window: a small modeless window, "Status Update", that shows
// a long task's start and current lines and offers Cancel. Its Cancel
// button (and its close box) cancels the task (gui_messages_cancelled): the
// status cancel flag, which the next iStatusUpdate or iStatusCheck reports
// to the library. And the window of a save's wait for its folder's lock,
// whose Cancel stops the wait (iLockWaitStart below).
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/iface.h"
#include "gui/gui.h"
#include "gui/resources.h"

tk_win status_window = TK_NO_WIN;
char status_start_text[16] = "";

namespace {

enum : int32_t { CTL_STATUS_START = 1, CTL_STATUS_CANCEL = 2, CTL_STATUS_CURRENT = 3 };

// The local time as "%2d:%2d:%2d" (blank-padded).
void time_of_day(char (&text)[16]) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::snprintf(text, sizeof text, "%2d:%2d:%2d", local.tm_hour, local.tm_min, local.tm_sec);
}

// Control `id` of the status window shows "<text>, <label> Time:  <time>".
void set_line(int32_t id, const char* text, const char* label, const char* time) {
  char line[256];
  std::snprintf(line, sizeof line, "%s, %s Time:  %s", text ? text : "", label, time);
  tk_vobj_set_title(tk_win_get_ctl(status_window, id), line);
}

}  // namespace

int16_t iStatusStart(const char* title, const char* text) {
  // A start while the window is open keeps the earlier start time.
  if (tk_vobj_is_valid(status_window)) return iStatusUpdate(title, text);
  // A task the user has cancelled shows no window: it stops at its next
  // update or check.
  if (gui_user_cancelled()) {
    status_cancel_flag = 1;
    return 1;
  }
  time_of_day(status_start_text);
  char start_line[256], current_line[256];
  std::snprintf(start_line, sizeof start_line, "%s, Start Time:  %s  ", title ? title : "",
                status_start_text);
  std::snprintf(current_line, sizeof current_line, "%s, Current Time:  %s", text ? text : "",
                status_start_text);
  const tk_win_def defs[] = {
      {W_MODELESS, {48, 89, 127, 265}, "Status Update", 0, 0, TK_UNITS_DIALOG, nullptr, 0, 0},
      {WC_TEXT, {8, 8, 16, 168}, start_line, CTL_STATUS_START, 0, TK_UNITS_DIALOG, nullptr, 0, 0},
      {WC_PUSHBUTTON,
       {56, 60, 68, 114},
       "Cancel",
       CTL_STATUS_CANCEL,
       CTL_FLAG_DEFAULT,
       TK_UNITS_DIALOG,
       nullptr,
       0,
       0},
      {WC_TEXT,
       {32, 8, 40, 168},
       current_line,
       CTL_STATUS_CURRENT,
       0,
       TK_UNITS_DIALOG,
       nullptr,
       0,
       0},
      {W_END, {0, 0, 0, 0}, nullptr, 0, 0, 0, nullptr, 0, 0},
  };
  status_window = tk_dlg_create_def(defs, status_window_handler, nullptr);
  if (status_window == TK_NO_WIN) return 0;
  // The window shows at once, before the task's first step, and the user
  // can reach its Cancel button from then on: let it draw and take what the
  // user did meanwhile.
  tk_app_process_pending_events();
  return 1;
}

int16_t iStatusUpdate(const char* title, const char* text) {
  if (status_cancel_flag == 1) {
    iStatusEnd();
    return 0;
  }
  if (!tk_vobj_is_valid(status_window)) {
    if (iStatusStart(title, text) != 1) {
      iError("Failed to create Status dialog!");
      return 0;
    }
    tk_app_process_pending_events();
    return 1;
  }
  char now[16];
  time_of_day(now);
  set_line(CTL_STATUS_START, title, "Start", status_start_text);
  set_line(CTL_STATUS_CURRENT, text, "Current", now);
  tk_app_process_pending_events();  // a press of Cancel arrives here
  return 1;
}

void iStatusEnd(void) {
  if (status_window != TK_NO_WIN) {
    tk_win window = status_window;
    status_window = TK_NO_WIN;
    tk_vobj_destroy(window);
  }
  tk_app_process_pending_events();
}

long status_window_handler(tk_win win, tk_event* ev) {
  switch (ev->type) {
    case EV_CREATE:
      // A task the user has cancelled (or is ending) stays cancelled.
      status_cancel_flag = gui_user_cancelled() ? 1 : 0;
      break;
    case EV_DESTROY:
      if (status_window == win) status_window = TK_NO_WIN;
      break;
    case EV_CLOSE:
      // The close box cancels the task, as the Cancel button does.
      status_cancel_flag = 1;
      gui_messages_cancelled();
      tk_vobj_destroy(win);
      break;
    case EV_CONTROL:
      Status_Update(win, ev->ctl.id, tk_vobj_get_data(win));
      break;
    default:
      break;
  }
  return 0;
}

void Status_Update(tk_win, int32_t id, void*) {
  if (id == CTL_STATUS_CANCEL) {
    status_cancel_flag = 1;
    gui_messages_cancelled();
  } else {
    iError("Unrecognized control in \"Status_Update\"");
  }
}

// ---- the wait for an output's lock ----

namespace {

// The window of a wait for a lock, TK_NO_WIN when none is open, and
// whether the user has stopped the wait.
tk_win lock_wait_window = TK_NO_WIN;
bool lock_wait_stopped = false;

// Its controls: Cancel, and the lines of its text from CTL_LOCK_WAIT_TEXT on.
enum : int32_t { CTL_LOCK_WAIT_CANCEL = CTL_CANCEL, CTL_LOCK_WAIT_TEXT = 10 };
// The longest line of the text, in characters; the window is wide enough
// for as many of the widest letters (5 dialog units each, where 4 is the
// average width).
constexpr size_t kLockWaitColumns = 50;

// `text` in lines of at most kLockWaitColumns characters, broken at
// blanks; a word that does not fit on the line starts the next one, and a
// word longer than a line (a path) is broken before one of its slashes, or
// where it must.
std::vector<std::string> wrap_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t at = 0; at < text.size();) {
    const size_t blank = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, blank - at);
    at = blank + 1;
    if (!line.empty() && line.size() + 1 + word.size() > kLockWaitColumns) {
      lines.push_back(line);
      line.clear();
    }
    while (word.size() > kLockWaitColumns) {
      size_t cut = word.rfind('/', kLockWaitColumns);
      if (cut == std::string::npos || cut == 0) cut = kLockWaitColumns;
      lines.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// Takes the window of the wait away, when one is open.
void close_lock_wait_window() {
  if (lock_wait_window == TK_NO_WIN) return;
  const tk_win window = lock_wait_window;
  lock_wait_window = TK_NO_WIN;
  tk_vobj_destroy(window);
}

long lock_wait_handler(tk_win win, tk_event* ev) {
  switch (ev->type) {
    case EV_DESTROY:
      if (lock_wait_window == win) lock_wait_window = TK_NO_WIN;
      break;
    case EV_CLOSE:  // the close box, and Escape
      lock_wait_stopped = true;
      tk_vobj_destroy(win);
      break;
    case EV_CONTROL:
      if (ev->ctl.id == CTL_LOCK_WAIT_CANCEL) {
        lock_wait_stopped = true;
        tk_vobj_destroy(win);
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// The wait for an output's lock that another process holds: a small
// modeless window, captioned as the program's notes, shows the text and
// Cancel. The program's windows stay alive meanwhile (iLockWaitCheck lets
// their events run, so they are drawn), but only this window takes the
// user's input (WSF_KEEP_INPUT): no command may start another task or
// output while the output step waits inside this one. Cancel, Escape and
// the close box stop the wait, and so does a cancel of the task. Where the
// window can not be made, the text shows as a note and the wait goes on to
// its end. (The events they let run may change errno: the output step
// keeps its own across them.)
void iLockWaitStart(const char* text) {
  close_lock_wait_window();
  lock_wait_stopped = false;
  const std::vector<std::string> lines = wrap_lines(text ? text : "");
  const int32_t width = 8 + 5 * static_cast<int32_t>(kLockWaitColumns) + 8;
  const int32_t button_top = 8 + 10 * static_cast<int32_t>(lines.size()) + 6;
  std::vector<tk_win_def> defs;
  defs.push_back({W_MODELESS,
                  {48, 89, 48 + button_top + 14 + 8, 89 + width},
                  tk_app_get_config()->base_appl_name,
                  0,
                  0,
                  TK_UNITS_DIALOG,
                  nullptr,
                  WSF_KEEP_INPUT,
                  0});
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t top = 8 + 10 * static_cast<int32_t>(i);
    defs.push_back({WC_TEXT,
                    {top, 8, top + 8, width - 8},
                    lines[i].c_str(),
                    CTL_LOCK_WAIT_TEXT + static_cast<int32_t>(i),
                    0,
                    TK_UNITS_DIALOG,
                    nullptr,
                    0,
                    0});
  }
  defs.push_back({WC_PUSHBUTTON,
                  {button_top, width / 2 - 27, button_top + 14, width / 2 + 27},
                  "Cancel",
                  CTL_LOCK_WAIT_CANCEL,
                  CTL_FLAG_DEFAULT,
                  TK_UNITS_DIALOG,
                  nullptr,
                  0,
                  0});
  defs.push_back({W_END, {0, 0, 0, 0}, nullptr, 0, 0, 0, nullptr, 0, 0});
  lock_wait_window = tk_dlg_create_def(defs.data(), lock_wait_handler, nullptr);
  if (lock_wait_window == TK_NO_WIN) {
    gui_post_message(text, false);
    return;
  }
  // On the screen and drawn before the first pause.
  tk_app_process_pending_events();
}

int16_t iLockWaitCheck(void) {
  tk_app_process_pending_events();  // a press of Cancel arrives here
  if (gui_user_cancelled()) lock_wait_stopped = true;
  return lock_wait_stopped ? 0 : 1;
}

void iLockWaitEnd(void) {
  close_lock_wait_window();
  tk_app_process_pending_events();
}
