// The test programs' scratch folders: a test that passes leaves none behind;
// one that fails keeps its folders and names them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/testutil.h"

namespace {

// Run by TempDirs.PassingTestsRemoveTheirFoldersFailingOnesKeepThem in a
// program of its own: a folder made for the suite, one made by the test
// with a read-only folder inside it; it fails when
// OSTRAND_TEMP_DIR_PROBE_FAIL is set (and passes in an ordinary run).
class TempDirProbe : public testing::Test {
 protected:
  static void SetUpTestSuite() { testutil::make_temp_dir("probe_suite"); }
};

TEST_F(TempDirProbe, MakesFolders) {
  const std::string dir = testutil::make_temp_dir("probe_test");
  ASSERT_EQ(0, ::mkdir((dir + "/sealed").c_str(), 0700));
  testutil::write_file(dir + "/sealed/file", "data");
  ASSERT_EQ(0, ::chmod((dir + "/sealed").c_str(), 0500));
  if (std::getenv("OSTRAND_TEMP_DIR_PROBE_FAIL")) ADD_FAILURE() << "failing as asked";
}

TEST(TempDirs, PassingTestsRemoveTheirFoldersFailingOnesKeepThem) {
  const std::string top = testutil::make_temp_dir("temp_dirs");
  for (const bool fail : {false, true}) {
    const std::string root = top + (fail ? "/failing" : "/passing");
    const std::string command = std::string("OSTRAND_TEST_TMP=") + testutil::shell_quote(root) +
                                (fail ? " OSTRAND_TEMP_DIR_PROBE_FAIL=1" : "") + " /proc/" +
                                std::to_string(::getpid()) +
                                "/exe --gtest_filter=TempDirProbe.MakesFolders";
    std::string out;
    const int status = testutil::run_command(command, &out, true);
    const std::vector<std::string> left = testutil::listing(root);
    if (!fail) {
      EXPECT_EQ(0, status) << out;
      EXPECT_TRUE(left.empty()) << out;
      continue;
    }
    EXPECT_EQ(1, status) << out;
    ASSERT_EQ(2u, left.size()) << out;
    EXPECT_EQ(0u, left[0].rfind("probe_suite-", 0)) << left[0];
    EXPECT_EQ(0u, left[1].rfind("probe_test-", 0)) << left[1];
    EXPECT_TRUE(testutil::file_exists(root + "/" + left[1] + "/sealed/file"));
    EXPECT_NE(std::string::npos,
              out.find("Kept the folder of the failed test TempDirProbe.MakesFolders: " + root +
                       "/" + left[1] + "\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("Kept the folder of this test program (a test failed): " +
                                          root + "/" + left[0] + "\n"))
        << out;
  }
}

}  // namespace
