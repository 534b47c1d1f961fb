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

// ---- locks held while a group's files take their names ----

// A group of several files takes its names under an exclusive advisory lock
// (flock) of a lock file in each receiving directory, held from before the
// group's first rename to after its last: another run that names a group in
// one of those directories waits, so a group's files always come from one
// run, never a table of one run beside the image of another.  A single
// file needs no lock: its one rename cannot fall between the renames of
// another run's group and mix it.
//
// The lock is a file, not the directory: a directory that the user may
// write but not read cannot be opened to be locked, and a lock that a
// wrapper holds on the directory for the run's whole life ("flock DIR
// ostrandc ...") must not hold the run.  The lock file exists only while a
// run holds it: the run that created it removes it before unlocking it, and
// a run that gets the lock of a file no longer under the lock's name
// (removed by its holder meanwhile) starts again with the name's new file.
// A file of that name that the run did not create (one left by a run that
// was killed, or the user's own) is used as the lock and stays.  A run that
// finds the lock held says that it waits and for which file, and refuses
// the group when it is still held after lock_wait_seconds; a lock file that
// cannot be opened, created or locked at all refuses the group too.
// Several directories are locked in the order of their device and inode
// numbers, the same order in every run, so two runs never wait for each
// other crosswise.
const char kLockName[] = ".ostrand.lock";
constexpr int kLockWaitSeconds = 60;
int lock_wait_seconds = kLockWaitSeconds;

struct held_lock {
  std::string path;
  int descriptor;
  bool created;  // by this run, which removes it
};

