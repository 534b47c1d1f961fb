// The output step's files: what identifies a file, the steps it takes on
// files (each a test hook can fail), the temporaries a signal removes, the
// names it gives hidden files, and the failure an output reports.  Every
// other part of the output step (core/outfile*.cpp) stands on this one,
// which calls none of them.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace outfile_internal {

// ---- what identifies a file ----

// A file as a list of renames records it, and as a run looks at it: what
// every file system keeps (its size and modification time), its inode
// number, which only some keep from one mount to the next, and, where they
// do not, the fingerprint of its bytes (print_of_bytes).  Lists of an
// earlier version record less (see core/outfile_list.cpp).
struct file_id {
  bool present = false;  // false: no file
  ino_t inode = 0;
  off_t size = -1;                  // -1: not recorded
  struct timespec mtime = {-1, 0};  // tv_sec -1: not recorded
  bool printed = false;             // `print` holds the fingerprint of its bytes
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

// Whether the file system of directory `dir` keeps inode numbers from one
// mount to the next (FAT, exFAT, FUSE and SMB shares make them up).
bool inodes_last(const std::string& dir);

// Looks at the file `path` (not followed, through lstat_step): 0 with *id
// set; ENOENT with *id none when there is none; else the errno of the
// look, which says nothing of the file.
int look(const std::string& path, file_id* id);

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

// ---- the steps on files, and their test hooks ----

// lstat(2) and unlink(2) of the files of a group while it takes its names,
// and of what a run removes after its outputs (OSTRAND_TEST_FAIL_LSTATS and
// OSTRAND_TEST_FAIL_UNLINKS fail them by their numbers).
int lstat_step(const std::string& path, struct stat* st);
int unlink_step(const std::string& path);

// Renames `from` to `to` only where `to` is free, in one step: -1 with
// errno EEXIST where it is taken, or ENOTSUP where the file system knows no
// such rename (each caller then falls back as its case allows).
int rename_noreplace(const std::string& from, const std::string& to);

// rename(2) of the steps of a group and of a single file's name
// (OSTRAND_TEST_FAIL_RENAMES fails them by their numbers); `noreplace`:
// never over a file that has taken the name, where the file system knows
// such a rename (else the name was found empty just before, under the
// lock).
int rename_step(const std::string& from, const std::string& to, bool noreplace = false);

// link(2) of a backup or of a new file's name.  OSTRAND_TEST_FAIL_LINKS
// fails links by their numbers as a file system that makes no links does
// (EPERM).
int link_step(const std::string& from, const std::string& to);

// Test hook: where `variable` (OSTRAND_TEST_HOLD_RENAMES and the others
// that core/outfile.h lists) names a file, creates it and waits while it
// exists (at most two minutes).
void hold_for_test(const char* variable);

// Whether this process may rename over or remove another user's file in a
// directory with the sticky bit (it holds CAP_FOWNER).
bool may_override_sticky();

// ---- temporaries removed when a signal ends the run ----

// Installs the handlers of the signals that end a run (once).
void install_signal_handlers();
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

// ---- names and paths ----

// The start of the hidden names of file `name` (its temporaries and
// backups): "." NAME ".", to which six letters or digits are added.
std::string hidden_prefix(const std::string& name);
// Six letters or digits, drawn anew at each call, for a hidden name.
std::string random_letters();
// The path of file `name` in directory `dir`, the directory of `path`, and
// the name of `path` without its directory.
std::string in_directory(const std::string& dir, const std::string& name);
std::string directory_of(const std::string& path);
std::string base_name(const std::string& path);
// `path` as the user would give it from the start-up directory when it lies
// below it, else absolute.
std::string shown_path(const std::string& path);
// The user `uid` as a message names it: the account's name, else "user UID".
std::string user_name(uid_t uid);
// "a file of alice's", "a FIFO of nobody's": the file of status `st`.
std::string file_and_owner(const struct stat& st);

// ---- the failure an output reports ----

// The first failed write or rename since the outermost group began (the
// file and errno), for out_file_report_write_failure; and whether the
// reason of the output's failure has been shown in a message of its own (a
// name or folder that out_file_open refused, a lock refused or given up, a
// list refused) or needs none (a wait the user stopped): the writer then
// adds no second reason.  Cleared when the outermost group begins; `told`
// also when commit_files begins.
struct output_failure {
  std::string path;
  int error = 0;
  bool told = false;
};
extern output_failure failure;

// Keeps the file `path` and `error` as the failure, when none is kept yet.
void keep_failed_path(const std::string& path, int error);

}  // namespace outfile_internal
