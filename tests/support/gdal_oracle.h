// GDAL and OGR as the tests' independent reader: tests/support/gdal_oracle.py,
// run with Debian's python3 (where python3-gdal lives), answers one question
// per subcommand (see the script's usage text for each one's output).
#pragma once

#include <string>
#include <vector>

namespace gdal_oracle {

// True when python3-gdal can be used (asked once per test program).
bool available();

// Runs the script with `words` (a subcommand and its arguments, each quoted
// for the shell); its standard output goes to *out (when not null), with
// standard error merged when `merge_stderr`, else dropped. Answers the exit
// status (-1 when it could not be run).
int run(const std::vector<std::string>& words, std::string* out, bool merge_stderr = false);

// A number as an argument, to the last bit ("%.17g").
std::string number(double value);

}  // namespace gdal_oracle
