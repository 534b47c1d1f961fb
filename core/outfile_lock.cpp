// The lock of an output's folder (see core/outfile_lock.h).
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
#include "core/outfile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/iface.h"
#include "core/outfile.h"
#include "core/outfile_files.h"

namespace outfile_internal {

namespace {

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

// ---- names ----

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

int set_created_mode(int descriptor, const std::string& path, mode_t mode) {
  struct stat st;
  if (::fstat(descriptor, &st) != 0) return errno;
  // Made with its mode, where the mask did not narrow it: no chmod.
  const int error = (st.st_mode & 07777) == mode || ::fchmod(descriptor, mode) == 0 ? 0 : errno;
  if (error == 0 && ::fstat(descriptor, &st) != 0) return errno;
  // A file system that decides modes itself: one that changes none, or one
  // that shows the file this run has just created as another's.
  const bool decides =
      error == ENOSYS || error == EOPNOTSUPP || (error == EPERM && st.st_uid != ::geteuid());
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

// ---- opening, making and judging a lock ----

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

// Opens the lock file `path` as open_lock_file does, looking again a few
// times, over a fifth of a second, at one that the user may not open: it
// may be a lock that its run, of a private mask, is giving its mode at its
// name.  One that stays so shows nothing of whether a run holds it, and is
// refused by the caller, never waited for.  The same rule for the check
// before an import and for every save.  True or false as open_lock_file.
bool open_lock_trying(const std::string& path, opened_lock* o) {
  for (int tries = 0;; ++tries) {
    if (open_lock_file(path, o)) return true;
    if (o->error != EACCES || tries == 10) return false;
    pause_a_moment();
  }
}

enum class made { held, exists, busy, failed };

// Makes the lock `path` of mode `mode` at its name at once, as a file
// system that renames nothing without replacing and makes no links
// allows: with the mode as far as the mask lets it, given its mode after.
made make_lock_at_name(const std::string& path, mode_t mode, opened_lock* o) {
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  o->descriptor = ::open(path.c_str(), flags, mode);
  if (o->descriptor < 0) return errno == EEXIST ? made::exists : made::failed;
  set_created_mode(o->descriptor, path, mode);
  return made::held;
}

// Makes the lock `path` of mode `mode` under its staging name, gives it its
// mode, and renames it to its name without replacing anything (linked, the
// staging name then removed, where the file system knows no such rename).
made make_lock_staged(const std::string& path, mode_t mode, opened_lock* o) {
  const std::string staging = staging_path(path);
  const int descriptor = make_staging(staging, mode);
  // A name that another run uses waits; one that this run cannot open or
  // clear (a folder there): the lock is made at its name, and given its
  // mode there.
  if (descriptor < 0) return errno == EWOULDBLOCK ? made::busy : make_lock_at_name(path, mode, o);
  if (const int refused = set_created_mode(descriptor, staging, mode)) {
    drop_staging(staging, descriptor);
    errno = refused;
    return made::failed;
  }
  int error = rename_noreplace(staging, path) == 0 ? 0 : errno;
  if (error == ENOTSUP) {
    error = ::link(staging.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (error == 0) remove_if_still(staging, descriptor);
  }
  if (error == 0) {
    forget_temporary(staging);
    o->descriptor = descriptor;
    return made::held;
  }
  drop_staging(staging, descriptor);
  // Another run made the lock first, or cleared this run's staging file as
  // a killed run's; on a file system that neither renames without replacing
  // nor links, the lock is made at its name.
  if (error == EEXIST) return made::exists;
  if (error == ENOENT) return made::busy;
  if (error == EPERM || error == ENOTSUP || error == EINVAL || error == EMLINK)
    return make_lock_at_name(path, mode, o);
  errno = error;
  return made::failed;
}

// Makes the lock `path` of mode `mode` into *o: it appears under its name
// with that mode and already locked by this run where the file system
// allows (see above).  held: made; exists: another run made it first;
// busy: another run uses the staging name; failed: errno set.
made make_lock(const std::string& path, mode_t mode, opened_lock* o) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const made result =
      (mode & ~mask) == mode ? make_lock_at_name(path, mode, o) : make_lock_staged(path, mode, o);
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

// What keeps the lock `o` at `path`, in a directory of status `dir`, from
// serving as this run's lock: "" when nothing does, else what it is ("a
// FIFO of OWNER's", "a file of OWNER's with 2 links").  *theirs is set
// where all that keeps it is that it is another user's file in a directory
// with the sticky bit.  `locked` as lock_usable.
std::string unfit_lock(const std::string& path, const opened_lock& o, const struct stat& dir,
                       bool locked, bool* theirs) {
  const struct stat& st = o.st;
  struct stat staged;
  *theirs = false;
  if (!S_ISREG(st.st_mode)) return file_and_owner(st);
  if (st.st_nlink != 1 &&
      (locked || st.st_nlink != 2 || ::lstat(staging_path(path).c_str(), &staged) != 0 ||
       staged.st_ino != st.st_ino || staged.st_dev != st.st_dev))
    return file_and_owner(st) + " with " + std::to_string(st.st_nlink) + " links";
  // This run's own, whatever owner and mode the file system shows.
  if (o.created) return "";
  // The rules of each kind of folder are those of core/outfile.h.
  if (dir.st_mode & S_ISVTX) {
    *theirs = st.st_uid != ::geteuid() && kept(&device_facts::owners, path, st.st_dev);
    if (*theirs) return file_and_owner(st);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && kept(&device_facts::modes, path, st.st_dev))
      return file_and_owner(st) + " that other users may write";
    return "";
  }
  const bool beyond = ((st.st_mode & S_IWOTH) && !(dir.st_mode & S_IWOTH)) ||
                      ((st.st_mode & S_IWGRP) && !(dir.st_mode & (S_IWGRP | S_IWOTH)));
  if (beyond && kept(&device_facts::modes, path, st.st_dev))
    return file_and_owner(st) + " that users who may not write the folder may write";
  return "";
}

// Whether the lock `o` at `path`, in a directory of status `dir`, may serve
// as this run's lock; false after the message that names it and its owner
// and says who may remove it (errno EACCES).  Before it is locked
// (`locked` false) a second link under the staging name is allowed: the
// lock of a run that is making it.  In a directory with the sticky bit
// only a file's owner and the directory's may remove it: another user's
// file there, whatever its mode, is refused in the words of one that the
// user may not open.
bool lock_usable(const std::string& path, const opened_lock& o, const struct stat& dir,
                 bool locked) {
  bool theirs;
  const std::string what = unfit_lock(path, o, dir, locked, &theirs);
  if (what.empty()) return true;
  if (theirs) {
    report_lock_failure(path, o, EACCES, dir);
    return false;
  }
  if (!(dir.st_mode & S_ISVTX))
    iError(
        "Can not use the lock %s: it is %s; a lock must be a file with one link that only "
        "the folder's users may write, and they may remove this one.",
        shown_path(path).c_str(), what.c_str());
  else if (o.st.st_uid == ::geteuid())
    iError(
        "Can not use the lock %s: it is %s; a lock must be a file of this user's alone, "
        "with one link, and this user may remove this one.",
        shown_path(path).c_str(), what.c_str());
  else
    iError(
        "Can not use the lock %s: it is %s; a lock must be a file of this user's alone, "
        "with one link, and only its owner or the folder's owner may remove this one.",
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

}  // namespace

// ---- a folder with the sticky bit that is not the user's ----
//
// In a directory with the sticky bit, only a file's owner, the directory's
// owner and CAP_FOWNER may rename or remove the file: a user who is neither
// of the latter gives outputs their names only where the file system shows
// the files the user makes as the user's.  Where nothing tells that yet, a
// probe is made under the staging name of the user's lock; one that shows
// as another's can not be removed, and stays there, named in the message,
// for its owner or the folder's to remove: the only file such a folder
// keeps of this user's, since the next run finds it in the way and makes
// no other.
bool folder_takes_outputs(const std::string& dir, const struct stat& st) {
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

// ---- waiting for the lock ----

// A wait for the lock `path`, at most lock_wait_seconds, which the front
// end shows from its first pause to its end (however the wait ends) and
// may let the user stop.
class lock_wait {
 public:
  lock_wait(const std::string& path, const sigset_t* outside)
      : path_(path), outside_(outside), deadline_(monotonic_seconds() + lock_wait_seconds) {}
  ~lock_wait() {
    const int error = errno;  // the wait's outcome, which the front end may not change
    if (shown_) iLockWaitEnd();
    errno = error;
  }
  lock_wait(const lock_wait&) = delete;
  lock_wait& operator=(const lock_wait&) = delete;

  // Pauses a moment, with the signals of `outside` let through so that a
  // waiting run can still be interrupted.  False, without a pause, once the
  // time is up, or once the user has chosen to stop waiting.
  bool more() {
    if (monotonic_seconds() >= deadline_) return false;
    if (!shown_) {
      const std::string text =
          "Waiting for another process to release the lock " + shown_path(path_);
      iLockWaitStart(text.c_str());
      shown_ = true;
    }
    sigset_t held;
    ::sigprocmask(SIG_SETMASK, outside_, &held);
    pause_a_moment();
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
    stopped_ = iLockWaitCheck() == 0;
    return !stopped_;
  }

  // The end of a wait that did not get the lock: the user stopped it (no
  // message; errno ECANCELED), or the time is up.  False.
  bool give_up() const {
    if (stopped_) {
      errno = ECANCELED;
      return false;
    }
    iError("Gave up waiting for the lock %s after %d seconds.", shown_path(path_).c_str(),
           lock_wait_seconds);
    errno = EWOULDBLOCK;
    return false;
  }

 private:
  std::string path_;
  const sigset_t* outside_;
  double deadline_;
  bool shown_ = false, stopped_ = false;
};

// What one try to take the lock came to.
enum class taken { again, held, refused };

// Makes the lock `path` of the directory of status `dir` where there is
// none, waiting while another run uses its staging name (*o as
// open_lock_trying left it).  A lock that is there but can not be opened
// is refused at once: a wait is shown only while another run holds a lock.
// again: try anew; held: made and locked (*o); refused: after the message,
// errno set.
taken make_or_wait(const std::string& path, const struct stat& dir, lock_wait* wait,
                   opened_lock* o) {
  if (o->found && !S_ISREG(o->st.st_mode)) {
    lock_usable(path, *o, dir, false);  // says what is there
    return taken::refused;
  }
  int error = o->error;
  if (error == ENOENT) {
    const made result = make_lock(path, lock_mode(dir), o);
    if (result == made::held) return taken::held;
    if (result == made::exists) return taken::again;
    if (result == made::busy) {
      if (wait->more()) return taken::again;
      wait->give_up();
      return taken::refused;
    }
    error = errno;
  }
  report_lock_failure(path, *o, error, dir);
  return taken::refused;
}

// Locks the lock `o` opened at `path` (in a directory of status `dir`),
// waiting while another run holds it, and checks that it is still the
// file under the name and may serve.  again: it went meanwhile, try anew;
// held: locked; refused: after the message, errno set.
taken lock_opened(const std::string& path, const struct stat& dir, lock_wait* wait,
                  opened_lock* o) {
  if (!lock_usable(path, *o, dir, false)) return taken::refused;
  int error;
  do error = ::flock(o->descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  while (error == EINTR || (error == EWOULDBLOCK && wait->more()));
  if (error == EWOULDBLOCK) {
    wait->give_up();
    return taken::refused;
  }
  if (error != 0) {
    report_lock_failure(path, *o, error, dir);
    return taken::refused;
  }
  // Still the file under the name, and (the second name of a run that was
  // killed as it made the lock gone) one with one link.
  struct stat named;
  if (::fstat(o->descriptor, &o->st) != 0 || o->st.st_nlink == 0 ||
      ::lstat(path.c_str(), &named) != 0 || named.st_dev != o->st.st_dev ||
      named.st_ino != o->st.st_ino)
    return taken::again;
  if (o->st.st_nlink == 2 && remove_if_still(staging_path(path), o->descriptor))
    ::fstat(o->descriptor, &o->st);
  return lock_usable(path, *o, dir, true) ? taken::held : taken::refused;
}

// Makes the lock `o`, locked at `path` in a directory of status `dir`,
// this run's held lock *lock.
void hold(const std::string& path, const struct stat& dir, opened_lock* o, held_lock* lock) {
  lock->path = path;
  lock->descriptor = o->descriptor;
  o->descriptor = -1;
  lock->mode = lock_mode(dir);
  lock->writable = o->writable;
  lock->own = o->st.st_size == 0 || provably_own(path, *o, dir);
  // The user's own lock of an earlier version, which every user could
  // open and hold: where no other user's runs use it, it is narrowed once
  // it is known to be this program's (an empty one at once), so that a
  // file that is not is left as it was.
  lock->narrow =
      lock->mode == 0600 && !o->created && o->st.st_uid == ::geteuid() && (o->st.st_mode & 077);
  if (o->st.st_size == 0) narrow_lock(lock);
  // A signal that ends the run removes it, unless it holds a list (a
  // killed run's, not yet finished).
  if (o->st.st_size == 0) note_temporary(path);
  // A killed run's file under the staging name goes.
  struct stat staged;
  if (::lstat(staging_path(path).c_str(), &staged) == 0) clear_staging(staging_path(path));
}

}  // namespace

held_lock::~held_lock() {
  if (descriptor < 0) return;
  // Removed while still locked: a run that waits for this file finds it
  // gone once it has the lock, and starts again.
  if (!keep) remove_if_still(path, descriptor);
  forget_temporary(path);
  ::close(descriptor);  // the close unlocks
}

void narrow_lock(held_lock* lock) {
  if (!lock->narrow) return;
  lock->narrow = false;
  ::fchmod(lock->descriptor, 0600);
}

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
  const std::string path = lock_path(dir, st);
  lock_wait wait(path, outside);
  bool opened_before = false;
  opened_lock o;
  taken result = taken::again;
  while (result == taken::again) {
    if (o.descriptor >= 0) ::close(o.descriptor);
    if (!open_lock_trying(path, &o)) {
      result = make_or_wait(path, st, &wait, &o);
      if (result != taken::held) continue;
    }
    // Test hook: holds a run between the lock file's open and its checks.
    if (!opened_before) hold_for_test("OSTRAND_TEST_HOLD_LOCK_OPEN");
    opened_before = true;
    // One removed by its holder as it was opened: try anew.
    result = o.st.st_nlink == 0 ? taken::again : lock_opened(path, st, &wait, &o);
  }
  if (result == taken::held) hold(path, st, &o, lock);
  const int error = errno;
  if (o.descriptor >= 0) ::close(o.descriptor);
  errno = error;
  return result == taken::held;
}

// ---- the bytes of the lock ----

bool read_lock_file(int descriptor, std::string* bytes) {
  bytes->clear();
  std::vector<char> buffer(65536);
  while (bytes->size() <= kLockBytesLimit) {
    const ssize_t n =
        ::pread(descriptor, buffer.data(), buffer.size(), static_cast<off_t>(bytes->size()));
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
    const ssize_t n =
        ::pwrite(descriptor, text.data() + done, text.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Replaces the lock file of `lock`, which this run holds, by a file of
// this run's holding `bytes`: made under the staging name, locked, synced
// and renamed over the lock.  False after the message.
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
      return true;
    }
    drop_staging(staging, made);
  }
  iError("Can not take the lock %s: %s", shown_path(lock->path).c_str(), std::strerror(error));
  errno = error;
  return false;
}

}  // namespace

bool write_lock(held_lock* lock, const std::string& text, size_t at, bool replace, size_t* end) {
  if (replace || !lock->writable) {
    std::string bytes;
    if (at > 0 && !read_lock_file(lock->descriptor, &bytes)) return false;
    bytes.resize(std::min(bytes.size(), at));
    *end = bytes.size() + text.size();
    return replace_lock(lock, bytes + text);
  }
  *end = at + text.size();
  // What followed is cut off only where there is any: some file systems
  // (FAT through FUSE) truncate nothing.
  const off_t last = static_cast<off_t>(*end);
  struct stat st;
  return write_all_at(lock->descriptor, text, static_cast<off_t>(at)) &&
         ::fstat(lock->descriptor, &st) == 0 &&
         (st.st_size <= last || ::ftruncate(lock->descriptor, last) == 0) &&
         ::fsync(lock->descriptor) == 0;
}

void empty_lock(held_lock* lock) {
  struct stat st;
  if (lock->writable && ::fstat(lock->descriptor, &st) == 0 && st.st_size > 0 &&
      ::ftruncate(lock->descriptor, 0) == 0)
    ::fsync(lock->descriptor);
}

// ---- the check before an import ----

bool lock_to_check(const std::string& dir, const struct stat& st, std::string* path_out,
                   int* descriptor, bool* own) {
  *descriptor = -1;
  *own = true;
  if (!folder_takes_outputs(dir, st)) return false;
  const std::string path = *path_out = lock_path(dir, st);
  opened_lock o;
  if (!open_lock_trying(path, &o)) {
    if (o.error == ENOENT) return true;  // the save makes it
    if (o.found && !S_ISREG(o.st.st_mode)) return lock_usable(path, o, st, false);
    report_lock_failure(path, o, o.error, st);
    return false;
  }
  // One removed meanwhile: the save makes it anew.
  bool ok = o.st.st_nlink == 0 || lock_usable(path, o, st, false);
  // Lists are read while no run writes them.
  if (ok && o.st.st_nlink > 0 && o.st.st_size > 0 &&
      ::flock(o.descriptor, LOCK_SH | LOCK_NB) == 0) {
    *own = provably_own(path, o, st);
    *descriptor = o.descriptor;
    return true;
  }
  ::close(o.descriptor);
  return ok;
}

}  // namespace outfile_internal

using namespace outfile_internal;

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

void out_file_set_lock_wait(int seconds) {
  lock_wait_seconds = seconds > 0 ? seconds : kLockWaitSeconds;
}
