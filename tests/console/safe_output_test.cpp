// ostrandc never loses or overwrites a user's file it was not asked to, and
// never runs without end: outputs replace their names only when complete
// (a failed re-run, a symbolic link, a stopped run), every "-o" name counts
// from the start-up directory, an output over an input is refused, product
// files that are not regular files are refused at once, and a listing that
// cannot be written fails.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <iostream>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/adrg_disc_writer.h"
#include "support/cac_writer.h"
#include "support/crp_writer.h"
#include "support/dbdb5_writer.h"
#include "support/dbdbv_writer.h"
#include "support/dgiwg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/etopo5_writer.h"
#include "support/fuse_mounts.h"
#include "support/it_writer.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

using namespace testutil;  // the -outt codes OUTT_...

const char* const kArea = "-datt ADRG -extt 3 -parm 22 30 2 10 200 200 -intt 1 -imgo 2 -nostatus";

// The sample ADRG disc, written once for the whole program.
const std::string& disc() {
  static const std::string dir = [] {
    const std::string d = make_temp_dir("safe_disc") + "/disc";
    std::string error;
    EXPECT_TRUE(adrgw::write_disc(d, adrgw::sample_disc(adrgw::Product::ADRG), &error)) << error;
    return d;
  }();
  return dir;
}

using testutil::listing;

// Runs ostrandc in `dir` under a shell prefix (a file size limit, a timer),
// standard error with standard output.
Ran ostrandc_with(const std::string& dir, const std::string& prefix, const std::string& args) {
  Ran r;
  r.status = run_command("cd " + shell_quote(dir) + " && " + prefix + " " +
                             shell_quote(built_program("ostrandc")) + " " + args,
                         &r.out, true);
  return r;
}

// Files may not grow past 1 KiB: the write that would pass it fails (EFBIG)
// and the run reports it, never ended by the limit's signal.
const char* const kSmallFiles = "ulimit -f 1;";

// The prefix that runs ostrandc as a user bound by file permissions: user
// nobody through setpriv when the tests run as root (for whom every file is
// writable and every directory readable), else none.  False when root
// cannot change user.
bool unprivileged(std::string* prefix) {
  prefix->clear();
  if (::geteuid() != 0) return true;
  if (!have_tool("setpriv")) return false;
  *prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  return true;
}

// A scratch directory that every user may enter, with an ADRG disc of its
// own at "disc" that every user may read.
std::string open_top_with_disc(const std::string& tag) {
  const std::string top = make_temp_dir(tag);
  EXPECT_EQ(0, ::chmod(top.c_str(), 0755));
  std::string error;
  EXPECT_TRUE(adrgw::write_disc(top + "/disc", adrgw::sample_disc(adrgw::Product::ADRG), &error))
      << error;
  return top;
}

// Whether the file `name` of directory `dir` holds what the same run wrote
// into `ref`, a directory whose path is as long (a TIFF holds the path it
// was written to).
bool same_as_run(const std::string& dir, const std::string& ref, const std::string& name) {
  std::string bytes = read_file(dir + "/" + name);
  const std::string from = dir + "/", to = ref + "/";
  for (size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size())
    bytes.replace(at, from.size(), to);
  return bytes == read_file(ref + "/" + name);
}

// The shell words that start `program` with the output helper's test hook
// holding it between the renames of a group: in the background, its pid in
// $a, once the hook's file `held` exists (or the run has ended).
// (OSTRAND_TEST_HOLD_TEMPORARY for `hook` holds it right after it makes a
// temporary.)
std::string start_held(const std::string& held, const std::string& command,
                       const char* hook = "OSTRAND_TEST_HOLD_RENAMES") {
  return std::string(hook) + "=" + shell_quote(held) + " " + command +
         " & a=$!; n=0; while [ ! -e " + shell_quote(held) +
         " ] && kill -0 $a 2>/dev/null && [ $n -lt 12000 ]; do sleep 0.01; n=$((n+1)); done; ";
}

// A re-run whose write fails leaves the earlier good file, and each of its
// companions, exactly as they were, with no temporary beside them.
TEST(SafeOutput, FailedRerunKeepsTheEarlierFiles) {
  const struct {
    int outt;
    const char* name;
    std::vector<std::string> files;  // the name and its companions
  } cases[] = {
      {OUTT_VANU, "out.adr", {"out.adr"}},    {OUTT_SUN, "out.srs", {"out.srs"}},
      {OUTT_LAN, "out.lan", {"out.lan"}},     {OUTT_TIFF, "out.tif", {"out.tif"}},
      {OUTT_GEOTIFF, "out.tif", {"out.tif"}}, {OUTT_PNM, "out.pnm", {"out.pnm"}},
      {OUTT_BMP, "out.bmp", {"out.bmp"}},     {OUTT_MAPINFO, "out.tab", {"out.tab", "out.tif"}},
      {OUTT_PNG, "out.png", {"out.png"}},     {OUTT_ARCVIEW, "out.tfw", {"out.tfw", "out.tif"}},
      {OUTT_JPEG, "out.jpg", {"out.jpg"}},    {OUTT_SGI, "out.rgb", {"out.rgb"}},
  };
  const std::string top = make_temp_dir("safe_rerun");
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -outt " + std::to_string(c.outt));
    const std::string dir = top + "/run" + std::to_string(serial++);
    ::mkdir(dir.c_str(), 0777);
    const std::string args = std::string(kArea) + " -outt " + std::to_string(c.outt) + " -cd " +
                             disc() + " -o " + c.name;
    const Ran good = ostrandc_with(dir, "", args);
    ASSERT_EQ(0, good.status) << good.out;
    std::vector<std::string> before;
    for (const std::string& f : c.files) before.push_back(read_file(dir + "/" + f));
    const std::vector<std::string> names = listing(dir);

    const Ran failed = ostrandc_with(dir, kSmallFiles, args);
    EXPECT_EQ(1, failed.status) << failed.out;
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_TRUE(before[i] == read_file(dir + "/" + c.files[i])) << c.files[i] << " changed";
    EXPECT_EQ(names, listing(dir));
  }
}

// A name that is a symbolic link: a failed write leaves the link and its
// target as they were; a good one replaces the target whole and keeps the
// link.
TEST(SafeOutput, LinkTargetIntactAfterFailureReplacedAfterSuccess) {
  const std::string top = make_temp_dir("safe_link");
  ::mkdir((top + "/keep").c_str(), 0777);
  write_file(top + "/keep/real.tif", "an earlier file");
  ASSERT_EQ(0, ::symlink("keep/real.tif", (top + "/link.tif").c_str()));
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) + " -cd " +
                           disc() + " -o link.tif";
  const Ran failed = ostrandc_with(top, kSmallFiles, args);
  EXPECT_EQ(1, failed.status) << failed.out;
  EXPECT_EQ("an earlier file", read_file(top + "/keep/real.tif"));
  EXPECT_EQ(std::vector<std::string>{"real.tif"}, listing(top + "/keep"));

  const Ran good = ostrandc_with(top, "", args);
  EXPECT_EQ(0, good.status) << good.out;
  struct stat st;
  ASSERT_EQ(0, ::lstat((top + "/link.tif").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(0u, read_file(top + "/keep/real.tif").find("II*"));
  EXPECT_EQ(std::vector<std::string>{"real.tif"}, listing(top + "/keep"));
  std::string info;
  EXPECT_EQ(0, run_command("gdalinfo " + shell_quote(top + "/link.tif"), &info, true)) << info;
  EXPECT_NE(std::string::npos, info.find("Size is 200, 200")) << info;
}

// A run stopped while it writes its output (SIGTERM, SIGKILL) leaves
// nothing under the name; a terminated one leaves no temporary either.
TEST(SafeOutput, StoppedRunLeavesNoPartialFile) {
  const std::string top = make_temp_dir("safe_stop");
  for (const char* signal_name : {"TERM", "KILL"}) {
    SCOPED_TRACE(signal_name);
    const std::string dir = top + "/" + signal_name;
    ::mkdir(dir.c_str(), 0777);
    // Large enough to be still running when the signal comes.
    const std::string args =
        "-datt ADRG -extt 3 -parm 22 30 2 10 6000 6000 -intt 2 -imgo 1 -nostatus -outt " +
        std::to_string(OUTT_GEOTIFF) + " -cd " + disc() + " -o big.tif";
    std::string out;
    const std::string cmd =
        "cd " + shell_quote(dir) + " && { " + shell_quote(built_program("ostrandc")) + " " + args +
        " >log.txt 2>&1 & pid=$!; n=0; "
        // the signal comes once the output is being written
        "while ! ls -a | grep -q '^\\.big\\.tif\\.' && [ $n -lt 3000 ]; do "
        "kill -0 $pid 2>/dev/null || break; sleep 0.01; n=$((n+1)); done; kill -" +
        signal_name + " $pid; wait $pid; echo $?; }";
    ASSERT_EQ(0, run_command(cmd, &out));
    if (out == "0\n") GTEST_SKIP() << "the import ended before the signal";
    std::vector<std::string> names = listing(dir);
    const bool named = std::find(names.begin(), names.end(), "big.tif") != names.end();
    if (named) {
      // On a loaded machine the signal can come after the run has renamed its
      // finished file into place (while it is exiting): the file under the
      // name must then be the whole image, never a part of one.
      std::string info;
      EXPECT_EQ(0, run_command("gdalinfo -checksum " + shell_quote(dir + "/big.tif"), &info, true))
          << info;
      EXPECT_EQ(std::string::npos, info.find("ERROR")) << info;
      EXPECT_NE(std::string::npos, info.find("Checksum=")) << info;
      names.erase(std::find(names.begin(), names.end(), "big.tif"));
    }
    if (std::string(signal_name) == "TERM") {
      // A caught signal removes the temporary: only the log is left.
      EXPECT_EQ(std::vector<std::string>{"log.txt"}, names);
    }
  }
}

// A run ended by SIGPIPE (its float grid's data file a FIFO whose reader
// goes after one byte) removes the temporary of the header it has written,
// and leaves the earlier header as it was.
TEST(SafeOutput, ARunEndedByABrokenPipeRemovesItsTemporaries) {
  if (!have_tool("mkfifo")) GTEST_SKIP() << "no mkfifo";
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const std::string dir = make_temp_dir("safe_pipe");
  write_file(dir + "/g.hdr", "keep");
  ASSERT_EQ(0, ::mkfifo((dir + "/g.fil").c_str(), 0644));
  // More than a pipe holds, so that the run is still writing when the
  // reader goes.
  const Ran r =
      ostrandc_with(dir, "{ timeout 60 head -c 1 g.fil >/dev/null 2>&1 & } ;",
                    "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 300 300 -intt 2 "
                    "-nostatus -outt " +
                        std::to_string(OUTT_FLOAT_GRID) + " -cd " + shell_quote(dted) + " -o g");
  // Ended by the signal (or, where SIGPIPE was ignored when the test
  // started, failed by the write).
  EXPECT_TRUE(r.status == 128 + SIGPIPE || r.status == 1) << r.status << r.out;
  EXPECT_EQ((std::vector<std::string>{"g.fil", "g.hdr"}), listing(dir));
  EXPECT_EQ("keep", read_file(dir + "/g.hdr"));
}

// The elevation writers' files (each writer's file, the float grid's header
// and data, the 3D shapefile's three) take their names from the "-o" name's
// last extension and, after a re-run whose write fails, stay exactly as the
// good run left them.  The DTED cell is written by GDAL.
TEST(SafeOutput, ElevationCompanionsFollowTheNameAndSurviveAFailedRerun) {
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const struct {
    int outt;
    const char* name;
    std::vector<std::string> files;  // what the writer makes of the name
  } cases[] = {
      {OUTT_DEM, "a.b.c.dem", {"a.b.c.dem"}},
      {OUTT_FLOAT_GRID, "a.b.c.flt", {"a.b.c.fil", "a.b.c.hdr"}},
      {OUTT_ASCII_GRID, "a.b.c.fil", {"a.b.c.fil"}},
      {OUTT_LATTICE, "a.b.c.lat", {"a.b.c.lat"}},
      {OUTT_VISTA, "a.b.c.dem", {"a.b.c.dem"}},
      {OUTT_VRML, "a.b.c.wrl", {"a.b.c.wrl"}},
      {OUTT_DXF, "a.b.c.dxf", {"a.b.c.dxf"}},
      {OUTT_SHAPE3D, "a.b.c.shp", {"a.b.c.dbf", "a.b.c.shp", "a.b.c.shx"}},
  };
  const std::string top = make_temp_dir("safe_elevation");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = top + "/" + std::to_string(c.outt);
    ::mkdir(dir.c_str(), 0777);
    for (const char* other : {"a.dem", "a.fil", "a.hdr"}) write_file(dir + "/" + other, "keep");
    const std::string args =
        "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 25 37 -intt 2 -nostatus "
        "-outt " +
        std::to_string(c.outt) + " -cd " + shell_quote(dted) + " -o " + c.name;
    const Ran good = ostrandc_with(dir, "", args);
    ASSERT_EQ(0, good.status) << good.out;
    std::vector<std::string> expected = {"a.dem", "a.fil", "a.hdr"};
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listing(dir));
    for (const char* other : {"a.dem", "a.fil", "a.hdr"})
      EXPECT_EQ("keep", read_file(dir + "/" + other)) << other;
    std::vector<std::string> before;
    for (const std::string& f : c.files) before.push_back(read_file(dir + "/" + f));

    const Ran failed = ostrandc_with(dir, kSmallFiles, args);
    EXPECT_EQ(1, failed.status) << failed.out;
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_TRUE(before[i] == read_file(dir + "/" + c.files[i])) << c.files[i] << " changed";
    EXPECT_EQ(expected, listing(dir));
  }
}

// An import that reads no pixel from any image fails and writes nothing: a
// polar image whose origin is moved away from the pole puts every output
// pixel outside it.
TEST(SafeOutput, ImportThatReadsNothingFails) {
  const std::string top = make_temp_dir("safe_nothing");
  const adrgw::Disc polar = adrgw::polar_cap_disc();
  std::string error;
  const std::string disc = top + "/polar";
  ASSERT_TRUE(adrgw::write_disc(disc, polar, &error)) << error;
  const std::string args =
      "-datt ADRG -extt 2 -parm 82 84 -10 10 1 -intt 1 -imgo 1 -nostatus "
      "-outt " +
      std::to_string(OUTT_GEOTIFF) + " -cd " + disc + " -o ";
  const Ran good = ostrandc_with(top, "", args + "good.tif");
  ASSERT_EQ(0, good.status) << good.out;

  const adrgw::Layout layout = adrgw::image_layout(polar, 0, 0);
  const std::string origin = adrgw::dms_lon(layout.origin_lon) + adrgw::dms_lat(layout.origin_lat);
  const std::string moved = adrgw::dms_lon(layout.origin_lon) + adrgw::dms_lat(10);
  const std::string gen = disc + "/POLARN01/POLARN01.GEN";
  std::string bytes = read_file(gen);
  const size_t at = bytes.find(origin);
  ASSERT_NE(std::string::npos, at) << "no image origin in the GEN";
  bytes.replace(at, origin.size(), moved);
  write_file(gen, bytes);
  const Ran r = ostrandc_with(top, "", args + "bad.tif");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("No pixel of the area could be read")) << r.out;
  EXPECT_FALSE(file_exists(top + "/bad.tif"));
}

// Runs `first` (a command that runs ostrandc) in `dir`, held by the test
// hook between its renames (its marker `held`), then `second`, and lets the
// first go on once the second has ended or says that it waits: their
// outputs go to `logs`/first.log and second.log, emptied first (the wait
// for the second's words must never read an earlier run's).  `between`
// (shell words) runs once the first is held.  → "first STATUS\nsecond
// STATUS\n".
std::string runs_at_once(const std::string& dir, const std::string& first,
                         const std::string& second, const std::string& logs,
                         const std::string& held, const std::string& between = "") {
  const std::string second_log = shell_quote(logs + "/second.log");
  const std::string script =
      "cd " + shell_quote(dir) + " || exit 1; : >" + second_log + "; : >" +
      shell_quote(logs + "/first.log") + "; " +
      start_held(held, first + " >" + shell_quote(logs + "/first.log") + " 2>&1") + between +
      second + " >" + second_log +
      " 2>&1 & b=$!; n=0; while kill -0 $b 2>/dev/null && "
      "! grep -q 'Waiting for another process to release the lock' " +
      second_log + " && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done; rm -f " +
      shell_quote(held) + "; wait $a; echo first $?; wait $b; echo second $?";
  std::string out;
  EXPECT_EQ(0, run_command(script, &out, true)) << out;
  return out;
}

