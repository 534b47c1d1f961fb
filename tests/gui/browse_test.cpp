// The browse window, as a user meets it through the scripted back end: a
// listing from the menu shows the console's lines, scrolls in both
// directions, takes another font, is resized, saved as a text file and
// closed, several at once.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/list.h"
#include "gui/gui.h"
#include "gui/toolkit_model.h"
#include "gui/resources.h"
#include "gui_testing.h"
#include "support/adrg_disc_writer.h"
#include "support/testutil.h"

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text of each drawn line ("x,y text" -> "text").
std::vector<std::string> drawn_texts(tk_win win) {
  std::vector<std::string> texts;
  for (const std::string& entry : tkscript::drawing(win)) {
    const size_t space = entry.find(' ');
    texts.push_back(space == std::string::npos ? "" : entry.substr(space + 1));
  }
  return texts;
}

// The x of the first drawn line.
int drawn_x(tk_win win) {
  const std::vector<std::string> drawing = tkscript::drawing(win);
  return drawing.empty() ? -9999 : std::stoi(drawing.front());
}

// The browse window titled `title` (TK_NO_WIN when none is open).
tk_win window_titled(const std::string& title) {
  for (tk_win win : tk_model_windows()) {
    char text[256];
    if (tk_vobj_get_type(win) == W_DOC && tk_vobj_get_title(win, text, sizeof text) && title == text)
      return win;
  }
  return TK_NO_WIN;
}

struct Browse : ScriptedTest {
  // Opens a browse window on `lines` as a listing hands them over.
  void show(const std::string& title, const std::vector<std::string>& lines) {
    TEXT_LIST list;
    list.list = list_new();
    for (const std::string& line : lines) {
      char* copy = static_cast<char*>(iAlloc(line.size() + 2));
      std::memcpy(copy, line.c_str(), line.size());
      std::memcpy(copy + line.size(), "\n", 2);
      list_append(list.list, copy);
    }
    iShowList(title.c_str(), &list);
    list_free_items(list.list, nullptr);
    list_dispose(list.list);
  }
};

std::vector<std::string> numbered(int count, const std::string& tail = "") {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i) + tail);
  return lines;
}

// The scripted fixed font is 14 pixels a line (ascent 10, descent 3,
// leading 1) and 8 pixels a character.
TEST_F(Browse, ScrollsToTheEndAndToTheSideAndFollowsFontAndSize) {
  s.when("Long").size(400, 70);  // 5 lines a page
  s.when("Long").scroll(VSCROLL, SC_PAGE_DOWN);
  s.when("Long").scroll(VSCROLL, SC_THUMB, 10000);  // the end
  s.when("Long").scroll(VSCROLL, SC_LINE_DOWN);     // past it: stays
  s.when("Long").scroll(HSCROLL, SC_LINE_DOWN);     // 50 pixels to the side
  s.when("Long").command(CMD_FONT_SELECT);
  tk_font larger{};
  std::strcpy(larger.family, "fixed");
  larger.size = 20;  // 29 pixels a line: 2 lines a page
  s.font().choose_font(larger);
  s.when("Long").size(400, 1000);  // 34 lines: the last 34 fill the window
  s.when("Long").size(9000, 9000);  // everything fits: back to the first line and column
  run();
  show("Long", numbered(300, std::string(200, '.')));
  const tk_win win = window_titled("Long");
  ASSERT_NE(TK_NO_WIN, win);
  tk_app_process_pending_events();  // size
  tk_dwin_update(win);
  EXPECT_EQ("line 1" + std::string(200, '.'), drawn_texts(win).front());
  tk_app_process_pending_events();  // page down
  EXPECT_EQ("line 6" + std::string(200, '.'), drawn_texts(win).front());
  tk_app_process_pending_events();  // thumb at the end: the last line at the bottom
  std::vector<std::string> texts = drawn_texts(win);
  ASSERT_EQ(5u, texts.size());
  EXPECT_EQ("line 296" + std::string(200, '.'), texts.front());
  EXPECT_EQ("line 300" + std::string(200, '.'), texts.back());
  tk_app_process_pending_events();  // line down at the end
  EXPECT_EQ("line 296" + std::string(200, '.'), drawn_texts(win).front());
  EXPECT_EQ(2, drawn_x(win));
  tk_app_process_pending_events();  // to the side
  EXPECT_EQ(2 - 50, drawn_x(win));
  tk_app_process_pending_events();  // font: two lines a page, from the same line
  texts = drawn_texts(win);
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ("line 296" + std::string(200, '.'), texts.front());
  tk_app_process_pending_events();  // taller
  texts = drawn_texts(win);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("line 300" + std::string(200, '.'), texts.back());
  EXPECT_LT(texts.size(), 40u);
  tk_app_process_pending_events();  // large: the whole text from its start
  texts = drawn_texts(win);
  EXPECT_EQ("line 1" + std::string(200, '.'), texts.front());
  EXPECT_EQ(2, drawn_x(win));
  tk_vobj_destroy(win);
}

