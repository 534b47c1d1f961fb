// Output files: a temporary beside the name, renamed over it when complete.
#include "core/outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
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
  // SIGPIPE too: a FIFO output (or the standard output) whose reader has
  // gone ends the run at its next write.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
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

// ---- the first failure of an output ----

// The first failed write or rename of an output since the outermost
// out_group_begin, for out_file_report_write_failure: the file and errno.
std::string failed_path;
int failed_error = 0;

void keep_failed_path(const std::string& path, int error) {
  if (failed_error != 0 || error == 0 || path.empty()) return;
  failed_path = path;
  failed_error = error;
}

// ---- groups ----

struct pending_file {
  std::string temporary, path;
  ino_t inode;  // the temporary's
};

int group_depth = 0;
bool group_failed = false;  // an inner group ended without keeping
std::vector<pending_file> pending;

// ---- names ----

// The start of the hidden names of file `name` (its temporaries and
// backups): "." NAME ".", to which six letters or digits are added.  A
// name too long for that (more than NAME_MAX - 8 bytes) is cut short there,
// so that every name the system may hold can be written.
std::string hidden_prefix(const std::string& name) {
  constexpr size_t kLongest = NAME_MAX - 8;
  return "." + name.substr(0, std::min(name.size(), kLongest)) + ".";
}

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

