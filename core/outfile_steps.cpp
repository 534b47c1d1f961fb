// The steps of a list of renames under the held lock (see
// core/outfile_steps.h).
//
// A group's steps: each earlier file kept under a hidden backup name (a
// second link, or the file itself renamed where the file system makes no
// links), each temporary renamed over its name (a file that had no earlier
// one linked there, its temporary removed with the backups), the backups
// removed.  The list is written and synced before the first step; a run
// that turns back after a failed step adds a "back" list after its forward
// one first.  Each step acts only where the names still hold what the list
// recorded.
#include "core/outfile_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/iface.h"

namespace outfile_internal {

bool write_list(lock_journal* held, bool forward, const std::vector<journal_entry>& entries,
                int version) {
  const std::string text = list_text(forward, entries, version);
  // A list of the first version has no end of its own: it is the whole
  // file, and any list after it replaces it.
  const bool replace = held->replace || version == 1;
  size_t end = 0;
  if (!write_lock(&held->lock, text, replace ? 0 : held->end, replace, &end)) return false;
  held->end = end;
  held->replace = version == 1;
  held->lock.keep = true;
  return true;
}

void clear_lists(lock_journal* held) {
  empty_lock(&held->lock);
  held->end = 0;
  held->lock.keep = false;
  held->replace = false;
}

namespace {

// ---- the files of an entry ----

// The files of a list's entry as they are now.
struct entry_files {
  file_id temporary, name, backup;
};

// Gives the file `*id`, found at `path`, its fingerprint: the one read
// before for the same file (the same inode number, size and time), else
// read now.  0, or the errno of the read.
int print_of_path(followed_list* list, const std::string& path, file_id* id) {
  for (const auto& known : list->prints) {
    if (known.first != path || known.second.inode != id->inode || known.second.size != id->size ||
        known.second.mtime.tv_sec != id->mtime.tv_sec ||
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

// Looks at the file `name` of the list's folder for entry `e` as look
// does.  For a list known by its bytes, a file of the size of the entry's
// new or earlier file, where that one has a fingerprint, is read for its
// own.
int look_for_entry(followed_list* list, const journal_entry& e, const std::string& name,
                   file_id* at) {
  const std::string path = in_directory(list->dir, name);
  const int error = look(path, at);
  const bool wanted = (e.new_file.printed && at->size == e.new_file.size) ||
                      (e.old_file.printed && at->size == e.old_file.size);
  if (error != 0 || !list->by_bytes || !wanted) return error;
  return print_of_path(list, path, at);
}

// Looks at the files of entry `e` (look_for_entry): 0, or the errno of a
// look that failed other than for "no such file".
int look_at_entry(followed_list* list, const journal_entry& e, entry_files* at) {
  const std::pair<const std::string*, file_id*> files[] = {
      {&e.temporary, &at->temporary}, {&e.name, &at->name}, {&e.backup, &at->backup}};
  for (const auto& file : files) {
    if (file.first->empty()) continue;
    const int error = look_for_entry(list, e, *file.first, file.second);
    if (error != 0 && error != ENOENT) return error;
  }
  return 0;
}

// Whether the name of `e` holds its new file.  Where there was an earlier
// file, only once the temporary has gone (renamed over the name): on a file
// system without lasting inode numbers the two may look alike.
bool name_holds_new(const followed_list& list, const journal_entry& e, const entry_files& at) {
  return same_file(e.new_file, at.name, list.inodes_last) &&
         (!e.old_file.present || !at.temporary.present);
}

// Whether the name of `e` holds a file that the list did not record: not
// the earlier file, nor the new one, nor nothing.
bool holds_another_file(const followed_list& list, const journal_entry& e, const entry_files& at) {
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

// ---- the steps forward ----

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
void remove_leftover(followed_list* list, const journal_entry& e, bool backup, size_t* steps) {
  const std::string path = in_directory(list->dir, backup ? e.backup : e.temporary);
  const std::string name = shown_path(in_directory(list->dir, e.name));
  const file_id& recorded = backup ? e.old_file : e.new_file;
  file_id at, named;
  int error = look_for_entry(list, e, backup ? e.backup : e.temporary, &at);
  if (error == ENOENT || (error == 0 && !same_file(recorded, at, list->inodes_last))) return;
  if (error == 0 && !backup) {
    // A temporary goes only where its name holds the same file.
    error = look_for_entry(list, e, e.name, &named);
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

// ---- the steps back ----

// The steps back for entry `e`: its temporary removed, its new file removed
// from its name where it had no earlier one, its earlier file back under
// its name from the backup.  0, or the errno of the step that failed (the
// earlier file gone: ENOENT; another file at the name: EEXIST).
int roll_back_entry(followed_list* list, const journal_entry& e, size_t* steps) {
  entry_files at;
  if (const int error = look_at_entry(list, e, &at)) return error;
  if (holds_another_file(*list, e, at)) return EEXIST;
  const std::string temporary = in_directory(list->dir, e.temporary),
                    name = in_directory(list->dir, e.name);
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
    if (same_file(e.old_file, at.backup, list->inodes_last)) remove_leftover(list, e, true, steps);
    return 0;
  }
  // Without its backup, the earlier file is back where the name holds it
  // (its bytes the same as the new file's, it was taken for that one).
  if (!same_file(e.old_file, at.backup, list->inodes_last))
    return same_file(e.old_file, at.name, list->inodes_last) ? 0 : ENOENT;
  if (rename_step(in_directory(list->dir, e.backup), name) != 0) return errno;
  ++*steps;
  return 0;
}

}  // namespace

bool make_backups(followed_list* list) {
  for (journal_entry& e : list->list.entries) {
    if (e.backup.empty()) continue;
    const std::string name = in_directory(list->dir, e.name),
                      backup = in_directory(list->dir, e.backup);
    if (link_step(name, backup) == 0) continue;
    if (errno == EEXIST || rename_step(name, backup, true) != 0) {
      keep_failed_path(name, errno);
      return false;
    }
    renamed_to(backup, &e.old_file);
  }
  return true;
}

bool roll_forward(followed_list* list, bool hold, size_t* steps) {
  size_t renamed = 0;
  for (journal_entry& e : list->list.entries) {
    entry_files at;
    int error = look_at_entry(list, e, &at);
    if (error == 0 && name_holds_new(*list, e, at)) continue;  // renamed already
    if (error == 0 && !same_file(e.new_file, at.temporary, list->inodes_last))
      error = ENOENT;
    else if (error == 0 && holds_another_file(*list, e, at))
      error = EEXIST;
    if (error == 0 && take_name(list->dir, e) != 0) error = errno;
    if (error != 0) {
      keep_failed_path(in_directory(list->dir, e.name), error);
      errno = error;
      return false;
    }
    renamed_to(in_directory(list->dir, e.name), &e.new_file);
    ++*steps;
    if (++renamed == 1 && hold) hold_for_test("OSTRAND_TEST_HOLD_RENAMES");
  }
  for (const journal_entry& e : list->list.entries)
    remove_leftover(list, e, !e.backup.empty(), steps);
  return true;
}

bool roll_back(followed_list* list, size_t* steps) {
  int first = 0;
  for (const journal_entry& e : list->list.entries) {
    const int error = roll_back_entry(list, e, steps);
    if (first == 0) first = error;
  }
  errno = first;
  return first == 0;
}

namespace {

std::string shown_names(const std::string& dir, const std::vector<std::string>& names) {
  std::string shown;
  for (const std::string& name : names)
    shown += (shown.empty() ? "" : ", ") + shown_path(in_directory(dir, name));
  return shown;
}

}  // namespace

std::string shown_names(const std::string& dir, const std::vector<journal_entry>& entries) {
  std::vector<std::string> names;
  for (const journal_entry& e : entries) names.push_back(e.name);
  return shown_names(dir, names);
}

// ---- a killed run's list ----

namespace {

// What a lock's lists come to for the run that would follow them.
enum class lock_lists { none, follow, refused, unreadable };

// Says why the lists of the lock at `path` are not followed: not this
// program's, damaged, or not provably this user's (`found` a list and not
// `own`); its files `names` are those that could be read.
void report_lists_refused(const std::string& path, lists_found found,
                          const std::vector<std::string>& names) {
  const std::string shown = shown_path(path);
  const std::string files =
      names.empty() ? "" : " (" + shown_names(directory_of(path), names) + ")";
  if (found == lists_found::foreign)
    iError("The lock %s holds a list of renames that is not this program's; remove it.",
           shown.c_str());
  else if (found == lists_found::damaged)
    iError(
        "The lock %s holds a list of renames that is damaged: its files%s are left as they "
        "are; remove the lock to go on.",
        shown.c_str(), files.c_str());
  else
    iError(
        "The lock %s holds a list of renames that can not be told to be this user's (the file "
        "system shows no file's owner): its files%s are left as they are; remove the lock to go "
        "on.",
        shown.c_str(), files.c_str());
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
  iError(
      "Can not finish the output of an interrupted run%s (%s): %s; its list stays in the "
      "lock %s%s; remove the lock to leave the files as they are.",
      list.version < kListVersion ? " of an earlier version" : "",
      shown_names(dir, list.entries).c_str(), why.c_str(), shown_path(path).c_str(), whose.c_str());
}

// Whether the names of the list in the lock at `path` (open as
// `descriptor`) all hold what it recorded and every file can be looked at;
// false after the message (the list stays).  *can_go says for each entry
// whether its new file is still there.
bool names_as_recorded(const std::string& path, int descriptor, followed_list* list,
                       std::vector<bool>* can_go) {
  std::string others;
  for (const journal_entry& e : list->list.entries) {
    entry_files at;
    if (const int error = look_at_entry(list, e, &at)) {
      report_unfinished(path, descriptor, list->list, std::strerror(error));
      return false;
    }
    if (holds_another_file(*list, e, at))
      others += (others.empty() ? "" : ", ") + shown_path(in_directory(list->dir, e.name));
    can_go->push_back(name_holds_new(*list, e, at) ||
                      same_file(e.new_file, at.temporary, list->inodes_last));
  }
  if (others.empty()) return true;
  report_unfinished(
      path, descriptor, list->list,
      others + " now hold" + (others.find(", ") == std::string::npos ? "s" : "") + " another file");
  return false;
}

// Why `list` can not be followed where it knows a file by its size and
// time alone but must know it by its bytes: lists from version 4 on, in a
// folder whose file system keeps no lasting inode numbers, record every
// file's fingerprint (a file of the same size written in the same second
// is another file there).  "" when every file carries one, or where the
// rule does not hold.
std::string why_without_prints(const followed_list& list) {
  constexpr int kPrintsFrom = 4;
  if (list.inodes_last || list.list.version < kPrintsFrom) return "";
  std::vector<std::string> names;
  for (const journal_entry& e : list.list.entries)
    if ((e.new_file.present && !e.new_file.printed) || (e.old_file.present && !e.old_file.printed))
      names.push_back(e.name);
  if (names.empty()) return "";
  const bool one = names.size() == 1;
  return "its list knows " + shown_names(list.dir, names) + (one ? " by its" : " by their") +
         " size and time alone, which can not tell " +
         (one ? "it from another file" : "them from other files") + " on this file system";
}

// Reads the lists of the lock at `path` (open as `descriptor`) as a run
// follows them: the last whole list in *list (*end the byte after it) with
// *can_go as names_as_recorded gives it.  `own` as held_lock::own.  none:
// there is none to follow; follow: it can be followed; unreadable: errno
// set, no message; refused: after the message that refuses it, errno
// EINVAL (not this program's, damaged or not provably the user's) or
// EEXIST (its names hold other files, or it can not tell its files from
// others: why_without_prints).
lock_lists read_to_follow(const std::string& path, int descriptor, bool own, followed_list* list,
                          size_t* end, std::vector<bool>* can_go) {
  std::string bytes;
  if (!read_lock_file(descriptor, &bytes)) return lock_lists::unreadable;
  std::vector<std::string> names;
  const lists_found found = read_lists(bytes, &list->list, end, &names);
  if (found == lists_found::none) return lock_lists::none;
  if (found != lists_found::list || !own) {
    report_lists_refused(path, found, names);
    errno = EINVAL;
    return lock_lists::refused;
  }
  list->dir = directory_of(path);
  list->inodes_last = inodes_last(list->dir);
  list->by_bytes = !list->inodes_last;
  const std::string unprinted = why_without_prints(*list);
  if (!unprinted.empty()) {
    report_unfinished(path, descriptor, list->list, unprinted);
    errno = EEXIST;
    return lock_lists::refused;
  }
  if (names_as_recorded(path, descriptor, list, can_go)) return lock_lists::follow;
  errno = EEXIST;
  return lock_lists::refused;
}

}  // namespace

bool finish_interrupted_run(lock_journal* held) {
  held_lock& lock = held->lock;
  struct stat st;
  if (::fstat(lock.descriptor, &st) == 0 && st.st_size == 0) return true;
  followed_list list;
  std::vector<bool> can_go;
  const lock_lists found =
      read_to_follow(lock.path, lock.descriptor, lock.own, &list, &held->end, &can_go);
  lock.keep = found != lock_lists::none;
  if (found == lock_lists::unreadable) {
    const int error = errno;
    iError("Can not read the lock %s: %s", shown_path(lock.path).c_str(), std::strerror(error));
    errno = error;
    return false;
  }
  if (found == lock_lists::refused) return false;
  narrow_lock(&lock);  // its bytes are this program's
  if (found == lock_lists::none) {
    clear_lists(held);  // at most a list cut short, whose run took no step
    return true;
  }
  held->replace = list.list.version == 1;
  bool forward =
      list.list.forward && std::find(can_go.begin(), can_go.end(), false) == can_go.end();
  // The steps back of a killed run's list are written in its own version,
  // whose rules know its files.
  if (list.list.forward && !forward)
    write_list(held, false, list.list.entries, list.list.version);
  size_t steps = 0;
  bool ok = forward ? roll_forward(&list, false, &steps) : roll_back(&list, &steps);
  if (!ok && forward) {
    forward = false;
    write_list(held, false, list.list.entries, list.list.version);
    ok = roll_back(&list, &steps);
  }
  if (!ok) {
    const int error = errno;
    report_unfinished(lock.path, lock.descriptor, list.list, std::strerror(error));
    errno = error;
    return false;
  }
  if (steps > 0)
    iNote(forward ? "Completed the output of an interrupted run: %s"
                  : "Restored the earlier files of an interrupted run: %s",
          shown_names(list.dir, list.list.entries).c_str());
  clear_lists(held);
  return true;
}

bool lists_can_be_followed(const std::string& path, int descriptor, bool own) {
  followed_list list;
  size_t end = 0;
  std::vector<bool> can_go;
  const lock_lists found = read_to_follow(path, descriptor, own, &list, &end, &can_go);
  return found != lock_lists::refused;
}

}  // namespace outfile_internal
