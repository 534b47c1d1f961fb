// Output files: finished files stay, discarded and unfinished ones go
// wherever the current directory has moved, a failed finish never removes a
// device or a link, a group replaces its files together, and the reported
// open shows the platform's messages.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/outfile.h"
#include "core/outfile_list.h"
#include "support/testutil.h"

using testutil::file_id_text;
using testutil::renames_list;

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Names in a directory, "." and ".." left out, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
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

// A device given as the name, directly or through a link, is written in
// place: a failed finish removes neither the device nor the link.
TEST(OutFile, FailedFinishOnADeviceKeepsTheDeviceAndTheLink) {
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
  struct stat st;
  ASSERT_EQ(0, ::lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(0, ::stat("/dev/full", &device));
  EXPECT_TRUE(S_ISCHR(device.st_mode));
  EXPECT_EQ(std::vector<std::string>{"full.dat"}, names_in(root));
}

// A group: the files finished in it keep their earlier contents until the
// group ends; a kept group replaces them all, a dropped one none, and no
// temporary is left either way.  Outside a group a finish replaces at once.
TEST(OutFile, GroupsReplaceAllTheirFilesOrNone) {
  const std::string root = testutil::make_temp_dir("outfile_group");
  ASSERT_EQ(0, ::chdir(root.c_str()));
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "dropped");
    testutil::write_file(root + "/main.dat", "old main");
    testutil::write_file(root + "/side.dat", "old side");
    out_group_begin();
    {
      OUT_FILE main_file, side_file;
      ASSERT_TRUE(out_file_open(&main_file, "main.dat", "wb"));
      ASSERT_TRUE(out_file_open(&side_file, "side.dat", "w"));
      std::fputs("new main", main_file.stream);
      std::fputs("new side", side_file.stream);
      EXPECT_TRUE(out_file_finish(&side_file));
      EXPECT_TRUE(out_file_finish(&main_file));
      EXPECT_EQ("old main", testutil::read_file(root + "/main.dat"));
    }
    EXPECT_TRUE(out_group_end(keep));
    EXPECT_EQ(keep ? "new main" : "old main", testutil::read_file(root + "/main.dat"));
    EXPECT_EQ(keep ? "new side" : "old side", testutil::read_file(root + "/side.dat"));
    EXPECT_EQ((std::vector<std::string>{"main.dat", "side.dat"}), names_in(root));
  }
  OUT_FILE alone;
  ASSERT_TRUE(out_file_open(&alone, "main.dat", "wb"));
  std::fputs("alone", alone.stream);
  EXPECT_EQ("new main", testutil::read_file(root + "/main.dat"));
  EXPECT_TRUE(out_file_finish(&alone));
  EXPECT_EQ("alone", testutil::read_file(root + "/main.dat"));
}

// A group waits for the lock file of its directory while another holds it,
// saying so and naming the file, and is refused when the lock is still held
// after the wait: every earlier file stays and no temporary is left; so is
// a single file.  Once the holder lets go, a group takes the lock, and the
// lock file goes with the run that held it last, whoever made it.
TEST(OutFile, AGroupWaitsForALockHeldElsewhereThenGivesUp) {
  const std::string root = testutil::make_temp_dir("outfile_lock");
  ASSERT_EQ(0, ::chdir(root.c_str()));
  testutil::write_file(root + "/main.dat", "old main");
  testutil::write_file(root + "/side.dat", "old side");
  const std::string lock = root + "/.ostrand.lock";
  const int holder = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(0, ::flock(holder, LOCK_EX));
  out_file_set_lock_wait(1);
  const auto write_group = [](const char* main_text, const char* side_text) {
    out_group_begin();
    OUT_FILE main_file, side_file;
    EXPECT_TRUE(out_file_open(&main_file, "main.dat", "wb"));
    EXPECT_TRUE(out_file_open(&side_file, "side.dat", "w"));
    std::fputs(main_text, main_file.stream);
    std::fputs(side_text, side_file.stream);
    EXPECT_TRUE(out_file_finish(&side_file));
    EXPECT_TRUE(out_file_finish(&main_file));
  };

  write_group("new main", "new side");
  testing::internal::CaptureStdout();
  const bool kept = out_group_end(true);
  const int error = errno;
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(kept);
  EXPECT_EQ(EWOULDBLOCK, error);
  EXPECT_NE(std::string::npos, said.find("Waiting for another process to release the lock"))
      << said;
  EXPECT_NE(std::string::npos, said.find("Gave up waiting for the lock")) << said;
  EXPECT_NE(std::string::npos, said.find(".ostrand.lock")) << said;
  EXPECT_EQ("old main", testutil::read_file(root + "/main.dat"));
  EXPECT_EQ("old side", testutil::read_file(root + "/side.dat"));
  EXPECT_EQ((std::vector<std::string>{".ostrand.lock", "main.dat", "side.dat"}), names_in(root));

  // A single file waits for the lock too: a list of renames that a killed
  // run left there is finished before any file takes its name.
  OUT_FILE alone;
  ASSERT_TRUE(out_file_open(&alone, "side.dat", "w"));
  std::fputs("alone", alone.stream);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(out_file_finish(&alone));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ("old side", testutil::read_file(root + "/side.dat"));
  EXPECT_EQ((std::vector<std::string>{".ostrand.lock", "main.dat", "side.dat"}), names_in(root));

  ::close(holder);
  write_group("newest main", "newest side");
  EXPECT_TRUE(out_group_end(true));
  out_file_set_lock_wait(0);
  EXPECT_EQ("newest main", testutil::read_file(root + "/main.dat"));
  EXPECT_EQ("newest side", testutil::read_file(root + "/side.dat"));
  EXPECT_EQ((std::vector<std::string>{"main.dat", "side.dat"}), names_in(root));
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

// A group one of whose names a directory has taken meanwhile fails before
// any rename: each earlier file stays whole, a file that had no earlier one
// is not made, and no temporary, backup or lock file is left, not even the
// empty lock of a killed run that the failed run took.  The failure names
// the file and the reason.
TEST(OutFile, AGroupWhoseRenameFailsKeepsItsEarlierFiles) {
  const std::string root = testutil::make_temp_dir("outfile_undo");
  ASSERT_EQ(0, ::chdir(root.c_str()));
  testutil::write_file(root + "/main.dat", "old main");
  testutil::write_file(root + "/side.dat", "old side");
  out_group_begin();
  {
    OUT_FILE main_file, fresh_file, side_file;
    ASSERT_TRUE(out_file_open(&main_file, "main.dat", "wb"));
    ASSERT_TRUE(out_file_open(&fresh_file, "fresh.dat", "wb"));
    ASSERT_TRUE(out_file_open(&side_file, "side.dat", "wb"));
    for (OUT_FILE* f : {&main_file, &fresh_file, &side_file}) {
      std::fputs("new", f->stream);
      EXPECT_TRUE(out_file_finish(f));
    }
  }
  ASSERT_EQ(0, ::unlink((root + "/side.dat").c_str()));
  ASSERT_EQ(0, ::mkdir((root + "/side.dat").c_str(), 0777));
  // A killed run's empty lock: the failed run takes it, and it goes too.
  testutil::write_file(root + "/.ostrand.lock", "");
  EXPECT_FALSE(out_group_end(true));
  EXPECT_EQ(EISDIR, errno);
  testing::internal::CaptureStdout();
  out_file_report_write_failure();
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                   "  " + root + "/side.dat: Is a directory\n"));
  EXPECT_EQ("old main", testutil::read_file(root + "/main.dat"));
  EXPECT_EQ((std::vector<std::string>{"main.dat", "side.dat"}), names_in(root));
}

