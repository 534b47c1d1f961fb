// The toolkit layer of the windowed program: the application and its event
// loop, windows and dialogs built from resource tables or from in-memory
// definitions, their controls, menus with accelerators, fonts and text
// drawing, scroll bars, the common boxes and dialogs, directories and file
// attributes, memory, string lists and the help viewer.
//
// The windowed bodies of the front-end interface (gui/*.cpp) call only this
// layer. What the user sees comes from one of two back ends, chosen at link
// time (gui/backend.h): FLTK for ostrandw (gui/fltk), and a scripted,
// headless one for the tests (gui/script), which answers from a script and
// records a transcript of everything shown.
//
// Model: every window, dialog and control is an object of the layer named by
// a handle (tk_win). Handles are never reused, so a handle kept after its
// window is gone names nothing: every call given such a handle does nothing
// and answers its "none" value. Events reach a window's handler through
// tk_dispatch; the application's event hook (tk_set_event_hook) sees them
// first and may take them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files.h"

// ---- handles and geometry ----

typedef uint32_t tk_win;
constexpr tk_win TK_NO_WIN = 0;
// The screen: the object whose attributes describe the display.
constexpr tk_win TK_SCREEN = 0xFFFFFFFFu;

// A rectangle in pixels of its parent's client area (or of the screen).
struct tk_rect {
  int32_t top, left, bottom, right;
};

// ---- event codes ----

enum : int32_t {
  EV_CREATE = 0,
  EV_DESTROY = 1,
  EV_FOCUS = 2,
  EV_SIZE = 3,
  EV_UPDATE = 4,
  EV_CLOSE = 5,  // the close box (or Escape in a dialog)
  EV_MOUSE_DOWN = 6,
  EV_MOUSE_UP = 7,
  EV_MOUSE_MOVE = 8,
  EV_MOUSE_DBL = 9,
  EV_CHAR = 10,
  EV_VSCROLL = 11,
  EV_HSCROLL = 12,
  EV_COMMAND = 13,  // a menu item or an accelerator
  EV_FONT = 14,     // a font was chosen for the window
  EV_CONTROL = 15,  // a control of the window was used
  EV_TIMER = 16,
  EV_QUIT = 17,
  EV_HELP = 18,  // the user asked for help on the window (F1)
  EV_USER = 19,
};

// What a scroll event asks (tk_event::scroll.what).
enum : int32_t {
  SC_LINE_UP = 0,
  SC_LINE_DOWN = 1,
  SC_PAGE_UP = 2,
  SC_PAGE_DOWN = 3,
  SC_THUMB = 4,       // released at scroll.pos
  SC_THUMBTRACK = 5,  // dragged to scroll.pos
};

// ---- fonts ----

constexpr size_t SZ_TK_FONT_FAMILY = 32;
enum : int32_t { TK_FONT_PLAIN = 0, TK_FONT_BOLD = 1, TK_FONT_ITALIC = 2 };

// A font by value: family ("fixed", "helvetica", "times", "courier"), style
// bits and size in points.
struct tk_font {
  char family[SZ_TK_FONT_FAMILY];
  int32_t style;
  int32_t size;
};

// The largest font size the font dialog gives (a line taller than any
// page): a listing drawn at tens of thousands of points keeps the program
// busy for many seconds and takes hundreds of megabytes.
constexpr int32_t TK_FONT_SIZE_MAX = 1000;

// ---- events ----

// One event. Only the member of the event's type is meaningful.
struct tk_event {
  int32_t type;
  struct {
    int32_t id;         // control id
    int32_t ctl_type;   // WC_*
    int16_t dbl_click;  // list boxes: 1 on a double click
  } ctl;                // EV_CONTROL
  struct {
    int32_t tag;  // menu or accelerator command id
    int16_t shift, control;
  } cmd;           // EV_COMMAND
  int16_t query;   // EV_QUIT: 1 asks whether the application may quit
  int16_t active;  // EV_FOCUS: 1 gained, 0 lost
  struct {
    int32_t width, height;
  } size;  // EV_SIZE: new client size in pixels
  struct {
    int32_t what;   // SC_*
    int32_t pos;    // thumb position for SC_THUMB and SC_THUMBTRACK
  } scroll;         // EV_VSCROLL, EV_HSCROLL
  tk_rect update;   // EV_UPDATE: the part of the client area to redraw
  tk_font font;     // EV_FONT
  int32_t user_id;  // EV_USER
};