// Two runs write the same MapInfo output (a table and its image) at once,
// the first held between its two renames by the output helper's test hook,
// in a directory open to all, in one its user may write but not read (mode
// 0333), and in one with the sticky bit (mode 1777), where another user's
// ".ostrand.lock" is removed while the first run is held: the user's runs
// there keep apart by the user's own lock.  The second says that it waits
// for the lock and waits, and the names end with both files of one run,
// never the table of one run beside the image of the other; no lock file
// or temporary is left.
TEST(SafeOutput, RunsAtOnceNeverMixTheirCompanionFiles) {
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = open_top_with_disc("safe_concurrent");
  const std::string first = std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) +
                            " -cd " + top + "/disc -o out.tab";
  std::string second = first;
  second.replace(second.find("200 200"), 7, "120 90");
  // Each run alone, in directories whose paths are as long as the shared
  // ones.
  const std::string refs = top + "/refs";
  ::mkdir(refs.c_str(), 0777);
  for (const char* alone : {"ref1", "ref2"}) {
    const std::string dir = refs + "/" + alone;
    ::mkdir(dir.c_str(), 0777);
    const Ran r = ostrandc_with(dir, "", alone == std::string("ref1") ? first : second);
    ASSERT_EQ(0, r.status) << r.out;
  }
  const std::string program = as_user + " " + shell_quote(built_program("ostrandc"));
  for (const mode_t mode : {0777, 0333, 01777}) {
    SCOPED_TRACE(mode == 0777   ? "open directory"
                 : mode == 0333 ? "directory the user cannot read"
                                : "directory with the sticky bit");
    const bool sticky = mode == 01777;
    if (sticky && ::geteuid() != 0) continue;  // another user's lock needs root
    const std::string run = top + (mode == 0777 ? "/o777" : mode == 0333 ? "/o333" : "/s777");
    const std::string both = run + "/both", held = run + "/hold/held";
    ::mkdir(run.c_str(), 0755);
    ::mkdir((run + "/hold").c_str(), 0777);
    ::chmod((run + "/hold").c_str(), 0777);
    ASSERT_EQ(0, ::mkdir(both.c_str(), mode));
    ASSERT_EQ(0, ::chmod(both.c_str(), mode));
    if (sticky) {
      write_file(both + "/.ostrand.lock", "");
      ASSERT_EQ(0, ::chown((both + "/.ostrand.lock").c_str(), 1, 1));
    }
    // In the sticky directory the other user's lock is gone once the first
    // run is held.
    const std::string out =
        runs_at_once(both, program + " " + first, program + " " + second, run, held,
                     sticky ? "rm -f .ostrand.lock; " : "");
    const std::string second_log = read_file(run + "/second.log");
    EXPECT_EQ("first 0\nsecond 0\n", out) << read_file(run + "/first.log") << second_log;
    const std::string lock = sticky ? ".ostrand.lock.65534\n" : ".ostrand.lock\n";
    EXPECT_NE(std::string::npos,
              second_log.find("Waiting for another process to release the lock " + lock))
        << second_log;
    ASSERT_EQ(0, ::chmod(both.c_str(), 0755));
    const bool table1 = same_as_run(both, refs + "/ref1", "out.tab");
    const bool image1 = same_as_run(both, refs + "/ref1", "out.tif");
    const bool table2 = same_as_run(both, refs + "/ref2", "out.tab");
    const bool image2 = same_as_run(both, refs + "/ref2", "out.tif");
    EXPECT_TRUE((table1 && image1) || (table2 && image2))
        << "table of run 1: " << table1 << ", of run 2: " << table2
        << "; image of run 1: " << image1 << ", of run 2: " << image2;
    EXPECT_EQ((std::vector<std::string>{"out.tab", "out.tif"}), listing(both));
  }
}

// A run that opens the lock just before its holder, done, removes it takes
// the lock anew (the file it opened has no name left), and both runs write
// their files; before, it refused the output ("a file ... with 0 links").
TEST(SafeOutput, ALockRemovedByItsHolderAsItIsOpenedIsTakenAnew) {
  const std::string top = open_top_with_disc("safe_lock_gone");
  const std::string both = top + "/both", held = top + "/held", opened = top + "/opened";
  ASSERT_EQ(0, ::mkdir(both.c_str(), 0755));
  const std::string program = shell_quote(built_program("ostrandc")) + " " + kArea + " -outt " +
                              std::to_string(OUTT_MAPINFO) + " -cd " + top + "/disc -o ";
  const std::string script =
      "cd " + shell_quote(both) + " || exit 1; " +
      start_held(held, program + "first.tab >../first.log 2>&1") +
      "OSTRAND_TEST_HOLD_LOCK_OPEN=" + shell_quote(opened) + " " + program +
      "second.tab >../second.log 2>&1 & b=$!; n=0; while [ ! -e " + shell_quote(opened) +
      " ] && kill -0 $b 2>/dev/null && [ $n -lt 12000 ]; do sleep 0.01; n=$((n+1)); done; rm -f " +
      shell_quote(held) + "; wait $a; echo first $?; rm -f " + shell_quote(opened) +
      "; wait $b; echo second $?";
  std::string out;
  ASSERT_EQ(0, run_command(script, &out, true)) << out;
  EXPECT_EQ("first 0\nsecond 0\n", out)
      << read_file(top + "/first.log") << read_file(top + "/second.log");
  EXPECT_EQ((std::vector<std::string>{"first.tab", "first.tif", "second.tab", "second.tif"}),
            listing(both));
}

// A wrapper that locks the output directory for the run's whole life
// ("flock DIR ostrandc ...") does not hold the run: it writes its table and
// image and ends.
TEST(SafeOutput, ADirectoryLockedByAWrapperDoesNotHoldTheRun) {
  if (!have_tool("flock")) GTEST_SKIP() << "no flock";
  const std::string top = make_temp_dir("safe_wrapper");
  ::mkdir((top + "/out").c_str(), 0777);
  const Ran r = ostrandc_with(top, "timeout 30 flock out",
                              std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) +
                                  " -cd " + disc() + " -o out/a.tif");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Waiting")) << r.out;
  EXPECT_EQ((std::vector<std::string>{"a.tab", "a.tif"}), listing(top + "/out"));
}

// A MapInfo run of the disc `disc_dir` as `prefix` (a user; "" this one)
// in `dir`, over an earlier, smaller pair of its files, sent `signal` while
// the test hook holds it between its renames; `ref` receives the files of
// the same run alone, `log` what the run said (the folders are made when
// missing).  → its exit status, or -1.
int mapinfo_signalled_in(const std::string& dir, const std::string& ref, const std::string& prefix,
                         const std::string& disc_dir, const char* signal, const std::string& log) {
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) + " -cd " +
                           disc_dir + " -o out.tab";
  std::string earlier = args;
  earlier.replace(earlier.find("200 200"), 7, "120 90");
  ::mkdir(ref.c_str(), 0777);
  ::mkdir(dir.c_str(), 0777);
  if (ostrandc_with(ref, prefix, args).status != 0 || ostrandc_with(dir, prefix, earlier).status != 0)
    return -1;
  const std::string held = log + ".held";
  const std::string program = prefix + " " + shell_quote(built_program("ostrandc"));
  const std::string script = "cd " + shell_quote(dir) + " || exit 1; " +
                             start_held(held, program + " " + args + " >" + log + " 2>&1") +
                             "kill -" + signal + " $a; rm -f " + shell_quote(held) +
                             "; wait $a; echo $?";
  std::string out;
  if (run_command(script, &out, true) != 0) return -1;
  return std::atoi(out.c_str());
}

// A MapInfo run in `top`/out, over an earlier, smaller pair of its files,
// sent `signal` while the test hook holds it between its renames; `top`/ref
// holds the files of the same run alone.  → the run's exit status, or -1.
int mapinfo_run_signalled_between_renames(const std::string& top, const char* signal) {
  return mapinfo_signalled_in(top + "/out", top + "/ref", "", disc(), signal, top + "/run.log");
}

// The next run in `dir` after one killed between the renames of its
// MapInfo pair (a single GeoTIFF, other.tif, of the disc `disc_dir`, under
// the shell prefix `prefix`) completes the pair first and says so: both
// files are then those of the same run in `ref`.
void expect_completed_by_next_run(const std::string& dir, const std::string& prefix,
                                  const std::string& disc_dir, const std::string& ref) {
  const Ran next = ostrandc_with(dir, prefix,
                                 std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                     " -cd " + disc_dir + " -o other.tif");
  EXPECT_EQ(0, next.status) << next.out;
  EXPECT_NE(std::string::npos,
            next.out.find("Completed the output of an interrupted run: out.tab, out.tif\n"))
      << next.out;
  EXPECT_TRUE(same_as_run(dir, ref, "out.tab"));
  EXPECT_TRUE(same_as_run(dir, ref, "out.tif"));
}

// A signal that comes between the renames of a group (SIGTERM while the
// test hook holds the run there) arrives after the last: the run ends by it
// with both of its files in place of an earlier pair, and leaves no
// temporary or lock file.
TEST(SafeOutput, ASignalBetweenRenamesArrivesAfterTheLast) {
  const std::string top = make_temp_dir("safe_signal");
  const std::string ref = top + "/ref", dir = top + "/out";
  EXPECT_EQ(143, mapinfo_run_signalled_between_renames(top, "TERM")) << read_file(top + "/run.log");
  EXPECT_TRUE(same_as_run(dir, ref, "out.tab"));
  EXPECT_TRUE(same_as_run(dir, ref, "out.tif"));
  EXPECT_EQ((std::vector<std::string>{"out.tab", "out.tif"}), listing(dir));
}

// A run killed outright (SIGKILL) between the renames of a group, held
// there by the test hook, leaves its new table beside the earlier image and
// the list of its renames in the lock file.  The next run that writes in
// that directory (a single GeoTIFF here) completes the group first and says
// so: both files are then the killed run's, and no temporary, backup or
// lock file is left.
TEST(SafeOutput, ARunKilledBetweenRenamesIsCompletedByTheNext) {
  const std::string top = make_temp_dir("safe_killed");
  const std::string ref = top + "/ref", dir = top + "/out";
  ASSERT_EQ(137, mapinfo_run_signalled_between_renames(top, "KILL")) << read_file(top + "/run.log");
  EXPECT_TRUE(same_as_run(dir, ref, "out.tab"));
  EXPECT_FALSE(same_as_run(dir, ref, "out.tif"));
  EXPECT_NE(std::string::npos, read_file(dir + "/.ostrand.lock").find("out.tif"));

  expect_completed_by_next_run(dir, "", disc(), ref);
  EXPECT_EQ((std::vector<std::string>{"other.tif", "out.tab", "out.tif"}), listing(dir));
}

// A signal that comes right after a temporary is made (the test hook holds
// the run between its creation and its registration) arrives once it is
// registered: the run ends by it and removes the temporary.
TEST(SafeOutput, ASignalRightAfterATemporaryIsMadeRemovesIt) {
  const std::string top = make_temp_dir("safe_made");
  const std::string dir = top + "/out", held = top + "/held";
  ::mkdir(dir.c_str(), 0777);
  const std::string run = shell_quote(built_program("ostrandc")) + " " + kArea + " -outt " +
                          std::to_string(OUTT_GEOTIFF) + " -cd " + disc() + " -o out.tif";
  const std::string script =
      "cd " + shell_quote(dir) + " || exit 1; " +
      start_held(held, run + " >../run.log 2>&1", "OSTRAND_TEST_HOLD_TEMPORARY") +
      "kill -TERM $a; rm -f " + shell_quote(held) + "; wait $a; echo $?";
  std::string out;
  ASSERT_EQ(0, run_command(script, &out, true)) << out;
  EXPECT_EQ("143\n", out) << read_file(top + "/run.log");
  EXPECT_EQ(std::vector<std::string>{}, listing(dir));
}

// Several "-o" names: each counts from the directory the command started
// in, whatever was written before it.
TEST(SafeOutput, EveryOutputNameCountsFromTheStartDirectory) {
  const std::string top = make_temp_dir("safe_names");
  ::mkdir((top + "/archive").c_str(), 0777);
  const Ran r = ostrandc_with(top, "",
                              std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                  " -cd " + disc() + " -o archive/a.tif b.tif");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(std::vector<std::string>{"a.tif"}, listing(top + "/archive"));
  EXPECT_TRUE(file_exists(top + "/b.tif"));
}

// MapInfo and ArcView put their TIFF beside the named file under the name's
// own extension replaced, never under the text before its first dot.  A
// name that is the TIFF's own (".tif" or ".tiff"), in any letter case, names
// the TIFF, and the text file takes its own extension beside it, where GDAL
// finds it and georeferences the image.
TEST(SafeOutput, CompanionNamesReplaceTheLastExtension) {
  const std::string top = make_temp_dir("safe_dots");
  for (int outt : {OUTT_MAPINFO, OUTT_ARCVIEW}) {
    const std::string dir = top + "/" + std::to_string(outt);
    ::mkdir(dir.c_str(), 0777);
    write_file(dir + "/a.tif", "not to be touched");
    const bool mapinfo = outt == OUTT_MAPINFO;
    const std::string run =
        std::string(kArea) + " -outt " + std::to_string(outt) + " -cd " + disc() + " -o ";
    const char* name = mapinfo ? "a.b.c.tab" : "a.b.c.tfw";
    const Ran r = ostrandc_with(dir, "", run + name);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("not to be touched", read_file(dir + "/a.tif"));
    EXPECT_EQ((std::vector<std::string>{name, "a.b.c.tif", "a.tif"}), listing(dir));

    for (const std::string stem : {"AREA.TIF", "area.tiff", "Area.TIFF"}) {
      SCOPED_TRACE(stem);
      const std::string image = dir + "/image_" + stem;
      ::mkdir(image.c_str(), 0777);
      const Ran tif = ostrandc_with(image, "", run + stem);
      EXPECT_EQ(0, tif.status) << tif.out;
      const std::string text = stem.substr(0, stem.find('.')) + (mapinfo ? ".tab" : ".tfw");
      std::vector<std::string> both = {stem, text};
      std::sort(both.begin(), both.end());
      EXPECT_EQ(both, listing(image));
      std::string info;
      EXPECT_EQ(0, run_command("gdalinfo " + shell_quote(image + "/" + stem), &info, true)) << info;
      EXPECT_NE(std::string::npos, info.find(image + "/" + text)) << info;
      EXPECT_NE(std::string::npos, info.find("Origin = ")) << info;
    }
  }
}

// Inputs are product files only: an output that is one of them is refused
// before anything is written; a FIFO or a device in place of a product file
// is refused at once, by the import and by the listing.
TEST(SafeOutput, InputsAreNeverOutputsAndOnlyRegularFiles) {
  const std::string top = make_temp_dir("safe_inputs");
  std::string error;
  const std::string own = top + "/disc";
  ASSERT_TRUE(adrgw::write_disc(own, adrgw::sample_disc(adrgw::Product::ADRG), &error)) << error;
  const std::string img = own + "/ABCDEF01/ABCDEF01.IMG";
  const std::string image = read_file(img);
  const Ran over = ostrandc_with(
      top, "",
      std::string(kArea) + " -outt " + std::to_string(OUTT_PNM) + " -cd " + own + " -o " + img);
  EXPECT_EQ(1, over.status) << over.out;
  EXPECT_NE(std::string::npos, over.out.find("is one of the input files")) << over.out;
  EXPECT_TRUE(image == read_file(img));
  EXPECT_EQ(std::vector<std::string>{"disc"}, listing(top));

  const struct {
    const char* what;
    const char* file;  // under the disc
    bool fifo;         // else a link to /dev/zero
  } cases[] = {
      {"FIFO image", "ABCDEF01/ABCDEF01.IMG", true},
      {"FIFO header", "ABCDEF01/ABCDEF01.GEN", true},
      {"device image", "ABCDEF01/ABCDEF01.IMG", false},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/case" + std::to_string(serial++);
    ASSERT_TRUE(adrgw::write_disc(dir, adrgw::sample_disc(adrgw::Product::ADRG), &error)) << error;
    const std::string file = dir + "/" + c.file;
    ASSERT_EQ(0, ::unlink(file.c_str()));
    if (c.fifo)
      ASSERT_EQ(0, ::mkfifo(file.c_str(), 0644));
    else
      ASSERT_EQ(0, ::symlink("/dev/zero", file.c_str()));
    std::vector<std::string> runs = {std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                     " -cd " + dir + " -o out.tif"};
    // The listing reads the header files, not the images.
    if (std::string(c.file).find(".GEN") != std::string::npos)
      runs.push_back("-browse ADRG -bparm 1111 -cd " + dir);
    for (const std::string& run : runs) {
      SCOPED_TRACE(run);
      const auto start = std::chrono::steady_clock::now();
      const Ran r = ostrandc_with(top, "timeout 20", run);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // A blocked open would hold the run until the timeout ends it.
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_LT(seconds, 15.0);
      EXPECT_NE(std::string::npos, r.out.find("is not a regular file")) << r.out;
      EXPECT_FALSE(file_exists(top + "/out.tif"));
    }
  }
}

// The file that names a product: what a run of each family opens (or looks
// at only for its directory) first, an import that reaches its save with it,
// in a directory of its own below `top`.
struct FirstFile {
  std::string what;
  std::string args;    // the import, every word but the "-o" name
  std::string marker;  // absolute path of the first file
};

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// "-extt 3 -parm" of an area and its output size.
std::string geie(double south, double north, double west, double east, int cols, int rows) {
  return "-extt 3 -parm " + number(south) + " " + number(north) + " " + number(west) + " " +
         number(east) + " " + std::to_string(cols) + " " + std::to_string(rows);
}

