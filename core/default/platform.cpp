// Default (console) bodies of the platform operations: plain text on standard
// output, no dialogs, directories through the process's current directory.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "core/default/status_line.h"
#include "core/iface.h"

namespace {

// Message framing: a line break, the text, a line break, with standard output
// flushed before and after the text so that a progress line written with a
// carriage return is not overwritten.
void framed(const char* format, va_list args) IFACE_PRINTF(1, 0);
void framed(const char* format, va_list args) {
  std::fputs("\n", stdout);
  std::fflush(stdout);
  status_line_closed();
  std::vfprintf(stdout, format, args);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace

void iNote(const char* format, ...) {
  va_list args;
  va_start(args, format);
  framed(format, args);
  va_end(args);
}

void iError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  framed(format, args);
  va_end(args);
}

void iFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  framed(format, args);
  va_end(args);
  std::exit(-1);
}

int iAsk(const char*, const char*, const char*, const char* format, ...) {
  std::printf("No iAsk override function for %s\n", format ? format : "");
  return 0;
}

char* iStringPrompt(const char* message, char*, int32_t) {
  std::printf("No iStringPrompt override function for %s\n", message ? message : "");
  return nullptr;
}

int16_t iSetDir(const DIRECTORY* dir) {
  if (!dir) return 0;
  char text[SZ_DIRECTORY];
  if (!iDirToStr(dir, text, (int32_t)sizeof text) || text[0] == '\0') return 0;
  if (chdir(text) == 0) return 1;
  // Product discs copied onto this file system may differ in letter case.
  char found[SZ_DIRECTORY];
  if (!path_resolve(text, found, sizeof found)) return 0;
  return chdir(found) == 0 ? 1 : 0;
}

int16_t iGetDir(DIRECTORY* dir) {
  if (!dir) return 0;
  char text[SZ_DIRECTORY];
  if (!getcwd(text, sizeof text)) return 0;  // unreadable, or longer than the record holds
  std::memcpy(dir->path, text, std::strlen(text) + 1);
  return 1;
}

int16_t iDirToStr(const DIRECTORY* dir, char* buffer, int32_t capacity) {
  if (!dir || !buffer || capacity <= 0) return 0;
  size_t length = strnlen(dir->path, sizeof dir->path);
  if (length == sizeof dir->path || length >= (size_t)capacity) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, dir->path, length);
  buffer[length] = '\0';
  return 1;
}

int16_t iStrToDir(const char* path, DIRECTORY* dir) {
  if (!path || !dir) return 0;
  int16_t changed = 0;
  size_t length = std::strlen(path);
  if (length < sizeof dir->path) {
    DIRECTORY wanted;
    std::memcpy(wanted.path, path, length + 1);
    path_native_separators(wanted.path);
    changed = iSetDir(&wanted);
  }
  if (!iGetDir(dir)) dir->path[0] = '\0';
  return changed;
}

void iSaveDir(void) {
  if (!iGetDir(&saved_dir)) saved_dir.path[0] = '\0';
}

void iRestoreDir(void) { iSetDir(&saved_dir); }

int iOpenFile(FILE_SPEC*, const char*) {
  std::printf("No iOpenFile override function\n");
  return 0;
}

int iSaveFile(FILE_SPEC*, const char*) {
  std::printf("No iSaveFile override function\n");
  return 0;
}

void iProcessEvents(void) {}