// An event handler; the answer is not used (handlers answer 0).
typedef long (*tk_handler)(tk_win win, tk_event* ev);

// The application's event hook: called with its argument before a window's
// handler; answers 1 to let the event go on to the window, 0 when it took it.
typedef int16_t (*tk_event_hook)(void* arg, tk_win win, tk_event* ev);

// ---- window and control types ----

enum : int32_t {
  W_END = 0,        // ends a definition array
  W_DOC = 1,        // document window with a menu bar and scroll bars
  W_TASK = 5,       // the application's main window
  W_MODAL = 10,     // modal dialog
  W_MODELESS = 11,  // modeless dialog
  W_PRINT = 30,     // the pages of a print job (tk_print_create_win)
  WC_PUSHBUTTON = 12,
  WC_RADIOBUTTON = 13,
  WC_CHECKBOX = 14,
  WC_EDIT = 17,
  WC_TEXT = 18,  // static text
  WC_LISTBOX = 19,
  WC_GROUPBOX = 20,
  WC_TEXTEDIT = 23,  // a text area with a font of its own
};

// Control flags of a definition entry.
enum : uint32_t {
  CTL_FLAG_DISABLED = 1,
  CTL_FLAG_INVISIBLE = 2,
  CTL_FLAG_CHECKED = 4,
  CTL_FLAG_DEFAULT = 8,  // the default push button (Return presses it)
};

// Units of a definition's rectangles: pixels, or dialog units (a quarter of
// the average character width across, an eighth of the line height down).
enum : int32_t { TK_UNITS_PIXELS = 1, TK_UNITS_DIALOG = 2 };

// Window flags of a document window, and (WSF_KEEP_INPUT) of a modeless
// dialog.
enum : uint32_t {
  WSF_SIZE = 1,     // may be resized
  WSF_CLOSE = 2,    // has a close box
  WSF_HSCROLL = 4,  // horizontal scroll bar
  WSF_VSCROLL = 8,  // vertical scroll bar
  // While the dialog is open, the user's actions reach only it and the
  // windows opened after it: the windows before it are drawn, but their
  // controls, menus, keys, close boxes and help take nothing, and nor does
  // a quit. For a dialog shown while the program is in the middle of
  // something that no command may enter again.
  WSF_KEEP_INPUT = 16,
};

// One entry of a window definition: the window first, then its controls,
// then an entry of type W_END.
struct tk_win_def {
  int32_t type;
  tk_rect rect;
  const char* text;     // window title or control text
  int32_t id;           // control id (windows: 0)
  uint32_t ctl_flags;   // CTL_FLAG_*
  int32_t units;        // TK_UNITS_*
  const tk_font* font;  // WC_TEXTEDIT: its font; else NULL
  uint32_t win_flags;   // W_DOC: WSF_*
  int32_t menu_res;     // W_DOC: menu bar resource, 0 none
};

// ---- resources ----

// Menu bars are tables of rows: depth 0 is a menu of the bar, depth 1 an
// item of it, depth 2 an item of the submenu above it, and so on to depth 5.
// A row followed by a deeper row is a submenu.
enum : uint32_t { MF_GREYED = 1, MF_SEPARATOR = 2, MF_CHECKED = 4 };
struct tk_menu_row {
  int32_t depth;
  int32_t tag;       // command id (submenus and separators: any)
  const char* text;  // '&' marks the mnemonic letter
  uint32_t flags;    // MF_*
};
struct tk_menu_res {
  int32_t id;
  const tk_menu_row* rows;
  size_t count;
};

