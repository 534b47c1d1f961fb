// Output files take their names: under the lock of their directory, a
// group of several files together or not at all, with a list of renames
// that the next run finishes when a run is killed between them.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/iface.h"
#include "core/outfile.h"
#include "core/outfile_internal.h"

using namespace outfile_internal;

namespace {

// ---- what a file system keeps ----
//
// A share mounted with one mode for every file (CIFS file_mode=0777, WSL's
// Windows drives, vboxsf, vfat umask=000) or one owner (NFS with root
// squash, sshfs without id mapping, CIFS uid=) shows owners and modes that
// guard nothing.  Whether a file system keeps them is judged by the files
// this run creates there (its temporaries, its locks), per device: one that
// shows a file of this run's with another owner or mode does not keep them.
// Where none has been created yet, a probe file is made and removed.

struct device_verdict {
  dev_t device;
  bool keeps;
};
std::vector<device_verdict> verdicts;

// Whether the file system of directory `dir`, on device `device`, keeps
// owners and modes; true when no probe can be made there (nothing of this
// run's can be written there either).
bool keeps_owners_and_modes(const std::string& dir, dev_t device) {
  for (const device_verdict& v : verdicts)
    if (v.device == device) return v.keeps;
  std::string pattern = in_directory(dir, hidden_prefix("ostrand-probe") + "XXXXXX");
  sigset_t all, outside;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &outside);
  const int descriptor = ::mkostemp(&pattern[0], O_CLOEXEC);
  if (descriptor >= 0) note_temporary(pattern);
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  if (descriptor < 0) return true;
  if (::fchmod(descriptor, 0600) == 0) judge_created_file(descriptor, 0600);
  ::close(descriptor);
  remove_temporary(pattern);
  for (const device_verdict& v : verdicts)
    if (v.device == device) return v.keeps;
  return true;
}

// ---- looking at files ----

// What a list records of a file: its inode number and size.  A name holds
// what the list recorded only while both agree, so a file that has taken a
// freed inode number since is not taken for it.
struct file_id {
  ino_t inode = 0;  // 0: no file
  off_t size = 0;
  bool none() const { return inode == 0; }
  bool operator==(const file_id& other) const {
    return inode == other.inode && size == other.size;
  }
  bool operator!=(const file_id& other) const { return !(*this == other); }
};

// lstat(2) of the files of a group while it takes its names.  The test
// hook OSTRAND_TEST_FAIL_LSTATS fails them by their numbers.
int lstat_step(const std::string& path, struct stat* st) {
  static injected_failures looks;
  if (injected_failure("OSTRAND_TEST_FAIL_LSTATS", &looks)) return -1;
  return ::lstat(path.c_str(), st);
}

