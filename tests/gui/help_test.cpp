// Help as a user asks for it, and the task window's ways in and out: the
// Help menu with the help file beside the program or located by the user,
// the about box, and the ways the program ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "gui/gui.h"
#include "gui/resources.h"
#include "gui/toolkit_model.h"
#include "gui_testing.h"

namespace {

const tk_app_config kConfig = {RES_MENU_BAR, DLG_ABOUT, RES_ACCELERATORS,
                               "ostrandw",   "qelt",    "Ostrand 2.1.3"};

struct Help : ScriptedTest {
  std::string program_dir;  // where the program would live
  void SetUp() override {
    ScriptedTest::SetUp();
    program_dir = dir + "/bin";
    ASSERT_EQ(0, mkdir(program_dir.c_str(), 0777));
    DIRECTORY d;
    std::strcpy(d.path, program_dir.c_str());
    tk_fsys_set_default_dir(&d);
  }
  void TearDown() override {
    help_shutdown();
    ScriptedTest::TearDown();
  }
  void install_help_file(const std::string& where) {
    testutil::write_file(where, testutil::read_file(OSTRAND_HELP_FILE));
  }
  // Runs the program's task window until the script ends it.
  void run_program() {
    run();
    char name[] = "ostrandw";
    char* argv[] = {name, nullptr};
    tk_app_create(1, argv, task_handler, &kConfig);
    EXPECT_FALSE(tk_app_running());
  }
  static tk_event command(int32_t tag) {
    tk_event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = EV_COMMAND;
    ev.cmd.tag = tag;
    return ev;
  }
};

// With the help file beside the program the Help menu opens it without a
// dialog, inside the task window below its menu bar; About shows box 112;
// Exit ends the program and closes help.
TEST_F(Help, HelpMenuWithTheFileBesideTheProgram) {
  install_help_file(program_dir + "/ostrandw.html");
  // The viewer opens inside the task window's client area, below its
  // menus: at its usual size in the usual task window, smaller in a small
  // one.
  auto inside = [](tk_win task) {
    const tk_rect frame = tk_vobj_get_outer_rect(task);
    const tk_rect place = tkscript::help_viewer_place();
    EXPECT_GT(place.left, frame.left);
    EXPECT_LE(place.right, frame.right);
    EXPECT_GE(place.top, frame.top + TK_MENU_BAR_HEIGHT);
    EXPECT_LE(place.bottom, frame.bottom);
    return place;
  };
  s.task().command(CMD_HELP_CONTENTS).call([&](tk_win task) {
    const tk_rect place = inside(task);
    EXPECT_EQ(530, place.right - place.left);
    EXPECT_EQ(385, place.bottom - place.top);
  });
  s.task().size(400, 300).command(CMD_HELP_CONTENTS).call([&](tk_win task) { inside(task); });
  s.task().command(CMD_HELP_USING).command(CMD_HELP_SEARCH);
  s.task().command(CMD_HELP_ABOUT);
  s.dialog(DLG_ABOUT)
      .title("About Ostrand")
      .expect_text(1, "Ostrand 2.1.3")
      .expect_text(2, "Developed by")
      .press(4);
  s.task().help();
  s.task().command(M_FILE_EXIT);
  run_program();
  EXPECT_TRUE(tkscript::shown("help: ostrandw.html")) << shown();
  EXPECT_TRUE(tkscript::shown("help: ostrandw.html#using-help")) << shown();
  EXPECT_TRUE(tkscript::shown("help: ostrandw.html#index")) << shown();
  EXPECT_TRUE(tkscript::shown("dialog 112 'About Ostrand'")) << shown();
  EXPECT_FALSE(help_file_is_open());  // closed with the task window
}

// Without a help file the user is asked to locate one: a missing entry, a
// folder and a file that is not help are refused with their messages and
// the dialog comes again; the help file is then taken.
TEST_F(Help, UserLocatesTheHelpFile) {
  ASSERT_EQ(0, symlink((dir + "/nowhere.html").c_str(), (dir + "/dangling.html").c_str()));
  ASSERT_EQ(0, mkdir((dir + "/folder").c_str(), 0777));
  testutil::write_file(dir + "/notes.txt", "plain text\n");
  install_help_file(dir + "/help.html");
  const char* ask = "Please Find and Open help file...";
  s.open_file(ask).choose(dir + "/dangling.html");
  s.error("Help file is unreadable, please choose another.");
  s.open_file(ask).choose(dir + "/folder");
  s.error("Invalid help file, please choose another.");
  s.open_file(ask).choose(dir + "/notes.txt");
  s.note("Invalid help file, please choose another.");
  s.open_file(ask).choose(dir + "/help.html");
  run();
  tk_event ev = command(CMD_HELP_CONTENTS);
  EXPECT_EQ(0, help_event_hook(nullptr, tk_task_win(), &ev));  // taken by help
  EXPECT_TRUE(help_file_is_open());
  EXPECT_TRUE(tkscript::shown("help: help.html")) << shown();
}

// Cancel leaves help closed and passes the command on; so does a dialog
// that fails (the user is not asked again and again); the next request asks
// again.
TEST_F(Help, GivingUpLeavesHelpClosed) {
  s.open_file("Please Find and Open help file...").cancel();
  s.open_file("Please Find and Open help file...").fails();
  run();
  tk_event ev = command(CMD_HELP_CONTENTS);
  EXPECT_EQ(1, help_event_hook(nullptr, tk_task_win(), &ev));
  tk_event key;
  std::memset(&key, 0, sizeof key);
  key.type = EV_HELP;
  EXPECT_EQ(1, help_event_hook(nullptr, tk_task_win(), &key));
  EXPECT_FALSE(help_file_is_open());
}

// While no help file is open, other events pass untouched and ask nothing.
TEST_F(Help, OtherEventsPassWhileHelpIsClosed) {
  run();
  for (int32_t type : {EV_CREATE, EV_CONTROL, EV_CLOSE, EV_SIZE}) {
    tk_event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = type;
    EXPECT_EQ(1, help_event_hook(nullptr, tk_task_win(), &ev));
  }
  for (int32_t tag : {int32_t{M_FILE_EXIT}, int32_t{1034}, int32_t{CMD_FONT_SELECT}}) {
    tk_event ev = command(tag);
    EXPECT_EQ(1, help_event_hook(nullptr, tk_task_win(), &ev));
  }
  EXPECT_TRUE(tkscript::transcript().empty()) << shown();
}

// Associations wait (the queue grows past its first 50 entries) until the
// help file opens; those of a window whose dialog went away are forgotten.
TEST_F(Help, AssociationsWaitForTheHelpFile) {
  install_help_file(program_dir + "/ostrandw.html");
  for (tk_win win = 100; win < 160; ++win)
    help_queue_assoc(win, 0, static_cast<int32_t>(win) + 1000, 1);
  help_forget_window(120);
  run();
  tk_event key;
  std::memset(&key, 0, sizeof key);
  key.type = EV_HELP;
  EXPECT_EQ(0, help_event_hook(nullptr, 159, &key));
  EXPECT_EQ(0, help_event_hook(nullptr, 120, &key));
  EXPECT_EQ(0, help_event_hook(nullptr, 100, &key));
  EXPECT_EQ("help: ostrandw.html#topic-1159\nhelp: ostrandw.html\nhelp: ostrandw.html#topic-1100\n",
            shown());
}

// The ways out of the program: Exit, the close box, and a quit request with
// or without asking first.
TEST_F(Help, TheProgramEndsByExitCloseBoxOrQuit) {
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(way);
    s.steps.clear();
    tkscript::Step& step = s.task();
    if (way == 0) step.command(M_FILE_EXIT);
    if (way == 1) step.close();
    if (way == 2) step.quit(true);
    if (way == 3) step.quit(false);
    run_program();
    EXPECT_EQ(TK_NO_WIN, tk_task_win());
  }
}

