#include "elevation/input_file.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "core/files.h"
#include "core/iface.h"

FILE* elev_open_input(const char* name) {
  char found[MAX_OPEN_PATH + 1];
  if (!name || !path_resolve(name, found, sizeof found)) return nullptr;
  // The refusal of a file that is no regular one names it with its
  // directory, so that the user can tell which cell it is (a full path too
  // long to open is left relative).
  std::string path = found;
  char here[MAX_OPEN_PATH + 1];
  if (found[0] != '/' && dir_cwd_text(here, sizeof here) == 0) {
    const std::string full = std::string(here) + "/" + found;
    if (full.size() <= MAX_OPEN_PATH) path = full;
  }
  return file_fopen(path.c_str(), "rb");
}

elev_unopened elev_why_unopened(const char* path) {
  if (file_access(path, F_OK) != 0) return ELEV_ABSENT;
  return file_is_regular(path) ? ELEV_UNREADABLE : ELEV_NOT_REGULAR;
}

bool elev_marker_usable(const FILE_SPEC* spec) {
  if (!spec) return true;
  const std::string dir(spec->dir.path, strnlen(spec->dir.path, sizeof spec->dir.path));
  const std::string name(spec->name, strnlen(spec->name, sizeof spec->name));
  if (name.empty()) return true;
  const std::string path = dir.empty() ? name : dir.back() == '/' ? dir + name : dir + "/" + name;
  if (file_access(path.c_str(), F_OK) != 0 || file_is_regular(path.c_str())) return true;
  iError("\"%s\" is not a regular file.", path.c_str());
  return false;
}
