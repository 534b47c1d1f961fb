// Fuzz target: the ISO 8211 reader. Opens the input as an ISO 8211 file,
// then for its first data records fetches fields by number, extracts every
// described field's subfields by label (once, and as repetitions for a
// repeating field) and decodes a tile index map, and closes the file. Every
// failure path must leave the list of open files as it found it.
#include <cstring>
#include <string>
#include <vector>

#include "core/iso8211.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int16_t kMaxRecords = 6;
constexpr int16_t kMaxFields = 8;
constexpr int kMaxLabels = 12;
constexpr int16_t kReps = 3;
const char kName[] = "INPUT.GEN";

struct FieldLabels {
  char tag[8];
  bool repeating;
  std::vector<std::string> labels;
};

// Tags and labels of the field descriptions, copied before the records are
// walked (the lookups may reread the file).
std::vector<FieldLabels> described_fields(const CDF* cfp) {
  std::vector<FieldLabels> fields;
  for (int i = 0; i < cfp->nfdesc && i < kMaxFields; ++i) {
    const ISO_FIELD_DESC& d = cfp->fdesc[i];
    FieldLabels f;
    std::memcpy(f.tag, d.tag, sizeof f.tag);
    f.tag[sizeof f.tag - 1] = '\0';
    f.repeating = d.repeat != 0;
    for (int k = 0; k < d.nsub && k < kMaxLabels; ++k)
      f.labels.emplace_back(d.subs[k].label, strnlen(d.subs[k].label, sizeof d.subs[k].label));
    fields.push_back(f);
  }
  return fields;
}

void set_label(subs* entry, const std::string& label) {
  std::memset(entry, 0, sizeof *entry);
  std::memcpy(entry->label, label.c_str(), std::min(label.size(), sizeof entry->label - 1));
}

void extract(CDF** list, int16_t d_rec, const FieldLabels& field) {
  if (field.labels.empty()) return;
  const int16_t per = static_cast<int16_t>(field.labels.size());
  std::vector<subs> req(static_cast<size_t>(per) * kReps);
  int16_t err = 0, rec = 0, status = 0;
  for (int16_t occ = 1; occ <= 2; ++occ) {
    for (int16_t k = 0; k < per; ++k) set_label(&req[k], field.labels[k]);
    int16_t n = per;
    isoExtractSUBF(list, kName, d_rec, field.tag, occ, &n, req.data(), &err, &rec, &status);
    isoFreeSUBF(req.data(), per);
  }
  if (!field.repeating) return;
  for (int16_t r = 0; r < kReps; ++r)
    for (int16_t k = 0; k < per; ++k) set_label(&req[r * per + k], field.labels[k]);
  int16_t per_rep = per;
  isoExtractMultSUBF(list, kName, d_rec, field.tag, 1, kReps, &per_rep, req.data(), &err, &rec,
                     &status);
  isoFreeSUBF(req.data(), static_cast<int16_t>(per * kReps));
}

// Fetches the fields of record d_rec by number, each in two reads; false
// when the record cannot be reached.
bool fetch_fields(CDF** list, CDF* cfp, int16_t d_rec) {
  for (int16_t f = 1; f <= kMaxFields; ++f) {
    char tag[8] = {0};
    char buf[32];
    int16_t err = 0, rec = 0, tag_out = 0, off_err = 0;
    int32_t length = 16, offset = 0;
    CDF* got = isoGetField(list, cfp, kName, d_rec, f, tag, &length, &offset, buf, &err, &rec,
                           &tag_out, &off_err);
    if (got == nullptr) return rec == d_rec;
    if (length < 0 || length > 16) fuzzsupport::fail("isoGetField read more than asked");
    length = static_cast<int32_t>(sizeof buf);
    offset = -1;
    isoGetField(list, cfp, kName, d_rec, f, tag, &length, &offset, buf, &err, &rec, &tag_out,
                &off_err);
  }
  return true;
}

}  // namespace

OSTRAND_FUZZ_TARGET(iso8211) {
  fuzzsupport::KeepCwd keep;
  fuzzsupport::scratch_file("iso8211", kName, data, size);
  fuzzsupport::enter(fuzzsupport::scratch_dir("iso8211"));

  CDF* list = nullptr;
  CDF* cfp = nullptr;
  if (isoOpen(&list, kName, &cfp) != 0) {
    if (list != nullptr || cfp != nullptr) fuzzsupport::fail("a failed isoOpen left a file open");
    return 0;
  }
  const std::vector<FieldLabels> fields = described_fields(cfp);
  for (int16_t d_rec = 1; d_rec <= kMaxRecords; ++d_rec) {
    if (!fetch_fields(&list, cfp, d_rec)) break;
    for (const FieldLabels& field : fields) extract(&list, d_rec, field);
    int32_t tim[15];
    static const int16_t kShapes[][2] = {{1, 1}, {2, 2}, {3, 5}};
    for (const auto& shape : kShapes)
      if (fetch_fields(&list, cfp, d_rec)) isoGetTIM(&list, cfp, tim, shape[0], shape[1], 1);
  }
  if (isoClose(&list, &cfp) != 0 || list != nullptr) fuzzsupport::fail("isoClose left a file open");
  return 0;
}
