// ADRG and ADRI header data, disc coverage and listings.
//
// An ADRG or ADRI product directory (one CD-ROM) holds a transmittal header
// file naming its data sets (distribution rectangles), and per data set a
// general information file, quality file and, for ADRG, source files.  The
// readers below fill a header set from those ISO 8211 files; the coverage
// builders turn a filled set into a CDROM tree of rectangles and images that
// the imports walk; the listings turn the header data into text lines.
// The readers are the family's (arc_..., by arc_product); this header also
// names them for ADRG (adrg_...), adri/adri.h for ADRI.
//
// Result convention: readers and entries answer int16_t 1 for success and 0
// for failure, having shown the reason through iError.  Counts taken from the
// files are range-checked when read (ARC_MAX_... below), so every count fits
// the int32 fields that carry it here and the int16 arguments of the tile
// functions.
#pragma once
#include <cstdint>

#include "core/files.h"
#include "core/iface.h"
#include "core/iso8211.h"
#include "core/iso8211_fields.h"
#include "core/iso8211_sou.h"
#include "core/list.h"

// ---------------------------------------------------------------------------
// Limits applied to the counts read from the header files.  A file whose
// count lies outside its range is refused with a message.
enum : int32_t {
  ARC_MAX_DATA_SETS = 999,    // NOF: data sets of one transmittal header
  ARC_MAX_IMAGES = 99,        // NOZ: zone images of one data set
  ARC_MAX_SOURCES = 99,       // NOS: source files, numbered with two digits
  ARC_MAX_LEGENDS = 99,       // NLI: legend records of one source file
  ARC_MAX_INSETS = 99,        // NIN: inset items of one source file
  ARC_MAX_ACCURACY = 999,     // NSH, NSV: accuracy records of one quality file
  ARC_MAX_TILE_ROWS = 32767,  // NFL, NFC: tile rows and columns of one image
  ARC_MAX_TILES = 1 << 22,    // NFL x NFC of an image with a tile index map
  ARC_MAX_VERTICES = 32767,   // RCI points of one field
};

// ---------------------------------------------------------------------------
// Shared parts of the records.

// The SPR field (raster parameters) of a test patch, overview, zone image or
// legend record, as the DGIWG products have it too (core).  NFL and NFC are
// the numbers of tile rows and columns; the tile edge is 128 pixels.
using arc_spr = iso_spr;

// A tile index map (tag_tim_rec, core/iso8211_fields.h) holds NFL x NFC
// tile numbers.

// One RCI point: longitude and latitude texts, each a signed
// degrees-minutes-seconds text.
struct arc_rci {
  arc_rci* next;
  char LON[SZ_RCI_LON + 1];
  char LAT[SZ_RCI_LAT + 1];
};

// A polygon corner in decimal degrees.
struct arc_vertex {
  double lon;
  double lat;
};

// ---------------------------------------------------------------------------
// Transmittal header file ("transh01.thf" / "TRANSH01.THF").

struct thf_fdr {  // one data set (FDR field occurrence)
  thf_fdr* next;
  char NAM[12];  // data-set name; names its directory and header files
  int32_t STR;
  char PRT[5];
  char SWO[12];  // south-west longitude, [+-]DDDMMSS.SS
  char SWA[11];  // south-west latitude, [+-]DDMMSS.SS
  char NEO[12];
  char NEA[12];
};

struct thf_cps {  // one test patch entry
  thf_cps* next;
  char PNM[28];
  int32_t PIR, PIG, PIB;
};

struct thf_r1 {  // transmittal description record
  char RTY[4], RID[4];
  char VOO[264];
  int32_t NOF;  // number of data sets = items of tag_fdr
  char URF[20];
  int32_t EDN;
  char DAT[16];
  thf_fdr* tag_fdr;
};

struct thf_r2 {  // security and update record
  char RTY[4], RID[4];
  char QSS[2], QOD[2];
  char QSR_DAT[13];
  char QLE[256];
  char SRC[128];
  char QUV_DAT[13];
  char SPA[22];
};

enum : int32_t { THF_PATCH_ENTRIES = 18 };

struct thf_r3 {  // test patch data record
  char RTY[4], RID[4];
  thf_cps* tag_cps;  // always THF_PATCH_ENTRIES items once read
  int32_t STR;
  char SCR[128];
  arc_spr spr;
};

struct thf_r4 {  // transmittal file names record
  char RTY[4], RID[4];
};

