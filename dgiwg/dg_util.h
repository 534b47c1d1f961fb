// Helpers shared by the DGIWG header readers (not part of the public
// interface: include dgiwg/dgiwg.h for that).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dgiwg/dgiwg.h"

namespace dgiwg {

// The seconds of arc in a degree: corners, origins and outlines of the
// ASRP and SRG files are seconds of arc.
constexpr double DG_SECONDS = 3600.0;

// True for the products whose coordinates the files give in seconds of arc
// (outlines and projection parameters: ASRP only; GEN origins: also SRG).
inline bool dg_arc_seconds(int32_t type) { return type == DG_ASRP || type == DG_ASRP_CDV; }

// An ISO 8211 file opened onto the set's list and closed when the holder
// goes out of scope (a failed close is reported).
class dg_iso_file {
 public:
  dg_iso_file(dgiwg_header_set* set, const char* name);
  ~dg_iso_file();
  dg_iso_file(const dg_iso_file&) = delete;
  dg_iso_file& operator=(const dg_iso_file&) = delete;
  // True when the file opened (isoOpen has reported why not).
  bool ok() const { return cfp_ != nullptr; }
  CDF* cfp() const { return cfp_; }
  const char* name() const { return name_; }
  CDF** list() const { return &set_->cdf_list; }
  // Closes the file now; answers isoClose's result (0 when closed).
  int close();

 private:
  dgiwg_header_set* set_;
  const char* name_;
  CDF* cfp_ = nullptr;
};

// The directory work of one reader: on construction remembers the current
// directory; `to_thf` changes into the THF's directory, `push` descends into
// a subdirectory (in any letter case; nothing happens when it does not
// exist); `back` (and the destructor) forgets the pushed directories and
// returns to the remembered directory.
class dg_dirs {
 public:
  dg_dirs();
  ~dg_dirs() { back(); }
  dg_dirs(const dg_dirs&) = delete;
  dg_dirs& operator=(const dg_dirs&) = delete;
  bool ok() const { return ok_; }
  // Changes into `dir`; false after "Failed to change directory".
  bool to(const DIRECTORY& dir);
  // Descends into each '/'-separated part of `path` in turn.
  void push(const char* path);
  void back();

 private:
  DIRECTORY entry_{};
  bool ok_ = false;
  bool pushed_ = false;
};

// One data record of an open file, as its "001" field names it.
struct dg_record {
  int16_t number;  // 1-based record number
  char RTY[4];     // empty when the record has no "001" field
  int32_t RID;
};

// Walks every data record of the open file in order and lists what its
// "001" field says, checking on the way that each record lies whole inside
// the file. Answers true with the records in *out; false after "%s: record
// %d is damaged" (or the reader's own message) when a record cannot be read.
bool dg_index_records(const dg_iso_file& file, std::vector<dg_record>* out);

// Number of the `nth` (from 1) record whose RTY begins with `rty`, or 0.
int16_t dg_find_record(const std::vector<dg_record>& records, const char* rty, int32_t nth);
// Number of records whose RTY begins with `rty`.
int32_t dg_count_records(const std::vector<dg_record>& records, const char* rty);

// Number of fields tagged `tag` in record `rec` (made current); -1 when the
// record cannot be reached (message shown).
int32_t dg_count_fields(const dg_iso_file& file, int16_t rec, const char* tag);

// True when the file's description of field `tag` has a subfield `label`.
bool dg_has_subfield(const dg_iso_file& file, const char* tag, const char* label);

// iso_extract on the open file; see core/iso8211_fields.h.
int dg_extract(const dg_iso_file& file, int16_t rec, const char* tag, int16_t occ, void* dst,
               const iso_sub* subs, int n);
// dg_extract of a field the reader cannot do without: false after "%s:
// record %d holds no %s field" (or after a refused value).
bool dg_extract_required(const dg_iso_file& file, int16_t rec, const char* tag, int16_t occ,
                         void* dst, const iso_sub* subs, int n);

// The SPR field of record `rec` (required), checked: NFL and NFC within 0 ..
// DG_MAX_TILE_ROWS, PNC and PNL within 0 .. DG_MAX_LINE, and with a tile
// index map at least one tile and at most DG_MAX_TILES. False after a
// message.
bool dg_read_spr(const dg_iso_file& file, int16_t rec, dg_spr* spr);
// Reads the TIM field of record `rec` into a new holder of NFL x NFC
// entries; `what` names the record in the allocation messages ("gen_r2",
// "sou_r2"). An entry below 0 is refused. The holder, or null after a
// message (a record without a TIM field among them).
tag_tim_rec* dg_read_tim(const dg_iso_file& file, int16_t rec, const dg_spr& spr, const char* what);

// The repetitions of a repeating field (occurrence `occ` of `tag` in record
// `rec`), every subfield of the field's description requested. The number
// of repetitions is counted from the field's bytes: one unit terminator per
// variable-width subfield of a repetition, or the fixed width of one.
class dg_reps {
 public:
  dg_reps() = default;
  ~dg_reps() { clear(); }
  dg_reps(const dg_reps&) = delete;
  dg_reps& operator=(const dg_reps&) = delete;
  // Reads the field; answers the repetitions read (0 when it holds none),
  // or -1 after a message (no such field, more than `max_reps`, a failed
  // read).
  int32_t read(const dg_iso_file& file, int16_t rec, const char* tag, int16_t occ,
               int32_t max_reps);
  int32_t count() const { return count_; }
  // The converted value of subfield `label` of repetition `r`, or null when
  // the field has no such subfield.
  const subs* get(int32_t r, const char* label) const;
  void clear();

