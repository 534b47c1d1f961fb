// The windowed output step as a user meets it after an ADRI import: the
// format list, the grey enhancements (with "Previous Enhancment") and the
// save dialog, a file that cannot be written, a file that a save would
// replace, an output that would replace one of the import's input files,
// and the lock of the output's folder: one that can not serve, and one
// that another process holds.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/outfile.h"
#include "gui_testing.h"
#include "support/adrg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

struct OutputStep : ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    std::string error;
    ASSERT_TRUE(adrgw::write_disc(dir + "/adri", adrgw::sample_disc(adrgw::Product::ADRI), &error))
        << error;
  }
  // An ADRI import of the disc in `disc` from its GEIE item up to the
  // output step.
  void import_adri(const std::string& disc = "adri") {
    s.task().idle().command(1012);
    s.dialog(DLG_AOI)
        .press(CTL_AOI_DD)
        .type(CTL_AOI_TOP, "29")
        .type(CTL_AOI_BOTTOM, "23")
        .type(CTL_AOI_LEFT, "2")
        .type(CTL_AOI_RIGHT, "9")
        .type(CTL_AOI_SIZE_X, "80")
        .type(CTL_AOI_SIZE_Y, "60")
        .press(CTL_OK);
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
    s.ask("What interpolation method").answer("Nearest");
    s.open_file(tkscript::contains("")).choose(dir + "/" + disc + "/TRANSH01.THF");
  }
  // The enhancement list: choose `row`.
  void enhancement(int row) {
    s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").select(row).press(CTL_OK);
  }
  // GeoTIFF, the enhancement of `row`, saved as `name`.
  void save(int row, const std::string& name) {
    format_list(3);
    enhancement(row);
    s.save_file("Save geotiff file as").choose(dir + "/" + name);
  }
};

// "Previous Enhancment" before any enhancement is refused and asked again;
// afterwards it writes the last enhancement made (an enhancement made
// again replaces the one before, which is freed).
TEST_F(OutputStep, PreviousEnhancementWritesTheLastOneAndNeedsOne) {
  import_adri();
  format_list(3);
  enhancement(1);
  s.error("No enhancement has been made yet: choose another one.");
  enhancement(2);  // Linear Stretch
  s.save_file("Save geotiff file as").choose(dir + "/linear.tif");
  save(4, "equalized.tif");  // Histogram Equalize
  save(1, "previous.tif");
  save(0, "none.tif");
  format_list(-1);
  run_program();
  std::vector<placement::Raster> r;
  std::string error;
  ASSERT_TRUE(placement::read_rasters(
      {dir + "/linear.tif", dir + "/equalized.tif", dir + "/previous.tif", dir + "/none.tif"}, &r,
      &error))
      << error;
  EXPECT_TRUE(r[2].values == r[1].values);
  EXPECT_FALSE(r[0].values == r[1].values);
  EXPECT_FALSE(r[0].values == r[3].values);
  EXPECT_FALSE(r[1].values == r[3].values);
}

// A save that fails shows one box, naming the file and the system's reason
// (not the writer's lines and the import's failure after them), and the
// format list comes back, for a VANU raster as for every other format: a
// later save of the same import is written, and leaving the list adds no
// box.
TEST_F(OutputStep, AFailedSaveShowsOneBoxAndTheFormatListAgain) {
  import_adri();
  const struct {
    int row;
    const char* prompt;
    std::string path, box;
  } failures[] = {
      {0, "Save vanu raster as", "/proc/b.adi",
       "Could not save /proc/b.adi: No such file or directory"},
      {0, "Save vanu raster as", dir + "/adri", "Could not save " + dir + "/adri: Is a directory"},
      {0, "Save vanu raster as", "/dev/full", "Could not save /dev/full: No space left on device"},
      {2, "Save tiff file as", "/proc/b.tif",
       "Could not save /proc/b.tif: No such file or directory"},
      {5, "Save Map Info files as", "/proc/b.tab",
       "Could not save /proc/b.tab: No such file or directory"},
  };
  for (const auto& f : failures) {
    format_list(f.row);
    enhancement(0);
    s.save_file(f.prompt).choose(f.path);
    s.error(f.box);
  }
  format_list(0);
  enhancement(0);
  s.save_file("Save vanu raster as").choose(dir + "/b.adi");
  format_list(-1);
  run_program();
  EXPECT_TRUE(testutil::file_exists(dir + "/b.adi"));
}

