#include "elevation/input_file.h"

#include <string>

#include "core/files.h"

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
