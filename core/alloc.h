// The memory this process can still take, from every limit the system sets
// it.  iMemoryFits (core/iface.h) measures an output image against it before
// the image is allocated.  And which of the two programs runs.
#pragma once
#include <cstdint>

// Where the limits are read.  The defaults are the running system's; tests
// point them at files of their own.
struct memory_sources {
  const char* meminfo = "/proc/meminfo";       // MemAvailable
  const char* status = "/proc/self/status";    // VmSize: address space mapped now
  const char* cgroup = "/proc/self/cgroup";    // the process's control groups
  const char* cgroup_root = "/sys/fs/cgroup";  // where their files are mounted
  // The address-space limit (RLIMIT_AS) in bytes, -1 for none; read with
  // getrlimit unless given.
  bool address_limit_given = false;
  int64_t address_limit = -1;
};

// Bytes this process can still take: the least of
//   - the memory the machine has available (MemAvailable, else its free
//     pages);
//   - the address-space limit (`ulimit -v`) less what the process maps now
//     (VmSize);
//   - for the memory control group of the process and each group above it
//     (a container's limit may sit on any of them), its limit less its use,
//     the inactive file cache (which the kernel reclaims first) not counted
//     as use: cgroup version 2 "memory.max" / "memory.current", version 1
//     "memory.limit_in_bytes" / "memory.usage_in_bytes", with
//     "memory.stat".  A group whose files are missing or say "max" sets no
//     limit.
// 0 when a limit is reached already; -1 when none of them is known.
int64_t memory_usable_bytes(const memory_sources& sources);

// As iMemoryFits, for an import that holds working storage beside its
// output image of cols x rows pixels of bytes_per_pixel bytes: `held_bytes`
// all along (`held` says what it is, as "the fractal import's working grid
// of 262145 x 262145 samples"), and before the output is allocated
// `before_bytes` more (`before`, as "the coarse grid of 131073 x 131073
// samples"), freed before the output is. What it needs at once is
// held_bytes and the larger of before_bytes and the output. 1 when that
// fits, or 0 after one message that names the output asked for, that peak
// and each of its parts, with the same hint as iMemoryFits.
int16_t iMemoryFitsWorking(int64_t cols, int64_t rows, int64_t bytes_per_pixel, double held_bytes,
                           const char* held, double before_bytes, const char* before);

// iMemoryFitsWorking against the memory that `sources` leave; with `held`
// null, iMemoryFits (no working storage).  Each figure of the message is
// in GB from 1 GB up and in MB below, with one decimal or more: what is
// needed always reads as more than what is available.
int16_t memory_fits(const memory_sources& sources, int64_t cols, int64_t rows,
                    int64_t bytes_per_pixel, double held_bytes, const char* held,
                    double before_bytes, const char* before);

// Whether the console program runs: it fills the settings store from its
// command line, where the windowed program leaves the data type empty and
// the browse flag clear.  Messages that name what the user can do, and
// questions only the windowed program asks, go by it.
bool console_front_end(void);