std::vector<FirstFile> first_files(const std::string& top) {
  std::vector<FirstFile> files;
  ::mkdir(top.c_str(), 0777);
  std::string error;
  for (adrgw::Product product : {adrgw::Product::ADRG, adrgw::Product::ADRI}) {
    const bool adrg = product == adrgw::Product::ADRG;
    const std::string dir = top + (adrg ? "/adrg" : "/adri");
    EXPECT_TRUE(adrgw::write_disc(dir, adrgw::sample_disc(product), &error)) << error;
    std::string thf;
    for (const std::string& name : listing(dir))
      if (name == "TRANSH01.THF" || name == "transh01.thf") thf = dir + "/" + name;
    files.push_back({adrg ? "ADRG THF" : "ADRI THF",
                     adrg ? std::string(kArea) + " -cd " + dir
                          : "-datt ADRI " + geie(23, 29, 2, 9, 80, 60) + " -intt 1 -cd " + dir,
                     thf});
  }
  {
    const dgiwgw::Disc disc = dgiwgw::sample_disc(dgiwgw::Product::ASRP);
    const std::string dir = top + "/asrp";
    EXPECT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
    const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
    const double w = l.cols * 360.0 / l.arv, h = l.rows * 360.0 / l.brv;
    const std::string thf = dir + "/" + dgiwgw::thf_name(disc);
    files.push_back(
        {"ASRP THF",
         "-datt ASRP " +
             geie(l.pso - 0.85 * h, l.pso - 0.15 * h, l.lso + 0.1 * w, l.lso + 0.9 * w, 45, 35) +
             " -intt 1 -cd " + thf,
         thf});
  }
  {
    crpw::Disc disc;
    disc.sets.resize(1);
    disc.sets[0].width = disc.sets[0].height = 128;
    const std::string dir = top + "/crp";
    EXPECT_TRUE(crpw::write_disc(dir, disc, &error)) << error;
    files.push_back(
        {"CRP THF",
         "-datt CRP -extt 2 -parm 19.9 19.95 10.01 10.05 1 -intt 1 -cd " + dir + "/transh01.thf",
         dir + "/transh01.thf"});
  }
  {
    // One map of 3 x 2 tiles of 16 x 12 pixels of 4 m from 500000 E, 6200000 N.
    itw::File it;
    it.maps = {itw::Map{}};
    const std::string dir = top + "/it";
    ::mkdir(dir.c_str(), 0777);
    EXPECT_TRUE(itw::write(dir + "/maps.it", it));
    // 500040-500150 E, 6199920-6199980 N of zone 32 (International ellipsoid).
    files.push_back({"IT file",
                     "-datt IT " + geie(55.94343, 55.94396, 9.00064, 9.00240, 40, 20) +
                         " -intt 1 -itScale 1:50,000 -cd " + dir + "/maps.it",
                     dir + "/maps.it"});
  }
  {
    const rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
    const std::string dir = top + "/cadrg";
    EXPECT_TRUE(rpfw::write_disc(dir, toc));
    const rpfw::Rect& r = toc.rects[0];
    const double n = r.nw_lat - 300 * r.interval_v, w = r.nw_lon + 200 * r.interval_h;
    files.push_back({"RPF A.TOC",
                     "-datt CADRG " +
                         geie(n - 500 * r.interval_v, n, w, w + 700 * r.interval_h, 140, 100) +
                         " -intt 1 -rpfct 1 -cd " + dir,
                     dir + "/RPF/A.TOC"});
  }
  {
    cacw::Disc cac;
    cacw::ProductArea pa;
    pa.name = "PA000001";
    pa.bounds = {-0.5, 0.5, -0.5, 0.5};
    cac.pas = {pa};
    const std::string dir = top + "/cac";
    EXPECT_TRUE(cacw::write_disc(dir, cac, &error)) << error;
    files.push_back({"CAC CD_ID.DAT",
                     "-datt CAC " + geie(-0.05, 0.04, -0.02, 0.09, 87, 131) + " -intt 1 -cd " + dir,
                     dir + "/ID/CD_ID.DAT"});
  }
  {
    // A disc of this test's own: a run that wrongly replaced its "dmed"
    // must not spoil the disc other tests share.
    dtedw::Disc disc;
    disc.cells = {{34, 12, {}}};
    const std::string dir = top + "/dted";
    EXPECT_TRUE(dtedw::write_disc(dir, disc, &error)) << error;
    files.push_back({"DTED dmed",
                     "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 25 37 -intt 2 -cd " + dir,
                     dir + "/dmed"});
  }
  {
    dbdb5w::Tree tree;
    tree.cells = {{40, 0, {}, {}, -1}, {40, 5, {}, {}, -1}};
    const std::string bath = dbdb5w::write_tree(top + "/dbdb5", tree);
    const std::string area = "-datt DBDB5 " + geie(41.25, 43.75, 2.5, 7.5, 81, 41) + " -intt 2";
    files.push_back({"DBDB5 bath", area + " -cd " + top + "/dbdb5", bath});
    // North of 45 N no cell holds a depth: the grid fills it.
    const std::string grid = etopo5w::write_grid(top + "/etopo5", {{500, 600, 0, 120}});
    files.push_back({"ETOPO5 etopo5.dat",
                     "-datt DBDB5 " + geie(43, 46.5, 2.5, 7.5, 61, 43) + " -intt 2 -addet -cd " +
                         top + "/dbdb5 -cd " + top + "/etopo5",
                     grid});
  }
  {
    dbdbvw::Set set;
    for (int k = 0; k < 4; ++k) set.cells.push_back({10, 20, k, {}});
    const std::string dir = dbdbvw::write_set(top + "/dbdbv", set);
    const std::string args = "-datt DBDBV " + geie(10.125, 10.875, 20.25, 20.75, 65, 97) +
                             " -minres 1 -intt 2 -cd " + dir;
    files.push_back({"DBDBV bath", args, dir + "/bath"});
    files.push_back({"DBDBV descrip", args, dir + "/descrip"});
  }
  return files;
}

// The file that names each family's product is an input like every other:
// an output over it, named directly, through a symbolic link or through a
// ".." path, is refused and the file stays as it was.
TEST(SafeOutput, EachProductsFirstFileIsNeverAnOutput) {
  const std::string top = make_temp_dir("safe_first");
  const std::vector<FirstFile> files = first_files(top + "/products");
  int serial = 0;
  for (const FirstFile& f : files) {
    SCOPED_TRACE(f.what);
    ASSERT_TRUE(file_exists(f.marker)) << f.marker;
    const std::string bytes = read_file(f.marker);
    const size_t slash = f.marker.rfind('/');
    const std::string dir = f.marker.substr(0, slash), name = f.marker.substr(slash + 1);
    const std::string dotdot = dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/" + name;
    for (const std::string how : {"direct", "link", "dotdot"}) {
      SCOPED_TRACE(how);
      const std::string work = top + "/run" + std::to_string(serial++);
      ::mkdir(work.c_str(), 0777);
      std::string output = how == "direct" ? f.marker : how == "dotdot" ? dotdot : "link.tif";
      if (how == "link") {
        ASSERT_EQ(0, ::symlink(f.marker.c_str(), (work + "/link.tif").c_str()));
      }
      const Ran r = ostrandc_with(work, "timeout 120",
                                  f.args + " -nostatus -outt " + std::to_string(OUTT_GEOTIFF) +
                                      " -o " + shell_quote(output));
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_NE(std::string::npos, r.out.find("is one of the input files")) << r.out;
      EXPECT_TRUE(bytes == read_file(f.marker)) << f.marker << " changed";
      EXPECT_EQ(how == "link" ? std::vector<std::string>{"link.tif"} : std::vector<std::string>{},
                listing(work));
    }
  }
}

// A listing whose standard output cannot be written fails; an unknown data
// type word says so.
TEST(SafeOutput, UnwritableListingAndUnknownWordsFail) {
  struct stat device;
  const std::string top = make_temp_dir("safe_listing");
  if (::stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode)) {
    std::string out;
    const int status = run_command(shell_quote(built_program("ostrandc")) +
                                       " -browse ADRG -bparm 1111 -cd " + disc() + " >/dev/full",
                                   &out, true);
    EXPECT_EQ(1, status) << out;
  }
  const Ran r = ostrandc_with(top, "",
                              "-datt adrg -extt 3 -parm 22 30 2 10 64 64 -intt 1 -outt 5 "
                              "-nostatus -cd " +
                                  disc() + " -o out.tif");
  EXPECT_EQ(255, r.status) << r.out;  // an unknown word is a usage error
  EXPECT_NE(std::string::npos, r.out.find("adrg")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("did you mean \"ADRG\"")) << r.out;
}

// Sizes are checked before the import allocates: an output larger than the
// memory the machine has is refused naming "-govsize" (ADRG, DTED), and a
// GEN whose scale contradicts its image's ARV/BRV (the output grid would
// follow the scale) is refused.
TEST(SafeOutput, OversizedOutputsAreRefusedBeforeTheImport) {
  const std::string top = make_temp_dir("safe_sizes");
  const Ran huge = ostrandc_with(top, "timeout 60",
                                 "-datt ADRG -extt 3 -parm 22 30 2 10 99999 99999 -intt 1 -imgo 1 "
                                 "-nostatus -outt 5 -cd " +
                                     disc() + " -o out.tif");
  EXPECT_EQ(1, huge.status) << huge.out;
  EXPECT_NE(std::string::npos, huge.out.find("-govsize")) << huge.out;
  EXPECT_EQ(std::vector<std::string>{}, listing(top));

  // A DTED fractal import holds a square of the next size 2^n + 1 beyond
  // the output: 131073 x 131073 samples here, beyond any machine's memory.
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const Ran fractal = ostrandc_with(top, "timeout 60",
                                    "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 99999 99999 "
                                    "-intt 1 -nostatus -outt 22 -cd " +
                                        shell_quote(dted) + " -o out.dem");
  EXPECT_EQ(1, fractal.status) << fractal.out;
  EXPECT_NE(std::string::npos, fractal.out.find("-govsize")) << fractal.out;
  EXPECT_EQ(std::vector<std::string>{}, listing(top));

  // The sample's zone images claim 1:50,000,000; the copy's GEN claims
  // 1:250,000, which would make a GEZ output 200 times wider and higher.
  const std::string bomb = top + "/bomb";
  ASSERT_TRUE(adrgw::write_disc(bomb, adrgw::sample_disc(adrgw::Product::ADRG), &error)) << error;
  const std::string gen = bomb + "/ABCDEF01/ABCDEF01.GEN";
  std::string bytes = read_file(gen);
  size_t at = 0;
  int changed = 0;
  while ((at = bytes.find("050000000", at)) != std::string::npos) {
    bytes.replace(at, 9, "000250000");
    ++changed;
  }
  ASSERT_GT(changed, 0) << "no scale field found";
  write_file(gen, bytes);
  const Ran r = ostrandc_with(
      top, "timeout 60",
      "-datt ADRG -extt 2 -parm 22 25 2 5 1 -intt 1 -nostatus -outt 5 -cd " + bomb + " -o gez.tif");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("contradicts")) << r.out;
  EXPECT_FALSE(file_exists(top + "/gez.tif"));
}

// The formats that hold elevation data only refuse a product that is
// always an image before its import runs: the writer's own message, alone,
// and exit 1.  The "-cd" directory is empty, so an import that ran would
// report the missing product; no status line starts either.  CADRG and CIB
// reach their import: the series their table of contents offers may be
// CDTED or RDTED elevation frames.
TEST(SafeOutput, ElevationOnlyFormatsRefuseImageProductsBeforeTheImport) {
  const std::string top = make_temp_dir("safe_image_words");
  ::mkdir((top + "/empty").c_str(), 0777);
  const struct {
    int outt;
    const char* message;
  } formats[] = {{OUTT_LATTICE, "LATTICE output not valid for this type of data"},
                 {OUTT_VISTA, "Vista output not valid for this type of data"},
                 {OUTT_ASCII_GRID, "ARC/Info Grid output not valid for this type of data"},
                 {OUTT_FLOAT_GRID, "ARC/Info Grid output not valid for this type of data"},
                 {OUTT_DXF, "DXF output not valid for this type of data"},
                 {OUTT_DEM, "DEM output not valid for this type of data"},
                 {OUTT_SHAPE3D, "3D Shapefile output not valid for this type of data"}};
  const char* const image_words[] = {"ADRG",         "ADRGOVERVIEW", "ADRGLEGEND", "ADRI",
                                     "ADRIOVERVIEW", "ASRP",         "USRP",       "SRG",
                                     "CRP",          "IT",           "CAC"};
  const auto run = [&](const char* word, int outt) {
    return ostrandc_with(top, "timeout 60",
                         std::string("-datt ") + word +
                             " -extt 3 -parm 22 30 2 10 64 64 -intt 1 -outt " +
                             std::to_string(outt) + " -cd empty -o out.x");
  };
  for (const char* word : image_words) {
    for (const auto& f : formats) {
      SCOPED_TRACE(std::string(word) + " -outt " + std::to_string(f.outt));
      const Ran r = run(word, f.outt);
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_EQ("\n" + std::string(f.message) + "\n", r.out);
    }
  }
  for (const char* word : {"CADRG", "CIB"}) {
    SCOPED_TRACE(word);
    const Ran r = run(word, OUTT_DEM);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("not valid for this type of data")) << r.out;
  }
  EXPECT_EQ(std::vector<std::string>{"empty"}, listing(top));
}

// A size the chosen format cannot hold is refused with the import's other
// size checks, before the output image is made or any image read (no status
// line starts): the message names the format and its limit, exit 1, no
// file.  The largest size each limit allows is imported and written.  A DTED
// import (fractal and bilinear) is checked the same way.
TEST(SafeOutput, FormatSizeLimitsAreCheckedBeforeTheImport) {
  const std::string top = make_temp_dir("safe_format_sizes");
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const std::string adrg = "-datt ADRG -extt 3 -parm 22 30 2 10 ";
  const std::string adrg_tail = " -intt 1 -imgo 2 -cd " + disc();
  const std::string dem = "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 ";
  const std::string dem_tail = " -cd " + shell_quote(dted);
  const struct {
    int outt;
    std::string head, size, tail;
    const char* refusal;  // null: the output is written
  } cases[] = {
      {OUTT_SGI, adrg, "70000 20", adrg_tail,
       "The SGI RGB format holds at most 65535 pixels a side"},
      {OUTT_SGI, adrg, "20 65536", adrg_tail,
       "The SGI RGB format holds at most 65535 pixels a side"},
      {OUTT_SGI, adrg, "65535 2", adrg_tail, nullptr},
      {OUTT_JPEG, adrg, "70000 20", adrg_tail, "The JPEG format holds at most 65500 pixels a side"},
      {OUTT_JPEG, adrg, "65500 2", adrg_tail, nullptr},
      {OUTT_BMP, adrg, "99999 14400", adrg_tail,
       "The BMP format holds at most a 4 GiB file (3 bytes a pixel)"},
      {OUTT_SUN, adrg, "99999 7200", adrg_tail,
       "The Sun Raster format holds at most 2 GiB of pixels (3 bytes a pixel)"},
      {OUTT_LATTICE, dem, "99999 10800", " -intt 1" + dem_tail,
       "The ARC/INFO 5.0 Lattice format holds at most a 4 GiB file (4 bytes a sample)"},
      {OUTT_LATTICE, dem, "99999 10800", " -intt 2" + dem_tail,
       "The ARC/INFO 5.0 Lattice format holds at most a 4 GiB file (4 bytes a sample)"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    const std::string args =
        c.head + c.size + c.tail + " -outt " + std::to_string(c.outt) + " -o out";
    SCOPED_TRACE(args);
    const std::string dir = top + "/run" + std::to_string(serial++);
    ::mkdir(dir.c_str(), 0777);
    const Ran r = ostrandc_with(dir, "timeout 120", args);
    if (c.refusal == nullptr) {
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_NE(std::string::npos, r.out.find("Start Time")) << r.out;
      EXPECT_EQ(std::vector<std::string>{"out"}, listing(dir));
      continue;
    }
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.refusal)) << r.out;
    std::string size = c.size;
    size.replace(size.find(' '), 1, " x ");
    EXPECT_NE(std::string::npos, r.out.find(": an output of " + size + " pixels does not fit"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Start Time")) << r.out;
    EXPECT_EQ(std::vector<std::string>{}, listing(dir));
  }
}

// A directory the user may not write is found before the import, for
// every format: the line the save would give, which names the directory
// (from the start-up directory) and the system's reason; exit 1, nothing
// written.  As root the runs are made as user nobody, for whom the
// directory is read-only too.
TEST(SafeOutput, UnwritableOutputNamesTheFileAndTheReason) {
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = open_top_with_disc("safe_unwritable");
  dbdb5w::Tree tree;
  tree.cells = {{40, 0, {}, {}, -1}};
  dbdb5w::write_tree(top + "/tree", tree);
  ASSERT_EQ(0, ::mkdir((top + "/ro").c_str(), 0555));
  ASSERT_EQ(0, ::chmod((top + "/ro").c_str(), 0555));
  const std::string image = std::string(kArea) + " -cd disc -outt ";
  const std::string depths =
      "-datt DBDB5 " + geie(41, 44, 1, 4, 37, 37) + " -intt 2 -nostatus " + "-cd tree -outt ";
  const struct {
    std::string args;
    int outt;
    const char* name;     // the "-o" name, in "ro"
    const char* message;  // the writer's own
  } cases[] = {
      {image, OUTT_GEOTIFF, "out.tif", "error opening TIFF file"},
      {image, OUTT_PNG, "out.png", "Can not open the PNG output file name."},
      {image, OUTT_VANU, "out.adr", "Unable to open the output file"},
      {image, OUTT_MAPINFO, "out.tab", "Can not open the Map Info output file name."},
      {depths, OUTT_DEM, "out.dem", "Can not open the DEM file name."},
      {depths, OUTT_FLOAT_GRID, "out.flt", "Can not open the ARC/INFO Grid header file name."},
      {depths, OUTT_SHAPE3D, "out.shp", "Can not open the 3D Shapefile output file name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran r = ostrandc_with(top, as_user,
                                c.args + std::to_string(c.outt) + " -o ro/" + std::string(c.name));
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("The output folder ro can not be written (-o ro/" +
                                            std::string(c.name) + ")\n\n  ro: Permission denied\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(c.message)) << r.out;  // no writer ran
    EXPECT_EQ(std::vector<std::string>{}, listing(top + "/ro"));
  }
}

// A write that fails (a file size limit, a full disc) keeps the writer's own
// message, which does not say why, and adds a line that names the file and
// the system's reason; exit 1, and no file or temporary is left.  The
// formats write in different ways: through stdio (Sun raster, VANU), libtiff
// on the descriptor (GeoTIFF), libjpeg and libpng through their own
// procedures.  The full disc is /dev/full, and, where the tests may mount
// one, a small tmpfs filled up before the run.
TEST(SafeOutput, AFailedWriteNamesTheFileAndTheReason) {
  const std::string top = make_temp_dir("safe_write_failure");
  const struct {
    int outt;
    const char* name;
    const char* message;  // the writer's own, or a word of it
  } formats[] = {
      {OUTT_SUN, "big.ras", "Can not write the SUN RASTER output file."},
      {OUTT_VANU, "big.adr", "Error saving the output raster."},
      {OUTT_GEOTIFF, "big.tif", "TIFF"},
      {OUTT_JPEG, "big.jpg", "Output file write error --- out of disk space?"},
      {OUTT_PNG, "big.png", "PNG"},
  };
  struct stat device;
  const bool dev_full = ::stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode);
  const bool tmpfs = ::geteuid() == 0 && have_tool("unshare") &&
                     run_command("unshare -m true", nullptr, true) == 0;
  int serial = 0;
  for (const auto& f : formats) {
    // Larger than the tmpfs, whatever the format's compression makes of it.
    std::string run =
        std::string(kArea) + " -outt " + std::to_string(f.outt) + " -cd " + disc() + " -o ";
    run.replace(run.find("200 200"), 7, "600 600");
    struct {
      const char* cause;
      std::string prefix, name, named;
    } causes[] = {
        {"file size limit", kSmallFiles, f.name, std::string(f.name) + ": File too large"},
        {"/dev/full", "", "/dev/full", "/dev/full: No space left on device"},
        {"full tmpfs",
         // Filled before the run; its listing is shown after it.
         "unshare -m sh -c 'mount -t tmpfs -o size=8k tmpfs full || exit 9; cat /dev/zero "
         ">full/filler 2>/dev/null; \"$0\" \"$@\"; s=$?; ls -A full; exit $s'",
         std::string("full/") + f.name,
         std::string("full/") + f.name + ": No space left on device"},
    };
    for (const auto& c : causes) {
      SCOPED_TRACE(std::string(f.name) + ", " + c.cause);
      if ((c.name == "/dev/full" && !dev_full) || (c.cause == std::string("full tmpfs") && !tmpfs))
        continue;
      const std::string dir = top + "/run" + std::to_string(serial++);
      ::mkdir(dir.c_str(), 0777);
      ::mkdir((dir + "/full").c_str(), 0777);
      const Ran r = ostrandc_with(dir, c.prefix, run + c.name);
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_NE(std::string::npos, r.out.find(f.message)) << r.out;
      EXPECT_NE(std::string::npos, r.out.find("\n  " + c.named + "\n")) << r.out;
      EXPECT_EQ(std::vector<std::string>{"full"}, listing(dir));
      EXPECT_EQ(std::vector<std::string>{}, listing(dir + "/full"));
      // Only the filler in the tmpfs: no temporary.
      EXPECT_EQ(std::string::npos, r.out.find("\n.")) << r.out;
    }
  }
}

// An existing file, or companion file, that the user may not write is not
// replaced, although its directory (writable, no sticky bit) would let a
// rename over it: the writer's message, the file's name with the reason,
// exit 1; every file keeps its bytes and owner, and no temporary is left.
TEST(SafeOutput, FilesTheUserMayNotWriteAreNotReplaced) {
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = open_top_with_disc("safe_read_only");
  const struct {
    int outt;
    const char* name;       // the "-o" name, in "rw"
    const char* read_only;  // an existing file of mode 0444
    const char* writable;   // an existing file of mode 0666, or null
    const char* message;    // the writer's own
  } cases[] = {
      {OUTT_GEOTIFF, "g.tif", "g.tif", nullptr, "error opening TIFF file"},
      {OUTT_PNG, "p.png", "p.png", nullptr, "Can not open the PNG output file name."},
      {OUTT_MAPINFO, "m.tab", "m.tif", "m.tab", "error opening TIFF file"},
      {OUTT_ARCVIEW, "w.tfw", "w.tfw", "w.tif",
       "Can not open the ArcView Raster output file name."},
  };
  const std::string dir = top + "/rw";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir.c_str(), 0777));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> files = {c.read_only};
    write_file(dir + "/" + c.read_only, "an earlier file");
    ASSERT_EQ(0, ::chmod((dir + "/" + c.read_only).c_str(), 0444));
    if (c.writable != nullptr) {
      files.push_back(c.writable);
      write_file(dir + "/" + c.writable, "an earlier file");
      ASSERT_EQ(0, ::chmod((dir + "/" + c.writable).c_str(), 0666));
    }
    const std::vector<std::string> names = listing(dir);
    const Ran r = ostrandc_with(
        top, as_user,
        std::string(kArea) + " -cd disc -outt " + std::to_string(c.outt) + " -o rw/" + c.name);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\n" + std::string(c.message) + "\n\n  rw/" +
                                            c.read_only + ": Permission denied\n"))
        << r.out;
    for (const std::string& file : files) {
      EXPECT_EQ("an earlier file", read_file(dir + "/" + file)) << file;
      struct stat st;
      ASSERT_EQ(0, ::stat((dir + "/" + file).c_str(), &st));
      EXPECT_EQ(::geteuid(), st.st_uid) << file;
    }
    EXPECT_EQ(names, listing(dir));
  }
}