// Accelerator keys: a key (an ASCII letter in upper case, or a TK_KEY_*)
// with modifier bits, and the command id it sends.
enum : int32_t {
  TK_KEY_BACKSPACE = 0x08,
  TK_KEY_DELETE = 0x7F,
  TK_KEY_INSERT = 0x100,
  TK_KEY_F1 = 0x101,
};
enum : int32_t { TK_MOD_SHIFT = 1, TK_MOD_CTRL = 2, TK_MOD_ALT = 4 };
struct tk_accel {
  int32_t key;
  int32_t mods;
  int32_t tag;
};
struct tk_accel_res {
  int32_t id;
  const tk_accel* keys;
  size_t count;
};

struct tk_dialog_res {
  int32_t id;
  const tk_win_def* defs;  // W_END terminated
};

struct tk_string_res {
  int32_t id;
  const char* text;
};

// Lookups in the program's resource tables (gui/resources.cpp); NULL when
// there is no such resource.
const tk_dialog_res* tk_res_dialog(int32_t id);
const tk_menu_res* tk_res_menu(int32_t id);
const tk_accel_res* tk_res_accel(int32_t id);
// Copies string `id` into `buffer` (capacity bytes, cut to fit) and answers
// the buffer; NULL (buffer untouched) when there is no such string.
char* tk_res_get_str(int32_t id, char* buffer, size_t capacity);

// ---- menus ----

struct tk_menu_item {
  int32_t tag = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  std::vector<tk_menu_item> items;  // a submenu when not empty
};
// A menu bar: its menus, each with its items.
typedef std::vector<tk_menu_item> tk_menu;

// A new menu bar from resource `id` (NULL when there is none); free with
// tk_menu_free.
tk_menu* tk_menu_from_res(int32_t id);
// A copy of the window's menu bar (NULL when it has none).
tk_menu* tk_menu_get_tree(tk_win win);
// Gives the window a copy of `menu` (NULL removes it).
void tk_menu_set_tree(tk_win win, const tk_menu* menu);
void tk_menu_free(tk_menu* menu);
// Enables or greys the item (or menu) `tag` of the window's menu bar.
void tk_menu_set_item_enabled(tk_win win, int32_t tag, bool enabled);
// True when the item exists and is enabled itself (the bar's state aside).
bool tk_menu_is_item_enabled(tk_win win, int32_t tag);
// Greys (false) or restores (true) the whole menu bar and its accelerators,
// keeping each item's own state.
void tk_menu_set_bar_enabled(tk_win win, bool enabled);
bool tk_menu_is_bar_enabled(tk_win win);
// The window's menu bar as it is drawn: while the bar is greyed, each of
// its menus greyed too. NULL when it has none; free with tk_menu_free.
tk_menu* tk_menu_get_shown(tk_win win);
// Redraws the window's menu bar after changes.
void tk_menu_update(tk_win win);

// Toolkit command ids of the menus (the Help menu's items are 32452 to
// 32462).
enum : int32_t {
  CMD_FONT_MENU = 32050,
  CMD_FONT_SELECT = 32051,
  CMD_HELP_MENU = 32450,
  CMD_HELP_USING = 32452,
  CMD_HELP_SEARCH = 32457,
  CMD_HELP_ABOUT = 32459,
  CMD_HELP_CONTENTS = 32462,
};

// ---- the application ----

struct tk_app_config {
  int32_t menu_bar_id;         // menu bar resource of the task window
  int32_t about_box_id;        // dialog resource shown for CMD_HELP_ABOUT
  int32_t accel_id;            // accelerator table resource, 0 none
  const char* base_appl_name;  // caption of the boxes, base name of files
  const char* appl_name;       // short name
  const char* taskwin_title;
};