namespace {

// An output "other.dat" in the current directory is refused with `message`
// (what the run shows) before an import (out_file_check_lock) and by the
// save.
void expect_refused_before_and_at_the_save(const std::string& message) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(out_file_check_lock("other.dat"));
  EXPECT_EQ(message, testing::internal::GetCapturedStdout());
  OUT_FILE other;
  ASSERT_TRUE(out_file_open(&other, "other.dat", "w"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(out_file_finish(&other));
  EXPECT_EQ(message, testing::internal::GetCapturedStdout());
}

}  // namespace

namespace {

// Writes "other.dat" in the current directory, in which a killed run's
// list of renames waits.  → whether it was written; *said: what the run
// showed.
bool write_other(std::string* said) {
  OUT_FILE other;
  EXPECT_TRUE(out_file_open(&other, "other.dat", "w"));
  std::fputs("other", other.stream);
  testing::internal::CaptureStdout();
  const bool written = out_file_finish(&other);
  *said = testing::internal::GetCapturedStdout();
  return written;
}

// The state of a MapInfo pair's run killed after its first rename, in the
// new directory `dir` (which becomes current): the new table under its name
// and the earlier one kept as a backup; the new image still a temporary,
// the earlier one under its name and as a backup.  → the fields of its
// list's two entries, the first naming `table_name`.
std::vector<std::string> killed_after_first_rename(const std::string& dir,
                                                   const std::string& table_name = "a.tab",
                                                   int version = 4) {
  EXPECT_EQ(0, ::mkdir(dir.c_str(), 0777));
  EXPECT_EQ(0, ::mkdir((dir + "/sub").c_str(), 0777));
  EXPECT_EQ(0, ::chdir(dir.c_str()));
  testutil::write_file(dir + "/a.tab", "old tab");
  testutil::write_file(dir + "/a.tif", "old tif");
  EXPECT_EQ(0, ::link("a.tab", ".a.tab.Bk0001"));
  EXPECT_EQ(0, ::link("a.tif", ".a.tif.Bk0002"));
  testutil::write_file(dir + "/.a.tab.Tm0001", "new tab");
  testutil::write_file(dir + "/.a.tif.Tm0002", "new tif");
  const std::string table_new = file_id_text(".a.tab.Tm0001", version),
                    image_new = file_id_text(".a.tif.Tm0002", version);
  EXPECT_EQ(0, ::rename(".a.tab.Tm0001", "a.tab"));
  const std::string hidden = table_name == ".." ? ".a.tab" : "." + table_name;
  return {hidden + ".Tm0001", table_name, hidden + ".Bk0001", table_new,
          file_id_text(".a.tab.Bk0001", version), ".a.tif.Tm0002", "a.tif", ".a.tif.Bk0002",
          image_new, file_id_text("a.tif", version)};
}

}  // namespace

// A run killed between the renames of a group leaves its list of renames in
// the lock file.  The next run that writes in that directory (a single
// file here) finishes it first and says so: forward (the rest of the
// temporaries renamed, the backups removed) or, for a run that was taking
// its group back, back (the earlier files restored); the lock file then
// goes.  A list that names anything but hidden files of its own directory
// is refused whole, and a list one of whose names holds another file since
// (the user's own, moved there) is not followed: the files stay as they
// are and the message names that file; the list stays, and the run's file
// is not written.
TEST(OutFile, AListOfRenamesLeftInTheLockIsFinishedFirst) {
  const std::string top = testutil::make_temp_dir("outfile_journal");
  const struct {
    const char* what;
    const char* direction;
    const char* table_name;  // the name the first entry gives
    const char* said;        // the message's start; null: the list is refused
    const char* table;       // a.tab and a.tif afterwards
    const char* image;
  } cases[] = {
      {"forward", "forward", "a.tab", "Completed the output of an interrupted run: ", "new tab",
       "new tif"},
      {"back", "back", "a.tab", "Restored the earlier files of an interrupted run: ", "old tab",
       "old tif"},
      {"slash", "forward", "sub/a.tab", nullptr, "new tab", "old tif"},
      {"dotdot", "forward", "..", nullptr, "new tab", "old tif"},
      {"another file", "forward", "a.tab", "Can not finish the output of an interrupted run (",
       "new tab", "mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/" + c.what;
    const std::string list = renames_list(c.direction, killed_after_first_rename(dir, c.table_name));
    testutil::write_file(dir + "/.ostrand.lock", list);
    if (c.what == std::string("another file")) {
      testutil::write_file(dir + "/mine", "mine");
      ASSERT_EQ(0, ::rename("mine", "a.tif"));
    }
    const std::vector<std::string> before = names_in(dir);

    // A list that the save would not follow is found before an import.
    testing::internal::CaptureStdout();
    const bool checked = out_file_check_lock("other.dat");
    const std::string check_said = testing::internal::GetCapturedStdout();
    std::string said;
    const bool written = write_other(&said);
    EXPECT_EQ(written, checked);
    if (!written) {
      EXPECT_EQ(said, check_said);
    }
    EXPECT_EQ(c.table, testutil::read_file(dir + "/a.tab"));
    EXPECT_EQ(c.image, testutil::read_file(dir + "/a.tif"));
    if (c.said == nullptr || c.what == std::string("another file")) {
      EXPECT_FALSE(written);
      const std::string expected =
          c.said == nullptr
              ? "\nThe lock " + dir + "/.ostrand.lock holds a list of renames that is not this "
                                      "program's; remove it.\n"
              : "\nCan not finish the output of an interrupted run (" + dir + "/a.tab, " + dir +
                    "/a.tif): " + dir +
                    "/a.tif now holds another file; its list stays in the lock " + dir +
                    "/.ostrand.lock; remove the lock to leave the files as they are.\n";
      EXPECT_EQ(expected, said);
      EXPECT_EQ(before, names_in(dir));
      EXPECT_EQ(list, testutil::read_file(dir + "/.ostrand.lock"));
      continue;
    }
    EXPECT_TRUE(written);
    // The names as given from the start-up directory (here none: absolute).
    EXPECT_NE(std::string::npos, said.find(c.said + dir + "/a.tab, " + dir + "/a.tif\n")) << said;
    EXPECT_EQ((std::vector<std::string>{"a.tab", "a.tif", "other.dat", "sub"}), names_in(dir));
  }
}

// A list counts only when it is whole: the last whole list of the lock is
// followed, and the start of a list that a kill cut short after it is
// passed over.  A first list cut short (even at the end of an entry) is no
// list: the files stay as they are, and the lock goes.  Bytes after a
// whole list that are not the start of a list as the program writes one (a
// back list whose header has a changed byte, stray bytes) are damage: the
// lock is refused and kept, and the list before them is not followed.
TEST(OutFile, OnlyAWholeListCounts) {
  const std::string top = testutil::make_temp_dir("outfile_whole_list");
  const struct {
    const char* what;
    const char* said;  // null: nothing is said
    const char* table;
    const char* image;
  } cases[] = {
      {"cut after its first entry", nullptr, "new tab", "old tif"},
      {"cut in its checksum", nullptr, "new tab", "old tif"},
      {"back list cut short", "Completed the output of an interrupted run: ", "new tab", "new tif"},
      {"back list's header changed", "damaged", "new tab", "old tif"},
      {"stray bytes", "damaged", "new tab", "old tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/" + std::to_string(&c - cases);
    const std::vector<std::string> fields = killed_after_first_rename(dir);
    const std::string forward = renames_list("forward", fields), back = renames_list("back", fields);
    const std::string what = c.what;
    std::string lock;
    if (what == "cut after its first entry") {
      // Up to the NUL that ends the first entry's fifth field.
      size_t at = 0;
      for (int nul = 0; nul < 4 + 5; ++nul) at = forward.find('\0', at) + 1;
      lock = forward.substr(0, at);
    } else if (what == "cut in its checksum") {
      lock = forward.substr(0, forward.size() - 4);
    } else if (what == "back list cut short") {
      lock = forward + back.substr(0, back.size() / 2);
    } else if (what == "back list's header changed") {
      lock = forward + back;
      lock[forward.size() + 3] = 'X';
    } else {
      lock = forward + back + "bac";
    }
    testutil::write_file(dir + "/.ostrand.lock", lock);
    const std::vector<std::string> hidden = names_in(dir);

    std::string said;
    const bool written = write_other(&said);
    EXPECT_EQ(c.table, testutil::read_file(dir + "/a.tab"));
    EXPECT_EQ(c.image, testutil::read_file(dir + "/a.tif"));
    if (c.said == nullptr) {
      EXPECT_TRUE(written);
      EXPECT_EQ("", said);
      std::vector<std::string> after = hidden;
      after.erase(std::find(after.begin(), after.end(), ".ostrand.lock"));
      after.push_back("other.dat");
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, names_in(dir));
      continue;
    }
    if (c.said == std::string("damaged")) {
      EXPECT_FALSE(written);
      EXPECT_EQ("\nThe lock " + dir + "/.ostrand.lock holds a list of renames that is damaged: its "
                "files (" + dir + "/a.tab, " + dir + "/a.tif) are left as they are; remove the "
                "lock to go on.\n",
                said);
      EXPECT_EQ(lock, testutil::read_file(dir + "/.ostrand.lock"));
      EXPECT_EQ(hidden, names_in(dir));
      continue;
    }
    EXPECT_TRUE(written);
    EXPECT_NE(std::string::npos, said.find(c.said + dir + "/a.tab, " + dir + "/a.tif\n")) << said;
    EXPECT_EQ((std::vector<std::string>{"a.tab", "a.tif", "other.dat", "sub"}), names_in(dir));
  }
}

// The lists that earlier versions left (version 1: files by inode number,
// no count or checksum; version 2: by inode number and size; version 3 by
// those and the modification time, with no fingerprints) are finished
// as today's are, under the same checks of names and files: forward, back,
// and a forward list one of whose new files has gone, which is turned back
// (a list of version 1, which no list may follow, is then replaced whole).
// One that cannot be finished says that it is an earlier version's list and
// what to do, and is kept.
TEST(OutFile, ListsOfEarlierVersionsAreFinished) {
  const std::string top = testutil::make_temp_dir("outfile_earlier_lists");
  const struct {
    const char* what;
    int version;
    const char* direction;
    const char* said;  // the message's start
    const char* table;  // a.tab and a.tif afterwards
    const char* image;
  } cases[] = {
      {"1 forward", 1, "forward", "\nCompleted the output of an interrupted run: ", "new tab",
       "new tif"},
      {"1 back", 1, "back", "\nRestored the earlier files of an interrupted run: ", "old tab",
       "old tif"},
      {"1 new image gone", 1, "forward", "\nRestored the earlier files of an interrupted run: ",
       "old tab", "old tif"},
      {"1 another file", 1, "forward",
       "\nCan not finish the output of an interrupted run of an earlier version (", "new tab",
       "mine"},
      {"2 forward", 2, "forward", "\nCompleted the output of an interrupted run: ", "new tab",
       "new tif"},
      {"2 back", 2, "back", "\nRestored the earlier files of an interrupted run: ", "old tab",
       "old tif"},
      {"3 forward", 3, "forward", "\nCompleted the output of an interrupted run: ", "new tab",
       "new tif"},
      {"3 back", 3, "back", "\nRestored the earlier files of an interrupted run: ", "old tab",
       "old tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/" + std::to_string(&c - cases);
    const std::string list =
        renames_list(c.direction, killed_after_first_rename(dir, "a.tab", c.version), c.version);
    testutil::write_file(dir + "/.ostrand.lock", list);
    const std::string what = c.what;
    if (what == "1 new image gone") {
      ASSERT_EQ(0, ::unlink(".a.tif.Tm0002"));
    }
    if (what == "1 another file") {
      testutil::write_file(dir + "/mine", "mine");
      ASSERT_EQ(0, ::rename("mine", "a.tif"));
    }
    std::string said;
    const bool written = write_other(&said);
    EXPECT_EQ(0u, said.find(c.said)) << said;
    EXPECT_EQ(c.table, testutil::read_file(dir + "/a.tab"));
    EXPECT_EQ(c.image, testutil::read_file(dir + "/a.tif"));
    if (what == "1 another file") {
      EXPECT_FALSE(written);
      EXPECT_NE(std::string::npos,
                said.find(dir + "/a.tif now holds another file; its list stays in the lock " +
                          dir + "/.ostrand.lock; remove the lock to leave the files as they are.\n"))
          << said;
      EXPECT_EQ(list, testutil::read_file(dir + "/.ostrand.lock"));
      continue;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ((std::vector<std::string>{"a.tab", "a.tif", "other.dat", "sub"}), names_in(dir));
  }
}

// A kill can only cut a list short: a list of its full length that does not
// read back (one damaged byte) is damaged, and refused with a message that
// names the lock and the files of the list, before an import and at the
// save; the lock and every file stay as they are.  So a letter of a
// backup's name (the list would otherwise read as whole, and leave the
// earlier table under a name no list knows), a NUL between two fields, a
// byte of the checksum of a list of the version before, and the last NUL
// of a list of the second version, which has no length, turned into a
// letter (its bytes are then no list cut short).  A list of the second
// version whose count of files is raised, alone or as the back list after
// a forward one, has the reader look for files past its end: its checksum
// then stands where a temporary's name should, and it is damage, not a
// list cut short (else the forward list before it would be followed).
TEST(OutFile, ADamagedListIsRefusedAndKept) {
  const std::string top = testutil::make_temp_dir("outfile_damaged_list");
  const struct {
    const char* what;
    int version;
    const char* names;  // the files the message names
  } cases[] = {
      {"a letter of a backup's name", 4, "a.tab, a.tif"},
      {"a NUL between two fields", 4, ""},
      {"a byte of the checksum", 3, "a.tab, a.tif"},
      {"the last NUL", 2, "a.tab, a.tif"},
      {"a raised count", 2, "a.tab, a.tif"},
      {"a raised count of a back list", 2, "a.tab, a.tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/" + std::to_string(&c - cases);
    const std::vector<std::string> fields = killed_after_first_rename(dir, "a.tab", c.version);
    std::string list = renames_list("forward", fields, c.version);
    const std::string what = c.what;
    if (what == "a raised count") {
      list[list.find(std::string("forward") + '\0') + 8] = '3';
    } else if (what == "a raised count of a back list") {
      list += renames_list("back", fields, c.version);
      list[list.find(std::string("back") + '\0') + 5] = '7';
    } else if (what == "a letter of a backup's name") {
      list[list.find(".a.tab.Bk0001") + 12] = '2';
    } else if (what == "a NUL between two fields") {
      list[list.find(std::string(".a.tab.Tm0001") + '\0') + 13] = 'x';
    } else if (what == "a byte of the checksum") {
      list[list.size() - 2] = list[list.size() - 2] == '0' ? '1' : '0';
    } else {
      list.back() = 'a';
    }
    testutil::write_file(dir + "/.ostrand.lock", list);
    const std::vector<std::string> before = names_in(dir);
    std::string names;
    for (const char* n = c.names; *n != '\0';) {
      const char* comma = std::strchr(n, ',');
      const std::string name(n, comma != nullptr ? static_cast<size_t>(comma - n) : std::strlen(n));
      names += (names.empty() ? "" : ", ") + dir + "/" + name;
      n = comma != nullptr ? comma + 2 : n + name.size();
    }
    expect_refused_before_and_at_the_save(
        "\nThe lock " + dir + "/.ostrand.lock holds a list of renames that is damaged: its files" +
        (names.empty() ? "" : " (" + names + ")") +
        " are left as they are; remove the lock to go on.\n");
    EXPECT_EQ("new tab", testutil::read_file(dir + "/a.tab"));
    EXPECT_EQ("old tif", testutil::read_file(dir + "/a.tif"));
    EXPECT_EQ(list, testutil::read_file(dir + "/.ostrand.lock"));
    EXPECT_EQ(before, names_in(dir));
  }
}

namespace {

namespace internal = outfile_internal;

// What read_lists makes of the bytes of a lock; *end as it gives it.
internal::lists_found lists_in(const std::string& bytes, size_t* end = nullptr) {
  internal::journal last;
  size_t whole_end = 0;
  std::vector<std::string> names;
  const internal::lists_found found = internal::read_lists(bytes, &last, &whole_end, &names);
  if (end != nullptr) *end = whole_end;
  return found;
}

// The values a byte of a list is changed into in turn, each once and never
// the byte itself: one more and one less (a digit stays a digit, a letter
// a letter; "9" becomes ":"), a digit, a hexadecimal and another letter, a
// NUL, 0xFF, ":" and ".".
std::vector<char> changes_of(char byte) {
  std::vector<char> values;
  for (const char value : {static_cast<char>(byte + 1), static_cast<char>(byte - 1),
                           byte == '7' ? '3' : '7', 'e', 'Q', '\0', '\xff', ':', '.'})
    if (value != byte && std::find(values.begin(), values.end(), value) == values.end())
      values.push_back(value);
  return values;
}

// Each file of the folder `dir`: its name, inode number and bytes.
std::string folder_state(const std::string& dir) {
  std::string state;
  for (const std::string& name : names_in(dir)) {
    struct stat st;
    ::lstat((dir + "/" + name).c_str(), &st);
    state += name + '\t' + std::to_string(st.st_ino) + '\t' +
             testutil::read_file(dir + "/" + name) + '\n';
  }
  return state;
}

// Where byte `at` of `list` lies: the field (0 the header) and the byte's
// place in it.
std::pair<size_t, size_t> place_in_list(const std::string& list, size_t at) {
  const std::string before = list.substr(0, at);
  const size_t nul = before.rfind('\0');
  return {static_cast<size_t>(std::count(before.begin(), before.end(), '\0')),
          nul == std::string::npos ? at : at - nul - 1};
}

// The field `index` of `list` (0 the header).
std::string field_of(const std::string& list, size_t index) {
  size_t at = 0;
  for (size_t f = 0; f < index; ++f) at = list.find('\0', at) + 1;
  return list.substr(at, list.find('\0', at) - at);
}

// Whether byte `at` of the list of the first version `list`, changed into
// `value`, records the new and the earlier file of its entry as one.
bool one_file_twice(const std::string& list, size_t at, char value) {
  std::string changed = list;
  changed[at] = value;
  const size_t field = place_in_list(list, at).first;
  if (list[at] == '\0' || field < 2 || (field - 2) % 5 < 3) return false;
  const size_t other = (field - 2) % 5 == 3 ? field + 1 : field - 1;
  return field_of(changed, field) == field_of(changed, other);
}

// Whether the list of the first version `list`, its byte `at` changed into
// `value`, is another list that version could have written: a letter or
// digit in place of one of the six of a hidden name, or a digit in place of
// one of an inode number's (never a leading zero, nor the number of the
// other file of its entry).
bool another_first_version_list(const std::string& list, size_t at, char value) {
  const std::pair<size_t, size_t> place = place_in_list(list, at);
  if (list[at] == '\0' || place.first < 2) return false;
  const size_t kind = (place.first - 2) % 5;  // temporary, name, backup, new file, earlier file
  const unsigned char byte = static_cast<unsigned char>(value);
  if (kind == 0 || kind == 2) return list.find('\0', at) - at <= 6 && std::isalnum(byte);
  return kind >= 3 && std::isdigit(byte) && !(place.second == 0 && value == '0') &&
         !one_file_twice(list, at, value);
}

// How read_lists refuses the lock `lock` of version `version` with its
// byte `at` changed into `value`: as not this program's where no header
// begins it, or where a list of the first version, which has no checksum,
// names what no list of this program's does (a byte of a name changed but
// into a NUL, one file as the new and the earlier one); else as damaged.
internal::lists_found refusal_of(int version, const std::string& lock, size_t at, char value) {
  std::string changed = lock;
  changed[at] = value;
  const std::string first = changed.substr(0, changed.find('\0'));
  bool header = false;
  for (const char* v : {"1", "2", "3", "4"}) header |= first == std::string("ostrand renames ") + v;
  const std::pair<size_t, size_t> place = place_in_list(lock, at);
  const bool name = place.first >= 2 && (place.first - 2) % 5 < 3;
  return !header || (version == 1 && name && lock[at] != '\0' && value != '\0') ||
                 (version == 1 && one_file_twice(lock, at, value))
             ? internal::lists_found::foreign
             : internal::lists_found::damaged;
}

// Writes other.dat in the folder `dir` (current) of a killed run whose lock
// holds `lock`: the output is refused, saying that the lock holds a damaged
// list or one that is not this program's, and every file, the lock too,
// keeps its name, inode and bytes.  → whether every file stayed.
bool refused_untouched(const std::string& dir, const std::string& lock) {
  testutil::write_file(dir + "/.ostrand.lock", lock);
  const std::string before = folder_state(dir);
  std::string said;
  EXPECT_FALSE(write_other(&said));
  const std::string start = "\nThe lock " + dir + "/.ostrand.lock holds a list of renames that is ";
  const std::string damaged = start + "damaged: its files",
                    tail = " are left as they are; remove the lock to go on.\n";
  EXPECT_TRUE((said.compare(0, damaged.size(), damaged) == 0 && said.size() > tail.size() &&
               said.compare(said.size() - tail.size(), tail.size(), tail) == 0) ||
              said == start + "not this program's; remove it.\n")
      << said;
  const std::string after = folder_state(dir);
  EXPECT_EQ(before, after);
  return before == after;
}

// A run in a new folder `dir` of a pair killed after its first rename,
// whose list of the first version (`direction`) has the byte at `place`
// (place_in_list) changed into `value`, another list that version could
// have written (where this folder's inode numbers make it one; else it is
// refused as refused_untouched says).  The run completes or restores the pair, or stops before
// any step, keeping the list and leaving the pair as the killed run did;
// unless the pair is completed, the earlier table stays in the folder, at
// its name or under its hidden backup.
void expect_no_earlier_file_lost(const std::string& dir, const char* direction,
                                 std::pair<size_t, size_t> place, char value) {
  std::string list = renames_list(direction, killed_after_first_rename(dir, "a.tab", 1), 1);
  size_t at = 0;
  for (size_t f = 0; f < place.first; ++f) at = list.find('\0', at) + 1;
  ASSERT_LT(at + place.second, list.find('\0', at));
  // The files of this folder have other inode numbers than those the
  // change was chosen on: it may make one file twice of them.
  if (!another_first_version_list(list, at + place.second, value)) {
    list[at + place.second] = value;
    refused_untouched(dir, list);
    return;
  }
  list[at + place.second] = value;
  testutil::write_file(dir + "/.ostrand.lock", list);
  std::string said;
  const bool written = write_other(&said);
  const std::string pair =
      testutil::read_file(dir + "/a.tab") + ", " + testutil::read_file(dir + "/a.tif");
  if (written) {
    EXPECT_TRUE(pair == "new tab, new tif" || pair == "old tab, old tif") << pair;
    EXPECT_FALSE(exists(dir + "/.ostrand.lock"));
  } else {
    EXPECT_EQ(0u, said.find("\nCan not finish the output of an interrupted run of an earlier "
                            "version ("))
        << said;
    EXPECT_EQ("new tab, old tif", pair);
    EXPECT_TRUE(exists(dir + "/.ostrand.lock"));
  }
  if (pair == "new tab, new tif") return;
  const std::string state = folder_state(dir);
  EXPECT_NE(std::string::npos, state.find("\told tab\n")) << state;
}

// Changes each byte of `lock`, the list of version `version` (a `shape`
// list) of the killed run in the folder `dir`, into each of changes_of, as
// the test below says: reads every change; runs one in 48 whole in `dir`,
// and in a folder of its own below `top` the first value of each byte of a
// list of the first version that makes another list, counting those in
// *others.  False where a whole run touched a file of `dir`.
bool every_change_refused(const std::string& top, const std::string& dir, int version,
                          const char* shape, const std::string& lock, int* others) {
  for (size_t at = 0; at < lock.size(); ++at) {
    const std::vector<char> values = changes_of(lock[at]);
    bool run_other = true;
    for (size_t k = 0; k < values.size(); ++k) {
      std::string changed = lock;
      changed[at] = values[k];
      const auto where = [&] {
        return "byte " + std::to_string(at) + " into " +
               std::to_string(static_cast<unsigned char>(values[k]));
      };
      const internal::lists_found found = lists_in(changed);
      if (version == 1 && another_first_version_list(lock, at, values[k])) {
        EXPECT_EQ(internal::lists_found::list, found) << where();
        if (!run_other) continue;
        run_other = false;
        SCOPED_TRACE(where());
        expect_no_earlier_file_lost(top + "/other " + std::to_string((*others)++), shape,
                                    place_in_list(lock, at), values[k]);
        if (::chdir(dir.c_str()) != 0) return false;
        continue;
      }
      EXPECT_EQ(refusal_of(version, lock, at, values[k]), found) << where();
      if ((at + k) % 48 != 0) continue;
      SCOPED_TRACE(where());
      if (!refused_untouched(dir, changed)) return false;
    }
  }
  return true;
}

}  // namespace

// Every byte of a list of each version, changed once into each of several
// values that keep fields of every kind plausible (a count raised, a NUL
// turned into a digit that merges two numbers, a letter of a hidden name):
// no changed list is followed.  The shapes: a forward list, a forward list
// and the back list after it, a back list.  The reader (read_lists) sees
// every change; the whole run in the folder of a killed run sees one in
// 48, which keeps the test to a few seconds: the output is refused,
// saying that the lock holds a damaged list (or, where the change hits the
// first list's header, one that is not this program's), and every file,
// the lock too, keeps its name, inode and bytes.
//
// A list of the first version has no count or checksum, and nothing in its
// bytes tells some changes from a list that version wrote: a letter or
// digit changed within the six of a hidden name, or a digit within an inode
// number (unless it makes the new and the earlier file of an entry one, or
// gives the number a leading zero).  Such a list is read, and its steps act
// only where the names hold the files it records by their inode numbers,
// so a file that the change hides from the list is taken for one that is
// gone or that another file has replaced.  The run then completes or
// restores the pair, leaving that file under its hidden name (a backup
// whose letter changed, a new file whose temporary's letter or inode
// changed), or it stops before any step where a name holds a file the list
// does not know (the inode changed of a file at its name), or where an
// earlier file to put back is missing (a back list's backup changed), and
// keeps the list, the pair as the killed run left it.  Unless the pair is
// completed, no earlier file leaves the folder.  The first such value of
// each byte is run whole, in a folder of its own.
TEST(OutFile, EveryChangedByteOfAListIsRefused) {
  const std::string top = testutil::make_temp_dir("outfile_changed_byte");
  int others = 0;
  for (int version = 1; version <= 4; ++version) {
    for (const char* shape : {"forward", "forward then back", "back"}) {
      const std::string what = shape;
      if (version == 1 && what == "forward then back") continue;
      SCOPED_TRACE("version " + std::to_string(version) + ", " + what);
      const std::string dir = top + "/" + std::to_string(version) + " " + what;
      const std::vector<std::string> fields = killed_after_first_rename(dir, "a.tab", version);
      const std::string forward = renames_list("forward", fields, version),
                        back = renames_list("back", fields, version);
      const std::string lock = what == "forward" ? forward : what == "back" ? back : forward + back;
      if (!every_change_refused(top, dir, version, shape, lock, &others)) return;
    }
  }
  // Rarely is a checksum decimal digits alone: then the NUL before it in a
  // list of the second version, changed into a digit, merges it with the
  // last size into one number, which no size is.
  for (int inode = 1;; ++inode) {
    ASSERT_LT(inode, 1000000);
    std::string list = renames_list(
        "forward", {".a.tab.Tm0001", "a.tab", ".a.tab.Bk0001", std::to_string(inode) + ":7", "5:7"},
        2);
    if (list.find_first_not_of("0123456789", list.size() - 17) != list.size() - 1) continue;
    EXPECT_EQ(internal::lists_found::list, lists_in(list));
    list[list.size() - 18] = '3';
    EXPECT_EQ(internal::lists_found::damaged, lists_in(list)) << inode;
    break;
  }
}

// A kill cuts a list short anywhere: each start of a list of versions 2 to
// 4 reads as a list cut short, which counts for nothing (after a whole
// list, the whole one counts), also one that ends right after a name of 16
// hexadecimal digits, as a checksum is.  A list of the first version, one
// whole file with no end of its own, is cut short only inside its header or
// direction; bytes that end after whole files read as a list of those
// (nothing tells them from one), and bytes that end elsewhere are damage,
// as a NUL changed into another byte leaves them.
TEST(OutFile, EveryStartOfAListIsAListCutShort) {
  const std::string top = testutil::make_temp_dir("outfile_cut_lists");
  for (int version = 1; version <= 4; ++version) {
    SCOPED_TRACE(version);
    const std::vector<std::string> fields =
        killed_after_first_rename(top + "/" + std::to_string(version), "a.tab", version);
    const std::string forward = renames_list("forward", fields, version),
                      back = renames_list("back", fields, version);
    for (size_t size = 1; size < forward.size(); ++size) {
      SCOPED_TRACE(size);
      const std::string start = forward.substr(0, size);
      // The NULs of the header and direction, then five a file.
      const long nuls = std::count(start.begin(), start.end(), '\0');
      if (version > 1 || nuls < 2) {
        EXPECT_EQ(internal::lists_found::none, lists_in(start));
      } else if (start.back() == '\0' && (nuls - 2) % 5 == 0) {
        EXPECT_EQ(internal::lists_found::list, lists_in(start));
      } else {
        EXPECT_EQ(internal::lists_found::damaged, lists_in(start));
      }
      if (version == 1 || size >= back.size()) continue;
      size_t end = 0;
      EXPECT_EQ(internal::lists_found::list, lists_in(forward + back.substr(0, size), &end));
      EXPECT_EQ(forward.size(), end);
    }
    if (version == 1) continue;
    const std::string hex = "0123456789abcdef";
    const std::string list = renames_list(
        "forward", {"." + hex + ".Tm0001", hex, "", file_id_text(top, version), "0"}, version);
    EXPECT_EQ(internal::lists_found::none, lists_in(list.substr(0, list.find(hex + '\0') + 17)));
  }
}

// A list reads back as this program writes it, whatever its files carry:
// an inode number of 20 digits, the largest size, the earliest time, a
// fingerprint, the longest name; and so does a list written in each
// earlier version's form (the steps back of such a list), its files
// recorded as that version records them.
TEST(OutFile, AListReadsBackAsItIsWritten) {
  const std::string longest = std::string(NAME_MAX - 4, 'm') + ".tif";
  const auto file = [](uintmax_t inode, intmax_t size, intmax_t seconds, long nanoseconds) {
    internal::file_id id;
    id.present = true;
    id.inode = static_cast<ino_t>(inode);
    id.size = static_cast<off_t>(size);
    id.mtime = {static_cast<time_t>(seconds), nanoseconds};
    return id;
  };
  std::vector<internal::journal_entry> entries(3);
  entries[0] = {".a.tab.Tm0001", "a.tab", ".a.tab.Bk0001",
                file(UINTMAX_MAX, INTMAX_MAX, INTMAX_MIN, 999999999), file(1, 0, 0, 0)};
  entries[0].new_file.printed = true;
  entries[0].new_file.print = UINT64_MAX;
  entries[1] = {".b.tif.Tm0002", "b.tif", "", file(12, 3, -1, 0), internal::file_id()};
  entries[2] = {internal::hidden_prefix(longest) + "Tm0003", longest,
                internal::hidden_prefix(longest) + "Bk0003", file(77, 5, 1700000000, 5),
                file(78, 6, -5, 0)};
  internal::journal read;
  size_t end = 0;
  std::vector<std::string> names;
  const std::string text = internal::list_text(false, entries);
  ASSERT_EQ(internal::lists_found::list, internal::read_lists(text, &read, &end, &names));
  EXPECT_EQ(text.size(), end);
  EXPECT_FALSE(read.forward);
  EXPECT_EQ(text, internal::list_text(read.forward, read.entries));
  // The largest size is no size of the second version (see the reader).
  entries[0].new_file.size = 5;
  for (int version = 1; version < internal::kListVersion; ++version) {
    SCOPED_TRACE(version);
    const std::string earlier = internal::list_text(true, entries, version);
    EXPECT_EQ(0u, earlier.find("ostrand renames " + std::to_string(version) + '\0'));
    ASSERT_EQ(internal::lists_found::list, internal::read_lists(earlier, &read, &end, &names));
    EXPECT_EQ(version, read.version);
    EXPECT_EQ(earlier, internal::list_text(read.forward, read.entries, version));
  }
}

// A list of the first version whose forward steps can not all be taken
// (its new image gone) is turned back, and the list of the steps back
// replaces it in the lock, written as that version wrote lists, its files
// known by their inode numbers alone.  When a step back fails, that list
// stays, and the next run reads it and finishes it.
TEST(OutFile, AFirstVersionsListTurnedBackIsFinishedByTheNextRun) {
  const std::string dir = testutil::make_temp_dir("outfile_first_turned_back") + "/pair";
  testutil::write_file(dir + "/.ostrand.lock",
                       renames_list("forward", killed_after_first_rename(dir, "a.tab", 1), 1));
  ASSERT_EQ(0, ::unlink(".a.tif.Tm0002"));
  ::setenv("OSTRAND_TEST_FAIL_RENAMES", "1", 1);
  std::string said;
  EXPECT_FALSE(write_other(&said));
  ::unsetenv("OSTRAND_TEST_FAIL_RENAMES");
  EXPECT_EQ(0u, said.find("\nCan not finish the output of an interrupted run of an earlier "
                          "version (" +
                          dir + "/a.tab, " + dir + "/a.tif): Input/output error"))
      << said;
  EXPECT_EQ(
      0u,
      testutil::read_file(dir + "/.ostrand.lock").find(std::string("ostrand renames 1") + '\0'));

  EXPECT_TRUE(write_other(&said));
  EXPECT_EQ(
      "\nRestored the earlier files of an interrupted run: " + dir + "/a.tab, " + dir + "/a.tif\n",
      said);
  EXPECT_EQ("old tab", testutil::read_file(dir + "/a.tab"));
  EXPECT_EQ("old tif", testutil::read_file(dir + "/a.tif"));
  EXPECT_EQ((std::vector<std::string>{"a.tab", "a.tif", "other.dat", "sub"}), names_in(dir));
}

// A run killed while it used the lock's staging name (where a lock is made
// before it takes its name, copied when taken over, or a file system
// probed) leaves a file there that no run holds: the next run that takes
// the lock removes it.  One that a run holds stays.
TEST(OutFile, AKilledRunsStagingFileGoesWithTheNextRun) {
  const std::string top = testutil::make_temp_dir("outfile_staging");
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "left by a killed run");
    const std::string dir = top + (held ? "/held" : "/left");
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, ::chdir(dir.c_str()));
    testutil::write_file(dir + "/.ostrand.lock-staged", "");
    const int holder = ::open((dir + "/.ostrand.lock-staged").c_str(), O_RDONLY);
    ASSERT_LE(0, holder);
    if (held) {
      ASSERT_EQ(0, ::flock(holder, LOCK_EX));
    }
    std::string said;
    EXPECT_TRUE(write_other(&said));
    EXPECT_EQ("", said);
    ::close(holder);
    const std::vector<std::string> left =
        held ? std::vector<std::string>{".ostrand.lock-staged", "other.dat"}
             : std::vector<std::string>{"other.dat"};
    EXPECT_EQ(left, names_in(dir));
  }
}

// On a file system that makes no links, a file with no earlier one takes
// its name by a rename and the earlier file is kept by renaming it to its
// backup.  A run killed while it took such a group back (its table, which
// had no earlier file, still under its name; the earlier image only as its
// backup) is finished back by the next run: the table removed, the earlier
// image under its name again.
TEST(OutFile, ATakeBackWithoutLinksIsFinishedBack) {
  const std::string dir = testutil::make_temp_dir("outfile_no_links");
  ASSERT_EQ(0, ::chdir(dir.c_str()));
  testutil::write_file(dir + "/.a.tif.Bk0002", "old tif");
  testutil::write_file(dir + "/.a.tab.Tm0001", "new tab");
  testutil::write_file(dir + "/.a.tif.Tm0002", "new tif");
  const std::string table_new = file_id_text(".a.tab.Tm0001");
  ASSERT_EQ(0, ::rename(".a.tab.Tm0001", "a.tab"));
  const std::vector<std::string> fields = {
      ".a.tab.Tm0001", "a.tab", "", table_new, "0", ".a.tif.Tm0002", "a.tif", ".a.tif.Bk0002",
      file_id_text(".a.tif.Tm0002"), file_id_text(".a.tif.Bk0002")};
  testutil::write_file(dir + "/.ostrand.lock",
                       renames_list("forward", fields) + renames_list("back", fields));
  std::string said;
  EXPECT_TRUE(write_other(&said));
  EXPECT_EQ("\nRestored the earlier files of an interrupted run: " + dir + "/a.tab, " + dir +
                "/a.tif\n",
            said);
  EXPECT_EQ("old tif", testutil::read_file(dir + "/a.tif"));
  EXPECT_EQ((std::vector<std::string>{"a.tif", "other.dat"}), names_in(dir));
}

// Every name the file system takes can be written and replaced, also one
// too long for the usual hidden names of its temporary and backup (".NAME."
// and six letters): alone, in a group that replaces earlier files, and
// through the list of renames of a run killed between them.
TEST(OutFile, NamesUpToTheLongestAreWrittenAndReplaced) {
  const std::string top = testutil::make_temp_dir("outfile_long");
  for (size_t length : {size_t{100}, size_t{248}, size_t{NAME_MAX}}) {
    SCOPED_TRACE(length);
    const std::string dir = top + "/" + std::to_string(length);
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
    ASSERT_EQ(0, ::chdir(dir.c_str()));
    const std::string main_name = std::string(length - 4, 'm') + ".tif";
    const std::string side_name = std::string(length - 4, 'm') + ".tab";
    {
      OUT_FILE alone;
      ASSERT_TRUE(out_file_open(&alone, main_name.c_str(), "wb")) << std::strerror(errno);
      std::fputs("old main", alone.stream);
      ASSERT_TRUE(out_file_finish(&alone));
    }
    testutil::write_file(dir + "/" + side_name, "old side");
    out_group_begin();
    {
      OUT_FILE main_file, side_file;
      ASSERT_TRUE(out_file_open(&main_file, main_name.c_str(), "wb"));
      ASSERT_TRUE(out_file_open(&side_file, side_name.c_str(), "w"));
      std::fputs("new main", main_file.stream);
      std::fputs("new side", side_file.stream);
      EXPECT_TRUE(out_file_finish(&main_file));
      EXPECT_TRUE(out_file_finish(&side_file));
    }
    EXPECT_TRUE(out_group_end(true));
    EXPECT_EQ("new main", testutil::read_file(dir + "/" + main_name));
    EXPECT_EQ("new side", testutil::read_file(dir + "/" + side_name));
    EXPECT_EQ((std::vector<std::string>{side_name, main_name}), names_in(dir));

    // A killed run's list: the table renamed already, the image not yet.
    const auto hidden_of = [&](const std::string& name, const char* tail) {
      const std::string cut = "." + name.substr(0, std::min(name.size(), size_t{NAME_MAX - 8}));
      return cut + "." + tail;
    };
    const std::string table_temporary = hidden_of(side_name, "Tm0001");
    const std::string image_temporary = hidden_of(main_name, "Tm0002");
    const std::string table_backup = hidden_of(side_name, "Bk0001");
    const std::string image_backup = hidden_of(main_name, "Bk0002");
    ASSERT_EQ(0, ::link(side_name.c_str(), table_backup.c_str()));
    ASSERT_EQ(0, ::link(main_name.c_str(), image_backup.c_str()));
    testutil::write_file(dir + "/" + table_temporary, "newer side");
    testutil::write_file(dir + "/" + image_temporary, "newer main");
    const std::string table_new = file_id_text(table_temporary),
                      image_new = file_id_text(image_temporary);
    ASSERT_EQ(0, ::rename(table_temporary.c_str(), side_name.c_str()));
    testutil::write_file(
        dir + "/.ostrand.lock",
        renames_list("forward",
                     {table_temporary, side_name, table_backup, table_new, file_id_text(table_backup),
                      image_temporary, main_name, image_backup, image_new, file_id_text(main_name)}));
    OUT_FILE other;
    ASSERT_TRUE(out_file_open(&other, "other.dat", "w"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(out_file_finish(&other));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, said.find("Completed the output of an interrupted run: ")) << said;
    EXPECT_EQ("newer main", testutil::read_file(dir + "/" + main_name));
    EXPECT_EQ("newer side", testutil::read_file(dir + "/" + side_name));
    EXPECT_EQ((std::vector<std::string>{side_name, main_name, "other.dat"}), names_in(dir));
  }
}

// In a directory with the sticky bit, each user's runs use a lock of that
// user's own, ".ostrand.lock.UID": another user's ".ostrand.lock" plays no
// part, not even a hostile "back" list in it that names this user's file
// as a new file to take back.  The run writes its file and says nothing of
// it; the file and that lock stay, and the run's own lock goes.
TEST(OutFile, AStickyDirectoryKeepsEachUsersRunsToTheirOwnLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the lock file another owner";
  const std::string dir = testutil::make_temp_dir("outfile_sticky_list");
  ASSERT_EQ(0, ::chmod(dir.c_str(), 01777));
  ASSERT_EQ(0, ::chdir(dir.c_str()));
  testutil::write_file(dir + "/mine.txt", "mine");
  const std::string list =
      renames_list("back", {".mine.txt.Tm0001", "mine.txt", "", file_id_text("mine.txt"), "0"});
  testutil::write_file(dir + "/.ostrand.lock", list);
  ASSERT_EQ(0, ::chmod((dir + "/.ostrand.lock").c_str(), 0644));
  ASSERT_EQ(0, ::chown((dir + "/.ostrand.lock").c_str(), 65534, 65534));

  OUT_FILE other;
  ASSERT_TRUE(out_file_open(&other, "other.dat", "w"));
  std::fputs("other", other.stream);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(out_file_finish(&other));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ("mine", testutil::read_file(dir + "/mine.txt"));
  EXPECT_EQ("other", testutil::read_file(dir + "/other.dat"));
  EXPECT_EQ(list, testutil::read_file(dir + "/.ostrand.lock"));
  EXPECT_EQ((std::vector<std::string>{".ostrand.lock", "mine.txt", "other.dat"}), names_in(dir));

}

// A list in the user's own lock that would have the run touch anything but
// its own hidden files and the names they take is refused whole, and
// nothing is renamed or removed: a list that renames a file over the lock
// itself, one whose temporary is a user's lock (".ostrand.lock.123456" is
// also a hidden name of "ostrand.lock"), a list that names one file many
// times.  Nor is the run's own file written, and the list is found before
// an import.
TEST(OutFile, AHostileListIsRefusedWhole) {
  const std::string top = testutil::make_temp_dir("outfile_hostile_list");
  const struct {
    const char* what;
    const char* direction;
    int copies;  // of the entry
  } cases[] = {
      {"a user's lock", "back", 1},
      {"the lock", "forward", 1},
      {"one file twice", "forward", 2},
      {"one file 1024 times", "forward", 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/" + std::to_string(&c - cases);
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, ::chdir(dir.c_str()));
    testutil::write_file(dir + "/important.txt", "important");
    std::vector<std::string> entry;
    if (c.what == std::string("a user's lock")) {
      testutil::write_file(dir + "/ostrand.lock", "a file of that name");
      testutil::write_file(dir + "/.ostrand.lock.123456", "a user's lock");
      entry = {".ostrand.lock.123456", "ostrand.lock", "", file_id_text("ostrand.lock"), "0"};
    } else if (c.what == std::string("the lock")) {
      testutil::write_file(dir + "/..ostrand.lock.Tm0001", "not a lock");
      entry = {"..ostrand.lock.Tm0001", ".ostrand.lock", "", file_id_text("..ostrand.lock.Tm0001"),
               "0"};
    } else {
      testutil::write_file(dir + "/.important.txt.Tm0001", "replaced");
      ASSERT_EQ(0, ::link("important.txt", ".important.txt.Bk0001"));
      entry = {".important.txt.Tm0001", "important.txt", ".important.txt.Bk0001",
               file_id_text(".important.txt.Tm0001"), file_id_text("important.txt")};
    }
    std::vector<std::string> fields;
    for (int k = 0; k < c.copies; ++k) fields.insert(fields.end(), entry.begin(), entry.end());
    const std::string list = renames_list(c.direction, fields);
    testutil::write_file(dir + "/.ostrand.lock", list);
    const std::vector<std::string> before = names_in(dir);
    const std::string message = "\nThe lock " + dir +
                                "/.ostrand.lock holds a list of renames that is not this "
                                "program's; remove it.\n";

    expect_refused_before_and_at_the_save(message);
    EXPECT_EQ("important", testutil::read_file(dir + "/important.txt"));
    EXPECT_EQ(list, testutil::read_file(dir + "/.ostrand.lock"));
    EXPECT_EQ(before, names_in(dir));
  }
}

// In a folder without the sticky bit the lock is used only when it is a
// regular file with one link whose write bits reach no one whom the
// folder's bits do not let write the folder: anything else under its name
// refuses the output, before an import (out_file_check_lock) and at the
// save, with a message that names it and its owner and says that the
// folder's users may remove it; nothing of it is followed, renamed or
// removed.  Here a forward list in the lock would replace victim.txt.  The
// folder is root's, of mode 0755.
TEST(OutFile, ALockThatIsNotTheUsersAloneRefusesTheOutput) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the lock file another owner";
  const std::string top = testutil::make_temp_dir("outfile_foreign_lock");
  const struct {
    const char* what;
    const char* said;  // what the lock is, in the message
  } cases[] = {
      {"hard link", "a file of root's with 2 links"},
      {"writable by its group", "a file of nobody's that users who may not write the folder may write"},
      {"writable by all",
       "a file of root's that users who may not write the folder may write"},
      {"symbolic link", "a symbolic link of root's"},
      {"folder", "a folder of root's"},
      {"FIFO", "a FIFO of root's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/" + std::to_string(&c - cases);
    const std::string lock = dir + "/.ostrand.lock";
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, ::chdir(dir.c_str()));
    testutil::write_file(dir + "/victim.txt", "the user's words");
    testutil::write_file(dir + "/.victim.txt.Tm0001", "planted words");
    const std::string list = renames_list(
        "forward", {".victim.txt.Tm0001", "victim.txt", "", file_id_text(".victim.txt.Tm0001"), "0"});
    const std::string what = c.what;
    if (what == "symbolic link" || what == "hard link") {
      testutil::write_file(top + "/list" + std::to_string(&c - cases), list);
      const std::string elsewhere = top + "/list" + std::to_string(&c - cases);
      ASSERT_EQ(0, what == "hard link" ? ::link(elsewhere.c_str(), lock.c_str())
                                       : ::symlink(elsewhere.c_str(), lock.c_str()));
    } else if (what == "folder") {
      ASSERT_EQ(0, ::mkdir(lock.c_str(), 0755));
    } else if (what == "FIFO") {
      ASSERT_EQ(0, ::mkfifo(lock.c_str(), 0644));
    } else {
      testutil::write_file(lock, list);
      ASSERT_EQ(0, ::chown(lock.c_str(), what == "writable by all" ? 0 : 65534, 65534));
      ASSERT_EQ(0, ::chmod(lock.c_str(), what == "writable by all" ? 0666 : 0664));
    }
    const std::vector<std::string> before = names_in(dir);
    const std::string message = "\nCan not use the lock " + lock + ": it is " + c.said +
                                "; a lock must be a file with one link that only the folder's "
                                "users may write, and they may remove this one.\n";

    expect_refused_before_and_at_the_save(message);
    EXPECT_EQ("the user's words", testutil::read_file(dir + "/victim.txt"));
    EXPECT_EQ(before, names_in(dir));
    struct stat st;
    ASSERT_EQ(0, ::lstat(lock.c_str(), &st));
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(list, testutil::read_file(lock));
    }
  }
  // A lock of the user's own passes the check; so does none, which the
  // save makes.
  const std::string dir = top + "/own";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
  ASSERT_EQ(0, ::chdir(dir.c_str()));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(out_file_check_lock("other.dat"));
  testutil::write_file(dir + "/.ostrand.lock", "");
  EXPECT_TRUE(out_file_check_lock("other.dat"));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

namespace {

// Writes main.dat and side.dat as one group in the current directory and
// ends it, with the test hook `variable` (OSTRAND_TEST_FAIL_RENAMES or
// OSTRAND_TEST_FAIL_UNLINKS) set to `numbers` meanwhile, and files limited
// to `size_limit` bytes (0: no limit) then.  → what out_group_end answered;
// *said: what the run showed, taken through a pipe, which no file size
// limit bounds.
bool group_with_failures(const char* variable, const char* numbers, std::string* said,
                         rlim_t size_limit = 0) {
  out_group_begin();
  {
    OUT_FILE main_file, side_file;
    EXPECT_TRUE(out_file_open(&main_file, "main.dat", "wb"));
    EXPECT_TRUE(out_file_open(&side_file, "side.dat", "wb"));
    std::fputs("new main", main_file.stream);
    std::fputs("new side", side_file.stream);
    EXPECT_TRUE(out_file_finish(&main_file));
    EXPECT_TRUE(out_file_finish(&side_file));
  }
  ::setenv(variable, numbers, 1);
  struct rlimit before;
  EXPECT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
  struct rlimit limited = before;
  if (size_limit != 0) limited.rlim_cur = size_limit;
  std::fflush(stdout);
  int ends[2];
  EXPECT_EQ(0, ::pipe(ends));
  const int saved = ::dup(1);
  ::dup2(ends[1], 1);
  ::close(ends[1]);
  EXPECT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
  const bool kept = out_group_end(true);
  EXPECT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &before));
  out_file_report_write_failure();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  said->clear();
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    said->append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  ::unsetenv(variable);
  return kept;
}

}  // namespace

