// What the two halves of the output step share: core/outfile.cpp opens,
// writes and finishes the files; core/outfile_lock.cpp gives them their
// names under the lock of their directory, with the list of renames that
// keeps a group whole.  Only those two files include this header.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace outfile_internal {

// A file as a list of renames records it, and as a run looks at it: what
// every file system keeps (its size and modification time), its inode
// number, which only some keep from one mount to the next, and, where they
// do not, the fingerprint of its bytes (print_of_bytes).  Lists of an
// earlier version record less (see core/outfile_lock.cpp).
struct file_id {
  bool present = false;  // false: no file
  ino_t inode = 0;
  off_t size = -1;       // -1: not recorded
  struct timespec mtime = {-1, 0};  // tv_sec -1: not recorded
  bool printed = false;  // `print` holds the fingerprint of its bytes
  uint64_t print = 0;
};

// The file of status `st` as a file_id (no fingerprint).
file_id id_of(const struct stat& st);

// Whether `now` is the file `recorded`.  Where both carry fingerprints,
// the same size and bytes; else the same size and modification time where
// recorded, and the same inode number where the file system keeps inode
// numbers (`inodes_last`) or nothing else was recorded.  Neither present:
// true.
bool same_file(const file_id& recorded, const file_id& now, bool inodes_last);

// ---- fingerprints of bytes (core/outfile_print.cpp) ----

// The fingerprint of `size` bytes that lie at offset `offset` of a file:
// the fingerprint of a file is the print_plus of those of its parts, so a
// write adds the fingerprint of what it writes and takes away (print_minus)
// that of what it overwrites.
uint64_t print_of_bytes(const unsigned char* bytes, size_t size, uint64_t offset);
uint64_t print_plus(uint64_t a, uint64_t b);
uint64_t print_minus(uint64_t a, uint64_t b);
// The fingerprint of the file `path` (not followed), read whole: 0 with
// *print set, or the errno of the open or a read.
int print_of_file(const std::string& path, uint64_t* print);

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
// warning).
bool commit_files(const std::vector<pending_file>& files);

// Whether the reason of the output's failure has been shown in a message
// of its own (a name or folder that out_file_open refused, a lock refused
// or given up, a list refused) or needs none (a wait the user stopped):
// the writer then adds no second reason.  Set by out_file_open and
// commit_files, cleared when the outermost group begins and when
// commit_files begins.
extern bool failure_told;

// ---- temporaries removed when a signal ends the run ----

// Registers `path` to be removed when a catchable signal ends the run
// (installing the handlers first), forgets it, or removes and forgets it.
void note_temporary(const std::string& path);
void forget_temporary(const std::string& path);
void remove_temporary(const std::string& path);

// Removes the temporary `temporary` of the output `path` after the output
// failed: one that its writer finished (`finished`, the file it then held)
// only while it still holds that file (one replaced since is not this
// run's to remove), an unfinished one (null) at once.  A temporary that
// cannot be looked at or removed is named in a warning: it keeps a copy
// under a hidden name.
void discard_failed_temporary(const std::string& temporary, const std::string& path,
                              const file_id* finished);

// ---- what the file system keeps ----

// Whether this process may rename over or remove another user's file in a
// directory with the sticky bit (it holds CAP_FOWNER).
bool may_override_sticky();

// Whether the user's outputs can take their names in the directory `dir`,
// of status `st`: in a directory with the sticky bit that is not the
// user's, only where the files the user makes there show as the user's
// (see core/outfile_lock.cpp).  False after the message, errno EPERM.
bool folder_takes_outputs(const std::string& dir, const struct stat& st);

// Gives the file `path` that this run has just created, open as
// `descriptor`, the mode `mode` (no chmod where it has it already), and
// judges from it whether its file system keeps owners and modes (see
// core/outfile_lock.cpp).  0, or the errno of a chmod that failed, or of
// an open for reading and writing of a file that the file system shows
// otherwise than as this user's with that mode: a chmod that the file
// system refuses because it decides modes itself (EPERM for a file it shows
// as another's, ENOSYS, EOPNOTSUPP) is no failure where the file can still
// be read and written by its user.
int set_created_mode(int descriptor, const std::string& path, mode_t mode);

// Six letters or digits, drawn anew at each call, for a hidden name.
std::string random_letters();

// Whether the file system of directory `dir` keeps inode numbers from one
// mount to the next (FAT, exFAT, FUSE and SMB shares make them up).
bool inodes_last(const std::string& dir);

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

// lstat(2) and unlink(2) of the files of a group while it takes its names,
// and of what a run removes after its outputs (OSTRAND_TEST_FAIL_LSTATS and
// OSTRAND_TEST_FAIL_UNLINKS fail them by their numbers).
int lstat_step(const std::string& path, struct stat* st);
int unlink_step(const std::string& path);

}  // namespace outfile_internal
