// A group's files take their names (see core/outfile_commit.h).
#include "core/outfile_commit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/iface.h"
#include "core/outfile.h"
#include "core/outfile_steps.h"

namespace outfile_internal {

namespace {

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

// Syncs the temporary `temporary` of the output `path` before any list
// names it (one that its mode lets this user neither read nor write is
// left to the system).  False, errno set and the file kept for the report,
// when the sync fails.
bool sync_temporary(const std::string& temporary, const std::string& path) {
  int descriptor = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) descriptor = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return true;
  const bool synced = ::fsync(descriptor) == 0;
  const int error = errno;
  ::close(descriptor);
  if (synced) return true;
  keep_failed_path(path, error);
  errno = error;
  return false;
}

// The entry of the pending file `f` of the folder of `list`: its temporary
// as finished, its earlier file (a regular file under the name, or none:
// "no such file") recorded with a backup name.  Where inode numbers do not
// last, every file of the entry is known by its bytes, whatever wrote it:
// the new one by the fingerprint kept while it was written where that
// covers the whole file, else (a file opened before its group began, a
// writer that went round the stream) read now; the earlier one read once.
// This is the one place every group's list passes, so no writer can leave
// a file of it known by its size and time alone.  0, or the errno of a look
// or read that leaves a doubt (a name that cannot be looked at or holds
// something else, a file that cannot be read).
int entry_of(const pending_file& f, const followed_list& list, journal_entry* e) {
  e->temporary = base_name(f.temporary);
  e->name = base_name(f.path);
  int error = look(f.temporary, &e->new_file);
  if (error == 0 && !same_file(f.id, e->new_file, list.inodes_last)) error = ENOENT;
  e->new_file.printed = f.id.printed;
  e->new_file.print = f.id.print;
  if (error == 0 && !list.inodes_last && !e->new_file.printed) {
    error = print_of_file(f.temporary, &e->new_file.print);
    e->new_file.printed = error == 0;
  }
  if (error != 0) return error;
  struct stat earlier;
  if (lstat_step(f.path, &earlier) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISREG(earlier.st_mode)) return S_ISDIR(earlier.st_mode) ? EISDIR : EEXIST;
  e->old_file = id_of(earlier);
  e->backup = new_backup_name(list.dir, e->name);
  if (list.inodes_last) return 0;
  error = print_of_file(f.path, &e->old_file.print);
  e->old_file.printed = error == 0;
  return error;
}

// The list of a group's files, each temporary synced and recorded.  False,
// errno set and the file kept for the report, when a file cannot be synced
// or looked at: no step is taken on a doubt.
bool group_entries(const std::vector<pending_file>& files, followed_list* list) {
  list->dir = directory_of(files[0].path);
  list->inodes_last = inodes_last(list->dir);
  for (const pending_file& f : files) {
    if (!sync_temporary(f.temporary, f.path)) return false;
    journal_entry e;
    if (const int error = entry_of(f, *list, &e)) {
      keep_failed_path(f.path, error);
      errno = error;
      return false;
    }
    list->list.entries.push_back(e);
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

// Takes the group of the held lock's directory back after a failed step: a
// "back" list added first, then every step undone.  True when the earlier
// files are whole again (the lists cleared); false after the message, the
// lists kept in the lock for the next run.
bool take_group_back(lock_journal* held, followed_list* list, size_t* steps) {
  const bool back_kept = write_list(held, false, list->list.entries);
  if (roll_back(list, steps)) {
    clear_lists(held);
    return true;
  }
  // What stays in the lock decides what the next run does: the back list
  // restores the earlier files; the forward list alone completes the new
  // ones while all of them are still there, else restores the earlier ones.
  iError("Can not restore the earlier files (%s): %s; the next output into %s %s them.",
         shown_names(list->dir, list->list.entries).c_str(), std::strerror(errno),
         shown_path(list->dir).c_str(), back_kept ? "restores" : "completes or restores");
  held->lock.keep = true;
  return false;
}

// Replaces the names of a group of several files of one directory, whose
// lock `held` holds: the list written, the backups made, the renames, the
// backups removed; on a failure every step taken back, so that the earlier
// files stay whole.  True when every file has its name; false, errno kept
// from the failure.
bool replace_group(const std::vector<pending_file>& files, lock_journal* held) {
  followed_list list;
  if (!group_entries(files, &list)) return false;
  if (!write_list(held, true, list.list.entries)) {
    const int error = errno;
    keep_failed_path(held->lock.path, error);
    clear_lists(held);
    errno = error;
    return false;
  }
  size_t steps = 0;
  if (make_backups(&list) && roll_forward(&list, true, &steps)) {
    clear_lists(held);
    return true;
  }
  const int error = errno;
  take_group_back(held, &list, &steps);
  errno = error;
  return false;
}

// Removes the temporaries of the pending files of a commit that failed
// (discard_failed_temporary), errno kept.
void discard_all(const std::vector<pending_file>& files) {
  const int error = errno;
  for (const pending_file& f : files) discard_failed_temporary(f.temporary, f.path, &f.id);
  errno = error;
}

// Gives the pending files their names under the held lock of their folder,
// once any list a killed run left there is finished; the temporaries of a
// commit that fails are removed while the lock is still held.  False,
// errno kept.
bool commit_under_lock(const std::vector<pending_file>& files, const sigset_t* outside) {
  lock_journal held;
  bool ok = lock_directory(files[0].path, outside, &held.lock) && finish_interrupted_run(&held);
  failure.told = !ok;
  if (ok && files.size() > 1) {
    ok = replace_group(files, &held);
  } else if (ok) {
    ok = rename_step(files[0].temporary, files[0].path) == 0;
    if (ok)
      forget_temporary(files[0].temporary);
    else
      keep_failed_path(files[0].path, errno);
  }
  if (!ok) discard_all(files);
  return ok;
}

}  // namespace

bool commit_files(const std::vector<pending_file>& files) {
  failure.told = false;  // (the open refused nothing)
  if (files.empty()) return true;
  sigset_t all, outside;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &outside);
  bool ok;
  if (files.size() > 1 && !group_can_be_kept_whole(files)) {
    // A group that no one list could keep whole is refused before any
    // lock, with its message.
    failure.told = true;
    discard_all(files);
    ok = false;
  } else {
    ok = commit_under_lock(files, &outside);
  }
  const int error = errno;
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  errno = error;
  return ok;
}

}  // namespace outfile_internal
