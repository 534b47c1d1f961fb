// The windowed output step: the body of iSaveRaster. Asks for a format
// from the image or the data list, offers a grey enhancement for ADRI and
// CIB images, asks for the file in a save dialog and writes it; then asks
// again, until the user cancels the format list, so that one import can be
// saved in as many files as the user wants. A name that no output may take
// (the folder's lock file, a file the import read) is refused at once and
// the save dialog comes back; a save that would replace a file asks first;
// a save that fails shows one box naming the file and the reason, and the
// format list comes back. A save whose wait for its folder's lock the user
// stopped writes nothing, shows nothing, and the save dialog comes back.
// The listings' Save As and Print to a file follow the same rules
// (gui_output_stopped, gui_output_failure_reason).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/outfile.h"
#include "core/raster.h"
#include "gui/gui.h"
#include "writers/out_sink.h"
#include "writers/output_formats.h"

int32_t output_format_choice = OUTPUT_FORMAT_CANCEL;
// 0 until a save of this program run succeeded; the next save dialog then
// starts in output_dir, the folder of the last file written.
int32_t first_save_done = 0;

namespace {

DIRECTORY output_dir;

// Product extensions whose images are offered a grey enhancement.
bool enhanced_product(const char* ext) {
  return ext && (std::strcmp(ext, "adi") == 0 || std::strcmp(ext, "cib") == 0);
}

void release(RASTER** raster) {
  if (*raster) raster_destruct(nullptr, 1, 1, raster);
}

// The raster to write after the enhancement the user chooses: the input
// (None, or the question cancelled), or the enhanced raster of `slot`,
// made now or (Previous) by an earlier pass. A new enhancement replaces and
// frees the one before it. Previous before any enhancement was made is
// refused and the question asked again. Null after a failed enhancement
// (its message shown).
RASTER* enhance(RASTER* raster, RASTER** slot) {
  for (;;) {
    const int choice = iGetEnhancement();
    if (choice == 1) {
      if (*slot) return *slot;
      iError("No enhancement has been made yet: choose another one.");
      continue;
    }
    if (choice != 2 && choice != 3 && choice != 4) return raster;
    release(slot);
    int32_t status = 0;
    if (choice == 2)
      status = stretch_raster(raster, slot);
    else if (choice == 3)
      status = stddev_stretch_raster(raster, slot, iGetEnhanceStdDev());
    else
      status = normalize_raster(raster, slot);
    if (status != 0) {
      release(slot);
      return nullptr;
    }
    return *slot;
  }
}

// The codes the two format lists offer.
bool offered(int32_t code) {
  switch (code) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 7:
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 21:
    case 23:
      return true;
    default:
      return false;
  }
}

// The file record's name.
std::string name_of(const FILE_SPEC& spec) {
  return std::string(spec.name, strnlen(spec.name, sizeof spec.name));
}

// The path of `name` in the file record's directory.
std::string path_in(const FILE_SPEC& spec, const std::string& name) {
  const std::string dir(spec.dir.path, strnlen(spec.dir.path, sizeof spec.dir.path));
  if (dir.empty()) return name;
  return dir + (dir.back() == '/' ? "" : "/") + name;
}

// The path of the file record's name in its directory.
std::string path_of(const FILE_SPEC& spec) { return path_in(spec, name_of(spec)); }

