// The scripted back end: answers every box, dialog and window event from
// the test's script and records what the program showed (see script.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>

#include "core/outfile.h"
#include "core/text.h"
#include "gui/backend.h"
#include "gui/script/script.h"

namespace tkscript {

// ---- texts ----

bool Text::matches(const std::string& shown) const {
  // In contains mode the shown text only has to include the expected text, so an empty expected
  // text matches anything. Otherwise the match is exact: contains("Replace") matches "a.tif
  // already exists. Replace it?" and Text("Replace") does not.
  return contains ? shown.find(text) != std::string::npos : shown == text;
}

// The form used in failure messages: "... part ..." for a contains match, the quoted text for an
// exact one.
std::string Text::describe() const { return contains ? "... " + text + " ..." : "'" + text + "'"; }

Text contains(const std::string& part) {
  Text t(part);
  t.contains = true;
  return t;
}

// ---- building a script ----

namespace {

// Fills only op, id and value; the builders that need entry, pos, text or check set those fields
// afterwards.
Action act(Action::Op op, int32_t id = 0, int32_t value = 0) {
  Action a;
  a.op = op;
  a.id = id;
  a.value = value;
  return a;
}

}  // namespace

// Each Step builder sets fields of the step and returns it, so calls chain. answer, type(text) and
// choose all write reply, so on one step the last of them wins.
Step& Step::answer(const std::string& button) {
  reply = button;
  return *this;
}
// Like answer, but recorded as Return. With an empty name, bk_ask takes the box's first button.
Step& Step::return_key(const std::string& focused) {
  reply = focused;
  by_return = true;
  return *this;
}
// The prompt's entry, the file dialog's name or the print dialog's file must equal default_text
// before any reply is given, or the script fails.
Step& Step::shows(const std::string& default_text) {
  check_default = true;
  expected_default = default_text;
  return *this;
}
Step& Step::type(const std::string& entry) {
  reply = entry;
  return *this;
}
Step& Step::cancel() {
  cancelled = true;
  return *this;
}
Step& Step::choose(const std::string& path) {
  reply = path;
  return *this;
}
// Only the file dialog checks this, and it compares the starting folder with dir exactly, so a
// trailing '/' matters.
Step& Step::starts_in(const std::string& dir) {
  check_dir = true;
  expected_dir = dir;
  return *this;
}
// The file or print dialog reports failure instead of an answer. Both handlers test this before
// cancel, so a step that is both failed and cancelled fails.
Step& Step::fails() {
  failed = true;
  return *this;
}
Step& Step::choose_font(const tk_font& font) {
  chosen_font = font;
  return *this;
}
// landscape is stored as 1 or 0. bk_page_setup fails the script when the paper has no name.
Step& Step::choose_layout(int32_t paper, bool landscape) {
  chosen_layout = tk_print_rec{paper, landscape ? 1 : 0};
  return *this;
}
// The page whose end bk_print_page_end reports as failed; 0 means no page fails.
Step& Step::fail_at(int32_t page) {
  fail_at_page = page;
  return *this;
}
// Only bk_run_modal reads check_title. The other step kinds compare text whether or not this is
// called.
Step& Step::title(Text t) {
  check_title = true;
  text = std::move(t);
  return *this;
}
// bk_run_modal compares every list box of the dialog with these rows, order included, on its first
// pass only.
Step& Step::list(const std::vector<std::string>& r) {
  check_rows = true;
  rows = r;
  return *this;
}
// The action builders append to actions, which perform carries out in order on the step's window.
Step& Step::press(int32_t id) {
  actions.push_back(act(Action::Press, id));
  return *this;
}
Step& Step::type(int32_t id, const std::string& entry) {
  Action a = act(Action::TypeText, id);
  a.entry = entry;
  actions.push_back(a);
  return *this;
}
// The row goes in value and id stays 0, because select_list_row finds the list box itself; in a
// window with several list boxes it takes the last.
Step& Step::select(int32_t row) {
  actions.push_back(act(Action::Select, 0, row));
  return *this;
}
Step& Step::double_click(int32_t row) {
  actions.push_back(act(Action::DoubleClick, 0, row));
  return *this;
}
Step& Step::close() {
  actions.push_back(act(Action::Close));
  return *this;
}
Step& Step::command(int32_t tag) {
  actions.push_back(act(Action::Command, tag));
  return *this;
}
Step& Step::quit(bool query) {
  actions.push_back(act(Action::Quit, 0, query ? 1 : 0));
  return *this;
}
// The step then runs only from bk_run_app's loop, which passes idle as true, and never from
// bk_process_pending.
Step& Step::idle() {
  only_when_idle = true;
  return *this;
}
Step& Step::help() {
  actions.push_back(act(Action::Help));
  return *this;
}
// The bar goes in id, the scroll code in value and the position in pos, the order tk_user_scroll
// takes them in.
Step& Step::scroll(int32_t which, int32_t what, int32_t pos) {
  Action a = act(Action::Scroll, which, what);
  a.pos = pos;
  actions.push_back(a);
  return *this;
}
Step& Step::click_bar(int32_t which, int32_t offset) {
  actions.push_back(act(Action::ClickBar, which, offset));
  return *this;
}
Step& Step::drag_thumb(int32_t which, int32_t offset) {
  actions.push_back(act(Action::DragThumb, which, offset));
  return *this;
}
// Width is kept in value and height in pos.
Step& Step::size(int32_t width, int32_t height) {
  Action a = act(Action::Size, 0, width);
  a.pos = height;
  actions.push_back(a);
  return *this;
}
// The expected state goes in as 1 or 0 and is compared at this point among the step's actions,
// after the actions before it.
Step& Step::expect_checked(int32_t id, bool checked) {
  actions.push_back(act(Action::ExpectChecked, id, checked ? 1 : 0));
  return *this;
}
Step& Step::expect_enabled(int32_t id, bool enabled) {
  actions.push_back(act(Action::ExpectEnabled, id, enabled ? 1 : 0));
  return *this;
}
Step& Step::expect_visible(int32_t id, bool visible) {
  actions.push_back(act(Action::ExpectVisible, id, visible ? 1 : 0));
  return *this;
}
Step& Step::expect_text(int32_t id, Text t) {
  Action a = act(Action::ExpectText, id);
  a.text = std::move(t);
  actions.push_back(a);
  return *this;
}

Step& Step::call(std::function<void(tk_win)> check) {
  Action a = act(Action::Call);
  a.check = std::move(check);
  actions.push_back(a);
  return *this;
}

// Every Script builder appends a step of its kind with its text and returns the new last step for
// chaining.
Step& Script::add(Kind kind, Text text) {
  Step step;
  step.kind = kind;
  step.text = std::move(text);
  steps.push_back(step);
  return steps.back();
}

Step& Script::note(Text text) { return add(Kind::Note, std::move(text)); }
Step& Script::error(Text text) { return add(Kind::Error, std::move(text)); }
Step& Script::fatal(Text text) { return add(Kind::Fatal, std::move(text)); }
Step& Script::messages() { return add(Kind::Messages, Text()); }
Step& Script::ask(Text question) { return add(Kind::Ask, std::move(question)); }
Step& Script::prompt(Text message) { return add(Kind::Prompt, std::move(message)); }
Step& Script::open_file(Text message) { return add(Kind::OpenFile, std::move(message)); }
Step& Script::save_file(Text message) { return add(Kind::SaveFile, std::move(message)); }
Step& Script::font() { return add(Kind::Font, Text()); }
Step& Script::page_setup() { return add(Kind::PageSetup, Text()); }
Step& Script::print(Text title) { return add(Kind::Print, std::move(title)); }
Step& Script::dialog(int32_t id) {
  Step& step = add(Kind::Dialog, Text());
  step.dialog_id = id;
  return step;
}
// Stored as NoWindow with a dialog id, so bk_window_new compares resource ids. no_window leaves
// dialog_id at 0, and the title is compared instead.
Step& Script::no_dialog(int32_t id) {
  Step& step = add(Kind::NoWindow, Text());
  step.dialog_id = id;
  return step;
}
Step& Script::no_window(Text title) { return add(Kind::NoWindow, std::move(title)); }
// The event runs once a window with a matching title is present and, when id is not 0, its control
// id shows text. describe then gives, for example, "window event 'Find' once control 3 shows
// 'Done'".
Step& Script::when(Text title, int32_t id, Text text) {
  Step& step = add(Kind::Event, std::move(title));
  step.when_id = id;
  step.when_text = std::move(text);
  return step;
}
// target_of takes this step's window from tk_task_win, not from a title.
Step& Script::task() {
  Step& step = add(Kind::Event, Text());
  step.on_task = true;
  return step;
}

// ---- running a script ----

namespace {

// Steps not yet used, with the next one at the front. start fills it from the script and each
// handler takes from the front.
std::deque<Step> pending;
std::vector<std::string> lines;
// Set by fail. From then on, the handlers take no steps, answer boxes with cancel or their last
// button, and the loops destroy their windows, so the program can unwind while the Failure is
// thrown.
bool failed = false;
std::map<tk_win, std::vector<std::string>> frames;  // drawing of the last update
std::map<tk_win, tk_rect> dirty;                    // updates asked for
PrintJob print_job;                                 // the last print job
tk_win print_win = TK_NO_WIN;                       // its print window while it prints
// The fail_at page of the current print job; 0 lets every page succeed.
int32_t print_fail_page = 0;
OUT_FILE print_file;  // its output while it prints
// The file of the last print whose wait for its folder's lock the user
// stopped, which the next print dialog shows (as the real one does).
std::string stopped_print_file;
tk_rect help_place{0, 0, 0, 0};  // where the help viewer opens

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Note:
      return "note";
    case Kind::Error:
      return "error";
    case Kind::Fatal:
      return "fatal";
    case Kind::Ask:
      return "ask";
    case Kind::Prompt:
      return "prompt";
    case Kind::OpenFile:
      return "open file";
    case Kind::SaveFile:
      return "save file";
    case Kind::Font:
      return "font dialog";
    case Kind::Dialog:
      return "dialog";
    case Kind::Event:
      return "window event";
    case Kind::NoWindow:
      return "window that cannot be created";
    case Kind::PageSetup:
      return "page setup dialog";
    case Kind::Print:
      return "print dialog";
    case Kind::Messages:
      return "notes and errors";
  }
  return "?";
}