// The path of file `name` in directory `dir`.
std::string in_directory(const std::string& dir, const std::string& name) {
  return (dir == "/" ? std::string() : dir) + "/" + name;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the file `path`, of owner `owner`, is another user's in a
// directory with the sticky bit that every user may write (/tmp), and not
// the directory owner's: the rule by which the system protects links and
// FIFOs there.  This run follows no such link (it would replace a file that
// user chose, anywhere this user may write) and writes into no such FIFO
// (it would hang until that user reads, and hand over what it writes).
bool planted_in_shared_directory(const std::string& path, uid_t owner) {
  struct stat dir;
  if (owner == ::geteuid() || ::stat(directory_of(path).c_str(), &dir) != 0) return false;
  return (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && dir.st_uid != owner;
}

// The file an absolute name finally designates: symbolic links followed
// (a relative link text counts from the link's directory), at most 40 of
// them; the name itself when it is no link or the chain is broken.  A link
// planted_in_shared_directory stops the walk: *refused is then its path.
std::string link_target(std::string path, std::string* refused) {
  refused->clear();
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (planted_in_shared_directory(path, st.st_uid)) {
      *refused = path;
      return path;
    }
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), text.data(), PATH_MAX);
    if (n <= 0) return path;
    const std::string target(text.data(), static_cast<size_t>(n));
    const std::string next = target[0] == '/' ? target : directory_of(path) + "/" + target;
    // A link of the system's own (/dev/stdout, /proc/self/fd/1) that reaches
    // a pipe or socket names no path ("pipe:[1234]"): the link is the file.
    struct stat reached, named;
    if (::lstat(next.c_str(), &named) != 0 && ::stat(path.c_str(), &reached) == 0) return path;
    path = next;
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

// Files take their names under an exclusive advisory lock (flock) of a lock
// file in each receiving directory, held from before the first rename to
// after the last: another run that writes in one of those directories
// waits, so a group's files always come from one run, never a table of one
// run beside the image of another, and a list of renames that a killed run
// left in the lock file is finished before any other file takes its name.
//
// The lock is a file, not the directory: a directory that the user may
// write but not read cannot be opened to be locked, and a lock that a
// wrapper holds on the directory for the run's whole life ("flock DIR
// ostrandc ...") must not hold the run.  The lock file exists only while a
// run holds it: the run that created it removes it before unlocking it, and
// a run that gets the lock of a file no longer under the lock's name
// (removed by its holder meanwhile) starts again with the name's new file.
// A file of that name that the run did not create (one left by a run that
// was killed, or the user's own) is used as the lock and stays, unless it
// held a killed run's list of renames, which the run finishes and then
// removes it.  A run that finds the lock held says that it waits and for
// which file, and refuses the group when it is still held after
// lock_wait_seconds.  Several directories are locked in the order of their
// device and inode numbers, the same order in every run, so two runs never
// wait for each other crosswise.
//
// Whose lock: in a directory with the sticky bit (/tmp), each user's runs
// keep apart by a lock of that user's own, ".ostrand.lock.UID", which holds
// that user's list of renames too: the sticky bit already keeps users from
// removing or replacing each other's files, so there the lock need only
// keep one user's runs apart, and what another user leaves under any name
// plays no part.  Elsewhere every run uses ".ostrand.lock".  The lock is
// trusted only when it is a regular file of this user's, with one link,
// that no other user may write (its list renames and removes files), and
// still the file under its name once locked; anything else under the name
// refuses the output, naming it and its owner, and nothing of it is
// followed, renamed or removed.  One exception keeps runs of several users
// of a directory without the sticky bit apart: another user's lock that a
// run holds is waited for like this user's own (it goes when that run is
// done); only one that nobody holds is refused.
const char kLockName[] = ".ostrand.lock";
constexpr int kLockWaitSeconds = 60;
int lock_wait_seconds = kLockWaitSeconds;

struct held_lock {
  std::string path;
  int descriptor;
  bool created;  // by this run (or taken over from a killed one), which removes it
  dev_t device;  // of the directory
  ino_t inode;
  bool list_left = false;  // a list stays for the next run: the file is kept
};

// Removes the file `path` when it is still the file open as `descriptor`.
void remove_if_still(const std::string& path, int descriptor) {
  struct stat opened, named;
  if (::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
    ::unlink(path.c_str());
}

struct directory_locks {
  std::vector<held_lock> held;
  directory_locks() = default;
  directory_locks(const directory_locks&) = delete;
  directory_locks& operator=(const directory_locks&) = delete;
  ~directory_locks() {
    for (const held_lock& lock : held) {
      // Removed while still locked: a run that waits for this file finds it
      // gone once it has the lock, and starts again.  A file that holds a
      // list for the next run stays.
      if (lock.created && !lock.list_left) remove_if_still(lock.path, lock.descriptor);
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

// The path of this user's lock in directory `dir`, whose status is `st`:
// ".ostrand.lock.UID" where the directory has the sticky bit, else
// ".ostrand.lock".
std::string lock_path(const std::string& dir, const struct stat& st) {
  if (!(st.st_mode & S_ISVTX)) return in_directory(dir, kLockName);
  return in_directory(dir, std::string(kLockName) + "." + std::to_string(::geteuid()));
}

// The user `uid` as a message names it: the account's name, else "user UID".
std::string user_name(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

// "" when the file whose status is `st` can be this user's lock and hold
// its list: a regular file of this user's, with one link, that no other
// user may write.  Else what it is and whose, for the message: "a FIFO of
// nobody's", "a file of alice's with 2 links".
std::string unusable_lock(const struct stat& st) {
  const bool regular = S_ISREG(st.st_mode), own = st.st_uid == ::geteuid();
  const bool shared = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (regular && own && st.st_nlink == 1 && !shared) return "";
  std::string what = regular                ? "a file"
                     : S_ISLNK(st.st_mode)  ? "a symbolic link"
                     : S_ISDIR(st.st_mode)  ? "a folder"
                     : S_ISFIFO(st.st_mode) ? "a FIFO"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "a device";
  what += " of " + user_name(st.st_uid) + "'s";
  if (regular && st.st_nlink != 1)
    what += " with " + std::to_string(st.st_nlink) + " links";
  else if (regular && own)
    what += " that other users may write";
  return what;
}

// Opens the lock file `path` for reading and writing, never through a link
// and never when it is no regular file (a FIFO, a device), creating it when
// missing and `create` (*created then true).  → the descriptor, or -1 with
// errno set (ENOENT: there is none, and it was not to be created).
int open_lock_file(const std::string& path, bool create, bool* created) {
  *created = false;
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int tries = 0; tries < 100; ++tries) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
      return -1;
    }
    int descriptor = ::open(path.c_str(), flags);
    if (descriptor >= 0 || errno != ENOENT || !create) return descriptor;
    descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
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

// Whether another process holds the lock of the regular file `path` (one
// of another user's, which this run only looks at).
bool held_by_another_run(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  int error;
  do error = ::flock(descriptor, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
  while (error == EINTR);
  ::close(descriptor);
  return error == EWOULDBLOCK;
}

enum class lock_state { usable, held_elsewhere, gone, refused };

// Checks what stands under this user's lock name `path` in a directory
// (`sticky`: one with the sticky bit), opened as `descriptor`, or -1 when
// open_lock_file failed with `open_error`.  usable: this run may lock it
// and keep its list in it.  held_elsewhere: another user's lock, in a
// directory without the sticky bit, that another run holds; it goes when
// that run is done.  gone: the file opened was removed since (by the run
// that held it, once done), so the name is to be opened again.  refused: after the message (the
// file, what it is and whose; or why it cannot be opened), errno set.
lock_state check_lock(const std::string& path, int descriptor, int open_error, bool sticky) {
  struct stat st;
  const bool found =
      descriptor >= 0 ? ::fstat(descriptor, &st) == 0 : ::lstat(path.c_str(), &st) == 0;
  if (found && descriptor >= 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) return lock_state::gone;
  const std::string what = found ? unusable_lock(st) : std::string();
  if (found && what.empty() && descriptor >= 0) return lock_state::usable;
  if (!what.empty()) {
    if (!sticky && S_ISREG(st.st_mode) && st.st_uid != ::geteuid() && held_by_another_run(path))
      return lock_state::held_elsewhere;
    iError(
        "Can not use the lock %s: it is %s; a lock must be a file of this user's alone, "
        "with one link.",
        shown_path(path).c_str(), what.c_str());
    errno = EACCES;
    return lock_state::refused;
  }
  // A file of this user's that cannot be opened for writing (mode 0444), or
  // none that can be looked at.
  const int error = descriptor >= 0 ? errno : open_error;
  iError("Can not take the lock %s: %s", shown_path(path).c_str(), std::strerror(error));
  errno = error;
  return lock_state::refused;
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

// Test hooks: with the variable `variable` (OSTRAND_TEST_HOLD_RENAMES,
// OSTRAND_TEST_HOLD_TEMPORARY, OSTRAND_TEST_HOLD_LOCK_OPEN) naming a file,
// a run that reaches the hook's place creates that file and waits until it
// is removed (at most two minutes), so that a test can signal or kill it
// there, or start a second run meanwhile.  Unset, nothing happens.
void hold_for_test(const char* variable) {
  const char* marker = std::getenv(variable);
  if (marker == nullptr || marker[0] == '\0') return;
  const int descriptor = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return;
  ::close(descriptor);
  const struct timespec pause = {0, 10 * 1000 * 1000};
  struct stat st;
  for (int waited = 0; waited < 12000 && ::stat(marker, &st) == 0; ++waited)
    ::nanosleep(&pause, nullptr);
}

// Takes this user's lock of directory `dir`, whose status is `st`, into
// `locks`, waiting for another holder until `deadline` (monotonic seconds).
// True when held; false after the message, errno set.
bool lock_directory(const std::string& dir, const struct stat& st, double deadline,
                    const sigset_t* outside, directory_locks* locks) {
  const std::string path = lock_path(dir, st);
  const bool sticky = (st.st_mode & S_ISVTX) != 0;
  bool told = false, opened_before = false;
  const auto wait_or_give_up = [&]() {
    if (monotonic_seconds() >= deadline) {
      iError("Gave up waiting for the lock %s after %d seconds.", shown_path(path).c_str(),
             lock_wait_seconds);
      errno = EWOULDBLOCK;
      return false;
    }
    if (!told) {
      iNote("Waiting for another process to release the lock %s", shown_path(path).c_str());
      told = true;
    }
    pause_with_signals(outside);
    return true;
  };
  for (;;) {
    bool created;
    const int descriptor = open_lock_file(path, true, &created);
    const int open_error = errno;
    if (descriptor >= 0 && !opened_before) hold_for_test("OSTRAND_TEST_HOLD_LOCK_OPEN");
    opened_before = true;
    const lock_state state = check_lock(path, descriptor, open_error, sticky);
    if (state != lock_state::usable) {
      if (descriptor >= 0) ::close(descriptor);
      if (state == lock_state::gone) continue;
      if (state == lock_state::held_elsewhere && wait_or_give_up()) continue;
      return false;
    }
    int error;
    for (;;) {
      error = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
      if (error == EINTR) continue;
      if (error != EWOULDBLOCK || !wait_or_give_up()) break;
    }
    if (error != 0) {
      ::close(descriptor);
      if (error != EWOULDBLOCK)
        iError("Can not take the lock %s: %s", shown_path(path).c_str(), std::strerror(error));
      errno = error;
      return false;
    }
    struct stat locked, named;
    if (::fstat(descriptor, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
      // Still the file under the name: checked again, since a link to it may
      // have been made while this run waited.
      const lock_state again = check_lock(path, descriptor, 0, sticky);
      if (again == lock_state::gone) {
        ::close(descriptor);
        continue;
      }
      if (again != lock_state::usable) {
        const int refused = errno;
        ::close(descriptor);
        errno = refused;
        return false;
      }
      locks->held.push_back({path, descriptor, created, st.st_dev, st.st_ino, false});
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
    struct stat st;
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
    dirs.push_back({st, dir});
  }
  std::sort(dirs.begin(), dirs.end(), [](const directory& a, const directory& b) {
    return std::make_pair(a.st.st_dev, a.st.st_ino) < std::make_pair(b.st.st_dev, b.st.st_ino);
  });
  const double deadline = monotonic_seconds() + lock_wait_seconds;
  for (size_t i = 0; i < dirs.size(); ++i) {
    // A second lock of one directory would wait for this run's own.
    if (i > 0 && dirs[i].st.st_dev == dirs[i - 1].st.st_dev &&
        dirs[i].st.st_ino == dirs[i - 1].st.st_ino)
      continue;
    if (!lock_directory(dirs[i].path, dirs[i].st, deadline, outside, locks)) return false;
  }
  return true;
}

// Test hooks of failures: with OSTRAND_TEST_FAIL_RENAMES (or
// OSTRAND_TEST_FAIL_UNLINKS, OSTRAND_TEST_FAIL_LSTATS) set to numbers
// separated by commas ("2,3"), the renames that give files their names or
// take them back (the removals of backups, the looks at temporaries while
// a group takes its names) of those numbers fail with EIO, counted from the
// first since the variable was last unset or set to other numbers.  Unset,
// nothing fails.
struct injected_failures {
  int count = 0;
  std::string numbers;  // the variable's value when counting began
};

bool injected_failure(const char* variable, injected_failures* seen) {
  const char* numbers = std::getenv(variable);
  if (numbers == nullptr || seen->numbers != numbers) {
    seen->count = 0;
    seen->numbers = numbers != nullptr ? numbers : "";
  }
  if (numbers == nullptr) return false;
  ++seen->count;
  for (const char* p = numbers; *p != '\0';) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) break;
    if (n == seen->count) {
      errno = EIO;
      return true;
    }
    p = *end == ',' ? end + 1 : end;
  }
  return false;
}

// rename(2) of the steps of a group and of a single file's name.
int rename_step(const std::string& from, const std::string& to) {
  static injected_failures renames;
  if (injected_failure("OSTRAND_TEST_FAIL_RENAMES", &renames)) return -1;
  return ::rename(from.c_str(), to.c_str());
}

// unlink(2) of a backup.
int unlink_backup(const std::string& backup) {
  static injected_failures unlinks;
  if (injected_failure("OSTRAND_TEST_FAIL_UNLINKS", &unlinks)) return -1;
  return ::unlink(backup.c_str());
}

// lstat(2) of a temporary while the files take their names.
int lstat_temporary(const std::string& temporary, struct stat* st) {
  static injected_failures lookups;
  if (injected_failure("OSTRAND_TEST_FAIL_LSTATS", &lookups)) return -1;
  return ::lstat(temporary.c_str(), st);
}

// ---- the list of renames kept in the lock file ----
//
// A group of several files is replaced in steps (each earlier file kept
// under a hidden backup name, then each temporary renamed over its name,
// then the backups removed), and a run killed outright between two steps
// would leave a mixed set.  So before the first step the run writes the
// list of its steps into the lock file of each directory it writes (only
// that directory's files) and syncs it; it empties the list after the last
// step.  A later run that takes the lock and finds a list finishes it
// before anything else: forward (every temporary still there renamed over
// its name, then the backups removed), or, for a run that was taking its
// group back after a failure, back (temporaries removed, backups put back).
// A forward list whose rename fails is turned back.  A file that had no
// earlier one takes its name as a second link of its temporary, which is
// removed with the backups: until then a hidden file of the list holds
// every file that a step back would remove.
//
// The list, NUL-terminated fields:
//   "ostrand renames 1", "forward" or "back", then five fields a file:
//   temporary, name, backup ("" when there was no earlier file), the
//   temporary's inode number, the earlier file's inode number ("0" none).
// Names are of files in the lock file's own directory.  A list is read back
// as a hostile one could be written, and refused whole unless it names only
// this program's hidden files and the names they take: a name with a '/',
// "." or "..", the name of a lock, a temporary or backup not of the form
// ".NAME.XXXXXX", a file named twice, or a step back that would remove a
// file that none of the list's hidden files holds (a plain file of the
// directory, named by its inode number).  A step is taken only on the file
// it was written for (the inode numbers).
const char kJournalHeader[] = "ostrand renames 1";
constexpr size_t kJournalLimit = 1 << 20;  // bytes read at most
constexpr size_t kJournalEntries = 1024;

struct journal_entry {
  std::string temporary, name, backup;  // in the lock's directory
  ino_t new_inode = 0;                  // the temporary's
  ino_t old_inode = 0;                  // the earlier file's; 0 none
};

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool is_plain_name(const std::string& name) {
  return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
         name.find('/') == std::string::npos;
}

// A temporary or backup name of `name`: its hidden_prefix and six letters
// or digits.
bool is_hidden_name_of(const std::string& hidden, const std::string& name) {
  const std::string prefix = hidden_prefix(name);
  if (hidden.size() != prefix.size() + 6 || hidden.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < hidden.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(hidden[i]))) return false;
  return is_plain_name(hidden);
}

// The lock file, which holds the list.
struct list_file {
  std::string path;
  int descriptor;
};

list_file lock_list(const held_lock& lock) { return {lock.path, lock.descriptor}; }

// Writes the list (`forward` or back) into the file and syncs it.
bool write_journal(const list_file& file, bool forward, const std::vector<journal_entry>& entries) {
  std::string text = kJournalHeader;
  text += '\0';
  text += forward ? "forward" : "back";
  text += '\0';
  for (const journal_entry& e : entries) {
    for (const std::string& field : {e.temporary, e.name, e.backup, std::to_string(e.new_inode),
                                     std::to_string(e.old_inode)}) {
      text += field;
      text += '\0';
    }
  }
  return ::pwrite(file.descriptor, text.data(), text.size(), 0) ==
             static_cast<ssize_t>(text.size()) &&
         ::ftruncate(file.descriptor, static_cast<off_t>(text.size())) == 0 &&
         ::fsync(file.descriptor) == 0;
}

void clear_journal(const list_file& file) {
  if (::ftruncate(file.descriptor, 0) == 0) ::fsync(file.descriptor);
}

// Keeps the list in the lock file.  One that cannot be written whole (a
// full disc) is emptied, never left in part: the run's own steps then go on
// without it, taken back in the run when one fails.
void keep_list(const held_lock& lock, bool forward, const std::vector<journal_entry>& entries) {
  if (!write_journal(lock_list(lock), forward, entries)) clear_journal(lock_list(lock));
}

// The inode number of the file `path` (not followed); 0 when none.
ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether the entries of a list read back name each file once (names,
// temporaries and backups all different) and never a lock.
bool names_each_file_once(const std::vector<journal_entry>& entries) {
  std::vector<std::string> names;
  for (const journal_entry& e : entries) {
    if (out_file_is_lock_name(e.name.c_str())) return false;
    names.push_back(e.name);
    names.push_back(e.temporary);
    if (!e.backup.empty()) names.push_back(e.backup);
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// Whether a step back of the list of directory `dir` would remove a file
// that none of its hidden files holds: an entry without an earlier file
// whose name holds the entry's new file while its temporary does not.  A
// run's own list never comes to that (the temporary is removed after the
// name); a hostile one names a plain file of the directory so.
bool removes_a_plain_file(const std::string& dir, const std::vector<journal_entry>& entries) {
  for (const journal_entry& e : entries)
    if (e.backup.empty() && inode_of(in_directory(dir, e.name)) == e.new_inode &&
        inode_of(in_directory(dir, e.temporary)) != e.new_inode)
      return true;
  return false;
}

// Reads the list of the lock file of directory `dir`.  True with *found
// false when it holds none; true with the list; false after the message for
// a list that is not valid (errno EINVAL) or cannot be read.
bool read_journal(const list_file& lock, const std::string& dir, bool* found, bool* forward,
                  std::vector<journal_entry>* entries) {
  *found = false;
  entries->clear();
  struct stat st;
  const bool sized = ::fstat(lock.descriptor, &st) == 0;
  if (sized && st.st_size == 0) return true;
  const size_t size = sized && static_cast<uint64_t>(st.st_size) <= kJournalLimit
                          ? static_cast<size_t>(st.st_size)
                          : kJournalLimit;
  // One byte more than the size read shows a list too long.
  std::vector<char> bytes(size + 1);
  ssize_t n = ::pread(lock.descriptor, bytes.data(), bytes.size(), 0);
  if (n < 0) {
    const int error = errno;
    iError("Can not read the lock %s: %s", shown_path(lock.path).c_str(), std::strerror(error));
    errno = error;
    return false;
  }
  if (n == 0) return true;
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    if (bytes[i] != '\0') continue;
    fields.emplace_back(bytes.data() + start, i - start);
    start = i + 1;
  }
  bool valid = static_cast<size_t>(n) <= kJournalLimit && start == static_cast<size_t>(n) &&
               fields.size() >= 2 && fields[0] == kJournalHeader &&
               (fields[1] == "forward" || fields[1] == "back") && (fields.size() - 2) % 5 == 0 &&
               (fields.size() - 2) / 5 <= kJournalEntries;
  for (size_t i = 2; valid && i < fields.size(); i += 5) {
    journal_entry e;
    e.temporary = fields[i];
    e.name = fields[i + 1];
    e.backup = fields[i + 2];
    valid = is_plain_name(e.name) && is_hidden_name_of(e.temporary, e.name) &&
            (e.backup.empty() || is_hidden_name_of(e.backup, e.name));
    for (int k = 3; valid && k < 5; ++k) {
      const std::string& digits = fields[i + k];
      valid = !digits.empty() && digits.size() < 20 &&
              digits.find_first_not_of("0123456789") == std::string::npos;
    }
    if (!valid) break;
    e.new_inode = static_cast<ino_t>(std::strtoull(fields[i + 3].c_str(), nullptr, 10));
    e.old_inode = static_cast<ino_t>(std::strtoull(fields[i + 4].c_str(), nullptr, 10));
    valid = e.new_inode != 0 && e.backup.empty() == (e.old_inode == 0);
    entries->push_back(e);
  }
  valid = valid && names_each_file_once(*entries) &&
          (fields[1] == "forward" || !removes_a_plain_file(dir, *entries));
  if (!valid) {
    iError("The lock %s holds a list of renames that is not this program's; remove it.",
           shown_path(lock.path).c_str());
    entries->clear();
    errno = EINVAL;
    return false;
  }
  *found = true;
  *forward = fields[1] == "forward";
  return true;
}

// Keeps each earlier file of the entries under its backup name: a second
// link to it, so that its name keeps the file until the temporary replaces
// it; where no link can be made, the file itself is renamed.  False (errno
// kept) when one cannot be kept.
bool make_backups(const std::string& dir, const std::vector<journal_entry>& entries) {
  for (const journal_entry& e : entries) {
    if (e.backup.empty()) continue;
    const std::string name = in_directory(dir, e.name), backup = in_directory(dir, e.backup);
    if (::link(name.c_str(), backup.c_str()) == 0) continue;
    if (errno == EEXIST || rename_step(name, backup) != 0) {
      keep_failed_path(name, errno);
      return false;
    }
  }
  return true;
}

// Removes the backup of entry `e` (a second name of the earlier file),
// counting it in *steps.  One that cannot be removed is named in a
// warning: it keeps a full copy of the earlier file under a hidden name.
void remove_backup(const std::string& dir, const journal_entry& e, size_t* steps) {
  const std::string backup = in_directory(dir, e.backup);
  if (unlink_backup(backup) == 0) {
    ++*steps;
    return;
  }
  const int error = errno;
  iNote("Warning: the earlier %s is left as %s, which can not be removed: %s",
        shown_path(in_directory(dir, e.name)).c_str(), shown_path(backup).c_str(),
        std::strerror(error));
}

// Gives the temporary of entry `e` its name: a file with no earlier one by
// a second link, which keeps the temporary (see above), else by a rename
// (also where the file system makes no links, or a file has taken the name
// since the list was written).  0, or -1 with errno set.
int take_name(const std::string& dir, const journal_entry& e) {
  const std::string temporary = in_directory(dir, e.temporary), name = in_directory(dir, e.name);
  if (e.backup.empty()) {
    if (::link(temporary.c_str(), name.c_str()) == 0) return 0;
    // Linked already by a run killed before it removed the temporary.
    if (errno == EEXIST && inode_of(name) == e.new_inode) return 0;
  }
  if (rename_step(temporary, name) != 0) return -1;
  forget_temporary(temporary);
  return 0;
}

// The steps forward: each temporary still there renamed over its name
// (after the first, the test hook OSTRAND_TEST_HOLD_RENAMES when `hold`),
// then the backups and the temporaries kept as second links removed;
// *steps counts the files renamed or removed.  A temporary counts as
// renamed only when it is gone ("no such file"): any other failure to look
// at it fails the steps.  False (errno kept) when a step fails; the backups
// are then all kept.
bool roll_forward(const std::string& dir, const std::vector<journal_entry>& entries, bool hold,
                  size_t* steps) {
  size_t renamed = 0;
  for (const journal_entry& e : entries) {
    const std::string temporary = in_directory(dir, e.temporary);
    struct stat st;
    if (lstat_temporary(temporary, &st) != 0) {
      if (errno == ENOENT) continue;  // renamed already
      keep_failed_path(in_directory(dir, e.name), errno);
      return false;
    }
    if (st.st_ino != e.new_inode) continue;  // renamed already, the name taken again since
    if (take_name(dir, e) != 0) {
      keep_failed_path(in_directory(dir, e.name), errno);
      return false;
    }
    ++*steps;
    if (++renamed == 1 && hold) hold_for_test("OSTRAND_TEST_HOLD_RENAMES");
  }
  for (const journal_entry& e : entries) {
    if (!e.backup.empty()) {
      if (inode_of(in_directory(dir, e.backup)) == e.old_inode) remove_backup(dir, e, steps);
      continue;
    }
    const std::string temporary = in_directory(dir, e.temporary);
    if (inode_of(temporary) == e.new_inode && inode_of(in_directory(dir, e.name)) == e.new_inode) {
      remove_temporary(temporary);
      ++*steps;
    }
  }
  return true;
}

// The steps back: every temporary removed, every earlier file back under
// its name (from its backup, unless another file has taken the name since),
// and a new file that had no earlier one removed, when its temporary still
// holds it or the list is this run's own (`own`: made in this run, so that
// its renames are known); *steps counts the files renamed or removed.
// False (errno kept) when a backup cannot be put back.
bool roll_back(const std::string& dir, const std::vector<journal_entry>& entries, bool own,
               size_t* steps) {
  bool ok = true;
  int error = 0;
  for (const journal_entry& e : entries) {
    const std::string temporary = in_directory(dir, e.temporary);
    const std::string name = in_directory(dir, e.name), backup = in_directory(dir, e.backup);
    const bool held = inode_of(temporary) == e.new_inode;
    const ino_t at_name = inode_of(name);
    // The name before the temporary: a run killed between the two leaves
    // the temporary, which its next run removes.
    if (e.backup.empty() && at_name == e.new_inode && (held || own) && ::unlink(name.c_str()) == 0)
      ++*steps;
    if (held) {
      remove_temporary(temporary);
      ++*steps;
    }
    if (!e.backup.empty() && inode_of(backup) == e.old_inode) {
      if (at_name == e.old_inode) {
        // A second link: the name kept its file.
        remove_backup(dir, e, steps);
      } else if (at_name == 0 || at_name == e.new_inode) {
        if (rename_step(backup, name) == 0) {
          ++*steps;
        } else if (ok) {
          ok = false;
          error = errno;
        }
      }
    }
  }
  if (!ok) errno = error;
  return ok;
}

std::string shown_names(const std::string& dir, const std::vector<journal_entry>& entries) {
  std::string names;
  for (const journal_entry& e : entries)
    names += (names.empty() ? "" : ", ") + shown_path(in_directory(dir, e.name));
  return names;
}

// Finishes the list of renames that a killed run left in the lock `lock`
// (this user's own: lock_directory checked it), saying so when a file was
// renamed or removed; the lock file is then this run's to remove.  True
// when there was none or it is finished; false after the message, errno
// set (a list refused, or a take-back that failed again: the list and the
// lock file stay for the next run).
bool finish_interrupted_run(held_lock* lock) {
  const std::string dir = directory_of(lock->path);
  const list_file file = lock_list(*lock);
  bool found = false, forward = true;
  std::vector<journal_entry> entries;
  if (!read_journal(file, dir, &found, &forward, &entries)) return false;
  if (!found) return true;
  size_t steps = 0;
  if (forward && !roll_forward(dir, entries, false, &steps)) {
    forward = false;
    keep_list(*lock, false, entries);
  }
  if (!forward && !roll_back(dir, entries, false, &steps)) {
    const int error = errno;
    iError("Can not restore the files of an interrupted run (%s): %s",
           shown_names(dir, entries).c_str(), std::strerror(error));
    errno = error;
    return false;
  }
  if (steps > 0 && forward)
    iNote("Completed the output of an interrupted run: %s", shown_names(dir, entries).c_str());
  else if (steps > 0)
    iNote("Restored the earlier files of an interrupted run: %s",
          shown_names(dir, entries).c_str());
  clear_journal(file);
  lock->created = true;
  return true;
}

// Names a backup for the earlier file `name` of directory `dir`: a hidden
// name of the temporaries' form that no file has.
std::string new_backup_name(const std::string& dir, const std::string& name) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long state = 0;
  if (state == 0) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^
            static_cast<unsigned long long>(::getpid()) ^
            static_cast<unsigned long long>(now.tv_sec);
  }
  for (;;) {
    std::string backup = hidden_prefix(name);
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      backup += kLetters[(state >> 33) % (sizeof kLetters - 1)];
    }
    struct stat st;
    if (::lstat(in_directory(dir, backup).c_str(), &st) != 0) return backup;
  }
}

// Replaces the names of a group of several files, in the directories whose
// locks `locks` holds: each directory's list written, the backups made,
// the renames, the backups removed; on a failure every step taken back, so
// that the earlier files stay whole.  True when every file has its name;
// false, errno kept from the failure.
bool replace_group(const std::vector<pending_file>& files, directory_locks* locks) {
  // Each directory's files as entries of its list.
  std::vector<std::vector<journal_entry>> lists(locks->held.size());
  for (const pending_file& f : files) {
    struct stat dir;
    if (::stat(directory_of(f.path).c_str(), &dir) != 0) return false;
    size_t k = 0;
    while (k < locks->held.size() &&
           (locks->held[k].device != dir.st_dev || locks->held[k].inode != dir.st_ino))
      ++k;
    if (k == locks->held.size()) {
      errno = ENOLCK;
      return false;
    }
    journal_entry e;
    e.temporary = base_name(f.temporary);
    e.name = base_name(f.path);
    e.new_inode = f.inode;
    struct stat earlier;
    if (::lstat(f.path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)) {
      e.old_inode = earlier.st_ino;
      e.backup = new_backup_name(directory_of(f.path), e.name);
    }
    lists[k].push_back(e);
  }
  // The lists of two directories are finished one at a time by the runs
  // that write into each: a run killed between them would leave a set that
  // the next run in one directory reports completed while it is still
  // mixed.  Such a group is refused before any step.
  size_t directories = 0;
  for (const std::vector<journal_entry>& list : lists) directories += list.empty() ? 0 : 1;
  if (directories > 1) {
    std::string names;
    for (const pending_file& f : files) names += (names.empty() ? "" : ", ") + shown_path(f.path);
    iError(
        "The files of one output (%s) lie in more than one folder: they can not take their "
        "names together.",
        names.c_str());
    keep_failed_path(files[0].path, ENOTSUP);
    errno = ENOTSUP;
    return false;
  }
  // Two names of the group that reach one file (a companion name that is a
  // link to another file of the group) would leave one file in place of
  // two: refused before any step too.
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t k = 0; k < i; ++k) {
      if (files[k].path != files[i].path) continue;
      iError("Two files of one output are one file (%s): they can not both take their names.",
             shown_path(files[i].path).c_str());
      keep_failed_path(files[i].path, ENOTSUP);
      errno = ENOTSUP;
      return false;
    }
  }
  // The temporaries reach the disc before any list names them (one that
  // its mode lets this user neither read nor write is left to the system).
  for (const pending_file& f : files) {
    int descriptor = ::open(f.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) descriptor = ::open(f.temporary.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) continue;
    const bool synced = ::fsync(descriptor) == 0;
    const int error = errno;
    ::close(descriptor);
    if (!synced) {
      errno = error;
      return false;
    }
  }
  const auto dir_of = [locks](size_t k) { return directory_of(locks->held[k].path); };
  for (size_t k = 0; k < lists.size(); ++k)
    if (!lists[k].empty()) keep_list(locks->held[k], true, lists[k]);
  bool ok = true;
  for (size_t k = 0; ok && k < lists.size(); ++k) ok = make_backups(dir_of(k), lists[k]);
  size_t steps = 0;
  for (size_t k = 0; ok && k < lists.size(); ++k)
    ok = roll_forward(dir_of(k), lists[k], true, &steps);
  const int error = errno;
  for (size_t k = 0; k < lists.size(); ++k) {
    if (lists[k].empty()) continue;
    if (!ok) {
      keep_list(locks->held[k], false, lists[k]);
      // A backup that cannot be put back stays named in the list, and the
      // lock file stays, for the next run.
      if (!roll_back(dir_of(k), lists[k], true, &steps)) {
        locks->held[k].list_left = true;
        iError("Can not restore the earlier files (%s): %s; the next output into %s restores them.",
               shown_names(dir_of(k), lists[k]).c_str(), std::strerror(errno),
               shown_path(dir_of(k)).c_str());
        continue;
      }
    }
    clear_journal(lock_list(locks->held[k]));
  }
  errno = error;
  return ok;
}

// Gives the pending files their names: under the locks of their
// directories (any list a killed run left there finished first), with every
// catchable signal held from before the locks are taken until they are
// released, so that one that comes between two renames arrives after the
// last.  One file takes its name by one rename; several as replace_group
// does.  True when every file has its name; false (errno kept) when none
// has, their temporaries removed.
bool commit_files(const std::vector<pending_file>& files) {
  if (files.empty()) return true;
  sigset_t all, outside;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &outside);
  bool ok = true;
  int error = 0;
  {
    directory_locks locks;
    std::vector<std::string> paths;
    for (const pending_file& f : files) paths.push_back(f.path);
    ok = lock_directories(paths, &outside, &locks);
    for (size_t k = 0; ok && k < locks.held.size(); ++k)
      ok = finish_interrupted_run(&locks.held[k]);
    if (ok && files.size() == 1) {
      ok = rename_step(files[0].temporary, files[0].path) == 0;
      if (ok)
        forget_temporary(files[0].temporary);
      else
        keep_failed_path(files[0].path, errno);
    } else if (ok) {
      ok = replace_group(files, &locks);
    }
    if (!ok) {
      error = errno;
      for (const pending_file& f : files)
        if (inode_of(f.temporary) == f.inode) remove_temporary(f.temporary);
    }
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  if (!ok) errno = error;
  return ok;
}

// Whether this process may rename over or remove another user's file in a
// directory with the sticky bit: it holds CAP_FOWNER (bit 3 of the
// effective capabilities; root without the status file).
bool may_override_sticky() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return ::geteuid() == 0;
  char line[256];
  unsigned long long capabilities = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, status) != nullptr)
    found = std::sscanf(line, "CapEff: %llx", &capabilities) == 1;
  std::fclose(status);
  if (!found) return ::geteuid() == 0;
  return (capabilities >> 3) & 1;
}

