// Small helpers shared by the test programs: scratch directories, files and
// running the independent oracle tools (GDAL, libtiff's tools, ...).
#pragma once
#include <string>
#include <vector>
#include <cstdint>

namespace testutil {

// A fresh, empty directory for one test (under $OSTRAND_TEST_TMP or /tmp).
// Each one is recorded: the test programs' main removes it when its test has
// passed, and keeps it (and names it) when its test failed.
std::string make_temp_dir(const std::string& tag);

// The directories make_temp_dir has made in this process, in order.
const std::vector<std::string>& temp_dirs_made();

// Removes a directory tree (its entries first, links not followed; a
// directory without write or search permission for the owner is given it
// first). Answers true when the tree is gone, also when it was not there;
// false with the reason in *error otherwise.
bool remove_tree(const std::string& path, std::string* error);

// Makes the folder `path` and each missing folder above it. Answers true
// when they all are folders; otherwise false with "cannot make FOLDER:
// REASON" in *error, FOLDER the first that could not be made (a file in its
// place: "Not a directory") and REASON the system's.
bool make_folders(const std::string& path, std::string* error);
// The same for writers that throw: std::runtime_error with that message.
void need_folders(const std::string& path);

// Whole-file helpers; read_file answers an empty string for a missing file.
std::string read_file(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
// Writes `size` bytes at `data` as the whole file `path` (made, or emptied
// when it is there). Answers true when every byte reached the file and it
// closed; otherwise false with "cannot write PATH: REASON" in *error (when
// given), REASON the system's for the open, write or close that failed,
// and no file cut short left at `path`: one that the open made or emptied
// is removed.
bool put_file(const std::string& path, const void* data, size_t size, std::string* error);
bool put_file(const std::string& path, const std::string& bytes, std::string* error);
// The message of put_file for a file that failed for the errno `reason`.
std::string write_failure(const std::string& path, int reason);
// put_file for writers that throw: std::runtime_error with its message.
void write_file(const std::string& path, const std::string& data);
bool file_exists(const std::string& path);
// True when the name itself is a symbolic link (whatever it points at).
bool is_symlink(const std::string& path);

// Runs a shell command line (test-made, never from product data), collects
// its standard output (and standard error when merge_stderr), and answers
// its exit status (-1 when it could not be run).
int run_command(const std::string& cmd, std::string* out, bool merge_stderr = false);

// True when an executable of that name is on PATH.
bool have_tool(const std::string& name);

// Path of a program built by the project (e.g. "ostrandc").
std::string built_program(const std::string& name);

// Single-quotes a word for a shell command line.
std::string shell_quote(const std::string& word);

// The names in a directory, sorted, "." and ".." left out; none when it
// cannot be read.
std::vector<std::string> listing(const std::string& dir);

// How many times `what` occurs in `text`, overlapping occurrences counted.
long occurrences(const std::string& text, const std::string& what);

// A whole list of renames as the output step keeps it in its lock file, of
// version `version`: the header "ostrand renames VERSION", (version 3 on)
// the list's length in bytes, the direction ("forward" or "back"), (version
// 2 on) the number of files, the fields (five a file), then (version 2 on)
// the FNV-1a 64 checksum, each ended by a NUL.
std::string renames_list(const char* direction, const std::vector<std::string>& fields,
                         int version = 4);

// The file `path` (not followed) as a list of version `version` records
// it: "INODE", then (version 2 on) ":SIZE", then (version 3 on)
// ":SECONDS.NANOSECONDS" of its modification time; "0" when there is none.
// (Version 4 adds a fingerprint only where the file system keeps no
// lasting inode numbers.)
std::string file_id_text(const std::string& path, int version = 4);

// ---- running ostrandc ----

// What a run of ostrandc gave: its exit status (-1 when it could not be
// run), standard output, and standard error (empty when it went into `out`).
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Where standard error goes: into `out`, in order with standard output, or
// apart into `err`.
enum class Stderr { Merged, Apart };

// Runs the built ostrandc as a user runs it, in directory `cwd` (a fresh
// one when empty), with `words` each quoted for the shell.
Ran run_ostrandc(const std::vector<std::string>& words, const std::string& cwd = "",
                 Stderr stderr_to = Stderr::Merged);

// The same with a command-line text whose words are already quoted where
// they need it; answers the exit status, standard output and error in *out.
int run_ostrandc_line(const std::string& cwd, const std::string& args, std::string* out);

// The "-outt" codes of ostrandc (the user's numbers, 1 to 24).
enum Outt : int {
  OUTT_VANU = 1,
  OUTT_SUN = 2,
  OUTT_LAN = 3,
  OUTT_TIFF = 4,
  OUTT_GEOTIFF = 5,
  OUTT_GRASS = 6,
  OUTT_PNM = 7,
  OUTT_BMP = 8,
  OUTT_LATTICE = 9,
  OUTT_AVARK = 10,
  OUTT_HDF = 11,
  OUTT_VISTA = 12,
  OUTT_MAPINFO = 13,
  OUTT_IMAGINE = 14,
  OUTT_PNG = 15,
  OUTT_ARCVIEW = 16,
  OUTT_VRML = 17,
  OUTT_JPEG = 18,
  OUTT_ASCII_GRID = 19,
  OUTT_FLOAT_GRID = 20,
  OUTT_DXF = 21,
  OUTT_DEM = 22,
  OUTT_SHAPE3D = 23,
  OUTT_SGI = 24,
};

}  // namespace testutil
