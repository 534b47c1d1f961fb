// Default front-end hooks: input locations from "-cd" words, list selection,
// listings and progress lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>
#include "core/iface.h"
#include "support/testutil.h"

namespace {

std::string cwd() {
  char text[4096];
  return getcwd(text, sizeof text) ? text : "";
}

// Builds settings.cd_list from words (the nodes live until the process ends,
// as the console's do).
void set_cd_list(const std::vector<std::string>& words) {
  name_node** tail = &settings.cd_list;
  *tail = nullptr;
  for (const std::string& word : words) {
    auto* node = static_cast<name_node*>(iAlloc(sizeof(name_node)));
    node->name = static_cast<char*>(iAlloc(word.size() + 1));
    std::memcpy(node->name, word.c_str(), word.size() + 1);
    *tail = node;
    tail = &node->next;
  }
}

// Replaces each time of day "%2d:%2d:%2d" by HH:MM:SS.
std::string mask_times(std::string text) {
  auto digit_or_blank = [](char c) { return c == ' ' || (c >= '0' && c <= '9'); };
  for (size_t at = 0; at + 8 <= text.size(); at++) {
    bool time = text[at + 2] == ':' && text[at + 5] == ':';
    for (size_t i : {0, 1, 3, 4, 6, 7}) time = time && digit_or_blank(text[at + i]);
    if (time) text.replace(at, 8, "HH:MM:SS");
  }
  return text;
}

TEXT_LIST* rows_of(const std::vector<std::string>& lines) {
  TEXT_LIST* rows = text_list_new();
  for (const std::string& line : lines) text_list_add(rows, 0, line.c_str(), 0);
  return rows;
}

}  // namespace

TEST(NextInput, TakesOneCdWordPerCallThenEndOfInputThenNoMoreNames) {
  std::string disc = testutil::make_temp_dir("cd");
  mkdir((disc + "/RPF").c_str(), 0777);
  set_cd_list({disc, "END_OF_INPUT"});
  int32_t cancelled = 7;
  char prompt[64] = "";
  testing::internal::CaptureStdout();
  FILE_SPEC* spec =
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, "rpf", "A.TOC", "toc");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(cancelled, 0);
  // Made current, and held as the directory on disc (its letter case there).
  EXPECT_EQ(std::string(spec->dir.path), disc + "/RPF");
  EXPECT_STREQ(spec->name, "A.TOC");
  EXPECT_EQ(cwd(), disc + "/RPF");
  iFree(spec);

  testing::internal::CaptureStdout();
  EXPECT_EQ(iNextInput(nullptr, "Not all corners have been found", &cancelled,
                       "Mount next RPF CD-ROM", prompt, "rpf", "A.TOC", "toc"),
            nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNot all corners have been found\n");
  EXPECT_EQ(cancelled, 1);

  cancelled = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(iNextInput(nullptr, "note", &cancelled, nullptr, prompt, nullptr, "A.TOC", "toc"),
            nullptr);
  // With no word left the note is still shown, after the hook's own.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNo more input names\n\nnote\n");
  EXPECT_EQ(cancelled, 1);
}

TEST(NextInput, WordForms) {
  std::string disc = testutil::make_temp_dir("words");
  struct Case {
    std::string word;
    const char* subdir;
    const char* file_name;
    std::string dir;
    std::string name;
  } cases[] = {
      // A full path and no name from the caller: split at the last separator.
      {disc + "/TRANSH01.THF", nullptr, nullptr, disc, "TRANSH01.THF"},
      {disc + "\\sub\\TRANSH01.THF", nullptr, nullptr, disc + "/sub", "TRANSH01.THF"},
      {"/TRANSH01.THF", nullptr, nullptr, "/", "TRANSH01.THF"},
      // A drive-letter word: the drive rules do nothing here.
      {"E:", "rpf", "A.TOC", "E:/rpf", "A.TOC"},
      // A trailing separator is not doubled.
      {disc + "/", "rpf", "A.TOC", disc + "/rpf", "A.TOC"},
      // A bare word keeps the starting specification's name; a directory
      // that cannot be entered keeps the word as given.
      {"disc", nullptr, nullptr, "disc", "START.THF"},
      // A relative word that names a directory is held as its absolute path.
      {"rel", nullptr, "A.THF", disc + "/REL", "A.THF"},
      // A bare word naming a file here is that file in this directory.
      {"maps.it", nullptr, nullptr, disc, "maps.it"},
  };
  mkdir((disc + "/REL").c_str(), 0777);
  testutil::write_file(disc + "/maps.it", "");
  FILE_SPEC start{};
  std::strcpy(start.name, "START.THF");
  std::strcpy(start.type, "thf");
  for (const Case& c : cases) {
    set_cd_list({c.word});
    ASSERT_EQ(chdir(disc.c_str()), 0);  // relative words are taken from here
    int32_t cancelled = 1;
    char prompt[8] = "";
    FILE_SPEC* spec =
        iNextInput(&start, nullptr, &cancelled, nullptr, prompt, c.subdir, c.file_name, "thf");
    ASSERT_NE(spec, nullptr) << c.word;
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(std::string(spec->dir.path), c.dir) << c.word;
    EXPECT_EQ(std::string(spec->name), c.name) << c.word;
    EXPECT_STREQ(spec->type, "thf");
    iFree(spec);
  }
}

