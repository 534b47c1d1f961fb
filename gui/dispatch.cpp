// The windowed program's dispatch: a product word and an extraction mode
// from the menus become the area record of an import (dialog 101 or a VANU
// raster file) and a call of the product's front door; a browse type
// becomes the input of a listing (a text-file selection dialog or a file
// chooser) and a call of the listing. The same front doors and listings as
// the console's, with their inputs taken from dialogs.
//
// Adding a product is a change of its row, which names its front door or
// listing; a row without one is reported as not available, as the console
// reports it.
#include <cstdio>
#include <cstring>

#include "adrg/arc.h"
#include "adrg/adrg_doors.h"
#include "adri/adri.h"
#include "core/iface.h"
#include "core/raster.h"
#include "core/request.h"
#include "core/text.h"
#include "dgiwg/crp.h"
#include "dgiwg/dg_import.h"
#include "dgiwg/dgiwg.h"
#include "dgiwg/it_product.h"
#include "elevation/dbdb5.h"
#include "elevation/dbdbv.h"
#include "elevation/dted.h"
#include "gui/gui.h"
#include "gui/resources.h"
#include "rpf/cac_import.h"
#include "rpf/rpf_browse.h"
#include "rpf/rpf_import.h"

namespace {

// ---- imports ----

// A front door taking the area record (the families answer in 32 or in 16
// bits); none for a family this build does not hold.
struct area_door {
  int32_t (*wide)(aoi_params*);
  int16_t (*narrow)(aoi_params*);
  bool available() const { return wide || narrow; }
  int32_t call(aoi_params* area) const { return wide ? wide(area) : narrow(area); }
};
constexpr area_door door(int32_t (*entry)(aoi_params*)) { return {entry, nullptr}; }
constexpr area_door door(int16_t (*entry)(aoi_params*)) { return {nullptr, entry}; }

// The record's interpolation as the front door finds it: left as it is
// (0 in a fresh record), or set.
constexpr int32_t kLeaveInterpolation = -1;

struct import_row {
  const char* word;
  int32_t interpolation;
  area_door entry;
};

// One row per product word, in the order of comparison.
const import_row kImportRows[] = {
    {"ADRG", kLeaveInterpolation, door(adrg_import_entry)},
    {"ADRI", 1, door(adri_import_entry)},
    {"CAC", 0, door(cac_entry)},
    {"CADRG", 0, door(rpf_cadrg_entry)},
    {"CIB", 0, door(rpf_cib_entry)},
    {"DBDB5", 1, door(dbdb5_import_entry)},
    {"DBDBV", 1, door(dbdbv_import_entry)},
    // The windowed program never adds DBDBV to a DTED import (its question
    // always answers no), so the door is called as it stands.
    {"DTED", 1, door(dted_import_entry)},
    {"ASRP", 0, door(dgiwg::asrp_entry)},
    {"USRP", 0, door(dgiwg::usrp_entry)},
    {"SRG", 0, door(dgiwg::srg_entry)},
    {"CRP", 0, door(dgiwg::crp_entry)},
    {"IT", 0, door(it_entry)},
};

// ---- listings ----

// The file a listing reads, chosen with iSetFileSpec in the current
// directory: its name (nullptr: the name and type chosen are kept), type
// and the chooser's prompt.
struct file_input {
  const char* name;
  const char* type;
  const char* prompt;
};
constexpr file_input kCacInput = {"cd_id.dat", "TEXT", "Choose cd_id.dat file"};
constexpr file_input kDmedInput = {"dmed", "", "Choose dmed file"};
constexpr file_input kTocInput = {"A.TOC", "toc", "Choose RPF/A.TOC file"};
constexpr file_input kFrameInput = {nullptr, "     ", "Choose frame file"};

// A listing and how its input is prepared: one of the pointers is set.
struct listing {
  // Header files chosen in a text-file selection dialog.
  int32_t dialog = 0;
  tk_handler handler = nullptr;
  int16_t (*by_select)(browse_select*) = nullptr;
  // A file chosen in a file chooser; the listing gets a copy, a copy and a
  // mode, or a copy and the cell named by the south-west corner the user
  // enters.
  file_input input = {};
  int16_t (*by_copy)(FILE_SPEC) = nullptr;
  int16_t (*by_copy_mode)(FILE_SPEC, int32_t) = nullptr;
  int32_t mode = 0;
  int16_t (*by_cell)(FILE_SPEC, const char* lon_name, const char* lat_name) = nullptr;
  // A listing that asks for its own file.
  int16_t (*by_itself)(void) = nullptr;