// Creates the task window from the configuration (its handler receives
// EV_CREATE), shows it and runs the event loop until the application is
// destroyed. argc and argv go to the back end.
void tk_app_create(int argc, char** argv, tk_handler task_handler, const tk_app_config* config);
// Destroys every window (the task window last; each receives EV_DESTROY)
// and ends the event loop.
void tk_app_destroy(void);
// Puts the application back as a new run finds it: every window destroyed
// (newest first, the task window last; each receives EV_DESTROY), the
// event loop ended, the event hook, the quit permission and
// tk_dm_set_cancel_all forgotten. For a process that runs the application
// more than once.
void tk_app_reset(void);
// Lets a quit that an EV_QUIT with the query flag asked about go ahead.
void tk_app_allow_quit(void);
// Lets the back end deliver the events that are waiting (user actions,
// redrawing), then returns.
void tk_app_process_pending_events(void);
bool tk_app_running(void);
// How many times the user has answered the program so far: used a control
// or a menu item, closed a window, asked for help, or answered a question,
// a prompt or a common dialog. Dismissing a note or an error box is not
// counted.
uint64_t tk_user_answer_count(void);
tk_win tk_task_win(void);
// The configuration given to tk_app_create (or defaults before it).
const tk_app_config* tk_app_get_config(void);

// Installs the application's event hook (the screen's event-hook
// attribute); NULL removes it.
void tk_set_event_hook(tk_event_hook hook, void* arg);

// Screen attributes.
enum : int32_t {
  ATTR_PRINTER_HEIGHT = 404,  // a print window's page, points
  ATTR_PRINTER_WIDTH = 405,
  ATTR_DOCWIN_OFFSET_X = 408,  // offset of each new document window from the last
  ATTR_DOCWIN_OFFSET_Y = 409,
  ATTR_NATIVE_MENUS = 10008,  // 1 when menus are the platform's own (never here)
};
long tk_vobj_get_attr(tk_win win, int32_t attr);

// ---- windows, dialogs and controls ----

// Runs modal dialog resource `res_id`: builds it, sends EV_CREATE, shows it
// and returns once the handler has destroyed it. Answers the (now gone)
// dialog's handle, or TK_NO_WIN when it could not be created.
tk_win tk_dlg_create_res(int32_t type, int32_t res_id, tk_handler handler, void* data);
// Creates a modeless dialog from a W_END-terminated definition, sends
// EV_CREATE and shows it. Answers its handle, or TK_NO_WIN.
tk_win tk_dlg_create_def(const tk_win_def* defs, tk_handler handler, void* data);
// Creates a document window (definition entry of type W_DOC) as a child of
// `parent`, with a copy of `menu` as its menu bar (NULL: the definition's
// menu resource), sends EV_CREATE and shows it. TK_NO_WIN on failure.
tk_win tk_win_create_def(const tk_win_def* defs, tk_win parent, const tk_menu* menu,
                         tk_handler handler, void* data);

// Destroys a window (its handler receives EV_DESTROY first) or a control.
void tk_vobj_destroy(tk_win win);
bool tk_vobj_is_valid(tk_win win);
int32_t tk_vobj_get_type(tk_win win);  // W_* or WC_*, W_END when gone
void tk_vobj_set_title(tk_win win, const char* title);
// Copies the title into `buffer` (cut to fit) and answers it; NULL when the
// window is gone.
char* tk_vobj_get_title(tk_win win, char* buffer, size_t capacity);
void tk_vobj_set_enabled(tk_win win, bool enabled);
bool tk_vobj_is_enabled(tk_win win);
void tk_vobj_set_visible(tk_win win, bool visible);
bool tk_vobj_is_visible(tk_win win);
void* tk_vobj_get_data(tk_win win);
void tk_vobj_set_data(tk_win win, void* data);
tk_rect tk_vobj_get_client_rect(tk_win win);
// The frame of a task or document window on the screen, in pixels, with
// its menu bar and scroll bars: the task window where its rectangle puts
// it; a document window in its parent's client area, below the parent's
// menu bar, offset by its own rectangle.
tk_rect tk_vobj_get_outer_rect(tk_win win);
tk_win tk_vobj_get_parent(tk_win win);
// Sends `ev` to the window: the event hook first, then the handler.
void tk_dispatch(tk_win win, tk_event* ev);

// The control with id `id` of the window, or TK_NO_WIN.
tk_win tk_win_get_ctl(tk_win win, int32_t id);
int32_t tk_ctl_get_id(tk_win ctl);
void tk_ctl_set_checked(tk_win ctl, bool checked);
bool tk_ctl_is_checked(tk_win ctl);
// Checks radio button `ctl` and unchecks the others of `group`.
void tk_ctl_check_radio_button(tk_win ctl, const tk_win* group, int count);