// In a directory with the sticky bit (mode 1777) a file of another user
// cannot be replaced, even one the user may write (mode 0666): a MapInfo
// output whose image is root's and whose table is the user's is refused
// before anything is renamed, naming the image and the reason; both files
// keep their bytes, and no temporary is left.
TEST(SafeOutput, AStickyFolderKeepsAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the files two owners";
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = open_top_with_disc("safe_sticky");
  const std::string dir = top + "/shared";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir.c_str(), 01777));
  write_file(dir + "/area.tif", "root's image");
  ASSERT_EQ(0, ::chmod((dir + "/area.tif").c_str(), 0666));
  write_file(dir + "/area.tab", "the user's table");
  ASSERT_EQ(0, ::chown((dir + "/area.tab").c_str(), 65534, 65534));
  for (const char* name : {"area.tab", "area.tif"}) {
    SCOPED_TRACE(name);
    const Ran r = ostrandc_with(top, as_user,
                                std::string(kArea) + " -cd disc -outt " +
                                    std::to_string(OUTT_MAPINFO) + " -o shared/" + name);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nerror opening TIFF file\n\n  shared/area.tif: "
                                            "Operation not permitted\n"))
        << r.out;
    EXPECT_EQ("root's image", read_file(dir + "/area.tif"));
    EXPECT_EQ("the user's table", read_file(dir + "/area.tab"));
    EXPECT_EQ((std::vector<std::string>{"area.tab", "area.tif"}), listing(dir));
  }
}

// In a directory with the sticky bit that every user may write (/tmp), a
// symbolic link of another user (not the directory's owner) is not
// followed, as the system's protected links are not: an ArcView run whose
// world file name is such a link, planted towards a file of the user's
// elsewhere, is refused naming the link, and that file keeps its bytes.  A
// link of the user's own there is followed (into another folder here, so
// the pair is refused).  Nor is another
// user's FIFO there written into: the run would wait for its reader for
// ever.
TEST(SafeOutput, AnotherUsersLinkOrFifoInAStickyFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the links two owners";
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = open_top_with_disc("safe_sticky_link");
  const std::string dir = top + "/shared", own = top + "/own";
  for (const std::string& d : {dir, own}) ASSERT_EQ(0, ::mkdir(d.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir.c_str(), 01777));
  ASSERT_EQ(0, ::chown(own.c_str(), 65534, 65534));
  write_file(own + "/notes.txt", "the user's notes");
  ASSERT_EQ(0, ::chown((own + "/notes.txt").c_str(), 65534, 65534));
  ASSERT_EQ(0, ::symlink((own + "/notes.txt").c_str(), (dir + "/area.tfw").c_str()));
  ASSERT_EQ(0, ::lchown((dir + "/area.tfw").c_str(), 1, 1));  // daemon's link
  const std::string args =
      std::string(kArea) + " -cd disc -outt " + std::to_string(OUTT_ARCVIEW) + " -o ";
  Ran r = ostrandc_with(top, as_user, args + "shared/area.tif");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\n  shared/area.tfw: Permission denied\n")) << r.out;
  EXPECT_EQ("the user's notes", read_file(own + "/notes.txt"));
  EXPECT_EQ((std::vector<std::string>{"area.tfw"}), listing(dir));

  // The user's own link is followed: into another folder, where the pair
  // could not take its names together, so it is refused before the import.
  ASSERT_EQ(0, ::lchown((dir + "/area.tfw").c_str(), 65534, 65534));
  r = ostrandc_with(top, as_user, args + "shared/area.tif");
  EXPECT_EQ(255, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("lie in more than one folder (" + own)) << r.out;
  EXPECT_EQ("the user's notes", read_file(own + "/notes.txt"));
  EXPECT_TRUE(is_symlink(dir + "/area.tfw"));

  ASSERT_EQ(0, ::mkfifo((dir + "/pipe.tfw").c_str(), 0666));
  ASSERT_EQ(0, ::chmod((dir + "/pipe.tfw").c_str(), 0666));
  ASSERT_EQ(0, ::chown((dir + "/pipe.tfw").c_str(), 1, 1));
  r = ostrandc_with(top, "timeout 30 " + as_user, args + "shared/pipe.tif");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\n  shared/pipe.tfw: Permission denied\n")) << r.out;
  EXPECT_FALSE(file_exists(dir + "/pipe.tif"));
}

// An address-space limit (ulimit -v) is memory the process cannot have: an
// output beyond what it leaves is refused at once naming "-govsize", while
// a small one under the same limit is written.  The limit is this test
// program's own mapped size and 2 GiB more, so that a sanitizer build,
// which maps far more address space than it uses, starts under it too.
TEST(SafeOutput, OutputsBeyondTheAddressSpaceLimitAreRefused) {
  const std::string status = read_file("/proc/self/status");
  const size_t at = status.find("VmSize:");
  ASSERT_NE(std::string::npos, at) << status;
  const long long mapped_kib = std::atoll(status.c_str() + at + 7);
  ASSERT_GT(mapped_kib, 0);
  const std::string limit = "ulimit -v " + std::to_string(mapped_kib + 2 * 1024 * 1024) + ";";
  const std::string top = make_temp_dir("safe_address_space");
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(top + "/adri", adrgw::sample_disc(adrgw::Product::ADRI), &error))
      << error;
  const std::string run = "-datt ADRI -intt 1 -nostatus -outt 5 -cd adri -extt 3 -parm 23 29 2 9 ";
  const Ran small = ostrandc_with(top, limit, run + "200 150 -o small.tif");
  EXPECT_EQ(0, small.status) << small.out;
  const auto start = std::chrono::steady_clock::now();
  const Ran huge = ostrandc_with(top, limit + " timeout 120", run + "99999 99999 -o huge.tif");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(1, huge.status) << huge.out;
  EXPECT_NE(std::string::npos, huge.out.find("-govsize")) << huge.out;
  EXPECT_LT(seconds, 30.0);
  EXPECT_EQ((std::vector<std::string>{"adri", "small.tif"}), listing(top));
}

}  // namespace

// The renames of a MapInfo re-run fail at the second (the image) and at
// the third (the take-back of the table): the run fails with a new table
// beside the earlier image and says so, and its "back" list stays in the
// lock file.  The next run in that directory (a single GeoTIFF) puts the
// earlier table back first: the earlier pair is whole again, and nothing
// hidden is left.
TEST(SafeOutput, ATakeBackThatFailsTooIsFinishedByTheNextRun) {
  const std::string top = make_temp_dir("safe_takeback");
  const std::string dir = top + "/out";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) + " -cd " +
                           disc() + " -o out.tab";
  std::string earlier = args;
  earlier.replace(earlier.find("200 200"), 7, "120 90");
  ASSERT_EQ(0, ostrandc_with(dir, "", earlier).status);
  const std::string table = read_file(dir + "/out.tab"), image = read_file(dir + "/out.tif");

  const Ran failed = ostrandc_with(dir, "OSTRAND_TEST_FAIL_RENAMES=2,3", args);
  EXPECT_EQ(1, failed.status) << failed.out;
  EXPECT_NE(std::string::npos, failed.out.find("Can not restore the earlier files (out."))
      << failed.out;
  EXPECT_FALSE(table == read_file(dir + "/out.tab") && image == read_file(dir + "/out.tif"));
  EXPECT_NE(std::string::npos, read_file(dir + "/.ostrand.lock").find(std::string("back") + '\0'));

  const Ran next = ostrandc_with(dir, "",
                                 std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                     " -cd " + disc() + " -o other.tif");
  EXPECT_EQ(0, next.status) << next.out;
  EXPECT_NE(std::string::npos,
            next.out.find("Restored the earlier files of an interrupted run: out.tab, out.tif\n"))
      << next.out;
  EXPECT_TRUE(table == read_file(dir + "/out.tab"));
  EXPECT_TRUE(image == read_file(dir + "/out.tif"));
  EXPECT_EQ((std::vector<std::string>{"other.tif", "out.tab", "out.tif"}), listing(dir));
}

// In a directory of mode 1777 a run keeps its list of renames in its
// user's own lock (".ostrand.lock.UID"), whatever another user has left
// under ".ostrand.lock".  Killed outright between the renames of a MapInfo
// pair, it leaves a mixed pair and that list; the user's next run there
// completes the pair and removes its lock; the other user's file stays.
TEST(SafeOutput, AGroupInAStickyFolderIsRepairedByItsUsersNextRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the lock file another owner";
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = open_top_with_disc("safe_foreign_lock");
  const std::string ref = top + "/ref", dir = top + "/out", hold = top + "/hold";
  for (const std::string& d : {ref, dir, hold}) {
    ASSERT_EQ(0, ::mkdir(d.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(d.c_str(), d == dir ? 01777 : 0777));
  }
  write_file(dir + "/.ostrand.lock", "");
  ASSERT_EQ(0, ::chown((dir + "/.ostrand.lock").c_str(), 65533, 65533));
  ASSERT_EQ(0, ::chmod((dir + "/.ostrand.lock").c_str(), 0644));
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) + " -cd " +
                           top + "/disc -o out.tab";
  std::string earlier = args;
  earlier.replace(earlier.find("200 200"), 7, "120 90");
  ASSERT_EQ(0, ostrandc_with(ref, as_user, args).status);
  ASSERT_EQ(0, ostrandc_with(dir, as_user, earlier).status);

  const std::string held = hold + "/held";
  const std::string program = as_user + " " + shell_quote(built_program("ostrandc"));
  const std::string script = "cd " + shell_quote(dir) + " || exit 1; " +
                             start_held(held, program + " " + args + " >../run.log 2>&1") +
                             "kill -KILL $a; rm -f " + shell_quote(held) + "; wait $a; echo $?";
  std::string out;
  ASSERT_EQ(0, run_command(script, &out, true)) << out;
  ASSERT_EQ("137\n", out) << read_file(top + "/run.log");
  EXPECT_NE(same_as_run(dir, ref, "out.tab"), same_as_run(dir, ref, "out.tif"));
  EXPECT_TRUE(file_exists(dir + "/.ostrand.lock.65534"));

  expect_completed_by_next_run(dir, as_user, top + "/disc", ref);
  EXPECT_EQ((std::vector<std::string>{".ostrand.lock", "other.tif", "out.tab", "out.tif"}),
            listing(dir));
}

// Output names that can never be written are refused at once, before the
// import reads anything (the "-cd" directory is empty: an import that ran
// would report the missing product), with exit status 255 as "-o dir/":
// the lock file's name, a folder, a device beside which the format would
// write its companion files, and a pair whose companion name is a link
// into another folder.  Nothing is written.
TEST(SafeOutput, NamesThatCanNotBeWrittenAreRefusedBeforeTheImport) {
  const std::string top = make_temp_dir("safe_bad_names");
  for (const char* sub : {"/empty", "/sub", "/out", "/other"})
    ASSERT_EQ(0, ::mkdir((top + sub).c_str(), 0777));
  ASSERT_EQ(0, ::symlink("../other/area.tab", (top + "/out/area.tab").c_str()));
  const char* const kDted = "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 25 37 -intt 2 -nostatus";
  const struct {
    const char* area;
    int outt;
    const char* name;
    const char* why;
  } cases[] = {
      {kArea, OUTT_GEOTIFF, ".ostrand.lock",
       ".ostrand.lock has the name of the folder's lock file"},
      {kArea, OUTT_PNG, "sub/.ostrand.lock", "has the name of the folder's lock file"},
      {kArea, OUTT_GEOTIFF, ".", "it names a folder"},
      {kArea, OUTT_GEOTIFF, "..", "it names a folder"},
      {kArea, OUTT_SUN, "sub", "it names a folder"},
      {kArea, OUTT_MAPINFO, "/dev/null",
       "/dev/null is not a regular file, and the Map Info output writes its files beside it: "
       "/dev/null.tab, /dev/null.tif"},
      {kArea, OUTT_ARCVIEW, "/dev/null",
       "writes its files beside it: /dev/null.tfw, /dev/null.tif"},
      {kDted, OUTT_FLOAT_GRID, "/dev/null",
       "writes its files beside it: /dev/null.hdr, /dev/null.fil"},
      {kDted, OUTT_SHAPE3D, "/dev/null", "/dev/null.shp, /dev/null.shx, /dev/null.dbf"},
      {kArea, OUTT_MAPINFO, "out/area.tif", "lie in more than one folder"},
  };
  for (const auto& c : cases) {
    const std::string args =
        std::string(c.area) + " -outt " + std::to_string(c.outt) + " -cd empty -o " + c.name;
    SCOPED_TRACE(args);
    const Ran r = ostrandc_with(top, "", args);
    EXPECT_EQ(255, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("ostrandc:  Error bad value \"" + std::string(c.name) +
                                            "\" for -o option: "))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.why)) << r.out;
  }
  // A folder's name is refused only where a file would take it: MapInfo's
  // "sub" gives sub.tab and sub.tif, so that run reaches its import.
  const Ran pair = ostrandc_with(
      top, "", std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) + " -cd empty -o sub");
  EXPECT_EQ(1, pair.status) << pair.out;
  EXPECT_EQ((std::vector<std::string>{"empty", "other", "out", "sub"}), listing(top));
  EXPECT_EQ(std::vector<std::string>{"area.tab"}, listing(top + "/out"));
  EXPECT_EQ(std::vector<std::string>{}, listing(top + "/other"));
  EXPECT_EQ(std::vector<std::string>{}, listing(top + "/sub"));
}

// An output folder that the user may enter but not write is found before
// the import (above); so is one the user may write but not enter, and the
// current directory for a name without a folder.
TEST(SafeOutput, AnOutputFolderTheUserCanNotWriteFailsBeforeTheImport) {
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = make_temp_dir("safe_ro_folder");
  ASSERT_EQ(0, ::chmod(top.c_str(), 0755));
  for (const char* sub : {"/empty", "/ro", "/shut"})
    ASSERT_EQ(0, ::mkdir((top + sub).c_str(), 0777));
  ASSERT_EQ(0, ::chmod((top + "/ro").c_str(), 0555));
  ASSERT_EQ(0, ::chmod((top + "/shut").c_str(), 0666));
  const struct {
    const char* from;  // the directory the run starts in
    const char* name;
    const char* said;
  } cases[] = {
      {"", "shut/a.tif",
       "The output folder shut can not be written (-o shut/a.tif)\n\n  shut: Permission denied\n"},
      {"/ro", "a.tif",
       "The output folder . can not be written (-o a.tif)\n\n  .: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran r = ostrandc_with(top + c.from, as_user,
                                std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                    " -cd " + top + "/empty -o " + c.name);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.said)) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("empty")) << r.out;  // no import ran
  }
}

