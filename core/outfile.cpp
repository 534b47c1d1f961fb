// Output files: a temporary beside the name, renamed over it when complete.
#include "core/outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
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
// has not chosen its own.  A file size limit (ulimit -f) would end the run
// with SIGXFSZ at the write that passes it, leaving its temporaries: the
// signal is ignored instead, so that the write fails with EFBIG and the
// writer reports the failure like any other.
void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction file_size;
  if (::sigaction(SIGXFSZ, nullptr, &file_size) == 0 && file_size.sa_handler == SIG_DFL)
    ::signal(SIGXFSZ, SIG_IGN);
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

// ---- locks held while files take their names ----

// Exclusive advisory locks (flock) on the directories that receive names,
// held from before the first rename of a file or group to after its last.
// Another run that names files in one of those directories waits, so a
// group's files always come from one run: never a table of one run beside
// the image of another.  Each directory is locked through a descriptor of
// the directory itself, which nobody removes (a lock file would race with
// its own removal).  Several directories are locked in the order of their
// device and inode numbers, the same order in every run, so two runs never
// wait for each other crosswise; two names of one directory lock it once.
// A directory that cannot be opened or locked is used without a lock: the
// output is not refused for it.
struct directory_locks {
  std::vector<int> descriptors;
  directory_locks() = default;
  directory_locks(const directory_locks&) = delete;
  directory_locks& operator=(const directory_locks&) = delete;
  ~directory_locks() {
    for (int descriptor : descriptors) ::close(descriptor);  // the close unlocks
  }
};

void lock_directories(const std::vector<std::string>& paths, directory_locks* locks) {
  struct opened {
    dev_t device;
    ino_t inode;
    int descriptor;
  };
  std::vector<opened> dirs;
  for (const std::string& path : paths) {
    const int descriptor = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat st;
    if (::fstat(descriptor, &st) != 0) {
      ::close(descriptor);
      continue;
    }
    dirs.push_back({st.st_dev, st.st_ino, descriptor});
  }
  std::sort(dirs.begin(), dirs.end(), [](const opened& a, const opened& b) {
    return std::make_pair(a.device, a.inode) < std::make_pair(b.device, b.inode);
  });
  for (size_t i = 0; i < dirs.size(); ++i) {
    // A second descriptor of a directory already locked here would wait
    // for this process's own lock.
    if (i > 0 && dirs[i].device == dirs[i - 1].device && dirs[i].inode == dirs[i - 1].inode) {
      ::close(dirs[i].descriptor);
      continue;
    }
    int status;
    do {
      status = ::flock(dirs[i].descriptor, LOCK_EX);
    } while (status != 0 && errno == EINTR);
    locks->descriptors.push_back(dirs[i].descriptor);
  }
}

// Test hook: with OSTRAND_TEST_HOLD_RENAMES naming a file, a run that has
// given the first file of a group its name creates that file and waits
// until it is removed (at most two minutes), its locks held, so that a test
// can start a second run meanwhile.  Unset, nothing happens.
void hold_between_renames() {
  const char* marker = std::getenv("OSTRAND_TEST_HOLD_RENAMES");
  if (marker == nullptr || marker[0] == '\0') return;
  const int descriptor = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return;
  ::close(descriptor);
  const struct timespec pause = {0, 10 * 1000 * 1000};
  struct stat st;
  for (int waited = 0; waited < 12000 && ::stat(marker, &st) == 0; ++waited)
    ::nanosleep(&pause, nullptr);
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
  f->error = 0;
  if (name == nullptr || mode == nullptr) return false;
  install_signal_handlers();
  // The length rule and message of every open.
  if (std::strlen(name) > MAX_OPEN_PATH) return file_fopen(name, mode) != nullptr;
  std::string native = name;
  for (char& c : native)
    if (c == '\\') c = '/';
  const std::string target = link_target(absolute_path(native));
  // From here a failure keeps the file's path and reason for
  // out_file_report_failure.
  const auto fail = [f, &target](int error) {
    f->path = target;
    f->error = error;
    errno = error;
    return false;
  };

  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO: written in place, there is no file to replace.
    FILE* stream = std::fopen(target.c_str(), mode);
    if (stream == nullptr) return fail(errno);
    f->stream = stream;
    f->path = target;
    return true;
  }
  if (exists && !(options & OUT_FILE_MAY_REPLACE_INPUT) && file_is_input(st.st_dev, st.st_ino)) {
    iError("The output file \"%s\" is one of the input files.", name);
    errno = EEXIST;
    return false;
  }
  // The rename would replace a file that the user may not write (its
  // directory being writable): refused as an open for writing is.
  if (exists && ::access(target.c_str(), W_OK) != 0) return fail(errno);

  const size_t slash = target.rfind('/');
  std::string pattern = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return fail(errno);
  FILE* stream = nullptr;
  if (::fchmod(descriptor, output_permissions(exists ? &st : nullptr)) == 0)
    stream = ::fdopen(descriptor, mode);
  if (stream == nullptr) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary.data());
    return fail(error);
  }
  f->stream = stream;
  f->path = target;
  f->temporary = temporary.data();
  note_temporary(f->temporary);
  return true;
}

bool out_file_open_spec(OUT_FILE* f, const FILE_SPEC* spec, const char* mode, bool report) {
  const std::string name = field_string(spec->name, sizeof spec->name);
  const std::string dir = field_string(spec->dir.path, sizeof spec->dir.path);
  // A directory that cannot be entered is the reason the file failed.
  const auto no_directory = [f, &dir, &name]() {
    const int error = errno != 0 ? errno : ENOENT;
    if (f->stream != nullptr) out_file_discard(f);
    f->temporary.clear();
    f->published = false;
    f->path = absolute_path(dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name);
    f->error = error;
    errno = error;
    return false;
  };
  errno = 0;
  if (report) {
    // An empty directory text means the current directory.
    if (!dir.empty() && !iSetDir(&spec->dir)) {
      no_directory();
      iError("iFileFopen -- Error changing to directory:%s", dir.c_str());
      return false;
    }
  } else if (!iSetDir(&spec->dir)) {
    return no_directory();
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
    directory_locks locks;
    lock_directories({f->path}, &locks);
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

void out_file_report_failure(const OUT_FILE* f) {
  if (f == nullptr || f->error == 0 || f->path.empty()) return;
  // Below the start-up directory the name is shown as the user would give
  // it from there.
  std::string shown = f->path;
  const std::string start = field_string(startup_dir.path, sizeof startup_dir.path);
  if (!start.empty() && start != "/" && shown.compare(0, start.size(), start) == 0 &&
      shown.size() > start.size() + 1 && shown[start.size()] == '/')
    shown = shown.substr(start.size() + 1);
  iError("  %s: %s", shown.c_str(), std::strerror(f->error));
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
  directory_locks locks;
  if (keep) {
    std::vector<std::string> paths;
    for (const pending_file& p : pending) paths.push_back(p.path);
    lock_directories(paths, &locks);
  }
  size_t renamed = 0;
  for (const pending_file& p : pending) {
    if (keep && ok && ::rename(p.temporary.c_str(), p.path.c_str()) == 0) {
      forget_temporary(p.temporary);
      if (++renamed == 1 && pending.size() > 1) hold_between_renames();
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
