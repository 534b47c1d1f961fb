// Fuzz target: the RPF table-of-contents reader (parsetoc). The input is
// the A.TOC file; every grid of a table read is walked and released.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "rpf/rpf_toc.h"

// Writes the input as A.TOC in a scratch directory, reads it with parsetoc and walks every grid of
// the table returned. Each present cell must name its own row and column and lie below the scratch
// directory. An absent cell must have no directory. The table is then released.
OSTRAND_FUZZ_TARGET(rpf_toc) {
  fuzzsupport::scratch_file("rpf_toc", "A.TOC", data, size);
  const std::string& dir = fuzzsupport::scratch_dir("rpf_toc");
  rpf_toc toc{};
  int32_t count = 0;
  toc.entries = parsetoc(dir.c_str(), &toc, &count);
  // A refused file yields no entries: nothing to check or release.
  if (toc.entries == nullptr) return 0;
  // The walk is bounded by toc.count, so it takes the count parsetoc reported.
  toc.count = count;
  for (int32_t i = 0; i < toc.count; ++i) {
    const rpf_toc_entry& e = toc.entries[i];
    if (e.frames_v < 0 || e.frames_h < 0) fuzzsupport::fail("a negative frame count");
    if (e.frames == nullptr) continue;
    for (int32_t r = 0; r < e.frames_v; ++r)
      for (int32_t c = 0; c < e.frames_h; ++c) {
        const rpf_frame_entry& cell = e.frames[r][c];
        // An absent cell's place is not checked, only that it has no directory.
        if (!cell.present) {
          if (cell.directory != nullptr) fuzzsupport::fail("an empty cell has a directory");
          continue;
        }
        if (cell.row != r || cell.col != c) fuzzsupport::fail("a cell names another place");
        if (cell.directory == nullptr || std::strncmp(cell.directory, dir.c_str(), dir.size()) != 0)
          fuzzsupport::fail("a frame directory is not below the table's directory");
      }
  }
  rpf_free_toc(&toc);
  return 0;
}
