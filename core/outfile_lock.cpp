// Output files take their names: under the lock of their directory, a
// group of several files together or not at all, with a list of renames
// that the next run finishes when a run is killed between them.  What the
// step promises is stated once, in core/outfile.h; this file is how it is
// kept.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

namespace outfile_internal {

// ---- files as a list records them ----

file_id id_of(const struct stat& st) {
  file_id id;
  id.present = true;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

bool same_file(const file_id& recorded, const file_id& now, bool inodes_last) {
  if (!recorded.present || !now.present) return recorded.present == now.present;
  // The bytes decide where both are known: a file system that dates to the
  // second gives two files written in one second one time, and some date a
  // file anew when they rename it.
  if (recorded.printed && now.printed)
    return recorded.size == now.size && recorded.print == now.print;
  const bool timed = recorded.mtime.tv_sec != -1;
  if ((inodes_last || !timed) && recorded.inode != now.inode) return false;
  if (recorded.size >= 0 && recorded.size != now.size) return false;
  return !timed || (recorded.mtime.tv_sec == now.mtime.tv_sec &&
                    recorded.mtime.tv_nsec == now.mtime.tv_nsec);
}

std::string random_letters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long state = 0;
  // Seeded from the system's random source (else the clock and the process),
  // so that another user can not foresee the names.
  if (state == 0 && ::getrandom(&state, sizeof state, GRND_NONBLOCK) != sizeof state) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^
            static_cast<unsigned long long>(::getpid()) ^
            static_cast<unsigned long long>(now.tv_sec);
  }
  std::string letters;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    letters += kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  return letters;
}

bool inodes_last(const std::string& dir) {
  struct statfs fs;
  if (::statfs(dir.c_str(), &fs) != 0) return true;
  // FAT, exFAT, FUSE (exfat-fuse, and bindfs without use_ino) and SMB
  // shares mounted without server inode numbers number a file anew each
  // time it is looked up after a remount.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44ul:      // FAT
    case 0x2011bab0ul:  // exFAT
    case 0x65735546ul:  // FUSE
    case 0xff534d42ul:  // CIFS
    case 0xfe534d42ul:  // SMB2
    case 0x517bul:      // SMB
      return false;
    default:
      return true;
  }
}

}  // namespace outfile_internal

namespace {

// Looks at the file `path` (not followed): 0 with *id set; ENOENT with *id
// none when there is none; else the errno of the look, which says nothing
// of the file.
int look(const std::string& path, file_id* id) {
  *id = file_id();
  struct stat st;
  if (lstat_step(path, &st) != 0) return errno;
  *id = id_of(st);
  return 0;
}

// ---- what a file system keeps ----
//
// Per device, owners and modes apart, and only from files this run
// created: the owner shown for such a file tells whether owners are kept;
// a mode this run chose that is shown otherwise tells that modes are not,
// and one shown as chosen tells that they are only where it gives no one
// but the owner write access (a share that shows every file writable does
// not show such a mode of its own accord).  Where nothing tells yet, a
// probe file is made under the lock's staging name and removed at once.

struct device_facts {
  dev_t device;
  int owners;  // 1 kept, 0 not kept, -1 not known yet
  int modes;
};
std::vector<device_facts> facts;

device_facts& facts_of(dev_t device) {
  for (device_facts& f : facts)
    if (f.device == device) return f;
  facts.push_back({device, -1, -1});
  return facts.back();
}

// Judges the file system of the file of status `st`, which this run has
// just created and given the mode `chosen` (`refused`: the chmod was
// refused, the file system deciding modes itself).
void judge_created(const struct stat& st, mode_t chosen, bool refused) {
  device_facts& f = facts_of(st.st_dev);
  if (st.st_uid != ::geteuid())
    f.owners = 0;
  else if (f.owners != 0)
    f.owners = 1;
  if (refused || (st.st_mode & 0777) != (chosen & 0777))
    f.modes = 0;
  else if (!(chosen & (S_IWGRP | S_IWOTH)) && f.modes != 0)
    f.modes = 1;
}

}  // namespace

int outfile_internal::set_created_mode(int descriptor, const std::string& path, mode_t mode) {
  struct stat st;
  if (::fstat(descriptor, &st) != 0) return errno;
  // Made with its mode, where the mask did not narrow it: no chmod.
  const int error = (st.st_mode & 07777) == mode || ::fchmod(descriptor, mode) == 0 ? 0 : errno;
  if (error == 0 && ::fstat(descriptor, &st) != 0) return errno;
  // A file system that decides modes itself: one that changes none, or one
  // that shows the file this run has just created as another's.
  const bool decides = error == ENOSYS || error == EOPNOTSUPP ||
                       (error == EPERM && st.st_uid != ::geteuid());
  if (error != 0 && !decides) return error;
  judge_created(st, mode, error != 0);
  // Where the file does not show as this user's with the mode chosen, the
  // file system decides who may use it: it must let its user open it for
  // reading and writing, as the run's next open and the user will.
  if (error != 0 || st.st_uid != ::geteuid() || (st.st_mode & 07777) != mode) {
    const int again = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (again < 0) return errno;
    ::close(again);
  }
  return 0;
}

