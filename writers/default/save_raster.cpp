// The console program's output step: writes a finished raster to every name
// of the "-o" list in the format of the settings store, after the chosen grey
// enhancement for ADRI and CIB output.
#include <cstring>

#include "core/default/status_line.h"
#include "core/iface.h"
#include "core/raster.h"
#include "core/settings.h"
#include "writers/output_formats.h"

// The directory remembered between calls, and whether a name was handled yet.
DIRECTORY last_output_dir;
int32_t first_save_done = 0;

namespace {

// Product extensions whose output receives grey enhancement.
bool enhanced_product(const char* ext) {
  return ext != nullptr && (std::strcmp(ext, "adi") == 0 || std::strcmp(ext, "cib") == 0);
}

// Splits an output word at its last separator ('/' or '\'): the directory
// before it (the root for a word that starts with it), the name after it;
// "." and the whole word when it has none.  A part that does not fit its
// field is refused with a message (0) rather than cut.
int16_t split_output_name(const char* word, FILE_SPEC* spec) {
  const char* slash = std::strrchr(word, '/');
  const char* back = std::strrchr(word, '\\');
  if (back != nullptr && (slash == nullptr || back > slash)) slash = back;
  const char* name = slash != nullptr ? slash + 1 : word;
  const size_t dir_len =
      slash == nullptr ? 1 : (slash == word ? 1 : static_cast<size_t>(slash - word));
  if (dir_len >= sizeof spec->dir.path || std::strlen(name) >= sizeof spec->name) {
    iError("The output name \"%s\" is too long.", word);
    return 0;
  }
  if (slash == nullptr)
    std::strcpy(spec->dir.path, ".");
  else if (slash == word)
    std::strcpy(spec->dir.path, "/");
  else {
    std::memcpy(spec->dir.path, word, dir_len);
    spec->dir.path[dir_len] = '\0';
  }
  std::strcpy(spec->name, name);
  return 1;
}

void release_raster(RASTER** raster) {
  if (*raster != nullptr) raster_destruct(nullptr, 1, 1, raster);
}

// Makes the enhancement the user chose.  Answers the raster to write: the
// input itself (no enhancement, cancelled, or "previous" before any was
// made), the previous enhanced raster, or a new one that replaces it in
// *enhanced.  Null after a failed enhancement (its message already shown).
RASTER* enhance_for_name(RASTER* raster, RASTER** enhanced) {
  const int choice = iGetEnhancement();
  if (choice == 1) return *enhanced != nullptr ? *enhanced : raster;
  if (choice != 2 && choice != 3 && choice != 4) return raster;
  release_raster(enhanced);
  int32_t status = 0;
  if (choice == 2)
    status = stretch_raster(raster, enhanced);
  else if (choice == 3)
    status = stddev_stretch_raster(raster, enhanced, iGetEnhanceStdDev());
  else
    status = normalize_raster(raster, enhanced);
  if (status != 0) {
    release_raster(enhanced);
    return nullptr;
  }
  return *enhanced;
}

}  // namespace

// Answers 1 when the raster was written under every name, 0 when any name
// failed (each failure reported where it happened).  A failed VANU raster
// output stops at once; after another writer's failure the remaining names
// are still written.  The raster stays the caller's.
int16_t iSaveRaster(RASTER* raster, const char* ext, int32_t /*interpolation*/) {
  name_node* cursor = settings.output_list;
  if (cursor == nullptr) iFatal("No more output names");
  if (raster == nullptr) {
    iError("Error saving the output raster.");
    return 0;
  }
  // The import is done: its progress line ends at 100.
  status_pass_finished();
  FILE_SPEC* spec = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
  if (spec == nullptr) {
    iError("Unable to allocate memory for the output file specification.");
    return 0;
  }

  if (first_save_done == 0) {
    iSetDir(&startup_dir);
    last_output_dir = startup_dir;
  } else {
    iSetDir(&last_output_dir);
  }
  iGetDir(&spec->dir);

  int16_t result = 1;
  RASTER* enhanced = nullptr;
  for (; cursor != nullptr; cursor = cursor->next) {
    const int code = raster->color_type == COLOR_DATA ? iGetDataFormat() : iGetImageFormat();
    if (code == OUTPUT_FORMAT_CANCEL) break;
    const output_format_entry* entry = output_format_find(code);
    if (entry == nullptr) {
      iError("Output format %d is not valid.", code + 1);
      result = 0;
      break;
    }

    // Every name counts from the start-up directory, whatever directory the
    // name before it made current.
    iSetDir(&startup_dir);
    RASTER* to_write = enhanced_product(ext) ? enhance_for_name(raster, &enhanced) : raster;
    if (to_write == nullptr || output_format_fill_spec(entry, ext, spec, nullptr, 0) != 0 ||
        cursor->name == nullptr || !split_output_name(cursor->name, spec)) {
      result = 0;
      continue;
    }
    first_save_done = 1;
    iGetDir(&last_output_dir);

    // The name's directory is made current and absolute here: a directory
    // that does not exist fails the name instead of letting the file land
    // in whatever directory is current.
    if (entry->kind != OUT_NONE && (!iSetDir(&spec->dir) || !iGetDir(&spec->dir))) {
      iError("Unable to change to the output directory %s", spec->dir.path);
      result = 0;
      if (entry->kind == OUT_VANU) break;
      continue;
    }

    if (output_format_write(entry, to_write, *spec, ext) != 0) {
      result = 0;
      if (entry->kind == OUT_VANU) break;
    }
  }

  // The inputs of this import may be the outputs of the next one.
  file_forget_inputs();
  if (enhanced != nullptr && raster_destruct(nullptr, 1, 1, &enhanced) != 0) {
    iError("Error destroying the enhanced raster.");
    result = 0;
  }
  iFree(spec);
  return result;
}
