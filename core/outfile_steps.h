// The steps of a list of renames, taken under the held lock of a folder:
// forward (the new files take their names, the backups go) or back (the
// earlier files are put back), each only where the names still hold what
// the list recorded; and the finish of a list that a killed run left in
// the lock, which the next run takes first.  Stands on the lock
// (core/outfile_lock.h), the list (core/outfile_list.h) and the files
// (core/outfile_files.h).
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/outfile_files.h"
#include "core/outfile_list.h"
#include "core/outfile_lock.h"

namespace outfile_internal {

// A held lock and the lists it keeps.
struct lock_journal {
  held_lock lock;
  size_t end = 0;        // bytes of the lists that stay in it
  bool replace = false;  // it holds a list that no list may follow: the next replaces it
};

// A list as a run follows it in its folder `dir`: its files known by their
// inode numbers where the folder's file system keeps them, else by their
// size and time, and, for a list read from a lock that records them, by
// their bytes (`by_bytes`; each file read once while the list is
// followed, `prints` keeping what was read).
struct followed_list {
  journal list;
  std::string dir;
  bool inodes_last = true;
  bool by_bytes = false;
  std::vector<std::pair<std::string, file_id>> prints;
};

// Writes a list of version `version` into the held lock after the lists
// that stay in it (a list of the first version replaces them whole), and
// keeps the lock for the next run until the lists are cleared.  False,
// errno set, when it cannot: what stood before stays readable.
bool write_list(lock_journal* held, bool forward, const std::vector<journal_entry>& entries,
                int version = kListVersion);

// Empties the lock of its lists once they are finished.  A lock this run
// may not write keeps them until it is removed, as it is when the run lets
// go of it.
void clear_lists(lock_journal* held);

// Keeps each earlier file of the entries under its backup name: a second
// link to it, so that its name keeps the file until the temporary replaces
// it; where no link can be made, the file itself is renamed.  False (errno
// kept) when one cannot be kept.
bool make_backups(followed_list* list);

// The steps forward: each new file given its name where the name still
// holds what the list recorded (after the first, the test hook
// OSTRAND_TEST_HOLD_RENAMES when `hold`), then the backups and the
// temporaries kept as second links removed; *steps counts the files
// renamed or removed.  False (errno kept, and the file kept for the
// report) when a step fails or a file cannot be looked at; the backups are
// then all kept.
bool roll_forward(followed_list* list, bool hold, size_t* steps);

// The steps back of every entry; *steps counts the files renamed or
// removed.  False (errno of the first failure) when an earlier file cannot
// be put back; the other entries are still taken back.
bool roll_back(followed_list* list, size_t* steps);

// The names of the entries' files as a message shows them, ", " between.
std::string shown_names(const std::string& dir, const std::vector<journal_entry>& entries);

// Finishes the list of renames that a killed run left in the held lock,
// saying so when a file was renamed or removed: forward while every new
// file is still there, else back.  True when there was none or it is
// finished (the lists then cleared); false after the message, errno set (a
// list refused, a name that holds another file, a step that failed: the
// list and the lock file stay for the next run, or for the user).  An
// empty lock is only looked at.
bool finish_interrupted_run(lock_journal* held);

// Whether the lists of the lock at `path`, open as `descriptor`, can be
// followed as finish_interrupted_run would (`own` as held_lock::own);
// false after the message it would give.  Nothing is renamed.  A lock that
// can not be read passes: the save names it.
bool lists_can_be_followed(const std::string& path, int descriptor, bool own);

}  // namespace outfile_internal
