// Inside the toolkit layer: the objects behind the handles, as the back ends
// read them, and the entry points through which a back end reports what the
// user did. The windowed bodies use gui/toolkit.h only.
#pragma once
#include <string>
#include <vector>

#include "gui/toolkit.h"

struct tk_scroll_state {
  int32_t min = 0, max = 100, pos = 0, proportion = 1;
};

// A window, dialog or control.
struct tk_object {
  tk_win handle = TK_NO_WIN;
  int32_t type = W_END;
  tk_win parent = TK_NO_WIN;  // controls: their window; document windows: the task window
  int32_t ctl_id = 0;         // controls: their id
  int32_t res_id = 0;         // dialogs from a resource: its id
  uint32_t ctl_flags = 0;
  uint32_t win_flags = 0;
  std::string title;         // window title or control text
  tk_rect rect{0, 0, 0, 0};  // pixels
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  std::vector<std::string> items;  // list box rows
  int32_t selected = -1;           // list box selection
  int32_t suspended = 0;           // list box: suspend depth
  void* data = nullptr;            // the application's data
  tk_handler handler = nullptr;
  std::vector<tk_win> controls;  // windows: their controls in definition order
  tk_menu* menu = nullptr;       // owned; task and document windows
  bool menu_bar_enabled = true;
  tk_font font{};
  tk_scroll_state hscroll, vscroll;
  bool destroying = false;  // its EV_DESTROY has been sent
  bool drawing = false;     // inside the window's EV_UPDATE
  tk_rect update_rect{0, 0, 0, 0};
  void* presentation = nullptr;  // the back end's own record
};

// The object behind a handle, or NULL when the handle names nothing. The
// pointer is good until the next call that may destroy objects.
tk_object* tk_model_get(tk_win win);
// Every live window (not controls), oldest first.
std::vector<tk_win> tk_model_windows(void);
// A new object of the model (print windows: gui/toolkit_print.cpp), and
// its removal without events.
tk_object* tk_model_add(int32_t type, tk_win parent);
void tk_model_erase(tk_win win);
// The accelerator table of the application (NULL when none).
const tk_accel_res* tk_model_accels(void);
// Pixels of a menu bar down, and of a scroll bar across (its arrows are as
// long as it is wide).
constexpr int32_t TK_MENU_BAR_HEIGHT = 25;
constexpr int32_t TK_SCROLL_BAR_WIDTH = 16;
// The least client area a document window opens with, pixels: a readable
// page of a listing (some 45 columns and 12 lines of its fixed font). One
// that does not fit in its parent there extends past the parent's edges.
constexpr int32_t TK_DOC_MIN_WIDTH = 360;
constexpr int32_t TK_DOC_MIN_HEIGHT = 180;
// Pixels of one dialog unit across and down.
constexpr int32_t TK_DIALOG_UNIT_X4 = 8;   // average character width (4 units)
constexpr int32_t TK_DIALOG_UNIT_Y8 = 16;  // line height (8 units)

// ---- the layout of a box ----

// How a note, error or question box (or a prompt) lays out, in pixels of
// its client area: the icon at the top left; the text beside it in lines,
// the box as wide as its widest line up to the screen's width, beyond which
// the text wraps at blanks (a word wider than that breaks where it must, so
// that nothing is cut); the entry field of a prompt under the text; the
// buttons in a row at the bottom right, each wide enough for its label, the
// default button's mark beside its label, never over it.
struct tk_box_layout {
  tk_font font;  // of the text and the button labels
  int32_t width = 0, height = 0;
  tk_rect icon{0, 0, 0, 0};
  tk_rect text{0, 0, 0, 0};
  std::vector<std::string> lines;  // the text as it is drawn, top down
  int32_t line_height = 0;
  tk_rect entry{0, 0, 0, 0};  // empty without an entry
  std::vector<tk_rect> buttons;
  std::vector<tk_rect> labels;  // where each button's label is drawn
  tk_rect mark{0, 0, 0, 0};     // the default button's mark (empty: none)
};
tk_box_layout tk_box_lay_out(const std::string& text, const std::vector<std::string>& buttons,
                             int default_button, bool entry);
// One line of text in the font of boxes (set in *font), wrapped as a box
// wraps its text into lines no wider than `limit` pixels.
std::vector<std::string> tk_wrap_text(const std::string& text, int32_t limit, tk_font* font);

// ---- what the user did ----

// A control of `win` was used: EV_CONTROL to the window. For check boxes
// and radio buttons the state is the handler's to change.
void tk_user_control(tk_win win, int32_t id, bool dbl_click);
// The user typed into an edit control (no event).
void tk_user_set_text(tk_win ctl, const char* text);
// The user selected a list row with a single click (the EV_CONTROL follows
// through tk_user_control).
void tk_user_select(tk_win ctl, int32_t index);
// The close box (EV_CLOSE).
void tk_user_close(tk_win win);
// A menu item or accelerator of `win`: ignored when the bar or the item is
// greyed; About and Font > Select are the toolkit's own; the rest is
// EV_COMMAND to the window.
void tk_user_command(tk_win win, int32_t tag);
// The system asks the application to quit (EV_QUIT to the task window).
void tk_user_quit(bool query);
// F1 in a window: EV_HELP.
void tk_user_help(tk_win win);
void tk_user_scroll(tk_win win, int32_t which, int32_t what, int32_t pos);
void tk_user_size(tk_win win, int32_t width, int32_t height);
// The user moved a task or document window: its frame's top left corner
// is now at (left, top) on the screen.
void tk_user_move(tk_win win, int32_t left, int32_t top);
void tk_user_focus(tk_win win, bool active);
// Redraw the rectangle of the client area now (EV_UPDATE with drawing on).
void tk_user_update(tk_win win, const tk_rect& rect);

// Fills spec's directory, name and type (the text after the name's last
// '.', empty when it does not fit) from a chosen file's path; false (spec
// unchanged) when the directory or the name does not fit its field.
bool tk_spec_from_path(FILE_SPEC* spec, const std::string& path);