// For a dialog step of id 107 with title("List") this gives "dialog 107 'List'". The id is added
// for a NoWindow step only when it names a dialog.
std::string describe(const Step& step) {
  std::string text = kind_name(step.kind);
  if (step.kind == Kind::Dialog || (step.kind == Kind::NoWindow && step.dialog_id))
    text += " " + std::to_string(step.dialog_id);
  if (step.kind == Kind::Event && step.on_task) text += " on the task window";
  if (!step.text.text.empty()) text += " " + step.text.describe();
  if (step.when_id)
    text += " once control " + std::to_string(step.when_id) + " shows " + step.when_text.describe();
  return text;
}

void record(const std::string& line) { lines.push_back(line); }

// Marks the run as failed before throwing, so that handlers reached while the Failure unwinds take
// no more steps. The message ends with the whole transcript, each line indented two spaces.
[[noreturn]] void fail(const std::string& message) {
  failed = true;
  std::string text = "scripted back end: " + message + "\ntranscript so far:\n";
  for (const std::string& line : lines) text += "  " + line + "\n";
  throw Failure(text);
}

// The first pending step past the notes-and-errors steps (end when none).
std::deque<Step>::iterator after_messages() {
  // Passes over a run of Messages steps at the front; a queue that is empty or holds only Messages
  // steps gives end.
  auto it = pending.begin();
  while (it != pending.end() && it->kind == Kind::Messages) ++it;
  return it;
}

