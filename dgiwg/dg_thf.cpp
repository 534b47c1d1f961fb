// DGIWG header set and transmittal header file (THF).
//
// Records read (ISO 8211 field: subfields; coordinates in seconds of arc):
//   record 1   001: RTY RID
//              VDR: MSD VOO ADR NOV NOF URF EDN DAT (CDV07 when the VDR has
//                   no DAT subfield: product type 2)
//              FDR: NAM STR PRT SWO SWA NEO NEA, one occurrence per data set
//   record 2   001: RTY RID
//              QSR: QSS QOD DAT (type 2: CDV10) QLE
//              QUV: SRC DAT SPA (type 2: SRC1 CDV12 SPA1 SRC2 CDV22 SPA2)
// NOF sizes the data set list: it must lie in 0 .. DG_MAX_DATA_SETS and
// record 1 must hold that many FDR fields.
//
// The product type comes from the first data set's PRT: "ASRP" gives 1 (2
// when the VDR has no DAT), "USRP" 3, "SRG" 4, "CRP" 6, anything else 0 (2
// without DAT). It decides the data set names: ASRP (type 1) names gain
// "01", SRG names begin with the transmittal header's own stem.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "dgiwg/dg_util.h"

namespace dgiwg {

namespace {

const iso_sub kId1[] = {ISO_TXT(thf_r1, RTY, "RTY"), ISO_INT(thf_r1, RID, "RID")};
const iso_sub kId2[] = {ISO_TXT(thf_r2, RTY, "RTY"), ISO_INT(thf_r2, RID, "RID")};
const iso_sub kQuv[] = {ISO_TXT(thf_r2, SRC, "SRC"), ISO_TXT(thf_r2, DAT1, "DAT"),
                        ISO_TXT(thf_r2, SPA, "SPA")};
const iso_sub kQuvCdv[] = {ISO_TXT(thf_r2, SRC, "SRC1"),   ISO_TXT(thf_r2, DAT1, "CDV12"),
                           ISO_TXT(thf_r2, SPA, "SPA1"),   ISO_TXT(thf_r2, SRC2, "SRC2"),
                           ISO_TXT(thf_r2, DAT2, "CDV22"), ISO_TXT(thf_r2, SPA2, "SPA2")};

bool begins(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The product type from the first data set's product text.
int32_t type_of(const char* prt, int32_t type) {
  if (begins(prt, "ASRP") && type != DG_ASRP_CDV) return DG_ASRP;
  if (begins(prt, "SRG")) return DG_SRG;
  if (begins(prt, "USRP")) return DG_USRP;
  if (begins(prt, "CRP")) return DG_CRP;
  return type;
}

// The transmittal header's own stem: its file name less a version suffix
// (";1") and its extension.
std::string thf_stem(const char* name) {
  std::string stem(name);
  const size_t version = stem.find(';');
  if (version != std::string::npos) stem.resize(version);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  return stem;
}

// The data set name as the readers use it; false after a message when it
// does not fit its field.
bool adjust_name(dg_fdr* fdr, int32_t type, const char* thf_name, const char* file) {
  std::string name = fdr->NAM;
  if (type == DG_ASRP) {
    name += "01";
  } else if (type == DG_SRG) {
    // The THF's stem replaces as many leading characters of the name.
    const std::string stem = thf_stem(thf_name);
    name = stem + (name.size() > stem.size() ? name.substr(stem.size()) : std::string());
  }
  if (text_copy(fdr->NAM, name.c_str()) != 1) {
    iError("%s: data set name %s is too long", file, name.c_str());
    return false;
  }
  return true;
}

// Reads the open THF into the set; false after a message.
bool read_file(dgiwg_header_set* set, const dg_iso_file& file) {
  thf_file& thf = set->thf;
  thf_r1& r1 = thf.r1;
  thf_r2& r2 = thf.r2;
  const char* name = file.name();
  std::vector<dg_record> records;
  if (!dg_index_records(file, &records)) return false;
  if (records.size() < 2) {
    iError("%s holds %d records, not the transmittal and security records", name,
           static_cast<int>(records.size()));
    return false;
  }

  // A VDR without a DAT subfield dates the product with CDV labels.
  int32_t type = DG_NONE;
  const bool cdv = !dg_has_subfield(file, "VDR", "DAT");
  if (cdv) type = DG_ASRP_CDV;
  dg_extract(file, 1, "001", 1, &r1, kId1, iso_count(kId1));
  if (!dg_extract_required(file, 1, "VDR", 1, &r1, cdv ? kDgVdrCdv : kDgVdrDat,
                           iso_count(kDgVdrDat)))
    return false;
  const int32_t fdr_fields = dg_count_fields(file, 1, "FDR");
  if (!iso_count_ok(name, "VDR->NOF", r1.NOF, DG_MAX_DATA_SETS)) return false;
  if (r1.NOF > fdr_fields) {
    iError("%s holds NOF %ld but %ld FDR fields", name, static_cast<long>(r1.NOF),
           static_cast<long>(fdr_fields));
    return false;
  }

  if (r1.NOF > 0) {
    r1.tag_fdr = iso_alloc_records<dg_fdr>(r1.NOF);
    if (!r1.tag_fdr) {
      iError("Memory allocation for thf_r1->tag_fdr failed!");
      return false;
    }
  }
  for (int32_t j = 0; j < r1.NOF; ++j) {
    dg_fdr& fdr = r1.tag_fdr[j];
    if (!dg_extract_required(file, 1, "FDR", static_cast<int16_t>(j + 1), &fdr, kDgFdr,
                             iso_count(kDgFdr)))
      return false;
    fdr.SWO /= DG_SECONDS;
    fdr.SWA /= DG_SECONDS;
    fdr.NEO /= DG_SECONDS;
    fdr.NEA /= DG_SECONDS;
    std::memcpy(fdr.dir_name, fdr.NAM, sizeof fdr.dir_name);
    if (j == 0) type = type_of(fdr.PRT, type);
    if (!adjust_name(&fdr, type, thf.thf_spec.name, name)) return false;
  }
  thf.product_type = type;

  dg_extract(file, 2, "001", 1, &r2, kId2, iso_count(kId2));
  const bool cdv_dates = type == DG_ASRP_CDV;
  dg_extract(file, 2, "QSR", 1, &r2, cdv_dates ? kDgQsrCdv<thf_r2> : kDgQsrDat<thf_r2>,
             iso_count(kDgQsrDat<thf_r2>));
  if (cdv_dates)
    dg_extract(file, 2, "QUV", 1, &r2, kQuvCdv, iso_count(kQuvCdv));
  else
    dg_extract(file, 2, "QUV", 1, &r2, kQuv, iso_count(kQuv));
  return true;
}

}  // namespace

int16_t dgiwg_init_set(dgiwg_header_set* set) {
  if (iGetDir(&set->start_spec.dir) != 1) {
    iError("failed to retrieve startup directory");
    return 0;
  }
  set->thf.thf_spec = set->start_spec;
  set->cdf_list = nullptr;
  set->cancelled = 0;
  return 1;
}

bool dg_begin_thf_read(dgiwg_header_set* set) {
  thf_file& thf = set->thf;
  // A re-read replaces what an earlier read left.
  dgiwg_release_thf(&thf);
  const FILE_SPEC chosen = thf.thf_spec;
  std::memset(&thf, 0, sizeof thf);
  set->thf_read = 0;
  return iSetFileSpecCwd(&thf.thf_spec, chosen.name, "THF") == 1;
}

int16_t dgiwg_read_thf(dgiwg_header_set* set) {
  thf_file& thf = set->thf;
  if (!dg_begin_thf_read(set)) return 0;
  dg_iso_file file(set, thf.thf_spec.name);
  if (!file.ok()) {
    iError("Error on isoOpen  of THF.");
    return 0;
  }
  const bool ok = read_file(set, file);
  if (file.close() != 0) iError("Error in closing the THF.");
  if (!ok) {
    dgiwg_release_thf(&thf);
    return 0;
  }
  set->thf_read = 1;
  return 1;
}

int16_t dgiwg_release_thf(thf_file* thf) {
  for (thf_file* t = thf; t; t = t->next) {
    iFree(t->r1.tag_fdr);
    t->r1.tag_fdr = nullptr;
  }
  return 1;
}

std::string dgiwg_held_product(const dgiwg_header_set* set) {
  switch (set->thf.product_type) {
    case DG_ASRP:
    case DG_ASRP_CDV:
    case DG_ASRP_5:
      return "ASRP";
    case DG_USRP:
      return "USRP";
    case DG_SRG:
      return "SRG";
    case DG_CRP:
      return "CRP";
    default:
      break;
  }
  const dg_fdr* fdr = set->thf.r1.NOF > 0 ? set->thf.r1.tag_fdr : nullptr;
  std::string word;
  for (const char* c = fdr ? fdr->PRT : ""; std::isalnum(static_cast<unsigned char>(*c)); ++c)
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return word;
}

namespace {
bool iso8211_raster(const std::string& word) {
  return word == "ASRP" || word == "USRP" || word == "SRG";
}
}  // namespace

int16_t dgiwg_holds(const dgiwg_header_set* set, const char* asked, int16_t listing) {
  std::string held = dgiwg_held_product(set);
  // A header that names no product is left to the readers, which refuse it.
  if (held.empty()) return 1;
  // ASRP, USRP and SRG share one import, read as the header's product type
  // decides whichever of the three words asked; one listing, "DGIWG",
  // shows the three.
  if (iso8211_raster(held) && iso8211_raster(asked)) return 1;
  if (listing) held = std::string(import_listing_word(held.c_str()));
  if (held == asked) return 1;
  return import_wrong_product(held.c_str(), asked, listing);
}

void dgiwg_data_set_names(int32_t product_type, const dg_fdr* fdr, char* dir, char* stem) {
  // Names are at most 11 characters (their fields' width): the texts below
  // fit SZ_DG_NAMES bytes.
  dir[0] = stem[0] = '\0';
  switch (product_type) {
    case DG_SRG:
      std::snprintf(stem, SZ_DG_NAMES, "%.11s", fdr->NAM);
      break;
    case DG_ASRP: {  // the name already ends in "01"; the standard layout adds "01" again
      const char* more = fdr->layout == DG_LAYOUT_STANDARD ? "01" : "";
      std::snprintf(dir, SZ_DG_NAMES, "%.11s%s",
                    fdr->layout == DG_LAYOUT_NAME_DIR ? fdr->dir_name : fdr->NAM, more);
      std::snprintf(stem, SZ_DG_NAMES, "%.11s%s", fdr->NAM, more);
      break;
    }
    case DG_ASRP_CDV:
      std::snprintf(dir, SZ_DG_NAMES, "ASRP/%.11s", fdr->dir_name);
      std::snprintf(stem, SZ_DG_NAMES, "%.11s01", fdr->NAM);
      break;
    default:
      std::snprintf(dir, SZ_DG_NAMES, "%.11s", fdr->dir_name);
      std::snprintf(stem, SZ_DG_NAMES, "%.11s01", fdr->NAM);
      break;
  }
}

}  // namespace dgiwg
