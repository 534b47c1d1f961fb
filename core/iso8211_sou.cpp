// Fields shared by the ARC and DGIWG source files: the SPR table and
// listing, and the metric support coefficients.
#include "core/iso8211_sou.h"

#include <cstdio>

// The order and kinds follow iso_spr. BAD is a name, so a file name too long for its 13 bytes
// makes iso_extract answer -1 and leaves BAD empty.
const iso_sub iso_spr_subs[15] = {
    ISO_INT(iso_spr, NUL, "NUL"), ISO_INT(iso_spr, NUS, "NUS"), ISO_INT(iso_spr, NLL, "NLL"),
    ISO_INT(iso_spr, NLS, "NLS"), ISO_INT(iso_spr, NFL, "NFL"), ISO_INT(iso_spr, NFC, "NFC"),
    ISO_INT(iso_spr, PNC, "PNC"), ISO_INT(iso_spr, PNL, "PNL"), ISO_INT(iso_spr, COD, "COD"),
    ISO_INT(iso_spr, ROD, "ROD"), ISO_INT(iso_spr, POR, "POR"), ISO_INT(iso_spr, PCB, "PCB"),
    ISO_INT(iso_spr, PVB, "PVB"), ISO_NAM(iso_spr, BAD, "BAD"), ISO_TXT(iso_spr, TIF, "TIF")};

void iso_list_spr(TEXT_LIST* list, const iso_spr& spr, bool blank_after_integers) {
  // The rows keep the field order of the SPR field, so the listing shows the 13 integers before
  // BAD and TIF.
  const struct {
    const char* label;
    int32_t value;
  } rows[] = {{"SPR->NUL", spr.NUL}, {"SPR->NUS", spr.NUS}, {"SPR->NLL", spr.NLL},
              {"SPR->NLS", spr.NLS}, {"SPR->NFL", spr.NFL}, {"SPR->NFC", spr.NFC},
              {"SPR->PNC", spr.PNC}, {"SPR->PNL", spr.PNL}, {"SPR->COD", spr.COD},
              {"SPR->ROD", spr.ROD}, {"SPR->POR", spr.POR}, {"SPR->PCB", spr.PCB},
              {"SPR->PVB", spr.PVB}};
  for (const auto& r : rows) {
    // The two formats differ only in the trailing blank after the number.
    if (blank_after_integers)
      text_list_addf(list, "%-15.15s%ld ", r.label, static_cast<long>(r.value));
    else
      text_list_addf(list, "%-15.15s%ld", r.label, static_cast<long>(r.value));
  }
  text_list_addf(list, "%-15.15s%s", "SPR->BAD", spr.BAD);
  text_list_addf(list, "%-15.15s%s", "SPR->TIF", spr.TIF);
}

namespace {

// Labels of the coefficients, in the order they are kept.
const char* const kCoefficientLabels[ISO_SOU_COEFFICIENTS] = {
    "TSF", "GSF", "TTT", "GTT", "NSF", "ESF", "NTT", "ETT",                // NCD
    "AX1", "AX2", "AX3", "AX4", "AX5", "AX6", "AX7",                       // SDC
    "BX1", "BX2", "BX3", "BX4", "BX5", "BX6", "BX7",                       //
    "CX1", "CX2", "CX3", "CX4", "CX5", "CX6", "CX7", "CX8", "CX9", "CXA",  // MPC
    "DX1", "DX2", "DX3", "DX4", "DX5", "DX6", "DX7", "DX8", "DX9", "DXA"};

// The fields that hold them: tag, first coefficient, how many.
const struct {
  // The first coefficients are 0, 8 and 22, the running sums of the counts before each field,
  // matching kCoefficientLabels.
  const char* tag;
  int first, count;
} kCoefficientFields[] = {{"NCD", 0, ISO_SOU_NCD},
                          {"SDC", ISO_SOU_NCD, ISO_SOU_SDC},
                          {"MPC", ISO_SOU_NCD + ISO_SOU_SDC, ISO_SOU_MPC}};

}  // namespace

void iso_sou_read_coefficients(CDF** open_files, const char* file, int16_t rec,
                               double coefficients[ISO_SOU_COEFFICIENTS]) {
  for (const auto& f : kCoefficientFields) {
    // The array is sized to MPC's 20, the largest count of the three fields.
    iso_sub subs[ISO_SOU_MPC];
    // Each offset is the coefficient's index times sizeof(double), so the array itself serves as
    // the record. For example, SDC's AX1 at index 8 lands at offset 64.
    for (int i = 0; i < f.count; ++i)
      subs[i] = iso_sub{kCoefficientLabels[f.first + i], ISO_KIND_REAL,
                        sizeof(double) * static_cast<size_t>(f.first + i), sizeof(double)};
    // The result is ignored: a missing field keeps the earlier values in its slots and only shows
    // iso_extract's message.
    iso_extract(open_files, file, rec, f.tag, 1, coefficients, subs, f.count);
  }
}

void iso_sou_list_coefficients(TEXT_LIST* list, const double coefficients[ISO_SOU_COEFFICIENTS]) {
  for (const auto& f : kCoefficientFields) {
    for (int i = 0; i < f.count; ++i) {
      // 16 bytes hold the longest label, such as "MPC->DXA" with its NUL.
      char label[16];
      std::snprintf(label, sizeof label, "%s->%s", f.tag, kCoefficientLabels[f.first + i]);
      // %22lf prints each value right-aligned in 22 columns with six decimals.
      text_list_addf(list, "%-15.15s%22lf", label, coefficients[f.first + i]);
    }
  }
}
