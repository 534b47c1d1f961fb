// CRP: raster maps on the ARC zone grid as 8-bit palette TIFF images, each
// data set (distribution rectangle) described by header text files instead
// of the ISO 8211 files of ASRP, USRP and SRG. The readers fill the same
// header set and records (dgiwg.h), the coverage tree is the same tree, and
// the import ends in the same save stage (dg_import.h).
//
// Header text file: sections that start with a line "[NAME]" and run to the
// next line that begins with "["; inside, lines "KEY=value" (blanks and tabs
// before the key allowed, the value runs to the line end less CR/LF).
// Section and key names match whole ("LAT1" never takes "LAT10", "FDR1"
// never takes "[FDR10]"). Repeating sections carry a number: FDR1 .. FDRn in
// the transmittal header, SGF1, SOR1, RCI1, PRR1, QSR1, CPY1 for source 1
// of a data set.
//
// Disc layout:
//   <thf directory>/transh01.thf                      VDR, FDR1..NOF, QSR, QUV
//   <thf directory>/CRP/<NAM[0:2]>/<lon band>/<lat band>/<NAM>.txt
//        DRF DSI GEN SPR (general information), SGFk SORk RCIk PRRk QSRk
//        CPYk LGI SPR (source k), QSR QUV ASH ASV (quality)
//   and in the same directory the image file the SPR section's BAD names.
// Corners, origins and outline points are seconds of arc. Band directories
// come from the data set's south-west corner in 5-degree steps: "n4500",
// "s1000", "e00500", "w12000".
//
// Result convention: int16_t 1 success, 0 failure after a message shown
// where it was found. A missing text, section or key is no failure: its
// values stay empty or zero (a data set whose text is missing is noted once
// per transmittal read; an import skips a data set whose text lacks what
// the import needs, crp_data_set_problem). A key given twice or a value
// that does not fit fails the read with a message naming the key and the
// file.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/iso8211_fields.h"
#include "dgiwg/dg_import.h"
#include "dgiwg/dgiwg.h"