struct thf_file {
  FILE_SPEC thf_spec;    // the transmittal header file
  FILE_SPEC patch_spec;  // the test patch image file (name from SPR BAD)
  thf_r1 r1;
  thf_r2 r2;
  thf_r3 r3;
  thf_r4 r4;
};

// ---------------------------------------------------------------------------
// General information files ("%s.gen" / "%s.GEN", one per data set).

struct sou_file;

struct gen_rec1 {  // record 1: data set description
  char RTY[4], RID[4];
  int32_t NSH, NSV;  // accuracy records of the quality file
  int32_t NOZ;       // image records (records 3 .. NOZ + 2)
  int32_t NOS;       // source files
};

struct gen_rec2 {  // record 2: overview
  char RTY[4], RID[4];
  char PRT[5];
  char NAM[11];
  int32_t STR, ARV, BRV;
  char LSO[12], PSO[12];
  arc_spr spr;
  tag_tim_rec* tag_tim;  // null unless TIF begins with 'Y'
};

struct gen_rec3 {  // records 3 on: one zone image each
  gen_rec3* next;
  FILE_SPEC img_spec;  // data set directory, name from BAD, type "IMG"
  char RTY[4], RID[4];
  char PRT[5];
  char NAM[13];
  int32_t STR;
  double LOD, LAD;
  int32_t UNIloa;
  char SWO[12], SWA[11], NWO[12], NWA[11], NEO[12], NEA[11], SEO[12], SEA[11];
  int32_t SCA;  // scale denominator
  int32_t ZNA;  // ARC zone, 1 to 18 (9 and 18 polar)
  double PSP;
  char IMR[4];
  int32_t ARV, BRV;  // pixels per 360 degrees along a parallel / a meridian
  char LSO[12];      // origin longitude text
  char PSO[11];      // origin latitude text
  char TXT[69];
  arc_spr spr;
  tag_tim_rec* tag_tim;
};

struct gen_file {
  gen_file* next;
  FILE_SPEC gen_spec;  // type "GEN"
  FILE_SPEC ovr_spec;  // the overview image, type "OVR"
  gen_rec1 gen_r1;
  gen_rec2 gen_r2;
  gen_rec3* gen_r3;    // NOZ records in one block, chained
  sou_file* sou_list;  // NOS records in one block, filled by adrg_read_sou
  int16_t sou_read;    // in the first record: 1 once all SOU files are read
  int16_t gen_opened;  // 1 when the data set's GEN file opened (ADRI may lack one)
};

// ---------------------------------------------------------------------------
// Source files ("PPPPPPNN.sou", ADRG only).

struct sou_ins {  // one inset (INS field occurrence)
  sou_ins* next;
  char INT[4];
  int32_t SCA;
  char NAM[128];
  char NTL[12], TTL[11], NVL[12], TVL[11], NTR[12], TTR[11], NVR[12], TVR[11];
  char NRL[12], TRL[11], NSL[12], TSL[11], NRR[12], TRR[11], NSR[12], TSR[11];
};

struct sou_r1 {  // source record
  char RTY[4], RID[4];
  int32_t NST, NLI, NIN;  // NLI legend records, NIN insets
  char PRT[11];
  char URF[21];
  char EDN[8];
  char NAM[128];
  char DAT[13];
  char COU[3];
  int32_t SCA;
  char GRD[8];
  int32_t SQU, UNIsqu, PCI, UNIpci, WPC, NST2;
  char ELL[16];
  char ELC[4];
  char DVR[21];
  char VDCdvr[5];
  char SDA[21];
  char VDCsda[5];
  char DAG[21];
  char DCD[4];
  char SRN[19];
  double RAT;
  int32_t UNIrat;
  double RTW;
  int32_t UNIrtw;
  double GMA;
  int32_t UNIgma;
  double GCA;
  int32_t UNIgca, HKE, UNIhke;
  char LON[12];
  char LAT[16];
  arc_rci* tag_rci;  // vertex_count corner texts
  char PRN[128];
  char PCO[3];
  char PAA[12], PAB[12], PAC[12], PAE[12], XOO[12];
  char YOO[11];
  char QSS[2], QOD[2];
  char QSR_DAT[13];
  char QLE[256];
  sou_ins* tag_ins;  // NIN items, null when NIN is 0
  char CPZ[260];
};

struct sou_r2 {  // one legend record
  sou_r2* next;
  FILE_SPEC spec;  // the legend image file, type "L??"
  char RTY[4], RID[4];
  char NAM[12];
  int32_t STR;
  arc_spr spr;
  tag_tim_rec* tag_tim;
};