// Leaving the format list after a save that failed ends the import without
// a further box.
TEST_F(OutputStep, LeavingTheListAfterAFailedSaveAddsNoBox) {
  import_adri();
  save(0, "adri");  // a directory
  s.error("Could not save " + dir + "/adri: Is a directory");
  format_list(-1);
  run_program();
}

// A save whose file exists asks first. "Yes" replaces it; "No" shows the
// save dialog again (with the name chosen) and a new name is written
// beside it; Cancel, Escape or the close box go back to the format list,
// the file kept. A MapInfo or ArcView save asks about the TIFF it would
// replace beside its table or world file; a folder or a device is no file
// to replace.
TEST_F(OutputStep, ASaveAsksBeforeItReplacesAFile) {
  const std::string old_text = "an earlier file";
  for (const char* name : {"kept.tif", "replaced.tif", "area.tif"})
    testutil::write_file(dir + "/" + name, old_text);
  import_adri();
  save(0, "kept.tif");
  s.ask("kept.tif already exists. Replace it?").answer("No");
  s.save_file("Save geotiff file as").starts_in(dir).choose(dir + "/new.tif");
  save(0, "kept.tif");
  s.ask("kept.tif already exists. Replace it?").answer("Cancel");
  save(0, "kept.tif");
  s.ask("kept.tif already exists. Replace it?").cancel();
  save(0, "replaced.tif");
  s.ask("replaced.tif already exists. Replace it?").answer("Yes");
  format_list(5);
  enhancement(0);
  s.save_file("Save Map Info files as").choose(dir + "/area.tab");
  s.ask("area.tif already exists. Replace it?").answer("Cancel");
  format_list(0);
  enhancement(0);
  s.save_file("Save vanu raster as").choose("/dev/null");
  format_list(-1);
  run_program();
  EXPECT_EQ(old_text, testutil::read_file(dir + "/kept.tif"));
  EXPECT_EQ(old_text, testutil::read_file(dir + "/area.tif"));
  EXPECT_FALSE(testutil::file_exists(dir + "/area.tab"));
  EXPECT_NE(old_text, testutil::read_file(dir + "/replaced.tif"));
  EXPECT_TRUE(testutil::file_exists(dir + "/new.tif"));
}

