// Outputs on a USB stick (exFAT through exfat-fuse on a loop device), whose
// file system numbers files anew when it is mounted again and dates them to
// the second: there a list of renames must know each of its files by its
// bytes, whatever wrote the file.  The lists are read here as the program
// writes them, and the fingerprints taken here from the files' bytes by a
// computation of this file's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/adrg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/fuse_mounts.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

using namespace testutil;

// ---- the fingerprint of a file's bytes ----
//
// The file's bytes as 32-bit little-endian words w[0..n) (the last one
// padded with zeros), the fingerprint is the sum of w[k] * R^k modulo the
// prime 2^61 - 1, R as below.

constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kRoot = 0x0d3a5c7e9b2f4681ull % kPrime;

uint64_t times(uint64_t a, uint64_t b) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % kPrime);
}

std::string print_of(const std::string& bytes) {
  uint64_t sum = 0, weight = 1;
  for (size_t at = 0; at < bytes.size(); at += 4) {
    uint64_t word = 0;
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
      word |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    sum = (sum + times(word, weight)) % kPrime;
    weight = times(weight, kRoot);
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
  return text;
}

// ---- the list of renames in a lock ----

// A file as the list records it: "INODE:SIZE:SECONDS.NANOSECONDS", then
// ":" and its fingerprint where one is recorded; "0" none.
struct recorded_file {
  bool present = false;
  long long size = -1;
  std::string print;  // "" none recorded
};

recorded_file recorded(const std::string& field) {
  recorded_file f;
  if (field == "0") return f;
  f.present = true;
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t colon = field.find(':', from);
    parts.push_back(field.substr(from, colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  if (parts.size() > 1) f.size = std::atoll(parts[1].c_str());
  if (parts.size() > 3) f.print = parts[3];
  return f;
}

struct list_entry {
  std::string temporary, name, backup;
  recorded_file new_file, old_file;
};

// The entries of the first list of the lock's bytes: "ostrand renames 4",
// its length, its direction, the number of files, five fields a file,
// its checksum, each ended by a NUL.  None where the bytes hold no such
// list.
std::vector<list_entry> first_list(const std::string& lock) {
  std::vector<std::string> fields;
  for (size_t from = 0; from < lock.size();) {
    const size_t nul = lock.find('\0', from);
    if (nul == std::string::npos) break;
    fields.push_back(lock.substr(from, nul - from));
    from = nul + 1;
  }
  std::vector<list_entry> entries;
  if (fields.size() < 4 || fields[0] != "ostrand renames 4") return entries;
  const size_t count = static_cast<size_t>(std::atoi(fields[3].c_str()));
  for (size_t i = 0; i < count && 4 + 5 * i + 4 < fields.size(); ++i) {
    const std::string* f = &fields[4 + 5 * i];
    entries.push_back({f[0], f[1], f[2], recorded(f[3]), recorded(f[4])});
  }
  return entries;
}

// ---- runs ----

const char* const kImageArea =
    "-datt ADRG -extt 3 -parm 22 30 2 10 200 200 -intt 1 -imgo 2 -nostatus";
const char* const kElevationArea =
    "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 25 37 -intt 2 -nostatus";

// Starts ostrandc with `args` in `dir`, where the test hook holds it right
// after the first rename of a group (the hook's file `held` then exists)
// until `held` is removed; `status` receives its exit status once it ends,
// `status`.pid its process number at once, `status`.log what it said.
void start_held(const std::string& dir, const std::string& args, const std::string& held,
                const std::string& status) {
  for (const std::string& f : {held, status, status + ".pid"}) ::unlink(f.c_str());
  std::string out;
  ASSERT_EQ(0, run_command("(cd " + shell_quote(dir) + " && OSTRAND_TEST_HOLD_RENAMES=" +
                               shell_quote(held) + " " + shell_quote(built_program("ostrandc")) +
                               " " + args + " >" + shell_quote(status + ".log") + " 2>&1 & echo $! >" +
                               shell_quote(status + ".pid") + "; wait $!; echo $? >" +
                               shell_quote(status) + ") >/dev/null 2>&1 &",
                           &out, true))
      << out;
}

// Waits until the run of start_held is held (true) or has ended (false).
bool held_or_ended(const std::string& held, const std::string& status) {
  for (int i = 0; i < 6000; ++i) {
    if (file_exists(held)) return true;
    if (file_exists(status)) return false;
    ::usleep(10 * 1000);
  }
  ADD_FAILURE() << "the run was neither held nor ended";
  return false;
}

// The exit status of the run of start_held, once it has ended.
int ended(const std::string& status) {
  for (int i = 0; i < 6000 && read_file(status).empty(); ++i) ::usleep(10 * 1000);
  return std::atoi(read_file(status).c_str());
}

// The file of `dir` that holds what the list recorded as `which` of entry
// `e`: its hidden name while it is there, else the name.
std::string file_of(const std::string& dir, const list_entry& e, const std::string& hidden) {
  return dir + "/" + (!hidden.empty() && file_exists(dir + "/" + hidden) ? hidden : e.name);
}

// Checks, in the run held in `dir`, that every file of the list in the
// folder's lock carries the fingerprint of the bytes it holds.  → the
// names the list gives, ", " between.
std::string expect_every_file_printed(const std::string& dir) {
  const std::vector<list_entry> entries = first_list(read_file(dir + "/.ostrand.lock"));
  EXPECT_LE(2u, entries.size());
  std::string names;
  for (const list_entry& e : entries) {
    names += (names.empty() ? "" : ", ") + e.name;
    EXPECT_TRUE(e.new_file.present) << e.name;
    EXPECT_EQ(print_of(read_file(file_of(dir, e, e.temporary))), e.new_file.print) << e.name;
    // Every group here replaces an earlier one.
    EXPECT_TRUE(e.old_file.present) << e.name;
    EXPECT_EQ(print_of(read_file(file_of(dir, e, e.backup))), e.old_file.print) << e.name;
  }
  return names;
}

// The RPF disc of a 2 x 2 frame CADRG rectangle whose frames carry the
// attributes of both their areas, at `root`.
void write_coverage_disc(const std::string& root) {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 2, 2);
  for (rpfw::Frame& f : toc.rects[0].frames) {
    f.attributes = rpfw::typical_attributes(0);
    for (const rpfw::Attribute& a : rpfw::typical_attributes(1)) f.attributes.push_back(a);
  }
  std::string error;
  ASSERT_TRUE(rpfw::write_disc(root, toc, &error)) << error;
}

// The frame-coverage export of the disc `disc` over the area `parm`, in
// the form of `option` ("-rpfattsmif", "-rpfattsshp"), named "out".
std::string coverage_args(const std::string& disc, const std::string& option,
                          const char* parm = "36 39 -99 -95") {
  return "-browse RPF FRAMEAREA -cd " + shell_quote(disc) + " -parm " + parm +
         " -rpfScale 1:500K " + option + " out";
}

// Every output that makes a group, written on a stick over an earlier one:
// each -outt format with companion files (from an image and from an
// elevation product, each format where it takes one) and the frame-coverage
// export in both forms, whose files are opened before their group begins.
// Each file its list records, new and earlier, carries the fingerprint of
// the bytes it holds, taken here from the file.
TEST(SafeOutput, EveryFileOfAListOnAStickCarriesTheFingerprintOfItsBytes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system image";
  const std::string top = make_temp_dir("stick_prints");
  ExfatStick stick(top + "/exfat.img", top + "/m", "uid=0,gid=0,umask=000");
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT image can be mounted here: " << stick.why();
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(top + "/adrg", adrgw::sample_disc(adrgw::Product::ADRG), &error))
      << error;
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  const std::string dted = dtedw::shared_disc("stick_prints", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  write_coverage_disc(top + "/rpf");

  std::vector<std::string> runs;
  for (int outt = OUTT_VANU; outt <= OUTT_SGI; ++outt) {
    for (const std::string& area : {std::string(kImageArea) + " -cd " + top + "/adrg",
                                    std::string(kElevationArea) + " -cd " + shell_quote(dted)})
      runs.push_back(area + " -outt " + std::to_string(outt) + " -o out");
  }
  runs.push_back(coverage_args(top + "/rpf", "-rpfattsmif"));
  runs.push_back(coverage_args(top + "/rpf", "-rpfattsshp"));

  std::set<std::string> groups;
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i]);
    const std::string dir = top + "/m/" + std::to_string(i);
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
    // The earlier files; a format that takes no such product, or that has
    // no writer, writes none.
    std::string out;
    if (run_ostrandc_line(dir, runs[i], &out) != 0) continue;
    start_held(dir, runs[i], top + "/held", top + "/status");
    if (held_or_ended(top + "/held", top + "/status")) {
      groups.insert(expect_every_file_printed(dir));
      ::unlink((top + "/held").c_str());
    }
    EXPECT_EQ(0, ended(top + "/status")) << read_file(top + "/status.log");
  }
  // The walk reached every kind of group (the 3D Shapefile's and the
  // coverage's three files are listed in the order their writers finish them).
  EXPECT_EQ((std::set<std::string>{"out.dbf, out.shp, out.shx", "out.fil, out.hdr",
                                   "out.mif, out.mid", "out.shp, out.shx, out.dbf",
                                   "out.tab, out.tif", "out.tfw, out.tif"}),
            groups);
}