// The second rename of a pair fails, and the take-back fails too: the rename
// that would put the earlier main file back, or the look at its backup.
// The run fails with the new main file beside the earlier side file and
// says so; its "back" list, after its forward one, stays in the lock file.
// The next run that writes there puts the earlier main file back first,
// and then nothing hidden is left.
TEST(OutFile, AGroupWhoseTakeBackFailsTooIsRestoredByTheNextRun) {
  const std::string top = testutil::make_temp_dir("outfile_takeback");
  const struct {
    const char* renames;  // that fail
    const char* lstats;   // the looks that fail: the main file's backup in the take-back
  } cases[] = {{"2,3", ""}, {"2", "13"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lstats[0] == '\0' ? "a rename back" : "a look at a backup");
    const std::string root = top + "/" + std::to_string(&c - cases);
    ASSERT_EQ(0, ::mkdir(root.c_str(), 0755));
    ASSERT_EQ(0, ::chdir(root.c_str()));
    testutil::write_file(root + "/main.dat", "old main");
    testutil::write_file(root + "/side.dat", "old side");
    ::setenv("OSTRAND_TEST_FAIL_LSTATS", c.lstats, 1);
    std::string said;
    EXPECT_FALSE(group_with_failures("OSTRAND_TEST_FAIL_RENAMES", c.renames, &said));
    ::unsetenv("OSTRAND_TEST_FAIL_LSTATS");
    EXPECT_NE(std::string::npos,
              said.find("Can not restore the earlier files (" + root + "/main.dat, " + root +
                        "/side.dat): Input/output error; the next output into " + root +
                        " restores them.\n"))
        << said;
    EXPECT_EQ("new main", testutil::read_file(root + "/main.dat"));
    EXPECT_EQ("old side", testutil::read_file(root + "/side.dat"));
    const std::string list = testutil::read_file(root + "/.ostrand.lock");
    // A forward list, then a back list after it.
    const std::string header = std::string("ostrand renames 4") + '\0';
    const size_t second = list.find(header, 1);
    EXPECT_EQ(0u, list.find(header)) << list;
    ASSERT_NE(std::string::npos, second) << list;
    EXPECT_LT(list.find(std::string("\0forward\0", 9)), second) << list;
    EXPECT_NE(std::string::npos, list.find(std::string("\0back\0", 6), second)) << list;

    EXPECT_TRUE(write_other(&said));
    EXPECT_NE(std::string::npos, said.find("Restored the earlier files of an interrupted run: " +
                                           root + "/main.dat, " + root + "/side.dat"))
        << said;
    EXPECT_EQ("old main", testutil::read_file(root + "/main.dat"));
    EXPECT_EQ("old side", testutil::read_file(root + "/side.dat"));
    EXPECT_EQ((std::vector<std::string>{"main.dat", "other.dat", "side.dat"}), names_in(root));
  }
}

