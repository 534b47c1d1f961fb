// The settings store: one global record with the console defaults. The
// console main function fills it from its command line before any import or
// listing; the default setting queries and hooks answer from it; import mains
// and listings read output_limit, add_etopo5, browse_ext and the RPF
// attribute options directly. The windowed program leaves it at its defaults.
#pragma once
#include <cstddef>
#include <cstdint>

// A node of the "-cd" and "-o" word lists. Nodes come from iAlloc and are
// never freed.
struct name_node {
  char* name;       // heap copy of the command-line word
  name_node* next;  // NULL at the end
  void* spare;      // stays zero
};

constexpr size_t SZ_DATA_TYPE = 32;
constexpr size_t SZ_BROWSE_TYPE = 52;
constexpr size_t SZ_SW_CORNER_TEXT = 128;
constexpr size_t SZ_RPF_ATTS_PATH = 256;

// "Minus one" below: the command line's number less one, so the first choice is 0.
struct SETTINGS {
  name_node* cd_list;            // "-cd" words; iNextInput advances it one node per call
  name_node* output_list;        // "-o" words; iSaveRaster walks it with its own cursor
  char data_type[SZ_DATA_TYPE];  // "-datt"
  int32_t extraction_type;       // "-extt" minus one: 0 CPZIE, 1 GEZ, 2 GEIE
  int32_t interpolation;         // "-intt" minus one: 0 nearest, 1 bilinear, 2 cubic, 3 fractal
  int32_t output_format;         // "-outt" minus one: the output format code
  int32_t image_output;          // "-imgo" minus one: 0 24-bit RGB, 1 8-bit with palette
  int32_t rpf_color_table;       // "-rpfct" minus one: 0 216, 1 32, 2 16 colours
  int16_t null_value;            // "-nullv"
  double fractal_dimension;      // "-fracd"
  int16_t add_dted;              // "-adddt"
  int16_t add_etopo5;            // "-addet"
  int16_t add_dbdbv;             // "-adddv"
  double min_resolution;         // "-minres" (minutes)
  int32_t enhancement;  // "-enhnt" minus one: 0 none, 1 previous, 2 linear, 3 std-dev, 4 histogram
                        // equalize
  double enhance_stddev;    // "-enhstddev"
  int32_t vrml_projection;  // "-vrmlp" minus one: 0 geographic, 1 UTM, 2 cartesian
  int32_t palette_usage;    // "-pal" minus one: 0 colours and greys, 1 colours, 2 greys, 3 native
  int32_t jpeg_quality;     // "-jpqal" (unchanged), 1 to 100
  int32_t wait_flag;        // "-wait"; read by nothing
  int32_t status_lines;     // 0 with "-nostatus"
  int32_t browse_flag;      // "-browse"
  char browse_type[SZ_BROWSE_TYPE];  // "-browse" word(s): "ADRG", "RPF TOC", "DTED SINGLECELL"
  int32_t browse_ext;                // "-browseext"
  int32_t nowrap;                    // "-nowrap"
  int32_t output_limit;              // "-govsize"; -1 means no limit
  char* list_answer;          // word after "-aDR", "-aLEG", "-rpfScale", "-dgScale", "-itScale"
  int32_t list_answer_given;  // 1 when one of those options was given
  int32_t browse_number;      // first "-bparm" number (ADRG, ADRI, DGIWG, CRP listings)
  char sw_corner_text[SZ_SW_CORNER_TEXT];  // "lat,lon" of "-bparm" (DTED SINGLECELL)
  double frame_area[4];                    // "-parm" of RPF FRAMEAREA: south, north, west, east
  char rpf_atts_path[SZ_RPF_ATTS_PATH];    // path of "-rpfatts", "-rpfattsmif", "-rpfattsshp",
                                           // "-rpfclut"
  int32_t rpf_atts;
  int32_t rpf_atts_mif;
  int32_t rpf_atts_shp;
  int32_t rpf_clut;
};

// The initial values (the console defaults).
extern const SETTINGS settings_defaults;
// The store itself, initialised from settings_defaults.
extern SETTINGS settings;
