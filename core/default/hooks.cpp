// Default (console) bodies of the front-end hooks: answers from the settings
// store, plain text on standard output.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include "core/default/status_line.h"
#include "core/iface.h"
#include "core/text.h"

namespace {

bool is_regular_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Fills spec's directory and name from one "-cd" word. Answers false (after
// iError) when a part does not fit its field; spec is then left unspecified
// and the caller discards it.
bool fill_from_word(FILE_SPEC* spec, const char* word, const char* subdir, const char* file_name) {
  std::string dir(word);
  for (char& c : dir)
    if (c == '\\') c = '/';
  if (subdir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    dir += subdir;
  }
  std::string name;
  bool have_name = false;
  if (file_name) {
    name = file_name;
    have_name = true;
  } else {
    size_t cut = std::string(word).find_last_of("/\\");
    if (cut != std::string::npos) {
      name = std::string(word).substr(cut + 1);
      dir = cut == 0 ? std::string("/") : std::string(word).substr(0, cut);
      for (char& c : dir)
        if (c == '\\') c = '/';
      have_name = true;
    } else if (is_regular_file(word)) {
      // A bare word naming a file here ("-cd maps.it") is that file in the
      // current directory, not a directory of that name.
      name = word;
      dir = ".";
      have_name = true;
    }
  }
  if (!text_copy(spec->dir.path, dir.c_str())) {
    iError("Input directory name too long: %s", dir.c_str());
    return false;
  }
  if (have_name && !text_copy(spec->name, name.c_str())) {
    iError("Input file name too long: %s", name.c_str());
    return false;
  }
  return true;
}

// The "-cd" nodes live until the program ends. Those that iNextInput has
// moved past stay reachable from here, so a leak checker sees no loss.
// (Held by a pointer: a static vector would be destroyed before the check.)
std::vector<name_node*>* consumed_cd_words = new std::vector<name_node*>;

}  // namespace

// Takes the next "-cd" word: END_OF_INPUT answers NULL with *cancelled 1;
// any other word becomes the directory (with "/subdir" when given) and the
// caller's file name the name; without a file name a word that holds a
// separator is split at its last one into directory and name, and a bare
// word naming a regular file is that file in the current directory. The
// directory is made current and then held as its absolute path (a failed change is
// reported by the later open, and the word is kept as given). The word is
// consumed in every case except an exhausted list.
FILE_SPEC* iNextInput(const FILE_SPEC* start, const char* note, int32_t* cancelled, const char*,
                      char*, const char* subdir, const char* file_name, const char*) {
  int32_t ignored = 0;
  if (!cancelled) cancelled = &ignored;
  if (!settings.cd_list) {
    iNote("No more input names");
    // Nothing taken yet: the command line named no disc at all, which a new
    // user meets first, and which "no more" alone does not tell.
    if (consumed_cd_words->empty())
      iNote(
          "No disc folder was given with -cd (-cd names the folder or file that holds the "
          "product).");
    // The note names what is still missing (the corners of an area that no
    // disc held): with no disc left to ask for it is the last word the user
    // gets, so it is shown here too rather than dropped.
    if (note) iNote("%s", note);
    *cancelled = 1;
    return nullptr;
  }
  if (note) iNote("%s", note);
  *cancelled = 0;
  const char* word = settings.cd_list->name ? settings.cd_list->name : "";
  consumed_cd_words->push_back(settings.cd_list);
  settings.cd_list = settings.cd_list->next;

  FILE_SPEC* spec = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
  if (!spec) {
    iError("Unable to allocate memory for the input file specification.");
    return nullptr;
  }
  if (start) *spec = *start;
  if (std::strcmp(word, "END_OF_INPUT") == 0) {
    *cancelled = 1;
    iFree(spec);
    return nullptr;
  }
  if (!fill_from_word(spec, word, subdir, file_name)) {
    iFree(spec);
    return nullptr;
  }
  // Once current, the directory is kept as the absolute path the system
  // reports, so that a relative word still names it after the import has
  // moved on (an import changes back into this directory later).
  if (iSetDir(&spec->dir)) {
    DIRECTORY here;
    if (iGetDir(&here)) spec->dir = here;
  }
  // The named file may serve only to find the product's directory: no
  // output may replace it either.
  file_note_input_spec(spec);
  return spec;
}

// True when answer is a whole number equal to the row's number: the first
// run of digits in the row ("DR #12 ..." is row 12, "250000" is 250000).
static bool row_number_is(const char* row, const char* answer) {
  size_t answer_digits = std::strspn(answer, "0123456789");
  if (answer_digits == 0 || answer[answer_digits] != '\0' || answer_digits > 9) return false;
  const char* p = row;
  while (*p && !(*p >= '0' && *p <= '9')) ++p;
  size_t row_digits = std::strspn(p, "0123456789");
  if (row_digits == 0 || row_digits > 9) return false;
  return std::strtol(p, nullptr, 10) == std::strtol(answer, nullptr, 10);
}

