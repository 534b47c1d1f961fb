// The scripted back end of the toolkit layer: runs the windowed program's
// boxes and dialogs headless. A test gives a script, in the order the
// program shows things:
//
//   tkscript::Script s;
//   s.ask("What interpolation method").answer("Bilinear");
//   s.prompt("Enter Fractal Dimension (2.0 to 3.0).").shows("2.2").type("1.9");
//   s.note("Fractal Dimension must be >= 2.0 and <= 3.0");
//   s.dialog(107).title("Palette Usage Selection").select(2).press(1);
//   s.open_file("Choose cd_id.dat file").choose("/tmp/disc/cd_id.dat");
//   s.when("Status Update", 3, tkscript::contains("25 Percent")).press(2);
//   s.task().command(1040);
//   tkscript::start(s);
//   ... run the code under test ...
//   EXPECT_EQ("", tkscript::finish());   // every step was used
//
// and reads back a transcript of everything shown (tkscript::transcript()):
//
//   note: <text>                      error: <text>         fatal: <text>
//   (s.messages() takes any number of notes and errors, for a program
//   whose messages a test counts rather than lists)
//   ask: <question> [b1|b2] -> b2 | b2 (Return) | cancel
//   prompt: <message> [<default>] -> <entry> | cancel
//   open file: <message> -> <path> | cancel | fail        save file: ...
//   dialog 107 'Palette Usage Selection'   (then its list rows and the actions
//     taken, indented)
//   window 'Status Update' opened | closed | [3] <text of control 3>
//   help: <file>#<anchor>             task: command 1040 | close | quit
//   page setup: A4 portrait -> Letter landscape | cancel
//   print '<title>' A4 portrait [<file shown>] -> <path> | cancel | fail
//     (then "  page N" for each page and "  printed N pages" or
//     "  print failed")
//
// A box or dialog the script does not expect next fails at once: the
// call throws tkscript::Failure with the expected step and the transcript so
// far (GoogleTest reports it as an exception thrown in the test body). After
// a failure the back end answers every further box with Cancel, so that the
// code under test can unwind. iFatal throws tkscript::Fatal once recorded.
//
// Steps of kind when() and task() act on a window while the program lets
// events run (tk_app_process_pending_events: the status window's updates,
// iProcessEvents), one step each time, or from the application's event
// loop; a when() step with a condition waits until the condition holds.
// Windows are redrawn (EV_UPDATE) whenever events run, or at once with
// tk_dwin_update.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gui/toolkit.h"

namespace tkscript {

// What a text must be: exactly `text`, or (contains) hold it somewhere.
struct Text {
  std::string text;
  bool contains = false;
  Text() = default;
  Text(const char* t) : text(t) {}
  Text(std::string t) : text(std::move(t)) {}
  bool matches(const std::string& shown) const;
  std::string describe() const;
};
Text contains(const std::string& part);

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Fatal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Kind {
  Note,
  Error,
  Fatal,
  Ask,
  Prompt,
  OpenFile,
  SaveFile,
  Font,
  Dialog,
  Event,
  NoWindow,
  PageSetup,
  Print,
  Messages
};

// One thing done inside a dialog or to a window.
struct Action {
  enum Op {
    Press,          // a push button, check box or radio button: EV_CONTROL
    TypeText,       // typing into an edit control
    Select,         // a single click on a list row
    DoubleClick,    // a double click on a list row
    Close,          // the close box
    Command,        // a menu item or accelerator
    Quit,           // the system asks to quit (value: the query flag)
    Help,           // the help key
    Scroll,         // a scroll bar (id: HSCROLL or VSCROLL, value: SC_*, pos)
    ClickBar,       // a press on a scroll bar (id: which) `value` pixels along it
    DragThumb,      // the thumb of bar `id` dragged until it starts `value` pixels along
    Size,           // resize the client area to (value, pos)
    ExpectChecked,  // the control's check mark is `value`
    ExpectEnabled,  // the control is enabled (`value`)
    ExpectVisible,
    ExpectText,  // the control's text matches `text`
    Call,        // runs the test's `check` on the window (its own checks)
  } op;
  int32_t id = 0;
  int32_t value = 0;
  int32_t pos = 0;
  std::string entry;
  Text text;
  std::function<void(tk_win)> check;
};

// One step of a script, made by a Script method and completed by the
// builder methods below (those that do not apply to the step's kind fail
// when the step is run).
struct Step {
  Kind kind;
  Text text;               // box text, prompt message, file message, window title
  std::string reply;       // ask: the button; prompt: the entry; file: the path
  bool cancelled = false;  // ask: Escape; prompt, file, font: Cancel
  bool by_return = false;  // ask: Return, on the button `reply` names (or the default)
  bool failed = false;     // file: the dialog fails
  bool check_default = false;
  std::string expected_default;  // prompt, file and print dialogs: the text shown on entry
  bool check_dir = false;
  std::string expected_dir;  // file: the folder it starts in
  int32_t dialog_id = 0;     // dialog: resource id
  bool check_title = false;
  bool check_rows = false;
  std::vector<std::string> rows;  // dialog: the rows of its list box
  tk_font chosen_font{};          // font: the font chosen
  tk_print_rec chosen_layout{};   // page setup: the paper and orientation chosen
  int32_t fail_at_page = 0;       // print: the page whose output fails (0: none)
  bool on_task = false;           // event: acts on the task window
  int32_t when_id = 0;            // event: the control whose text is the condition
  bool only_when_idle = false;    // event: only from the application's event loop
  Text when_text;
  std::vector<Action> actions;