// `from` copied to `to` with one byte changed: a file of the same size and
// other bytes.
void copy_with_a_byte_changed(const std::string& from, const std::string& to) {
  std::string bytes = read_file(from);
  ASSERT_FALSE(bytes.empty()) << from;
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
  ::unlink(to.c_str());
  write_file(to, bytes);
}

// The frame-coverage export, killed between its renames on a stick whose
// clock stands still (every file is written in one second): a stranger's
// file of the size of one of the run's new files put at its name, whether
// the run had renamed that name already or not yet, is never taken for the
// run's, in one mount or after the stick is mounted again.  The next export
// refuses the list, naming that file, and the file stays.
TEST(SafeOutput, AKilledCoverageExportOnAStickKeepsAStrangersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount file system images";
  const std::string faketime = faketime_library();
  if (faketime.empty()) GTEST_SKIP() << "libfaketime (Debian package faketime) is not installed";
  const std::string top = make_temp_dir("stick_coverage");
  ExfatStick stick(top + "/exfat.img", top + "/m", "uid=0,gid=0,umask=000",
                   "LD_PRELOAD=" + faketime + " FAKETIME='2026-01-02 03:04:05'");
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT image can be mounted here: " << stick.why();
  write_coverage_disc(top + "/rpf");
  const struct {
    const char* option;
    const char* renamed;    // the file the run renames first
    const char* not_yet;    // one it had not renamed when it was killed
    const char* names;      // the files of its list
  } forms[] = {
      {"-rpfattsmif", "out.mif", "out.mid", "out.mif, out.mid"},
      {"-rpfattsshp", "out.dbf", "out.shp", "out.dbf, out.shp, out.shx"},
  };
  int run = 0;
  for (const auto& form : forms) {
    for (const bool renamed : {false, true}) {
      for (const bool remount : {false, true}) {
        const std::string target = renamed ? form.renamed : form.not_yet;
        SCOPED_TRACE(std::string(form.option) + " " + target + (remount ? " after a remount" : ""));
        const std::string dir = top + "/m/" + std::to_string(run++);
        ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
        const std::string args = coverage_args(top + "/rpf", form.option);
        // The earlier files: one frame's areas, smaller than the new ones.
        std::string out;
        ASSERT_EQ(0, run_ostrandc_line(dir, coverage_args(top + "/rpf", form.option,
                                                          "38.5 39 -99 -98.5"),
                                       &out))
            << out;
        start_held(dir, args, top + "/held", top + "/status");
        ASSERT_TRUE(held_or_ended(top + "/held", top + "/status")) << read_file(top + "/status.log");
        const std::vector<list_entry> entries = first_list(read_file(dir + "/.ostrand.lock"));
        ASSERT_EQ(0, ::kill(std::atoi(read_file(top + "/status.pid").c_str()), SIGKILL));
        ASSERT_EQ(137, ended(top + "/status"));
        // The run's new file for the name (the larger of its new and
        // earlier files), copied with a byte changed: the stranger's.
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const list_entry& e) { return e.name == target; });
        ASSERT_NE(entries.end(), entry);
        const std::string new_file = file_of(dir, *entry, entry->temporary);
        ASSERT_EQ(renamed, new_file == dir + "/" + target);
        copy_with_a_byte_changed(new_file, top + "/stranger");
        const std::string stranger = read_file(top + "/stranger");
        ASSERT_EQ(static_cast<size_t>(entry->new_file.size), stranger.size());
        ::unlink((dir + "/" + target).c_str());
        write_file(dir + "/" + target, stranger);
        if (remount) {
          ASSERT_TRUE(stick.remount()) << stick.why();
        }
        const std::vector<std::string> left = listing(dir);
        const int status = run_ostrandc_line(dir, args, &out);
        EXPECT_EQ(1, status) << out;
        EXPECT_EQ("\nCan not finish the output of an interrupted run (" + std::string(form.names) +
                      "): " + target +
                      " now holds another file; its list stays in the lock .ostrand.lock; remove "
                      "the lock to leave the files as they are.\n\nUnable to write the frame "
                      "coverage output files.\n",
                  out);
        EXPECT_TRUE(stranger == read_file(dir + "/" + target));
        EXPECT_EQ(left, listing(dir));
      }
    }
  }
}

