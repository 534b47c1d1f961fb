// ASRP, USRP and SRG (DGIWG raster products): header records, the disc
// coverage tree and the listings.
//
// A product directory (one CD-ROM) holds a transmittal header file (THF)
// naming its data sets (distribution rectangles), and per data set a general
// information file (GEN: one record per image), source files (SOU) and a
// quality file (QAL: colour table and accuracy records), all ISO 8211. The
// readers fill one `dgiwg_header_set` per transmittal from them; the
// coverage builders copy what the imports need into a `cdrom` tree that
// outlives the header records; the listings print the records.
//
// Where the files of a data set lie, by product type (NAM = the data set
// name as the THF's FDR field gives it, stem = the file name stem):
//   1 ASRP              NAM0101/      stem NAM + "0101" (the THF reader has
//                                     already appended "01" to the NAM it
//                                     keeps, and the data set's names append
//                                     "01" once more)
//   2 ASRP, CDV dates   ASRP/NAM/     stem NAM + "01"
//   3 USRP              NAM/          stem NAM + "01"
//   4 SRG               the THF's     stem NAM, whose first characters the
//                       directory     THF reader replaced by the THF's own stem
// ASRP discs are also found laid out as NAM/ with stem NAM + "01", and as
// NAM01/ with stem NAM + "01"; the GEN reader takes the first of the three
// layouts whose GEN file exists (dg_fdr::layout) and says so in a note when
// it is not the first.
// GEN and QAL files are stem + ".gen" / ".qal"; source file k is the stem's
// first six characters (all of a shorter stem), k in two digits and ".sou";
// image files are named by the GEN records (SRG: stem + ".IMG"). Every name
// is found in any letter case (and with a ";1" version suffix).
//
// Result convention: readers and listings answer int16_t 1 for success and
// 0 for failure, having shown why through iError. A damaged header file (a
// required field or record missing, a count that the file does not bear
// out, a record cut short) fails its read; a descriptive field that is
// missing is reported ("isoExtractSUBF failure") and left empty. Every
// reader closes its files, disposes of its directory stack and returns to
// the directory current on entry on every path.
//
// These records are this subsystem's own; the ARC products' records of the
// same names have other layouts, hence the namespace.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files.h"
#include "core/iface.h"
#include "core/iso8211.h"
#include "core/iso8211_fields.h"
#include "core/iso8211_sou.h"
#include "core/list.h"

