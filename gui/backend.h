// What a back end of the toolkit layer provides. Exactly one back end is
// linked into a program: gui/fltk (FLTK, the real program) or gui/script
// (headless, answers from a test's script and records a transcript). The
// layer (gui/toolkit.cpp) keeps the objects; a back end presents them and
// reports what the user does through the tk_user_* calls of
// gui/toolkit_model.h.
#pragma once
#include <string>

#include "gui/toolkit_model.h"

// Start-up, given the program's arguments.
void bk_init(int argc, char** argv);
// Runs the event loop while tk_app_running().
void bk_run_app(void);
// Delivers the events that are waiting, then returns.
void bk_process_pending(void);

// A window and its controls were built in the model: make their
// presentation (not yet shown). False when it cannot be made; the layer then
// forgets the window.
bool bk_window_new(tk_win win);
void bk_window_show(tk_win win);
// The window (and its controls) leaves the model after this call.
void bk_window_gone(tk_win win);
// Runs a modal dialog until it is gone from the model.
void bk_run_modal(tk_win win);

// What changed on an object.
enum bk_change {
  CH_TITLE,
  CH_ENABLED,
  CH_VISIBLE,
  CH_CHECKED,
  CH_LIST,      // rows added or cleared
  CH_LIST_SEL,  // selection
  CH_MENU,      // menu bar items or the bar's state
  CH_SCROLL,    // a scroll bar's range, position or proportion
  CH_FONT,
};
void bk_changed(tk_win obj, bk_change what);

void bk_busy_cursor(void);
// The size of the screen, pixels.
void bk_screen_size(int32_t* width, int32_t* height);

// Boxes; `caption` is the application's base name.
void bk_note(const char* caption, const char* text, bool error);
[[noreturn]] void bk_fatal(const char* caption, const char* text);
int bk_ask(const char* caption, const char* button1, const char* button2, const char* button3,
           const char* text);
// The prompt's entry starts as *text; true with the entry after OK.
bool bk_string_prompt(const char* caption, const char* message, std::string* text);
// As tk_dm_post_file_open and tk_dm_post_file_save.
int bk_file_dialog(bool save, FILE_SPEC* spec, const char* message);
bool bk_font_dialog(tk_font* font);

// The help viewer: shows the help file at `path`, at the anchor when not
// empty; a viewer not on the screen yet opens with its outer edges (its
// frame's, where a window manager frames it) at `place`, screen pixels.
// bk_help_close hides it.
void bk_help_show(const std::string& path, const std::string& anchor, const tk_rect& place);
void bk_help_close(void);

// Text in a window's font (a print window's in points).
void bk_font_metrics(tk_win win, const tk_font& font, int32_t* leading, int32_t* ascent,
                     int32_t* descent);
int32_t bk_text_width(tk_win win, const tk_font& font, const char* text, int32_t length);
// Drawing during the window's EV_UPDATE.
void bk_clear(tk_win win);
void bk_draw_text(tk_win win, int32_t x, int32_t y, const char* text, int32_t length);
// Asks for an EV_UPDATE of the rectangle later; bk_update_now delivers it.
void bk_invalidate(tk_win win, const tk_rect& rect);
void bk_update_now(tk_win win);
void bk_scroll_rect(tk_win win, int32_t dx, int32_t dy);

// Printing. The page setup dialog: true (record changed) after OK.
bool bk_page_setup(tk_print_rec* rec);
enum bk_print_answer { BK_PRINT_OK, BK_PRINT_CANCEL, BK_PRINT_FAILED };
// The print dialog of a job titled `title`; after OK opens the output laid
// out by `rec` and sets the print window's rect to its printable page, in
// points. Drawing on the print window between bk_print_page_begin and
// bk_print_page_end goes to that page; bk_print_end finishes the output
// (false when it could not be written: a file is then removed).
bk_print_answer bk_print_begin(tk_win pwin, const tk_print_rec& rec, const char* title);
bool bk_print_page_begin(tk_win pwin);
bool bk_print_page_end(tk_win pwin);
bool bk_print_end(tk_win pwin);
