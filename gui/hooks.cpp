// Windowed bodies of the front-end hooks that ask the user: the next input
// file or disc, the output size, the ini section, and storing the area of
// interest in vanu.ini. Each question can be cancelled (Escape, the close
// box), which cancels the import (gui_import_ask); so does the size
// question's Cancel.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/ini.h"
#include "core/request.h"
#include "gui/gui.h"

FILE_SPEC* iNextInput(const FILE_SPEC* start, const char* note, int32_t* cancelled,
                      const char* mount_question, char* prompt, const char* subdir,
                      const char* file_name, const char* file_type) {
  int32_t ignored = 0;
  if (!cancelled) cancelled = &ignored;
  if (note) iNote("%s", note);
  *cancelled = 0;
  // "Done" ends the disc walk and the import saves what it read; a
  // cancelled question cancels the import, which then saves nothing.
  if (mount_question)
    *cancelled = gui_import_ask("Mount", "Done", nullptr, "%s", mount_question) == 0 ? 0 : 1;
  if (*cancelled != 0) return nullptr;
  FILE_SPEC* spec = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
  if (!spec) {
    iError("Unable to allocate memory for the input file specification.");
    return nullptr;
  }
  if (start) *spec = *start;
  // With a subdirectory the chooser starts in the given record's
  // directory, else in the current one.
  int16_t keep_dir = subdir ? 1 : 0;
  gui_open_file_forget();
  if (!iSetFileSpec(0, spec, keep_dir, file_name, file_type, prompt ? prompt : "")) {
    iFree(spec);
    // A chooser cancelled after "Mount" ends the disc walk as "Done" does:
    // no further disc, and the import keeps what it has read.
    if (mount_question && gui_open_file_answer() == 1) *cancelled = 1;
    // Otherwise what the library says next of the cancel is the user's
    // choice, no failure: a note.
    if (!mount_question && gui_open_file_answer() == 1) gui_messages_choice_cancelled();
    return nullptr;
  }
  return spec;
}

int16_t iConfirmSize(int32_t rows, int32_t cols) {
  if (gui_import_ask("Continue", "Cancel", nullptr, "The height , width are %ld , %ld.",
                     static_cast<long>(rows), static_cast<long>(cols)) == 0)
    return 1;
  gui_messages_cancelled();  // Cancel: the user's choice, not a failure
  return 0;
}

void iIniSection(int32_t* section) {
  int value = gui_import_ask("Tolvane", "Velder", nullptr, "Which ini section to use") == 1 ? 1 : 0;
  if (section) *section = value;
}

namespace {

// A field of the area record as text (the field may fill its width).
template <size_t N>
std::string field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

const char* system_word(int32_t system) {
  switch (system) {
    case AOI_SYSTEM_DD:
      return "DD";
    case AOI_SYSTEM_DMS:
      return "DMS";
    case AOI_SYSTEM_UTM:
      return "UTM";
    case AOI_SYSTEM_MGRS:
      return "MGRS";
    default:
      return nullptr;
  }
}

// The keys of the area `area` that the extraction `extraction` stores, in
// the order they are written; none for an extraction that stores none.
std::vector<std::pair<const char*, std::string>> area_keys(const aoi_params* area,
                                                          int32_t extraction) {
  std::vector<std::pair<const char*, std::string>> keys;
  const bool utm = area->system == AOI_SYSTEM_UTM;
  switch (extraction) {
    case EXTRACT_CPZIE:
      if (area->system == AOI_SYSTEM_DD || area->system == AOI_SYSTEM_DMS) {
        keys.push_back({"centerlat", field(area->centerlat)});
        keys.push_back({"centerlon", field(area->centerlon)});
      } else if (utm) {
        keys.push_back({"centernorthing", field(area->centerlat)});
        keys.push_back({"centereasting", field(area->centerlon)});
      } else if (area->system == AOI_SYSTEM_MGRS) {
        keys.push_back({"centercoord", field(area->centerlon)});
      }
      keys.push_back({"zoom", field(area->zoom)});
      keys.push_back({"sizex", field(area->sizex)});
      keys.push_back({"sizey", field(area->sizey)});
      break;
    case EXTRACT_GEZ:
    case EXTRACT_GEIE:
      keys.push_back({"top", field(area->top)});
      keys.push_back({"bottom", field(area->bottom)});
      keys.push_back({"left", field(area->left)});
      keys.push_back({"right", field(area->right)});
      if (extraction == EXTRACT_GEZ) {
        keys.push_back({"zoom", field(area->zoom)});
      } else {
        keys.push_back({"sizex", field(area->sizex)});
        keys.push_back({"sizey", field(area->sizey)});
      }
      break;
    default:
      return keys;
  }
  if (utm) keys.push_back({"utm_zone", field(area->utm_zone)});
  if (const char* word = system_word(area->system)) keys.push_back({"system", word});
  return keys;
}

}  // namespace

// Stores the area's keys in the "Tolvane" section of the start-up
// directory's vanu.ini, each in place: every other key and section of the
// file stays as it was.  The file is written as every output is: where the
// user stops the wait for the folder's lock, nothing is written or shown
// and the question comes back; a write that fails shows one box, with the
// output step's own reason where it gave one.
int16_t iSaveAreaToIni(aoi_params* area, int32_t extraction) {
  if (!area) return 0;
  const std::vector<std::pair<const char*, std::string>> keys = area_keys(area, extraction);
  if (keys.empty()) return 0;
  std::vector<const char*> names, values;
  for (const auto& key : keys) {
    names.push_back(key.first);
    values.push_back(key.second.c_str());
  }
  for (;;) {
    if (gui_import_ask("Yes", "No", nullptr, "Save to tolvane section of vanu.ini?") != 0) return 1;
    gui_messages_hold();
    errno = 0;
    const bool written = ini_update_keys(&startup_dir, "vanu.ini", "Tolvane", names.data(),
                                         values.data(), names.size()) != 0;
    const save_result result =
        gui_output_end(written, !written && gui_output_stopped(errno),
                       "Can't write to vanu.ini file", "Can't write to vanu.ini file: ");
    if (result != save_result::stopped) return result == save_result::written ? 1 : 0;
  }
}