// The program shows something other than a note or an error: the
// notes-and-errors steps before the next step are over.
void end_messages() { pending.erase(pending.begin(), after_messages()); }

// Takes the next step, which must be of kind `kind`; `what` describes what
// the program showed.
Step take(Kind kind, const std::string& what) {
  // The Messages steps are dropped first, because the program is now showing something other than
  // a note. The front step must then be of the given kind, or the script fails naming both. The
  // step is copied out before the pop.
  end_messages();
  if (pending.empty()) fail("the script has no step for " + what);
  if (pending.front().kind != kind)
    fail("the program showed " + what + " where the script expects " + describe(pending.front()));
  Step step = pending.front();
  pending.pop_front();
  return step;
}

// A step with empty text accepts any shown text; otherwise Text::matches decides.
void check_text(const Step& step, const std::string& shown, const std::string& what) {
  if (!step.text.text.empty() && !step.text.matches(shown))
    fail("the program showed " + what + " '" + shown + "' where the script expects " +
         describe(step));
}

// Empty for a window the model no longer has.
std::string window_title(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object ? object->title : std::string();
}

tk_object* control_of(tk_win win, int32_t id) { return tk_model_get(tk_win_get_ctl(win, id)); }

// The window an event step names, or TK_NO_WIN.
tk_win target_of(const Step& step) {
  // Walks the windows from the last listed to the first, so when several titles match, the last
  // listed wins. An exact empty title matches only a window whose title is empty.
  if (step.on_task) return tk_task_win();
  std::vector<tk_win> windows = tk_model_windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (step.text.matches(window_title(*it))) return *it;
  return TK_NO_WIN;
}

// False while no window was found. With when_id 0 any found window will do; otherwise the control
// must exist and show when_text.
bool condition_holds(const Step& step, tk_win win) {
  if (win == TK_NO_WIN) return false;
  if (step.when_id == 0) return true;
  tk_object* ctl = control_of(win, step.when_id);
  return ctl && step.when_text.matches(ctl->title);
}

// Indent of an action's line in the transcript.
const char* const kActionIndent = "  ";

// The control `a.id` of `win`; fails the script when there is none, naming
// what the action was `doing`.
tk_object* need_control(tk_win win, const Action& a, const char* doing) {
  // Every action on a control goes through here, so an id the window lacks fails the script with
  // the action named, instead of dereferencing null.
  tk_object* ctl = control_of(win, a.id);
  if (!ctl) fail(std::string(doing) + ": the window has no control " + std::to_string(a.id));
  return ctl;
}

// Presses the enabled, visible control `a.id`.
void press_control(tk_win win, const Action& a) {
  // Refuses a disabled or hidden control before recording, then sends a single click;
  // select_list_row passes true there for a double click.
  tk_object* ctl = need_control(win, a, "press");
  if (!ctl->enabled) fail("press: control " + std::to_string(a.id) + " is disabled");
  if (!ctl->visible) fail("press: control " + std::to_string(a.id) + " is hidden");
  record(kActionIndent + std::string("press ") + std::to_string(a.id) + " '" + ctl->title + "'");
  tk_user_control(win, a.id, false);
}

// Types `a.entry` into the enabled, visible control `a.id`.
void type_into_control(tk_win win, const Action& a) {
  tk_object* ctl = need_control(win, a, "type");
  if (!ctl->enabled || !ctl->visible)
    fail("type: control " + std::to_string(a.id) + " cannot be typed into");
  record(kActionIndent + std::string("type ") + std::to_string(a.id) + " '" + a.entry + "'");
  tk_user_set_text(ctl->handle, a.entry.c_str());
}

// Clicks (Select) or double-clicks row `a.value` of the window's list box
// (its last one, when it has several).
void select_list_row(tk_win win, const Action& a) {
  // The loop keeps the last list box found, and the row must lie between 0 and the row count - 1.
  // The row is selected first, then the control is notified, with the double-click flag set only
  // for DoubleClick.
  tk_object* list = nullptr;
  for (tk_win ctl : tk_model_get(win)->controls)
    if (tk_model_get(ctl)->type == WC_LISTBOX) list = tk_model_get(ctl);
  if (!list) fail("select: the window has no list box");
  if (a.value < 0 || a.value >= static_cast<int32_t>(list->items.size()))
    fail("select: the list has no row " + std::to_string(a.value));
  record(kActionIndent + std::string(a.op == Action::Select ? "select " : "double click ") +
         std::to_string(a.value) + " '" + list->items[a.value] + "'");
  tk_user_select(list->handle, a.value);
  tk_user_control(win, list->ctl_id, a.op == Action::DoubleClick);
}