// An empty listing opens an empty window with its bars at 0.
TEST_F(Browse, EmptyListingOpensAnEmptyWindow) {
  s.when("Empty").scroll(VSCROLL, SC_PAGE_DOWN).scroll(VSCROLL, SC_THUMB, 5000).close();
  run();
  show("Empty", {});
  const tk_win win = window_titled("Empty");
  ASSERT_NE(TK_NO_WIN, win);
  EXPECT_EQ(0, tk_sbar_get_pos(win, VSCROLL));
  tk_app_process_pending_events();
  EXPECT_TRUE(tkscript::drawing(win).empty());
  EXPECT_FALSE(tk_vobj_is_valid(win));
}

// Two windows coexist; Exit in one closes only that one; Save As writes the
// lines exactly; a file that cannot be written is an error.
TEST_F(Browse, WindowsCloseApartAndSaveAsWritesTheLines) {
  s.when("First").command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(dir + "/first.txt");
  s.when("Second").command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(dir + "/no such dir/second.txt");
  s.error(tkscript::Text());
  s.when("First").command(M_FILE_EXIT);
  run();
  show("First", {"alpha", "  beta  ", "", "gamma"});
  show("Second", numbered(3));
  tk_app_process_pending_events();  // Save As in the first
  EXPECT_EQ("alpha\n  beta  \n\ngamma\n", testutil::read_file(dir + "/first.txt"));
  tk_app_process_pending_events();  // Save As in the second fails
  EXPECT_FALSE(testutil::file_exists(dir + "/no such dir/second.txt"));
  tk_app_process_pending_events();  // Exit in the first
  EXPECT_EQ(TK_NO_WIN, window_titled("First"));
  EXPECT_NE(TK_NO_WIN, window_titled("Second"));
  tk_vobj_destroy(window_titled("Second"));
}

// A listing from the menu: the ADRG transmittal header of a test disc shows
// the lines ostrandc prints for it.
TEST_F(Browse, AdrgListingFromTheMenuShowsTheConsoleLines) {
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/disc", adrgw::sample_disc(adrgw::Product::ADRG), &error))
      << error;
  std::string console;
  ASSERT_EQ(0, testutil::run_ostrandc_line(dir, "-browse ADRG -bparm 1 -nowrap -cd disc", &console))
      << console;
  s.dialog(DLG_ADRG_SELECT).expect_checked(CTL_SELECT_THF, true).press(CTL_OK);
  s.open_file(tkscript::Text()).choose(dir + "/disc/TRANSH01.THF");
  s.save_file("Save browse file as").choose(dir + "/browse.txt");
  run();
  gui_browse_dispatch("ADRG");
  tk_win win = TK_NO_WIN;
  for (tk_win w : tk_model_windows())
    if (tk_vobj_get_type(w) == W_DOC && win == TK_NO_WIN) win = w;
  ASSERT_NE(TK_NO_WIN, win) << shown();
  tk_event save;
  std::memset(&save, 0, sizeof save);
  save.type = EV_COMMAND;
  save.cmd.tag = M_FILE_SAVE_AS;
  tk_dispatch(win, &save);
  const std::vector<std::string> saved = split_lines(testutil::read_file(dir + "/browse.txt"));
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(split_lines(console), saved);
  for (tk_win win : tk_model_windows())
    if (tk_vobj_get_type(win) == W_DOC) tk_vobj_destroy(win);
}

}  // namespace