// List boxes. tk_list_add answers false when the text cannot be added.
bool tk_list_add(tk_win ctl, int32_t index, const char* text);  // index -1: at the end
void tk_list_clear(tk_win ctl);
void tk_list_suspend(tk_win ctl);  // no redrawing until resumed
void tk_list_resume(tk_win ctl);
void tk_list_set_sel(tk_win ctl, int32_t index, bool selected);
int32_t tk_list_get_sel_index(tk_win ctl);  // -1 when nothing is selected
int32_t tk_list_count_all(tk_win ctl);
// Copies row `index` into `buffer`; NULL when there is no such row.
char* tk_list_get_elt(tk_win ctl, int32_t index, char* buffer, size_t capacity);

// ---- drawing (document windows) ----

void tk_dwin_set_font(tk_win win, const tk_font* font);
tk_font tk_dwin_get_font(tk_win win);
void tk_dwin_get_font_metrics(tk_win win, int32_t* leading, int32_t* ascent, int32_t* descent);
int32_t tk_dwin_get_text_width(tk_win win, const char* text, int32_t length);  // -1: whole
// Draws text with its baseline at (x, y) in client pixels; only during an
// EV_UPDATE (elsewhere nothing is drawn).
void tk_dwin_draw_text(tk_win win, int32_t x, int32_t y, const char* text, int32_t length);
// Fills the client area with the window's background.
void tk_dwin_clear(tk_win win);
// True when the rectangle meets the part being redrawn.
bool tk_dwin_is_update_needed(tk_win win, const tk_rect* rect);
// Asks for an EV_UPDATE of the rectangle (NULL: the whole client area).
void tk_dwin_invalidate_rect(tk_win win, const tk_rect* rect);
// Delivers a pending EV_UPDATE now.
void tk_dwin_update(tk_win win);
// Moves the pixels of the client area by (dx, dy) and asks for the uncovered
// strip to be redrawn.
void tk_dwin_scroll_rect(tk_win win, int32_t dx, int32_t dy);

// ---- scroll bars (document windows) ----

// A scroll bar's range min..max spans the whole document; its proportion is
// the part of it the window shows, and its position the start of that
// part, from min to max - proportion.
enum : int32_t { HSCROLL = 0, VSCROLL = 1 };
void tk_sbar_set_range(tk_win win, int32_t which, int32_t min, int32_t max);
void tk_sbar_get_range(tk_win win, int32_t which, int32_t* min, int32_t* max);
void tk_sbar_set_pos(tk_win win, int32_t which, int32_t pos);
int32_t tk_sbar_get_pos(tk_win win, int32_t which);
void tk_sbar_set_proportion(tk_win win, int32_t which, int32_t proportion);
int32_t tk_sbar_get_proportion(tk_win win, int32_t which);

// Where the parts of a scroll bar `length` pixels long lie along it, in
// pixels from its top (or left) end: an arrow `arrow` pixels long at each
// end (none when the bar is shorter than three arrows), the track between
// them, and in the track the thumb, which spans the share of the track that
// the proportion is of the range (the whole track when the window shows all
// of the document), at least a few pixels, placed by the position.
struct tk_sbar_layout {
  int32_t track_begin, track_end;  // [begin, end)
  int32_t thumb_begin, thumb_end;
};
tk_sbar_layout tk_sbar_get_layout(tk_win win, int32_t which, int32_t length, int32_t arrow);
// What a press `offset` pixels along the bar asks for: SC_LINE_UP or
// SC_LINE_DOWN on an arrow, SC_PAGE_UP or SC_PAGE_DOWN on the track before
// or after the thumb, SC_THUMB on the thumb.
int32_t tk_sbar_part_at(tk_win win, int32_t which, int32_t length, int32_t arrow, int32_t offset);
// The position that puts the thumb's start `thumb_begin` pixels along the
// bar (the thumb dragged there), within the positions the range allows.
int32_t tk_sbar_pos_at(tk_win win, int32_t which, int32_t length, int32_t arrow,
                       int32_t thumb_begin);

