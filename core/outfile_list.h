// The list of renames by which the files of a group take their names
// together: the steps are written into the lock before the first is taken,
// so that the next run can finish a group whose run was killed between its
// renames (core/outfile_steps.h).  Here: the list's one form in memory, the
// text this program writes, and the reading of the lists a lock holds,
// whatever version of this program wrote them.  Nothing here looks at a
// file.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/outfile_files.h"

namespace outfile_internal {

// The version of the lists this program writes.
constexpr int kListVersion = 4;

// One file of a group: the hidden names of its new file (the temporary)
// and of its earlier file (the backup, "" where there was none), and the
// name they take, all in the lock's directory; the new and the earlier
// file as the list records them (the earlier one none where there was
// none).
struct journal_entry {
  std::string temporary, name, backup;
  file_id new_file;
  file_id old_file;
};

// A list: its version, its direction ("forward": the new files take their
// names; "back": the earlier files are put back), and its files.
struct journal {
  int version = kListVersion;
  bool forward = true;
  std::vector<journal_entry> entries;
};

// The text of a list of version `version` (1 to kListVersion, as that
// version wrote it) in the direction `forward`: this version's for a
// group's own list, that of a killed run's list for the steps back that
// finish it.
std::string list_text(bool forward, const std::vector<journal_entry>& entries,
                      int version = kListVersion);

// What the bytes of a lock hold.
enum class lists_found {
  none,     // no whole list (nothing, or a first list cut short by a kill)
  list,     // whole lists, perhaps followed by the start of one a kill cut
  damaged,  // bytes of this program's lists that are neither whole lists
            // nor the start of one as its version writes it
  foreign,  // no list of this program's, or one that names what no list
            // of this program's does (anything but hidden files of its
            // directory and their names, each once, never a lock; a new
            // file missing, or recorded alike with the earlier one)
};

// Reads the lists in the bytes of a lock: the last whole one into *last
// (*end the byte after it, 0 when there is none), whatever version wrote
// it.  *names receives the names of the files of every entry that could be
// read, each once, also of a damaged list.
lists_found read_lists(const std::string& bytes, journal* last, size_t* end,
                       std::vector<std::string>* names);

}  // namespace outfile_internal
