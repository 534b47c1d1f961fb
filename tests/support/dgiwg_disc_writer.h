// Test-side writer of ASRP, USRP and SRG discs (DGIWG raster products).
//
// Writes, from a plain description, what a product directory holds:
//
//   ASRP (dated)     TRANSH01.THF, then per data set NAM0101/ with
//                    NAM0101.GEN, NAM0101.QAL, NAMxxxNN.SOU (the stem's
//                    first six characters, NN = 01, 02, ...), the image
//                    files named by the GEN records (NAM01.IMG), legends;
//                    or, as other discs are laid out (AsrpLayout), NAM/ or
//                    NAM01/ holding NAM01.GEN, NAM01.QAL and the rest
//   ASRP (CDV dates) TRANSH01.THF, then ASRP/NAM/ with NAM01.GEN and the
//                    rest; the dates of the THF, SOU and QAL files carry
//                    CDV labels, the tiles start at byte 8192 of the image
//                    files
//   USRP             TRANSH01.THF, then NAM/ with NAM01.GEN and the rest
//   SRG              NAME.THF and, beside it, NAME.GEN, NAME.QAL,
//                    NAMExx01.SOU and NAME.IMG (one data set per disc)
//
// NAM is the data set name as the transmittal header's FDR field holds it;
// the file stem of a data set is that name followed by "01" ("0101" in the
// standard dated ASRP layout; SRG: the transmittal header's own name less
// its extension).
//
// ISO 8211 records written (field: subfields; "R" reals, coordinates of the
// ASRP and SRG products in seconds of arc, USRP grid origins in metres):
//   THF  1  001 VDR(MSD VOO ADR NOV SQN NOF URF EDN DAT|CDV07)
//           FDR(NAM STR PRT SWO SWA NEO NEA) per data set
//        2  001 QSR(QSS QOD DAT|CDV10 QLE) QUV(SRC DAT SPA | SRC1 CDV12 SPA1
//           SRC2 CDV22 SPA2)
//   GEN  1  001 "DSS" DRF(NSH NSV NOZ NOS; SRG NSV only)
//        2+ 001 "GIN" DSI(PRT NAM) GEN(STR LOD LAD UNIloa SWO .. SEA SCA ZNA
//           PSP IMR [ARV BRV] LSO PSO TXT) SPR(NUL .. PVB BAD TIF) BDF [TIM]
//   SOU  1  001 "SOU" SGF(NST NLI NIN) SOR(27 subfields) [RCI] PRR QSR INS..
//           CPY
//        2+ 001 "LEG" LGI(NAM STR) SPR BDF [TIM], one record per legend
//        .  001 "MSD" [NCD SDC MPC]   (not SRG)
//        .  001 "SUP" SUP(TRY TRI TXT) (not SRG)
//   QAL  1  001 "QUA" QSR QUP|QUV [CPT(STR SCR)] COL(CBD CCD CR1 CR2 CR3 FRM
//           NSR NSG NSB): one repeating field, or one field per colour
//           (SRG, without FRM; ASRP and USRP on request); [QOI(OQI)]
//        2+ 001 "HOR" ASH [RCI] per horizontal accuracy record, then 001
//           "VER" ASV [RCI] per vertical one (not SRG)
// An image file is an ISO 8211 file of one record (001 "IMG01", PAD of
// blanks, SCN of pixels) whose pixels start at byte 4096 (8192 for the CDV
// ASRP product and for SRG): 128 x 128 tiles (ASRP, USRP) stored in row
// order or in the order a tile index map gives, or rows (SRG). A tile index
// map entry is the tile's byte offset from the pixel start plus 1, 0 for a
// tile not stored. Pixels are colour codes 1 .. kColours from a formula
// (pixel_code), coded by the image's PCB: 0 raw, 8 (count, value) byte
// pairs, 4 count and value in the low and high half of one byte.
//
// The writer is built on the test-side ISO 8211 writer (and takes the ARC
// zone pixel counts from the ADRG disc writer); it shares no code with the
// readers it tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dgiwgw {

enum class Product { ASRP, USRP, SRG };

// Colour codes 1 .. kColours are used by the pixels; the quality file's
// colour table names each (colour_of).
constexpr int kColours = 15;

struct Image {
  // ASRP: the ARC zone (9 and 18 polar). USRP: the UTM zone, negative in the
  // southern hemisphere. SRG: the UTM zone written in the GEN field.
  int zone = 1;
  int scale = 250000;  // SCA
  // Upper-left corner of the first pixel: ASRP and SRG longitude (west) and
  // latitude (north) in degrees, written as seconds of arc; USRP easting and
  // northing in metres. Leave both at 0 to take the data set's north-west
  // corner (ASRP, SRG) or a point of its zone (USRP).
  double west = 0, north = 0;
  // USRP and SRG pixel size in metres (LOD along x, LAD along y).
  double lod = 50, lad = 50;
  int tile_rows = 2, tile_cols = 2;  // NFL, NFC (ASRP, USRP)
  // ASRP, USRP: the pixel rows and columns that hold the product's data
  // (SPR NUL .. NLL, NLS .. NUS); the rest pads the last tiles, holding the
  // formula's pixels as the others. 0: every pixel of the tiles.
  int data_rows = 0, data_cols = 0;
  int rows = 40, cols = 60;                 // SRG: PNL rows of PNC pixels
  int pcb = 0;                              // 0 raw, 8 runs of byte pairs, 4 runs of half bytes
  bool tim = false;                         // write a tile index map (TIF "Y")
  bool shuffle = false;                     // with a map: store the tiles in reverse order
  std::vector<std::pair<int, int>> absent;  // (row, col) tiles not stored (map 0)
  std::string file;                         // image file name (BAD); empty: NAM01 + ".IMG"
  bool write_file = true;
};

