/*
 * Gives each fuzz target a private scratch directory below one per-process root, and turns fuzz
 * input into files there, either one file or several split from "@@FILE" lines. The root is made
 * with mkdtemp on the first scratch_dir call, which also registers remove_scratch to delete every
 * directory at exit. Both use the shared Scratch state. It also provides the abort-on-failure
 * checks the targets use, and runs the console program in process over a written disc. run_console
 * resets the settings store after each run, so runs don't see each other's options.
 */
#include "fuzz/fuzz_support.h"

#include "console/console.h"
#include "core/files.h"
#include "core/iface.h"
#include "core/settings.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace fuzzsupport {

namespace {

// The process's scratch root and the target directories below it.
struct Scratch {
  // Empty until scratch_root first runs; later calls test this to make the root only once.
  std::string root;
  // Maps each tag to its full directory path.
  std::map<std::string, std::string> dirs;
};

Scratch* scratch() {
  // Heap allocated and never deleted, so the state has no destructor of its own at process end.
  static Scratch* state = new Scratch();
  return state;
}

// Empties and removes each tag directory, then the root; an rmdir that fails is ignored.
void remove_scratch() {
  Scratch* state = scratch();
  for (const auto& entry : state->dirs) {
    clear_dir(entry.second);
    rmdir(entry.second.c_str());
  }
  if (!state->root.empty()) rmdir(state->root.c_str());
}

const std::string& scratch_root() {
  Scratch* state = scratch();
  if (state->root.empty()) {
    const char* base = std::getenv("OSTRAND_TEST_TMP");
    if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
    // The test suite's scratch root may not exist yet. Made as the test
    // suite makes it: other tests run programs there as another user.
    mkdir(base, 0777);
    // mkdtemp rewrites the six X's in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's data.
    std::string pattern = std::string(base) + "/ostrand-fuzz-XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) == nullptr) {
      std::perror("ostrand fuzz: cannot make a scratch directory");
      std::abort();
    }
    state->root = text.data();
    // Reached once per process, because the root is no longer empty afterwards.
    std::atexit(remove_scratch);
  }
  return state->root;
}

// Accepts "TRANSH01.THF" (12 characters) but rejects "A B" (space) and a 13-character name.
bool valid_part(const std::string& name) {
  if (name.empty() || name.size() > 12 || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == ';';
    if (!ok) return false;
  }
  return true;
}

// Splits at the first slash only: "a/b/c" gives a second part "b/c", whose slash fails valid_part,
// so only one directory level is possible.
bool valid_name(const std::string& name) {
  size_t slash = name.find('/');
  if (slash == std::string::npos) return valid_part(name);
  return valid_part(name.substr(0, slash)) && valid_part(name.substr(slash + 1));
}

}  // namespace

const std::string& scratch_dir(const char* tag) {
  Scratch* state = scratch();
  auto found = state->dirs.find(tag);
  // Repeat calls return the stored string; references into a std::map stay valid across later
  // emplace calls.
  if (found != state->dirs.end()) return found->second;
  std::string dir = scratch_root() + "/" + tag;
  if (mkdir(dir.c_str(), 0700) != 0) {
    std::perror("ostrand fuzz: cannot make a scratch directory");
    std::abort();
  }
  return state->dirs.emplace(tag, dir).first->second;
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr) return false;
  // Zero bytes skip fwrite and leave an empty file; fclose is checked too, since buffered write
  // errors can surface only there.
  bool written = size == 0 || std::fwrite(data, 1, size, stream) == size;
  return std::fclose(stream) == 0 && written;
}