struct directory_locks {
  std::vector<held_lock> held;
  directory_locks() = default;
  directory_locks(const directory_locks&) = delete;
  directory_locks& operator=(const directory_locks&) = delete;
  ~directory_locks() {
    for (const held_lock& lock : held) {
      // Removed while still locked: a run that waits for this file finds it
      // gone once it has the lock, and starts again.
      struct stat locked, named;
      if (lock.created && ::fstat(lock.descriptor, &locked) == 0 &&
          ::lstat(lock.path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
          locked.st_ino == named.st_ino)
        ::unlink(lock.path.c_str());
      forget_temporary(lock.path);
      ::close(lock.descriptor);  // the close unlocks
    }
  }
};

// `path` as the user would give it from the start-up directory when it lies
// below it, else absolute.
std::string shown_path(const std::string& path) {
  const std::string start = field_string(startup_dir.path, sizeof startup_dir.path);
  if (!start.empty() && start != "/" && path.compare(0, start.size(), start) == 0 &&
      path.size() > start.size() + 1 && path[start.size()] == '/')
    return path.substr(start.size() + 1);
  return path;
}

double monotonic_seconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Opens the lock file `path`, creating it when missing (*created then
// true), never through a link.  Writable where the user may write it (a
// lock over NFS needs that), else read-only.  → the descriptor, or -1 with
// errno set.
int open_lock_file(const std::string& path, bool* created) {
  *created = false;
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int tries = 0; tries < 100; ++tries) {
    int descriptor = ::open(path.c_str(), O_RDWR | flags);
    if (descriptor < 0 && errno == EACCES) descriptor = ::open(path.c_str(), O_RDONLY | flags);
    if (descriptor >= 0 || errno != ENOENT) return descriptor;
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
    if (descriptor >= 0) {
      // Readable by every user of the directory, whatever the mask.
      ::fchmod(descriptor, 0644);
      *created = true;
      return descriptor;
    }
    if (errno != EEXIST) return -1;
  }
  errno = ENOLCK;
  return -1;
}

// Pauses a moment with the signals of `outside` let through, so that a
// waiting run can still be interrupted.
void pause_with_signals(const sigset_t* outside) {
  sigset_t held;
  ::sigprocmask(SIG_SETMASK, outside, &held);
  const struct timespec pause = {0, 20 * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
  ::sigprocmask(SIG_SETMASK, &held, nullptr);
}

// Takes the lock of directory `dir` into `locks`, waiting for another
// holder until `deadline` (monotonic seconds).  True when held; false after
// the message, errno set.
bool lock_directory(const std::string& dir, double deadline, const sigset_t* outside,
                    directory_locks* locks) {
  const std::string path = (dir == "/" ? std::string() : dir) + "/" + kLockName;
  bool told = false;
  for (;;) {
    bool created;
    const int descriptor = open_lock_file(path, &created);
    struct stat locked;
    if (descriptor < 0 || ::fstat(descriptor, &locked) != 0 || !S_ISREG(locked.st_mode)) {
      const int error = descriptor < 0 ? errno : ENOLCK;
      if (descriptor >= 0) ::close(descriptor);
      iError("Can not take the lock %s: %s", shown_path(path).c_str(), std::strerror(error));
      errno = error;
      return false;
    }
    int error;
    for (;;) {
      error = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
      if (error == EINTR) continue;
      if (error != EWOULDBLOCK || monotonic_seconds() >= deadline) break;
      if (!told) {
        iNote("Waiting for another process to release the lock %s", shown_path(path).c_str());
        told = true;
      }
      pause_with_signals(outside);
    }
    if (error != 0) {
      ::close(descriptor);
      if (error == EWOULDBLOCK) {
        iError("Gave up waiting for the lock %s after %d seconds.", shown_path(path).c_str(),
               lock_wait_seconds);
        errno = EWOULDBLOCK;
      } else {
        iError("Can not take the lock %s: %s", shown_path(path).c_str(), std::strerror(error));
        errno = error;
      }
      return false;
    }
    struct stat named;
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      locks->held.push_back({path, descriptor, created});
      // A signal while a later lock is awaited removes it.
      if (created) note_temporary(path);
      return true;
    }
    ::close(descriptor);  // removed by its holder meanwhile: lock the new file
  }
}

// Takes the locks of the directories of `paths`, each once, in the order of
// their device and inode numbers.  True when all are held; false after the
// message, errno set (the locks already taken go with `locks`).
bool lock_directories(const std::vector<std::string>& paths, const sigset_t* outside,
                      directory_locks* locks) {
  struct directory {
    dev_t device;
    ino_t inode;
    std::string path;
  };
  std::vector<directory> dirs;
  for (const std::string& path : paths) {
    const std::string dir = directory_of(path);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
      const int error = errno;
      iError("Can not take the lock of the directory %s: %s", shown_path(dir).c_str(),
             std::strerror(error));
      errno = error;
      return false;
    }
    dirs.push_back({st.st_dev, st.st_ino, dir});
  }
  std::sort(dirs.begin(), dirs.end(), [](const directory& a, const directory& b) {
    return std::make_pair(a.device, a.inode) < std::make_pair(b.device, b.inode);
  });
  const double deadline = monotonic_seconds() + lock_wait_seconds;
  for (size_t i = 0; i < dirs.size(); ++i) {
    // A second lock of one directory would wait for this run's own.
    if (i > 0 && dirs[i].device == dirs[i - 1].device && dirs[i].inode == dirs[i - 1].inode)
      continue;
    if (!lock_directory(dirs[i].path, deadline, outside, locks)) return false;
  }
  return true;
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
  iError("  %s: %s", shown_path(f->path).c_str(), std::strerror(f->error));
}

void out_file_set_lock_wait(int seconds) {
  lock_wait_seconds = seconds > 0 ? seconds : kLockWaitSeconds;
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
  // Several files take their names under the locks of their directories,
  // with every catchable signal held from before the locks are taken until
  // they are released: one that comes between two renames arrives after the
  // last, never leaving a new table beside an old image.
  const bool several = keep && pending.size() > 1;
  sigset_t all, outside;
  sigfillset(&all);
  if (several) ::sigprocmask(SIG_BLOCK, &all, &outside);
  {
    directory_locks locks;
    if (several) {
      std::vector<std::string> paths;
      for (const pending_file& p : pending) paths.push_back(p.path);
      if (!lock_directories(paths, &outside, &locks)) {
        ok = false;
        error = errno;
      }
    }
    size_t renamed = 0;
    for (const pending_file& p : pending) {
      if (keep && ok && ::rename(p.temporary.c_str(), p.path.c_str()) == 0) {
        forget_temporary(p.temporary);
        if (++renamed == 1 && several) hold_between_renames();
        continue;
      }
      if (keep && ok) {
        ok = false;
        error = errno;
      }
      remove_temporary(p.temporary);
    }
  }
  if (several) ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  pending.clear();
  if (!ok) errno = error;
  return ok;
}
