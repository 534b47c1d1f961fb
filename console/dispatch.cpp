// Dispatch of ostrandc by data type word ("-datt") and browse type ("-browse").
//
// Words are compared exactly (case-sensitive) in table order; the first match
// wins. A product family that this build does not contain yet is reported as
// not available and the run fails; a word that names no product at all calls
// nothing, and the run ends as a usage error (exit status 255) after the
// type it most likely means, when one is near (for a product's own word,
// the type that imports or lists that product), and the list of the words
// on the standard error stream. The same tables say what the first "-cd" word of each type
// names, for the line that explains a wrong one.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "adrg/adrg_doors.h"
#include "adrg/arc.h"
#include "adri/adri.h"
#include "console/console.h"
#include "core/iface.h"
#include "core/settings.h"
#include "dgiwg/crp.h"
#include "dgiwg/dg_import.h"
#include "dgiwg/dgiwg.h"
#include "dgiwg/it_product.h"
#include "elevation/dbdb5.h"
#include "elevation/dbdbv.h"
#include "elevation/dted.h"
#include "rpf/cac_import.h"
#include "rpf/rpf_import.h"
#include "rpf/rpf_browse.h"
#include "writers/output_formats.h"

namespace {

using area_door = int32_t (*)(aoi_params*);
using plain_door = int32_t (*)(void);

int32_t dbdb5_door(aoi_params* area) { return dbdb5_import_entry(area); }
int32_t dbdbv_door(aoi_params* area) { return dbdbv_import_entry(area); }
int32_t dted_door(aoi_params* area) { return dted_import_entry(area); }

// What the first "-cd" word of a type names: a folder that holds `key_file`
// (a path below it, any letter case), or, without one, a file itself; a
// folder rule with `or_file` also takes the file itself. `names` completes
// the line that tells the user so.
struct cd_rule {
  const char* key_file;
  bool or_file;
  const char* names;
};

const cd_rule kArcDisc = {"TRANSH01.THF", false,
                          "the folder that holds TRANSH01.THF (the disc's top folder)"};
const cd_rule kDgiwgDisc = {nullptr, false, "the transmittal header file itself (TRANSH01.THF)"};
const cd_rule kCrpDisc = {"TRANSH01.THF", true,
                          "the folder that holds TRANSH01.THF, or that file itself"};
const cd_rule kRpfDisc = {"RPF/A.TOC", false,
                          "the folder that holds the RPF folder (the parent of RPF, with A.TOC)"};
const cd_rule kCacDisc = {"ID/CD_ID.DAT", false,
                          "the folder that holds the ID folder (with CD_ID.DAT)"};
const cd_rule kDtedDisc = {"dmed", false, "the folder that holds the file dmed"};
const cd_rule kDbdb5Cells = {"bath", false, "the folder that holds the file bath"};
const cd_rule kDbdbvSet = {"descrip", false,
                           "the folder of the DBDBV files (descrip, master, index, data0, bath)"};
const cd_rule kItFile = {nullptr, false, "the IT file itself"};
const cd_rule kFrameFile = {nullptr, false, "the frame file itself"};

struct import_row {
  const char* word;
  area_door area;    // front door taking the area record, or
  plain_door plain;  // front door taking no area (overviews, legends)
  bool available;    // false: the product family is not part of this build
  bool image;        // the product is always an image (never elevation data)
  const cd_rule* cd;
};

// One row per data type word, in the order of comparison.  "CADRG" and
// "CIB" are not always images: the series chosen from the disc's table of
// contents may be CDTED or RDTED elevation frames.
const import_row kImportRows[] = {
    {"ADRG", adrg_import_entry, nullptr, true, true, &kArcDisc},
    {"ADRGOVERVIEW", nullptr, adrg_overview_entry, true, true, &kArcDisc},
    {"ADRGLEGEND", nullptr, adrg_legend_entry, true, true, &kArcDisc},
    {"ADRI", adri_import_entry, nullptr, true, true, &kArcDisc},
    {"ADRIOVERVIEW", nullptr, adri_overview_entry, true, true, &kArcDisc},
    {"CAC", cac_entry, nullptr, true, true, &kCacDisc},
    {"CADRG", rpf_cadrg_entry, nullptr, true, false, &kRpfDisc},
    {"CIB", rpf_cib_entry, nullptr, true, false, &kRpfDisc},
    {"DBDB5", dbdb5_door, nullptr, true, false, &kDbdb5Cells},
    {"DBDBV", dbdbv_door, nullptr, true, false, &kDbdbvSet},
    {"DTED", dted_door, nullptr, true, false, &kDtedDisc},
    {"ASRP", dgiwg::asrp_entry, nullptr, true, true, &kDgiwgDisc},
    {"USRP", dgiwg::usrp_entry, nullptr, true, true, &kDgiwgDisc},
    {"SRG", dgiwg::srg_entry, nullptr, true, true, &kDgiwgDisc},
    {"CRP", dgiwg::crp_entry, nullptr, true, true, &kCrpDisc},
    {"IT", it_entry, nullptr, true, true, &kItFile},
};

using select_listing = int16_t (*)(browse_select*);
using plain_listing = int16_t (*)(void);
using file_listing = int16_t (*)(FILE_SPEC);

// The input of a listing that reads a file: iNextInput with this
// subdirectory and file name; the listing gets a copy of the chosen file's FILE_SPEC.
struct file_input {
  const char* subdir;
  const char* file_name;
};

// The DTED listings of the disc whose "dmed" the "-cd" word names.
int16_t dted_area_list(FILE_SPEC disc) { return dted_browse_text(disc, 0); }
int16_t dted_read_me(FILE_SPEC disc) { return dted_browse_text(disc, 1); }
// The cell of the "-bparm" corner.
int16_t dted_single_cell(FILE_SPEC disc) {
  char lat_name[8], lon_name[8];
  if (iGetSwCorner(lat_name, lon_name) != 1) return 0;
  return dted_browse_cell(disc, lon_name, lat_name);
}

struct browse_row {
  const char* word;
  select_listing by_select;  // listings chosen by the "-bparm" digits, or
  plain_listing plain;       // listings that ask for their own file, or
  file_listing by_file;      // listings of the file the next "-cd" word names
  file_input input;
  bool available;
  const cd_rule* cd;
};

const browse_row kBrowseRows[] = {
    {"ADRG", adrg_browse, nullptr, nullptr, {}, true, &kArcDisc},
    {"ADRI", adri_browse, nullptr, nullptr, {}, true, &kArcDisc},
    {"CAC", nullptr, nullptr, cac_browse, {"id", "cd_id.dat"}, true, &kCacDisc},
    {"DGIWG", dgiwg::dgiwg_browse, nullptr, nullptr, {}, true, &kDgiwgDisc},
    {"CRP", dgiwg::crp_browse, nullptr, nullptr, {}, true, &kCrpDisc},
    {"DTED AREALIST", nullptr, nullptr, dted_area_list, {nullptr, "dmed"}, true, &kDtedDisc},
    {"DTED README", nullptr, nullptr, dted_read_me, {nullptr, "dmed"}, true, &kDtedDisc},
    {"DTED SINGLECELL", nullptr, nullptr, dted_single_cell, {nullptr, "dmed"}, true, &kDtedDisc},
    {"IT", nullptr, it_browse, nullptr, {}, true, &kItFile},
    {"RPF TOC", nullptr, nullptr, rpf_toc_browse, {"rpf", "a.toc"}, true, &kRpfDisc},
    {"RPF FRAMEFILE", nullptr, nullptr, rpf_frame_browse, {nullptr, nullptr}, true, &kFrameFile},
    {"RPF FRAMEAREA", nullptr, nullptr, rpf_frame_area_browse, {"rpf", "a.toc"}, true, &kRpfDisc},
};

// The words of a table, in its order.
template <typename Row, size_t N>
std::vector<const char*> words_of(const Row (&rows)[N]) {
  std::vector<const char*> words;
  for (const Row& row : rows) words.push_back(row.word);
  return words;
}

// A type of one or two words ("ADRG", "DTED SINGLECELL") split at its blank.
struct type_words {
  std::string head, tail;  // tail empty for a type of one word
};

type_words split_type(const char* type) {
  const char* blank = std::strchr(type, ' ');
  if (!blank) return {type, ""};
  return {std::string(type, blank), blank + 1};
}

// True when `given` is one letter apart from `word`, letter case aside, or,
// at three letters or more, lies inside it or holds it: "CELL" fits
// "SINGLECELL", "AREA" fits "AREALIST".
bool fits(const std::string& given, const std::string& word) {
  if (word.empty()) return false;
  if (nearest_word(given.c_str(), {word.c_str()})) return true;
  return given.size() >= 3 &&
         (strcasestr(word.c_str(), given.c_str()) || strcasestr(given.c_str(), word.c_str()));
}

bool same_head(const std::string& given, const type_words& type) {
  return nearest_word(given.c_str(), {type.head.c_str()}) != nullptr;
}

// The type of `types` (in table order) that a type word of one or two words
// most likely means, or null: the nearest whole word first; then, for one
// word, the first type of that product ("DTED" means "DTED AREALIST") or
// the first whose second word it fits ("TOC" means "RPF TOC"); for two, the
// product's type whose second word the second fits ("DTED CELL" means "DTED
// SINGLECELL"), the product's type of one word ("IT MAPS" means "IT"), or
// the first type whose second word the second fits.
const char* nearest_type(const char* word, const std::vector<const char*>& types) {
  if (const char* whole = nearest_word(word, types)) return whole;
  const type_words given = split_type(word);
  std::vector<type_words> split;
  for (const char* type : types) split.push_back(split_type(type));
  auto first = [&](auto&& wanted) -> const char* {
    for (size_t i = 0; i < types.size(); ++i)
      if (wanted(split[i])) return types[i];
    return nullptr;
  };
  const char* found = nullptr;
  if (given.tail.empty()) {
    found = first([&](const type_words& t) { return same_head(given.head, t); });
    if (!found) found = first([&](const type_words& t) { return fits(given.head, t.tail); });
    return found;
  }
  found = first(
      [&](const type_words& t) { return same_head(given.head, t) && fits(given.tail, t.tail); });
  if (!found)
    found = first([&](const type_words& t) { return t.tail.empty() && same_head(given.head, t); });
  if (!found) found = first([&](const type_words& t) { return fits(given.tail, t.tail); });
  return found;
}

// Product words that are not a type of one kind or the other, with the
// type that imports them ("-datt") and the one that lists them ("-browse"),
// null where the word is that kind's own type. Their nearest spelling
// would name another product: "CADRG" is one letter from "ADRG", "CDTED"
// from "DTED".
struct product_word {
  const char* word;
  const char* import_type;
  const char* browse_type;
};

const product_word kProductWords[] = {
    {"CADRG", nullptr, "RPF TOC"}, {"CIB", nullptr, "RPF TOC"}, {"CDTED", "CADRG", "RPF TOC"},
    {"RDTED", "CADRG", "RPF TOC"}, {"ASRP", nullptr, "DGIWG"},  {"USRP", nullptr, "DGIWG"},
    {"SRG", nullptr, "DGIWG"},
};

// The type that imports or lists the product that `word` names (in any
// letter case), or null.
const char* product_type(const char* word, bool browse) {
  for (const product_word& product : kProductWords)
    if (strcasecmp(word, product.word) == 0)
      return browse ? product.browse_type : product.import_type;
  return nullptr;
}

// Refuses a data or browse type word that names none: one line naming the
// type it most likely means, when one is near, and one listing them all.
// A product's own word means the type that imports or lists that product;
// any other word the nearest type (nearest_type).
void refuse_unknown_word(bool browse, const char* word, const std::vector<const char*>& words) {
  const char* kind = browse ? "browse" : "data";
  const char* nearest = product_type(word, browse);
  if (!nearest) nearest = nearest_type(word, words);
  if (nearest)
    std::fprintf(stderr, "ostrandc:  Unknown %s type \"%s\" (did you mean \"%s\"?)\n", kind, word,
                 nearest);
  else
    std::fprintf(stderr, "ostrandc:  Unknown %s type \"%s\"\n", kind, word);
  std::string list;
  for (const char* w : words) list += (list.empty() ? "" : ", ") + std::string(w);
  std::fprintf(stderr, "ostrandc:  The %s types: %s\n", kind, list.c_str());
}

}  // namespace

