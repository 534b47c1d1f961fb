// The windowed program's own functions: start-up and the task window,
// help, the selection dialogs and the status window. The bodies of the
// front-end interface (iNote, iListSelect, iStatusUpdate, ...) are declared
// in core/iface.h.
#pragma once
#include <cstdint>

#include "gui/toolkit.h"

// ---- start-up and the task window ----

// Stores the start-up directory, turns the ETOPO5 marker off and runs the
// application until its task window is gone. Answers 0.
int gui_main(int argc, char** argv);
// The task window's event handler; answers 0.
long task_handler(tk_win win, tk_event* ev);
// 1: the task window may close and the application may quit.
int16_t task_can_close(void);
// The command part of task_handler.
void menu_command(tk_win win, tk_event* ev);

// One task (an import or a listing) runs at a time, to its end, inside
// menu_command; only the status window and pending events keep the
// interface alive meanwhile. task_handler runs every command between
// gui_task_begin, which greys the task window's menus and answers true (or
// answers false when a task is already running), and gui_task_end, which
// restores them and, when the user closed the task window or asked to quit
// meanwhile, ends the application.
bool gui_task_begin(tk_win task);
void gui_task_end(tk_win task);
// True while a task runs.
bool gui_task_running(void);
// True once the user asked to end the program during the running task: the
// task is being cancelled, and every status window it opens starts
// cancelled.
bool gui_task_cancelled(void);

// ---- help ----

// Installs help_event_hook as the application's event hook.
void help_install_hook(void);
// The application's event hook: 1 lets the event go on to the window, 0
// when the help viewer took it.
int16_t help_event_hook(void* help_arg, tk_win win, tk_event* ev);
// Opens the help file beside the program (or one the user locates) unless
// one is open; the user may give up.
void help_open_file(void);
// Ties a window (kind 1), a control of it (kind 2, `id`) or a menu item of
// it (kind 3, `id`) to a help topic, at once when the help file is open,
// else once it has been opened.
void help_queue_assoc(tk_win win, int32_t id, int32_t topic, int32_t kind);
// Forgets the associations waiting for a window (its dialog is gone).
void help_forget_window(tk_win win);
// Frees the waiting associations and closes the help file.
void help_shutdown(void);
// True while a help file is open.
bool help_file_is_open(void);

// ---- selection dialogs ----

// 1 once a row was taken in any list dialog (Finished is then offered), 0
// again after Finished.
extern int32_t finished_enabled;
long DLG_107_handler(tk_win win, tk_event* ev);
long DLG_102_handler(tk_win win, tk_event* ev);
long DLG_105_handler(tk_win win, tk_event* ev);
long DLG_108_handler(tk_win win, tk_event* ev);
// Flips a check box.
void toggle_check_box(tk_win ctl);

// ---- status window ----

// The open status window, TK_NO_WIN when none is open.
extern tk_win status_window;
// Local time at which the status window was opened, "%2d:%2d:%2d".
extern char status_start_text[16];
long status_window_handler(tk_win win, tk_event* ev);
void Status_Update(tk_win win, int32_t id, void* data);