int commands_seen = 0;

long counting_handler(tk_win win, tk_event* ev) {
  if (ev->type == EV_COMMAND) ++commands_seen;
  return task_handler(win, ev);
}

// Greyed items send nothing: Save As, Print, Printer Setup and the Edit
// items of the task window.
TEST_F(Help, GreyedItemsSendNothing) {
  commands_seen = 0;
  s.task().command(M_FILE_SAVE_AS).command(M_FILE_PRINT).command(M_FILE_PRINTER_SETUP);
  s.task().command(M_EDIT_CUT).command(M_EDIT_COPY).command(M_EDIT_CHANGE_DEFAULTS);
  s.task().command(1034);
  s.dialog(DLG_AOI).press(CTL_CANCEL);
  s.task().command(M_FILE_EXIT);
  run();
  char name[] = "ostrandw";
  char* argv[] = {name, nullptr};
  tk_app_create(1, argv, counting_handler, &kConfig);
  EXPECT_EQ(2, commands_seen);
}

// While a task runs, one at a time: the menus send nothing, and closing the
// task window ends the program once the task is over.
TEST_F(Help, NothingIsChosenWhileATaskRuns) {
  install_help_file(program_dir + "/ostrandw.html");
  commands_seen = 0;
  s.task().command(CMD_HELP_CONTENTS).command(1034).command(M_FILE_EXIT).close();
  run();
  char name[] = "ostrandw";
  char* argv[] = {name, nullptr};
  tk_app_create(
      1, argv,
      [](tk_win win, tk_event* ev) -> long {
        counting_handler(win, ev);
        if (ev->type == EV_CREATE) {
          EXPECT_TRUE(gui_task_begin(win));
          EXPECT_FALSE(gui_task_begin(win));
        }
        if (ev->type == EV_CLOSE) {
          EXPECT_TRUE(tk_app_running());  // the task is still running
          EXPECT_EQ(1, status_cancel_flag);
          gui_task_end(win);
        }
        return 0;
      },
      &kConfig);
  EXPECT_FALSE(tk_app_running());
  EXPECT_EQ(0, commands_seen);
  EXPECT_FALSE(tkscript::shown(tkscript::contains("help:"))) << shown();
}

}  // namespace
