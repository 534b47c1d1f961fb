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

// Reports a broken invariant of a reader (data lost or changed on a round
// trip) on standard error and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fail(const char* what);

// Runs the console program in process with `words` after the program name,
// then frees what its option parsing kept (the directory and output name
// lists, the listing answer) and resets the settings store, as a fresh
// process would have it. Fails when the directory stack is left non-empty.
void run_console(std::vector<std::string> words);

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