// Presses scroll bar `a.id` `a.value` pixels along it: the part there
// scrolls (a press on the thumb does nothing).
void click_scroll_bar(tk_win win, const Action& a) {
  // The bar's length is the client height for VSCROLL and the width otherwise. tk_sbar_part_at
  // turns the offset into a part, and its name goes into the transcript; a hit on the thumb is
  // only recorded.
  const int32_t length = scroll_bar_length(win, a.id);
  const int32_t part = tk_sbar_part_at(win, a.id, length, TK_SCROLL_BAR_WIDTH, a.value);
  static const char* const parts[] = {"line up", "line down", "page up", "page down", "thumb"};
  record(kActionIndent + std::string("click scroll bar ") + std::to_string(a.id) + " at " +
         std::to_string(a.value) + " (" + parts[part] + ")");
  if (part != SC_THUMB) tk_user_scroll(win, a.id, part, 0);
}

// Drags the thumb of scroll bar `a.id` until it starts `a.value` pixels
// along: a track event, then the final position.
void drag_scroll_thumb(tk_win win, const Action& a) {
  // Sends a tracking event and then the final event, both at the position that tk_sbar_pos_at
  // gives for the offset, as a drag that ends there would.
  const int32_t pos =
      tk_sbar_pos_at(win, a.id, scroll_bar_length(win, a.id), TK_SCROLL_BAR_WIDTH, a.value);
  record(kActionIndent + std::string("drag thumb ") + std::to_string(a.id) + " to " +
         std::to_string(a.value));
  tk_user_scroll(win, a.id, SC_THUMBTRACK, pos);
  tk_user_scroll(win, a.id, SC_THUMB, pos);
}

// Checks that control `a.id` is checked, enabled or visible (by the op) as
// `a.value` says; fails the script when it is not.
void expect_control_state(tk_win win, const Action& a) {
  tk_object* ctl = need_control(win, a, "expect");
  // The state is picked by op and compared with value read as a bool; the message names the state
  // the control actually has.
  bool state = a.op == Action::ExpectChecked   ? ctl->checked
               : a.op == Action::ExpectEnabled ? ctl->enabled
                                               : ctl->visible;
  const char* name = a.op == Action::ExpectChecked   ? "checked"
                     : a.op == Action::ExpectEnabled ? "enabled"
                                                     : "visible";
  if (state != (a.value != 0))
    fail("control " + std::to_string(a.id) + " '" + ctl->title + "' is " + (state ? "" : "not ") +
         name + ", the script expects the opposite");
}

// Checks that control `a.id` shows `a.text`; fails the script when not.
void expect_control_text(tk_win win, const Action& a) {
  tk_object* ctl = need_control(win, a, "expect text");
  if (!a.text.matches(ctl->title))
    fail("control " + std::to_string(a.id) + " shows '" + ctl->title + "', the script expects " +
         a.text.describe());
}

// Performs one action on `win` as the user would, recording it.
void perform_action(tk_win win, const Action& a) {
  const std::string prefix = kActionIndent;
  // Each case records its line before or while acting, so the transcript in a failure message
  // shows the action that failed; the expect cases only check and record nothing.
  switch (a.op) {
    case Action::Press:
      press_control(win, a);
      break;
    case Action::TypeText:
      type_into_control(win, a);
      break;
    case Action::Select:
    case Action::DoubleClick:
      select_list_row(win, a);
      break;
    case Action::Close:
      record(prefix + "close box");
      tk_user_close(win);
      break;
    case Action::Command:
      record(prefix + "command " + std::to_string(a.id));
      tk_user_command(win, a.id);
      break;
    case Action::Quit:
      record(prefix + (a.value ? "quit (asking)" : "quit"));
      tk_user_quit(a.value != 0);
      break;
    case Action::Help:
      record(prefix + "help key");
      tk_user_help(win);
      break;
    case Action::Scroll:
      record(prefix + "scroll " + std::to_string(a.id) + " " + std::to_string(a.value) + " " +
             std::to_string(a.pos));
      tk_user_scroll(win, a.id, a.value, a.pos);
      break;
    case Action::ClickBar:
      click_scroll_bar(win, a);
      break;
    case Action::DragThumb:
      drag_scroll_thumb(win, a);
      break;
    case Action::Size:
      record(prefix + "size " + std::to_string(a.value) + "x" + std::to_string(a.pos));
      tk_user_size(win, a.value, a.pos);
      break;
    case Action::ExpectChecked:
    case Action::ExpectEnabled:
    case Action::ExpectVisible:
      expect_control_state(win, a);
      break;
    case Action::Call:
      record(prefix + "checks");
      if (a.check) a.check(win);
      break;
    case Action::ExpectText:
      expect_control_text(win, a);
      break;
  }
}

// Performs the actions of a step on `win`, in order; fails the script when
// the window goes away with actions left.
void perform(const Step& step, tk_win win) {
  // The window is checked before each action, because an earlier action, such as pressing OK, may
  // have destroyed it.
  for (const Action& a : step.actions) {
    if (!tk_vobj_is_valid(win))
      fail("the window " + std::string(step.on_task ? "(task)" : "") + " was gone before " +
           describe(step) + " had done its actions");
    perform_action(win, a);
  }
}

