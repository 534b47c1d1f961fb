// Fuzz target: the ini file reader (ini_get, ini_has_section, the area
// defaults) over a fuzzed "vanu.ini", then ini_put's rewrite of one section,
// which must keep the other sections' values.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ini.h"
#include "fuzz/fuzz_support.h"
#include "core/request.h"

namespace {

// Keys looked up in each section; the buffers are small so that long values
// are cut.
const char* const kSections[] = {"Tolvane", "Velder", "", "T"};
const char* const kKeys[] = {"system", "top", "red", "zoom", ""};

// A value read with a capacity must end inside it.
void check_value(const char* buffer, size_t capacity) {
  if (std::memchr(buffer, '\0', capacity) == nullptr) fuzzsupport::fail("ini value not terminated");
}

std::string value_of(FILE* stream, const char* section, const char* key) {
  char buffer[64];
  int found = ini_get(stream, section, key, "<none>", buffer, sizeof buffer);
  check_value(buffer, sizeof buffer);
  return std::to_string(found) + ":" + buffer;
}

void read_area(FILE* stream) {
  aoi_params area;
  std::memset(&area, 0, sizeof area);
  ini_read_cpzie(stream, &area);
  ini_read_gez(stream, &area);
  ini_read_geie(stream, &area);
  check_value(area.top, sizeof area.top);
  check_value(area.centerlon, sizeof area.centerlon);
  check_value(area.utm_zone, sizeof area.utm_zone);
  check_value(area.sizey, sizeof area.sizey);
}

}  // namespace

OSTRAND_FUZZ_TARGET(ini) {
  fuzzsupport::KeepCwd keep;
  const std::string& dir = fuzzsupport::scratch_dir("ini");
  const std::string path = fuzzsupport::scratch_file("ini", "vanu.ini", data, size);

  FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) fuzzsupport::fail("cannot open the scratch file");
  std::string before;
  for (const char* section : kSections) {
    before += std::to_string(ini_has_section(stream, section));
    for (const char* key : kKeys) {
      char tiny[4];
      ini_get(stream, section, key, "default", tiny, sizeof tiny);
      check_value(tiny, sizeof tiny);
      before += value_of(stream, section, key);
    }
  }
  read_area(stream);
  std::string velder = value_of(stream, "Velder", "red") + value_of(stream, "Velder", "");
  std::fclose(stream);

  // Rewriting "Tolvane" empties it, puts it last, and leaves "Velder" alone
  // (unless the one name starts the other).
  DIRECTORY where;
  std::memset(&where, 0, sizeof where);
  if (dir.size() >= sizeof where.path) fuzzsupport::fail("scratch path too long");
  std::memcpy(where.path, dir.c_str(), dir.size());
  if (ini_put(&where, "vanu.ini", "Tolvane") != 1) fuzzsupport::fail("ini_put failed");
  if (!keep.unchanged()) fuzzsupport::fail("ini_put left another current directory");
  stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) fuzzsupport::fail("cannot open the rewritten file");
  if (ini_has_section(stream, "Tolvane") != 1) fuzzsupport::fail("rewritten section missing");
  if (value_of(stream, "Tolvane", "top") != "-1:<none>")
    fuzzsupport::fail("rewritten section kept a key");
  if (value_of(stream, "Velder", "red") + value_of(stream, "Velder", "") != velder)
    fuzzsupport::fail("another section changed when a section was rewritten");
  std::fclose(stream);
  return 0;
}