void clear_dir(const std::string& dir) {
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return;
  std::vector<std::string> names;
  // Names are collected before any removal, so deleting entries doesn't disturb the open directory
  // stream.
  while (struct dirent* entry = readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(stream);
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat info;
    // lstat does not follow links, so a link to a directory is unlinked rather than emptied.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      clear_dir(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
}

void write_files(const std::string& dir, const uint8_t* data, size_t size) {
  clear_dir(dir);
  for (const auto& file : split_files(data, size)) {
    size_t slash = file.first.find('/');
    // An existing subdirectory makes mkdir fail harmlessly; the write then goes into it.
    if (slash != std::string::npos) mkdir((dir + "/" + file.first.substr(0, slash)).c_str(), 0700);
    // A name that is also a directory's is simply not written.
    write_file(dir + "/" + file.first, reinterpret_cast<const uint8_t*>(file.second.data()),
               file.second.size());
  }
}

std::vector<std::pair<std::string, std::string>> split_files(const uint8_t* data, size_t size) {
  static const char kMark[] = "@@FILE ";
  const size_t mark_len = sizeof kMark - 1;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> files;
  size_t at = input.find(kMark);
  // The 16-file cap counts only kept entries. For example, "@@FILE A\nxy@@FILE B\nz" gives
  // ("A","xy") and ("B","z"). A mark with no newline after it ends the split.
  while (at != std::string::npos && files.size() < 16) {
    size_t name_start = at + mark_len;
    size_t name_end = input.find('\n', name_start);
    if (name_end == std::string::npos) break;
    size_t body_start = name_end + 1;
    size_t next = input.find(kMark, body_start);
    size_t body_end = next == std::string::npos ? input.size() : next;
    std::string name = input.substr(name_start, name_end - name_start);
    if (valid_name(name)) files.emplace_back(name, input.substr(body_start, body_end - body_start));
    at = next;
  }
  return files;
}

std::string scratch_file(const char* tag, const char* name, const uint8_t* data, size_t size) {
  const std::string path = scratch_dir(tag) + "/" + name;
  if (!write_file(path, data, size)) fail("cannot write the scratch file");
  return path;
}

const std::string& scratch_disc(const char* tag, const uint8_t* data, size_t size) {
  const std::string& dir = scratch_dir(tag);
  write_files(dir, data, size);
  return dir;
}

std::string thf_name(const uint8_t* data, size_t size) {
  for (const auto& file : split_files(data, size)) {
    const std::string& name = file.first;
    // The length test rejects a bare ".THF", which has no name before the suffix.
    if (name.size() > 4 && name.find('/') == std::string::npos &&
        strcasecmp(name.c_str() + name.size() - 4, ".THF") == 0)
      return name;
  }
  return "TRANSH01.THF";
}

void fail(const char* what) {
  std::fprintf(stderr, "ostrand fuzz: %s\n", what);
  std::abort();
}

void enter(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) fail("cannot change into the scratch directory");
}

void check_released(const void* open_headers) {
  if (open_headers != nullptr) fail("a header file was left open");
  if (dir_tree_first != nullptr || dir_tree_last != nullptr)
    fail("the directory stack was left with entries");
}

int64_t check_grid(const int16_t* samples, size_t count, int16_t empty, double lo, double hi,
                   int64_t counted) {
  int64_t written = 0;
  for (size_t k = 0; k < count; ++k) {
    // A sample equal to `empty` is neither range-checked nor counted, even if the reader wrote it.
    if (samples[k] == empty) continue;
    ++written;
    if (samples[k] < lo || samples[k] > hi) fail("a sample outside the value range reported");
  }
  if (written != counted) fail("the count differs from the samples written");
  return written;
}

KeepCwd::KeepCwd() {
  char text[4096];
  // A path longer than the 4096-byte buffer makes getcwd fail and the target abort.
  if (getcwd(text, sizeof text) == nullptr) fail("cannot read the current directory");
  cwd_ = text;
}

bool KeepCwd::unchanged() const {
  char text[4096];
  return getcwd(text, sizeof text) != nullptr && cwd_ == text;
}

KeepCwd::~KeepCwd() {
  if (chdir(cwd_.c_str()) != 0) fail("cannot change back to the starting directory");
}

namespace {

void free_names(name_node* node) {
  while (node != nullptr) {
    name_node* next = node->next;
    iFree(node->name);
    iFree(node);
    node = next;
  }
}

}  // namespace

void run_console(std::vector<std::string> words) {
  words.insert(words.begin(), "ostrandc");
  std::vector<char*> argv;
  // `words` is a by-value copy, so the char pointers into its strings stay valid for the whole
  // cli_main call.
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  cli_main(static_cast<int>(words.size()), argv.data());
  // Freed before the settings are reset, since the reset would overwrite these pointers and lose
  // them.
  free_names(settings.cd_list);
  free_names(settings.output_list);
  iFree(settings.list_answer);
  settings = settings_defaults;
  check_released();
}

void run_console_on_disc(const char* tag, const uint8_t* data, size_t size,
                         const std::vector<std::vector<std::string>>& runs,
                         const std::vector<std::string>& common) {
  KeepCwd keep;
  const std::string& disc = scratch_disc((std::string(tag) + "_disc").c_str(), data, size);
  const std::string& out = scratch_dir((std::string(tag) + "_out").c_str());
  clear_dir(out);
  enter(out);
  // Each run's words are copied, so appending `common` and "-cd" leaves `runs` unchanged.
  for (std::vector<std::string> words : runs) {
    words.insert(words.end(), common.begin(), common.end());
    words.push_back("-cd");
    words.push_back(disc);
    run_console(words);
  }
}

}  // namespace fuzzsupport
