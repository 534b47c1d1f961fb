// What the help file (Help > Contents) tells the user, held against what
// the program does: the save questions a cancel does not stop, where the
// browse windows open, the names a save refuses, what a cancelled list,
// question or first file chooser of an import gives, the menu items of the
// overview and legend images, and the wait for an output folder's lock.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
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

// The texts of the items of the submenu whose text is `submenu`, at any
// depth of the menu.
std::vector<std::string> item_texts(const std::vector<tk_menu_item>& items,
                                    const std::string& submenu) {
  for (const tk_menu_item& item : items) {
    if (item.text == submenu) {
      std::vector<std::string> texts;
      for (const tk_menu_item& sub : item.items) texts.push_back(sub.text);
      return texts;
    }
    const std::vector<std::string> found = item_texts(item.items, submenu);
    if (!found.empty()) return found;
  }
  return {};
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
      // ADRI's submenu has an overview item and no legend item.
      {"start",
       {"ADRG's also offers the overview and legend images, ADRI's the overview image"},
       {"for ADRG and ADRI, the overview and legend images"}},
      // The wait for a lock, how to stop it, and the box of a lock that
      // cannot serve.
      {"lock",
       {"Waiting for another process to release the lock NAME", "Cancel", "Escape",
        "close box stops the wait: nothing is written, no box follows, and the save dialog "
        "comes back",
        "holds a list of renames that is not this program's; remove it.",
        "Gave up waiting for the lock NAME after 60 seconds.", "The format list then comes back",
        "Save As... and File > Print to a file wait alike: a wait you stop writes nothing, shows "
        "no box and brings back the save dialog with the name you chose, or the print dialog "
        "with its file. One that fails shows one box",
        "\"Could not save FOLDER/browse.txt: REASON\", \"Printing failed: REASON\"",
        "a wait you stop asks the question again", "\"Can't write to vanu.ini file: REASON\"",
        "the save is refused at once, with no wait"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    const std::string text = topic(c.topic);
    ASSERT_FALSE(text.empty());
    for (const std::string& part : c.says) EXPECT_NE(std::string::npos, text.find(part)) << part;
    for (const std::string& part : c.never) EXPECT_EQ(std::string::npos, text.find(part)) << part;
  }
  EXPECT_EQ(0, iGetAddDbdbv());  // no DBDBV sea fill is ever asked for
  // The submenus behind the start topic's words.
  tk_menu* menu = tk_menu_from_res(RES_MENU_BAR);
  ASSERT_NE(nullptr, menu);
  const std::vector<std::string> adrg = item_texts(*menu, "ADR&G");
  const std::vector<std::string> adri = item_texts(*menu, "ADR&I");
  tk_menu_free(menu);
  const auto has = [](const std::vector<std::string>& items, const char* word) {
    return std::any_of(items.begin(), items.end(), [word](const std::string& item) {
      return item.find(word) != std::string::npos;
    });
  };
  EXPECT_TRUE(has(adrg, "&Overview") && has(adrg, "&Legend"));
  EXPECT_TRUE(has(adri, "&Overview"));
  EXPECT_FALSE(has(adri, "Legend"));
}

// Whether `word` stands in `text` as a word of its own (not inside a
// longer one: ADRG in CADRG).
bool has_word(const std::string& text, const std::string& word) {
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !alnum(text[at - 1])) && (end == text.size() || !alnum(text[end]))) return true;
  }
  return false;
}

// The text of `text` from the end of `from` to the start of `to` (or its
// end); "" when `from` is not in it.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(),
                     end == std::string::npos ? std::string::npos : end - start - from.size());
}

struct HelpProgram : ProgramTest {};

// The file chooser of each product's first file cancelled (and the Raster
// File chooser): the help's "with a note for" names each product whose
// import then shows a note, with the note's words, and its "without a box
// for" each product whose import shows nothing; no product shows an error.
TEST_F(HelpProgram, ACancelledFirstChooserDoesWhatTheHelpSays) {
  const struct {
    const char* name;  // as the help and the menu name it
    int32_t command;   // the GEIE item (Raster File: its own item)
    int questions;     // asked before the chooser: interpolation, output type
  } imports[] = {{"ADRG", 1034, 2},   {"ADRI", 1012, 1},       {"CIB", 1083, 0},
                 {"CAC", 1059, 0},    {"CADRG", 1062, 0},      {"DBDB5", 1061, 0},
                 {"DBDBV", 1116, 0},  {"DTED", 1057, 0},       {"ASRP", 1080, 0},
                 {"USRP", 1093, 0},   {"SRG", 1098, 0},        {"CRP", 1122, 0},
                 {"NORDIC", 1111, 0}, {"Raster File", 1099, 0}};
  for (const auto& import : imports) {
    s.task().idle().command(import.command);
    if (import.command != 1099) {
      area_in_degrees(s, "10.5", "10.2", "20.2", "20.5", "40", "30").press(CTL_OK);
      s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
    }
    if (import.questions >= 1) s.ask("What interpolation method").answer("Nearest");
    if (import.questions >= 2) s.ask("What output type?").answer("8 bit");
    s.open_file(tkscript::contains("")).cancel();
    s.messages();
  }
  run_program();
  // The box that followed each cancel ("" none).
  std::vector<std::string> after;
  for (const std::string& line : tkscript::transcript()) {
    if (line.rfind("open file:", 0) == 0) after.emplace_back();
    if (!after.empty() && (line.rfind("note: ", 0) == 0 || line.rfind("error: ", 0) == 0))
      after.back() = line;
  }
  ASSERT_EQ(std::size(imports), after.size()) << shown();
  const std::string questions = topic("questions");
  const std::string with_note = between(questions, "with a note for", "without a box for");
  const std::string without = between(questions, "without a box for", ".");
  ASSERT_FALSE(with_note.empty()) << questions;
  ASSERT_FALSE(without.empty()) << questions;
  for (size_t i = 0; i < after.size(); ++i) {
    const std::string name = imports[i].name;
    SCOPED_TRACE(name);
    if (after[i].empty()) {
      EXPECT_TRUE(has_word(without, name)) << without;
      EXPECT_FALSE(has_word(with_note, name)) << with_note;
    } else {
      ASSERT_EQ(0u, after[i].rfind("note: ", 0)) << after[i];
      EXPECT_TRUE(has_word(with_note, name)) << with_note;
      EXPECT_FALSE(has_word(without, name)) << without;
      EXPECT_NE(std::string::npos, with_note.find("\"" + after[i].substr(6) + "\""))
          << after[i] << " | " << with_note;
    }
  }
}

}  // namespace
