// Fields that the source files (SOU) of the ARC products (ADRG) and of the
// DGIWG products (ASRP, USRP, SRG, CRP) have in common, read and listed the
// same way by both families.
//
// The two families keep their own source records: the identifier RID is a
// text in one and an integer in the other, and the SOR and PRR fields and
// the text widths differ. What agrees lives here:
//   SGF  NST NLI NIN                       (integers)
//   INS  INT SCA NAM NTL TTL NVL TVL NTR TTR NVR TVR NRL TRL NSL TSL NRR TRR
//        NSR TSR, one occurrence per inset (SCA an integer, the rest texts)
//   LGI  NAM STR                           (legend record: a text, an integer)
//   CPY  CPZ                               (a text)
//   SPR  NUL NUS NLL NLS NFL NFC PNC PNL COD ROD POR PCB PVB (integers) BAD
//        (a file name) TIF (a text), the raster parameters of a legend or
//        image record
//   NCD  TSF GSF TTT GTT NSF ESF NTT ETT   the metric support record's
//   SDC  AX1 .. AX7 BX1 .. BX7             coefficients, 42 reals kept in
//   MPC  CX1 .. CX9 CXA DX1 .. DX9 DXA     this order in one array
// The tables of SGF, INS, LGI and CPY are templates over the family's record,
// whose members carry the subfields' names (their widths are the family's).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/iface.h"
#include "core/iso8211.h"
#include "core/iso8211_fields.h"
#include "core/list.h"

template <typename R1>
inline const iso_sub iso_sou_sgf[] = {ISO_INT(R1, NST, "NST"), ISO_INT(R1, NLI, "NLI"),
                                      ISO_INT(R1, NIN, "NIN")};

template <typename Ins>
inline const iso_sub iso_sou_ins[] = {
    ISO_TXT(Ins, INT, "INT"), ISO_INT(Ins, SCA, "SCA"), ISO_TXT(Ins, NAM, "NAM"),
    ISO_TXT(Ins, NTL, "NTL"), ISO_TXT(Ins, TTL, "TTL"), ISO_TXT(Ins, NVL, "NVL"),
    ISO_TXT(Ins, TVL, "TVL"), ISO_TXT(Ins, NTR, "NTR"), ISO_TXT(Ins, TTR, "TTR"),
    ISO_TXT(Ins, NVR, "NVR"), ISO_TXT(Ins, TVR, "TVR"), ISO_TXT(Ins, NRL, "NRL"),
    ISO_TXT(Ins, TRL, "TRL"), ISO_TXT(Ins, NSL, "NSL"), ISO_TXT(Ins, TSL, "TSL"),
    ISO_TXT(Ins, NRR, "NRR"), ISO_TXT(Ins, TRR, "TRR"), ISO_TXT(Ins, NSR, "NSR"),
    ISO_TXT(Ins, TSR, "TSR")};

template <typename R2>
inline const iso_sub iso_sou_lgi[] = {ISO_TXT(R2, NAM, "NAM"), ISO_INT(R2, STR, "STR")};

template <typename R1>
inline const iso_sub iso_sou_cpy[] = {ISO_TXT(R1, CPZ, "CPZ")};

// Reads the `count` INS fields of record `rec` of the file `file` on the list
// *open_files into a new block of `count` chained inset records (*insets;
// left untouched when count < 1). False after "sou_r1->tag_ins==NULL" when
// memory is exhausted (*insets null); a subfield the file does not hold
// stays empty.
template <typename Ins>
bool iso_sou_read_insets(CDF** open_files, const char* file, int16_t rec, int32_t count,
                         Ins** insets) {
  if (count <= 0) return true;
  *insets = iso_alloc_records<Ins>(count);
  if (!*insets) {
    iError("sou_r1->tag_ins==NULL");
    return false;
  }
  for (int32_t i = 0; i < count; ++i)
    iso_extract(open_files, file, rec, "INS", static_cast<int16_t>(i + 1), &(*insets)[i],
                iso_sou_ins<Ins>, iso_count(iso_sou_ins<Ins>));
  return true;
}

// The SPR field: NFL and NFC are the numbers of tile rows and columns.
struct iso_spr {
  int32_t NUL, NUS, NLL, NLS, NFL, NFC, PNC, PNL, COD, ROD, POR, PCB, PVB;
  char BAD[13];  // image file name
  char TIF[3];   // "Y" when a tile index map (TIM field) follows
};

extern const iso_sub iso_spr_subs[15];

// True when the SPR field announces a tile index map (TIF begins with 'Y').
inline bool iso_spr_has_tim(const iso_spr& spr) { return spr.TIF[0] == 'Y'; }

// Appends the fifteen SPR lines of a listing: each label cut or padded to
// 15 characters, the integers followed by one blank unless
// `blank_after_integers` is false (the transmittal header's listing).
void iso_list_spr(TEXT_LIST* list, const iso_spr& spr, bool blank_after_integers = true);

// The metric support coefficients: NCD, SDC and MPC hold 8, 14 and 20 of
// them.
enum : int32_t { ISO_SOU_NCD = 8, ISO_SOU_SDC = 14, ISO_SOU_MPC = 20, ISO_SOU_COEFFICIENTS = 42 };
static_assert(ISO_SOU_NCD + ISO_SOU_SDC + ISO_SOU_MPC == ISO_SOU_COEFFICIENTS,
              "NCD, SDC and MPC make 42");

// Reads the NCD, SDC and MPC fields of record `rec` of the file `file` on
// the list *open_files into `coefficients`, in the order listed above. A
// field or subfield the file does not hold leaves its values untouched (a
// field without any of them is reported as iso_extract does).
void iso_sou_read_coefficients(CDF** open_files, const char* file, int16_t rec,
                               double coefficients[ISO_SOU_COEFFICIENTS]);

// Appends the 42 coefficient lines of a listing ("NCD->TSF" .. "MPC->DXA",
// each label cut or padded to 15 characters, the value as "%22lf").
void iso_sou_list_coefficients(TEXT_LIST* list, const double coefficients[ISO_SOU_COEFFICIENTS]);
