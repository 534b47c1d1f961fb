// Helpers for the ADRG and ADRI tests: the console's "-cd" list, captured
// standard output and golden listings.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace arctest {

// Makes `words` the "-cd" list (held in static storage, so nothing leaks as
// iNextInput consumes it) and the current directory the start-up directory.
void set_cd_list(const std::vector<std::string>& words);

// Runs `fn` and answers what it wrote to standard output.
std::string capture_stdout(const std::function<void()>& fn);

// Compares `text` with the golden file tests/<folder>/golden/<name>; with
// OSTRAND_UPDATE_GOLDEN=1 in the environment the file is rewritten instead.
// Answers an empty string when they agree, else a description of the first
// difference.
std::string golden_diff(const std::string& folder, const std::string& name,
                        const std::string& text);

// Replaces every occurrence of `from` in `text` by `to`.
std::string replace_all(std::string text, const std::string& from, const std::string& to);

}  // namespace arctest