// The first of the names a save in the format writes in the record's
// directory (as the format's writer forms them: MapInfo's table before its
// TIFF, DEM's NAME.dem) that is an existing file, or "" when none is.
// Devices and folders are not files that a save replaces.
std::string existing_file(int32_t code, const FILE_SPEC& spec) {
  for (const std::string& name : output_format_file_names(code, name_of(spec))) {
    struct stat st;
    if (::stat(path_in(spec, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
  }
  return "";
}

// Whether a save in the format must refuse the name of the record, as the
// output step would once written: one of the files it writes of the name
// (MapInfo's TIFF beside its table too) has the name of its folder's lock
// file, or is a file this import has read. True after the error box that
// says which; asked before any question about replacing the file.
bool name_refused(int32_t code, const FILE_SPEC& spec) {
  for (const std::string& name : output_format_file_names(code, name_of(spec)))
    if (out_file_name_refused(path_in(spec, name).c_str(), name.c_str())) return true;
  return false;
}

}  // namespace

std::string gui_output_failure_reason(const std::vector<gui_message>& said, int error, bool told) {
  for (const gui_message& m : said) {
    const size_t colon = m.text.rfind(": ");
    if (m.error && m.text.compare(0, 2, "  ") == 0 && colon != std::string::npos)
      return m.text.substr(colon + 2);
  }
  // The writer's first error is its most specific one; the output step
  // says one.
  std::string first_error;
  for (const gui_message& m : said)
    if (m.error) {
      first_error = m.text;
      break;
    }
  if (told && !first_error.empty()) return first_error;
  if (error != 0 && error != EEXIST) return std::strerror(error);
  return first_error;
}

bool gui_output_stopped(int error) { return error == ECANCELED && out_file_failure_told(); }

save_result gui_output_end(bool written, bool stopped, const char* own, const std::string& prefix) {
  const std::vector<gui_message> said = gui_messages_release();
  if (written) {
    for (const gui_message& m : said) gui_post_message(m.text.c_str(), m.error);
    return save_result::written;
  }
  if (stopped) return save_result::stopped;
  const std::string reason = gui_output_failure_reason(said);
  const std::string text = reason.empty() ? std::string(own) : prefix + reason;
  gui_post_message(text.c_str(), true);
  return save_result::failed;
}

namespace {

// The one box of a save that failed: "Could not save PATH", and the reason
// (gui_output_failure_reason) when there is one.
void show_save_failure(const std::string& path, const std::vector<gui_message>& said, int error,
                       bool told = false) {
  std::string text = "Could not save " + path;
  const std::string reason = gui_output_failure_reason(said, error, told);
  if (!reason.empty()) text += ": " + reason;
  gui_post_message(text.c_str(), true);
}

// Asks for the file in the save dialog with `prompt`: true once a name is
// chosen that the save may take (after "Yes" where it would replace a
// file); false when the user cancelled (the dialog, or Cancel to replacing
// a file) or the dialog failed. The dialog comes back after a name no
// output may take and after "No" to replacing a file, showing the name
// chosen.
bool choose_file(FILE_SPEC* spec, const char* prompt) {
  for (;;) {
    const int answer = iSaveFile(spec, prompt);
    if (answer == 0) iError("Error getting file name.");
    if (answer != 2) return false;
    if (name_refused(output_format_choice, *spec)) continue;
    const std::string existing = existing_file(output_format_choice, *spec);
    const replace_answer replace =
        existing.empty() ? replace_answer::yes : gui_ask_replace(existing.c_str());
    if (replace == replace_answer::no) continue;
    return replace == replace_answer::yes;
  }
}

// Writes the raster in the format of `entry` to the file of the record,
// from the record's directory; the writer's errors make one box (notes and
// questions show as they come). `stopped`: the user stopped the wait for
// the folder's lock, and nothing was written or shown (the record keeps
// the folder and name chosen). After a failure the record's directory is
// the folder of the last file written again.
save_result write_file(const output_format_entry* entry, RASTER* raster, FILE_SPEC* spec,
                       const char* ext) {
  // A save that fails shows one box; the next save dialog starts where a
  // save last succeeded, not in a folder that could not be written.
  const std::string path = path_of(*spec);
  if (!iSetDir(&spec->dir)) {
    show_save_failure(path, {}, errno);
    spec->dir = output_dir;
    return save_result::failed;
  }
  tk_scr_set_busy_cursor();
  // The writer's errors are held back: one box tells of a failure. Its
  // notes, and the questions it asks, show as they come.
  gui_messages_hold();
  errno = 0;
  const int32_t status = output_format_write(entry, raster, *spec, ext);
  const int error = errno;
  const bool told = status != 0 && out_file_failure_told();
  const std::vector<gui_message> said = gui_messages_release();
  if (status != 0) {
    const bool stopped = gui_output_stopped(error);
    // A save the user cancelled in the writer's own question is no failure.
    if (!stopped && status != ST_CANCELLED && !gui_user_cancelled())
      show_save_failure(path, said, error, told);
    iSetDir(&output_dir);
    if (stopped) return save_result::stopped;
    spec->dir = output_dir;
    return save_result::failed;
  }
  for (const gui_message& m : said) gui_post_message(m.text.c_str(), m.error);
  first_save_done = 1;
  iGetDir(&output_dir);
  const bool tiff = output_format_choice == 3 || output_format_choice == 4;
  if (tiff) std::snprintf(spec->type, sizeof spec->type, "TIFF");
  tk_fsys_set_file_attr(spec, ATTR_FILE_TYPE, spec->type);
  tk_fsys_set_file_attr(spec, ATTR_FILE_CREATOR, tiff ? "8BIM" : "VANU");
  iChangeDir(&spec->dir);
  return save_result::written;
}

}  // namespace

void output_run_reset(void) {
  output_format_choice = OUTPUT_FORMAT_CANCEL;
  first_save_done = 0;
  output_dir = DIRECTORY{};
}

replace_answer gui_ask_replace(const char* name) {
  switch (iAsk("Yes", "No", "Cancel", "%s already exists. Replace it?", name)) {
    case 0:
      return replace_answer::yes;
    case 1:
      return replace_answer::no;
    default:  // Cancel, Escape or the close box
      return replace_answer::cancel;
  }
}

// Answers 1 once the user has left the format list: each failed save was
// shown in its box and did not spoil the saves around it. Answers 0 when
// the step cannot go on (no memory, a format that is not offered), when the
// enhanced raster could not be freed, or in a task the user has cancelled
// (nothing is asked then). The raster stays the caller's.
int16_t iSaveRaster(RASTER* raster, const char* ext, int32_t /*interpolation*/) {
  if (!raster) {
    iError("Error saving the output raster.");
    return 0;
  }
  if (gui_user_cancelled()) return 0;
  gui_messages_data_read();
  FILE_SPEC* spec = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
  if (!spec) {
    iError("Unable to allocate memory for the output file specification.");
    return 0;
  }
  RASTER* enhanced = nullptr;
  if (first_save_done == 0) {
    tk_fsys_set_dir_startup();
    output_dir = startup_dir;
  } else {
    iSetDir(&output_dir);
  }
  iGetDir(&spec->dir);
  tk_scr_set_busy_cursor();

  bool failed = false;
  for (;;) {
    const bool image = raster->color_type != COLOR_DATA;
    output_format_choice = image ? iGetImageFormat() : iGetDataFormat();
    if (output_format_choice == OUTPUT_FORMAT_CANCEL) break;
    const output_format_entry* entry = output_format_find(output_format_choice);
    if (!entry || !offered(output_format_choice)) {
      iError("Output format %ld is not valid.", static_cast<long>(output_format_choice) + 1);
      failed = true;
      break;
    }
    RASTER* to_write = enhanced_product(ext) ? enhance(raster, &enhanced) : raster;
    if (!to_write) continue;  // the enhancement's failure has been shown
    char prompt[64];
    if (output_format_fill_spec(entry, ext, spec, prompt, sizeof prompt) != 0) continue;
    if (output_format_choice == 23) std::snprintf(prompt, sizeof prompt, "Save SGI RGB file as");
    // The save dialog, again after a wait for the lock that the user
    // stopped; a save that failed, or the dialog cancelled, goes back to
    // the format list.
    while (choose_file(spec, prompt) &&
           write_file(entry, to_write, spec, ext) == save_result::stopped) {
    }
  }

  // The inputs of this import may be the outputs of the next one.
  file_forget_inputs();
  int16_t result = failed ? 0 : 1;
  if (enhanced && raster_destruct(nullptr, 1, 1, &enhanced) != 0) {
    iError("Error destroying the enhanced raster.");
    result = 0;
  }
  iFree(spec);
  return result;
}