TEST(NextInput, WordTooLongForTheRecordIsRefused) {
  set_cd_list({"/" + std::string(300, 'd'), "/next"});
  int32_t cancelled = 1;
  char prompt[8] = "";
  testing::internal::CaptureStdout();
  EXPECT_EQ(iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "A.TOC", "toc"),
            nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cancelled, 0);  // set-up failed, not "no more input"
  ASSERT_NE(settings.cd_list, nullptr);
  EXPECT_STREQ(settings.cd_list->name, "/next");  // the word was consumed
}

TEST(ListSelect, PrefixMatchSelectsTheFirstRow) {
  TEXT_LIST* rows = rows_of({"1 ADRG DR 1", "2 ADRG DR 2", "2 ADRG DR 22"});
  list_choice choice{};
  choice.rows = rows;
  settings.list_answer_given = 1;
  struct Case {
    const char* answer;
    int32_t index;
  } cases[] = {{"2", 1}, {"", 0}, {"2 ADRG DR 22", 2}, {"1 ADRG", 0}};
  for (const Case& c : cases) {
    settings.list_answer = const_cast<char*>(c.answer);
    EXPECT_EQ(iListSelect(&choice), 1) << c.answer;
    EXPECT_EQ(choice.index, c.index) << c.answer;
    EXPECT_EQ(choice.stop, 0);
  }
  text_list_free(rows);
}

TEST(ListSelect, ExactRowOrLeadingNumberWinsOverAPrefix) {
  TEXT_LIST* rows =
      rows_of({"2500000", "250000", "10 DR ten", "1 DR one", "DR #12 20 to 30", "DR #2 20 to 30"});
  list_choice choice{};
  choice.rows = rows;
  settings.list_answer_given = 1;
  struct Case {
    const char* answer;
    int32_t index;
  } cases[] = {{"250000", 1}, {"25", 0}, {"1", 3},     {"10", 2},
               {"1 DR", 3},   {"12", 4}, {"DR #2", 5}, {"2", 5}};
  for (const Case& c : cases) {
    settings.list_answer = const_cast<char*>(c.answer);
    EXPECT_EQ(iListSelect(&choice), 1) << c.answer;
    EXPECT_EQ(choice.index, c.index) << c.answer;
  }
  text_list_free(rows);
}

// What iListSelect prints without an answer on the command line, run in a
// child writing to a file; the child must end with exit status 255.
std::string unanswered_question(list_choice* choice) {
  settings.list_answer_given = 0;
  std::string dir = testutil::make_temp_dir("select");
  pid_t child = fork();
  if (child == 0) {
    std::freopen((dir + "/out").c_str(), "w", stdout);
    iListSelect(choice);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 255);
  return testutil::read_file(dir + "/out");
}

TEST(ListSelect, UnmatchedOrMissingAnswerEndsTheProgram) {
  TEXT_LIST* rows = rows_of({"TPUS0101", "TPUS0102"});
  list_choice choice{};
  choice.rows = rows;
  settings.list_answer_given = 1;
  settings.list_answer = const_cast<char*>("TPUS01011");
  EXPECT_EXIT(iListSelect(&choice), testing::ExitedWithCode(255), "");
  // Without an answer the rows are listed before the exit.
  EXPECT_EQ(unanswered_question(&choice),
            "\nNo list selection input must input one of the following\nTPUS0101\nTPUS0102\n");
  text_list_free(rows);
}

