// The toolkit layer's document windows as the browse window uses them: a
// menu of their own, drawing through EV_UPDATE (read back from the
// drawing transcript), scroll bars and scroll events, the font dialog, and
// closing.
#include <cstring>
#include <string>
#include <vector>

#include "gui/resources.h"
#include "gui_testing.h"

namespace {

// A window that lists numbered lines from its top line, one line height
// apart, and scrolls by a line.
struct Listing {
  int32_t top_line = 0;
  std::vector<std::string> lines;
};

long listing_handler(tk_win win, tk_event* ev) {
  Listing* doc = static_cast<Listing*>(tk_vobj_get_data(win));
  switch (ev->type) {
    case EV_CREATE:
      tk_menu_set_item_enabled(win, M_FILE_PRINT, true);
      tk_menu_set_item_enabled(win, CMD_FONT_MENU, true);  // greyed in the resource
      tk_sbar_set_range(win, VSCROLL, 0, static_cast<int32_t>(doc->lines.size()) - 1);
      break;
    case EV_UPDATE: {
      tk_dwin_clear(win);
      int32_t leading, ascent, descent;
      tk_dwin_get_font_metrics(win, &leading, &ascent, &descent);
      const tk_rect client = tk_vobj_get_client_rect(win);
      int32_t y = leading + ascent;
      for (size_t i = static_cast<size_t>(doc->top_line);
           i < doc->lines.size() && y < client.bottom; ++i, y += leading + ascent + descent)
        tk_dwin_draw_text(win, 2, y, doc->lines[i].c_str(), -1);
      break;
    }
    case EV_VSCROLL:
      if (ev->scroll.what == SC_LINE_DOWN) doc->top_line++;
      if (ev->scroll.what == SC_THUMB) doc->top_line = ev->scroll.pos;
      tk_sbar_set_pos(win, VSCROLL, doc->top_line);
      tk_dwin_invalidate_rect(win, nullptr);
      break;
    case EV_FONT:
      tk_dwin_set_font(win, &ev->font);
      tk_dwin_invalidate_rect(win, nullptr);
      break;
    case EV_CLOSE:
      tk_vobj_destroy(win);
      break;
    default:
      break;
  }
  return 0;
}

using Toolkit = ScriptedTest;

TEST_F(Toolkit, DocumentWindowDrawsScrollsAndCloses) {
  Listing doc;
  for (int i = 1; i <= 20; ++i) doc.lines.push_back("line " + std::to_string(i));
  tk_font fixed;
  std::memset(&fixed, 0, sizeof fixed);
  std::strcpy(fixed.family, "fixed");
  fixed.size = 10;  // the scripted font: ascent 10, descent 3, leading 1
  s.when("Listing").scroll(VSCROLL, SC_LINE_DOWN);
  s.when("Listing").scroll(VSCROLL, SC_THUMB, 15);
  s.when("Listing").command(CMD_FONT_SELECT);
  tk_font larger = fixed;
  larger.size = 20;  // ascent 20, descent 5, leading 2
  s.font().choose_font(larger);
  s.when("Listing").close();
  run();
  const tk_win_def defs[] = {
      {W_DOC,
       {10, 10, 10 + 3 * 14, 210},
       "Listing",
       0,
       0,
       TK_UNITS_PIXELS,
       nullptr,
       WSF_SIZE | WSF_CLOSE | WSF_VSCROLL | WSF_HSCROLL,
       0},
      {W_END, {0, 0, 0, 0}, nullptr, 0, 0, 0, nullptr, 0, 0},
  };
  tk_menu* menu = tk_menu_from_res(RES_MENU_BAR);
  tk_win win = tk_win_create_def(defs, TK_NO_WIN, menu, listing_handler, &doc);
  tk_menu_free(menu);
  ASSERT_NE(TK_NO_WIN, win);
  tk_dwin_set_font(win, &fixed);
  EXPECT_TRUE(tk_menu_is_item_enabled(win, M_FILE_PRINT));  // in this window's copy only
  tk_dwin_update(win);                                      // the first drawing
  EXPECT_EQ((std::vector<std::string>{"2,11 line 1", "2,25 line 2", "2,39 line 3"}),
            tkscript::drawing(win));
  tk_app_process_pending_events();  // one line down
  EXPECT_EQ((std::vector<std::string>{"2,11 line 2", "2,25 line 3", "2,39 line 4"}),
            tkscript::drawing(win));
  EXPECT_EQ(1, tk_sbar_get_pos(win, VSCROLL));
  tk_app_process_pending_events();  // the thumb to line 16
  EXPECT_EQ("2,11 line 16", tkscript::drawing(win).front());
  tk_app_process_pending_events();  // Font > Select: the window takes the font chosen
  EXPECT_EQ((std::vector<std::string>{"2,22 line 16"}), tkscript::drawing(win));
  tk_app_process_pending_events();  // the close box
  EXPECT_FALSE(tk_vobj_is_valid(win));
  EXPECT_TRUE(tkscript::shown("window 'Listing' closed"));
}

}  // namespace

// The font dialog's size is kept to what a window can draw: a huge size
// typed in is the largest, none at all the smallest.
TEST_F(Toolkit, FontDialogSizesAreKeptToWhatCanBeDrawn) {
  const struct {
    int32_t chosen, given;
  } cases[] = {{12, 12}, {TK_FONT_SIZE_MAX, TK_FONT_SIZE_MAX}, {30000, TK_FONT_SIZE_MAX},
               {2147483647, TK_FONT_SIZE_MAX}, {0, 1}, {-4, 1}};
  for (const auto& c : cases) {
    tk_font chosen{};
    std::strcpy(chosen.family, "courier");
    chosen.size = c.chosen;
    s.font().choose_font(chosen);
  }
  run();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    tk_font font{};
    ASSERT_TRUE(tk_dm_post_font_sel(TK_NO_WIN, &font));
    EXPECT_STREQ("courier", font.family);
    EXPECT_EQ(c.given, font.size);
  }
}
