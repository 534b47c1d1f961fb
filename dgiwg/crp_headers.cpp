// CRP header readers: the transmittal header text and the data set texts
// into the shared header records.
//
// Keys read (section: keys; seconds of arc divided by 3600; * the keys an
// import of the data set needs, see crp_data_set_problem):
//   THF  VDR:  MSD VOO ADR NOV NOF URF EDN DAT
//        FDRj: NAM STR PRT SWO SWA NEO NEA           (j = 1 .. NOF)
//        QSR:  QSS QOD DAT QLE
//        QUV:  SRC2 CDV22 SPA2                       (the QUV source, date, area)
//   data set text <NAM>.txt:
//        DRF:  NSH NSV NOZ* NOS
//        DSI:  PRT NAM
//        GEN:  STR ZNA* SWO SWA NEO NEA SCA* PSP IMR LSO* PSO* TXT ARV* BRV*
//        SPR:  NUL NUS NLL NLS NFL NFC PNC PNL COD ROD POR PCB PVB BAD* TIF
//        SGFk: NST NLI NIN            SORk: 27 keys (CDV, CDV27: the dates)
//        RCIk: LAT1 LON1 .. LATn LONn PRRk: PRN PCO PAA PAB PAC PAE XOR YOR
//        QSRk: QSS QOD CDV10 QLE      CPYk: CPZ        LGI: NAM STR (legends)
//        QSR:  QSS QOD CDV10 QLE      QUV: EDN CDV07 CDV10 REC REV SRC CDV22
//                                          SPA CDV20 CDV21
//        ASH:  AAH UNIaah             ASV: AAV UNIaav
// The text holds one image record per data set: the NOZ image records all
// read DSI, GEN and SPR; the NSH (NSV) accuracy records all read ASH (ASV).
// A missing file, section or key is no failure: its values stay zero or
// empty (a section without any of its keys is reported, "crpExtractSUBF
// failure"; a data set whose text is missing, one note instead). A value
// that is refused (a number that does not fit, a name with a path, a key
// given twice) fails the read.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "dgiwg/crp.h"
#include "dgiwg/dg_util.h"

