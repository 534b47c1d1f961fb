// On-line help: the help file beside the program ("ostrandw.html") is
// opened when help is first asked for, or one the user locates; from then
// on every event passes through the help library, which takes the Help
// menu's commands and the help key. Associations of windows, controls and
// menu items with help topics wait in a queue until the file is open.
#include <cstring>

#include "core/text.h"
#include "gui/gui.h"

namespace {

tk_help_info* help_file = nullptr;

// One waiting association; window TK_NO_WIN marks a free entry.
struct help_assoc {
  tk_win window;
  int32_t id;  // control or menu item id
  int32_t topic;
  int32_t kind;  // 1 window, 2 control of the window, 3 menu item of the window
};
constexpr int32_t kQueueGrowth = 50;
help_assoc* queue = nullptr;
int32_t queue_capacity = 0;
int32_t queue_next_free = -1;  // -1: the queue is full

void free_queue() {
  tk_mem_free(queue);
  queue = nullptr;
  queue_capacity = 0;
  queue_next_free = -1;
}

bool is_help_request(const tk_event* ev) {
  return ev->type == EV_HELP || (ev->type == EV_COMMAND && ev->cmd.tag >= CMD_HELP_MENU &&
                                 ev->cmd.tag <= CMD_HELP_CONTENTS);
}

int16_t pass_to_help(tk_help_info* help, tk_win win, tk_event* ev) {
  return tk_help_process_event(help, win, ev) ? 0 : 1;
}

}  // namespace

bool help_file_is_open(void) { return help_file != nullptr; }

void help_install_hook(void) { tk_set_event_hook(help_event_hook, nullptr); }

void help_open_file(void) {
  if (help_file) return;
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  tk_fsys_get_default_dir(&spec.dir);
  const char* base = tk_app_get_config()->base_appl_name;
  text_copy(spec.name, base ? base : "ostrandw");
  help_file = tk_help_open_helpfile(&spec);
  while (!help_file) {
    FILE_SPEC chosen = spec;
    int answer = tk_dm_post_file_open(&chosen, "Please Find and Open help file...");
    // Cancel gives up; so does a dialog that failed, which would fail again.
    if (answer != TK_FILE_OK) return;
    if (tk_fsys_get_file_attr(&chosen, ATTR_FILE_READABLE) == 0) {
      tk_dm_post_error("Help file is unreadable, please choose another.");
      continue;
    }
    if (tk_fsys_get_file_attr(&chosen, ATTR_FILE_DIRECTORY) != 0) {
      tk_dm_post_error("Invalid help file, please choose another.");
      continue;
    }
    help_file = tk_help_open_helpfile(&chosen);
    if (!help_file) tk_dm_post_note("Invalid help file, please choose another.");
  }
}

int16_t help_event_hook(void* help_arg, tk_win win, tk_event* ev) {
  if (!ev) return 1;
  if (help_file)
    return pass_to_help(help_arg ? static_cast<tk_help_info*>(help_arg) : help_file, win, ev);
  if (!is_help_request(ev)) return 1;
  help_open_file();
  if (!help_file) return 1;
  // The file is open: make the waiting associations, then drop the queue.
  for (int32_t i = 0; i < queue_capacity; ++i)
    if (queue[i].window != TK_NO_WIN)
      help_queue_assoc(queue[i].window, queue[i].id, queue[i].topic, queue[i].kind);
  free_queue();
  return pass_to_help(help_file, win, ev);
}

void help_queue_assoc(tk_win win, int32_t id, int32_t topic, int32_t kind) {
  if (help_file) {
    if (kind == 1) {
      tk_help_set_win_assoc(help_file, win, topic);
    } else if (kind == 2) {
      tk_win ctl = tk_win_get_ctl(win, id);
      if (ctl != TK_NO_WIN) tk_help_set_win_assoc(help_file, ctl, topic);
    } else if (kind == 3) {
      tk_help_set_menu_assoc(help_file, win, id, topic);
    }
    return;
  }
  if (win == TK_NO_WIN) return;
  if (queue_next_free == -1) {
    size_t bytes = sizeof(help_assoc) * static_cast<size_t>(queue_capacity + kQueueGrowth);
    help_assoc* grown = static_cast<help_assoc*>(tk_mem_realloc(queue, bytes));
    if (!grown) return;  // the association is dropped; the queue stays as it was
    queue = grown;
    std::memset(queue + queue_capacity, 0, sizeof(help_assoc) * kQueueGrowth);
    queue_next_free = queue_capacity;
    queue_capacity += kQueueGrowth;
  }
  const int32_t at = queue_next_free;
  queue[at] = help_assoc{win, id, topic, kind};
  queue_next_free = -1;
  for (int32_t step = 1; step < queue_capacity; ++step) {
    int32_t i = (at + step) % queue_capacity;
    if (queue[i].window == TK_NO_WIN) {
      queue_next_free = i;
      break;
    }
  }
}

void help_forget_window(tk_win win) {
  if (help_file) return;
  for (int32_t i = 0; i < queue_capacity; ++i)
    if (queue[i].window == win) {
      queue[i] = help_assoc{TK_NO_WIN, 0, 0, 0};
      queue_next_free = i;
    }
}

void help_shutdown(void) {
  free_queue();
  if (help_file) {
    tk_help_close_helpfile(help_file);
    help_file = nullptr;
  }
}
