// The memory a process can still take: the least of the machine's available
// memory, the address-space limit less what the process maps, and the
// limits of its memory control groups less their use, read from files laid
// out as the kernel shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "support/arc_testing.h"
#include "support/testutil.h"

namespace {

constexpr int64_t kGiB = INT64_C(1) << 30;

// Writes `text` to root/relative, making the directories on the way.
void put(const std::string& root, const std::string& relative, const std::string& text) {
  for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1))
    ::mkdir((root + "/" + relative.substr(0, at)).c_str(), 0777);
  testutil::write_file(root + "/" + relative, text);
}

std::string bytes(int64_t n) { return std::to_string(n) + "\n"; }

}  // namespace

TEST(MemoryLimit, TheLeastOfEveryLimitLessItsUse) {
  struct File {
    const char* path;  // below the case's root; "cgroup" is /proc/self/cgroup
    std::string text;
  };
  const struct {
    const char* what;
    int64_t address_limit;  // -1: none
    std::vector<File> files;
    int64_t expected;
  } cases[] = {
      {"machine only", -1, {}, 8 * kGiB},
      {"address space less what is mapped", 3 * kGiB, {}, 2 * kGiB},
      {"version 2, the group above is tighter",
       -1,
       {{"cgroup", "0::/a/b\n"},
        {"fs/a/b/memory.max", bytes(4 * kGiB)},
        {"fs/a/b/memory.current", bytes(kGiB)},
        {"fs/a/b/memory.stat", "anon 100\ninactive_file " + std::to_string(kGiB / 2) + "\n"},
        {"fs/a/memory.max", bytes(3 * kGiB)},
        {"fs/a/memory.current", bytes(kGiB + kGiB / 2)}},
       kGiB + kGiB / 2},
      {"version 2, own group without a limit",
       -1,
       {{"cgroup", "0::/a\n"}, {"fs/a/memory.max", "max\n"}, {"fs/a/memory.current", bytes(kGiB)}},
       8 * kGiB},
      {"version 2, limit less the cache kept out",
       -1,
       {{"cgroup", "0::/a\n"},
        {"fs/a/memory.max", bytes(4 * kGiB)},
        {"fs/a/memory.current", bytes(3 * kGiB)},
        {"fs/a/memory.stat", "active_file 5\ninactive_file " + std::to_string(2 * kGiB) + "\n"}},
       3 * kGiB},
      // A container whose own group's path is not mounted: the limit sits on
      // the hierarchy's root; the other controllers' lines count for nothing.
      {"version 1, the container's root",
       -1,
       {{"cgroup", "5:cpu,cpuacct:/x\n4:memory:/docker/abc\n0::/\n"},
        {"fs/memory/memory.limit_in_bytes", bytes(5 * kGiB)},
        {"fs/memory/memory.usage_in_bytes", bytes(2 * kGiB)},
        {"fs/memory/memory.stat", "total_inactive_file 0\n"},
        {"fs/cpu,cpuacct/x/memory.limit_in_bytes", bytes(1)}},
       3 * kGiB},
      {"version 1, no limit",
       -1,
       {{"cgroup", "4:memory:/\n"},
        {"fs/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"fs/memory/memory.usage_in_bytes", bytes(kGiB)}},
       8 * kGiB},
      {"limit reached, with an address limit too",
       4 * kGiB,
       {{"cgroup", "0::/\n"},
        {"fs/memory.max", bytes(2 * kGiB)},
        {"fs/memory.current", bytes(3 * kGiB)}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = testutil::make_temp_dir("memory_limit");
    put(root, "meminfo",
        "MemTotal:       16777216 kB\nMemFree: 1 kB\nMemAvailable:    8388608 kB\n");
    put(root, "status", "Name:\tostrandc\nVmPeak:\t 9999999 kB\nVmSize:\t 1048576 kB\n");
    for (const auto& f : c.files) put(root, f.path, f.text);
    const std::string meminfo = root + "/meminfo", status = root + "/status",
                      cgroup = root + "/cgroup", fs = root + "/fs";
    memory_sources sources;
    sources.meminfo = meminfo.c_str();
    sources.status = status.c_str();
    sources.cgroup = cgroup.c_str();
    sources.cgroup_root = fs.c_str();
    sources.address_limit_given = true;
    sources.address_limit = c.address_limit;
    EXPECT_EQ(c.expected, memory_usable_bytes(sources));
  }
}

// The refusal of an output too large for the memory names figures that
// show the difference: GB from 1 GB up, MB below, with more decimals where
// one would read the need as no more than what is available.
TEST(MemoryLimit, TheRefusalShowsTheNeedAboveWhatIsAvailable) {
  const char* square = "the working grid";
  const char* coarse = "the coarse grid";
  const struct {
    const char* what;
    int64_t available_kib;
    int64_t cols, rows;
    double held, before;  // bytes; held 0: no working storage
    const char* message;  // "" when the output fits
  } cases[] = {
      // 2049 x 2049 from the fractal import under a limit of some 40 MB.
      {"all below 1 GB", 20000, 2049, 2049, 2049.0 * 2049 * 2, 1025.0 * 1025 * 12,
       "An output of 2049 x 2049 pixels needs 21.0 MB of memory at once (8.4 MB for the working "
       "grid, held first with 12.6 MB for the coarse grid, then with the output's 8.4 MB), more "
       "than the 20.5 MB available: "},
      // 8193 x 8193: 335675406 bytes at once, 1038 bytes more than the limit.
      {"a need just above the limit", 327807, 8193, 8193, 8193.0 * 8193 * 2, 4097.0 * 4097 * 12,
       "needs 335.68 MB of memory at once (134.3 MB for the working grid, held first with "
       "201.4 MB for the coarse grid, then with the output's 134.3 MB), more than the 335.67 MB "
       "available: "},
      {"one byte short", 327807, 8193, 8193, 8193.0 * 8193 * 2,
       4097.0 * 4097 * 12 - 1037, "needs 335.674369 MB of memory at once"},
      {"GB beside MB", 500000, 30000, 20000, 0, 0,
       "An output of 30000 x 20000 pixels needs 1.2 GB of memory, more than the 512.0 MB "
       "available: "},
      {"GB", 16000000, 237601, 118801, 262145.0 * 262145 * 2, 131073.0 * 131073 * 12,
       "needs 343.6 GB of memory at once (137.4 GB for the working grid, held first with "
       "206.2 GB for the coarse grid, then with the output's 56.5 GB), more than the 16.4 GB "
       "available: "},
      {"less than a tenth of a MB", 10, 4000, 3, 0, 0,
       "An output of 4000 x 3 pixels needs 0.02 MB of memory, more than the 0.01 MB available: "},
      {"fits", 20000, 2049, 2049, 0, 0, ""},
  };
  const std::string root = testutil::make_temp_dir("memory_message");
  const std::string meminfo = root + "/meminfo", none = root + "/none";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::write_file(meminfo, "MemAvailable: " + std::to_string(c.available_kib) + " kB\n");
    memory_sources sources;
    sources.meminfo = meminfo.c_str();
    sources.status = none.c_str();
    sources.cgroup = none.c_str();
    sources.address_limit_given = true;
    int16_t fits = -1;
    const std::string out = arctest::capture_stdout([&] {
      fits = c.held > 0 ? memory_fits(sources, c.cols, c.rows, 2, c.held, square, c.before, coarse)
                        : memory_fits(sources, c.cols, c.rows, 2, 0, nullptr, 0, nullptr);
    });
    EXPECT_EQ(fits, *c.message ? 0 : 1);
    if (*c.message) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}