// Runs the next step when it is an event step whose window exists and
// whose condition holds: the user does one thing each time the program lets
// events run. Answers whether it ran one.
bool run_ready_event(bool idle) {
  // Does nothing after a failure. Messages steps at the front are only looked past here, and are
  // dropped once the event actually runs. The step is copied before the pop, because next refers
  // into the deque.
  if (failed) return false;
  auto it = after_messages();
  if (it == pending.end() || it->kind != Kind::Event) return false;
  const Step& next = *it;
  if (next.only_when_idle && !idle) return false;
  tk_win win = target_of(next);
  if (!condition_holds(next, win)) return false;
  Step step = next;
  end_messages();
  pending.pop_front();
  // The heading under which the step's actions follow, indented.
  record(step.on_task ? "task:" : "window '" + window_title(win) + "':");
  perform(step, win);
  return true;
}

// Each entry is removed before its update, because drawing may invalidate again and add one. The
// loop runs until no window is waiting, in the map's key order.
void deliver_updates() {
  while (!dirty.empty()) {
    auto entry = *dirty.begin();
    dirty.erase(dirty.begin());
    tk_user_update(entry.first, entry.second);
  }
}

// Only the static texts of a window are recorded when it opens, each with its control id.
void record_window_texts(tk_win win) {
  tk_object* window = tk_model_get(win);
  if (!window) return;
  for (tk_win ctl : window->controls) {
    tk_object* control = tk_model_get(ctl);
    if (control->type == WC_TEXT)
      record("window '" + window->title + "' [" + std::to_string(control->ctl_id) + "] " +
             control->title);
  }
}

}  // namespace

// Resets every piece of run state, so one script sees no steps, drawings or print output of
// another. out_file_discard drops a print output left open.
void start(const Script& script) {
  pending.assign(script.steps.begin(), script.steps.end());
  lines.clear();
  frames.clear();
  dirty.clear();
  print_job = PrintJob();
  print_win = TK_NO_WIN;
  out_file_discard(&print_file);
  stopped_print_file.clear();
  failed = false;
}

// Lists the steps the program never reached, one per line, leaving out Messages steps. An empty
// result means the script was used up. pending is emptied either way.
std::string finish() {
  std::string left;
  for (const Step& step : pending)
    if (step.kind != Kind::Messages) left += describe(step) + "\n";
  pending.clear();
  return left;
}

const std::vector<std::string>& transcript() { return lines; }

std::string transcript_text() {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool shown(const Text& line) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return line.matches(l); });
}

int32_t scroll_bar_length(tk_win win, int32_t which) {
  const tk_rect client = tk_vobj_get_client_rect(win);
  return which == VSCROLL ? client.bottom - client.top : client.right - client.left;
}

tk_sbar_layout scroll_bar(tk_win win, int32_t which) {
  return tk_sbar_get_layout(win, which, scroll_bar_length(win, which), TK_SCROLL_BAR_WIDTH);
}

// A copy of the lines drawn in the window since its last clear; empty for a window never drawn or
// already gone.
std::vector<std::string> drawing(tk_win win) {
  auto found = frames.find(win);
  return found == frames.end() ? std::vector<std::string>() : found->second;
}

const PrintJob& printed() { return print_job; }

tk_rect help_viewer_place() { return help_place; }

}  // namespace tkscript

// ---- the back end ----

using namespace tkscript;

void bk_init(int, char**) {}

// Stands in for the event loop. While the app runs, the program is waiting for the user, so the
// next step must be an event step whose window and condition are ready; anything else fails the
// script. When the steps run out, the app is destroyed before fail throws.
void bk_run_app(void) {
  while (tk_app_running()) {
    if (failed) {
      tk_app_destroy();
      return;
    }
    deliver_updates();
    end_messages();
    if (pending.empty()) {
      tk_app_destroy();
      fail("the application is still running at the end of the script");
    }
    const Step& next = pending.front();
    if (next.kind != Kind::Event)
      fail("the application waits for the user, where the script expects " + describe(next));
    tk_win win = target_of(next);
    if (!condition_holds(next, win)) fail("no window fits " + describe(next));
    run_ready_event(true);
  }
}

// Runs at most one event step while the program works, passing idle as false so idle() steps wait
// for bk_run_app. Updates are delivered before it and after it.
void bk_process_pending(void) {
  deliver_updates();
  if (run_ready_event(false)) deliver_updates();
  // A real event loop leaves errno as its last system call left it (a read
  // of the display's connection that finds nothing: EAGAIN); so does this
  // one, so that a caller that needs errno afterwards must keep it.
  errno = EAGAIN;
}

// Returning false makes creating the window fail, which is what a NoWindow step asks for. The step
// is matched by res_id when it names a dialog and by title otherwise, and the Messages steps
// before it are dropped only on a match.
bool bk_window_new(tk_win win) {
  tk_object* window = tk_model_get(win);
  auto it = after_messages();
  if (!failed && it != pending.end() && it->kind == Kind::NoWindow) {
    const Step& next = *it;
    bool match =
        next.dialog_id ? window->res_id == next.dialog_id : next.text.matches(window->title);
    if (match) {
      record("cannot create " + (window->res_id ? "dialog " + std::to_string(window->res_id)
                                                : "window '" + window->title + "'"));
      end_messages();
      pending.pop_front();
      return false;
    }
  }
  return true;
}

