// What the help file (Help > Contents) tells the user, held against what
// the program does: the save questions a cancel does not stop, where the
// browse windows open, the names a save refuses, and what a cancelled list
// or question of an import gives.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui_testing.h"

namespace {

// The words of `html` as the help viewer shows them: tags dropped, the
// entities the file uses read, each run of blanks one space.
std::string words_of(const std::string& html) {
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&gt;", '>'}, {"&lt;", '<'}, {"&amp;", '&'}, {"&quot;", '"'}};
  std::string words;
  bool in_tag = false;
  for (size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (in_tag) {
      in_tag = c != '>';
      continue;
    }
    if (c == '<') {
      in_tag = true;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!words.empty() && words.back() != ' ') words += ' ';
      continue;
    }
    bool read = false;
    for (const auto& e : kEntities) {
      const size_t length = std::strlen(e.entity);
      if (html.compare(i, length, e.entity) == 0) {
        words += e.c;
        i += length - 1;
        read = true;
        break;
      }
    }
    if (!read) words += c;
  }
  return words;
}

// The words of the help's topic `name`: from its anchor to the next topic.
std::string topic(const std::string& name) {
  const std::string html = testutil::read_file(OSTRAND_HELP_FILE);
  const size_t start = html.find("<a name=\"" + name + "\">");
  if (start == std::string::npos) return "";
  return words_of(html.substr(start, html.find("<h2>", start) - start));
}

// What `text` says of `title`: the words after it up to the next comma or
// " and ".
std::string said_of(const std::string& text, const std::string& title) {
  const size_t at = text.find(title);
  if (at == std::string::npos) return "";
  const size_t from = at + title.size() + 1;
  const size_t end = std::min(text.find(',', from), text.find(" and ", from));
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

struct HelpText : ScriptedTest {};

// Cancelled, the enhancement list, the standard deviations and the JPEG
// quality take what the help says they take, and the help says the save
// goes on; it no longer says that every prompt or list cancels the import.
TEST_F(HelpText, CancelledSaveQuestionsTakeWhatTheHelpSays) {
  s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").press(CTL_CANCEL);
  s.prompt("Enter number of standard deviations to use").cancel();
  s.prompt("Enter the JPEG Quality Factor (1-100)").cancel();
  run();
  const int enhancement = iGetEnhancement();
  char deviations[32];
  std::snprintf(deviations, sizeof deviations, "%.1f", iGetEnhanceStdDev());
  const std::string quality = std::to_string(iGetJpegQuality());
  // Only Linear Stretch, Standard Deviation Stretch and Histogram Equalize
  // make an enhancement; Previous (1) reuses one.
  EXPECT_TRUE(enhancement < 1 || enhancement > 4) << enhancement;

  const std::string output = topic("output");
  EXPECT_NE(std::string::npos, output.find("Three questions of a save do not cancel the import"))
      << output;
  EXPECT_NE(std::string::npos, output.find("the save goes on")) << output;
  EXPECT_EQ("takes no enhancement", said_of(output, "Gray Scale Enhancement Selection"));
  EXPECT_EQ(std::string("takes ") + deviations,
            said_of(output, "Enter number of standard deviations to use"));
  EXPECT_EQ("takes " + quality, said_of(output, "Enter the JPEG Quality Factor (1-100)"));

  const std::string questions = topic("questions");
  EXPECT_EQ(std::string::npos, questions.find("a prompt or list")) << questions;
  EXPECT_NE(std::string::npos,
            questions.find("in the 'NO DATA' and Fractal Dimension prompts and in the resolution "
                           "list cancels too"))
      << questions;
}

// What each topic must say, and what it said before that the program does
// not do.
TEST_F(HelpText, TopicsSayWhatTheProgramDoes) {
  struct Case {
    const char* topic;
    std::vector<std::string> says;
    std::vector<std::string> never;
  };
  const std::vector<Case> cases = {
      // Where browse windows open, and where they start again.
      {"listings",
       {"to the right of the newest one still open",
        "starts again at the first place, top left, when that step would take it out of the "
        "Ostrand window, and when no other listing is open",
        "Enter browse file SW Corner (Lat, Lon)"},
       {"of the one before"}},
      // The names a save refuses before it asks to replace a file.
      {"output",
       {".ostrand.lock", ".ostrand.lock.UID",
        "The output file \"NAME\" has the name of the folder's lock file.",
        "The output file \"NAME\" is one of the input files.", "the save dialog comes back",
        "The question names the first of a save's files that exists"},
       {"names the file you chose"}},
      // Every error with which a product answers a stopped pick list; the
      // listing's corner prompt is no question of an import.
      {"questions",
       {"\"Error getting Map Scale\"", "ADRG or ADRI overview image",
        "\"Invalid DR Number\" and \"Failed to import Overview Image\"",
        "the ADRG legend list (\"Failed to import Overview Image\")"},
       {"SW Corner"}},
      // The windowed program never fills the sea of a DTED import.
      {"products", {"DTED"}, {"the sea"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    const std::string text = topic(c.topic);
    ASSERT_FALSE(text.empty());
    for (const std::string& part : c.says) EXPECT_NE(std::string::npos, text.find(part)) << part;
    for (const std::string& part : c.never) EXPECT_EQ(std::string::npos, text.find(part)) << part;
  }
  EXPECT_EQ(0, iGetAddDbdbv());  // no DBDBV sea fill is ever asked for
}

}  // namespace
