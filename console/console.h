// The console program ostrandc: command line, checks and dispatch.
#pragma once

#include <cstdint>
#include <vector>

#include "core/request.h"

// Results of the command-line pass (cli_parse) and the checks (cli_check).
enum {
  CLI_OK = 0,       // go on
  CLI_REFUSED = -1  // a message has been printed; the program exits with -1
};

// What the pass over the command line collects besides the settings store:
// the area numbers of "-parm", the browse numbers of "-bparm", and which of
// "-extt", "-intt" and "-outt" it gave (a missing one is named as missing,
// not as the number its default stands for).
struct cli_state {
  double parm[6];
  int32_t parm_count;
  double bparm[2];
  int32_t bparm_count;
  bool extt_given;
  bool intt_given;
  bool outt_given;
};

// Prints the 102 lines of the usage text to standard output.
void cli_print_usage(void);

// One pass over argv into the settings store and *state. Answers CLI_OK, or
// CLI_REFUSED after printing the reason (standard output for a "-cd" or "-o"
// without its list, at the end of the command line too, the standard error
// stream for every other refusal, an unknown option word among them) or,
// for "-h", "-help" and "--help", the usage text.
int cli_parse(int argc, char** argv, cli_state* state);

// The checks of an import or a listing, in their fixed order. Answers CLI_OK
// or CLI_REFUSED after printing the message on the standard error stream.
int cli_check(cli_state* state);

// Fills *aoi from the "-extt" and "-parm" settings. Answers CLI_OK, or
// CLI_REFUSED (message on standard error) when a value does not fit its text
// or the area cannot be used (a latitude beyond 90 degrees, a longitude
// beyond 360, a bottom above the top, a left east of the right).
int cli_build_aoi(const cli_state* state, aoi_params* aoi);

// Puts in standard output's place a stream over descriptor 1 that keeps the
// errno of its first failed write, for cli_main's last check ("Error
// writing standard output: REASON"); the program's main calls it first.
void cli_watch_stdout(void);

// Main function of ostrandc; answers the exit status (-1 after the usage text,
// refused options, an import without "-o" and a data or browse type word
// that names no product, 0 after a successful import or listing, 1 after a
// failed one, an import whose "-o" folder does not exist or whose path is
// too long for the save among them). A
// standard output that could not be written is named on the standard error
// stream; it turns 0 into 1 and leaves -1 as it is.
int cli_main(int argc, char** argv);

// The word of `words` that `word` most likely means: the first that differs
// from it only in letter case, else the first one letter apart (one letter
// put in, left out or changed, or two neighbouring letters swapped, letter
// case aside); null when none is.
const char* nearest_word(const char* word, const std::vector<const char*>& words);

// What the dispatchers answer for a word that names no product: a usage
// error, which cli_main turns into exit status -1 (255).
enum { DISPATCH_UNKNOWN_WORD = -1 };

// True when a data type word names a product; otherwise false after the
// refusal on the standard error stream: the word of the import that reads
// the product a product's own word names ("CDTED" means "CADRG"), else the
// nearest word, when one is near, and the list of them all ("No data type
// given" for an empty word).
bool data_type_known(const char* data_type);

// Calls the front door of a data type word. Answers 1 on success, 0 on
// failure (a product family that this build does not contain is reported and
// answers 0, and so is a product that is always an image when the output
// format holds elevation data only, before its import runs), and
// DISPATCH_UNKNOWN_WORD, after the refusal of data_type_known, for a word
// that names no product.
int32_t import_dispatch(const char* data_type, aoi_params* aoi);

// Calls the listing of a browse type word and returns to the start-up
// directory. Answers 1 on success, 0 on failure, and DISPATCH_UNKNOWN_WORD
// (after the type it most likely means, when one is near, and the list of
// them all on the standard error stream) for a word that names no listing:
// of one or two words, "DTED CELL" means "DTED SINGLECELL" and "DTED" alone
// "DTED AREALIST"; a product's own word the listing of that product
// ("CADRG" means "RPF TOC", "USRP" "DGIWG").
int32_t browse_dispatch(const char* browse_type);

// After a failed import or listing: when `word`, the first "-cd" word, names
// a folder or file that does not hold the file by which the data or browse
// type finds its product (TRANSH01.THF, RPF/A.TOC, dmed, ...; found in any
// letter case), one line on standard output says what "-cd" must name for
// that type. When the system cannot look at the word or its key file, the
// line gives the system's reason instead ("The -cd word %s cannot be
// checked: REASON.", with the key file's path and ": " before REASON when
// it is that file). Counts a relative word from the start-up directory and
// leaves that directory current.
void explain_cd_word(const char* type, bool browse, const char* word);