namespace dgiwg {

namespace {

const char* const kNone[] = {nullptr};

// The keys the texts share with the DGIWG header files are read with those
// files' tables (dgiwg/dg_util.h, core/iso8211_sou.h); these are the texts'
// own.
// The QUV values land where the listing of a CRP transmittal shows them.
const iso_sub kThfQuv[] = {ISO_TXT(thf_r2, SRC, "SRC2"), ISO_TXT(thf_r2, DAT1, "CDV22"),
                           ISO_TXT(thf_r2, SPA, "SPA2")};

const iso_sub kSeries[] = {ISO_INT(dg_series, ZNA, "ZNA"), ISO_INT(dg_series, SCA, "SCA"),
                           ISO_INT(dg_series, BRV, "BRV")};
const iso_sub kQuv[] = {ISO_INT(qal_qup, EDN, "EDN"),    ISO_TXT(qal_qup, DAT1, "CDV07"),
                        ISO_TXT(qal_qup, DAT2, "CDV10"), ISO_INT(qal_qup, REC, "REC"),
                        ISO_INT(qal_qup, REV, "REV"),    ISO_TXT(qal_qup, SRC, "SRC"),
                        ISO_TXT(qal_qup, DAT3, "CDV22"), ISO_TXT(qal_qup, SPA, "SPA"),
                        ISO_TXT(qal_qup, DAT4, "CDV20"), ISO_TXT(qal_qup, DAT5, "CDV21")};
const iso_sub kAsh[] = {ISO_INT(qal_ash, AAH, "AAH"), ISO_TXT(qal_ash, UNIaah, "UNIaah")};
const iso_sub kAsv[] = {ISO_INT(qal_asv, AAV, "AAV"), ISO_TXT(qal_asv, UNIaav, "UNIaav")};

// Reads a section: none of its keys found is reported with `message`
// (unless the whole text is missing: that has been noted once) and the
// read goes on; false only after a refused value.
bool optional(const crp_text& text, const char* section, void* dst, const iso_sub* subs, int n,
              const char* message = "crpExtractSUBF failure") {
  const int found = crp_extract(text, section, dst, subs, n, kNone);
  if (found == 0 && message && !text.missing) iError("%s", message);
  return found >= 0;
}

std::string numbered(const char* section, int32_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%ld", section, static_cast<long>(k));
  return name;
}

// A name used as a file or directory name below the product directory:
// plain (no separator, not starting with a dot). An empty name is a key
// that is missing: nothing is found under it.
bool plain_name(const char* file, const char* what, const char* name) {
  if (name[0] != '.' && !std::strpbrk(name, "/\\")) return true;
  iError("%s: %s \"%s\" is not a usable file name", file, what, name);
  return false;
}

// The 5-degree band of a coordinate, as the disc's directories number them.
long band(double v) {
  const long b = static_cast<long>(std::trunc(v / 5)) * 5;
  return v >= 0 ? b : b - 5;
}

// The data set entry of data set n (1-based), null when there is none.
dg_fdr* fdr_of(dgiwg_header_set* set, int32_t n) {
  if (n < 1 || n > set->thf.r1.NOF) return nullptr;
  return &set->thf.r1.tag_fdr[n - 1];
}

// The data set text's name and its path below the THF's directory.
std::string text_name(const dg_fdr* fdr) {
  char name[SZ_DG_NAMES];
  std::snprintf(name, sizeof name, "%.11s.txt", fdr->NAM);
  return name;
}

// Reads the data set text of `fdr` from inside the data set's directory
// (left again on return) into *text: 1, or 0 after a message (the THF's
// directory cannot be entered, the text cannot be read). A text whose
// directory or file is missing, or whose name is no regular file (never
// opened, so that a FIFO cannot hold the run), answers 1 with an empty text
// marked missing. One that the system cannot look at is neither: its read
// fails with the system's reason, as that of one the user may not read
// does.
int16_t read_data_set_text(const dgiwg_header_set* set, const dg_fdr* fdr, crp_text* text) {
  dg_dirs dirs;
  if (!dirs.ok()) {
    iError("Can't get current directory!");
    return 0;
  }
  if (!dirs.to(set->thf.thf_spec.dir)) return 0;
  const std::string name = text_name(fdr);
  const std::string path = crp_data_set_dir(fdr) + "/" + name;
  struct stat info;
  const int looked = fdr->NAM[0] != '\0' ? file_stat(path.c_str(), &info) : ENOENT;
  const bool not_regular = looked == 0 && !S_ISREG(info.st_mode);
  if (file_stat_absent(looked) || not_regular) {
    *text = crp_text{};
    text->path = path;
    text->missing = true;
    text->not_regular = not_regular;
    return 1;
  }
  dirs.push(crp_data_set_dir(fdr).c_str());
  return crp_text_read(name.c_str(), text);
}

// Runs `read` on the data set text of `fdr` from inside the data set's
// directory (left again on return); false after a message. A missing text
// is read as an empty one (its values stay zero or empty), noted once per
// transmittal read when `note_missing`.
template <typename Read>
bool with_data_set(const dgiwg_header_set* set, dg_fdr* fdr, bool note_missing, Read read) {
  crp_text text;
  if (read_data_set_text(set, fdr, &text) != 1) return false;
  if (text.missing && note_missing && fdr->text_noted == 0) {
    fdr->text_noted = 1;
    if (text.not_regular)
      iNote("CRP data set %s: its header text %s is not a regular file; its values stay empty",
            fdr->NAM, text.path.c_str());
    else
      iNote("CRP data set %s has no header text %s: its values stay empty", fdr->NAM,
            text.path.c_str());
  }
  dg_dirs dirs;
  if (!dirs.ok() || !dirs.to(set->thf.thf_spec.dir)) return false;
  if (!text.missing) dirs.push(crp_data_set_dir(fdr).c_str());
  const std::string name = text_name(fdr);
  return read(text, name.c_str());
}

// Steps through the data sets a reader of data set n (-1: all) covers,
// calling `each(fdr, k)` for the k-th record (0-based) of its list.
template <typename Each>
bool each_data_set(dgiwg_header_set* set, int32_t n, Each each) {
  if (n == -1) {
    for (int32_t j = 1; j <= set->thf.r1.NOF; ++j)
      if (!each(fdr_of(set, j), j - 1)) return false;
    return true;
  }
  dg_fdr* fdr = fdr_of(set, n);
  if (!fdr) {
    iError("The transmittal holds no CRP data set %ld", static_cast<long>(n));
    return false;
  }
  return each(fdr, 0);
}

int32_t data_sets_read(const dgiwg_header_set* set, int32_t n) {
  return n == -1 ? set->thf.r1.NOF : 1;
}

// A zero tile index map of NFL x NFC entries when the SPR announces one
// (the text files carry none); false after a message.
bool zero_tim(const char* file, const dg_spr& spr, const char* what, tag_tim_rec** out) {
  if (!iso_spr_has_tim(spr)) return true;
  const int64_t entries = static_cast<int64_t>(spr.NFL) * spr.NFC;
  if (entries < 1 || entries > DG_MAX_TILES) {
    iError("%s holds a tile index map of %ld x %ld tiles", file, static_cast<long>(spr.NFL),
           static_cast<long>(spr.NFC));
    return false;
  }
  auto* tim = static_cast<tag_tim_rec*>(iAlloc(sizeof(tag_tim_rec)));
  if (!tim) {
    iError("%s->tag_tim == NULL", what);
    return false;
  }
  tim->TSI = static_cast<int32_t*>(iAllocArray(static_cast<size_t>(entries), sizeof(int32_t)));
  if (!tim->TSI) {
    iError("%s->tag_tim->TSI == NULL", what);
    iso_free_tim(&tim);
    return false;
  }
  *out = tim;
  return true;
}

// SPR of an image or legend record, its counts and its file name checked.
bool read_spr(const crp_text& text, const char* file, dg_spr* spr) {
  return optional(text, "SPR", spr, iso_spr_subs, iso_count(iso_spr_subs)) &&
         iso_count_ok(file, "SPR->NFL", spr->NFL, DG_MAX_TILE_ROWS) &&
         iso_count_ok(file, "SPR->NFC", spr->NFC, DG_MAX_TILE_ROWS) &&
         plain_name(file, "SPR->BAD", spr->BAD);
}

bool read_image(const crp_text& text, const char* file, gen_r2* img) {
  if (!optional(text, "DSI", img, kDgDsi, iso_count(kDgDsi)) ||
      !optional(text, "GEN", img, kDgGenArc, iso_count(kDgGenArc)) ||
      !read_spr(text, file, &img->spr))
    return false;
  img->SWO /= DG_SECONDS;
  img->SWA /= DG_SECONDS;
  img->NEO /= DG_SECONDS;
  img->NEA /= DG_SECONDS;
  img->LSO /= DG_SECONDS;
  img->PSO /= DG_SECONDS;
  if (iSetFileSpecCwd(&img->img_spec, img->spr.BAD, "IMG") != 1) return false;
  return zero_tim(file, img->spr, "gen_r2", &img->tag_tim);
}

bool read_gen_file(const crp_text& text, const char* file, gen_file* gen) {
  if (!optional(text, "DRF", gen, kDgDrf, iso_count(kDgDrf))) return false;
  if (!iso_count_ok(file, "DRF->NSH", gen->NSH, DG_MAX_ACCURACY) ||
      !iso_count_ok(file, "DRF->NSV", gen->NSV, DG_MAX_ACCURACY) ||
      !iso_count_ok(file, "DRF->NOZ", gen->NOZ, DG_MAX_IMAGES) ||
      !iso_count_ok(file, "DRF->NOS", gen->NOS, DG_MAX_SOURCES))
    return false;
  if (iSetFileSpecCwd(&gen->gen_spec, file, "TXT") != 1) return false;
  if (gen->NOZ > 0) {
    gen->r2 = iso_alloc_records<gen_r2>(gen->NOZ);
    if (!gen->r2) {
      iError("gen_r2 == NULL");
      return false;
    }
  }
  for (gen_r2* img = gen->r2; img; img = img->next)
    if (!read_image(text, file, img)) return false;
  return true;
}

bool read_outline(const crp_text& text, const char* file, int32_t k, sou_file* sou) {
  const std::string section = numbered("RCI", k);
  const int32_t n = crp_count_lat(text, section.c_str());
  if (n == 0) return true;
  const crp_section* sec = crp_find_section(text, section.c_str(), nullptr);
  std::vector<dg_point> points(static_cast<size_t>(n));
  std::vector<iso_sub> subs;
  std::vector<std::string> labels;
  labels.reserve(2 * static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    labels.push_back(numbered("LON", i));
    labels.push_back(numbered("LAT", i));
  }
  for (int32_t i = 0; i < n; ++i) {
    dg_point one{};
    const iso_sub pair[] = {{labels[2 * static_cast<size_t>(i)].c_str(), ISO_KIND_REAL,
                             offsetof(dg_point, lon), sizeof(double)},
                            {labels[2 * static_cast<size_t>(i) + 1].c_str(), ISO_KIND_REAL,
                             offsetof(dg_point, lat), sizeof(double)}};
    if (crp_extract(text, sec->name.c_str(), &one, pair, 2, kNone) < 0) return false;
    points[static_cast<size_t>(i)] = dg_point{one.lon / DG_SECONDS, one.lat / DG_SECONDS};
  }
  sou->rci = static_cast<dg_point*>(iAllocArray(points.size(), sizeof(dg_point)));
  if (!sou->rci) {
    iError("Failed to allocate memory for rci");
    return false;
  }
  std::memcpy(sou->rci, points.data(), points.size() * sizeof(dg_point));
  sou->n_rci = static_cast<int16_t>(n);
  bool failed = false;
  sou->r1->tag_rci =
      dg_outline_chain(points, "Failed to allocate memory for sou_r1->tag_rci", &failed);
  (void)file;
  return !failed;
}

bool read_source(const crp_text& text, const char* file, int32_t k, sou_file* sou) {
  sou->number = static_cast<int16_t>(k);
  if (iSetFileSpecCwd(&sou->sou_spec, file, "TXT") != 1) return false;
  sou->r1 = static_cast<sou_r1*>(iAlloc(sizeof(sou_r1)));
  if (!sou->r1) {
    iError("ptr_sou_file->r1 == NULL");
    return false;
  }
  sou_r1* r1 = sou->r1;
  if (!optional(text, numbered("SGF", k).c_str(), r1, iso_sou_sgf<sou_r1>,
                iso_count(iso_sou_sgf<sou_r1>)) ||
      !optional(text, numbered("SOR", k).c_str(), r1, kDgSorCdv, iso_count(kDgSorCdv)) ||
      !read_outline(text, file, k, sou) ||
      !optional(text, numbered("PRR", k).c_str(), r1, kDgPrr, iso_count(kDgPrr)) ||
      !optional(text, numbered("QSR", k).c_str(), r1, kDgQsrCdv<sou_r1>,
                iso_count(kDgQsrCdv<sou_r1>)) ||
      !optional(text, numbered("CPY", k).c_str(), r1, iso_sou_cpy<sou_r1>,
                iso_count(iso_sou_cpy<sou_r1>)))
    return false;
  r1->LON /= DG_SECONDS;
  r1->LAT /= DG_SECONDS;
  r1->PAA /= DG_SECONDS;
  r1->PAB /= DG_SECONDS;
  r1->PAC /= DG_SECONDS;
  r1->PAE /= DG_SECONDS;
  if (!iso_count_ok(file, "SGF->NLI", r1->NLI, DG_MAX_LEGENDS)) return false;
  if (r1->NLI < 1) return true;
  sou->r2 = iso_alloc_records<sou_r2>(r1->NLI);
  if (!sou->r2) {
    iError("ptr_sou_file->r2 == NULL");
    return false;
  }
  for (sou_r2* leg = sou->r2; leg; leg = leg->next) {
    if (!optional(text, "LGI", leg, iso_sou_lgi<sou_r2>, iso_count(iso_sou_lgi<sou_r2>)) ||
        !read_spr(text, file, &leg->spr))
      return false;
    if (iSetFileSpecCwd(&leg->leg_spec, leg->spr.BAD, "L??") != 1 ||
        !zero_tim(file, leg->spr, "sou_r2", &leg->tag_tim))
      return false;
  }
  return true;
}

bool read_quality(const crp_text& text, const char* file, const gen_file* gen, qal_file* qal) {
  if (iSetFileSpecCwd(&qal->qal_spec, file, "TXT") != 1) return false;
  qal->r1 = static_cast<qal_r1*>(iAlloc(sizeof(qal_r1)));
  if (!qal->r1) {
    iError("ptr_qal_file->r1 == NULL");
    return false;
  }
  qal->r1->STR = -1;
  if (!optional(text, "QSR", &qal->r1->tag_qsr, kDgQsrCdv<qal_qsr>, iso_count(kDgQsrCdv<qal_qsr>),
                "crpExtractSUBF 1 failure") ||
      !optional(text, "QUV", &qal->r1->tag_qup, kQuv, iso_count(kQuv), "crpExtractSUBF 2 failure"))
    return false;
  if (gen->NSH > 0) {
    qal->r2 = iso_alloc_records<qal_r2>(gen->NSH);
    if (!qal->r2) {
      iError("ptr_qal_file->r2 == NULL");
      return false;
    }
  }
  for (qal_r2* r = qal->r2; r; r = r->next)
    if (!optional(text, "ASH", &r->tag_ash, kAsh, iso_count(kAsh), nullptr)) return false;
  if (gen->NSV > 0) {
    qal->r3 = iso_alloc_records<qal_r3>(gen->NSV);
    if (!qal->r3) {
      iError("ptr_qal_file->r3 == NULL");
      return false;
    }
  }
  for (qal_r3* r = qal->r3; r; r = r->next)
    if (!optional(text, "ASV", &r->tag_asv, kAsv, iso_count(kAsv), nullptr)) return false;
  return true;
}

// Reads the THF (and for `need_gen` the GEN list of data set n) first when
// not read; false after a message.
bool prerequisites(dgiwg_header_set* set, int32_t n, bool need_gen) {
  if (set->thf_read != 1) {
    iProcessEvents();
    if (crp_read_thf(set) != 1) {
      if (set->cancelled != 1) iError("Error on read of THF");
      return false;
    }
  }
  if (need_gen && set->gen_read != 1) {
    iProcessEvents();
    if (crp_read_gen(set, n) != 1) {
      if (set->cancelled != 1) iError("Error on read of GEN");
      return false;
    }
  }
  return true;
}

}  // namespace

std::string crp_data_set_problem(dgiwg_header_set* set, int32_t n) {
  const dg_fdr* fdr = fdr_of(set, n);
  if (!fdr) return "the transmittal names no such data set";
  crp_text text;
  if (read_data_set_text(set, fdr, &text) != 1) return "its header text cannot be read";
  if (text.not_regular) return "its header text " + text.path + " is not a regular file";
  if (text.missing) return "it has no header text " + text.path;
  // The image's zone, scale, origin, pixel counts and file.
  std::string absent;
  const struct {
    const char* section;
    const char* key;
    bool positive;  // a value of 0 or less is no use either
  } needed[] = {{"GEN", "ZNA", true},  {"GEN", "SCA", true}, {"GEN", "LSO", false},
                {"GEN", "PSO", false}, {"GEN", "ARV", true}, {"GEN", "BRV", true},
                {"SPR", "BAD", false}};
  for (const auto& k : needed) {
    const crp_section* sec = crp_find_section(text, k.section, nullptr);
    bool usable = false;
    if (sec) {
      const auto line = sec->index.find(k.key);
      if (line != sec->index.end() && !line->second.empty()) {
        const std::string& value = sec->keys[line->second.front()].value;
        usable = value.find_first_not_of(" \t") != std::string::npos &&
                 (!k.positive || std::atol(value.c_str()) > 0);
      }
    }
    if (!usable) absent += std::string(absent.empty() ? "" : ", ") + k.section + "->" + k.key;
  }
  if (absent.empty()) return "";
  return "its header text " + text_name(fdr) + " lacks " + absent;
}

std::string crp_data_set_dir(const dg_fdr* fdr) {
  const long lat = band(fdr->SWA);
  long lon = band(fdr->SWO);
  const char* lon_letter = lon < 0 ? "w" : "e";
  if (lon >= 180) {
    lon_letter = "w";
    lon = 360 - lon;
  } else if (lon < -180) {
    lon_letter = "e";
    lon += 360;
  }
  char dir[64];
  std::snprintf(dir, sizeof dir, "CRP/%.2s/%s%03ld00/%s%02ld00", fdr->NAM, lon_letter,
                std::labs(lon), lat < 0 ? "s" : "n", std::labs(lat));
  return dir;
}

int16_t crp_read_thf(dgiwg_header_set* set) {
  thf_file& thf = set->thf;
  if (!dg_begin_thf_read(set)) return 0;
  crp_text text;
  if (crp_text_read(thf.thf_spec.name, &text) != 1) return 0;
  const char* file = thf.thf_spec.name;
  thf_r1& r1 = thf.r1;
  auto fail = [&thf]() -> int16_t {
    dgiwg_release_thf(&thf);
    return 0;
  };
  if (!optional(text, "VDR", &r1, kDgVdrDat, iso_count(kDgVdrDat)) ||
      !iso_count_ok(file, "VDR->NOF", r1.NOF, DG_MAX_DATA_SETS))
    return fail();
  if (r1.NOF > 0) {
    r1.tag_fdr = iso_alloc_records<dg_fdr>(r1.NOF);
    if (!r1.tag_fdr) {
      iError("Memory allocation for thf_r1->tag_fdr failed!");
      return fail();
    }
  }
  for (int32_t j = 1; j <= r1.NOF; ++j) {
    dg_fdr& fdr = r1.tag_fdr[j - 1];
    if (!optional(text, numbered("FDR", j).c_str(), &fdr, kDgFdr, iso_count(kDgFdr)) ||
        !plain_name(file, "FDR->NAM", fdr.NAM))
      return fail();
    fdr.SWO /= DG_SECONDS;
    fdr.SWA /= DG_SECONDS;
    fdr.NEO /= DG_SECONDS;
    fdr.NEA /= DG_SECONDS;
    if (std::fabs(fdr.SWA) > 90 || std::fabs(fdr.NEA) > 90 || std::fabs(fdr.SWO) > 360 ||
        std::fabs(fdr.NEO) > 360 || fdr.SWA > fdr.NEA) {
      iError("%s: the corners of data set %s lie outside the globe", file, fdr.NAM);
      return fail();
    }
    std::memcpy(fdr.dir_name, fdr.NAM, sizeof fdr.dir_name);
  }
  thf.product_type = DG_CRP;
  if (!optional(text, "QSR", &thf.r2, kDgQsrDat<thf_r2>, iso_count(kDgQsrDat<thf_r2>)) ||
      !optional(text, "QUV", &thf.r2, kThfQuv, iso_count(kThfQuv)))
    return fail();
  set->thf_read = 1;
  return 1;
}

int16_t crp_read_gen(dgiwg_header_set* set, int32_t n) {
  if (!prerequisites(set, n, false)) return 0;
  for (gen_file* g = set->gen; g; g = g->next) dgiwg_release_sou(&g->sou);
  dgiwg_release_gen(&set->gen);
  set->gen_read = 0;
  const int32_t count = data_sets_read(set, n);
  if (count > 0) {
    set->gen = iso_alloc_records<gen_file>(count);
    if (!set->gen) {
      iError("Failed to allocate memory for gen_file.");
      return 0;
    }
  }
  const bool ok = each_data_set(set, n, [set](dg_fdr* fdr, int32_t k) {
    return with_data_set(set, fdr, true, [&](const crp_text& text, const char* file) {
      return read_gen_file(text, file, &set->gen[k]);
    });
  });
  if (!ok) {
    dgiwg_release_gen(&set->gen);
    return 0;
  }
  set->gen_read = 1;
  return 1;
}

int16_t crp_read_gen_one(dgiwg_header_set* set, int32_t n, int32_t* ZNA, int32_t* SCA,
                         int32_t* BRV) {
  if (!prerequisites(set, n, false)) return 0;
  dg_series series{};
  // Quiet about a missing text: the import says so when it needs the data
  // set.
  const bool ok = each_data_set(set, n == -1 ? 1 : n, [&](dg_fdr* fdr, int32_t) {
    return with_data_set(set, fdr, false, [&](const crp_text& text, const char*) {
      return optional(text, "GEN", &series, kSeries, iso_count(kSeries));
    });
  });
  if (!ok) return 0;
  *ZNA = series.ZNA;
  *SCA = series.SCA;
  *BRV = series.BRV;
  return 1;
}

int16_t crp_read_sou(dgiwg_header_set* set, int32_t n) {
  auto fail = [set]() -> int16_t {
    for (gen_file* g = set->gen; g; g = g->next) dgiwg_release_sou(&g->sou);
    if (set->gen) set->gen->sou_read = 0;
    return 0;
  };
  if (!prerequisites(set, n, true)) return fail();
  for (gen_file* g = set->gen; g; g = g->next) dgiwg_release_sou(&g->sou);
  const bool ok = each_data_set(set, n, [set](dg_fdr* fdr, int32_t k) {
    gen_file* gen = &set->gen[k];
    if (gen->NOS < 1) return true;
    gen->sou = iso_alloc_records<sou_file>(gen->NOS);
    if (!gen->sou) {
      iError("sou_file == NULL");
      return false;
    }
    return with_data_set(set, fdr, true, [&](const crp_text& text, const char* file) {
      for (int32_t s = 1; s <= gen->NOS; ++s)
        if (!read_source(text, file, s, &gen->sou[s - 1])) return false;
      return true;
    });
  });
  if (!ok) return fail();
  if (set->gen) set->gen->sou_read = 1;
  return 1;
}

int16_t crp_read_qal(dgiwg_header_set* set, int32_t n) {
  if (!prerequisites(set, n, true)) return 0;
  dgiwg_release_qal(&set->qal);
  set->qal_read = 0;
  const int32_t count = data_sets_read(set, n);
  if (count > 0) {
    set->qal = iso_alloc_records<qal_file>(count);
    if (!set->qal) {
      iError("Failed to allocate memory for qal_file.");
      return 0;
    }
  }
  const bool ok = each_data_set(set, n, [set](dg_fdr* fdr, int32_t k) {
    return with_data_set(set, fdr, true, [&](const crp_text& text, const char* file) {
      return read_quality(text, file, &set->gen[k], &set->qal[k]);
    });
  });
  if (!ok) {
    dgiwg_release_qal(&set->qal);
    return 0;
  }
  set->qal_read = 1;
  return 1;
}

}  // namespace dgiwg
