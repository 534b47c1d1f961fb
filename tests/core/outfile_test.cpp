// Output files: finished files stay, discarded and unfinished ones go
// wherever the current directory has moved, a failed finish removes the
// name only when it is a file or a link, and the reported open shows the
// platform's messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/iface.h"
#include "core/outfile.h"
#include "support/testutil.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

FILE_SPEC spec_of(const std::string& dir, const char* name) {
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", dir.c_str());
  std::snprintf(spec.name, sizeof spec.name, "%s", name);
  return spec;
}

}  // namespace

TEST(OutFile, FinishedFilesStayDiscardedAndUnfinishedOnesGo) {
  const std::string root = testutil::make_temp_dir("outfile");
  const std::string elsewhere = testutil::make_temp_dir("outfile_elsewhere");
  ASSERT_EQ(0, ::chdir(root.c_str()));
  OUT_FILE kept, taken_back;
  ASSERT_TRUE(out_file_open(&kept, "kept.dat", "wb"));
  ASSERT_TRUE(out_file_open(&taken_back, "taken_back.dat", "wb"));
  std::fputs("data", kept.stream);
  std::fputs("data", taken_back.stream);
  {
    OUT_FILE unfinished;
    ASSERT_TRUE(out_file_open(&unfinished, "unfinished.dat", "wb"));
    std::fputs("half", unfinished.stream);
    ASSERT_EQ(0, ::chdir(elsewhere.c_str()));
  }
  EXPECT_TRUE(out_file_finish(&kept));
  EXPECT_TRUE(out_file_finish(&taken_back));
  out_file_discard(&taken_back);  // a companion taken back after its finish
  EXPECT_EQ("data", testutil::read_file(root + "/kept.dat"));
  EXPECT_FALSE(exists(root + "/taken_back.dat"));
  EXPECT_FALSE(exists(root + "/unfinished.dat"));
  EXPECT_FALSE(exists(elsewhere + "/kept.dat"));
}

TEST(OutFile, FailedFinishRemovesOnlyFilesAndLinks) {
  struct stat device;
  if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full";
  const std::string root = testutil::make_temp_dir("outfile_full");
  const std::string link = root + "/full.dat";
  ASSERT_EQ(0, ::symlink("/dev/full", link.c_str()));
  for (const std::string& name : {link, std::string("/dev/full")}) {
    SCOPED_TRACE(name);
    OUT_FILE f;
    ASSERT_TRUE(out_file_open(&f, name.c_str(), "wb"));
    std::fputs("more than a full disc takes", f.stream);
    EXPECT_FALSE(out_file_finish(&f));
  }
  EXPECT_FALSE(exists(link));  // the link went, its target stays
  ASSERT_EQ(0, ::stat("/dev/full", &device));
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

TEST(OutFile, OpenInARecordsDirectoryQuietOrReported) {
  const std::string root = testutil::make_temp_dir("outfile_spec");
  const FILE_SPEC missing = spec_of(root + "/none", "a.dat");
  OUT_FILE f;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(out_file_open_spec(&f, &missing, "wb"));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(out_file_open_spec(&f, &missing, "wb", true));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                   "iFileFopen -- Error changing to directory:" + root + "/none"));

  const FILE_SPEC here = spec_of(root, "b.dat");
  ASSERT_TRUE(out_file_open_spec(&f, &here, "wb"));
  EXPECT_TRUE(out_file_finish(&f));
  EXPECT_TRUE(exists(root + "/b.dat"));
  char cwd[4096];
  ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
  EXPECT_EQ(root, std::string(cwd));
}
