// The raster library's file and directory wrappers. They go through the
// front-end interface by name, so the console and the windowed program share
// them (unlike the message and memory wrappers, which each program defines).
#include <cstring>
#include <string>
#include "core/iface.h"
#include "core/text.h"

// Answers 0 without opening when the path cannot be split into a spec; otherwise it answers what
// iOpenFile answers.
int rlib_open_file(const char* path) {
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  if (rlib_path_to_spec(&spec, path) != 0) return 0;
  return iOpenFile(&spec, "Open the file");
}

int rlib_spec_to_path(const FILE_SPEC* spec, char* out, size_t capacity) {
  if (!spec || !out || capacity == 0) return -1;
  const char* dir = spec->dir.path;
  size_t dir_length = strnlen(dir, sizeof spec->dir.path);
  size_t name_length = strnlen(spec->name, sizeof spec->name);
  // A slash goes only between a non-empty directory and the name, and is never doubled: "/data"
  // and "a.img" give "/data/a.img", 11 characters, so the capacity must be at least 12.
  bool separator = dir_length > 0 && dir[dir_length - 1] != '/';
  size_t total = dir_length + (separator ? 1 : 0) + name_length;
  // A field filled to its full width holds no terminator, so it is refused just like a result that
  // does not fit; out is then left empty.
  if (dir_length == sizeof spec->dir.path || name_length == sizeof spec->name ||
      total >= capacity) {
    out[0] = '\0';
    return -1;
  }
  std::memcpy(out, dir, dir_length);
  size_t at = dir_length;
  if (separator) out[at++] = '/';
  std::memcpy(out + at, spec->name, name_length);
  out[total] = '\0';
  return 0;
}

int rlib_path_to_spec(FILE_SPEC* spec, const char* path) {
  if (!spec || !path) return -1;
  char text[SZ_DIRECTORY + SZ_FILE_NAME];
  if (!text_copy(text, path)) {
    rlib_error("Unable to convert the directory into a string.");
    return -1;
  }
  path_native_separators(text);
  const char* slash = std::strrchr(text, '/');
  const char* name = slash ? slash + 1 : text;
  const char* dot = std::strrchr(name, '.');
  // The parts are built in a copy, so *spec changes only when every step succeeds.
  FILE_SPEC filled = *spec;
  // The type is the text after the name's last dot, and the name keeps it: "/d/x.tif" gives type
  // "tif", name "x.tif" and directory "/d".
  if (!text_copy(filled.type, dot ? dot + 1 : "") || !text_copy(filled.name, name)) {
    rlib_error("Unable to convert the directory into a string.");
    return -1;
  }
  if (slash) {
    std::string dir(text, (size_t)(slash - text));
    // A path such as "/x" leaves nothing before the slash, and that means the root.
    if (dir.empty()) dir = "/";
    DIRECTORY probe;
    // iStrToDir only checks that the front end accepts the directory; the probe it fills is not
    // kept.
    if (!text_copy(filled.dir.path, dir.c_str()) || !iStrToDir(dir.c_str(), &probe)) {
      rlib_error("Unable to convert the directory into a string.");
      return -1;
    }
  } else if (!iGetDir(&filled.dir)) {
    rlib_error("Unable to convert the directory into a string.");
    return -1;
  }
  *spec = filled;
  return 0;
}

int16_t rlib_get_dir_text(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  DIRECTORY dir;
  if (!iStrToDir(buffer, &dir) || !iGetDir(&dir)) return 0;
  return iDirToStr(&dir, buffer, (int32_t)capacity);
}

int16_t rlib_set_dir_text(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  DIRECTORY dir;
  if (!iStrToDir(buffer, &dir) || !iSetDir(&dir)) return 0;
  return iDirToStr(&dir, buffer, (int32_t)capacity);
}
