// Fuzz target: the DTED area list. The input is "text/onc.dir" of a disc
// with no cells: its coverage is read with each date-line shift, the first
// cell is probed (and not found), and the area-list listing and summary
// line are made from it.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dted.h"
#include "fuzz/fuzz_support.h"

OSTRAND_FUZZ_TARGET(dted_arealist) {
  fuzzsupport::KeepCwd keep;
  const std::string& root_dir = fuzzsupport::scratch_dir("dted_arealist");
  fuzzsupport::clear_dir(root_dir);
  const std::string text_dir = root_dir + "/text";
  ::mkdir(text_dir.c_str(), 0777);
  fuzzsupport::scratch_file("dted_arealist", "text/onc.dir", data, size);
  settings = settings_defaults;
  settings.status_lines = 0;
  iGetDir(&startup_dir);
  FILE_SPEC root;
  std::memset(&root, 0, sizeof root);
  if (root_dir.size() >= sizeof root.dir.path) return 0;
  std::memcpy(root.dir.path, root_dir.c_str(), root_dir.size() + 1);
  for (int32_t shift = -1; shift <= 1; ++shift) {
    dted_bounds b{0, 0, 0, 0};
    if (dted_coverage_shifted(&root, shift, &b) == 1 && !(b.west < b.east && b.south < b.north))
      fuzzsupport::fail("a coverage with no area");
  }
  int32_t interval = 0, level = 0;
  if (dted_probe_cell(&root, &interval, &level) == 1)
    fuzzsupport::fail("a cell probed on a disc with none");
  dted_browse_text(root, 0);
  settings.browse_ext = 1;
  dted_browse_text(root, 0);
  return 0;
}
