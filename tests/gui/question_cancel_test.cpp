// Questions of an import that the user cancels: Escape or the close box on
// a question box cancels the import with one note and asks nothing more;
// a cancelled chooser of the overview and legend imports is a note, not
// an error; their status window opens once every question is answered,
// and its Cancel stops them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui_testing.h"
#include "product_areas.h"
#include "support/dbdbv_writer.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

struct QuestionCancel : ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(write_overview_legend_discs(dir));
  }
  // An ADRG import from the GEIE item of an area from 29 (or `bottom`) to
  // 23 degrees north, up to its questions.
  void adrg_import(const std::string& bottom = "23") {
    s.task().idle().command(1034);
    area_in_degrees(s, "29", bottom, "2", "9", "80", "60").press(CTL_OK);
  }
  int count(const std::string& start) const {
    int n = 0;
    for (const std::string& l : tkscript::transcript())
      if (l.rfind(start, 0) == 0) ++n;
    return n;
  }
};

// Each question of an import cancelled (Escape, the close box): the import
// stops there with the note "Process Canceled": no further question, no
// chooser, no output and no error; the next import runs as usual.
TEST_F(QuestionCancel, ACancelledQuestionCancelsTheImportWithOneNote) {
  const std::vector<std::string> questions = {"Save to tolvane section of vanu.ini?",
                                              "What interpolation method", "What output type?"};
  const std::vector<std::string> answers = {"No", "Nearest", "8 bit"};
  for (size_t cancelled = 0; cancelled < questions.size(); ++cancelled) {
    adrg_import();
    for (size_t i = 0; i < cancelled; ++i) s.ask(questions[i]).answer(answers[i]);
    s.ask(questions[cancelled]).cancel();
    s.note("Process Canceled");
  }
  adrg_import();
  for (size_t i = 0; i < questions.size(); ++i) s.ask(questions[i]).answer(answers[i]);
  s.open_file(tkscript::contains("")).choose(dir + "/adrg/TRANSH01.THF");
  format_list(2);
  s.save_file("Save tiff file as").choose(dir + "/after.tif");
  format_list(-1);
  run_program();
  EXPECT_EQ(1, count("open file:")) << shown();
  EXPECT_EQ(0, count("error:")) << shown();
  EXPECT_FALSE(testutil::file_exists(dir + "/vanu.ini"));
  EXPECT_TRUE(testutil::file_exists(dir + "/after.tif"));
}

// The questions of other products cancelled stop their imports as
// cleanly: CADRG's colour table (a question of three buttons) and DBDBV's
// resolution list, each with one note.
TEST_F(QuestionCancel, OtherProductsStopCleanlyWhenAQuestionIsCancelled) {
  const rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  ASSERT_TRUE(rpfw::write_disc(dir + "/cadrg", toc));
  const rpfw::Rect& r = toc.rects[0];
  const double n = r.nw_lat - 300 * r.interval_v, w = r.nw_lon + 200 * r.interval_h;
  s.task().idle().command(1062);
  area_in_degrees(s, product_areas::num(n), product_areas::num(n - 500 * r.interval_v),
                  product_areas::num(w), product_areas::num(w + 700 * r.interval_h), "140", "100")
      .press(CTL_OK);
  s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  s.open_file(tkscript::contains("")).choose(dir + "/cadrg/RPF/A.TOC");
  s.ask("Which color table").cancel();
  s.note("Process Canceled");

  dbdbvw::Set set;
  for (int k = 0; k < 4; ++k) set.cells.push_back({10, 20, k, {}});
  const std::string dbdbv = dbdbvw::write_set(dir + "/dbdbv", set);
  s.task().idle().command(1116);
  area_in_degrees(s, "10.875", "10.125", "20.25", "20.75", "65", "97").press(CTL_OK);
  s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  s.open_file(tkscript::contains("")).choose(dbdbv + "/data0");
  s.dialog(DLG_LIST).title("Minimum Resolution to Use").press(CTL_CANCEL);
  s.note("Process Canceled");
  run_program();
  EXPECT_EQ(0, count("error:")) << shown();
  EXPECT_EQ(0, count("dialog 107 'Image Output Format Selection'")) << shown();
  EXPECT_EQ(0, count("dialog 107 'Data Output Format Selection'")) << shown();
}

// The next-disc question cancelled: the import saves nothing ("Done"
// would save what the disc held).
TEST_F(QuestionCancel, ACancelledNextDiscQuestionSavesNothing) {
  adrg_import("15");  // the disc's first data set reaches down to 20 degrees
  s.ask("Save to tolvane section of vanu.ini?").answer("No");
  s.ask("What interpolation method").answer("Nearest");
  s.ask("What output type?").answer("8 bit");
  s.open_file(tkscript::contains("")).choose(dir + "/adrg/TRANSH01.THF");
  s.note(tkscript::contains("Not all corners have been found"));
  s.ask("Mount next ADRG CD-ROM").cancel();
  s.note("Process Canceled");
  run_program();
  EXPECT_EQ(0, count("dialog 107 'Image Output Format Selection'")) << shown();
}