namespace dgiwg {

// ---------------------------------------------------------------------------
// Product type codes (thf_file::product_type).
enum : int32_t {
  DG_NONE = 0,      // no product recognised
  DG_ASRP = 1,      // ASRP
  DG_ASRP_CDV = 2,  // ASRP whose dates carry CDV labels (VDR without DAT)
  DG_USRP = 3,
  DG_SRG = 4,
  DG_ASRP_5 = 5,  // never assigned by a reader; imported like 1 and 2
  DG_CRP = 6,
};

// Width of the texts that a producer may write at any length (volume
// originator, quality limits, names and descriptions): up to 1024 characters
// are kept, a longer value is cut.
constexpr size_t SZ_DG_TEXT = 1025;

// Limits applied to the counts read from the header files; a count outside
// its range, or larger than the records or fields the file holds, is refused
// with a message.
enum : int32_t {
  DG_MAX_DATA_SETS = 999,    // NOF
  DG_MAX_IMAGES = 99,        // NOZ
  DG_MAX_SOURCES = 99,       // NOS: source files are numbered with two digits
  DG_MAX_LEGENDS = 99,       // NLI
  DG_MAX_INSETS = 99,        // NIN
  DG_MAX_ACCURACY = 999,     // NSH, NSV
  DG_MAX_TILE_ROWS = 32767,  // NFL, NFC
  DG_MAX_TILES = 1 << 22,    // NFL x NFC of an image with a tile index map
  DG_MAX_LINE = 1 << 20,     // PNC, PNL: pixels of an SRG row, rows of an SRG image
  DG_MAX_POINTS = 32767,     // outline points of one RCI field
  DG_MAX_COLOURS = 256,      // colours of one quality record
  DG_BANDS = 3,              // band entries of an image record
};

// ---------------------------------------------------------------------------
// Transmittal header file.

// One data set (FDR field occurrence): an entry of thf_r1::tag_fdr.
struct dg_fdr {
  dg_fdr* next;
  // Data set name, trailing blanks removed; ASRP (type 1) with "01"
  // appended, SRG with its first characters replaced by the THF's stem.
  char NAM[12];
  int32_t STR;
  char PRT[SZ_DG_TEXT];       // product, e.g. "ASRP"
  double SWO, SWA, NEO, NEA;  // south-west and north-east corner, degrees
  char dir_name[12];          // the name as the FDR field gives it
  int16_t layout;             // ASRP: where its files lie (dg_asrp_layout)
  int16_t text_noted;         // CRP: 1 once its missing header text was noted
  // ASRP, USRP, SRG: 1 when the disc holds no GEN file of the data set on
  // any layout; the data set is skipped and its records stay empty.
  int16_t absent;
};

// The layouts of an ASRP data set's files on a disc, in the order they are
// looked for (NAM: the name as the FDR field gives it).
enum dg_asrp_layout : int16_t {
  DG_LAYOUT_STANDARD = 0,  // NAM01 + "01" / NAM0101.gen
  DG_LAYOUT_NAME_DIR = 1,  // NAM / NAM01.gen
  DG_LAYOUT_STEM_DIR = 2,  // NAM01 / NAM01.gen
};

struct thf_r1 {  // transmittal description record
  char RTY[4];
  int32_t RID;
  char MSD[4];
  char VOO[SZ_DG_TEXT];  // volume originator
  char ADR[SZ_DG_TEXT];
  int32_t NOV;
  int32_t NOF;  // data sets: entries of tag_fdr
  char URF[SZ_DG_TEXT];
  int32_t EDN;
  char DAT[16];     // "DAT", or "CDV07" for product type 2
  dg_fdr* tag_fdr;  // NOF entries in one block
};

struct thf_r2 {  // security and update record
  char RTY[4];
  int32_t RID;
  char QSS[2];
  char QOD[2];
  char DAT[16];  // "DAT" ("CDV10" for type 2)
  char QLE[SZ_DG_TEXT];
  char SRC[SZ_DG_TEXT];   // "SRC" ("SRC1" for type 2)
  char DAT1[16];          // "DAT" ("CDV12")
  char SPA[SZ_DG_TEXT];   // "SPA" ("SPA1")
  char SRC2[SZ_DG_TEXT];  // type 2 only
  char DAT2[16];          // type 2 only ("CDV22")
  char SPA2[SZ_DG_TEXT];  // type 2 only
};

struct thf_file {
  thf_file* next;      // always null
  FILE_SPEC thf_spec;  // directory = where it was read, type "THF"
  int32_t product_type;
  thf_r1 r1;
  thf_r2 r2;
};

// ---------------------------------------------------------------------------
// General information files.

// The raster parameters of an image or legend record (SPR field, as the ARC
// products have it too: core). NFL and NFC count the 128 x 128 tiles; PNC
// and PNL are the pixels of a tile (SRG: of a row, and the rows).
using dg_spr = iso_spr;

struct dg_band {  // one BDF repetition
  char BID[8];
  int32_t WS1, WS2;
};

// tag_tim_rec (core): the image's NFL x NFC tile index map, row by row. An
// entry of 0 is a tile that is not stored; otherwise the producer's tile
// position (a tile number for raw tiles, a byte offset plus 1 for coded
// ones), which the tile reader interprets.

struct gen_r2 {  // one image (general information record)
  gen_r2* next;
  FILE_SPEC img_spec;  // data set directory, name = BAD (SRG: stem + ".IMG"), type "IMG"
  char RTY[4];
  int32_t RID;
  char PRT[SZ_DG_TEXT];
  char NAM[12];
  int32_t STR;
  int32_t ZNA;                // ARC zone (ASRP) or UTM zone (USRP, SRG)
  double SWO, SWA, NEO, NEA;  // degrees
  int32_t SCA;                // scale denominator
  double PSP;
  char IMR[4];
  int32_t ARV, BRV;  // ASRP: pixels per 360 degrees along a parallel / a meridian
  double LOD, LAD;   // USRP, SRG: pixel size in metres
  char UNIloa[8];
  double LSO, PSO;  // origin: degrees (ASRP, SRG) or metres (USRP)
  char TXT[SZ_DG_TEXT];
  dg_spr spr;
  dg_band BDF[DG_BANDS];
  tag_tim_rec* tag_tim;  // null unless TIF begins with "Y"
};

struct sou_file;

struct gen_file {  // one data set
  gen_file* next;
  FILE_SPEC gen_spec;  // type "GEN"
  char RTY[4];
  int32_t RID;
  int32_t NSH, NSV;  // accuracy records of the quality file (SRG: NSH 0)
  int32_t NOZ;       // images: entries of r2 (SRG: 1)
  int32_t NOS;       // source files (SRG: 1)
  gen_r2* r2;
  sou_file* sou;
  int16_t sou_read;  // the first gen_file's: 1 after a complete SOU read
};

// ---------------------------------------------------------------------------
// Source files.

struct dg_point {  // an outline point in degrees (USRP: as the file gives it)
  double lon, lat;
};

struct rci_entry {  // an outline point of a chained list
  rci_entry* next;
  double lon, lat;
};

struct sou_ins {  // one inset (INS field occurrence)
  sou_ins* next;
  char INT[4];
  int32_t SCA;
  char NAM[SZ_DG_TEXT];
  char NTL[12], TTL[11], NVL[12], TVL[11], NTR[12], TTR[11], NVR[12], TVR[11];
  char NRL[12], TRL[11], NSL[12], TSL[11], NRR[12], TRR[11], NSR[12], TSR[11];
};

struct sou_r1 {  // source record
  char RTY[4];
  int32_t RID;
  int32_t NST, NLI, NIN;  // sheets, legend records, insets
  char PRT[11];
  char URF[21];
  char EDN[8];
  char NAM[SZ_DG_TEXT];
  char DAT1[13];  // "DAT" (types 1, 4), "CDV" (2), "DAT1" (3)
  char DAT2[13];  // "DAT" (types 1, 4), "CDV27" (2), "DAT2" (3)
  char COU[6];
  int32_t SCA;
  char GRD[SZ_DG_TEXT];
  int32_t SQU;
  char UNIsqu[4];
  int32_t PCI;
  char UNIpci[4];
  int32_t WPC;
  int32_t SOR_NST;
  char ELL[SZ_DG_TEXT];
  char ELC[4];  // ellipsoid code
  char DVR[SZ_DG_TEXT];
  char VDCdvr[8];
  char SDA[SZ_DG_TEXT];
  char VDCsda[8];
  char DAG[SZ_DG_TEXT];
  char DCD[4];
  int32_t HKE;
  char UNIhke[8];
  double LON, LAT;     // degrees for types 1 and 2
  rci_entry* tag_rci;  // the outline, n_rci entries in one block (null for SRG)
  char PRN[SZ_DG_TEXT];
  char PCO[4];                // projection code
  double PAA, PAB, PAC, PAE;  // degrees for types 1 and 2
  double XOR, YOR;
  char QSS[2];
  char QOD[2];
  char DAT[16];  // "DAT" ("CDV10" for type 2)
  char QLE[SZ_DG_TEXT];
  sou_ins* tag_ins;  // NIN entries in one block, null when none
  char CPZ[SZ_DG_TEXT];
};

struct sou_r2 {  // one legend record
  sou_r2* next;
  FILE_SPEC leg_spec;  // data set directory, name = BAD, type "L??"
  char RTY[4];
  int32_t RID;
  char NAM[SZ_DG_TEXT];
  int32_t STR;
  dg_spr spr;
  tag_tim_rec* tag_tim;
};

// Coefficients of the metric support data record, in this order: TSF, GSF,
// TTT, GTT, NSF, ESF, NTT, ETT (NCD); AX1 .. AX7, BX1 .. BX7 (SDC); CX1 ..
// CX9, CXA, DX1 .. DX9, DXA (MPC); read and listed by core.
enum : int32_t { DG_COEFFICIENTS = ISO_SOU_COEFFICIENTS };

struct sou_r3 {  // metric support data record (not SRG; USRP without coefficients)
  char RTY[4];
  int32_t RID;
  double coefficients[DG_COEFFICIENTS];
};

struct sup_text {  // one supplemental text (SUP field occurrence)
  sup_text* next;
  sup_text* prev;
  char TRY[4];
  char TRI[4];
  char TXT[SZ_DG_TEXT];
};

struct sou_r4 {  // supplemental text record (not SRG)
  char RTY[4];
  int32_t RID;
  sup_text* texts;  // in reading order, one block; null when none
  int32_t text_count;
};

struct sou_file {
  sou_file* next;
  FILE_SPEC sou_spec;  // type "SOU"
  int16_t number;      // 1 .. NOS
  int16_t n_rci;       // outline points
  dg_point* rci;       // n_rci points, null for SRG
  sou_r1* r1;
  sou_r2* r2;  // NLI legend records in one block, null when none
  sou_r3* r3;  // null for SRG
  sou_r4* r4;  // null for SRG
};

// ---------------------------------------------------------------------------
// Quality files.

struct qal_id {
  char RTY[4];
  int32_t RID;
};

struct qal_qsr {
  char QSS[2];
  char QOD[2];
  char DAT[16];  // "DAT" ("CDV10" for type 2)
  char QLE[SZ_DG_TEXT];
};

struct qal_qup {  // QUP (type 1) or QUV (the other types)
  int32_t EDN;
  char DAT1[13];  // "DAT" (types 1, 4), "CDV07" (2), "DAT1" (3)
  char DAT2[15];  // "DAT", "CDV24", "DAT2"
  int32_t REC;
  int32_t REV;
  char SRC[SZ_DG_TEXT];
  char DAT3[16];  // "DAT", "CDV22", "DAT3"
  char SPA[SZ_DG_TEXT];
  char DAT4[13];  // "DAT", "CDV20", "DAT4"
  char DAT5[15];  // "DAT", "CDV21", "DAT5"
};

struct qal_color {  // one colour of the image's colour table
  qal_color* next;
  qal_color* prev;
  char CBD[SZ_DG_TEXT];
  int32_t CCD;  // the pixel value
  int32_t CR1, CR2, CR3;
  char FRM[SZ_DG_TEXT];   // empty for SRG
  int32_t NSR, NSG, NSB;  // red, green, blue, 0 .. 255
};

struct qal_r1 {  // quality record
  qal_id tag_001;
  qal_qsr tag_qsr;
  qal_qup tag_qup;
  int32_t STR;           // "CPT" for types 1 and 4, else -1
  char SCR[SZ_DG_TEXT];  // "CPT" for types 1 and 4
  qal_color* colors;     // in reading order, one block
  int32_t color_count;
  char OQI[SZ_DG_TEXT];  // type 2 only
};

struct qal_ash {
  int32_t AAH;
  char UNIaah[4];
  int32_t APH;
  char UNIaph[4];
};

struct qal_asv {
  int32_t AAV;
  char UNIaav[4];
  int32_t APV;
  char UNIapv[4];
};

struct qal_r2 {  // horizontal accuracy record
  qal_r2* next;
  qal_id tag_001;
  qal_ash tag_ash;
  rci_entry* tag_rci;  // outline in degrees, one block; null for USRP
};

struct qal_r3 {  // vertical accuracy record
  qal_r3* next;
  qal_id tag_001;
  qal_asv tag_asv;
  rci_entry* tag_rci;
};

struct qal_file {
  qal_file* next;
  FILE_SPEC qal_spec;  // type "QAL"
  qal_r1* r1;
  qal_r2* r2;  // NSH records in one block; null for SRG
  qal_r3* r3;  // NSV records in one block; null for SRG
};

// ---------------------------------------------------------------------------
// The header set of one transmittal.

struct dgiwg_header_set {
  FILE_SPEC start_spec;  // directory current when the set was initialised
  thf_file thf;
  gen_file* gen;      // NOF records in one block, data set order
  qal_file* qal;      // NOF records in one block
  int16_t cancelled;  // 1: the user cancelled; readers and listings stay quiet
  int16_t thf_read;
  int16_t gen_read;
  int16_t qal_read;
  CDF* cdf_list;  // the readers' open ISO 8211 files; empty between reads
};

// ---------------------------------------------------------------------------
// Header set, transmittal header (dg_thf.cpp).

// Makes the current directory the set's start directory (start_spec, then a
// copy of the whole start_spec into thf_spec) and empties the open-file list
// and the cancelled flag. 1; 0 after "failed to retrieve startup directory".
int16_t dgiwg_init_set(dgiwg_header_set* set);

// Reads the transmittal header named by thf_spec's name from the current
// directory: thf_spec becomes that directory and name with type "THF"; the
// records, the data set entries and the product type are filled. 1 with
// thf_read 1; 0 after a message ("Error on isoOpen  of THF." when the file
// does not open), thf_read 0 and no entries held.
int16_t dgiwg_read_thf(dgiwg_header_set* set);

// Frees the data set entries of the transmittal header; answers 1.
int16_t dgiwg_release_thf(thf_file* thf);

// The product a read transmittal header names: "ASRP", "USRP", "SRG" or
// "CRP" by its product type, else the first word of its first data set's
// product field ("ADRG" on an ARC disc); "" when it names none.
std::string dgiwg_held_product(const dgiwg_header_set* set);

// Whether the read transmittal header holds the product `asked` ("ASRP",
// "USRP", "SRG", "CRP"; for a listing, `listing` 1, "DGIWG" names the
// three ISO 8211 products). Each of "ASRP", "USRP" and "SRG" holds all
// three: their import reads the product the header names. 1, also for a
// header that names no product; 0 after import_wrong_product's message
// naming the product the disc holds and the word that reads it.
int16_t dgiwg_holds(const dgiwg_header_set* set, const char* asked, int16_t listing);

// Whether the transmittal header that thf_spec names (in the current
// directory) is of the kind the product `asked` uses: a CRP disc's is text,
// an ASRP, USRP or SRG disc's ISO 8211. A CRP header under another word
// fails with import_wrong_product's message, and so does an ISO 8211 header
// under "CRP" (read first to learn its product: a reader's message when it
// cannot be read). 1 otherwise, also for a file that is neither, which the
// reader of `asked` then refuses.
int16_t dgiwg_thf_kind_holds(dgiwg_header_set* set, const char* asked, int16_t listing);

// Directory of data set `fdr` relative to the THF's directory ("" for SRG,
// "ASRP/NAM" for type 2, by fdr->layout for type 1, NAM otherwise), and its
// file stem, written into the buffers of SZ_DG_NAMES bytes each.
constexpr size_t SZ_DG_NAMES = 32;
void dgiwg_data_set_names(int32_t product_type, const dg_fdr* fdr, char* dir, char* stem);

// ---------------------------------------------------------------------------
// General information, source and quality files (dg_gen.cpp, dg_sou.cpp,
// dg_qal.cpp). Each reads the transmittal header first when thf_read is not
// 1 (and the SOU and QAL readers the GEN files when gen_read is not 1),
// working from the THF's directory. Types 0 and 6 are refused.

// One GEN file per data set. A data set whose GEN file the disc does not
// hold (as a regular file, on any layout) is skipped with a note
// ("Data set %s is skipped: the disc holds no general information file
// %s"): it is marked absent and its records, and those the SOU and QAL
// readers keep for it, stay empty. 1 with gen_read 1; 0 after a message,
// the list released (also "No data set of the transmittal is on the disc"
// when every data set is absent).
int16_t dgiwg_read_gen(dgiwg_header_set* set);
// Frees every gen_file with its images and tile index maps (not the source
// lists); *gen becomes null; answers 1.
int16_t dgiwg_release_gen(gen_file** gen);

// NOS source files per data set, hung from each gen_file. 1 with the first
// gen_file's sou_read 1; 0 after a message, every source list released.
int16_t dgiwg_read_sou(dgiwg_header_set* set);
// Frees one data set's source files; *sou becomes null; answers 1.
int16_t dgiwg_release_sou(sou_file** sou);

// One QAL file per data set. 1 with qal_read 1; 0 after a message, the list
// released.
int16_t dgiwg_read_qal(dgiwg_header_set* set);
// Frees every qal_file; *qal becomes null; answers 1.
int16_t dgiwg_release_qal(qal_file** qal);

// ---------------------------------------------------------------------------
// Whole transmittal (dg_headers.cpp).

// Initialises the set and reads THF, GEN, SOU and QAL under a status report
// ("Reading Header Data"). 1; 0 after the failing reader's message and
// "Error on read of THF" / "GEN" / "SOU" / "QAL" (none when cancelled). With
// `asked`, a transmittal of another product fails before its other files
// are read (dgiwg_thf_kind_holds, dgiwg_holds). What was read before a failure stays held until
// the release.
int16_t dgiwg_read_headers(dgiwg_header_set* set, const char* asked = nullptr);
// Releases THF, SOU, GEN and QAL records and clears the read flags; the
// set's own block, start_spec, thf_spec and product_type stay.
void dgiwg_release_headers(dgiwg_header_set* set);

// ---------------------------------------------------------------------------
// Disc coverage tree (dg_cdrom.cpp). The tree holds copies: it stays valid
// after the header set is released.

struct DG_IMG {  // an image or a legend image
  DG_IMG* next;
  FILE_SPEC img_spec;
  char name[16];     // the image file's name
  int32_t ARV, BRV;  // legends: 1
  int32_t SCA;       // legends: 0
  double LSO, PSO;   // legends: 0
  int32_t NUL, NUS, NLL, NLS, NFL, NFC;
  int32_t PNL, PNC;  // legends: 0
  int32_t PCB, PVB;  // legends: 0
  int32_t* TSI;      // own copy of the NFL x NFC tile index map, or null
  int32_t ZNA;       // legends: 0
  double LOD, LAD;   // legends: 0
};

struct DG_SRC {
  DG_SRC* next;
  FILE_SPEC src_spec;
  int16_t number;
  int32_t NST, NLI, NIN;
  char PRT[12];
  char URF[22];
  char EDN[8];
  int32_t SCA;
  char DCD[6];
  int16_t point_count;
  dg_point* outline;  // own copy, or null
  char PCO[8];
  double coefficients[DG_COEFFICIENTS];  // zero without a metric support record
  DG_IMG* legends;                       // one zero image when the source has no legend
};

// CRP: zone, scale and pixels per 360 degrees of latitude of a data set.
struct dg_series {
  int32_t ZNA, SCA, BRV;
};

struct DG_DR {  // one data set (distribution rectangle)
  DG_DR* next;
  FILE_SPEC dr_spec;  // the transmittal header file
  int32_t product_type;
  int16_t number;  // 1 .. NOF
  char name[12];
  double SWO, SWA, NEO, NEA;  // degrees
  int16_t image_count;
  int16_t source_count;
  char suffix[12];    // CRP only
  DG_IMG* images;     // GEN order; one zero image when the data set has none
  DG_SRC* sources;    // source order; one zero source when none
  dg_series* series;  // CRP only
};

struct cdrom {
  int16_t dr_count;
  DG_DR* dr;
  char name[32];  // the transmittal's URF
};

// A zero-filled cdrom, or null after "Memory allocation for TROV structure
// cdrom failed!".
cdrom* dg_cdrom_new();
// Zero-filled records; null when memory is exhausted (no message).
DG_DR* dg_dr_new();
DG_IMG* dg_img_new();
DG_SRC* dg_src_new();
// Fills the tree of a set whose THF and GEN records (and, for the sources,
// SOU records) are read: one DG_DR per data set, numbered from 1. A given
// `cd` is emptied first; null gives a new tree. Answers the tree, or null
// after a message when the records are not read or a record or copy could
// not be allocated (the tree, a given one too, is then released).
cdrom* dg_cdrom_build(cdrom* cd, dgiwg_header_set* set);
// The start of every tree build: a new tree when `cd` is null, else `cd`
// emptied of its data sets; the data-set count and the name from the THF.
// Null when no tree could be allocated (after dg_cdrom_new's message).
cdrom* dg_cdrom_begin(cdrom* cd, const dgiwg_header_set* set);
// Appends a new DG_DR numbered `number` at *link and moves *link on to its
// next; null after "Memory allocation for the coverage failed!".
DG_DR* dg_cdrom_append(DG_DR*** link, int32_t number);
// Copies what the THF says of data set `fdr` into `dr`: the THF's file,
// the product type, the name and the corners.
void dg_dr_describe(DG_DR* dr, const dgiwg_header_set* set, const dg_fdr* fdr);
// Fills one DG_DR from data set `fdr` / `gen`; 1, or 0 when an allocation
// failed (what the DR holds is released by dg_dr_free).
int16_t dg_dr_build(DG_DR* dr, const dgiwg_header_set* set, const dg_fdr* fdr, const gen_file* gen);
// Fill one record from an image record, a legend record or a source file;
// 1, or 0 when a copy could not be allocated.
int16_t dg_img_build(DG_IMG* img, const gen_r2* r2);
int16_t dg_legend_img_build(DG_IMG* img, const sou_r2* r2);
int16_t dg_src_build(DG_SRC* src, const sou_file* sou);
// Free a record, everything under it and the rest of its chain; answer null.
cdrom* dg_cdrom_free(cdrom* cd);
DG_DR* dg_dr_free(DG_DR* dr);
DG_IMG* dg_img_free(DG_IMG* img);
DG_SRC* dg_src_free(DG_SRC* src);

// ---------------------------------------------------------------------------
// Listings (dg_browse.cpp).

// Asks iNextInput for the transmittal header ("Choose .thf file"), shows
// each listing whose flag is 1 (THF, GEN, SOU, QAL; the "all" flag 1 asks
// for all four), releases everything and returns to the start-up directory.
// 1 when every chosen listing was shown; 0 when no file was given ("DGIWG
// Browse Cancelled") or a file could not be read (message shown).
int16_t dgiwg_browse(browse_select* select);
// The header readers a browse runs: ASRP, USRP and SRG use dgiwg_read_*,
// CRP its text readers.
struct dg_browse_readers {
  int16_t (*thf)(dgiwg_header_set*);
  int16_t (*gen)(dgiwg_header_set*);
  int16_t (*sou)(dgiwg_header_set*);
  int16_t (*qal)(dgiwg_header_set*);
  // The transmittal header's name on every disc of the product (CRP
  // "transh01.thf"), or null when the user names the file.
  const char* thf_name;
};

// Asks iNextInput for a disc's transmittal header ("Choose .thf file",
// type "thf"; `start`, `note`, `cancelled` and `mount` as iNextInput takes
// them). With `thf_name` the question names the disc's directory and the
// file is `thf_name` in it (found in any letter case, with or without
// ";1"); an answer that names a file rather than a directory is taken as
// that file. The answer (the caller frees it with iFree), its directory
// current; null as iNextInput answers it.
FILE_SPEC* dg_ask_thf(const FILE_SPEC* start, const char* note, int32_t* cancelled,
                      const char* mount, const char* thf_name);
// dgiwg_browse with the given readers.
int16_t dg_browse_with(browse_select* select, const dg_browse_readers& read);
// Read the file(s) and show one listing; 1, or 0 after a message.
int16_t dgiwg_show_thf(dgiwg_header_set* set);
int16_t dgiwg_show_gen(dgiwg_header_set* set);
int16_t dgiwg_show_sou(dgiwg_header_set* set);
int16_t dgiwg_show_qal(dgiwg_header_set* set);
// The listing lines (the caller frees the list), or null after "THF data
// was not found!" / "GEN file data was not found!" / "QAL file data was not
// found!" when the records are not read.
TEXT_LIST* dgiwg_list_thf(dgiwg_header_set* set);
TEXT_LIST* dgiwg_list_gen(dgiwg_header_set* set);
TEXT_LIST* dgiwg_list_qal(dgiwg_header_set* set);
// Appends the lines of one data set's source files to `list` (none when it
// has none).
void dgiwg_list_sou(TEXT_LIST* list, int32_t product_type, const sou_file* first);
// Shows `message`, returns to the start-up directory, frees the tree in
// *tree (when given) and releases the set's headers (when given); 0.
int16_t dgiwg_browse_fail(const char* message, dgiwg_header_set* set, cdrom** tree);

}  // namespace dgiwg
