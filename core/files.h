// Directories, file specifications, the directory stack and file opening.
//
// Paths use '/' as separator; path_native_separators turns '\' into '/' and
// path splitting accepts either. Product files on CD-ROM copies come in any
// letter case: every read open (file_open, file_fopen, iFileOpen, iFileFopen)
// and every change of directory go through one resolver, path_resolve, which
// takes the exact name first and otherwise the case-insensitive match of each
// path component, also accepting an ISO 9660 ";1" version suffix. Files that
// the system writes keep their names exactly as given.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Widths of the stored layout (terminator included).
constexpr size_t SZ_DIRECTORY = 261;
constexpr size_t SZ_FILE_TYPE = 6;
constexpr size_t SZ_FILE_NAME = 257;
constexpr size_t SZ_FILE_CREATOR = 6;
constexpr size_t SZ_FILE_SPEC = 530;
constexpr size_t SZ_DIR_NODE_PATH = 256;
// Longest path text the open functions accept (characters, no terminator).
constexpr size_t MAX_OPEN_PATH = 255;

// A directory: a NUL-terminated absolute path text as the system reports the
// current directory (no trailing '/' except for the root).
struct DIRECTORY {
  char path[SZ_DIRECTORY];
};
static_assert(sizeof(DIRECTORY) == SZ_DIRECTORY, "DIRECTORY is 261 bytes");

// A file specification. Allocated zero-filled with iAlloc, copied whole and
// passed by value to the writers.
struct FILE_SPEC {
  DIRECTORY dir;                  // directory of the file
  char type[SZ_FILE_TYPE];        // extension without the dot, e.g. "thf"
  char name[SZ_FILE_NAME];        // file name without directory
  char creator[SZ_FILE_CREATOR];  // never set beyond the zero fill
};
static_assert(SZ_DIRECTORY + SZ_FILE_TYPE + SZ_FILE_NAME + SZ_FILE_CREATOR == SZ_FILE_SPEC,
              "FILE_SPEC field widths add up to 530");
static_assert(sizeof(FILE_SPEC) == SZ_FILE_SPEC, "FILE_SPEC holds only chars");

// One entry of the directory stack. The entry owns its DIRECTORY record
// (released when the entry is dropped).
struct DIR_NODE {
  char path[SZ_DIR_NODE_PATH];  // the directory's path text
  DIRECTORY* dir;               // record made by the push, owned by the entry
  DIR_NODE* next;               // toward the top
  DIR_NODE* first;              // the bottom entry (same in every entry)
  DIR_NODE* prev;               // toward the bottom
};

// The stack: bottom and top entries, both NULL when empty.
extern DIR_NODE* dir_tree_first;
extern DIR_NODE* dir_tree_last;

// ---- paths ----

// Turns every '\' of `path` into '/' in place (NULL is accepted).
void path_native_separators(char* path);
// Finds the file or directory that `path` names on disc: the exact path when
// it exists, else the case-insensitive match of each component (a component
// also matches an entry that carries or lacks a ";1" suffix). Relative paths
// are taken from the current directory. Answers 1 with the path as it exists
// written into `out` (capacity bytes), or 0 (out set to "" when capacity > 0)
// when nothing matches or the result does not fit. No message.
int16_t path_resolve(const char* path, char* out, size_t capacity);

// ---- file specifications ----

// dir = the current directory, type = `type` or "", name = `name` or "".
// Answers 1; 0 after iError "Can't get current directory!", or after a
// message when the name or type does not fit its field (spec unchanged).
int16_t iSetFileSpecCwd(FILE_SPEC* spec, const char* name, const char* type);
// A new zero-filled specification of the current directory with empty name
// and type; NULL when memory is exhausted or the directory cannot be read.
FILE_SPEC* iNewFileSpec(void);
// dir = the current directory, name = `name`; answers 2, or 0 after a message.
int16_t iSetFileSpecCwdName(FILE_SPEC* spec, const char* name);
// Lets the user choose a file with iOpenFile (the console's iOpenFile fails,
// so this answers 0 there after "iSetFileSpec -- Open File Dialog Failed!").
// keep_dir 0 first sets the start directory to the current one. On a choice
// the chosen directory becomes current, `name` (when given) replaces the
// chosen name and `type` (or "") the type, the file is noted as an input
// (file_note_input_spec); answers 1. A cancel answers 0 silently.
int16_t iSetFileSpec(int32_t unused, FILE_SPEC* spec, int16_t keep_dir, const char* name,
                     const char* type, const char* prompt);

// ---- file opening ----