 private:
  std::vector<subs> values_;
  int16_t per_rep_ = 0;
  int32_t count_ = 0;
};

// The value of a converted request entry as an integer, a real or a text
// (copied into `dst` of `size` bytes, cut to fit); 0 or empty when the
// entry is null or its subfield was not found.
int32_t dg_subs_int(const subs* s);
double dg_subs_real(const subs* s);
void dg_subs_text(const subs* s, char* dst, size_t size);

// Reads the RCI field of record `rec` (current) as outline points of
// `group` characters: longitude in the first 10, latitude in the 10 that
// end the group; each divided by 3600 when `seconds`. Answers true with the
// points in *out (empty when the field is shorter than one point); false
// after a message when the record has no RCI field or it cannot be read.
bool dg_read_outline(const dg_iso_file& file, int16_t rec, int32_t group, bool seconds,
                     std::vector<dg_point>* out);
// The points as a chain of rci_entry records in one block (null when none;
// null after `alloc_message` when memory is exhausted, *failed then true).
rci_entry* dg_outline_chain(const std::vector<dg_point>& points, const char* alloc_message,
                            bool* failed);

// The set's file name for a file of data set `fdr`: the stem followed by
// `suffix` (".gen", ".qal"), or for source `number` the stem's first six
// characters (all of a shorter stem), the number in two digits and ".sou".
void dg_file_name(int32_t type, const dg_fdr* fdr, const char* suffix, char* out, size_t size);
void dg_source_name(int32_t type, const dg_fdr* fdr, int number, char* out, size_t size);

// Decides for every data set of an ASRP (type 1) transmittal where its
// files lie (dg_fdr::layout): the first layout, in the order of
// dg_asrp_layout, whose GEN file exists below the THF's directory, else the
// standard one (whose open then fails with the reader's message). One note
// names the layout used when a data set is not in the standard layout.
// Other product types are left alone.
void dg_find_asrp_layouts(dgiwg_header_set* set);

// Changes into the THF's directory and the directory of data set `fdr`
// (type 2: "ASRP" first; SRG: none) with `dirs`. False after a message.
bool dg_enter_data_set(dg_dirs& dirs, const dgiwg_header_set* set, const dg_fdr* fdr);

// True when the file `file_name` of data set `fdr` exists in the data set's
// directory (in any letter case, with or without ";1") as a regular file (a
// FIFO, a directory or a device of that name counts as no file and is never
// opened), or is there but the system cannot look at it (an I/O error), so
// that its read fails with the system's reason; also true when the THF's
// directory cannot be entered, so that the reader reports that.
bool dg_data_set_has_file(const dgiwg_header_set* set, const dg_fdr* fdr, const char* file_name);

// Opens the file `file_name` of data set `fdr` in the data set's directory,
// sets `spec` to it (type `type`) and runs `read` on the open file, which
// answers false after its own message; the file is closed and the
// directory left again on return. False after a message (`open_message`
// when the file does not open).
template <typename Read>
bool dg_read_data_set_file(dgiwg_header_set* set, const dg_fdr* fdr, const char* file_name,
                           const char* type, FILE_SPEC* spec, const char* open_message, Read read) {
  dg_dirs dirs;
  if (!dg_enter_data_set(dirs, set, fdr) || iSetFileSpecCwd(spec, file_name, type) != 1)
    return false;
  iProcessEvents();
  dg_iso_file file(set, file_name);
  if (!file.ok()) {
    iError("%s", open_message);
    return false;
  }
  return read(file);
}

// The start of every THF read: releases what an earlier read left, clears
// the THF records (and thf_read) keeping the name of the chosen file, and
// names that file in the current directory (type "THF"). False after
// iSetFileSpecCwd's message.
bool dg_begin_thf_read(dgiwg_header_set* set);

// Reads the THF (and for `need_gen` the GEN files) first when they are not
// read, as the later readers do; false after "Error on read of THF" / "GEN".
// Also refuses a transmittal with data sets of a product type without DGIWG
// header files (0 and 6).
bool dg_read_prerequisites(dgiwg_header_set* set, bool need_gen);

// ---------------------------------------------------------------------------
// Subfield tables that the ISO 8211 readers and the CRP header texts share
// (the SGF, INS, LGI, CPY and SPR tables are core's: core/iso8211_sou.h).

// VDR of the THF's record 1, its date labelled "DAT" or (product type 2)
// "CDV07".
#define DG_VDR_SUBS(DATE)                                                                      \
  {                                                                                            \
    ISO_TXT(thf_r1, MSD, "MSD"), ISO_TXT(thf_r1, VOO, "VOO"), ISO_TXT(thf_r1, ADR, "ADR"),     \
        ISO_INT(thf_r1, NOV, "NOV"), ISO_INT(thf_r1, NOF, "NOF"), ISO_TXT(thf_r1, URF, "URF"), \
        ISO_INT(thf_r1, EDN, "EDN"), ISO_TXT(thf_r1, DAT, DATE)                                \
  }
inline const iso_sub kDgVdrDat[] = DG_VDR_SUBS("DAT");
inline const iso_sub kDgVdrCdv[] = DG_VDR_SUBS("CDV07");
#undef DG_VDR_SUBS

// FDR of the THF's record 1, one occurrence per data set.
inline const iso_sub kDgFdr[] = {ISO_NAM(dg_fdr, NAM, "NAM"), ISO_INT(dg_fdr, STR, "STR"),
                                 ISO_TXT(dg_fdr, PRT, "PRT"), ISO_DBL(dg_fdr, SWO, "SWO"),
                                 ISO_DBL(dg_fdr, SWA, "SWA"), ISO_DBL(dg_fdr, NEO, "NEO"),
                                 ISO_DBL(dg_fdr, NEA, "NEA")};

// The QSR field of a THF, source or quality record R, its date labelled
// "DAT" or (product type 2, CRP) "CDV10".
template <typename R>
inline const iso_sub kDgQsrDat[] = {ISO_TXT(R, QSS, "QSS"), ISO_TXT(R, QOD, "QOD"),
                                    ISO_TXT(R, DAT, "DAT"), ISO_TXT(R, QLE, "QLE")};
template <typename R>
inline const iso_sub kDgQsrCdv[] = {ISO_TXT(R, QSS, "QSS"), ISO_TXT(R, QOD, "QOD"),
                                    ISO_TXT(R, DAT, "CDV10"), ISO_TXT(R, QLE, "QLE")};

// DRF and DSI of a GEN file, and the GEN field of an image on the ARC zone
// grid (ASRP, CRP) or in UTM (USRP, SRG).
inline const iso_sub kDgDrf[] = {ISO_INT(gen_file, NSH, "NSH"), ISO_INT(gen_file, NSV, "NSV"),
                                 ISO_INT(gen_file, NOZ, "NOZ"), ISO_INT(gen_file, NOS, "NOS")};
inline const iso_sub kDgDsi[] = {ISO_TXT(gen_r2, PRT, "PRT"), ISO_TXT(gen_r2, NAM, "NAM")};
#define DG_GEN_COMMON                                                                        \
  ISO_INT(gen_r2, STR, "STR"), ISO_INT(gen_r2, ZNA, "ZNA"), ISO_DBL(gen_r2, SWO, "SWO"),     \
      ISO_DBL(gen_r2, SWA, "SWA"), ISO_DBL(gen_r2, NEO, "NEO"), ISO_DBL(gen_r2, NEA, "NEA"), \
      ISO_INT(gen_r2, SCA, "SCA"), ISO_DBL(gen_r2, PSP, "PSP"), ISO_TXT(gen_r2, IMR, "IMR"), \
      ISO_DBL(gen_r2, LSO, "LSO"), ISO_DBL(gen_r2, PSO, "PSO"), ISO_TXT(gen_r2, TXT, "TXT")
inline const iso_sub kDgGenArc[] = {DG_GEN_COMMON, ISO_INT(gen_r2, ARV, "ARV"),
                                    ISO_INT(gen_r2, BRV, "BRV")};
inline const iso_sub kDgGenUtm[] = {DG_GEN_COMMON, ISO_DBL(gen_r2, LOD, "LOD"),
                                    ISO_DBL(gen_r2, LAD, "LAD"), ISO_TXT(gen_r2, UNIloa, "UNIloa")};
#undef DG_GEN_COMMON

// The SOR field of a source record with the two date labels of each
// product: "DAT" twice (ASRP, SRG), "CDV" and "CDV27" (type 2, CRP), "DAT1"
// and "DAT2" (USRP).
#define DG_SOR_SUBS(DATE1, DATE2)                                                                  \
  {                                                                                                \
    ISO_TXT(sou_r1, PRT, "PRT"), ISO_TXT(sou_r1, URF, "URF"), ISO_TXT(sou_r1, EDN, "EDN"),         \
        ISO_TXT(sou_r1, NAM, "NAM"), ISO_TXT(sou_r1, DAT1, DATE1), ISO_TXT(sou_r1, DAT2, DATE2),   \
        ISO_TXT(sou_r1, COU, "COU"), ISO_INT(sou_r1, SCA, "SCA"), ISO_TXT(sou_r1, GRD, "GRD"),     \
        ISO_INT(sou_r1, SQU, "SQU"), ISO_TXT(sou_r1, UNIsqu, "UNIsqu"),                            \
        ISO_INT(sou_r1, PCI, "PCI"), ISO_TXT(sou_r1, UNIpci, "UNIpci"),                            \
        ISO_INT(sou_r1, WPC, "WPC"), ISO_INT(sou_r1, SOR_NST, "NST"), ISO_TXT(sou_r1, ELL, "ELL"), \
        ISO_TXT(sou_r1, ELC, "ELC"), ISO_TXT(sou_r1, DVR, "DVR"),                                  \
        ISO_TXT(sou_r1, VDCdvr, "VDCdvr"), ISO_TXT(sou_r1, SDA, "SDA"),                            \
        ISO_TXT(sou_r1, VDCsda, "VDCsda"), ISO_TXT(sou_r1, DAG, "DAG"),                            \
        ISO_TXT(sou_r1, DCD, "DCD"), ISO_INT(sou_r1, HKE, "HKE"),                                  \
        ISO_TXT(sou_r1, UNIhke, "UNIhke"), ISO_DBL(sou_r1, LON, "LON"),                            \
        ISO_DBL(sou_r1, LAT, "LAT")                                                                \
  }
inline const iso_sub kDgSorDat[] = DG_SOR_SUBS("DAT", "DAT");
inline const iso_sub kDgSorCdv[] = DG_SOR_SUBS("CDV", "CDV27");
inline const iso_sub kDgSorDat12[] = DG_SOR_SUBS("DAT1", "DAT2");
#undef DG_SOR_SUBS

// The PRR field of a source record.
inline const iso_sub kDgPrr[] = {ISO_TXT(sou_r1, PRN, "PRN"), ISO_TXT(sou_r1, PCO, "PCO"),
                                 ISO_DBL(sou_r1, PAA, "PAA"), ISO_DBL(sou_r1, PAB, "PAB"),
                                 ISO_DBL(sou_r1, PAC, "PAC"), ISO_DBL(sou_r1, PAE, "PAE"),
                                 ISO_DBL(sou_r1, XOR, "XOR"), ISO_DBL(sou_r1, YOR, "YOR")};

}  // namespace dgiwg
