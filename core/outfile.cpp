// Output files: open, finish, discard.
#include "core/outfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/iface.h"

namespace {

// The removal policy: only a regular file or a symbolic link is removed.
void remove_output(const char* path) {
  struct stat st;
  if (::lstat(path, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) std::remove(path);
}

// `name` made absolute against the current directory (kept as given when
// that cannot be read).
std::string absolute_path(const char* name) {
  if (name[0] == '/') return name;
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return name;
  std::string path = cwd.data();
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

std::string field_string(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

}  // namespace

OUT_FILE::~OUT_FILE() {
  if (stream != nullptr) out_file_discard(this);
}

bool out_file_open(OUT_FILE* f, const char* name, const char* mode) {
  if (f->stream != nullptr) out_file_discard(f);
  f->path.clear();
  FILE* stream = file_fopen(name, mode);
  if (stream == nullptr) return false;
  // file_fopen writes under the name with its separators made native.
  std::string native = name;
  for (char& c : native)
    if (c == '\\') c = '/';
  f->stream = stream;
  f->path = absolute_path(native.c_str());
  return true;
}

bool out_file_open_spec(OUT_FILE* f, const FILE_SPEC* spec, const char* mode, bool report) {
  const std::string name = field_string(spec->name, sizeof spec->name);
  if (report) {
    // An empty directory text means the current directory.
    const std::string dir = field_string(spec->dir.path, sizeof spec->dir.path);
    if (!dir.empty() && !iSetDir(&spec->dir)) {
      iError("iFileFopen -- Error changing to directory:%s", dir.c_str());
      return false;
    }
  } else if (!iSetDir(&spec->dir)) {
    return false;
  }
  if (out_file_open(f, name.c_str(), mode)) return true;
  if (report) iError("Error opening file \"%s\"", name.c_str());
  return false;
}

bool out_file_finish(OUT_FILE* f) {
  if (f->stream == nullptr) return false;
  bool ok = std::fflush(f->stream) == 0 && !std::ferror(f->stream);
  int error = ok ? 0 : errno;
  if (std::fclose(f->stream) != 0 && ok) {
    ok = false;
    error = errno;
  }
  f->stream = nullptr;
  if (ok) return true;
  remove_output(f->path.c_str());
  errno = error;  // for the writer's message
  return false;
}

void out_file_discard(OUT_FILE* f) {
  if (f->stream != nullptr) std::fclose(f->stream);
  f->stream = nullptr;
  if (!f->path.empty()) remove_output(f->path.c_str());
  f->path.clear();
}
