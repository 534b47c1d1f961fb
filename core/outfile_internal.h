// What the two halves of the output step share: core/outfile.cpp opens,
// writes and finishes the files; core/outfile_lock.cpp gives them their
// names under the lock of their directory, with the list of renames that
// keeps a group whole.  Only those two files include this header.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace outfile_internal {

// A finished file waiting for its name: its temporary (absolute), the
// name it takes (absolute), and the temporary's inode number.
struct pending_file {
  std::string temporary, path;
  ino_t inode;
};

// Gives the pending files their names under the locks of their
// directories (any list a killed run left there finished first).  One file
// takes its name by one rename; several take theirs together or not at
// all.  True when every file has its name; false (errno kept) when none
// has, their temporaries removed.
bool commit_files(const std::vector<pending_file>& files);

// Whether the reason of the last failed commit_files has been shown in a
// message of its own (a lock refused or given up, a list refused): the
// writer then adds no second reason.
bool commit_failure_told();

// ---- temporaries removed when a signal ends the run ----

// Registers `path` to be removed when a catchable signal ends the run
// (installing the handlers first), forgets it, or removes and forgets it.
void note_temporary(const std::string& path);
void forget_temporary(const std::string& path);
void remove_temporary(const std::string& path);

// ---- what the file system keeps ----

// Judges, from a file that this run has just created and given the mode
// `given` (open as `descriptor`), whether its file system keeps the owners
// and modes it is given: one that shows the file with another owner or
// mode (a share mounted with one mode or owner for every file) does not.
void judge_created_file(int descriptor, mode_t given);

// ---- names and paths ----

// The start of the hidden names of file `name` (its temporaries and
// backups): "." NAME ".", to which six letters or digits are added.
std::string hidden_prefix(const std::string& name);
// The path of file `name` in directory `dir`, and the directory of `path`.
std::string in_directory(const std::string& dir, const std::string& name);
std::string directory_of(const std::string& path);
// `path` as the user would give it from the start-up directory when it lies
// below it, else absolute.
std::string shown_path(const std::string& path);

// ---- failures ----

// Keeps the first failed write or rename since the outermost group began
// (the file and errno), for out_file_report_write_failure.
void keep_failed_path(const std::string& path, int error);

// Test hooks: see core/outfile.h.  hold_for_test waits while the file that
// `variable` names exists; injected_failure answers true (errno EIO) for
// the calls whose numbers `variable` lists.
void hold_for_test(const char* variable);
struct injected_failures {
  int count = 0;
  std::string numbers;  // the variable's value when counting began
};
bool injected_failure(const char* variable, injected_failures* seen);

}  // namespace outfile_internal
