// The status window: a small modeless window, "Status Update", that shows
// a long task's start and current lines and offers Cancel. Its Cancel
// button (and its close box) cancels the task (gui_messages_cancelled): the
// status cancel flag, which the next iStatusUpdate or iStatusCheck reports
// to the library.
#include <cstdio>
#include <ctime>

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

// The wait for an output's lock: for now the note alone, and the wait goes
// on until the lock is had or the time is up.
void iLockWaitStart(const char* text) { iNote("%s", text ? text : ""); }

int16_t iLockWaitCheck(void) { return 1; }

void iLockWaitEnd(void) {}
