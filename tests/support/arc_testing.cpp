// Helpers for the ADRG and ADRI tests; see arc_testing.h.
#include "arc_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>

#include "core/iface.h"
#include "core/settings.h"
#include "testutil.h"

namespace arctest {

// Each call appends to the two deques, which never move stored elements on push_back, so the char
// pointers and next links taken from earlier calls stay valid for the life of the program.
void set_cd_list(const std::vector<std::string>& words) {
  static std::deque<std::string> texts;
  static std::deque<name_node> nodes;
  name_node* head = nullptr;
  // link always points at the pointer still to be filled (first head, then the latest node's
  // next), so the list keeps the order of `words` and ends with the null next of its last node.
  name_node** link = &head;
  for (const std::string& w : words) {
    texts.push_back(w);
    nodes.push_back(name_node{&texts.back()[0], nullptr, nullptr});
    *link = &nodes.back();
    link = &nodes.back().next;
  }
  settings.cd_list = head;
  iGetDir(&startup_dir);
}

std::string capture_stdout(const std::function<void()>& fn) {
  // Flushing first keeps output buffered before the call out of the capture; the second flush
  // pulls in what fn left in the buffer.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  fn();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::string golden_diff(const std::string& folder, const std::string& name,
                        const std::string& text) {
  const std::string path = std::string(OSTRAND_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name;
  const char* update = std::getenv("OSTRAND_UPDATE_GOLDEN");
  if (update && std::strcmp(update, "1") == 0) {
    testutil::write_file(path, text);
    return "";
  }
  const std::string want = testutil::read_file(path);
  if (want == text) return "";
  size_t at = 0;
  while (at < want.size() && at < text.size() && want[at] == text[at]) ++at;
  size_t line = 1;
  for (size_t i = 0; i < at; ++i) line += want[i] == '\n';
  auto context = [&](const std::string& s) {
    // Both excerpts start at the beginning of the line holding position at; searching from at - 1
    // makes a difference just after a newline start its own line.
    size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
    from = from == std::string::npos ? 0 : from + 1;
    return s.substr(from, 120);
  };
  return path + ": differs at line " + std::to_string(line) + "\n  golden: " + context(want) +
         "\n  actual: " + context(text);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again: "a" to "aa" in "ab" gives "aab".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace arctest
