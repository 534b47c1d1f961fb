// The note and error boxes of a task. Reading a disc can report the same
// thing once per record (a header entry the disc lacks, a file it does not
// have), and a modal box per report would cost the user a click each.
// While a task runs, a message already shown since the user last answered
// the program is not shown again. A task the user cancelled says "Process
// Canceled" once, as a note, and nothing more: what the library reports
// after a cancel ("Status Update Failed!", "Unable to get the ... data.")
// follows from the cancel and is no failure, and nothing more is asked of
// the user. What the library says after the user cancelled a chooser or
// stopped one of its pick lists, until the user answers the program again,
// follows from that choice: its first message shows as a note, the rest not
// at all; only the errors that some products give for a stopped pick list
// stay errors (kListStopErrors). A task the user ends by quitting shows no
// further message.
// Outside a task every message is a box of its own.
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/iface.h"
#include "gui/gui.h"

namespace {

bool gathering = false;
bool cancelled = false;     // the user cancelled the running task
bool cancel_shown = false;  // and "Process Canceled" has been shown
bool quitting = false;      // the cancel came from the end of the program
// The user's answers counted when `shown` was last emptied.
uint64_t answers_seen = 0;
// The messages shown since then: error or note, and the text.
std::set<std::pair<bool, std::string>> shown;
// gui_messages_choice_cancelled and gui_messages_list_stopped: the user's
// answers counted at the cancel, whether its note has been shown, and
// whether it stopped a pick list.
bool after_choice_cancel = false;
bool choice_note_shown = false;
bool choice_was_list = false;
uint64_t choice_cancel_answers = 0;

// The errors with which products answer a stopped pick list, which the user
// sees as errors: the CADRG and CIB scale list; the distribution rectangles
// of an overview image, and the legend list.
const char* const kListStopErrors[] = {"Error getting Map Scale", "Invalid DR Number",
                                       "Failed to import Overview Image"};

bool list_stop_error(const char* text) {
  for (const char* known : kListStopErrors)
    if (std::strcmp(text, known) == 0) return true;
  return false;
}
// gui_messages_hold: the errors kept back, in order; holds nest (a browse
// window's Save As from the events that run while an import's save waits
// for its lock), each answering only the errors since it began.
bool holding = false;
std::vector<gui_message> held;
std::vector<size_t> hold_starts;  // where each open hold's errors begin in `held`
// A "Failed to change directory" kept back (see above).
bool dir_failure_held = false;
constexpr const char* kDirFailure = "Failed to change directory";

void post(const char* text, bool error) {
  if (error)
    tk_dm_post_error(text);
  else
    tk_dm_post_note(text);
}

void reset() {
  dir_failure_held = false;
  gathering = false;
  cancelled = false;
  cancel_shown = false;
  quitting = false;
  after_choice_cancel = false;
  shown.clear();
  tk_dm_set_cancel_all(false);
}

// A message of the running task, shown as gathered (see the top of the
// file).
void post_gathered(const char* text, bool error) {
  if (gui_task_cancelled() || quitting) return;  // the user is leaving the program
  if (cancelled) {
    if (!cancel_shown) {
      cancel_shown = true;
      tk_dm_post_note("Process Canceled");
    }
    return;
  }
  const uint64_t answers = tk_user_answer_count();
  const bool follows_choice = after_choice_cancel && answers == choice_cancel_answers;
  if (follows_choice && !(choice_was_list && error && list_stop_error(text))) {
    if (!choice_note_shown) post(text, false);
    choice_note_shown = true;
    return;
  }
  if (!follows_choice) after_choice_cancel = false;
  if (answers != answers_seen) {
    shown.clear();
    answers_seen = answers;
  }
  if (!shown.insert({error, text}).second) return;  // said already in this step
  post(text, error);
}

// Shows the failure to change directory held back, as the error it was.
void release_dir_failure() {
  if (!dir_failure_held) return;
  dir_failure_held = false;
  post_gathered(kDirFailure, true);
}

}  // namespace

void gui_messages_begin(void) {
  reset();
  gathering = true;
  status_cancel_flag = 0;
  answers_seen = tk_user_answer_count();
}

void gui_messages_end(void) {
  // A failure to change directory the task did not get past is its error.
  release_dir_failure();
  // A cancel the library said nothing about is still told, once.
  if (cancelled && !cancel_shown && !quitting) tk_dm_post_note("Process Canceled");
  reset();
}

void gui_messages_run_reset(void) {
  reset();
  answers_seen = 0;
  choice_note_shown = false;
  choice_was_list = false;
  choice_cancel_answers = 0;
  holding = false;
  held.clear();
  hold_starts.clear();
}

void gui_messages_cancelled(void) {
  if (!gathering) return;
  cancelled = true;
  if (gui_task_cancelled()) quitting = true;
  status_cancel_flag = 1;
  tk_dm_set_cancel_all(true);
}

bool gui_user_cancelled(void) { return gathering && cancelled; }

void gui_messages_choice_cancelled(void) {
  if (!gathering) return;
  after_choice_cancel = true;
  choice_note_shown = false;
  choice_was_list = false;
  choice_cancel_answers = tk_user_answer_count();
}

void gui_messages_list_stopped(void) {
  gui_messages_choice_cancelled();
  choice_was_list = true;
}

void gui_messages_hold(void) {
  holding = true;
  hold_starts.push_back(held.size());
}

std::vector<gui_message> gui_messages_release(void) {
  if (hold_starts.empty()) return {};
  const size_t from = hold_starts.back();
  hold_starts.pop_back();
  std::vector<gui_message> kept(held.begin() + static_cast<long>(from), held.end());
  held.resize(from);
  holding = !hold_starts.empty();
  return kept;
}

void gui_messages_data_read(void) {
  if (!dir_failure_held) return;
  dir_failure_held = false;
  post_gathered(
      "The disc's folder could not be entered again once its data had been read (it was "
      "renamed or removed); what was read is saved as usual.",
      false);
}

void gui_post_message(const char* text, bool error) {
  if (!text) text = "";
  if (holding && error) {
    held.push_back(gui_message{error, text});
    return;
  }
  if (!gathering) {
    post(text, error);
    return;
  }
  if (error && !dir_failure_held && std::strcmp(text, kDirFailure) == 0) {
    dir_failure_held = true;
    return;
  }
  release_dir_failure();
  post_gathered(text, error);
}
