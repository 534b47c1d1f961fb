// File specifications, the case-insensitive path resolver, file opening and
// the directory stack.
#include "core/files.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include "core/iface.h"
#include "core/text.h"

DIR_NODE* dir_tree_first = nullptr;
DIR_NODE* dir_tree_last = nullptr;

void path_native_separators(char* path) {
  if (!path) return;
  for (char* c = path; *c; c++)
    if (*c == '\\') *c = '/';
}

namespace {

// Whether stat(2) finds `path`. A failure for a reason other than "no such
// file" (an I/O error, a folder the user may not search) leaves that reason
// in *error when given: the name may be there, unseen.
bool exists(const std::string& path, int* error = nullptr) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return true;
  if (error && !file_stat_absent(errno)) *error = errno;
  return false;
}

// A name without a trailing ISO 9660 version suffix ";1".
std::string without_version(const std::string& name) {
  if (name.size() > 2 && name.compare(name.size() - 2, 2, ";1") == 0)
    return name.substr(0, name.size() - 2);
  return name;
}

bool same_letters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

// The entry of directory `dir` that matches `component` without regard to
// letter case or a ";1" suffix; the first in byte order when several do.
bool match_component(const std::string& dir, const std::string& component, std::string* found) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return false;
  std::string wanted = without_version(component);
  std::vector<std::string> matches;
  while (struct dirent* entry = readdir(stream)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (same_letters(without_version(name), wanted)) matches.push_back(name);
  }
  closedir(stream);
  if (matches.empty()) return false;
  *found = *std::min_element(matches.begin(), matches.end());
  return true;
}

// The resolver on std::string; see path_resolve. When nothing is found,
// *error (when given) holds the last reason other than "no such file" that
// a name on the way could not be looked at for, else 0.
bool resolve(std::string path, std::string* out, int* error = nullptr) {
  if (error) *error = 0;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty()) return false;
  if (exists(path, error)) {
    *out = path;
    return true;
  }
  std::string built = path[0] == '/' ? "/" : "";
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(at, end - at);
    at = end + 1;
    if (component.empty()) continue;
    std::string joined = built.empty()         ? component
                         : built.back() == '/' ? built + component
                                               : built + "/" + component;
    if (component == "." || component == ".." || exists(joined, error)) {
      built = joined;
      continue;
    }
    std::string found;
    if (!match_component(built, component, &found)) return false;
    built = built.empty() ? found : built.back() == '/' ? built + found : built + "/" + found;
  }
  if (built.empty() || !exists(built, error)) return false;
  *out = built;
  return true;
}

// A fixed-width field as text, never read past its width.
std::string field_text(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

bool path_too_long(const char* path) {
  if (std::strlen(path) <= MAX_OPEN_PATH) return false;
  iError("File path longer than %d characters: \"%.60s...\"", (int)MAX_OPEN_PATH, path);
  return true;
}

}  // namespace

int16_t path_resolve(const char* path, char* out, size_t capacity) {
  if (out && capacity > 0) out[0] = '\0';
  if (!path || !out || capacity == 0) return 0;
  std::string found;
  if (!resolve(path, &found) || found.size() >= capacity) return 0;
  std::memcpy(out, found.c_str(), found.size() + 1);
  return 1;
}

// ---- file specifications ----

int16_t iSetFileSpecCwd(FILE_SPEC* spec, const char* name, const char* type) {
  if (!spec) return 0;
  DIRECTORY here;
  if (!iGetDir(&here)) {
    iError("Can't get current directory!");
    return 0;
  }
  FILE_SPEC filled = *spec;
  filled.dir = here;
  if (!text_copy(filled.type, type ? type : "") || !text_copy(filled.name, name ? name : "")) {
    iError("File name too long: %s", name ? name : "");
    return 0;
  }
  *spec = filled;
  return 1;
}

FILE_SPEC* iNewFileSpec(void) {
  FILE_SPEC* spec = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
  if (!spec) return nullptr;
  if (!iSetFileSpecCwd(spec, nullptr, nullptr)) {
    iFree(spec);
    return nullptr;
  }
  return spec;
}

