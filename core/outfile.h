// Output files.  Every file the system writes as an output (the VANU raster
// file, each export format and each of its companion files) is opened here
// and then finished or discarded here, so that one place decides how an
// output comes into being and what happens to it when its writer fails.
//
//   out_file_open / out_file_open_spec   start the file under a temporary name
//   out_file_finish                      flush and close, checking both; the
//                                        file then takes its name
//   out_file_discard                     close unchecked, remove the temporary
//   out_group_begin / out_group_end      one output and its companion files
//                                        take their names together, or none
//
// Replacement: a file is written under a temporary name in its target's own
// directory (".NAME.XXXXXX", a NAME too long for that cut short) and renamed
// over the name only once it is complete, so a failed, refused or
// interrupted run leaves an earlier file of that name as it was.  A name
// that is a symbolic link is replaced at the link's target and the link
// stays; another user's link in a directory with the sticky bit that every
// user may write (/tmp), unless it is the directory owner's, is refused
// (EACCES), as the system's protected links are.  A name that is a device or
// FIFO (/dev/null, /dev/full) is written in place and never removed
// (another user's FIFO in such a directory is refused likewise).  A run
// that SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE (a FIFO whose reader has
// gone) ends removes its temporaries; one that is killed outright leaves at
// most a temporary, never a partial file under the name (and, between the
// renames of a group, the list that the next run finishes; see below).
// SIGXFSZ is ignored: a write past the file size limit fails (EFBIG) like a
// write to a full disc.  The stream records the reason of its first failed
// write, seek or close, which the output step shows with the file's name
// (out_file_report_write_failure).
//
// A name that resolves to a file this run has read as an input
// (file_is_input), to an existing file that the user may not write, or to
// one that the sticky bit of its directory keeps from being replaced (the
// file and the directory another user's, and no CAP_FOWNER), is refused
// before anything is written; so is the name of a directory's lock file
// (out_file_is_lock_name).
//
// Runs at the same time, and the lock: files take their names under an
// exclusive advisory lock (flock) of a lock file in the output's directory,
// so that a group's files all come from one run.  The lock file exists only
// while a run holds it (or keeps a list in it); catchable signals are held
// meanwhile and arrive after the last rename.  A run that finds the lock
// held says so and waits, at most a minute (the front end shows the wait,
// iLockWaitStart, and may let the user stop it: the output then fails with
// errno ECANCELED and no message); a lock that cannot be had, among them
// one the user may not open (looked at again for a fifth of a second, in
// case its run is giving it its mode, never waited for), refuses the
// output with a message (out_file_check_lock finds that before an import).  A lock is a regular file with one link, opened without
// following a link and without blocking; it appears under its name with
// its final mode, and every lock this program makes lets only its owner
// write it.  No rule works out another user's rights from owners, groups
// and modes (groups, ACLs and shares make such a guess false): a run
// judges only the kernel's answer to its own open, chmod or link, what it
// created with a mode it chose, and a file's own mode bits against its
// directory's.
// - A directory with the sticky bit (/tmp), where the owner of a file is
//   what guards it: each user's runs keep apart by the user's own
//   ".ostrand.lock.UID" (mode 0600), which must be the user's file that no
//   other user may write; another user's file under that name, or under
//   its staging name, whatever its mode, refuses the user's outputs there,
//   naming it, its owner and who may remove it (its owner or the
//   directory's), and nothing else that other users leave plays a part.  A list
//   in such a lock is followed only where the run can tell that the lock is
//   the user's own (it made it, or the file system keeps owners).  Such a
//   directory that is not the user's takes the user's outputs only where
//   the files the user makes there show as the user's (else no one but
//   their owner and the directory's could rename or remove them).
// - Any other directory: ".ostrand.lock" (mode 0644; 0600 in the user's
//   own directory that no one else may write, so that no one else can hold
//   it) is shared.  Whoever
//   may write the directory may replace its files anyway, so the lock's
//   owner decides nothing: only write bits of the lock that reach users
//   whom the directory's own bits do not refuse it.  A lock that a run
//   holds is waited for; one that nobody holds is taken, with any list in
//   it.  The user's own lock of an earlier version that others could open
//   is made 0600 only once its bytes are known to be this program's: a
//   file the program refuses is left exactly as it was.
// - A lock this run created is its own whatever the file system shows.  A
//   file system that shows this run's files with another owner, or with a
//   mode it did not choose (shares mounted with one owner or mode for every
//   file, USB sticks), holds no owner, or no mode, against a lock; owners
//   and modes are judged apart.  A chmod that such a file system refuses is
//   no failure where the file can still be read and written by its user:
//   a temporary is made with the mode its file will have, and one that its
//   user could not use fails the output.
//
// A group of several files is replaced whole or not at all: each earlier
// file is kept under a hidden backup name until every file has its name;
// when a step fails, the steps taken are undone and the earlier files stay.
// The steps are listed in the lock file before the first one; a run killed
// outright between them leaves the list, which the next run that writes in
// that directory finishes first: forward while every new file is there
// ("Completed the output of an interrupted run: NAMES"), else back
// ("Restored the earlier files ...").  Each step acts only where the name
// still holds what the list recorded, a file known by what every file
// system keeps (inode numbers only where they last; else its size and
// time, and its bytes: where inode numbers do not last, every file a list
// of this version records carries the fingerprint of its bytes, whatever
// wrote it, decided where a group's list is made: kept as a new file is
// written where that covers the whole file, else read, and read once of
// each earlier file; such a list that knows a file by its size and time
// alone is refused, as lists of earlier versions keep their own rules); a
// name that holds another file since stops the list, which stays, named
// in a message.  A list cut short by a kill counts for nothing; bytes
// after a whole list that are not the start of a list as the program writes
// one are damage; a damaged list, or one that names anything but hidden
// temporaries and backups of its directory's files and those files, is
// refused whole and kept, its files named.  Lists that earlier
// versions wrote are read and finished alike.  Any doubt before a group's
// first step (a look, a sync or the list's write that fails) fails the
// group with the earlier files kept.  A group whose files lie in two
// directories, or two of whose names reach one file, is refused before any
// rename.  A temporary, backup or second name that cannot be removed
// afterwards is named in a warning; a kill leaves nothing for good but the
// temporaries and the list.
//
// Test hooks: OSTRAND_TEST_HOLD_RENAMES set to a file name makes a run
// create that file after the first rename of a group of several files and
// wait until the file is removed; OSTRAND_TEST_HOLD_TEMPORARY does the same
// between a temporary's creation and its registration for removal, and
// OSTRAND_TEST_HOLD_LOCK_OPEN between the lock file's open and its checks.
// OSTRAND_TEST_FAIL_RENAMES, OSTRAND_TEST_FAIL_UNLINKS and
// OSTRAND_TEST_FAIL_LSTATS set to numbers ("2,3") make the renames of files
// to their names (and back), the removals of what is left after the renames
// and of a failed run's temporaries, or the looks at the files of a group
// while it takes its names and at a failed run's temporaries, of those
// numbers fail with EIO; OSTRAND_TEST_FAIL_LINKS makes links fail as on a
// file system that makes none (EPERM).
//
// How the step is built, each part standing only on those listed after it:
//   core/outfile.cpp          an OUT_FILE: open, write, finish, discard; groups
//   core/outfile_commit.*     a group's files take their names under the lock
//   core/outfile_steps.*      the steps of a list of renames; a killed run's list
//   core/outfile_list.*       the list's form, its text, a reader per version
//   core/outfile_lock.*       the lock of a folder; what a file system keeps
//   core/outfile_files.*, core/outfile_print.cpp
//                             what identifies a file (its fingerprint too),
//                             the steps on files and their test hooks,
//                             temporaries a signal removes, hidden names
//
// An OUT_FILE remembers its file by absolute paths taken when it was opened,
// so a finish or discard works whatever directory is current by then.  One
// that is neither finished nor discarded when it goes is discarded: an early
// return never leaves a half-written output behind.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files.h"

