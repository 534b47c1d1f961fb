// Shared fixture of the windowed program's tests: each test works in a
// fresh directory that is also the start-up directory, runs the code under
// test against a script (tkscript::start) and ends with every step of the
// script used.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/iface.h"
#include "gui/script/script.h"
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