int16_t iSetFileSpecCwdName(FILE_SPEC* spec, const char* name) {
  if (!spec) return 0;
  DIRECTORY here;
  if (!iGetDir(&here)) {
    iError("Can't get current directory!");
    return 0;
  }
  if (!text_copy(spec->name, name ? name : "")) {
    iError("File name too long: %s", name ? name : "");
    return 0;
  }
  spec->dir = here;
  return 2;
}

int16_t iSetFileSpec(int32_t, FILE_SPEC* spec, int16_t keep_dir, const char* name, const char* type,
                     const char* prompt) {
  if (!spec) return 0;
  if (keep_dir == 0 && !iGetDir(&spec->dir)) {
    iError("Can't get current directory!");
    return 0;
  }
  int answer = iOpenFile(spec, prompt);
  if (answer != 2) {
    if (answer == 0) iError("iSetFileSpec -- Open File Dialog Failed!");
    return 0;
  }
  // A bare drive ("E:") needs its root separator; harmless for '/' paths.
  size_t length = strnlen(spec->dir.path, sizeof spec->dir.path);
  if (length > 0 && length + 1 < sizeof spec->dir.path && spec->dir.path[length - 1] == ':') {
    spec->dir.path[length] = '/';
    spec->dir.path[length + 1] = '\0';
  }
  if (!iSetDir(&spec->dir)) {
    char text[SZ_DIRECTORY];
    if (iDirToStr(&spec->dir, text, (int32_t)sizeof text))
      iError("iSetFileSpec -- Error changing to directory:%s", text);
    else
      iError("iSetFileSpec -- Can't show current directory.");
    return 0;
  }
  if (name && !text_copy(spec->name, name)) {
    iError("File name too long: %s", name);
    return 0;
  }
  if (!text_copy(spec->type, type ? type : "")) spec->type[0] = '\0';
  file_note_input_spec(spec);
  return 1;
}

// ---- file opening ----

namespace {

// Files opened for reading in this run, by device and inode: an output that
// would land on one of them is refused (core/outfile.h).
std::vector<std::pair<dev_t, ino_t>>& input_files() {
  static std::vector<std::pair<dev_t, ino_t>> files;
  return files;
}

void note_input(dev_t device, ino_t inode) {
  const std::pair<dev_t, ino_t> id(device, inode);
  std::vector<std::pair<dev_t, ino_t>>& inputs = input_files();
  if (std::find(inputs.begin(), inputs.end(), id) == inputs.end()) inputs.push_back(id);
}

// Opens an existing file for reading without blocking (a FIFO in place of a
// product file would otherwise hold open() forever), refuses anything that
// is not a regular file with a message, and notes the file as an input.
// The descriptor is blocking again on success; -1 on failure, errno the
// system's reason when open(2) or fstat(2) failed (no message then).
int open_input(const std::string& path, int flags) {
  const int descriptor = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat info;
  if (fstat(descriptor, &info) != 0) {
    // No message: the system's reason stays in errno for the caller, as
    // when open(2) fails.
    const int error = errno;
    close(descriptor);
    errno = error;
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    close(descriptor);
    iError("\"%s\" is not a regular file.", path.c_str());
    errno = EINVAL;
    return -1;
  }
  const int status = fcntl(descriptor, F_GETFL);
  if (status >= 0) fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  note_input(info.st_dev, info.st_ino);
  return descriptor;
}

// The open(2) flags of an fopen mode that reads an existing file ("r",
// "rb", "r+b").
int read_mode_flags(const char* mode) { return std::strchr(mode, '+') ? O_RDWR : O_RDONLY; }

}  // namespace

