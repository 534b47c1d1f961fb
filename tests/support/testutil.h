// Small helpers shared by the test programs: scratch directories, files and
// running the independent oracle tools (GDAL, libtiff's tools, ...).
#pragma once
#include <string>
#include <vector>
#include <cstdint>

namespace testutil {

// A fresh, empty directory for one test (under $OSTRAND_TEST_TMP or /tmp).
std::string make_temp_dir(const std::string& tag);

// Whole-file helpers; read_file answers an empty string for a missing file.
std::string read_file(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_file(const std::string& path, const std::string& data);
bool file_exists(const std::string& path);

// Runs a shell command line (test-made, never from product data), collects
// its standard output (and standard error when merge_stderr), and answers
// its exit status (-1 when it could not be run).
int run_command(const std::string& cmd, std::string* out, bool merge_stderr = false);

// True when an executable of that name is on PATH.
bool have_tool(const std::string& name);

// Path of a program built by the project (e.g. "ostrandc").
std::string built_program(const std::string& name);

// Single-quotes a word for a shell command line.
std::string shell_quote(const std::string& word);

}  // namespace testutil
