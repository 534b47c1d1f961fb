// Fuzz target: the case-insensitive path resolver over hostile names, taken
// relative to a small tree of CD-ROM style names. Only lookups are made: no
// file found is opened.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/files.h"
#include "fuzz/fuzz_support.h"

namespace {

// The tree: "TRANSH01.THF;1", "a", "A", "Sub/ABC.GEN;1", "Sub/abc.gen".
void make_tree(const std::string& dir) {
  static bool made = false;
  if (made) return;
  made = true;
  const std::string sub = dir + "/Sub";
  if (mkdir(sub.c_str(), 0700) != 0) fuzzsupport::fail("cannot make the scratch tree");
  for (const char* name : {"/TRANSH01.THF;1", "/a", "/A", "/Sub/ABC.GEN;1", "/Sub/abc.gen"})
    if (!fuzzsupport::write_file(dir + name, reinterpret_cast<const uint8_t*>("x"), 1))
      fuzzsupport::fail("cannot make the scratch tree");
}

}  // namespace

OSTRAND_FUZZ_TARGET(resolve) {
  // Paths from the root would search the whole machine: keep to the tree.
  if (size == 0 || size > 300 || data[0] == '/' || data[0] == '\\') return 0;
  fuzzsupport::KeepCwd keep;
  const std::string& dir = fuzzsupport::scratch_dir("resolve");
  make_tree(dir);
  fuzzsupport::enter(dir);

  const std::string path(reinterpret_cast<const char*>(data), size);
  for (size_t capacity : {size_t{1}, size_t{16}, size_t{512}}) {
    std::string out(capacity, '\x7f');
    int16_t found = path_resolve(path.c_str(), &out[0], capacity);
    if (out.find('\0') == std::string::npos) fuzzsupport::fail("resolved path not terminated");
    struct stat info;
    if (found == 1 && stat(out.c_str(), &info) != 0)
      fuzzsupport::fail("resolved path does not exist");
    if (found != 1 && out[0] != '\0') fuzzsupport::fail("a failed resolution left a path");
  }
  return 0;
}