// The task window is not recorded. A document window is marked dirty over its whole client area,
// so its first update draws all of it.
void bk_window_show(tk_win win) {
  tk_object* window = tk_model_get(win);
  if (!window || window->type == W_TASK) return;
  record("window '" + window->title + "' opened");
  record_window_texts(win);
  if (window->type == W_DOC) dirty[win] = tk_vobj_get_client_rect(win);
}

// Only modeless and document windows are recorded as closed; the drawing and any waiting update of
// every gone window are dropped.
void bk_window_gone(tk_win win) {
  tk_object* object = tk_model_get(win);
  if (!object) return;
  if (object->type == W_MODELESS || object->type == W_DOC)
    record("window '" + object->title + "' closed");
  frames.erase(win);
  dirty.erase(win);
}

// Runs the dialog until it is destroyed, using one Dialog step per pass. If the dialog is still
// open after a pass, the next step must be a Dialog step with the same id, or the script fails.
// For example, dialog(107).select(2) followed by dialog(107).press(CTL_OK) covers two passes, and
// the second is recorded as continued. List rows are recorded and checked on the first pass only.
void bk_run_modal(tk_win win) {
  bool first = true;
  while (tk_vobj_is_valid(win)) {
    tk_object* dialog = tk_model_get(win);
    std::string what = "dialog " + std::to_string(dialog->res_id) + " '" + dialog->title + "'";
    if (failed) {
      tk_vobj_destroy(win);
      return;
    }
    end_messages();
    if (!first && (pending.empty() || pending.front().kind != Kind::Dialog ||
                   pending.front().dialog_id != dialog->res_id))
      fail(what + " is still open after its script");
    Step step = take(Kind::Dialog, what);
    if (step.dialog_id != dialog->res_id)
      fail("the program showed " + what + " where the script expects " + describe(step));
    if (step.check_title && !step.text.matches(dialog->title))
      fail("the program showed " + what + " where the script expects the title " +
           step.text.describe());
    record(first ? what : what + " (continued)");
    if (first) {
      for (tk_win ctl : dialog->controls) {
        tk_object* control = tk_model_get(ctl);
        if (control->type != WC_LISTBOX) continue;
        std::string rows;
        for (const std::string& row : control->items) rows += (rows.empty() ? "" : " | ") + row;
        record("  list " + std::to_string(control->ctl_id) + ": " + rows);
        if (step.check_rows && control->items != step.rows)
          fail(what + " lists '" + rows + "', not the rows the script expects");
      }
    }
    first = false;
    perform(step, win);
  }
}

// Records the new text of a static text in a modeless window, so changing labels show in the
// transcript; every other change is ignored.
void bk_changed(tk_win obj, bk_change what) {
  tk_object* object = tk_model_get(obj);
  if (!object || what != CH_TITLE || object->type != WC_TEXT) return;
  tk_object* window = tk_model_get(object->parent);
  if (window && window->type == W_MODELESS)
    record("window '" + window->title + "' [" + std::to_string(object->ctl_id) + "] " +
           object->title);
}

void bk_busy_cursor(void) {}

// The screen of the Xvfb tests.
void bk_screen_size(int32_t* width, int32_t* height) {
  *width = 1024;
  *height = 768;
}

// Records every note and error. While a messages() step is at the front, the note is absorbed
// unchecked; otherwise it takes a Note or Error step whose text must match.
void bk_note(const char*, const char* text, bool error) {
  record(std::string(error ? "error: " : "note: ") + text);
  if (failed || (!pending.empty() && pending.front().kind == Kind::Messages)) return;
  Step step = take(error ? Kind::Error : Kind::Note,
                   std::string(error ? "the error " : "the note ") + "'" + text + "'");
  check_text(step, text, error ? "the error" : "the note");
}

// Throws Fatal even when no step was taken, so the program's fatal path never returns here.
void bk_fatal(const char*, const char* text) {
  record(std::string("fatal: ") + text);
  if (!failed) {
    Step step = take(Kind::Fatal, std::string("the fatal message '") + text + "'");
    check_text(step, text, "the fatal message");
  }
  throw Fatal(text);
}

// Returns the index of the chosen button, 0 for button1; button3 may be null, which gives two
// buttons. After a failure it picks the last button. A cancelled step returns TK_ASK_CANCEL, and a
// reply that names no button fails the script. For example, Yes|No|Cancel with reply No gives 1.
int bk_ask(const char*, const char* button1, const char* button2, const char* button3,
           const char* text) {
  std::vector<std::string> buttons = {button1, button2};
  if (button3) buttons.push_back(button3);
  std::string shown_buttons;
  for (const std::string& b : buttons) shown_buttons += (shown_buttons.empty() ? "" : "|") + b;
  std::string line = std::string("ask: ") + text + " [" + shown_buttons + "]";
  if (failed) {
    record(line + " -> " + buttons.back());
    return static_cast<int>(buttons.size()) - 1;
  }
  Step step = take(Kind::Ask, std::string("the question '") + text + "'");
  // The box opens with the keyboard on its default button, the first.
  if (step.by_return && step.reply.empty()) step.reply = buttons.front();
  record(line + " -> " +
         (step.cancelled ? std::string("cancel") : step.reply + (step.by_return ? " (Return)" : "")));
  check_text(step, text, "the question");
  if (step.cancelled) return TK_ASK_CANCEL;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] == step.reply) return static_cast<int>(i);
  fail(std::string("the question '") + text + "' has no button '" + step.reply + "'");
}

