// Shared pieces of the fuzz targets.
//
// Each target is one function that takes a byte string and runs a reader over
// it. Under the fuzzing build (OSTRAND_FUZZING, clang's -fsanitize=fuzzer)
// that function is the fuzzer's LLVMFuzzerTestOneInput; in the test suite it
// is fuzz_<name>, and a test replays every file of fuzz/corpus/<name> through
// it. A target must not crash, hang or leak, must be deterministic and must
// leave no state behind: every file it opens is closed, every record freed,
// and the current directory is the one it started in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/iface.h"

#ifdef OSTRAND_FUZZING
#define OSTRAND_FUZZ_TARGET(name) \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define OSTRAND_FUZZ_TARGET(name) int fuzz_##name(const uint8_t* data, size_t size)
#endif

namespace fuzzsupport {

// A private scratch directory for the target `tag`, made on first use below
// $OSTRAND_TEST_TMP, $TMPDIR or /tmp and removed when the process ends. Its
// content is left from the previous input: targets overwrite what they use.
const std::string& scratch_dir(const char* tag);

// Writes the bytes to `path` (replacing the file); false when that fails.
bool write_file(const std::string& path, const uint8_t* data, size_t size);

// Empties `dir`: its files, and its subdirectories with their files.
void clear_dir(const std::string& dir);

// Splits a several-file input into (name, bytes) pairs. Each file starts
// with a line "@@FILE <name>\n"; bytes before the first such line are
// ignored. A name is a file name or "directory/file name", each part 1 to
// 12 characters of letters, digits, '.', '_' and ';' (never "." or "..");
// an entry with another name is dropped. At most 16 files are kept.
std::vector<std::pair<std::string, std::string>> split_files(const uint8_t* data, size_t size);

// Empties `dir` and writes the files of a several-file input into it (see
// split_files), making their subdirectories.
void write_files(const std::string& dir, const uint8_t* data, size_t size);

// Writes the bytes to the file `name` in the scratch directory of `tag`
// (replacing it) and answers its path; fails (see fail) when it cannot.
std::string scratch_file(const char* tag, const char* name, const uint8_t* data, size_t size);

// Writes a several-file input into the emptied scratch directory of `tag`
// (see write_files) and answers that directory.
const std::string& scratch_disc(const char* tag, const uint8_t* data, size_t size);

// The transmittal header of a several-file input: the first file outside
// any subdirectory whose name ends in ".THF" in any letter case, else
// "TRANSH01.THF".
std::string thf_name(const uint8_t* data, size_t size);

// Reports a broken invariant of a reader (data lost or changed on a round
// trip) on standard error and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fail(const char* what);

// Makes `dir` the current directory; fails when it cannot.
void enter(const std::string& dir);

// Fails when a reader has not released what it held: its list of open
// header files (`open_headers`, null when all are closed) or entries on
// the directory stack.
void check_released(const void* open_headers = nullptr);

// Releases a reader's header set: `release` frees what the set holds, its
// list of open files and the directory stack are checked (check_released),
// and the set itself is freed (iFree).
template <typename Set, typename Release>
void release_set(Set* set, Release release) {
  release(set);
  check_released(set->cdf_list);
  iFree(set);
}

// Checks a grid of samples that a reader filled: every sample other than
// `empty` lies within [lo, hi], the value range the reader reported, and
// their number is `counted`, the count the reader reported; fails
// otherwise. Answers the number of samples written.
int64_t check_grid(const int16_t* samples, size_t count, int16_t empty, double lo, double hi,
                   int64_t counted);

// Runs the console program in process with `words` after the program name,
// then frees what its option parsing kept (the directory and output name
// lists, the listing answer) and resets the settings store, as a fresh
// process would have it. Fails when the directory stack is left non-empty.
void run_console(std::vector<std::string> words);

// Runs the console program over a disc written from a fuzz input: the
// input's files go into the scratch directory "<tag>_disc" (scratch_disc),
// the runs start in the emptied scratch directory "<tag>_out", where their
// output names land, and each run is run_console of its words followed by
// `common` and "-cd <disc directory>". The current directory is the
// caller's again afterwards.
void run_console_on_disc(const char* tag, const uint8_t* data, size_t size,
                         const std::vector<std::vector<std::string>>& runs,
                         const std::vector<std::string>& common = {});

// Restores the current directory when it goes out of scope.
class KeepCwd {
 public:
  KeepCwd();
  ~KeepCwd();
  // True when the current directory is the one of construction.
  bool unchanged() const;
  KeepCwd(const KeepCwd&) = delete;
  KeepCwd& operator=(const KeepCwd&) = delete;

 private:
  std::string cwd_;
};

}  // namespace fuzzsupport
