// Helpers shared by the benchmarks.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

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

}  // namespace bench