// Where the file system makes no links (each link fails with EPERM), the
// earlier files are kept by renaming them to their backups: a group whose
// third rename fails is taken back whole, and nothing hidden is left.
TEST(OutFile, AGroupWithoutLinksIsTakenBackWhole) {
  const std::string root = testutil::make_temp_dir("outfile_no_link_group");
  ASSERT_EQ(0, ::chdir(root.c_str()));
  testutil::write_file(root + "/main.dat", "old main");
  testutil::write_file(root + "/side.dat", "old side");
  ::setenv("OSTRAND_TEST_FAIL_LINKS", "1,2,3,4", 1);
  std::string said;
  // Renames 1 and 2 keep the earlier files; 3 would give main.dat its name.
  EXPECT_FALSE(group_with_failures("OSTRAND_TEST_FAIL_RENAMES", "3", &said));
  ::unsetenv("OSTRAND_TEST_FAIL_LINKS");
  EXPECT_EQ("\n  " + root + "/main.dat: Input/output error\n", said);
  EXPECT_EQ("old main", testutil::read_file(root + "/main.dat"));
  EXPECT_EQ("old side", testutil::read_file(root + "/side.dat"));
  EXPECT_EQ((std::vector<std::string>{"main.dat", "side.dat"}), names_in(root));
}