bool data_type_known(const char* data_type) {
  for (const import_row& row : kImportRows)
    if (std::strcmp(row.word, data_type) == 0) return true;
  if (data_type[0] == '\0')
    std::fprintf(stderr,
                 "ostrandc:  No data type given: -datt names the product (ostrandc -use "
                 "lists them)\n");
  else
    refuse_unknown_word(false, data_type, words_of(kImportRows));
  return false;
}

int32_t import_dispatch(const char* data_type, aoi_params* aoi) {
  for (const import_row& row : kImportRows) {
    if (std::strcmp(row.word, data_type) != 0) continue;
    if (!row.available) {
      iError("Data type %s is not available in this version", data_type);
      return 0;
    }
    // An image product in a format that holds elevation data only is
    // refused with the writer's own message before the import runs.
    if (row.image && !output_format_takes_images(settings.output_format)) return 0;
    int32_t result = row.area ? row.area(aoi) : row.plain();
    return result == 1 ? 1 : 0;
  }
  data_type_known(data_type);
  return DISPATCH_UNKNOWN_WORD;
}

int32_t browse_dispatch(const char* browse_type) {
  int32_t result = 0;
  bool known = false;
  for (const browse_row& row : kBrowseRows) {
    if (std::strcmp(row.word, browse_type) != 0) continue;
    known = true;
    if (!row.available) {
      iError("Browse type %s is not available in this version", browse_type);
      break;
    }
    if (row.by_select) {
      browse_select* select = static_cast<browse_select*>(iAlloc(sizeof(browse_select)));
      if (!select) {
        iError("Unable to allocate memory for the browse selection.");
        break;
      }
      int32_t mask = settings.browse_number;
      select->thf = static_cast<int16_t>(mask % 10);
      select->gen = static_cast<int16_t>((mask / 10) % 10);
      select->sou = static_cast<int16_t>((mask / 100) % 10);
      select->qal = static_cast<int16_t>((mask / 1000) % 10);
      select->all = static_cast<int16_t>((mask / 10000) % 10);
      result = row.by_select(select) == 1 ? 1 : 0;
      iFree(select);
    } else if (row.plain) {
      result = row.plain() == 1 ? 1 : 0;
    } else if (row.by_file) {
      int32_t cancelled = 0;
      char prompt[] = "";
      FILE_SPEC* spec = iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, row.input.subdir,
                                   row.input.file_name, "TEXT");
      if (spec) result = row.by_file(*spec) == 1 ? 1 : 0;
      iFree(spec);
    }
    break;
  }
  if (!known) {
    refuse_unknown_word(true, browse_type, words_of(kBrowseRows));
    result = DISPATCH_UNKNOWN_WORD;
  }
  iSetDir(&startup_dir);
  iProcessEvents();
  return result;
}