namespace {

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

// ---- locks ----
//
// The lock is taken with flock(2), which another run waits for; a lock
// that no run holds (a killed run's) is simply taken.  Its holder removes
// it while it still holds it, so a run that gets the lock of a file no
// longer under the name (removed or replaced meanwhile) starts again with
// the name's file.  The lock is a file, not the directory: a directory that
// the user may write but not read cannot be opened, and a wrapper's lock on
// the directory ("flock DIR ostrandc ...") must not hold the run.
//
// Where the mask would narrow the mode a lock is made with, it is made
// under the staging name (the lock's name and "-staged"), given its mode,
// locked, and renamed to the lock's name without replacing anything
// (linked where the file system knows no such rename).  The staging name
// also serves a lock taken over (a copy of a lock this run may not write,
// renamed over it) and the probe of a file system.  A file under it is
// always locked by the run that uses it; one that no run holds is a killed
// run's, which the next run that needs the name, or that holds the lock,
// removes.
const char kLockName[] = ".ostrand.lock";
const char kStagingSuffix[] = "-staged";
constexpr int kLockWaitSeconds = 60;
int lock_wait_seconds = kLockWaitSeconds;

double monotonic_seconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void pause_a_moment() {
  const struct timespec pause = {0, 20 * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
}

// Pauses a moment with the signals of `outside` let through, so that a
// waiting run can still be interrupted.
void pause_with_signals(const sigset_t* outside) {
  sigset_t held;
  ::sigprocmask(SIG_SETMASK, outside, &held);
  pause_a_moment();
  ::sigprocmask(SIG_SETMASK, &held, nullptr);
}

// The path of this user's lock in directory `dir`, whose status is `st`.
std::string lock_path(const std::string& dir, const struct stat& st) {
  if (!(st.st_mode & S_ISVTX)) return in_directory(dir, kLockName);
  return in_directory(dir, std::string(kLockName) + "." + std::to_string(::geteuid()));
}

std::string staging_path(const std::string& lock) { return lock + kStagingSuffix; }

// The mode of a lock this run makes in a directory of status `dir`: only
// its owner may write it.  Where no other user's runs use it (a directory
// with the sticky bit, or the user's own whose bits let no one else write
// it), no one else may open it either: a user who may not write the
// directory could otherwise hold it, and keep the user's runs waiting.
mode_t lock_mode(const struct stat& dir) {
  const bool alone = (dir.st_mode & S_ISVTX) ||
                     (dir.st_uid == ::geteuid() && !(dir.st_mode & (S_IWGRP | S_IWOTH)));
  return alone ? 0600 : 0644;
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

// Removes the file `path` when it is still the file open as `descriptor`.
// False, errno set, when it is not or cannot be removed.
bool remove_if_still(const std::string& path, int descriptor) {
  struct stat opened, named;
  if (::fstat(descriptor, &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    errno = ENOENT;
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

// ---- the staging name ----

// Removes what is under the staging name `staging` when no run uses it (a
// killed run's file).  A file there that this user may not open is one
// that its run is giving its mode, unless that began more than a minute
// ago.  Removing a file that a run still uses costs that run a retry,
// never a file.  True when nothing is left there; false with errno
// EWOULDBLOCK while a run uses it, EACCES for a file this user may not open
// yet, else the reason it stays.
bool clear_staging(const std::string& staging) {
  const int descriptor = ::open(staging.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return true;
    struct stat st;
    struct timespec now;
    if (errno == EACCES && ::lstat(staging.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec - st.st_ctim.tv_sec > 60)
      return ::unlink(staging.c_str()) == 0 || errno == ENOENT;
    errno = EACCES;
    return false;
  }
  struct stat st;
  bool cleared;
  if (::fstat(descriptor, &st) != 0) {
    cleared = false;
  } else if (!S_ISREG(st.st_mode)) {
    cleared = false;
    errno = EEXIST;
  } else if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    cleared = false;
    errno = EWOULDBLOCK;
  } else {
    cleared = remove_if_still(staging, descriptor) || errno == ENOENT;
  }
  const int error = errno;
  ::close(descriptor);
  errno = error;
  return cleared;
}

// Makes the file `staging` (a killed run's file there removed first),
// mode `mode` as far as the mask lets it, locked by this run and
// registered for removal by a signal.  → its descriptor, or -1: errno
// EWOULDBLOCK while another run uses the name, else the reason.
int make_staging(const std::string& staging, mode_t mode) {
  for (int tries = 0; tries < 2; ++tries) {
    const int descriptor =
        ::open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      note_temporary(staging);
      if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return descriptor;
      // Taken for a killed run's by another run in the moment between.
      ::close(descriptor);
      forget_temporary(staging);
      errno = EWOULDBLOCK;
      return -1;
    }
    if (errno != EEXIST || !clear_staging(staging)) return -1;
  }
  errno = EWOULDBLOCK;
  return -1;
}

// Drops the staging file open as `descriptor`: removed while still
// locked, then closed.
void drop_staging(const std::string& staging, int descriptor) {
  remove_if_still(staging, descriptor);
  forget_temporary(staging);
  ::close(descriptor);
}

// Makes the staging file of the lock `lock`, waiting a moment (at most a
// few seconds) while another run uses the name.
int make_staging_waiting(const std::string& lock, mode_t mode) {
  int descriptor = -1;
  for (int tries = 0; tries < 150; ++tries) {
    descriptor = make_staging(staging_path(lock), mode);
    if (descriptor >= 0 || errno != EWOULDBLOCK) break;
    pause_a_moment();
  }
  return descriptor;
}

// Learns whether the file system of the lock `lock` keeps owners and modes
// from a probe file made under its staging name and removed at once; when
// none can be made, nothing is learnt.
void probe(const std::string& lock) {
  sigset_t all, outside;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &outside);
  const int descriptor = make_staging_waiting(lock, 0600);
  if (descriptor >= 0) {
    set_created_mode(descriptor, staging_path(lock), 0600);
    drop_staging(staging_path(lock), descriptor);
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
}

// Whether the file system of the lock `lock`, on device `device`, keeps
// owners (`which` &device_facts::owners) or modes (::modes); where nothing
// can tell, they are taken as kept.
bool kept(int device_facts::*which, const std::string& lock, dev_t device) {
  if (facts_of(device).*which == -1) probe(lock);
  return facts_of(device).*which != 0;
}

// ---- opening, making and checking a lock ----

// A lock file as it is opened.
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
// where the user may not write it.  True with o->descriptor; false with
// o->error (ENOENT: there is none; EACCES: the user may not even read it)
// and, when something is under the name, o->found and its status.
bool open_lock_file(const std::string& path, opened_lock* o) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  *o = opened_lock();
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

enum class made { held, exists, busy, failed };

// Makes the lock `path` of mode `mode` into *o: it appears under its name
// with that mode and already locked by this run where the file system
// allows (see above).  held: made; exists: another run made it first;
// busy: another run uses the staging name; failed: errno set.
made make_lock(const std::string& path, mode_t mode, opened_lock* o) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const auto made_at_once = [&]() {
    o->descriptor = ::open(path.c_str(), flags, mode);
    if (o->descriptor < 0) return errno == EEXIST ? made::exists : made::failed;
    set_created_mode(o->descriptor, path, mode);
    return made::held;
  };
  made result;
  if ((mode & ~mask) == mode) {
    result = made_at_once();
  } else {
    const std::string staging = staging_path(path);
    const int descriptor = make_staging(staging, mode);
    if (descriptor < 0) {
      // A name that another run uses waits; one that this run cannot open
      // or clear (a folder there): the lock is made at its name, and given
      // its mode there.
      result = errno == EWOULDBLOCK ? made::busy : made_at_once();
    } else if (const int refused = set_created_mode(descriptor, staging, mode)) {
      drop_staging(staging, descriptor);
      errno = refused;
      result = made::failed;
    } else {
      // Renamed without replacing anything; where the file system knows no
      // such rename, linked (the staging name then removed).
      int error = ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, path.c_str(),
                              RENAME_NOREPLACE) == 0
                      ? 0
                      : errno;
      if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        error = ::link(staging.c_str(), path.c_str()) == 0 ? 0 : errno;
        if (error == 0) remove_if_still(staging, descriptor);
      }
      if (error == 0) {
        forget_temporary(staging);
        o->descriptor = descriptor;
        result = made::held;
      } else {
        drop_staging(staging, descriptor);
        // Another run made the lock first, or cleared this run's staging
        // file as a killed run's; on a file system that neither renames
        // without replacing nor links, the lock is made at its name.
        result = error == EEXIST   ? made::exists
                 : error == ENOENT ? made::busy
                 : error == EPERM || error == ENOTSUP || error == EINVAL || error == EMLINK
                     ? made_at_once()
                     : made::failed;
        if (result == made::failed) errno = error;
      }
    }
  }
  if (result != made::held) return result;
  if (::fstat(o->descriptor, &o->st) != 0) {
    const int error = errno;
    ::close(o->descriptor);
    o->descriptor = -1;
    errno = error;
    return made::failed;
  }
  o->created = o->writable = o->found = true;
  return made::held;
}

// Whether the lock `o` at `path`, in a directory of status `dir`, may serve
// as this run's lock; false after the message that names it and its owner
// (errno EACCES).  Before it is locked (`locked` false) a second link under
// the staging name is allowed: the lock of a run that is making it.
bool lock_usable(const std::string& path, const opened_lock& o, const struct stat& dir,
                 bool locked) {
  const bool sticky = (dir.st_mode & S_ISVTX) != 0;
  const struct stat& st = o.st;
  std::string what;
  struct stat staged;
  if (!S_ISREG(st.st_mode)) {
    what = file_and_owner(st);
  } else if (st.st_nlink != 1 &&
             (locked || st.st_nlink != 2 || ::lstat(staging_path(path).c_str(), &staged) != 0 ||
              staged.st_ino != st.st_ino || staged.st_dev != st.st_dev)) {
    what = file_and_owner(st) + " with " + std::to_string(st.st_nlink) + " links";
  } else if (o.created) {
    // This run's own, whatever owner and mode the file system shows.
  } else if (sticky) {
    // The rules of each kind of folder are those of core/outfile.h.
    if (st.st_uid != ::geteuid() && kept(&device_facts::owners, path, st.st_dev))
      what = file_and_owner(st);
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) && kept(&device_facts::modes, path, st.st_dev))
      what = file_and_owner(st) + " that other users may write";
  } else {
    const bool beyond = ((st.st_mode & S_IWOTH) && !(dir.st_mode & S_IWOTH)) ||
                        ((st.st_mode & S_IWGRP) && !(dir.st_mode & (S_IWGRP | S_IWOTH)));
    if (beyond && kept(&device_facts::modes, path, st.st_dev))
      what = file_and_owner(st) + " that users who may not write the folder may write";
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

// Whether the run can tell that the lock `o` at `path`, in a directory of
// status `dir`, is its user's own where that decides: in a directory with
// the sticky bit, one it made, or one on a file system that keeps owners
// (lock_usable refuses another user's there).
bool provably_own(const std::string& path, const opened_lock& o, const struct stat& dir) {
  return !(dir.st_mode & S_ISVTX) || o.created || kept(&device_facts::owners, path, o.st.st_dev);
}


// The message of a lock that cannot be opened or taken: its name and the
// system's reason, and, for a file of another user's, its owner and who
// may remove it: the folder's users, or, in a directory with the sticky
// bit, its owner and the folder's.  errno is set to `error`.
void report_lock_failure(const std::string& path, const opened_lock& o, int error,
                         const struct stat& dir) {
  if (o.found && S_ISREG(o.st.st_mode) && o.st.st_uid != ::geteuid())
    iError("Can not take the lock %s, %s: %s; %s may remove it.", shown_path(path).c_str(),
           file_and_owner(o.st).c_str(), std::strerror(error),
           dir.st_mode & S_ISVTX ? "only its owner or the folder's owner" : "the folder's users");
  else
    iError("Can not take the lock %s: %s", shown_path(path).c_str(), std::strerror(error));
  errno = error;
}

// ---- a folder with the sticky bit that is not the user's ----

}  // namespace

// CAP_FOWNER is bit 3 of the effective capabilities (root without the
// status file).
bool outfile_internal::may_override_sticky() {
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

// In a directory with the sticky bit, only a file's owner, the directory's
// owner and CAP_FOWNER may rename or remove the file: a user who is neither
// of the latter gives outputs their names only where the file system shows
// the files the user makes as the user's.  Where nothing tells that yet, a
// probe is made under the staging name of the user's lock; one that shows
// as another's can not be removed, and stays there, named in the message,
// for its owner or the folder's to remove: the only file such a folder
// keeps of this user's, since the next run finds it in the way and makes
// no other.
bool outfile_internal::folder_takes_outputs(const std::string& dir, const struct stat& st) {
  if (!(st.st_mode & S_ISVTX) || st.st_uid == ::geteuid() || may_override_sticky()) return true;
  const std::string lock = lock_path(dir, st), staging = staging_path(lock);
  if (facts_of(st.st_dev).owners == -1) probe(lock);
  struct stat left;
  const bool stays = ::lstat(staging.c_str(), &left) == 0 && left.st_uid != ::geteuid();
  int owners = facts_of(st.st_dev).owners;
  // An earlier probe, shown as the folder's owner's, as every file there.
  if (owners == -1 && stays && left.st_uid == st.st_uid && S_ISREG(left.st_mode) &&
      left.st_size == 0)
    owners = 0;
  if (owners == -1 && stays) {
    // The probe could not be made: another's file under the staging name,
    // which this user can not remove.
    opened_lock o;
    o.found = true;
    o.st = left;
    report_lock_failure(staging, o, EPERM, st);
    errno = EPERM;
    return false;
  }
  if (owners != 0) return true;
  const std::string leftover =
      stays ? " The empty " + shown_path(staging) + " is left there, " + file_and_owner(left) +
                  ", which only its owner or the folder's owner may remove."
            : "";
  iError(
      "The folder %s takes no outputs of this user: its file system shows the files this user "
      "makes there as another user's, and its sticky bit lets only a file's owner or the "
      "folder's owner rename or remove them.%s",
      shown_path(dir).c_str(), leftover.c_str());
  errno = EPERM;
  return false;
}

namespace {

// Test hook: holds a run between the lock file's open and its checks.
void hold_at_lock_open(bool* opened_before) {
  if (!*opened_before) hold_for_test("OSTRAND_TEST_HOLD_LOCK_OPEN");
  *opened_before = true;
}

// ---- the lock held ----

struct held_lock {
  std::string path;
  int descriptor = -1;     // -1: not held
  mode_t mode = 0644;      // of a lock made in its directory (lock_mode)
  bool writable = false;   // open for writing (else another user's)
  bool list_left = false;  // holds a list that stays: the file is kept
  size_t list_end = 0;     // bytes of the lists that stay in it
  bool rewrite = false;    // holds a list that no list may follow (see below)
  // The run can tell that the lock is its user's own: it made it, the
  // file system keeps owners (a lock of another user's is then refused), or
  // the folder has no sticky bit (where whose it is decides nothing).
  bool own = true;

  held_lock() = default;
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;
  ~held_lock();
};

held_lock::~held_lock() {
  if (descriptor < 0) return;
  // Removed while still locked: a run that waits for this file finds it
  // gone once it has the lock, and starts again.
  if (!list_left) remove_if_still(path, descriptor);
  forget_temporary(path);
  ::close(descriptor);  // the close unlocks
}

// Replaces the lock file of `lock`, which this run holds, by a file of
// this run's holding `bytes`: made under the staging name, locked, synced
// and renamed over the lock, so that the name always holds a lock this run
// holds and no list is lost.  For a lock this run may not write (another
// user's: taken over) and for a list that no list may follow.  False after
// the message.
bool replace_lock(held_lock* lock, const std::string& bytes);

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

bool replace_lock(held_lock* lock, const std::string& bytes) {
  const std::string staging = staging_path(lock->path);
  const int made = make_staging_waiting(lock->path, lock->mode);
  int error = made < 0 ? errno : 0;
  if (made >= 0) {
    error = set_created_mode(made, staging, lock->mode);
    if (error == 0 && (!write_all_at(made, bytes, 0) || ::fsync(made) != 0 ||
                       ::rename(staging.c_str(), lock->path.c_str()) != 0))
      error = errno;
    if (error == 0) {
      forget_temporary(staging);
      ::close(lock->descriptor);
      lock->descriptor = made;
      lock->writable = true;
      lock->rewrite = false;
      return true;
    }
    drop_staging(staging, made);
  }
  iError("Can not take the lock %s: %s", shown_path(lock->path).c_str(), std::strerror(error));
  errno = error;
  return false;
}

// Takes this user's lock of the directory of the file `file` into *lock,
// waiting for another holder at most lock_wait_seconds (with the signals of
// `outside` let through meanwhile).  A lock that the user may not even open
// is waited for too.  True when held; false after the message, errno set.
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
  bool opened_before = false, stopped = false;
  // The front end shows the wait from its first pause to its end, however
  // the wait ends.
  struct wait_shown {
    bool shown = false;
    ~wait_shown() {
      const int error = errno;  // the wait's outcome, which the front end may not change
      if (shown) iLockWaitEnd();
      errno = error;
    }
  } wait;
  // Whether to wait on: false once the time is up, or once the user has
  // chosen to stop waiting (`stopped`).
  const auto wait_more = [&]() {
    if (monotonic_seconds() >= deadline) return false;
    if (!wait.shown) {
      const std::string text =
          "Waiting for another process to release the lock " + shown_path(path);
      iLockWaitStart(text.c_str());
      wait.shown = true;
    }
    pause_with_signals(outside);
    stopped = iLockWaitCheck() == 0;
    return !stopped;
  };
  // The end of a wait that did not get the lock: the user stopped it (no
  // message; errno ECANCELED), or the time is up.
  const auto give_up = [&]() {
    if (stopped) {
      errno = ECANCELED;
      return false;
    }
    iError("Gave up waiting for the lock %s after %d seconds.", shown_path(path).c_str(),
           lock_wait_seconds);
    errno = EWOULDBLOCK;
    return false;
  };
  opened_lock o;
  for (;;) {
    if (o.descriptor >= 0) ::close(o.descriptor);
    if (!open_lock_file(path, &o)) {
      if (o.found && !S_ISREG(o.st.st_mode)) return lock_usable(path, o, st, false);  // says what
      made result = made::failed;
      if (o.error == ENOENT) {
        result = make_lock(path, lock_mode(st), &o);
        if (result == made::exists) continue;
        if (result == made::busy) {
          if (wait_more()) continue;
          return give_up();
        }
      } else if (o.error == EACCES && wait_more()) {
        continue;  // a lock that is being given its mode
      } else if (stopped) {
        return give_up();
      } else {
        errno = o.error;
      }
      if (result == made::failed && o.error == EACCES) errno = EACCES;
      if (result != made::held) {
        report_lock_failure(path, o, errno, st);
        return false;
      }
    }
    hold_at_lock_open(&opened_before);
    if (o.st.st_nlink == 0) continue;  // removed by its holder as it was opened
    if (!lock_usable(path, o, st, false)) break;
    int error;
    do error = ::flock(o.descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    while (error == EINTR || (error == EWOULDBLOCK && wait_more()));
    if (error == EWOULDBLOCK) {
      give_up();
      break;
    }
    if (error != 0) {
      report_lock_failure(path, o, error, st);
      break;
    }
    // Still the file under the name, and (the second name of a run that was
    // killed as it made the lock gone) one with one link.
    struct stat named;
    if (::fstat(o.descriptor, &o.st) != 0 || o.st.st_nlink == 0 ||
        ::lstat(path.c_str(), &named) != 0 || named.st_dev != o.st.st_dev ||
        named.st_ino != o.st.st_ino)
      continue;
    if (o.st.st_nlink == 2 && remove_if_still(staging_path(path), o.descriptor))
      ::fstat(o.descriptor, &o.st);
    if (!lock_usable(path, o, st, true)) break;
    lock->path = path;
    lock->descriptor = o.descriptor;
    lock->mode = lock_mode(st);
    lock->writable = o.writable;
    lock->own = o.st.st_size == 0 || provably_own(path, o, st);
    // The user's own lock of an earlier version, which every user could
    // open and hold: where no other user's runs use it, none may open it
    // from now on.
    if (lock->mode == 0600 && !o.created && o.st.st_uid == ::geteuid() && (o.st.st_mode & 077))
      ::fchmod(o.descriptor, 0600);
    // A signal that ends the run removes it, unless it holds a list (a
    // killed run's, not yet finished).
    if (o.st.st_size == 0) note_temporary(path);
    // A killed run's file under the staging name goes.
    struct stat staged;
    if (::lstat(staging_path(path).c_str(), &staged) == 0) clear_staging(staging_path(path));
    return true;
  }
  const int error = errno;
  ::close(o.descriptor);
  errno = error;
  return false;
}

// ---- the list of renames kept in the lock file ----
//
// A group's steps: each earlier file kept under a hidden backup name (a
// second link, or the file itself renamed where the file system makes no
// links), each temporary renamed over its name (a file that had no earlier
// one linked there, its temporary removed with the backups), the backups
// removed.  The list is written and synced before the first step; a run
// that turns back after a failed step adds a "back" list after its forward
// one first.
//
// A list, each field ended by a NUL:
//   "ostrand renames 4", the list's length in bytes (from the first byte
//   to the last NUL), "forward" or "back", the number of files, then five
//   fields a file: temporary, name, backup ("" when there was no earlier
//   file), the new file and the earlier file as
//   "INODE:SIZE:SECONDS.NANOSECONDS" (the modification time), followed by
//   ":" and the fingerprint of its bytes in 16 hexadecimal digits where the
//   file system keeps no lasting inode numbers ("0": none); last the FNV-1a
//   64 checksum of every byte of the list before it, in 16 hexadecimal
//   digits.
// Earlier versions wrote "ostrand renames 3" lists (as version 4, without
// fingerprints), "ostrand renames 2" lists (no length; files as
// "INODE:SIZE") and "ostrand renames 1" lists (no length, count or
// checksum; files as "INODE"; one list, the whole file), whose files are
// known by their inode numbers.
//
// Lists are only ever added after the whole ones (a list of the first
// version, which has no end of its own, is replaced whole instead), so a
// kill while one is written leaves the whole lists before it and the start
// of the next, and the last whole one counts.  Bytes after the whole lists
// count as a list cut short only where they are the start of a list as
// this program writes one (every field whole and sound but the last, which
// the bytes end inside, and no more bytes than its length); anything else,
// and a list of its full length that does not read back, is damage.
const char kJournalHeader[] = "ostrand renames 4";
// The header of each version, from the first.
const char* const kHeaders[] = {"ostrand renames 1", "ostrand renames 2", "ostrand renames 3",
                                kJournalHeader};
constexpr int kJournalVersion = 4;
constexpr size_t kJournalEntries = 1024;

struct journal_entry {
  std::string temporary, name, backup;  // in the lock's directory
  file_id new_file;                     // the temporary's
  file_id old_file;                     // the earlier file's; none
};

struct journal {
  int version = kJournalVersion;
  bool forward = true;
  bool inodes_last = true;  // of the file system of the lock's directory
  // Read from the lock, with fingerprints: the files a step acts on are
  // known by their bytes (look_at_entry reads them).
  bool by_bytes = false;
  std::vector<journal_entry> entries;
  // The fingerprints read of the files at their paths.
  std::vector<std::pair<std::string, file_id>> prints;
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

uint64_t checksum(const char* bytes, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string checksum_text(const char* bytes, size_t size) {
  char sum[24];
  std::snprintf(sum, sizeof sum, "%016" PRIx64, checksum(bytes, size));
  return sum;
}

std::string id_text(const file_id& id) {
  if (!id.present) return "0";
  char text[128];
  int n = std::snprintf(text, sizeof text, "%ju:%jd:%jd.%09ld", static_cast<uintmax_t>(id.inode),
                        static_cast<intmax_t>(id.size), static_cast<intmax_t>(id.mtime.tv_sec),
                        static_cast<long>(id.mtime.tv_nsec));
  if (id.printed) std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ":%016" PRIx64, id.print);
  return text;
}

// Whether `text` is a whole number of at most 19 digits, a "-" allowed
// before it where `sign`; its value in *value.
bool read_number(const std::string& text, bool sign, long long* value) {
  const size_t first = sign && !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= first || text.size() - first > 19 ||
      text.find_first_not_of("0123456789", first) != std::string::npos)
    return false;
  *value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

bool is_hex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The parts of a file's text, between its colons.
std::vector<std::string> id_parts(const std::string& text) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return parts;
}

// Reads a file of a list of version `version`: "0" (none), else the inode
// number, then (from version 2) ":" and the size, then (from version 3) ":"
// and the modification time, then (from version 4, where recorded) ":" and
// the fingerprint.  False for anything else.
bool read_id(const std::string& text, int version, file_id* id) {
  *id = file_id();
  if (text == "0") return true;
  const std::vector<std::string> parts = id_parts(text);
  const int count = static_cast<int>(parts.size());
  long long inode = 0, size = -1;
  if (!(count == std::min(version, 3) || (version >= 4 && count == 4)) ||
      !read_number(parts[0], false, &inode) || inode == 0 ||
      (version >= 2 && !read_number(parts[1], false, &size)))
    return false;
  id->present = true;
  id->inode = static_cast<ino_t>(std::strtoull(parts[0].c_str(), nullptr, 10));
  id->size = static_cast<off_t>(size);
  if (version < 3) return true;
  const size_t dot = parts[2].find('.');
  long long seconds = 0, nanoseconds = 0;
  if (dot == std::string::npos || parts[2].size() - dot - 1 != 9 ||
      !read_number(parts[2].substr(0, dot), true, &seconds) ||
      !read_number(parts[2].substr(dot + 1), false, &nanoseconds))
    return false;
  id->mtime.tv_sec = static_cast<time_t>(seconds);
  id->mtime.tv_nsec = static_cast<long>(nanoseconds);
  if (count < 4) return true;
  if (parts[3].size() != 16 || !is_hex(parts[3])) return false;
  id->printed = true;
  id->print = std::strtoull(parts[3].c_str(), nullptr, 16);
  return true;
}

// Whether `text` can begin a file's field of a list of version `version`
// (the bytes of a list cut short end inside it).
bool starts_id(const std::string& text, int version) {
  if (text.empty() || text == "0") return true;
  const std::vector<std::string> parts = id_parts(text);
  const size_t most = version >= 4 ? 4 : static_cast<size_t>(std::min(version, 3));
  if (parts.size() > most) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (!last && part.empty()) return false;
    if (i < 2 && part.find_first_not_of("0123456789") != std::string::npos) return false;
    if (i == 3 && (part.size() > 16 || !is_hex(part))) return false;
    if (i == 2) {
      const size_t dot = part.find('.');
      const std::string whole = part.substr(part[0] == '-' ? 1 : 0, dot == std::string::npos ? dot : dot - (part[0] == '-' ? 1 : 0));
      if (whole.find_first_not_of("0123456789") != std::string::npos) return false;
      if (dot != std::string::npos &&
          (part.size() - dot - 1 > 9 ||
           part.find_first_not_of("0123456789", dot + 1) != std::string::npos))
        return false;
      if (!last && (dot == std::string::npos || part.size() - dot - 1 != 9)) return false;
    }
  }
  return true;
}

std::string list_text(bool forward, const std::vector<journal_entry>& entries) {
  std::string body = std::string(forward ? "forward" : "back") + '\0' +
                     std::to_string(entries.size()) + '\0';
  for (const journal_entry& e : entries)
    for (const std::string& field :
         {e.temporary, e.name, e.backup, id_text(e.new_file), id_text(e.old_file)})
      body += field + '\0';
  // The length counts its own digits.
  const size_t fixed = sizeof kJournalHeader + body.size() + 16 + 1;
  std::string length = std::to_string(fixed + 2);
  while (fixed + length.size() + 1 != std::stoul(length))
    length = std::to_string(fixed + length.size() + 1);
  const std::string text = std::string(kJournalHeader) + '\0' + length + '\0' + body;
  return text + checksum_text(text.data(), text.size()) + '\0';
}

// Whether the entries of a whole list name only hidden files of their
// directory and the names they take, each file once and never a lock.
bool entries_valid(const std::vector<journal_entry>& entries) {
  std::vector<std::string> names;
  for (const journal_entry& e : entries) {
    if (!is_plain_name(e.name) || !is_hidden_name_of(e.temporary, e.name) ||
        (!e.backup.empty() && !is_hidden_name_of(e.backup, e.name)) || !e.new_file.present ||
        e.backup.empty() == e.old_file.present)
      return false;
    for (const std::string* name : {&e.name, &e.temporary, &e.backup}) {
      if (name->empty()) continue;
      if (out_file_is_lock_name(name->c_str())) return false;
      names.push_back(*name);
    }
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// Whether `bytes` end as a list does: a NUL, 16 hexadecimal digits (its
// checksum) and a NUL.  A list cut short by a kill does not.
bool ends_as_a_list(const std::string& bytes) {
  if (bytes.size() < 18 || bytes.back() != '\0' || bytes[bytes.size() - 18] != '\0') return false;
  for (size_t i = bytes.size() - 17; i < bytes.size() - 1; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(bytes[i]))) return false;
  return true;
}

enum class list_read { whole, cut, damaged, foreign };

// The kinds of a list's fields after its header.
enum class field { number, direction, name, id, checksum };

// The fields of a list, as a reader takes them one after another.  A field
// is whole when a NUL ends it within the list's bytes; each is checked as a
// whole field of its kind.  Where the bytes end inside a field, before the
// list's length, what is there must be the start of a field of its kind:
// the list is cut short; else it is damaged.
struct list_fields {
  const std::string& bytes;
  int version;
  size_t pos;                       // where the next field begins
  size_t limit = std::string::npos;  // the end of the list's length, where it has one
  list_read stop = list_read::damaged;  // why the last take failed
  std::string text;                 // the field taken

  // Takes the next field of kind `kind` into `text`.  False, with `stop`
  // cut or damaged, when there is no sound whole field of that kind.
  bool take(field kind);
};

bool whole_field(field kind, const std::string& text, int version) {
  long long number = 0;
  file_id id;
  switch (kind) {
    case field::number:
      return read_number(text, false, &number);
    case field::direction:
      return text == "forward" || text == "back";
    case field::name:
      return true;  // what it names is judged once the list is whole
    case field::id:
      return read_id(text, version, &id);
    case field::checksum:
      return text.size() == 16 && is_hex(text);
  }
  return false;
}

bool field_start(field kind, const std::string& text, int version) {
  switch (kind) {
    case field::number:
      return text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
    case field::direction:
      return std::string("forward").compare(0, text.size(), text) == 0 ||
             std::string("back").compare(0, text.size(), text) == 0;
    case field::name:
      return true;
    case field::id:
      return starts_id(text, version);
    case field::checksum:
      return text.size() < 16 && is_hex(text);
  }
  return false;
}

bool list_fields::take(field kind) {
  const size_t end = std::min(limit, bytes.size());
  const size_t nul = bytes.find('\0', pos);
  if (nul == std::string::npos || nul >= end) {
    // No whole field: cut short only where the bytes end before the list.
    const bool bytes_end = nul == std::string::npos && bytes.size() < limit;
    stop = bytes_end && field_start(kind, bytes.substr(pos), version) ? list_read::cut
                                                                        : list_read::damaged;
    return false;
  }
  text.assign(bytes, pos, nul - pos);
  pos = nul + 1;
  stop = list_read::damaged;
  return whole_field(kind, text, version);
}

// The version whose header `text` is; 0 for none.
int header_version(const std::string& text) {
  for (int v = 1; v <= kJournalVersion; ++v)
    if (text == kHeaders[v - 1]) return v;
  return 0;
}

// Reads a list of version 1, the whole of `bytes` after its header (which
// ends at `pos`): fields to the end of the file, five a file, no count or
// checksum.
list_read read_list_v1(const std::string& bytes, size_t pos, journal* list, size_t* end) {
  list->version = 1;
  const size_t nul = bytes.find('\0', pos);
  if (nul == std::string::npos) return list_read::cut;
  const std::string direction = bytes.substr(pos, nul - pos);
  if (direction != "forward" && direction != "back") return list_read::damaged;
  list->forward = direction == "forward";
  pos = nul + 1;
  if (bytes.back() != '\0') return list_read::damaged;
  const size_t count =
      static_cast<size_t>(std::count(bytes.begin() + static_cast<long>(pos), bytes.end(), '\0'));
  if (count % 5 != 0 || count / 5 > kJournalEntries) return list_read::damaged;
  list->entries.assign(count / 5, journal_entry());
  for (journal_entry& e : list->entries) {
    std::string* texts[] = {&e.temporary, &e.name, &e.backup};
    for (std::string* text : texts) {
      const size_t next = bytes.find('\0', pos);
      text->assign(bytes, pos, next - pos);
      pos = next + 1;
    }
    for (file_id* id : {&e.new_file, &e.old_file}) {
      const size_t next = bytes.find('\0', pos);
      if (!read_id(bytes.substr(pos, next - pos), 1, id)) return list_read::damaged;
      pos = next + 1;
    }
  }
  *end = pos;
  return entries_valid(list->entries) ? list_read::whole : list_read::foreign;
}

// Reads a list of version 2, 3 or 4 from byte `at` of `bytes`, its header
// ending at `pos`; the names of the files of the entries it reads go to
// *names, also those of a list that turns out cut or damaged.
list_read read_counted_list(const std::string& bytes, size_t at, size_t pos, int version,
                            journal* list, size_t* end, std::vector<std::string>* names) {
  list->version = version;
  list_fields fields{bytes, version, pos, std::string::npos, list_read::damaged, std::string()};
  if (version >= 3) {
    long long length = 0;
    if (!fields.take(field::number)) return fields.stop;
    read_number(fields.text, false, &length);
    if (static_cast<unsigned long long>(length) > kJournalLimit ||
        static_cast<size_t>(length) < fields.pos - at)
      return list_read::damaged;
    fields.limit = at + static_cast<size_t>(length);
    // A list cut short does not end as a whole one does.
    if (bytes.size() < fields.limit && ends_as_a_list(bytes)) return list_read::damaged;
  }
  if (!fields.take(field::direction)) return fields.stop;
  list->forward = fields.text == "forward";
  long long count = 0;
  if (!fields.take(field::number)) return fields.stop;
  read_number(fields.text, false, &count);
  if (count > static_cast<long long>(kJournalEntries)) return list_read::damaged;
  list->entries.assign(static_cast<size_t>(count), journal_entry());
  for (journal_entry& e : list->entries) {
    for (std::string* text : {&e.temporary, &e.name, &e.backup}) {
      if (!fields.take(field::name)) return fields.stop;
      *text = fields.text;
      // A name read whole, after the temporary that a list gives it.
      if (text == &e.name && is_plain_name(e.name) && is_hidden_name_of(e.temporary, e.name))
        names->push_back(e.name);
    }
    for (file_id* id : {&e.new_file, &e.old_file}) {
      if (!fields.take(field::id)) return fields.stop;
      read_id(fields.text, version, id);
    }
  }
  const size_t summed = fields.pos - at;
  if (!fields.take(field::checksum)) return fields.stop;
  if (fields.text != checksum_text(bytes.data() + at, summed) ||
      (version >= 3 && fields.pos != fields.limit))
    return list_read::damaged;
  *end = fields.pos;
  return entries_valid(list->entries) ? list_read::whole : list_read::foreign;
}

// Reads the list that begins at byte `at` of `bytes`: whole (*list set,
// *end the byte after it); cut (the bytes end inside the start of a list);
// damaged (bytes of this program's lists that are neither); foreign (no
// list of this program's at the start of the file, or one that names what
// no list of this program's does).  The names of the files of the entries
// read go to *names.
list_read read_list(const std::string& bytes, size_t at, journal* list, size_t* end,
                    std::vector<std::string>* names) {
  const size_t nul = bytes.find('\0', at);
  // A list of the first version is the whole file; after a whole list
  // comes the start of a list of a later version, or nothing.
  const int first = at == 0 ? 1 : 2;
  if (nul == std::string::npos) {
    const std::string rest = bytes.substr(at);
    for (int v = first; v <= kJournalVersion; ++v)
      if (std::string(kHeaders[v - 1]).compare(0, rest.size(), rest) == 0) return list_read::cut;
    return at == 0 ? list_read::foreign : list_read::damaged;
  }
  const int version = header_version(bytes.substr(at, nul - at));
  if (version < first) return at == 0 ? list_read::foreign : list_read::damaged;
  if (version == 1) return read_list_v1(bytes, nul + 1, list, end);
  return read_counted_list(bytes, at, nul + 1, version, list, end, names);
}

enum class lock_content { none, list, damaged, foreign, unreadable };

// Reads the lists of the lock file open as `descriptor`: the last whole one
// (*list, *end the byte after it).  none: no whole list (an empty file, or
// a first list cut short).  unreadable: errno set.  *names: the files of
// the entries read, each once, also of a damaged list.
lock_content read_lock_lists(int descriptor, journal* list, size_t* end,
                             std::vector<std::string>* names) {
  std::string bytes;
  if (!read_lock_file(descriptor, &bytes)) return lock_content::unreadable;
  if (bytes.size() > kJournalLimit) return lock_content::foreign;
  *end = 0;
  std::vector<std::string> read;
  lock_content found = lock_content::none;
  for (size_t at = 0; at < bytes.size();) {
    journal next;
    size_t next_end = 0;
    const list_read got = read_list(bytes, at, &next, &next_end, &read);
    if (got == list_read::damaged) found = lock_content::damaged;
    if (got == list_read::foreign) found = lock_content::foreign;
    if (got != list_read::whole) break;
    *list = std::move(next);
    at = *end = next_end;
    found = lock_content::list;
  }
  for (const std::string& name : read)
    if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
  return found;
}

std::string shown_names(const std::string& dir, const std::vector<std::string>& names) {
  std::string shown;
  for (const std::string& name : names)
    shown += (shown.empty() ? "" : ", ") + shown_path(in_directory(dir, name));
  return shown;
}

// Says what is wrong with the lists of the lock at `path` that no run
// follows: not this program's, or damaged (its files `names`, those that
// could be read).
void report_lists_refused(const std::string& path, lock_content found,
                          const std::vector<std::string>& names) {
  if (found == lock_content::foreign) {
    iError("The lock %s holds a list of renames that is not this program's; remove it.",
           shown_path(path).c_str());
    return;
  }
  const std::string files =
      names.empty() ? "" : " (" + shown_names(directory_of(path), names) + ")";
  iError(
      "The lock %s holds a list of renames that is damaged: its files%s are left as they are; "
      "remove the lock to go on.",
      shown_path(path).c_str(), files.c_str());
}

// Writes a list into the lock after the lists that stay in it
// (lock->list_end bytes), cuts off what followed, and syncs it; one that
// no list may follow, or that this run may not write, is replaced whole.
// False, errno set, when it cannot: what stood before stays readable.
bool write_list(held_lock* lock, bool forward, const std::vector<journal_entry>& entries) {
  const std::string text = list_text(forward, entries);
  if (lock->rewrite || !lock->writable) {
    std::string bytes;
    if (!lock->rewrite) {
      if (!read_lock_file(lock->descriptor, &bytes)) return false;
      bytes.resize(std::min(bytes.size(), lock->list_end));
    }
    if (!replace_lock(lock, bytes + text)) return false;
    lock->list_end = bytes.size();
  } else {
    // What followed is cut off only where there is any: some file systems
    // (FAT through FUSE) truncate nothing.
    const off_t at = static_cast<off_t>(lock->list_end);
    const off_t end = at + static_cast<off_t>(text.size());
    struct stat st;
    if (!write_all_at(lock->descriptor, text, at) || ::fstat(lock->descriptor, &st) != 0 ||
        (st.st_size > end && ::ftruncate(lock->descriptor, end) != 0) ||
        ::fsync(lock->descriptor) != 0)
      return false;
  }
  lock->list_end += text.size();
  lock->list_left = true;
  return true;
}

// Empties the lock of its lists once they are finished.  A lock this run
// may not write keeps them until it is removed, as it is when the run lets
// go of it.
void clear_lists(held_lock* lock) {
  struct stat st;
  if (lock->writable && ::fstat(lock->descriptor, &st) == 0 && st.st_size > 0 &&
      ::ftruncate(lock->descriptor, 0) == 0)
    ::fsync(lock->descriptor);
  lock->list_end = 0;
  lock->list_left = false;
  lock->rewrite = false;
}

// ---- the steps ----

// The files of a list's entry as they are now.
struct entry_files {
  file_id temporary, name, backup;
};

// Gives the file `*id`, found at `path`, its fingerprint: the one read
// before for the same file (the same inode number, size and time), else
// read now.  0, or the errno of the read.
int print_of_path(journal* list, const std::string& path, file_id* id) {
  for (const auto& known : list->prints) {
    if (known.first != path || known.second.inode != id->inode ||
        known.second.size != id->size || known.second.mtime.tv_sec != id->mtime.tv_sec ||
        known.second.mtime.tv_nsec != id->mtime.tv_nsec)
      continue;
    *id = known.second;
    return 0;
  }
  if (const int error = print_of_file(path, &id->print)) return error;
  id->printed = true;
  list->prints.emplace_back(path, *id);
  return 0;
}

// Looks at the file `path` for entry `e` of `list` as look does.  For a
// list known by its bytes, a file of the size of the entry's new or earlier
// file, where that one has a fingerprint, is read for its own (each file
// once while the list is followed, `list->prints` keeping them).
int look_for_entry(journal* list, const journal_entry& e, const std::string& path, file_id* at) {
  const int error = look(path, at);
  const bool wanted = (e.new_file.printed && at->size == e.new_file.size) ||
                      (e.old_file.printed && at->size == e.old_file.size);
  if (error != 0 || !list->by_bytes || !wanted) return error;
  return print_of_path(list, path, at);
}

// Looks at the files of entry `e` of directory `dir` (look_for_entry): 0,
// or the errno of a look that failed other than for "no such file".
int look_at_entry(const std::string& dir, journal* list, const journal_entry& e,
                  entry_files* at) {
  const std::pair<const std::string*, file_id*> files[] = {
      {&e.temporary, &at->temporary}, {&e.name, &at->name}, {&e.backup, &at->backup}};
  for (const auto& file : files) {
    if (file.first->empty()) continue;
    const int error = look_for_entry(list, e, in_directory(dir, *file.first), file.second);
    if (error != 0 && error != ENOENT) return error;
  }
  return 0;
}

// Whether the name of `e` holds its new file.  Where there was an earlier
// file, only once the temporary has gone (renamed over the name): on a file
// system without lasting inode numbers the two may look alike.
bool name_holds_new(const journal& list, const journal_entry& e, const entry_files& at) {
  return same_file(e.new_file, at.name, list.inodes_last) &&
         (!e.old_file.present || !at.temporary.present);
}

// Whether the name of `e` holds a file that the list did not record: not
// the earlier file, nor the new one, nor nothing.
bool holds_another_file(const journal& list, const journal_entry& e, const entry_files& at) {
  return at.name.present && !same_file(e.new_file, at.name, list.inodes_last) &&
         (!e.old_file.present || !same_file(e.old_file, at.name, list.inodes_last));
}

// After this run renamed the file `*recorded` to `path`, under the lock:
// the file as it is there now.  Some file systems (FAT through fusefat)
// date a file anew when they rename it; the steps that follow, and a list
// written after them, know it by its new time.  Kept as it was where the
// file cannot be looked at or is not of the size recorded.
void renamed_to(const std::string& path, file_id* recorded) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || st.st_size != recorded->size) return;
  file_id now = id_of(st);
  now.printed = recorded->printed;  // the bytes are the same
  now.print = recorded->print;
  *recorded = now;
}

// Keeps each earlier file of the entries under its backup name: a second
// link to it, so that its name keeps the file until the temporary replaces
// it; where no link can be made, the file itself is renamed.  False (errno
// kept) when one cannot be kept.
bool make_backups(const std::string& dir, std::vector<journal_entry>* entries) {
  for (journal_entry& e : *entries) {
    if (e.backup.empty()) continue;
    const std::string name = in_directory(dir, e.name), backup = in_directory(dir, e.backup);
    if (link_step(name, backup) == 0) continue;
    if (errno == EEXIST || rename_step(name, backup, true) != 0) {
      keep_failed_path(name, errno);
      return false;
    }
    renamed_to(backup, &e.old_file);
  }
  return true;
}

// Gives the temporary of entry `e` its name: over the earlier file by a
// rename; where there was none, by a second link (a rename where the file
// system makes no links), never over a file that has taken the name since.
// 0, or -1 with errno set.
int take_name(const std::string& dir, const journal_entry& e) {
  const std::string temporary = in_directory(dir, e.temporary), name = in_directory(dir, e.name);
  if (!e.old_file.present) {
    if (link_step(temporary, name) == 0) return 0;
    if (errno == EEXIST || rename_step(temporary, name, true) != 0) return -1;
  } else if (rename_step(temporary, name) != 0) {
    return -1;
  }
  forget_temporary(temporary);
  return 0;
}

// Removes the backup of `e` (`backup`), or the temporary it kept as a
// second link, once the files have their names, counting it in *steps.
// One that cannot be looked at or removed is named in a warning: it keeps a
// full copy under a hidden name.
void remove_leftover(const std::string& dir, journal* list, const journal_entry& e, bool backup,
                     size_t* steps) {
  const std::string path = in_directory(dir, backup ? e.backup : e.temporary);
  const std::string name = shown_path(in_directory(dir, e.name));
  const file_id& recorded = backup ? e.old_file : e.new_file;
  file_id at, named;
  int error = look_for_entry(list, e, path, &at);
  if (error == ENOENT || (error == 0 && !same_file(recorded, at, list->inodes_last))) return;
  if (error == 0 && !backup) {
    // A temporary goes only where its name holds the same file.
    error = look_for_entry(list, e, in_directory(dir, e.name), &named);
    if (error == ENOENT || (error == 0 && !same_file(recorded, named, list->inodes_last))) return;
  }
  if (error == 0 && unlink_step(path) == 0) {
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
bool roll_forward(const std::string& dir, journal* list, bool hold, size_t* steps) {
  size_t renamed = 0;
  for (journal_entry& e : list->entries) {
    entry_files at;
    int error = look_at_entry(dir, list, e, &at);
    if (error == 0 && name_holds_new(*list, e, at)) continue;  // renamed already
    if (error == 0 && !same_file(e.new_file, at.temporary, list->inodes_last))
      error = ENOENT;
    else if (error == 0 && holds_another_file(*list, e, at))
      error = EEXIST;
    if (error == 0 && take_name(dir, e) != 0) error = errno;
    if (error != 0) {
      keep_failed_path(in_directory(dir, e.name), error);
      errno = error;
      return false;
    }
    renamed_to(in_directory(dir, e.name), &e.new_file);
    ++*steps;
    if (++renamed == 1 && hold) hold_for_test("OSTRAND_TEST_HOLD_RENAMES");
  }
  for (const journal_entry& e : list->entries)
    remove_leftover(dir, list, e, !e.backup.empty(), steps);
  return true;
}

// The steps back for entry `e`: its temporary removed, its new file removed
// from its name where it had no earlier one, its earlier file back under
// its name from the backup.  0, or the errno of the step that failed (the
// earlier file gone: ENOENT; another file at the name: EEXIST).
int roll_back_entry(const std::string& dir, journal* list, const journal_entry& e,
                    size_t* steps) {
  entry_files at;
  if (const int error = look_at_entry(dir, list, e, &at)) return error;
  if (holds_another_file(*list, e, at)) return EEXIST;
  const std::string temporary = in_directory(dir, e.temporary), name = in_directory(dir, e.name);
  const bool renamed = name_holds_new(*list, e, at);
  // The name before the temporary: a run killed between the two leaves the
  // temporary, which its next run removes.
  if (!e.old_file.present && renamed) {
    if (::unlink(name.c_str()) != 0) return errno;
    ++*steps;
  }
  if (same_file(e.new_file, at.temporary, list->inodes_last)) {
    remove_temporary(temporary);
    ++*steps;
  }
  if (!e.old_file.present) return 0;
  if (!renamed && same_file(e.old_file, at.name, list->inodes_last)) {
    // The name kept its file: the backup is a second link of it.
    if (same_file(e.old_file, at.backup, list->inodes_last))
      remove_leftover(dir, list, e, true, steps);
    return 0;
  }
  // Without its backup, the earlier file is back where the name holds it
  // (its bytes the same as the new file's, it was taken for that one).
  if (!same_file(e.old_file, at.backup, list->inodes_last))
    return same_file(e.old_file, at.name, list->inodes_last) ? 0 : ENOENT;
  if (rename_step(in_directory(dir, e.backup), name) != 0) return errno;
  ++*steps;
  return 0;
}

// The steps back of every entry; *steps counts the files renamed or
// removed.  False (errno of the first failure) when an earlier file cannot
// be put back; the other entries are still taken back.
bool roll_back(const std::string& dir, journal* list, size_t* steps) {
  int first = 0;
  for (const journal_entry& e : list->entries) {
    const int error = roll_back_entry(dir, list, e, steps);
    if (first == 0) first = error;
  }
  errno = first;
  return first == 0;
}

std::string shown_names(const std::string& dir, const std::vector<journal_entry>& entries) {
  std::vector<std::string> names;
  for (const journal_entry& e : entries) names.push_back(e.name);
  return shown_names(dir, names);
}

// Says that the list in the lock at `path` (open as `descriptor`) cannot
// be finished (the files named, `why`), that it stays there, and what the
// user can do; in a lock that is now another user's, in a directory without
// the sticky bit, whose it is and that the folder's users may remove it.
void report_unfinished(const std::string& path, int descriptor, const journal& list,
                       const std::string& why) {
  const std::string dir = directory_of(path);
  struct stat lock, folder;
  const bool others = ::fstat(descriptor, &lock) == 0 && lock.st_uid != ::geteuid() &&
                      ::stat(dir.c_str(), &folder) == 0 && !(folder.st_mode & S_ISVTX);
  const std::string whose =
      others ? ", a file of " + user_name(lock.st_uid) + "'s that the folder's users may remove"
             : "";
  iError("Can not finish the output of an interrupted run%s (%s): %s; its list stays in the "
         "lock %s%s; remove the lock to leave the files as they are.",
         list.version < kJournalVersion ? " of an earlier version" : "",
         shown_names(dir, list.entries).c_str(), why.c_str(), shown_path(path).c_str(),
         whose.c_str());
}

// Whether the names of the list in the lock at `path` (open as
// `descriptor`) all hold what it recorded and every file can be looked at;
// false after the message (the list stays).  *can_go says for each entry
// whether its new file is still there.
bool names_as_recorded(const std::string& path, int descriptor, journal* list,
                       std::vector<bool>* can_go) {
  const std::string dir = directory_of(path);
  std::string others;
  for (const journal_entry& e : list->entries) {
    entry_files at;
    if (const int error = look_at_entry(dir, list, e, &at)) {
      report_unfinished(path, descriptor, *list, std::strerror(error));
      return false;
    }
    if (holds_another_file(*list, e, at))
      others += (others.empty() ? "" : ", ") + shown_path(in_directory(dir, e.name));
    can_go->push_back(name_holds_new(*list, e, at) ||
                      same_file(e.new_file, at.temporary, list->inodes_last));
  }
  if (others.empty()) return true;
  report_unfinished(path, descriptor, *list,
                    others + " now hold" + (others.find(", ") == std::string::npos ? "s" : "") +
                        " another file");
  return false;
}

// Reads the lists of the lock at `path` (open as `descriptor`) as a run
// follows them: *found says what it holds, the last whole list in *list
// (*end the byte after it) with *can_go as names_as_recorded gives it.
// `own`: whether the run can tell that the lock is its user's own, where
// that decides (a folder with the sticky bit).  True when there is none to
// follow or it can be followed; false when it cannot be read (errno set,
// no message) or after the message that refuses it: not this program's,
// damaged or not provably the user's (errno EINVAL), or one whose names
// hold other files (EEXIST).
bool lists_to_follow(const std::string& path, int descriptor, bool own, journal* list,
                     size_t* end, std::vector<bool>* can_go, lock_content* found) {
  std::vector<std::string> names;
  *found = read_lock_lists(descriptor, list, end, &names);
  if (*found == lock_content::unreadable) return false;
  if (*found == lock_content::foreign || *found == lock_content::damaged) {
    report_lists_refused(path, *found, names);
    errno = EINVAL;
    return false;
  }
  if (*found == lock_content::none) return true;
  if (!own) {
    iError(
        "The lock %s holds a list of renames that can not be told to be this user's (the file "
        "system shows no file's owner): its files (%s) are left as they are; remove the lock to "
        "go on.",
        shown_path(path).c_str(), shown_names(directory_of(path), names).c_str());
    errno = EINVAL;
    return false;
  }
  list->inodes_last = inodes_last(directory_of(path));
  list->by_bytes = !list->inodes_last;
  if (names_as_recorded(path, descriptor, list, can_go)) return true;
  errno = EEXIST;
  return false;
}

// Finishes the list of renames that a killed run left in the lock `lock`,
// saying so when a file was renamed or removed: forward while every new
// file is still there, else back.  True when there was none or it is
// finished (the lists then cleared); false after the message, errno set
// (a list refused, a name that holds another file, a step that failed:
// the list and the lock file stay for the next run, or for the user).  An
// empty lock is only looked at.
bool finish_interrupted_run(held_lock* lock) {
  struct stat st;
  if (::fstat(lock->descriptor, &st) == 0 && st.st_size == 0) return true;
  journal list;
  std::vector<bool> can_go;
  lock_content found;
  const bool followed = lists_to_follow(lock->path, lock->descriptor, lock->own, &list,
                                        &lock->list_end, &can_go, &found);
  lock->list_left = found != lock_content::none;
  if (found == lock_content::unreadable) {
    const int error = errno;
    iError("Can not read the lock %s: %s", shown_path(lock->path).c_str(), std::strerror(error));
    errno = error;
    return false;
  }
  if (!followed) return false;
  if (found == lock_content::none) {
    clear_lists(lock);  // at most a list cut short, whose run took no step
    return true;
  }
  lock->rewrite = list.version == 1;
  const std::string dir = directory_of(lock->path);
  bool forward =
      list.forward && std::find(can_go.begin(), can_go.end(), false) == can_go.end();
  if (list.forward && !forward) write_list(lock, false, list.entries);
  size_t steps = 0;
  bool ok = forward ? roll_forward(dir, &list, false, &steps) : roll_back(dir, &list, &steps);
  if (!ok && forward) {
    forward = false;
    write_list(lock, false, list.entries);
    ok = roll_back(dir, &list, &steps);
  }
  if (!ok) {
    const int error = errno;
    report_unfinished(lock->path, lock->descriptor, list, std::strerror(error));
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
  for (;;) {
    const std::string backup = hidden_prefix(name) + random_letters();
    struct stat st;
    if (!out_file_is_lock_name(backup.c_str()) &&
        ::lstat(in_directory(dir, backup).c_str(), &st) != 0)
      return backup;
  }
}

// The list of a group's files: each file's temporary synced and recorded,
// its earlier file (a regular file under the name) recorded with a backup
// name.  False, errno set and the file kept for the report, when a file
// cannot be synced or looked at: no step is taken on a doubt.
bool group_entries(const std::vector<pending_file>& files, journal* list) {
  list->inodes_last = inodes_last(directory_of(files[0].path));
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
    if (error == 0 && !same_file(f.id, e.new_file, list->inodes_last)) error = ENOENT;
    e.new_file.printed = f.id.printed;
    e.new_file.print = f.id.print;
    // The earlier file: a regular file, or none ("no such file"); a name
    // that cannot be looked at, or that holds something else, is a doubt.
    struct stat earlier;
    if (error == 0 && lstat_step(f.path, &earlier) != 0) {
      if (errno != ENOENT) error = errno;
    } else if (error == 0 && !S_ISREG(earlier.st_mode)) {
      error = S_ISDIR(earlier.st_mode) ? EISDIR : EEXIST;
    } else if (error == 0) {
      e.old_file = id_of(earlier);
      e.backup = new_backup_name(directory_of(f.path), e.name);
      // Where inode numbers do not last, the earlier file is known by its
      // bytes too, read once (where it can not be read, by its size and
      // time alone).
      if (!list->inodes_last)
        e.old_file.printed = print_of_file(f.path, &e.old_file.print) == 0;
    }
    if (error != 0) {
      keep_failed_path(f.path, error);
      errno = error;
      return false;
    }
    list->entries.push_back(e);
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
bool take_group_back(held_lock* lock, journal* list, size_t* steps) {
  const std::string dir = directory_of(lock->path);
  const bool back_kept = write_list(lock, false, list->entries);
  if (roll_back(dir, list, steps)) {
    clear_lists(lock);
    return true;
  }
  // What stays in the lock decides what the next run does: the back list
  // restores the earlier files; the forward list alone completes the new
  // ones while all of them are still there, else restores the earlier ones.
  iError("Can not restore the earlier files (%s): %s; the next output into %s %s them.",
         shown_names(dir, list->entries).c_str(), std::strerror(errno), shown_path(dir).c_str(),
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
  journal list;
  if (!group_entries(files, &list)) return false;
  if (!write_list(lock, true, list.entries)) {
    const int error = errno;
    keep_failed_path(lock->path, error);
    clear_lists(lock);
    errno = error;
    return false;
  }
  const std::string dir = directory_of(lock->path);
  size_t steps = 0;
  if (make_backups(dir, &list.entries) && roll_forward(dir, &list, true, &steps)) {
    clear_lists(lock);
    return true;
  }
  const int error = errno;
  take_group_back(lock, &list, &steps);
  errno = error;
  return false;
}

}  // namespace

namespace outfile_internal {


bool commit_files(const std::vector<pending_file>& files) {
  failure_told = false;  // (the open refused nothing)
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
      for (const pending_file& f : files) discard_failed_temporary(f.temporary, f.path, &f.id);
    }
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  if (!ok) errno = error;
  return ok;
}

}  // namespace outfile_internal

bool out_file_is_lock_name(const char* name) {
  if (name == nullptr) return false;
  std::string lock = name;
  // The staging name of a lock: the lock's name, "-" and six letters or
  // digits.
  const size_t dash = lock.rfind('-');
  if (dash != std::string::npos && lock.size() == dash + 7 &&
      std::all_of(lock.begin() + static_cast<long>(dash) + 1, lock.end(),
                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
    lock.resize(dash);
  const size_t length = sizeof kLockName - 1;
  if (lock.compare(0, length, kLockName) != 0) return false;
  if (lock.size() == length) return true;
  // A user's own lock: the lock's name, a dot and a user's number.
  return lock[length] == '.' && lock.size() > length + 1 &&
         lock.find_first_not_of("0123456789", length + 1) == std::string::npos;
}

bool out_file_check_lock(const char* name) {
  const std::string dir = directory_of(out_file_target(name));
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return true;  // the save names the folder
  if (!folder_takes_outputs(dir, st)) return false;
  const std::string path = lock_path(dir, st);
  opened_lock o;
  // A lock that the user may not open may be one that its run is giving
  // its mode: looked at again a few times.
  bool opened;
  for (int tries = 0; !(opened = open_lock_file(path, &o)) && o.error == EACCES && tries < 10;
       ++tries)
    pause_a_moment();
  if (!opened) {
    if (o.error == ENOENT) return true;  // the save makes it
    if (o.found && !S_ISREG(o.st.st_mode)) return lock_usable(path, o, st, false);
    report_lock_failure(path, o, o.error, st);
    return false;
  }
  // One removed meanwhile: the save makes it anew.
  bool ok = o.st.st_nlink == 0 || lock_usable(path, o, st, false);
  // Lists that the save would refuse or could not finish, read while no
  // run writes them.
  if (ok && o.st.st_nlink > 0 && o.st.st_size > 0 &&
      ::flock(o.descriptor, LOCK_SH | LOCK_NB) == 0) {
    journal list;
    size_t end = 0;
    std::vector<bool> can_go;
    lock_content found;
    // One that can not be read is named by the save.
    ok = lists_to_follow(path, o.descriptor, provably_own(path, o, st), &list, &end, &can_go,
                         &found) ||
         found == lock_content::unreadable;
  }
  ::close(o.descriptor);
  return ok;
}

void out_file_set_lock_wait(int seconds) {
  lock_wait_seconds = seconds > 0 ? seconds : kLockWaitSeconds;
}
