// The windowed platform operations as a user meets them: messages in boxes,
// questions, prompts, file choosers, directories and memory.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gui/toolkit_model.h"
#include "gui_testing.h"

namespace {

using Platform = ScriptedTest;

TEST_F(Platform, MessagesShowTheirFormattedTextInBoxes) {
  s.note("Reading disc ADRGTEST");
  s.error("Error opening file missing.thf");
  run();
  iNote("Reading disc %s", "ADRGTEST");
  iError("Error opening file %s", "missing.thf");
  EXPECT_EQ("note: Reading disc ADRGTEST\nerror: Error opening file missing.thf\n", shown());
}

// Boxes fit their texts (the scripted font is 6 pixels a character and 14
// a line, on a screen 1024 pixels wide): a long path stays whole on one
// line, a short question on one line; a text wider than the screen wraps at
// blanks and a word wider than it breaks, nothing cut; the line ends of a
// corner report make lines. Each label fits its button, the default
// button's mark lies beside its label, and the buttons lie apart, in the
// box.
TEST(BoxLayout, TheBoxFitsItsTextAndTheButtonsTheirLabels) {
  const std::string path =
      "Skipping frame file /media/cdrom/CADRG/RPF/ZONE1/REGION_NORTH/0001A1B2.TL1, "
      "its header cannot be read";
  std::string words, unbroken;
  for (int i = 0; i < 60; ++i) words += (i ? " " : "") + std::string("word") + std::to_string(i);
  for (int i = 0; i < 30; ++i) unbroken += "/directory";
  const struct {
    std::string text;
    std::vector<std::string> lines;  // empty: wrapped, checked below
  } cases[] = {
      {path, {path}},
      {"What output type?", {"What output type?"}},
      {"Not all corners have been found\r\nX O  X = data, O = no data\r\nO X",
       {"Not all corners have been found", "X O  X = data, O = no data", "O X"}},
      {words, {}},
      {unbroken, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const tk_box_layout l = tk_box_lay_out(c.text, {"Nearest", "Bilinear"}, 0, false);
    EXPECT_LE(l.width, 1024);
    int32_t widest = 0;
    for (const std::string& line : l.lines) {
      const int32_t width = 6 * static_cast<int32_t>(line.size());
      widest = std::max(widest, width);
      EXPECT_LE(l.text.left + width, l.width);
    }
    EXPECT_EQ(l.text.left + widest, l.text.right);
    if (!c.lines.empty()) {
      EXPECT_EQ(c.lines, l.lines);
    } else {
      ASSERT_GT(l.lines.size(), 1u);
      std::string joined;
      const bool blanks = c.text.find(' ') != std::string::npos;
      for (const std::string& line : l.lines)
        joined += (joined.empty() || !blanks ? "" : " ") + line;
      EXPECT_EQ(c.text, joined);
      EXPECT_GT(widest, 700);  // as wide as the screen allows
    }
    ASSERT_EQ(2u, l.buttons.size());
    for (size_t i = 0; i < 2; ++i) {
      const std::string label = i == 0 ? "Nearest" : "Bilinear";
      EXPECT_GE(l.labels[i].right - l.labels[i].left, 6 * static_cast<int32_t>(label.size()));
      EXPECT_GE(l.labels[i].left, l.buttons[i].left);
      EXPECT_LE(l.labels[i].right, l.buttons[i].right);
      EXPECT_LE(l.buttons[i].right, l.width);
      EXPECT_LE(l.buttons[i].bottom, l.height);
      EXPECT_GE(l.buttons[i].top, l.text.bottom);
    }
    EXPECT_LE(l.buttons[0].right, l.buttons[1].left);
    EXPECT_GE(l.mark.left, l.labels[0].right);
    EXPECT_LE(l.mark.right, l.buttons[0].right);
  }
}

TEST_F(Platform, FatalShowsTheMessageAndEndsTheProgram) {
  s.fatal("Cannot create new window.");
  run();
  EXPECT_THROW(iFatal("Cannot create new window."), tkscript::Fatal);
  EXPECT_TRUE(tkscript::shown("fatal: Cannot create new window."));
}

// Each button answers its position; a missing third button is never offered.
TEST_F(Platform, AskAnswersThePositionOfTheButtonPressed) {
  s.ask("Which color table").answer("216");
  s.ask("Which color table").answer("16");
  s.ask("Save to tolvane section of vanu.ini?").answer("No");
  s.ask("Keep 3 files?").answer("Maybe");  // a button the question lacks
  run();
  EXPECT_EQ(0, iAsk("216", "32", "16", "Which color table"));
  EXPECT_EQ(2, iAsk("216", "32", "16", "Which color table"));
  EXPECT_EQ(1, iAsk("Yes", "No", nullptr, "Save to tolvane section of vanu.ini?"));
  EXPECT_TRUE(tkscript::shown("ask: Save to tolvane section of vanu.ini? [Yes|No] -> No"));
  EXPECT_THROW(iAsk("Yes", "No", nullptr, "Keep %d files?", 3), tkscript::Failure);
}

// A box the script does not expect fails the test at once, with what was
// shown so far; later boxes are cancelled so that the code can unwind.
TEST_F(Platform, UnexpectedBoxFailsAtOnceWithTheTranscript) {
  s.note("Reading disc");
  s.error("Error opening file");
  run();
  iNote("Reading disc");
  try {
    iNote("Something else");
    ADD_FAILURE() << "no failure";
  } catch (const tkscript::Failure& failure) {
    const std::string message = failure.what();
    EXPECT_NE(std::string::npos, message.find("note 'Something else' where the script expects "
                                              "error 'Error opening file'"))
        << message;
    EXPECT_NE(std::string::npos, message.find("  note: Reading disc\n")) << message;
  }
  char buffer[8] = "x";
  EXPECT_EQ(nullptr, iStringPrompt("Enter cell name prefix", buffer, sizeof buffer));
  tkscript::finish();
}

TEST_F(Platform, StringPromptShowsTheDefaultAndReturnsTheEntry) {
  s.prompt("Enter cell name prefix").shows("abc").type("elev");
  s.prompt("Enter cell name prefix").shows("abc").cancel();
  s.prompt("Enter cell name prefix").type("a-long-entry");
  run();
  char buffer[8] = "abc";
  EXPECT_EQ(buffer, iStringPrompt("Enter cell name prefix", buffer, sizeof buffer));
  EXPECT_STREQ("elev", buffer);
  std::strcpy(buffer, "abc");
  EXPECT_EQ(nullptr, iStringPrompt("Enter cell name prefix", buffer, sizeof buffer));
  // An entry longer than the buffer is cut to fit it.
  EXPECT_EQ(buffer, iStringPrompt("Enter cell name prefix", buffer, sizeof buffer));
  EXPECT_STREQ("a-long-", buffer);
}

// 2 with the choice in the FILE_SPEC record, 1 cancelled, 0 failed (the
// record then unchanged).
TEST_F(Platform, FileChoosersAnswerChosenCancelledOrFailed) {
  testutil::write_file(dir + "/image.tif", "x");
  s.open_file("Choose frame file").choose(dir + "/image.tif");
  s.open_file("Choose frame file").cancel();
  s.save_file("Save PNG file as").fails();
  run();
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  EXPECT_EQ(2, iOpenFile(&spec, "Choose frame file"));
  EXPECT_STREQ(dir.c_str(), spec.dir.path);
  EXPECT_STREQ("image.tif", spec.name);
  EXPECT_STREQ("tif", spec.type);
  EXPECT_EQ(1, iOpenFile(&spec, "Choose frame file"));
  FILE_SPEC before = spec;
  EXPECT_EQ(0, iSaveFile(&spec, "Save PNG file as"));
  EXPECT_EQ(0, std::memcmp(&before, &spec, sizeof spec));
}

// Directories: found in any letter case; iStrToDir names a directory
// without making it current; one remembered directory.
TEST_F(Platform, DirectoriesChangeOnlyWhenAsked) {
  ASSERT_EQ(0, mkdir((dir + "/Disc").c_str(), 0777));
  DIRECTORY disc;
  ASSERT_EQ(1, iStrToDir("DISC", &disc));
  EXPECT_EQ(dir + "/Disc", std::string(disc.path));
  DIRECTORY here;
  ASSERT_EQ(1, iGetDir(&here));
  EXPECT_EQ(dir, std::string(here.path));
  DIRECTORY untouched = disc;
  EXPECT_EQ(0, iStrToDir("missing", &untouched));
  EXPECT_STREQ(disc.path, untouched.path);

  iSaveDir();
  ASSERT_EQ(1, iSetDir(&disc));
  ASSERT_EQ(1, iGetDir(&here));
  EXPECT_EQ(dir + "/Disc", std::string(here.path));
  iRestoreDir();
  ASSERT_EQ(1, iGetDir(&here));
  EXPECT_EQ(dir, std::string(here.path));

  char text[8];
  EXPECT_EQ(0, iDirToStr(&disc, text, sizeof text));  // too long for the buffer
  char whole[SZ_DIRECTORY];
  EXPECT_EQ(1, iDirToStr(&disc, whole, sizeof whole));
  EXPECT_STREQ(disc.path, whole);
}

// A long import lets pending events run: a press of the status window's
// Cancel button arrives there.
TEST_F(Platform, ProcessEventsDeliversWhatTheUserDid) {
  ASSERT_EQ(1, iStatusStart("ADRG Area Import", "  Initializing..."));
  s.when("Status Update").press(2);
  run();
  EXPECT_EQ(0, status_cancel_flag);
  iProcessEvents();
  EXPECT_EQ(1, status_cancel_flag);
  iStatusEnd();
}

TEST_F(Platform, MemoryIsZeroFilledAndFreeAcceptsNull) {
  unsigned char* block = static_cast<unsigned char*>(iAlloc(64));
  ASSERT_NE(nullptr, block);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(0, block[i]);
  block = static_cast<unsigned char*>(iRealloc(block, 128));
  ASSERT_NE(nullptr, block);
  iFree(block);
  iFree(nullptr);
}

}  // namespace
