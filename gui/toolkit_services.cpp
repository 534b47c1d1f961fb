// The toolkit layer's services that need no window: directories and file
// attributes, memory, string lists and the help library.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/text.h"
#include "gui/backend.h"
#include "gui/toolkit_model.h"

namespace {

// Filled by tk_fsys_save_dir and read by tk_fsys_restore_dir; its path is emptied when the current
// directory cannot be read, and an empty path makes tk_fsys_set_dir answer 0, so a later restore
// leaves the current directory where it is.
DIRECTORY remembered_dir;
// Found lazily by the first tk_fsys_get_default_dir from the program's own path, unless
// tk_fsys_set_default_dir has stored one before.
DIRECTORY default_dir;
bool default_dir_set = false;

// Full path of a FILE_SPEC's file: its directory, one '/', its name.
std::string spec_path(const FILE_SPEC& spec) {
  // strnlen stops at the field's end, so a path that fills the whole field with no terminator is
  // still read without running past it.
  std::string dir(spec.dir.path, strnlen(spec.dir.path, sizeof spec.dir.path));
  std::string name(spec.name, strnlen(spec.name, sizeof spec.name));
  // With no directory the name alone is used, so it is looked up relative to the current
  // directory.
  if (dir.empty()) return name;
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

// A path needs its length plus one byte for the terminator, so one whose length equals the field's
// size or more is refused, as is an empty one, and `dir` is then left untouched.
bool store_dir(const std::string& path, DIRECTORY* dir) {
  if (path.empty() || path.size() >= sizeof dir->path) return false;
  std::memcpy(dir->path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

// ---- directories ----

int16_t tk_fsys_set_dir_startup(void) { return tk_fsys_set_dir(&startup_dir); }

int16_t tk_fsys_get_dir(DIRECTORY* dir) {
  if (!dir) return 0;
  char text[PATH_MAX];
  // getcwd fails when the current directory's path does not fit PATH_MAX bytes, and the answer is
  // then 0.
  if (!getcwd(text, sizeof text)) return 0;
  return store_dir(text, dir) ? 1 : 0;
}

int16_t tk_fsys_set_dir(const DIRECTORY* dir) {
  if (!dir) return 0;
  std::string path(dir->path, strnlen(dir->path, sizeof dir->path));
  // A length equal to the field's size means the field holds no terminator, so it is treated as
  // unreadable.
  if (path.empty() || path.size() == sizeof dir->path) return 0;
  // The path is tried exactly as written first; path_resolve is consulted only when that chdir
  // fails.
  if (chdir(path.c_str()) == 0) return 1;
  // Product discs copied onto this file system may differ in letter case.
  char found[SZ_DIRECTORY];
  return path_resolve(path.c_str(), found, sizeof found) && chdir(found) == 0 ? 1 : 0;
}

int16_t tk_fsys_convert_dir_to_str(const DIRECTORY* dir, char* buffer, size_t capacity) {
  if (!dir || !buffer || capacity == 0) return 0;
  size_t length = strnlen(dir->path, sizeof dir->path);
  // Copying `length` characters needs `length` + 1 bytes: a 10-character path needs a capacity of
  // 11. On failure the buffer is left as an empty string.
  if (length == sizeof dir->path || length >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, dir->path, length);
  buffer[length] = '\0';
  return 1;
}

int16_t tk_fsys_convert_str_to_dir(const char* path, DIRECTORY* dir) {
  if (!path || !dir || !*path) return 0;
  std::string text(path);
  // Backslashes become slashes, so "data\maps" is resolved as "data/maps".
  for (char& c : text)
    if (c == '\\') c = '/';
  char found[PATH_MAX];
  if (!path_resolve(text.c_str(), found, sizeof found)) return 0;
  char absolute[PATH_MAX];
  struct stat info;
  // realpath turns the found path into an absolute one, and stat with S_ISDIR refuses anything
  // that is not a directory, so only existing directories are stored.
  if (!realpath(found, absolute) || stat(absolute, &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  return store_dir(absolute, dir) ? 1 : 0;
}

void tk_fsys_save_dir(void) {
  if (!tk_fsys_get_dir(&remembered_dir)) remembered_dir.path[0] = '\0';
}

void tk_fsys_restore_dir(void) { tk_fsys_set_dir(&remembered_dir); }

void tk_fsys_get_default_dir(DIRECTORY* dir) {
  if (!dir) return;
  if (!default_dir_set) {
    // Where the program itself lives.
    char exe[PATH_MAX];
    // readlink writes no terminator; the byte kept free and the returned length bound the string,
    // and a failure falls back to ".".
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = length > 0 ? std::string(exe, static_cast<size_t>(length)) : ".";
    size_t cut = path.find_last_of('/');
    // "/opt/app/prog" gives "/opt/app", "/prog" gives "/", and a path without a slash gives ".".
    path = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    // A directory too long for the field is replaced by ".", so the default is always set once
    // this block has run.
    if (!store_dir(path, &default_dir)) store_dir(".", &default_dir);
    default_dir_set = true;
  }
  *dir = default_dir;
}

void tk_fsys_set_default_dir(const DIRECTORY* dir) {
  if (!dir) return;
  default_dir = *dir;
  default_dir_set = true;
}

// 0 answers both "the attribute is false" and "the file is missing or unreadable by stat"; callers
// cannot tell these apart.
long tk_fsys_get_file_attr(const FILE_SPEC* spec, int32_t attr) {
  if (!spec) return 0;
  std::string path = spec_path(*spec);
  char found[PATH_MAX];
  if (!path_resolve(path.c_str(), found, sizeof found)) return 0;
  struct stat info;
  if (stat(found, &info) != 0) return 0;
  switch (attr) {
    case ATTR_FILE_READABLE:
      // access checks read permission for the process's real user, not just the mode bits.
      return access(found, R_OK) == 0 ? 1 : 0;
    case ATTR_FILE_DIRECTORY:
      return S_ISDIR(info.st_mode) ? 1 : 0;
    default:
      return 0;
  }
}

int16_t tk_fsys_set_file_attr(const FILE_SPEC* spec, int32_t, const char*) { return spec ? 1 : 0; }

bool tk_spec_from_path(FILE_SPEC* spec, const std::string& path) {
  if (!spec) return false;
  size_t cut = path.find_last_of('/');
  std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  size_t dot = name.find_last_of('.');
  // The type is the text after the last dot: "map.tar.gz" gives "gz", "notes" gives "".
  std::string type = dot == std::string::npos ? "" : name.substr(dot + 1);
  // Changes go into a copy, so a name or directory that does not fit leaves *spec as it was.
  FILE_SPEC chosen = *spec;
  if (!text_copy(chosen.dir.path, dir.c_str()) || !text_copy(chosen.name, name.c_str()))
    return false;
  if (!text_copy(chosen.type, type.c_str())) chosen.type[0] = '\0';
  *spec = chosen;
  return true;
}

// ---- memory ----

void* tk_mem_alloc(size_t size) { return std::malloc(size ? size : 1); }
// A request for zero bytes asks for one, so every successful call returns a block that can be
// passed to tk_mem_free.
void* tk_mem_zalloc(size_t size) { return std::calloc(1, size ? size : 1); }
void* tk_mem_realloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void tk_mem_free(void* block) { std::free(block); }

// ---- string lists ----

struct tk_slist_elt {
  std::string text;
  long data;
  // Kept equal to the element's position in elts; each insertion renumbers the elements from the
  // insertion point to the end.
  size_t index;  // position in the list
};

struct tk_slist {
  std::vector<std::unique_ptr<tk_slist_elt>> elts;
  // An element counts as this list's only when the slot its index names holds that very element,
  // which refuses elements of another list.
  bool owns(const tk_slist_elt* elt) const {
    return elt && elt->index < elts.size() && elts[elt->index].get() == elt;
  }
};

tk_slist* tk_slist_create(void) { return new tk_slist; }

void tk_slist_destroy(tk_slist* list) { delete list; }

bool tk_slist_add_at_elt(tk_slist* list, tk_slist_elt* after, const char* text, long data) {
  if (!list || !text) return false;
  if (after && !list->owns(after)) return false;
  // Without `after` the element is appended; otherwise it goes right after it: after the element
  // at index 2, the new one takes index 3 and the old 3 onwards shift up by one.
  size_t at = after ? after->index + 1 : list->elts.size();
  list->elts.insert(list->elts.begin() + static_cast<std::ptrdiff_t>(at),
                    std::unique_ptr<tk_slist_elt>(new tk_slist_elt{text, data, at}));
  for (size_t i = at; i < list->elts.size(); ++i) list->elts[i]->index = i;
  return true;
}

tk_slist_elt* tk_slist_get_first(tk_slist* list) {
  return list && !list->elts.empty() ? list->elts.front().get() : nullptr;
}

tk_slist_elt* tk_slist_get_next(tk_slist* list, tk_slist_elt* elt) {
  // Also answers NULL after the last element, which ends a walk started with tk_slist_get_first.
  if (!list || !list->owns(elt) || elt->index + 1 >= list->elts.size()) return nullptr;
  return list->elts[elt->index + 1].get();
}

const char* tk_slist_get(tk_slist* list, tk_slist_elt* elt, long* data) {
  if (!list || !list->owns(elt)) return nullptr;
  if (data) *data = elt->data;
  return elt->text.c_str();
}

int32_t tk_slist_count(tk_slist* list) {
  return list ? static_cast<int32_t>(list->elts.size()) : 0;
}

// ---- help ----

// An open help file: an HTML document shown in the back end's help viewer.
// Topics tied to windows or menu items are shown at the anchor "topic-N".
struct tk_help_info {
  std::string path;
  // Pairs of window and topic number, duplicates kept; tk_help_process_event uses the last pair
  // added for a window.
  std::vector<std::pair<tk_win, int32_t>> window_topics;
};

namespace {

// True when the file begins (after blanks) with an HTML document type or
// an <html> tag, in any letter case.
bool looks_like_help(const std::string& path) {
  FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return false;
  char head[512];
  // Only the first 512 bytes are examined, lowered to one letter case before the compare.
  size_t got = std::fread(head, 1, sizeof head, stream);
  std::fclose(stream);
  std::string text;
  for (size_t i = 0; i < got; ++i) text += static_cast<char>(std::tolower((unsigned char)head[i]));
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return false;
  return text.compare(start, 14, "<!doctype html") == 0 || text.compare(start, 5, "<html") == 0;
}

// Shows the help file at the anchor, in a viewer that opens inside the
// task window's client area, below its menu bar (where the first browse
// window opens), so that the task window's menus stay in reach: at its
// usual size, or smaller in a small task window.
void show_help(const tk_help_info& help, const std::string& anchor) {
  constexpr int32_t kMargin = 10, kWidth = 530, kHeight = 385;  // the viewer's usual size
  constexpr int32_t kMinWidth = 200, kMinHeight = 150;
  const tk_rect task = tk_vobj_get_outer_rect(tk_task_win());
  // The viewer starts a margin inside the task window's outer left edge and below its menu bar.
  const int32_t left = task.left + kMargin, top = task.top + TK_MENU_BAR_HEIGHT + kMargin;
  // For a task window spanning x 0 to 400, left is 10 and 400-10-10 = 380 lies within 200..530, so
  // width is 380; one 150 wide gives 130, raised to 200, past the task window's edge.
  const int32_t width = std::clamp(task.right - kMargin - left, kMinWidth, kWidth);
  const int32_t height = std::clamp(task.bottom - kMargin - top, kMinHeight, kHeight);
  // tk_rect takes top, left, bottom, right in that order.
  bk_help_show(help.path, anchor, tk_rect{top, left, top + height, left + width});
}

}  // namespace

tk_help_info* tk_help_open_helpfile(const FILE_SPEC* spec) {
  if (!spec || !spec->name[0]) return nullptr;
  std::string path = spec_path(*spec);
  // A name without a dot gets ".html": "guide" is looked for as "guide.html", while "guide.txt" is
  // kept as it is.
  if (!std::strchr(spec->name, '.')) path += ".html";
  char found[PATH_MAX];
  struct stat info;
  if (!path_resolve(path.c_str(), found, sizeof found) || stat(found, &info) != 0 ||
      !S_ISREG(info.st_mode) || !looks_like_help(found))
    return nullptr;
  char absolute[PATH_MAX];
  // The stored path is absolute, so the file is still found after a later tk_fsys_set_dir changes
  // the current directory.
  if (!realpath(found, absolute)) return nullptr;
  return new tk_help_info{absolute, {}};
}

void tk_help_close_helpfile(tk_help_info* help) {
  if (!help) return;
  bk_help_close();
  delete help;
}

bool tk_help_process_event(tk_help_info* help, tk_win win, tk_event* ev) {
  if (!help || !ev) return false;
  if (ev->type == EV_HELP) {
    std::string anchor;
    // No break: the last pair added for the window decides, and a window with none gets the empty
    // anchor, which shows the document from its top.
    for (const auto& tie : help->window_topics)
      if (tie.first == win) anchor = "topic-" + std::to_string(tie.second);
    show_help(*help, anchor);
    return true;
  }
  if (ev->type != EV_COMMAND) return false;
  // Commands other than the three help commands answer false, leaving them to the caller.
  switch (ev->cmd.tag) {
    case CMD_HELP_CONTENTS:
      show_help(*help, "");
      return true;
    case CMD_HELP_SEARCH:
      show_help(*help, "index");
      return true;
    case CMD_HELP_USING:
      show_help(*help, "using-help");
      return true;
    default:
      return false;
  }
}

void tk_help_set_win_assoc(tk_help_info* help, tk_win win, int32_t topic) {
  // Pairs for TK_NO_WIN are dropped, so they never match a window in tk_help_process_event.
  if (help && win != TK_NO_WIN) help->window_topics.emplace_back(win, topic);
}

// The item is ignored: a later menu pairing for a window overrides an earlier window pairing for
// the same window, since the last pair added wins.
void tk_help_set_menu_assoc(tk_help_info* help, tk_win win, int32_t, int32_t topic) {
  // Help on a menu item is shown for its window.
  tk_help_set_win_assoc(help, win, topic);
}
