// The windowed program's own functions: start-up and the task window,
// help, the selection dialogs and the status window. The bodies of the
// front-end interface (iNote, iListSelect, iStatusUpdate, ...) are declared
// in core/iface.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/toolkit.h"

struct aoi_params;
struct list_choice;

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

// What the program keeps from one command to the next lives for the
// program run: the folders the save dialogs of the output step and of the
// browse windows start in, the last entry of the south-west corner prompt,
// the lists that offer Finished, the open windows, the running task.
// gui_run_reset puts all of it back as a new run finds it; a process that
// runs the program more than once (the tests of the windowed program) calls
// it between runs. The functions after it are its parts, one per file.
void gui_run_reset(void);
void browse_run_reset(void);
void output_run_reset(void);
void queries_run_reset(void);
void gui_messages_run_reset(void);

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

// ---- the messages of a task ----

// The task's note and error boxes (iNote, iError) are gathered from
// gui_messages_begin to gui_messages_end: a message already shown since the
// user last answered the program is not shown again; after the user
// cancelled the task (gui_messages_cancelled) the first message shows as
// the note "Process Canceled" (shown at the task's end when the library
// said nothing) and the rest not at all; while the user is quitting
// (gui_task_cancelled) none is shown. Outside a task each message is a box.
void gui_messages_begin(void);
void gui_messages_end(void);
// The user cancelled the running task (a question, the first file's
// chooser, the status window's Cancel or close box, or the end of the
// program): the status cancel flag is set, so that the library stops at its
// next check, and nothing more is asked (tk_dm_set_cancel_all) until the
// task ends.
void gui_messages_cancelled(void);
// True once the user has cancelled the running task.
bool gui_user_cancelled(void);
// The user cancelled a chooser, which ends the import or listing that asked
// for the file: until the user answers the program again, the first message
// of the task shows as a note (the library reports the cancel: "ADRG Import
// Cancelled") and the rest (its consequences) not at all.
void gui_messages_choice_cancelled(void);
// The user stopped one of the library's pick lists (Cancel, Finished,
// Escape, the close box), which ends the import that asked: as after a
// cancelled chooser, except that the errors some products give for that
// stop stay errors ("Error getting Map Scale", "Invalid DR Number",
// "Failed to import Overview Image").
void gui_messages_list_stopped(void);
// The running task has read its data and goes on to save it: a failure to
// change directory held back since (gui/messages.cpp) was the way back to a
// disc's folder and shows as a note.
void gui_messages_data_read(void);
// Shows a note (error false) or an error box, as gathered above.
void gui_post_message(const char* text, bool error);
// From gui_messages_hold to gui_messages_release the errors are kept back
// rather than shown (notes show as they come); the release answers them in
// order (the caller shows them, or one box in their place). Holds nest:
// each release answers the errors since its own hold.
struct gui_message {
  bool error;
  std::string text;
};
void gui_messages_hold(void);
std::vector<gui_message> gui_messages_release(void);

// What a command of menu bar 1022 does: call gui_browse_dispatch with
// `word` (a browse type), gui_import_dispatch with `word` (a product word)
// and `mode`, an overview or legend front door, or end the program.
enum menu_action_kind : int32_t {
  MENU_NOTHING = 0,
  MENU_BROWSE = 1,
  MENU_IMPORT = 2,
  MENU_DOOR = 3,
  MENU_EXIT = 4,
};
struct menu_action {
  menu_action_kind kind;
  const char* word;       // MENU_BROWSE, MENU_IMPORT
  int32_t mode;           // MENU_IMPORT: 0 CPZIE, 1 GEZ, 2 GEIE, 3 raster file
  int32_t (*door)(void);  // MENU_DOOR
};
// The action of command `id` (MENU_NOTHING for ids outside the table).
menu_action menu_lookup(int32_t id);

// ---- questions of an import ----

// A question of the running import, as iAsk asks it: 0, 1 or 2 for the
// button pressed, or TK_ASK_CANCEL when the user cancelled the question
// (Escape, the close box), which cancels the import with it
// (gui_messages_cancelled).
int gui_import_ask(const char* button1, const char* button2, const char* button3,
                   const char* format, ...) __attribute__((format(printf, 4, 5)));

// ---- file choosers ----

// The answer of the latest open-file dialog (iOpenFile): 2 chosen, 1
// cancelled, 0 failed; -1 when none has been shown since
// gui_open_file_forget. Tells a cancelled chooser from one that failed
// where a caller sees only that no file was chosen.
void gui_open_file_forget(void);
int gui_open_file_answer(void);