// Changes into spec->dir (on failure "iFileOpen -- Error changing to
// directory:%s" and the open is tried in the current directory), then opens
// spec->name with file_open. Descriptor, or -1 after "Error opening file %s
// \"%s\"" (directory, name), followed by ": " and the system's reason when
// the file is there but does not open.
int iFileOpen(const FILE_SPEC* spec, int flags);
// Closes; 0, or -1 after "Error closing file".
int iFileClose(int descriptor);
// As iFileOpen with file_fopen: "iFileFopen -- Error changing to
// directory:%s", then NULL after "Error opening file \"%s\"" (name).
FILE* iFileFopen(const FILE_SPEC* spec, const char* mode);
// Closes (NULL accepted); "Error closing file" on failure; always answers
// NULL so callers can clear their stream with the result.
FILE* iFileFclose(FILE* stream);
// Buffered open of `path` (separators converted). Read modes ("r...") go
// through path_resolve and open inputs (below); other modes use the name as
// given. A path longer than 255 characters is refused with a message; other
// failures answer NULL without one, errno the system's reason (for a read
// mode: ENOENT when nothing matches, or the reason a name on the way could
// not be looked at, as file_stat answers; EINVAL for a file refused as no
// regular file, after its message).
//
// Inputs: a file opened for reading is opened without blocking and must be
// a regular file (a FIFO, device or directory is refused with "\"NAME\" is
// not a regular file."; one that fstat(2) cannot look at fails without a
// message, as a failed open does); it is then noted as an input of the
// run, which no output may replace (core/outfile.h).
FILE* file_fopen(const char* path, const char* mode);
// Low-level open with open(2) flags (created files get mode 0666 less the
// umask). Opens without O_CREAT go through path_resolve; read-only ones open
// inputs as file_fopen does. A path longer than 255 characters is refused
// with a message (errno EINVAL); -1 on failure, errno the system's reason
// as for file_fopen.
int file_open(const char* path, int flags);
// Notes the file that a FILE_SPEC names (its directory, or the current one
// when that is empty, and its name, found as a read open finds it) as an
// input of the run when it is a regular file.  The file that marks a
// product (a disc's "dmed", a tree's "bath") may serve only to find its
// directory and never be read, yet no output may replace it: the front
// ends note every file that iNextInput or iSetFileSpec answers.  Nothing
// happens when no such file exists; no message.
void file_note_input_spec(const FILE_SPEC* spec);
// True when the file of this device and inode was opened as an input.
bool file_is_input(dev_t device, ino_t inode);
// Forgets the inputs noted so far (a new run in the same process).
void file_forget_inputs(void);
// access(2) of the resolved path; -1 when nothing matches.
int file_access(const char* path, int mode);
// stat(2) of the resolved path into *info: 0, or the system's reason
// (errno): ENOENT when nothing matches, or the reason a name on the way
// could not be looked at (an I/O error, a folder the user may not search).
// *info is set only on 0.
int file_stat(const char* path, struct stat* info);
// Whether a file_stat answer says that nothing is there (a missing file, a
// link that leads nowhere, a path through a plain file), rather than
// something the system cannot look at.
bool file_stat_absent(int error);
// The end of the message about a read open (file_open, file_fopen) that
// failed with `error`, its errno: ": " and the system's reason when
// something is there that the system could not look at or open (an I/O
// error, a file the user may not read); "" when nothing is there (see
// file_stat_absent) or the open refused the name with its own message
// (EINVAL), and for 0.
std::string file_open_reason(int error);
// True when the resolved path is a regular file (stat, not open: a FIFO of
// that name must not hold the run); false for a FIFO, a device, a
// directory, or when nothing matches.
bool file_is_regular(const char* path);
// The first `bytes` bytes of the regular file `path` (fewer when it is
// shorter) into *head, read quietly: false, *head untouched, when nothing
// matches, it is no regular file, or it cannot be opened.
bool file_read_head(const char* path, size_t bytes, std::string* head);
// Length in bytes of the file, or -1 when it cannot be opened or measured.
int64_t file_length(const char* path);

// ---- directory stack ----

// Descends into the subdirectory `name` of the current directory (in any
// letter case) and pushes it; out->dir receives the new directory and
// out->type is cleared (out->name untouched). With name or out NULL, or a
// name that exists in no case form, nothing happens and nothing is printed.
void iPushDir(const char* name, FILE_SPEC* out);
// Removes the top entry and makes the new top's directory current
// ("iPopDir -- Empty or Bad directory tree list!" on an empty stack).
void iPopDir(void);
// Releases every entry without changing the current directory
// ("iDisposeDir -- Empty or Bad directory tree list!" on an empty stack).
void iDisposeDir(void);
// Starts a new stack at a directory chosen through iOpenFile; 2 once pushed,
// 0 (with a message) when a step before fails.
int iCreateDir(FILE_SPEC* spec);
// iSetDir; "Failed to change directory" through iError when that fails.
void iChangeDir(const DIRECTORY* dir);
// Makes the directory of an input that iNextInput answered current (a
// relative one is taken from startup_dir) and keeps it in `spec` as an
// absolute path, so that later changes of directory cannot move it. A
// directory that cannot be entered shows "Input directory %s not found", or
// "Input directory %s cannot be entered: REASON" when it is there but the
// system cannot look at it or enter it (REASON the system's text, as
// "Input/output error"), and answers false, so that nothing is read from
// another directory.
bool file_enter_input(FILE_SPEC* spec);
// Pushes an entry with a copy of `path` and takes ownership of `dir` (an
// iAlloc'd record, released with the entry). Answers 1; 0 when the path does
// not fit the entry or memory is exhausted (`dir` is then released too).
int16_t iDirTreeAdd(const char* path, DIRECTORY* dir);
// Removes and releases the top entry; answers 1 (also on an empty stack).
int16_t iDirTreeDrop(void);
// Releases every entry; 1, or 0 on an empty stack.
int16_t iDirTreeFree(void);

// ---- path helpers (0 success, -1 failure) ----
int dir_make(const char* path);
// Current directory text into `buffer` (capacity bytes).
int dir_cwd_text(char* buffer, size_t capacity);
// Writes the current directory's text, cuts it after its last '/', and makes
// that parent current.
int dir_to_parent(char* buffer, size_t capacity);
// Changes into `text` and writes the absolute text of that directory.
int dir_absolute_text(const char* text, char* buffer, size_t capacity);
// Remembers the current directory in a slot of its own and writes its text.
int dir_remembered_get(char* buffer, size_t capacity);
// Changes back to that remembered directory and writes its text.
int dir_remembered_set(char* buffer, size_t capacity);
