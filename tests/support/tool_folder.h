// The command line of the test tools that write below one folder:
//   TOOL DIR [WORDS]
// "-h" and "--help" print the usage text on standard output; no word, a
// wrong count, a DIR shaped as an option (a mistyped option, not a folder
// to write), or a product word the tool does not know print it on standard
// error.
#pragma once
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "support/testutil.h"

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

// Answers true with *known set to `word` in lower case when that is one of
// `words` (the tool's product words, given in lower case), so that "USRP"
// and "usrp" ask for the same product. Otherwise false, the usage text on
// standard error (the tool then exits with status 2): a word the tool does
// not know never falls back to another product.
inline bool known_word(const char* word, std::initializer_list<const char*> words,
                       const char* usage, std::string* known) {
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* w : words)
    if (lower == w) {
      *known = lower;
      return true;
    }
  std::fputs(usage, stderr);
  return false;
}

// Makes the folder `path` (and the folders above it) when it is missing.
// False, with "TOOL: cannot make FOLDER: reason" on standard error, when
// one of them can not be made or a file other than a folder is in its
// place.
inline bool made_folder(const std::string& path, const char* tool) {
  std::string error;
  if (testutil::make_folders(path, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
  return false;
}

// Writes the file `path` whole. False, with "TOOL: cannot write FILE:
// reason" on standard error, when it can not be written; no file cut short
// is left in its place.
inline bool wrote_file(const std::string& path, const void* data, size_t size, const char* tool) {
  std::string error;
  if (testutil::put_file(path, data, size, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
  return false;
}

}  // namespace toolfolder