struct OUT_FILE {
  FILE* stream = nullptr;  // open between the open and the finish or discard
  int descriptor = -1;     // the file under the stream, while it is open
  std::string path;        // absolute path the file takes (a link's target)
  std::string temporary;   // absolute path written meanwhile; "" in place
  bool published = false;  // finished and renamed to `path` (no group open)
  // After a failed open: the errno of the failure, `path` then holding the
  // file it was for, or its directory when that refused the file (it cannot
  // be entered, written or searched); 0 when the open's own message named
  // the file (a name too long, one of the inputs) or nothing was tried.
  // While the file is open: the errno of its first failed write, seek or
  // close (out_file_note_error for a writer that writes to the descriptor
  // itself), 0 while every one has gone through.
  int error = 0;
  // Where the file system keeps no lasting inode numbers, the fingerprint
  // of what has been written into a temporary of a group (see
  // out_file_write), and the end of the bytes written so far.
  bool printing = false;
  uint64_t print = 0;
  uint64_t print_end = 0;

  OUT_FILE() = default;
  OUT_FILE(const OUT_FILE&) = delete;
  OUT_FILE& operator=(const OUT_FILE&) = delete;
  ~OUT_FILE();
};

// Option of out_file_open: the name may be a file this run has read (a
// settings file written back), so the input check is skipped.
enum : int { OUT_FILE_MAY_REPLACE_INPUT = 1 };

// Opens the output `name` (relative names count from the current directory)
// for writing with the fopen mode `mode` ("w", "wb", "w+b").  True with
// f->stream set; false when it cannot be created (a name of more than 255
// characters with file_fopen's message, a name that is one of the run's
// inputs with "The output file "NAME" is one of the input files.", the
// name of a lock file with "The output file "NAME" has the name of the
// folder's lock file." (errno EINVAL), any other
// failure, among them an existing file the user may not write (EACCES),
// without a message, errno set, and f->error and f->path kept for
// out_file_report_failure).
bool out_file_open(OUT_FILE* f, const char* name, const char* mode, int options = 0);