// ---- boxes and common dialogs ----

// A note or error box with its text and an OK button.
void tk_dm_post_note(const char* text);
void tk_dm_post_error(const char* text);
// Shows the text and ends the program (exit status 255).
[[noreturn]] void tk_dm_post_fatal_exit(const char* text);
// A question with two or three buttons (button3 may be NULL); 0, 1 or 2 for
// the button pressed, TK_ASK_CANCEL when the user cancelled the question
// (Escape or the close box).
enum : int { TK_ASK_CANCEL = -1 };
int tk_dm_post_ask(const char* button1, const char* button2, const char* button3, const char* text);
// A one-line prompt; `buffer` holds the default text. Answers the buffer
// holding the entry (cut to length - 1 characters) after OK, NULL after
// Cancel (buffer then unchanged).
char* tk_dm_post_string_prompt(const char* message, char* buffer, int32_t length);
// File choosers starting in spec->dir with spec->name. TK_FILE_OK: the
// record holds the chosen directory, name and type (the text after
// the name's last '.'); TK_FILE_CANCEL; TK_FILE_FAILED (spec unchanged).
enum : int { TK_FILE_FAILED = 0, TK_FILE_CANCEL = 1, TK_FILE_OK = 2 };
int tk_dm_post_file_open(FILE_SPEC* spec, const char* message);
int tk_dm_post_file_save(FILE_SPEC* spec, const char* message);
// The font dialog, starting at *font; true (font replaced) after OK, its
// size kept to 1 .. TK_FONT_SIZE_MAX.
bool tk_dm_post_font_sel(tk_win win, tk_font* font);
// While the user is leaving a task (tk_dm_set_cancel_all(true)), every
// question, prompt, file chooser and font dialog answers its cancel, and
// every modal dialog is closed as by its close box, without being shown:
// nothing more is asked of a user who has cancelled.
void tk_dm_set_cancel_all(bool on);
bool tk_dm_cancel_all(void);
// The busy cursor, until the user can act again.
void tk_scr_set_busy_cursor(void);

// ---- directories and files ----

// The directory current at program start (remembered on first use of the
// layer, and by tk_app_create).
int16_t tk_fsys_set_dir_startup(void);
int16_t tk_fsys_get_dir(DIRECTORY* dir);
// Makes the directory current (found in any letter case); 1 or 0.
int16_t tk_fsys_set_dir(const DIRECTORY* dir);
int16_t tk_fsys_convert_dir_to_str(const DIRECTORY* dir, char* buffer, size_t capacity);
// The directory a path names (relative paths from the current directory, in
// any letter case), without changing the current directory; 1, or 0 (dir
// untouched) when the path names no directory or does not fit.
int16_t tk_fsys_convert_str_to_dir(const char* path, DIRECTORY* dir);
// One remembered directory.
void tk_fsys_save_dir(void);
void tk_fsys_restore_dir(void);
// The program's default directory: where the program itself lives.
void tk_fsys_get_default_dir(DIRECTORY* dir);
// Replaces the default directory (tests that stand in for a program).
void tk_fsys_set_default_dir(const DIRECTORY* dir);

// File attributes of spec's file.
enum : int32_t {
  ATTR_FILE_READABLE = 2,   // 1 when the file can be read
  ATTR_FILE_DIRECTORY = 5,  // 1 when the name is a directory
  ATTR_FILE_CREATOR = 11,   // creator code (not kept on this platform)
  ATTR_FILE_TYPE = 14,      // file type code (not kept on this platform)
};
long tk_fsys_get_file_attr(const FILE_SPEC* spec, int32_t attr);
// Creator and type codes have no place on this file system: setting them
// answers 1 and changes nothing.
int16_t tk_fsys_set_file_attr(const FILE_SPEC* spec, int32_t attr, const char* value);

// ---- memory ----

void* tk_mem_alloc(size_t size);
void* tk_mem_zalloc(size_t size);
void* tk_mem_realloc(void* block, size_t size);
void tk_mem_free(void* block);

