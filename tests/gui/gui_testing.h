// Shared fixture of the windowed program's tests: each test works in a
// fresh directory that is also the start-up directory, runs the code under
// test against a script (tkscript::start) and ends with every step of the
// script used.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "core/iface.h"
#include "gui/gui.h"
#include "gui/resources.h"
#include "gui/script/script.h"
#include "support/adrg_disc_writer.h"
#include "support/testutil.h"

struct ScriptedTest : ::testing::Test {
  std::string dir;
  tkscript::Script s;

  void SetUp() override {
    dir = testutil::make_temp_dir("gui");
    ASSERT_EQ(0, chdir(dir.c_str()));
    ASSERT_EQ(1, iGetDir(&startup_dir));
    dir = startup_dir.path;  // as the system reports it
    status_cancel_flag = 0;
  }
  // Starts the script built so far in `s`.
  void run() { tkscript::start(s); }
  void TearDown() override { EXPECT_EQ("", tkscript::finish()) << tkscript::transcript_text(); }
  std::string shown() const { return tkscript::transcript_text(); }
};

// The lock of `folder`, held as another process holds it (flock on an open
// file of its own) until it goes; `fd` -1 when it could not be taken.
struct HeldLock {
  int fd;
  explicit HeldLock(const std::string& folder)
      : fd(::open((folder + "/.ostrand.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~HeldLock() {
    if (fd >= 0) ::close(fd);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
};

// Dialog 101 in decimal degrees with the corners and the image size typed
// in; the caller goes on with the step (another unit, OK).
inline tkscript::Step& area_in_degrees(tkscript::Script& s, const std::string& top,
                                       const std::string& bottom, const std::string& left,
                                       const std::string& right, const std::string& cols,
                                       const std::string& rows) {
  return s.dialog(DLG_AOI)
      .press(CTL_AOI_DD)
      .type(CTL_AOI_TOP, top)
      .type(CTL_AOI_BOTTOM, bottom)
      .type(CTL_AOI_LEFT, left)
      .type(CTL_AOI_RIGHT, right)
      .type(CTL_AOI_SIZE_X, cols)
      .type(CTL_AOI_SIZE_Y, rows);
}

// The discs of the overview and legend items in `dir`: an ADRG disc whose
// first source has a legend of 1 x 2 tiles (dir/adrg) and an ADRI disc
// (dir/adri). Call it inside ASSERT_NO_FATAL_FAILURE.
inline void write_overview_legend_discs(const std::string& dir) {
  std::string error;
  adrgw::Disc adrg = adrgw::sample_disc(adrgw::Product::ADRG);
  adrgw::Legend legend;
  legend.tile_rows = 1;
  legend.tile_cols = 2;
  adrg.sets[0].sources[0].legends = {legend};
  ASSERT_TRUE(adrgw::write_disc(dir + "/adrg", adrg, &error)) << error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/adri", adrgw::sample_disc(adrgw::Product::ADRI), &error))
      << error;
}

// The whole program run on the script: menu commands from the task window,
// then Exit.
struct ProgramTest : ScriptedTest {
  // Runs ostrandw on the script built so far; the script ends with Exit
  // once the last command is over.
  void run_program() {
    s.task().idle().command(M_FILE_EXIT);
    run();
    char name[] = "ostrandw";
    char* argv[] = {name, nullptr};
    gui_main(1, argv);
  }
  // The image output list: choose `row`, or (row < 0) cancel it.
  void format_list(int row) { output_list("Image Output Format Selection", row); }
  // The data (elevation) output list likewise.
  void data_list(int row) { output_list("Data Output Format Selection", row); }
  void output_list(const char* title, int row) {
    tkscript::Step& list = s.dialog(DLG_LIST).title(title);
    if (row < 0)
      list.press(CTL_CANCEL);
    else
      list.select(row).press(CTL_OK);
  }
};