// After the rows, the question names the option that answers it, with the
// first row as the example (quoted when the shell needs it, without the
// blanks that pad it); a list no option answers gets no such line.
TEST(ListSelect, TheQuestionNamesTheOptionThatAnswersIt) {
  const struct {
    const char* title;
    const char* first_row;
    const char* last_line;
  } cases[] = {
      {"ADRG Distribution Rectangle Selection", "DR #1 20 to 31 and 0 to 12",
       "Choose one with -aDR followed by a row or its beginning, e.g. -aDR \"DR #1 20 to 31 and 0 "
       "to 12\"\n"},
      {"ADRG Legend Selection", "AB/AB01/ABEL.L01",
       "Choose one with -aLEG followed by a row or its beginning, e.g. -aLEG AB/AB01/ABEL.L01\n"},
      {"RPF Map Series", "1:500K      ",
       "Choose one with -rpfScale followed by a row or its beginning, e.g. -rpfScale 1:500K\n"},
      {"RPF Non Geo Series", "OVERVIEW     0000001A.JN2",
       "Choose one with -rpfScale followed by a row or its beginning, e.g. -rpfScale \"OVERVIEW"
       "     0000001A.JN2\"\n"},
      {"DGIWG Scale Selection", "Scale 1/250000",
       "Choose one with -dgScale followed by a row or its beginning, e.g. -dgScale \"Scale "
       "1/250000\"\n"},
      {"CRP Series Selection", "ONC",
       "Choose one with -dgScale followed by a row or its beginning, e.g. -dgScale ONC\n"},
      {"IT Map Scale Selection", "1:2,000,000",
       "Choose one with -itScale followed by a row or its beginning, e.g. -itScale 1:2,000,000\n"},
      {"Palette Selection", "Both Color and Grays", "second\n"},  // the rows end the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TEXT_LIST* rows = rows_of({c.first_row, "second"});
    list_choice choice{};
    std::snprintf(choice.title, sizeof choice.title, "%s", c.title);
    choice.rows = rows;
    const std::string out = unanswered_question(&choice);
    const std::string rows_text = std::string(c.first_row) + "\nsecond\n";
    ASSERT_EQ(
        out.rfind("\nNo list selection input must input one of the following\n" + rows_text, 0), 0u)
        << out;
    const std::string last = out.substr(out.find_last_of('\n', out.size() - 2) + 1);
    EXPECT_EQ(last, c.last_line);
    text_list_free(rows);
  }
}

TEST(ShowList, WrapsAt80UnlessNowrap) {
  std::string line170(170, 'x');
  for (int i = 0; i < 170; i++) line170[i] = (char)('a' + i % 26);
  TEXT_LIST* lines = rows_of({line170, "", std::string(80, 'y'), "short"});
  testing::internal::CaptureStdout();
  iShowList("title is not printed", lines);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, line170.substr(0, 80) + "\n" + line170.substr(80, 80) + "\n" +
                     line170.substr(160) + "\n" + std::string(80, 'y') + "\nshort\n");
  settings.nowrap = 1;
  testing::internal::CaptureStdout();
  iShowList("title", lines);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            line170 + "\n\n" + std::string(80, 'y') + "\nshort\n");
  text_list_free(lines);
}

TEST(Status, ProgressLinesWithMaskedTime) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(iStatusStart("ADRG Area Import", "0 Percent Complete"), 1);
  EXPECT_EQ(iStatusUpdate("ADRG Area Import", "5 Percent Complete"), 1);
  EXPECT_EQ(iStatusCheck(), 1);
  iStatusEnd();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      mask_times(out),
      "\nADRG Area Import, Start Time:  HH:MM:SS  \n5 Percent Complete, Current Time:  HH:MM:SS\r");

  settings.status_lines = 0;  // "-nostatus"
  testing::internal::CaptureStdout();
  EXPECT_EQ(iStatusStart("t", "p"), 1);
  EXPECT_EQ(iStatusUpdate("t", "p"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  status_cancel_flag = 1;  // as the windowed Cancel button sets it
  EXPECT_EQ(iStatusUpdate("t", "p"), 0);
  EXPECT_EQ(iStatusCheck(), 0);
  EXPECT_EQ(status_cancel_flag, 1);  // never reset by the hooks
  // The defaults again, for the tests that run after this one in the same
  // process.
  status_cancel_flag = 0;
  settings.status_lines = 1;
}

TEST(Hooks, ConsoleAnswers) {
  EXPECT_EQ(iConfirmSize(100000, 100000), 1);
  int32_t section = 5;
  iIniSection(&section);
  EXPECT_EQ(section, 0);
  EXPECT_EQ(iSaveAreaToIni(nullptr, 0), 1);
}