enum : int32_t { SOU_PARAMS = ISO_SOU_COEFFICIENTS };

// The metric support data record: TSF, GSF, TTT, GTT, NSF, ESF, NTT, ETT
// (NCD), AX1..AX7, BX1..BX7 (SDC), CX1..CX9, CXA, DX1..DX9, DXA (MPC).
struct sou_r3 {
  char RTY[4], RID[4];
  double params[SOU_PARAMS];
};

struct sou_file {
  sou_file* next;
  FILE_SPEC spec;  // type "SOU"
  int16_t number;  // source file number, from 1
  int32_t vertex_count;
  arc_vertex* vertices;  // chart polygon, decimal degrees
  sou_r1 r1;
  sou_r2* r2;  // NLI legend records in one block, chained; null when none
  sou_r3 r3;
};

// ---------------------------------------------------------------------------
// Quality files ("%s.qal" / "%s.QAL").

struct qal_001 {
  char RTY[4], RID[4];
};

struct qal_qsr {
  char QSS[2], QOD[2];
  char DAT[13];
  char QLE[256];
};

struct qal_qup {
  char EDN[21];
  char DAT[15];
  int32_t REC, REV;
  char SRC[128];
  char SPA[24];
};

struct qal_r1 {  // quality record
  qal_001 tag_001;
  qal_qsr tag_qsr;
  qal_qup tag_qup;
};

struct qal_acc {  // ASH: AAH, UNIaah, APH, UNIaph; ASV: AAV, UNIaav, APV, UNIapv
  int32_t value[4];
};

struct qal_r2 {  // horizontal accuracy record
  qal_r2* next;
  qal_001 tag_001;
  qal_acc tag_ash;
  arc_rci* tag_rci;
};

struct qal_r3 {  // vertical accuracy record
  qal_r3* next;
  qal_001 tag_001;
  qal_acc tag_asv;
  arc_rci* tag_rci;
};

struct qal_file {
  qal_file* next;
  FILE_SPEC qal_spec;  // type "QAL"
  qal_r1* r1;          // null when the data set's quality file did not open
  qal_r2* r2;          // NSH records in one block
  qal_r3* r3;          // NSV records in one block
};

// ---------------------------------------------------------------------------
// Header sets.  The family's readers work on arc_set; each product derives
// its own set type with the same fields (adrg_set here, adri_set in
// adri/adri.h) and names the family functions below for its product.

// The products of the family, where the shared readers differ: file name
// case, a missing ADRI GEN file, ADRG's source files.
enum arc_product : int16_t { ARC_ADRG = 0, ARC_ADRI = 1 };

struct arc_set {
  FILE_SPEC home_spec;  // directory current at the last initialisation
  thf_file thf;
  gen_file* gen_records;  // one per data set, chained
  qal_file* qal;          // one per data set, chained
  int16_t thf_loaded;
  int16_t gen_loaded;
  int16_t qal_loaded;
  CDF* cdf_list;  // open ISO 8211 files of the readers
  // Set by a listing before it reads: a disc of another product is then
  // refused with the listing's word ("-browse") rather than the import's.
  int16_t listing;
  // 1 after the transmittal header named another product (the refusal
  // has been shown; the readers that called it add no message of their own).
  int16_t refused;
};

struct adrg_set : arc_set {};

// ---------------------------------------------------------------------------
// Disc coverage structure.

struct AD_IMG {
  AD_IMG* next;
  FILE_SPEC spec;                 // the image file
  char name[16];                  // its file name ("%s.ovr" of an 11-character name fits)
  int32_t arv, brv;               // pixels per 360 degrees; 1 for legend and test patch
  int32_t scale;                  // scale denominator of a zone image, else 0
  double origin_lon, origin_lat;  // upper-left corner, decimal degrees
  int32_t nul, nus, nll, nls;
  int32_t tile_rows, tile_cols;  // NFL, NFC; tiles are 128 x 128
  int32_t* tim;                  // private copy of the tile index map, or null
  int16_t zone;                  // ARC zone of a zone image; overview: 9/18 or 0
  char code[3];                  // legend code of a legend image (7th and 8th name chars)
};

struct AD_SRC {
  AD_SRC* next;
  FILE_SPEC spec;
  int16_t number;
  int32_t nst, nli, nin;
  char prt[12], urf[22], edn[8];
  int32_t scale;
  char dcd[4];
  int32_t vertex_count;
  arc_vertex* polygon;  // private copy, or null
  char pco[8];
  double params[SOU_PARAMS];
  AD_IMG* images;  // legend images
};