// The command-line option that answers each list the imports ask, by the
// list's title.
const struct {
  const char* title;
  const char* option;
} kListOptions[] = {
    {"ADRG Distribution Rectangle Selection", "-aDR"},
    {"ADRG Legend Selection", "-aLEG"},
    {"RPF Map Series", "-rpfScale"},
    {"RPF Non Geo Series", "-rpfScale"},
    {"DGIWG Scale Selection", "-dgScale"},
    {"CRP Series Selection", "-dgScale"},
    {"IT Map Scale Selection", "-itScale"},
};

// Prints the line that tells how to answer the list `title` on the command
// line, with its first row as the example (quoted for the shell when it
// holds more than letters, digits and ":,./_+-"). Nothing for a list no
// option answers.
static void print_list_option(const char* title, const char* first_row) {
  const char* option = nullptr;
  for (const auto& row : kListOptions)
    if (std::strcmp(title, row.title) == 0) option = row.option;
  if (!option) return;
  std::string example = first_row ? first_row : "";
  while (!example.empty() && example.back() == ' ') example.pop_back();
  const bool plain = !example.empty() && example.find_first_not_of(
                                             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                             "0123456789:,./_+-") == std::string::npos;
  if (!plain) example = "\"" + example + "\"";
  std::printf("Choose one with %s followed by a row or its beginning, e.g. %s %s\n", option, option,
              example.c_str());
}

// Prints the rows of a list, one a line, and the line that tells how to
// answer it on the command line.
static void print_list_rows(const list_choice* choice, LIST* rows) {
  const char* first_row = nullptr;
  if (rows) {
    rows->now = rows->root;
    while (const char* row = static_cast<const char*>(list_next(rows))) {
      if (!first_row) first_row = row;
      std::printf("%s\n", row);
    }
  }
  if (choice) print_list_option(choice->title, first_row);
}

int16_t iListSelect(list_choice* choice) {
  LIST* rows = (choice && choice->rows) ? choice->rows->list : nullptr;
  if (!settings.list_answer_given) {
    iError("No list selection input must input one of the following");
    print_list_rows(choice, rows);
    std::exit(-1);
  }
  const char* answer = settings.list_answer ? settings.list_answer : "";
  size_t answer_length = std::strlen(answer);
  if (rows) {
    // First an exact match of a whole row, or of the row's leading word (its
    // number, e.g. "250000" must not pick "2500000" by prefix); then the
    // first row that begins with the answer.
    for (int pass = 0; pass < 2; ++pass) {
      choice->index = 0;
      rows->now = rows->root;
      while (const char* row = static_cast<const char*>(list_next(rows))) {
        if (pass == 0) {
          size_t word = std::strcspn(row, " \t");
          if (std::strcmp(row, answer) == 0 ||
              (answer_length > 0 && word == answer_length &&
               std::strncmp(row, answer, word) == 0) ||
              row_number_is(row, answer))
            return 1;
        } else if (std::strncmp(row, answer, answer_length) == 0) {
          return 1;
        }
        choice->index++;
      }
    }
  }
  // An answer that matches no row: the rows it may name.
  iError("list selection %s not found", answer);
  if (rows) {
    std::printf("The rows are:\n");
    print_list_rows(choice, rows);
  }
  std::exit(-1);
}

int16_t iConfirmSize(int32_t, int32_t) { return 1; }

// Lines in pieces of at most 80 characters (an empty line prints nothing),
// or whole with "-nowrap".
void iShowList(const char*, TEXT_LIST* lines) {
  if (!lines || !lines->list) return;
  status_line_end();
  LIST* list = lines->list;
  list->now = list->root;
  while (const char* line = static_cast<const char*>(list_next(list))) {
    if (settings.nowrap) {
      std::printf("%s\n", line);
      continue;
    }
    size_t length = std::strlen(line);
    for (size_t at = 0; at < length; at += 80) {
      size_t piece = length - at < 80 ? length - at : 80;
      std::printf("%.*s\n", (int)piece, line + at);
    }
  }
}

int16_t iStatusStart(const char* title, const char*) {
  char now[32];
  status_time_of_day(now, sizeof now);
  status_pass_started();
  if (settings.status_lines) {
    std::printf("\n%s, Start Time:  %s  \n", title ? title : "", now);
    status_line_closed();  // its leading line end has ended an open one
  }
  return 1;
}

int16_t iStatusUpdate(const char*, const char* progress) {
  if (status_cancel_flag == 1) {
    iStatusEnd();
    return 0;
  }
  status_line_print(progress);
  return 1;
}

void iStatusEnd(void) {}

void iLockWaitStart(const char* text) { iNote("%s", text ? text : ""); }

int16_t iLockWaitCheck(void) { return 1; }

void iLockWaitEnd(void) {}

void iIniSection(int32_t* section) {
  if (section) *section = 0;
}

int16_t iSaveAreaToIni(aoi_params*, int32_t) { return 1; }