  // ask: presses the button with this text
  Step& answer(const std::string& button);
  // ask: moves the keyboard focus to the button with this text (with Tab),
  // or leaves it where the box put it (empty), and presses Return
  Step& return_key(const std::string& focused = "");
  // prompt: the text its entry shows; file dialogs: the name they show;
  // print dialog: the file it shows (the file of a print whose wait for
  // its folder's lock the user stopped, else print.ps in the current
  // folder)
  Step& shows(const std::string& default_text);
  Step& type(const std::string& entry);
  // ask (Escape or the close box), prompt, file dialogs, font dialog
  Step& cancel();
  // file dialogs
  Step& choose(const std::string& path);
  // the folder the dialog starts in
  Step& starts_in(const std::string& dir);
  Step& fails();
  // font dialog
  Step& choose_font(const tk_font& font);
  // page setup dialog
  Step& choose_layout(int32_t paper, bool landscape);
  // print dialog: choose() names the output file, which is written through
  // the output step (each page's lines as "x,y text" after "page N"); the
  // output of page `page` fails (a full disc)
  Step& fail_at(int32_t page);
  // dialogs and windows
  Step& title(Text title);
  Step& list(const std::vector<std::string>& rows);
  Step& press(int32_t id);
  Step& type(int32_t id, const std::string& text);
  Step& select(int32_t row);
  Step& double_click(int32_t row);
  Step& close();
  Step& command(int32_t tag);
  Step& quit(bool query);
  Step& help();
  // Acts only once the program waits for the user in its event loop, not
  // while a command runs (a command's own event processing passes it by).
  Step& idle();
  Step& scroll(int32_t which, int32_t what, int32_t pos = 0);
  // A press on scroll bar `which` (HSCROLL, VSCROLL) `offset` pixels along
  // it, as scroll_bar() lays it out; a drag of its thumb to `offset`.
  Step& click_bar(int32_t which, int32_t offset);
  Step& drag_thumb(int32_t which, int32_t offset);
  Step& size(int32_t width, int32_t height);
  Step& expect_checked(int32_t id, bool checked);
  Step& expect_enabled(int32_t id, bool enabled);
  Step& expect_visible(int32_t id, bool visible);
  Step& expect_text(int32_t id, Text text);
  // Runs `check` with the window at this point of the script.
  Step& call(std::function<void(tk_win)> check);
};

class Script {
 public:
  Step& note(Text text);
  Step& error(Text text);
  // Any number of note and error boxes, none too (each is recorded in the
  // transcript); the steps after it go on once the program shows something
  // else.
  Step& messages();
  Step& fatal(Text text);
  Step& ask(Text question);
  Step& prompt(Text message);
  Step& open_file(Text message);
  Step& save_file(Text message);
  Step& font();
  Step& page_setup();
  // The print dialog of a job titled `title`.
  Step& print(Text title);
  // A modal dialog from resource `id`. A second dialog() step of the same
  // id goes on with the same dialog when the first one's actions leave it
  // open (after the boxes its buttons showed).
  Step& dialog(int32_t id);
  // A window that cannot be created: a dialog resource id, or the title of
  // a window built from a definition.
  Step& no_dialog(int32_t id);
  Step& no_window(Text title);
  // Acts on the window titled `title` (when `id` is given: once control
  // `id` shows `text`).
  Step& when(Text title, int32_t id = 0, Text text = Text());
  // Acts on the task window.
  Step& task();

  std::vector<Step> steps;

 private:
  Step& add(Kind kind, Text text);
};

// Makes `script` the one the back end follows, and starts a new transcript.
void start(const Script& script);
// Describes the steps not used (empty when all were), and forgets them.
std::string finish();
// Everything shown since start().
const std::vector<std::string>& transcript();
std::string transcript_text();
// True when some transcript line matches.
bool shown(const Text& line);
// A scroll bar of a document window as this back end lays it out: as long
// as the client area is high (VSCROLL) or wide (HSCROLL), with arrows of
// TK_SCROLL_BAR_WIDTH pixels.
tk_sbar_layout scroll_bar(tk_win win, int32_t which);
int32_t scroll_bar_length(tk_win win, int32_t which);
// The lines drawn in the window's last EV_UPDATE: "x,y text".
std::vector<std::string> drawing(tk_win win);
// The pages of the last print job: per page, its lines drawn "x,y text"; the
// page size in points.
struct PrintJob {
  std::string title;
  std::string output;
  int32_t width = 0, height = 0;
  std::vector<std::vector<std::string>> pages;
  bool finished = false;  // its output was ended
};
const PrintJob& printed();
// Where the help viewer was last asked to open, screen pixels.
tk_rect help_viewer_place();

}  // namespace tkscript