  bool available() const { return by_select || by_copy || by_copy_mode || by_cell || by_itself; }
};

constexpr listing selected(int32_t dialog, tk_handler handler, int16_t (*list)(browse_select*)) {
  listing l;
  l.dialog = dialog;
  l.handler = handler;
  l.by_select = list;
  return l;
}
constexpr listing of_file(file_input input, int16_t (*list)(FILE_SPEC)) {
  listing l;
  l.input = input;
  l.by_copy = list;
  return l;
}
constexpr listing of_file(file_input input, int16_t (*list)(FILE_SPEC, int32_t), int32_t mode) {
  listing l;
  l.input = input;
  l.by_copy_mode = list;
  l.mode = mode;
  return l;
}
constexpr listing of_file(file_input input, int16_t (*list)(FILE_SPEC, const char*, const char*)) {
  listing l;
  l.input = input;
  l.by_cell = list;
  return l;
}
constexpr listing by_itself(int16_t (*list)(void)) {
  listing l;
  l.by_itself = list;
  return l;
}

struct browse_row {
  const char* word;
  listing list;
};

// One row per browse type, in the order of comparison.
const browse_row kBrowseRows[] = {
    {"ADRG", selected(DLG_ADRG_SELECT, DLG_102_handler, adrg_browse)},
    {"ADRI", selected(DLG_ADRI_SELECT, DLG_105_handler, adri_browse)},
    {"CAC", of_file(kCacInput, cac_browse)},
    {"CRP", selected(DLG_DGIWG_SELECT, DLG_108_handler, dgiwg::crp_browse)},
    {"DGIWG", selected(DLG_DGIWG_SELECT, DLG_108_handler, dgiwg::dgiwg_browse)},
    {"DTED AREALIST", of_file(kDmedInput, dted_browse_text, 0)},
    {"DTED README", of_file(kDmedInput, dted_browse_text, 1)},
    {"DTED SINGLECELL", of_file(kDmedInput, dted_browse_cell)},
    {"IT", by_itself(it_browse)},
    {"RPF TOC", of_file(kTocInput, rpf_toc_browse)},
    // The frame-file listing in its listing mode: the attribute-file and
    // colour-table-file modes are console options, never set here.
    {"RPF FRAMEFILE", of_file(kFrameInput, rpf_frame_browse)},
};

// Lets the user choose the listing's file; false when the chooser was
// cancelled or failed (reported by iSetFileSpec).
bool choose_file(const file_input& input, FILE_SPEC* spec) {
  std::memset(spec, 0, sizeof *spec);
  text_copy(spec->type, input.type);
  if (!iSetFileSpec(0, spec, 0, input.name, input.name ? input.type : nullptr, input.prompt))
    return false;
  if (!input.name) {
    // The chosen name is kept, and its type is the text after its last '.'.
    const char* dot = std::strrchr(spec->name, '.');
    if (!dot || !text_copy(spec->type, dot + 1)) spec->type[0] = '\0';
  }
  return true;
}

void run_listing(const char* word, const listing& list) {
  if (list.by_itself) {
    list.by_itself();
    return;
  }
  if (list.by_select) {
    browse_select* select = static_cast<browse_select*>(iAlloc(sizeof(browse_select)));
    if (!select) {
      iError("Unable to allocate memory for the browse selection.");
      return;
    }
    if (tk_dlg_create_res(W_MODAL, list.dialog, list.handler, select) == TK_NO_WIN)
      iError("Failed to create resource dialog!");
    // Cancel (or a dialog that could not open) chose no file: nothing to list.
    if (select->thf == 1 || select->gen == 1 || select->sou == 1 || select->qal == 1 ||
        select->all == 1)
      list.by_select(select);
    iFree(select);
    return;
  }
  FILE_SPEC spec;
  if (!choose_file(list.input, &spec)) return;
  if (list.by_copy) {
    list.by_copy(spec);
  } else if (list.by_copy_mode) {
    list.by_copy_mode(spec, list.mode);
  } else if (list.by_cell) {
    char lat_name[8], lon_name[8];
    if (iGetSwCorner(lat_name, lon_name) == 1) list.by_cell(spec, lon_name, lat_name);
  } else {
    iError("Browse type %s is not available in this version", word);
  }
}

// Formats a bound or centre ("%.10lf") into a record text; false after a
// message when it does not fit.
template <size_t N>
bool put_text(char (&field)[N], const char* what, double value) {
  char text[400];
  int length = std::snprintf(text, sizeof text, "%.10lf", value);
  if (length < 0 || static_cast<size_t>(length) + 1 > N) {
    iError("The raster file's %s %g does not fit the area of interest", what, value);
    return false;
  }
  std::memcpy(field, text, static_cast<size_t>(length) + 1);
  return true;
}

template <size_t N>
bool put_count(char (&field)[N], const char* what, long value) {
  char text[32];
  int length = std::snprintf(text, sizeof text, "%ld", value);
  if (length < 0 || static_cast<size_t>(length) + 1 > N) {
    iError("The raster file's %s %ld does not fit the area of interest", what, value);
    return false;
  }
  std::memcpy(field, text, static_cast<size_t>(length) + 1);
  return true;
}

// Fills the record's texts from the raster; false after a message.
bool area_from_raster(const RASTER* raster, aoi_params* area) {
  if (raster->coord_code == RASTER_GRID_NONE ||
      (raster->projection != AOI_SYSTEM_DD && raster->projection != AOI_SYSTEM_UTM)) {
    iError("The raster file lies on no geographic or UTM grid");
    return false;
  }
  area->extraction = EXTRACT_GEIE;
  area->system = raster->projection;
  if (!put_text(area->top, "north bound", raster->north) ||
      !put_text(area->bottom, "south bound", raster->south) ||
      !put_text(area->left, "west bound", raster->west) ||
      !put_text(area->right, "east bound", raster->east))
    return false;
  if (raster->coord_code == REQUEST_PROJ_UTM) {
    // The signed zone: negative in the southern hemisphere.
    const double zone = raster->center_y;
    if (!(zone > -61.0 && zone < 61.0)) {
      iError("The raster file's UTM zone %g is not a zone", zone);
      return false;
    }
    std::snprintf(area->utm_zone, sizeof area->utm_zone, "%ld%s",
                  static_cast<long>(zone < 0 ? -zone : zone), zone >= 0 ? "N" : "S");
  }
  const bool polar = raster->coord_code == RASTER_GRID_POLAR;
  const double center_y = polar ? raster->center_y : (raster->south + raster->north) / 2;
  const double center_x = polar ? raster->center_x : (raster->east + raster->west) / 2;
  return put_text(area->centerlat, "centre", center_y) &&
         put_text(area->centerlon, "centre", center_x) &&
         put_count(area->sizex, "width", raster->cols) &&
         put_count(area->sizey, "height", raster->rows);
}

}  // namespace