// The shown default is recorded with the reply. Only a step that is not cancelled overwrites
// entry, and a cancel leaves entry as shown.
bool bk_string_prompt(const char*, const char* message, std::string* entry) {
  std::string line = std::string("prompt: ") + message + " [" + *entry + "]";
  if (failed) {
    record(line + " -> cancel");
    return false;
  }
  Step step = take(Kind::Prompt, std::string("the prompt '") + message + "'");
  record(line + " -> " + (step.cancelled ? "cancel" : step.reply));
  check_text(step, message, "the prompt");
  if (step.check_default && *entry != step.expected_default)
    fail(std::string("the prompt '") + message + "' shows '" + *entry + "', not '" +
         step.expected_default + "'");
  if (step.cancelled) return false;
  *entry = step.reply;
  return true;
}

// The text, starting folder and shown name are checked before the answer, so a failing or
// cancelled step still checks them, and failed wins over cancelled. The reply is a path that
// tk_spec_from_path splits into the record.
int bk_file_dialog(bool save, FILE_SPEC* spec, const char* message) {
  std::string line = std::string(save ? "save file: " : "open file: ") + message;
  if (failed) {
    record(line + " -> cancel");
    return TK_FILE_CANCEL;
  }
  Step step = take(save ? Kind::SaveFile : Kind::OpenFile,
                   std::string(save ? "the save dialog '" : "the open dialog '") + message + "'");
  check_text(step, message, "the file dialog");
  const std::string start(spec->dir.path, strnlen(spec->dir.path, sizeof spec->dir.path));
  if (step.check_dir && start != step.expected_dir)
    fail(std::string("the file dialog '") + message + "' starts in '" + start + "', not in '" +
         step.expected_dir + "'");
  const std::string name(spec->name, strnlen(spec->name, sizeof spec->name));
  if (step.check_default && name != step.expected_default)
    fail(std::string("the file dialog '") + message + "' shows the name '" + name + "', not '" +
         step.expected_default + "'");
  if (step.failed) {
    record(line + " -> fail");
    return TK_FILE_FAILED;
  }
  if (step.cancelled) {
    record(line + " -> cancel");
    return TK_FILE_CANCEL;
  }
  record(line + " -> " + step.reply);
  if (!tk_spec_from_path(spec, step.reply))
    fail("the script's path '" + step.reply + "' does not fit a FILE_SPEC record");
  return TK_FILE_OK;
}

// A cancelled step leaves font unchanged.
bool bk_font_dialog(tk_font* font) {
  if (failed) return false;
  Step step = take(Kind::Font, "the font dialog");
  if (step.cancelled) {
    record("font dialog -> cancel");
    return false;
  }
  *font = step.chosen_font;
  record("font dialog -> " + std::string(font->family) + " " + std::to_string(font->size));
  return true;
}

// Keeps the place for help_viewer_place and records only the file name after the last '/', adding
// #anchor when there is one.
void bk_help_show(const std::string& path, const std::string& anchor, const tk_rect& place) {
  tkscript::help_place = place;
  size_t cut = path.find_last_of('/');
  record("help: " + (cut == std::string::npos ? path : path.substr(cut + 1)) +
         (anchor.empty() ? "" : "#" + anchor));
}

void bk_help_close(void) {}

// A fixed-pitch font whose measures follow its size, so that drawing
// positions can be predicted.
void bk_font_metrics(tk_win, const tk_font& font, int32_t* leading, int32_t* ascent,
                     int32_t* descent) {
  // A size of 0 or less counts as 10. For size 12: leading 12/10 = 1, ascent 12, descent (12 +
  // 3)/4 = 3.
  int32_t size = font.size > 0 ? font.size : 10;
  *leading = size / 10;
  *ascent = size;
  *descent = (size + 3) / 4;
}

int32_t bk_text_width(tk_win, const tk_font& font, const char*, int32_t length) {
  int32_t size = font.size > 0 ? font.size : 10;
  // Every character is size times 0.6, rounded to the nearest pixel: size 10 gives 6, size 12
  // gives (72 + 5)/10 = 7, so 5 characters at size 12 are 35 wide.
  return length * ((size * 6 + 5) / 10);
}

void bk_clear(tk_win win) {
  // The print window is not cleared, because its lines belong to the pages in print_job.
  if (win == print_win) return;  // a new page is blank
  frames[win].clear();
}

// Each string becomes "x,y text". On the print window it goes to the print file and to the last
// page, and text drawn before the first page begins is dropped; on any other window it joins that
// window's frame.
void bk_draw_text(tk_win win, int32_t x, int32_t y, const char* text, int32_t length) {
  std::string line = std::to_string(x) + "," + std::to_string(y) + " " +
                     std::string(text, static_cast<size_t>(length));
  if (win == print_win) {
    if (print_job.pages.empty()) return;
    std::fprintf(print_file.stream, "%s\n", line.c_str());
    print_job.pages.back().push_back(std::move(line));
    return;
  }
  frames[win].push_back(std::move(line));
}

namespace {

std::string layout_text(const tk_print_rec& rec) {
  const char* name = tk_paper_name(rec.paper);
  return std::string(name ? name : "?") + (rec.landscape ? " landscape" : " portrait");
}

// The file the print dialog shows: the file of a print whose wait for the
// lock the user stopped, else print.ps in the current folder.
std::string print_dialog_file() {
  // The stopped print's file is shown once and then cleared. Otherwise print.ps in the current
  // folder, with '/' added only when missing: "/tmp" gives "/tmp/print.ps", and a failed folder
  // lookup gives "./print.ps".
  std::string shown = stopped_print_file;
  stopped_print_file.clear();
  if (!shown.empty()) return shown;
  DIRECTORY here;
  shown = tk_fsys_get_dir(&here) ? std::string(here.path) : std::string(".");
  return shown + (shown.empty() || shown.back() != '/' ? "/" : "") + "print.ps";
}

}  // namespace