// Opens the output of a file record in the record's directory, which is
// current afterwards (a relative directory counts from the current one).
// An output directory that cannot be entered is a failure (its reason
// kept as out_file_open keeps it), never a file written into whatever
// directory is current.  Quiet (`report` false): no
// message.  Reported: the messages of iFileFopen ("iFileFopen -- Error
// changing to directory:%s", "Error opening file \"%s\"").
bool out_file_open_spec(OUT_FILE* f, const FILE_SPEC* spec, const char* mode, bool report = false);

// After a failed out_file_open or out_file_open_spec: one line through
// iError that names the file and the system's reason, "  NAME: reason"
// (NAME relative to the start-up directory when it lies below it, else
// absolute).  Writers show it right after their own open message.  Nothing
// when f->error is 0.
void out_file_report_failure(const OUT_FILE* f);

// One line through iError that names the file of the open output `f` and
// `reason`, "  NAME: reason" (NAME as out_file_report_failure shows it),
// for a failure that the system gave no error for.
void out_file_report_reason(const OUT_FILE* f, const char* reason);

// Records that a write to f->descriptor, made by the writer itself (not
// through the stream), failed with `error` (an errno), when the file has
// no failure recorded yet.
void out_file_note_error(OUT_FILE* f, int error);

// Writes all of `bytes` at the offset of f->descriptor, for a writer that
// writes to the descriptor itself (the stream writes through it too), so
// that the file's fingerprint follows what it holds.  → the bytes written,
// fewer than `size` only when a write failed: its errno is then set and
// kept as out_file_note_error keeps it.
size_t out_file_write(OUT_FILE* f, const void* bytes, size_t size);

// After an output whose writer failed: one line through iError that names
// the file whose write, flush, close or rename failed first since the
// outermost out_group_begin, and the system's reason, "  NAME: reason" (as
// out_file_report_failure), beside the writer's own message, which says
// only that it failed ("Can not write the SUN RASTER output file.", the
// libraries' own texts).  Nothing when no write failed (a refused raster,
// a failed open, which the writer reports itself); the failure is then
// forgotten.
void out_file_report_write_failure(void);

// Finishes a file whose writer has written everything: flushes and closes
// the stream, checking both and any earlier write error of the stream, then
// renames the temporary over the name under its directory's lock (inside a
// group: at out_group_end).  True when the file is complete; false when
// not, the temporary then removed and errno kept from the failure.  No
// message but the lock's (waiting, refused) and that of an interrupted
// run's output completed: the writer shows its own.
bool out_file_finish(OUT_FILE* f);

// Discards an output: closes the stream (when still open) without checks
// and removes its temporary, also after a finish inside a group, so a writer
// can take back a companion file when a later one fails.  A file already
// renamed to its name outside any group is removed when it is a regular
// file; a device or FIFO written in place stays.  Nothing happens for a file
// that was never opened.
void out_file_discard(OUT_FILE* f);

// Opens a group: the files finished until the matching out_group_end keep
// their temporary names.  Groups nest; the outermost end decides.
void out_group_begin(void);

// Closes a group.  `keep` true: every file finished in it takes its name;
// false (or when a lock cannot be had or a rename fails): every temporary
// still held is removed, and the earlier files stay whole (renames already
// made are taken back).  True when every file took its name (or nothing
// was to be kept); false after a failed lock (its message shown) or rename,
// errno kept from it.
bool out_group_end(bool keep);

// Whether the last failed out_group_end or out_file_finish has shown its
// reason in a message of its own (a lock refused or given up, a list that
// can not be finished), or needs none (a wait for the lock that the user
// stopped, errno ECANCELED): the writer then adds no second reason.
bool out_file_failure_told(void);

// The file the output name `name` designates, as out_file_open finds it:
// absolute (a relative name counts from the current directory), symbolic
// links followed, but not another user's link in a shared directory with
// the sticky bit.
std::string out_file_target(const char* name);

// Whether out_file_open refuses the output `path` for its name: the name
// of its folder's lock file, or a file that this run has read.  True after
// that refusal's message, which names the output as `shown`.
bool out_file_name_refused(const char* path, const char* shown);

// Whether `name` (a file name without its directory) is exactly the name
// of a directory's lock file, ".ostrand.lock", or of a user's own lock
// (".ostrand.lock." and a user's number), or either's staging name (the
// lock's name, "-" and six letters or digits), where a lock is made before
// it takes its name: no output takes such a name, and no list of renames
// names one.
bool out_file_is_lock_name(const char* name);

// Checks, before an import, the lock that the output `name` (as
// out_file_open takes it) will take its name under: true when it is
// missing (the save makes it), or a lock the save can use whose lists (read
// when no run holds it) are this program's, whole, and can be finished;
// false after the save's own message when the save would refuse it.
// Nothing is renamed or followed; where the lock's owner or mode would
// refuse it, a probe file may be made under the lock's staging name and
// removed to learn whether the file system keeps owners and modes.
bool out_file_check_lock(const char* name);

// How long, in seconds, a file or group waits for a lock that another process holds
// before it is refused; 0 restores the default, a minute (tests shorten it).
void out_file_set_lock_wait(int seconds);
