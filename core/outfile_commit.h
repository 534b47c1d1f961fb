// A group's files take their names: under the lock of their folder, after
// any list a killed run left there is finished, one file by one rename,
// several together or not at all by a list of renames.  What core/outfile.cpp
// hands over once a group is written; stands on the steps
// (core/outfile_steps.h), the lock, the list and the files.
#pragma once
#include <string>
#include <vector>

#include "core/outfile_files.h"

namespace outfile_internal {

// A finished file waiting for its name: its temporary (absolute), the
// name it takes (absolute), and the temporary as it was finished.
struct pending_file {
  std::string temporary, path;
  file_id id;
};

// Gives the pending files their names under the locks of their
// directories (any list a killed run left there finished first).  One file
// takes its name by one rename; several take theirs together or not at
// all.  True when every file has its name; false (errno kept) when none
// has, their temporaries removed (one that cannot be removed named in a
// warning); failure.told says whether the reason has been shown.
bool commit_files(const std::vector<pending_file>& files);

}  // namespace outfile_internal