// True when the sticky bit of the directory of `target`, an existing file
// whose status is `st`, keeps this user from renaming over it: the file
// and the directory are another's.
bool sticky_keeps(const std::string& target, const struct stat& st) {
  struct stat dir;
  if (::stat(directory_of(target).c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX)) return false;
  const uid_t user = ::geteuid();
  return st.st_uid != user && dir.st_uid != user && !may_override_sticky();
}

// ---- the stream of an output, and the failures it records ----

// An output's stream is a stdio stream over its descriptor whose reads,
// writes, seeks and close go through the functions below, which record the
// errno of the first that fails in the OUT_FILE: a writer only sees that a
// write failed (a short fwrite, a library's own message), while the user
// is told which file and why.  The stream's cookie is the OUT_FILE, which
// neither moves nor goes while its stream is open.

// "  NAME: reason", NAME as the user would give it.
void report_line(const std::string& path, int error) {
  iError("  %s: %s", shown_path(path).c_str(), std::strerror(error));
}

void note_failure(OUT_FILE* f, int error) {
  if (f->error == 0) f->error = error != 0 ? error : EIO;
}

// Keeps the failure of file `f` for out_file_report_write_failure, when
// none is kept yet.
void keep_failure(const OUT_FILE* f) {
  if (f->error != 0) keep_failed_path(f->path, f->error);
}

