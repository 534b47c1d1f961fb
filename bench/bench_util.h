// Helpers shared by the benchmarks.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace bench {

// Wall-clock seconds of a shell command; *ok tells whether it exited 0 (its
// output is shown when it did not).
inline double seconds_of(const std::string& cmd, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  *ok = testutil::run_command(cmd, &out, true) == 0;
  if (!*ok) std::fprintf(stderr, "failed: %s\n%s\n", cmd.c_str(), out.c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Minor page faults and processor seconds (user and system) of the
// children waited for so far.
struct child_usage {
  long faults;
  double cpu;
};

inline child_usage children_usage() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {usage.ru_minflt, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// One run of a shell command: wall-clock seconds, and the minor page faults
// and processor seconds of the processes it started (the shell's included).
struct measured_run {
  double seconds;
  long faults;
  double cpu;
};

inline measured_run run_measured(const std::string& cmd, bool* ok) {
  const child_usage before = children_usage();
  const double seconds = seconds_of(cmd, ok);
  const child_usage after = children_usage();
  return {seconds, after.faults - before.faults, after.cpu - before.cpu};
}

template <class T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
