// Windowed bodies of the platform operations of the front-end interface:
// boxes, questions, file choosers, directories, memory and event processing,
// each mapped onto the toolkit layer. Also the raster library's wrappers.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/iface.h"
#include "gui/gui.h"

namespace {

// The text of a printf-style format and its arguments, whatever its length.
std::string format_text(const char* format, va_list args) IFACE_PRINTF(1, 0);
// Measures the text first with vsnprintf on a copy of the arguments, because a va_list that has
// been read once cannot be read again. It then formats into a buffer one byte longer, for the
// terminator. For example, "%ld" with 12345 measures 5, allocates 6 bytes and returns the 5
// characters.
std::string format_text(const char* format, va_list args) {
  if (!format) return std::string();
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error (a negative length) and an empty result both give an empty string.
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  return std::string(text.data(), static_cast<size_t>(length));
}

}  // namespace

void iNote(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  // Notes and errors go through gui_post_message, which gathers, holds back or drops repeats while
  // a task runs. iFatal skips that path.
  gui_post_message(text.c_str(), false);
}

void iError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  gui_post_message(text.c_str(), true);
}

void iFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  tk_dm_post_fatal_exit(text.c_str());
}

int iAsk(const char* button1, const char* button2, const char* button3, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  return tk_dm_post_ask(button1, button2, button3, text.c_str());
}

int gui_import_ask(const char* button1, const char* button2, const char* button3,
                   const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  // The answer TK_ASK_CANCEL (Escape or the close box) cancels the whole running task, so the
  // library stops at its next check. iAsk does not do this.
  const int answer = tk_dm_post_ask(button1, button2, button3, text.c_str());
  if (answer == TK_ASK_CANCEL) gui_messages_cancelled();
  return answer;
}

char* iStringPrompt(const char* message, char* buffer, int32_t length) {
  return tk_dm_post_string_prompt(message, buffer, length);
}

int16_t iSetDir(const DIRECTORY* dir) { return tk_fsys_set_dir(dir); }

int16_t iGetDir(DIRECTORY* dir) { return tk_fsys_get_dir(dir); }

int16_t iDirToStr(const DIRECTORY* dir, char* buffer, int32_t capacity) {
  // A capacity of zero or less fails at once, before the cast to size_t could turn a negative
  // count into a huge one.
  if (capacity <= 0) return 0;
  return tk_fsys_convert_dir_to_str(dir, buffer, static_cast<size_t>(capacity));
}

int16_t iStrToDir(const char* path, DIRECTORY* dir) {
  return tk_fsys_convert_str_to_dir(path, dir);
}

void iSaveDir(void) { tk_fsys_save_dir(); }

void iRestoreDir(void) { tk_fsys_restore_dir(); }

namespace {
// The last answer of iOpenFile's chooser, or -1 after gui_open_file_forget. iNextInput forgets it
// before iSetFileSpec and reads it afterwards, to see whether the chooser answered 1.
int open_file_answer = -1;
}

int iOpenFile(FILE_SPEC* spec, const char* prompt) {
  open_file_answer = tk_dm_post_file_open(spec, prompt);
  return open_file_answer;
}

void gui_open_file_forget(void) { open_file_answer = -1; }

int gui_open_file_answer(void) { return open_file_answer; }

int iSaveFile(FILE_SPEC* spec, const char* prompt) { return tk_dm_post_file_save(spec, prompt); }

void* iAlloc(size_t size) { return tk_mem_zalloc(size); }

void* iRealloc(void* block, size_t size) { return tk_mem_realloc(block, size); }

void iFree(void* block) {
  // A null block is skipped here, while rlib_free hands every block to tk_mem_free.
  if (block) tk_mem_free(block);
}

void iProcessEvents(void) {
  tk_app_process_pending_events();
  tk_scr_set_busy_cursor();
}

// ---- the raster library's wrappers ----

void rlib_error(const char* text) { gui_post_message(text, true); }
// Raster library messages take the same path as iNote and iError, so a task's gathering and
// holding rules apply to them too.
void rlib_note(const char* text) { gui_post_message(text, false); }
void rlib_fatal(const char* text) { tk_dm_post_fatal_exit(text); }
// Zero-filled like every other block of the program, so a constructor that
// misses a field finds 0 there rather than leftovers.
void* rlib_alloc(size_t size) { return tk_mem_zalloc(size); }
// Same body as rlib_alloc; both zero-fill.
void* rlib_zalloc(size_t size) { return tk_mem_zalloc(size); }
void rlib_free(void* block) { tk_mem_free(block); }

// Unlike gui_import_ask, a cancel answered here does not cancel the running task.
int rlib_ask(const char* button1, const char* button2, const char* button3, const char* text) {
  return tk_dm_post_ask(button1, button2, button3, text);
}

int16_t rlib_startup_dir(void) { return tk_fsys_set_dir_startup(); }