// Return answers the button that has the keyboard, the default while no
// other button has it: "No" after Tab stores nothing in vanu.ini.
TEST_F(QuestionCancel, ReturnAnswersTheFocusedButton) {
  const std::string ini = dir + "/vanu.ini";
  for (const char* focused : {"No", ""}) {
    adrg_import();
    s.ask("Save to tolvane section of vanu.ini?").return_key(focused);
    s.ask("What interpolation method").cancel();
    s.note("Process Canceled");
    const bool stored = *focused == '\0';
    s.task().idle().call([ini, stored](tk_win) { EXPECT_EQ(stored, testutil::file_exists(ini)); });
  }
  run_program();
  EXPECT_EQ(2, count("ask: Save to tolvane section of vanu.ini? [Yes|No] ->")) << shown();
}

// The overview and legend imports: a cancelled chooser is one note; the
// status window opens only once the questions are answered (not before the
// first of them), and its Cancel stops the import with one note.
TEST_F(QuestionCancel, OverviewAndLegendCancelsAreNotesAndTheirStatusWindowWaits) {
  const std::string d = dir;
  const struct {
    int32_t command;
    bool depth;  // asks the output type
    const char* list;
    const char* cancelled;
  } items[] = {{1031, true, "ADRG Distribution Rectangle Selection", "ADRG Import Cancelled"},
               {1124, true, "ADRG Legend Selection", "ADRG Import Cancelled"},
               {1009, false, nullptr, "ADRI Import Cancelled"}};
  for (const auto& item : items) {
    s.task().idle().command(item.command);
    if (item.depth) s.ask("What output type?").answer("8 bit");
    s.open_file(tkscript::contains("")).cancel();
    s.note(item.cancelled);
    s.task().idle().command(item.command);
    if (item.depth) s.ask("What output type?").answer("8 bit");
    s.open_file(tkscript::contains(""))
        .choose(d + (item.command == 1009 ? "/adri" : "/adrg") + "/TRANSH01.THF");
    tkscript::Step& list = s.dialog(DLG_LIST);
    if (item.list) list.title(item.list);
    list.select(0).press(CTL_OK);
    s.ask(tkscript::contains("The height , width are")).answer("Continue");
    s.when("Status Update").press(2);
    s.note("Process Canceled");
  }
  run_program();
  EXPECT_EQ(0, count("error:")) << shown();
  EXPECT_EQ(0, count("dialog 107 'Image Output Format Selection'")) << shown();
  // The window opened after the size question each time, never before.
  std::string last_question;
  for (const std::string& l : tkscript::transcript()) {
    if (l.rfind("ask:", 0) == 0 || l.rfind("open file:", 0) == 0) last_question = l;
    if (l == "window 'Status Update' opened") {
      EXPECT_EQ(0u, last_question.find("ask: The height , width are")) << shown();
    }
  }
  EXPECT_EQ(3, count("window 'Status Update' opened")) << shown();
}

// A pick list of the product stopped by the user (Cancel, Escape or the
// close box) ends the import as a cancelled chooser does, with the
// product's word as a note: IT's map-scale list gives the note "IT Import
// Cancelled", no error, as its size question gives the note "Process
// Canceled". The errors with which ADRG answers its overview and legend
// lists stay errors.
TEST_F(QuestionCancel, AStoppedPickListIsANoteUnlessTheProductAnswersWithAnError) {
  ASSERT_TRUE(product_areas::write_framed_it_map(dir + "/maps.it"));
  const std::vector<double> sw = product_areas::utm_to_geographic(32, 500050, 6199850, "intl");
  const std::vector<double> ne = product_areas::utm_to_geographic(32, 500300, 6199950, "intl");
  ASSERT_EQ(2u, sw.size());
  ASSERT_EQ(2u, ne.size());
  using product_areas::num;
  // IT from the GEZ item (the size question) and the GEIE item.
  auto it_import = [&](int32_t command) {
    s.task().idle().command(command);
    if (command == 1110)
      s.dialog(DLG_AOI)
          .press(CTL_AOI_DD)
          .type(CTL_AOI_TOP, num(ne[0]))
          .type(CTL_AOI_BOTTOM, num(sw[0]))
          .type(CTL_AOI_LEFT, num(sw[1]))
          .type(CTL_AOI_RIGHT, num(ne[1]))
          .type(CTL_AOI_ZOOM, "1")
          .press(CTL_OK);
    else
      area_in_degrees(s, num(ne[0]), num(sw[0]), num(sw[1]), num(ne[1]), "40", "20").press(CTL_OK);
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
    s.open_file(tkscript::contains("")).choose(dir + "/maps.it");
    return &s.dialog(DLG_LIST).title("IT Map Scale Selection");
  };
  it_import(1111)->press(CTL_CANCEL);
  s.note("IT Import Cancelled");
  it_import(1111)->close();
  s.note("IT Import Cancelled");
  it_import(1110)->select(4).press(CTL_OK);
  s.ask(tkscript::contains("The height , width are")).cancel();
  s.note("Process Canceled");
  // The legend list, then the overview's list of distribution rectangles.
  for (const int32_t command : {1124, 1031}) {
    s.task().idle().command(command);
    s.ask("What output type?").answer("8 bit");
    s.open_file(tkscript::contains("")).choose(dir + "/adrg/TRANSH01.THF");
    s.dialog(DLG_LIST).close();
    if (command == 1031) s.error("Invalid DR Number");
    s.error("Failed to import Overview Image");
  }
  run_program();
  EXPECT_EQ(3, count("error:")) << shown();
  EXPECT_EQ(0, count("dialog 107 'Image Output Format Selection'")) << shown();
}

}  // namespace
