// The main of every test program: GoogleTest with one listener more, which
// removes the scratch folders (testutil::make_temp_dir) of tests that
// passed, and keeps those of tests that failed and says where they are.
//
// A folder belongs to the test during which it was made. One made outside
// every test (a suite's shared fixture, a helper's folder made before the
// first test) belongs to the program: it goes when every test passed and
// stays, named, otherwise. The folders go when the program ends, not when
// their test ends: a helper may keep a folder in a static for the tests that
// follow in the same process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

class TempDirListener : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { take_program_dirs(); }

  void OnTestEnd(const testing::TestInfo& info) override {
    const std::vector<std::string>& made = testutil::temp_dirs_made();
    const bool failed = info.result() && info.result()->Failed();
    for (; seen_ < made.size(); ++seen_) {
      if (failed)
        std::printf("Kept the folder of the failed test %s.%s: %s\n", info.test_suite_name(),
                    info.name(), made[seen_].c_str());
      else
        removable_.push_back(made[seen_]);
    }
    std::fflush(stdout);
  }

  void OnTestProgramEnd(const testing::UnitTest& unit) override {
    take_program_dirs();
    for (const std::string& dir : program_dirs_) {
      if (unit.Passed())
        removable_.push_back(dir);
      else
        std::printf("Kept the folder of this test program (a test failed): %s\n", dir.c_str());
    }
    for (const std::string& dir : removable_) {
      std::string error;
      if (!testutil::remove_tree(dir, &error))
        std::printf("Could not remove the test folder %s: %s\n", dir.c_str(), error.c_str());
    }
    std::fflush(stdout);
  }

 private:
  // The folders made since the last test ended belong to the program.
  void take_program_dirs() {
    const std::vector<std::string>& made = testutil::temp_dirs_made();
    for (; seen_ < made.size(); ++seen_) program_dirs_.push_back(made[seen_]);
  }

  size_t seen_ = 0;  // folders of temp_dirs_made() already given an owner
  std::vector<std::string> removable_;
  std::vector<std::string> program_dirs_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new TempDirListener);
  return RUN_ALL_TESTS();
}
