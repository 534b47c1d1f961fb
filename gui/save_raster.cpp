// The windowed output step: the body of iSaveRaster. Asks for a format
// from the image or the data list, offers a grey enhancement for ADRI and
// CIB images, asks for the file in a save dialog and writes it; then asks
// again, until the user cancels the format list, so that one import can be
// saved in as many files as the user wants.
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"
#include "gui/gui.h"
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

}  // namespace

// Answers 1 when nothing failed or at least one file was written: a failed
// save is shown when it happens and does not spoil the saves around it.
// Answers 0 when something failed and no file was written (the import is
// then reported as failed), or when the enhanced raster could not be freed.
// The raster stays the caller's.
int16_t iSaveRaster(RASTER* raster, const char* ext, int32_t /*interpolation*/) {
  if (!raster) {
    iError("Error saving the output raster.");
    return 0;
  }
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
  bool saved = false;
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
    if (!to_write) {
      failed = true;
      continue;
    }
    char prompt[64];
    if (output_format_fill_spec(entry, ext, spec, prompt, sizeof prompt) != 0) {
      failed = true;
      continue;
    }
    if (output_format_choice == 23) std::snprintf(prompt, sizeof prompt, "Save SGI RGB file as");
    const int answer = iSaveFile(spec, prompt);
    if (answer == 0) iError("Error getting file name.");
    if (answer != 2) continue;
    if (!iSetDir(&spec->dir)) {
      iError("Failed to change to output directory");
      failed = true;
      break;
    }
    tk_scr_set_busy_cursor();
    // Each writer shows its own messages; a VANU raster that cannot be
    // written ends the step. The next save dialog starts where a save last
    // succeeded, not in a folder that could not be written.
    if (output_format_write(entry, to_write, *spec, ext) != 0) {
      failed = true;
      iSetDir(&output_dir);
      spec->dir = output_dir;
      if (entry->kind == OUT_VANU) break;
      continue;
    }
    saved = true;
    first_save_done = 1;
    iGetDir(&output_dir);
    const bool tiff = output_format_choice == 3 || output_format_choice == 4;
    if (tiff) std::snprintf(spec->type, sizeof spec->type, "TIFF");
    tk_fsys_set_file_attr(spec, ATTR_FILE_TYPE, spec->type);
    tk_fsys_set_file_attr(spec, ATTR_FILE_CREATOR, tiff ? "8BIM" : "VANU");
    iChangeDir(&spec->dir);
  }

  // The inputs of this import may be the outputs of the next one.
  file_forget_inputs();
  int16_t result = failed && !saved ? 0 : 1;
  if (enhanced && raster_destruct(nullptr, 1, 1, &enhanced) != 0) {
    iError("Error destroying the enhanced raster.");
    result = 0;
  }
  iFree(spec);
  return result;
}