void file_note_input_spec(const FILE_SPEC* spec) {
  if (!spec) return;
  const std::string dir = field_text(spec->dir.path, sizeof spec->dir.path);
  const std::string name = field_text(spec->name, sizeof spec->name);
  if (name.empty()) return;
  std::string path = dir.empty() ? name : dir.back() == '/' ? dir + name : dir + "/" + name;
  std::string found;
  struct stat info;
  // stat, not open: a FIFO named here must not hold the run.
  if (resolve(path, &found) && stat(found.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    note_input(info.st_dev, info.st_ino);
}

bool file_is_input(dev_t device, ino_t inode) {
  const std::vector<std::pair<dev_t, ino_t>>& inputs = input_files();
  return std::find(inputs.begin(), inputs.end(), std::make_pair(device, inode)) != inputs.end();
}

void file_forget_inputs(void) { input_files().clear(); }

FILE* file_fopen(const char* path, const char* mode) {
  if (!path || !mode || path_too_long(path)) return nullptr;
  char text[MAX_OPEN_PATH + 1];
  std::memcpy(text, path, std::strlen(path) + 1);
  path_native_separators(text);
  if (mode[0] == 'r') {
    std::string found;
    int error = 0;
    if (!resolve(text, &found, &error)) {
      errno = error != 0 ? error : ENOENT;
      return nullptr;
    }
    const int descriptor = open_input(found, read_mode_flags(mode));
    if (descriptor < 0) return nullptr;
    FILE* stream = fdopen(descriptor, mode);
    if (!stream) close(descriptor);
    return stream;
  }
  return std::fopen(text, mode);
}

int file_open(const char* path, int flags) {
  if (!path) return -1;
  if (path_too_long(path)) {
    errno = EINVAL;  // refused with its message
    return -1;
  }
  std::string name = path;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (!(flags & O_CREAT)) {
    std::string found;
    int error = 0;
    if (!resolve(name, &found, &error)) {
      errno = error != 0 ? error : ENOENT;
      return -1;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) return open_input(found, flags);
    name = found;
  }
  return open(name.c_str(), flags, 0666);
}

int file_access(const char* path, int mode) {
  if (!path) return -1;
  std::string found;
  if (!resolve(path, &found)) return -1;
  return access(found.c_str(), mode);
}

bool file_stat_absent(int error) { return error == ENOENT || error == ENOTDIR; }

std::string file_open_reason(int error) {
  if (error == 0 || error == EINVAL || file_stat_absent(error)) return std::string();
  return std::string(": ") + std::strerror(error);
}

int file_stat(const char* path, struct stat* info) {
  std::string found;
  int error = 0;
  if (!path || !resolve(path, &found, &error)) return error != 0 ? error : ENOENT;
  return stat(found.c_str(), info) == 0 ? 0 : errno;
}

bool file_is_regular(const char* path) {
  std::string found;
  struct stat info;
  return path && resolve(path, &found) && stat(found.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool file_read_head(const char* path, size_t bytes, std::string* head) {
  if (!file_is_regular(path)) return false;
  FILE* stream = file_fopen(path, "rb");
  if (!stream) return false;
  std::string read(bytes, '\0');
  read.resize(std::fread(&read[0], 1, read.size(), stream));
  std::fclose(stream);
  *head = std::move(read);
  return true;
}

int64_t file_length(const char* path) {
  FILE* stream = file_fopen(path, "rb");
  if (!stream) return -1;
  int64_t length = -1;
  if (fseeko(stream, 0, SEEK_END) == 0) length = (int64_t)ftello(stream);
  std::fclose(stream);
  return length;
}

int iFileOpen(const FILE_SPEC* spec, int flags) {
  if (!spec) return -1;
  std::string dir = field_text(spec->dir.path, sizeof spec->dir.path);
  std::string name = field_text(spec->name, sizeof spec->name);
  if (!iSetDir(&spec->dir)) iError("iFileOpen -- Error changing to directory:%s", dir.c_str());
  int descriptor = file_open(name.c_str(), flags);
  if (descriptor < 0) {
    // A file that is there but does not open is named with the system's
    // reason; a missing one as it always was.
    const std::string reason = file_open_reason(errno);
    iError("Error opening file %s \"%s\"%s", dir.c_str(), name.c_str(), reason.c_str());
    return -1;
  }
  return descriptor;
}

int iFileClose(int descriptor) {
  if (close(descriptor) != 0) {
    iError("Error closing file");
    return -1;
  }
  return 0;
}

FILE* iFileFopen(const FILE_SPEC* spec, const char* mode) {
  if (!spec) return nullptr;
  std::string name = field_text(spec->name, sizeof spec->name);
  std::string dir = field_text(spec->dir.path, sizeof spec->dir.path);
  // An empty directory text means the current directory.
  if (!dir.empty() && !iSetDir(&spec->dir)) {
    iError("iFileFopen -- Error changing to directory:%s", dir.c_str());
    // A file to be written must not land in whatever directory happens to
    // be current: only reads go on and try the name where they are.
    if (std::strpbrk(mode, "wa+")) return nullptr;
  }
  FILE* stream = file_fopen(name.c_str(), mode);
  if (!stream) {
    iError("Error opening file \"%s\"", name.c_str());
    return nullptr;
  }
  return stream;
}

FILE* iFileFclose(FILE* stream) {
  if (stream && std::fclose(stream) != 0) iError("Error closing file");
  return nullptr;
}

// ---- directory stack ----

int16_t iDirTreeAdd(const char* path, DIRECTORY* dir) {
  if (!path) {
    iFree(dir);
    return 0;
  }
  DIR_NODE* entry = static_cast<DIR_NODE*>(iAlloc(sizeof(DIR_NODE)));
  if (!entry || !text_copy(entry->path, path)) {
    iFree(entry);
    iFree(dir);
    return 0;
  }
  entry->dir = dir;
  entry->prev = dir_tree_last;
  entry->next = nullptr;
  entry->first = dir_tree_first ? dir_tree_first : entry;
  if (dir_tree_last) dir_tree_last->next = entry;
  if (!dir_tree_first) dir_tree_first = entry;
  dir_tree_last = entry;
  return 1;
}

int16_t iDirTreeDrop(void) {
  DIR_NODE* top = dir_tree_last;
  if (!top) return 1;
  dir_tree_last = top->prev;
  if (dir_tree_last)
    dir_tree_last->next = nullptr;
  else
    dir_tree_first = nullptr;
  iFree(top->dir);
  iFree(top);
  return 1;
}

int16_t iDirTreeFree(void) {
  if (!dir_tree_first) return 0;
  while (dir_tree_last) iDirTreeDrop();
  return 1;
}

void iPushDir(const char* name, FILE_SPEC* out) {
  if (!name || !out) return;
  std::string upper = name, lower = name;
  for (char& c : upper) c = (char)std::toupper((unsigned char)c);
  for (char& c : lower) c = (char)std::tolower((unsigned char)c);
  DIRECTORY* record = static_cast<DIRECTORY*>(iAlloc(sizeof(DIRECTORY)));
  if (!record) return;
  if (!iGetDir(record)) record->path[0] = '\0';
  // iStrToDir (through iSetDir) also finds mixed-case names on disc.
  if (!iStrToDir(name, record) && !iStrToDir(upper.c_str(), record) &&
      !iStrToDir(lower.c_str(), record)) {
    iFree(record);
    return;
  }
  char text[SZ_DIR_NODE_PATH];
  if (!iDirToStr(record, text, (int32_t)sizeof text)) {
    iError("iPushDir -- Failed to convert directory to string!");
    iFree(record);
    return;
  }
  DIRECTORY copy = *record;
  if (!iDirTreeAdd(text, record)) {  // the entry now owns the record
    iError("iPushDir -- Failed to add path to directory tree list!");
    return;
  }
  if (!iSetDir(&copy)) {
    iError("iPushDir -- Error changing to directory: %s", text);
    return;
  }
  out->dir = copy;
  out->type[0] = '\0';
}

void iPopDir(void) {
  if (!dir_tree_last) {
    iError("iPopDir -- Empty or Bad directory tree list!");
    return;
  }
  iDirTreeDrop();
  if (dir_tree_last && dir_tree_last->dir && !iSetDir(dir_tree_last->dir))
    iError("iPopDir -- Error changing to directory: %s", dir_tree_last->path);
}

void iDisposeDir(void) {
  if (!dir_tree_first) {
    iError("iDisposeDir -- Empty or Bad directory tree list!");
    return;
  }
  iDirTreeFree();
}

int iCreateDir(FILE_SPEC* spec) {
  if (!spec) return 0;
  if (!iGetDir(&spec->dir)) {
    iError("iCreateDir -- Failed to get current directory!");
    return 0;
  }
  if (iOpenFile(spec, "Choose file to open...") != 2) {
    iError("iCreateDir -- Failed Choose file to open!");
    return 0;
  }
  char text[SZ_DIR_NODE_PATH];
  if (!iDirToStr(&spec->dir, text, (int32_t)sizeof text)) {
    iError("iCreateDir -- Failed to convert directory to string!");
    return 0;
  }
  iDirTreeFree();
  DIRECTORY* record = static_cast<DIRECTORY*>(iAlloc(sizeof(DIRECTORY)));
  if (record) *record = spec->dir;
  if (!record || !iDirTreeAdd(text, record)) {
    iError("iCreateDir -- Failed to add path to directory tree list!");
    return 0;
  }
  spec->type[0] = '\0';
  if (!iSetDir(&spec->dir)) iError("iCreateDir -- Error changing to directory: %s", text);
  return 2;
}

void iChangeDir(const DIRECTORY* dir) {
  if (!iSetDir(dir)) iError("Failed to change directory");
}

bool file_enter_input(FILE_SPEC* spec) {
  if (spec->dir.path[0] != '/') iSetDir(&startup_dir);
  if (iSetDir(&spec->dir) == 1 && iGetDir(&spec->dir) == 1) return true;
  // A directory that is there but that the system cannot look at or enter
  // (an I/O error, one the user may not search) is named with the reason.
  const std::string path = field_text(spec->dir.path, sizeof spec->dir.path);
  struct stat info;
  int reason = file_stat(path.c_str(), &info);
  if (reason == 0 && S_ISDIR(info.st_mode)) {
    std::string found;
    if (resolve(path, &found) && faccessat(AT_FDCWD, found.c_str(), X_OK, AT_EACCESS) != 0)
      reason = errno;
  }
  if (reason != 0 && !file_stat_absent(reason))
    iError("Input directory %s cannot be entered: %s", path.c_str(), std::strerror(reason));
  else
    iError("Input directory %s not found", spec->dir.path);
  return false;
}

// ---- path helpers ----

namespace {

int write_text(const std::string& text, char* buffer, size_t capacity) {
  if (!buffer || text.size() >= capacity) return -1;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

DIRECTORY remembered_dir;

}  // namespace

int dir_make(const char* path) {
  if (!path) return -1;
  return mkdir(path, 0777) == 0 ? 0 : -1;
}

int dir_cwd_text(char* buffer, size_t capacity) {
  DIRECTORY here;
  if (!iGetDir(&here)) return -1;
  return write_text(here.path, buffer, capacity);
}

int dir_to_parent(char* buffer, size_t capacity) {
  DIRECTORY here;
  if (!iGetDir(&here)) return -1;
  std::string text = here.path;
  size_t cut = text.find_last_of('/');
  if (cut == std::string::npos) return -1;
  text.resize(cut + 1);
  if (write_text(text, buffer, capacity) != 0) return -1;
  DIRECTORY parent;
  return iStrToDir(text.c_str(), &parent) && iSetDir(&parent) ? 0 : -1;
}

int dir_absolute_text(const char* text, char* buffer, size_t capacity) {
  DIRECTORY dir;
  if (!text || !iStrToDir(text, &dir)) return -1;
  return write_text(dir.path, buffer, capacity);
}

int dir_remembered_get(char* buffer, size_t capacity) {
  if (!iGetDir(&remembered_dir)) return -1;
  return write_text(remembered_dir.path, buffer, capacity);
}

int dir_remembered_set(char* buffer, size_t capacity) {
  if (!iSetDir(&remembered_dir)) return -1;
  return write_text(remembered_dir.path, buffer, capacity);
}
