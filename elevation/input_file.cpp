#include "elevation/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

namespace {

// Why the regular file at `path` does not open now: the system's reason, or
// 0 when it opens (it failed a moment ago only).
int open_failure(const char* path) {
  char found[4096];
  if (!path_resolve(path, found, sizeof found)) return ENOENT;
  const int descriptor = open(found, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return errno;
  struct stat info;
  const int error = fstat(descriptor, &info) == 0 ? 0 : errno;
  close(descriptor);
  return error;
}

}  // namespace

elev_unopened elev_why_unopened(const char* path, int* reason) {
  *reason = 0;
  struct stat info;
  const int looked = file_stat(path, &info);
  if (file_stat_absent(looked)) return ELEV_ABSENT;
  if (looked != 0) {
    *reason = looked;
    return ELEV_UNREADABLE;
  }
  if (!S_ISREG(info.st_mode)) return ELEV_NOT_REGULAR;
  *reason = open_failure(path);
  return ELEV_UNREADABLE;
}

bool elev_marker_usable(const FILE_SPEC* spec) {
  if (!spec) return true;
  const std::string dir(spec->dir.path, strnlen(spec->dir.path, sizeof spec->dir.path));
  const std::string name(spec->name, strnlen(spec->name, sizeof spec->name));
  if (name.empty()) return true;
  const std::string path = dir.empty() ? name : dir.back() == '/' ? dir + name : dir + "/" + name;
  struct stat info;
  const int looked = file_stat(path.c_str(), &info);
  if (file_stat_absent(looked) || (looked == 0 && S_ISREG(info.st_mode))) return true;
  if (looked != 0)
    iError("\"%s\" cannot be examined: %s", path.c_str(), std::strerror(looked));
  else
    iError("\"%s\" is not a regular file.", path.c_str());
  return false;
}
