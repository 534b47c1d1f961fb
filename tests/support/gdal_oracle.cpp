/*
 * Runs the GDAL script with python3, quoting each word for the shell. available() keeps the result
 * of one "probe" run in a function-local static.
 */
#include "support/gdal_oracle.h"

#include <cstdio>

#include "support/testutil.h"

namespace gdal_oracle {

bool available() {
  static const bool have = run({"probe"}, nullptr) == 0;
  return have;
}

int run(const std::vector<std::string>& words, std::string* out, bool merge_stderr) {
  std::string cmd = "/usr/bin/python3 " + testutil::shell_quote(std::string(OSTRAND_SOURCE_DIR) +
                                                                "/tests/support/gdal_oracle.py");
  for (const std::string& w : words) cmd += " " + testutil::shell_quote(w);
  if (!merge_stderr) cmd += " 2>/dev/null";
  return testutil::run_command(cmd, out, merge_stderr);
}

std::string number(double value) {
  char text[32];
  // %.17g prints enough significant digits for a double to read back as the same value.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace gdal_oracle
