// The project's sample discs as a user makes them: the make_sample_discs
// tool (tests/tools) writes a disc of every product below a fresh directory,
// once per test process.
#pragma once
#include <string>

#include "support/testutil.h"

namespace sample_discs {

// The directory that make_sample_discs wrote (its DIR), or "" with the
// tool's output in *error when it failed.
inline std::string written(std::string* error) {
  static std::string top, failure;
  if (top.empty() && failure.empty()) {
    const std::string dir = testutil::make_temp_dir("sample_discs");
    std::string out;
    const std::string command =
        testutil::shell_quote(testutil::built_program("tests/make_sample_discs")) + " " +
        testutil::shell_quote(dir);
    if (testutil::run_command(command, &out, true) == 0)
      top = dir;
    else
      failure = command + ": " + out;
  }
  *error = failure;
  return top;
}

}  // namespace sample_discs