// The answer to "NAME already exists. Replace it?", asked before a save
// replaces a file: yes, no (the save dialog again, for another name) or
// cancel (Cancel, Escape or the close box: no save).
enum class replace_answer { yes, no, cancel };
replace_answer gui_ask_replace(const char* name);

// ---- windowed dispatch ----

// Extraction modes of the import items; mode 3 takes the area from a VANU
// raster file.
enum : int32_t { AOI_MODE_RASTER_FILE = 3 };

// Builds the area record of an import (dialog 101 for modes 0 to 2, a VANU
// raster file for mode 3) and calls the product's front door with it. A
// product this build does not hold is reported as not available; a word
// that names no product does nothing.
void gui_import_dispatch(const char* word, int32_t mode);
// Lets the user choose what to list (a text-file selection dialog or a file
// chooser), calls the product's listing and returns to the start-up
// directory.
void gui_browse_dispatch(const char* browse_type);
// Fills the record (GEIE) from a VANU raster file the user chooses. 1 when
// filled; 0 after a reported failure or when the user cancelled (cancelled
// is then 1, except after "Error destroying the input raster.", when the
// record is filled).
int16_t aoi_from_raster_file(aoi_params* area);

// ---- the area-of-interest dialog 101 ----

// Pre-fills the record from vanu.ini for the mode (0 CPZIE, 1 GEZ, 2 GEIE)
// and runs dialog 101 on it. Afterwards cancelled is 0 only when OK was
// pressed with valid entries.
void aoi_dialog_open(aoi_params* area, int32_t mode);
long DLG_101_handler(tk_win win, tk_event* ev);
// Switches the dialog to `units` (AOI_SYSTEM_*), converting the entries
// from the record's units, lays it out and refills the edits. A conversion
// that fails (reported) keeps the former units and the texts as typed.
void DLG_101_init(tk_win win, int32_t units);
// Enables the zoom and image-size groups the extraction uses.
void DLG_101_enable(tk_win win, int32_t extraction);
// Takes the edit texts into the record and converts every point of the area
// from `previous` units into the record's units. 1 when done; 0 after a
// reported failure, the record untouched.
int16_t aoi_convert_units(tk_win win, aoi_params* area, int32_t previous);
// 1 when the entries the record's extraction and units use are complete,
// readable, within range and in order; 0 after one error box naming the
// field.
int16_t aoi_validate(const aoi_params* area);
// Checks radio button `id` of the dialog and unchecks the others from
// `first` to `last`.
void aoi_check_radio(tk_win win, int32_t id, int32_t first, int32_t last);

// ---- the output step ----

// The format chosen in the current pass of iSaveRaster (24: none).
extern int32_t output_format_choice;

// How an output of the windowed program (an import's save, a listing's
// Save As or print to a file) ended: written; failed, after its one box;
// stopped: the user stopped the wait for its folder's lock, so nothing was
// written or shown, and the dialog the file was chosen in comes back.
enum class save_result { written, failed, stopped };
// Whether an output that just failed with `error` (its errno) was stopped
// by the user in the wait for its folder's lock: the output step said
// nothing (out_file_failure_told) and failed it with ECANCELED.
bool gui_output_stopped(int error);
// The reason that the one box of a failed output gives, from the errors
// held while it was written (`said`, gui_messages_hold): a "  NAME: reason"
// line; where the output step has shown its own message (`told`: a lock
// refused or given up, a list that can not be finished), the first error;
// else the system's reason `error` (an errno; 0 none, EEXIST an output
// refused as one of the inputs, whose message says why); else the first
// error. "" when none was said.
std::string gui_output_failure_reason(const std::vector<gui_message>& said, int error = 0,
                                      bool told = false);
// Ends the hold of the errors of an output other than an import's save (a
// listing's Save As or print, vanu.ini), begun with gui_messages_hold:
// written, the held errors shown (none, as a rule); stopped (the user
// stopped the wait for the folder's lock), nothing shown; else failed,
// after its one box: its own text `own`, or, where the output step said
// why, `prefix` and its words.
save_result gui_output_end(bool written, bool stopped, const char* own, const std::string& prefix);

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

// Runs list dialog 107 on the record, as iListSelect does for the library's
// pick lists; for the lists of the setting questions, whose cancel values
// the callers act on themselves.
int16_t gui_list_select(list_choice* choice);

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
