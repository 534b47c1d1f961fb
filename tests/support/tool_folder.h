// The command line of the test tools that write below one folder:
//   TOOL DIR
// "-h" and "--help" print the usage text on standard output; no word, more
// than one, or a word shaped as an option (a mistyped option, not a folder
// to write) print it on standard error.
#pragma once
#include <cstdio>
#include <string>

namespace toolfolder {

// Answers true with *dir set when the command line names the folder;
// otherwise false with *status the tool's exit status (0 after a help word,
// 2 after a refusal), the usage text printed.
inline bool folder_word(int argc, char** argv, const char* usage, std::string* dir, int* status) {
  const std::string word = argc == 2 ? argv[1] : "";
  if (word == "-h" || word == "--help") {
    std::fputs(usage, stdout);
    *status = 0;
    return false;
  }
  if (argc != 2 || word.empty() || word[0] == '-') {
    std::fputs(usage, stderr);
    *status = 2;
    return false;
  }
  *dir = word;
  return true;
}

}  // namespace toolfolder