// "-o /dev/stdout" into a pipe writes the output into the pipe (a format
// written front to back); a TIFF there is refused before the import with
// its reason, and a TIFF into /dev/null, which gives nothing back, fails
// with a line that names the file and the reason.
TEST(SafeOutput, PipesAndDevicesAsOutputsAreWrittenOrRefusedWithTheReason) {
  const std::string top = make_temp_dir("safe_stdout");
  const std::string args = std::string(kArea) + " -cd " + disc();
  ASSERT_EQ(
      0,
      ostrandc_with(top, "", args + " -outt " + std::to_string(OUTT_PNM) + " -o ref.pnm").status);
  std::string out;
  const std::string program = shell_quote(built_program("ostrandc"));
  EXPECT_EQ(0, run_command("cd " + shell_quote(top) + " && " + program + " " + args + " -outt " +
                               std::to_string(OUTT_PNM) + " -o /dev/stdout | cat >piped.pnm",
                           &out, true))
      << out;
  EXPECT_NE(std::string::npos, read_file(top + "/piped.pnm").find(read_file(top + "/ref.pnm")));
  const Ran tiff = ostrandc_with(
      top, "", args + " -outt " + std::to_string(OUTT_GEOTIFF) + " -o /dev/stdout 2>&1 | cat");
  EXPECT_NE(std::string::npos,
            tiff.out.find("Error bad value \"/dev/stdout\" for -o option: /dev/stdout is a "
                          "pipe, and a TIFF file is read back while it is written"))
      << tiff.out;
  for (int outt : {OUTT_TIFF, OUTT_GEOTIFF}) {
    const Ran null =
        ostrandc_with(top, "", args + " -outt " + std::to_string(outt) + " -o /dev/null");
    EXPECT_EQ(1, null.status) << null.out;
    EXPECT_NE(std::string::npos, null.out.find("  /dev/null: a TIFF file is read back while it is "
                                               "written, which this device does not do\n"))
        << null.out;
  }
  EXPECT_EQ((std::vector<std::string>{"piped.pnm", "ref.pnm"}), listing(top));
}

// In a folder with the sticky bit (mode 1777), the user's runs use a lock
// of the user's own, ".ostrand.lock.UID": what another user (daemon) leaves
// under ".ostrand.lock" plays no part, be it a file of mode 000, a link, a
// folder, a FIFO, or a hard link to a world-writable file of the user's
// that holds a list of renames which would remove the user's victim.txt;
// the pair is written.  Anything but a file of the user's alone under the
// user's own lock name refuses the output before the import, with one
// message that names it and its owner and says who may remove it: another
// user's file, whatever its mode, in the words of one the user may not
// open; anything else of another user's, only its owner or the folder's;
// the user's own, the user.  Nothing of it is followed or changed.
TEST(SafeOutput, AStickyFolderTrustsOnlyTheUsersOwnLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant other users' files";
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = open_top_with_disc("safe_sticky_lock");
  const std::string own = top + "/own";
  ASSERT_EQ(0, ::mkdir(own.c_str(), 0755));
  ASSERT_EQ(0, ::chown(own.c_str(), 65534, 65534));
  // How the output is refused: not at all (the pair is written), as a lock
  // the user may not take, or one that can not serve and that only its
  // owner or the folder's owner, or the user, may remove.
  enum How { kWritten, kTake, kUseTheirs, kUseOwn };
  const struct {
    const char* name;  // planted in the folder
    const char* kind;
    uid_t owner;       // of what is planted (a hard link: the user's file)
    How how;
    const char* said;  // what the refusal calls it
  } cases[] = {
      {".ostrand.lock", "file of mode 000", 1, kWritten, ""},
      {".ostrand.lock", "link", 1, kWritten, ""},
      {".ostrand.lock", "folder", 1, kWritten, ""},
      {".ostrand.lock", "FIFO", 1, kWritten, ""},
      {".ostrand.lock", "hard link", 65534, kWritten, ""},
      {".ostrand.lock.65534", "file of mode 600", 1, kTake, "a file of daemon's"},
      {".ostrand.lock.65534", "file of mode 644", 1, kTake, "a file of daemon's"},
      {".ostrand.lock.65534", "file of mode 666", 1, kTake, "a file of daemon's"},
      {".ostrand.lock.65534", "link", 1, kUseTheirs, "a symbolic link of daemon's"},
      {".ostrand.lock.65534", "folder", 1, kUseTheirs, "a folder of daemon's"},
      {".ostrand.lock.65534", "FIFO", 1, kUseTheirs, "a FIFO of daemon's"},
      {".ostrand.lock.65534", "FIFO", 65534, kUseOwn, "a FIFO of nobody's"},
      {".ostrand.lock.65534", "hard link", 65534, kUseOwn, "a file of nobody's with 2 links"},
      {".ostrand.lock.65534", "file of mode 666", 65534, kUseOwn,
       "a file of nobody's that other users may write"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.kind + " of " + std::to_string(c.owner));
    const std::string sub = "s" + std::to_string(serial++);
    const std::string dir = top + "/" + sub, planted = dir + "/" + c.name;
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(dir.c_str(), 01777));
    write_file(dir + "/victim.txt", "the user's words");
    ASSERT_EQ(0, ::chown((dir + "/victim.txt").c_str(), 65534, 65534));
    const std::string kind = c.kind;
    if (kind == "hard link") {
      // Any file of the user's that daemon may write, with the list of a
      // run taking back its new victim.txt.
      const std::string shared = own + "/" + sub + ".txt";
      write_file(shared, renames_list("back", {".victim.txt.Tm0001", "victim.txt", "",
                                               file_id_text(dir + "/victim.txt"), "0"}));
      ASSERT_EQ(0, ::chown(shared.c_str(), 65534, 65534));
      ASSERT_EQ(0, ::chmod(shared.c_str(), 0666));
      ASSERT_EQ(0, ::link(shared.c_str(), planted.c_str()));
    } else {
      if (kind == "link") {
        ASSERT_EQ(0, ::symlink("victim.txt", planted.c_str()));
      } else if (kind == "folder") {
        ASSERT_EQ(0, ::mkdir(planted.c_str(), 0755));
      } else if (kind == "FIFO") {
        ASSERT_EQ(0, ::mkfifo(planted.c_str(), 0644));
      } else {
        write_file(planted, "");
        const mode_t mode = static_cast<mode_t>(std::strtol(c.kind + kind.rfind(' '), nullptr, 8));
        ASSERT_EQ(0, ::chmod(planted.c_str(), mode));
      }
      ASSERT_EQ(0, ::lchown(planted.c_str(), c.owner, c.owner));
    }
    struct stat was;
    ASSERT_EQ(0, ::lstat(planted.c_str(), &was));
    const std::vector<std::string> before = listing(dir);
    const Ran r = ostrandc_with(top, "timeout 60 " + as_user,
                                std::string(kArea) + " -cd disc -outt " +
                                    std::to_string(OUTT_MAPINFO) + " -o " + sub + "/out.tab");
    EXPECT_EQ("the user's words", read_file(dir + "/victim.txt"));
    struct stat is;
    ASSERT_EQ(0, ::lstat(planted.c_str(), &is));
    EXPECT_EQ(was.st_mode, is.st_mode);
    EXPECT_EQ(was.st_uid, is.st_uid);
    if (c.how != kWritten) {
      EXPECT_EQ(1, r.status) << r.out;
      const std::string lock = sub + "/" + c.name;
      const std::string unfit = "\nCan not use the lock " + lock + ": it is " + c.said +
                                "; a lock must be a file of this user's alone, with one link, and ";
      EXPECT_EQ(c.how == kTake ? "\nCan not take the lock " + lock + ", " + c.said +
                                     ": Permission denied; only its owner or the folder's owner "
                                     "may remove it.\n"
                : c.how == kUseTheirs
                    ? unfit + "only its owner or the folder's owner may remove this one.\n"
                    : unfit + "this user may remove this one.\n",
                r.out);
      EXPECT_EQ(before, listing(dir));
      continue;
    }
    EXPECT_EQ(0, r.status) << r.out;
    std::vector<std::string> after = before;
    after.push_back("out.tab");
    after.push_back("out.tif");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, listing(dir));
  }
}

// In a folder with the sticky bit, the folder owner's runs (root's, in the
// system's temporary folder) keep their list of renames in their own lock
// too: one killed outright between the renames of a MapInfo pair stops no
// other user's output there, and its own next run completes the pair.
TEST(SafeOutput, AFolderOwnersKilledRunStopsNoOtherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the folder and write as another user";
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  const std::string top = open_top_with_disc("safe_owner_killed");
  const std::string ref = top + "/ref", dir = top + "/out";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir.c_str(), 01777));
  ASSERT_EQ(137, mapinfo_run_signalled_between_renames(top, "KILL")) << read_file(top + "/run.log");
  EXPECT_NE(same_as_run(dir, ref, "out.tab"), same_as_run(dir, ref, "out.tif"));
  EXPECT_TRUE(file_exists(dir + "/.ostrand.lock.0"));

  const Ran other = ostrandc_with(dir, as_user,
                                  std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                      " -cd " + top + "/disc -o mine.tif");
  EXPECT_EQ(0, other.status) << other.out;
  EXPECT_EQ(std::string::npos, other.out.find("out.t")) << other.out;
  EXPECT_TRUE(file_exists(dir + "/mine.tif"));

  expect_completed_by_next_run(dir, "", disc(), ref);
  EXPECT_EQ((std::vector<std::string>{"mine.tif", "other.tif", "out.tab", "out.tif"}),
            listing(dir));
}

// In a folder without the sticky bit, whose users may replace each other's
// files anyway, every run uses ".ostrand.lock": another user's lock that a
// run holds is waited for as the user's own is, and one that no run holds
// (left there by a killed run) is taken over: the run writes its file, and
// the lock goes with it.
TEST(SafeOutput, AnotherUsersLockInAPlainFolderIsWaitedForOrTakenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hold a lock of another user";
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "running as root without setpriv";
  if (!have_tool("flock")) GTEST_SKIP() << "no flock";
  const std::string top = open_top_with_disc("safe_plain_lock");
  const std::string dir = top + "/out";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir.c_str(), 0777));
  const std::string run = as_user + " " + shell_quote(built_program("ostrandc")) + " " + kArea +
                          " -outt " + std::to_string(OUTT_MAPINFO) + " -cd " + top +
                          "/disc -o out.tab";
  // The holder removes its lock before it lets go, as a run does; the run
  // does not inherit the holder's descriptor.
  const std::string script =
      "cd " + shell_quote(dir) + " || exit 1; exec 9>.ostrand.lock; flock 9; " + run +
      " 9>&- >../run.log 2>&1 & b=$!; n=0; while kill -0 $b 2>/dev/null && "
      "! grep -q 'Waiting for another process' ../run.log && [ $n -lt 6000 ]; do sleep 0.01; "
      "n=$((n+1)); done; rm -f .ostrand.lock; exec 9>&-; wait $b; echo $?";
  std::string out;
  ASSERT_EQ(0, run_command(script, &out, true)) << out;
  EXPECT_EQ("0\n", out) << read_file(top + "/run.log");
  EXPECT_NE(std::string::npos,
            read_file(top + "/run.log")
                .find("Waiting for another process to release the lock .ostrand.lock\n"))
      << read_file(top + "/run.log");
  EXPECT_EQ((std::vector<std::string>{"out.tab", "out.tif"}), listing(dir));

  write_file(dir + "/.ostrand.lock", "");
  ASSERT_EQ(0, ::chmod((dir + "/.ostrand.lock").c_str(), 0644));
  const Ran left = ostrandc_with(dir, as_user,
                                 std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                     " -cd " + top + "/disc -o other.tif");
  EXPECT_EQ(0, left.status) << left.out;
  EXPECT_EQ("", left.out);
  EXPECT_EQ((std::vector<std::string>{"other.tif", "out.tab", "out.tif"}), listing(dir));
}

