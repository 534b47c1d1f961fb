// The selection dialogs as a user works them: the list dialog behind
// iListSelect and the text-file selections of the listings.
#include <cstring>
#include <vector>

#include "core/list.h"
#include "gui/gui.h"
#include "gui/resources.h"
#include "gui_testing.h"

namespace {

struct Select : ScriptedTest {
  list_choice choice;
  void SetUp() override {
    ScriptedTest::SetUp();
    finished_enabled = 0;
  }
  // A question as the library asks it: fresh rows, index preset.
  int16_t ask(const std::vector<const char*>& rows, int32_t preset = 0,
              const char* title = "ADRG Distribution Rectangle Selection") {
    std::memset(&choice, 0, sizeof choice);
    std::strcpy(choice.title, title);
    choice.index = preset;
    choice.rows = text_list_new();
    for (const char* row : rows) text_list_add(choice.rows, 0, row, 0);
    int16_t answer = iListSelect(&choice);
    text_list_free(choice.rows);  // the library frees its rows after the call
    return answer;
  }
};

const std::vector<const char*> kRows = {"DR #1 0 to 5 and 0 to 6", "DR #2 5 to 10 and 0 to 6",
                                        "DR #3 10 to 15 and 0 to 6"};

// The rows under the record's title with the first selected; OK answers
// the selected row, a double click the row clicked.
TEST_F(Select, ListDialogAnswersTheRowTaken) {
  s.dialog(DLG_LIST)
      .title("ADRG Distribution Rectangle Selection")
      .list({kRows.begin(), kRows.end()})
      .expect_enabled(CTL_LIST_FINISHED, false)
      .press(CTL_OK);
  s.dialog(DLG_LIST).select(2).press(CTL_OK);
  s.dialog(DLG_LIST).select(0).double_click(1);
  s.dialog(DLG_LIST).select(2);  // a single click takes nothing
  s.dialog(DLG_LIST).press(CTL_OK);
  run();
  EXPECT_EQ(1, ask(kRows, 2));
  EXPECT_EQ(0, choice.index);  // the first row starts selected
  EXPECT_EQ(1, choice.chosen);
  EXPECT_EQ(1, ask(kRows));
  EXPECT_EQ(2, choice.index);
  EXPECT_EQ(1, ask(kRows));
  EXPECT_EQ(1, choice.index);
  EXPECT_EQ(1, ask(kRows));
  EXPECT_EQ(2, choice.index);
}

// Cancel, Finished and the close box stop; Finished is offered only once a
// row was taken, until Finished is pressed.
TEST_F(Select, ListDialogStopsOnCancelFinishedAndTheCloseBox) {
  s.dialog(DLG_LIST).expect_enabled(CTL_LIST_FINISHED, false).press(CTL_CANCEL);
  s.dialog(DLG_LIST).expect_enabled(CTL_LIST_FINISHED, false).close();
  s.dialog(DLG_LIST).expect_enabled(CTL_LIST_FINISHED, false).select(1).press(CTL_OK);
  s.dialog(DLG_LIST).expect_enabled(CTL_LIST_FINISHED, true).press(CTL_LIST_FINISHED);
  s.dialog(DLG_LIST).expect_enabled(CTL_LIST_FINISHED, false).close();
  run();
  EXPECT_EQ(0, ask(kRows));
  EXPECT_EQ(1, choice.stop);
  EXPECT_EQ(0, ask(kRows, 2));  // the close box is Cancel, not the preset row
  EXPECT_EQ(1, choice.stop);
  EXPECT_EQ(1, ask(kRows));
  EXPECT_EQ(1, finished_enabled);
  EXPECT_EQ(0, ask(kRows));
  EXPECT_EQ(0, finished_enabled);
  EXPECT_EQ(0, ask(kRows));
}

// Finished belongs to the list in which a row was taken: asked again, that
// list offers it; another list (the RPF series, the IT scale) does not, even
// after the first list's row; a new task starts every list without it.
TEST_F(Select, FinishedIsOfferedOnlyInTheListWhoseRowWasTaken) {
  const char* formats = "Image Output Format Selection";
  const char* series = "RPF Map Series";
  s.dialog(DLG_LIST).title(formats).expect_enabled(CTL_LIST_FINISHED, false).press(CTL_OK);
  s.dialog(DLG_LIST).title(series).expect_enabled(CTL_LIST_FINISHED, false).press(CTL_OK);
  s.dialog(DLG_LIST).title(formats).expect_enabled(CTL_LIST_FINISHED, true).press(CTL_CANCEL);
  s.dialog(DLG_LIST).title(series).expect_enabled(CTL_LIST_FINISHED, true).press(CTL_CANCEL);
  s.dialog(DLG_LIST).title(kRows[0]).expect_enabled(CTL_LIST_FINISHED, false).press(CTL_CANCEL);
  s.dialog(DLG_LIST).title(formats).expect_enabled(CTL_LIST_FINISHED, false).press(CTL_CANCEL);
  run();
  EXPECT_EQ(1, ask(kRows, 0, formats));
  EXPECT_EQ(1, ask(kRows, 0, series));
  EXPECT_EQ(0, ask(kRows, 0, formats));
  EXPECT_EQ(0, ask(kRows, 0, series));
  EXPECT_EQ(0, ask(kRows, 0, kRows[0]));
  ASSERT_TRUE(gui_task_begin(tk_task_win()));
  EXPECT_EQ(0, ask(kRows, 0, formats));
  gui_task_end(tk_task_win());
}

// A dialog that cannot be opened is reported and answers 0; its rows are
// not left behind (the caller's free of them is harmless).
TEST_F(Select, ListDialogThatCannotOpenAnswersZero) {
  s.no_dialog(DLG_LIST);
  s.error("Can't open dialog");
  run();
  EXPECT_EQ(0, ask(kRows));
  EXPECT_EQ(nullptr, choice.rows);
}

struct TextFiles : ScriptedTest {
  browse_select flags;
  void SetUp() override {
    ScriptedTest::SetUp();
    std::memset(&flags, 0, sizeof flags);
  }
  std::vector<int16_t> run_dialog(int32_t id, tk_handler handler) {
    std::memset(&flags, 0, sizeof flags);
    tk_dlg_create_res(W_MODAL, id, handler, &flags);
    return {flags.thf, flags.gen, flags.sou, flags.qal, flags.all};
  }
};

// Opened and confirmed at once every file is chosen; Cancel and the close
// box choose none.
TEST_F(TextFiles, ConfirmedAtOnceEveryFileCancelNone) {
  struct Case {
    int32_t id;
    tk_handler handler;
    const char* title;
    std::vector<int16_t> all;
  };
  const std::vector<Case> cases = {
      {DLG_ADRG_SELECT, DLG_102_handler, "ADRG Text File Select", {1, 1, 1, 1, 1}},
      {DLG_ADRI_SELECT, DLG_105_handler, "ADRI Text File Select", {1, 1, 0, 1, 1}},
      {DLG_DGIWG_SELECT, DLG_108_handler, "DGIWG Text File Select", {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    s.dialog(c.id).title(c.title).press(CTL_OK);
    s.dialog(c.id).press(CTL_CANCEL);
    s.dialog(c.id).close();
  }
  run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.all, run_dialog(c.id, c.handler));
    EXPECT_EQ(std::vector<int16_t>(5, 0), run_dialog(c.id, c.handler));
    EXPECT_EQ(std::vector<int16_t>(5, 0), run_dialog(c.id, c.handler));
  }
}

// Unchecking a file unchecks "All / None Of The Above"; checking it again
// rechecks it; the all box sets every file at once.
TEST_F(TextFiles, FileBoxesAndTheAllBoxFollowEachOther) {
  s.dialog(DLG_ADRG_SELECT)
      .press(CTL_SELECT_SOU)
      .expect_checked(CTL_SELECT_SOU, false)
      .expect_checked(CTL_SELECT_ALL, false)
      .press(CTL_SELECT_SOU)
      .expect_checked(CTL_SELECT_ALL, true)
      .press(CTL_SELECT_GEN)
      .press(CTL_OK);
  s.dialog(DLG_DGIWG_SELECT)
      .press(CTL_SELECT_ALL)
      .expect_checked(CTL_SELECT_THF, false)
      .expect_checked(CTL_SELECT_QAL, false)
      .press(CTL_SELECT_QAL)
      .press(CTL_OK);
  s.dialog(DLG_ADRI_SELECT)
      .press(CTL_ADRI_ALL)
      .press(CTL_ADRI_ALL)
      .expect_checked(CTL_SELECT_THF, true)
      .press(CTL_ADRI_QAL)
      .press(CTL_OK);
  run();
  EXPECT_EQ((std::vector<int16_t>{1, 0, 1, 1, 0}), run_dialog(DLG_ADRG_SELECT, DLG_102_handler));
  EXPECT_EQ((std::vector<int16_t>{0, 0, 0, 1, 0}), run_dialog(DLG_DGIWG_SELECT, DLG_108_handler));
  // The ADRI dialog has no source file: its flag is never set.
  EXPECT_EQ((std::vector<int16_t>{1, 1, 0, 0, 0}), run_dialog(DLG_ADRI_SELECT, DLG_105_handler));
}

}  // namespace