// A save asks about the file the format's writer makes of the name chosen:
// DEM's "terrain" is terrain.dem, which an earlier file of that name would
// lose without the question.
TEST_F(OutputStep, ADemSaveAsksAboutTheFileItWrites) {
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("gui_save_dem", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const std::string old_text = "an earlier file";
  testutil::write_file(dir + "/terrain.dem", old_text);
  s.task().idle().command(1057);
  area_in_degrees(s, "34.8", "34.2", "12.2", "12.8", "25", "37").press(CTL_OK);
  s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
  s.open_file(tkscript::contains("")).choose(dted + "/dmed");
  s.prompt("Enter number for 'NO DATA' elevation value").type("-32767");
  data_list(6);
  s.save_file("Save DEM file as").choose(dir + "/terrain");
  s.ask("terrain.dem already exists. Replace it?").answer("Cancel");
  data_list(-1);
  run_program();
  EXPECT_EQ(old_text, testutil::read_file(dir + "/terrain.dem"));
}

// Three questions of a save take their default when the user cancels them
// (Escape, the close box, the list's Cancel), and the save goes on: the
// grey enhancement (none), its number of standard deviations (2.0) and the
// JPEG quality (100), even over an earlier file the user agreed to replace.
TEST_F(OutputStep, ThreeSaveQuestionsTakeTheirDefaultOnEscapeAndTheSaveGoesOn) {
  testutil::write_file(dir + "/escaped.jpg", "an earlier file");
  import_adri();
  format_list(8);  // JPEG
  s.dialog(DLG_LIST).title("Gray Scale Enhancement Selection").press(CTL_CANCEL);
  s.save_file("Save JPEG file as").choose(dir + "/escaped.jpg");
  s.ask("escaped.jpg already exists. Replace it?").answer("Yes");
  s.prompt("Enter the JPEG Quality Factor (1-100)").cancel();
  format_list(8);
  enhancement(0);
  s.save_file("Save JPEG file as").choose(dir + "/typed.jpg");
  s.prompt("Enter the JPEG Quality Factor (1-100)").type("100");
  format_list(3);
  enhancement(3);  // Standard Deviation Stretch
  s.prompt("Enter number of standard deviations to use").cancel();
  s.save_file("Save geotiff file as").choose(dir + "/escaped.tif");
  format_list(3);
  enhancement(3);
  s.prompt("Enter number of standard deviations to use").type("2.0");
  s.save_file("Save geotiff file as").choose(dir + "/typed.tif");
  format_list(-1);
  run_program();
  EXPECT_EQ(testutil::read_file(dir + "/typed.jpg"), testutil::read_file(dir + "/escaped.jpg"));
  std::vector<placement::Raster> r;
  std::string error;
  ASSERT_TRUE(placement::read_rasters({dir + "/escaped.tif", dir + "/typed.tif"}, &r, &error))
      << error;
  EXPECT_TRUE(r[0].values == r[1].values);
}

// A failed save is shown when it happens; a save of the same step that
// works, before or after it, makes the step a success: no output error
// when the format list is closed.
TEST_F(OutputStep, OneFailedSaveDoesNotSpoilTheOthers) {
  import_adri();
  save(0, "first.tif");
  save(0, "adri");  // a directory
  s.error("Could not save " + dir + "/adri: Is a directory");
  format_list(-1);
  import_adri();
  save(0, "adri");
  s.error("Could not save " + dir + "/adri: Is a directory");
  save(0, "second.tif");
  format_list(-1);
  run_program();
  EXPECT_TRUE(testutil::file_exists(dir + "/first.tif"));
  EXPECT_TRUE(testutil::file_exists(dir + "/second.tif"));
}

// After a file that cannot be written, the next save dialog starts in the
// folder of the last file written (the start-up folder before any), in
// this output step and in the next.
TEST_F(OutputStep, TheNextSaveStartsWhereAFileWasLastWritten) {
  ASSERT_EQ(0, testutil::run_command("mkdir " + testutil::shell_quote(dir + "/out"), nullptr));
  import_adri();
  const struct {
    std::string starts_in, chosen;
    bool written;
  } saves[] = {{dir, "/proc/a.tif", false},
               {dir, dir + "/out/b.tif", true},
               {dir + "/out", "/proc/c.tif", false}};
  for (const auto& save : saves) {
    format_list(3);
    enhancement(0);
    s.save_file("Save geotiff file as").starts_in(save.starts_in).choose(save.chosen);
    if (!save.written) s.messages();  // the writer's
  }
  format_list(-1);
  import_adri();
  format_list(3);
  enhancement(0);
  s.save_file("Save geotiff file as").starts_in(dir + "/out").cancel();
  format_list(-1);
  run_program();
  EXPECT_TRUE(testutil::file_exists(dir + "/out/b.tif"));
}

// An output that is one of the files the import read, or that has the
// name of a folder's lock file, is refused as the save dialog answers,
// before any question about replacing it, and the save dialog comes back;
// once the output step is over that import's inputs are forgotten, so the
// next import (of another disc) may write over a file the first one read.
TEST_F(OutputStep, AnInputOfThisImportIsRefusedOneOfAnEarlierImportIsNot) {
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(dir + "/adri2", adrgw::sample_disc(adrgw::Product::ADRI), &error))
      << error;
  ASSERT_EQ(0, testutil::run_command("mkdir " + testutil::shell_quote(dir + "/locked"), nullptr));
  testutil::write_file(dir + "/locked/.ostrand.lock", "");
  const std::string own_lock = ".ostrand.lock." + std::to_string(getuid());
  const std::string header = dir + "/adri/TRANSH01.THF";
  const std::string before = testutil::read_file(header);
  import_adri();
  format_list(3);
  enhancement(0);
  s.save_file("Save geotiff file as").choose(header);
  s.error("The output file \"TRANSH01.THF\" is one of the input files.");
  s.save_file("Save geotiff file as").choose(dir + "/locked/.ostrand.lock");
  s.error("The output file \".ostrand.lock\" has the name of the folder's lock file.");
  s.save_file("Save geotiff file as").choose(dir + "/" + own_lock);
  s.error("The output file \"" + own_lock + "\" has the name of the folder's lock file.");
  s.save_file("Save geotiff file as").cancel();
  format_list(-1);
  import_adri("adri2");
  save(0, "adri/TRANSH01.THF");
  s.ask("TRANSH01.THF already exists. Replace it?").answer("Yes");
  format_list(-1);
  run_program();
  const std::string after = testutil::read_file(header);
  EXPECT_NE(before, after);
  std::vector<placement::Raster> r;
  ASSERT_TRUE(placement::read_rasters({header}, &r, &error)) << error;
  EXPECT_EQ(80, r[0].width);
  EXPECT_EQ(60, r[0].height);
  EXPECT_EQ("", testutil::read_file(dir + "/locked/.ostrand.lock"));
  EXPECT_FALSE(testutil::file_exists(dir + "/" + own_lock));
}