// A user's own folder that no one else may write: the lock there is the
// user's alone (mode 0600), so another user who may read the folder can
// not hold it, nor keep the user's runs waiting while a killed run's list
// is in it: the user's next run completes the killed run's pair at once.
TEST(SafeOutput, AUsersOwnFolderKeepsItsLockFromOthers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to write as two users";
  std::string as_user;
  if (!unprivileged(&as_user) || !have_tool("flock")) GTEST_SKIP() << "no setpriv or flock";
  const std::string top = open_top_with_disc("safe_own_folder");
  const std::string dir = top + "/own", ref = top + "/ref";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
  ASSERT_EQ(0, ::chown(dir.c_str(), 4201, 4201));
  const std::string logs = top + "/logs";
  for (const std::string& open : {ref, logs}) {
    ASSERT_EQ(0, ::mkdir(open.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(open.c_str(), 0777));
  }
  const std::string alice = "setpriv --reuid=4201 --regid=4201 --clear-groups";
  ASSERT_EQ(137, mapinfo_signalled_in(dir, ref, alice, top + "/disc", "KILL", logs + "/k.log"))
      << read_file(logs + "/k.log");
  struct stat st;
  ASSERT_EQ(0, ::stat((dir + "/.ostrand.lock").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  // Another user holds the lock for ten seconds where it may open it.
  const std::string script =
      "cd " + shell_quote(dir) + " || exit 1; " + as_user +
      " flock -n .ostrand.lock sleep 10 2>/dev/null & b=$!; sleep 0.5; " + alice + " timeout 8 " +
      shell_quote(built_program("ostrandc")) + " " + kArea + " -outt " +
      std::to_string(OUTT_GEOTIFF) + " -cd " + top + "/disc -o other.tif; echo $?; kill $b " +
      "2>/dev/null; wait $b 2>/dev/null";
  std::string out;
  run_command(script, &out, true);
  EXPECT_NE(std::string::npos,
            out.find("Completed the output of an interrupted run: out.tab, out.tif\n"))
      << out;
  EXPECT_EQ("0\n", out.substr(out.size() - 2)) << out;
  EXPECT_EQ(std::string::npos, out.find("Waiting for another process")) << out;
  EXPECT_TRUE(same_as_run(dir, ref, "out.tab"));
  EXPECT_TRUE(same_as_run(dir, ref, "out.tif"));
}

// The name of user `uid` as the program's messages give it.
std::string user_called(uid_t uid) {
  const struct passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? entry->pw_name : "user " + std::to_string(uid);
}

// The shell words that run a command as user `uid` whose own group is
// `uid` too, a member of group 4300 besides, as Debian sets users up.
std::string as_member(uid_t uid) {
  return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) +
         " --groups=4300";
}

// Makes `path` a folder that users 4201 and 4202 share, of the kind `kind`:
// "setgid" (group 4300, mode 2775), "group" (group 4300, mode 0775, no
// setgid bit: each user's files keep the user's own group) or "acl" (mode
// 0770, root's group, each user let in by an ACL).  False when it cannot
// be made (no setfacl, or a file system without ACLs).
bool shared_folder(const std::string& path, const std::string& kind) {
  if (::mkdir(path.c_str(), 0700) != 0) return false;
  if (kind == "acl") {
    std::string out;
    return ::chmod(path.c_str(), 0770) == 0 && have_tool("setfacl") &&
           run_command("setfacl -m u:4201:rwx,u:4202:rwx " + shell_quote(path), &out, true) == 0;
  }
  return ::chown(path.c_str(), 0, 4300) == 0 &&
         ::chmod(path.c_str(), kind == "setgid" ? 02775 : 0775) == 0;
}

// Two users share a folder by a group that is not their own (with and
// without the folder's setgid bit) or by an ACL.  The lock's owner decides
// nothing there: a run of one waits while the other's run holds the lock;
// the other's run killed between its renames is completed by the first's
// next run, and the empty lock of a killed run is simply taken; both users
// writing at once never fail.  A killed run's list that can not be finished
// (a name holds another file since) is refused before the import, naming
// the lock, its owner as it is, and that the folder's users may remove it.
TEST(SafeOutput, UsersOfOneGroupShareAPlainFolder) {
  if (::geteuid() != 0 || !have_tool("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as two users of one group";
  const std::string top = open_top_with_disc("safe_group");
  const std::string logs = top + "/logs";
  ASSERT_EQ(0, ::mkdir(logs.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(logs.c_str(), 0777));
  const std::string alice = as_member(4201), bob = as_member(4202);
  // The runs make their files writable by the group.
  const mode_t mask = ::umask(002);
  const std::string program = shell_quote(built_program("ostrandc"));
  const auto args = [&top](int outt, const std::string& name) {
    return std::string(kArea) + " -outt " + std::to_string(outt) + " -cd " + top +
           "/disc -o " + name;
  };
  // A shared folder `dir` of the kind `kind` in which alice's MapInfo run
  // over an earlier pair was killed between its renames; `ref`, whose path
  // is as long, holds the files of that run alone.
  const auto killed_by_alice = [&](const std::string& dir, const std::string& ref,
                                   const char* kind) {
    return shared_folder(dir, kind) && ::mkdir(ref.c_str(), 0777) == 0 &&
           ::chmod(ref.c_str(), 0777) == 0 &&
           mapinfo_signalled_in(dir, ref, alice, top + "/disc", "KILL", logs + "/k.log") == 137;
  };
  for (const char* kind : {"setgid", "group", "acl"}) {
    SCOPED_TRACE(kind);
    const std::string dir = top + "/" + kind;
    if (!shared_folder(dir, kind)) {
      std::cout << "[  SKIPPED ] a folder shared by " << kind
                << ": it can not be made here (setfacl, Debian package acl, and a file system "
                   "with ACLs are needed)\n";
      continue;
    }
    // One user's run waits while the other's holds the lock.
    EXPECT_EQ("first 0\nsecond 0\n",
              runs_at_once(dir, alice + " " + program + " " + args(OUTT_MAPINFO, "a.tab"),
                           bob + " " + program + " " + args(OUTT_GEOTIFF, "b.tif"), logs,
                           logs + "/held"))
        << read_file(logs + "/first.log") << read_file(logs + "/second.log");
    EXPECT_NE(std::string::npos, read_file(logs + "/second.log").find("Waiting for another process"))
        << read_file(logs + "/second.log");

    // One user's killed run is finished by the other's next run, and an
    // empty lock of the first's is taken.
    const std::string refs = top + "/R" + std::string(kind).substr(1);
    const std::string killed = dir + "/k", ref = refs + "/k";
    ::mkdir(refs.c_str(), 0777);
    ASSERT_TRUE(killed_by_alice(killed, ref, kind)) << read_file(logs + "/k.log");
    expect_completed_by_next_run(killed, bob, top + "/disc", ref);
    std::string out;
    ASSERT_EQ(0, run_command("cd " + shell_quote(killed) + " && " + alice + " touch .ostrand.lock",
                             &out, true))
        << out;
    const Ran taken = ostrandc_with(killed, bob, args(OUTT_GEOTIFF, "taken.tif"));
    EXPECT_EQ(0, taken.status) << taken.out;
    EXPECT_EQ((std::vector<std::string>{"other.tif", "out.tab", "out.tif", "taken.tif"}),
              listing(killed));

    // Both users writing at once, each a pair of files of their own.
    const auto loop = [&](const std::string& user, const std::string& name) {
      return "(for i in $(seq 8); do (" + user + " " + program + " " +
             args(OUTT_MAPINFO, name + ".tab") + ") >>" + logs + "/" + name + ".log 2>&1 || echo " +
             name + " >>" + logs + "/failed; done) & ";
    };
    ASSERT_EQ(0, run_command("cd " + shell_quote(dir) + " || exit 1; rm -f " + logs + "/failed; " +
                                 loop(alice, "sa") + loop(bob, "sb") + "wait",
                             &out, true))
        << out;
    EXPECT_EQ("", read_file(logs + "/failed"))
        << read_file(logs + "/sa.log") << read_file(logs + "/sb.log");
    EXPECT_EQ((std::vector<std::string>{"a.tab", "a.tif", "b.tif", "k", "sa.tab", "sa.tif",
                                        "sb.tab", "sb.tif"}),
              listing(dir));
  }

  // A killed run's list that can not be finished, found before the import
  // (the disc named does not exist).
  const std::string killed = top + "/group/k2";
  ASSERT_TRUE(killed_by_alice(killed, top + "/Rroup/k2", "group")) << read_file(logs + "/k.log");
  std::string out;
  ASSERT_EQ(0, run_command("cd " + shell_quote(killed) + " && " + bob +
                               " sh -c 'echo mine >mine && mv -f mine out.tif'",
                           &out, true))
      << out;
  const Ran refused = ostrandc_with(killed, bob,
                                    std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                        " -cd " + top + "/nodisc -o other.tif");
  EXPECT_EQ(1, refused.status) << refused.out;
  EXPECT_EQ("\nCan not finish the output of an interrupted run (out.tab, out.tif): out.tif now "
            "holds another file; its list stays in the lock .ostrand.lock, a file of " +
                user_called(4201) +
                "'s that the folder's users may remove; remove the lock to leave the files as "
                "they are.\n",
            refused.out);
  EXPECT_EQ("mine\n", read_file(killed + "/out.tif"));
  EXPECT_TRUE(file_exists(killed + "/.ostrand.lock"));

  // A run that can finish a killed run's list neither forward nor back (two
  // renames fail) has made the lock its own to write the list back into:
  // the refusal names no other owner, and the run's next run restores the
  // earlier pair.
  const std::string again = top + "/group/k3";
  ASSERT_TRUE(killed_by_alice(again, top + "/Rroup/k3", "group")) << read_file(logs + "/k.log");
  const Ran failed =
      ostrandc_with(again, "OSTRAND_TEST_FAIL_RENAMES=1,2 " + bob, args(OUTT_GEOTIFF, "other.tif"));
  EXPECT_EQ(1, failed.status) << failed.out;
  EXPECT_NE(std::string::npos,
            failed.out.find("\nCan not finish the output of an interrupted run (out.tab, "
                            "out.tif): Input/output error; its list stays in the lock "
                            ".ostrand.lock; remove the lock to leave the files as they are.\n"))
      << failed.out;
  struct stat lock;
  ASSERT_EQ(0, ::stat((again + "/.ostrand.lock").c_str(), &lock));
  EXPECT_EQ(4202u, lock.st_uid);
  const Ran restored = ostrandc_with(again, bob, args(OUTT_GEOTIFF, "other.tif"));
  EXPECT_EQ(0, restored.status) << restored.out;
  EXPECT_NE(std::string::npos,
            restored.out.find("Restored the earlier files of an interrupted run: out.tab, out.tif\n"))
      << restored.out;
  EXPECT_EQ((std::vector<std::string>{"other.tif", "out.tab", "out.tif"}), listing(again));
  ::umask(mask);
}

// In a folder with the sticky bit, a user's own lock is of mode 0600 from
// the moment it exists: no other user can open it, and so none can hold it
// (flock needs no more than a read) and keep the user's outputs waiting.
// Here the user's run is held just after it has opened its lock.
TEST(SafeOutput, AUsersLockInAStickyFolderIsHisAlone) {
  if (::geteuid() != 0 || !have_tool("setpriv") || !have_tool("flock"))
    GTEST_SKIP() << "needs root, setpriv and flock to run as two users";
  const std::string top = open_top_with_disc("safe_sticky_alone");
  const std::string dir = top + "/tmp", opened = top + "/hold/opened";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir.c_str(), 01777));
  ASSERT_EQ(0, ::mkdir((top + "/hold").c_str(), 0777));
  ASSERT_EQ(0, ::chmod((top + "/hold").c_str(), 0777));
  const std::string run = as_member(4201) + " " + shell_quote(built_program("ostrandc")) + " " +
                          kArea + " -outt " + std::to_string(OUTT_MAPINFO) + " -cd " + top +
                          "/disc -o out.tab";
  const std::string script =
      "cd " + shell_quote(dir) + " || exit 1; " +
      start_held(opened, run + " >../run.log 2>&1", "OSTRAND_TEST_HOLD_LOCK_OPEN") +
      "stat -c %a .ostrand.lock.4201; " + as_member(4202) +
      " flock -n .ostrand.lock.4201 true >/dev/null 2>&1 && echo other held || echo other "
      "refused; rm -f " +
      shell_quote(opened) + "; wait $a; echo run $?";
  std::string out;
  ASSERT_EQ(0, run_command(script, &out, true)) << out;
  EXPECT_EQ("600\nother refused\nrun 0\n", out) << read_file(top + "/run.log");
  EXPECT_EQ((std::vector<std::string>{"out.tab", "out.tif"}), listing(dir));
}

// What a save finds under the lock's name is judged as the check before
// the import judges it, whether it is there from the start or comes after
// that check (moved there while the run is held right after it made its
// temporary): another user's lock that the user may not open, in a folder
// with the sticky bit, a group's folder (2775) or the user's own (0775), is
// refused at once, with no wait, naming its owner and who may remove it;
// the user's own file there that is not this program's, in the user's own
// folder that no one else may write (where locks are made 0600), is
// refused.  Each keeps its owner, mode and bytes, and nothing is written.
TEST(SafeOutput, ALockThatCanNotServeIsRefusedAtOnceAndKeptAsItWas) {
  if (::geteuid() != 0 || !have_tool("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as two users";
  const std::string top = open_top_with_disc("safe_lock_refused");
  const std::string held = top + "/hold/held";
  ASSERT_EQ(0, ::mkdir((top + "/hold").c_str(), 0777));
  ASSERT_EQ(0, ::chmod((top + "/hold").c_str(), 0777));
  const std::string another = "a file of " + user_called(4202) + "'s: Permission denied; ";
  const struct {
    const char* folder;  // its kind, and its name under top
    const char* lock;
    uid_t owner;
    mode_t mode;
    const char* bytes;
    std::string said;
  } cases[] = {
      {"sticky", ".ostrand.lock.4201", 4202, 0600, "",
       "Can not take the lock sticky/.ostrand.lock.4201, " + another +
           "only its owner or the folder's owner may remove it."},
      {"setgid", ".ostrand.lock", 4202, 0600, "",
       "Can not take the lock setgid/.ostrand.lock, " + another +
           "the folder's users may remove it."},
      {"own", ".ostrand.lock", 4202, 0600, "",
       "Can not take the lock own/.ostrand.lock, " + another + "the folder's users may remove it."},
      {"private", ".ostrand.lock", 4201, 0644, "a note of the user's, not a list\n",
       "The lock private/.ostrand.lock holds a list of renames that is not this program's; "
       "remove it."},
  };
  const std::string run = as_member(4201) + " " + shell_quote(built_program("ostrandc")) + " " +
                          kArea + " -outt " + std::to_string(OUTT_GEOTIFF) + " -cd disc -o ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string kind = c.folder, dir = top + "/" + kind, lock = dir + "/" + c.lock;
    if (kind == "setgid") {
      ASSERT_TRUE(shared_folder(dir, kind));
    } else {
      ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
      ASSERT_EQ(0, ::chmod(dir.c_str(), kind == "sticky" ? 01777 : kind == "own" ? 0775 : 0755));
      if (kind != "sticky") {
        ASSERT_EQ(0, ::chown(dir.c_str(), 4201, 4201));
      }
    }
    const std::string kept = top + "/kept-" + kind;
    write_file(kept, c.bytes);
    ASSERT_EQ(0, ::chown(kept.c_str(), c.owner, c.owner));
    ASSERT_EQ(0, ::chmod(kept.c_str(), c.mode));
    const auto expect_kept = [&] {
      struct stat st;
      ASSERT_EQ(0, ::lstat(lock.c_str(), &st));
      EXPECT_EQ(c.owner, st.st_uid);
      EXPECT_EQ(c.mode, st.st_mode & 07777);
      EXPECT_EQ(c.bytes, read_file(lock));
      EXPECT_EQ(std::vector<std::string>{c.lock}, listing(dir));
    };
    // Moved under the lock's name after the check before the import.
    const std::string script =
        "cd " + shell_quote(top) + " || exit 1; " +
        start_held(held, "timeout 120 " + run + kind + "/out.tif >run.log 2>&1",
                   "OSTRAND_TEST_HOLD_TEMPORARY") +
        "mv " + shell_quote(kept) + " " + shell_quote(lock) +
        "; s=$(date +%s%N); rm -f " + shell_quote(held) +
        "; wait $a; echo $? $(( ($(date +%s%N) - s) / 1000000 ))";
    std::string out;
    ASSERT_EQ(0, run_command(script, &out, true)) << out;
    int status = -1, milliseconds = -1;
    std::istringstream(out) >> status >> milliseconds;
    const std::string log = read_file(top + "/run.log");
    EXPECT_EQ(1, status) << log;
    EXPECT_LT(milliseconds, 5000) << log;
    EXPECT_NE(std::string::npos, log.find("\n" + c.said + "\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Waiting for another process")) << log;
    expect_kept();
    // There from the start: refused before the import.
    Ran r;
    r.status = run_command("cd " + shell_quote(top) + " && timeout 120 " + run + kind + "/out.tif",
                           &r.out, true);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_EQ("\n" + c.said + "\n", r.out);
    expect_kept();
  }
}

// A member of a group folder (mode 2775) whose mask is 077 makes the lock
// under another name and gives it its mode before it takes the lock's
// name: another member's run never finds it unopenable.  The member's
// chmods of the lock (and of the name it is made under) are slowed down by
// three seconds, and the other member's run starts as soon as the lock is
// there: it waits for the lock, and both runs write their files.
TEST(SafeOutput, AMemberWithAPrivateMaskGivesTheLockItsModeFirst) {
  if (::geteuid() != 0 || !have_tool("setpriv") || !have_tool("strace"))
    GTEST_SKIP() << "needs root, setpriv and strace";
  const std::string top = open_top_with_disc("safe_private_mask");
  const std::string dir = top + "/shared";
  ASSERT_TRUE(shared_folder(dir, "setgid"));
  const std::string program = shell_quote(built_program("ostrandc")) + " " + kArea + " -outt " +
                              std::to_string(OUTT_MAPINFO) + " -cd " + top + "/disc -o ";
  // LeakSanitizer cannot run under ptrace.
  const std::string slowed = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P " +
                             shell_quote(dir + "/.ostrand.lock") + " -P " +
                             shell_quote(dir + "/.ostrand.lock-staged") +
                             " -e trace=fchmod -e inject=fchmod:delay_enter=3000000 ";
  const std::string script =
      "cd " + shell_quote(dir) + " || exit 1; (umask 077; " + slowed + as_member(4201) + " " +
      program + "a.tab >../a.log 2>&1) & a=$!; n=0; while [ ! -e .ostrand.lock ] && kill -0 $a "
      "2>/dev/null && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done; (umask 002; " +
      as_member(4202) + " " + program + "b.tab >../b.log 2>&1); echo b $?; wait $a; echo a $?";
  std::string out;
  ASSERT_EQ(0, run_command(script, &out, true)) << out;
  EXPECT_EQ("b 0\na 0\n", out) << read_file(top + "/a.log") << read_file(top + "/b.log");
  EXPECT_EQ((std::vector<std::string>{"a.tab", "a.tif", "b.tab", "b.tif"}), listing(dir));
}

// Folders of file systems that show other modes or owners than a run gives
// its files (shares mounted with one mode for every file, WSL's Windows
// drives, NFS with root squash, sshfs without id mapping; here bindfs shows
// them so): outputs are written there run after run, two runs there wait
// for each other, and a run killed between its renames is finished by the
// next.  So in a folder with the sticky bit that shows every file as
// nobody's, but for the killed run's list: there the run can not tell that
// the lock is its user's own, so the list is refused with the files left as
// they are, and once the user has removed the lock, the next run writes.
TEST(SafeOutput, FoldersThatShowOtherModesOrOwnersTakeOutputs) {
  if (!have_tool("bindfs")) GTEST_SKIP() << "bindfs (Debian package bindfs) is not installed";
  const std::string top = open_top_with_disc("safe_bindfs");
  const struct {
    const char* what;
    const char* options;
    mode_t mode;  // of the folder mounted
  } cases[] = {
      {"every file shown with mode 0777", "-p 0777", 0755},
      {"every file shown as nobody's", "-u 65534", 0755},
      {"a sticky folder that shows every file as nobody's", "-u 65534", 01777},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string n = std::to_string(&c - cases);
    const std::string source = top + "/s" + n, mount = top + "/m" + n, refs = top + "/r" + n;
    ASSERT_EQ(0, ::mkdir(source.c_str(), 0755));
    ASSERT_EQ(0, ::chmod(source.c_str(), c.mode));
    ASSERT_EQ(0, ::mkdir(refs.c_str(), 0755));
    BindfsMount bound(c.options, source, mount);
    if (!bound.mounted()) GTEST_SKIP() << "FUSE mounts are not available here: " << bound.why();
    for (int run = 0; run < 2; ++run) {
      for (const auto& output : {std::make_pair(OUTT_MAPINFO, "out.tab"),
                                 std::make_pair(OUTT_GEOTIFF, "geo.tif")}) {
        const Ran r = ostrandc_with(mount, "",
                                    std::string(kArea) + " -outt " + std::to_string(output.first) +
                                        " -cd " + top + "/disc -o " + output.second);
        EXPECT_EQ(0, r.status) << r.out;
      }
    }
    EXPECT_EQ((std::vector<std::string>{"geo.tif", "out.tab", "out.tif"}), listing(mount));

    const std::string program = shell_quote(built_program("ostrandc")) + " " + kArea + " -outt " +
                                std::to_string(OUTT_MAPINFO) + " -cd " + top + "/disc -o ";
    EXPECT_EQ("first 0\nsecond 0\n", runs_at_once(mount, program + "one.tab", program + "two.tab",
                                                  top, top + "/held"))
        << read_file(top + "/first.log") << read_file(top + "/second.log");
    EXPECT_NE(std::string::npos, read_file(top + "/second.log").find("Waiting for another process"));

    const std::string killed = mount + "/k", ref = refs + "/k";
    ASSERT_EQ(0, ::mkdir(killed.c_str(), 0755));
    ASSERT_EQ(0, ::chmod(killed.c_str(), c.mode));
    ASSERT_EQ(137, mapinfo_signalled_in(killed, ref, "", top + "/disc", "KILL", top + "/k.log"))
        << read_file(top + "/k.log");
    if (!(c.mode & S_ISVTX)) {
      expect_completed_by_next_run(killed, "", top + "/disc", ref);
      EXPECT_EQ((std::vector<std::string>{"other.tif", "out.tab", "out.tif"}), listing(killed));
      continue;
    }
    const std::vector<std::string> left = listing(killed);
    const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                             " -cd " + top + "/disc -o other.tif";
    const Ran refused = ostrandc_with(killed, "", args);
    EXPECT_EQ(1, refused.status) << refused.out;
    EXPECT_EQ("\nThe lock .ostrand.lock.0 holds a list of renames that can not be told to be this "
              "user's (the file system shows no file's owner): its files (out.tab, out.tif) are "
              "left as they are; remove the lock to go on.\n",
              refused.out);
    EXPECT_EQ(left, listing(killed));
    ASSERT_EQ(0, ::unlink((killed + "/.ostrand.lock.0").c_str()));
    EXPECT_EQ(0, ostrandc_with(killed, "", args).status);
  }
}

// A file under the lock's staging name that the user may not open (another
// user's, of a private mask, whose run was killed as it made the lock) is
// taken for one that its run is giving its mode: a run of a private mask
// makes the lock at its name instead, at once.
TEST(SafeOutput, AStagingFileNoOneCanOpenStopsNoRun) {
  if (::geteuid() != 0 || !have_tool("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as two users";
  const std::string top = open_top_with_disc("safe_staging_closed");
  const std::string dir = top + "/shared";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir.c_str(), 0777));
  write_file(dir + "/.ostrand.lock-staged", "");
  ASSERT_EQ(0, ::chown((dir + "/.ostrand.lock-staged").c_str(), 4201, 4201));
  ASSERT_EQ(0, ::chmod((dir + "/.ostrand.lock-staged").c_str(), 0600));
  const Ran r = ostrandc_with(dir, "umask 077; timeout 30 " + as_member(4202),
                              std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) +
                                  " -cd " + top + "/disc -o out.tab");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("", r.out);
  EXPECT_EQ((std::vector<std::string>{".ostrand.lock-staged", "out.tab", "out.tif"}),
            listing(dir));
}

// A share that shows every mode as 0777 over a folder with the sticky bit
// (bindfs -p 0777, which keeps the real owners).  A file system is judged
// by a mode the run chose that the share would not show of its own accord,
// and owners apart from modes:
// - a run whose only file so far is the temporary of a file it replaces
//   (given the earlier file's mode as shown, 0777) is not misled into
//   holding modes against the lock of another run of the same user: it
//   waits for it, and both write their files;
// - the share keeps owners, so another user's file under the user's lock
//   name (with a list that would take the user's precious.txt back as a
//   new file) refuses the output, and precious.txt stays.
TEST(SafeOutput, SharesJudgeOwnersAndModesApart) {
  if (::geteuid() != 0 || !have_tool("bindfs") || !have_tool("setpriv"))
    GTEST_SKIP() << "needs root, setpriv and bindfs (Debian package bindfs)";
  const std::string top = open_top_with_disc("safe_share_judged");
  const std::string program = shell_quote(built_program("ostrandc")) + " " + kArea + " -cd " +
                              top + "/disc -outt ";
  for (const char* n : {"0", "1"}) {
    const std::string source = top + "/s" + n;
    ASSERT_EQ(0, ::mkdir(source.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(source.c_str(), 01777));
  }
  BindfsMount same_user("-p 0777 -o allow_other", top + "/s0", top + "/m0");
  if (!same_user.mounted()) GTEST_SKIP() << "FUSE mounts are not available here: " << same_user.why();
  const std::string mount = top + "/m0", held = top + "/held", made = top + "/made";
  ASSERT_EQ(0, ostrandc_with(mount, "", std::string(kArea) + " -outt " +
                                            std::to_string(OUTT_GEOTIFF) + " -cd " + top +
                                            "/disc -o geo.tif")
                   .status);
  // The replacing run is held right after it made its temporary; the other
  // run then takes the lock and is held between its renames.
  const std::string second = top + "/second.log";
  const std::string script =
      "cd " + shell_quote(mount) + " || exit 1; " +
      start_held(made, program + std::to_string(OUTT_GEOTIFF) + " -o geo.tif >" + second + " 2>&1",
                 "OSTRAND_TEST_HOLD_TEMPORARY") +
      "b=$a; " +
      start_held(held, program + std::to_string(OUTT_MAPINFO) + " -o out.tab >" + top +
                           "/first.log 2>&1") +
      "rm -f " + made + "; n=0; while kill -0 $b 2>/dev/null && ! grep -q 'Waiting for another "
      "process' " + second + " && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done; rm -f " +
      held + "; wait $a; echo first $?; wait $b; echo second $?";
  std::string out;
  ASSERT_EQ(0, run_command(script, &out, true)) << out;
  EXPECT_EQ("first 0\nsecond 0\n", out) << read_file(top + "/first.log") << read_file(second);
  EXPECT_NE(std::string::npos, read_file(second).find("Waiting for another process")) << out;
  EXPECT_EQ((std::vector<std::string>{"geo.tif", "out.tab", "out.tif"}), listing(mount));

  BindfsMount owners_kept("-p 0777 -o allow_other", top + "/s1", top + "/m1");
  ASSERT_TRUE(owners_kept.mounted()) << owners_kept.why();
  const std::string shared = top + "/m1";
  write_file(top + "/s1/precious.txt", "the user's words");
  ASSERT_EQ(0, ::chown((top + "/s1/precious.txt").c_str(), 4201, 4201));
  write_file(top + "/s1/.ostrand.lock.4201",
             renames_list("back", {".precious.txt.Tm0001", "precious.txt", "",
                                   file_id_text(shared + "/precious.txt", 2), "0"},
                          2));
  ASSERT_EQ(0, ::chown((top + "/s1/.ostrand.lock.4201").c_str(), 4202, 4202));
  const Ran r = ostrandc_with(shared, as_member(4201),
                              std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                  " -cd " + top + "/disc -o mine.tif");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_EQ("\nCan not take the lock .ostrand.lock.4201, a file of " + user_called(4202) +
                "'s: Permission denied; only its owner or the folder's owner may remove it.\n",
            r.out);
  EXPECT_EQ("the user's words", read_file(shared + "/precious.txt"));
}

// The folder `top`/s, of mode `mode`, shown through bindfs at `top`/m with
// every file as nobody's (its modes kept): the mount, or null with the
// reason in *why where no FUSE mount can be made here.
std::unique_ptr<BindfsMount> nobodys_share(const std::string& top, mode_t mode, std::string* why) {
  const std::string source = top + "/s";
  if (::mkdir(source.c_str(), 0777) != 0 || ::chmod(source.c_str(), mode) != 0) {
    *why = "can not make " + source;
    return nullptr;
  }
  auto share = std::make_unique<BindfsMount>("-u 65534 -o allow_other", source, top + "/m");
  if (share->mounted()) return share;
  *why = "FUSE mounts are not available here: " + share->why();
  return nullptr;
}

// A share that shows every file as one user's but keeps modes (bindfs -u
// over a folder every user may write), where the chmod of a new file is
// refused: each temporary is made with the mode its file will have, as a
// file the user makes by hand is, so the user's output can be read and
// written by the user, and replaced by the user's next run.  Where the
// user's mask gives a new file a mode that lets the user neither read nor
// write it through the share, the output fails, naming the file and the
// reason, and nothing is left.
TEST(SafeOutput, ASharesNewFilesStayTheirUsers) {
  if (::geteuid() != 0 || !have_tool("bindfs") || !have_tool("setpriv"))
    GTEST_SKIP() << "needs root, setpriv and bindfs (Debian package bindfs)";
  const std::string top = open_top_with_disc("safe_share_modes"), mount = top + "/m";
  std::string why;
  const auto share = nobodys_share(top, 0777, &why);
  if (share == nullptr) GTEST_SKIP() << why;
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                           " -cd " + top + "/disc -o ";
  for (int run = 0; run < 2; ++run) {
    const Ran r = ostrandc_with(mount, "umask 002; " + as_member(4201), args + "g.tif");
    EXPECT_EQ(0, r.status) << r.out;
  }
  std::string out;
  EXPECT_EQ(0, run_command("cd " + shell_quote(mount) + " && " + as_member(4201) +
                               " sh -c 'cat g.tif >/dev/null && : >>g.tif'",
                           &out, true))
      << out;
  struct stat st;
  ASSERT_EQ(0, ::stat((mount + "/g.tif").c_str(), &st));
  EXPECT_EQ(0664u, st.st_mode & 07777);

  const std::vector<std::string> before = listing(mount);
  const Ran refused = ostrandc_with(mount, "umask 077; " + as_member(4201), args + "private.tif");
  EXPECT_EQ(1, refused.status) << refused.out;
  EXPECT_NE(std::string::npos, refused.out.find("\n  private.tif: Permission denied\n"))
      << refused.out;
  EXPECT_EQ(before, listing(mount));
}

// A folder with the sticky bit on a share that shows every file as one
// user's (bindfs -u 65534 over a folder of mode 1777), where the run can
// not tell whose a lock is:
// - a list that another user puts into root's lock, naming root's
//   precious.txt, which that user may not remove, is not followed: root's
//   output is refused, saying why and what to do, and precious.txt stays;
// - another user's files there show as nobody's, which the sticky bit then
//   keeps that user from renaming or removing: the folder takes no outputs
//   of that user, says so at once, and leaves no more than its probe, an
//   empty file, which a later run finds and names without making another.
TEST(SafeOutput, AStickyShareThatHidesOwnersFollowsNoListAndLeavesNothing) {
  if (::geteuid() != 0 || !have_tool("bindfs") || !have_tool("setpriv"))
    GTEST_SKIP() << "needs root, setpriv and bindfs (Debian package bindfs)";
  const std::string top = open_top_with_disc("safe_share_sticky"), mount = top + "/m";
  const std::string source = top + "/s";
  std::string why;
  const auto share = nobodys_share(top, 01777, &why);
  if (share == nullptr) GTEST_SKIP() << why;
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                           " -cd " + top + "/disc -o ";
  write_file(source + "/precious.txt", "root's words");
  std::string out;
  ASSERT_NE(0, run_command("cd " + shell_quote(mount) + " && " + as_member(4202) +
                               " rm -f precious.txt",
                           &out, true));
  write_file(top + "/planted",
             renames_list("back", {".precious.txt.Tm0001", "precious.txt", "",
                                   file_id_text(mount + "/precious.txt"), "0"}));
  ASSERT_EQ(0, run_command("cd " + shell_quote(mount) + " && " + as_member(4202) + " cp " +
                               shell_quote(top + "/planted") + " .ostrand.lock.0",
                           &out, true))
      << out;
  const Ran root = ostrandc_with(mount, "", args + "mine.tif");
  EXPECT_EQ(1, root.status) << root.out;
  EXPECT_EQ("\nThe lock .ostrand.lock.0 holds a list of renames that can not be told to be this "
            "user's (the file system shows no file's owner): its files (precious.txt) are left as "
            "they are; remove the lock to go on.\n",
            root.out);
  EXPECT_EQ("root's words", read_file(mount + "/precious.txt"));

  const std::vector<std::string> before = listing(mount);
  const Ran first = ostrandc_with(mount, as_member(4201), args + "hers.tif");
  EXPECT_EQ(1, first.status) << first.out;
  EXPECT_EQ("\nThe folder " + mount + " takes no outputs of this user: its file system shows the files this "
            "user makes there as another user's, and its sticky bit lets only a file's owner or "
            "the folder's owner rename or remove them. The empty .ostrand.lock.4201-staged is "
            "left there, a file of " + user_called(65534) +
                "'s, which only its owner or the folder's owner may remove.\n",
            first.out);
  std::vector<std::string> left = before;
  left.push_back(".ostrand.lock.4201-staged");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, listing(mount));
  const Ran again = ostrandc_with(mount, as_member(4201), args + "hers.tif");
  EXPECT_EQ(1, again.status) << again.out;
  EXPECT_EQ(first.out, again.out);
  EXPECT_EQ(left, listing(mount));
}

// USB sticks: exFAT decides modes itself and numbers files anew when it is
// mounted again.
// - On exFAT mounted by root for every user (uid=0, umask=000) a user who
//   is not root writes outputs (the chmod of a temporary or lock, refused
//   there, is no failure where the file can still be read and written).
// - A run killed between the renames of a MapInfo pair on exFAT is
//   completed by the next run after the stick is mounted again, its files
//   known by their sizes and bytes, not their new numbers.
TEST(SafeOutput, UsbSticksTakeOutputs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount file system images";
  std::string as_user;
  if (!unprivileged(&as_user)) GTEST_SKIP() << "no setpriv";
  const std::string top = open_top_with_disc("safe_usb");
  const std::string mount = top + "/m";
  ExfatStick stick(top + "/exfat.img", mount, "uid=0,gid=0,umask=000");
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT image can be mounted here: " << stick.why();
  for (int run = 0; run < 2; ++run) {
    for (const auto& output : {std::make_pair(OUTT_MAPINFO, "out.tab"),
                               std::make_pair(OUTT_GEOTIFF, "geo.tif")}) {
      const Ran r = ostrandc_with(mount, as_user,
                                  std::string(kArea) + " -outt " + std::to_string(output.first) +
                                      " -cd " + top + "/disc -o " + output.second);
      EXPECT_EQ(0, r.status) << r.out;
    }
  }
  EXPECT_EQ((std::vector<std::string>{"geo.tif", "out.tab", "out.tif"}), listing(mount));

  const std::string killed = mount + "/k", ref = top + "/r/k";
  ::mkdir((top + "/r").c_str(), 0777);
  ASSERT_EQ(137, mapinfo_signalled_in(killed, ref, "", top + "/disc", "KILL", top + "/k.log"))
      << read_file(top + "/k.log");
  // Files looked up first after the mount take the first numbers.
  for (int i = 0; i < 8; ++i) write_file(mount + "/d" + std::to_string(i), "");
  ASSERT_TRUE(stick.remount()) << stick.why();
  std::string out;
  run_command("ls -l " + shell_quote(mount) + "/d* " + shell_quote(mount) + " >/dev/null", &out,
              true);
  expect_completed_by_next_run(killed, "", top + "/disc", ref);
  EXPECT_EQ((std::vector<std::string>{"other.tif", "out.tab", "out.tif"}), listing(killed));
}

// The hidden files beside `name` in `dir` (its temporaries and backups).
std::vector<std::string> hidden_of(const std::string& dir, const std::string& name) {
  std::vector<std::string> hidden;
  for (const std::string& n : listing(dir))
    if (n.compare(0, name.size() + 2, "." + name + ".") == 0) hidden.push_back(n);
  return hidden;
}

// `from` copied to `to` with one byte changed: a file of the same size and
// other bytes.
void copy_with_a_byte_changed(const std::string& from, const std::string& to) {
  std::string bytes = read_file(from);
  ASSERT_FALSE(bytes.empty());
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
  write_file(to, bytes);
}

// On a stick that dates files to the second, two files of one size written
// in one second look alike by size and time; a list of renames knows its
// files by their bytes there, also after the stick is mounted again.  The
// stick's clock stands still here, so every file of the test is written in
// one second.
// - A run killed between the renames of a MapInfo pair, after which a file
//   of the size of its new TIFF (or of the earlier one) is put at out.tif:
//   the next run refuses the list, naming out.tif, and the file stays.
// - A run whose second file's rename fails and whose take-back fails too,
//   over an earlier pair of the same sizes: the next run restores the
//   earlier pair and says so, and the folder takes outputs again.
TEST(SafeOutput, OnASticksWholeSecondsFilesAreKnownByTheirBytes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount file system images";
  // libfaketime, preloaded without its wrapper (which would wait for the
  // file system's program to end).
  const std::string faketime = faketime_library();
  if (faketime.empty()) GTEST_SKIP() << "libfaketime (Debian package faketime) is not installed";
  const std::string top = open_top_with_disc("safe_seconds");
  const std::string mount = top + "/m";
  ExfatStick stick(top + "/exfat.img", mount, "uid=0,gid=0,umask=000",
                   "LD_PRELOAD=" + faketime + " FAKETIME='2026-01-02 03:04:05'");
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT image can be mounted here: " << stick.why();
  const std::string args = std::string(kArea) + " -cd " + top + "/disc -outt ";

  for (const bool as_earlier : {false, true}) {
    SCOPED_TRACE(as_earlier ? "the earlier TIFF's size" : "the new TIFF's size");
    const std::string killed = mount + (as_earlier ? "/e" : "/n"), ref = top + "/r" + killed.back();
    ASSERT_EQ(137, mapinfo_signalled_in(killed, ref, "", top + "/disc", "KILL", top + "/k.log"))
        << read_file(top + "/k.log");
    // The new TIFF is the larger of the two hidden TIFFs (the earlier pair
    // is smaller), or, renamed already, out.tif itself.
    std::vector<std::string> tiffs = hidden_of(killed, "out.tif");
    if (file_exists(killed + "/out.tif")) tiffs.push_back("out.tif");
    ASSERT_EQ(2u, tiffs.size());
    std::sort(tiffs.begin(), tiffs.end(), [&](const std::string& a, const std::string& b) {
      return read_file(killed + "/" + a).size() < read_file(killed + "/" + b).size();
    });
    const std::string like = killed + "/" + tiffs[as_earlier ? 0 : 1];
    copy_with_a_byte_changed(like, top + "/mine.tif");
    const std::string mine = read_file(top + "/mine.tif");
    ::unlink((killed + "/out.tif").c_str());
    write_file(killed + "/out.tif", mine);
    if (!as_earlier) {
      ASSERT_TRUE(stick.remount()) << stick.why();
    }
    const Ran next = ostrandc_with(killed, "", args + std::to_string(OUTT_GEOTIFF) + " -o other.tif");
    EXPECT_EQ(1, next.status) << next.out;
    EXPECT_EQ("\nCan not finish the output of an interrupted run (out.tab, out.tif): out.tif now "
              "holds another file; its list stays in the lock .ostrand.lock; remove the lock to "
              "leave the files as they are.\n",
              next.out);
    EXPECT_TRUE(mine == read_file(killed + "/out.tif"));
  }

  // The earlier pair: the same run's files with a byte changed each (the
  // run in a folder whose path is as long: a TIFF holds its path).
  const std::string dir = mount + "/g", ref = top + "/r/g";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  ASSERT_EQ(0, ::mkdir((top + "/r").c_str(), 0777));
  ASSERT_EQ(0, ::mkdir(ref.c_str(), 0777));
  ASSERT_EQ(0, ostrandc_with(ref, "", args + std::to_string(OUTT_MAPINFO) + " -o out.tab").status);
  for (const char* name : {"out.tab", "out.tif"})
    copy_with_a_byte_changed(ref + "/" + name, dir + "/" + name);
  const std::string earlier_tab = read_file(dir + "/out.tab"),
                    earlier_tif = read_file(dir + "/out.tif");
  // exFAT makes no links: the earlier files go to their backups by the
  // first two renames, the TIFF's temporary takes its name by the fourth,
  // and the table's backup comes back by the fifth, which fail; the TIFF
  // comes back by the sixth.
  const Ran failed = ostrandc_with(dir, "OSTRAND_TEST_FAIL_RENAMES=4,5",
                                   args + std::to_string(OUTT_MAPINFO) + " -o out.tab");
  EXPECT_EQ(1, failed.status) << failed.out;
  EXPECT_NE(std::string::npos, failed.out.find("the next output into " + dir + " restores them."))
      << failed.out;
  for (int run = 0; run < 2; ++run) {
    const Ran next = ostrandc_with(dir, "", args + std::to_string(OUTT_GEOTIFF) + " -o other.tif");
    EXPECT_EQ(0, next.status) << next.out;
    EXPECT_EQ(run == 0, next.out.find("Restored the earlier files of an interrupted run: out.tab, "
                                      "out.tif\n") != std::string::npos)
        << next.out;
  }
  EXPECT_TRUE(earlier_tab == read_file(dir + "/out.tab"));
  EXPECT_TRUE(earlier_tif == read_file(dir + "/out.tif"));
  EXPECT_EQ((std::vector<std::string>{"other.tif", "out.tab", "out.tif"}), listing(dir));
}

// What a group costs: where inode numbers last (here the test's own
// folder), no earlier file is opened; on a stick, where they do not, each
// earlier file of a MapInfo pair is opened once, to be read for its
// fingerprint.
TEST(SafeOutput, EarlierFilesAreReadOnlyWhereInodeNumbersDoNotLast) {
  if (!have_tool("strace")) GTEST_SKIP() << "no strace";
  const std::string top = open_top_with_disc("safe_reads");
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) +
                           " -cd " + top + "/disc -o out.tab";
  // The opens of the earlier out.tab and out.tif of `dir` by a run that
  // replaces them.
  const auto opens_of_earlier_files = [&](const std::string& dir) {
    EXPECT_EQ(0, ostrandc_with(dir, "", args).status);
    const std::string trace = top + "/trace";
    const Ran r = ostrandc_with(dir, "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + trace +
                                         " -e trace=openat -P " + shell_quote(dir + "/out.tab") +
                                         " -P " + shell_quote(dir + "/out.tif"),
                                args);
    EXPECT_EQ(0, r.status) << r.out;
    return occurrences(read_file(trace), "openat(");
  };
  const std::string plain = top + "/plain";
  ASSERT_EQ(0, ::mkdir(plain.c_str(), 0755));
  EXPECT_EQ(0, opens_of_earlier_files(plain));

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system image";
  ExfatStick stick(top + "/exfat.img", top + "/m", "uid=0,gid=0,umask=000");
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT image can be mounted here: " << stick.why();
  EXPECT_EQ(2, opens_of_earlier_files(top + "/m"));
}

// A single file's output writes nothing to the lock it makes, which never
// holds a list: no truncation, no sync (each a disc or server round trip).
TEST(SafeOutput, AnOutputWritesNothingToAnEmptyLock) {
  if (!have_tool("strace")) GTEST_SKIP() << "no strace";
  const std::string top = make_temp_dir("safe_empty_lock");
  const std::string trace = top + "/trace";
  const Ran r = ostrandc_with(top, "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + trace +
                                       " -e trace=ftruncate,fsync,fdatasync",
                              std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                  " -cd " + shell_quote(disc()) + " -o one.tif");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("", read_file(trace));
  EXPECT_EQ((std::vector<std::string>{"one.tif", "trace"}), listing(top));
}

// An earlier file that can not be looked at as the group takes its names
// (EIO injected into the look at area.tab just before its backup is made)
// is never taken for no file: the group fails before its first step, so a
// rename that fails later too takes nothing away; the earlier pair stays.
TEST(SafeOutput, AnEarlierFileThatCanNotBeLookedAtIsKept) {
  if (!have_tool("strace")) GTEST_SKIP() << "no strace";
  const std::string top = make_temp_dir("safe_earlier_look"), dir = top + "/out";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_MAPINFO) + " -cd " +
                           shell_quote(disc()) + " -o area.tab";
  std::string earlier = args;
  earlier.replace(earlier.find("200 200"), 7, "120 90");
  ASSERT_EQ(0, ostrandc_with(dir, "", earlier).status);
  const std::string table = read_file(dir + "/area.tab"), image = read_file(dir + "/area.tif");
  // LeakSanitizer cannot run under ptrace.
  const std::string strace = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -P " +
                             shell_quote(dir + "/area.tab") + " ";
  const std::string trace = top + "/trace";
  ASSERT_EQ(0, ostrandc_with(dir, strace + "-e trace=newfstatat,link -o " + shell_quote(trace),
                             args)
                   .status);
  // The looks at area.tab (newfstatat), counted from 1, up to the link that
  // keeps it as the backup: the last of them is the save's.
  int looks = 0;
  std::istringstream lines(read_file(trace));
  for (std::string line; std::getline(lines, line) && line.find("link(") == std::string::npos;)
    if (line.find("newfstatat(") != std::string::npos) ++looks;
  ASSERT_LT(0, looks) << read_file(trace);
  ASSERT_EQ(0, ostrandc_with(dir, "", earlier).status);

  const Ran r = ostrandc_with(dir,
                              "OSTRAND_TEST_FAIL_RENAMES=2 " + strace +
                                  "-o /dev/null -e inject=newfstatat:error=EIO:when=" +
                                  std::to_string(looks),
                              args);
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("  area.tab: Input/output error\n")) << r.out;
  EXPECT_EQ((std::vector<std::string>{"area.tab", "area.tif"}), listing(dir));
  EXPECT_TRUE(table == read_file(dir + "/area.tab"));
  EXPECT_TRUE(image == read_file(dir + "/area.tif"));
}