// Looks at the file `path` (not followed): 0 with *id set; ENOENT with *id
// none when there is none; else the errno of the look, which says nothing
// of the file.
int look(const std::string& path, file_id* id) {
  *id = file_id();
  struct stat st;
  if (lstat_step(path, &st) != 0) return errno;
  id->inode = st.st_ino;
  id->size = st.st_size;
  return 0;
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// ---- the steps of the renames, and their test hooks ----

// rename(2) of the steps of a group and of a single file's name;
// `noreplace`: never over a file that has taken the name (where the file
// system knows no such rename, the name was found empty just before).
int rename_step(const std::string& from, const std::string& to, bool noreplace = false) {
  static injected_failures renames;
  if (injected_failure("OSTRAND_TEST_FAIL_RENAMES", &renames)) return -1;
  if (!noreplace) return ::rename(from.c_str(), to.c_str());
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  return ::rename(from.c_str(), to.c_str());
}

// link(2) of a backup or of a new file's name.  The test hook
// OSTRAND_TEST_FAIL_LINKS fails links by their numbers as a file system
// that makes no links does (EPERM).
int link_step(const std::string& from, const std::string& to) {
  static injected_failures links;
  if (injected_failure("OSTRAND_TEST_FAIL_LINKS", &links)) {
    errno = EPERM;
    return -1;
  }
  return ::link(from.c_str(), to.c_str());
}

// unlink(2) of what is left once the files have their names (a backup, a
// temporary kept as a second link).
int unlink_leftover(const std::string& path) {
  static injected_failures unlinks;
  if (injected_failure("OSTRAND_TEST_FAIL_UNLINKS", &unlinks)) return -1;
  return ::unlink(path.c_str());
}

// ---- locks held while files take their names ----
//
// Files take their names under an exclusive advisory lock (flock) of a lock
// file in their directory (a group's files all lie in one), held from
// before the first rename to after the last: another run that writes there
// waits, so a group's files always come from one run, and a list of renames
// that a killed run left in the lock file is finished before any other file
// takes its name.  The lock is a file, not the directory: a directory that
// the user may write but not read cannot be opened, and a wrapper's lock on
// the directory ("flock DIR ostrandc ...") must not hold the run.
//
// The lock file exists only while a run holds it: the run removes it before
// it lets go, unless it keeps a list in it.  A run that gets the lock of a
// file no longer under the name (removed or replaced by its holder) starts
// again with the name's file.  A lock that nobody holds and that holds no
// list (a killed run's) is simply taken.  A run that finds the lock held
// says so and waits, at most lock_wait_seconds.
//
// Which lock, and what it must be.  Everywhere: a regular file with one
// link, opened without following a link and without blocking, so that
// nothing elsewhere is ever written through it.
// - In a directory with the sticky bit (/tmp), where the owner of a file is
//   what guards it, each user's runs keep apart by the user's own lock
//   ".ostrand.lock.UID", which must be the user's file that no other user
//   may write; what another user leaves under any name plays no part.
// - Elsewhere ".ostrand.lock" is shared: whoever may write the directory
//   may replace its files anyway, so the lock's owner decides nothing; it
//   must only be a file that no one but the directory's writers may write.
//   Another user's lock is waited for while a run holds it, and a list in
//   it is finished as the user's own.
// A lock that this run created is its own whatever owner and mode the file
// system shows, and where the file system keeps no owners and modes none
// is held against a lock.  A lock this run may not write (another user's)
// is taken over once held: a copy of this user's, holding the same list,
// is locked and renamed over it.
const char kLockName[] = ".ostrand.lock";
constexpr int kLockWaitSeconds = 60;
int lock_wait_seconds = kLockWaitSeconds;
bool failure_told = false;  // see commit_failure_told

struct held_lock {
  std::string path;
  int descriptor = -1;     // -1: not held
  bool others = false;     // another user's list may be in it (its owner below)
  uid_t owner = 0;         // the owner of the file found under the name
  bool list_left = false;  // holds a list that stays: the file is kept
  size_t list_end = 0;     // bytes of the lists that stay in it

  held_lock() = default;
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;
  ~held_lock();
};

// Removes the file `path` when it is still the file open as `descriptor`.
void remove_if_still(const std::string& path, int descriptor) {
  struct stat opened, named;
  if (::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
    ::unlink(path.c_str());
}

held_lock::~held_lock() {
  if (descriptor < 0) return;
  // Removed while still locked: a run that waits for this file finds it
  // gone once it has the lock, and starts again.
  if (!list_left) remove_if_still(path, descriptor);
  forget_temporary(path);
  ::close(descriptor);  // the close unlocks
}

double monotonic_seconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The path of this user's lock in directory `dir`, whose status is `st`.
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

// "a file of alice's", "a FIFO of nobody's": the file of status `st`.
std::string file_and_owner(const struct stat& st) {
  const std::string kind = S_ISREG(st.st_mode)    ? "a file"
                           : S_ISLNK(st.st_mode)  ? "a symbolic link"
                           : S_ISDIR(st.st_mode)  ? "a folder"
                           : S_ISFIFO(st.st_mode) ? "a FIFO"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "a device";
  return kind + " of " + user_name(st.st_uid) + "'s";
}

// Whether only users who may write the directory of status `dir` may write
// the file of status `st`, as the modes show: its owner (the file's group
// standing for the owner's, as a directory's setgid bit gives it), its
// group and everyone else.  Root writes any directory.
bool writers_within_directory(const struct stat& st, const struct stat& dir) {
  const bool everyone = (dir.st_mode & S_IWOTH) != 0;
  const bool group = everyone || (st.st_gid == dir.st_gid && (dir.st_mode & S_IWGRP));
  if ((st.st_mode & S_IWOTH) && !everyone) return false;
  if ((st.st_mode & S_IWGRP) && !group) return false;
  return st.st_uid == ::geteuid() || st.st_uid == 0 || group ||
         (st.st_uid == dir.st_uid && (dir.st_mode & S_IWUSR));
}

// A lock file as open_lock_file finds it.
struct opened_lock {
  int descriptor = -1;
  bool created = false;   // by this run
  bool writable = false;  // opened for writing
  bool found = false;     // st holds what is under the name
  struct stat st;
  int error = 0;  // of a failed open
};

// Opens the lock file `path`, never through a link and never when it is no
// regular file (a FIFO, a device), for reading and writing, or for reading
// where the user may not write it; creating it (mode 0644) when missing and
// `create`.  True with o->descriptor; false with o->error (ENOENT: there is
// none, and it was not to be created) and, when something is under the
// name, o->found and its status.
bool open_lock_file(const std::string& path, bool create, opened_lock* o) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int tries = 0; tries < 100; ++tries) {
    o->found = ::lstat(path.c_str(), &o->st) == 0;
    if (o->found && !S_ISREG(o->st.st_mode)) {
      o->error = S_ISDIR(o->st.st_mode) ? EISDIR : S_ISLNK(o->st.st_mode) ? ELOOP : EINVAL;
      return false;
    }
    o->writable = true;
    o->descriptor = ::open(path.c_str(), O_RDWR | flags);
    if (o->descriptor < 0 && errno == EACCES) {
      o->writable = false;
      o->descriptor = ::open(path.c_str(), O_RDONLY | flags);
    }
    if (o->descriptor < 0 && errno == ENOENT && create) {
      o->writable = true;
      o->descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
      if (o->descriptor < 0 && errno == EEXIST) continue;
      if (o->descriptor >= 0) {
        // Readable by every user of the directory, whatever the mask.
        ::fchmod(o->descriptor, 0644);
        judge_created_file(o->descriptor, 0644);
        o->created = true;
      }
    }
    if (o->descriptor < 0) {
      o->error = errno;
      return false;
    }
    if (::fstat(o->descriptor, &o->st) == 0) {
      o->found = true;
      return true;
    }
    o->error = errno;
    ::close(o->descriptor);
    o->descriptor = -1;
    return false;
  }
  o->error = ENOLCK;
  return false;
}

// Whether the lock `o` (its file's status o->st) at `path`, in a directory
// of status `dir`, may serve as this run's lock; false after the message
// that names it and its owner (errno EACCES).
bool lock_usable(const std::string& path, const opened_lock& o, const struct stat& dir) {
  const bool sticky = (dir.st_mode & S_ISVTX) != 0;
  const struct stat& st = o.st;
  std::string what;
  if (!S_ISREG(st.st_mode)) {
    what = file_and_owner(st);
  } else if (st.st_nlink != 1) {
    what = file_and_owner(st) + " with " + std::to_string(st.st_nlink) + " links";
  } else if (!o.created) {
    const bool own = st.st_uid == ::geteuid();
    const bool trusted = sticky ? own && !(st.st_mode & (S_IWGRP | S_IWOTH))
                                : writers_within_directory(st, dir);
    if (!trusted && keeps_owners_and_modes(directory_of(path), st.st_dev))
      what = file_and_owner(st) + (!sticky  ? " that users who may not write the folder may write"
                                   : own    ? " that other users may write"
                                            : "");
  }
  if (what.empty()) return true;
  if (sticky)
    iError(
        "Can not use the lock %s: it is %s; a lock must be a file of this user's alone, "
        "with one link.",
        shown_path(path).c_str(), what.c_str());
  else
    iError(
        "Can not use the lock %s: it is %s; a lock must be a file with one link that only "
        "the folder's users may write, and they may remove this one.",
        shown_path(path).c_str(), what.c_str());
  errno = EACCES;
  return false;
}