// A chosen paper with no name fails the script; a cancelled step leaves rec as it was.
bool bk_page_setup(tk_print_rec* rec) {
  if (failed) return false;
  Step step = take(Kind::PageSetup, "the page setup dialog");
  const std::string line = "page setup: " + layout_text(*rec) + " -> ";
  if (step.cancelled) {
    record(line + "cancel");
    return false;
  }
  if (!tk_paper_name(step.chosen_layout.paper)) fail("the script chooses an unknown paper");
  *rec = step.chosen_layout;
  record(line + layout_text(*rec));
  return true;
}

// The page is the whole paper here, so that page breaks can be predicted.
// The output is the file chosen, written through the output step: the
// lines of each page as the transcript shows them, after "page N".
bk_print_answer bk_print_begin(tk_win pwin, const tk_print_rec& rec, const char* title) {
  // The shown file is worked out before the failure check, so a stopped print's file is used up
  // even after a failure. The print window's rectangle becomes the whole paper: top 0, left 0,
  // bottom height, right width.
  const std::string shown = print_dialog_file();
  std::string line =
      std::string("print '") + title + "' " + layout_text(rec) + " [" + shown + "] -> ";
  if (failed) {
    record(line + "cancel");
    return BK_PRINT_CANCEL;
  }
  Step step = take(Kind::Print, std::string("the print dialog of '") + title + "'");
  check_text(step, title, "the print dialog of");
  if (step.check_default && shown != step.expected_default)
    fail(std::string("the print dialog of '") + title + "' shows '" + shown + "', not '" +
         step.expected_default + "'");
  if (step.cancelled || step.failed) {
    record(line + (step.cancelled ? "cancel" : "fail"));
    return step.cancelled ? BK_PRINT_CANCEL : BK_PRINT_FAILED;
  }
  record(line + step.reply);
  // An output that cannot be opened fails the print and leaves the previous print_job as it was.
  if (!out_file_open(&print_file, step.reply.c_str(), "w")) {
    record("  print failed");
    return BK_PRINT_FAILED;
  }
  print_job = PrintJob();
  print_job.title = title;
  print_job.output = step.reply;
  tk_paper_size(&rec, &print_job.width, &print_job.height);
  tk_model_get(pwin)->rect = tk_rect{0, 0, print_job.height, print_job.width};
  print_win = pwin;
  print_fail_page = step.fail_at_page;
  return BK_PRINT_OK;
}

// Starts a page in the job, the transcript and the file with its number counted from 1. Pages of
// any other window are refused.
bool bk_print_page_begin(tk_win pwin) {
  if (pwin != print_win) return false;
  print_job.pages.emplace_back();
  record("  page " + std::to_string(print_job.pages.size()));
  std::fprintf(print_file.stream, "page %zu\n", print_job.pages.size());
  return true;
}

// With fail_at(2), the end of the second page fails. A fail page of 0 never equals the count,
// because the first page already makes it 1.
bool bk_print_page_end(tk_win pwin) {
  return pwin == print_win && static_cast<int32_t>(print_job.pages.size()) != print_fail_page;
}

bool bk_print_end(tk_win pwin) {
  if (pwin != print_win) return false;
  print_win = TK_NO_WIN;
  // The job succeeds when no page has failed, that is, when fewer pages than the fail page were
  // begun; then the file is finished through the output step. A finish stopped at the folder's
  // lock keeps the file name for the next print dialog, and a failed page discards the file.
  bool ok = print_fail_page == 0 || static_cast<int32_t>(print_job.pages.size()) < print_fail_page;
  if (ok) {
    ok = out_file_finish(&print_file);
    if (!ok && errno == ECANCELED && out_file_failure_told()) stopped_print_file = print_job.output;
  } else {
    out_file_discard(&print_file);
  }
  // errno is read after the finish or the discard and restored after recording, so the caller
  // still sees why the output failed.
  const int error = errno;  // why the output failed, for the caller
  print_job.finished = ok;
  record(ok ? "  printed " + std::to_string(print_job.pages.size()) + " pages"
            : std::string("  print failed"));
  errno = error;
  return ok;
}

// Merges the new rectangle with the waiting one into their bounding box: {0,0,10,10} and
// {5,20,30,40} give {0,0,30,40}.
void bk_invalidate(tk_win win, const tk_rect& rect) {
  auto found = dirty.find(win);
  if (found == dirty.end()) {
    dirty[win] = rect;
    return;
  }
  tk_rect& r = found->second;
  r = tk_rect{std::min(r.top, rect.top), std::min(r.left, rect.left),
              std::max(r.bottom, rect.bottom), std::max(r.right, rect.right)};
}

// Delivers only this window's waiting update, removing it first so the update can ask for another.
void bk_update_now(tk_win win) {
  auto found = dirty.find(win);
  if (found == dirty.end()) return;
  tk_rect rect = found->second;
  dirty.erase(found);
  tk_user_update(win, rect);
}

void bk_scroll_rect(tk_win win, int32_t, int32_t) {
  // Moving pixels is the same as drawing everything again here.
  bk_invalidate(win, tk_vobj_get_client_rect(win));
}