// A temporary that cannot be looked at while a group takes its names (the
// look at the second temporary fails with EIO, after the first file has its
// name) fails the run: exit 1, the earlier files of the MapInfo pair, the
// float grid and the 3D shapefile are all as they were, and no hidden file
// is left.
TEST(SafeOutput, ATemporaryThatCanNotBeLookedAtFailsTheRun) {
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const std::string dem = "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 25 37 -intt 2 -nostatus";
  // The looks: each temporary and its earlier file while the list is made
  // (two a file), then the temporary, name and backup of each file as it
  // takes its name.
  const struct {
    std::string area, cd;
    int outt;
    const char* name;
    const char* failing;
  } cases[] = {
      {kArea, disc(), OUTT_MAPINFO, "out.tab", "8"},
      {dem, dted, OUTT_FLOAT_GRID, "out.flt", "8"},
      {dem, dted, OUTT_SHAPE3D, "out.shp", "10"},
  };
  const std::string top = make_temp_dir("safe_lstat");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = top + "/" + std::to_string(c.outt);
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
    const std::string args =
        c.area + " -outt " + std::to_string(c.outt) + " -cd " + shell_quote(c.cd) + " -o " + c.name;
    ASSERT_EQ(0, ostrandc_with(dir, "", args).status);
    const std::vector<std::string> names = listing(dir);
    std::vector<std::string> before;
    for (const std::string& f : names) before.push_back(read_file(dir + "/" + f));

    const Ran r = ostrandc_with(dir, std::string("OSTRAND_TEST_FAIL_LSTATS=") + c.failing, args);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(": Input/output error\n")) << r.out;
    EXPECT_EQ(names, listing(dir));
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_TRUE(before[i] == read_file(dir + "/" + names[i])) << names[i] << " changed";
  }
}