// ---- the lock of the output's folder ----

struct OutputLock : OutputStep {
  // Saves the import as GeoTIFF `name` in the folder `folder` of the
  // start-up folder.
  void save_in(const std::string& folder, const std::string& name = "new.tif") {
    save(0, folder + "/" + name);
  }
};

// The name of the user `uid` as the output step says it.
std::string user_called(uid_t uid) {
  const struct passwd* entry = ::getpwuid(uid);
  return entry ? entry->pw_name : "user " + std::to_string(uid);
}

// A lock that can not serve fails the save with one box: the file's name
// and what the output step says of the lock, in ostrandc's words (not the
// system's "Invalid argument" or "Permission denied"); the format list
// comes back, and nothing is written. So for a lock that holds text that
// is no list of renames, a damaged list, a folder under the lock's name,
// and a lock that another process holds longer than the save waits. The
// user's own lock that is refused keeps its bytes and its mode, though in
// the user's own folder that no one else may write locks are made 0600.
TEST_F(OutputLock, ALockThatCanNotServeShowsTheOutputStepsWordsInOneBox) {
  const std::string list =
      testutil::renames_list("forward", {".a.tif.Tm0001", "a.tif", "", "1:1:1.000000000", "0"});
  std::string damaged = list;
  damaged[damaged.size() - 2] = damaged[damaged.size() - 2] == '0' ? '1' : '0';
  const std::string folder_owner = user_called(::geteuid());
  const struct {
    const char* folder;
    std::string lock;  // its text; "" a folder, "held" a lock held meanwhile
    std::string said;  // what the output step says of it
  } cases[] = {
      {"foreign", "a note of the user's, not a list\n",
       "The lock foreign/.ostrand.lock holds a list of renames that is not this program's; "
       "remove it."},
      {"damaged", damaged,
       "The lock damaged/.ostrand.lock holds a list of renames that is damaged: its files "
       "(damaged/a.tif) are left as they are; remove the lock to go on."},
      {"folder", "",
       "Can not use the lock folder/.ostrand.lock: it is a folder of " + folder_owner +
           "'s; a lock must be a file with one link that only the folder's users may write, and "
           "they may remove this one."},
      {"held", "held", "Gave up waiting for the lock held/.ostrand.lock after 1 seconds."},
  };
  int holder = -1;
  import_adri();
  for (const auto& c : cases) {
    const std::string folder = dir + "/" + c.folder;
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    if (c.lock.empty()) {
      ASSERT_EQ(0, ::mkdir((folder + "/.ostrand.lock").c_str(), 0755));
    } else if (c.lock == "held") {
      holder = ::open((folder + "/.ostrand.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(holder, 0);
      ASSERT_EQ(0, ::flock(holder, LOCK_EX));
    } else {
      testutil::write_file(folder + "/.ostrand.lock", c.lock);
      ASSERT_EQ(0, ::chmod((folder + "/.ostrand.lock").c_str(), 0644));
    }
    save_in(c.folder);
    s.error("Could not save " + folder + "/new.tif: " + c.said);
  }
  format_list(-1);
  out_file_set_lock_wait(1);
  run_program();
  out_file_set_lock_wait(0);
  ::close(holder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(std::vector<std::string>{".ostrand.lock"}, testutil::listing(dir + "/" + c.folder));
    if (!c.lock.empty() && c.lock != "held") {
      const std::string lock = dir + "/" + c.folder + "/.ostrand.lock";
      EXPECT_EQ(c.lock, testutil::read_file(lock));
      struct stat st;
      ASSERT_EQ(0, ::stat(lock.c_str(), &st));
      EXPECT_EQ(0644u, st.st_mode & 07777);
    }
  }
  // The held lock's wait was shown while it lasted.
  EXPECT_TRUE(tkscript::shown("window 'ostrandw' closed")) << shown();
}

// The process as user 4201 (group 4201, a member of group 4300) while it
// lives, root kept as its saved user so that it is root again afterwards
// (every test also runs with all the others in one process).
class AsUser4201 {
 public:
  AsUser4201() : groups_(static_cast<size_t>(std::max(0, ::getgroups(0, nullptr)))) {
    groups_.resize(static_cast<size_t>(std::max(0, ::getgroups(static_cast<int>(groups_.size()),
                                                                groups_.data()))));
    const gid_t member[] = {4300};
    ok_ = ::setgroups(1, member) == 0 && ::setresgid(4201, 4201, 0) == 0 &&
          ::setresuid(4201, 4201, 0) == 0;
  }
  ~AsUser4201() {
    EXPECT_EQ(0, ::setresuid(0, 0, 0));
    EXPECT_EQ(0, ::setresgid(0, 0, 0));
    EXPECT_EQ(0, ::setgroups(groups_.size(), groups_.data()));
  }
  AsUser4201(const AsUser4201&) = delete;
  AsUser4201& operator=(const AsUser4201&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<gid_t> groups_;
  bool ok_ = false;
};

// A lock of user 4302's in a folder of the start-up folder, which user
// 4201 may not use: the folder's kind ("sticky", mode 1777; "setgid", root's
// group 4300, 2775; "own", user 4201's, 0775), its name, the lock's name and
// mode, and what the output step says of it.
struct Planted {
  std::string kind, folder, lock;
  mode_t mode;
  std::string said;
};

// Saves an import as user 4201 into each folder of `planted`, made here,
// with the lock's wait at 30 seconds: each save fails with one box that
// says what the output step says of the lock, at once, with no wait
// shown; each lock is left as it was, the only file of its folder.
void refused_at_once(OutputLock* t, const std::vector<Planted>& planted) {
  ASSERT_EQ(0, ::chmod(t->dir.c_str(), 0755));
  for (const Planted& p : planted) {
    const std::string folder = t->dir + "/" + p.folder, lock = folder + "/" + p.lock;
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, ::chown(folder.c_str(), p.kind == "own" ? 4201 : 0,
                         p.kind == "own" ? 4201 : p.kind == "setgid" ? 4300 : 0));
    ASSERT_EQ(0, ::chmod(folder.c_str(), p.kind == "sticky"   ? 01777
                                         : p.kind == "setgid" ? 02775
                                                              : 0775));
    testutil::write_file(lock, "");
    ASSERT_EQ(0, ::chmod(lock.c_str(), p.mode));
    ASSERT_EQ(0, ::chown(lock.c_str(), 4302, 4302));
  }
  t->import_adri();
  for (const Planted& p : planted) {
    t->save_in(p.folder);
    t->s.error("Could not save " + t->dir + "/" + p.folder + "/new.tif: " + p.said);
  }
  t->format_list(-1);
  out_file_set_lock_wait(30);
  const auto start = std::chrono::steady_clock::now();
  {
    AsUser4201 user;
    ASSERT_TRUE(user.ok());
    t->run_program();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  out_file_set_lock_wait(0);
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_FALSE(tkscript::shown(tkscript::contains("Waiting for another process"))) << t->shown();
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.folder);
    const std::string folder = t->dir + "/" + p.folder;
    EXPECT_EQ(std::vector<std::string>{p.lock}, testutil::listing(folder));
    struct stat st;
    ASSERT_EQ(0, ::lstat((folder + "/" + p.lock).c_str(), &st));
    EXPECT_EQ(p.mode, st.st_mode & 07777);
    EXPECT_EQ(4302u, st.st_uid);
  }
}

// In a folder with the sticky bit (such as /tmp) the user's own lock,
// ".ostrand.lock.UID", must be the user's file: another user's file there,
// whatever its mode, refuses the save in ostrandc's words, naming its owner
// and who may remove it.
TEST_F(OutputLock, AnotherUsersLockInAStickyFolderShowsTheOutputStepsWords) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the lock file another owner";
  std::vector<Planted> planted;
  for (const mode_t mode : {0600, 0644, 0666}) {
    const std::string folder = "sticky" + std::to_string(mode / 64) +
                               std::to_string(mode / 8 % 8) + std::to_string(mode % 8);
    planted.push_back({"sticky", folder, ".ostrand.lock.4201", mode,
                       "Can not take the lock " + folder + "/.ostrand.lock.4201, a file of " +
                           user_called(4302) +
                           "'s: Permission denied; only its owner or the folder's owner may "
                           "remove it."});
  }
  refused_at_once(this, planted);
}

