// ostrandc's command line: one pass over the words into the settings store,
// the checks of an import or a listing, and the hand-over to the dispatchers.
//
// Every refusal prints one message and makes the program exit with -1 (255):
// the missing "-cd"/"-o" lists on standard output, everything else on the
// standard error stream. Values are parsed strictly: a number with trailing
// characters, a value that does not fit its setting or its text field, and an
// option whose value is missing are refused rather than guessed at. A word
// shaped as an option ("-" or "--" and a letter) that names none is refused
// too, with the option it most likely means; "-h", "-help" and "--help" print
// the usage text as "-use" does.
#include "console/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/iface.h"
#include "core/outfile.h"
#include "core/settings.h"
#include "lib/geodesy.h"
#include "writers/output_formats.h"

namespace {

// The option words that take exactly one value word.
bool is_option_word(const char* word) { return word[0] == '-'; }

void refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void refuse(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fflush(stderr);
}

// Reads a whole word as a decimal integer (leading blanks and a sign allowed,
// nothing after the digits). Answers false for anything else or overflow.
bool parse_long(const char* word, long lo, long hi, long* out) {
  const char* p = word;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(p, &end, 10);
  if (end == p || *end != '\0' || errno == ERANGE) return false;
  if (value < lo || value > hi) return false;
  *out = value;
  return true;
}

// Reads a whole word as a finite decimal real.
bool parse_real(const char* word, double* out) {
  const char* p = word;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0') return false;
  // Only decimal texts: refuse hexadecimal floats, "nan" and "inf".
  for (const char* q = p; *q; ++q) {
    if (!std::strchr("0123456789+-.eE", *q)) return false;
  }
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(p, &end);
  if (end == p || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// A "-parm"/"-bparm" word counts as a number when its second character is a
// digit or '.', or when it is a single character: "-45" and "-.5" are
// numbers, "-o" is not.
bool counts_as_number(const char* word) {
  if (word[0] == '\0') return false;
  if (word[1] == '\0') return true;
  return (word[1] >= '0' && word[1] <= '9') || word[1] == '.';
}

// Copies a value word into a fixed text field, refusing one that does not fit.
bool copy_field(char* field, size_t size, const char* option, const std::string& value) {
  if (value.size() + 1 > size) {
    refuse("ostrandc:  Error value \"%s\" too long for %s option (at most %zu characters)\n",
           value.c_str(), option, size - 1);
    return false;
  }
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

char* heap_copy(const char* word) {
  size_t len = std::strlen(word);
  char* copy = static_cast<char*>(iAlloc(len + 1));
  if (copy) std::memcpy(copy, word, len + 1);
  return copy;
}

// Appends a heap copy of word at the end of a name list.
bool append_name(name_node** head, const char* word) {
  name_node* node = static_cast<name_node*>(iAlloc(sizeof(name_node)));
  char* copy = heap_copy(word);
  if (!node || !copy) {
    iFree(node);
    iFree(copy);
    refuse("ostrandc:  Error out of memory\n");
    return false;
  }
  node->name = copy;
  name_node** tail = head;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return true;
}

bool bad_value(const char* option, const char* word) {
  refuse("ostrandc:  Error bad value \"%s\" for %s option\n", word, option);
  return false;
}

bool take_int(const char* option, const char* word, long lo, long hi, long* out) {
  if (!parse_long(word, lo, hi, out)) return bad_value(option, word);
  return true;
}

// Integer options stored "minus one": the command line counts from 1.
bool take_minus_one(const char* option, const char* word, int32_t* field) {
  long v;
  if (!take_int(option, word, INT32_MIN + 1L, INT32_MAX, &v)) return false;
  *field = static_cast<int32_t>(v - 1);
  return true;
}

// "-outt" with a word that is not a number (a format's name, "GeoTIFF"):
// refused with the numbers of the formats that can be written. Answers
// false after the refusal; a number is stored minus one.
bool take_output_type(const char* word) {
  long v;
  if (parse_long(word, INT32_MIN + 1L, INT32_MAX, &v)) {
    settings.output_format = static_cast<int32_t>(v - 1);
    return true;
  }
  std::string types;
  for (int32_t code = 0; code < OUTPUT_FORMAT_COUNT; ++code) {
    const output_format_entry* entry = output_format_find(code);
    if (!output_format_has_writer(entry)) continue;
    if (!types.empty()) types += ", ";
    types += std::to_string(code + 1) + " " + entry->label;
  }
  refuse(
      "ostrandc:  Error bad value \"%s\" for -outt option: the output type is a number, one "
      "of %s\n",
      word, types.c_str());
  return false;
}

bool take_real(const char* option, const char* word, double* field) {
  double v;
  if (!parse_real(word, &v)) return bad_value(option, word);
  *field = v;
  return true;
}

// Takes up to max numbers after a "-parm"/"-bparm" word. A repeated option
// replaces the earlier values. Answers the index of the first word not taken,
// or -1 after a refusal.
int take_numbers(int argc, char** argv, int i, const char* option, double* values, int max,
                 int32_t* count) {
  *count = 0;
  while (i < argc && *count < max && counts_as_number(argv[i])) {
    if (!parse_real(argv[i], &values[*count])) {
      bad_value(option, argv[i]);
      return -1;
    }
    ++*count;
    ++i;
  }
  return i;
}

const char* kValueOptions[] = {"-datt",      "-extt",    "-intt",       "-outt",       "-imgo",
                               "-rpfct",     "-nullv",   "-fracd",      "-minres",     "-enhnt",
                               "-enhstddev", "-vrmlp",   "-pal",        "-jpqal",      "-govsize",
                               "-aDR",       "-aLEG",    "-rpfScale",   "-dgScale",    "-itScale",
                               "-browse",    "-rpfatts", "-rpfattsmif", "-rpfattsshp", "-rpfclut"};

bool takes_value(const char* word) {
  for (const char* opt : kValueOptions)
    if (std::strcmp(word, opt) == 0) return true;
  return false;
}

// The option words that take no value, with the flag each sets.
const struct {
  const char* word;
  void (*set)();
} kFlagOptions[] = {
    {"-adddt", [] { settings.add_dted = 1; }},
    {"-addet", [] { settings.add_etopo5 = 1; }},
    {"-adddv", [] { settings.add_dbdbv = 1; }},
    {"-wait", [] { settings.wait_flag = 1; }},
    {"-nostatus", [] { settings.status_lines = 0; }},
    {"-browseext", [] { settings.browse_ext = 1; }},
    {"-nowrap", [] { settings.nowrap = 1; }},
};

// Sets the flag of an option word that takes no value; false for any
// other word.
bool set_flag(const char* word) {
  for (const auto& flag : kFlagOptions)
    if (std::strcmp(word, flag.word) == 0) {
      flag.set();
      return true;
    }
  return false;
}

// The option words that take a list of values.
const char* kListOptions[] = {"-cd", "-o", "-parm", "-bparm"};

// Words that ask for the usage text, wherever an option may stand.
const char* kHelpWords[] = {"-h", "-help", "--help"};

bool is_help_word(const char* word) {
  for (const char* help : kHelpWords)
    if (std::strcmp(word, help) == 0) return true;
  return false;
}

// A word shaped as an option: one or two dashes and a letter. Numbers
// ("-45", "-.5") and plain words are not.
bool looks_like_option(const char* word) {
  if (word[0] != '-') return false;
  const char* p = word[1] == '-' ? word + 2 : word + 1;
  return std::isalpha(static_cast<unsigned char>(*p)) != 0;
}

// True when a and b differ by at most one letter put in, left out or
// changed, or by two neighbouring letters swapped, letter case aside.
bool one_letter_apart(const char* a, const char* b) {
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  };
  size_t la = std::strlen(a), lb = std::strlen(b);
  if (la < lb) {
    std::swap(a, b);
    std::swap(la, lb);
  }
  if (la - lb > 1) return false;
  size_t i = 0;
  while (i < lb && same(a[i], b[i])) ++i;
  if (i == lb) return true;  // equal, or one letter more at the end of a
  // Past the first difference the rest must agree: after one changed
  // letter (same lengths), after one letter more in a, or after two
  // swapped letters.
  const size_t skip_b = la == lb ? 1 : 0;
  bool rest_agrees = true;
  for (size_t k = i + 1, m = i + skip_b; k < la && rest_agrees; ++k, ++m)
    rest_agrees = same(a[k], b[m]);
  if (rest_agrees) return true;
  if (la != lb || i + 1 >= la || !same(a[i], b[i + 1]) || !same(a[i + 1], b[i])) return false;
  return strcasecmp(a + i + 2, b + i + 2) == 0;
}

// Every option word, for the suggestion of the nearest one.
std::vector<const char*> option_words() {
  std::vector<const char*> options(std::begin(kValueOptions), std::end(kValueOptions));
  options.insert(options.end(), std::begin(kListOptions), std::end(kListOptions));
  for (const auto& flag : kFlagOptions) options.push_back(flag.word);
  options.insert(options.end(), std::begin(kHelpWords), std::end(kHelpWords));
  return options;
}

}  // namespace

const char* nearest_word(const char* word, const std::vector<const char*>& words) {
  for (const char* candidate : words)
    if (strcasecmp(word, candidate) == 0) return candidate;
  for (const char* candidate : words)
    if (one_letter_apart(word, candidate)) return candidate;
  return nullptr;
}

namespace {

// Refuses a word shaped as an option that names none: a misspelled option
// would otherwise be dropped, and the run would go on without its value.
void refuse_unknown_option(const char* word) {
  const char* nearest = nearest_word(word, option_words());
  if (nearest)
    refuse("ostrandc:  Unknown option \"%s\" (did you mean \"%s\"?)\n", word, nearest);
  else
    refuse("ostrandc:  Unknown option \"%s\" (ostrandc -use lists the options)\n", word);
}

// Stores the value word of a one-value option. Answers false after a refusal.
bool store_value(const char* opt, const char* word) {
  auto is = [opt](const char* name) { return std::strcmp(opt, name) == 0; };
  long v;
  if (is("-datt")) return copy_field(settings.data_type, sizeof settings.data_type, opt, word);
  if (is("-extt")) return take_minus_one(opt, word, &settings.extraction_type);
  if (is("-intt")) return take_minus_one(opt, word, &settings.interpolation);
  if (is("-outt")) return take_output_type(word);
  if (is("-imgo")) return take_minus_one(opt, word, &settings.image_output);
  if (is("-rpfct")) return take_minus_one(opt, word, &settings.rpf_color_table);
  if (is("-enhnt")) return take_minus_one(opt, word, &settings.enhancement);
  if (is("-vrmlp")) return take_minus_one(opt, word, &settings.vrml_projection);
  if (is("-pal")) return take_minus_one(opt, word, &settings.palette_usage);
  if (is("-nullv")) {
    if (!take_int(opt, word, INT16_MIN, INT16_MAX, &v)) return false;
    settings.null_value = static_cast<int16_t>(v);
    return true;
  }
  if (is("-jpqal")) {
    if (!take_int(opt, word, INT32_MIN, INT32_MAX, &v)) return false;
    settings.jpeg_quality = static_cast<int32_t>(v);
    return true;
  }
  if (is("-govsize")) {
    // -1 means no limit; any other value is the largest output in pixels.
    if (!parse_long(word, -1, INT32_MAX, &v)) return bad_value(opt, word);
    settings.output_limit = static_cast<int32_t>(v);
    return true;
  }
  if (is("-fracd")) return take_real(opt, word, &settings.fractal_dimension);
  if (is("-minres")) return take_real(opt, word, &settings.min_resolution);
  if (is("-enhstddev")) return take_real(opt, word, &settings.enhance_stddev);
  if (is("-aDR") || is("-aLEG") || is("-rpfScale") || is("-dgScale") || is("-itScale")) {
    char* copy = heap_copy(word);
    if (!copy) {
      refuse("ostrandc:  Error out of memory\n");
      return false;
    }
    iFree(settings.list_answer);  // the last answer given wins
    settings.list_answer = copy;
    settings.list_answer_given = 1;
    return true;
  }
  if (is("-rpfatts") || is("-rpfattsmif") || is("-rpfattsshp") || is("-rpfclut")) {
    if (!copy_field(settings.rpf_atts_path, sizeof settings.rpf_atts_path, opt, word)) return false;
    if (is("-rpfatts")) settings.rpf_atts = 1;
    if (is("-rpfattsmif")) settings.rpf_atts_mif = 1;
    if (is("-rpfattsshp")) settings.rpf_atts_shp = 1;
    if (is("-rpfclut")) settings.rpf_clut = 1;
    return true;
  }
  return true;
}

}  // namespace

int cli_parse(int argc, char** argv, cli_state* state) {
  *state = cli_state{};
  bool cd_taken = false, o_taken = false;
  int i = 1;
  while (i < argc) {
    const char* word = argv[i];
    if (std::strcmp(word, "-cd") == 0 || std::strcmp(word, "-o") == 0) {
      bool is_cd = word[1] == 'c';
      bool& taken = is_cd ? cd_taken : o_taken;
      ++i;
      // Followed by another option or by nothing at all, it has no list.
      if (!taken && (i >= argc || is_option_word(argv[i]))) {
        std::printf(is_cd ? "ostrandc:  Error missing cdnames for -cd option\n"
                          : "ostrandc:  Error missing output names for -o option\n");
        std::fflush(stdout);
        return CLI_REFUSED;
      }
      // A repeated "-cd" or "-o" appends its words to the same list.
      while (i < argc && !is_option_word(argv[i])) {
        if (!append_name(is_cd ? &settings.cd_list : &settings.output_list, argv[i]))
          return CLI_REFUSED;
        taken = true;
        ++i;
      }
      continue;
    }
    if (std::strcmp(word, "-parm") == 0 || std::strcmp(word, "-bparm") == 0) {
      bool is_parm = word[1] == 'p';
      i = is_parm ? take_numbers(argc, argv, i + 1, word, state->parm, 6, &state->parm_count)
                  : take_numbers(argc, argv, i + 1, word, state->bparm, 2, &state->bparm_count);
      if (i < 0) return CLI_REFUSED;
      continue;
    }
    if (set_flag(word)) {
      ++i;
      continue;
    }
    if (takes_value(word)) {
      if (i + 1 >= argc) {
        refuse("ostrandc:  Error missing value for %s option\n", word);
        return CLI_REFUSED;
      }
      const char* value = argv[i + 1];
      if (std::strcmp(word, "-browse") == 0) {
        std::string type = value;
        settings.browse_flag = 1;
        i += 2;
        // A second word joins the first after one blank ("RPF TOC").
        if (i < argc && !is_option_word(argv[i])) {
          type += " ";
          type += argv[i];
          ++i;
        }
        if (!copy_field(settings.browse_type, sizeof settings.browse_type, word, type))
          return CLI_REFUSED;
        continue;
      }
      if (!store_value(word, value)) return CLI_REFUSED;
      if (std::strcmp(word, "-extt") == 0) state->extt_given = true;
      if (std::strcmp(word, "-intt") == 0) state->intt_given = true;
      if (std::strcmp(word, "-outt") == 0) state->outt_given = true;
      i += 2;
      continue;
    }
    if (is_help_word(word)) {
      cli_print_usage();
      return CLI_REFUSED;
    }
    // "-use" stands for the usage text only as the first word.
    if (looks_like_option(word) && std::strcmp(word, "-use") != 0) {
      refuse_unknown_option(word);
      return CLI_REFUSED;
    }
    // Any other word (a number after the values of "-parm", a plain word)
    // is ignored.
    ++i;
  }
  return CLI_OK;
}

namespace {

bool is_area_free_type(const char* data_type) {
  return std::strcmp(data_type, "ADRGOVERVIEW") == 0 || std::strcmp(data_type, "ADRGLEGEND") == 0 ||
         std::strcmp(data_type, "ADRIOVERVIEW") == 0;
}

bool is_select_browse(const char* type) {
  return std::strcmp(type, "ADRG") == 0 || std::strcmp(type, "ADRI") == 0 ||
         std::strcmp(type, "DGIWG") == 0 || std::strcmp(type, "CRP") == 0;
}

// Formats one number into an aoi_params text, refusing one that does not fit.
bool put_text(char* field, size_t size, int decimals, double value, const char* what) {
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  if (n < 0 || static_cast<size_t>(n) + 1 > size) {
    refuse("ostrandc:  Error -parm value %g for the %s does not fit its field\n", value, what);
    return false;
  }
  std::memcpy(field, buf, static_cast<size_t>(n) + 1);
  return true;
}

// Output sizes are whole pixels, at least 2 (the import grids divide by
// size - 1) and at most five digits (the size texts hold five characters).
bool put_size(char* field, size_t size, double value, const char* what) {
  double whole = std::trunc(value);
  if (whole < 2 || whole > 99999) {
    refuse("ostrandc:  Error -parm %s %g out of range (2-99999)\n", what, value);
    return false;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5ld", static_cast<long>(whole));
  std::memcpy(field, buf, std::min(size, std::strlen(buf) + 1));
  field[size - 1] = '\0';
  return true;
}

// The zoom text keeps five decimals, and the import reads that text back: a
// zoom that rounds to "0.00000" would reach it as zoom 0.
bool put_zoom(char* field, size_t size, double value) {
  if (!(value > 0)) {
    refuse("ostrandc:  Error -parm zoom %g must be greater than 0\n", value);
    return false;
  }
  if (!put_text(field, size, 5, value, "zoom")) return false;
  if (!(std::strtod(field, nullptr) > 0)) {
    refuse("ostrandc:  Error -parm zoom %g is below the smallest zoom 0.00001\n", value);
    field[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

int cli_check(cli_state* state) {
  if (settings.browse_flag) {
    const char* type = settings.browse_type;
    if ((is_select_browse(type) && state->bparm_count != 1) ||
        (std::strcmp(type, "DTED SINGLECELL") == 0 && state->bparm_count != 2)) {
      refuse("wrong number of browse parameters %ld for browse type %s\n",
             static_cast<long>(state->bparm_count), type);
      return CLI_REFUSED;
    }
    return CLI_OK;
  }

  // Overview and legend imports take no area.
  const bool area_free = is_area_free_type(settings.data_type);
  if (area_free) {
    settings.extraction_type = 0;
    settings.interpolation = 0;
    state->parm_count = 5;
  }

  // An option that was not given is named as missing: its default would be
  // reported as a 0 the user never typed. (The overview and legend imports
  // need neither "-extt" nor "-intt".)
  long ext = settings.extraction_type;
  if (!state->extt_given && !area_free) {
    refuse("ostrandc:  Error missing -extt option: the extraction type (1-3)\n");
    return CLI_REFUSED;
  }
  if (ext < 0 || ext > 2) {
    refuse("wrong extraction type %ld (1-3)\n", ext + 1);
    return CLI_REFUSED;
  }
  if (!state->intt_given && !area_free) {
    refuse("ostrandc:  Error missing -intt option: the interpolation type (1-4)\n");
    return CLI_REFUSED;
  }
  if (settings.interpolation < 0 || settings.interpolation > 3) {
    refuse("wrong interpolation type %ld (1-4)\n", static_cast<long>(settings.interpolation) + 1);
    return CLI_REFUSED;
  }
  long out = settings.output_format;
  if (!state->outt_given) {
    refuse("ostrandc:  Error missing -outt option: the output type (1-24)\n");
    return CLI_REFUSED;
  }
  if (out < 0 || out > 23) {
    refuse("wrong output type %ld (1-24)\n", out + 1);
    return CLI_REFUSED;
  }
  // Codes without a writer (GRASS, AVARK, HDF, ERDAS Imagine) are refused
  // before any work instead of importing into nothing.
  if (!output_format_has_writer(output_format_find(static_cast<int32_t>(out)))) {
    refuse("wrong output type %ld (no writer for this format)\n", out + 1);
    return CLI_REFUSED;
  }
  if (settings.image_output < 0 || settings.image_output > 1) {
    refuse("wrong image output type %ld (1-2)\n", static_cast<long>(settings.image_output) + 1);
    return CLI_REFUSED;
  }
  if (settings.rpf_color_table < 0 || settings.rpf_color_table > 2) {
    refuse("wrong rpf color table %ld (1-3)\n", static_cast<long>(settings.rpf_color_table) + 1);
    return CLI_REFUSED;
  }
  if (settings.fractal_dimension < 2.0 || settings.fractal_dimension > 3.0) {
    refuse("wrong fractal dimension %lf (2.0 to 3.0)\n", settings.fractal_dimension);
    return CLI_REFUSED;
  }
  double res = settings.min_resolution;
  if (res != 5.0 && res != 2.0 && res != 1.0 && res != 0.5) {
    refuse("wrong DBDBV minimum resolution %lf (5.0 | 2.0 | 1.0 | 0.5)\n", res);
    return CLI_REFUSED;
  }
  if (settings.enhancement < 0 || settings.enhancement > 4 || settings.enhancement == 1) {
    refuse("wrong enhancement type %ld (1,3-5)\n", static_cast<long>(settings.enhancement) + 1);
    return CLI_REFUSED;
  }
  if (!(settings.enhance_stddev > 0.0)) {
    refuse("wrong enhancement standard deviation %lf ( > 0.0 )\n", settings.enhance_stddev);
    return CLI_REFUSED;
  }
  if (settings.vrml_projection < 0 || settings.vrml_projection > 2) {
    refuse("wrong VRML output projection %ld (1-3)\n",
           static_cast<long>(settings.vrml_projection) + 1);
    return CLI_REFUSED;
  }
  if (settings.palette_usage < 0 || settings.palette_usage > 3) {
    refuse("wrong palette usage %ld (1-4)\n", static_cast<long>(settings.palette_usage) + 1);
    return CLI_REFUSED;
  }
  if (settings.jpeg_quality < 1 || settings.jpeg_quality > 100) {
    refuse("wrong JPEG Quality %ld (1-100)\n", static_cast<long>(settings.jpeg_quality));
    return CLI_REFUSED;
  }
  int32_t needed = (ext == 2) ? 6 : 5;
  if (state->parm_count != needed) {
    refuse("wrong number of parameters %ld for extraction type %ld\n",
           static_cast<long>(state->parm_count), ext + 1);
    return CLI_REFUSED;
  }
  return CLI_OK;
}

int cli_build_aoi(const cli_state* state, aoi_params* aoi) {
  *aoi = aoi_params{};
  aoi->extraction = settings.extraction_type;
  aoi->system = 0;
  aoi->cancelled = 0;
  aoi->interpolation = settings.interpolation;
  aoi->image_output = settings.image_output;
  if (is_area_free_type(settings.data_type)) return CLI_OK;

  const double* p = state->parm;
  bool ok = true;
  switch (settings.extraction_type) {
    case 0:
      ok = put_text(aoi->centerlat, sizeof aoi->centerlat, 10, p[0], "centre latitude") &&
           put_text(aoi->centerlon, sizeof aoi->centerlon, 10, p[1], "centre longitude") &&
           put_zoom(aoi->zoom, sizeof aoi->zoom, p[2]) &&
           put_size(aoi->sizex, sizeof aoi->sizex, p[3], "size x") &&
           put_size(aoi->sizey, sizeof aoi->sizey, p[4], "size y");
      break;
    case 1:
    case 2:
      ok = put_text(aoi->bottom, sizeof aoi->bottom, 10, p[0], "bottom") &&
           put_text(aoi->top, sizeof aoi->top, 10, p[1], "top") &&
           put_text(aoi->left, sizeof aoi->left, 10, p[2], "left") &&
           put_text(aoi->right, sizeof aoi->right, 10, p[3], "right");
      if (ok && settings.extraction_type == 1) ok = put_zoom(aoi->zoom, sizeof aoi->zoom, p[4]);
      if (ok && settings.extraction_type == 2)
        ok = put_size(aoi->sizex, sizeof aoi->sizex, p[4], "size x") &&
             put_size(aoi->sizey, sizeof aoi->sizey, p[5], "size y");
      break;
    default:
      break;
  }
  if (!ok) return CLI_REFUSED;
  // The area as the imports will read it: a latitude beyond 90 degrees, a
  // longitude beyond 360, a bottom above the top or a left east of the right
  // are refused here, like every other value of the command line, before
  // anything is read.
  char why[400];
  if (import_request_check(aoi, why, sizeof why) != 1) {
    refuse("ostrandc:  Error in the -parm area: %s\n", why);
    return CLI_REFUSED;
  }
  return CLI_OK;
}

namespace {

// The chosen output format's size limit, checked by each import before it
// makes its output image.
int16_t chosen_format_holds(int64_t cols, int64_t rows) {
  return output_format_holds(settings.output_format, cols, rows);
}

// Fills the browse inputs derived from "-bparm" and "-parm".
bool derive_browse_values(const cli_state* state) {
  const char* type = settings.browse_type;
  if (is_select_browse(type)) {
    double mask = std::trunc(state->bparm[0]);
    if (mask < 0 || mask > INT32_MAX) {
      refuse("ostrandc:  Error bad value %g for -bparm option\n", state->bparm[0]);
      return false;
    }
    settings.browse_number = static_cast<int32_t>(mask);
  } else if (std::strcmp(type, "DTED SINGLECELL") == 0) {
    // Whole degrees, halves rounded away from zero.
    std::snprintf(settings.sw_corner_text, sizeof settings.sw_corner_text, "%.0f,%.0f",
                  std::round(state->bparm[0]), std::round(state->bparm[1]));
  } else if (std::strcmp(type, "RPF FRAMEAREA") == 0) {
    for (int k = 0; k < 4; ++k)
      settings.frame_area[k] = k < state->parm_count ? state->parm[k] : 0.0;
  }
  return true;
}

// Answers true when the output folder `folder` (as the word gives it) and
// `found` (as it was found on disc) fit the save's directory record, both
// as given and as the absolute path without links that the save takes
// once it has changed into the folder. Otherwise false after "The output
// folder F is too long (-o WORD)" and a line with the path that does not
// fit, its length and the most the record holds.
bool output_folder_fits(const std::string& folder, const char* found, const std::string& word) {
  const size_t most = SZ_DIRECTORY - 1;
  std::string measured = std::strlen(found) > folder.size() ? std::string(found) : folder;
  if (measured.size() <= most) {
    char real[PATH_MAX];
    if (::realpath(found, real) == nullptr) return true;  // the checks after this one say why
    measured = real;
  }
  if (measured.size() <= most) return true;
  iError("The output folder %s is too long (-o %s)", folder.c_str(), word.c_str());
  iError("  %s: %zu characters, at most %zu", measured.c_str(), measured.size(), most);
  return false;
}

// Answers true when every file that the chosen format makes of the output
// name `file` (a companion file too) has a name that the save can open;
// otherwise false after "The output file name N is too long (-o WORD)" and
// a line with the longest name, its length and the most an open takes.
bool output_file_names_fit(const std::string& file, const std::string& word) {
  const std::vector<std::string> made = output_format_file_names(settings.output_format, file);
  std::string longest;
  for (const std::string& path : made) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > longest.size()) longest = name;
  }
  // No names at all: the writer's own rule found one too long to hold.
  if (!made.empty() && longest.size() <= MAX_OPEN_PATH) return true;
  const std::string base = file.substr(file.find_last_of('/') + 1);
  iError("The output file name %s is too long (-o %s)", base.c_str(), word.c_str());
  if (made.empty())
    iError("  the names of its files would have more than %zu characters", MAX_OPEN_PATH);
  else
    iError("  %s: %zu characters, at most %zu", longest.c_str(), longest.size(), MAX_OPEN_PATH);
  return false;
}

// The "-o" names of an import, checked before the import reads anything:
// none at all, or a name that names no file, is a usage error (CLI_REFUSED);
// a name whose folder does not exist, is too long for the save (as given
// or as its absolute path), can not be looked at or written (named with
// the system's reason), whose file names are too long, or that holds a
// lock the save could not use fails the run (answers 1). The folders
// count from the directory the command started in, which is current here,
// and are found as the save finds them (in any letter case). Answers CLI_OK
// when every name can be written.
int check_output_names(void) {
  if (!settings.output_list) {
    refuse("ostrandc:  Error missing -o option: the output file name\n");
    return CLI_REFUSED;
  }
  for (const name_node* node = settings.output_list; node; node = node->next) {
    const std::string word = node->name ? node->name : "";
    const size_t cut = word.find_last_of("/\\");
    // A word that ends in a folder's separator ("out/"), or is empty, names
    // no file.
    if (cut == word.size() - 1 || word.empty()) {
      refuse("ostrandc:  Error bad value \"%s\" for -o option: it names no file\n", word.c_str());
      return CLI_REFUSED;
    }
    std::string folder = cut == std::string::npos ? std::string(".")
                         : cut == 0               ? std::string("/")
                                                  : word.substr(0, cut);
    path_native_separators(&folder[0]);
    // Found with room for any path: one too long for the save is named
    // as such below, not as missing.
    char found[PATH_MAX];
    struct stat st;
    const int looked = file_stat(folder.c_str(), &st);
    if (file_stat_absent(looked) ||
        (looked == 0 && !path_resolve(folder.c_str(), found, sizeof found))) {
      iError("The output folder %s does not exist (-o %s)", folder.c_str(), word.c_str());
      return 1;
    }
    if (looked == ENAMETOOLONG) {
      iError("The output folder %s is too long (-o %s)", folder.c_str(), word.c_str());
      iError("  %s: %s", folder.c_str(), std::strerror(looked));
      return 1;
    }
    // A folder that the system cannot look at (an I/O error, a folder on
    // the way that the user may not search) cannot take the output either.
    if (looked != 0) {
      iError("The output folder %s can not be written (-o %s)", folder.c_str(), word.c_str());
      iError("  %s: %s", folder.c_str(), std::strerror(looked));
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      iError("The output folder %s is not a folder (-o %s)", folder.c_str(), word.c_str());
      return 1;
    }
    if (!output_folder_fits(folder, found, word)) return 1;
    // The name in the folder as the save finds it: a folder, the lock's
    // name, a device beside which companion files would land, a group
    // across two folders are usage errors.
    const std::string file =
        cut == std::string::npos ? word : std::string(found) + "/" + word.substr(cut + 1);
    std::string why;
    if (!output_format_name_ok(settings.output_format, file, &why)) {
      refuse("ostrandc:  Error bad value \"%s\" for -o option: %s\n", word.c_str(), why.c_str());
      return CLI_REFUSED;
    }
    if (!output_file_names_fit(file, word)) return 1;
    // The save makes its temporaries in the folder: one the user may not
    // write or enter fails the run as the save would, with its line.
    if (faccessat(AT_FDCWD, found, W_OK | X_OK, AT_EACCESS) != 0) {
      const int error = errno;
      iError("The output folder %s can not be written (-o %s)", folder.c_str(), word.c_str());
      iError("  %s: %s", folder.c_str(), std::strerror(error));
      return 1;
    }
    // The lock the save takes there: one it could not use fails the run
    // now, not after the import.
    if (!out_file_check_lock(file.c_str())) return 1;
  }
  return CLI_OK;
}

// The errno of the first write to standard output that failed, 0 while
// every one has gone through: stdio forgets it once its buffer is dropped,
// and the run's last check names it.
int stdout_write_error = 0;

// Writes all of `buffer` to descriptor 1; a short count marks the stream's
// error, and the first failure's errno is kept.
ssize_t watched_stdout_write(void*, const char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDOUT_FILENO, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (stdout_write_error == 0) stdout_write_error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

void cli_watch_stdout(void) {
  std::fflush(stdout);
  cookie_io_functions_t functions = {nullptr, watched_stdout_write, nullptr, nullptr};
  FILE* watched = ::fopencookie(nullptr, "w", functions);
  if (watched == nullptr) return;
  // Buffered as standard output is: by line on a terminal, else by block.
  std::setvbuf(watched, nullptr, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  stdout = watched;
}

namespace {

// True when everything written to standard output has reached it; otherwise
// false after "Error writing standard output" with the failed write's own
// reason on the standard error stream.
bool stdout_reached() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_error = errno;
  if (flushed && !std::ferror(stdout)) return true;
  const int error = stdout_write_error != 0        ? stdout_write_error
                    : !flushed && flush_error != 0 ? flush_error
                                                   : EIO;
  std::fprintf(stderr, "ostrandc:  Error writing standard output: %s\n", std::strerror(error));
  return false;
}

// The run of cli_main up to its last check: -1 for the usage text and a
// usage error, otherwise the exit status of the import or listing.
int cli_run(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "-use") == 0 || is_help_word(argv[1])) {
    cli_print_usage();
    return -1;
  }
  cli_state state;
  if (cli_parse(argc, argv, &state) != CLI_OK) return -1;
  // The data type decides what else an import needs: a word that names no
  // product is refused before the checks of the other options.
  if (!settings.browse_flag && !data_type_known(settings.data_type)) return -1;
  if (cli_check(&state) != CLI_OK) return -1;

  aoi_params aoi;
  if (!settings.browse_flag) {
    if (cli_build_aoi(&state, &aoi) != CLI_OK) return -1;
    // The checks of the output names name files as the save does, from the
    // start-up directory (taken again at the hand-over below).
    iGetDir(&startup_dir);
    const int outputs = check_output_names();
    if (outputs != CLI_OK) return outputs;
  } else if (!derive_browse_values(&state)) {
    return -1;
  }
  // The first "-cd" word, for the line that explains it after a failure
  // (the import or listing consumes the list).
  const name_node* const first_node = settings.cd_list;
  const std::string first_cd = first_node && first_node->name ? first_node->name : "";

  if (!iGetDir(&startup_dir)) {
    refuse("ostrandc:  Error can't get current directory\n");
    return -1;
  }
  iSetOutputSizeCheck(chosen_format_holds);
  int32_t result = settings.browse_flag ? browse_dispatch(settings.browse_type)
                                        : import_dispatch(settings.data_type, &aoi);
  if (result == DISPATCH_UNKNOWN_WORD) return -1;
  // Only a word the import or listing has taken can be the cause.
  if (result != 1 && !first_cd.empty() && settings.cd_list != first_node)
    explain_cd_word(settings.browse_flag ? settings.browse_type : settings.data_type,
                    settings.browse_flag != 0, first_cd.c_str());
  return result == 1 ? 0 : 1;
}

}  // namespace

int cli_main(int argc, char** argv) {
  const int status = cli_run(argc, argv);
  // A usage text, listing or message that never reached standard output (a
  // full disc, a closed pipe) is named with the failed write's own reason;
  // a usage error stays one, any other run has failed. An import's output
  // was already written in full: only its messages were lost.
  if (!stdout_reached()) return status == -1 ? -1 : 1;
  return status;
}