ssize_t stream_read(void* cookie, char* buffer, size_t size) {
  OUT_FILE* f = static_cast<OUT_FILE*>(cookie);
  ssize_t n;
  do n = ::read(f->descriptor, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) note_failure(f, errno);
  return n;
}

// Writes all of `buffer`; a short count marks the stream's error.
ssize_t stream_write(void* cookie, const char* buffer, size_t size) {
  OUT_FILE* f = static_cast<OUT_FILE*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(f->descriptor, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      note_failure(f, n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
  OUT_FILE* f = static_cast<OUT_FILE*>(cookie);
  const off64_t at = ::lseek64(f->descriptor, *offset, whence);
  if (at < 0) {
    note_failure(f, errno);
    return -1;
  }
  *offset = at;
  return 0;
}

int stream_close(void* cookie) {
  OUT_FILE* f = static_cast<OUT_FILE*>(cookie);
  const int closed = ::close(f->descriptor);
  if (closed != 0) note_failure(f, errno);
  f->descriptor = -1;
  return closed == 0 ? 0 : -1;
}

// Opens f->stream over `descriptor` with the fopen mode `mode`; the
// descriptor is closed when no stream can be made.  False, errno set.
bool open_stream(OUT_FILE* f, int descriptor, const char* mode) {
  cookie_io_functions_t functions;
  functions.read = stream_read;
  functions.write = stream_write;
  functions.seek = stream_seek;
  functions.close = stream_close;
  f->descriptor = descriptor;
  f->error = 0;
  f->stream = ::fopencookie(f, mode, functions);
  if (f->stream != nullptr) return true;
  const int error = errno;
  ::close(descriptor);
  f->descriptor = -1;
  errno = error;
  return false;
}

// open(2) flags of an fopen mode "w..." ("w+" reads too).
int write_flags(const char* mode) {
  return (std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC;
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
  std::string refused_link;
  const std::string target = link_target(absolute_path(native), &refused_link);
  // From here a failure keeps the file's path and reason for
  // out_file_report_failure.
  const auto fail = [f, &target](int error) {
    f->path = target;
    f->error = error;
    errno = error;
    return false;
  };

  if (!refused_link.empty()) return fail(EACCES);
  // The lock file and the list files of the directory are the lock's own.
  if (out_file_is_lock_name(target.substr(target.rfind('/') + 1).c_str())) {
    iError("The output file \"%s\" has the name of the folder's lock file.", name);
    errno = EINVAL;
    return false;
  }
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (exists && S_ISFIFO(st.st_mode) && planted_in_shared_directory(target, st.st_uid))
    return fail(EACCES);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO: written in place, there is no file to replace.
    const int descriptor = ::open(target.c_str(), write_flags(mode), 0666);
    if (descriptor < 0 || !open_stream(f, descriptor, mode)) return fail(errno);
    f->path = target;
    return true;
  }
  if (exists && !(options & OUT_FILE_MAY_REPLACE_INPUT) && file_is_input(st.st_dev, st.st_ino)) {
    iError("The output file \"%s\" is one of the input files.", name);
    errno = EEXIST;
    return false;
  }
  // The rename would replace a file that the user may not write (its
  // directory being writable): refused as an open for writing is.  So is
  // one that the sticky bit of its directory keeps from being replaced.
  if (exists && ::access(target.c_str(), W_OK) != 0) return fail(errno);
  if (exists && sticky_keeps(target, st)) return fail(EPERM);

  const size_t slash = target.rfind('/');
  std::string pattern =
      target.substr(0, slash + 1) + hidden_prefix(target.substr(slash + 1)) + "XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  // Signals are held from the temporary's creation to its registration,
  // so that one that ends the run always finds it registered.
  sigset_t all, outside;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &outside);
  const int descriptor = ::mkstemp(temporary.data());
  const int created_error = errno;
  if (descriptor >= 0) {
    hold_for_test("OSTRAND_TEST_HOLD_TEMPORARY");
    note_temporary(temporary.data());
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  if (descriptor < 0) {
    // The directory refused the file (it is not there, may not be written or
    // searched, is full); only a name too long is the file's own.
    if (created_error == ENAMETOOLONG) return fail(created_error);
    fail(created_error);
    f->path = directory_of(target);
    return false;
  }
  if (::fchmod(descriptor, output_permissions(exists ? &st : nullptr)) != 0) {
    const int error = errno;
    ::close(descriptor);
    remove_temporary(temporary.data());
    return fail(error);
  }
  // The stream's mode writes what the temporary was opened for (mkstemp:
  // reading and writing).
  if (!open_stream(f, descriptor, mode)) {
    const int error = errno;
    remove_temporary(temporary.data());
    return fail(error);
  }
  f->path = target;
  f->temporary = temporary.data();
  return true;
}

bool out_file_open_spec(OUT_FILE* f, const FILE_SPEC* spec, const char* mode, bool report) {
  const std::string name = field_string(spec->name, sizeof spec->name);
  const std::string dir = field_string(spec->dir.path, sizeof spec->dir.path);
  // A directory that cannot be entered is the reason the file failed.
  const auto no_directory = [f, &dir]() {
    const int error = errno != 0 ? errno : ENOENT;
    if (f->stream != nullptr) out_file_discard(f);
    f->temporary.clear();
    f->published = false;
    f->path = absolute_path(dir.empty() ? "." : dir);
    if (f->path.size() > 1 && f->path.back() == '/') f->path.pop_back();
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
  struct stat written;
  if (ok && ::fstat(f->descriptor, &written) != 0) {
    ok = false;
    error = errno;
  }
  if (std::fclose(f->stream) != 0 && ok) {
    ok = false;
    error = errno;
  }
  f->stream = nullptr;
  // The stream's own record names the cause of a failed write or close.
  if (!ok && f->error != 0) error = f->error;
  if (ok && !f->temporary.empty()) {
    const pending_file file = {f->temporary, f->path, written.st_ino};
    if (group_depth > 0) {
      pending.push_back(file);
      return true;
    }
    if (commit_files({file})) {
      f->temporary.clear();
      f->published = true;
      return true;
    }
    ok = false;
    error = errno;
  }
  if (ok) return true;
  note_failure(f, error);
  keep_failure(f);
  if (!f->temporary.empty()) remove_temporary(f->temporary);
  f->temporary.clear();
  errno = error;  // for the writer's message
  return false;
}

void out_file_discard(OUT_FILE* f) {
  if (f->stream != nullptr) {
    keep_failure(f);  // a write that failed before the writer gave up
    std::fclose(f->stream);
  }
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
  report_line(f->path, f->error);
}

void out_file_report_reason(const OUT_FILE* f, const char* reason) {
  if (f != nullptr && !f->path.empty()) iError("  %s: %s", shown_path(f->path).c_str(), reason);
}

void out_file_note_error(OUT_FILE* f, int error) {
  if (f != nullptr) note_failure(f, error);
}

void out_file_report_write_failure(void) {
  if (failed_error != 0) report_line(failed_path, failed_error);
  failed_path.clear();
  failed_error = 0;
}

std::string out_file_target(const char* name) {
  std::string native = name != nullptr ? name : "";
  for (char& c : native)
    if (c == '\\') c = '/';
  std::string refused_link;
  return link_target(absolute_path(native), &refused_link);
}

bool out_file_is_lock_name(const char* name) {
  const size_t length = sizeof kLockName - 1;
  if (name == nullptr || std::strncmp(name, kLockName, length) != 0) return false;
  if (name[length] == '\0') return true;
  // A list file: the lock's name, a dot and a user's number.
  return name[length] == '.' && name[length + 1] != '\0' &&
         std::strspn(name + length + 1, "0123456789") == std::strlen(name + length + 1);
}

bool out_file_check_lock(const char* name) {
  const std::string dir = directory_of(out_file_target(name));
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return true;  // the save names the folder
  const std::string path = lock_path(dir, st);
  bool created;
  const int descriptor = open_lock_file(path, false, &created);
  if (descriptor < 0 && errno == ENOENT) return true;  // the save makes it
  const lock_state state = check_lock(path, descriptor, errno, (st.st_mode & S_ISVTX) != 0);
  bool ok = state != lock_state::refused;  // one gone meanwhile: the save makes it
  // A list that the save would refuse, read while no run writes it.
  if (state == lock_state::usable && ::flock(descriptor, LOCK_SH | LOCK_NB) == 0) {
    bool found, forward;
    std::vector<journal_entry> entries;
    ok = read_journal({path, descriptor}, dir, &found, &forward, &entries);
  }
  if (descriptor >= 0) ::close(descriptor);
  return ok;
}

void out_file_set_lock_wait(int seconds) {
  lock_wait_seconds = seconds > 0 ? seconds : kLockWaitSeconds;
}

void out_group_begin(void) {
  if (group_depth++ == 0) {
    failed_path.clear();
    failed_error = 0;
  }
}

bool out_group_end(bool keep) {
  if (group_depth == 0) return true;
  if (!keep) group_failed = true;
  if (--group_depth > 0) return true;
  keep = keep && !group_failed;
  group_failed = false;
  bool ok = true;
  int error = 0;
  if (keep) {
    ok = commit_files(pending);
    error = errno;
  } else {
    for (const pending_file& p : pending) remove_temporary(p.temporary);
  }
  pending.clear();
  if (!ok) errno = error;
  return ok;
}