// A list of today's version on a stick that knows one of its files by its
// size and time alone (no fingerprint) can not tell it from a stranger's
// file of that size and second: it is not followed.  The run refuses it
// before the import, naming the files it can not tell, and every file and
// the lock stay as they are.  The folder holds a MapInfo pair's run killed
// after its first rename, where no links are made: the new table under its
// name, the earlier one and the earlier image under backup names, the new
// image a temporary.
TEST(SafeOutput, AListOnAStickThatKnowsAFileByItsSizeAloneIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system image";
  const std::string top = make_temp_dir("stick_unprinted");
  ExfatStick stick(top + "/exfat.img", top + "/m", "uid=0,gid=0,umask=000");
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT image can be mounted here: " << stick.why();
  std::string error;
  ASSERT_TRUE(adrgw::write_disc(top + "/adrg", adrgw::sample_disc(adrgw::Product::ADRG), &error))
      << error;
  const struct {
    const char* what;
    bool tab_printed;  // the list gives the table's files their fingerprints
    const char* said;
  } cases[] = {
      {"none printed", false, "a.tab, a.tif by their size and time alone, which can not tell them "
                              "from other files"},
      {"the table printed", true, "a.tif by its size and time alone, which can not tell it from "
                                  "another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/m/" + std::to_string(&c - cases);
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.tab", "new tab"},
        {".a.tab.Bk0001", "old tab"},
        {".a.tif.Tm0002", "new tif"},
        {".a.tif.Bk0002", "old tif"}};
    std::vector<std::string> ids;
    for (const auto& f : files) {
      write_file(dir + "/" + f.first, f.second);
      const bool printed = c.tab_printed && f.first.find("tab") != std::string::npos;
      ids.push_back(file_id_text(dir + "/" + f.first) + (printed ? ":" + print_of(f.second) : ""));
    }
    const std::string list = renames_list(
        "forward", {".a.tab.Tm0001", "a.tab", ".a.tab.Bk0001", ids[0], ids[1], ".a.tif.Tm0002",
                    "a.tif", ".a.tif.Bk0002", ids[2], ids[3]});
    write_file(dir + "/.ostrand.lock", list);
    const std::vector<std::string> before = listing(dir);
    std::string out;
    EXPECT_EQ(1, run_ostrandc_line(dir,
                                   std::string(kImageArea) + " -cd " + top + "/adrg -outt " +
                                       std::to_string(OUTT_GEOTIFF) + " -o other.tif",
                                   &out));
    EXPECT_EQ("\nCan not finish the output of an interrupted run (a.tab, a.tif): its list knows " +
                  std::string(c.said) +
                  " on this file system; its list stays in the lock .ostrand.lock; remove the "
                  "lock to leave the files as they are.\n",
              out);
    EXPECT_EQ(before, listing(dir));
    for (const auto& f : files) EXPECT_EQ(f.second, read_file(dir + "/" + f.first)) << f.first;
    EXPECT_EQ(list, read_file(dir + "/.ostrand.lock"));
  }

  // A list of the version before, which records no fingerprints, keeps its
  // own rules there, also in the steps back that a run writes for it: its
  // new image gone, it is turned back, the first step back fails, and the
  // next run finishes the steps back that the lock then holds.
  const std::string dir = top + "/m/earlier";
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
  for (const auto& f : {std::make_pair("a.tab", "new tab"), std::make_pair(".a.tab.Bk0001", "old tab"),
                        std::make_pair(".a.tif.Bk0002", "old tif")})
    write_file(dir + "/" + f.first, f.second);
  write_file(dir + "/.ostrand.lock",
             renames_list("forward",
                          {".a.tab.Tm0001", "a.tab", ".a.tab.Bk0001", file_id_text(dir + "/a.tab", 3),
                           file_id_text(dir + "/.a.tab.Bk0001", 3), ".a.tif.Tm0002", "a.tif",
                           ".a.tif.Bk0002", "1:7:1.000000000",
                           file_id_text(dir + "/.a.tif.Bk0002", 3)},
                          3));
  const std::string args = std::string(kImageArea) + " -cd " + top + "/adrg -outt " +
                           std::to_string(OUTT_GEOTIFF) + " -o other.tif";
  std::string out;
  ::setenv("OSTRAND_TEST_FAIL_RENAMES", "1", 1);
  EXPECT_EQ(1, run_ostrandc_line(dir, args, &out)) << out;
  ::unsetenv("OSTRAND_TEST_FAIL_RENAMES");
  EXPECT_EQ(0u, out.find("\nCan not finish the output of an interrupted run of an earlier version "
                         "(a.tab, a.tif): Input/output error"))
      << out;
  EXPECT_EQ(0, run_ostrandc_line(dir, args, &out));
  EXPECT_EQ("\nRestored the earlier files of an interrupted run: a.tab, a.tif\n", out);
  EXPECT_EQ("old tab", read_file(dir + "/a.tab"));
  EXPECT_EQ("old tif", read_file(dir + "/a.tif"));
  EXPECT_EQ((std::vector<std::string>{"a.tab", "a.tif", "other.tif"}), listing(dir));
}

}  // namespace
