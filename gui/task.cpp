// Start-up of the windowed program and its task window: the application's
// configuration, the task window's events, and the guard that lets one task
// run at a time.
#include "core/iface.h"
#include "gui/gui.h"
#include "gui/resources.h"

namespace {

bool task_running = false;
// The user closed the task window or asked to quit while a task ran.
bool quit_requested = false;

// Ends the program now, or, while a task runs, cancels the task (as its
// status window's Cancel button does) and ends the program once it is over.
void end_program() {
  if (task_running) {
    quit_requested = true;
    status_cancel_flag = 1;
    return;
  }
  tk_app_destroy();
}

}  // namespace

int gui_main(int argc, char** argv) {
  if (!iGetDir(&startup_dir)) startup_dir.path[0] = '\0';
  settings.add_etopo5 = 0;
  const tk_app_config config = {RES_MENU_BAR,      DLG_ABOUT, RES_ACCELERATORS, "ostrandw",
                                "qelt",            "Ostrand 2.1.3"};
  tk_app_create(argc, argv, task_handler, &config);
  return 0;
}

int16_t task_can_close(void) { return 1; }

long task_handler(tk_win win, tk_event* ev) {
  switch (ev->type) {
    case EV_CREATE:
      if (tk_vobj_get_attr(TK_SCREEN, ATTR_NATIVE_MENUS) == 0) {
        tk_menu_set_item_enabled(win, CMD_FONT_MENU, true);
        tk_menu_set_item_enabled(win, CMD_HELP_MENU, true);
        tk_menu_update(win);
      }
      help_install_hook();
      break;
    case EV_DESTROY:
      help_shutdown();
      break;
    case EV_CLOSE:
      if (task_can_close()) end_program();
      break;
    case EV_COMMAND:
      // Each command is a task: the menus stay greyed until it has ended.
      if (gui_task_begin(win)) {
        menu_command(win, ev);
        gui_task_end(win);
      }
      break;
    case EV_QUIT:
      if (!ev->query) {
        end_program();
      } else if (task_can_close()) {
        if (task_running)
          end_program();  // quits once the task has ended
        else
          tk_app_allow_quit();
      }
      break;
    default:
      break;
  }
  return 0;
}

void menu_command(tk_win win, tk_event* ev) {
  const int32_t id = ev->cmd.tag;
  if (id < 1007 || id > 1124) return;
  switch (id) {
    case M_FILE_EXIT:
      tk_vobj_destroy(win);
      break;
    default:
      break;
  }
}

bool gui_task_begin(tk_win task) {
  if (task_running) return false;
  task_running = true;
  quit_requested = false;
  tk_menu_set_bar_enabled(task, false);
  return true;
}

void gui_task_end(tk_win task) {
  task_running = false;
  tk_menu_set_bar_enabled(task, true);
  if (quit_requested) {
    quit_requested = false;
    tk_app_destroy();
  }
}

bool gui_task_running(void) { return task_running; }

bool gui_task_cancelled(void) { return task_running && quit_requested; }