// The message of a lock that cannot be opened or taken: its name and the
// system's reason, and, for a file of another user's in a directory
// without the sticky bit, its owner and that the folder's users may remove
// it.  errno is set to `error`.
void report_lock_failure(const std::string& path, const opened_lock& o, int error,
                         const struct stat& dir) {
  if (o.found && S_ISREG(o.st.st_mode) && o.st.st_uid != ::geteuid() &&
      !(dir.st_mode & S_ISVTX))
    iError("Can not take the lock %s, %s: %s; the folder's users may remove it.",
           shown_path(path).c_str(), file_and_owner(o.st).c_str(), std::strerror(error));
  else
    iError("Can not take the lock %s: %s", shown_path(path).c_str(), std::strerror(error));
  errno = error;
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

// Reads the whole lock file open as `descriptor` into *bytes, at most one
// byte more than a list may take.  False, errno set, when it cannot.
constexpr size_t kJournalLimit = 1 << 20;
bool read_lock_file(int descriptor, std::string* bytes) {
  bytes->clear();
  std::vector<char> buffer(65536);
  while (bytes->size() <= kJournalLimit) {
    const ssize_t n = ::pread(descriptor, buffer.data(), buffer.size(),
                              static_cast<off_t>(bytes->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes->append(buffer.data(), static_cast<size_t>(n));
  }
  return true;
}

// Writes all of `text` at byte `at` of the file open as `descriptor`.
// False, errno set (a write cut short by a full disc or a size limit
// fails with the next write's reason).
bool write_all_at(int descriptor, const std::string& text, off_t at) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::pwrite(descriptor, text.data() + done, text.size() - done,
                               at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Makes the lock at `path`, which this run holds as `descriptor` but may
// not write, this user's own: a copy holding the same lists, locked before
// it is renamed over the name, so that the name always holds a lock this
// run holds and no list is ever lost.  → the copy's descriptor (the other
// one closed), or -1 after the message.
int take_over_lock(const std::string& path, int descriptor) {
  std::string bytes, copy = path + "-XXXXXX";
  int error = 0;
  const int made = read_lock_file(descriptor, &bytes) ? ::mkostemp(&copy[0], O_CLOEXEC) : -1;
  if (made < 0) error = errno;
  if (made >= 0) {
    note_temporary(copy);
    ::fchmod(made, 0644);
    judge_created_file(made, 0644);
    const bool ok = ::flock(made, LOCK_EX | LOCK_NB) == 0 && write_all_at(made, bytes, 0) &&
                    ::fsync(made) == 0 && ::rename(copy.c_str(), path.c_str()) == 0;
    if (ok) {
      forget_temporary(copy);
      ::close(descriptor);
      return made;
    }
    error = errno;
    ::close(made);
    remove_temporary(copy);
  }
  iError("Can not take the lock %s: %s", shown_path(path).c_str(), std::strerror(error));
  errno = error;
  return -1;
}

// Test hook: holds a run between the lock file's open and its checks.
void hold_at_lock_open(bool* opened_before) {
  if (!*opened_before) hold_for_test("OSTRAND_TEST_HOLD_LOCK_OPEN");
  *opened_before = true;
}

// Whether the lock `o` is still the file under its name `path` once locked,
// and still one with one link: *gone true when it is not (removed or
// replaced by its holder meanwhile: the name is to be opened again).  False
// after the message when links have been made to it meanwhile.
bool still_the_lock(const std::string& path, opened_lock* o, const struct stat& dir, bool* gone) {
  struct stat named;
  *gone = ::fstat(o->descriptor, &o->st) != 0 || o->st.st_nlink == 0 ||
          ::lstat(path.c_str(), &named) != 0 || named.st_dev != o->st.st_dev ||
          named.st_ino != o->st.st_ino;
  return *gone || lock_usable(path, *o, dir);
}

enum class lock_taken { held, gone, refused };

// Opens and locks the lock file `path` of a directory of status `dir`,
// waiting (`wait`) while another run holds it.  held: *o is this run's
// lock; gone: the file was removed or replaced by its holder meanwhile (the
// name is to be opened again); refused: after the message, errno set.
template <typename Wait>
lock_taken take_lock_file(const std::string& path, const struct stat& dir, Wait wait,
                          bool* opened_before, opened_lock* o) {
  if (!open_lock_file(path, true, o)) {
    if (o->found && !S_ISREG(o->st.st_mode))
      lock_usable(path, *o, dir);  // says what it is
    else
      report_lock_failure(path, *o, o->error, dir);
    return lock_taken::refused;
  }
  hold_at_lock_open(opened_before);
  if (o->st.st_nlink == 0) return lock_taken::gone;  // removed by its holder as it was opened
  if (!lock_usable(path, *o, dir)) return lock_taken::refused;
  int error;
  do error = ::flock(o->descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  while (error == EINTR || (error == EWOULDBLOCK && wait()));
  if (error != 0) {
    if (error != EWOULDBLOCK) report_lock_failure(path, *o, error, dir);
    errno = error;
    return lock_taken::refused;
  }
  bool gone;
  if (!still_the_lock(path, o, dir, &gone)) return lock_taken::refused;
  return gone ? lock_taken::gone : lock_taken::held;
}

// Takes this user's lock of the directory of the file `file` into *lock,
// waiting for another holder at most lock_wait_seconds (with the signals of
// `outside` let through meanwhile).  True when held; false after the
// message, errno set.
bool lock_directory(const std::string& file, const sigset_t* outside, held_lock* lock) {
  const std::string dir = directory_of(file);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    const int error = errno;
    iError("Can not take the lock of the directory %s: %s", shown_path(dir).c_str(),
           std::strerror(error));
    errno = error;
    return false;
  }
  const double deadline = monotonic_seconds() + lock_wait_seconds;
  const std::string path = lock_path(dir, st);
  bool told = false, opened_before = false;
  const auto wait = [&]() {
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
  opened_lock o;
  lock_taken taken;
  while ((taken = take_lock_file(path, st, wait, &opened_before, &o)) != lock_taken::held) {
    const int error = errno;
    if (o.descriptor >= 0) ::close(o.descriptor);
    if (taken == lock_taken::refused) {
      errno = error;
      return false;
    }
    o = opened_lock();
  }
  const uid_t owner = o.st.st_uid;
  const off_t size = o.st.st_size;
  if (!o.writable && (o.descriptor = take_over_lock(path, o.descriptor)) < 0) return false;
  lock->path = path;
  lock->descriptor = o.descriptor;
  lock->owner = owner;
  lock->others =
      owner != ::geteuid() && !(st.st_mode & S_ISVTX) && keeps_owners_and_modes(dir, st.st_dev);
  // A signal that ends the run removes it, unless it holds a list (a killed
  // run's, not yet finished).
  if (size == 0) note_temporary(path);
  return true;
}

// ---- the list of renames kept in the lock file ----
//
// A group of several files is replaced in steps (each earlier file kept
// under a hidden backup name, each temporary renamed over its name, the
// backups removed), and a run killed outright between two steps would leave
// a mixed set.  So before the first step the run writes the list of its
// steps into the lock file of the directory and syncs it; the lock file
// goes after the last step.  A later run that takes the lock and finds a
// list finishes it before anything else: forward (every new file takes its
// name, the backups are removed) while every new file is still there, else
// back (the new files removed, the earlier ones back under their names).
// A run that turns back after a failed step adds a "back" list after its
// forward one first.  A file that had no earlier one takes its name as a
// second link of its temporary (a rename where the file system makes no
// links), and the temporary goes with the backups.
//
// A list, each field ended by a NUL:
//   "ostrand renames 2", "forward" or "back", the number of files, then five
//   fields a file: temporary, name, backup ("" when there was no earlier
//   file), the new file and the earlier file as "INODE:SIZE" ("0": none);
//   last the FNV-1a 64 checksum of every byte of the list before it, in 16
//   hexadecimal digits.
// A list counts only when it is whole (its count of files and its checksum
// hold): lists are only ever added after the whole ones, so a kill while
// one is written leaves the whole lists before it, and the last whole one
// counts; what follows it is passed over.  A first list cut short is no
// list: its run had taken no step.  A lock file that does not begin with a
// list of this program's, or a whole list that names anything but hidden
// temporaries and backups of the lock's own directory and the names they
// take, each file once and never a lock, is refused whole.  A step acts
// only where the name still holds what the list recorded (the earlier
// file, nothing, or the new file already); a list one of whose names holds
// another file is left as it is, named, and kept.
const char kJournalHeader[] = "ostrand renames 2";
constexpr size_t kJournalEntries = 1024;

struct journal_entry {
  std::string temporary, name, backup;  // in the lock's directory
  file_id new_file;                     // the temporary's
  file_id old_file;                     // the earlier file's; none
};

struct journal {
  bool forward = true;
  std::vector<journal_entry> entries;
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

// Whether `name` is a lock's, or the copy of one that a run takes over
// (the lock's name, "-" and six letters or digits).
bool names_a_lock(const std::string& name) {
  const size_t dash = name.rfind('-');
  return out_file_is_lock_name(name.c_str()) ||
         (dash != std::string::npos && name.size() == dash + 7 &&
          out_file_is_lock_name(name.substr(0, dash).c_str()));
}

uint64_t checksum(const char* bytes, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string id_text(const file_id& id) {
  if (id.none()) return "0";
  return std::to_string(id.inode) + ":" + std::to_string(id.size);
}

// Reads "INODE:SIZE" or "0".  False for anything else.
bool read_id(const std::string& text, file_id* id) {
  *id = file_id();
  if (text == "0") return true;
  const size_t colon = text.find(':');
  const auto digits = [](const std::string& s) {
    return !s.empty() && s.size() < 20 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (colon == std::string::npos || !digits(text.substr(0, colon)) ||
      !digits(text.substr(colon + 1)))
    return false;
  id->inode = static_cast<ino_t>(std::strtoull(text.c_str(), nullptr, 10));
  id->size = static_cast<off_t>(std::strtoll(text.c_str() + colon + 1, nullptr, 10));
  return id->inode != 0;
}

std::string list_text(bool forward, const std::vector<journal_entry>& entries) {
  std::string text;
  for (const std::string& field :
       {std::string(kJournalHeader), std::string(forward ? "forward" : "back"),
        std::to_string(entries.size())})
    text += field + '\0';
  for (const journal_entry& e : entries)
    for (const std::string& field :
         {e.temporary, e.name, e.backup, id_text(e.new_file), id_text(e.old_file)})
      text += field + '\0';
  char sum[24];
  std::snprintf(sum, sizeof sum, "%016" PRIx64, checksum(text.data(), text.size()));
  return text + sum + '\0';
}

// Whether the entries of a whole list name only hidden files of their
// directory and the names they take, each file once and never a lock.
bool entries_valid(const std::vector<journal_entry>& entries) {
  std::vector<std::string> names;
  for (const journal_entry& e : entries) {
    if (!is_plain_name(e.name) || !is_hidden_name_of(e.temporary, e.name) ||
        (!e.backup.empty() && !is_hidden_name_of(e.backup, e.name)) || e.new_file.none() ||
        e.backup.empty() != e.old_file.none())
      return false;
    for (const std::string* name : {&e.name, &e.temporary, &e.backup}) {
      if (name->empty()) continue;
      if (names_a_lock(*name)) return false;
      names.push_back(*name);
    }
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

enum class list_read { whole, cut, foreign };

// Reads the list that begins at byte `at` of `bytes`: whole (*list set,
// *end the byte after it); cut (the bytes end before it does, or it fails
// its checksum: a list that a kill cut short); foreign (no list of this
// program's there).
list_read read_list(const std::string& bytes, size_t at, journal* list, size_t* end) {
  size_t pos = at;
  std::string f;
  const auto next = [&bytes, &pos, &f]() {
    const size_t nul = bytes.find('\0', pos);
    if (nul == std::string::npos) return false;
    f.assign(bytes, pos, nul - pos);
    pos = nul + 1;
    return true;
  };
  if (!next()) {
    const std::string rest = bytes.substr(at);
    return std::string(kJournalHeader).compare(0, rest.size(), rest) == 0 ? list_read::cut
                                                                          : list_read::foreign;
  }
  if (f != kJournalHeader) return list_read::foreign;
  if (!next()) return list_read::cut;
  if (f != "forward" && f != "back") return list_read::foreign;
  list->forward = f == "forward";
  if (!next()) return list_read::cut;
  if (f.empty() || f.size() > 4 || f.find_first_not_of("0123456789") != std::string::npos ||
      std::strtoul(f.c_str(), nullptr, 10) > kJournalEntries)
    return list_read::foreign;
  list->entries.assign(std::strtoul(f.c_str(), nullptr, 10), journal_entry());
  for (journal_entry& e : list->entries) {
    std::string* texts[] = {&e.temporary, &e.name, &e.backup};
    for (std::string* text : texts) {
      if (!next()) return list_read::cut;
      *text = f;
    }
    for (file_id* id : {&e.new_file, &e.old_file}) {
      if (!next()) return list_read::cut;
      if (!read_id(f, id)) return list_read::foreign;
    }
  }
  const size_t summed = pos - at;
  if (!next()) return list_read::cut;
  char sum[24];
  std::snprintf(sum, sizeof sum, "%016" PRIx64, checksum(bytes.data() + at, summed));
  if (f != sum) return list_read::cut;
  *end = pos;
  return entries_valid(list->entries) ? list_read::whole : list_read::foreign;
}

// Says that the lock at `path` holds something that is not a list of this
// program's, which no run follows.
void report_foreign_list(const std::string& path) {
  iError("The lock %s holds a list of renames that is not this program's; remove it.",
         shown_path(path).c_str());
}

enum class lock_content { none, list, foreign, unreadable };

// Reads the lists of the lock file open as `descriptor`: the last whole one
// (*list, *end the byte after it).  none: no whole list (an empty file, or
// a first list cut short).  unreadable: errno set.
lock_content read_lock_lists(int descriptor, journal* list, size_t* end) {
  std::string bytes;
  if (!read_lock_file(descriptor, &bytes)) return lock_content::unreadable;
  if (bytes.size() > kJournalLimit) return lock_content::foreign;
  *end = 0;
  for (size_t at = 0; at < bytes.size();) {
    journal next;
    size_t next_end = 0;
    const list_read read = read_list(bytes, at, &next, &next_end);
    if (read == list_read::foreign && at == 0) return lock_content::foreign;
    if (read != list_read::whole) break;
    *list = std::move(next);
    at = *end = next_end;
  }
  return *end > 0 ? lock_content::list : lock_content::none;
}

// Writes a list into the lock after the lists that stay in it
// (lock->list_end bytes), cuts off what followed, and syncs it.  False,
// errno set, when it cannot: what stood before stays readable.
bool write_list(held_lock* lock, bool forward, const std::vector<journal_entry>& entries) {
  const std::string text = list_text(forward, entries);
  const off_t at = static_cast<off_t>(lock->list_end);
  if (!write_all_at(lock->descriptor, text, at) ||
      ::ftruncate(lock->descriptor, at + static_cast<off_t>(text.size())) != 0 ||
      ::fsync(lock->descriptor) != 0)
    return false;
  lock->list_end += text.size();
  lock->list_left = true;
  return true;
}

void clear_lists(held_lock* lock) {
  if (::ftruncate(lock->descriptor, 0) == 0) ::fsync(lock->descriptor);
  lock->list_end = 0;
  lock->list_left = false;
}

// ---- the steps ----

// The files of a list's entry as they are now.
struct entry_files {
  file_id temporary, name, backup;
};

// Looks at the files of entry `e` of directory `dir`: 0, or the errno of a
// look that failed other than for "no such file".
int look_at_entry(const std::string& dir, const journal_entry& e, entry_files* at) {
  const std::pair<const std::string*, file_id*> files[] = {
      {&e.temporary, &at->temporary}, {&e.name, &at->name}, {&e.backup, &at->backup}};
  for (const auto& file : files) {
    if (file.first->empty()) continue;
    const int error = look(in_directory(dir, *file.first), file.second);
    if (error != 0 && error != ENOENT) return error;
  }
  return 0;
}

// Whether the name of `e` holds a file that the list did not record: not
// the earlier file, nor the new one, nor nothing.
bool holds_another_file(const journal_entry& e, const entry_files& at) {
  return !at.name.none() && at.name != e.new_file && (e.old_file.none() || at.name != e.old_file);
}

// Keeps each earlier file of the entries under its backup name: a second
// link to it, so that its name keeps the file until the temporary replaces
// it; where no link can be made, the file itself is renamed.  False (errno
// kept) when one cannot be kept.
bool make_backups(const std::string& dir, const std::vector<journal_entry>& entries) {
  for (const journal_entry& e : entries) {
    if (e.backup.empty()) continue;
    const std::string name = in_directory(dir, e.name), backup = in_directory(dir, e.backup);
    if (link_step(name, backup) == 0) continue;
    if (errno == EEXIST || rename_step(name, backup, true) != 0) {
      keep_failed_path(name, errno);
      return false;
    }
  }
  return true;
}

// Gives the temporary of entry `e` its name: over the earlier file by a
// rename; where there was none, by a second link (a rename where the file
// system makes no links), never over a file that has taken the name since.
// 0, or -1 with errno set.
int take_name(const std::string& dir, const journal_entry& e) {
  const std::string temporary = in_directory(dir, e.temporary), name = in_directory(dir, e.name);
  if (e.old_file.none()) {
    if (link_step(temporary, name) == 0) return 0;
    if (errno == EEXIST || rename_step(temporary, name, true) != 0) return -1;
  } else if (rename_step(temporary, name) != 0) {
    return -1;
  }
  forget_temporary(temporary);
  return 0;
}

// Removes `path`, a backup or a temporary kept as a second link, once the
// files have their names, counting it in *steps.  One that cannot be looked
// at or removed is named in a warning: it keeps a full copy under a hidden
// name.
void remove_leftover(const std::string& dir, const journal_entry& e, bool backup, size_t* steps) {
  const std::string path = in_directory(dir, backup ? e.backup : e.temporary);
  const std::string name = shown_path(in_directory(dir, e.name));
  const file_id& recorded = backup ? e.old_file : e.new_file;
  file_id at, named;
  int error = look(path, &at);
  if (error == ENOENT || (error == 0 && at != recorded)) return;
  if (error == 0 && !backup) {
    // A temporary goes only where its name holds the same file.
    error = look(in_directory(dir, e.name), &named);
    if (error == ENOENT || (error == 0 && named != recorded)) return;
  }
  if (error == 0 && unlink_leftover(path) == 0) {
    forget_temporary(path);
    ++*steps;
    return;
  }
  if (error == 0) error = errno;
  if (backup)
    iNote("Warning: the earlier %s is left as %s, which can not be removed: %s", name.c_str(),
          shown_path(path).c_str(), std::strerror(error));
  else
    iNote("Warning: the new %s is left as %s too, which can not be removed: %s", name.c_str(),
          shown_path(path).c_str(), std::strerror(error));
}

// The steps forward: each new file given its name where the name still
// holds what the list recorded (after the first, the test hook
// OSTRAND_TEST_HOLD_RENAMES when `hold`), then the backups and the
// temporaries kept as second links removed; *steps counts the files
// renamed or removed.  False (errno kept, and the file kept for the
// report) when a step fails or a file cannot be looked at; the backups are
// then all kept.
bool roll_forward(const std::string& dir, const std::vector<journal_entry>& entries, bool hold,
                  size_t* steps) {
  size_t renamed = 0;
  for (const journal_entry& e : entries) {
    entry_files at;
    int error = look_at_entry(dir, e, &at);
    if (error == 0 && at.name == e.new_file) continue;  // renamed already
    if (error == 0 && (at.temporary != e.new_file || holds_another_file(e, at)))
      error = at.temporary != e.new_file ? ENOENT : EEXIST;
    if (error == 0 && take_name(dir, e) != 0) error = errno;
    if (error != 0) {
      keep_failed_path(in_directory(dir, e.name), error);
      errno = error;
      return false;
    }
    ++*steps;
    if (++renamed == 1 && hold) hold_for_test("OSTRAND_TEST_HOLD_RENAMES");
  }
  for (const journal_entry& e : entries) remove_leftover(dir, e, !e.backup.empty(), steps);
  return true;
}

// The steps back for entry `e`: its temporary removed, its new file removed
// from its name where it had no earlier one, its earlier file back under
// its name from the backup.  0, or the errno of the step that failed (the
// earlier file gone: ENOENT; another file at the name: EEXIST).
int roll_back_entry(const std::string& dir, const journal_entry& e, size_t* steps) {
  entry_files at;
  if (const int error = look_at_entry(dir, e, &at)) return error;
  if (holds_another_file(e, at)) return EEXIST;
  const std::string temporary = in_directory(dir, e.temporary), name = in_directory(dir, e.name);
  // The name before the temporary: a run killed between the two leaves the
  // temporary, which its next run removes.
  if (e.old_file.none() && at.name == e.new_file) {
    if (::unlink(name.c_str()) != 0) return errno;
    ++*steps;
  }
  if (at.temporary == e.new_file) {
    remove_temporary(temporary);
    ++*steps;
  }
  if (e.old_file.none()) return 0;
  if (at.name == e.old_file) {
    // The name kept its file: the backup is a second link of it.
    if (at.backup == e.old_file) remove_leftover(dir, e, true, steps);
    return 0;
  }
  if (at.backup != e.old_file) return ENOENT;
  if (rename_step(in_directory(dir, e.backup), name) != 0) return errno;
  ++*steps;
  return 0;
}

// The steps back of every entry; *steps counts the files renamed or
// removed.  False (errno of the first failure) when an earlier file cannot
// be put back; the other entries are still taken back.
bool roll_back(const std::string& dir, const std::vector<journal_entry>& entries,
               size_t* steps) {
  int first = 0;
  for (const journal_entry& e : entries) {
    const int error = roll_back_entry(dir, e, steps);
    if (first == 0) first = error;
  }
  errno = first;
  return first == 0;
}

std::string shown_names(const std::string& dir, const std::vector<journal_entry>& entries) {
  std::string names;
  for (const journal_entry& e : entries)
    names += (names.empty() ? "" : ", ") + shown_path(in_directory(dir, e.name));
  return names;
}

// Says that the list in `lock` cannot be finished (the files named,
// `why`), and that it stays there; in a lock of another user's, whose it
// is and that the folder's users may remove it.
void report_unfinished(const held_lock& lock, const std::vector<journal_entry>& entries,
                       const std::string& why) {
  const std::string dir = directory_of(lock.path);
  const std::string whose =
      lock.others ? ", a file of " + user_name(lock.owner) + "'s that the folder's users may remove"
                  : "";
  iError("Can not finish the output of an interrupted run (%s): %s; its list stays in the lock %s%s.",
         shown_names(dir, entries).c_str(), why.c_str(), shown_path(lock.path).c_str(),
         whose.c_str());
}

// Whether the names of the list all hold what it recorded and every file
// can be looked at; false after the message (the list stays).  *can_go
// says for each entry whether its new file is still there.
bool names_as_recorded(const held_lock& lock, const journal& list, std::vector<bool>* can_go) {
  const std::string dir = directory_of(lock.path);
  std::string others;
  for (const journal_entry& e : list.entries) {
    entry_files at;
    if (const int error = look_at_entry(dir, e, &at)) {
      report_unfinished(lock, list.entries, std::strerror(error));
      return false;
    }
    if (holds_another_file(e, at))
      others += (others.empty() ? "" : ", ") + shown_path(in_directory(dir, e.name));
    can_go->push_back(at.name == e.new_file || at.temporary == e.new_file);
  }
  if (others.empty()) return true;
  report_unfinished(lock, list.entries,
                    others + " now hold" + (others.find(", ") == std::string::npos ? "s" : "") +
                        " another file (remove the lock to leave the files as they are)");
  return false;
}

// Finishes the list of renames that a killed run left in the lock `lock`,
// saying so when a file was renamed or removed: forward while every new
// file is still there, else back.  True when there was none or it is
// finished (the lists then cleared); false after the message, errno set
// (a list refused, a name that holds another file, a step that failed:
// the list and the lock file stay for the next run, or for the user).
bool finish_interrupted_run(held_lock* lock) {
  journal list;
  const lock_content found = read_lock_lists(lock->descriptor, &list, &lock->list_end);
  lock->list_left = found != lock_content::none;
  if (found == lock_content::unreadable) {
    const int error = errno;
    iError("Can not read the lock %s: %s", shown_path(lock->path).c_str(), std::strerror(error));
    errno = error;
    return false;
  }
  if (found == lock_content::foreign) {
    report_foreign_list(lock->path);
    errno = EINVAL;
    return false;
  }
  if (found == lock_content::none) {
    clear_lists(lock);  // at most a list cut short, whose run took no step
    return true;
  }
  const std::string dir = directory_of(lock->path);
  std::vector<bool> can_go;
  if (!names_as_recorded(*lock, list, &can_go)) {
    errno = EEXIST;
    return false;
  }
  bool forward =
      list.forward && std::find(can_go.begin(), can_go.end(), false) == can_go.end();
  if (list.forward && !forward) write_list(lock, false, list.entries);
  size_t steps = 0;
  bool ok = forward ? roll_forward(dir, list.entries, false, &steps)
                    : roll_back(dir, list.entries, &steps);
  if (!ok && forward) {
    forward = false;
    write_list(lock, false, list.entries);
    ok = roll_back(dir, list.entries, &steps);
  }
  if (!ok) {
    const int error = errno;
    report_unfinished(*lock, list.entries, std::strerror(error));
    errno = error;
    return false;
  }
  if (steps > 0)
    iNote(forward ? "Completed the output of an interrupted run: %s"
                  : "Restored the earlier files of an interrupted run: %s",
          shown_names(dir, list.entries).c_str());
  clear_lists(lock);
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
    if (!names_a_lock(backup) && ::lstat(in_directory(dir, backup).c_str(), &st) != 0)
      return backup;
  }
}

// The entries of the list of a group's files: each file's temporary synced
// and recorded, its earlier file (a regular file under the name) recorded
// with a backup name.  False, errno set and the file kept for the report,
// when a file cannot be synced or looked at: no step is taken on a doubt.
bool group_entries(const std::vector<pending_file>& files, std::vector<journal_entry>* entries) {
  for (const pending_file& f : files) {
    journal_entry e;
    e.temporary = base_name(f.temporary);
    e.name = base_name(f.path);
    // The temporary reaches the disc before any list names it (one that its
    // mode lets this user neither read nor write is left to the system).
    int descriptor = ::open(f.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) descriptor = ::open(f.temporary.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor >= 0) {
      const bool synced = ::fsync(descriptor) == 0;
      const int error = errno;
      ::close(descriptor);
      if (!synced) {
        keep_failed_path(f.path, error);
        errno = error;
        return false;
      }
    }
    int error = look(f.temporary, &e.new_file);
    if (error == 0 && e.new_file.inode != f.inode) error = ENOENT;
    // The earlier file: a regular file, or none ("no such file"); a name
    // that cannot be looked at, or that holds something else, is a doubt.
    struct stat earlier;
    if (error == 0 && lstat_step(f.path, &earlier) != 0) {
      if (errno != ENOENT) error = errno;
    } else if (error == 0 && !S_ISREG(earlier.st_mode)) {
      error = S_ISDIR(earlier.st_mode) ? EISDIR : EEXIST;
    } else if (error == 0) {
      e.old_file.inode = earlier.st_ino;
      e.old_file.size = earlier.st_size;
      e.backup = new_backup_name(directory_of(f.path), e.name);
    }
    if (error != 0) {
      keep_failed_path(f.path, error);
      errno = error;
      return false;
    }
    entries->push_back(e);
  }
  return true;
}

// Refuses, before any step, a group whose files lie in more than one
// directory (no one list could keep it whole) or two of whose names reach
// one file (a companion name that is a link to another file of the group,
// which would keep one file of the two).  False after the message.
bool group_can_be_kept_whole(const std::vector<pending_file>& files) {
  std::string names;
  for (const pending_file& f : files) {
    names += (names.empty() ? "" : ", ") + shown_path(f.path);
    if (directory_of(f.path) == directory_of(files[0].path)) continue;
    struct stat a, b;
    if (::stat(directory_of(f.path).c_str(), &a) == 0 &&
        ::stat(directory_of(files[0].path).c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
      continue;
    iError(
        "The files of one output (%s) lie in more than one folder: they can not take their "
        "names together.",
        names.c_str());
    errno = ENOTSUP;
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t k = 0; k < i; ++k) {
      if (files[k].path != files[i].path) continue;
      iError("Two files of one output are one file (%s): they can not both take their names.",
             shown_path(files[i].path).c_str());
      errno = ENOTSUP;
      return false;
    }
  }
  return true;
}

// Takes the group of `lock`'s directory back after a failed step: a "back"
// list added first, then every step undone.  True when the earlier files
// are whole again (the lists cleared); false after the message, the lists
// kept in the lock for the next run.
bool take_group_back(held_lock* lock, const std::vector<journal_entry>& entries, size_t* steps) {
  const std::string dir = directory_of(lock->path);
  const bool back_kept = write_list(lock, false, entries);
  if (roll_back(dir, entries, steps)) {
    clear_lists(lock);
    return true;
  }
  // What stays in the lock decides what the next run does: the back list
  // restores the earlier files; the forward list alone completes the new
  // ones while all of them are still there, else restores the earlier ones.
  iError("Can not restore the earlier files (%s): %s; the next output into %s %s them.",
         shown_names(dir, entries).c_str(), std::strerror(errno), shown_path(dir).c_str(),
         back_kept ? "restores" : "completes or restores");
  lock->list_left = true;
  return false;
}

// Replaces the names of a group of several files of one directory, whose
// lock `lock` holds: the list written, the backups made, the renames, the
// backups removed; on a failure every step taken back, so that the earlier
// files stay whole.  True when every file has its name; false, errno kept
// from the failure.
bool replace_group(const std::vector<pending_file>& files, held_lock* lock) {
  std::vector<journal_entry> entries;
  if (!group_entries(files, &entries)) return false;
  if (!write_list(lock, true, entries)) {
    const int error = errno;
    keep_failed_path(lock->path, error);
    clear_lists(lock);
    errno = error;
    return false;
  }
  const std::string dir = directory_of(lock->path);
  size_t steps = 0;
  if (make_backups(dir, entries) && roll_forward(dir, entries, true, &steps)) {
    clear_lists(lock);
    return true;
  }
  const int error = errno;
  take_group_back(lock, entries, &steps);
  errno = error;
  return false;
}

}  // namespace

namespace outfile_internal {

void judge_created_file(int descriptor, mode_t given) {
  struct stat st;
  if (::fstat(descriptor, &st) != 0) return;
  const bool keeps = st.st_uid == ::geteuid() && (st.st_mode & 0777) == (given & 0777);
  for (device_verdict& v : verdicts) {
    if (v.device != st.st_dev) continue;
    v.keeps = v.keeps && keeps;
    return;
  }
  verdicts.push_back({st.st_dev, keeps});
}

bool commit_failure_told() { return failure_told; }

bool commit_files(const std::vector<pending_file>& files) {
  failure_told = false;
  if (files.empty()) return true;
  sigset_t all, outside;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &outside);
  // A group that no one list could keep whole is refused before any lock.
  bool ok = files.size() == 1 || group_can_be_kept_whole(files);
  int error = errno;
  {
    held_lock lock;
    ok = ok && lock_directory(files[0].path, &outside, &lock) && finish_interrupted_run(&lock);
    failure_told = !ok;
    if (ok && files.size() == 1) {
      ok = rename_step(files[0].temporary, files[0].path) == 0;
      if (ok)
        forget_temporary(files[0].temporary);
      else
        keep_failed_path(files[0].path, errno);
    } else if (ok) {
      ok = replace_group(files, &lock);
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

}  // namespace outfile_internal

bool out_file_is_lock_name(const char* name) {
  const size_t length = sizeof kLockName - 1;
  if (name == nullptr || std::strncmp(name, kLockName, length) != 0) return false;
  if (name[length] == '\0') return true;
  // A user's own lock: the lock's name, a dot and a user's number.
  return name[length] == '.' && name[length + 1] != '\0' &&
         std::strspn(name + length + 1, "0123456789") == std::strlen(name + length + 1);
}

bool out_file_check_lock(const char* name) {
  const std::string dir = directory_of(out_file_target(name));
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return true;  // the save names the folder
  const std::string path = lock_path(dir, st);
  opened_lock o;
  if (!open_lock_file(path, false, &o)) {
    if (o.error == ENOENT) return true;  // the save makes it
    if (o.found && !S_ISREG(o.st.st_mode)) return lock_usable(path, o, st);
    report_lock_failure(path, o, o.error, st);
    return false;
  }
  // One removed meanwhile: the save makes it anew.
  bool ok = o.st.st_nlink == 0 || lock_usable(path, o, st);
  // A list that the save would refuse, read while no run writes it.
  if (ok && o.st.st_nlink > 0 && ::flock(o.descriptor, LOCK_SH | LOCK_NB) == 0) {
    journal list;
    size_t end = 0;
    if (read_lock_lists(o.descriptor, &list, &end) == lock_content::foreign) {
      report_foreign_list(path);
      ok = false;
    }
  }
  ::close(o.descriptor);
  return ok;
}

void out_file_set_lock_wait(int seconds) {
  lock_wait_seconds = seconds > 0 ? seconds : kLockWaitSeconds;
}