struct Legend {
  std::string code = "EL";  // two characters
  int tile_rows = 1, tile_cols = 1;
  bool tim = false;
};

struct Source {
  std::vector<Legend> legends;
  int insets = 0;
  std::vector<std::pair<double, double>> outline;  // (lon, lat); empty: the data set's corners
  std::string supplement = "SUPPLEMENTAL TEXT";    // SUP TXT (not SRG)
};

struct DataSet {
  std::string name = "ABCDEF";                      // FDR NAM (the file names append "01")
  double west = 0, south = 0, east = 0, north = 0;  // degrees; all 0: the images' extent
  std::vector<Image> images = {Image{}};
  std::vector<Source> sources = {Source{}};
  int nsh = 1, nsv = 1;  // accuracy records (not SRG)
  // Hostile descriptions (-1: write the true value).
  int noz_written = -1;       // DRF NOZ
  int nos_written = -1;       // DRF NOS
  int nsh_written = -1;       // DRF NSH
  int nli_written = -1;       // SGF NLI of every source
  int nfl_written = -1;       // SPR NFL of the first image
  bool omit_tim = false;      // TIF "Y" but no TIM field
  bool omit_col = false;      // quality record without colours
  bool omit_sou_rci = false;  // source record without its RCI field
  bool omit_hor_rci = false;  // horizontal accuracy records without RCI
  bool write_qal = true;      // false: no quality file
  bool write_sou = true;      // false: no source files
};

// Where a dated ASRP disc puts the files of data set NAM.
enum class AsrpLayout {
  Standard,  // NAM0101/NAM0101.GEN
  NameDir,   // NAM/NAM01.GEN (the layout GDAL finds from the THF)
  StemDir,   // NAM01/NAM01.GEN
};

struct Disc {
  Product product = Product::ASRP;
  AsrpLayout layout = AsrpLayout::Standard;  // dated ASRP only
  bool cdv = false;                          // ASRP with CDV-labelled dates (no VDR DAT)
  bool upper_case = true;                    // file and directory names in upper case (else lower)
  bool version_suffix = false;               // file names end in ";1", as CD-ROM copies may
  std::string thf = "";  // transmittal header name; empty: TRANSH01.THF (SRG: NAME01.THF)
  std::string volume = "DGIWGTEST";            // VDR URF
  std::string originator = "TEST ORIGINATOR";  // VDR VOO
  // SOR ELC: "INT" (or the datum code "EUR") International 1924, any other
  // WGS 84. The USRP and SRG corners are worked out on it, and the source
  // record's ellipsoid name (ELL) and datum (DAG, DCD) agree with it.
  std::string ellipsoid = "WGE";
  std::vector<DataSet> sets = {DataSet{}};
  // The GEN file's data set description record first (else after the image
  // records, the order in which GDAL also opens the transmittal header).
  bool dss_first = false;
  // ASRP, USRP: one COL field per colour in the quality file (else one
  // repeating field, which is what GDAL reads).
  bool col_per_field = false;
  int nof_written = -1;      // hostile: VDR NOF
  std::string product_text;  // hostile: FDR PRT in place of the product's
};

// Writes the disc into `dir` (created when missing). Answers false and sets
// *error when a file cannot be written or the description is inconsistent.
bool write_disc(const std::string& dir, const Disc& disc, std::string* error = nullptr);

// Small sample discs: one data set of one 2 x 2 tile image (ASRP: zone 2 at
// 1:250,000 from 40 N 10 E; USRP: zone 32 north; SRG: 40 rows of 60
// pixels), one source with one legend, one accuracy record of each kind.
Disc sample_disc(Product product);

// Makes `disc` (a sample disc) the variant named `kind`, on the first image
// of its first data set: asrp-namedir and asrp-stemdir (the data set's files
// in NAM/NAM01.* or NAM01/NAM01.*), asrp-cdv (CDV dates), asrp-polar (north
// polar zone, 4 x 4 tiles), asrp-map (tile index map, tiles stored in
// reverse order, tile (0, 1) absent), asrp-rle8 and usrp-rle8 (runs of byte
// pairs, with a map as asrp-map's but tile (1, 0) absent), asrp-rle4 (runs
// of half bytes), usrp-south (UTM zone 33 south). Another kind leaves the
// disc as it is. Several kinds may be applied one after the other.
void apply_kind(Disc* disc, const std::string& kind);

// ---- expected values ----

// Geometry of image `index` of data set `set` as written.
struct Layout {
  Product product = Product::ASRP;
  int zone = 0;
  int32_t arv = 0, brv = 0;  // ASRP
  double lod = 0, lad = 0;   // USRP, SRG (metres)
  double lso = 0, pso = 0;   // origin as a reader sees it: degrees (ASRP, SRG) or metres
  int tile_rows = 0, tile_cols = 0;
  int rows = 0, cols = 0;            // pixel rows and columns
  int data_rows = 0, data_cols = 0;  // of them, those holding data (SPR)
  int32_t data_start = 0;            // byte offset of the first pixel in the image file
  std::string file;                  // image file name as written (BAD)
  std::string dir;                   // directory of the data set, relative to the disc
};
Layout image_layout(const Disc& disc, int set, int index);

// Colour code of pixel (row, col) of an image, 1 .. kColours.
int pixel_code(const Layout& layout, int row, int col);

// Colour of a code (the quality file's NSR, NSG, NSB).
struct Rgb {
  int r, g, b;
};
Rgb colour_of(int code);

// Names as written: the data set's file stem (NAM + "01", "0101" in the
// standard dated ASRP layout, SRG the THF stem) and the transmittal
// header's file name.
std::string data_set_stem(const Disc& disc, int set);
std::string thf_name(const Disc& disc);

}  // namespace dgiwgw
