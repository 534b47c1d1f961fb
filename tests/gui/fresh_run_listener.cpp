// Every test of the windowed program leaves it as a new program run finds
// it (gui_run_reset after each test), so that the tests pass alike one per
// process and all in one process.
#include <gtest/gtest.h>

#include "gui/gui.h"

namespace {

struct FreshRun : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { gui_run_reset(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRun);
  return true;
}();

}  // namespace