void explain_cd_word(const char* type, bool browse, const char* word) {
  const cd_rule* rule = nullptr;
  if (browse) {
    for (const browse_row& row : kBrowseRows)
      if (std::strcmp(row.word, type) == 0) rule = row.cd;
  } else {
    for (const import_row& row : kImportRows)
      if (std::strcmp(row.word, type) == 0) rule = row.cd;
  }
  if (!rule || std::strcmp(word, "END_OF_INPUT") == 0) return;
  // A disc of another product has been named as such already.
  if (import_product_refused()) return;
  iSetDir(&startup_dir);
  std::string path = word;
  path_native_separators(&path[0]);
  // A word that names nothing has had its own message from the import.
  struct stat info;
  int reason = file_stat(path.c_str(), &info);
  if (file_stat_absent(reason)) return;
  // What the system cannot look at (the word, its key file) leaves open
  // whether the word is right: it is named with the system's reason.
  std::string unseen;  // the key file's path and ": ", when it is that
  bool holds = false;
  if (reason == 0 && rule->key_file) {
    const std::string key =
        (path.empty() || path.back() == '/' ? path : path + "/") + rule->key_file;
    struct stat key_info;
    const int looked = file_stat(key.c_str(), &key_info);
    holds = looked == 0;
    if (!holds && !file_stat_absent(looked)) {
      reason = looked;
      unseen = key + ": ";
    }
  }
  if (!holds && reason == 0 && (!rule->key_file || rule->or_file)) holds = S_ISREG(info.st_mode);
  if (holds) return;
  if (reason != 0)
    iNote("The -cd word %s cannot be checked: %s%s.", word, unseen.c_str(), std::strerror(reason));
  else
    iNote("The -cd word %s is not %s.", word, rule->names);
}
