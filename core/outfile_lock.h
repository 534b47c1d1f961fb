// The lock of an output's folder: its name in each kind of folder, how it
// is made, judged, waited for and held, the bytes it keeps, and what a
// file system keeps of the owners and modes of the files this run makes
// there.  The rules are stated in core/outfile.h; core/outfile_lock.cpp
// says how they are kept.  This part stands on core/outfile_files.h alone.
#pragma once
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace outfile_internal {

// ---- what a file system keeps ----

// Gives the file `path` that this run has just created, open as
// `descriptor`, the mode `mode` (no chmod where it has it already), and
// judges from it whether its file system keeps owners and modes.  0, or
// the errno of a chmod that failed, or of an open for reading and writing
// of a file that the file system shows otherwise than as this user's with
// that mode: a chmod that the file system refuses because it decides modes
// itself (EPERM for a file it shows as another's, ENOSYS, EOPNOTSUPP) is no
// failure where the file can still be read and written by its user.
int set_created_mode(int descriptor, const std::string& path, mode_t mode);

// Whether the user's outputs can take their names in the directory `dir`,
// of status `st`: in a directory with the sticky bit that is not the
// user's, only where the files the user makes there show as the user's.
// False after the message, errno EPERM.
bool folder_takes_outputs(const std::string& dir, const struct stat& st);

// ---- the lock held ----

// This user's lock of a directory, held while its files take their names.
// It goes when the run lets go of it, unless `keep` (it holds a list of
// renames that stays for the next run).
struct held_lock {
  std::string path;
  int descriptor = -1;    // -1: not held
  mode_t mode = 0644;     // of a lock made in its directory
  bool writable = false;  // open for writing (else another user's)
  // The run can tell that the lock is its user's own: it made it, the
  // file system keeps owners (a lock of another user's is then refused), or
  // the folder has no sticky bit (where whose it is decides nothing).
  bool own = true;
  bool keep = false;
  // The user's own lock of an earlier version, open to every user where
  // locks are now made 0600 (`mode`): narrowed by narrow_lock.
  bool narrow = false;

  held_lock() = default;
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;
  ~held_lock();
};

// Takes this user's lock of the directory of the file `file` into *lock,
// waiting for another holder at most a minute (out_file_set_lock_wait),
// the signals of `outside` let through meanwhile; the front end shows the
// wait and may stop it (errno ECANCELED, no message).  A lock that the user
// may not open is looked at again over a fifth of a second (its run may be
// giving it its mode), as lock_to_check does, then refused without a wait
// (errno EACCES).  Nothing in a lock that is refused is changed.  True when
// held; false after the message, errno set.
bool lock_directory(const std::string& file, const sigset_t* outside, held_lock* lock);

// Gives the held lock the mode 0600 where it is the user's own of an
// earlier version that every user could open (held_lock::narrow), so that
// no one else may open and hold it from now on.  Only for a lock whose
// bytes are known to be this program's (none, or lists that the run has
// read): a file refused as another program's keeps its mode.
void narrow_lock(held_lock* lock);

// The most bytes a lock's lists may take.
constexpr size_t kLockBytesLimit = 1 << 20;

// Reads the whole lock file open as `descriptor` into *bytes, at most one
// byte more than kLockBytesLimit.  False, errno set, when it cannot.
bool read_lock_file(int descriptor, std::string* bytes);

// Writes `text` at byte `at` of the held lock, cuts off what followed
// there, and syncs it; *end receives the byte after it.  Where the run may
// not write the lock (another user's, taken over), or `replace`, the lock
// is replaced by a file of this run's holding its first `at` bytes (as far
// as it has them) and `text`, made under the staging name and renamed over
// it, so that the name always holds a lock this run holds.  False, errno
// set (after a message where the lock could not be replaced): what stood
// before stays readable.
bool write_lock(held_lock* lock, const std::string& text, size_t at, bool replace, size_t* end);

// Empties the held lock, where the run may write it and it holds anything.
void empty_lock(held_lock* lock);

// ---- the check before an import ----

// Opens the lock of the directory `dir` (of status `st`) that a save would
// take, as the check before an import finds it: true when there is none or
// it can serve; false after the message the save would give.  Where it can
// serve and holds bytes that no run is writing, *descriptor is open on it
// (the caller closes it; else -1), *path is its path, and *own says
// whether the run can tell that it is the user's own (held_lock::own).
bool lock_to_check(const std::string& dir, const struct stat& st, std::string* path,
                   int* descriptor, bool* own);

}  // namespace outfile_internal
