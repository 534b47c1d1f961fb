// The windowed body of iShowList until the program has its browse window:
// the lines of a listing are shown in a note box under the listing's
// title, the first kShownLines of them, with the number of lines left out.
// The browse window (scrolling, fonts, printing, Save As) takes this body's
// place.
#include <string>

#include "core/iface.h"
#include "core/list.h"

namespace {
constexpr int kShownLines = 40;
}  // namespace

void iShowList(const char* title, TEXT_LIST* lines) {
  std::string text = title ? title : "";
  long count = 0;
  if (lines && lines->list) {
    LIST* list = lines->list;
    list->now = list->root;
    while (const char* line = static_cast<const char*>(list_next(list))) {
      if (count++ >= kShownLines) continue;
      std::string shown(line);
      while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
      text += "\n" + shown;
    }
  }
  if (count > kShownLines) text += "\n... (" + std::to_string(count - kShownLines) + " more lines)";
  iNote("%s", text.c_str());
}
