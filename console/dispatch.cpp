// Dispatch of ostrandc by data type word ("-datt") and browse type ("-browse").
//
// Words are compared exactly (case-sensitive) in table order; the first match
// wins. A product family that this build does not contain yet is reported as
// not available and the run fails; a word that names no product at all calls
// nothing, and the run ends as a usage error (exit status 255) after one line
// on the standard error stream.
#include <cstdio>
#include <cstring>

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

struct import_row {
  const char* word;
  area_door area;    // front door taking the area record, or
  plain_door plain;  // front door taking no area (overviews, legends)
  bool available;    // false: the product family is not part of this build
  bool image;        // the product is always an image (never elevation data)
};

// One row per data type word, in the order of comparison.  "CADRG" and
// "CIB" are not always images: the series chosen from the disc's table of
// contents may be CDTED or RDTED elevation frames.
const import_row kImportRows[] = {
    {"ADRG", adrg_import_entry, nullptr, true, true},
    {"ADRGOVERVIEW", nullptr, adrg_overview_entry, true, true},
    {"ADRGLEGEND", nullptr, adrg_legend_entry, true, true},
    {"ADRI", adri_import_entry, nullptr, true, true},
    {"ADRIOVERVIEW", nullptr, adri_overview_entry, true, true},
    {"CAC", cac_entry, nullptr, true, true},
    {"CADRG", rpf_entry, nullptr, true, false},
    {"CIB", rpf_entry, nullptr, true, false},
    {"DBDB5", dbdb5_door, nullptr, true, false},
    {"DBDBV", dbdbv_door, nullptr, true, false},
    {"DTED", dted_door, nullptr, true, false},
    {"ASRP", dgiwg::asrp_entry, nullptr, true, true},
    {"USRP", dgiwg::usrp_entry, nullptr, true, true},
    {"SRG", dgiwg::srg_entry, nullptr, true, true},
    {"CRP", dgiwg::crp_entry, nullptr, true, true},
    {"IT", it_entry, nullptr, true, true},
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
};

const browse_row kBrowseRows[] = {
    {"ADRG", adrg_browse, nullptr, nullptr, {}, true},
    {"ADRI", adri_browse, nullptr, nullptr, {}, true},
    {"CAC", nullptr, nullptr, cac_browse, {"id", "cd_id.dat"}, true},
    {"DGIWG", dgiwg::dgiwg_browse, nullptr, nullptr, {}, true},
    {"CRP", dgiwg::crp_browse, nullptr, nullptr, {}, true},
    {"DTED AREALIST", nullptr, nullptr, dted_area_list, {nullptr, "dmed"}, true},
    {"DTED README", nullptr, nullptr, dted_read_me, {nullptr, "dmed"}, true},
    {"DTED SINGLECELL", nullptr, nullptr, dted_single_cell, {nullptr, "dmed"}, true},
    {"IT", nullptr, it_browse, nullptr, {}, true},
    {"RPF TOC", nullptr, nullptr, rpf_toc_browse, {"rpf", "a.toc"}, true},
    {"RPF FRAMEFILE", nullptr, nullptr, rpf_frame_browse, {nullptr, nullptr}, true},
    {"RPF FRAMEAREA", nullptr, nullptr, rpf_frame_area_browse, {"rpf", "a.toc"}, true},
};

}  // namespace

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
  if (data_type[0] == '\0')
    std::fprintf(stderr,
                 "ostrandc:  No data type given: -datt names the product (ostrandc -use "
                 "lists them)\n");
  else
    std::fprintf(stderr, "ostrandc:  Unknown data type %s (data type words are upper case)\n",
                 data_type);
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
    std::fprintf(stderr, "ostrandc:  Unknown browse type %s (browse type words are upper case)\n",
                 browse_type);
    result = DISPATCH_UNKNOWN_WORD;
  }
  iSetDir(&startup_dir);
  iProcessEvents();
  return result;
}
