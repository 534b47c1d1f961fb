// The note and error boxes of a task. Reading a disc can report the same
// thing once per record (a header entry the disc lacks, a file it does not
// have), and a modal box per report would cost the user a click each.
// While a task runs, a message already shown since the user last answered
// the program is not shown again. A task the user cancelled says "Process
// Canceled" once and nothing more: what the library reports after a cancel
// ("Status Update Failed!", "Unable to get the ... data.") follows from the
// cancel and is no failure. A task the user ends by quitting shows no
// further message. Outside a task every message is a box of its own.
#include <set>
#include <string>
#include <utility>

#include "gui/gui.h"

namespace {

bool gathering = false;
bool cancelled = false;     // the user cancelled the running task
bool cancel_shown = false;  // and "Process Canceled" has been shown
// The user's answers counted when `shown` was last emptied.
uint64_t answers_seen = 0;
// The messages shown since then: error or note, and the text.
std::set<std::pair<bool, std::string>> shown;

void post(const char* text, bool error) {
  if (error)
    tk_dm_post_error(text);
  else
    tk_dm_post_note(text);
}

}  // namespace

void gui_messages_begin(void) {
  gathering = true;
  cancelled = false;
  cancel_shown = false;
  shown.clear();
  answers_seen = tk_user_answer_count();
}

void gui_messages_end(void) {
  gathering = false;
  cancelled = false;
  cancel_shown = false;
  shown.clear();
}

void gui_messages_cancelled(void) {
  if (gathering) cancelled = true;
}

void gui_post_message(const char* text, bool error) {
  if (!text) text = "";
  if (!gathering) {
    post(text, error);
    return;
  }
  if (gui_task_cancelled()) return;  // the user is leaving the program
  if (cancelled) {
    if (!cancel_shown) {
      cancel_shown = true;
      tk_dm_post_error("Process Canceled");
    }
    return;
  }
  const uint64_t answers = tk_user_answer_count();
  if (answers != answers_seen) {
    shown.clear();
    answers_seen = answers;
  }
  if (!shown.insert({error, text}).second) return;  // said already in this step
  post(text, error);
}