// Two failures in one run: a rename of the group fails, the "back" list
// cannot be written (the lock may hold one list but not two: a file size
// limit), and the take-back fails too.  The run says so, and promises what
// the list that stays does: the next run makes the pair whole (here it
// restores it, the new main file's backup being there).
TEST(OutFile, ATakeBackWhoseListCanNotBeWrittenPromisesWhatTheNextRunDoes) {
  const std::string root = testutil::make_temp_dir("outfile_two_failures");
  ASSERT_EQ(0, ::chdir(root.c_str()));
  testutil::write_file(root + "/main.dat", "old main");
  testutil::write_file(root + "/side.dat", "old side");
  // One list of this pair is about 180 bytes: the lock may hold one.
  std::string said;
  EXPECT_FALSE(group_with_failures("OSTRAND_TEST_FAIL_RENAMES", "2,3", &said, 280));
  EXPECT_NE(std::string::npos,
            said.find("Can not restore the earlier files (" + root + "/main.dat, " + root +
                      "/side.dat): Input/output error; the next output into " + root +
                      " completes or restores them.\n"))
      << said;
  EXPECT_NE("old main", testutil::read_file(root + "/main.dat"));

  EXPECT_TRUE(write_other(&said));
  EXPECT_NE(std::string::npos, said.find("Restored the earlier files of an interrupted run: " +
                                         root + "/main.dat, " + root + "/side.dat\n"))
      << said;
  EXPECT_EQ("old main", testutil::read_file(root + "/main.dat"));
  EXPECT_EQ("old side", testutil::read_file(root + "/side.dat"));
  EXPECT_EQ((std::vector<std::string>{"main.dat", "other.dat", "side.dat"}), names_in(root));
}