// ---- string lists ----

struct tk_slist;
struct tk_slist_elt;
tk_slist* tk_slist_create(void);
void tk_slist_destroy(tk_slist* list);
// Adds a copy of `text` after `after` (NULL: at the end); false when it
// cannot be added.
bool tk_slist_add_at_elt(tk_slist* list, tk_slist_elt* after, const char* text, long data);
tk_slist_elt* tk_slist_get_first(tk_slist* list);
tk_slist_elt* tk_slist_get_next(tk_slist* list, tk_slist_elt* elt);
// The element's text (and data when `data` is given); NULL when `elt` is not
// an element of the list.
const char* tk_slist_get(tk_slist* list, tk_slist_elt* elt, long* data);
int32_t tk_slist_count(tk_slist* list);

// ---- printing ----

// Paper sizes a print record can name.
enum : int32_t {
  TK_PAPER_A4 = 0,
  TK_PAPER_LETTER = 1,
  TK_PAPER_LEGAL = 2,
  TK_PAPER_A3 = 3,
  TK_PAPER_A5 = 4,
  TK_PAPER_COUNT = 5,
};
// How the next print job lays out its pages: paper size and orientation.
struct tk_print_rec {
  int32_t paper;      // TK_PAPER_*
  int32_t landscape;  // 1: the long side across
};
// A print record with the defaults: A4, portrait.
tk_print_rec tk_print_rec_default(void);
// The paper's name ("A4", "Letter", ...) and its size in points (1/72
// inch) as laid out by the record; NULL for an unknown paper.
const char* tk_paper_name(int32_t paper);
bool tk_paper_size(const tk_print_rec* rec, int32_t* width, int32_t* height);
// The page setup dialog: true (record changed) after OK.
bool tk_dm_post_page_setup(tk_print_rec* rec);

// The print service. tk_print_start_thread runs fn(arg) as a print job: at
// once, or after the job that is printing when it is called. While a job
// prints, the user's events run between its pages, so a window may close
// while it is printed: a job reads only what it owns. False (fn not run)
// when the job cannot be started.
typedef void (*tk_print_fn)(void* arg);
bool tk_print_start_thread(tk_print_fn fn, void* arg);
bool tk_print_is_busy(void);
// Inside a job: asks the user where to print (the print dialog) and
// answers a print window laid out by the record, whose drawing goes to the
// pages; TK_NO_WIN when the user cancelled, or (*failed set) when the
// output cannot be opened. Its page size is its attributes
// ATTR_PRINTER_WIDTH and ATTR_PRINTER_HEIGHT, in points; the drawing
// calls (tk_dwin_*) work on it between tk_print_open_page and
// tk_print_close_page, over each band tk_print_get_next_band hands out.
tk_win tk_print_create_win(const tk_print_rec* rec, const char* title, bool* failed);
bool tk_print_open_page(tk_win pwin);
// The next band of the open page to draw (here one band, the whole page);
// false when the page is done.
bool tk_print_get_next_band(tk_win pwin, tk_rect* band);
bool tk_print_close_page(tk_win pwin);
// Ends the job's output; false when it could not be finished (nothing is
// left half-written as if printed).
bool tk_print_destroy_win(tk_win pwin);

// ---- help ----

struct tk_help_info;
// Opens a help file: spec's file in spec->dir (a name without an extension
// is looked for with ".html"). NULL when it is missing or is not a help file.
tk_help_info* tk_help_open_helpfile(const FILE_SPEC* spec);
void tk_help_close_helpfile(tk_help_info* help);
// Shows help for the event when it asks for help (EV_HELP, or a command of
// the Help menu other than About); true when it took the event.
bool tk_help_process_event(tk_help_info* help, tk_win win, tk_event* ev);
// Ties a window (and its controls) or a menu item to a help topic.
void tk_help_set_win_assoc(tk_help_info* help, tk_win win, int32_t topic);
void tk_help_set_menu_assoc(tk_help_info* help, tk_win win, int32_t tag, int32_t topic);
