// The command line of the test tools that write below one folder:
//   TOOL DIR [WORDS]
// "-h" and "--help" print the usage text on standard output; no word, a
// wrong count, or a DIR shaped as an option (a mistyped option, not a
// folder to write) print it on standard error.
#pragma once
#include <cstdio>
#include <string>

namespace toolfolder {

// Answers true when the first word of a tool that writes below the folder it
// names is no folder: a help word (the usage text on standard output,
// *status 0) or a word shaped as an option or empty (the usage text on
// standard error, *status 2). Tools that take further words after DIR check
// their first word with it.
inline bool not_a_folder(const char* first, const char* usage, int* status) {
  const std::string word = first;
  if (word == "-h" || word == "--help") {
    std::fputs(usage, stdout);
    *status = 0;
    return true;
  }
  if (word.empty() || word[0] == '-') {
    std::fputs(usage, stderr);
    *status = 2;
    return true;
  }
  return false;
}

// Answers true with *dir set when the command line names the folder;
// otherwise false with *status the tool's exit status (0 after a help word,
// 2 after a refusal), the usage text printed.
inline bool folder_word(int argc, char** argv, const char* usage, std::string* dir, int* status) {
  if (argc == 2 && not_a_folder(argv[1], usage, status)) return false;
  if (argc != 2) {
    std::fputs(usage, stderr);
    *status = 2;
    return false;
  }
  *dir = argv[1];
  return true;
}

}  // namespace toolfolder