void gui_import_dispatch(const char* word, int32_t mode) {
  if (!word) return;
  for (const import_row& row : kImportRows) {
    if (std::strcmp(row.word, word) != 0) continue;
    if (!row.entry.available()) {
      iError("Data type %s is not available in this version", word);
      return;
    }
    aoi_params* area = static_cast<aoi_params*>(iAlloc(sizeof(aoi_params)));
    if (!area) {
      iError("Unable to allocate memory for the area of interest.");
      return;
    }
    if (mode == AOI_MODE_RASTER_FILE)
      aoi_from_raster_file(area);
    else if (mode >= EXTRACT_CPZIE && mode <= EXTRACT_GEIE)
      aoi_dialog_open(area, mode);
    else
      area->cancelled = 1;
    if (row.interpolation != kLeaveInterpolation) area->interpolation = row.interpolation;
    if (area->cancelled != 1) row.entry.call(area);
    iFree(area);
    return;
  }
}

void gui_browse_dispatch(const char* browse_type) {
  for (const browse_row& row : kBrowseRows) {
    if (!browse_type || std::strcmp(row.word, browse_type) != 0) continue;
    if (row.list.available())
      run_listing(browse_type, row.list);
    else
      iError("Browse type %s is not available in this version", browse_type);
    break;
  }
  iSetDir(&startup_dir);
  iProcessEvents();
}

int16_t aoi_from_raster_file(aoi_params* area) {
  if (!area) return 0;
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  text_copy(spec.name, "*.*");
  iGetDir(&spec.dir);
  const int answer = iOpenFile(&spec, "Locate the VANU RASTER file...");
  if (answer != 2) {
    if (answer == 0) iError("Error getting file name.");
    area->cancelled = 1;
    return 0;
  }
  RASTER* raster = nullptr;
  FILE* stream = iFileFopen(&spec, "rb");
  const int32_t status = stream ? raster_construct(stream, &raster) : ST_OPEN_FAILED;
  if (stream) std::fclose(stream);
  // The import's own choosers start where a dialog-given import's do.
  iSetDir(&startup_dir);
  if (status != 0 || !raster) {
    if (raster) raster_destruct(nullptr, 1, 1, &raster);
    iError("Raster file read failed");
    area->cancelled = 1;
    return 0;
  }
  const bool filled = area_from_raster(raster, area);
  if (!filled) area->cancelled = 1;
  if (raster_destruct(nullptr, 1, 1, &raster) != 0) {
    iError("Error destroying the input raster.");
    return 0;
  }
  return filled ? 1 : 0;
}