namespace dgiwg {

// ---------------------------------------------------------------------------
// Header text files (crp_text.cpp).

// Longest header text file read whole; a longer one is refused.
constexpr int64_t CRP_MAX_TEXT_BYTES = 4 << 20;
// Longest value kept; a longer one is cut.
constexpr size_t CRP_MAX_VALUE = 1024;

struct crp_key {
  std::string key, value;
};
struct crp_section {
  std::string name;
  std::vector<crp_key> keys;
  // Key name to the indexes of its lines in `keys`, so that a text of many
  // keys is looked up in logarithmic time.
  std::map<std::string, std::vector<size_t>> index;
};

// One header text file, parsed.
struct crp_text {
  std::string path;  // as shown in messages
  std::vector<crp_section> sections;
  // The file is not on the disc, or its name is no regular file (a FIFO, a
  // directory, a device), which is never opened: no sections.
  bool missing = false;
  bool not_regular = false;  // missing for being no regular file
};

// Parses the text `bytes` (for messages named `path`) into *text. Never
// fails: lines outside a section and lines without "=" are skipped.
void crp_text_parse(const std::string& path, const std::string& bytes, crp_text* text);
// Reads and parses the file `name` (found in any letter case in the current
// directory). 1; 0 after "Unable to open the CRP header file %s" (with ": "
// and the system's reason, unless the open refused it as no regular file
// with its own message) or a message that it is not a regular file or too
// large.
int16_t crp_text_read(const char* name, crp_text* text);

// The section `name`, or null; `twice` (when given) becomes true when the
// file holds the section more than once (the first counts).
const crp_section* crp_find_section(const crp_text& text, const char* name, bool* twice);

// Reads the keys subs[0 .. n) of section `section` into the record at `dst`,
// each converted to its member's kind (integers as decimal text that stops
// at the first non-digit, reals with a "D" exponent read as "E"; a missing
// key leaves its member untouched). Keys named in `required` (a
// null-terminated list, or null) must be present. Answers the number of keys
// found (0 when the section is missing), or -1 after a message: a required
// key missing ("%s: key %s of section [%s] is missing"), a key or section
// given twice, a number that is not finite or does not fit its member, a
// name too long for its member.
int crp_extract(const crp_text& text, const char* section, void* dst, const iso_sub* subs, int n,
                const char* const* required);

// Number of keys LAT1, LAT2, ... of the section, up to the first missing
// one; 0 when the section is missing.
int32_t crp_count_lat(const crp_text& text, const char* section);

// ---------------------------------------------------------------------------
// Header readers (crp_headers.cpp). Each works from the directory of the
// transmittal header (thf_spec) and returns to the directory current on
// entry. `n` is a 1-based data set number, or -1 for every data set (the
// GEN reader then holds one gen_file per data set, else one).

// The transmittal header thf_spec names: VDR, FDR1 .. FDRn, QSR, QUV.
// product_type becomes DG_CRP. 1 with thf_read 1; 0 after a message.
int16_t crp_read_thf(dgiwg_header_set* set);
// General information (DRF, DSI, GEN, SPR) of data set n or every data set.
// Reads the THF first when thf_read is not 1. 1 with gen_read 1; 0 after a
// message, the list released.
int16_t crp_read_gen(dgiwg_header_set* set, int32_t n);
// The GEN keys ZNA, SCA and BRV of data set n (-1: the first); no records
// are built. 1; 0 after a message.
int16_t crp_read_gen_one(dgiwg_header_set* set, int32_t n, int32_t* ZNA, int32_t* SCA,
                         int32_t* BRV);
// Sources 1 .. NOS of data set n or every data set, hung from each gen_file
// (the GEN list is read first when gen_read is not 1). 1 with the first
// gen_file's sou_read 1; 0 after a message, the source lists released.
int16_t crp_read_sou(dgiwg_header_set* set, int32_t n);
// Quality (QSR, QUV, NSH x ASH, NSV x ASV) of data set n or every data
// set. 1 with qal_read 1; 0 after a message, the list released.
int16_t crp_read_qal(dgiwg_header_set* set, int32_t n);

// The data set directory below the transmittal header's directory:
// "CRP/<NAM[0:2]>/<lon band>/<lat band>" from the south-west corner.
std::string crp_data_set_dir(const dg_fdr* fdr);

// Why data set n cannot be imported: "" when its text holds what an import
// needs (GEN ZNA, SCA, ARV and BRV above 0, LSO, PSO, SPR BAD), else the
// reason ("it has no header text CRP/...", "its header text X.txt lacks
// GEN->ARV, SPR->BAD"). No message is shown.
std::string crp_data_set_problem(dgiwg_header_set* set, int32_t n);

// ---------------------------------------------------------------------------
// Coverage tree (crp_cdrom.cpp). First stage: one DG_DR per data set of the
// transmittal, with its series (ZNA, SCA, BRV); second stage: the image and
// source lists of one data set. dg_cdrom_free releases a CRP tree.

// The tree of a transmittal read with crp_read_thf; `cd` (when given) is
// emptied and refilled. Null after a message (a given tree is released).
cdrom* crp_cdrom_build(cdrom* cd, dgiwg_header_set* set);
// Fills the image and source lists of data set n from the set's first
// gen_file (crp_read_sou with n leaves data set n there). 1; 0 after a
// message (no data set n, an allocation failed).
int16_t crp_cdrom_fill(cdrom* cd, const dgiwg_header_set* set, int32_t n);

// ---------------------------------------------------------------------------
// Image files (crp_tiff.cpp).

// An open CRP image: 8-bit palette, one sample, in strips.
struct crp_image;

// Opens the TIFF `spec` (in any letter case) and checks it: a regular file,
// 8 bits, one sample, palette with a colour map, in strips, width and height
// above 0 and rows per strip above 0. Null after a message.
crp_image* crp_image_open(const FILE_SPEC* spec);
void crp_image_close(crp_image* image);
int64_t crp_image_width(const crp_image* image);
int64_t crp_image_height(const crp_image* image);

// Merges the image's colour map into the import's colour table (a map whose
// values all lie in 0 .. 255 is taken as it is, else every value is divided
// by 257) and maps every pixel value onto its table entry. A colour that
// finds the table full is reported ("Too many colors were sorted") and its
// value takes the nearest colour of the table. Answers the new count.
int32_t crp_merge_colormap(const crp_image* image, dg_colour_table* table, dg_colour_map* map);

// Copies the pixels of the image on `grid` that fall in `clip` into the
// output pixels not yet written, through `map`, reading each strip that
// feeds them once. 1; 0 after a message (a strip that cannot be read in
// full, "Process Canceled").
int16_t crp_extract_tiff(crp_image* image, const dg_source_grid& grid, const dg_clip& clip,
                         const dg_colour_map& map, dg_output* out, const char* title);

// ---------------------------------------------------------------------------
// Import and listings (crp_import.cpp, crp_browse.cpp).

// Front door of the data type word "CRP". 1 when an image was saved, 0
// otherwise (reported).
int32_t crp_entry(aoi_params* area);

// The area import across data sets and discs: fills `out` from the data
// sets of scale `scale` (series SCA) that overlap the output grid. Frees
// *tree in every case. 1 when done (or the user declined a further disc);
// 0 after a message.
int16_t crp_area_import(dgiwg_header_set* set, cdrom** tree, import_request* rq, double scale,
                        dg_colour_table* colours, dg_output* out);

// ARC zone of a rectangle from its south and north latitudes: the zone of
// its south edge unless the greater part lies in the zone of its north edge.
int32_t crp_dr_zone(double south, double north);

// The scale denominator of a series name ("GNC", "JNC", "ONC", "TPC",
// "1501", "TLM100", "TLM50"), or 0 after "Unknown Series Name %s".
double crp_series_scale(const char* name);

// Asks for the transmittal header ("Choose .thf file") and shows the chosen
// listings (THF, GEN, SOU, QAL; the "all" flag asks for all four); returns
// to the start-up directory. 1; 0 after a message.
int16_t crp_browse(browse_select* select);

}  // namespace dgiwg
