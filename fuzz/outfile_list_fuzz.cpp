// Fuzz target: the reader of the lists of renames that a lock file holds
// (read_lists), whatever version of the program wrote them.  The input is
// the lock's bytes.  Besides not crashing, the reader must keep its word:
// what it reads as a whole list it reads again from the whole lists alone,
// and again once written as this program writes lists of its version
// (list_text), each of whose starts it reads as a list cut short (but for
// the first version, whose lists have no end of their own).
#include <string>
#include <vector>

#include "core/outfile_list.h"
#include "fuzz/fuzz_support.h"

namespace {

using outfile_internal::journal;
using outfile_internal::lists_found;

// What read_lists makes of `bytes`: the last whole list in *last, the end
// of the whole lists in *end.
lists_found read_all(const std::string& bytes, journal* last, size_t* end) {
  std::vector<std::string> names;
  const lists_found found = outfile_internal::read_lists(bytes, last, end, &names);
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j)
      if (names[i] == names[j]) fuzzsupport::fail("a file is named twice");
  return found;
}

// The text of `list` as this program writes a list of its version, which
// holds every field of its files that the version records.
std::string text_of(const journal& list) {
  return outfile_internal::list_text(list.forward, list.entries, list.version);
}

}  // namespace

OSTRAND_FUZZ_TARGET(outfile_list) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  journal last;
  size_t end = 0;
  const lists_found found = read_all(bytes, &last, &end);
  if (end > bytes.size()) fuzzsupport::fail("the whole lists end past the bytes");
  if (found == lists_found::none && end != 0) fuzzsupport::fail("no whole list, yet an end");
  if (found != lists_found::list) return 0;
  if (end == 0) fuzzsupport::fail("a whole list that ends at the start");

  // The whole lists alone: the same last list, nothing cut after it.
  journal again;
  size_t again_end = 0;
  if (read_all(bytes.substr(0, end), &again, &again_end) != lists_found::list || again_end != end ||
      again.version != last.version || text_of(again) != text_of(last))
    fuzzsupport::fail("the whole lists read otherwise alone");

  // Written as its version writes lists, the same files in the same
  // direction.
  const std::string text = text_of(last);
  journal written;
  size_t written_end = 0;
  if (read_all(text, &written, &written_end) != lists_found::list || written_end != text.size() ||
      written.version != last.version || written.forward != last.forward ||
      text_of(written) != text)
    fuzzsupport::fail("a whole list does not read back as written");

  // Each start of it is a list cut short by a kill, which counts for
  // nothing (checked on lists of at most a kilobyte, to keep each run short).
  if (text.size() > 1024 || last.version == 1) return 0;
  for (size_t cut = 1; cut < text.size(); ++cut) {
    journal start;
    size_t start_end = 0;
    if (read_all(text.substr(0, cut), &start, &start_end) != lists_found::none)
      fuzzsupport::fail("the start of a whole list is no list cut short");
  }
  return 0;
}