struct AD_DR {
  AD_DR* next;
  FILE_SPEC spec;  // the transmittal header file
  int16_t number;  // 1-based data-set position in the transmittal header
  char name[16];
  double west, south, east, north;  // decimal degrees
  int32_t image_count;              // GEN NOZ
  int32_t source_count;             // GEN NOS
  AD_IMG* overview;
  AD_IMG* images;   // zone images in GEN record order
  AD_SRC* sources;  // ADRG only
};

struct CDROM {
  int32_t dr_count;
  AD_DR* drs;
  char name[20];  // VDR URF
  AD_IMG* test_patch;
};

// ---------------------------------------------------------------------------
// Header sets (arc_set.cpp).

// Makes the current directory the set's home (home_spec, and the directory
// of both THF file specifications) and empties its open-file list.  1; 0
// after "failed to retrieve startup directory".
int16_t arc_set_init(arc_set* set);
int16_t adrg_set_init(adrg_set* set);

// Source files on reading all headers: an area or overview import goes on
// without them (a failed source read is a note), a legend import needs them.
enum : int16_t { ARC_SOU_OPTIONAL = 0, ARC_SOU_REQUIRED = 1 };

// Reads every header file of the current directory into the set (it is
// initialised first): transmittal header, general information and, ADRG,
// source files.  1; 0 after the reader's message and "Error on read of
// THF" / "GEN" / "SOU".  What was read before a failure stays held until
// the release.  ADRI has no source files (`sources` is not read).
int16_t arc_read_headers(arc_set* set, arc_product product, int16_t sources);
int16_t adrg_read_headers(adrg_set* set, int16_t sources);
// Frees every header part the set holds and clears its loaded flags; the
// set itself stays allocated.  Safe on a set that holds nothing.
void arc_release_headers(arc_set* set, arc_product product);
void adrg_release_headers(adrg_set* set);

// The readers below read their file(s) from the current directory (the
// product directory) and the data sets' subdirectories, in any letter case,
// and leave the current directory where they found it on every path.  A
// reader first reads what it depends on (THF, then GEN) when its loaded
// flag is not 1, and replaces what an earlier read of its own part left.
// Results 1/0; on 0 the part is not held (its loaded flag is 0) and a
// message has been shown.  A damaged file (a required field missing, a
// count out of range, a name too long for its field, a bad tile index map)
// is refused.

// Transmittal header (arc_thf.cpp): "transh01.thf" / "TRANSH01.THF".  All
// eighteen test patch entries exist after a read (those the file lacks
// reported and empty); a file that does not open leaves the records as
// they were (thf_loaded 0).  A disc of another product is refused at once,
// before anything past the header's first record is read: data sets whose
// FDR PRT names the other ARC product, ASRP, USRP or SRG (and none this
// one), or a CRP disc, whose header is text.  import_wrong_product shows
// the word that reads the disc (a listing: "DGIWG" for ASRP, USRP and
// SRG), the records are released, `refused` becomes 1 and 0 is answered.
int16_t arc_read_thf(arc_set* set, arc_product product);
int16_t adrg_read_thf(adrg_set* set);
// Frees the FDR and CPS arrays (the other fields stay); answers 1.
int16_t thf_free(thf_file* thf);
// The listing lines, or null after "THF data was not found!".  The caller
// frees the list (text_list_free).
TEXT_LIST* arc_list_thf(arc_set* set);
TEXT_LIST* adrg_list_thf(adrg_set* set);

// General information (arc_gen.cpp): one file per data set.  An ADRI data
// set whose file does not open is reported and left without records (NOZ
// 0, no gen_r3); ADRG needs every one.
int16_t arc_read_gen(arc_set* set, arc_product product);
int16_t adrg_read_gen(adrg_set* set);
// Frees the chain with its image records and tile index maps (not the
// source data); *head becomes null; answers 1.
int16_t gen_free(gen_file** head);
// Listing lines (with settings.browse_ext, ADRG: one extents line per data
// set), or null after "GEN file data was not found!".
TEXT_LIST* arc_list_gen(arc_set* set, arc_product product);
TEXT_LIST* adrg_list_gen(adrg_set* set);