// ---- Failures never reported as success, and names checked as the writers
// ---- form them.

namespace {

const char* const kDtedArea =
    "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 25 37 -intt 2 -nostatus";

// The shared DTED disc of one cell (34 N 12 E).
std::string dted_disc() {
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  EXPECT_FALSE(dted.empty()) << error;
  return dted;
}

}  // namespace

// A companion name that is a symbolic link to another file of its own
// group, in the same folder (there or not yet), would leave one file where
// the output writes two: refused before the import, with exit status 255,
// the link and the earlier file left as they were.  The same plain name
// without the link writes the whole group.
TEST(SafeOutput, CompanionNamesThatAreOneFileAreRefusedBeforeTheImport) {
  const std::string top = make_temp_dir("safe_one_file");
  const std::string adrg = shell_quote(disc()), dted = shell_quote(dted_disc());
  const struct {
    const char* area;
    const std::string& from;
    int outt;
    const char* link;
    const char* target;
    bool target_there;
    std::vector<std::string> files;  // what "-o area" writes
    const char* why;
  } cases[] = {
      {kArea,
       adrg,
       OUTT_MAPINFO,
       "area.tab",
       "area.tif",
       true,
       {"area.tab", "area.tif"},
       "area.tab and area.tif are one file (a link), so the Map Info output would lose one of "
       "its files\n"},
      {kArea,
       adrg,
       OUTT_ARCVIEW,
       "area.tfw",
       "area.tif",
       true,
       {"area.tfw", "area.tif"},
       "area.tfw and area.tif are one file"},
      {kDtedArea,
       dted,
       OUTT_FLOAT_GRID,
       "area.hdr",
       "area.fil",
       true,
       {"area.fil", "area.hdr"},
       "area.hdr and area.fil are one file"},
      {kDtedArea,
       dted,
       OUTT_SHAPE3D,
       "area.shx",
       "area.shp",
       true,
       {"area.dbf", "area.shp", "area.shx"},
       "area.shp and area.shx are one file"},
      {kArea,
       adrg,
       OUTT_MAPINFO,
       "area.tab",
       "area.tif",
       false,
       {"area.tab", "area.tif"},
       "area.tab and area.tif are one file"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    const std::string args =
        std::string(c.area) + " -outt " + std::to_string(c.outt) + " -cd " + c.from + " -o area";
    const std::string plain = top + "/plain" + std::to_string(serial);
    const std::string linked = top + "/linked" + std::to_string(serial++);
    ASSERT_EQ(0, ::mkdir(plain.c_str(), 0777));
    ASSERT_EQ(0, ::mkdir(linked.c_str(), 0777));
    const Ran good = ostrandc_with(plain, "", args);
    ASSERT_EQ(0, good.status) << good.out;
    EXPECT_EQ(c.files, listing(plain));

    const std::string earlier = read_file(plain + "/" + c.target);
    if (c.target_there) write_file(linked + "/" + c.target, earlier);
    ASSERT_EQ(0, ::symlink(c.target, (linked + "/" + c.link).c_str()));
    const std::vector<std::string> before = listing(linked);
    const Ran r = ostrandc_with(linked, "", args);
    EXPECT_EQ(255, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("ostrandc:  Error bad value \"area\" for -o option: " +
                                            std::string(c.why)))
        << r.out;
    EXPECT_EQ(before, listing(linked));
    if (c.target_there) {
      EXPECT_TRUE(earlier == read_file(linked + "/" + c.target));
    }
    char text[64] = "";
    EXPECT_LT(0, ::readlink((linked + "/" + c.link).c_str(), text, sizeof text - 1));
    EXPECT_STREQ(c.target, text);
  }
}

// DEM writes the name with the extension "dem" ("terrain" gives
// terrain.dem): a folder "terrain" beside it is no obstacle, and GDAL reads
// the file written; a FIFO or device named as the output is never written
// in place, and the DEM file would lie beside it, so it is refused before
// the import as for the other formats whose files take other names, and
// nothing is created beside it.
TEST(SafeOutput, DemNamesAreCheckedAsTheWriterFormsThem) {
  const std::string dir = make_temp_dir("safe_dem_names");
  ASSERT_EQ(0, ::mkdir((dir + "/terrain").c_str(), 0777));
  ASSERT_EQ(0, ::mkfifo((dir + "/pipe").c_str(), 0644));
  const std::string args = std::string(kDtedArea) + " -outt " + std::to_string(OUTT_DEM) + " -cd " +
                           shell_quote(dted_disc()) + " -o ";
  const Ran good = ostrandc_with(dir, "", args + "terrain");
  ASSERT_EQ(0, good.status) << good.out;
  EXPECT_EQ((std::vector<std::string>{"pipe", "terrain", "terrain.dem"}), listing(dir));
  EXPECT_EQ(std::vector<std::string>{}, listing(dir + "/terrain"));
  if (have_tool("gdalinfo")) {
    std::string info;
    EXPECT_EQ(0, run_command("gdalinfo " + shell_quote(dir + "/terrain.dem"), &info, true));
    EXPECT_NE(std::string::npos, info.find("Driver: USGSDEM/")) << info;
    EXPECT_NE(std::string::npos, info.find("Size is 25, 37")) << info;
  }

  const bool root = ::geteuid() == 0;
  const bool stray_before = file_exists("/dev/null.dem");
  for (const char* name : {"pipe", root ? "/dev/null" : nullptr}) {
    if (name == nullptr) continue;
    SCOPED_TRACE(name);
    const Ran r = ostrandc_with(dir, "timeout 60", args + name);
    EXPECT_EQ(255, r.status) << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find("ostrandc:  Error bad value \"" + std::string(name) +
                         "\" for -o option: " + name +
                         " is not a regular file, and the DEM output writes its files beside "
                         "it: " +
                         name + ".dem\n"))
        << r.out;
  }
  EXPECT_EQ((std::vector<std::string>{"pipe", "terrain", "terrain.dem"}), listing(dir));
  if (root && !stray_before) {
    EXPECT_FALSE(file_exists("/dev/null.dem"));
    struct stat st;
    if (::lstat("/dev/null.dem", &st) == 0 && S_ISREG(st.st_mode)) ::unlink("/dev/null.dem");
  }
}

// A seek of the TIFF temporary that fails (injected by strace into a real
// run) fails the save: exit status 1, the writer's message and the line
// that names the file and the reason, and the earlier files kept as they
// were (GDAL still opens the earlier TIFF).  libtiff itself goes on past
// some of them (the directory's link and offset): each seek that is not a
// row's append is tried, and the first append.
TEST(SafeOutput, AFailedSeekOfTheTiffFailsTheSaveAndKeepsTheEarlierFiles) {
  if (!have_tool("strace")) GTEST_SKIP() << "no strace";
  const std::string top = make_temp_dir("safe_tiff_seek");
  const char* const kSmall = "-datt ADRG -extt 3 -parm 22 30 2 10 8 8 -intt 1 -imgo 2 -nostatus";
  const struct {
    int outt;
    const char* name;
    std::vector<std::string> files;
  } cases[] = {
      {OUTT_MAPINFO, "area", {"area.tab", "area.tif"}},  // as ArcView: a text file and the TIFF
      {OUTT_GEOTIFF, "area.tif", {"area.tif"}},
  };
  // LeakSanitizer cannot run under ptrace.
  const std::string strace = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=lseek ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front());
    const std::string dir = top + "/" + std::to_string(c.outt);
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
    const std::string args = std::string(kSmall) + " -outt " + std::to_string(c.outt) + " -cd " +
                             shell_quote(disc()) + " -o " + c.name;
    ASSERT_EQ(0, ostrandc_with(dir, "", args).status);
    std::vector<std::string> before;
    for (const std::string& f : c.files) before.push_back(read_file(dir + "/" + f));

    // Which of the run's seeks (counted from 1) are of the TIFF temporary.
    const std::string trace = top + "/trace";
    ASSERT_EQ(0, ostrandc_with(dir, strace + "-y -o " + shell_quote(trace), args).status);
    std::vector<int> seeks;
    bool append_tried = false;
    std::istringstream lines(read_file(trace));
    int index = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("lseek(") == std::string::npos) continue;
      ++index;
      if (line.find("/.area.tif.") == std::string::npos) continue;
      const bool append = line.find(", 0, SEEK_END)") != std::string::npos;
      if (append && append_tried) continue;
      append_tried = append_tried || append;
      seeks.push_back(index);
    }
    ASSERT_LT(3u, seeks.size()) << read_file(trace);
    for (int n : seeks) {
      SCOPED_TRACE("seek " + std::to_string(n));
      const Ran r = ostrandc_with(
          dir, strace + "-o /dev/null -e inject=lseek:error=EIO:when=" + std::to_string(n), args);
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_NE(std::string::npos, r.out.find("failed a TIFF scanline write \n")) << r.out;
      EXPECT_NE(std::string::npos, r.out.find("  area.tif: Input/output error\n")) << r.out;
      EXPECT_EQ(c.files, listing(dir));
      for (size_t i = 0; i < c.files.size(); ++i)
        EXPECT_TRUE(before[i] == read_file(dir + "/" + c.files[i])) << c.files[i] << " changed";
    }
    if (have_tool("gdalinfo")) {
      std::string info;
      EXPECT_EQ(0, run_command("gdalinfo " + shell_quote(dir + "/area.tif"), &info, true)) << info;
    }
  }
}

// A failed tell of an output's stream (the 3D Shapefile writer's ftell, an
// lseek(SEEK_CUR) of its .shp that fails with EIO, injected) fails the
// save, as any failed operation of an output's stream does, though the
// writer went on: exit 1, the file and the reason named, the earlier files
// kept.  Before, the run succeeded with a record offset of 0 in the .shx.
TEST(SafeOutput, AFailedTellOfTheShapefileFailsTheSave) {
  if (!have_tool("strace")) GTEST_SKIP() << "no strace";
  const std::string top = make_temp_dir("safe_shape_tell"), dir = top + "/out";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
  const std::string args = std::string(kDtedArea) + " -outt " + std::to_string(OUTT_SHAPE3D) +
                           " -cd " + shell_quote(dted_disc()) + " -o out.shp";
  ASSERT_EQ(0, ostrandc_with(dir, "", args).status);
  const std::vector<std::string> names = listing(dir);
  std::vector<std::string> before;
  for (const std::string& f : names) before.push_back(read_file(dir + "/" + f));
  // LeakSanitizer cannot run under ptrace.
  const std::string strace = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=lseek ";
  ASSERT_EQ(0, ostrandc_with(dir, strace + "-y -o " + shell_quote(top + "/trace"), args).status);
  // The first tell of the .shp temporary, counted among the run's seeks.
  int index = 0, tell = 0;
  std::istringstream lines(read_file(top + "/trace"));
  for (std::string line; tell == 0 && std::getline(lines, line);) {
    if (line.find("lseek(") == std::string::npos) continue;
    ++index;
    if (line.find("/.out.shp.") != std::string::npos && line.find("SEEK_CUR") != std::string::npos)
      tell = index;
  }
  ASSERT_LT(0, tell) << read_file(top + "/trace");
  const Ran r = ostrandc_with(
      dir, strace + "-o /dev/null -e inject=lseek:error=EIO:when=" + std::to_string(tell), args);
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("  out.shp: Input/output error\n")) << r.out;
  EXPECT_EQ(names, listing(dir));
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(before[i] == read_file(dir + "/" + names[i])) << names[i] << " changed";
}

// With standard output on a full device the run fails and names the failed
// write's own reason, not whatever the last call before it left behind:
// an import whose progress lines and notes were flushed (and lost) as it
// went, and a listing whose lines are still buffered at the end.
TEST(SafeOutput, StandardOutputOnAFullDeviceNamesTheReason) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string dir = make_temp_dir("safe_stdout_full");
  const std::string from = " -cd " + shell_quote(disc());
  for (const std::string& args :
       {"-datt ADRG -extt 3 -parm 22 30 2 10 20 20 -intt 1 -imgo 2 -outt " +
            std::to_string(OUTT_PNG) + from + " -o area.png",
        "-browse ADRG -bparm 11111" + from}) {
    SCOPED_TRACE(args);
    std::string err;
    const int status =
        run_command("cd " + shell_quote(dir) + " && " + shell_quote(built_program("ostrandc")) +
                        " " + args + " 2>&1 >/dev/full",
                    &err);
    EXPECT_EQ(1, status) << err;
    EXPECT_EQ("ostrandc:  Error writing standard output: No space left on device\n", err);
  }
  EXPECT_EQ(std::vector<std::string>{"area.png"}, listing(dir));
}
