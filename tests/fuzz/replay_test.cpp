// Replays every input kept in fuzz/corpus/<target> (seeds and the
// reproducers of faults found by fuzzing) through its fuzz target, linked
// in as fuzz_<target>. Under the sanitizer build a crash, an overflow, a leak
// or undefined behaviour fails the test; here each input must also leave the
// current directory and the set of open files as they were.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/testutil.h"

// Under AddressSanitizer, an allocation above 256 MiB is a fault here: the
// inputs are a few kilobytes, and a reader must check a size read from a
// file against the bytes there before it allocates for it.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

int fuzz_raster(const uint8_t* data, size_t size);
int fuzz_ini(const uint8_t* data, size_t size);
int fuzz_lan(const uint8_t* data, size_t size);
int fuzz_iso8211(const uint8_t* data, size_t size);
int fuzz_resolve(const uint8_t* data, size_t size);
int fuzz_arc(const uint8_t* data, size_t size);
int fuzz_arc_tiles(const uint8_t* data, size_t size);
int fuzz_ostrandc(const uint8_t* data, size_t size);
int fuzz_it(const uint8_t* data, size_t size);
int fuzz_dgiwg_headers(const uint8_t* data, size_t size);
int fuzz_crp_text(const uint8_t* data, size_t size);
int fuzz_dgiwg_tiles(const uint8_t* data, size_t size);
int fuzz_dgiwg_import(const uint8_t* data, size_t size);
int fuzz_cac_disc(const uint8_t* data, size_t size);
int fuzz_dted_cell(const uint8_t* data, size_t size);
int fuzz_dted_arealist(const uint8_t* data, size_t size);
int fuzz_rpf_header(const uint8_t* data, size_t size);
int fuzz_rpf_toc(const uint8_t* data, size_t size);
int fuzz_rpf_frame(const uint8_t* data, size_t size);
int fuzz_rpf_ljpeg(const uint8_t* data, size_t size);
int fuzz_rpf_import(const uint8_t* data, size_t size);
int fuzz_dbdb5_cell(const uint8_t* data, size_t size);
int fuzz_dbdbv_set(const uint8_t* data, size_t size);
int fuzz_rpf_listing(const uint8_t* data, size_t size);
int fuzz_outfile_list(const uint8_t* data, size_t size);

namespace {

struct Target {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

const Target kTargets[] = {
    {"raster", fuzz_raster},
    {"ini", fuzz_ini},
    {"lan", fuzz_lan},
    {"iso8211", fuzz_iso8211},
    {"resolve", fuzz_resolve},
    {"arc", fuzz_arc},
    {"arc_tiles", fuzz_arc_tiles},
    {"ostrandc", fuzz_ostrandc},
    {"it", fuzz_it},
    {"cac_disc", fuzz_cac_disc},
    {"dted_cell", fuzz_dted_cell},
    {"dted_arealist", fuzz_dted_arealist},
    {"rpf_header", fuzz_rpf_header},
    {"rpf_toc", fuzz_rpf_toc},
    {"rpf_frame", fuzz_rpf_frame},
    {"rpf_ljpeg", fuzz_rpf_ljpeg},
    {"rpf_import", fuzz_rpf_import},
    {"dbdb5_cell", fuzz_dbdb5_cell},
    {"dbdbv_set", fuzz_dbdbv_set},
    {"rpf_listing", fuzz_rpf_listing},
    {"dgiwg_headers", fuzz_dgiwg_headers},
    {"crp_text", fuzz_crp_text},
    {"dgiwg_tiles", fuzz_dgiwg_tiles},
    {"dgiwg_import", fuzz_dgiwg_import},
    {"outfile_list", fuzz_outfile_list},
};

const std::string kCorpus = std::string(OSTRAND_SOURCE_DIR) + "/fuzz/corpus";

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* stream = opendir(dir.c_str())) {
    while (struct dirent* entry = readdir(stream)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(stream);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string cwd() {
  char text[4096];
  return getcwd(text, sizeof text) ? text : "";
}

class Replay : public testing::TestWithParam<Target> {};

TEST_P(Replay, EveryCorpusInputRunsCleanly) {
  const Target& target = GetParam();
  const std::string dir = kCorpus + "/" + target.name;
  const std::vector<std::string> inputs = entries(dir);
  ASSERT_FALSE(inputs.empty()) << "no inputs in " << dir;
  const std::string start = cwd();
  const std::vector<std::string> fds_before = entries("/proc/self/fd");
  for (const std::string& name : inputs) {
    SCOPED_TRACE(std::string(target.name) + "/" + name);
    const std::vector<uint8_t> bytes = testutil::read_bytes(dir + "/" + name);
    EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(cwd(), start);
    EXPECT_EQ(entries("/proc/self/fd"), fds_before) << "a file was left open";
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

// Every corpus folder belongs to a target of the table above, so that no
// reproducer is silently left out of the replay.
TEST(Replay, EveryCorpusFolderHasATarget) {
  for (const std::string& name : entries(kCorpus)) {
    bool known = std::any_of(std::begin(kTargets), std::end(kTargets),
                             [&](const Target& t) { return name == t.name; });
    EXPECT_TRUE(known) << "fuzz/corpus/" << name << " has no target";
  }
}

}  // namespace
