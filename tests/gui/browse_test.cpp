// The browse window, as a user meets it through the scripted back end: a
// listing from the menu shows the console's lines, scrolls in both
// directions, takes another font, is resized, saved as a text file,
// printed and closed, several at once; a Save As or a print to a file into
// a folder whose lock another process holds or can not serve.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/outfile.h"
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
    if (tk_vobj_get_type(win) == W_DOC && tk_vobj_get_title(win, text, sizeof text) &&
        title == text)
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
  s.when("Long").size(400, 1000);   // 34 lines: the last 34 fill the window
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

// The scroll bars as the user clicks them, 14-pixel lines in a window 140
// pixels high (10 lines a page), bars with 16-pixel arrows: each click on
// the down arrow of a 43-line listing moves a line, one on the right arrow
// 50 pixels, one on the track below the thumb a page; the thumb spans the
// share of the listing the window shows, sits where the first line shown
// is, and reaches the end of its track when dragged there, with the last
// line at the bottom. A 2-line listing fills the track: nothing moves.
TEST_F(Browse, ScrollBarArrowsTrackAndThumbAgreeWithTheView) {
  s.when("Long").size(400, 140);
  for (int i = 0; i < 5; ++i) s.when("Long").click_bar(VSCROLL, 140 - 3);  // the down arrow
  s.when("Long").click_bar(HSCROLL, 400 - 3);                              // the right arrow
  s.when("Long").click_bar(VSCROLL, 120);                                  // below the thumb
  s.when("Long").drag_thumb(VSCROLL, 124);                                 // as far as it goes
  s.when("Short").click_bar(VSCROLL, 70).drag_thumb(VSCROLL, 100).click_bar(VSCROLL, 137);
  run();
  show("Long", numbered(43, std::string(200, '.')));
  const tk_win win = window_titled("Long");
  ASSERT_NE(TK_NO_WIN, win);
  tk_app_process_pending_events();  // the size
  tk_sbar_layout bar = tkscript::scroll_bar(win, VSCROLL);
  EXPECT_EQ(16, bar.track_begin);
  EXPECT_EQ(124, bar.track_end);
  EXPECT_EQ(16, bar.thumb_begin);
  EXPECT_NEAR(108.0 * 10 / 43, bar.thumb_end - bar.thumb_begin, 1.0);
  for (int i = 1; i <= 5; ++i) {
    tk_app_process_pending_events();
    EXPECT_EQ("line " + std::to_string(1 + i) + std::string(200, '.'), drawn_texts(win).front());
  }
  bar = tkscript::scroll_bar(win, VSCROLL);
  const int room = 108 - (bar.thumb_end - bar.thumb_begin);  // what the thumb travels
  EXPECT_NEAR(16 + room * 5.0 / 33, bar.thumb_begin, 1.0);
  tk_app_process_pending_events();
  EXPECT_EQ(2 - 50, drawn_x(win));
  EXPECT_EQ(50, tk_sbar_get_pos(win, HSCROLL));
  tk_app_process_pending_events();
  EXPECT_EQ("line 16" + std::string(200, '.'), drawn_texts(win).front());
  tk_app_process_pending_events();
  const std::vector<std::string> texts = drawn_texts(win);
  ASSERT_EQ(10u, texts.size());
  EXPECT_EQ("line 34" + std::string(200, '.'), texts.front());
  EXPECT_EQ("line 43" + std::string(200, '.'), texts.back());
  bar = tkscript::scroll_bar(win, VSCROLL);
  EXPECT_EQ(124, bar.thumb_end);
  tk_vobj_destroy(win);

  show("Short", numbered(2));
  const tk_win small = window_titled("Short");
  bar = tkscript::scroll_bar(small, VSCROLL);
  EXPECT_EQ(bar.track_begin, bar.thumb_begin);
  EXPECT_EQ(bar.track_end, bar.thumb_end);
  tk_app_process_pending_events();
  EXPECT_EQ("line 1", drawn_texts(small).front());
  EXPECT_EQ(0, tk_sbar_get_pos(small, VSCROLL));
  tk_vobj_destroy(small);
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

// Save As asks before it replaces a file: No asks for another name,
// Cancel keeps the file and ends the Save As, Yes replaces it.
TEST_F(Browse, SaveAsAsksBeforeItReplacesAFile) {
  const std::string old_text = "an earlier file\n";
  testutil::write_file(dir + "/kept.txt", old_text);
  testutil::write_file(dir + "/replaced.txt", old_text);
  s.when("A").command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(dir + "/kept.txt");
  s.ask("kept.txt already exists. Replace it?").answer("No");
  s.save_file("Save browse file as").choose(dir + "/new.txt");
  s.when("A").command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(dir + "/kept.txt");
  s.ask("kept.txt already exists. Replace it?").answer("Cancel");
  s.when("A").command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(dir + "/kept.txt");
  s.ask("kept.txt already exists. Replace it?").cancel();
  s.when("A").command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(dir + "/replaced.txt");
  s.ask("replaced.txt already exists. Replace it?").answer("Yes");
  run();
  show("A", numbered(2));
  for (int i = 0; i < 4; ++i) tk_app_process_pending_events();
  EXPECT_EQ(old_text, testutil::read_file(dir + "/kept.txt"));
  EXPECT_EQ("line 1\nline 2\n", testutil::read_file(dir + "/new.txt"));
  EXPECT_EQ("line 1\nline 2\n", testutil::read_file(dir + "/replaced.txt"));
  tk_vobj_destroy(window_titled("A"));
}

// After a Save As into a folder that cannot be written, the next one
// starts where a file was last written (the start-up folder before any).
TEST_F(Browse, SaveAsStartsWhereAFileWasLastWritten) {
  ASSERT_EQ(0, testutil::run_command("mkdir " + testutil::shell_quote(dir + "/out"), nullptr));
  const struct {
    std::string starts_in, chosen;
    bool written;
  } saves[] = {{dir, "/proc/a.txt", false},
               {dir, dir + "/out/a.txt", true},
               {dir + "/out", "/proc/b.txt", false},
               {dir + "/out", dir + "/b.txt", true},
               {dir, "", false}};
  for (const auto& save : saves) {
    s.when("A").command(M_FILE_SAVE_AS);
    tkscript::Step& dialog = s.save_file("Save browse file as").starts_in(save.starts_in);
    if (save.chosen.empty()) {
      dialog.cancel();
      continue;
    }
    dialog.choose(save.chosen);
    if (!save.written) s.error("Unable to open the output file");
  }
  run();
  show("A", numbered(3));
  for (size_t i = 0; i < sizeof saves / sizeof saves[0]; ++i) tk_app_process_pending_events();
  EXPECT_EQ("line 1\nline 2\nline 3\n", testutil::read_file(dir + "/b.txt"));
  tk_vobj_destroy(window_titled("A"));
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

// A listing window that cannot be created is an error box; the listing
// goes on to its next window and the program to its next command.
struct BrowseProgram : ProgramTest {};

TEST_F(BrowseProgram, WindowThatCannotBeCreatedIsReportedAndTheProgramGoesOn) {
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/disc", adrgw::sample_disc(adrgw::Product::ADRG), &error))
      << error;
  s.task().idle().command(1029);  // ADRG listings: every header file
  s.dialog(DLG_ADRG_SELECT).press(CTL_OK);
  s.open_file(tkscript::Text()).choose(dir + "/disc/TRANSH01.THF");
  s.no_window("Transmittal Header File Listing");
  s.error("Cannot create new window.");
  // The last listing's window takes commands.
  s.when("Quality Information File Listing").idle().command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(dir + "/quality.txt");
  run_program();
  EXPECT_TRUE(tkscript::shown("window 'General Information File Listing' opened")) << shown();
  std::string console;
  ASSERT_EQ(0,
            testutil::run_ostrandc_line(dir, "-browse ADRG -bparm 1000 -nowrap -cd disc", &console))
      << console;
  EXPECT_EQ(split_lines(console), split_lines(testutil::read_file(dir + "/quality.txt")));
}

// True when item `tag` of the menu can be chosen as drawn: it and every
// menu above it enabled.
bool shown_enabled(const std::vector<tk_menu_item>& items, int32_t tag, bool* found) {
  for (const tk_menu_item& item : items) {
    if (item.separator) continue;
    if (item.tag == tag && item.items.empty()) {
      *found = true;
      return item.enabled;
    }
    bool below = false;
    const bool enabled = shown_enabled(item.items, tag, &below);
    if (below) {
      *found = true;
      return item.enabled && enabled;
    }
  }
  return false;
}

// Whether each item shows enabled in the window's menu bar (a missing item
// fails).
void expect_menu(tk_win win, const std::vector<int32_t>& tags, bool enabled) {
  tk_menu* menu = tk_menu_get_shown(win);
  ASSERT_NE(nullptr, menu);
  for (int32_t tag : tags) {
    bool found = false;
    EXPECT_EQ(enabled, shown_enabled(*menu, tag, &found)) << tag;
    EXPECT_TRUE(found) << tag;
  }
  tk_menu_free(menu);
}

// While a listing runs, the task window's menus show greyed. Its windows
// open in the task window's client area, below its menu bar, which stays in
// reach; their copies of the menu grey what acts only in the task window
// (imports, listings, overview images), and such an item does nothing
// there, while Save As, Print, Exit, the font and help stay.
TEST_F(BrowseProgram, ListingWindowsKeepTheTaskMenuInReachAndGreyItsCommands) {
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/disc", adrgw::sample_disc(adrgw::Product::ADRG), &error))
      << error;
  const std::vector<int32_t> task_items = {1029, 1034, 1031, 1055, 1088, 1123};
  const std::vector<int32_t> window_items = {M_FILE_SAVE_AS, M_FILE_PRINT, M_FILE_EXIT,
                                             CMD_FONT_SELECT, CMD_HELP_CONTENTS};
  s.task().idle().command(1029);
  s.dialog(DLG_ADRG_SELECT)
      .call([&](tk_win) {
        expect_menu(tk_task_win(), {1029, 1034, M_FILE_EXIT}, false);
      })
      .press(CTL_OK);
  s.open_file(tkscript::Text()).choose(dir + "/disc/TRANSH01.THF");
  s.when("Quality Information File Listing")
      .idle()
      .call([&](tk_win win) {
        expect_menu(tk_task_win(), task_items, true);
        const tk_rect task = tk_vobj_get_outer_rect(tk_task_win());
        int listings = 0;
        for (tk_win w : tk_model_windows()) {
          if (tk_vobj_get_type(w) != W_DOC) continue;
          ++listings;
          EXPECT_EQ(tk_task_win(), tk_vobj_get_parent(w));
          const tk_rect r = tk_vobj_get_outer_rect(w);
          EXPECT_GE(r.top, task.top + TK_MENU_BAR_HEIGHT);
          EXPECT_GE(r.left, task.left);
        }
        EXPECT_LT(1, listings);
        expect_menu(win, task_items, false);
        expect_menu(win, window_items, true);
      })
      .command(1034);  // greyed: no area dialog
  run_program();
}

// Opens an empty listing titled "Listing" and answers its window.
tk_win open_listing() {
  TEXT_LIST list;
  list.list = list_new();
  iShowList("Listing", &list);
  list_dispose(list.list);
  const std::vector<tk_win> windows = tk_model_windows();
  return windows.empty() || tk_vobj_get_type(windows.back()) != W_DOC ? TK_NO_WIN
                                                                        : windows.back();
}

void expect_readable(tk_win win) {
  const tk_rect client = tk_vobj_get_client_rect(win);
  EXPECT_GE(client.right - client.left, TK_DOC_MIN_WIDTH);
  EXPECT_GE(client.bottom - client.top, TK_DOC_MIN_HEIGHT);
}

bool same_rect(const tk_rect& a, const tk_rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Listing windows cascade over the listings that are open: each opens a
// step lower and to the right of the newest one open, however many are
// open, and starts again at the first place only where that step would
// take it out of the task window; a listing opened alone opens where the
// first one did, at the same size, however many were opened and closed
// before. So it is in the task window as it opens, in a small one (420 x
// 300) and in one smaller than a listing (which they extend past, and
// cascade over as far as the first one reaches): each starts below the
// menu bar and shows at least a readable page.
TEST_F(BrowseProgram, ListingWindowsCascadeOverTheOpenOnesAndStayReadable) {
  const struct {
    int32_t width, height;  // 0: as the task window opens
    size_t cascaded;        // the listings open at once that cascade unbroken
  } sizes[] = {{0, 0, 23}, {420, 300, 14}, {200, 100, 11}};
  for (const auto& size : sizes) {
    tkscript::Step& step = s.task().idle();
    if (size.width > 0) step.size(size.width, size.height);
    step.call([size](tk_win task) {
      SCOPED_TRACE(size.width);
      const tk_rect frame = tk_vobj_get_outer_rect(task);
      // Alone, twelve times: always the same place and size.
      const tk_win first = open_listing();
      ASSERT_NE(TK_NO_WIN, first);
      const tk_rect lone = tk_vobj_get_outer_rect(first);
      expect_readable(first);
      tk_vobj_destroy(first);
      for (int i = 1; i < 12; ++i) {
        const tk_win win = open_listing();
        EXPECT_TRUE(same_rect(lone, tk_vobj_get_outer_rect(win))) << "listing " << i + 1;
        expect_readable(win);
        tk_vobj_destroy(win);
      }
      // Forty open at once: each a step past the one before until the next
      // step would leave the task window (or, in one smaller than a
      // listing, the first listing's place), where one starts again at the
      // first place; every one is readable and starts there, below the
      // task window's menu bar.
      std::vector<tk_win> open;
      for (int i = 0; i < 40; ++i) open.push_back(open_listing());
      size_t restart = 0;
      for (size_t i = 0; i < open.size(); ++i) {
        const tk_rect r = tk_vobj_get_outer_rect(open[i]);
        expect_readable(open[i]);
        EXPECT_GE(r.top, frame.top + TK_MENU_BAR_HEIGHT) << i;
        EXPECT_GE(r.left, frame.left) << i;
        EXPECT_LT(r.top, std::max(frame.bottom, lone.bottom)) << i;
        EXPECT_LT(r.left, std::max(frame.right, lone.right)) << i;
        if (i == 0) continue;
        const tk_rect before = tk_vobj_get_outer_rect(open[i - 1]);
        if (same_rect(lone, r)) {
          if (restart == 0) restart = i;
          continue;
        }
        EXPECT_TRUE(r.top > before.top && r.left > before.left)
            << "listing " << i + 1 << " at " << r.left << "," << r.top
            << " does not cascade past the one before at " << before.left << "," << before.top;
      }
      EXPECT_EQ(size.cascaded, restart);
      // The newest closed: the next takes its place; all closed: the next
      // opens at the first place again.
      const tk_rect newest = tk_vobj_get_outer_rect(open.back());
      tk_vobj_destroy(open.back());
      open.back() = open_listing();
      EXPECT_TRUE(same_rect(newest, tk_vobj_get_outer_rect(open.back())));
      for (tk_win win : open) tk_vobj_destroy(win);
      const tk_win again = open_listing();
      EXPECT_TRUE(same_rect(lone, tk_vobj_get_outer_rect(again)));
      tk_vobj_destroy(again);
    });
  }
  run_program();
}

// ---- printing ----

// The text of each line printed on each page.
std::vector<std::vector<std::string>> printed_texts() {
  std::vector<std::vector<std::string>> pages;
  for (const std::vector<std::string>& page : tkscript::printed().pages) {
    pages.emplace_back();
    for (const std::string& entry : page) pages.back().push_back(entry.substr(entry.find(' ') + 1));
  }
  return pages;
}

// Where `line` stands in the transcript (-1: not there).
int transcript_index(const tkscript::Text& line) {
  const std::vector<std::string>& lines = tkscript::transcript();
  for (size_t i = 0; i < lines.size(); ++i)
    if (line.matches(lines[i])) return static_cast<int>(i);
  return -1;
}

// A scrolled window prints every line from the first, as many to a page as
// the page holds (A4 is 842 points: 60 lines of 14), even when the window
// is closed while it prints: the job reads its own copy.
TEST_F(Browse, PrintsWholePagesInOrderWhileTheWindowCloses) {
  s.when("Long").scroll(VSCROLL, SC_PAGE_DOWN).scroll(HSCROLL, SC_LINE_DOWN);
  s.when("Long").command(M_FILE_PRINT);
  s.print("Long").choose(dir + "/long.ps");
  s.when("Long").scroll(VSCROLL, SC_LINE_DOWN);  // before the first page
  s.when("Long").close();                        // between the first two
  run();
  const std::vector<std::string> lines = numbered(300, std::string(80, '.'));
  show("Long", lines);
  const tk_win win = window_titled("Long");
  EXPECT_TRUE(tk_menu_is_item_enabled(win, M_FILE_PRINT));
  EXPECT_TRUE(tk_menu_is_item_enabled(win, M_FILE_PRINTER_SETUP));
  tk_app_process_pending_events();  // scrolled
  tk_app_process_pending_events();  // Print
  EXPECT_FALSE(tk_vobj_is_valid(win));
  const tkscript::PrintJob& job = tkscript::printed();
  EXPECT_TRUE(job.finished);
  EXPECT_EQ(dir + "/long.ps", job.output);
  EXPECT_EQ(595, job.width);
  EXPECT_EQ(842, job.height);
  const std::vector<std::vector<std::string>> pages = printed_texts();
  ASSERT_EQ(5u, pages.size());
  std::vector<std::string> all;
  for (const std::vector<std::string>& page : pages) {
    EXPECT_EQ(60u, page.size());
    all.insert(all.end(), page.begin(), page.end());
  }
  EXPECT_EQ(lines, all);
  // Each page starts at its top left: x 2, first baseline leading + ascent.
  EXPECT_EQ("2,11 line 61" + std::string(80, '.'), job.pages[1].front());
  EXPECT_EQ("2,837 line 120" + std::string(80, '.'), job.pages[1].back());
  const int first_page = transcript_index("  page 1");
  const int closed = transcript_index("window 'Long' closed");
  const int second_page = transcript_index("  page 2");
  EXPECT_TRUE(first_page >= 0 && first_page < closed && closed < second_page) << shown();
}

// Printer Setup lays out the next print of that window (Letter across is
// 612 points high: 43 lines a page); a cancelled setup changes nothing.
TEST_F(Browse, PrinterSetupSetsThePaperOfTheNextPrint) {
  s.when("Wide").command(M_FILE_PRINTER_SETUP);
  s.page_setup().choose_layout(TK_PAPER_LETTER, true);
  s.when("Wide").command(M_FILE_PRINTER_SETUP);
  s.page_setup().cancel();
  s.when("Wide").command(M_FILE_PRINT);
  s.print("Wide").choose(dir + "/wide.ps");
  run();
  show("Wide", numbered(300));
  EXPECT_FALSE(tk_menu_is_item_enabled(tk_task_win(), M_FILE_PRINT));
  tk_app_process_pending_events();
  tk_app_process_pending_events();
  tk_app_process_pending_events();
  EXPECT_TRUE(tkscript::shown("page setup: Letter landscape -> cancel")) << shown();
  const tkscript::PrintJob& job = tkscript::printed();
  EXPECT_EQ(792, job.width);
  EXPECT_EQ(612, job.height);
  const std::vector<std::vector<std::string>> pages = printed_texts();
  ASSERT_EQ(7u, pages.size());
  EXPECT_EQ(43u, pages[0].size());
  EXPECT_EQ(42u, pages[6].size());
  EXPECT_EQ("line 300", pages[6].back());
  tk_vobj_destroy(window_titled("Wide"));
}

// A cancelled print is quiet; output that fails is an error; a font taller
// than the page prints a line a page (the job ends); a print chosen while
// another prints waits for it.
TEST_F(Browse, CancelledFailedTallAndWaitingPrints) {
  s.when("A").command(M_FILE_PRINT);
  s.print("A").cancel();
  s.when("A").command(M_FILE_PRINT);
  s.print("A").choose(dir + "/a.ps").fail_at(2);
  s.error("Printing failed.");
  s.when("A").command(CMD_FONT_SELECT);
  tk_font tall{};
  std::strcpy(tall.family, "fixed");
  tall.size = 1000;
  s.font().choose_font(tall);
  s.when("A").command(M_FILE_PRINT);
  s.print("A").choose(dir + "/tall.ps");
  s.when("B").command(M_FILE_PRINT);  // while A prints
  s.print("B").choose(dir + "/b.ps");
  run();
  show("A", numbered(200));
  show("B", numbered(3));
  tk_app_process_pending_events();  // cancelled
  EXPECT_TRUE(tkscript::printed().pages.empty());
  tk_app_process_pending_events();  // fails on page 2
  EXPECT_FALSE(tkscript::printed().finished);
  tk_app_process_pending_events();  // the font
  tk_app_process_pending_events();  // tall, and B's print chosen meanwhile
  const int tall_done = transcript_index("  printed 200 pages");
  const int b_dialog = transcript_index(tkscript::contains("print 'B'"));
  EXPECT_TRUE(tall_done >= 0 && tall_done < b_dialog) << shown();
  EXPECT_EQ("B", tkscript::printed().title);
  EXPECT_EQ(1u, printed_texts().size());
  tk_vobj_destroy(window_titled("A"));
  tk_vobj_destroy(window_titled("B"));
}

// ---- the lock of the output's folder ----

// A Save As and a print to a file into a folder whose lock another process
// holds wait for it; Cancel and the close box stop the wait: no box,
// nothing written there, and the dialog the file was chosen in comes back
// (the save dialog in the folder and with the name chosen, the print
// dialog with its file), so that the file is written where the user then
// chooses.
TEST_F(Browse, AStoppedWaitForTheLockBringsTheDialogBackAndWritesNothing) {
  const std::string held = dir + "/held";
  ASSERT_EQ(0, ::mkdir(held.c_str(), 0755));
  const HeldLock lock(held);
  ASSERT_GE(lock.fd, 0);
  s.when("A").command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(held + "/a.txt");
  s.when("ostrandw").press(CTL_CANCEL);
  s.save_file("Save browse file as").starts_in(held).shows("a.txt").choose(held + "/a.txt");
  s.when("ostrandw").close();
  s.save_file("Save browse file as").starts_in(held).shows("a.txt").choose(dir + "/a.txt");
  s.when("A").command(M_FILE_PRINT);
  s.print("A").shows(dir + "/print.ps").choose(held + "/a.ps");
  s.when("ostrandw").press(CTL_CANCEL);
  s.print("A").shows(held + "/a.ps").choose(held + "/a.ps");
  s.when("ostrandw").close();
  s.print("A").shows(held + "/a.ps").choose(dir + "/a.ps");
  out_file_set_lock_wait(30);
  run();
  show("A", numbered(2));
  tk_app_process_pending_events();  // Save As
  tk_app_process_pending_events();  // Print
  out_file_set_lock_wait(0);
  EXPECT_EQ(std::vector<std::string>{".ostrand.lock"}, testutil::listing(held));
  EXPECT_EQ("line 1\nline 2\n", testutil::read_file(dir + "/a.txt"));
  EXPECT_EQ("page 1\n2,11 line 1\n2,25 line 2\n", testutil::read_file(dir + "/a.ps"));
  EXPECT_FALSE(tkscript::shown(tkscript::contains("error:"))) << shown();
  // The wait window's second line names the lock.
  EXPECT_EQ(4, std::count(tkscript::transcript().begin(), tkscript::transcript().end(),
                          "window 'ostrandw' [11] held/.ostrand.lock"))
      << shown();
  tk_vobj_destroy(window_titled("A"));
}

// A Save As or a print to a file that the output step refuses shows one
// box, with the output step's own words: a lock whose list is damaged, a
// lock still held when the wait is over, and the name of the lock file
// itself. No dialog comes back, and nothing is written.
TEST_F(Browse, AnOutputTheLockRefusesShowsTheOutputStepsWordsInOneBox) {
  std::string damaged =
      testutil::renames_list("back", {".b.ps.Tm0002", "b.ps", "", "2:2:2.000000000", "0"});
  damaged[damaged.find("2:2:2")] = '3';  // the checksum no longer agrees
  const struct {
    const char* folder;
    std::string lock;  // its text; "held" a lock held meanwhile
    std::string said;  // what the output step says of it
  } cases[] = {
      {"damaged", damaged,
       "The lock damaged/.ostrand.lock holds a list of renames that is damaged: its files "
       "(damaged/b.ps) are left as they are; remove the lock to go on."},
      {"held", "held", "Gave up waiting for the lock held/.ostrand.lock after 1 seconds."},
  };
  std::vector<std::unique_ptr<HeldLock>> holders;
  for (const auto& c : cases) {
    const std::string folder = dir + "/" + c.folder;
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    if (c.lock == "held") {
      holders.push_back(std::make_unique<HeldLock>(folder));
      ASSERT_GE(holders.back()->fd, 0);
    } else {
      testutil::write_file(folder + "/.ostrand.lock", c.lock);
    }
    s.when("A").command(M_FILE_SAVE_AS);
    s.save_file("Save browse file as").choose(folder + "/a.txt");
    s.error("Could not save " + folder + "/a.txt: " + c.said);
    s.when("A").command(M_FILE_PRINT);
    s.print("A").choose(folder + "/a.ps");
    s.error("Printing failed: " + c.said);
  }
  const std::string named = " has the name of the folder's lock file.";
  s.when("A").command(M_FILE_SAVE_AS);
  s.save_file("Save browse file as").choose(dir + "/.ostrand.lock");
  s.error("Could not save " + dir + "/.ostrand.lock: The output file \".ostrand.lock\"" + named);
  s.when("A").command(M_FILE_PRINT);
  s.print("A").choose(dir + "/.ostrand.lock");
  s.error("Printing failed: The output file \"" + dir + "/.ostrand.lock\"" + named);
  out_file_set_lock_wait(1);
  run();
  show("A", numbered(2));
  for (size_t i = 0; i < 2 * (std::size(cases) + 1); ++i) tk_app_process_pending_events();
  out_file_set_lock_wait(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(std::vector<std::string>{".ostrand.lock"}, testutil::listing(dir + "/" + c.folder));
    if (c.lock != "held") {
      EXPECT_EQ(c.lock, testutil::read_file(dir + "/" + c.folder + "/.ostrand.lock"));
    }
  }
  EXPECT_FALSE(testutil::file_exists(dir + "/.ostrand.lock"));
  tk_vobj_destroy(window_titled("A"));
}

}  // namespace