// A lock that the user may not open, another user's in a folder that a
// group shares or in the user's own folder that the group may write, is
// refused at once as ostrandc's check before an import refuses it: no
// process holds it, and no wait is shown.
TEST_F(OutputLock, ALockTheUserMayNotOpenIsRefusedWithoutAWait) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the lock file another owner";
  std::vector<Planted> planted;
  for (const char* kind : {"setgid", "own"})
    planted.push_back({kind, kind, ".ostrand.lock", 0600,
                       "Can not take the lock " + std::string(kind) + "/.ostrand.lock, a file of " +
                           user_called(4302) +
                           "'s: Permission denied; the folder's users may remove it."});
  refused_at_once(this, planted);
}

// A lock that another process holds: the save shows the wait in a window of
// its own, with Cancel, while the program goes on drawing; Cancel, and
// Escape or the close box, stop the wait at once: no box, nothing written
// (no temporary left either), and the save dialog comes back in the folder
// chosen. Meanwhile the program's other windows take no command: a browse
// window's Save As does nothing.
TEST_F(OutputLock, AWaitForTheLockIsStoppedByCancelEscapeOrTheCloseBox) {
  const std::string folder = dir + "/held";
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
  const int holder =
      ::open((folder + "/.ostrand.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(0, ::flock(holder, LOCK_EX));
  // A listing's browse window.
  s.task().idle().command(1007);
  s.dialog(DLG_ADRI_SELECT).press(CTL_OK);
  s.open_file(tkscript::Text()).choose(dir + "/adri/TRANSH01.THF");
  import_adri();
  save_in("held");
  s.when("Quality Information File Listing").command(M_FILE_SAVE_AS);
  s.when("ostrandw").press(CTL_CANCEL);
  s.save_file("Save geotiff file as").starts_in(folder).choose(folder + "/new.tif");
  s.when("ostrandw").close();  // the close box; Escape closes it as well
  s.save_file("Save geotiff file as").cancel();
  format_list(-1);
  out_file_set_lock_wait(30);
  run_program();
  out_file_set_lock_wait(0);
  ::close(holder);
  EXPECT_EQ(std::vector<std::string>{".ostrand.lock"}, testutil::listing(folder));
  EXPECT_FALSE(tkscript::shown(tkscript::contains("error:"))) << shown();
  EXPECT_TRUE(
      tkscript::shown("window 'ostrandw' [10] Waiting for another process to release the lock"))
      << shown();
  EXPECT_TRUE(tkscript::shown("window 'ostrandw' [11] held/.ostrand.lock")) << shown();
}

}  // namespace
