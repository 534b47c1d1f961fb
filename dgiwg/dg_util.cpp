// Helpers shared by the DGIWG header readers; see dg_util.h.
#include "dgiwg/dg_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text.h"

namespace dgiwg {

// ---------------------------------------------------------------------------
// Files and directories.

dg_iso_file::dg_iso_file(dgiwg_header_set* set, const char* name) : set_(set), name_(name) {
  // A failed open leaves cfp_ null, so close() then does nothing and answers 0 instead of calling
  // isoClose.
  if (isoOpen(&set_->cdf_list, name_, &cfp_) != 0) cfp_ = nullptr;
}

// Closing in the destructor covers every return path of a reader that holds a dg_iso_file on its
// stack.
dg_iso_file::~dg_iso_file() { close(); }

int dg_iso_file::close() { return cfp_ ? isoClose(&set_->cdf_list, &cfp_) : 0; }

// The directory current at construction is kept as entry_; back() returns to it only when this
// lookup succeeded (ok_).
dg_dirs::dg_dirs() { ok_ = iGetDir(&entry_) == 1; }

bool dg_dirs::to(const DIRECTORY& dir) {
  if (iSetDir(&dir) == 1) return true;
  iError("Failed to change directory");
  return false;
}

// Splits the path at '/' and pushes each non-empty part in turn, so "ASRP/ABC" pushes "ASRP" then
// "ABC", and "/a//b/" pushes just "a" and "b"; a null or empty path pushes nothing.
void dg_dirs::push(const char* path) {
  std::string rest = path ? path : "";
  size_t start = 0;
  while (start < rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    FILE_SPEC where;
    std::memset(&where, 0, sizeof where);
    iPushDir(part.c_str(), &where);
    // Once any part has been pushed, pushed_ stays true for the rest of the path.
    if (where.dir.path[0] != '\0') pushed_ = true;
  }
}

// Makes a single iDisposeDir call however many parts push() entered, then returns to the entry
// directory when it was known.
void dg_dirs::back() {
  if (pushed_) iDisposeDir();
  pushed_ = false;
  if (ok_) iSetDir(&entry_);
}

// Moves to the THF's directory and then into the data set's directory, whose name depends on the
// product type; a product whose directory name comes out empty (SRG) stays in the THF's directory.
bool dg_enter_data_set(dg_dirs& dirs, const dgiwg_header_set* set, const dg_fdr* fdr) {
  if (!dirs.ok()) {
    iError("Can't get current directory!");
    return false;
  }
  if (!dirs.to(set->thf.thf_spec.dir)) return false;
  char dir[SZ_DG_NAMES], stem[SZ_DG_NAMES];
  dgiwg_data_set_names(set->thf.product_type, fdr, dir, stem);
  dirs.push(dir);
  return true;
}

bool dg_data_set_has_file(const dgiwg_header_set* set, const dg_fdr* fdr, const char* file_name) {
  dg_dirs dirs;
  // When the THF's directory cannot be entered the file counts as present, so the reader that
  // opens it reports the failure.
  if (!dirs.ok() || iSetDir(&set->thf.thf_spec.dir) != 1) return true;
  char dir[SZ_DG_NAMES], stem[SZ_DG_NAMES];
  dgiwg_data_set_names(set->thf.product_type, fdr, dir, stem);
  // Paths are relative to the THF's directory; with no data set directory the bare file name is
  // looked up there.
  const std::string path = dir[0] ? std::string(dir) + "/" + file_name : std::string(file_name);
  // A file that the system cannot look at is there: its read fails with
  // the system's reason, as that of a file the user may not read does.
  struct stat info;
  const int looked = file_stat(path.c_str(), &info);
  // A found entry must be a regular file, so a directory of that name answers false; a failed look
  // answers false only when file_stat_absent says the file is not there.
  return looked == 0 ? S_ISREG(info.st_mode) : !file_stat_absent(looked);
}

// Only plain ASRP (type DG_ASRP) sets are searched; every other type keeps whatever layout its
// data sets already hold.
void dg_find_asrp_layouts(dgiwg_header_set* set) {
  if (set->thf.product_type != DG_ASRP) return;
  dg_dirs dirs;
  // Without the THF's directory nothing can be found: the GEN reader
  // reports that itself.
  if (!dirs.ok() || iSetDir(&set->thf.thf_spec.dir) != 1) return;
  auto gen_path = [](const dg_fdr* fdr) {
    char dir[SZ_DG_NAMES], stem[SZ_DG_NAMES];
    dgiwg_data_set_names(DG_ASRP, fdr, dir, stem);
    return std::string(dir) + "/" + stem + ".gen";
  };
  std::string note;
  long further = 0;
  // Walks the data sets through their next links, starting at tag_fdr.
  for (dg_fdr* fdr = set->thf.r1.tag_fdr; fdr; fdr = fdr->next) {
    // Layouts are tried in this order and the first one whose GEN path resolves is kept.
    const dg_asrp_layout order[] = {DG_LAYOUT_STANDARD, DG_LAYOUT_NAME_DIR, DG_LAYOUT_STEM_DIR};
    fdr->layout = DG_LAYOUT_STANDARD;
    // The standard path is taken before the search so the note can name it next to the path
    // actually found.
    const std::string standard = gen_path(fdr);
    for (dg_asrp_layout layout : order) {
      fdr->layout = layout;
      char found[SZ_DIRECTORY];
      if (path_resolve(gen_path(fdr).c_str(), found, sizeof found) == 1) break;
      // When no layout resolves, the data set falls back to the standard layout and adds nothing
      // to the note.
      if (layout == DG_LAYOUT_STEM_DIR) fdr->layout = DG_LAYOUT_STANDARD;
    }
    if (fdr->layout == DG_LAYOUT_STANDARD) continue;
    // Only the first data set read from another layout is named; the rest are just counted in
    // further, so one note covers them all.
    if (note.empty())
      note = "ASRP data set " + std::string(fdr->NAM) + " is read from " + gen_path(fdr) +
             ", not from " + standard;
    else
      ++further;
  }
  if (note.empty()) return;
  if (further > 0)
    iNote("%s; %ld further data sets are read from such a layout too", note.c_str(), further);
  else
    iNote("%s", note.c_str());
}

// ---------------------------------------------------------------------------
// Records and fields.

namespace {

// Answers -1 when fstat fails on the file's descriptor.
int64_t file_size(const CDF* cfp) {
  struct stat st;
  if (fstat(cfp->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// True when every field of cfp's current record lies inside the file.
bool record_whole(const CDF* cfp, int64_t size) {
  // Field positions count from the record start plus the base, except when reuse is -1; for
  // example rec_start 100, base 30 and a field at position 10 of length 5 must end by byte 145 of
  // the file.
  const int64_t area = static_cast<int64_t>(cfp->rec_start) + (cfp->reuse == -1 ? 0 : cfp->base);
  for (int i = 0; i < cfp->ndir; ++i) {
    const ISO_DIR_ENTRY& e = cfp->dir[i];
    if (e.position < 0 || e.length < 0 || area + e.position + e.length > size) return false;
  }
  // A record whose directory has no entries does not count as whole.
  return cfp->ndir > 0;
}

// Makes record `rec` current; false after a message.
bool seek(const dg_iso_file& file, int16_t rec) {
  char tag[8] = {0};
  char byte = 0;
  int32_t length = 0, offset = 0;
  int16_t err = 0, rec_out = 0, field_out = 0, off_err = 0;
  // Success needs both a field back from isoGetField and the library's report that the record
  // reached is the one asked for.
  return isoGetField(file.list(), file.cfp(), file.name(), rec, 1, tag, &length, &offset, &byte,
                     &err, &rec_out, &field_out, &off_err) != nullptr &&
         rec_out == rec;
}

const iso_sub kId[] = {ISO_TXT(dg_record, RTY, "RTY"), ISO_INT(dg_record, RID, "RID")};

}  // namespace

// Builds one entry per data record, numbered from 1 in file order; it must start with only the DDR
// read (record_no 0), since each next record is found where the current one ends.
bool dg_index_records(const dg_iso_file& file, std::vector<dg_record>* out) {
  out->clear();
  CDF* cfp = file.cfp();
  const int64_t size = file_size(cfp);
  if (size < 0 || cfp->record_no != 0) {
    iError("%s: the file cannot be read", file.name());
    return false;
  }
  for (int32_t r = 1;; ++r) {
    // The next record starts where the current one (the DDR at first) ends.
    const int64_t next = static_cast<int64_t>(cfp->rec_start) + cfp->rec_len;
    // Reaching or passing the file's size ends the list without an error.
    if (next >= size) break;
    // Record numbers are int16_t, so a file with more than INT16_MAX records is refused.
    if (r > INT16_MAX) {
      iError("%s holds more than %d records", file.name(), INT16_MAX);
      return false;
    }
    const auto rec = static_cast<int16_t>(r);
    if (!seek(file, rec) || !record_whole(cfp, size)) {
      iError("%s: record %d is damaged", file.name(), r);
      return false;
    }
    dg_record entry{};
    entry.number = rec;
    bool has_id = false;
    // RTY and RID are filled only for records holding an 001 field; others keep the zeroed values
    // of entry.
    for (int i = 0; i < cfp->ndir && !has_id; ++i)
      has_id = std::strncmp(cfp->dir[i].tag, "001", 3) == 0;
    if (has_id) dg_extract(file, rec, "001", 1, &entry, kId, iso_count(kId));
    entry.number = rec;
    out->push_back(entry);
  }
  return true;
}

// RTY is matched on the length of rty only, so "QS" matches "QSR"; nth counts from 1, so nth 2
// answers the second match and 0 means fewer matches (or nth below 1).
int16_t dg_find_record(const std::vector<dg_record>& records, const char* rty, int32_t nth) {
  int32_t seen = 0;
  const size_t n = std::strlen(rty);
  for (const dg_record& r : records)
    if (std::strncmp(r.RTY, rty, n) == 0 && ++seen == nth) return r.number;
  return 0;
}

int32_t dg_count_records(const std::vector<dg_record>& records, const char* rty) {
  int32_t seen = 0;
  const size_t n = std::strlen(rty);
  for (const dg_record& r : records)
    if (std::strncmp(r.RTY, rty, n) == 0) ++seen;
  return seen;
}

// Answers -1 when the record cannot be made current; tags are compared on their first three
// characters.
int32_t dg_count_fields(const dg_iso_file& file, int16_t rec, const char* tag) {
  if (!seek(file, rec)) return -1;
  int32_t count = 0;
  const CDF* cfp = file.cfp();
  for (int i = 0; i < cfp->ndir; ++i)
    if (std::strncmp(cfp->dir[i].tag, tag, 3) == 0) ++count;
  return count;
}

// Looks in the field descriptions rather than a record, so it tells whether the file declares the
// subfield at all; labels must match exactly.
bool dg_has_subfield(const dg_iso_file& file, const char* tag, const char* label) {
  const CDF* cfp = file.cfp();
  for (int i = 0; i < cfp->nfdesc; ++i) {
    const ISO_FIELD_DESC& d = cfp->fdesc[i];
    if (std::strncmp(d.tag, tag, 3) != 0) continue;
    for (int s = 0; s < d.nsub; ++s)
      if (std::strcmp(d.subs[s].label, label) == 0) return true;
  }
  return false;
}

int dg_extract(const dg_iso_file& file, int16_t rec, const char* tag, int16_t occ, void* dst,
               const iso_sub* subs_wanted, int n) {
  return iso_extract(file.list(), file.name(), rec, tag, occ, dst, subs_wanted, n);
}

bool dg_extract_required(const dg_iso_file& file, int16_t rec, const char* tag, int16_t occ,
                         void* dst, const iso_sub* subs_wanted, int n) {
  return iso_required(dg_extract(file, rec, tag, occ, dst, subs_wanted, n), file.name(), rec, tag);
}

// ---------------------------------------------------------------------------
// Raster parameters and tile index maps.

bool dg_read_spr(const dg_iso_file& file, int16_t rec, dg_spr* spr) {
  // NFL and NFC are bounded by DG_MAX_TILE_ROWS, PNC and PNL by DG_MAX_LINE.
  if (!dg_extract_required(file, rec, "SPR", 1, spr, iso_spr_subs, iso_count(iso_spr_subs)))
    return false;
  const char* name = file.name();
  if (!iso_count_ok(name, "SPR->NFL", spr->NFL, DG_MAX_TILE_ROWS) ||
      !iso_count_ok(name, "SPR->NFC", spr->NFC, DG_MAX_TILE_ROWS) ||
      !iso_count_ok(name, "SPR->PNC", spr->PNC, DG_MAX_LINE) ||
      !iso_count_ok(name, "SPR->PNL", spr->PNL, DG_MAX_LINE))
    return false;
  // The product is taken in 64 bits so a large NFL times NFC cannot overflow before the
  // DG_MAX_TILES check; for example 40 by 50 tiles gives 2000 entries.
  if (iso_spr_has_tim(*spr) &&
      (spr->NFL < 1 || spr->NFC < 1 ||
       static_cast<int64_t>(spr->NFL) * spr->NFC > static_cast<int64_t>(DG_MAX_TILES))) {
    iError("%s holds a tile index map of %ld by %ld tiles", name, static_cast<long>(spr->NFL),
           static_cast<long>(spr->NFC));
    return false;
  }
  return true;
}

namespace {

// False when the current record's TIM field, read with the fixed width its
// description gives, does not hold exactly NFL x NFC entries (the TSI width
// of a field without a fixed width is taken from its length).
bool tim_fits(const dg_iso_file& file, const dg_spr& spr) {
  // The width comes from the last TIM description with subfields, and only the first TIM field of
  // the record is measured: NFL 2, NFC 3 and width 5 need a length of 30 or 31.
  const CDF* cfp = file.cfp();
  int width = 0;
  for (int i = 0; i < cfp->nfdesc; ++i)
    if (std::strncmp(cfp->fdesc[i].tag, "TIM", 3) == 0 && cfp->fdesc[i].nsub > 0)
      width = cfp->fdesc[i].subs[0].width;
  for (int i = 0; i < cfp->ndir; ++i) {
    if (std::strncmp(cfp->dir[i].tag, "TIM", 3) != 0) continue;
    if (width <= 0) return true;
    const int64_t digits = static_cast<int64_t>(spr.NFL) * spr.NFC * width;
    const int32_t length = cfp->dir[i].length;
    return length == digits || length == digits + 1;  // with or without its terminator
  }
  return true;  // no TIM field: isoGetTIM reports it
}

}  // namespace

tag_tim_rec* dg_read_tim(const dg_iso_file& file, int16_t rec, const dg_spr& spr,
                         const char* what) {
  // The caller owns the answer; every failure frees what was built so far through iso_free_tim and
  // answers null.
  auto* tim = static_cast<tag_tim_rec*>(iAlloc(sizeof(tag_tim_rec)));
  if (!tim) {
    iError("%s->tag_tim == NULL", what);
    return nullptr;
  }
  const size_t entries = static_cast<size_t>(spr.NFL) * static_cast<size_t>(spr.NFC);
  tim->TSI = static_cast<int32_t*>(iAllocArray(entries, sizeof(int32_t)));
  if (!tim->TSI) {
    iError("%s->tag_tim->TSI == NULL", what);
    iso_free_tim(&tim);
    return nullptr;
  }
  // seek must come first because tim_fits reads the current record's directory.
  if (!seek(file, rec) || !tim_fits(file, spr) ||
      isoGetTIM(file.list(), file.cfp(), tim->TSI, static_cast<int16_t>(spr.NFL),
                static_cast<int16_t>(spr.NFC), 1) != 0) {
    iError("%s: the tile index map of record %d could not be read", file.name(), rec);
    iso_free_tim(&tim);
    return nullptr;
  }
  for (size_t i = 0; i < entries; ++i) {
    // Entries are offsets plus 1 with 0 for a missing tile, so no valid entry is negative.
    if (tim->TSI[i] < 0) {
      iError("%s: the tile index map of record %d holds a negative entry", file.name(), rec);
      iso_free_tim(&tim);
      return nullptr;
    }
  }
  return tim;
}

// ---------------------------------------------------------------------------
// Repeating fields.

int32_t dg_reps::read(const dg_iso_file& file, int16_t rec, const char* tag, int16_t occ,
                      int32_t max_reps) {
  // Clearing first means a failed read leaves an empty object whose get() answers null.
  clear();
  CDF* cfp = file.cfp();
  const ISO_FIELD_DESC* desc = nullptr;
  for (int i = 0; i < cfp->nfdesc && !desc; ++i)
    if (std::strncmp(cfp->fdesc[i].tag, tag, 3) == 0) desc = &cfp->fdesc[i];
  int index = -1, seen = 0;
  if (desc && desc->nsub > 0 && seek(file, rec))
    for (int i = 0; i < cfp->ndir && index < 0; ++i)
      if (std::strncmp(cfp->dir[i].tag, tag, 3) == 0 && ++seen == occ) index = i;
  if (index < 0) {
    iError("%s: record %d holds no %s field", file.name(), rec, tag);
    return -1;
  }
  const int32_t length = cfp->dir[index].length;
  // One extra zero byte follows the field's bytes; got starts at length as the room offered and
  // must come back unchanged.
  std::vector<char> bytes(static_cast<size_t>(length) + 1, '\0');
  char field_tag[8] = {0};
  int32_t got = length, offset = 0;
  int16_t err = 0, rec_out = 0, field_out = 0, off_err = 0;
  if (!isoGetField(file.list(), cfp, file.name(), rec, static_cast<int16_t>(index + 1), field_tag,
                   &got, &offset, bytes.data(), &err, &rec_out, &field_out, &off_err) ||
      got != length) {
    iError("%s: the %s field of record %d could not be read", file.name(), tag, rec);
    return -1;
  }
  int32_t variable = 0, fixed_width = 0;
  for (int s = 0; s < desc->nsub; ++s) {
    if (desc->subs[s].width < 0)
      ++variable;
    else
      fixed_width += desc->subs[s].width;
  }
  int32_t terminators = 0, data = 0;
  for (int32_t i = 0; i < got; ++i) {
    const char c = bytes[static_cast<size_t>(i)];
    if (c == '\x1f') ++terminators;
    if (c != '\x1e') ++data;
  }
  // With variable-width subfields, reps is unit terminators over variable subfields (6
  // terminators, 3 variable subfields: 2 reps); otherwise data bytes less field terminators over
  // the fixed widths (20 bytes, widths 5 and 5: 2 reps).
  int32_t reps = variable > 0 ? terminators / variable : (fixed_width > 0 ? data / fixed_width : 0);
  if (reps > max_reps) {
    iError("%s: the %s field of record %d holds %ld entries, more than %ld", file.name(), tag, rec,
           static_cast<long>(reps), static_cast<long>(max_reps));
    return -1;
  }
  // An empty field is not an error: it answers 0 and holds nothing.
  if (reps == 0) return 0;
  per_rep_ = desc->nsub;
  values_.assign(static_cast<size_t>(reps) * static_cast<size_t>(per_rep_), subs{});
  for (int32_t r = 0; r < reps; ++r)
    for (int16_t i = 0; i < per_rep_; ++i) {
      subs& s = values_[static_cast<size_t>(r) * per_rep_ + i];
      std::snprintf(s.label, sizeof s.label, "%s", desc->subs[i].label);
      // Labels and type -1 are set ahead so entries the library leaves unfilled read as empty
      // through the dg_subs_* helpers.
      s.type = -1;
    }
  int16_t per_rep = per_rep_, status = 0;
  if (isoExtractMultSUBF(file.list(), file.name(), rec, tag, occ, static_cast<int16_t>(reps),
                         &per_rep, values_.data(), &err, &rec_out, &status) <= 0) {
    clear();
    iError("isoExtractSUBF failure");
    return -1;
  }
  // count_ is set only after a successful extraction, so get() sees no entries after any failure.
  count_ = reps;
  return reps;
}

// Labels are compared on their first six characters and the first match within repetition r is
// answered; an out-of-range r or an unknown label gives null.
const subs* dg_reps::get(int32_t r, const char* label) const {
  if (r < 0 || r >= count_) return nullptr;
  for (int16_t i = 0; i < per_rep_; ++i) {
    const subs& s = values_[static_cast<size_t>(r) * per_rep_ + i];
    if (std::strncmp(s.label, label, 6) == 0) return &s;
  }
  return nullptr;
}

void dg_reps::clear() {
  // The values the library filled are released through isoFreeSUBF before the vector drops them.
  if (!values_.empty()) isoFreeSUBF(values_.data(), static_cast<int16_t>(values_.size()));
  values_.clear();
  per_rep_ = 0;
  count_ = 0;
}

int32_t dg_subs_int(const subs* p) {
  if (!p) return 0;
  const subs& s = *p;
  if (s.type == ISO_FMT_I || s.type == ISO_FMT_C) return s.val.I;
  // Reals round to nearest with halves away from zero (2.5 gives 3, -2.5 gives -3); non-finite
  // values or magnitudes of 2147483647 or more give 0.
  if (s.type == ISO_FMT_R || s.type == ISO_FMT_S)
    return std::isfinite(s.val.R) && std::fabs(s.val.R) < 2147483647.0
               ? static_cast<int32_t>(std::lround(s.val.R))
               : 0;
  if (s.type < 0 || !s.val.A) return 0;
  errno = 0;
  // Text is parsed as base ten from its start, so "12abc" gives 12, text with no digits gives 0,
  // and a value outside int32_t gives 0.
  long v = std::strtol(s.val.A, nullptr, 10);
  return errno == 0 && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

double dg_subs_real(const subs* p) {
  if (!p) return 0.0;
  const subs& s = *p;
  if (s.type == ISO_FMT_R || s.type == ISO_FMT_S) return s.val.R;
  if (s.type == ISO_FMT_I || s.type == ISO_FMT_C) return s.val.I;
  if (s.type < 0 || !s.val.A) return 0.0;
  // Text is converted with isoAtof; a null pointer, unset type or missing text all give 0.0.
  return isoAtof(s.val.A);
}

void dg_subs_text(const subs* p, char* dst, size_t size) {
  char number[40];
  const subs empty{};
  const subs& s = p ? *p : empty;
  const char* text = "";
  // Integers print with %ld and reals with %g, so 1234567.0 becomes "1.23457e+06"; null or unset
  // values give an empty string, and text_copy_cut keeps the result within size.
  if (s.type == ISO_FMT_I || s.type == ISO_FMT_C) {
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(s.val.I));
    text = number;
  } else if (s.type == ISO_FMT_R || s.type == ISO_FMT_S) {
    std::snprintf(number, sizeof number, "%g", s.val.R);
    text = number;
  } else if (s.type >= 0 && s.val.A) {
    text = s.val.A;
  }
  text_copy_cut(dst, size, text);
}

// ---------------------------------------------------------------------------
// Outlines.

bool dg_read_outline(const dg_iso_file& file, int16_t rec, int32_t group, bool seconds,
                     std::vector<dg_point>* out) {
  out->clear();
  std::vector<char> bytes;
  int32_t count = 0;
  // The RCI field is read as up to DG_MAX_POINTS groups of group characters each.
  if (!seek(file, rec) || iso_read_groups(file.list(), file.cfp(), file.name(), rec, "RCI", group,
                                          DG_MAX_POINTS, &bytes, &count) != 1) {
    iError("%s: record %d holds no RCI field", file.name(), rec);
    return false;
  }
  constexpr int32_t kWidth = 10;  // characters of each coordinate
  for (int32_t p = 0; p < count; ++p) {
    const char* at = bytes.data() + static_cast<size_t>(p) * static_cast<size_t>(group);
    // Longitude is the first ten characters of each group and latitude the last ten; with group 20
    // they are characters 0-9 and 10-19.
    std::string lon(at, kWidth), lat(at + group - kWidth, kWidth);
    dg_point pt{isoAtof(lon.c_str()), isoAtof(lat.c_str())};
    if (seconds) {
      pt.lon /= DG_SECONDS;
      pt.lat /= DG_SECONDS;
    }
    out->push_back(pt);
  }
  return true;
}

rci_entry* dg_outline_chain(const std::vector<dg_point>& points, const char* alloc_message,
                            bool* failed) {
  *failed = false;
  // An empty outline answers null with failed left false, so only failed tells an allocation
  // failure from no points.
  if (points.empty()) return nullptr;
  auto* chain = iso_alloc_records<rci_entry>(static_cast<int32_t>(points.size()));
  if (!chain) {
    iError("%s", alloc_message);
    *failed = true;
    return nullptr;
  }
  for (size_t i = 0; i < points.size(); ++i) {
    chain[i].lon = points[i].lon;
    chain[i].lat = points[i].lat;
  }
  return chain;
}

// ---------------------------------------------------------------------------
// Names.

void dg_file_name(int32_t type, const dg_fdr* fdr, const char* suffix, char* out, size_t size) {
  char dir[SZ_DG_NAMES], stem[SZ_DG_NAMES];
  dgiwg_data_set_names(type, fdr, dir, stem);
  // Only the stem is used, never the directory, so the name stays relative to the data set's
  // directory.
  std::snprintf(out, size, "%s%s", stem, suffix);
}

void dg_source_name(int32_t type, const dg_fdr* fdr, int number, char* out, size_t size) {
  char dir[SZ_DG_NAMES], stem[SZ_DG_NAMES];
  dgiwg_data_set_names(type, fdr, dir, stem);
  // The stem's first six characters (all of a shorter stem) followed by the
  // source number in two digits.
  const size_t keep = std::min<size_t>(6, std::strlen(stem));
  std::snprintf(out, size, "%.*s%02d.sou", static_cast<int>(keep), stem, number % 100);
}

bool dg_read_prerequisites(dgiwg_header_set* set, bool need_gen) {
  if (set->thf_read != 1) {
    iProcessEvents();
    if (dgiwg_read_thf(set) != 1) {
      // The message is left out when the THF still counts as read or the user cancelled.
      if (set->thf_read != 1 && set->cancelled != 1) iError("Error on read of THF");
      return false;
    }
  }
  // A transmittal without data sets names no product and has nothing more
  // to read.
  const int32_t type = set->thf.product_type;
  // Types are accepted only when numerically between DG_ASRP and DG_ASRP_5; with NOF 0 whatever
  // type the read left is accepted.
  if (set->thf.r1.NOF > 0 && (type < DG_ASRP || type > DG_ASRP_5)) {
    iError("%s names no ASRP, USRP or SRG product (product type %ld)", set->thf.thf_spec.name,
           static_cast<long>(type));
    return false;
  }
  // The GEN is read only when the caller needs it and it is not read yet, after the THF checks
  // have passed.
  if (need_gen && set->gen_read != 1) {
    iProcessEvents();
    if (dgiwg_read_gen(set) != 1) {
      if (set->gen_read != 1 && set->cancelled != 1) iError("Error on read of GEN");
      return false;
    }
  }
  return true;
}

}  // namespace dgiwg
