// Output files: a temporary beside the name, renamed over it when complete.
#include "core/outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/iface.h"

namespace {

// ---- temporaries removed when a signal ends the run ----

// Fixed slots, so that the handler reads only memory that never moves.  A
// temporary that finds no free slot is still written and renamed; only its
// removal on a signal is lost.
constexpr int kSignalSlots = 32;
char signal_paths[kSignalSlots][PATH_MAX];
volatile sig_atomic_t signal_used[kSignalSlots];

extern "C" void remove_temporaries_and_die(int signal_number) {
  for (int i = 0; i < kSignalSlots; ++i)
    if (signal_used[i]) ::unlink(signal_paths[i]);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Installs the handler for the signals that end a run, where the program
// has not chosen its own.
void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporaries_and_die;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void note_temporary(const std::string& path) {
  install_signal_handlers();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSignalSlots; ++i) {
    if (signal_used[i]) continue;
    std::memcpy(signal_paths[i], path.c_str(), path.size() + 1);
    signal_used[i] = 1;
    return;
  }
}

void forget_temporary(const std::string& path) {
  for (int i = 0; i < kSignalSlots; ++i)
    if (signal_used[i] && path == signal_paths[i]) signal_used[i] = 0;
}

void remove_temporary(const std::string& path) {
  ::unlink(path.c_str());
  forget_temporary(path);
}

// ---- groups ----

struct pending_file {
  std::string temporary, path;
};

int group_depth = 0;
bool group_failed = false;  // an inner group ended without keeping
std::vector<pending_file> pending;

// ---- names ----

// `name` made absolute against the current directory (kept as given when
// that cannot be read).
std::string absolute_path(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return name;
  std::string path = cwd.data();
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file an absolute name finally designates: symbolic links followed
// (a relative link text counts from the link's directory), at most 40 of
// them; the name itself when it is no link or the chain is broken.
std::string link_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), text.data(), PATH_MAX);
    if (n <= 0) return path;
    const std::string target(text.data(), static_cast<size_t>(n));
    path = target[0] == '/' ? target : directory_of(path) + "/" + target;
  }
  return path;
}

// Permission bits of a new output: those of the file it replaces, else
// what a created file gets under the current mask.
mode_t output_permissions(const struct stat* replaced) {
  if (replaced != nullptr) return replaced->st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string field_string(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

}  // namespace

OUT_FILE::~OUT_FILE() {
  if (stream != nullptr) out_file_discard(this);
}

bool out_file_open(OUT_FILE* f, const char* name, const char* mode, int options) {
  if (f->stream != nullptr) out_file_discard(f);
  f->path.clear();
  f->temporary.clear();
  f->published = false;
  if (name == nullptr || mode == nullptr) return false;
  // The length rule and message of every open.
  if (std::strlen(name) > MAX_OPEN_PATH) return file_fopen(name, mode) != nullptr;
  std::string native = name;
  for (char& c : native)
    if (c == '\\') c = '/';
  const std::string target = link_target(absolute_path(native));

  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO: written in place, there is no file to replace.
    FILE* stream = std::fopen(target.c_str(), mode);
    if (stream == nullptr) return false;
    f->stream = stream;
    f->path = target;
    return true;
  }
  if (exists && !(options & OUT_FILE_MAY_REPLACE_INPUT) && file_is_input(st.st_dev, st.st_ino)) {
    iError("The output file \"%s\" is one of the input files.", name);
    errno = EEXIST;
    return false;
  }

  const size_t slash = target.rfind('/');
  std::string pattern = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return false;
  FILE* stream = nullptr;
  if (::fchmod(descriptor, output_permissions(exists ? &st : nullptr)) == 0)
    stream = ::fdopen(descriptor, mode);
  if (stream == nullptr) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary.data());
    errno = error;
    return false;
  }
  f->stream = stream;
  f->path = target;
  f->temporary = temporary.data();
  note_temporary(f->temporary);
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
  if (ok && !f->temporary.empty()) {
    if (group_depth > 0) {
      pending.push_back({f->temporary, f->path});
      return true;
    }
    if (::rename(f->temporary.c_str(), f->path.c_str()) == 0) {
      forget_temporary(f->temporary);
      f->temporary.clear();
      f->published = true;
      return true;
    }
    ok = false;
    error = errno;
  }
  if (ok) return true;
  if (!f->temporary.empty()) remove_temporary(f->temporary);
  f->temporary.clear();
  errno = error;  // for the writer's message
  return false;
}

void out_file_discard(OUT_FILE* f) {
  if (f->stream != nullptr) std::fclose(f->stream);
  f->stream = nullptr;
  if (!f->temporary.empty()) {
    remove_temporary(f->temporary);
    for (size_t i = 0; i < pending.size(); ++i)
      if (pending[i].temporary == f->temporary) pending.erase(pending.begin() + i--);
  } else if (f->published) {
    struct stat st;
    if (::lstat(f->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(f->path.c_str());
  }
  f->temporary.clear();
  f->published = false;
  f->path.clear();
}

void out_group_begin(void) { ++group_depth; }

bool out_group_end(bool keep) {
  if (group_depth == 0) return true;
  if (!keep) group_failed = true;
  if (--group_depth > 0) return true;
  keep = keep && !group_failed;
  group_failed = false;
  bool ok = true;
  int error = 0;
  for (const pending_file& p : pending) {
    if (keep && ok && ::rename(p.temporary.c_str(), p.path.c_str()) == 0) {
      forget_temporary(p.temporary);
      continue;
    }
    if (keep && ok) {
      ok = false;
      error = errno;
    }
    remove_temporary(p.temporary);
  }
  pending.clear();
  if (!ok) errno = error;
  return ok;
}