// Source files (arc_sou.cpp), ADRG only: NOS files per data set, hung from
// each gen_file's sou_list; sou_read of the first gen_file is 1 after a
// complete read.
int16_t adrg_read_sou(adrg_set* set);
// Frees one data set's source records; *list becomes null; answers 1.
int16_t sou_free(sou_file** list);
// Listing lines of one data set's source files, or null after "SOU data was
// not found!" when it has none.
TEXT_LIST* adrg_list_sou(sou_file* first);

// Quality files (arc_qal.cpp): one per data set; a data set whose file does
// not open is skipped (r1 null; ADRG reports it).
int16_t arc_read_qal(arc_set* set, arc_product product);
int16_t adrg_read_qal(adrg_set* set);
// Frees the chain and its records; *head becomes null; answers 1.
int16_t qal_free(qal_file** head);
// Listing lines (ADRG: the first data set only; ADRI: every data set with
// a quality record), or null after "QAL file data was not found!".
TEXT_LIST* arc_list_qal(arc_set* set, arc_product product);
TEXT_LIST* adrg_list_qal(adrg_set* set);

// Coverage (arc_cdrom.cpp).

// A new zero-filled CDROM, or null after "Memory allocation for CDROM
// structure failed!".
CDROM* cdrom_alloc();
// Builds the coverage of a set whose headers are held: one AD_DR per data
// set in transmittal order (ADRI: only data sets with image records; their
// numbers keep the data-set positions), dr_count the number of rectangles
// built.  An existing `cd` is emptied and refilled.  Answers the structure,
// or null when it cannot be allocated; a node that cannot be allocated ends
// the chain there.  The structure copies what it needs (tile index maps,
// polygons): the set may be released while it lives.
CDROM* arc_build_cdrom(CDROM* cd, arc_set* set, arc_product product);
CDROM* adrg_build_cdrom(CDROM* cd, adrg_set* set);
// Frees the structure (null accepted); answers null for the caller's handle.
CDROM* cdrom_free(CDROM* cd);
// A check of a coverage structure that always answers 1.
int16_t cdrom_check(const CDROM* cd);
// The image of rectangle `dr` (0: the test patch): with `zone` the first
// zone image of that zone; with zone 0 and source 0 the overview; with zone
// 0 and a source number that source's legend whose two-character code is
// `code`.  Answers the image's file specification (inside the node, valid
// until cdrom_free) and the node through *out; null and *out null after
// "Failed to locate AD_IMG Data structure requested" or "Failed to locate
// AD_SRC Data structure requested".
FILE_SPEC* adrg_find_image(CDROM* cd, int16_t dr, int16_t zone, int16_t source, const char* code,
                           AD_IMG** out);
// Pick list of rectangles ("ADRG Distribution Rectangle Selection"):
// the chosen rectangle's number, or 0 when none was chosen.
int16_t adrg_select_dr(CDROM* cd);
// Pick list of legend images ("ADRG Legend Selection"): 1 with the chosen
// image's rectangle number, source number and code (two characters and a
// NUL); 0 with the outputs untouched when none was chosen.
int16_t adrg_select_legend(CDROM* cd, int16_t* dr, int16_t* source, char code[3]);

// Listings (arc_browse.cpp).  An entry asks iNextInput for the product
// directory ("Choose transh01.thf file"), shows each listing whose flag in
// `select` is exactly 1 (THF, GEN, SOU for ADRG, QAL; the fifth flag is not
// read) through iShowList, releases what it read and returns to the
// start-up directory.  The entries and steps answer 1 when every chosen
// listing was shown, 0 when no product was given ("ADRG Browse Cancelled" /
// "ADRI Browse Cancelled") or a header file could not be read (message
// shown); the console's exit status follows.
int16_t arc_browse(browse_select* select, arc_product product);
int16_t adrg_browse(browse_select* select);
int16_t arc_browse_thf(arc_set* set, arc_product product);
int16_t arc_browse_gen(arc_set* set, arc_product product);
int16_t arc_browse_qal(arc_set* set, arc_product product);
int16_t adrg_browse_thf(adrg_set* set);
int16_t adrg_browse_gen(adrg_set* set);
int16_t adrg_browse_sou(adrg_set* set);
int16_t adrg_browse_qal(adrg_set* set);
// Shows `message` (when given), returns to the start-up directory, frees
// the coverage in *holder (when given) and releases the set's headers
// (when given); answers 0.
int16_t arc_browse_abort(const char* message, arc_set* set, CDROM** holder, arc_product product);
int16_t adrg_browse_abort(const char* message, adrg_set* set, CDROM** holder);
