// The status window: its lines, its Cancel button and close box, a real
// ADRG import that reports through it and is cancelled from it, and a task
// that the user ends by closing the task window.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "adrg/adrg_doors.h"
#include "adrg/adrg_extract.h"
#include "gui/gui.h"
#include "gui/resources.h"
#include "gui_testing.h"
#include "core/request.h"
#include "support/adrg_disc_writer.h"

namespace {

using Status = ScriptedTest;

// The text of control `id` of the status window.
std::string line(int32_t id) {
  char text[256] = "";
  tk_vobj_get_title(tk_win_get_ctl(status_window, id), text, sizeof text);
  return text;
}

// True when `text` is `head` followed by a time "%2d:%2d:%2d" and `tail`.
bool timed(const std::string& text, const std::string& head, const std::string& tail = "") {
  if (text.size() != head.size() + 8 + tail.size() || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string time = text.substr(head.size(), 8);
  for (int i = 0; i < 8; ++i) {
    char c = time[i];
    bool ok =
        i % 3 == 2 ? c == ':' : (i % 3 == 0 ? (c == ' ' || std::isdigit(c)) : std::isdigit(c));
    if (!ok) return false;
  }
  return true;
}

// An update without a start opens the window (the start line with the two
// blanks of the start format); later updates rewrite both lines, and a start
// while it is open keeps the earlier start time.
TEST_F(Status, UpdatesShowTheStartAndCurrentLines) {
  run();
  EXPECT_EQ(1, iStatusUpdate("ADRG Area Import", "5 Percent Complete"));
  ASSERT_NE(TK_NO_WIN, status_window);
  EXPECT_TRUE(timed(line(1), "ADRG Area Import, Start Time:  ", "  ")) << line(1);
  EXPECT_TRUE(timed(line(3), "5 Percent Complete, Current Time:  ")) << line(3);
  const std::string started = status_start_text;
  EXPECT_EQ(1, iStatusUpdate("ADRG Area Import", "10 Percent Complete"));
  EXPECT_EQ("ADRG Area Import, Start Time:  " + started, line(1));
  EXPECT_EQ(1, iStatusStart("DTED Area Import", "  Initializing..."));
  EXPECT_EQ("DTED Area Import, Start Time:  " + started, line(1));
  EXPECT_TRUE(timed(line(3), "  Initializing..., Current Time:  ")) << line(3);
  iStatusEnd();
  EXPECT_EQ(TK_NO_WIN, status_window);
  EXPECT_TRUE(tkscript::shown(tkscript::contains("[3] 10 Percent Complete, Current Time:")));
  EXPECT_TRUE(tkscript::shown("window 'Status Update' closed"));
}

// The window takes the user's Cancel from the moment it opens, before the
// task's first step; the next update (or a check) closes the window and
// answers 0, and checks keep answering 0 until a new status window opens.
TEST_F(Status, CancelIsTakenFromTheMomentTheWindowOpens) {
  s.when("Status Update").press(2);
  run();
  ASSERT_EQ(1, iStatusStart("ADRG Area Import", "  Initializing..."));
  EXPECT_EQ(1, status_cancel_flag);
  EXPECT_EQ(0, iStatusCheck());
  EXPECT_EQ(TK_NO_WIN, status_window);
  EXPECT_EQ(0, iStatusUpdate("ADRG Area Import", "10 Percent Complete"));
  EXPECT_EQ(0, iStatusCheck());
  EXPECT_EQ(1, iStatusStart("ADRG Area Import", "  Initializing..."));
  EXPECT_EQ(0, status_cancel_flag);
  EXPECT_EQ(1, iStatusCheck());
  iStatusEnd();
}

// The close box cancels as Cancel does and forgets the window: nothing
// writes into it afterwards.
TEST_F(Status, CloseBoxCancelsAndForgetsTheWindow) {
  s.when("Status Update").close();
  run();
  ASSERT_EQ(1, iStatusStart("ADRG Area Import", "  Initializing..."));
  EXPECT_EQ(TK_NO_WIN, status_window);
  EXPECT_EQ(0, iStatusUpdate("ADRG Area Import", "5 Percent Complete"));
  EXPECT_EQ(TK_NO_WIN, status_window);
}

TEST_F(Status, WindowThatCannotOpenIsReported) {
  s.no_window("Status Update");
  s.error("Failed to create Status dialog!");
  s.no_window("Status Update");
  run();
  EXPECT_EQ(0, iStatusUpdate("ADRG Area Import", "5 Percent Complete"));
  EXPECT_EQ(0, iStatusStart("ADRG Area Import", "  Initializing..."));
}

// ---- a real import ----

struct StatusImport : ScriptedTest {
  aoi_params area;
  void SetUp() override {
    ScriptedTest::SetUp();
    std::string error;
    ASSERT_TRUE(adrgw::write_disc(dir + "/disc", adrgw::sample_disc(adrgw::Product::ADRG), &error))
        << error;
    // A window of the first data set, 120 x 100 pixels.
    std::memset(&area, 0, sizeof area);
    std::strcpy(area.top, "29");
    std::strcpy(area.bottom, "23");
    std::strcpy(area.left, "2");
    std::strcpy(area.right, "9");
    std::strcpy(area.sizex, "120");
    std::strcpy(area.sizey, "100");
    area.extraction = EXTRACT_GEIE;
    area.system = AOI_SYSTEM_DD;
  }
  // What the user answers before the import reads its disc.
  void start_import() {
    s.ask("Save to tolvane section of vanu.ini?").answer("No");
    s.ask("What interpolation method").answer("Nearest");
    s.ask("What output type?").answer("8 bit");
    s.open_file(tkscript::Text()).choose(dir + "/disc/TRANSH01.THF");
  }
  // The percent lines the status window showed, in order.
  std::vector<int> percents() const {
    std::vector<int> seen;
    for (const std::string& l : tkscript::transcript()) {
      int percent = -1, end = 0;
      if (std::sscanf(l.c_str(), "window 'Status Update' [3] %d Percent Complete, Current Time:%n",
                      &percent, &end) == 1 &&
          end > 0)
        seen.push_back(percent);
    }
    return seen;
  }
};

TEST_F(StatusImport, ShowsTheStartTimeAndThePercentLines) {
  start_import();
  s.dialog(107).title("Image Output Format Selection").press(2);  // the output step: save nothing
  run();
  EXPECT_EQ(1, adrg_import_entry(&area)) << shown();
  EXPECT_TRUE(tkscript::shown(tkscript::contains("window 'Status Update' [1] ADRG"))) << shown();
  std::vector<int> seen = percents();
  ASSERT_GE(seen.size(), 10u) << shown();
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << shown();
  EXPECT_EQ(100, seen.back()) << shown();
  EXPECT_EQ(TK_NO_WIN, status_window);
}

// Cancel in the middle: the import stops with its message and saves
// nothing.
TEST_F(StatusImport, CancelStopsTheImportWithoutOutput) {
  start_import();
  s.when("Status Update", 3, tkscript::contains("25 Percent Complete")).press(2);
  s.error("Process Canceled");
  s.error("Unable to get the ADRG data.");
  run();
  EXPECT_EQ(0, adrg_import_entry(&area)) << shown();
  EXPECT_FALSE(tkscript::shown(tkscript::contains("Output Format"))) << shown();
  std::vector<int> seen = percents();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(25, seen.back()) << shown();
  EXPECT_EQ(TK_NO_WIN, status_window);
}

// ---- closing the program during a task ----

aoi_params* task_area = nullptr;

// The task window's handler with one import command, run as the menu
// dispatch runs its commands: one task at a time.
long import_task_handler(tk_win win, tk_event* ev) {
  if (ev->type == EV_COMMAND && ev->cmd.tag == 1034) {
    if (gui_task_begin(win)) {
      adrg_import_entry(task_area);
      gui_task_end(win);
    }
    return 0;
  }
  return task_handler(win, ev);
}

// The task window with the import command, until the script ends it.
void run_task_window() {
  const tk_app_config config = {RES_MENU_BAR, DLG_ABOUT, RES_ACCELERATORS,
                                "ostrandw",   "qelt",    "Ostrand 2.1.3"};
  char name[] = "ostrandw";
  char* argv[] = {name, nullptr};
  tk_app_create(1, argv, import_task_handler, &config);
}

// While the import runs its menu is greyed (a second import cannot start
// inside it); closing the task window cancels the import and the program
// ends once the import has stopped.
TEST_F(StatusImport, ClosingTheTaskWindowCancelsAndQuitsAfterTheImport) {
  task_area = &area;
  s.task().command(1034);
  start_import();
  s.task().command(1034).close();  // no message: the user is leaving
  run();
  run_task_window();
  EXPECT_FALSE(tk_app_running());
  EXPECT_FALSE(tkscript::shown(tkscript::contains("Output Format"))) << shown();
  int asked = 0;
  for (const std::string& l : tkscript::transcript())
    if (l.rfind("ask: What interpolation method", 0) == 0) ++asked;
  EXPECT_EQ(1, asked) << shown();
}

// Cancel pressed in an import from the menu as soon as the status window
// shows: the import stops before it reads a pixel and says "Process
// Canceled" once, as a note, and nothing more (what the library reports
// after a cancel is no failure).
TEST_F(StatusImport, CancelInATaskStopsBeforeAnyPixelWithOneBox) {
  task_area = &area;
  s.task().command(1034);
  start_import();
  s.when("Status Update").press(2);
  s.note("Process Canceled");
  s.task().idle().command(M_FILE_EXIT);
  run();
  adrg_pixels_read = -1;
  run_task_window();
  EXPECT_FALSE(tk_app_running());
  EXPECT_EQ(0, adrg_pixels_read);
  EXPECT_EQ(std::vector<int>{0}, percents()) << shown();  // the start line only
  EXPECT_EQ(TK_NO_WIN, status_window);
}

}  // namespace