// What cannot be removed once the group has its names keeps a full copy
// under a hidden name, and a warning names it: a backup of an earlier file,
// one that cannot even be looked at, and the temporary that a file with no
// earlier one kept as a second name.  The run still succeeds.
TEST(OutFile, WhatCanNotBeRemovedAfterTheRenamesIsNamedInAWarning) {
  const std::string top = testutil::make_temp_dir("outfile_leftover");
  const struct {
    const char* what;
    const char* variable;
    const char* numbers;
    const char* left;  // the file left, and what it holds
    const char* holds;
    const char* warning;  // its start
  } cases[] = {
      {"backup", "OSTRAND_TEST_FAIL_UNLINKS", "1", ".main.dat.", "old main",
       "Warning: the earlier /main.dat is left as "},
      // The looks: each temporary and earlier name while the list is made
      // (1 to 4), the files of each entry as it takes its name (5 to 9),
      // then the backup (10).
      {"backup not looked at", "OSTRAND_TEST_FAIL_LSTATS", "10", ".main.dat.", "old main",
       "Warning: the earlier /main.dat is left as "},
      {"second name", "OSTRAND_TEST_FAIL_UNLINKS", "2", ".side.dat.", "new side",
       "Warning: the new /side.dat is left as "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = top + "/" + std::to_string(&c - cases);
    ASSERT_EQ(0, ::mkdir(root.c_str(), 0755));
    ASSERT_EQ(0, ::chdir(root.c_str()));
    testutil::write_file(root + "/main.dat", "old main");
    std::string said;
    EXPECT_TRUE(group_with_failures(c.variable, c.numbers, &said));
    EXPECT_EQ("new main", testutil::read_file(root + "/main.dat"));
    EXPECT_EQ("new side", testutil::read_file(root + "/side.dat"));
    const std::vector<std::string> names = names_in(root);
    ASSERT_EQ(3u, names.size());
    const std::string left = names[0];  // a hidden name sorts first
    EXPECT_EQ(0u, left.find(c.left)) << left;
    EXPECT_EQ(c.holds, testutil::read_file(root + "/" + left));
    std::string warning = c.warning;
    warning.insert(warning.find('/'), root);
    EXPECT_NE(std::string::npos, said.find(warning + root + "/" + left)) << said;
    EXPECT_NE(std::string::npos, said.find(", which can not be removed: Input/output error"))
        << said;
  }
}

// A failed group's temporaries hold complete new files: one that cannot be
// removed (its removal fails, or the look before it) is named in a
// warning, and stays.  Here the group fails at its first look.
TEST(OutFile, AFailedRunNamesATemporaryItCanNotRemove) {
  const std::string top = testutil::make_temp_dir("outfile_failed_temporary");
  const struct {
    const char* what;
    const char* lstats;   // the looks that fail: 1 fails the group, 2 is the look at main.dat's
    const char* unlinks;  // temporary before its removal, which is unlink 1
    const char* reason;
  } cases[] = {
      {"removal", "1", "1", "Input/output error"},
      {"look", "1,2", "", "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = top + "/" + std::to_string(&c - cases);
    ASSERT_EQ(0, ::mkdir(root.c_str(), 0755));
    ASSERT_EQ(0, ::chdir(root.c_str()));
    ::setenv("OSTRAND_TEST_FAIL_UNLINKS", c.unlinks, 1);
    std::string said;
    EXPECT_FALSE(group_with_failures("OSTRAND_TEST_FAIL_LSTATS", c.lstats, &said));
    ::unsetenv("OSTRAND_TEST_FAIL_UNLINKS");
    const std::vector<std::string> names = names_in(root);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(0u, names[0].find(".main.dat.")) << names[0];
    EXPECT_EQ("new main", testutil::read_file(root + "/" + names[0]));
    EXPECT_NE(std::string::npos,
              said.find("Warning: the new " + root + "/main.dat is left as " + root + "/" +
                        names[0] + ", which can not be removed: " + c.reason + "\n"))
        << said;
  }
}

// While a group takes its names, any file of it that cannot be looked at
// (EIO here) fails the group: a temporary or an earlier file before the
// first rename (never taken for "no earlier file"), or a temporary after
// it.  The group is taken back whole, the file that had no earlier one
// removed, and the failure names the file.
TEST(OutFile, AFileThatCanNotBeLookedAtFailsTheGroup) {
  const std::string top = testutil::make_temp_dir("outfile_lstat");
  const struct {
    const char* failing;  // the looks counted as in the test above
    const char* named;
  } cases[] = {{"1", "/main.dat"}, {"2", "/main.dat"}, {"8", "/side.dat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    const std::string dir = top + "/" + c.failing;
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, ::chdir(dir.c_str()));
    testutil::write_file(dir + "/main.dat", "old main");
    std::string said;
    EXPECT_FALSE(group_with_failures("OSTRAND_TEST_FAIL_LSTATS", c.failing, &said));
    EXPECT_NE(std::string::npos, said.find("  " + dir + c.named + ": Input/output error\n"))
        << said;
    EXPECT_EQ("old main", testutil::read_file(dir + "/main.dat"));
    EXPECT_EQ(std::vector<std::string>{"main.dat"}, names_in(dir));
  }
}

// A group whose files lie in two directories (a companion name that is a
// link into another one) could not be kept whole by the lists of renames,
// which each directory's runs finish alone: it is refused before any
// rename, with a message, and every earlier file stays.
TEST(OutFile, AGroupAcrossTwoDirectoriesIsRefusedBeforeAnyRename) {
  const std::string root = testutil::make_temp_dir("outfile_two_dirs");
  ASSERT_EQ(0, ::mkdir((root + "/out").c_str(), 0777));
  ASSERT_EQ(0, ::mkdir((root + "/other").c_str(), 0777));
  ASSERT_EQ(0, ::chdir((root + "/out").c_str()));
  testutil::write_file(root + "/out/main.dat", "old main");
  testutil::write_file(root + "/other/side.dat", "old side");
  ASSERT_EQ(0, ::symlink("../other/side.dat", "side.dat"));
  std::string said;
  EXPECT_FALSE(group_with_failures("OSTRAND_TEST_FAIL_RENAMES", "", &said));
  EXPECT_NE(std::string::npos, said.find("lie in more than one folder")) << said;
  EXPECT_EQ("old main", testutil::read_file(root + "/out/main.dat"));
  EXPECT_EQ("old side", testutil::read_file(root + "/other/side.dat"));
  EXPECT_EQ((std::vector<std::string>{"main.dat", "side.dat"}), names_in(root + "/out"));
  EXPECT_EQ((std::vector<std::string>{"side.dat"}), names_in(root + "/other"));
}

// The lock file's name, and that of a list file beside it, is never an
// output, directly or through a link.
TEST(OutFile, TheLockFilesNameIsNoOutput) {
  const std::string root = testutil::make_temp_dir("outfile_lock_name");
  ASSERT_EQ(0, ::chdir(root.c_str()));
  ASSERT_EQ(0, ::symlink(".ostrand.lock", "link.tif"));
  for (const char* name : {".ostrand.lock", ".ostrand.lock.0", ".ostrand.lock-staged",
                           ".ostrand.lock.0-staged", "link.tif"}) {
    SCOPED_TRACE(name);
    OUT_FILE f;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(out_file_open(&f, name, "wb"));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, said.find("has the name of the folder's lock file")) << said;
  }
  EXPECT_TRUE(out_file_is_lock_name(".ostrand.lock.1000"));
  EXPECT_FALSE(out_file_is_lock_name(".ostrand.lock.tif"));
  EXPECT_FALSE(out_file_is_lock_name(".ostrand.lock."));
  EXPECT_EQ((std::vector<std::string>{"link.tif"}), names_in(root));
}
